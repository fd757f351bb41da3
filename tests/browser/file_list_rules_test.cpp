// The file lists' rules without a window: which of the installation's folders no list shows, the
// browser's labels with the known extensions hidden, the Track Tools folder, the shell's names
// for the heads of a favourite's path, and the program a Track Tool file names.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "browser/file_list_rules.h"
#include "browser/track_tools.h"
#include "tests/support/test_support.h"

namespace {

// These tests check pure path and name rules: each runs a table of inputs through one function and
// compares the answer, or the text written into a buffer the test supplies. The functions get the
// data folder, the mode and the buffer size as arguments, so no global state has to be prepared.
// SCOPED_TRACE names the failing row, since all rows share the same check. Only the last test
// writes files, to read a Track Tool's program back from disk.
TEST(FileListRules, SpecialFoldersOnlyInTheirOwnFolders) {
  const char* data = "C:\\Corvina\\";
  struct Case {
    const char* folder;
    const char* name;
    int mode;
    bool hidden;
  };
  // The pairs show that both folder and name must fit: VstPlugins is hidden directly in the data
  // folder but not in Samples. Inside Colour Schemes the mode decides as well: Bitmaps is hidden
  // in mode 1 and shown in mode 98, while Controls is hidden in 98. Case and a closing backslash
  // make no difference, but Bitmaps2 is a different name.
  const Case cases[] = {
      {"C:\\Corvina\\", "VstPlugins", 1, true},
      {"c:\\corvina", "vstplugins", 0, true},
      {"C:\\Corvina\\Samples\\", "VstPlugins", 1, false},
      {"C:\\Corvina\\", "Bitmaps", 1, false},
      {"C:\\Corvina\\Colour Schemes\\", "Bitmaps", 1, true},
      {"C:\\Corvina\\Colour Schemes", "Bitmaps", 98, false},
      {"C:\\Corvina\\Colour Schemes\\", "Controls", 98, true},
      {"C:\\Corvina\\Colour Schemes\\", "VstPlugins", 1, false},
      {"C:\\Corvina\\Colour Schemes\\", "Bitmaps2", 1, false},
      {"C:\\Other\\Colour Schemes\\", "Controls", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " " + c.name);
    EXPECT_EQ(IsHiddenSpecialFolder(c.folder, c.name, data, c.mode), c.hidden);
  }
  EXPECT_FALSE(IsHiddenSpecialFolder("C:\\Corvina\\", "VstPlugins", "", 1));
}

TEST(FileListRules, LabelsHideKnownExtensionsAndKeepAudioOnesByTheOption) {
  struct Case {
    const char* name;
    bool showAudio;
    const char* label;
  };
  // The option affects only the sound and MIDI extensions; songs, sets, effects and tools lose
  // theirs even when it is on. Unknown extensions stay, and only the last one is cut, so
  // My.Song.trk becomes My.Song.
  const Case cases[] = {
      {"Kick.wav", false, "Kick"},          {"Kick.wav", true, "Kick.wav"},  {"Pad.MP3", true, "Pad.MP3"},
      {"Beat.mid", true, "Beat.mid"},       {"Beat.mid", false, "Beat"},     {"Song.trk", true, "Song"},
      {"Piano.set", true, "Piano"},         {"Delay.qx3", false, "Delay"},   {"Rec.qx8", true, "Rec"},
      {"readme.doc", false, "readme.doc"},  {"archive.tar.gz", true, "archive.tar.gz"},
      {"My.Song.trk", false, "My.Song"},    {"noext", false, "noext"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    char label[260];
    BrowserListLabel(c.name, c.showAudio, label, sizeof label);
    EXPECT_STREQ(label, c.label);
  }
  // Four bytes hold three characters and the terminator, so the label Kick is cut to Kic instead
  // of running past the buffer.
  char small[4];
  BrowserListLabel("Kick.wav", false, small, sizeof small);
  EXPECT_STREQ(small, "Kic");
}

TEST(FileListRules, TrackToolsFolderOfTheDataFolder) {
  EXPECT_TRUE(IsTrackToolsFolder("C:\\Corvina\\Track Tools\\", "C:\\Corvina\\"));
  // Forward slashes, other case and a missing closing separator still name the same folder. A
  // folder inside Track Tools, as in the last check, does not count.
  EXPECT_TRUE(IsTrackToolsFolder("c:/corvina/track tools", "C:\\Corvina\\"));
  EXPECT_FALSE(IsTrackToolsFolder("C:\\Corvina\\", "C:\\Corvina\\"));
  EXPECT_FALSE(IsTrackToolsFolder("D:\\Track Tools\\", "C:\\Corvina\\"));
  EXPECT_FALSE(IsTrackToolsFolder("C:\\Corvina\\Track Tools\\Old\\", "C:\\Corvina\\"));
}

TEST(FileListRules, ShellNamesReplaceTheHeadOfAPath) {
  // The second and third entries have no closing backslash and the first has one; both forms have
  // to match.
  const ShellFolderName names[] = {
      {"C:\\users\\me\\Documents\\", "My Documents"},
      {"C:\\users\\Public\\Documents", "Shared Documents"},
      {"\\\\studio\\loops", "loops on studio"},
  };
  struct Case {
    const char* path;
    const char* shown;  // null: no head
  };
  // A head must end at a separator or at the end of the path, so Documents2 does not match
  // Documents. The closing backslash of the path is dropped from the shown name.
  const Case cases[] = {
      {"C:\\users\\me\\Documents\\Songs\\", "My Documents\\Songs"},
      {"c:\\USERS\\me\\documents", "My Documents"},
      {"C:\\users\\me\\Documents\\", "My Documents"},
      {"C:\\users\\me\\Documents2\\", nullptr},
      {"C:\\users\\Public\\Documents\\Kits\\Rock\\", "Shared Documents\\Kits\\Rock"},
      {"\\\\studio\\loops\\drums\\", "loops on studio\\drums"},
      {"C:\\Samples\\", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // The marker text shows that a path without a known head leaves the buffer as it was.
    char out[260] = "untouched";
    EXPECT_EQ(ShellHeadDisplayName(c.path, names, 3, out, sizeof out), c.shown != nullptr);
    EXPECT_STREQ(out, c.shown ? c.shown : "untouched");
  }
  // My Documents\Songs needs 18 characters and a terminator. The function reports failure here
  // rather than a shortened name, unlike BrowserListLabel, which cuts.
  char tiny[8];
  EXPECT_FALSE(ShellHeadDisplayName("C:\\users\\me\\Documents\\Songs", names, 3, tiny, sizeof tiny));
}

TEST(FileListRules, NetworkShareOfAPath) {
  struct Case {
    const char* path;
    const char* share;
  };
  // A share needs both a server and a folder name, so \\studio alone gives none. Three leading
  // backslashes leave the server name empty and are refused too.
  const Case cases[] = {
      {"\\\\studio\\loops\\drums\\", "\\\\studio\\loops"}, {"\\\\studio\\loops", "\\\\studio\\loops"},
      {"\\\\studio\\loops\\", "\\\\studio\\loops"},        {"\\\\studio\\", nullptr},
      {"\\\\studio", nullptr},                             {"C:\\loops\\", nullptr},
      {"\\\\\\x\\y", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    char out[260] = "";
    EXPECT_EQ(NetworkShareOf(c.path, out, sizeof out), c.share != nullptr);
    if (c.share) EXPECT_STREQ(out, c.share);
  }
}

TEST(FileListRules, ProgramOfATrackToolFile) {
  corvina_test::TempFolder folder;
  TrackToolRecord tool{};
  tool.kind = 3;
  std::strcpy(tool.program, "C:\\Tools\\Editor.exe");
  uint8_t bytes[TrackToolFileSize];
  MakeTrackToolFile(tool, bytes);
  const std::string whole(reinterpret_cast<const char*>(bytes), sizeof bytes);
  ASSERT_TRUE(corvina_test::WriteWholeFile(folder.File("Editor.qx8"), whole));
  // Cut to 100 bytes, this file is too short to be a whole tool file.
  ASSERT_TRUE(corvina_test::WriteWholeFile(folder.File("Short.qx8"), whole.substr(0, 100)));
  std::string unterminated = whole;
  // The first 8 bytes stay as they were, and everything after them is filled with x. The size is
  // right, but the program name has no terminating zero anywhere.
  for (size_t i = 8; i < unterminated.size(); ++i) unterminated[i] = 'x';
  ASSERT_TRUE(corvina_test::WriteWholeFile(folder.File("Long.qx8"), unterminated));
  char program[TrackToolProgramSize];
  ASSERT_TRUE(TrackToolProgramOf(folder.File("Editor.qx8").c_str(), program, sizeof program));
  EXPECT_STREQ(program, "C:\\Tools\\Editor.exe");
  // In the first round program still holds the path read from Editor.qx8, so the empty string
  // expected below shows that a failed read clears the buffer and no old path can be mistaken for
  // a result.
  for (const char* bad : {"Short.qx8", "Long.qx8", "Missing.qx8"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(TrackToolProgramOf(folder.File(bad).c_str(), program, sizeof program));
    EXPECT_STREQ(program, "");
  }
}

}  // namespace
