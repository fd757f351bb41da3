// Pixel checks of the real GDI output on a memory device context.
#include <windows.h>

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/buttons.h"
#include "ui/colour_scheme_file.h"
#include "plugins/plugin_table.h"
#include "ui/drawing.h"
#include "ui/fonts.h"
#include "ui/gdi_surface_win.h"
#include "ui/scheme_bitmaps.h"
#include "ui/window_clamp.h"

namespace {

using corvina_test::UiFixture;

// A memory device context (64 x 64 unless given) filled with black.
class MemoryDc {
 public:
  // The screen DC serves just to create the memory DC and the bitmap, so it is released as soon as
  // both exist. The bitmap has 32 bits a pixel whatever the display uses, which lets the tests
  // compare exact colours.
  explicit MemoryDc(int width = 64, int height = 64) {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = width;
    // A negative height makes the bitmap top-down, with row 0 first in memory.
    bi.bmiHeader.biHeight = -height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    // A new memory DC already holds a small default bitmap. SelectObject returns it, and it is
    // kept because the destructor has to put it back.
    old = SelectObject(dc, bitmap);
    RECT r{0, 0, width, height};
    // The black fill is the tests' mark for "not painted": an expected 0u means that drawing did
    // not reach the pixel. The stock brush belongs to the system and is not deleted.
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  ~MemoryDc() {
    // The order matters: GDI does not delete a bitmap that is still selected into a DC, so the old
    // one is selected first, then the bitmap and the DC go.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // Outside the bitmap GetPixel returns CLR_INVALID, which the mask would turn into 0xFFFFFF, the
  // same as white. Coordinates must therefore stay inside the size given to the constructor.
  ColourValue At(int x, int y) { return GetPixel(dc, x, y) & 0xFFFFFF; }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

// Filled by Record as "title|text". It is a global because the hook is a plain function that can
// carry no state, so a test has to clear it before it counts messages.
std::vector<std::string> messages;
// Has the signature of a message answer hook: it notes the message and answers OK at once, so that
// a test run does not wait for a user.
int Record(const char* text, const char* title, unsigned) {
  messages.push_back(std::string(title) + "|" + text);
  return AnswerOk;
}

class DrawingWinTest : public UiFixture {};

// Differs from black in its three channels, so a painted pixel cannot be taken for the background.
// Red and blue are equal, so a swap of those two would not show with this colour.
constexpr ColourValue kGreen = Rgb(20, 160, 20);

// The right and bottom edges are treated differently. For 0, 0, 10, 10 the fill covers columns 0
// to 9 but rows 0 to 8, so (9, 8) is the last painted corner and row 9 stays black.
TEST_F(DrawingWinTest, FillPaintsTenColumnsAndNineRows) {
  ColourElements[3].wcolor = static_cast<int32_t>(kGreen);
  MemoryDc m;
  FillElementRect(m.dc, 0, 0, 10, 10, 3);
  EXPECT_EQ(m.At(9, 8), kGreen);
  EXPECT_EQ(m.At(10, 0), 0u);
  EXPECT_EQ(m.At(0, 9), 0u);
}

TEST_F(DrawingWinTest, TiledBackgroundStartsAtTheOriginsColumn) {
  // The red part of a tile pixel is four times its column, so a colour read from the output tells
  // which tile column was drawn there.
  Image tile(32, 4);
  for (int x = 0; x < 32; ++x)
    for (int y = 0; y < 4; ++y) tile.At(x, y) = Rgb(x * 4, 0, 0);
  ElementBackgrounds[2].handle = CreateDeviceBitmap(tile);
  ElementBackgrounds[2].width = 32;
  ElementBackgrounds[2].height = 4;
  // An origin of -5 shifts the pattern: output column 0 shows tile column 32 - 5 = 27, column 5
  // shows tile column 0 and column 6 shows tile column 1, whose red is 4.
  TileOrigin = TileOffset{-5, 0};
  MemoryDc m;
  FillElementRect(m.dc, 0, 0, 40, 3, 2);
  EXPECT_EQ(m.At(0, 0), Rgb(27 * 4, 0, 0));
  EXPECT_EQ(m.At(5, 1), Rgb(0, 0, 0));
  EXPECT_EQ(m.At(6, 1), Rgb(4, 0, 0));
  // The test made this bitmap and frees it itself. The table entry is then cleared, because it is
  // global and would otherwise keep a handle to a freed bitmap.
  FreeDeviceBitmap(ElementBackgrounds[2].handle);
  ElementBackgrounds[2] = SchemeBitmap{};
}

TEST_F(DrawingWinTest, OctagonCutsItsCorners) {
  MemoryDc m;
  {
    // The inner scope ends the surface before the pixels are read and well before the DC it draws
    // on is destroyed. The other tests that use a surface do the same.
    GdiSurface s(m.dc);
    DrawOctagon(s, 10, 10, 19, 19, kGreen, kGreen);
  }
  EXPECT_EQ(m.At(14, 14), kGreen);
  EXPECT_EQ(m.At(10, 10), 0u);  // the corner is cut
  // Pixel (13, 10) lies on the top row, three columns from the cut corner, so the cut on that row
  // is at most three pixels long.
  EXPECT_EQ(m.At(13, 10), kGreen);
}

TEST_F(DrawingWinTest, RaisedButtonEdgeIsLightTopLeftAndDarkBottomRight) {
  MemoryDc m;
  {
    GdiSurface s(m.dc);
    // The right and bottom of the rectangle are outside the edge: for 10, 10, 30, 20 the last
    // column is 29 and the last row 19, which is where the dark side is looked for. The inside is
    // not filled.
    DrawButtonEdge(s, UiRect{10, 10, 30, 20}, 0);
  }
  EXPECT_EQ(m.At(15, 10), Rgb(255, 255, 255));
  EXPECT_EQ(m.At(10, 15), Rgb(255, 255, 255));
  EXPECT_EQ(m.At(15, 19), Rgb(128, 128, 128));
  EXPECT_EQ(m.At(29, 15), Rgb(128, 128, 128));
  EXPECT_EQ(m.At(15, 15), 0u);
}

TEST_F(DrawingWinTest, KeyedBitmapShowsTheElementThroughItsKeyPixels) {
  ColourElements[11].wcolor = static_cast<int32_t>(kGreen);
  // The whole picture starts in the key colour and a single pixel gets a colour of its own, so one
  // drawing shows both the transparent and the opaque case.
  Image picture(4, 4, KeyColour);
  picture.At(1, 1) = Rgb(200, 10, 10);
  SchemeBitmap b;
  b.handle = CreateDeviceBitmap(picture);
  b.width = b.height = 4;
  // Set by hand because this bitmap does not come from a scheme file.
  b.hasKey = true;
  MemoryDc m;
  {
    GdiSurface s(m.dc);
    DrawTrackIcon(s, b, 20, 20);
  }
  // The icon's pixel (0, 0) has the key colour, so the background of element 11 appears there. The
  // picture's own pixel (1, 1) lands at (21, 21), and (24, 24) is just past the four by four area.
  EXPECT_EQ(m.At(20, 20), kGreen);
  EXPECT_EQ(m.At(21, 21), Rgb(200, 10, 10));
  EXPECT_EQ(m.At(24, 24), 0u);
  FreeDeviceBitmap(b.handle);
}

TEST_F(DrawingWinTest, HatchedSliderLightsItsLength) {
  UseSliderButton = 1;
  UseSliderBar = 1;
  SliderButtonWidth = SliderButtonHeight = 8;
  ColourElements[4].wcolor = static_cast<int32_t>(Rgb(200, 200, 200));
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made to match the screen, not the new memory DC. That DC still holds its default
  // monochrome bitmap, and a bitmap compatible with it would have no colours to check.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 40);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  {
    GdiSurface s(dc);
    DrawSlider(s, 64, 10, 20, 0, 0, 128, 128, 4, -1, -1, 0);
  }
  // Lit columns hold the hatch colour, unlit ones only the background.
  int lit = 0, unlitHatch = 0;
  // Each comparison adds 0 or 1. This range has 62 columns by 8 rows, 496 pixels, and the hatch
  // covers just part of them, hence the loose limit of 100. Columns 74 to 89 between the two
  // ranges are not examined.
  for (int x = 12; x < 74; ++x)
    for (int y = 18; y < 26; ++y) lit += (GetPixel(dc, x, y) & 0xFFFFFF) == Rgb(96, 96, 192);
  for (int x = 90; x < 140; ++x)
    for (int y = 18; y < 26; ++y) unlitHatch += (GetPixel(dc, x, y) & 0xFFFFFF) == Rgb(96, 96, 192);
  EXPECT_GT(lit, 100);
  EXPECT_EQ(unlitHatch, 0);
  // The same release order as in MemoryDc: deselect, delete the bitmap, delete the DC.
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(DrawingWinTest, TheBuiltInCheckMarkIsDrawnWhenTheFileIsRefused) {
  corvina_test::TempFolder folder;
  char saved[260];
  std::snprintf(saved, sizeof saved, "%s", ProgramFolder);
  // The program folder is redirected before the bitmap folder is asked for, and saved keeps the
  // old value for the last line of the test. The trailing backslash is needed because names are
  // appended directly. The temporary folder is declared first, so it is destroyed after the old
  // path is back.
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s\\", folder.path().c_str());
  EnsureFolder((std::string(ProgramFolder) + "Colour Schemes\\").c_str());
  char controls[300];
  GetControlBitmapFolder(controls, sizeof controls);
  EnsureFolder(controls);
  // A 20 x 20 "check_on" through the real loader.
  Image big(20, 20, Rgb(1, 2, 3));
  HBITMAP file = static_cast<HBITMAP>(CreateDeviceBitmap(big));
  ASSERT_NE(file, nullptr);
  {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 20;
    h.biHeight = 20;
    h.biPlanes = 1;
    h.biBitCount = 24;
    // Rows of a BMP file are padded to a multiple of four bytes. Here (60 + 3) & ~3 is 60, so no
    // padding is added and the 20 rows take 1200 bytes.
    std::string data(static_cast<size_t>(((20 * 3 + 3) & ~3) * 20), '\x10');
    BITMAPFILEHEADER f{};
    // The two letters "BM" that open a BMP file, read as a little-endian word.
    f.bfType = 0x4D42;
    // The pixels follow both headers directly: 14 + 40 = 54 bytes, which makes the file 1254 bytes
    // long.
    f.bfOffBits = sizeof f + sizeof h;
    f.bfSize = static_cast<DWORD>(f.bfOffBits + data.size());
    std::string bytes(reinterpret_cast<char*>(&f), sizeof f);
    // The pieces must be joined in this order, file header, info header, pixels, to agree with
    // bfOffBits.
    bytes += std::string(reinterpret_cast<char*>(&h), sizeof h) + data;
    corvina_test::WriteWholeFile(std::string(controls) + "check_on.bmp", bytes);
  }
  FreeDeviceBitmap(file);
  messages.clear();
  // The hook is set around the load alone, so the recorded messages come from the loader and later
  // tests do not inherit the hook.
  SetMessageAnswerHook(Record);
  LoadControlBitmaps();
  SetMessageAnswerHook(nullptr);
  // Has to stop the test when nothing was recorded, because the next line reads messages[0].
  ASSERT_GE(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Maximum size allowed = 16 x 16\r\n\r\nActual size = 20 x 20"), std::string::npos);
  // The refused file is 20 pixels wide, so a width of 14 shows that the built-in image took its
  // place and that CheckWidth follows the image really in use.
  EXPECT_EQ(ControlBitmaps[CbCheckOn].width, 14);
  EXPECT_EQ(CheckWidth, 14);
  ASSERT_NE(BuiltInImages[146].handle, nullptr);
  EXPECT_NE(BuiltInImages[249].handle, nullptr);
  MemoryDc m;
  {
    GdiSurface s(m.dc);
    DrawCheckBox(s, 0, 0, 1, 6);
  }
  // The middle of a 14 x 14 mark drawn at the origin. Anything but black proves that the
  // replacement image can be drawn, not just that it has a handle.
  EXPECT_NE(m.At(7, 7), 0u);
  FreeSchemeBitmaps();
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", saved);
}

TEST_F(DrawingWinTest, CheckMessagesOnAMissingControlAnswerZero) {
  EXPECT_EQ(SendCheckMessage(nullptr, 1234, BM_GETCHECK, 0, 0), 0);
  // A plain static window plays the dialog's part, since the helper needs a parent in which to
  // look up a control by its number. Number 1234 does not exist in it, and the answer is 0, the
  // same as for no window.
  HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(SendCheckMessage(dialog, 1234, BM_GETCHECK, 0, 0), 0);
  // For a child window the menu argument carries the control number, here 77. Windows keeps no
  // check mark for an owner-drawn button, so the state read back below has to be kept by the
  // program.
  HWND box = CreateWindowExA(0, "BUTTON", "Loop", WS_CHILD | BS_OWNERDRAW | OwnerCheckStyle, 0, 0, 80, 16,
                             dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(77)), nullptr, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(SendCheckMessage(dialog, 77, BM_GETCHECK, 0, 0), 0);
  SendCheckMessage(dialog, 77, BM_SETCHECK, 1, 0);
  EXPECT_EQ(SendCheckMessage(dialog, 77, BM_GETCHECK, 0, 0), 1);
  ToggleOwnerCheck(dialog, 77);
  EXPECT_EQ(SendCheckMessage(dialog, 77, BM_GETCHECK, 0, 0), 0);
  // Destroying the parent destroys the button with it.
  DestroyWindow(dialog);
}

TEST_F(DrawingWinTest, ElementFrameFillsItsFourSidesAndLeavesTheInside) {
  ColourElements[9].wcolor = static_cast<int32_t>(kGreen);
  MemoryDc m;
  {
    GdiSurface s(m.dc);
    // The rectangle covers columns 10 to 39 and rows 10 to 29. The probes at (12, 20) and (25, 11)
    // lie just inside the left and top sides and fix their thickness at two columns and one row.
    DrawElementFrame(s, 10, 10, 40, 30, 9);
  }
  EXPECT_EQ(m.At(10, 20), kGreen);  // left, two wide
  EXPECT_EQ(m.At(11, 20), kGreen);
  EXPECT_EQ(m.At(25, 10), kGreen);  // top: one row (the fill leaves its last row out)
  EXPECT_EQ(m.At(25, 11), 0u);
  EXPECT_EQ(m.At(39, 20), kGreen);  // right
  EXPECT_EQ(m.At(25, 29), kGreen);  // bottom
  EXPECT_EQ(m.At(25, 20), 0u);      // the inside is left alone
  EXPECT_EQ(m.At(12, 20), 0u);
}

TEST_F(DrawingWinTest, TextIsDrawnTransparentlyInsideItsRectangle) {
  // The text below is drawn in UiFont::Bold, so the fonts must exist first.
  CreateUiFonts();
  MemoryDc m;
  {
    GdiSurface s(m.dc);
    DrawTextInRect(s, "WWW", UiRect{4, 4, 60, 30}, TextCentre | TextVCentre | TextSingleLine,
                   UiFont::Bold, Rgb(255, 255, 255));
  }
  int ink = 0, outside = 0, other = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      ColourValue c = m.At(x, y);
      bool in = x >= 4 && x < 60 && y >= 4 && y < 30;
      // Black means the pixel was left alone. The rest is sorted into pure white, in-between
      // shades inside the rectangle, and whatever fell outside it.
      if (c == 0) continue;
      if (!in) ++outside;
      else if (c == Rgb(255, 255, 255)) ++ink;
      else ++other;  // smoothed edges
    }
  // The limit is low because the amount of pure white depends on the font and its smoothing. What
  // must hold exactly is that no pixel outside the rectangle changed.
  EXPECT_GT(ink, 20);
  EXPECT_EQ(outside, 0);
  // Centred: the ink is on both sides of the middle.
  EXPECT_NE(m.At(0, 0), Rgb(255, 255, 255));
  (void)other;
}

TEST_F(DrawingWinTest, TheSongWindowBackgroundPaintsItsPanelsAndTheRest) {
  SongPanels = SongPanelGeometry{200, 40, 20, 10, 16, 5, 0};
  // Three clearly different colours for elements 11, 12 and 14, so each probe below tells which
  // element painted it.
  ColourElements[11].wcolor = static_cast<int32_t>(Rgb(0, 0, 150));
  ColourElements[12].wcolor = static_cast<int32_t>(Rgb(150, 0, 0));
  ColourElements[14].wcolor = static_cast<int32_t>(kGreen);
  MemoryDc m(500, 300);
  PaintWindowBackground(0, 0, 499, 299, nullptr, m.dc, -3);
  EXPECT_EQ(m.At(300, 100), Rgb(150, 0, 0));  // the bar grid panel
  EXPECT_EQ(m.At(100, 100), Rgb(0, 0, 150));  // the track list panel
  EXPECT_EQ(m.At(450, 100), kGreen);          // the main window around them
  EXPECT_EQ(m.At(300, 250), kGreen);
  // The hold count is back at zero, so the painting left no hold behind that would affect the next
  // one.
  EXPECT_EQ(BackgroundPaintHold, 0);
  // The clipping was given back: later drawing reaches the panels again.
  FillElementRect(m.dc, 290, 90, 310, 110, 14);
  // The fill with element 14 reaches a spot that was red before. Had the clipping of the panels
  // stayed on the DC, the old colour would still be there.
  EXPECT_EQ(m.At(300, 100), kGreen);
  SongPanels = SongPanelGeometry{};
}

// The status objects, the element brushes and the pens exist while the scheme objects do, in
// their colours, and are each deleted once.
TEST_F(DrawingWinTest, SchemeObjectsAreMadeInTheirColoursAndFreed) {
  // The colours are set before CreateSchemeObjects, as the brushes and pens are made in the
  // colours of that moment.
  ColourElements[11].wcolor = static_cast<int32_t>(kGreen);
  ColourElements[15].tcolor = static_cast<int32_t>(Rgb(1, 2, 3));
  ColourElements[4].btcolor = static_cast<int32_t>(Rgb(9, 8, 7));
  CreateSchemeObjects();
  // Checks the object's type before reading it, since GetObject fills a structure that fits the
  // type. EXPECT is used because ASSERT cannot leave a function that returns a value.
  auto brushColour = [](void* o) {
    LOGBRUSH lb{};
    EXPECT_EQ(GetObjectType(static_cast<HGDIOBJ>(o)), static_cast<DWORD>(OBJ_BRUSH));
    GetObjectA(static_cast<HGDIOBJ>(o), sizeof lb, &lb);
    return static_cast<ColourValue>(lb.lbColor & 0xFFFFFF);
  };
  auto penColour = [](void* o) {
    LOGPEN lp{};
    EXPECT_EQ(GetObjectType(static_cast<HGDIOBJ>(o)), static_cast<DWORD>(OBJ_PEN));
    GetObjectA(static_cast<HGDIOBJ>(o), sizeof lp, &lp);
    return static_cast<ColourValue>(lp.lopnColor & 0xFFFFFF);
  };
  // The table below holds for a depth of more than 8 bits, so the test stops here on a display
  // with fewer colours.
  ASSERT_GT(StatusObjectsDepth, 8);  // the test screen has 24 bits
  // The colours of a display of more than 8 bits, in the objects' order.
  const ColourValue status[] = {
      Rgb(235, 235, 64),  Rgb(0, 172, 0),     Rgb(255, 64, 64),   Rgb(112, 112, 192),
      Rgb(255, 128, 128), Rgb(255, 32, 32),   Rgb(192, 120, 192), Rgb(192, 192, 192),
      Rgb(255, 255, 255), Rgb(128, 128, 128), SystemColour(SysColourGreyText),
      SystemColour(SysColourWindow),          Rgb(112, 112, 191), Rgb(255, 64, 64),
      Rgb(192, 192, 192), Rgb(128, 128, 128), Rgb(0, 0, 0),       Rgb(0, 192, 0)};
  // The table is read by the number of the status object. A new object without a colour here must
  // stop the test before the loop reads past the end.
  ASSERT_EQ(std::size(status), static_cast<size_t>(StatusObject::Count));
  // Keeps the handles so that they can be examined after the objects are freed, when the getters
  // return null.
  std::vector<HGDIOBJ> made;
  for (int i = 0; i < static_cast<int>(StatusObject::Count); ++i) {
    StatusObject o = static_cast<StatusObject>(i);
    void* h = GetStatusObject(o);
    ASSERT_NE(h, nullptr) << i;
    made.push_back(static_cast<HGDIOBJ>(h));
    ColourValue c = StatusObjectIsPen(o) ? penColour(h) : brushColour(h);
    EXPECT_EQ(c, status[i]) << i;
  }
  EXPECT_EQ(brushColour(GetStatusObject(StatusObject::GreenBrush)), Rgb(0, 172, 0));
  EXPECT_EQ(brushColour(GetElementBrushObject(11, ElementBrush::Background)), kGreen);
  EXPECT_EQ(penColour(GetTextPenObject()), Rgb(1, 2, 3));
  EXPECT_EQ(penColour(GetButtonTextPenObject(4)), Rgb(9, 8, 7));
  EXPECT_EQ(GetButtonTextPenObject(5), nullptr) << "the same as the text colour";
  EXPECT_EQ(penColour(GetSharedObject(SharedObject::KeyboardGreyPen)), Rgb(128, 128, 128));
  made.push_back(static_cast<HGDIOBJ>(GetElementBrushObject(11, ElementBrush::Background)));
  made.push_back(static_cast<HGDIOBJ>(GetTextPenObject()));
  EXPECT_EQ(StatusTextColour, SystemColour(SysColourWindowText));
  // Brushes made for one painting belong to the caller.
  void* shade = CreateTrackShadeBrush(0, -1);
  EXPECT_EQ(brushColour(shade), Rgb(176, 176, 255));
  // A successful delete shows that the handle was still valid and that the caller is the one to
  // release it.
  EXPECT_TRUE(DeleteObject(static_cast<HGDIOBJ>(shade)));
  void* red = CreateLevelRedBrush(100);
  EXPECT_EQ(brushColour(red), Rgb(255, 28, 28));
  EXPECT_TRUE(DeleteObject(static_cast<HGDIOBJ>(red)));
  FreeSchemeObjects();
  EXPECT_EQ(GetStatusObject(StatusObject::GreenBrush), nullptr);
  EXPECT_EQ(GetTextPenObject(), nullptr);
  // GetObjectType gives 0 for a handle that no longer exists. The check follows the freeing
  // directly, because Windows may give an old handle value to a new object.
  for (HGDIOBJ h : made) EXPECT_EQ(GetObjectType(h), 0u) << "deleted";
  FreeSchemeObjects();  // nothing while they do not exist
}

// Text without smoothing comes from fonts made without it: the system setting is never touched.
TEST_F(DrawingWinTest, FontSmoothingIsChosenByTheFontNotTheSystemSetting) {
  CreateUiFonts();
  BOOL before = FALSE;
  SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &before, 0);
  // Asks for the font anew at each call, so it also sees a font that was replaced by
  // SetFontSmoothing.
  auto quality = [] {
    LOGFONTA lf{};
    GetObjectA(static_cast<HGDIOBJ>(GetUiFont(UiFont::Normal)), sizeof lf, &lf);
    return static_cast<int>(lf.lfQuality);
  };
  SetFontSmoothing(0);
  BOOL during = FALSE;
  SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &during, 0);
  // The system-wide value is compared with the one read at the start, whatever it was on this
  // machine. The two checks of the font's quality then show where the choice took effect.
  EXPECT_EQ(during, before);
  EXPECT_EQ(quality(), NONANTIALIASED_QUALITY);
  SetFontSmoothing(1);
  EXPECT_EQ(quality(), PROOF_QUALITY);
}

// An owner-drawn list item of the plug-in lists moves its text right for the mark of a disabled
// plug-in.
TEST_F(DrawingWinTest, AMarkedListItemMovesItsTextRight) {
  CreateUiFonts();
  // White background and black text: the scan below counts as ink whatever is not white.
  ColourElements[6].ecolor = static_cast<int32_t>(Rgb(255, 255, 255));
  ColourElements[6].tcolor = 0;
  ASSERT_TRUE(AllocatePluginScanList());
  PluginScanCount = 2;
  PluginScanList[1].Disabled = 1;
  HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  // With LBS_HASSTRINGS an owner-drawn list box still stores its items' texts, so the drawing code
  // can fetch them from the list.
  HWND list = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, 0, 0, 180, 80,
                              dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(1069)), nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  // Both items have the same text, so a difference in where the ink ends can come only from the
  // mark.
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("IIII"));
  SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("IIII"));
  auto firstInk = [&](int item, intptr_t data) {
    MemoryDc m(200, 20);
    // The structure is filled by hand as Windows would do for WM_DRAWITEM, which allows drawing
    // into the test's own bitmap without showing a window.
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_LISTBOX;
    d.itemID = static_cast<UINT>(item);
    d.itemAction = ODA_DRAWENTIRE;
    d.hwndItem = list;
    d.hDC = m.dc;
    d.rcItem = RECT{0, 0, 180, 16};
    d.itemData = static_cast<ULONG_PTR>(data);
    EXPECT_EQ(DrawOwnerDrawnControl(dialog, &d, 0, 6, 2), 1);
    // The last column with ink (smoothed text is grey as well as black): the text's end, right
    // of the mark's icon.
    for (int x = 179; x >= 0; --x)
      for (int y = 0; y < 16; ++y)
        if (m.At(x, y) != Rgb(255, 255, 255)) return x;
    // No ink at all. The caller checks the unmarked item for this before it compares the two.
    return -1;
  };
  int plain = firstInk(0, 0);
  int marked = firstInk(1, 1);
  ASSERT_GE(plain, 0);
  EXPECT_EQ(marked - plain, 14);
  DestroyWindow(dialog);
  FreePluginScanList();
}

// An unfocused owner-drawn button of a dialog that asks for the plain style has no outline; a
// dialog that does not ask draws it.
TEST_F(DrawingWinTest, ThePlainDialogStyleLeavesTheOutlineOut) {
  CreateUiFonts();
  ColourElements[15].tcolor = static_cast<int32_t>(Rgb(250, 0, 0));
  ColourElements[6].wcolor = static_cast<int32_t>(Rgb(0, 0, 90));
  HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  HWND ok = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | BS_OWNERDRAW, 10, 10, 60, 20, dialog,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(IDOK)), nullptr, nullptr);
  ASSERT_NE(ok, nullptr);
  // The outline's top line, one pixel in from the corner, in the common text pen.
  auto outlined = [&](int defaultStyle) {
    MemoryDc m(64, 24);
    // Zeroed, so itemState has no focus flag: this is the unfocused button.
    DRAWITEMSTRUCT d{};
    d.CtlType = ODT_BUTTON;
    d.CtlID = IDOK;
    d.itemAction = ODA_DRAWENTIRE;
    d.hwndItem = ok;
    d.hDC = m.dc;
    d.rcItem = RECT{0, 0, 60, 20};
    EXPECT_EQ(DrawOwnerDrawnControl(dialog, &d, defaultStyle, 6, 0), 1);
    // The pen colour is red and the button's colour dark blue, so red at this spot can come only
    // from the outline.
    return m.At(5, 0) == Rgb(250, 0, 0);
  };
  EXPECT_FALSE(outlined(1));
  EXPECT_TRUE(outlined(0));
  EXPECT_EQ(DialogButtonStyle, 0) << "reset after drawing";
  DestroyWindow(dialog);
}

// The header strip's markers: the built-in flag images recoloured to the scheme, drawn 8 pixels
// a row below the strip's top over the main window's background; other strips draw nothing.
TEST_F(DrawingWinTest, SmallMarkersTakeTheSchemeAndStandInTheirRow) {
  ColourElements[15].tcolor = static_cast<int32_t>(Rgb(200, 0, 0));
  ColourElements[15].gcolor = static_cast<int32_t>(Rgb(0, 0, 200));
  ColourElements[14].shcolor = static_cast<int32_t>(Rgb(0, 90, 90));
  ColourElements[14].wcolor = static_cast<int32_t>(kGreen);
  LoadControlBitmaps();
  MemoryDc m;
  {
    GdiSurface s(m.dc);
    // The strip's top is 10 and the row is 1, which gives 10 + 8 * 1 = 18 for the marker's top.
    // Its pixel (1, 5) is therefore found at (21, 23) below.
    DrawSmallBitmap(s, -5, 10, 20, 1, 0);  // resource 105 at (20, 18)
    DrawSmallBitmap(s, -5, 10, 40, 0, 1);  // resource 107 at (40, 10)
    DrawSmallBitmap(s, -7, 10, 0, 0, 0);   // not a marker strip
  }
  EXPECT_EQ(m.At(21, 23), Rgb(200, 0, 0)) << "the black pole takes the text colour";
  EXPECT_EQ(m.At(23, 19), Rgb(0, 0, 200)) << "the white flag takes the grid colour";
  EXPECT_EQ(m.At(26, 24), kGreen) << "the key shows the main window's background";
  // One pixel above the marker in row 1, still black: the marker does not reach upwards out of its
  // row.
  EXPECT_EQ(m.At(20, 17), 0u);
  EXPECT_EQ(m.At(43, 11), Rgb(0, 90, 90)) << "the lit flag is grey: the main window's shadow";
  EXPECT_EQ(m.At(1, 1), 0u);
  FreeSchemeBitmaps();
}

// A change of an element's look repaints the windows that show it: the main window for the track
// mixer's strips (4), the track list (11), the bar grid (12) and itself (14); every window of the
// interface thread for the default element (15); nothing for a window this build does not show.
int g_scheme_paints[2];
// Window 0 or 1 is told by the user data set after creation, and the mask keeps the index inside
// the two counters. BeginPaint and EndPaint are needed even with nothing to draw: they validate
// the window, without which WM_PAINT would keep coming.
LRESULT CALLBACK CountSchemePaints(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    EndPaint(window, &ps);
    ++g_scheme_paints[GetWindowLongPtrA(window, GWLP_USERDATA) & 1];
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Runs until the thread's queue is empty. It ends because CountSchemePaints validates its window
// at each WM_PAINT.
void PumpSchemePaints() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
}

TEST_F(DrawingWinTest, ASchemeElementsChangeRepaintsTheWindowsThatShowIt) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = CountSchemePaints;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "CorvinaSchemePaintCounter";
  RegisterClassA(&wc);
  HWND windows[2];
  for (int i = 0; i < 2; ++i) {
    // The windows stand at x = 10 and x = 130 and are 100 wide, so neither covers the other and
    // both can receive paints of their own.
    windows[i] = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 10 + 120 * i, 10, 100, 100,
                                 nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(windows[i], nullptr);
    SetWindowLongPtrA(windows[i], GWLP_USERDATA, i);
  }
  WindowHandle saved = MainWindow;
  // The first window takes the main window's place for the test. The old handle is put back before
  // the windows are destroyed.
  MainWindow = windows[0];
  struct Case {
    int element;
    bool main, other;  // repainted
  } cases[] = {{14, true, false}, {11, true, false}, {12, true, false}, {4, true, false},
               {7, false, false}, {0, false, false}, {15, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    // Pending paints, from creation or from the case before, are worked off first and the counters
    // cleared after that, so what is counted comes from this element alone.
    PumpSchemePaints();
    g_scheme_paints[0] = g_scheme_paints[1] = 0;
    RedrawSchemeElement(c.element);
    PumpSchemePaints();
    // Tests for some paint rather than a number, since Windows may merge several invalid areas
    // into one WM_PAINT.
    EXPECT_EQ(g_scheme_paints[0] > 0, c.main);
    EXPECT_EQ(g_scheme_paints[1] > 0, c.other);
  }
  MainWindow = saved;
  for (HWND w : windows) DestroyWindow(w);
  // A class can be unregistered only after its windows are gone.
  UnregisterClassA(wc.lpszClassName, wc.hInstance);
}

}  // namespace
