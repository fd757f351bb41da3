// File > Copy to WAV File under Wine: menu command 40011 reaches the main window's handler, asks
// for the file in the export dialog, shows the real progress dialog while the bars are mixed and
// writes the WAV; Esc during the mix leaves no file.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "browser/file_dialog.h"
#include "base/app_state.h"
#include "base/heaps.h"
#include "app/main_window_win.h"
#include "song/open_songs.h"
#include "base/preferences.h"
#include "base/settings_file.h"
#include "song/song_file.h"
#include "engine/transport_timing.h"
#include "samples/mixdown.h"
#include "samples/progress_dialog.h"
#include "samples/wav_writer.h"
#include "tests/engine/play_fixture.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::Constant;
using corvina_test::Impulse;
using corvina_test::PlayFixture;
using corvina_test::TestCache;

// The dialog hook is a plain function without access to the fixture, so these globals carry its
// data both ways: SetUp puts the path in before a command runs, and the kind and title of the plan
// come out for the test to check.
std::string g_exportPath;
int g_dialogKind = 0;
std::string g_dialogTitle;
int AnswerExport(const FileDialogPlan& plan, char* buffer, size_t size) {
  g_dialogKind = plan.setup.kind;
  g_dialogTitle = plan.title;
  std::snprintf(buffer, size, "%s", g_exportPath.c_str());
  // 1 stands for a path chosen by the user; CancelExport returns 0 and leaves the buffer alone,
  // which ends the command with 0.
  return 1;
}
int CancelExport(const FileDialogPlan&, char*, size_t) { return 0; }

// What a window saw of the progress dialog when its posted message came through the job's pump.
struct Seen {
  bool dialog = false;
  bool mainDisabled = false;
  std::string caption, text;
  LRESULT position = -1;
};
// SetUp resets this, so a look that did not get through the pump leaves dialog false and position
// -1, and the expectations fail instead of passing on an earlier test's values.
Seen g_seen;
constexpr UINT kLook = WM_APP + 5;

// Runs on the test's own thread, in the middle of the mix, when the job's pump dispatches kLook.
// That is the one moment to read the dialog, because it is gone again once the command returns.
// Without a dialog the texts and the position keep their defaults.
LRESULT CALLBACK WatcherProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kLook) {
    HWND dialog = static_cast<HWND>(ProgressDialogState.Dialog);
    g_seen.dialog = dialog && IsWindowVisible(dialog);
    g_seen.mainDisabled = !IsWindowEnabled(static_cast<HWND>(MainWindow));
    char text[300] = "";
    if (dialog) {
      GetWindowTextA(dialog, text, sizeof text);
      g_seen.caption = text;
      GetDlgItemTextA(dialog, ProgressMainTextId, text, sizeof text);
      g_seen.text = text;
      g_seen.position = SendDlgItemMessageA(dialog, ProgressBarId, PBM_GETPOS, 0, 0);
    }
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

class CopyToWavCommandTest : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    // The song table is global, so each test starts it empty and adds its one song; that song's
    // path is the key under which the export path is remembered.
    OpenSongTable = nullptr;
    OpenSongCount = 0;
    CurrentSongIndex = -1;
    songPath_ = folder_.File("Tune.trk");
    ASSERT_TRUE(AddOpenSong(songPath_.c_str(), 0));
    // A plain STATIC window stands in as the main window. Its class has its own procedure, which
    // is why Command calls MainWindowProc directly.
    window_ = CreateWindowExA(0, "STATIC", "Corvina", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                              300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    MainWindow = window_;
    WNDCLASSA wc{};
    wc.lpfnWndProc = WatcherProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MIXDOWNWATCHER";
    // The class stays registered for the life of the process, so from the second test on this call
    // fails and the window below uses the first registration. The result is therefore not checked.
    RegisterClassA(&wc);
    watcher_ = CreateWindowExA(0, "MIXDOWNWATCHER", "", 0, 0, 0, 1, 1, HWND_MESSAGE, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    g_seen = Seen{};
    ExportBitsIndex = 1;
    ExportChannelsIndex = 0;
    ExportWholeBars = 0;
    ExportSaveMix = 0;
    g_exportPath = folder_.File("Tune mix.wav");
    SetFileDialogAnswerHook(AnswerExport);
    bar = SamplesPerBar(0);
    // A drum on every beat of four bars.
    TrackRecord& drum = MakeSampleTrack(0, 16);
    drum.OnePitch = 1;
    // A bar has 32 steps, so hits 8 steps apart fall on its four beats.
    SetNotes(0, {{0, 36}, {8, 36}, {16, 36}, {24, 36}});
    // The sound goes straight into the cache, so the track needs no sample file. Its first frame
    // is 12000 on both channels, the value expected at the start of the WAV.
    TestCache::SetSound(0, 1, Impulse(2000, 12000.0f, 12000.0f));
    for (int row = 0; row < 4; ++row) SetCell(row, 0, 1);
  }
  void TearDown() override {
    SetFileDialogAnswerHook(nullptr);
    DestroyWindow(watcher_);
    DestroyWindow(window_);
    MainWindow = nullptr;
    MSG m;
    // Messages still queued on this thread would reach the pump of the next test's mix, where a
    // leftover Esc could end it.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    HeapFreeNull(GeneralHeap, &OpenSongTable);
    OpenSongCount = 0;
    CurrentSongIndex = -1;
    PlayFixture::TearDown();
  }
  // The call returns only when the whole export is over, so anything meant to happen during the
  // mix must be posted beforehand.
  void Command(int id) { MainWindowProc(window_, WM_COMMAND, static_cast<WPARAM>(id), 0); }

  corvina_test::TempFolder folder_;
  std::string songPath_;
  HWND window_ = nullptr;
  HWND watcher_ = nullptr;
  int64_t bar = 0;
};

TEST_F(CopyToWavCommandTest, TheMenuCommandWritesTheMixUnderTheProgressDialog) {
  // Posted first, the message waits in the queue until the job pumps it during bar 1. The five
  // bars in the position below are the song's four and the silent one after them.
  PostMessageA(watcher_, kLook, 0, 0);
  Command(40011);
  EXPECT_EQ(g_dialogKind, FileDialogSoundFile);
  EXPECT_EQ(g_dialogTitle, "Export Song");
  EXPECT_TRUE(Messages().empty());
  // While the bars were mixed the dialog showed over a main window that waited.
  EXPECT_TRUE(g_seen.dialog);
  EXPECT_TRUE(g_seen.mainDisabled);
  EXPECT_EQ(g_seen.caption, " tune mix.wav");
  EXPECT_EQ(g_seen.text, "Copying bar 1");
  EXPECT_EQ(g_seen.position, 10);  // (2 x 0 + 1) x 50 / 5 bars
  EXPECT_EQ(ProgressDialogState.Dialog, nullptr);
  EXPECT_TRUE(IsWindowEnabled(window_));

  const std::string wav = corvina_test::ReadWholeFile(g_exportPath);
  ASSERT_GT(wav.size(), WavHeaderBytes);
  EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
  // Copied out with memcpy because byte 42 is not aligned for a 4-byte read. At 16-bit stereo a
  // frame takes 4 bytes, hence the division by 4 below.
  uint32_t dataBytes;
  std::memcpy(&dataBytes, wav.data() + 42, 4);
  EXPECT_EQ(dataBytes, wav.size() - WavHeaderBytes);
  // Four bars; the silent bar after them is left out.
  EXPECT_EQ(dataBytes / 4, static_cast<uint32_t>(4 * bar));
  int16_t first;
  std::memcpy(&first, wav.data() + WavHeaderBytes, 2);
  EXPECT_EQ(first, 12000);
  // The export path is remembered for the song.
  char remembered[260] = "";
  ReadPathKeyedSetting("LastCopyName", songPath_.c_str(), "", remembered, sizeof remembered,
                       SettingsFilePath);
  EXPECT_EQ(std::string(remembered), g_exportPath);
}

TEST_F(CopyToWavCommandTest, EscDuringTheMixLeavesNoFile) {
  // The key goes to the main window, not to the dialog, and waits there until the mix pumps
  // messages. Cancelling is not an error, so no message is expected.
  PostMessageA(window_, WM_KEYDOWN, VK_ESCAPE, 0);
  Command(40011);
  EXPECT_EQ(GetFileAttributesA(g_exportPath.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(ProgressDialogState.Dialog, nullptr);
  EXPECT_TRUE(IsWindowEnabled(window_));
}

TEST_F(CopyToWavCommandTest, CancellingTheDialogWritesNothing) {
  SetFileDialogAnswerHook(CancelExport);
  EXPECT_EQ(CopyToWavCommand(), 0);
  EXPECT_EQ(GetFileAttributesA(g_exportPath.c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ProgressDialogState.Dialog, nullptr);
}

TEST_F(CopyToWavCommandTest, TheSaveMixOptionWritesAMixFileBesideTheExport) {
  ExportSaveMix = 1;
  // The selection counts bars from 0 and the mix file from 1: 1 and 2 here are read back as 2 and
  // 3.
  SelectionFirstBar = 1;
  SelectionLastBar = 2;
  ASSERT_EQ(CopyToWavCommand(), 1);
  const std::string mix = corvina_test::ReadWholeFile(g_exportPath + ".tkl");
  ASSERT_GT(mix.size(), 320u);
  int16_t firstBar, lastBar;
  // The two fields lie at bytes 280 and 282, within the 320 bytes checked above.
  std::memcpy(&firstBar, mix.data() + 176 + 104, 2);
  std::memcpy(&lastBar, mix.data() + 176 + 106, 2);
  EXPECT_EQ(firstBar, 2);
  EXPECT_EQ(lastBar, 3);
  EXPECT_EQ(SongSettings.MixFirstBar, 0);  // only the file carries them
  // Without the option an old mix file goes.
  ExportSaveMix = 0;
  ASSERT_EQ(CopyToWavCommand(), 1);
  EXPECT_EQ(GetFileAttributesA((g_exportPath + ".tkl").c_str()), INVALID_FILE_ATTRIBUTES);
  // The selection is global and TearDown does not touch it, so it is put back here.
  SelectionFirstBar = SelectionLastBar = -1;
}

// The files in the test folder.
int FilesIn(const std::string& folder) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &found);
  int files = 0;
  if (find == INVALID_HANDLE_VALUE) return 0;
  // FindFirstFileA already delivers the first entry, so it is counted before the next is asked
  // for. The entries "." and ".." are directories and drop out.
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) ++files;
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return files;
}

TEST_F(CopyToWavCommandTest, WritingOverASampleTheSongPlaysReplacesItInOneStep) {
  const std::string original = "the sample as it was";
  ASSERT_TRUE(corvina_test::WriteWholeFile(g_exportPath, original));
  // The track now names the export's own target as its sample file.
  std::snprintf(Track(0).FileName, sizeof Track(0).FileName, "%s", g_exportPath.c_str());
  ASSERT_EQ(CopyToWavCommand(), 1);
  const std::string wav = corvina_test::ReadWholeFile(g_exportPath);
  ASSERT_GT(wav.size(), WavHeaderBytes);
  EXPECT_EQ(wav.compare(0, 4, "RIFF"), 0);
  // One file means the export alone: no temporary file is left beside it, neither here nor after
  // the refused replacement below.
  EXPECT_EQ(FilesIn(folder_.path()), 1);
  EXPECT_TRUE(Messages().empty());

  // A read-only sample may not be replaced: it stays, and the export says it failed.
  ASSERT_TRUE(corvina_test::WriteWholeFile(g_exportPath, original));
  ASSERT_TRUE(SetFileAttributesA(g_exportPath.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(CopyToWavCommand(), 0);
  EXPECT_EQ(corvina_test::ReadWholeFile(g_exportPath), original);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Error writing to file");
  EXPECT_EQ(FilesIn(folder_.path()), 1);
  // Windows refuses to delete a read-only file, so the attribute is cleared before the test folder
  // is removed.
  SetFileAttributesA(g_exportPath.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
