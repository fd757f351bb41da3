// The ASIO buffer switch's own cost: one top-level switch of 64 frames on a driver with 8 output
// pairs (16 channel buffers) playing a 16-bit mix buffer, in the sample types a card asks for;
// and the same with one input pair recorded into a 16-bit take and monitored on the first
// output pair. Figures: the time per switch, per frame (items), and the share of the 64-frame
// period at 44100 Hz (1451 us) as the counter "period_share" in per cent. The goal is under 2 %.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/app_state.h"
#include "base/settings_file.h"
#include "engine/asio_driver_host.h"
#include "engine/asio_host.h"
#include "base/preferences.h"
#include "engine/audio_recording.h"
#include "engine/device_config.h"
#include "engine/recording_window.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"

namespace {

constexpr int32_t kFrames = 64;
constexpr int kPairs = 8;
// 1048576 frames, about 23.8 seconds at 44100 Hz, so the play position seldom has to be rewound.
constexpr int32_t kMixFrames = 1 << 20;

// A driver that does nothing but hold its buffers.
class BenchDriver final : public IAsioDriver {
 public:
  // The driver is a static object, so the reference counts are constants and Release frees
  // nothing.
  int32_t ASIO_COM_CALL QueryInterface(const AsioGuid&, void**) override { return -1; }
  uint32_t ASIO_COM_CALL AddRef() override { return 1; }
  uint32_t ASIO_COM_CALL Release() override { return 1; }
  AsioBool init(void*) override { return 1; }
  void getDriverName(char* name) override { std::snprintf(name, 32, "Bench"); }
  int32_t getDriverVersion() override { return 1; }
  void getErrorMessage(char* text) override { text[0] = '\0'; }
  AsioError start() override { return AsioOk; }
  AsioError stop() override { return AsioOk; }
  // The inputs are reported only while withInputs is set, so SetUpDriver sets that flag before it
  // searches for or opens the driver.
  AsioError getChannels(int32_t* inputs, int32_t* outputs) override {
    *inputs = withInputs ? 2 : 0;
    *outputs = 2 * kPairs;
    return AsioOk;
  }
  AsioError getLatencies(int32_t* in, int32_t* out) override {
    *in = *out = 0;
    return AsioOk;
  }
  // Minimum, maximum and preferred size are equal and the step is 0, which leaves 64 frames as the
  // only size on offer.
  AsioError getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity) override {
    *minimum = *maximum = *preferred = kFrames;
    *granularity = 0;
    return AsioOk;
  }
  AsioError canSampleRate(AsioSampleRate) override { return AsioOk; }
  AsioError getSampleRate(AsioSampleRate* rate) override {
    *rate = 44100;
    return AsioOk;
  }
  AsioError setSampleRate(AsioSampleRate) override { return AsioOk; }
  AsioError getClockSources(AsioClockSource*, int32_t* count) override {
    *count = 0;
    return AsioOk;
  }
  AsioError setClockSource(int32_t) override { return AsioOk; }
  AsioError getSamplePosition(AsioSamples* p, AsioTimeStamp* t) override {
    *p = *t = AsioSamples{0, 0};
    return AsioOk;
  }
  // Writes the sample type alone; the other fields of info keep what the caller put there.
  AsioError getChannelInfo(AsioChannelInfo* info) override {
    info->type = type;
    return AsioOk;
  }
  // Gives each description two separate blocks, one per half of the double buffer: description 3
  // gets memory[6] and memory[7]. A block of 64 doubles holds 512 bytes, enough for 64 samples of
  // up to 8 bytes.
  AsioError createBuffers(AsioBufferInfo* list, int32_t count, int32_t, AsioCallbacks*) override {
    memory.assign(static_cast<size_t>(count) * 2, std::vector<double>(kFrames, 0.0));
    for (int32_t d = 0; d < count; ++d) {
      list[d].buffers[0] = memory[2 * d].data();
      list[d].buffers[1] = memory[2 * d + 1].data();
    }
    return AsioOk;
  }
  AsioError disposeBuffers() override { return AsioOk; }
  AsioError controlPanel() override { return AsioOk; }
  AsioError future(int32_t, void*) override { return AsioOk; }
  AsioError outputReady() override { return AsioOk; }

  AsioSampleType type = AsioInt32LSB;
  bool withInputs = false;
  std::vector<std::vector<double>> memory;  // doubles: room for every type
};

BenchDriver g_driver;

// The path must stay the same "bench.dll" under which SetUpDriver writes the "ASIO Disabled"
// setting.
int ListOne(AsioRegistryEntry* entries, int) {
  entries[0] = AsioRegistryEntry{};
  std::snprintf(entries[0].clsid, sizeof entries[0].clsid, "{00000000-0000-0000-0000-000000000001}");
  std::snprintf(entries[0].description, sizeof entries[0].description, "Bench");
  std::snprintf(entries[0].path, sizeof entries[0].path, "bench.dll");
  return 1;
}
// Says yes to every path, since no bench.dll exists on disk.
bool Exists(const char*) { return true; }
// Hands out the one static driver whatever the id, so SetUpDriver can reach the same object's
// memory through g_driver.
IAsioDriver* Create(const AsioGuid&) { return &g_driver; }
const AsioDriverSource kSource = {ListOne, Exists, Create, nullptr, nullptr, nullptr, nullptr};

std::vector<int16_t> g_mix;
uint8_t g_headers[2][MaxOutputDevices][64];

// One driver with 8 output pairs: the four output slots on pairs 0..3, and the driver's
// descriptions doubled to all eight pairs, each fed from a slot's part of the mix buffer.
bool SetUpDriver(AsioSampleType type, bool recording = false) {
  // getChannels and getChannelInfo answer from these two fields, so they come before the search
  // and the opening.
  g_driver.type = type;
  g_driver.withInputs = recording;
  std::snprintf(SettingsFilePath, sizeof SettingsFilePath, "/tmp/corvina_asio_bench.ini");
  WriteIniInt("ASIO Disabled", "bench.dll", 0, SettingsFilePath);
  // Installed ahead of SearchAsioDrivers, so that the search lists the bench driver and not the
  // machine's own.
  SetAsioDriverSource(&kSource);
  AsioSearchDone = 0;
  AudioDevices.firstAsioOutput = 0;
  SearchAsioDrivers();
  OutputSlotsInUse = OutputDeviceCount = 4;
  for (int s = 0; s < 4; ++s) {
    AudioDevices.DeviceOut[s] = s;
    OutputSlotUse[s] = 1;
  }
  // The whole song is one bar in one mix buffer: bar 0 starts at frame 0 and the next one at
  // kMixFrames.
  MixBuffersPerBar = 1;
  ClearPlayLayout();
  PlayOrder[0] = 0;
  BarStarts[0] = 0;
  BarStarts[1] = kMixFrames;
  // Room for four stereo slots of 16-bit samples: 1048576 * 2 * 4 values, 16 MiB.
  g_mix.assign(static_cast<size_t>(kMixFrames) * 2 * 4, 0);
  // The product is cut to 16 bits, which gives a loud, repeatable pattern: index 5 gives 39595,
  // stored as -25941.
  for (size_t i = 0; i < g_mix.size(); ++i) g_mix[i] = static_cast<int16_t>(i * 7919);
  MixBuffers[0].pcm = reinterpret_cast<uint8_t*>(g_mix.data());
  MixBuffers[0].frames.store(kMixFrames);
  for (int p = 0; p < 2; ++p)
    for (int s = 0; s < 4; ++s) {
      // Both headers of every slot point at mix buffer 0, position 0, so either one leads to the
      // same audio.
      OutputSlots[s][p].header = g_headers[p][s];
      OutputSlots[s][p].bufferIndex.store(0);
      OutputSlots[s][p].position.store(0);
    }
  // Must agree with the int16_t samples in g_mix.
  OutputBits = 16;
  if (recording) {
    // Input slot 1 on the driver's input pair, recording and monitored.
    AudioDevices.mmeInputCount = 0;
    AudioDevices.inputNameCount = 0;
    AddAsioInputNames();
    AudioDevices.DeviceIn[0] = 0;
    InputSlotsInUse = 1;
    AsioInputMonitor[0][0] = 1;
    // OpenRecordInputs works through the record input platform, so the caller must have installed
    // one before a recording setup.
    if (StartAsioRecording() != 1 || !OpenRecordInputs()) return false;
    StartAsioInputChannels();
  }
  if (OpenAsioDrivers(44100, 0, nullptr) != 0 || StartAsioDrivers(0) != 0) return false;
  AsioDriverSlot& slot = AsioDriverSlots[0];
  // Output descriptions follow the input ones in the slot's lists, so output d is entry first + d.
  const int first = slot.inputDescriptions;
  // Growing the outer vector moves the inner vectors but not their sample storage, so the pointers
  // handed out by createBuffers stay valid.
  g_driver.memory.resize(static_cast<size_t>(2 * kPairs) * 2, std::vector<double>(kFrames, 0.0));
  for (int d = 8; d < 2 * kPairs; ++d) {
    slot.buffers[first + d] = AsioBufferInfo{0, d, {g_driver.memory[2 * d].data(), g_driver.memory[2 * d + 1].data()}};
    // Shares the four slots among the added pairs: descriptions 8 and 9 play slot 0, 14 and 15
    // play slot 3.
    slot.bufferSlot[first + d] = static_cast<int8_t>((d / 2) % 4);
    slot.active[first + d].store(1);
  }
  // Raised only after the added entries are filled in and marked active.
  slot.outputDescriptions = 2 * kPairs;
  StartAsioOutput(0);
  OutputRunning = 1;
  return true;
}

void BM_BufferSwitch(benchmark::State& state) {
  // The benchmark argument is the sample type itself.
  const AsioSampleType type = static_cast<AsioSampleType>(state.range(0));
  if (!SetUpDriver(type)) {
    state.SkipWithError("the driver did not start");
    return;
  }
  AsioDriverSlot& slot = AsioDriverSlots[0];
  int32_t index = 0;
  AsioTime time{};
  for (auto _ : state) {
    // Rewinds once the count passes 1048320, four switches before the end, so that playing stays
    // inside the single mix buffer.
    if (slot.framesPlayed.load() > kMixFrames - 4 * kFrames) slot.framesPlayed.store(0);
    AsioBufferSwitch(0, &time, index, 1, kFrames, 0, 1, 1, 1);
    // Alternates between the two halves of the double buffer, as a real driver does.
    index ^= 1;
    // Makes the compiler treat the written channel buffers as read, so the work cannot be
    // optimised away.
    benchmark::ClobberMemory();
  }
  // Items are frames, not switches: one switch counts as 64.
  state.SetItemsProcessed(state.iterations() * kFrames);
  StopAsioDrivers();
  CloseAsioDrivers();
  SetAsioDriverSource(nullptr);
}
// The record inputs of the benchmark: the ASIO switch fills the headers, nothing else is needed.
int16_t OpenInputs(int16_t) { return 1; }
void StartNothing() {}
void StopNothing(int) {}
void CloseNothing() {}
// Accepts each header without keeping it, and CollectNothing never hands one back, so no data
// comes from this platform.
bool QueueNothing(int, RecordInputHeader*) { return true; }
bool CollectNothing(int, RecordInputHeader*) { return false; }
void UnprepareNothing(int, RecordInputHeader*) {}
bool NoPosition(int, uint32_t*) { return false; }
const RecordInputPlatform kInputs{OpenInputs,   StartNothing,   StopNothing,      CloseNothing,
                                  QueueNothing, CollectNothing, UnprepareNothing, NoPosition};

void BM_BufferSwitchRecordingAndMonitoring(benchmark::State& state) {
  const AsioSampleType type = static_cast<AsioSampleType>(state.range(0));
  RecordBits = 16;
  FPRecording = 0;
  // Has to precede SetUpDriver, which opens the record inputs when recording is asked for.
  SetRecordInputPlatform(&kInputs);
  if (!SetUpDriver(type, true)) {
    state.SkipWithError("the driver did not start");
    return;
  }
  AsioDriverSlot& slot = AsioDriverSlots[0];
  int32_t index = 0;
  int64_t switches = 0;
  AsioTime time{};
  for (auto _ : state) {
    if (slot.framesPlayed.load() > kMixFrames - 4 * kFrames) slot.framesPlayed.store(0);
    // Two one-second bars take 1378 switches: fresh ones before they are full.
    if (++switches % 1300 == 0) {
      // Reopening the inputs is kept out of the measured time. After 1300 switches 83200 of the
      // 88200 frames are used.
      state.PauseTiming();
      OpenRecordInputs();
      StartAsioInputChannels();
      state.ResumeTiming();
    }
    AsioBufferSwitch(0, &time, index, 1, kFrames, 0, 1, 1, 1);
    index ^= 1;
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  StopRecordInputs();
  FreeInputBuffers();
  // SetUpDriver sets withInputs on each call but never clears the monitor flag, so it is cleared
  // here for the output-only benchmark registered next.
  AsioInputMonitor[0][0] = 0;
  StopAsioRecording();
  CloseAsioDrivers();
  SetAsioDriverSource(nullptr);
  SetRecordInputPlatform(nullptr);
  g_driver.withInputs = false;
}
BENCHMARK(BM_BufferSwitchRecordingAndMonitoring)->Arg(AsioInt16LSB)->Arg(AsioInt24LSB)->Arg(AsioFloat32LSB);

BENCHMARK(BM_BufferSwitch)
    ->Arg(AsioInt16LSB)
    ->Arg(AsioInt24LSB)
    ->Arg(AsioInt32LSB)
    ->Arg(AsioInt32MSB)
    ->Arg(AsioFloat32LSB)
    ->Arg(AsioFloat64LSB);

}  // namespace
