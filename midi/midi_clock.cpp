// The output tick of the "Midi" thread: MIDI clock at 96 per bar (24 per beat) following the
// tempo of each bar, MTC quarter frames, the XG SysEx queue and the due slots of each port's queue;
// and the time base that ties the ports to the heard output position.
#include <cmath>

#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/output_devices.h"
#include "engine/transport_timing.h"
#include "midi/midi_device.h"
#include "midi/midi_output.h"
#include "midi/xg_effects.h"

namespace {

// The rate factor of half-speed playback: engine frames count twice as long.
double RateFactor() { return GetOutputRateFactor(); }

int64_t TruncMs(double ms) { return static_cast<int64_t>(ms + 0.01); }

// The start and end frames of a song bar for the clock: the bars past the play order go on at
// the length of its last bar, so the clock keeps the last tempo however long it runs on.
void BarSpan(uint32_t bar, int64_t* s0, int64_t* s1) {
  const int b = static_cast<int>(bar);
  if (MapSongBar(b) >= 0) {
    *s0 = BarStartSample(b);
    *s1 = MapSongBar(b + 1) < 0 ? *s0 + SamplesPerBar(MapSongBar(b)) : BarStartSample(b + 1);
    return;
  }
  int last = b - 1;
  if (!LoopMapping.on && last >= PlayOrderSize) last = PlayOrderSize - 1;
  while (last >= 0 && MapSongBar(last) < 0) --last;
  const int64_t length = SamplesPerBar(last >= 0 ? MapSongBar(last) : 0);
  *s0 = (last >= 0 ? BarStartSample(last) : 0) + static_cast<int64_t>(b - (last >= 0 ? last : 0)) * length;
  *s1 = *s0 + length;
}

void SendClock(MidiOutPort& p, uint32_t elapsed) {
  if (!p.clockMode || elapsed < p.nextClockTime) return;
  if (p.nextClockTime == 0) {
    MidiOutDevices().shortMessage(p.device, 0xFA);
  } else {
    if (p.clockMode == 2) return;
    MidiOutDevices().shortMessage(p.device, 0xF8);
  }
  p.clockCount += 1;
  const uint32_t bar = p.clockCount / 96;
  const uint32_t k = p.clockCount % 96;
  int64_t s0 = 0, s1 = 0;
  BarSpan(bar, &s0, &s1);
  // The clock's place in frames is kept fractional: truncating it first would put every clock
  // that falls on a whole millisecond one millisecond early.
  const double frames = static_cast<double>(s0) + static_cast<double>(k) * static_cast<double>(s1 - s0) / 96.0;
  const double rate = static_cast<double>(GetPlaybackRate()) * RateFactor();
  int64_t next = rate > 0 ? TruncMs(frames * 1000.0 / rate) : 0;
  if (next < 1) next = 1;  // 0 would mean "Start not sent"
  p.nextClockTime = static_cast<uint32_t>(next);
}

void SendQuarterFrame(MidiOutPort& p, uint32_t elapsed) {
  if (!p.mtcMode || elapsed < p.nextQuarterFrameTime) return;
  static const int kFps[4] = {0, 24, 25, 30};
  static const int kRateBits[4] = {0, 0, 2, 6};
  const int fps = kFps[p.mtcMode & 3];
  if (!fps) return;
  const uint32_t q = p.quarterFrameCount;
  const int piece = static_cast<int>(q % 8);
  const int frame = static_cast<int>((q / 4) % static_cast<uint32_t>(fps));
  const int64_t t = TruncMs((static_cast<double>(q) - frame) * 250.0 / fps);
  const int64_t period = p.mtcPeriod;
  const int64_t T = period > 0 ? t % period : t;
  const int64_t seconds = T / 1000 + p.mtcStartSeconds;
  int nibble = 0;
  switch (piece) {
    case 0: nibble = frame % 16; break;
    case 1: nibble = frame / 16; break;
    case 2: nibble = static_cast<int>((seconds % 60) % 16); break;
    case 3: nibble = static_cast<int>((seconds % 60) / 16); break;
    case 4: nibble = static_cast<int>((seconds / 60 % 60) % 16); break;
    case 5: nibble = static_cast<int>((seconds / 60 % 60) / 16); break;
    case 6: nibble = static_cast<int>((seconds / 3600) % 16); break;
    default: nibble = static_cast<int>(((seconds / 3600) / 16) % 2) + kRateBits[p.mtcMode & 3]; break;
  }
  MidiOutDevices().shortMessage(p.device, 0xF1u | (static_cast<uint32_t>(piece * 16 + nibble) << 8));
  p.quarterFrameCount = q + 1;
  p.nextQuarterFrameTime = static_cast<uint32_t>(p.mtcPeriodBase + TruncMs(p.quarterFrameCount * 250.0 / fps));
  const int64_t limit = TruncMs(fps * static_cast<double>(period) * 0.004);
  if (static_cast<int64_t>(p.quarterFrameCount) > limit) {
    p.quarterFrameCount = 0;
    p.mtcPeriodBase += static_cast<int32_t>(period);
    p.nextQuarterFrameTime = static_cast<uint32_t>(p.mtcPeriodBase);
  }
}

// Finds the smallest due value of the port. A writer that queues meanwhile marks the port again,
// and then the mark stays for the next tick.
void RecomputeNextDue(MidiOutPort& p, int port) {
  uint32_t expected = MidiDueRecompute;
  if (!p.nextDue.compare_exchange_strong(expected, MidiNothingDue, std::memory_order_acq_rel))
    return;
  uint32_t best = MidiNothingDue;
  int16_t bestSlot = 0;
  const int highest = p.highestSlot.load();
  for (int i = 0; i <= highest && i < MidiQueueSlotCount; ++i) {
    const MidiQueueSlot& s = p.queue[i];
    const uint32_t due = s.due.load(std::memory_order_acquire);
    if (due == 0 || due >= best) continue;
    if ((s.count.load(std::memory_order_acquire) & ~MidiSlotSealed) == 0) continue;
    best = due;
    bestSlot = static_cast<int16_t>(i);
  }
  NextDueSlot[port] = bestSlot;
  expected = MidiNothingDue;
  p.nextDue.compare_exchange_strong(expected, best, std::memory_order_acq_rel);
}

// Sends one due slot: the count is sealed first, so a writer never adds to a slot whose messages
// are already on their way.
void SendSlot(MidiOutPort& p, int index) {
  MidiQueueSlot& s = p.queue[index];
  const uint32_t due = s.due.load(std::memory_order_acquire);
  if (due == 0 || due == MidiSlotSent) return;
  const uint32_t count = s.count.fetch_or(MidiSlotSealed, std::memory_order_acq_rel) & ~MidiSlotSealed;
  if (s.messages) {
    for (uint32_t m = 0; m < count && m < MidiSlotMessages; ++m) {
      const uint32_t message = __atomic_load_n(&s.messages[m], __ATOMIC_RELAXED);
      if (message) MidiOutDevices().shortMessage(p.device, message);
    }
  }
  s.due.store(MidiSlotSent, std::memory_order_release);
}

}  // namespace

void ComputeMtcStart(MidiOutPort& port) {
  const int first = PlayStartRow.load();
  const int last = PlayEndRow.load();
  int64_t range = 0, before = 0;
  for (int bar = first; bar <= last; ++bar) range += SamplesPerBar(bar);
  for (int bar = 0; bar < first; ++bar) before += SamplesPerBar(bar);
  const double rate = static_cast<double>(GetPlaybackRate());
  const int64_t P = rate > 0 ? TruncMs(static_cast<double>(range) * 1000.0 / rate) : 0;
  const int64_t S = rate > 0 ? TruncMs(static_cast<double>(before) * 1000.0 / rate) : 0;
  port.mtcPeriod = static_cast<int32_t>(P);
  if (S % 1000 == 0) {
    port.nextQuarterFrameTime = 0;
    port.mtcStartSeconds = static_cast<int32_t>(S / 1000);
  } else {
    port.nextQuarterFrameTime = static_cast<uint32_t>(1000 - S % 1000);
    port.mtcStartSeconds = static_cast<int32_t>(S / 1000 + 1);
  }
  port.mtcPeriodBase = static_cast<int32_t>(port.nextQuarterFrameTime);
  port.quarterFrameCount = 0;
}

namespace {

// The slots the tick has sent become free again; the highest slot in use comes down to what is.
void ReleaseSentSlots(MidiOutPort& o) {
  int highest = 0;
  const int top = o.highestSlot.load();
  for (int i = 0; i <= top && i < MidiQueueSlotCount; ++i) {
    MidiQueueSlot& s = o.queue[i];
    const uint32_t due = s.due.load(std::memory_order_acquire);
    if (due == MidiSlotSent) {
      s.count.store(0, std::memory_order_relaxed);
      s.due.store(0, std::memory_order_release);
    } else if (due != 0) {
      highest = i;
    }
  }
  // A writer may have raised it meanwhile; it only ever lowers to what is in use.
  int16_t current = o.highestSlot.load();
  if (current == top) o.highestSlot.compare_exchange_strong(current, static_cast<int16_t>(highest));
}

}  // namespace

void ResyncMidiPortTimes() {
  if (!MidiOutputsOpen.load()) return;
  MidiOutPort* ports = MidiOutPorts.load(std::memory_order_acquire);
  if (!ports) return;
  bool haveBase = false;
  uint32_t base = 0;
  // Until the engine has read the output's position it answers 0. Right after the outputs were
  // (re)started that is the truth; once the ports run it only means "not known yet", and taking
  // it would move every coming message late by the time since the start.
  const int64_t heard = GetInterpolatedOutputPosition();
  bool anchored = false;
  for (int p = 0; p < MidiOutPortCount; ++p)
    if (ports[p].open && MidiPortStartTimes[p].load() != 0) anchored = true;
  const bool keepBase = heard == 0 && anchored;
  for (int p = 0; p < MidiOutPortCount; ++p) {
    MidiOutPort& o = ports[p];
    if (!o.open) continue;
    if (!haveBase) {
      const double rateFactor = RateFactor();
      const int64_t position = static_cast<int64_t>(heard / rateFactor + 0.01);
      const uint32_t rate = GetPlaybackRate();
      const int64_t heardMs = rate ? TruncMs(static_cast<double>(position) * 1000.0 / rate) : 0;
      base = MidiNow() - static_cast<uint32_t>(heardMs);
      haveBase = true;
    }
    uint32_t start = base + static_cast<uint32_t>(MidiDeviceStartOffsets[p]);
    if (start == 0) start = 1;  // 0 is "not started"
    if (!keepBase || MidiPortStartTimes[p].load() == 0) MidiPortStartTimes[p].store(start, std::memory_order_release);
    ReleaseSentSlots(o);
  }
}

void ReleaseSentMidiSlots(int port) {
  if (!MidiOutputsOpen.load() || port < 0 || port >= MidiOutPortCount) return;
  MidiOutPort* ports = MidiOutPorts.load(std::memory_order_acquire);
  if (ports && ports[port].open) ReleaseSentSlots(ports[port]);
}

void MidiOutputTick() {
  if (!MidiOutputsOpen.load()) return;
  MidiOutPort* ports = MidiOutPorts.load(std::memory_order_acquire);
  if (!ports) return;
  bool haveNow = false;
  uint32_t now = 0;
  for (int port = 0; port < MidiOutPortCount; ++port) {
    MidiOutPort& p = ports[port];
    const uint32_t start = MidiPortStartTimes[port].load(std::memory_order_acquire);
    if (!p.open || start == 0) continue;
    if (p.nextDue.load(std::memory_order_acquire) == MidiDueRecompute) RecomputeNextDue(p, port);
    const uint32_t nextDue = p.nextDue.load(std::memory_order_acquire);
    const bool nothingQueued = nextDue == MidiDueRecompute || nextDue == MidiNothingDue;
    if (nothingQueued && !p.clockMode && !p.mtcMode && !XgEffectsInUse()) continue;
    if (!haveNow) {
      now = MidiNow();
      haveNow = true;
    }
    if (static_cast<int32_t>(now - start) < 0) continue;
    const uint32_t elapsed = now - start;
    SendClock(p, elapsed);
    SendQuarterFrame(p, elapsed);
    if (XgEffectsInUse()) SendNextXgSysEx(port, elapsed);
    // A slot's due value is its time + 1: it goes out once its time has come.
    if (!nothingQueued && elapsed + 1 >= nextDue) {
      SendSlot(p, NextDueSlot[port]);
      p.nextDue.store(MidiDueRecompute, std::memory_order_release);
    }
  }
}
