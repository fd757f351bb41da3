// A plug-in that faults inside processReplacing while a song plays, under Wine through the real
// worker threads: the "Mixer" thread runs the plug-ins' blocks with every buffer it mixes (as the
// song's plug-in tracks are rendered inside the mix); the faulting one is reported once and
// disabled, the other plug-in and every sample track play on and the song reaches its end. The
// second test plays through the real waveOut device into the session's sound sink, which is
// recorded: every bar of the song is heard, and the next scan names the disabled plug-in.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <cstring>
#include <string>

#include "base/app_state.h"
#include "base/exception_report.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "app/main_window.h"
#include "base/profile_store.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "base/message_dialog.h"
#include "plugins/crash_guard.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_table.h"
#include "testkit/capture/sink_capture.h"
#include "tests/engine/threads_win_fixture.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::Impulse;
using corvina_test::TestCache;

std::string TestPlugin(const char* name) {
  std::string path = std::string(CORVINA_TEST_PLUGINS) + "/corvina_test_" + name + ".dll";
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// What the Mixer thread saw of the two plug-ins.
PluginInstance* g_bad = nullptr;
PluginInstance* g_good = nullptr;
std::atomic<int> g_blocks{0};
std::atomic<int> g_badRendered{0};
std::atomic<int> g_goodRendered{0};
std::atomic<int> g_goodWrong{0};
std::atomic<DWORD> g_thread{0};
char g_firstReport[ReportTextSize];

DWORD g_testThread = 0;

void RunPluginsOnTheMixer(int) {
  // The engine's start mixes its first buffers on the interface thread: the plug-ins play from
  // the Mixer thread's buffers on.
  if (GetCurrentThreadId() == g_testThread) return;
  g_thread.store(GetCurrentThreadId());
  float in[2][256], out[2][256];
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 256; ++i) in[c][i] = 0.5f;
  float* ins[2] = {in[0], in[1]};
  float* outs[2] = {out[0], out[1]};
  const int block = g_blocks.fetch_add(1);
  if (ProcessPluginBlock(g_bad, ins, outs, 256)) g_badRendered.fetch_add(1);
  if (block == 0) {
    // The first fault's report; any later one would show here again.
    std::memcpy(g_firstReport, ReportText, sizeof g_firstReport);
    ReportText[0] = '\0';
    ResetExceptionReportState();
  }
  if (ProcessPluginBlock(g_good, ins, outs, 256)) {
    g_goodRendered.fetch_add(1);
    if (out[0][10] != 0.5f) g_goodWrong.fetch_add(1);  // the effect's gain of 0.5 x 2
  }
}

class SongPluginFaultTest : public corvina_test::PlayThreadsFixture {
 protected:
  void SetUp() override {
    PlayThreadsFixture::SetUp();
    SetProfileStore(MemoryProfileStore());
    std::string program = folder_.path() + "\\";
    CopyText(ProgramFolder, sizeof ProgramFolder, program.c_str());
    ResetExceptionReportState();
    ReportText[0] = '\0';
    g_firstReport[0] = '\0';
    g_blocks = 0;
    g_badRendered = 0;
    g_goodRendered = 0;
    g_goodWrong = 0;
    g_thread = 0;
    g_testThread = GetCurrentThreadId();
    FreePluginTable();
    bad_ = TestPlugin("faultprocess");
    PluginTable = static_cast<PluginInfo*>(HeapAllocZero(GeneralHeap, sizeof(PluginInfo) * 3));
    CopyText(PluginTable[0].DllPath, sizeof PluginTable[0].DllPath, bad_.c_str());
    CopyText(PluginTable[1].DllPath, sizeof PluginTable[1].DllPath, TestPlugin("effect").c_str());
    PluginTable[0].Kind = PluginTable[1].Kind = PluginKindVstEffect;
    PluginCount = 2;
    ASSERT_EQ(CreatePluginInstance(&PluginTable[0], 0, 0), 1);
    ASSERT_EQ(CreatePluginInstance(&PluginTable[1], 0, 0), 1);
    // The song's plug-in tracks own them (the engine's start keeps the instances its tracks
    // claim).
    for (int p = 0; p < 2; ++p) {
      TrackRecord& r = MakeTrack(1 + p, 2, "");
      r.PluginIndex = static_cast<int16_t>(p);
      r.InstanceIndex = 0;
      PluginTable[p].Instances[0].OwnerTrack = static_cast<int16_t>(1 + p);
    }
    g_bad = InstanceAt(&PluginTable[0], 0);
    g_good = InstanceAt(&PluginTable[1], 0);
  }
  void TearDown() override {
    DisableSongThreads();
    SetOutputWriteHook(nullptr);
    PlayThreadsFixture::TearDown();
    g_bad = g_good = nullptr;
    FreePluginTable();
    ProgramFolder[0] = '\0';
  }
  std::string Setting(const char* section, const char* key) {
    char text[600];
    ReadProfileText(SettingsFilePath, section, key, "<none>", text, sizeof text);
    return text;
  }
  corvina_test::TempFolder folder_;
  std::string bad_;
};

TEST_F(SongPluginFaultTest, AFaultInProcessingIsReportedOnceDisabledAndTheSongPlaysOn) {
  UseVariableTempo(8);
  SongSettings.SongTempo = 48000;  // short bars: 22050 frames
  MixBuffersPerBar = 2;
  const int64_t bar = SamplesPerBar(0);
  MakeSampleTrack(0, 33);
  TestCache::SetSound(0, 1, Impulse(bar, 1000.0f));
  const int bars = 6;
  for (int row = 0; row < bars; ++row) SetCell(row, 0, 1);
  SetOutputWriteHook(RunPluginsOnTheMixer);
  // Generous: the machine may be loaded; the song itself lasts three seconds.
  ASSERT_TRUE(PlayOnThreads(90));
  ASSERT_EQ(PostedCount(), 1);
  EXPECT_EQ(Posted()[0], SongEndMessage);

  // The blocks ran on the Mixer thread while the song played.
  EXPECT_NE(g_thread.load(), 0u);
  EXPECT_NE(g_thread.load(), GetCurrentThreadId());
  EXPECT_GE(g_blocks.load(), bars * 2 - 3);
  // Reported once, naming the plug-in; disabled for the next start; silent from then on.
  EXPECT_NE(std::string(g_firstReport).find("in plugin handler"), std::string::npos) << g_firstReport;
  EXPECT_NE(std::string(g_firstReport).find("Corvina Test Fault Process"), std::string::npos) << g_firstReport;
  EXPECT_STREQ(ReportText, "");
  EXPECT_EQ(g_bad->FaultReported, 1);
  EXPECT_EQ(g_badRendered.load(), 0);
  EXPECT_EQ(Setting("Plugin Exceptions", bad_.c_str()), "1");
  // The other plug-in rendered every block, and every bar of the song was heard.
  EXPECT_EQ(g_goodRendered.load(), g_blocks.load());
  EXPECT_EQ(g_goodWrong.load(), 0);
  ASSERT_EQ(RecordedFrames(), bars * bar);
  for (int b = 0; b < bars; ++b) {
    EXPECT_EQ(Left(b * bar), 1000) << b;
    EXPECT_EQ(Left(b * bar + 100), 0) << b;
  }
}

// The real device layer, the plug-ins' blocks run on the Mixer thread before each buffer goes out.
void WriteAfterThePlugins(int16_t parity, int32_t frames, int16_t bits) {
  RunPluginsOnTheMixer(0);
  WriteOutputBuffer(parity, frames, bits);
}
const OutputDeviceCalls kDevicesAndPlugins = {OpenAudioDevicesAtRate, ResumeOutputDevices, CloseOutputDevices,
                                              WriteAfterThePlugins,   RecycleOutputSlots,  SmoothBufferJoin};

std::string g_question;
int RecordQuestionAnswerNo(const char* text, const char* title, unsigned) {
  g_question = std::string(title) + ": " + text;
  return AnswerNo;
}

// The starts of the bursts in a recording (s16le stereo): frames whose left sample rises above
// half the burst's level after at least 1000 quiet frames.
std::vector<int64_t> Bursts(const std::string& path, int level) {
  std::vector<int64_t> found;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return found;
  int16_t frame[2];
  int64_t i = 0, quiet = 1000;
  while (std::fread(frame, sizeof frame, 1, f) == 1) {
    if (std::abs(frame[0]) > level / 2) {
      if (quiet >= 1000) found.push_back(i);
      quiet = 0;
    } else {
      ++quiet;
    }
    ++i;
  }
  std::fclose(f);
  return found;
}

TEST_F(SongPluginFaultTest, AFaultWhileTheSinkHearsTheSongIsCaughtAndEveryBarIsHeard) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  UseVariableTempo(8);
  SongSettings.SongTempo = 48000;  // short bars: 22050 frames
  MixBuffersPerBar = 2;
  const int64_t bar = SamplesPerBar(0);
  MakeSampleTrack(0, 33);
  // A burst of 10 ms at the start of every bar: what the sink must hear once per bar.
  std::vector<float> burst(static_cast<size_t>(bar) * 2, 0.0f);
  for (int i = 0; i < 441 * 2; ++i) burst[i] = 8000.0f;
  TestCache::SetSound(0, 1, burst);
  const int bars = 6;
  for (int row = 0; row < bars; ++row) SetCell(row, 0, 1);
  // The first MME output, its position from waveOut, the real clock.
  ConfigureAudioDevices(1);
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  AudioDevices.DeviceOut[0] = 0;
  SetOutputPositionSource({nullptr, nullptr, ReadMmeOutputBytes});
  SetOutputDeviceCalls(&kDevicesAndPlugins);

  const std::string pcm = folder_.File("heard.pcm");
  corvina_testkit::SinkCapture capture;
  ASSERT_TRUE(capture.Start(pcm)) << capture.error();
  // As Start Play: the engine starts with the threads held, then the outputs run.
  LockMixerForTrack(-1);
  LockFileThreadForTrack(-1);
  const bool played = Start();
  if (played) EnableSongThreads();
  UnlockFileThreadForTrack(-1);
  UnlockMixerForTrack(-1);
  if (played) ResumeOutputDevices();
  // Generous: the machine may be loaded; the song itself lasts three seconds. Its end is posted
  // once its last buffer was played.
  for (int i = 0; played && i < 900 && PostedCount() == 0; ++i) Sleep(100);
  DisableSongThreads();
  CloseOutputDevices(0);
  ASSERT_TRUE(capture.Stop(0.5)) << capture.error();
  ASSERT_TRUE(played);
  ASSERT_EQ(PostedCount(), 1);
  EXPECT_EQ(Posted()[0], SongEndMessage);

  // Caught on the Mixer thread, reported once naming the plug-in, disabled; the other plug-in
  // rendered every block.
  EXPECT_NE(g_thread.load(), 0u);
  EXPECT_NE(std::string(g_firstReport).find("Corvina Test Fault Process"), std::string::npos) << g_firstReport;
  EXPECT_STREQ(ReportText, "");
  EXPECT_EQ(g_bad->FaultReported, 1);
  EXPECT_EQ(g_badRendered.load(), 0);
  EXPECT_EQ(Setting("Plugin Exceptions", bad_.c_str()), "1");
  EXPECT_GE(g_blocks.load(), bars * 2 - 3);
  EXPECT_EQ(g_goodRendered.load(), g_blocks.load());
  EXPECT_EQ(g_goodWrong.load(), 0);

  // The sink heard every bar: one burst per bar, a bar apart (a sound server's underrun would
  // only delay the rest, by far less than half a bar).
  const std::vector<int64_t> heard = Bursts(pcm, 8000);
  ASSERT_EQ(heard.size(), static_cast<size_t>(bars));
  for (size_t b = 1; b < heard.size(); ++b) EXPECT_NEAR(heard[b] - heard[b - 1], bar, bar / 4) << b;

  // No load was under way, so no crash marker was left; the next scan names the plug-in and
  // keeps it out when asked whether to try it again.
  EXPECT_FALSE(PluginCrashMarkerExists());
  SetMessageAnswerHook(RecordQuestionAnswerNo);
  ResetRetryQuestions();
  EXPECT_EQ(AskRetryFailedPlugin(bad_.c_str(), bad_.c_str(), 1), 1);
  SetMessageAnswerHook(nullptr);
  std::string upper = bad_;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_NE(g_question.find("There was previously an error loading " + upper), std::string::npos) << g_question;
}

}  // namespace
