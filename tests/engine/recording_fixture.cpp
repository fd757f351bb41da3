// The fake record input and the recording fixture.
#include "tests/engine/recording_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

#include "app/transport.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "engine/asio_host.h"
#include "engine/audio_recording.h"
#include "engine/device_config.h"
#include "engine/recording_window.h"
#include "engine/take_names.h"
#include "engine/transport_timing.h"

namespace corvina_test {
namespace recording_fake {

// The queue holds bare pointers and owns none of the headers, so a header must outlive its stay in
// it. The delivered count includes dropped frames, which makes it the position on the signal's
// timeline rather than a count of frames written.
struct Device {
  std::deque<RecordInputHeader*> queued;
  int64_t delivered = 0;
  int64_t dropped = 0;
  RecordSignal signal = RampSignal;
};
Device g_inputs[DeviceSlotCount];
bool g_open = false;
bool g_refuse = false;
int64_t g_onStart = 0;
int g_collects = 0;
void (*g_collectHook)() = nullptr;
std::vector<std::string> g_shown;
#ifdef _WIN32
const char* const kTempVariables[2] = {"TMP", "TEMP"};
#else
// Both entries name the same variable so that the two-step save loop in SetUp works on either
// platform; TearDown then restores from entry 0 alone.
const char* const kTempVariables[2] = {"TMPDIR", "TMPDIR"};
#endif
std::string g_savedTemp[2];
std::mutex g_shownLock;

// Plays the part of the hardware: writes the next frames of the slot's signal into the queued
// buffers, oldest first. A partly filled buffer stays at the front, and its recorded count tells
// the next call where to resume. With 16 bits a stereo frame takes 16 / 4 = 4 bytes; at other
// depths the frames are written as silence.
void Fill(int d, int64_t frames) {
  Device& device = g_inputs[d];
  const int frameBytes = RecordBits / 4;
  while (frames > 0) {
    // With no buffer waiting, the rest of the frames are lost but still move the signal on. If 100
    // frames arrive and only 60 fit, 40 are dropped, and the next buffer starts at frame 100, so
    // the gap shows in the recorded samples.
    if (device.queued.empty()) {
      device.dropped += frames;
      device.delivered += frames;
      return;
    }
    RecordInputHeader* h = device.queued.front();
    uint32_t have = h->recorded.load();
    // Only whole frames go in. A 10-byte buffer with 4-byte frames takes two, stops at 8 bytes and
    // is then marked done below.
    while (have + static_cast<uint32_t>(frameBytes) <= h->length && frames > 0) {
      const int16_t l = device.signal(device.delivered, 0), r = device.signal(device.delivered, 1);
      uint8_t* p = h->data + have;
      if (RecordBits == 16) {
        std::memcpy(p, &l, 2);
        std::memcpy(p + 2, &r, 2);
      } else {
        std::memset(p, 0, static_cast<size_t>(frameBytes));
      }
      have += static_cast<uint32_t>(frameBytes);
      ++device.delivered;
      --frames;
    }
    // The byte count is stored before the done flag, so a reader that sees the flag also finds the
    // final count.
    h->recorded.store(have);
    if (have + static_cast<uint32_t>(frameBytes) > h->length) {
      h->done.store(1);
      device.queued.pop_front();
    }
  }
}

int g_opens = 0;
// A refused open returns 0 and is not counted, so Opens() reports successful opens only.
int16_t Open(int16_t) {
  if (g_refuse) return 0;
  ++g_opens;
  g_open = true;
  return 1;
}
void Start() {
  // As the system's inputs start: the ASIO inputs' channels with them.
  StartAsioInputChannels();
  if (!g_onStart) return;
  // Every slot gets the frames, used or not; a slot with nothing queued counts them as dropped.
  for (int d = 0; d < DeviceSlotCount; ++d) Fill(d, g_onStart);
}
// Hands back all waiting buffers as done, with the recorded count left as it was, so a partly
// filled buffer still shows how many bytes are valid.
void Stop(int d) {
  for (RecordInputHeader* h : g_inputs[d].queued) h->done.store(1);
  g_inputs[d].queued.clear();
}
void Close() {
  g_open = false;
  for (int d = 0; d < DeviceSlotCount; ++d) Stop(d);
}
bool Queue(int d, RecordInputHeader* h) {
  g_inputs[d].queued.push_back(h);
  return true;
}
bool Collect(int, RecordInputHeader* h) {
  ++g_collects;
  // The hook runs before the flag is read, so a hook that delivers frames can complete the very
  // buffer being collected.
  if (g_collectHook) g_collectHook();
  return h->done.load() != 0;
}
void Unprepare(int, RecordInputHeader*) {}
bool Position(int, uint32_t*) { return false; }

// The entries are matched by position and must keep the order of the fields in
// RecordInputPlatform.
const RecordInputPlatform kFake{Open, Start, Stop, Close, Queue, Collect, Unprepare, Position};

int Answer(const char* text, const char* title, unsigned) {
  // The lock guards the list of shown messages, which SetUp clears and Shown() copies under the
  // same lock.
  std::lock_guard<std::mutex> hold(g_shownLock);
  g_shown.push_back(std::string(title) + ": " + text);
  return AnswerOk;
}

}  // namespace recording_fake

// Resets all the fake's state before the platform is switched to it, so counts, hooks and signals
// from an earlier test don't carry over. Each slot goes back to the ramp signal.
void FakeRecordInput::Install() {
  for (auto& d : recording_fake::g_inputs) d = recording_fake::Device{};
  recording_fake::g_open = false;
  recording_fake::g_refuse = false;
  recording_fake::g_onStart = 0;
  recording_fake::g_collects = 0;
  recording_fake::g_opens = 0;
  recording_fake::g_collectHook = nullptr;
  SetRecordInputPlatform(&recording_fake::kFake);
}
void FakeRecordInput::Remove() { SetRecordInputPlatform(nullptr); }
void FakeRecordInput::SetSignal(int device, RecordSignal signal) { recording_fake::g_inputs[device].signal = signal; }
void FakeRecordInput::Deliver(int device, int64_t frames) { recording_fake::Fill(device, frames); }
int64_t FakeRecordInput::Delivered(int device) { return recording_fake::g_inputs[device].delivered; }
int64_t FakeRecordInput::Dropped(int device) { return recording_fake::g_inputs[device].dropped; }
int FakeRecordInput::Queued(int device) { return static_cast<int>(recording_fake::g_inputs[device].queued.size()); }
void FakeRecordInput::RefuseOpen(bool refuse) { recording_fake::g_refuse = refuse; }
void FakeRecordInput::DeliverOnStart(int64_t frames) { recording_fake::g_onStart = frames; }
int FakeRecordInput::Collects() { return recording_fake::g_collects; }
void FakeRecordInput::SetCollectHook(void (*hook)()) { recording_fake::g_collectHook = hook; }
bool FakeRecordInput::IsOpen() { return recording_fake::g_open; }
int FakeRecordInput::Opens() { return recording_fake::g_opens; }

// The left channel is the low 16 bits of the frame number and the right its negative, so a sample
// reveals both its frame and its channel. Frame 5 gives 5 and -5; frame 40000 wraps to -25536 and
// 25536. The pattern repeats after 65536 frames, and the channels are equal at frames 0 and 32768.
int16_t RampSignal(int64_t frame, int channel) {
  const int16_t v = static_cast<int16_t>(static_cast<uint16_t>(frame & 0xFFFF));
  return channel == 0 ? v : static_cast<int16_t>(-v);
}

// Assumes two bytes per sample: with a block of 4 bytes, frame 3 of channel 1 is read at 3 * 4 + 2
// = 14. Past the end of the data the result is 0, which can't be told from real silence.
int16_t TakeFile::Sample16(int64_t frame, int channel) const {
  int16_t v = 0;
  const size_t at = static_cast<size_t>(frame) * blockAlign + static_cast<size_t>(channel) * 2;
  if (at + 2 <= data.size()) std::memcpy(&v, data.data() + at, 2);
  return v;
}

// Walks the chunks of a WAVE file up to the first data chunk. The ok flag is set only there, and
// only if a format chunk has already given a nonzero block size.
TakeFile ReadTakeFile(const std::string& path) {
  TakeFile t;
  const std::string bytes = ReadWholeFile(path);
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return t;
  // Each byte passes through uint8_t first; where char is signed, a byte of 0x80 or more would
  // otherwise spread its sign over the upper bits.
  auto u16 = [&](size_t at) { return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8); };
  auto u32 = [&](size_t at) { return static_cast<uint32_t>(u16(at) | static_cast<uint32_t>(u16(at + 2)) << 16); };
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::string id = bytes.substr(at, 4);
    const uint32_t size = u32(at + 4);
    if (id == "fmt " && at + 8 + 16 <= bytes.size()) {
      t.format = u16(at + 8);
      t.channels = u16(at + 10);
      t.rate = u32(at + 12);
      t.blockAlign = u16(at + 20);
      t.bits = u16(at + 22);
    } else if (id == "data") {
      // A data size that reaches past the end of the file ends the read without ok, so a header
      // that disagrees with the file's length is noticed.
      if (at + 8 + size > bytes.size()) return t;
      t.data.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at + 8),
                    bytes.begin() + static_cast<std::ptrdiff_t>(at + 8 + size));
      t.ok = t.blockAlign != 0;
      return t;
    }
    // Chunks are padded to an even length: a 5-byte chunk moves on by 8 + 5 + 1 = 14.
    at += 8 + size + (size & 1);
  }
  return t;
}

void RecordingFixture::SetUp() {
  PlayFixture::SetUp();
  FakeRecordInput::Install();
  {
    std::lock_guard<std::mutex> hold(recording_fake::g_shownLock);
    recording_fake::g_shown.clear();
  }
  SetMessageAnswerHook(recording_fake::Answer);
  RecordBits = 16;
  FPRecording = 0;
  MonoInputs = 0;
  AudioIntro = 0;
  RecordRateIndex = DefaultRateIndex;
  InputSlotsInUse = 1;
  // Two inputs exist, but only slot 0 is assigned one; a test that records from more slots has to
  // set them up itself.
  AudioDevices.mmeInputCount = 2;
  AudioDevices.inputNameCount = 2;
  AudioDevices.DeviceIn[0] = 0;
  for (int d = 1; d < DeviceSlotCount; ++d) AudioDevices.DeviceIn[d] = NoDeviceIndex;
  SongSyncOption = 0;
  AutoCueOption = 0;
  RewindBufferCount = 0;
  ResetTakeSlots();
  for (auto& mode : InputModeTable) mode[0] = mode[1] = 0;
  for (int32_t& t : BackgroundThreshold) t = 0;
  RecordingWindowOpen = true;
  RecordingWindowClosing = false;
  // Default names go into the test's folder: it is the temporary folder while the test runs.
  for (int i = 0; i < 2; ++i) {
    const char* was = std::getenv(recording_fake::kTempVariables[i]);
    // The value is copied because the pointer from getenv may not survive the changes to the
    // environment below. An unset variable is kept as an empty string.
    recording_fake::g_savedTemp[i] = was ? was : "";
  }
#ifdef _WIN32
  const std::string folder = Folder();
  _putenv_s("TMP", folder.c_str());
  _putenv_s("TEMP", folder.c_str());
#else
  setenv("TMPDIR", folder_.path().c_str(), 1);
#endif
}

// Recording and monitoring end and the inputs are shut while the fake is still installed. The
// buffers are freed only after that, since the fake's queues hold plain pointers.
void RecordingFixture::TearDown() {
  RecordingWindowOpen = false;
  StopPlay(0);
  EndMonitoring();
  ShutRecordInputs();
  FreeInputBuffers();
  FreeRewindBuffers();
  RewindBufferCount = 0;
  SongSyncOption = 0;
  AutoCueOption = 0;
  MonoInputs = 0;
  AudioIntro = 0;
  InputSlotsInUse = 0;
  ResetTakeSlots();
  FakeRecordInput::Remove();
  SetMessageAnswerHook(nullptr);
#ifdef _WIN32
  // On Windows, setting an empty value removes the variable, so one that was unset before needs no
  // separate case here.
  _putenv_s("TMP", recording_fake::g_savedTemp[0].c_str());
  _putenv_s("TEMP", recording_fake::g_savedTemp[1].c_str());
#else
  if (recording_fake::g_savedTemp[0].empty()) unsetenv("TMPDIR");
  else setenv("TMPDIR", recording_fake::g_savedTemp[0].c_str(), 1);
#endif
  PlayFixture::TearDown();
}

std::string RecordingFixture::Folder() const {
#ifdef _WIN32
  return folder_.path() + "\\";
#else
  return folder_.path() + "/";
#endif
}

// Folder() ends in a separator, so the name can simply be appended.
std::string RecordingFixture::Path(const std::string& name) const { return Folder() + name; }

void RecordingFixture::NameTake(int device, int side, const std::string& name, bool fresh) {
  // A path too long for the slot is cut to TakeNameSize - 1 characters and stays terminated.
  std::snprintf(TakeSlots[device].name[side], TakeNameSize, "%s", Path(name).c_str());
  TakeSlots[device].fresh[side] = fresh ? 1 : 0;
}

// All devices receive the whole bar before the step runs, so the step finds them at the same point
// in time. There is one step per bar, so buffers that run out within a bar are not requeued by it
// until the bar has ended, and the excess is dropped.
void RecordingFixture::RecordBars(int bars, int64_t framesPerBar) {
  for (int b = 0; b < bars; ++b) {
    for (int d = 0; d < RecordDeviceCount(); ++d) FakeRecordInput::Deliver(d, framesPerBar);
    RecordStepIfRunning();
  }
}

// Returns a copy made under the lock, so the caller can go through it while further messages
// arrive.
std::vector<std::string> RecordingFixture::Shown() const {
  std::lock_guard<std::mutex> hold(recording_fake::g_shownLock);
  return recording_fake::g_shown;
}

}  // namespace corvina_test
