/*
 * Backs the MIDI tests with an output device that only records, a clock the test can step by hand,
 * and helpers that build instruments, tracks and a small MIDI file. MidiFixture installs the
 * recording calls in SetUp, so whatever the output code sends lands in g_events, stamped with
 * MidiNow, and long messages also land in g_long. Tests drive output with TickMidiUntil, or with
 * the real threads once the test clock is off, then read the record back. The record, the clock
 * and the instrument table are globals, so SetUp and TearDown reset them around each test.
 */
#include "tests/midi/midi_fixture.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "base/app_state.h"
#include "engine/worker_threads.h"
#include "midi/midi_device.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "midi/sound_assignment.h"
#include "plugins/host_platform.h"

namespace corvina_test {

namespace {

constexpr size_t kCapacity = 1 << 18;
// Allocated in full up front, so Record can store an event from a sending thread without a lock or
// a reallocation.
std::vector<MidiEvent> g_events(kCapacity);
std::atomic<size_t> g_count{0};
std::atomic<int> g_devices{0};
std::atomic<int> g_opens{0};
std::atomic<int> g_closes{0};
std::atomic<int> g_refused{-1};
std::atomic<uint32_t> g_clock{0};

int Count() { return g_devices.load(); }
bool Name(int device, char* out, size_t size) {
  if (device < 0 || device >= g_devices.load()) return false;
  std::snprintf(out, size, "Recording Port %d", device + 1);
  return true;
}
// On refusal neither the handle nor the open count is touched; only the error text and a nonzero
// result go back.
int Open(int device, uintptr_t* handle, char* error, size_t size) {
  if (device < 0 || device >= g_devices.load() || device == g_refused.load()) {
    std::snprintf(error, size, "The device is busy.");
    return 4;
  }
  g_opens.fetch_add(1);
  *handle = static_cast<uintptr_t>(device) + 1;  // 0 is no handle
  return 0;
}
void Close(uintptr_t) { g_closes.fetch_add(1); }
// fetch_add gives each caller its own slot. The count rises before the slot is filled, so stop the
// sending threads before reading. Past kCapacity events are dropped while the count goes on
// rising, which is why Events clamps it.
void Record(uintptr_t handle, uint32_t message) {
  const size_t i = g_count.fetch_add(1);
  if (i < kCapacity) g_events[i] = MidiEvent{static_cast<int>(handle) - 1, message, MidiNow()};
}
std::mutex g_longLock;
std::vector<LongMidiEvent> g_long;
void Long(uintptr_t handle, const uint8_t* data, uint32_t length) {
  if (!length) return;
  // The first byte also goes into the short record, so a long message keeps its place among the
  // short ones.
  Record(handle, data[0]);
  std::lock_guard<std::mutex> hold(g_longLock);
  g_long.push_back(LongMidiEvent{static_cast<int>(handle) - 1, std::vector<uint8_t>(data, data + length), MidiNow()});
}
// Laid over the header memory the caller passes as void*, which must be large and aligned enough
// for it. Only the data pointer is kept, so the bytes must live until SendPrepared copies them.
struct TestLongHeader {
  const uint8_t* data;
  uint32_t length;
  int prepared;
};
bool PrepareLong(uintptr_t, void* header, const uint8_t* data, uint32_t length) {
  *static_cast<TestLongHeader*>(header) = TestLongHeader{data, length, 1};
  return true;
}
void SendPrepared(uintptr_t handle, void* header) {
  const auto* h = static_cast<const TestLongHeader*>(header);
  if (h->prepared) Long(handle, h->data, h->length);
}
// SendPrepared copies the bytes before it returns, so a message is never still pending.
bool LongDone(const void*) { return true; }
void UnprepareLong(uintptr_t, void* header) { static_cast<TestLongHeader*>(header)->prepared = 0; }
const MidiOutDeviceCalls kRecordingPort = {Count, Name, Open, Close, Record, Long, PrepareLong, SendPrepared, LongDone, UnprepareLong};

uint32_t TestClock() { return g_clock.load(); }

}  // namespace

void RecordingMidiPort::Install(int devices) {
  g_devices = devices;
  g_refused = -1;
  Clear();
  SetMidiOutDeviceCalls(&kRecordingPort);
  RefreshMidiOutDeviceNames();
}
void RecordingMidiPort::Remove() {
  SetMidiOutDeviceCalls(nullptr);
  g_devices = 0;
}
// Leaves the device count, the refused device and the clock as they are, so a test can clear in
// mid-run.
void RecordingMidiPort::Clear() {
  g_count = 0;
  {
    std::lock_guard<std::mutex> hold(g_longLock);
    g_long.clear();
  }
  g_opens = 0;
  g_closes = 0;
}
std::vector<MidiEvent> RecordingMidiPort::Events() {
  size_t n = g_count.load();
  if (n > kCapacity) n = kCapacity;
  return std::vector<MidiEvent>(g_events.begin(), g_events.begin() + static_cast<long>(n));
}
std::vector<MidiEvent> RecordingMidiPort::Events(int device, int low, int high) {
  std::vector<MidiEvent> out;
  for (const MidiEvent& e : Events())
    if (e.device == device && e.status() >= low && e.status() <= high) out.push_back(e);
  return out;
}
std::vector<LongMidiEvent> RecordingMidiPort::LongMessages() {
  std::lock_guard<std::mutex> hold(g_longLock);
  return g_long;
}
int RecordingMidiPort::Opens() { return g_opens.load(); }
int RecordingMidiPort::Closes() { return g_closes.load(); }
void RecordingMidiPort::RefuseDevice(int device) { g_refused = device; }

void UseMidiTestClock(bool on) { SetMidiClock(on ? TestClock : nullptr); }
void SetMidiTestClock(uint32_t ms) { g_clock = ms; }
uint32_t MidiTestClock() { return g_clock.load(); }
// Ticks at until as well: from 1000 to 1002 it runs three passes and leaves the clock at 1003. The
// signed difference keeps this right when the 32-bit clock wraps.
void TickMidiUntil(uint32_t until) {
  while (static_cast<int32_t>(g_clock.load() - until) <= 0) {
    MidiOutputTick();
    g_clock.fetch_add(1);
  }
}

void MidiFixture::SetUp() {
  PlayFixture::SetUp();
  std::memcpy(savedProgramFolder_, ProgramFolder, sizeof ProgramFolder);
  data_ = folder_.path() + PathSeparator;
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", data_.c_str());
  std::memset(MidiInstruments, 0, sizeof MidiInstruments);
  for (int i = 0; i < MidiInstrumentSlots; ++i) ClearMidiInstrument(i);
  std::memset(MidiDeviceStartOffsets, 0, sizeof MidiDeviceStartOffsets);
  UpdateXgInstrument();
  RefreshMidiInstrumentPorts();
  // Room for every track a test makes: references to records stay valid while it makes more.
  GrowTrackTable(40, false);
  RecordingMidiPort::Install(2);
  UseMidiTestClock(true);
  SetMidiTestClock(1000);
  SoundLoadQuestionState = 0;
  ImportSharedChannelFlag = 0;
}

void MidiFixture::TearDown() {
  // Must come before Remove, while the recording calls are still there to take the closes.
  CloseMidiOutputs(0);
  for (auto& t : WorkerThreads) t.lockDepth = 0;
  WorkerThreads[MidiThread].active = 0;
  RecordingMidiPort::Remove();
  UseMidiTestClock(false);
  std::memset(MidiInstruments, 0, sizeof MidiInstruments);
  UpdateXgInstrument();
  RefreshMidiInstrumentPorts();
  std::memset(MidiOutputDeviceNames, 0, sizeof MidiOutputDeviceNames);
  std::memcpy(ProgramFolder, savedProgramFolder_, sizeof ProgramFolder);
  PlayFixture::TearDown();
}

std::string MidiFixture::DataPath(const std::string& relative) const {
  std::string p = data_ + relative;
  for (char& c : p)
    if (c == '/' || c == '\\') c = PathSeparator;
  return p;
}

void MidiFixture::WriteSound(const std::string& relative, const std::string& line) const {
  std::string path = DataPath(relative);
  // Starts past the data folder and creates parents first: "a/b/c.mid" makes a, then a/b.
  for (size_t at = data_.size(); (at = path.find(PathSeparator, at)) != std::string::npos; ++at)
    CreateFolderIfMissing(path.substr(0, at).c_str());
  // A failed ASSERT returns from this helper only; the calling test goes on.
  ASSERT_TRUE(WriteWholeFile(path, line)) << path;
}

// The reference points into the global table. Fields the caller sets through it come after the two
// refreshes here.
MidiInstrument& MidiFixture::MakeInstrument(int i, const char* name, int device) {
  ClearMidiInstrument(i);
  MidiInstrument& r = MidiInstruments[i];
  std::snprintf(r.name, sizeof r.name, "%s", name);
  r.deviceIndex = static_cast<int16_t>(device);
  SetDefaultInstrumentEffects(i);
  UpdateXgInstrument();
  RefreshMidiInstrumentPorts();
  return r;
}

TrackRecord& MidiFixture::MakeMidiTrack(int t, const std::string& relative) {
  TrackRecord& r = MakeTrack(t, 1, DataPath(relative).c_str());
  r.MidiInstrument = -1;
  r.MidiPort = -1;
  r.MidiChannel = -1;
  r.Velocity = 64;
  r.Volume = 100;
  r.Steps = 32;
  r.NoteLengthInSteps = 1;
  r.OnePitch = 0;
  r.StepCut = 0;
  r.LengthInBars = 1;
  // Comes last, so the assignment sees the unset instrument, port and channel (-1) and the
  // defaults above.
  AssignMidiSoundToTrack(r.FileName, &r, t);
  return r;
}

std::string TempoChangeMidiFile() {
  std::vector<uint8_t> t;
  // Variable-length delta: 7-bit groups are collected lowest first and pushed in reverse, with the
  // high bit on all but the last byte. 200 becomes 0x81 0x48.
  auto delta = [&](uint32_t d) {
    uint8_t b[4];
    int n = 0;
    b[n++] = static_cast<uint8_t>(d & 0x7F);
    while (d >>= 7) b[n++] = static_cast<uint8_t>(0x80 | (d & 0x7F));
    while (n) t.push_back(b[--n]);
  };
  auto tempo = [&](uint32_t us) {
    t.insert(t.end(), {0xFF, 0x51, 0x03, static_cast<uint8_t>(us >> 16), static_cast<uint8_t>(us >> 8),
                       static_cast<uint8_t>(us)});
  };
  delta(0);
  tempo(500000);
  for (int beat = 0; beat < 16; ++beat) {
    if (beat == 8) {  // at the start of bar 3
      // The tempo event takes the 48 ticks and the note follows at delta 0, so the new tempo
      // applies exactly from beat 8, at 4,000 ms.
      delta(48);
      tempo(1000000);
      delta(0);
    } else {
      delta(beat == 0 ? 0 : 48);
    }
    t.insert(t.end(), {0x90, static_cast<uint8_t>(60 + beat), 100});
    delta(48);
    t.insert(t.end(), {0x80, static_cast<uint8_t>(60 + beat), 0});
  }
  t.insert(t.end(), {0x00, 0xFF, 0x2F, 0x00});
  // The explicit length 14 keeps the embedded zero bytes. Format 0, one track, 0x60 = 96 ticks per
  // beat, so 48 is half a beat.
  std::string f = std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14) + "MTrk";
  for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<char>(t.size() >> s));
  f.append(t.begin(), t.end());
  return f;
}

// Keys come in slot order, not time order, and repeats are kept.
std::vector<int> QueuedNoteOnKeys(int port) {
  std::vector<int> keys;
  MidiOutPort* ports = MidiOutPorts.load();
  if (!ports) return keys;
  const MidiOutPort& p = ports[port];
  for (int i = 0; i <= p.highestSlot.load() && i < MidiQueueSlotCount; ++i) {
    const MidiQueueSlot& s = p.queue[i];
    // Loaded once, so both tests below judge the same value even if the sending thread changes it
    // meanwhile.
    const uint32_t due = s.due.load();
    if (!due || due == MidiSlotSent || !s.messages) continue;
    // The sealed flag shares the word with the count and has to be masked off.
    const uint32_t count = s.count.load() & ~MidiSlotSealed;
    for (uint32_t m = 0; m < count && m < MidiSlotMessages; ++m) {
      const uint32_t message = s.messages[m];
      // Status is the low byte, then key, then velocity: 0x643C90 gives key 60. Velocity 0 is a
      // note-off and is left out.
      if ((message & 0xF0) == 0x90 && ((message >> 16) & 0x7F)) keys.push_back(static_cast<int>((message >> 8) & 0x7F));
    }
  }
  return keys;
}

}  // namespace corvina_test
