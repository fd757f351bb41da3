// The time-based kernels: "Echo" and "Reverb" (one kernel), "Flanger", "Modulator", "Reverse" and
// "Pitch Shift". Delay lines read the output already written in place, with the track's history
// (the last output frames of the previous buffer) standing before the buffer.
#include <cmath>
#include <cstring>
#include <mutex>

#include "base/heaps.h"
#include "song/song_model.h"
#include "engine/bar_mapping.h"
#include "samples/effect_chain.h"
#include "samples/effect_kernel_util.h"
#include "samples/effect_kernels.h"
#include "samples/timestretch.h"

using namespace effects;

float ModulatorTable[ModulatorTableSize];

namespace {

bool ValidTrack(int track) { return track >= 0 && track < SongHead.TrackCount && track < MaxTrackCount; }

std::once_flag modulatorOnce;

// The modulator's phase runs over two periods of the table and wraps there.
constexpr double ModulatorPeriod = 6280;

// The slot's history of `samples` values, kept when it has that size; otherwise a fresh silent
// one (after a change of the delay or the tempo). Null when memory is refused or there is no slot.
float* SlotHistory(EffectStateSlot* slot, int32_t samples, bool* fresh) {
  *fresh = false;
  if (!slot || samples <= 0) return nullptr;
  if (slot->History && slot->HistorySize == samples) return slot->History;
  HeapFreeNull(GeneralHeap, &slot->History);
  slot->HistorySize = 0;
  slot->History = static_cast<float*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(samples) * sizeof(float)));
  if (slot->History) slot->HistorySize = samples;
  *fresh = true;
  return slot->History;
}

// After a buffer: the history takes the last `keep` frames of history + buffer.
void ShiftHistory(float* history, int32_t keep, const float* buffer, int32_t frames) {
  if (!history || keep <= 0) return;
  if (frames >= keep) {
    std::memcpy(history, buffer + 2 * static_cast<size_t>(frames - keep), sizeof(float) * 2 * keep);
  } else {
    std::memmove(history, history + 2 * frames, sizeof(float) * 2 * (keep - frames));
    std::memcpy(history + 2 * (keep - frames), buffer, sizeof(float) * 2 * frames);
  }
}

// One value of the stream "history, then the buffer being written": frame f of the buffer, k
// frames back.
struct DelayStream {
  const float* history;  // hist frames, or null (silence)
  int32_t hist;
  const float* buffer;
  float At(int32_t frame, int c) const {
    if (frame >= 0) return buffer[2 * frame + c];
    if (!history || frame < -hist) return 0;
    return history[2 * (hist + frame) + c];
  }
};

int SegmentTicks(int16_t track) {
  int seg = ValidTrack(track) ? Track(track).Delay : 0;
  if (seg <= 0 || seg > 128) return EffectCurveTicks;
  return seg * 3;
}

double Semitones(float v, int range) {
  if (v == EffectCurveNone || v == 64) return 0;
  return v < 64 ? (v - 64) * range / 64 : (v - 63) * range / 64;
}

}  // namespace

void BuildModulatorTable() {
  std::call_once(modulatorOnce, [] {
    for (int i = 0; i < ModulatorTableSize; ++i)
      ModulatorTable[i] = static_cast<float>(0.5 * (1 - std::cos(0.002 * i)));
  });
}

// ---- Echo and Reverb ------------------------------------------------------------------------

bool ApplyDelayEffect(int16_t track, float* buffer, const float* curve, int32_t index, int echo,
                      int32_t frames, int ticks, int tickOffset, int device) {
  if (!buffer || frames <= 0 || !ValidTrack(track)) return true;
  const TrackRecord& r = Track(track);
  double rate = Rate();
  int64_t raw;
  if (echo && r.TrackParameter == 0) {
    int steps = StepsPerBar(track);
    raw = SamplesPerBar(0) * 2 * std::max<int>(0, r.Delay) / (std::max(1, steps) * 4);
  } else {
    raw = static_cast<int64_t>(rate * 2 * std::clamp<int>(r.TimingOffset, 0, echo ? MaxEchoDelayMs : MaxReverbDelayMs) / 1000);
  }
  // At most ten seconds of delay (the longest time the header accepts), whatever a damaged
  // song's bar-locked setting says.
  int32_t D = static_cast<int32_t>(std::min<int64_t>(raw / 2, static_cast<int64_t>(rate * 10)));
  EffectStateSlot* slot = GetEffectStateSlot(track, device);
  if (D < 1) {
    MarkSlot(track, slot, index);
    return true;
  }
  const int32_t a = 2 * D / 3, b = 2 * D / 5, c = 2 * D / 7;
  bool fresh = false;
  bool had = slot && slot->History && slot->HistorySize == 2 * D;
  float* history = had ? slot->History : nullptr;
  DelayStream y{history, D, buffer};
  float previous = had ? slot->Value : 0;
  bool firstChunk = true;
  bool ok = ForEachChunk(frames, ticks, tickOffset, 0, [&](int32_t first, int32_t n, int tick) {
    float v = CurveValue(curve, tick, 0);
    float g = echo ? v / 160 : v / 640;
    if (firstChunk && !had) previous = 0;
    firstChunk = false;
    int32_t ramp = g != previous ? std::min<int32_t>(n, 100) : 0;
    for (int32_t i = 0; i < n; ++i) {
      int32_t f = first + i;
      float gain = i < ramp ? (previous * (ramp - 1 - i) + g * (i + 1)) / ramp : g;
      if (gain == 0) continue;
      for (int ch = 0; ch < 2; ++ch) {
        float delayed;
        if (echo)
          delayed = y.At(f - D, ch);
        else
          delayed = y.At(f - c, ch) / 4 + (y.At(f - D, ch) + y.At(f - a, ch) + y.At(f - b, ch)) / 2;
        buffer[2 * f + ch] += delayed * gain;
      }
    }
    previous = g;
    return true;
  });
  if (!ok) return false;
  history = SlotHistory(slot, 2 * D, &fresh);
  if (history) {
    ShiftHistory(history, D, buffer, frames);
    slot->Value = previous;
  }
  MarkSlot(track, slot, index);
  return true;
}

// ---- Flanger --------------------------------------------------------------------------------

bool ApplyFlanger(int16_t track, float* buffer, const float* curve, const float* mixCurve,
                  int32_t index, int32_t frames, int ticks, int tickOffset, int device) {
  if (!buffer || frames <= 0 || !ValidTrack(track)) return true;
  double rate = Rate();
  int32_t B = static_cast<int32_t>(rate * std::clamp<int>(Track(track).TimingOffset, 0, 999) * 20 / 128000);
  EffectStateSlot* slot = GetEffectStateSlot(track, device);
  if (B < 1) {
    MarkSlot(track, slot, index);
    return true;
  }
  const int32_t keep = B + B / 2;  // frames of history: the longest delay
  EffectStateSlot* previous = ContinuousSlot(slot, index);
  bool fresh = false;
  float* history = nullptr;
  int32_t lastDelay = 0;  // frames
  if (previous && slot->History && slot->HistorySize == 2 * keep) {
    history = slot->History;
    lastDelay = slot->Integer / 2;
  } else if (slot) {
    HeapFreeNull(GeneralHeap, &slot->History);  // a broken run starts afresh
    slot->HistorySize = 0;
  }
  DelayStream y{history, keep, buffer};
  const int32_t spt = std::max<int32_t>(1, frames / std::max(1, ticks));
  bool lastOn = lastDelay > 0;
  bool ok = ForEachChunk(frames, ticks, tickOffset, 0, [&](int32_t first, int32_t n, int tick) {
    float fv = curve ? curve[tick] : EffectCurveNone;
    int v = fv == EffectCurveNone ? -1 : static_cast<int>(fv);
    float m = CurveValue(mixCurve, tick, 0);
    bool on = v >= 0;
    int32_t delay = 0;
    if (on) {
      delay = B + ((64 - v) * B) / 128;
      delay = std::clamp<int32_t>(delay, 0, std::min(spt, keep));
    }
    const float feedback = m / 200;
    int32_t ramp = 0;
    bool fadeOut = false, fadeIn = false;
    if (delay != lastDelay || on != lastOn) {
      ramp = std::min<int32_t>(n, 500);
      fadeOut = !on && lastOn;
      fadeIn = on && !lastOn;
    }
    for (int32_t i = 0; i < n; ++i) {
      int32_t f = first + i;
      float gain = 1;
      int32_t d = delay;
      bool active = on;
      if (i < ramp) {
        if (fadeOut) {
          gain = 1 - static_cast<float>(i + 1) / ramp;
          d = lastDelay;
          active = true;
        } else if (fadeIn) {
          gain = static_cast<float>(i + 1) / ramp;
        }
      }
      if (!active || d <= 0 || gain == 0) continue;
      for (int ch = 0; ch < 2; ++ch) buffer[2 * f + ch] += y.At(f - d, ch) * gain * feedback;
    }
    lastDelay = delay;
    lastOn = on;
    return true;
  });
  if (!ok) return false;
  history = SlotHistory(slot, 2 * keep, &fresh);
  if (history) {
    ShiftHistory(history, keep, buffer, frames);
    slot->Integer = lastDelay * 2;
  }
  MarkSlot(track, slot, index);
  return true;
}

// ---- Modulator ------------------------------------------------------------------------------

bool ApplyModulator(int16_t track, float* buffer, const float* curve, const float* mixCurve,
                    int32_t index, int32_t frames, int ticks, int tickOffset, int device) {
  if (!buffer || frames <= 0 || !ValidTrack(track)) return true;
  BuildModulatorTable();
  const TrackRecord& r = Track(track);
  int option = r.TrackParameter;
  int base = option == 0 ? 48 : option == 2 ? -36 : 12;
  bool tempoLocked = option == 3;
  // The range is held to four octaves, as the pitch shift holds it.
  int range = r.Pitch > 0 ? std::min<int>(r.Pitch, MaxPitchShiftRange) : 24;
  double rate = Rate();
  double barFrames = static_cast<double>(std::max<int64_t>(1, SamplesPerBar(0)));
  EffectStateSlot* slot = GetEffectStateSlot(track, device);
  EffectStateSlot* previous = ContinuousSlot(slot, index);
  double phase = previous ? previous->Value : 0;
  if (!(phase >= 0 && phase < ModulatorPeriod)) phase = 0;
  int lastValue = previous ? previous->Integer : -1;
  if (tickOffset > 0 && curve) {
    float pv = curve[tickOffset - 1];
    lastValue = pv == EffectCurveNone ? -1 : static_cast<int>(pv);
  }
  auto increment = [&](int v) -> double {
    if (v < 0) return 0;
    if (tempoLocked) return std::max(1, v / 8) * 3140.0 / barFrames;
    return std::pow(2.0, (base - 12 + Semitones(static_cast<float>(v), range)) / 12) * 400000 / rate;
  };
  double lastIncrement = increment(lastValue);
  bool ok = ForEachChunk(frames, ticks, tickOffset, 0, [&](int32_t first, int32_t n, int tick) {
    float fv = curve ? curve[tick] : EffectCurveNone;
    int v = fv == EffectCurveNone ? -1 : static_cast<int>(fv);
    float m = CurveValue(mixCurve, tick, 0);
    bool mixing = m < 127;
    float dry = mixing ? (128 - m) / 128 : 0, wet = 1 - dry;
    double inc = increment(v);
    int32_t ramp = 0;
    bool fadeIn = false, fadeOut = false;
    if (inc != lastIncrement) {
      ramp = std::min<int32_t>(n, 50);
      fadeIn = lastValue < 0 && v >= 0;
      fadeOut = v < 0 && lastValue >= 0;
      if (v >= 0 && lastValue >= 0 && lastIncrement == 0) phase = 0;
    }
    for (int32_t i = 0; i < n; ++i) {
      int32_t f = first + i;
      int j = static_cast<int>(phase);
      float gain = ModulatorTable[j] + static_cast<float>(phase - j) * (ModulatorTable[j + 1] - ModulatorTable[j]);
      phase += inc;
      // An increment of more than a whole run of the table still lands inside it.
      if (phase >= ModulatorPeriod) phase = std::fmod(phase, ModulatorPeriod);
      float* frame = buffer + 2 * f;
      if (i < ramp && (fadeIn || fadeOut)) {
        float w = fadeIn ? (i + 1) * wet / ramp : (ramp - 1 - i) * wet / ramp;
        for (int c = 0; c < 2; ++c) frame[c] = w * gain * frame[c] + (1 - w) * frame[c];
        continue;
      }
      if (v < 0) continue;
      for (int c = 0; c < 2; ++c)
        frame[c] = mixing ? wet * gain * frame[c] + dry * frame[c] : gain * frame[c];
    }
    lastIncrement = inc;
    lastValue = v;
    return true;
  });
  if (!ok) return false;
  if (slot) {
    slot->Value = static_cast<float>(phase);
    slot->Integer = lastValue;
  }
  MarkSlot(track, slot, index);
  return true;
}

// ---- Reverse --------------------------------------------------------------------------------

namespace {

// The wet weight of every frame of the buffer: one value per tick chunk (as ForEachChunk cuts
// them), reached from the previous chunk's over the first min(chunk, 200) frames.
struct ReverseWeights {
  const float* curve;
  int32_t frames, spt, lastChunk;
  int tickOffset, lastTick;
  float first;  // the weight before chunk 0

  ReverseWeights(const float* c, int32_t n, int ticks, int offset, float before) : curve(c), frames(n) {
    ticks = std::max(1, ticks);
    spt = std::max<int32_t>(1, n / ticks);
    tickOffset = std::clamp(offset, 0, EffectCurveTicks - 1);
    lastTick = std::min(offset + ticks - 1, EffectCurveTicks - 1);
    // The last chunk is the first whose rest is under spt + spt / 4 frames.
    lastChunk = 0;
    while (n - lastChunk * spt >= spt + spt / 4) ++lastChunk;
    first = before;
  }
  float Wet(int32_t chunk) const {
    if (chunk < 0) return first;
    int tick = std::min(tickOffset + chunk, lastTick);
    return CurveValue(curve, tick, 0) / 127;
  }
  float At(int32_t f) const {
    int32_t chunk = std::min(f / spt, lastChunk);
    int32_t start = chunk * spt;
    int32_t n = chunk == lastChunk ? frames - start : spt;
    float wet = Wet(chunk), prev = Wet(chunk - 1);
    if (wet == prev) return wet;
    int32_t ramp = std::min<int32_t>(n, 200), i = f - start;
    return i < ramp ? prev + (wet - prev) * static_cast<float>(i + 1) / ramp : wet;
  }
};

// The fade of position k of a reversed segment of len frames: in over 200 frames, out over
// min(len / 20, 200).
inline float SegmentFade(int32_t k, int32_t len) {
  int32_t fadeIn = std::min<int32_t>(200, len), fadeOut = std::min<int32_t>(len / 20, 200);
  float w = 1;
  if (k < fadeIn) w = static_cast<float>(k) / fadeIn;
  if (fadeOut > 0 && len - k <= fadeOut) w = std::min(w, static_cast<float>(len - 1 - k) / fadeOut);
  return w;
}

}  // namespace

// Each segment (cut from the buffer's end, the first taking the rest) is played backwards and
// mixed with the input by the wet weight. Frames k and len - 1 - k of a segment trade places, so
// both are computed from the pair read together: the kernel works in place and needs no memory.
bool ApplyReverse(int16_t track, float* buffer, const float* curve, int32_t index,
                  int32_t frames, int ticks, int tickOffset, int device) {
  if (!buffer || frames <= 0 || !ValidTrack(track)) return true;
  if (AbortRequested()) return false;
  int64_t segFrames64 = static_cast<int64_t>(SegmentTicks(track)) * frames / std::max(1, ticks);
  const int32_t segFrames = static_cast<int32_t>(std::clamp<int64_t>(segFrames64, 1, frames));
  EffectStateSlot* slot = GetEffectStateSlot(track, device);
  EffectStateSlot* previous = ContinuousSlot(slot, index);
  ReverseWeights weights(curve, frames, ticks, tickOffset, 0);
  if (previous)
    weights.first = previous->Value;
  else if (std::fabs(buffer[0]) > 1000 || std::fabs(buffer[1]) > 1000 ||
           (frames > 1 && (std::fabs(buffer[2]) > 1000 || std::fabs(buffer[3]) > 1000)))
    weights.first = 0;  // the sound is already loud: the reversed part fades in
  else
    weights.first = weights.Wet(0);

  const int32_t count = std::max<int32_t>(1, frames / segFrames);
  int32_t start = 0;
  for (int32_t s = 0; s < count; ++s) {
    if (AbortRequested()) return false;
    const int32_t len = s == 0 ? frames - (count - 1) * segFrames : segFrames;
    float* seg = buffer + 2 * static_cast<size_t>(start);
    for (int32_t k = 0, m = len - 1; k <= m; ++k, --m) {
      float wk = weights.At(start + k), wm = weights.At(start + m);
      float fk = SegmentFade(k, len) * wk, fm = SegmentFade(m, len) * wm;
      for (int c = 0; c < 2; ++c) {
        float a = seg[2 * k + c], b = seg[2 * m + c];
        seg[2 * k + c] = b * fk + a * (1 - wk);
        if (m != k) seg[2 * m + c] = a * fm + b * (1 - wm);
      }
    }
    start += len;
  }
  if (slot) slot->Value = weights.Wet(weights.lastChunk);
  MarkSlot(track, slot, index);
  return true;
}

// ---- Pitch Shift ----------------------------------------------------------------------------

namespace {

// The prepared work area: used by the mix only, which runs on one thread at a time (the "Mixer"
// thread, or an offline render with the engine held).
float* g_pitchWork = nullptr;
size_t g_pitchWorkFrames = 0;

// The frames a segment of segFrames frames of a buffer of `frames` can produce: going down by
// the whole range stretches it by 2^(range / 12).
size_t PitchShiftCapacity(int32_t segFrames, int32_t frames, int range) {
  const double growth = std::pow(2.0, range / 12.0);
  return static_cast<size_t>(std::ceil(segFrames * growth)) + frames + 2;
}

}  // namespace

int PreparePitchShiftWork(int32_t frames, int range) {
  FreePitchShiftWork();
  if (frames <= 0) return 0;
  const size_t capacity = PitchShiftCapacity(frames, frames, std::clamp(range, 0, MaxPitchShiftRange));
  g_pitchWork = static_cast<float*>(HeapAllocRaw(GeneralHeap, capacity * 2 * sizeof(float)));
  if (!g_pitchWork) return 0;
  g_pitchWorkFrames = capacity;
  return 1;
}

void FreePitchShiftWork() {
  HeapFreeNull(GeneralHeap, &g_pitchWork);
  g_pitchWorkFrames = 0;
}

bool ApplyPitchShift(int16_t track, float* buffer, const float* curve, int32_t index,
                     int32_t frames, int ticks, int tickOffset, int device) {
  if (!buffer || frames <= 0 || !ValidTrack(track)) return true;
  const TrackRecord& r = Track(track);
  // The range is held to four octaves, and the work buffer sized for what it can produce.
  int range = std::clamp<int>(r.Pitch, 0, MaxPitchShiftRange);
  int segTicks = SegmentTicks(track);
  ticks = std::max(1, ticks);
  int n = std::max(1, ticks / segTicks);
  int32_t segFrames = std::min(frames, frames / n);
  if (segFrames < 1) segFrames = frames;
  const int32_t spt = std::max<int32_t>(1, frames / ticks);
  const size_t capacity = PitchShiftCapacity(segFrames, frames, range);
  float* own = nullptr;
  float* work = g_pitchWork;
  if (!work || capacity > g_pitchWorkFrames) {
    own = static_cast<float*>(HeapAllocRaw(GeneralHeap, capacity * 2 * sizeof(float)));
    if (!own) return false;
    work = own;
  }
  EffectStateSlot* slot = GetEffectStateSlot(track, device);
  EffectStateSlot* previous = ContinuousSlot(slot, index);
  bool prevChanged = previous ? previous->Integer != 0 : false;
  bool lastChanged = prevChanged;
  int tick = std::clamp(tickOffset, 0, EffectCurveTicks - 1);
  const int lastTick = std::min(tickOffset + ticks - 1, EffectCurveTicks - 1);
  bool ok = true;
  for (int s = 0; s < n && ok; ++s) {
    if (AbortRequested()) {
      ok = false;
      break;
    }
    int32_t start = s * segFrames;
    int32_t len = s == n - 1 ? frames - segFrames * (n - 1) : segFrames;
    const float* src = buffer + 2 * static_cast<size_t>(start);
    // Resample the segment's source tick by tick.
    double pos = 0;
    size_t out = 0;
    bool changed = false;
    while (pos < len && out < capacity) {
      float v = curve ? curve[tick] : EffectCurveNone;
      if (v != EffectCurveNone && v != 64) changed = true;
      double ratio = std::pow(2.0, Semitones(v, range) / 12);
      int32_t c = static_cast<int32_t>(std::min<double>(spt, (len - pos) / ratio));
      c = static_cast<int32_t>(std::min<size_t>(c, capacity - out));
      if (c <= 0) break;
      double last = pos;
      for (int32_t i = 0; i < c; ++i) {
        double p = pos + i * ratio;
        int32_t j = static_cast<int32_t>(p);
        double frac = p - j;
        for (int ch = 0; ch < 2; ++ch) {
          float x0 = src[2 * j + ch];
          // The frame after the segment's last one repeats it.
          float x1 = j + 1 < len ? src[2 * (j + 1) + ch] : x0;
          work[2 * (out + i) + ch] = static_cast<float>(x0 + (x1 - x0) * frac);
        }
        last = p;
      }
      out += c;
      pos = static_cast<int32_t>(last) + 1;
      if (tick < lastTick) ++tick;
    }
    bool fadeIn = s == 0 && !previous ? changed : lastChanged;
    if (fadeIn) {
      int32_t f = static_cast<int32_t>(std::min<size_t>(200, out));
      for (int32_t i = 0; i < f; ++i)
        for (int ch = 0; ch < 2; ++ch) work[2 * i + ch] *= static_cast<float>(i) / f;
    }
    // With stretch set a changed segment keeps its length: the whole output, faded out, is
    // time-stretched back over the segment. Otherwise it is cut to the segment (or leaves
    // silence at its end when shorter).
    bool stretch = r.TimeStretch != 0 && changed && out > 0;
    int32_t produced = static_cast<int32_t>(stretch ? out : std::min<size_t>(out, len));
    if (changed) {
      int32_t f = std::min<int32_t>(produced / 20, 200);
      for (int32_t i = 0; i < f; ++i)
        for (int ch = 0; ch < 2; ++ch) work[2 * (produced - 1 - i) + ch] *= static_cast<float>(i) / f;
    }
    float* dst = buffer + 2 * static_cast<size_t>(start);
    if (stretch) {
      int32_t input = produced;
      TimestretchFrames(track, work, len, dst, 0.0f, &input, 0, len);
    } else {
      std::memcpy(dst, work, sizeof(float) * 2 * produced);
      std::fill(dst + 2 * produced, dst + 2 * len, 0.0f);
    }
    lastChanged = changed;
  }
  HeapFreeNull(GeneralHeap, &own);
  if (!ok) return false;
  if (slot) slot->Integer = lastChanged;
  MarkSlot(track, slot, index);
  return true;
}
