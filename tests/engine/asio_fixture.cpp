/*
 * Stands in for installed ASIO drivers and for the engine's mix output. The driver source lists
 * the setups, answers for their files and creates fake driver objects, which log calls and hand
 * out real buffer memory; a test then calls Switch to play the part of the card's interrupt. The
 * binding fills two mix buffers with a known signal and points the output slots at them, so
 * captured output can be compared with it. Setups, created objects and the temporary program
 * folder are globals, so an install has to be paired with a removal.
 */
#include "tests/engine/asio_fixture.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "base/app_state.h"
#include "base/settings_file.h"
#include "engine/asio_formats.h"
#include "engine/asio_host.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/transport_timing.h"
#include "tests/support/test_support.h"

namespace {

// A driver's index here is its number throughout: in its path, in its class id and in g_latest.
std::vector<FakeAsioSetup> g_setups;
std::vector<std::unique_ptr<FakeAsioDriver>> g_made;  // every object made, kept for inspection
// Pointers into g_made, which owns the objects: the newest one per driver, or null while none has
// been created.
std::vector<FakeAsioDriver*> g_latest;
std::atomic<int> g_resetPosts{0};
// Guards the drivers' capture lists, which createBuffers resets and Switch extends.
std::mutex g_captureLock;
std::unique_ptr<corvina_test::TempFolder> g_folder;
char g_savedProgramFolder[260];

// The number goes into the last two hex digits, which are data4[7] of the class id, where
// CreateFake reads it back. Driver 11 ends in 0B; the mask limits the numbers to 0 to 255.
void ClassText(int n, char* out, size_t size) {
  std::snprintf(out, size, "{00000000-0000-0000-0000-0000000000%02X}", n & 0xFF);
}

int EnabledEntry(int n) {
  char key[800];
  EncodeSettingsKey(FakeAsioPath(n).c_str(), key, sizeof key);
  return ReadIniInt("ASIO Disabled", key, -1, SettingsFilePath);
}

// Every driver's [ASIO Disabled] entry back to "not written" (-1).
void ForgetEnabledEntries() {
  // Runs over the whole registry range and not just the present setups, so entries left by a
  // longer list go too.
  for (int n = 0; n < AsioRegistryMax; ++n) {
    char key[800];
    EncodeSettingsKey(FakeAsioPath(n).c_str(), key, sizeof key);
    WriteIniInt("ASIO Disabled", key, -1, SettingsFilePath);
  }
}

int ListFakes(AsioRegistryEntry* entries, int max) {
  int count = 0;
  // A test may add setups after the install through FakeAsioSetups, so the list of newest objects
  // grows with them.
  if (g_latest.size() < g_setups.size()) g_latest.resize(g_setups.size(), nullptr);
  for (size_t i = 0; i < g_setups.size() && count < max; ++i) {
    // A driver's entry is as the test made it until the program changes it (a test's toggle).
    if (EnabledEntry(static_cast<int>(i)) == -1) SetFakeAsioEnabled(FakeAsioPath(static_cast<int>(i)), g_setups[i].enabled);
    AsioRegistryEntry& e = entries[count++];
    e = AsioRegistryEntry{};
    std::snprintf(e.key, sizeof e.key, "%s", g_setups[i].description.c_str());
    ClassText(static_cast<int>(i), e.clsid, sizeof e.clsid);
    std::snprintf(e.description, sizeof e.description, "%s", g_setups[i].description.c_str());
    std::snprintf(e.path, sizeof e.path, "%s", FakeAsioPath(static_cast<int>(i)).c_str());
  }
  return count;
}

// A path that belongs to no setup does not exist, whatever lies on the real disk.
bool FakeFileExists(const char* path) {
  for (size_t i = 0; i < g_setups.size(); ++i)
    if (FakeAsioPath(static_cast<int>(i)) == path) return !g_setups[i].fileMissing;
  return false;
}

// Makes a new object at each call, also for a driver created before. Earlier objects stay in
// g_made, so a test can still read their call logs after the host has released them.
IAsioDriver* CreateFake(const AsioGuid& clsid) {
  const size_t n = clsid.data4[7];
  if (n >= g_setups.size()) return nullptr;
  g_made.push_back(std::make_unique<FakeAsioDriver>(g_setups[n]));
  if (g_latest.size() < g_setups.size()) g_latest.resize(g_setups.size(), nullptr);
  g_latest[n] = g_made.back().get();
  return g_made.back().get();
}

void PostReset() { g_resetPosts.fetch_add(1); }

const AsioDriverSource kFakeSource = {ListFakes, FakeFileExists, CreateFake, nullptr, nullptr, PostReset, nullptr};

// Throws when the setup names this call. In init and createBuffers the call is logged first, so
// the log shows the attempt that failed.
void Throws(const FakeAsioSetup& setup, const char* call) {
  if (setup.throwsIn == call) throw std::runtime_error(call);
}

// Bytes per sample of one channel; types not named here take 4.
int SampleBytes(AsioSampleType type) {
  switch (type) {
    case AsioInt16LSB: case AsioInt16MSB: return 2;
    case AsioInt24LSB: case AsioInt24MSB: return 3;
    case AsioFloat64LSB: case AsioFloat64MSB: return 8;
    default: return 4;
  }
}

}  // namespace

// Counts the reference down but deletes nothing, because g_made owns the object and a test may
// still inspect it.
uint32_t ASIO_COM_CALL FakeAsioDriver::Release() {
  released.fetch_add(1);
  calls.push_back("Release");
  return static_cast<uint32_t>(--refs);
}

AsioBool FakeAsioDriver::init(void*) {
  calls.push_back("init");
  Throws(setup_, "init");
  return 1;
}

void FakeAsioDriver::getDriverName(char* name) { std::snprintf(name, 32, "%s", setup_.description.c_str()); }

AsioError FakeAsioDriver::start() {
  calls.push_back("start");
  running = true;
  return AsioOk;
}

AsioError FakeAsioDriver::stop() {
  calls.push_back("stop");
  running = false;
  return AsioOk;
}

AsioError FakeAsioDriver::getChannels(int32_t* inputs, int32_t* outputs) {
  Throws(setup_, "getChannels");
  *inputs = setup_.inputs;
  *outputs = setup_.outputs;
  return AsioOk;
}

AsioError FakeAsioDriver::getLatencies(int32_t* in, int32_t* out) {
  *in = setup_.preferred;
  *out = setup_.outputLatency;
  return AsioOk;
}

AsioError FakeAsioDriver::getBufferSize(int32_t* minimum, int32_t* maximum, int32_t* preferred, int32_t* granularity) {
  *minimum = 32;
  *maximum = 4096;
  *preferred = setup_.preferred;
  *granularity = -1;
  return AsioOk;
}

// With refuseRates set, the rate the driver already runs at is the one it accepts.
AsioError FakeAsioDriver::canSampleRate(AsioSampleRate rate) {
  return setup_.refuseRates && rate != setup_.rate ? AsioNoClock : AsioOk;
}

AsioError FakeAsioDriver::getSampleRate(AsioSampleRate* rate) {
  *rate = setup_.rate;
  return AsioOk;
}

AsioError FakeAsioDriver::setSampleRate(AsioSampleRate rate) {
  if (setup_.refuseRates && rate != setup_.rate) return AsioNoClock;
  setup_.rate = rate;
  return AsioOk;
}

AsioError FakeAsioDriver::getClockSources(AsioClockSource*, int32_t* count) {
  *count = 0;
  return AsioOk;
}

// The position follows the switches and no clock: after 3 switches of 512 frames it is 1536.
AsioError FakeAsioDriver::getSamplePosition(AsioSamples* position, AsioTimeStamp* stamp) {
  *position = MakeAsioSamples(static_cast<int64_t>(switches.load()) * setup_.preferred);
  *stamp = MakeAsioSamples(0);
  return AsioOk;
}

// The caller fills in channel and isInput; the rest is the answer.
AsioError FakeAsioDriver::getChannelInfo(AsioChannelInfo* info) {
  const int32_t count = info->isInput ? setup_.inputs : setup_.outputs;
  if (info->channel < 0 || info->channel >= count) return AsioInvalidParameter;
  info->type = setup_.type;
  info->channelGroup = 0;
  std::snprintf(info->name, sizeof info->name, "%s %d", info->isInput ? "In" : "Out", static_cast<int>(info->channel));
  return AsioOk;
}

// Accepts the preferred size alone, although getBufferSize reports a range of 32 to 4096. Channel
// d of the list owns memory[2 * d] and memory[2 * d + 1] as its two halves; 512 frames of a 24-bit
// type make 1536 bytes for a half.
AsioError FakeAsioDriver::createBuffers(AsioBufferInfo* list, int32_t count, int32_t size, AsioCallbacks* cb) {
  calls.push_back("createBuffers");
  Throws(setup_, "createBuffers");
  if (count <= 0 || size != setup_.preferred || !cb) return AsioInvalidMode;
  infos.assign(list, list + count);
  memory.assign(static_cast<size_t>(count) * 2, std::vector<uint8_t>(static_cast<size_t>(size) * SampleBytes(setup_.type)));
  for (int32_t d = 0; d < count; ++d) {
    list[d].buffers[0] = memory[2 * d].data();
    list[d].buffers[1] = memory[2 * d + 1].data();
    // Copied again after the addresses are filled in, so infos holds the same buffers the host was
    // given.
    infos[d] = list[d];
  }
  callbacks = *cb;
  std::lock_guard<std::mutex> lock(g_captureLock);
  // One list per entry of infos, in the same order; those of input channels stay empty.
  capture.assign(static_cast<size_t>(count), {});
  return AsioOk;
}

// Notes the call and keeps the memory, so the buffers can still be examined.
AsioError FakeAsioDriver::disposeBuffers() {
  calls.push_back("disposeBuffers");
  disposed.fetch_add(1);
  return AsioOk;
}

AsioError FakeAsioDriver::outputReady() {
  Throws(setup_, "outputReady");
  return AsioOk;
}

// Plays one buffer switch in the order a card would: input samples are put into the current half,
// the host's callback runs, and then the output it wrote is captured. Capturing before the
// callback would take the samples of the previous round.
void FakeAsioDriver::Switch(bool withTimeInfo) {
  if (setup_.inputSignal) {
    const int32_t frames = setup_.preferred;
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2);
    std::vector<uint32_t> work(static_cast<size_t>(frames));
    for (size_t d = 0; d < infos.size(); ++d) {
      if (!infos[d].isInput) continue;
      const int channel = infos[d].channelNum;
      // The converter reads interleaved stereo, so an even channel goes in as the left side and an
      // odd one as the right. The other side of pcm is not read for this channel.
      const int side = channel & 1;
      for (int32_t i = 0; i < frames; ++i)
        pcm[2 * static_cast<size_t>(i) + static_cast<size_t>(side)] =
            setup_.inputSignal(static_cast<int64_t>(switches.load()) * frames + i, channel);
      ConvertAsioOutput(memory[2 * d + static_cast<size_t>(index)].data(), pcm.data(), static_cast<uint32_t>(setup_.type),
                        frames, 0, side != 0, AsioPcmFormat{16, false}, false, 0, work.data());
    }
  }
  // Falls back to the plain callback when the host gave none with time information.
  if (withTimeInfo && callbacks.bufferSwitchTimeInfo) {
    AsioTime time{};
    callbacks.bufferSwitchTimeInfo(&time, index, 1);
  } else if (callbacks.bufferSwitch) {
    callbacks.bufferSwitch(index, 1);
  }
  {
    // Locked after the callback has returned, so the host's code does not run under this lock.
    std::lock_guard<std::mutex> lock(g_captureLock);
    for (size_t d = 0; d < infos.size(); ++d) {
      if (infos[d].isInput) continue;
      const std::vector<uint8_t>& half = memory[2 * d + static_cast<size_t>(index)];
      capture[d].insert(capture[d].end(), half.begin(), half.end());
    }
  }
  index ^= 1;
  // Counted last, when the capture already holds this half. The input signal and the sample
  // position both go by this count, so they stay unchanged during the switch.
  switches.fetch_add(1);
}

// Saves the real program folder before replacing it, so it must not be called a second time
// without a removal in between. The new source is set last, when the setups and the cleared
// entries it will read are in place.
void InstallFakeAsioDrivers(const std::vector<FakeAsioSetup>& setups) {
  corvina_test::ReleaseAllAsioHolds();
  // The search's log and crash marker go into a program folder of the test's own.
  std::snprintf(g_savedProgramFolder, sizeof g_savedProgramFolder, "%s", ProgramFolder);
  g_folder = std::make_unique<corvina_test::TempFolder>();
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", g_folder->File("").c_str());
  g_setups = setups;
  g_latest.assign(setups.size(), nullptr);
  ForgetEnabledEntries();
  AsioSearchDone = 0;
  SetAsioDriverSource(&kFakeSource);
}

std::vector<FakeAsioSetup>& FakeAsioSetups() {
  // New drivers: their [ASIO Disabled] entries are theirs again.
  ForgetEnabledEntries();
  return g_setups;
}

// The host closes its drivers first, while the objects it points to still exist; g_made is emptied
// after that. The program folder's path is put back before the temporary folder goes. Without an
// install the path is left alone.
void RemoveFakeAsioDrivers() {
  CloseAsioDrivers();
  ForgetEnabledEntries();
  SetAsioDriverSource(nullptr);
  AsioSearchDone = 0;
  g_setups.clear();
  g_latest.clear();
  g_made.clear();
  g_resetPosts = 0;
  if (g_folder) std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", g_savedProgramFolder);
  g_folder.reset();
}

std::string FakeAsioProgramFile(const std::string& name) { return g_folder ? g_folder->File(name) : name; }

// Null for a number out of range and for a driver not created yet.
FakeAsioDriver* FakeAsioCreated(int n) {
  return n >= 0 && n < static_cast<int>(g_latest.size()) ? g_latest[static_cast<size_t>(n)] : nullptr;
}

int FakeAsioCreateCount() { return static_cast<int>(g_made.size()); }

std::string FakeAsioPath(int n) { return "C:\\drivers\\driver" + std::to_string(n) + ".dll"; }

// The entry says disabled, so the value is turned round: enabled writes 0 and disabled writes 1.
void SetFakeAsioEnabled(const std::string& path, bool enabled) {
  char key[800];
  EncodeSettingsKey(path.c_str(), key, sizeof key);
  WriteIniInt("ASIO Disabled", key, enabled ? 0 : 1, SettingsFilePath);
}

int FakeAsioResetPosts() { return g_resetPosts.load(); }

FakeAsioSetup FakeAsioCard(const char* description, int outputs, int inputs) {
  FakeAsioSetup s;
  s.description = description;
  s.outputs = outputs;
  s.inputs = inputs;
  return s;
}

void AsioMixTest::TearDown() {
  // Unbound before the base class tears down, so the engine no longer points into the binding's
  // buffers by then.
  AsioMixBinding::Unbind();
  EngineSongTest::TearDown();
}

// Takes back every pointer Bind handed to the engine. An index of -1 marks a slot without a
// buffer.
void AsioMixBinding::Unbind() {
  OutputRunning = 0;
  for (int p = 0; p < 2; ++p)
    for (int d = 0; d < MaxOutputDevices; ++d) {
      OutputSlots[d][p].bufferIndex.store(-1);
      OutputSlots[d][p].header = nullptr;
    }
  for (int k = 0; k < 2; ++k) {
    MixBuffers[k].pcm = nullptr;
    MixBuffers[k].frames.store(0);
  }
}

void AsioMixBinding::Bind(int32_t bufferFrames, int slots) {
  frames = bufferFrames;
  MixBuffersPerBar = 1;
  // Eight bars of row 0, so that the position runs on past the two bound buffers into silence.
  ClearPlayLayout();
  for (int bar = 0; bar < 8; ++bar) PlayOrder[bar] = 0;
  // One start more than there are bars: the ninth marks the end of the eighth bar.
  for (int bar = 0; bar <= 8; ++bar) BarStarts[bar] = static_cast<int64_t>(bar) * frames;
  for (int k = 0; k < 2; ++k) {
    pcm[k].assign(static_cast<size_t>(frames) * 2 * slots, 0);
    for (int s = 0; s < slots; ++s)
      for (int32_t i = 0; i < frames; ++i) {
        // The count runs on across both buffers, so a repeated or skipped buffer shows. With 1024
        // frames, slot 0, buffer 1, frame 10 gives 1000 + 1034 % 997 = 1037, and -1037 on the
        // right. The remainder stays below 1000, so the slots' value ranges do not meet.
        const int16_t v = static_cast<int16_t>((s + 1) * 1000 + (k * frames + i) % 997);
        pcm[k][(static_cast<size_t>(s) * frames + i) * 2] = v;
        pcm[k][(static_cast<size_t>(s) * frames + i) * 2 + 1] = static_cast<int16_t>(-v);
      }
    MixBuffers[k].pcm = reinterpret_cast<uint8_t*>(pcm[k].data());
    MixBuffers[k].frames.store(frames);
    // All device slots get a cleared header, also those beyond the slots that have samples.
    for (int s = 0; s < MaxOutputDevices; ++s) {
      std::memset(headers[k][s], 0, sizeof headers[k][s]);
      OutputSlots[s][k].header = headers[k][s];
      OutputSlots[s][k].bufferIndex.store(k);
      OutputSlots[s][k].position.store(k);
    }
  }
  OutputBits = 16;
  FloatPlayback = 0;
}

// The frame counts over both buffers: with 1024 frames, 1500 is frame 476 of buffer 1. It must lie
// below twice the buffer length.
int16_t AsioMixBinding::Left(int s, int64_t frame) const {
  const int k = static_cast<int>(frame / frames);
  return pcm[k][(static_cast<size_t>(s) * frames + frame % frames) * 2];
}

bool AsioMixBinding::HeaderDone(int parity, int slot) {
  uint32_t flags = 0;
  // Reads dwFlags of a WAVEHDR, which follows two pointers and two 32-bit fields: offset 24 in a
  // 64-bit build and 16 in a 32-bit one. Bit 0 is WHDR_DONE. The slot must have a header.
  std::memcpy(&flags, static_cast<uint8_t*>(OutputSlots[slot][parity].header) + 2 * sizeof(void*) + 8, 4);
  return (flags & 1) != 0;
}
