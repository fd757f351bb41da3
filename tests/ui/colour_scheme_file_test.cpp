/*
 * Checks how a colour scheme of sixteen element records is written, loaded, upgraded from older
 * record versions and read from an ini file. The fixture points ProgramFolder at a temporary
 * folder and hooks the message dialog, so tests can look at files on disk and at the errors
 * reported. Scheme files are laid out as 4416 bytes of records, a table of sixteen 4-byte bitmap
 * sizes, the bitmap data and then the control bitmap entries. A colour of 1 means unset. The code
 * works on globals such as ColourElements, so SetUp and TearDown must stay paired.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "song/clipboard.h"
#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "base/settings_file.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/colour_scheme_file.h"
#include "ui/scheme_bitmaps.h"

namespace {

using corvina_test::UiFixture;

std::vector<std::string> messages;
int Record(const char* text, const char* title, unsigned) {
  messages.push_back(std::string(title) + "|" + text);
  return AnswerOk;
}

class SchemeFileTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    // The old value has to be saved before the redirect, and the redirect has to come before the
    // paths below, which start from ProgramFolder.
    std::snprintf(savedFolder, sizeof savedFolder, "%s", ProgramFolder);
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s/", folder.path().c_str());
    EnsureFolder((std::string(ProgramFolder) + "Colour Schemes\\").c_str());
    char controls[300];
    GetControlBitmapFolder(controls, sizeof controls);
    EnsureFolder(controls);
    messages.clear();
    SetMessageAnswerHook(Record);
  }
  void TearDown() override {
    SetMessageAnswerHook(nullptr);
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", savedFolder);
    UiFixture::TearDown();
  }
  std::string SettingsIni() { return std::string(ProgramFolder) + "Colour Schemes\\settings.ini"; }
  std::string Ini(const char* section, const char* key) {
    char text[400];
    ReadProfileText(SettingsIni().c_str(), section, key, "<none>", text, sizeof text);
    return text;
  }
  corvina_test::TempFolder folder;
  char savedFolder[260];
};

// Builds a version 7 record with one colour in its eleven colour fields. Zeroing it first leaves
// the background name empty.
ColourElement Record7(int32_t colour) {
  ColourElement e;
  std::memset(&e, 0, sizeof e);
  e.wcolor = e.tcolor = e.gcolor = e.hcolor = e.shcolor = colour;
  e.bbcolor = e.btcolor = e.dscolor = e.scolor = e.ecolor = e.htcolor = colour;
  e.version = 7;
  return e;
}

// Gives the raw bytes as they stand at the start of a scheme file. The pointer must lead to
// sixteen consecutive records; at 276 bytes each (eleven colours, a 230-byte name, a 2-byte
// version) they make 4416.
std::string RecordsOf(const ColourElement* records) {
  return std::string(reinterpret_cast<const char*>(records), 16 * sizeof(ColourElement));
}

// Elements 2 and 9 name the same picture in paths that differ in letter case. The file holds it
// once, with size 0 for element 9, yet loading must give both elements a path.
TEST_F(SchemeFileTest, RoundTripStoresASharedBackgroundOnceAndGivesBothElementsItsPath) {
  std::string bitmap = folder.File("stone.bmp");
  corvina_test::WriteWholeFile(bitmap, std::string("BM") + std::string(100, 'x'));
  for (int n = 0; n < 16; ++n) ColourElements[n] = Record7(static_cast<int32_t>(Rgb(n, 2 * n, 3 * n)));
  std::snprintf(ColourElements[2].background, 230, "%s", bitmap.c_str());
  // Replaces the nine characters of stone.bmp. On a case-sensitive file system this is a second
  // file, so it is written as well, with equal content.
  std::string upper = bitmap.substr(0, bitmap.size() - 9) + "STONE.BMP";
  corvina_test::WriteWholeFile(upper, std::string("BM") + std::string(100, 'x'));
  std::snprintf(ColourElements[9].background, 230, "%s", upper.c_str());
  char controls[300];
  GetControlBitmapFolder(controls, sizeof controls);
  corvina_test::WriteWholeFile(std::string(controls) + "check_on.bmp", "BMcheck");

  std::string scheme = folder.File("mine.qxc");
  ASSERT_EQ(WriteColourSchemeFile(scheme.c_str(), 0), 1);
  std::string bytes = corvina_test::ReadWholeFile(scheme);
  // 4480 is the 4416 bytes of records plus 64 of size table. One picture adds 102, and the control
  // entry adds 256 for its name, 4 for its size and 7 of data. A second copy of the picture would
  // add another 102.
  ASSERT_EQ(bytes.size(), 4480u + 102u + 260u + 7u);
  uint32_t size2, size9;
  // Table slots are 4 bytes wide, so element 2 is at 2 x 4 = 8 and element 9 at 9 x 4 = 36.
  std::memcpy(&size2, &bytes[4416 + 8], 4);
  std::memcpy(&size9, &bytes[4416 + 36], 4);
  EXPECT_EQ(size2, 102u);
  EXPECT_EQ(size9, 0u);
  EXPECT_EQ(bytes.substr(4480 + 102, 8), std::string("check_on"));

  // Load it into a cleared scheme.
  corvina_test::ClearElements();
  // Removed so that the content read back below must have come from the scheme file.
  std::remove((std::string(controls) + "check_on.bmp").c_str());
  LoadColourScheme(scheme.c_str());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(+ColourElements[5].tcolor, static_cast<int32_t>(Rgb(5, 10, 15)));
  EXPECT_STRNE(ColourElements[2].background, "");
  EXPECT_NE(std::string(ColourElements[2].background).find("Colour Schemes\\Bitmaps\\stone.bmp"), std::string::npos);
  EXPECT_NE(std::string(ColourElements[9].background).find("Colour Schemes\\Bitmaps\\STONE.BMP"), std::string::npos);
  EXPECT_EQ(corvina_test::ReadWholeFile(ColourElements[2].background).size(), 102u);
  EXPECT_EQ(corvina_test::ReadWholeFile(std::string(controls) + "check_on.bmp"), "BMcheck");
  EXPECT_NE(std::string(CurrentSchemeName).find("mine"), std::string::npos);
  EXPECT_EQ(Ini("Defaults", "File"), scheme);
  // The key is the field name, a 4 and the element number: tcolor45 belongs to element 5.
  EXPECT_EQ(Ini("Appearance", "tcolor45"), std::to_string(Rgb(5, 10, 15)));
}

// Distinct numbers show where an upgraded value came from. Version 3 takes ecolor from wcolor
// (100) and sets htcolor to 1, version 5 takes scolor from shcolor (200), and version 6 keeps
// these three. The 77s become 1 in all three cases.
TEST_F(SchemeFileTest, OlderRecordsAreUpgraded) {
  struct Case {
    int16_t version;
    int32_t ecolor, htcolor, scolor;  // expected
  } cases[] = {{3, 100, 1, 300}, {5, 400, 500, 200}, {6, 400, 500, 300}};
  for (const Case& c : cases) {
    ColourElement e = Record7(1);
    e.version = c.version;
    e.wcolor = 100;
    e.shcolor = 200;
    e.scolor = 300;
    e.ecolor = 400;
    e.htcolor = 500;
    e.bbcolor = e.btcolor = e.dscolor = 77;
    // Fills the name without a terminator; the upgrade must put a zero in its last byte, index
    // 229.
    std::memset(e.background, 'a', sizeof e.background);
    UpgradeColourElement(e);
    EXPECT_EQ(+e.version, 7);
    EXPECT_EQ(+e.ecolor, c.ecolor) << c.version;
    EXPECT_EQ(+e.htcolor, c.htcolor) << c.version;
    EXPECT_EQ(+e.scolor, c.scolor) << c.version;
    EXPECT_EQ(+e.bbcolor, 1);
    EXPECT_EQ(+e.btcolor, 1);
    EXPECT_EQ(+e.dscolor, 1);
    EXPECT_EQ(+e.background[229], 0);
  }
}

// Version 6 records make the loader pass on element 14's look: its window colour and shadow reach
// element 11 and its grid colour element 12, and its own shadow goes back to 1.
TEST_F(SchemeFileTest, AnOldSchemeDerivesTheTrackAndBarLookAfterLoading) {
  ColourElement records[16];
  for (auto& r : records) r = Record7(1);
  for (auto& r : records) r.version = 6;
  records[14].wcolor = static_cast<int32_t>(Rgb(1, 2, 3));
  records[14].gcolor = static_cast<int32_t>(Rgb(4, 5, 6));
  records[14].shcolor = static_cast<int32_t>(Rgb(7, 8, 9));
  std::string scheme = folder.File("old.qxc");
  corvina_test::WriteWholeFile(scheme, RecordsOf(records) + std::string(64, '\0'));
  LoadColourScheme(scheme.c_str());
  EXPECT_EQ(+ColourElements[11].wcolor, static_cast<int32_t>(Rgb(1, 2, 3)));
  EXPECT_EQ(+ColourElements[12].gcolor, static_cast<int32_t>(Rgb(4, 5, 6)));
  EXPECT_EQ(+ColourElements[11].shcolor, static_cast<int32_t>(Rgb(7, 8, 9)));
  EXPECT_EQ(+ColourElements[14].shcolor, 1);
}

// A refused file must leave the planted colour and scheme name as they were and raise one message,
// even when the records at its start are good.
TEST_F(SchemeFileTest, ShortAndDamagedFilesAreRefusedAndTheSchemeKept) {
  ColourElement records[16];
  for (auto& r : records) r = Record7(static_cast<int32_t>(Rgb(9, 9, 9)));
  std::snprintf(records[4].background, 230, "x.bmp");
  std::string good = RecordsOf(records);
  // Builds a size table with one entry set; element 4 is at byte 4 x 4 = 16.
  auto sizes = [](int32_t element4) {
    std::string t(64, '\0');
    std::memcpy(&t[16], &element4, 4);
    return t;
  };
  // A control bitmap entry: its 256-byte name, its size and five bytes of data.
  auto control = [](const char* name) {
    std::string entry(256, '\0');
    std::memcpy(&entry[0], name, std::strlen(name));
    int32_t five = 5;
    return entry + std::string(reinterpret_cast<char*>(&five), 4) + "BMabc";
  };
  std::string traversal = good + sizes(0) + control("..\\evil.bmp");
  // The short file ends inside the 4416 bytes of records. Two cases claim more data than follows:
  // 1000 bytes, and 64 (hex 40, low byte first), with two present. The last four have a correct
  // size of five, which leaves the name as the ground for refusal.
  const std::pair<const char*, std::string> cases[] = {
      {"short", good.substr(0, 4000)},
      {"bitmap past end", good + sizes(1000) + "BM"},
      {"negative size", good + sizes(-4)},
      {"control past end", good + sizes(0) + std::string(256, 'a').replace(3, 1, 1, '\0') + std::string("\x40\x00\x00\x00", 4) + "BM"},
      {"path in a control name", traversal},
      {"control that is no bitmap", good + sizes(0) + control("evil.dll")},
      {"control without extension", good + sizes(0) + control("evil")},
      {"control named only .bmp", good + sizes(0) + control(".bmp")},
  };
  for (const auto& c : cases) {
    corvina_test::ClearElements();
    ColourElements[3].tcolor = 12345;
    std::snprintf(CurrentSchemeName, sizeof CurrentSchemeName, "Keep");
    messages.clear();
    std::string path = folder.File("bad.qxc");
    corvina_test::WriteWholeFile(path, c.second);
    LoadColourScheme(path.c_str());
    EXPECT_EQ(+ColourElements[3].tcolor, 12345) << c.first;
    EXPECT_STREQ(CurrentSchemeName, "Keep") << c.first;
    ASSERT_EQ(messages.size(), 1u) << c.first;
    EXPECT_EQ(messages[0].rfind("Colour Scheme Error|Can't load ", 0), 0u) << c.first;
  }
  char controls[300];
  GetControlBitmapFolder(controls, sizeof controls);
  for (const char* name : {"evil.dll", "evil", ".bmp"})
    EXPECT_EQ(corvina_test::ReadWholeFile(std::string(controls) + name), "") << name;
}

// The 20 bytes after the records are too few for the 64-byte size table. The colours load without
// a message, but the file is not noted under Defaults.
TEST_F(SchemeFileTest, ASchemeWithoutSizeTableLoadsTheColoursOnly) {
  ColourElement records[16];
  for (auto& r : records) r = Record7(static_cast<int32_t>(Rgb(3, 3, 3)));
  std::string path = folder.File("colours.qxc");
  corvina_test::WriteWholeFile(path, RecordsOf(records) + std::string(20, '\0'));
  LoadColourScheme(path.c_str());
  EXPECT_TRUE(messages.empty());
  EXPECT_EQ(+ColourElements[8].gcolor, static_cast<int32_t>(Rgb(3, 3, 3)));
  EXPECT_EQ(Ini("Defaults", "File"), "<none>");
}

// The new file has no control entries, so a control bitmap left from before must be gone after the
// load.
TEST_F(SchemeFileTest, LoadingDeletesThePreviousControlBitmaps) {
  char controls[300];
  GetControlBitmapFolder(controls, sizeof controls);
  std::string old = std::string(controls) + "check_off.bmp";
  corvina_test::WriteWholeFile(old, "BMold");
  ColourElement records[16];
  for (auto& r : records) r = Record7(1);
  std::string path = folder.File("plain.qxc");
  corvina_test::WriteWholeFile(path, RecordsOf(records) + std::string(64, '\0'));
  LoadColourScheme(path.c_str());
  EXPECT_EQ(corvina_test::ReadWholeFile(old), "");
}

// With 1 as second argument the file gets system colours instead of the live ones: element 5's own
// highlight (10, 20, 30) is written as the system highlight, while the live record keeps it.
TEST_F(SchemeFileTest, SavingDefaultColoursLeavesTheLiveSchemeAsItWas) {
  ColourElements[5].hcolor = static_cast<int32_t>(Rgb(10, 20, 30));
  ColourElements[5].htcolor = UseDefaultColour;
  std::string path = folder.File("defaults.qxc");
  ASSERT_EQ(WriteColourSchemeFile(path.c_str(), 1), 1);
  EXPECT_EQ(+ColourElements[5].hcolor, static_cast<int32_t>(Rgb(10, 20, 30)));
  EXPECT_EQ(+ColourElements[5].htcolor, 1);
  EXPECT_EQ(+ColourElements[15].wcolor, 1);
  std::string bytes = corvina_test::ReadWholeFile(path);
  ColourElement written[16];
  std::memcpy(written, bytes.data(), sizeof written);
  EXPECT_EQ(static_cast<ColourValue>(written[5].hcolor), SystemColour(SysColourHighlight));
  EXPECT_EQ(static_cast<ColourValue>(written[15].wcolor), SystemColour(SysColourButtonFace));
  EXPECT_EQ(static_cast<ColourValue>(written[15].scolor), SystemColour(SysColourGreyText));
}

// Without the key bbcolor40, element 14's window colour 1000 goes to 11 and 12, and its shadow
// 4000 goes to 12, leaving 1 behind. The grid colours cross over, 14's 2000 to 11 and 11's 3000 to
// 14 and 6, so both must be read before either is overwritten.
TEST_F(SchemeFileTest, AMissingBbcolor40DerivesTheTrackAndBarElements) {
  std::string ini = SettingsIni();
  WriteProfileText(ini.c_str(), "Appearance", "wcolor414", "1000");
  WriteProfileText(ini.c_str(), "Appearance", "gcolor414", "2000");
  WriteProfileText(ini.c_str(), "Appearance", "gcolor411", "3000");
  WriteProfileText(ini.c_str(), "Appearance", "shcolor414", "4000");
  ReadAppearanceSettings(ini.c_str());
  EXPECT_EQ(+ColourElements[11].wcolor, 1000);
  EXPECT_EQ(+ColourElements[12].wcolor, 1000);
  EXPECT_EQ(+ColourElements[11].gcolor, 2000);
  EXPECT_EQ(+ColourElements[14].gcolor, 3000);
  EXPECT_EQ(+ColourElements[6].gcolor, 3000);
  EXPECT_EQ(+ColourElements[12].shcolor, 4000);
  EXPECT_EQ(+ColourElements[14].shcolor, 1);
  // With the key present nothing is derived.
  corvina_test::ClearElements();
  // The earlier keys are still in the ini file, so the same input now shows a plain read.
  WriteProfileText(ini.c_str(), "Appearance", "bbcolor40", "1");
  ReadAppearanceSettings(ini.c_str());
  EXPECT_EQ(+ColourElements[11].wcolor, 1);
  EXPECT_EQ(+ColourElements[14].shcolor, 4000);
}

// Background keys are numbered one higher than colour keys: Background47 and wcolor46 both belong
// to element 6.
TEST_F(SchemeFileTest, ShadowFallsBackToSelectionAndBitmapNamesClearTheWindowColour) {
  std::string ini = SettingsIni();
  WriteProfileText(ini.c_str(), "Appearance", "bbcolor40", "1");
  WriteProfileText(ini.c_str(), "Appearance", "scolor43", "55");
  WriteProfileText(ini.c_str(), "Appearance", "wcolor46", "66");
  WriteProfileText(ini.c_str(), "Appearance", "Background47", "C:\\b\\dialog.bmp");
  WriteProfileText(ini.c_str(), "Appearance", "wcolor47", "77");
  // 240 characters do not fit the 230-byte name, so element 7 has no bitmap and keeps its 77,
  // whereas element 6 loses its 66 to a bitmap.
  WriteProfileText(ini.c_str(), "Appearance", "Background48", std::string(240, 'p').c_str());
  ReadAppearanceSettings(ini.c_str());
  EXPECT_EQ(+ColourElements[3].shcolor, 55);
  EXPECT_STREQ(ColourElements[6].background, "C:\\b\\dialog.bmp");
  EXPECT_EQ(+ColourElements[6].wcolor, 1);
  EXPECT_STREQ(ColourElements[7].background, "");
  EXPECT_EQ(+ColourElements[7].wcolor, 77);
}

// The result is -1 for a refused path, 1 for a changed one and 0 when the path is the same apart
// from letter case.
TEST_F(SchemeFileTest, ALongChosenBitmapPathIsRefused) {
  // 3 + 240 + 4 = 247 characters, over the limit of 229 plus terminator.
  std::string longPath = "C:\\" + std::string(240, 'd') + ".bmp";
  std::snprintf(ColourElements[4].background, 230, "old.bmp");
  EXPECT_EQ(ApplyChosenElementBitmap(4, longPath.c_str()), -1);
  EXPECT_STREQ(ColourElements[4].background, "old.bmp");
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("at most 229 characters"), std::string::npos);
  EXPECT_EQ(ApplyChosenElementBitmap(4, "C:\\new.bmp"), 1);
  EXPECT_STREQ(ColourElements[4].background, "C:\\new.bmp");
  EXPECT_EQ(+ColourElements[4].wcolor, 1);
  EXPECT_EQ(ApplyChosenElementBitmap(4, "c:\\NEW.bmp"), 0);
}

// The appearance start-up also registers the track clipboard's format and then marks the
// application as running.
TEST_F(SchemeFileTest, LoadAppearanceRegistersTheClipboardFormatAndMarksTheApplicationRunning) {
  // Both are process-wide, so they are put back at the end; starting from 0 shows that
  // LoadAppearance sets them.
  const uint32_t savedFormat = TrackClipboardFormat;
  const int savedRunning = AppRunning;
  TrackClipboardFormat = 0;
  AppRunning = 0;
  LoadAppearance();
  EXPECT_NE(TrackClipboardFormat, 0u);
  EXPECT_EQ(AppRunning, 1);
  FreeSchemeObjects();
  TrackClipboardFormat = savedFormat;
  AppRunning = savedRunning;
}

// A bitmap of a scheme installed elsewhere is found again below this program's folder when it is
// there; otherwise (or for a path of no scheme) the name is left as it was.
TEST_F(SchemeFileTest, SchemeBitmapPathsMoveToTheProgramFolderWhenTheFileIsThere) {
  EnsureFolder((std::string(ProgramFolder) + "Colour Schemes\\Bitmaps\\").c_str());
  corvina_test::WriteWholeFile(std::string(ProgramFolder) + "Colour Schemes\\Bitmaps\\wood.bmp", "BM");
  struct Case {
    const char* path;
    std::string expected;
  } cases[] = {
      {"D:\\Old\\Colour Schemes\\Bitmaps\\wood.bmp",
       std::string(ProgramFolder) + "Colour Schemes\\Bitmaps\\wood.bmp"},
      {"D:\\Old\\Colour Schemes\\Bitmaps\\gone.bmp", "D:\\Old\\Colour Schemes\\Bitmaps\\gone.bmp"},
      {"D:\\Pictures\\wood.bmp", "D:\\Pictures\\wood.bmp"},
  };
  // The last path also ends in wood.bmp, but it lacks the Colour Schemes\Bitmaps part, so a
  // matching file name alone must not move it.
  for (const Case& c : cases) {
    char path[230];
    std::snprintf(path, sizeof path, "%s", c.path);
    RelocateSchemeBitmapPath(path, sizeof path);
    EXPECT_EQ(std::string(path), c.expected) << c.path;
  }
}

}  // namespace
