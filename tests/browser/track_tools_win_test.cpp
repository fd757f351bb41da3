// Track Tools under Wine: the tools of the data folder's "Track Tools" that the wave editor shows
// (only existing programs with an icon, at most 32), and what a tool starts: its own program, even
// in a folder with spaces, with the track's sound file as its one quoted argument, recorded by a
// test program of ours; a damaged tool file starts nothing.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "base/app_state.h"
#include "browser/file_dialog.h"
#include "browser/folder_list.h"
#include "browser/track_tools.h"
#include "samples/wave_editor.h"
#include "song/song_model.h"
#include "tests/browser/file_drop_fixture.h"
#include "tests/support/test_support.h"

// The recorder is built for 64-bit Windows only; the 32-bit build compiles these tests alone.
#ifndef CORVINA_ARGRECORD_EXE
#define CORVINA_ARGRECORD_EXE ""
#define CORVINA_ARGRECORD_PLAIN_EXE ""
#define CORVINA_NO_ARGRECORD 1
#endif

namespace drop_test {
namespace {

class TrackToolRunWin : public DropFixture {
 protected:
  void SetUp() override {
    DropFixture::SetUp();
    std::memcpy(savedProgramFolder_, ProgramFolder, sizeof ProgramFolder);
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s\\", folder_.path().c_str());
#ifdef CORVINA_NO_ARGRECORD
    GTEST_SKIP() << "the command-line recorder is built for 64-bit Windows only";
#endif
    CreateDirectoryA(folder_.File("Track Tools").c_str(), nullptr);
    CreateDirectoryA(folder_.File("Tool Folder").c_str(), nullptr);
    CreateDirectoryA(folder_.File("My Sounds").c_str(), nullptr);
    tool_ = folder_.File("Tool Folder\\Rec Tool.exe");
    ASSERT_TRUE(CopyFileA(CORVINA_ARGRECORD_EXE, tool_.c_str(), FALSE));
    // Where an unquoted command line would look first for "...\Tool Folder\Rec Tool.exe".
    decoy_ = folder_.File("Tool.exe");
    ASSERT_TRUE(CopyFileA(CORVINA_ARGRECORD_PLAIN_EXE, decoy_.c_str(), FALSE));
    record_ = folder_.File("started.txt");
    SetEnvironmentVariableA("CORVINA_ARGRECORD", record_.c_str());
    sound_ = Write("My Sounds\\take one.wav", "RIFF");
    TrackRecord& r = MakeTrack(2, 0, sound_.c_str());
    (void)r;
    WaveView.width = 2000;
    WaveEditorTrack = 2;
    WaveEditorRecord = &Track(2);
  }
  void TearDown() override {
    FreeTrackToolIcons();
    WaveEditorTrack = -1;
    WaveEditorRecord = nullptr;
    WaveView.width = 0;
    SetEnvironmentVariableA("CORVINA_ARGRECORD", nullptr);
    std::memcpy(ProgramFolder, savedProgramFolder_, sizeof ProgramFolder);
    DropFixture::TearDown();
  }
  // A tool file in the Track Tools folder (or at a full path).
  std::string Tool(const std::string& name, const std::string& program, int version = 3, int shown = 1) {
    TrackToolRecord tool{};
    tool.kind = version;
    tool.waveEditor = static_cast<uint16_t>(shown);
    tool.onTop = 0;  // the recorder opens no window to bring to the front
    std::snprintf(tool.program, sizeof tool.program, "%s", program.c_str());
    uint8_t bytes[TrackToolFileSize];
    MakeTrackToolFile(tool, bytes);
    return Write("Track Tools\\" + name, std::string(reinterpret_cast<char*>(bytes), sizeof bytes));
  }
  // The lines the recorder wrote, waiting a while for the first.
  std::string Started(int waitMs = 10000) {
    for (int waited = 0; waited < waitMs; waited += 50) {
      const std::string text = corvina_test::ReadWholeFile(record_);
      if (!text.empty()) return text;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::string();
  }
  std::string tool_, decoy_, record_, sound_;
  char savedProgramFolder_[sizeof ProgramFolder];
};

TEST_F(TrackToolRunWin, AToolInAFolderWithSpacesGetsTheTracksSoundFileAsItsOneArgument) {
  Tool("Rec Tool.qx8", tool_);
  ASSERT_EQ(LoadTrackTools(), 1);
  char name[64];
  GetTrackToolName(0, name, sizeof name);
  EXPECT_STREQ(name, "Rec Tool");
  ASSERT_EQ(RunTrackTool(0), 1);
  const std::string want = tool_ + "\t\"" + tool_ + "\" \"" + sound_ + "\"\n";
  EXPECT_EQ(Started(), want);
  // Dropped onto the track, the tool file does the same.
  DeleteFileA(record_.c_str());
  ASSERT_EQ(RunTrackToolFile(folder_.File("Track Tools\\Rec Tool.qx8").c_str(), sound_.c_str()), 1);
  EXPECT_EQ(Started(), want);
  EXPECT_EQ(RunTrackTool(1), 0);  // no such tool
}

TEST_F(TrackToolRunWin, AHostileToolFileStartsNothingElse) {
  // A program field of 256 characters without its terminator.
  std::string bytes(TrackToolFileSize, '\0');
  bytes[0] = 3;
  bytes[4] = 1;
  std::string longPath = tool_;
  longPath.resize(TrackToolProgramSize, 'x');
  std::memcpy(&bytes[8], longPath.data(), TrackToolProgramSize);
  Write("Track Tools\\Long.qx8", bytes);
  // A program followed by words of its own, and a program named without its folder.
  Tool("Words.qx8", tool_ + " -evil");
  Tool("Bare.qx8", "Tool.exe");
  EXPECT_EQ(LoadTrackTools(), 0);
  for (const char* file : {"Long.qx8", "Words.qx8", "Bare.qx8"})
    EXPECT_EQ(RunTrackToolFile(folder_.File(std::string("Track Tools\\") + file).c_str(), sound_.c_str()), 0) << file;
  EXPECT_EQ(Started(1500), "");
  ASSERT_EQ(Messages().size(), 3u);
  EXPECT_NE(Messages()[0].text.find("not a Track Tool"), std::string::npos) << Messages()[0].text;
}

TEST_F(TrackToolRunWin, OnlyShownToolsWithAnExistingProgramAndAnIconTakeAPlace) {
  Tool("A Shown.qx8", tool_);
  Tool("B Hidden.qx8", tool_, 3, 0);       // version 3 with the shown flag off
  Tool("C Old.qx8", tool_, 2, 0);          // version 2 always shows
  Tool("D Gone.qx8", folder_.File("Tool Folder\\gone.exe"));
  Tool("E Plain.qx8", decoy_);             // a program without an icon
  ASSERT_EQ(LoadTrackTools(), 2);
  char a[64], b[64];
  GetTrackToolName(0, a, sizeof a);
  GetTrackToolName(1, b, sizeof b);
  const std::string names = std::string(a) + "," + b;
  EXPECT_TRUE(names == "A Shown,C Old" || names == "C Old,A Shown") << names;
  // Forty tools: the first 32, or as many as a narrow strip holds.
  for (int i = 0; i < 40; ++i) Tool("Many" + std::to_string(i) + ".qx8", tool_);
  EXPECT_EQ(LoadTrackTools(), MaxTrackTools);
  WaveView.width = 584 + 24 * 5;
  EXPECT_EQ(LoadTrackTools(), TrackToolsThatFit(WaveView.width + 14));
  EXPECT_EQ(TrackToolCount(), 5);
}

std::string g_newToolProgram;
int ChooseNewToolProgram(const FileDialogPlan&, char* buffer, size_t size) {
  std::snprintf(buffer, size, "%s", g_newToolProgram.c_str());
  return 1;
}

// "New Track Tool" with the wave editor open: the new tool takes its place in the editor's strip
// at once.
TEST_F(TrackToolRunWin, ANewToolJoinsTheOpenWaveEditorsStrip) {
  HWND editor = CreateWindowA("STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(editor);
  WaveView.window = editor;
  ASSERT_EQ(LoadTrackTools(), 0);
  g_newToolProgram = tool_;
  SetFileDialogAnswerHook(ChooseNewToolProgram);
  CreateTrackToolFile(1);
  SetFileDialogAnswerHook(nullptr);
  EXPECT_EQ(TrackToolCount(), 1);
  char name[64] = "";
  GetTrackToolName(0, name, sizeof name);
  EXPECT_STREQ(name, "Rec Tool");
  WaveView.window = nullptr;
  DestroyWindow(editor);
}

// "New Track Tool" remembers the program it made a tool of; a cancelled dialog, a program that is
// refused and a tool made without asking (the media player's at installation) leave the memory as
// it was. The next "New Track Tool" opens in the folder of the program last chosen.
std::string g_plannedFolder;
int ChooseAndNoteFolder(const FileDialogPlan& plan, char* buffer, size_t size) {
  g_plannedFolder = plan.folder;
  if (g_newToolProgram.empty()) return 0;  // cancelled
  std::snprintf(buffer, size, "%s", g_newToolProgram.c_str());
  return 1;
}

TEST_F(TrackToolRunWin, NewTrackToolRemembersTheProgramItMadeATool) {
  LastTrackToolProgram[0] = '\0';
  LoadFolderList();  // the remembered folders, as at start-up
  SetFileDialogAnswerHook(ChooseAndNoteFolder);
  g_newToolProgram.clear();
  CreateTrackToolFile(1);
  EXPECT_STREQ(LastTrackToolProgram, "") << "cancelled";
  g_newToolProgram = tool_;
  CreateTrackToolFile(1);
  EXPECT_STREQ(LastTrackToolProgram, tool_.c_str());
  EXPECT_EQ(LastText(), "Rec Tool has been added to your Track Tools folder.");
  g_newToolProgram = folder_.File("Tool Folder\\notes.txt");
  CreateTrackToolFile(1);
  EXPECT_STREQ(LastTrackToolProgram, tool_.c_str()) << "a refused program";
  EXPECT_EQ(g_plannedFolder, folder_.File("Tool Folder\\")) << "the dialog opens where the last program lay";
  std::snprintf(ChosenFilePath, ChosenFilePathSize, "%s", decoy_.c_str());
  CreateTrackToolFile(0);
  EXPECT_STREQ(LastTrackToolProgram, tool_.c_str()) << "a tool made without asking";
  SetFileDialogAnswerHook(nullptr);
  EXPECT_NE(GetFileAttributesA(folder_.File("Track Tools\\Tool.qx8").c_str()), INVALID_FILE_ATTRIBUTES);
  LastTrackToolProgram[0] = '\0';
  SaveFolderList();  // not written outside an installation; the tables freed
}

}  // namespace
}  // namespace drop_test
