/*
 * Checks how a colour scheme's bitmap files become device bitmaps: recolouring, stretching,
 * turning, size limits, file lookup, shared backgrounds and meters composed over them. Tests that
 * load files write small generated ones below a temporary ProgramFolder, call the loader, then
 * read pixels back or look at the recorded messages. The loader works on globals such as
 * ColourElements, ControlBitmaps and ElementBackgrounds, so files and element records have to be
 * in place before LoadControlBitmaps runs. FreeSchemeBitmaps ends such a test, and
 * LiveDeviceBitmaps shows whether a load was given back in full.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/colour_scheme_file.h"
#include "ui/scheme_bitmaps.h"

namespace {

using corvina_test::UiFixture;

// Each entry is "title|text"; SetUp empties the list, so an expected count covers one test alone.
std::vector<std::string> scheme_messages;
// Answers OK at once in place of a message box, so a refused bitmap does not leave the run waiting
// for a user.
int RecordSchemeMessage(const char* text, const char* title, unsigned) {
  scheme_messages.push_back(std::string(title) + "|" + text);
  return AnswerOk;
}

// A 24-bit ".bmp" of an image (rows stored bottom-up).
std::string BmpOf(const Image& image) {
  const int w = image.width, h = image.height;
  // Rows of a .bmp are padded to a multiple of 4 bytes: 6 pixels take 18 bytes, and (18 + 3) & ~3
  // gives 20, so two zero bytes follow.
  int row = (w * 3 + 3) & ~3;
  std::string data;
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      ColourValue c = image.At(x, y);
      data += static_cast<char>(BlueOf(c));
      data += static_cast<char>(GreenOf(c));
      data += static_cast<char>(RedOf(c));
    }
    data.append(static_cast<size_t>(row - w * 3), '\0');
  }
  auto u32 = [](uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 255);
    return s;
  };
  auto u16 = [](uint16_t v) { return std::string{static_cast<char>(v & 255), static_cast<char>(v >> 8)}; };
  // 54 is the 14-byte file header plus the 40-byte info header, and so also the offset where the
  // pixels start; data.size() already includes the row padding.
  std::string out = "BM" + u32(54 + static_cast<uint32_t>(data.size())) + u32(0) + u32(54);
  out += u32(40) + u32(static_cast<uint32_t>(w)) + u32(static_cast<uint32_t>(h)) + u16(1) + u16(24) + u32(0) +
         u32(static_cast<uint32_t>(data.size())) + u32(2835) + u32(2835) + u32(0) + u32(0);
  return out + data;
}

// A 24-bit ".bmp" of one colour.
std::string Bmp(int w, int h, ColourValue c) { return BmpOf(Image(w, h, c)); }

class SchemeBitmapsTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // The old value has to be copied before ProgramFolder is overwritten; TearDown puts it back
    // for later tests in the same process.
    std::snprintf(savedFolder, sizeof savedFolder, "%s", ProgramFolder);
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s/", folder.path().c_str());
    std::string schemes = std::string(ProgramFolder) + "Colour Schemes\\";
    EnsureFolder(schemes.c_str());
    EnsureFolder((schemes + "Controls\\").c_str());
    scheme_messages.clear();
    SetMessageAnswerHook(RecordSchemeMessage);
  }
  void TearDown() override {
    SetMessageAnswerHook(nullptr);
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", savedFolder);
    UiFixture::TearDown();
  }
  // The folder comes from the program's own function, and the name is appended directly, so that
  // folder has to end with a separator.
  std::string ControlPath(const std::string& name) {
    char folder[300];
    GetControlBitmapFolder(folder, sizeof folder);
    return std::string(folder) + name + ".bmp";
  }
  corvina_test::TempFolder folder;
  char savedFolder[260];
};

// One row holds a pixel for each rule: grey becomes element 14's shadow, white element 15's grid,
// black element 15's text, pure blue and the green get fixed other shades, and the key stays,
// since it marks transparency.
TEST_F(SchemeBitmapsTest, MarkersTakeTheSchemesColoursAndBlueIsSoftenedEverywhere) {
  ColourElements[14].shcolor = static_cast<int32_t>(Rgb(10, 20, 30));
  ColourElements[15].gcolor = static_cast<int32_t>(Rgb(40, 50, 60));
  ColourElements[15].tcolor = static_cast<int32_t>(Rgb(70, 80, 90));
  const ColourValue key = Rgb(255, 0, 255);
  ReplacementColours r = PrepareReplacementColours(key);
  Image im(6, 1);
  im.pixels = {Rgb(128, 128, 128), Rgb(255, 255, 255), Rgb(0, 0, 0), Rgb(0, 0, 255), Rgb(0, 128, 0), key};
  Image builtIn = im;
  // The result tells whether the image holds key pixels: true here because of the sixth pixel,
  // false for the plain image at the end, which has none.
  EXPECT_TRUE(ConvertSchemeImage(builtIn, ConvertMode::GreyWhiteBlack, true, key, r, 0));
  EXPECT_EQ(builtIn.pixels, (std::vector<ColourValue>{Rgb(10, 20, 30), Rgb(40, 50, 60), Rgb(70, 80, 90),
                                                      Rgb(96, 96, 192), Rgb(0, 172, 0), key}));
  Image black = im;
  ConvertSchemeImage(black, ConvertMode::BlackOnly, true, key, r, 0);
  EXPECT_EQ(black.pixels[0], Rgb(128, 128, 128));
  EXPECT_EQ(black.pixels[1], Rgb(255, 255, 255));
  EXPECT_EQ(black.pixels[2], Rgb(70, 80, 90));
  // With the third argument false, grey, white and black stay as they are, but blue and green are
  // softened all the same.
  Image file = im;
  ConvertSchemeImage(file, ConvertMode::GreyWhiteBlack, false, key, r, 0);
  EXPECT_EQ(file.pixels, (std::vector<ColourValue>{Rgb(128, 128, 128), Rgb(255, 255, 255), Rgb(0, 0, 0),
                                                   Rgb(96, 96, 192), Rgb(0, 172, 0), key}));
  // In Mask mode the white pixel turns into the key and the grey one takes the last argument, here
  // (5, 5, 5).
  Image masked = im;
  ConvertSchemeImage(masked, ConvertMode::Mask, true, key, r, Rgb(5, 5, 5));
  EXPECT_EQ(masked.pixels[1], key);
  EXPECT_EQ(masked.pixels[0], Rgb(5, 5, 5));
  Image plain(2, 1);
  plain.pixels = {Rgb(1, 2, 3), Rgb(4, 5, 6)};
  EXPECT_FALSE(ConvertSchemeImage(plain, ConvertMode::Plain, true, key, r, 0));
}

// A text colour equal to the key would make the text pixels transparent. Each channel is lowered
// by 16 and stops at 0: 255 becomes 239, while green stays 0 instead of wrapping to 240. The grid
// colour differs from the key and is left alone.
TEST_F(SchemeBitmapsTest, ATextColourEqualToTheKeyIsLoweredBySixteen) {
  ColourElements[15].tcolor = static_cast<int32_t>(Rgb(255, 0, 255));
  ColourElements[15].gcolor = static_cast<int32_t>(Rgb(100, 100, 100));
  ReplacementColours r = PrepareReplacementColours(Rgb(255, 0, 255));
  EXPECT_EQ(r.text, Rgb(239, 0, 239));
  EXPECT_EQ(r.grid, Rgb(100, 100, 100));
  Image im(1, 1, Rgb(0, 0, 0));
  EXPECT_FALSE(ConvertSchemeImage(im, ConvertMode::BlackOnly, true, Rgb(255, 0, 255), r, 0));
  EXPECT_EQ(im.pixels[0], Rgb(239, 0, 239));
}

TEST_F(SchemeBitmapsTest, StretchKeepsTheEndsAndRepeatsTheMiddle) {
  Image src(10, 1);
  for (int x = 0; x < 10; ++x) src.At(x, 0) = static_cast<ColourValue>(x);
  Image out = StretchSliderImage(src, 8);
  ASSERT_EQ(out.width, 142);
  // d = (10 - 6) / 4 + 3 = 4: columns 0..3 and 6..9 at the ends, 4 and 5 repeated.
  EXPECT_EQ(out.At(3, 0), 3u);
  // The two middle columns alternate from 4 to 137: column x shows 4 + (x - 4) % 2, so 6 gives 4
  // again and 137 gives 5.
  EXPECT_EQ(out.At(4, 0), 4u);
  EXPECT_EQ(out.At(5, 0), 5u);
  EXPECT_EQ(out.At(6, 0), 4u);
  EXPECT_EQ(out.At(137, 0), 5u);
  EXPECT_EQ(out.At(138, 0), 6u);
  EXPECT_EQ(out.At(141, 0), 9u);
}

// Pixel values are 10 * y + x, so 12 means source (2, 1). The turn puts source (x, y) at (y, width
// - 1 - x): (0, 0) goes to (0, 2) and (2, 1) to (1, 0).
TEST_F(SchemeBitmapsTest, RotateIsAQuarterTurnCounterClockwise) {
  Image src(3, 2);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x) src.At(x, y) = static_cast<ColourValue>(10 * y + x);
  Image out = RotateImage(src);
  ASSERT_EQ(out.width, 2);
  ASSERT_EQ(out.height, 3);
  EXPECT_EQ(out.At(0, 2), 0u);   // source (0, 0)
  EXPECT_EQ(out.At(0, 0), 2u);   // source (2, 0)
  EXPECT_EQ(out.At(1, 0), 12u);  // source (2, 1)
}

// The size passed to the loader is the largest one accepted. A refusal gives a null handle, sets
// SchemeErrorFlag and sends one message naming the file and both sizes.
TEST_F(SchemeBitmapsTest, AnOversizedCheckMarkIsRefusedWithTheMaximumSizeMessage) {
  std::string path = ControlPath("check_on");
  corvina_test::WriteWholeFile(path, Bmp(20, 20, Rgb(1, 2, 3)));
  SchemeBitmap b = LoadSchemeBitmap(0, "check_on", 16, 16);
  EXPECT_EQ(b.handle, nullptr);
  EXPECT_EQ(SchemeErrorFlag, 1);
  ASSERT_EQ(scheme_messages.size(), 1u);
  EXPECT_EQ(scheme_messages[0], "Colour Scheme Error|" + path +
                             "\r\n\r\nMaximum size allowed = 16 x 16\r\n\r\nActual size = 20 x 20");
}

// Only the width fails: 6 is below the minimum of 7, while the height of 10 passes the minimum of
// 4 and both are within the maximum of 160 x 20.
TEST_F(SchemeBitmapsTest, ATooSmallBitmapGetsTheMinimumMessage) {
  corvina_test::WriteWholeFile(ControlPath("slider_on"), Bmp(6, 10, Rgb(1, 2, 3)));
  EXPECT_EQ(LoadSchemeBitmap(0, "slider_on", 160, 20).handle, nullptr);
  ASSERT_EQ(scheme_messages.size(), 1u);
  EXPECT_NE(scheme_messages[0].find("Minimum size allowed = 7 x 4\r\n\r\nActual size = 6 x 10"), std::string::npos);
}

// Only checkon.bmp is written, so the lookup of check_on.bmp finds nothing and the shorter name is
// used. Width 12 and pixel (7, 8, 9) then show that the bitmap came from that file.
TEST_F(SchemeBitmapsTest, TheNameWithoutItsUnderscoreIsTheFallback) {
  char folder[300];
  GetControlBitmapFolder(folder, sizeof folder);
  corvina_test::WriteWholeFile(std::string(folder) + "checkon.bmp", Bmp(12, 12, Rgb(7, 8, 9)));
  char path[400];
  EXPECT_EQ(ResolveControlBitmapPath("check_on", path, sizeof path), 0);
  EXPECT_EQ(std::string(path), std::string(folder) + "checkon.bmp");
  SchemeBitmap b = LoadSchemeBitmap(110, "check_on", 16, 16);
  ASSERT_NE(b.handle, nullptr);
  EXPECT_EQ(b.width, 12);
  Image im;
  ASSERT_TRUE(ReadDeviceBitmap(b.handle, &im));
  EXPECT_EQ(im.At(0, 0), Rgb(7, 8, 9));
  FreeDeviceBitmap(b.handle);
}

// The maximum is inclusive: 300 columns are refused and 256 accepted. The second load also shows
// that an earlier refusal does not block later ones.
TEST_F(SchemeBitmapsTest, AHugeButtonBitmapIsRefusedBeforeItIsRead) {
  corvina_test::WriteWholeFile(ControlPath("button_on"), Bmp(300, 20, Rgb(1, 2, 3)));
  const ControlBitmapLimits* limits = FindControlBitmapLimits("button_on");
  ASSERT_NE(limits, nullptr);
  EXPECT_EQ(limits->maxWidth, 256);
  EXPECT_EQ(LoadSchemeBitmap(0, "button_on", limits->maxWidth, limits->maxHeight).handle, nullptr);
  ASSERT_EQ(scheme_messages.size(), 1u);
  EXPECT_NE(scheme_messages[0].find("Maximum size allowed = 256 x 256\r\n\r\nActual size = 300 x 20"), std::string::npos);
  corvina_test::WriteWholeFile(ControlPath("button_on"), Bmp(256, 20, Rgb(1, 2, 3)));
  SchemeBitmap ok = LoadSchemeBitmap(0, "button_on", limits->maxWidth, limits->maxHeight);
  EXPECT_NE(ok.handle, nullptr);
  FreeDeviceBitmap(ok.handle);
}

// Each of these files only supplies one colour. The 300 x 300 one raises no message, so its size
// is no error here, and since each image is uniform the test does not depend on which pixel is
// read. Element 15's grid is set beforehand and has to keep its value.
TEST_F(SchemeBitmapsTest, DefaultColourBitmapsFillOnlyUnsetColours) {
  corvina_test::WriteWholeFile(ControlPath("text_colour"), Bmp(300, 300, Rgb(11, 22, 33)));
  corvina_test::WriteWholeFile(ControlPath("grid_colour"), Bmp(2, 2, Rgb(44, 55, 66)));
  corvina_test::WriteWholeFile(ControlPath("section_text_colour"), Bmp(1, 1, Rgb(77, 88, 99)));
  ColourElements[15].gcolor = static_cast<int32_t>(Rgb(1, 1, 1));
  ReadDefaultColourBitmaps();
  // The unary plus makes a temporary value: EXPECT_EQ takes its arguments by reference, and a
  // reference cannot bind to a field of a packed record.
  EXPECT_EQ(+ColourElements[15].tcolor, static_cast<int32_t>(Rgb(11, 22, 33)));
  EXPECT_EQ(+ColourElements[15].gcolor, static_cast<int32_t>(Rgb(1, 1, 1)));
  EXPECT_EQ(SectionTextColour, Rgb(77, 88, 99));
  EXPECT_TRUE(scheme_messages.empty());
}

// Elements 3 and 7 name the same path and so get one handle. Freeing has to clear element 7's
// entry too and bring the live count back exactly to its earlier value.
TEST_F(SchemeBitmapsTest, ElementsNamingOneBackgroundShareItAndItIsFreedOnce) {
  std::string file = folder.File("wood.bmp");
  corvina_test::WriteWholeFile(file, Bmp(8, 8, Rgb(120, 80, 40)));
  std::snprintf(ColourElements[3].background, 230, "%s", file.c_str());
  std::string upper = file;
  upper.replace(upper.size() - 8, 8, "WOOD.BMP");
  std::snprintf(ColourElements[7].background, 230, "%s", file.c_str());
  int before = LiveDeviceBitmaps;
  LoadControlBitmaps();
  ASSERT_NE(ElementBackgrounds[3].handle, nullptr);
  EXPECT_EQ(ElementBackgrounds[3].handle, ElementBackgrounds[7].handle);
  EXPECT_EQ(GetBackgroundColour(7), SystemColour(SysColourButtonFace));
  FreeSchemeBitmaps();
  EXPECT_EQ(LiveDeviceBitmaps, before);
  EXPECT_EQ(ElementBackgrounds[7].handle, nullptr);
}

// The preference is 0, yet with only slider_off present the load sets UseSliderButton to 1. The
// stretched image is 144 wide, and the vertical one is turned, so there 144 is the height.
TEST_F(SchemeBitmapsTest, SliderOffWithoutSliderOnForcesTheButtonOn) {
  corvina_test::WriteWholeFile(ControlPath("slider_off"), Bmp(40, 10, Rgb(30, 30, 30)));
  corvina_test::WriteWholeFile(ControlPath("slider_button"), Bmp(10, 10, Rgb(90, 90, 90)));
  int16_t savedButton = SliderButtonSetting;
  SliderButtonSetting = 0;
  LoadControlBitmaps();
  EXPECT_EQ(UseSliderButton, 1);
  EXPECT_NE(ControlBitmaps[CbSliderButton].handle, nullptr);
  EXPECT_EQ(SliderButtonWidth, 10);
  EXPECT_EQ(ControlBitmaps[CbSliderOffStretched].width, 144);
  EXPECT_EQ(ControlBitmaps[CbSliderOffVertical].height, 144);
  FreeSchemeBitmaps();
  SliderButtonSetting = savedButton;
}

// Meters are composed once over each window that shows them: their key pixels take the window's
// background (its colour, or its bitmap tiled), so that a meter update is a plain copy.
TEST_F(SchemeBitmapsTest, MetersArePreComposedOverTheirWindowsBackgrounds) {
  const ColourValue key = Rgb(255, 0, 255), lit = Rgb(0, 200, 0);
  Image meter(20, 6, key);
  for (int x = 0; x < 10; ++x) meter.At(x, 2) = lit;
  corvina_test::WriteWholeFile(ControlPath("track_meter_off"), BmpOf(meter));
  corvina_test::WriteWholeFile(ControlPath("main_meter_off"), BmpOf(meter));
  ColourElements[11].wcolor = static_cast<int32_t>(Rgb(11, 11, 11));
  ColourElements[7].wcolor = static_cast<int32_t>(Rgb(77, 77, 77));
  ColourElements[14].wcolor = static_cast<int32_t>(Rgb(14, 14, 14));
  // The track mixer's background is a bitmap of two columns.
  Image stripes(2, 1);
  // A 2 x 1 tile gives neighbouring pixels different colours, (0, 0) red and (1, 0) blue, which
  // shows that tiling starts at the meter's own corner.
  stripes.pixels = {Rgb(40, 0, 0), Rgb(0, 0, 40)};
  std::string wood = folder.File("stripes.bmp");
  corvina_test::WriteWholeFile(wood, BmpOf(stripes));
  std::snprintf(ColourElements[4].background, 230, "%s", wood.c_str());
  int before = LiveDeviceBitmaps;
  LoadControlBitmaps();
  struct Case {
    int element, image;
    int width, height;
    ColourValue at00, at01, lit;  // pixel (0, 0), pixel (1, 0), and the first lit pixel
  } cases[] = {
      {11, TrackMeterOffImage, 20, 6, Rgb(11, 11, 11), Rgb(11, 11, 11), lit},
      {7, TrackMeterOffImage, 20, 6, Rgb(77, 77, 77), Rgb(77, 77, 77), lit},
      {4, TrackMeterOffImage, 20, 6, Rgb(40, 0, 0), Rgb(0, 0, 40), lit},
      {11, TrackMeterOffVerticalImage, 6, 20, Rgb(11, 11, 11), Rgb(11, 11, 11), lit},
      {14, MainMeterOffImage, 20, 6, Rgb(14, 14, 14), Rgb(14, 14, 14), lit},
  };
  // No vertical file is written; the 6 x 20 image is the horizontal one turned, so source (0, 2)
  // lies at (2, 19), as 20 - 1 - 0 = 19.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element * 10 + c.image);
    const SchemeBitmap& b = ComposedMeter(c.element, c.image);
    ASSERT_NE(b.handle, nullptr);
    EXPECT_FALSE(b.hasKey) << "copied plainly";
    Image im;
    ASSERT_TRUE(ReadDeviceBitmap(b.handle, &im));
    ASSERT_EQ(im.width, c.width);
    ASSERT_EQ(im.height, c.height);
    EXPECT_EQ(im.At(0, 0), c.at00);
    EXPECT_EQ(im.At(1, 0), c.at01);
    // Horizontal: row 2 lit from x 0; the quarter turn puts it in column 2 from the bottom.
    EXPECT_EQ(c.width == 20 ? im.At(0, 2) : im.At(2, 19), c.lit);
  }
  // Only the windows that show a meter have one; a meter without its image has none.
  EXPECT_EQ(ComposedMeter(12, TrackMeterOffImage).handle, nullptr);
  // Both meter files exist, so these are null because element 11 shows no main meter and element
  // 14 no track meter.
  EXPECT_EQ(ComposedMeter(11, MainMeterOffImage).handle, nullptr);
  EXPECT_EQ(ComposedMeter(14, TrackMeterOffImage).handle, nullptr);
  FreeSchemeBitmaps();
  EXPECT_EQ(LiveDeviceBitmaps, before);
  EXPECT_EQ(ComposedMeter(11, TrackMeterOffImage).handle, nullptr);
}

// A window's background can be as large as the screen: it is read back once for all the meters
// composed over it, not once for each.
TEST_F(SchemeBitmapsTest, EachWindowBackgroundIsReadBackOnceForAllItsMeters) {
  const ColourValue key = Rgb(255, 0, 255);
  for (const char* name : {"track_meter_off", "track_meter_on", "main_meter_off", "main_meter_on"})
    corvina_test::WriteWholeFile(ControlPath(name), Bmp(20, 6, key));
  const std::string mixer = folder.File("mixer.bmp"), main = folder.File("main.bmp");
  corvina_test::WriteWholeFile(mixer, Bmp(3, 3, Rgb(40, 0, 0)));
  corvina_test::WriteWholeFile(main, Bmp(3, 3, Rgb(0, 0, 40)));
  // A load may read bitmaps back for other reasons, so the test compares two loads that differ
  // only in their backgrounds.
  auto readsOfALoad = [] {
    const int before = DeviceBitmapReads;
    LoadControlBitmaps();
    return DeviceBitmapReads - before;
  };
  const int plain = readsOfALoad();
  FreeSchemeBitmaps();
  // The track mixer shows four meters, the main window two.
  std::snprintf(ColourElements[4].background, 230, "%s", mixer.c_str());
  std::snprintf(ColourElements[14].background, 230, "%s", main.c_str());
  const int withBackgrounds = readsOfALoad();
  // One read for each of the two windows; a read for each meter would give 4 + 2 = 6.
  EXPECT_EQ(withBackgrounds - plain, 2) << "a background was read back for each meter";
  Image im;
  for (int image : {TrackMeterOffImage, TrackMeterOnImage, TrackMeterOffVerticalImage, TrackMeterOnVerticalImage}) {
    ASSERT_TRUE(ReadDeviceBitmap(ComposedMeter(4, image).handle, &im));
    EXPECT_EQ(im.At(0, 0), Rgb(40, 0, 0));
  }
  for (int image : {MainMeterOffImage, MainMeterOnImage}) {
    ASSERT_TRUE(ReadDeviceBitmap(ComposedMeter(14, image).handle, &im));
    EXPECT_EQ(im.At(0, 0), Rgb(0, 0, 40));
  }
  FreeSchemeBitmaps();
}

// Reloading the appearance frees every bitmap and loads the scheme as it now stands: a changed
// background is shown, and repeated reloads hold no more bitmaps than one load.
TEST_F(SchemeBitmapsTest, ReloadingTheAppearanceTakesTheChangedSchemeWithoutGrowing) {
  std::string red = folder.File("red.bmp"), blue = folder.File("blue.bmp");
  corvina_test::WriteWholeFile(red, Bmp(4, 4, Rgb(200, 0, 0)));
  corvina_test::WriteWholeFile(blue, Bmp(4, 4, Rgb(0, 0, 200)));
  corvina_test::WriteWholeFile(ControlPath("track_meter_off"), Bmp(20, 6, Rgb(255, 0, 255)));
  std::snprintf(ColourElements[11].background, 230, "%s", red.c_str());
  int before = LiveDeviceBitmaps;
  ReloadAppearance();
  // One load is the yardstick: two more reloads must leave the same number alive, while a reload
  // that kept the old set would add to it.
  int loaded = LiveDeviceBitmaps - before;
  Image im;
  ASSERT_TRUE(ReadDeviceBitmap(ElementBackgrounds[11].handle, &im));
  EXPECT_EQ(im.At(0, 0), Rgb(200, 0, 0));
  ASSERT_TRUE(ReadDeviceBitmap(ComposedMeter(11, TrackMeterOffImage).handle, &im));
  EXPECT_EQ(im.At(0, 0), Rgb(200, 0, 0)) << "the meter over the red background";
  std::snprintf(ColourElements[11].background, 230, "%s", blue.c_str());
  ReloadAppearance();
  ReloadAppearance();
  EXPECT_EQ(LiveDeviceBitmaps - before, loaded);
  ASSERT_TRUE(ReadDeviceBitmap(ComposedMeter(11, TrackMeterOffImage).handle, &im));
  EXPECT_EQ(im.At(0, 0), Rgb(0, 0, 200));
  FreeSchemeObjects();
  FreeSchemeBitmaps();
  EXPECT_EQ(LiveDeviceBitmaps, before);
}

}  // namespace
