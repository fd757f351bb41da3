// XG effects as System Exclusive messages: the block an effect track addresses, the messages of
// the effect blocks and part sends byte by byte with the caches that keep repeated writes off
// the wire, and the ring of 256 timed SysEx slots that the "Midi" thread sends.
//
// The ring is filled on the "Mixer" thread (effect tracks) and the interface thread, and sent on
// the "Midi" thread: a slot's bytes and header are complete before its state becomes 1 (release),
// and the sender reads the state first (acquire).
#include "midi/xg_effects.h"

#include <chrono>
#include <cstring>
#include <initializer_list>
#include <thread>

#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/transport_timing.h"
#include "midi/midi_device.h"
#include "midi/midi_fields.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "midi/xg_types.h"
#include "samples/effect_curves.h"
#include "song/song_model.h"
#include "songview/track_grouping.h"

// Turns changes of effect types, parameters and part sends into XG messages and gets them to the
// device or into a MIDI file. WriteXgEffectBlock, SendXgPartEffectSend and ResetXgInsertionPart
// compare the request with XgState, build the bytes and pass them to SendXgSysEx. That sends a
// message with a negative time directly and blocks meanwhile; others go through QueueSysEx into
// SysExRing. From there SendNextXgSysEx sends by due time and ReleaseSentSysExHeaders frees the
// slot later, while TakeQueuedSysEx drains the ring by song position for the file writer. Emptying
// the ring drops messages that XgState already counts as written, so ResetXgState clears both.
SysExSlot SysExRing[SysExSlotCount];
// The indices wrap from 255 to 0 by themselves because the ring has exactly 256 slots; another
// slot count would need an explicit modulo.
std::atomic<uint8_t> SysExWriteIndex{0}, SysExReadIndex{0};
XgBlockState XgState;

static_assert(sizeof(SysExSlot::header) == MidiLongHeaderSize, "slot header");

namespace {

std::atomic<SysExPauseFn> g_pause{nullptr};
// When the last XG message went out (the MIDI clock's ms), for the spacing of the tick.
std::atomic<uint32_t> g_lastSent{0};
std::atomic<int> g_sentOnce{0};

}  // namespace

void PauseForSysEx(uint32_t ms) {
  SysExPauseFn pause = g_pause.load();
  if (pause) {
    pause(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

namespace {

uintptr_t DeviceOf(int port) {
  MidiOutPort* p = MidiPortRecord(port);
  return p && port < MidiOutPortCount ? p->device : 0;
}

int64_t TruncMs(double v) { return static_cast<int64_t>(v + 0.01); }

// The audio-input parts: one per audio output device in use, and the one after them.
int InputPartCount() {
  int n = OutputSlotsInUse + 1;
  if (n < 1) n = 1;
  if (n > 17) n = 17;
  return n;
}

void ClearSlot(SysExSlot& s) {
  s.state.store(0, std::memory_order_release);
  s.length = 0;
  s.songPosition = 0;
  s.dueTime = 0;
}

}  // namespace

void SetSysExPause(SysExPauseFn pause) { g_pause.store(pause); }

bool XgEffectsInUse() { return XgInstrumentIndex >= 0 && XgEffectsOn; }

int XgPort() {
  if (!XgEffectsInUse() || XgInstrumentIndex >= MidiInstrumentSlots) return -1;
  return MidiInstruments[XgInstrumentIndex].deviceIndex;
}

uint8_t XgChecksum(const uint8_t* bytes, int count) {
  unsigned sum = 0;
  for (int i = 0; i < count; ++i) sum += bytes[i];
  // The low seven bits of the sum and the checksum together come to zero: a sum of 0x7E gives
  // 0x02, and 0x7E + 0x02 = 0x80.
  return static_cast<uint8_t>((0x100 - (sum & 0xFF)) & 0x7F);
}

int GetXgEffectBlock(int16_t track) {
  if (!XgEffectsInUse() || !TrackTable || track < 0 || track >= SongHead.TrackCount) return -1;
  const TrackRecord& r = Track(track);
  if (r.Kind != TrackKindEffect) return -1;
  const int g = GetTrackGroupNumber(track);
  const int code = r.SubKind;
  if (g == 0) return -1;
  if (g < 0) return code == 91 ? 1 : code == 93 ? 0 : code == 94 ? 2 : -1;
  // Group numbers are one above the instrument index, so index 0 is group 1. The insertion blocks
  // 3 and 4 can be reached here alone; a track with a negative group number gets blocks 0 to 2.
  if (g == XgInstrumentIndex + 1) {
    switch (code) {
      case 64: return 1;
      case 65: return 0;
      case 66: return 2;
      case 67: return 3;
      case 68: return 4;
      default: return -1;
    }
  }
  return -1;
}

// ---- The ring ----------------------------------------------------------------------------------

int QueueSysEx(int32_t time, const uint8_t* message, int length, int port) {
  if (!message || length <= 0 || length > SysExMessageSize) return -1;
  const uint8_t w = SysExWriteIndex.load(std::memory_order_relaxed);
  const SysExSlot& before = SysExRing[static_cast<uint8_t>(w - 1)];
  // A message at the same position as the one queued just before moves one tick later: two at 768
  // become 768 and 769. Position 0 is left alone because it means due at once.
  if (time > 0 && before.state.load(std::memory_order_acquire) != 0 && before.songPosition == time) ++time;
  SysExSlot& s = SysExRing[w];
  const int state = s.state.load(std::memory_order_acquire);
  if (state != 0) return state;
  s.songPosition = time;
  if (MidiFileExportRunning() || port == MidiWriterPort) {
    s.dueTime = time;
  } else {
    const uint32_t rate = GetPlaybackRate();
    const int bar = time / 384;
    if (rate) {
      const double frames = static_cast<double>(SamplesPerBar(MapSongBar(bar)));
      // Bar start and offset within the bar are truncated to ms separately. At 48000 Hz with 96000
      // samples per bar, a bar starting at sample 96000 and tick 96 give 2000 + 500 = 2500 ms.
      s.dueTime = static_cast<int32_t>(TruncMs(static_cast<double>(BarStartSample(bar)) * 1000.0 / rate) +
                                       TruncMs(frames * (time - bar * 384) * 1000.0 / (static_cast<double>(rate) * 384)));
    } else {
      s.dueTime = 0;
    }
  }
  std::memcpy(s.message, message, static_cast<size_t>(length));
  s.length = static_cast<uint8_t>(length);
  s.port = static_cast<int16_t>(port);
  // The header is given the slot's copy of the message, since callers build theirs in local arrays
  // that are gone when the sender runs. Ports outside the device range get no header.
  if (port >= 0 && port < MidiOutPortCount && !PrepareMidiLong(DeviceOf(port), s.header, s.message, s.length)) {
    ClearSlot(s);
    return 0;
  }
  s.state.store(1, std::memory_order_release);
  SysExWriteIndex.store(static_cast<uint8_t>(w + 1), std::memory_order_release);
  return 0;
}

void SendXgSysEx(int port, const uint8_t* message, int length, int32_t time) {
  if (port < 0 || !message || length <= 0) return;
  if (time >= 0) {
    QueueSysEx(time, message, length, MidiFileExportRunning() ? MidiWriterPort : port);
    return;
  }
  const uintptr_t device = DeviceOf(port);
  if (!device) return;
  // The header lives on this stack frame, so the function has to wait and unprepare it before it
  // returns.
  alignas(8) uint8_t header[MidiLongHeaderSize];
  if (!PrepareMidiLong(device, header, message, static_cast<uint32_t>(length))) return;
  SendMidiLong(device, header);
  // The device takes the next message no sooner than 20 ms later.
  for (uint32_t waited = 0; waited < SysExSpacingMs && !MidiLongDone(header); ++waited) PauseForSysEx(1);
  PauseForSysEx(SysExSpacingMs / 2);
  UnprepareMidiLong(device, header);
}

// Sends the run of position 0 slots at the front of the ring, waiting after each one, and stops at
// the first slot that is free, sent or tied to a song position. If the port has no device the
// slots are freed unsent.
void SendDueSysEx() {
  const int xgPort = XgPort();
  if (xgPort < 0) return;
  for (;;) {
    const uint8_t r = SysExReadIndex.load(std::memory_order_relaxed);
    SysExSlot& s = SysExRing[r];
    if (s.state.load(std::memory_order_acquire) != 1 || s.songPosition != 0) return;
    const uintptr_t device = DeviceOf(xgPort);
    if (device) {
      SendMidiLong(device, s.header);
      for (uint32_t waited = 0; waited < SysExSpacingMs && !MidiLongDone(s.header); ++waited) PauseForSysEx(1);
      PauseForSysEx(SysExSpacingMs / 2);
      UnprepareMidiLong(device, s.header);
    }
    ClearSlot(s);
    SysExReadIndex.store(static_cast<uint8_t>(r + 1), std::memory_order_release);
  }
}

void SendNextXgSysEx(int port, uint32_t elapsed) {
  // The earliest due slot goes first: a block written 8 ticks early is queued after the part
  // sends of its tick, and must not wait for them.
  const uint8_t r = SysExReadIndex.load(std::memory_order_relaxed);
  const uint8_t w = SysExWriteIndex.load(std::memory_order_acquire);
  int best = -1;
  // The 8-bit counter follows the wrap of the ring: from 254 to 2 it visits 254, 255, 0 and 1.
  for (uint8_t i = r; i != w; ++i) {
    const SysExSlot& s = SysExRing[i];
    if (s.state.load(std::memory_order_acquire) != 1 || s.port != port) continue;
    if (best < 0 || s.dueTime < SysExRing[best].dueTime) best = i;
  }
  if (best < 0 || static_cast<int64_t>(elapsed) < SysExRing[best].dueTime) return;
  const uint32_t now = MidiNow();
  // The unsigned difference stays right when the ms clock wraps. A message held back here remains
  // queued for a later tick.
  if (g_sentOnce.load() && now - g_lastSent.load() < SysExSpacingMs) return;
  SysExSlot& s = SysExRing[best];
  SendMidiLong(DeviceOf(port), s.header);
  g_lastSent.store(now);
  g_sentOnce.store(1);
  // State 2 keeps the slot occupied while the device may still read it; ReleaseSentSysExHeaders
  // makes it free.
  s.state.store(2, std::memory_order_release);
  // The read index passes the slots that went out.
  uint8_t next = r;
  while (next != w && SysExRing[next].state.load(std::memory_order_acquire) != 1) ++next;
  // Slots can go out of ring order. If slot 6 is sent while 5 still waits, the index stays at 5;
  // once 5 has gone too, it moves past both.
  SysExReadIndex.store(next, std::memory_order_release);
}

void ReleaseSentSysExHeaders() {
  // Searches the whole ring and not the span between the indices, because the read index has
  // already passed sent slots.
  for (SysExSlot& s : SysExRing) {
    if (s.state.load(std::memory_order_acquire) != 2 || !MidiLongDone(s.header)) continue;
    UnprepareMidiLong(DeviceOf(s.port), s.header);
    ClearSlot(s);
  }
}

bool TakeQueuedSysEx(int32_t before, int32_t* position, uint8_t* message, int* length) {
  // The earliest queued position first (ring order among equal ones): a block written 8 ticks
  // early after the part sends of the same tick still comes first in the file.
  const uint8_t r = SysExReadIndex.load(std::memory_order_relaxed);
  const uint8_t w = SysExWriteIndex.load(std::memory_order_acquire);
  int best = -1;
  for (uint8_t i = r; i != w; ++i) {
    const SysExSlot& s = SysExRing[i];
    if (s.state.load(std::memory_order_acquire) != 1 || s.songPosition >= before) continue;
    if (best < 0 || s.songPosition < SysExRing[best].songPosition) best = i;
  }
  if (best < 0) return false;
  SysExSlot& s = SysExRing[best];
  if (position) *position = s.songPosition;
  if (message) std::memcpy(message, s.message, s.length);
  if (length) *length = s.length;
  ClearSlot(s);
  uint8_t next = r;
  while (next != w && SysExRing[next].state.load(std::memory_order_acquire) == 0) ++next;
  SysExReadIndex.store(next, std::memory_order_release);
  return true;
}

// ---- The XG state --------------------------------------------------------------------------------

namespace {

void ResetCaches() {
  for (int b = 0; b < XgEffectBlockCount; ++b) {
    // WriteXgEffectBlock compares an index of 0 or more, so -1 makes the next write of the block
    // count as a change of type and send it whole.
    XgState.type[b] = -1;
    for (int16_t& v : XgState.values[b]) v = -2;
  }
  XgState.insertionPart[0] = XgState.insertionPart[1] = -1;
  for (auto& part : XgState.sendLevel)
    for (int16_t& level : part) level = -1;
}

// Unprepares the headers of queued and sent slots before the slots are cleared, as the state is
// what tells that a header is in use. It must not run alongside the sender, because both indices
// go back to 0.
void EmptyRing() {
  for (SysExSlot& s : SysExRing) {
    if (s.state.load(std::memory_order_acquire) != 0 && s.port >= 0 && s.port < MidiOutPortCount)
      UnprepareMidiLong(DeviceOf(s.port), s.header);
    ClearSlot(s);
  }
  SysExWriteIndex.store(0);
  SysExReadIndex.store(0);
  g_sentOnce.store(0);
}

}  // namespace

void ResetXgState() {
  if (!XgEffectsInUse()) return;
  EmptyRing();
  ResetCaches();
}

void SendXgPartAssignments() {
  if (!XgEffectsInUse()) return;
  for (int part = 0; part < InputPartCount(); ++part)
    for (int block = 0; block < 3; ++block) SendXgPartEffectSend(block, 0, -1, part);
  ResetXgInsertionPart(0, -1, -1, -1);
  ResetXgInsertionPart(1, -1, -1, -1);
}

void ReleaseXgSysEx() {
  if (!XgEffectsInUse()) return;
  // The sends are immediate and EmptyRing needs the devices to unprepare headers, so the ports
  // must still be open here.
  SendXgPartAssignments();
  EmptyRing();
}

void ResetXgEffectCaches() { ResetCaches(); }

void SendXgPartEffectSend(int block, int level, int32_t time, int part) {
  if (!XgEffectsInUse() || !XgAdEffectsOn || block < 0 || block > 2) return;
  if (part < 0 || part >= InputPartCount() || part >= 17) return;
  if (XgState.sendLevel[part][block] == level) return;
  const int devices = InputPartCount() - 1;
  const uint8_t address = static_cast<uint8_t>(0x12 + block);
  const uint8_t first = static_cast<uint8_t>(part == devices ? 0 : 2 * (part + 1));
  // With two devices, part 0 addresses 2 and 3, part 1 addresses 4 and 5, and the last part 0 and
  // 7.
  const uint8_t second = static_cast<uint8_t>(2 * part + 3);
  for (uint8_t mm : {first, second}) {
    const uint8_t m[] = {0xF0, 0x43, 0x10, 0x4C, 0x10, mm, address, static_cast<uint8_t>(level & 0x7F), 0xF7};
    SendXgSysEx(XgPort(), m, sizeof m, time);
  }
  XgState.sendLevel[part][block] = static_cast<int16_t>(level);
}

void ResetXgInsertionPart(int insertion, int channel, int port, int32_t time) {
  if (!XgEffectsInUse() || insertion < 0 || insertion > 1) return;
  if (XgState.type[3 + insertion] < 0) return;
  // Parts count 16 per port from the XG port: channel 3 on the port after it is 19. A channel of
  // -1 skips this ownership test.
  if (channel >= 0 && XgState.insertionPart[insertion] != (port - XgPort()) * 16 + channel) return;
  // 0x0C is the place of the part byte in the block's dump: after two type bytes and ten values.
  const uint8_t m[] = {0xF0, 0x43, 0x10, 0x4C, 0x03, static_cast<uint8_t>(insertion), 0x0C, 0x7F, 0xF7};
  SendXgSysEx(XgPort(), m, sizeof m, time);
  // With no type recorded, the next write sends the whole block with its part again.
  XgState.type[3 + insertion] = -1;
  XgState.insertionPart[insertion] = -1;
}

namespace {

// One XG bulk dump: F0 43 00 4C, the data count (two 7-bit bytes), the data (beginning with the
// three address bytes), the checksum and F7.
struct BulkDump {
  uint8_t bytes[SysExMessageSize];
  int n = 0;
  void Begin(uint8_t a1, uint8_t a2, uint8_t a3) {
    const uint8_t head[] = {0xF0, 0x43, 0x00, 0x4C, 0x00, 0x00, a1, a2, a3};
    std::memcpy(bytes, head, sizeof head);
    n = sizeof head;
  }
  void Put(int b) {
    // Leaves two bytes for the checksum and F7. The longest dump, the variation block's, takes 44
    // of the 50 bytes.
    if (n < SysExMessageSize - 2) bytes[n++] = static_cast<uint8_t>(b & 0x7F);
  }
  void Put2(int v) {
    // High seven bits first: 5000 becomes 39 and 8 (39 x 128 + 8).
    Put(v >> 7);
    Put(v);
  }
  // The data count is what was put after the count bytes, less the three address bytes: the
  // XG data count counts the parameters only.
  int Finish() {
    const int count = n - 9;
    bytes[4] = static_cast<uint8_t>((count >> 7) & 0x7F);
    bytes[5] = static_cast<uint8_t>(count & 0x7F);
    bytes[n] = XgChecksum(bytes + 4, n - 4);
    bytes[n + 1] = 0xF7;
    return n + 2;
  }
};

}  // namespace

void WriteXgEffectBlock(int block, int typeIndex, int32_t time, int16_t track, const int16_t* given) {
  if (!XgEffectsInUse() || block < 0 || block >= XgEffectBlockCount) return;
  const bool haveTrack = TrackTable && track >= 0 && track < SongHead.TrackCount;
  int16_t v[XgEffectParameterCount];
  for (int k = 0; k < XgEffectParameterCount; ++k) {
    int value = given && given[k] != -1 ? given[k] : -1;
    if (value == -1 && haveTrack) value = Track(track).XgEffectValues[k];
    v[k] = static_cast<int16_t>(value == -1 ? 0 : value);
  }
  // Writes go 8 ticks early. Times up to 8 stay as they are, so the shift cannot turn a tick into
  // 0 (at once) or a negative time (blocking): 9 becomes 1, 8 stays 8.
  if (time > 8) time -= 8;
  if (typeIndex < 1 || typeIndex >= XgEffectTypeCount) return;
  const int m = typeIndex - 1;
  const bool typeChanged = XgState.type[block] != m;
  int changed = 0, changedIndex = -1;
  bool low = typeChanged, high = typeChanged;
  for (int k = 0; k < XgEffectParameterCount; ++k) {
    if (v[k] == XgState.values[block][k]) continue;
    ++changed;
    changedIndex = k;
    (k < 10 ? low : high) = true;
  }
  if (!typeChanged && changed == 0) return;
  const int port = XgPort();
  const XgEffectTypeName& type = XgEffectTypeNames[typeIndex];

  if (!typeChanged && changed == 1 && block <= 2) {
    const int k = changedIndex;
    uint8_t msg[10] = {0xF0, 0x43, 0x10, 0x4C, 0x02, 0x01};
    int n = 6;
    const int value = v[k];
    if (block == 0) {
      // The address matches the dump layout: two type bytes at 0x20, ten values from 0x22, and
      // value 11 (k = 10) at 0x30.
      msg[n++] = static_cast<uint8_t>(k < 10 ? 0x22 + k : 0x26 + k);
    } else if (block == 1) {
      msg[n++] = static_cast<uint8_t>(k < 10 ? 0x02 + k : 0x06 + k);
    } else {
      // The first ten values take two bytes each here, hence the step of 2: k = 9 is at 0x54.
      msg[n++] = static_cast<uint8_t>(k < 10 ? 0x42 + 2 * k : 0x66 + k);
      if (k < 10) msg[n++] = static_cast<uint8_t>((value >> 7) & 0x7F);
    }
    msg[n++] = static_cast<uint8_t>(value & 0x7F);
    msg[n++] = 0xF7;
    SendXgSysEx(port, msg, n, time);
  } else {
    BulkDump d;
    if (block == 0 && low) {
      d.Begin(0x02, 0x01, 0x20);
      d.Put(type.msb);
      d.Put(type.lsb);
      for (int k = 0; k < 10; ++k) d.Put(v[k]);
      for (int b : {0x40, 0x40, 0x00}) d.Put(b);
      SendXgSysEx(port, d.bytes, d.Finish(), time);
    } else if (block == 1 && low) {
      d.Begin(0x02, 0x01, 0x00);
      d.Put(type.msb);
      d.Put(type.lsb);
      for (int k = 0; k < 10; ++k) d.Put(v[k]);
      for (int b : {0x40, 0x40}) d.Put(b);
      SendXgSysEx(port, d.bytes, d.Finish(), time);
    } else if (block == 2 && low) {
      d.Begin(0x02, 0x01, 0x40);
      d.Put(type.msb);
      d.Put(type.lsb);
      for (int k = 0; k < 10; ++k) d.Put2(v[k]);
      for (int b : {0x40, 0x40, 0x00, 0x00, 0x01, 0x7F, 0x40, 0x40, 0x40, 0x40, 0x40}) d.Put(b);
      SendXgSysEx(port, d.bytes, d.Finish(), time);
    } else if (block >= 3) {
      // An insertion effect serves the part of the MIDI track that owns the effect track.
      const int16_t owner = haveTrack ? FindOwnerTrack(track) : -1;
      // Leaves before the caches are updated, so the same write is tried again on the next call.
      if (owner < 0 || !IsMidiTrack(owner)) return;
      const TrackRecord& o = Track(owner);
      const int part = (midi_fields::Port(o) - port) * 16 + midi_fields::Channel(o);
      const int n = block - 3;
      XgState.insertionPart[n] = static_cast<int16_t>(part);
      if (low) {
        d.Begin(0x03, static_cast<uint8_t>(n), 0x00);
        d.Put(type.msb);
        d.Put(type.lsb);
        for (int k = 0; k < 10; ++k) d.Put(v[k]);
        d.Put(part);
        for (int b : {0x00, 0x00, 0x00}) d.Put(b);
        d.Put(n == 0 ? 0x7F : 0x00);
        d.Put(n == 0 ? 0x00 : 0x7F);
        SendXgSysEx(port, d.bytes, d.Finish(), time);
        // The first dump carries just the low seven bits of each value; this one repeats the ten
        // with both halves, as delay times go above 127.
        d.Begin(0x03, static_cast<uint8_t>(n), 0x30);
        for (int k = 0; k < 10; ++k) d.Put2(v[k]);
        SendXgSysEx(port, d.bytes, d.Finish(), time);
      }
    }
    if (high) {
      static const uint8_t kHigh[XgEffectBlockCount][3] = {
          {0x02, 0x01, 0x30}, {0x02, 0x01, 0x10}, {0x02, 0x01, 0x70}, {0x03, 0x00, 0x20}, {0x03, 0x01, 0x20}};
      d.Begin(kHigh[block][0], kHigh[block][1], kHigh[block][2]);
      for (int k = 10; k < 16; ++k) d.Put(v[k]);
      SendXgSysEx(port, d.bytes, d.Finish(), time);
    }
  }
  for (int k = 0; k < XgEffectParameterCount; ++k) XgState.values[block][k] = v[k];
  XgState.type[block] = static_cast<int16_t>(m);
}

void WriteXgEffectBlock(int block, int type, int32_t tick, const int16_t* values) {
  // Track -1 leaves an insertion block without an owner, so blocks 3 and 4 send nothing through
  // this overload.
  WriteXgEffectBlock(block, type, tick, -1, values);
}
