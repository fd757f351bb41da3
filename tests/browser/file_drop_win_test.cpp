// Files onto tracks under Wine: drop handles as the shell makes them for WM_DROPFILES, Track Tools
// that refuse to start what they should not, the default files of a fresh installation and the
// start-up clean-up of the program's own temporary folder.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser/file_drop.h"
#include "browser/folder_list.h"
#include "browser/track_tools.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "samples/effect_curves.h"
#include "song/song_model.h"
#include "tests/support/shell_drop_win.h"
#include "tests/browser/file_drop_fixture.h"

namespace {

using drop_test::DropFixture;
using drop_test::MessageAnswer;
using drop_test::ShownMessages;

using corvina_test::ShellDrop;

// The drop tests build a real shell drop handle from file names and send it through the functions
// that receive such handles, then check the tracks and the recorded messages. The Track Tool tests
// point the global ProgramFolder at the temporary folder, so that tools and default files are
// created and looked up there. Their SetUp and TearDown must stay paired, since ProgramFolder is
// shared by the whole process. The clean-up test uses no fixture and works in the user's actual
// temporary folder.
class ShellDropWin : public DropFixture {
 protected:
  // Without a target the handle goes to DropFileOnGrid; a target of zero or more takes the route
  // through DispatchFileDrop. Each call makes one handle and frees it here exactly once, so the
  // functions under test must not free it themselves.
  void Drop(const std::vector<std::string>& files, int track, int target = -1) {
    HDROP drop = ShellDrop(files, {40, 60});
    if (target < 0) DropFileOnGrid(drop, track);
    else DispatchFileDrop(drop, track, target);
    DragFinish(drop);  // the window releases the handle, as the main window does
  }
};

TEST_F(ShellDropWin, AWavAndAnEffectFileDroppedFromTheShellGoWhereTheirKindsGo) {
  const std::string wav = Write("Kick.wav", "RIFF");
  const std::string fx = EffectFile("Echo.qx3", 3);
  Drop({wav}, 0);
  EXPECT_EQ(Track(0).Kind, 0);
  EXPECT_STREQ(Track(0).FileName, wav.c_str());
  // The row already holds the sound from the first drop, so the effect is added below it in row 1.
  Drop({fx}, 0);
  EXPECT_EQ(Track(1).Kind, 3);
  EXPECT_EQ(Track(1).SubKind, EffectEcho);
  EXPECT_TRUE(ShownMessages().empty());
}

TEST_F(ShellDropWin, TwoFilesOrAnOverlongNameAreRefusedBeforeAnythingIsRead) {
  const std::string wav = Write("a.wav", "RIFF");
  // The same valid file is given twice, so only the number of files can be the reason for the
  // refusal.
  Drop({wav, wav}, 0);
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].text, "Only single files can be dragged onto this window.");
  EXPECT_EQ(ShownMessages()[0].title, "File Drag Error");
  // The path has 3 + 260 + 4 = 267 characters, more than the 255 allowed. The file is never
  // created, so the refusal has to come from the length of the name alone.
  const std::string longName = "C:\\" + std::string(260, 'n') + ".wav";
  Drop({longName}, 0, DropOnSongGrid);
  ASSERT_EQ(ShownMessages().size(), 2u);
  EXPECT_NE(ShownMessages()[1].text.find("exceeds the 255 character available length"), std::string::npos);
  EXPECT_EQ(UsedTracks(), 0);
}

TEST_F(ShellDropWin, TheEffectLevelsTakeOnlyAudio) {
  // The song grid takes a .set file, but this target does not: the same kind of file is judged by
  // where it is dropped.
  Drop({Write("x.set", "x")}, 0, DropOnEffectLevels);
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_EQ(ShownMessages()[0].title, "Wave Modulator");
}

// ---- Track Tools -------------------------------------------------------------------------------

class TrackToolWin : public DropFixture {
 protected:
  // The old folder is saved before it is overwritten. The base runs first, and the path gets a
  // closing backslash because file names are appended to it directly.
  void SetUp() override {
    DropFixture::SetUp();
    std::memcpy(savedProgramFolder_, ProgramFolder, sizeof ProgramFolder);
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s\\", folder_.path().c_str());
  }
  // The saved bytes go back before the base tears down, so no later test is left with a program
  // folder that points into this test's temporary one.
  void TearDown() override {
    std::memcpy(ProgramFolder, savedProgramFolder_, sizeof ProgramFolder);
    DropFixture::TearDown();
  }
  // Builds a tool file through the program's own MakeTrackToolFile, so the tests do not repeat its
  // byte layout. The record is zeroed first, which gives the fields not set here a defined value.
  std::string Tool(const std::string& path, const std::string& program) {
    TrackToolRecord tool{};
    tool.kind = 3;
    tool.onTop = 1;
    std::snprintf(tool.program, sizeof tool.program, "%s", program.c_str());
    uint8_t bytes[TrackToolFileSize];
    MakeTrackToolFile(tool, bytes);
    EXPECT_TRUE(corvina_test::WriteWholeFile(path, std::string(reinterpret_cast<char*>(bytes), sizeof bytes)));
    return path;
  }
  char savedProgramFolder_[sizeof ProgramFolder];
};

TEST_F(TrackToolWin, OnlyAnExistingProgramRuns) {
  // The script does exist, yet it gets the same message as the missing program in the next call:
  // existing is not enough, the file must also be a program the tool may start.
  const std::string script = Write("evil.bat", "echo");
  EXPECT_EQ(RunTrackToolFile(Tool(folder_.File("Bat.qx8"), script).c_str(), "C:\\a.wav"), 0);
  EXPECT_EQ(RunTrackToolFile(Tool(folder_.File("Gone.qx8"), "C:\\nowhere\\gone.exe").c_str(), nullptr), 0);
  ASSERT_EQ(ShownMessages().size(), 2u);
  for (const auto& m : ShownMessages()) {
    EXPECT_EQ(m.title, "Track Tools");
    EXPECT_NE(m.text.find("cannot be found"), std::string::npos) << m.text;
  }
}

TEST_F(TrackToolWin, AToolFromOutsideTheTrackToolsFolderAsksBeforeItRuns) {
  char system[MAX_PATH];
  GetSystemDirectoryA(system, sizeof system);
  // A program that really exists is needed, because a missing one would be refused before the
  // question is asked.
  const std::string program = std::string(system) + "\\notepad.exe";
  ASSERT_TRUE(FileExists(program.c_str())) << program;
  // The fixture answers OK by default. Answering No makes the call return 0 without starting the
  // program.
  MessageAnswer() = AnswerNo;
  EXPECT_EQ(RunTrackToolFile(Tool(folder_.File("Notes.qx8"), program).c_str(), nullptr), 0);
  ASSERT_EQ(ShownMessages().size(), 1u);
  EXPECT_NE(ShownMessages()[0].text.find("not in your Track Tools folder"), std::string::npos);
  EXPECT_NE(ShownMessages()[0].text.find(program), std::string::npos);
}

TEST_F(TrackToolWin, ANewTrackToolIsNamedSafelyInTheTrackToolsFolder) {
  char system[MAX_PATH];
  GetSystemDirectoryA(system, sizeof system);
  // CreateTrackToolFile takes the program from the global ChosenFilePath, so this has to be set
  // before the call. The tool is then named after the program's title: notepad.exe gives
  // notepad.qx8.
  std::snprintf(ChosenFilePath, sizeof ChosenFilePath, "%s\\notepad.exe", system);
  CreateTrackToolFile(0);
  const std::string tool = folder_.File("Track Tools\\notepad.qx8");
  const std::string bytes = corvina_test::ReadWholeFile(tool);
  // The size is asserted before parsing, which also covers a file that was not written.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(TrackToolFileSize)) << tool;
  TrackToolRecord read;
  ASSERT_TRUE(ParseTrackToolFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &read));
  EXPECT_EQ(read.kind, 3);
  EXPECT_STREQ(read.program, ChosenFilePath);
}

TEST_F(TrackToolWin, AFreshInstallationGetsItsToolsAndEffectFilesAndKeepsTheUsersOwn) {
  const std::string effects = folder_.File("Audio Effects");
  CreateDirectoryA(effects.c_str(), nullptr);
  // Two files are there before the defaults are made: one that shares its name with a default and
  // must keep its content, and one for an instrument that is not present, which must be removed.
  ASSERT_TRUE(corvina_test::WriteWholeFile(effects + "\\Echo.qx3", "changed by the user"));
  ASSERT_TRUE(corvina_test::WriteWholeFile(effects + "\\XG Reverb.qx3", "stale"));
  CreateDefaultFiles(1);
  EXPECT_EQ(corvina_test::ReadWholeFile(folder_.File("Track Tools\\Section Track.qx1")),
            std::string("\1\0\0\0\1\0\0\0", 8));
  EXPECT_EQ(corvina_test::ReadWholeFile(folder_.File("Track Tools\\Cutoff Sequence.qx2")),
            std::string("\1\0\0\0\2\0\0\0", 8));
  EXPECT_EQ(corvina_test::ReadWholeFile(effects + "\\Echo.qx3"), "changed by the user");
  // Index 8 is the flanger in the effect kind table, so the new file must equal that kind's
  // default image byte for byte.
  EXPECT_EQ(corvina_test::ReadWholeFile(effects + "\\Flanger.qx3"), EffectFileBytes(8));
  EXPECT_FALSE(FileExists((effects + "\\XG Reverb.qx3").c_str()));  // no XG instrument
  EXPECT_TRUE(FileExists((effects + "\\Volume.qx3").c_str()));
}

TEST(TempFolderCleanUp, OnlyTheProgramsOwnTemporaryFolderIsCleaned) {
  char temp[MAX_PATH];
  ASSERT_GT(GetTempPathA(sizeof temp, temp), 0u);
  // GetTempPathA returns the path with its closing backslash, so the folder name is appended
  // without one.
  const std::string own = std::string(temp) + "Corvina";
  // The result is ignored because the call also fails when the folder already exists, which suits
  // the test just as well.
  CreateDirectoryA(own.c_str(), nullptr);
  const std::string ours = own + "\\vor_test.tmp";
  // Both files begin with vor_ and end in .tmp, so only the folder they lie in can decide which
  // one is deleted.
  const std::string theirs = std::string(temp) + "vor_someone_else.tmp";
  ASSERT_TRUE(corvina_test::WriteWholeFile(ours, "x"));
  ASSERT_TRUE(corvina_test::WriteWholeFile(theirs, "x"));
  CleanTempFolders();
  EXPECT_FALSE(FileExists(ours.c_str()));
  EXPECT_TRUE(FileExists(theirs.c_str()));
  // The clean-up leaves this file alone, so the test has to remove it from the user's folder
  // itself.
  DeleteFileA(theirs.c_str());
}

}  // namespace
