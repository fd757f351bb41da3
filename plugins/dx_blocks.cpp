// The arithmetic of DirectX plug-in blocks (see dx_blocks.h).
#include "plugins/dx_blocks.h"

#include <cmath>
#include <cstring>

// Turns one mix buffer into the pieces a plug-in is fed and its output back into engine samples,
// keeping no state between calls. Sizes come from the split first, and the piece lengths are then
// read from that layout. Notes enter the caller's list as bar-relative ticks, and the count and
// the lookup compare them with a block's bar-absolute range. Feeding scales the engine's samples
// down; adding a synth or mixing an effect scales them up again and changes the engine buffer in
// place.
DxPieceLayout SplitDxBlock(int32_t frames, int buffersPerBar) {
  DxPieceLayout l{};
  if (frames < 0) frames = 0;
  if (buffersPerBar < 1) buffersPerBar = 1;
  l.frames = frames;
  // Because of the + 1 a chunk is never 0, and 12 chunks exceed an eighth of the block. With 1,000
  // frames and 1 buffer per bar: chunk 11, piece 132, 8 pieces, the last holding 76 frames.
  int64_t chunk = (static_cast<int64_t>(frames) / 96 + 1) * buffersPerBar;
  // A piece of 12 chunks must fit one buffer at any rate and tempo.
  if (chunk * 12 > DxMaxPieceFrames) chunk = DxMaxPieceFrames / 12;
  l.chunk = static_cast<int32_t>(chunk);
  l.piece = l.chunk * 12;
  // An exact multiple leaves an empty last piece: 96 frames in pieces of 24 give 5 pieces, the
  // fifth with 0 frames.
  l.pieces = frames / l.piece + 1;
  return l;
}

int32_t DxPieceFrames(const DxPieceLayout& l, int index) {
  if (index < 0 || index >= l.pieces) return 0;
  if (index < l.pieces - 1) return l.piece;
  return l.frames - l.piece * (l.pieces - 1);
}

double DxMsPerTick(double barFrames, double rate) {
  // The negated tests also turn away NaN. A bar of 88,200 frames at 44,100 a second gives 0.5 ms a
  // tick.
  if (!(barFrames > 0.0) || !(rate > 0.0)) return 0.0;
  return barFrames * 1000.0 / (rate * DxTicksPerBar);
}

int32_t DxTicksToMs(int32_t ticks, double msPerTick) {
  if (!(msPerTick > 0.0)) return 0;
  return static_cast<int32_t>(ticks * msPerTick);
}

int32_t DxMsToTicks(int32_t ms, double msPerTick) {
  if (!(msPerTick > 0.0)) return 0;
  const double t = ms / msPerTick;
  // Converting a double beyond the int32 range is undefined, so large results stop at the limits.
  if (t >= 2147483647.0) return 2147483647;
  if (t <= -2147483647.0) return -2147483647;
  return static_cast<int32_t>(t);
}

DxTickRange DxBlockTicks(int32_t position, int buffersPerBar) {
  if (buffersPerBar < 1) buffersPerBar = 1;
  if (position < 0) position = 0;
  DxTickRange r;
  r.start = static_cast<int32_t>(static_cast<int64_t>(position) * DxTicksPerBar / buffersPerBar);
  r.bar = position / buffersPerBar;
  // One tick before the next block's start, so rounding leaves neither gap nor overlap: at 3
  // buffers per bar, block 0 ends at 1332 and block 1 starts at 1333.
  r.end = static_cast<int32_t>((static_cast<int64_t>(position) + 1) * DxTicksPerBar / buffersPerBar - 1);
  return r;
}

bool AddDxEvent(DxEventList* list, int note, int velocity, int32_t timeMs, int32_t durationMs, double msPerTick) {
  if (!list || list->count < 0 || list->count >= DxEventCapacity) return false;
  DxMidiEvent& e = list->events[list->count];
  std::memset(&e, 0, sizeof e);
  e.time = DxMsToTicks(timeMs, msPerTick);
  e.kind = 0;
  e.note = static_cast<uint8_t>(note & 0x7F);
  e.velocity = static_cast<uint8_t>(velocity & 0x7F);
  e.releaseVelocity = 64;
  e.duration = DxMsToTicks(durationMs, msPerTick);
  ++list->count;
  return true;
}

namespace {

bool InRange(const DxMidiEvent& e, const DxTickRange& r) {
  // Summed in 64 bits because an event time may already sit at the int32 limit.
  const int64_t at = static_cast<int64_t>(r.bar) * DxTicksPerBar + e.time;
  return at >= r.start && at <= r.end;
}

}  // namespace

int32_t CountDxEvents(const DxEventList& list, const DxTickRange& range) {
  int32_t n = 0;
  for (int i = 0; i < list.count && i < DxEventCapacity; ++i)
    if (InRange(list.events[i], range)) ++n;
  return n;
}

bool GetDxEvent(const DxEventList& list, const DxTickRange& range, int32_t index, DxMidiEvent* out) {
  if (!out || index < 0) return false;
  for (int i = 0; i < list.count && i < DxEventCapacity; ++i) {
    if (!InRange(list.events[i], range)) continue;
    // Counts down over matching events only, so index follows list order, not time order.
    if (index-- > 0) continue;
    *out = list.events[i];
    out->time = range.bar * DxTicksPerBar + list.events[i].time + 10;
    return true;
  }
  return false;
}

void DxFeedStereo(const float* engine, float* out, int32_t frames) {
  for (int32_t i = 0; i < 2 * frames; ++i) out[i] = engine[i] * (1.0f / 32768.0f);
}

void DxFeedMono(const float* engine, float* out, int32_t frames) {
  for (int32_t i = 0; i < frames; ++i) out[i] = (engine[2 * i] + engine[2 * i + 1]) * (1.0f / 16384.0f);
}

namespace {

// y x 32,768 truncated toward zero, then halved toward zero, kept inside the float's whole range.
inline float HalvedWhole(float y) {
  float v = y * 32768.0f;
  // NaN and values outside int32 must go before the cast, which is undefined for them.
  if (!(v == v)) v = 0.0f;
  if (v > 2147483520.0f) v = 2147483520.0f;
  if (v < -2147483520.0f) v = -2147483520.0f;
  return static_cast<float>(static_cast<int32_t>(v) / 2);
}

}  // namespace

void DxAddSynth(const float* output, float* engine, int32_t frames, bool monoOutput, float leftGain, float rightGain) {
  for (int32_t i = 0; i < frames; ++i) {
    const float l = monoOutput ? output[i] * 16384.0f : HalvedWhole(output[2 * i]);
    const float r = monoOutput ? output[i] * 16384.0f : HalvedWhole(output[2 * i + 1]);
    engine[2 * i] += l * leftGain;
    engine[2 * i + 1] += r * rightGain;
  }
}

void DxMixWet(const float* output, float* engine, int32_t frames, bool monoOutput, float previousLevel, float level) {
  // A short chunk shortens the ramp, so the level is still reached by its last frame.
  const int32_t ramp = previousLevel != level ? (frames < 100 ? frames : 100) : 0;
  for (int32_t i = 0; i < frames; ++i) {
    // i + 1 makes the ramp's last frame land on level: from 0 to 100 over 100 frames, the first
    // gets 1 and the hundredth 100.
    const float v = i < ramp ? previousLevel + (level - previousLevel) * static_cast<float>(i + 1) / ramp : level;
    // At 127 nothing of the dry signal remains; at 0 it passes unchanged.
    const float dry = (127.0f - v) / 127.0f;
    if (monoOutput) {
      const float wet = output[i] * v * 128.0f;
      engine[2 * i] = wet + engine[2 * i] * dry;
      engine[2 * i + 1] = wet + engine[2 * i + 1] * dry;
    } else {
      engine[2 * i] = output[2 * i] * v * 256.0f + engine[2 * i] * dry;
      engine[2 * i + 1] = output[2 * i + 1] * v * 256.0f + engine[2 * i + 1] * dry;
    }
  }
}

// count is in single values, not frames; an empty output counts as silent.
bool DxOutputSilent(const float* output, size_t count) {
  for (size_t i = 0; i < count; ++i)
    if (std::fabs(output[i]) > 0.001f) return false;
  return true;
}
