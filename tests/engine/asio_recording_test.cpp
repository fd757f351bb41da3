// Recording through an ASIO driver's inputs: the buffer switch fills the takes' input headers in
// the driver's sample types, monitoring adds the input into the driver's output pair, a driver
// that refuses the record rate leaves nothing running, and the input sets are changed only
// after every running switch has left them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/heaps.h"
#include "base/preferences.h"
#include "engine/asio_driver_host.h"
#include "engine/asio_host.h"
#include "engine/audio_recording.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/recording_window.h"
#include "engine/take_names.h"
#include "plugins/plugin_table.h"
#include "samples/effect_curves.h"
#include "song/song_model.h"
#include "songview/track_grouping.h"
#include "vst2/vst2.h"
#include "tests/engine/asio_recording_fixture.h"

namespace corvina_test {
namespace asio_recording {

using AsioRecordingTest = AsioRecordingFixture;

TEST_F(AsioRecordingTest, ATakeHoldsTheDriversInputInEverySampleType) {
  const AsioSampleType types[] = {AsioInt16LSB, AsioInt24LSB, AsioInt32LSB, AsioFloat32LSB, AsioInt16MSB, AsioInt32LSB24};
  int n = 0;
  for (AsioSampleType type : types) {
    SCOPED_TRACE(static_cast<int>(type));
    Search({Card(type)}, false);
    ASSERT_EQ(StartAsioRecording(), 1);
    ASSERT_EQ(AsioInputRunning, 1);
    FakeAsioDriver* driver = FakeAsioCreated(0);
    ASSERT_NE(driver, nullptr);
    const std::string name = "asio" + std::to_string(n++) + ".wav";
    NameTake(0, 0, name);
    ASSERT_TRUE(StartRecording());
    RunSwitches(driver, 2 * 44100 + 5000);
    StopRecordingTake();
    EndMonitoring();
    StopAsioRecording();
    EXPECT_EQ(AsioInputRunning, 0);
    const TakeFile take = ReadTakeFile(Path(name));
    ASSERT_TRUE(take.ok);
    EXPECT_EQ(take.channels, 2);
    EXPECT_EQ(take.bits, 16);
    // Two whole seconds and the part of the third that was recorded when the take stopped.
    ASSERT_GE(take.Frames(), 2 * 44100);
    // The take starts with the input of some switch and then runs on without a gap or repeat.
    const int64_t first = take.Sample16(0, 0) / 3;
    bool same = true;
    for (int64_t i = 0; i < take.Frames() && same; ++i) {
      same = take.Sample16(i, 0) == CountingInput(first + i, 0) && take.Sample16(i, 1) == CountingInput(first + i, 1);
      if (!same) ADD_FAILURE() << "frame " << i;
    }
  }
}

TEST_F(AsioRecordingTest, MonitoringAddsTheInputIntoTheDriversOutputPair) {
  SongSettings.MasterVolume = 255;
  MainVolume = 127;
  Search({Card(AsioInt16LSB)}, true);
  ASSERT_EQ(IsAsioInputDriverOnOutput(0), 1);
  ASSERT_EQ(StartAsioRecording(), 1);
  FakeAsioDriver* driver = FakeAsioCreated(0);
  ASSERT_NE(driver, nullptr);
  ASSERT_TRUE(StartMonitoring());
  // The output descriptions follow the two input ones.
  auto lastSwitch = [&](int description) {
    const std::vector<uint8_t>& all = driver->capture[static_cast<size_t>(description)];
    std::vector<int16_t> out(static_cast<size_t>(driver->setup_.preferred));
    std::memcpy(out.data(), all.data() + all.size() - out.size() * 2, out.size() * 2);
    return out;
  };
  RunSwitches(driver, 4 * 256);
  EXPECT_EQ(lastSwitch(2), std::vector<int16_t>(256, 0)) << "nothing is heard unless the input is monitored";
  AsioInputMonitor[0][0] = 1;
  RunSwitches(driver, 256);
  const int64_t start = static_cast<int64_t>(driver->switches.load() - 1) * 256;
  const std::vector<int16_t> left = lastSwitch(2), right = lastSwitch(3);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(left[static_cast<size_t>(i)], CountingInput(start + i, 0)) << i;
    ASSERT_EQ(right[static_cast<size_t>(i)], CountingInput(start + i, 1)) << i;
  }
  // The main volume at 0 silences the monitor.
  MainVolume = 0;
  RunSwitches(driver, 256);
  EXPECT_EQ(lastSwitch(2), std::vector<int16_t>(256, 0));
  MainVolume = 127;
}

TEST_F(AsioRecordingTest, WithMonoInputsEachChannelIsMonitoredOnItsOwn) {
  SongSettings.MasterVolume = 255;
  MainVolume = 127;
  MonoInputs = 1;
  Search({Card(AsioInt16LSB)}, true);
  ASSERT_EQ(StartAsioRecording(), 1);
  FakeAsioDriver* driver = FakeAsioCreated(0);
  ASSERT_NE(driver, nullptr);
  ASSERT_TRUE(StartMonitoring());
  AsioInputMonitor[0][1] = 1;  // the right channel's row
  RunSwitches(driver, 4 * 256);
  const int64_t start = static_cast<int64_t>(driver->switches.load() - 1) * 256;
  std::vector<int16_t> left(256), right(256);
  std::memcpy(left.data(), driver->capture[2].data() + driver->capture[2].size() - 512, 512);
  std::memcpy(right.data(), driver->capture[3].data() + driver->capture[3].size() - 512, 512);
  EXPECT_EQ(left, std::vector<int16_t>(256, 0)) << "the left channel is not monitored";
  for (int i = 0; i < 256; ++i) ASSERT_EQ(right[static_cast<size_t>(i)], CountingInput(start + i, 1)) << i;
  EndMonitoring();
  MonoInputs = 0;
}

TEST_F(AsioRecordingTest, UnderSongSyncTheInputWaitsUntilTheDriverPlaysTheSong) {
  for (bool outputOnDriver : {true, false}) {
    SCOPED_TRACE(outputOnDriver);
    Search({Card(AsioInt16LSB)}, outputOnDriver);
    ASSERT_EQ(StartAsioRecording(), 1);
    FakeAsioDriver* driver = FakeAsioCreated(0);
    ASSERT_NE(driver, nullptr);
    ASSERT_TRUE(StartMonitoring());
    // Playback opens the driver's outputs (the song has not been heard yet) with a synced
    // recording armed.
    OutputSlotUse[0] = 1;
    ASSERT_EQ(OpenAsioDrivers(44100, 0, nullptr), 0);
    ASSERT_EQ(StartAsioDrivers(0), 0);
    RecordingArmed = 1;
    SongSyncOption = 1;
    for (auto& meter : InputMeterValues) meter[0] = meter[1] = 0;
    RunSwitches(driver, 44100 / 2);
    if (outputOnDriver) EXPECT_EQ(InputMeterValues[0][0], 0) << "nothing was taken before the song is heard";
    else EXPECT_GT(InputMeterValues[0][0], 0) << "a driver that plays no output records at once";
    // Once nothing waits for the song, the input comes in.
    SongSyncOption = 0;
    RunSwitches(driver, 44100 / 2);
    EXPECT_GT(InputMeterValues[0][0], 0);
    RecordingArmed = 0;
    EndMonitoring();
    StopAsioRecording();
  }
}

int16_t SteadyInput(int64_t, int channel) { return channel & 1 ? -100 : 100; }

TEST_F(AsioRecordingTest, MixRecordsTheInputWithWhatTheSlotsOutputPlays) {
  FakeAsioSetup card = Card(AsioInt16LSB);
  card.inputSignal = SteadyInput;
  Search({card}, true);
  ASSERT_EQ(StartAsioRecording(), 1);
  FakeAsioDriver* driver = FakeAsioCreated(0);
  ASSERT_NE(driver, nullptr);
  // The song plays through the driver's output pair, which is output slot 1.
  OutputSlotUse[0] = 1;
  ASSERT_EQ(OpenAsioDrivers(44100, 0, nullptr), 0);
  ASSERT_EQ(StartAsioDrivers(0), 0);
  AsioMixBinding mix;
  const int32_t mixFrames = 8192;
  mix.Bind(mixFrames, 1);
  StartAsioOutput(0);
  OutputRunning = 1;
  AsioInputEffect[0][0] = 2;
  NameTake(0, 0, "mix.wav");
  ASSERT_TRUE(StartRecording());
  RunSwitches(driver, 44100 + 2000);
  StopRecordingTake();
  EndMonitoring();
  AsioMixBinding::Unbind();
  const TakeFile take = ReadTakeFile(Path("mix.wav"));
  ASSERT_TRUE(take.ok);
  ASSERT_GE(take.Frames(), 44100);
  int64_t first = 0;
  while (first < take.Frames() && take.Sample16(first, 0) == 100) ++first;
  EXPECT_EQ(first, 2 * 256) << "the driver's first two switches play silence";
  ASSERT_LE(first + 2 * mixFrames, take.Frames());
  for (int64_t i = 0; i < 2 * mixFrames; ++i) {
    ASSERT_EQ(take.Sample16(first + i, 0), 100 + mix.Left(0, i)) << i;
    ASSERT_EQ(take.Sample16(first + i, 1), -100 - mix.Left(0, i)) << i;
  }
  EXPECT_EQ(take.Sample16(first + 2 * mixFrames, 0), 100) << "after the song, the input alone";
}

TEST_F(AsioRecordingTest, TheInputPositionIsTheDriversWhileItRunsForInput) {
  Search({Card(AsioInt16LSB)}, false);
  EXPECT_EQ(GetAsioInputPosition(0), 0);
  ASSERT_EQ(StartAsioRecording(), 1);
  FakeAsioDriver* driver = FakeAsioCreated(0);
  ASSERT_NE(driver, nullptr);
  RunSwitches(driver, 10 * 256);
  // The position at the last switch (9 x 256), and at most two buffers on since.
  const int32_t position = GetAsioInputPosition(0);
  EXPECT_GE(position, 9 * 256);
  EXPECT_LE(position, 11 * 256);
  EXPECT_EQ(GetAsioInputPosition(1), 0) << "input slot 2 holds no ASIO pair";
  StopAsioRecording();
  EXPECT_EQ(GetAsioInputPosition(0), 0);
}

// An effect whose output is silence: what it processed comes out silent at full level.
struct SilentEffect {
  AEffect effect{};
  int calls = 0;
};
SilentEffect* g_silent = nullptr;
intptr_t SilentDispatch(AEffect*, int32_t, int32_t, intptr_t, void*, float) { return 0; }
void SilentProcess(AEffect* e, float**, float** out, int32_t frames) {
  ++g_silent->calls;
  for (int c = 0; c < e->numOutputs; ++c)
    for (int32_t i = 0; i < frames; ++i) out[c][i] = 0.0f;
}

class AsioInputEffectsTest : public AsioRecordingFixture {
 protected:
  void SetUp() override {
    AsioRecordingFixture::SetUp();
    g_silent = &plugin_;
    AEffect& e = plugin_.effect;
    e.magic = kEffectMagic;
    e.dispatcher = SilentDispatch;
    e.processReplacing = SilentProcess;
    e.numInputs = e.numOutputs = 2;
    e.flags = effFlagsCanReplacing;
    // One plug-in in the table, its instance live on track 1, an effect track at full level in
    // bar 1 that processes input slot 1.
    FreePluginTable();
    PluginTable = static_cast<PluginInfo*>(HeapAllocZero(GeneralHeap, sizeof(PluginInfo) * 2));
    std::snprintf(PluginTable[0].DllPath, sizeof PluginTable[0].DllPath, "memory.dll");
    PluginTable[0].Kind = PluginKindVstEffect;
    PluginCount = 1;
    PluginTable[0].Instances = static_cast<PluginInstance*>(HeapAllocZero(GeneralHeap, sizeof(PluginInstance) * PluginInstanceSlots));
    PluginInstance& in = PluginTable[0].Instances[0];
    in.Effect = &e;
    in.Owner = &PluginTable[0];
    in.State = InstanceLive;
    in.OwnerTrack = 0;
    in.VstVersion = 2400;
    in.AutomationPreset = in.AutomationProgram = -1;
    in.BlockSize = 256;
    TrackRecord& r = MakeTrack(0, 3);
    r.SubKind = 99;
    r.PluginIndex = 0;
    r.InstanceIndex = 0;
    r.AudioRouting = -1;
    SetCell(0, 0, static_cast<int16_t>(EffectCellValueBase + 127));
    LayOutRows({0});
    UpdateLastUsedTrack();
  }
  void TearDown() override {
    if (PluginTable) {
      std::memset(&PluginTable[0].Instances[0], 0, sizeof(PluginInstance));
      HeapFreeNull(GeneralHeap, &PluginTable[0].Instances);
    }
    FreePluginTable();
    g_silent = nullptr;
    AsioRecordingFixture::TearDown();
  }
  // A take of about a second through the driver with the input's effect mode and monitoring;
  // the last switch's left output (the monitor target) into heard.
  TakeFile Record(int effectMode, bool monitor, std::vector<int16_t>* heard) {
    Search({Card(AsioInt16LSB)}, true);
    EXPECT_EQ(StartAsioRecording(), 1);
    FakeAsioDriver* driver = FakeAsioCreated(0);
    AsioInputEffect[0][0] = static_cast<int8_t>(effectMode);
    AsioInputMonitor[0][0] = monitor ? 1 : 0;
    NameTake(0, 0, "fx" + std::to_string(effectMode) + (monitor ? "m" : "") + ".wav");
    EXPECT_TRUE(StartRecording());
    RunSwitches(driver, 44100 + 1000);
    const std::vector<uint8_t>& all = driver->capture[2];
    heard->assign(256, 0);
    std::memcpy(heard->data(), all.data() + all.size() - 512, 512);
    StopRecordingTake();
    EndMonitoring();
    StopAsioRecording();
    return ReadTakeFile(Path("fx" + std::to_string(effectMode) + (monitor ? "m" : "") + ".wav"));
  }
  static int64_t Sounding(const TakeFile& take) {
    int64_t n = 0;
    for (int64_t i = 0; i < take.Frames(); ++i) n += take.Sample16(i, 0) != 0;
    return n;
  }

  SilentEffect plugin_;
};

TEST_F(AsioInputEffectsTest, FxRecordsTheEffectAndSrcOnlyLetsItBeHeard) {
  SongSettings.MasterVolume = 255;
  MainVolume = 127;
  std::vector<int16_t> heard;
  // Src without monitoring: the dry input, the effect not called.
  TakeFile dry = Record(0, false, &heard);
  ASSERT_TRUE(dry.ok);
  EXPECT_GT(Sounding(dry), dry.Frames() / 2);
  EXPECT_EQ(plugin_.calls, 0);
  // FX: the take is what the effect made of the input: silence, after the first render's ramp
  // of 100 frames up to the effect's level.
  TakeFile wet = Record(1, false, &heard);
  ASSERT_TRUE(wet.ok);
  EXPECT_GT(plugin_.calls, 0);
  EXPECT_LE(Sounding(wet), 100);
  // Src with monitoring: the take stays dry, the monitor plays the effect (silence).
  plugin_.calls = 0;
  TakeFile monitored = Record(0, true, &heard);
  ASSERT_TRUE(monitored.ok);
  EXPECT_GT(plugin_.calls, 0);
  EXPECT_GT(Sounding(monitored), monitored.Frames() / 2);
  EXPECT_EQ(heard, std::vector<int16_t>(256, 0));
  // With the effect routed elsewhere the monitor plays the input itself.
  Track(0).AudioRouting = 0;
  Record(0, true, &heard);
  EXPECT_NE(heard, std::vector<int16_t>(256, 0));
}

TEST_F(AsioRecordingTest, AClosedInputFeedsNoTake) {
  Search({Card(AsioInt16LSB)}, false);
  ASSERT_EQ(StartAsioRecording(), 1);
  FakeAsioDriver* driver = FakeAsioCreated(0);
  ASSERT_NE(driver, nullptr);
  ASSERT_TRUE(StartMonitoring());
  RunSwitches(driver, 1024);
  // The inputs' channels stop with the recording inputs; the switch leaves the headers alone.
  CloseRecordInputs();
  const AsioDriverSlot& s = AsioDriverSlots[0];
  for (int d = 0; d < s.inputDescriptions; ++d) EXPECT_EQ(s.active[d].load(), 0) << d;
}

TEST_F(AsioRecordingTest, ADriverThatRefusesTheRecordRateLeavesNothingRunning) {
  FakeAsioSetup card = Card(AsioInt16LSB);
  card.rate = 48000;
  card.refuseRates = true;
  Search({card}, false);
  EXPECT_EQ(StartAsioRecording(), 0);
  EXPECT_EQ(AsioInputRunning, 0);
  EXPECT_EQ(AsioDriverSlots[0].inputRunning.load(), 0);
  EXPECT_EQ(AsioDriverSlots[0].driver, nullptr);
  const std::vector<std::string> shown = Shown();
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown.back().find("44100Hz playback is not available for this device."), std::string::npos) << shown.back();
}

TEST_F(AsioRecordingTest, ADriverThatFailsToMakeItsBuffersIsNotLeftRunningForInput) {
  FakeAsioSetup card = Card(AsioInt16LSB);
  card.throwsIn = "createBuffers";
  Search({card}, false);
  EXPECT_EQ(StartAsioRecording(), 0);
  EXPECT_EQ(AsioInputRunning, 0);
  EXPECT_EQ(AsioDriverSlots[0].inputRunning.load(), 0);
  EXPECT_EQ(AsioDriverSlots[0].driver, nullptr);
}

TEST_F(AsioRecordingTest, WhichDriversTheInputAndOutputSlotsShare) {
  FakeAsioSetups() = {FakeAsioCard("A", 2, 2), FakeAsioCard("B", 2, 2)};
  AsioSearchDone = 0;
  ConfigureAudioDevices(1);
  ASSERT_EQ(AudioDevices.asioInputPairs, 2);
  ASSERT_EQ(AudioDevices.asioOutputPairs, 2);
  InputSlotsInUse = 2;
  OutputDeviceCount = 2;
  OutputSlotsInUse = 2;
  struct Case {
    int input0, output0, output1;  // listed pairs: 0 on driver A, 1 on driver B
    int16_t onOutputDriver, driverOnOutput;
  } cases[] = {
      {0, 0, 1, 1, 1},  // input and output slot 0 both on A
      {0, 1, 1, 0, 0},  // A's input, every output on B
      {0, 1, 0, 0, 1},  // A's input, A's output on slot 1
  };
  for (const Case& c : cases) {
    AudioDevices.DeviceIn[0] = AudioDevices.mmeInputCount + c.input0;
    AudioDevices.DeviceOut[0] = AudioDevices.firstAsioOutput + c.output0;
    AudioDevices.DeviceOut[1] = AudioDevices.firstAsioOutput + c.output1;
    EXPECT_EQ(IsAsioInputOnOutputDriver(0), c.onOutputDriver) << c.output0 << c.output1;
    EXPECT_EQ(IsAsioInputDriverOnOutput(0), c.driverOnOutput) << c.output0 << c.output1;
  }
  AudioDevices.DeviceIn[0] = NoDeviceIndex;
  EXPECT_EQ(IsAsioInputOnOutputDriver(0), 0);
  EXPECT_EQ(IsAsioInputDriverOnOutput(0), 0);
}

TEST_F(AsioRecordingTest, ASlotPastTheListedPairsIsNoAsioDevice) {
  // A driver that is not enabled is found but lists no pair.
  FakeAsioSetup card = Card(AsioInt16LSB);
  card.enabled = false;
  FakeAsioSetups() = {card};
  AsioSearchDone = 0;
  ConfigureAudioDevices(1);
  ASSERT_EQ(AsioDriverCount(), 1);
  ASSERT_EQ(AudioDevices.asioOutputPairs, 0);
  ASSERT_EQ(AudioDevices.asioInputPairs, 0);
  AudioDevices.DeviceOut[0] = AudioDevices.firstAsioOutput;
  AudioDevices.DeviceIn[0] = AudioDevices.mmeInputCount;
  EXPECT_FALSE(IsAsioOutput(0));
  EXPECT_FALSE(IsAsioInput(0));
  // Once enabled, the same entries are its first pairs.
  FakeAsioSetups() = {Card(AsioInt16LSB)};
  AsioSearchDone = 0;
  ConfigureAudioDevices(1);
  AudioDevices.DeviceOut[0] = AudioDevices.firstAsioOutput;
  AudioDevices.DeviceIn[0] = AudioDevices.mmeInputCount;
  EXPECT_TRUE(IsAsioOutput(0));
  EXPECT_TRUE(IsAsioInput(0));
}

TEST(AsioInputSetChange, WaitsForTheRunningSwitchAndKeepsTheNextOneOut) {
  RecordSetupInProgress = 0;
  AsioSwitchCount.store(1);
  std::atomic<bool> changed{false};
  std::thread change([&] {
    BeginInputSetChange();
    changed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(changed.load()) << "the change waits while a switch runs";
  // A switch that begins now finds the flag up and leaves the sets alone.
  EXPECT_EQ(RecordSetupInProgress.load(), 1);
  const uint8_t bytes[4] = {1, 2, 3, 4};
  EXPECT_EQ(FillAsioInputHeader(0, bytes, sizeof bytes), 0u);
  AsioSwitchCount.store(0);
  change.join();
  EXPECT_TRUE(changed.load());
  RecordSetupInProgress = 0;
}

}  // namespace asio_recording
}  // namespace corvina_test
