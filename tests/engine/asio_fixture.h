// Drivers of our own for the ASIO host's tests: each behaves as a registered driver would (its
// channels, buffer size, rate and sample types as the test sets them), keeps what the host wrote
// into its output buffers, and can raise an exception in the calls a faulty driver fails in. The
// test drives its buffer switches, from its own threads when it wants them concurrent.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/asio_devices.h"
#include "engine/asio_driver.h"
#include "engine/playback.h"
#include "tests/engine/engine_fixture.h"

struct FakeAsioSetup {
  std::string description;
  int32_t outputs = 2;
  int32_t inputs = 0;
  int32_t preferred = 256;
  double rate = 44100.0;
  AsioSampleType type = AsioInt16LSB;  // every channel
  int32_t outputLatency = 0;
  bool refuseRates = false;
  bool fileMissing = false;
  bool enabled = true;  // its [ASIO Disabled] entry is 0
  // Calls that raise an exception: "init", "createBuffers", "outputReady", "getChannels".
  std::string throwsIn;
  // What the inputs deliver: the 16-bit sample of an input channel at a frame counted from the
  // driver's first switch, converted into the channel's sample type (null: silence).
  int16_t (*inputSignal)(int64_t frame, int channel) = nullptr;
};

// A card with its description and channel counts, the rest as FakeAsioSetup has it.
FakeAsioSetup FakeAsioCard(const char* description, int outputs, int inputs = 0);

class FakeAsioDriver final : public IAsioDriver {
 public:
  explicit FakeAsioDriver(const FakeAsioSetup& setup) : setup_(setup) {}
  int32_t ASIO_COM_CALL QueryInterface(const AsioGuid&, void**) override { return -1; }
  uint32_t ASIO_COM_CALL AddRef() override { return static_cast<uint32_t>(++refs); }
  uint32_t ASIO_COM_CALL Release() override;
  AsioBool init(void*) override;
  void getDriverName(char* name) override;
  int32_t getDriverVersion() override { return 1; }
  void getErrorMessage(char* text) override { text[0] = '\0'; }
  AsioError start() override;
  AsioError stop() override;
  AsioError getChannels(int32_t* inputs, int32_t* outputs) override;
  AsioError getLatencies(int32_t* in, int32_t* out) override;
  AsioError getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity) override;
  AsioError canSampleRate(AsioSampleRate rate) override;
  AsioError getSampleRate(AsioSampleRate* rate) override;
  AsioError setSampleRate(AsioSampleRate rate) override;
  AsioError getClockSources(AsioClockSource*, int32_t* count) override;
  AsioError setClockSource(int32_t) override { return AsioOk; }
  AsioError getSamplePosition(AsioSamples* position, AsioTimeStamp* stamp) override;
  AsioError getChannelInfo(AsioChannelInfo* info) override;
  AsioError createBuffers(AsioBufferInfo* infos, int32_t count, int32_t size, AsioCallbacks* callbacks) override;
  AsioError disposeBuffers() override;
  AsioError controlPanel() override { return AsioOk; }
  AsioError future(int32_t, void*) override { return AsioNotPresent; }
  AsioError outputReady() override;

  // One buffer switch as the driver's thread makes it: the host fills half index, and the
  // output channels' samples are appended to the capture.
  void Switch(bool withTimeInfo = true);

  FakeAsioSetup setup_;
  std::atomic<int> refs{1};
  std::atomic<bool> running{false};
  std::atomic<int> disposed{0};
  std::atomic<int> released{0};
  std::atomic<int> switches{0};
  int32_t index = 0;
  std::vector<AsioBufferInfo> infos;
  std::vector<std::vector<uint8_t>> memory;  // two halves per description
  AsioCallbacks callbacks{};
  // The bytes the host wrote, per description, in switch order.
  std::vector<std::vector<uint8_t>> capture;
  std::vector<std::string> calls;
};

// The drivers the next search finds, in registry order. Their files are "C:\drivers\<n>.dll".
void InstallFakeAsioDrivers(const std::vector<FakeAsioSetup>& setups);
// The drivers the next search finds, for a test that changes them after installing.
std::vector<FakeAsioSetup>& FakeAsioSetups();
void RemoveFakeAsioDrivers();
// The driver object made for registry entry n by the last create (null when none was made).
FakeAsioDriver* FakeAsioCreated(int n);
// How many driver objects were created so far.
int FakeAsioCreateCount();
// The driver file path of registry entry n.
std::string FakeAsioPath(int n);
// Writes [ASIO Disabled] for a driver file.
void SetFakeAsioEnabled(const std::string& path, bool enabled);
// A file in the program folder the drivers were installed with.
std::string FakeAsioProgramFile(const std::string& name);
// Posts of AsioResetMessage so far.
int FakeAsioResetPosts();

// The engine's mix buffers bound to the output slots by hand, as the Mixer binds them while a
// song plays, for the drivers' buffer switches to play.
struct AsioMixBinding {
  // Two mix buffers of frames each, bound to output slot parities 0 and 1 at engine positions 0
  // and 1 (bars of exactly frames each); slot s's left sample of frame i is (s + 1) * 1000 +
  // i % 997, its right one negated.
  void Bind(int32_t bufferFrames, int slots);
  // Unbinds them again (the output stops running).
  static void Unbind();
  // The left sample of frame i of output slot s as the mix buffers hold it.
  int16_t Left(int s, int64_t frame) const;
  // The output header of a slot and parity says the buffer was played.
  static bool HeaderDone(int parity, int slot);

  int32_t frames = 0;
  std::vector<int16_t> pcm[2];
  alignas(8) uint8_t headers[2][MaxOutputDevices][64];
};

// A song test with the mix buffers of an AsioMixBinding.
class AsioMixTest : public corvina_test::EngineSongTest {
 protected:
  void TearDown() override;
  void BindMixBuffers(int32_t frames, int slots) { mix_.Bind(frames, slots); }
  int16_t MixLeft(int s, int64_t frame) const { return mix_.Left(s, frame); }
  static bool HeaderDone(int parity, int slot) { return AsioMixBinding::HeaderDone(parity, slot); }

  AsioMixBinding mix_;
};
