// What every effect kernel shares: the division of a mix buffer into chunks of one tick, the
// continuity test of a track's state slot, running sums over 256-entry rings and the abort test.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"

namespace effects {

// The stop of playback asks every kernel to give up its buffer.
inline bool AbortRequested() { return MixAbortRequested.load(std::memory_order_relaxed) != 0; }

// The playback rate, 44100 when none is set.
inline double Rate() {
  uint32_t r = GetPlaybackRate();
  return r ? static_cast<double>(r) : 44100.0;
}

// Chunks of spt = frames / ticks (+ extra) frames, one per tick from tickOffset on; when fewer than
// spt + spt / 4 frames are left they form the last chunk. visit(first, count, tick) returns false
// to stop. False when the chain was asked to abort (or visit stopped).
template <typename Visit>
bool ForEachChunk(int32_t frames, int ticks, int tickOffset, int extra, Visit visit) {
  if (frames <= 0) return true;
  if (ticks < 1) ticks = 1;
  int32_t spt = frames / ticks + extra;
  if (spt < 1) spt = 1;
  int lastTick = std::min(tickOffset + ticks - 1, EffectCurveTicks - 1);
  int tick = std::clamp(tickOffset, 0, EffectCurveTicks - 1);
  int32_t pos = 0;
  while (pos < frames) {
    if (AbortRequested()) return false;
    int32_t left = frames - pos;
    int32_t n = left < spt + spt / 4 ? left : spt;
    if (!visit(pos, n, tick)) return false;
    pos += n;
    if (tick < lastTick) ++tick;
  }
  return true;
}

// The slot of (track, device) when it continues the previous mix buffer, else null.
inline EffectStateSlot* ContinuousSlot(EffectStateSlot* slot, int32_t index) {
  return slot && slot->Index == index - 1 && slot->Index != EffectStateNone ? slot : nullptr;
}

// After a call: the slot remembers this buffer and the track that it holds state.
inline void MarkSlot(int16_t track, EffectStateSlot* slot, int32_t index) {
  if (!slot) return;
  slot->Index = index;
  if (track >= 0 && track < 999) EffectStateFlags[track] = 1;
}

// A curve value with -1 (none) counted as `none`.
inline float CurveValue(const float* curve, int tick, float none) {
  float v = curve ? curve[tick] : EffectCurveNone;
  return v == EffectCurveNone ? none : v;
}

// A split window of the band filters: frames at 44.1 kHz, scaled down below it (at least 1).
inline int ScaledWindow(int window, double rate) {
  if (rate >= 44100) return window;
  int w = static_cast<int>(window * rate / 44100);
  return std::clamp(w, 1, 255);
}

// A running sum over the last `window` values of one channel, in a ring of 256.
struct RunningSum {
  float ring[256];
  float sum;
};

}  // namespace effects
