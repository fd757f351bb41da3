// The level-and-spectrum kernels: "Compressor" and "Expander", "Distortion", "Filter",
// "Equaliser", "Tone Control", "Stereo" and the mixer's bass-and-treble control. All filtering is
// by running sums over rings of 256 entries, so a band costs two additions per sample whatever
// its window. Working variables live on the stack of each call or in the track's own slot, so
// the "Mixer" thread and an ASIO callback may run kernels of different tracks at once.
#include <cmath>
#include <cstring>

#include "base/heaps.h"
#include "song/song_model.h"
#include "samples/effect_chain.h"
#include "samples/effect_kernel_util.h"
#include "samples/effect_kernels.h"
#include "samples/sample_convert.h"

using namespace effects;

namespace {

bool ValidTrack(int track) { return track >= 0 && track < SongHead.TrackCount && track < MaxTrackCount; }

// The slot's state block, allocated zero-filled on first use; null when memory is refused.
template <typename T>
T* SlotBlock(EffectStateSlot* slot) {
  if (!slot) return nullptr;
  if (slot->Block && slot->BlockSize == sizeof(T)) return static_cast<T*>(slot->Block);
  HeapFreeNull(GeneralHeap, &slot->Block);
  slot->Block = HeapAllocZero(GeneralHeap, sizeof(T));
  slot->BlockSize = slot->Block ? sizeof(T) : 0;
  return static_cast<T*>(slot->Block);
}

}  // namespace

// ---- Compressor and Expander ----------------------------------------------------------------

bool ApplyDynamics(int16_t track, float* buffer, const float* curve, int expand, int32_t frames,
                   int ticks, int tickOffset) {
  if (!buffer || frames <= 0) return true;
  double rate = Rate();
  int ms = ValidTrack(track) ? Track(track).TimingOffset : 10;
  int32_t window = static_cast<int32_t>(rate * std::max(0, ms) / 1000);
  if (window < 1) window = 1;
  int32_t values = frames * 2;
  float ceiling = 1;
  for (int32_t i = 0; i < values; ++i) ceiling = std::max(ceiling, std::fabs(buffer[i]));
  ceiling = std::max(ceiling, 1000.0f);
  float gain = 1;
  int32_t counter = 0;
  bool firstWindow = true, hold = false;
  const double k = expand ? 1.0 / 1024 : 0.0002;
  return ForEachChunk(frames, ticks, tickOffset, 0, [&](int32_t first, int32_t n, int tick) {
    float level = CurveValue(curve, tick, 1);
    if (level <= 0) level = 1;
    double limit = 1 + level * level * k;
    for (int32_t f = first; f < first + n; ++f) {
      int32_t j = frames - f - 1;
      if (!hold && frames - (first + n) <= 1000 && first + n - f <= 1000) {
        hold = true;
        counter = 0;  // the end of every buffer is at unity gain
      }
      if (counter > 0) {
        --counter;
      } else {
        int32_t a = std::min(window, j);
        float peak = 1;
        int32_t s = 2 * f, end = std::min(values, s + 2 * a);
        for (; s < end; ++s) peak = std::max(peak, std::fabs(buffer[s]));
        // Carry on to the next zero crossing: through the positive run, then the negative one.
        int32_t extra = std::max(0, j - a), limitS = std::min(values, s + extra);
        while (s < limitS && buffer[s] > 0) peak = std::max(peak, std::fabs(buffer[s++]));
        while (s < limitS && buffer[s] < 0) peak = std::max(peak, std::fabs(buffer[s++]));
        peak = std::max(peak, 100.0f);
        counter = (s - 2 * f) / 2;
        double g = ceiling / peak;
        if (firstWindow || hold) g = 1;
        firstWindow = false;
        g = std::min(g, limit);
        gain = static_cast<float>(expand ? 1 / g : g);
      }
      for (int c = 0; c < 2; ++c) {
        float& x = buffer[2 * f + c];
        x = std::clamp(x * gain, -ceiling, ceiling);
      }
    }
    return true;
  });
}

// ---- Distortion -----------------------------------------------------------------------------

bool ApplyDistortion(int16_t track, float* buffer, const float* curve, const float* mixCurve,
                     int32_t index, int32_t frames, int ticks, int tickOffset, int device) {
  if (!buffer || frames <= 0) return true;
  EffectStateSlot* slot = GetEffectStateSlot(track, device);
  EffectStateSlot* previous = ContinuousSlot(slot, index);
  // The clipping level follows the loudest sample of either sign.
  float peak = 0;
  for (int32_t i = 0; i < frames * 2; ++i) peak = std::max(peak, std::fabs(buffer[i]));
  const float T = 10 * peak;
  bool firstChunk = true;
  float gPrev = 1, dPrev = 1, wetPrev = 0;
  bool ok = ForEachChunk(frames, ticks, tickOffset, 0, [&](int32_t first, int32_t n, int tick) {
    float g = CurveValue(curve, tick, 1);
    if (g <= 0) g = 1;
    float D = g / std::max(1.0f, g / 32);
    float m = CurveValue(mixCurve, tick, 0);
    if (m >= 127) m = 0;
    float wet = m / 127, dry = 1 - wet;
    bool mixing = m != 0;
    if (firstChunk) {
      gPrev = g;
      dPrev = D;
      wetPrev = wet;
      if (previous) {
        gPrev = previous->Value <= 0 ? 1 : previous->Value;
        dPrev = gPrev / std::max(1.0f, gPrev / 32);
      }
      firstChunk = false;
    }
    int32_t ramp = (g != gPrev || D != dPrev || wet != wetPrev) ? std::min(n, 200) : 0;
    for (int32_t i = 0; i < n; ++i) {
      float gk = g, Dk = D, wk = wet, dk = dry;
      if (i < ramp) {
        float k = static_cast<float>(ramp - 1 - i) / ramp;
        Dk = D - (D - dPrev) * k;
        gk = g - (g - gPrev) * k;
        wk = wet - (wet - wetPrev) * k;
        dk = dry + (wet - wetPrev) * k;
      }
      float limit = T / Dk;
      for (int c = 0; c < 2; ++c) {
        float& x = buffer[2 * (first + i) + c];
        float y = gk * x;
        float out = (y >= -T && y <= T) ? y / Dk : (y < 0 ? -limit : limit);
        x = mixing ? wk * out + dk * x : out;
      }
    }
    gPrev = g;
    dPrev = D;
    wetPrev = wet;
    return true;
  });
  if (!ok) return false;
  if (slot) slot->Value = gPrev;
  MarkSlot(track, slot, index);
  return true;
}

// ---- Filter ---------------------------------------------------------------------------------

namespace {

struct FilterState {
  int32_t lowWindow;
  int32_t position;
  int32_t highWindow;
  float lastValue;
  float lowSum[2];
  float highSum[2];
  float ring[2][256];
};

int32_t FilterWindow(float v, bool highPass, double rate) {
  if (v == EffectCurveNone) return highPass ? 128 : 1;
  if (!highPass && v >= 127) return 1;
  int32_t e = static_cast<int32_t>((128 - GainToLevel(v)) * rate / 44100) / 4;
  return std::clamp<int32_t>(e, highPass ? 2 : 1, 255);
}

// The sum of a window of r entries (fractional) ending before pos, scaled to a window of e.
float RebuiltSum(const float* ring, int32_t pos, float r, int32_t e) {
  int32_t u = static_cast<int32_t>(r);
  float sum = 0;
  for (int32_t i = 1; i <= u; ++i) sum += ring[(pos - i) & 255];
  sum += (r - u) * ring[(pos - u - 1) & 255];
  if (u > 0) sum *= e / r;
  return sum;
}

}  // namespace

bool ApplyFilter(int16_t track, float* buffer, const float* curve, const float* mixCurve,
                 int32_t index, int32_t frames, int ticks, int tickOffset, int device) {
  if (!buffer || frames <= 0) return true;
  EffectStateSlot* slot = GetEffectStateSlot(track, device);
  bool continuous = ContinuousSlot(slot, index) != nullptr;
  FilterState* stored = SlotBlock<FilterState>(slot);
  if (!stored) return false;
  FilterState s{};
  if (continuous)
    s = *stored;
  else
    s.lastValue = EffectCurveNone;
  bool highPass = ValidTrack(track) && Track(track).TrackParameter != 0;
  double rate = Rate();
  int32_t* window = highPass ? &s.highWindow : &s.lowWindow;
  float* sums = highPass ? s.highSum : s.lowSum;
  bool firstChunk = true;
  float lastV = s.lastValue;
  bool ok = ForEachChunk(frames, ticks, tickOffset, 0, [&](int32_t first, int32_t n, int tick) {
    float v = curve ? curve[tick] : EffectCurveNone;
    float m = CurveValue(mixCurve, tick, 0);
    bool transition;
    float before = firstChunk ? s.lastValue : lastV;
    if (firstChunk)
      transition = s.lastValue == EffectCurveNone || s.lastValue != v;
    else
      transition = lastV != v;
    firstChunk = false;
    lastV = v;
    int32_t e = FilterWindow(v, highPass, rate);
    int32_t p = *window > 0 ? *window : e;
    float wet, dry;
    if (highPass) {
      float d = LevelToGain(m);
      wet = (d == 0 || d == 127) ? 1.0f / e : d / (127.0f * e);
      dry = 1;
    } else {
      float c = LevelToGain(m);
      if (c == 0 || c == 127) {
        wet = 1.0f / e;
        dry = 0;
      } else {
        wet = c / (127.0f * e);
        dry = (127 - c) / 127;
      }
    }
    int32_t t = transition ? std::min<int32_t>(n, 200) : 0;
    for (int32_t i = 0; i < n; ++i) {
      float* frame = buffer + 2 * (first + i);
      bool inTransition = i < t;
      float r = 0;
      if (inTransition) {
        int32_t k = t - 1 - i;
        r = e + static_cast<float>(k) * (p - e) / t;
      }
      for (int c = 0; c < 2; ++c) {
        float* ring = s.ring[c];
        float x = frame[c];
        if (inTransition) sums[c] = RebuiltSum(ring, s.position, r, e);
        ring[s.position] = x;
        sums[c] += ring[s.position] - ring[(s.position - e) & 255];
        if (highPass) {
          // At 0 and below the high-pass is off: coming from a setting that filtered, the
          // removed band fades back in over the transition.
          float weight = v > 0 ? 1.0f : (inTransition && before > 0 ? static_cast<float>(t - 1 - i) / t : 0.0f);
          if (weight > 0) frame[c] = x - weight * wet * sums[c];
        } else {
          frame[c] = dry * x + wet * sums[c];
        }
      }
      s.position = (s.position + 1) & 255;
    }
    *window = e;
    return true;
  });
  if (!ok) return false;
  s.lastValue = lastV;
  *stored = s;
  MarkSlot(track, slot, index);
  return true;
}

// ---- Equaliser and Tone Control -------------------------------------------------------------

namespace {

constexpr int MaxSplits = 15;

// Every split averages the same input, so one ring per channel serves them all: split j reads
// the entry its window back. The ring and its position continue from a continuous buffer.
struct BandState {
  int32_t position;
  float ring[256][2];  // stereo frames
};

// The band equaliser eq = x + sum over j of G[j] (P_j - M_j) + G[last] M_last, with P_0 = x and
// P_j = M_(j-1), regrouped by split: eq = (1 + G[0]) x + sum over j of (G[j+1] - G[j]) M_j. A
// split whose neighbouring gains are equal adds nothing and is not computed at all; the others
// cost a ring read, a running sum and one multiply-add per sample, the average's division folded
// into the split's factor.
struct BandFilter {
  float direct = 1;           // 1 + G[0]
  int count = 0;              // splits that count
  int windows[MaxSplits] = {};
  float factors[MaxSplits] = {};  // (G[j+1] - G[j]) / window
  float sums[MaxSplits][2] = {};

  // gains[0..splits]: the band gains from the highest band down, as fractions of 1.
  void Set(const float* gains, const int* splitWindows, int splits, double rate) {
    direct = 1 + gains[0];
    count = 0;
    for (int j = 0; j < splits && j < MaxSplits; ++j) {
      float c = gains[j + 1] - gains[j];
      if (c == 0) continue;
      windows[count] = ScaledWindow(splitWindows[j], rate);
      factors[count] = c / windows[count];
      ++count;
    }
  }
  // The running sums rebuilt from the ring.
  void Begin(const BandState& s) {
    for (int k = 0; k < count; ++k)
      for (int c = 0; c < 2; ++c) {
        float sum = 0;
        for (int i = 1; i <= windows[k]; ++i) sum += s.ring[(s.position - i) & 255][c];
        sums[k][c] = sum;
      }
  }
  // One stereo frame through the equaliser into eq[2]; the ring moves on.
  void Frame(BandState& s, const float* x, float* eq) {
    const int32_t pos = s.position;
    float out0 = direct * x[0], out1 = direct * x[1];
    s.ring[pos][0] = x[0];
    s.ring[pos][1] = x[1];
    for (int k = 0; k < count; ++k) {
      const float* old = s.ring[(pos - windows[k]) & 255];
      sums[k][0] += x[0] - old[0];
      sums[k][1] += x[1] - old[1];
      out0 += factors[k] * sums[k][0];
      out1 += factors[k] * sums[k][1];
    }
    s.position = (pos + 1) & 255;
    eq[0] = out0;
    eq[1] = out1;
  }
};

// Runs the band filter over the buffer with the mix of each chunk (mix (w, eq, x)).
template <typename Mix>
bool RunBands(int16_t track, float* buffer, const float* curve, int32_t index, int32_t frames,
              int ticks, int tickOffset, int device, BandFilter& filter, Mix mix, float none) {
  EffectStateSlot* slot = GetEffectStateSlot(track, device);
  EffectStateSlot* previous = ContinuousSlot(slot, index);
  BandState* stored = SlotBlock<BandState>(slot);
  if (!stored) return false;
  if (!previous) std::memset(stored, 0, sizeof *stored);
  BandState& s = *stored;
  filter.Begin(s);
  bool firstChunk = true;
  float prev = 0, last = 0;
  bool ok = ForEachChunk(frames, ticks, tickOffset, 1, [&](int32_t first, int32_t n, int tick) {
    float v = CurveValue(curve, tick, none);
    if (firstChunk) prev = previous ? previous->Value : v;
    firstChunk = false;
    int32_t ramp = v != prev ? std::min<int32_t>(n, 50) : 0;
    float eq[2];
    for (int32_t i = 0; i < n; ++i) {
      float w = i < ramp ? prev + (v - prev) * static_cast<float>(i + 1) / ramp : v;
      float* frame = buffer + 2 * (first + i);
      filter.Frame(s, frame, eq);
      frame[0] = mix(w, eq[0], frame[0]);
      frame[1] = mix(w, eq[1], frame[1]);
    }
    prev = v;
    last = v;
    return true;
  });
  if (!ok) return false;
  if (slot) slot->Value = last;
  MarkSlot(track, slot, index);
  return true;
}

}  // namespace

bool ApplyEqualiser(int16_t track, float* buffer, const float* curve, int32_t index,
                    int32_t frames, int ticks, int tickOffset, int device) {
  if (!buffer || frames <= 0 || !ValidTrack(track)) return true;
  static const int kWindows2[] = {36};
  static const int kWindows4[] = {6, 36, 96};
  static const int kWindows8[] = {3, 6, 12, 36, 60, 96, 172};
  static const int kWindows16[] = {2, 3, 4, 6, 9, 12, 24, 36, 48, 60, 72, 96, 128, 172, 255};
  int option = Track(track).TrackParameter;
  const int* windows;
  int bands;
  if (option <= 0) {
    windows = kWindows2;
    bands = 2;
  } else if (option == 1) {
    windows = kWindows4;
    bands = 4;
  } else if (option == 2) {
    windows = kWindows8;
    bands = 8;
  } else {
    windows = kWindows16;
    bands = 16;
  }
  float G[16];
  for (int k = 0; k < 16; ++k) G[k] = std::clamp<float>(Track(track).XgEffectValues[k], -128, 128) / 128;
  BandFilter filter;
  filter.Set(G, windows, bands - 1, Rate());
  auto mix = [](float v, float shaped, float x) {
    if (v <= 0) return x;
    if (v >= 127) return shaped;
    return shaped * v / 127 + x * (127 - v) / 127;
  };
  return RunBands(track, buffer, curve, index, frames, ticks, tickOffset, device, filter, mix, 0);
}

bool ApplyToneControl(int16_t track, float* buffer, const float* curve, int32_t index,
                      int32_t frames, int ticks, int tickOffset, int device) {
  if (!buffer || frames <= 0 || !ValidTrack(track)) return true;
  int option = Track(track).TrackParameter;
  if (option > 1) option -= 2;
  bool treble = option == 1;
  // Four bands over the splits 6, 36 and 76: treble adds the top band (G[0] = 1), bass the bottom
  // one (G[3] = 1).
  const int windows[3] = {6, 36, 76};
  const float gains[4] = {treble ? 1.0f : 0.0f, 0, 0, treble ? 0.0f : 1.0f};
  BandFilter filter;
  filter.Set(gains, windows, 3, Rate());
  auto mix = [](float v, float shaped, float x) {
    float d = (v - 64) * 2;
    if (d == 0) return x;
    return shaped * d / 127 + x * (127 - d) / 127;
  };
  return RunBands(track, buffer, curve, index, frames, ticks, tickOffset, device, filter, mix, 64);
}

// ---- Stereo ---------------------------------------------------------------------------------

bool ApplyStereo(float* buffer, const float* curve, int32_t frames, int ticks, int tickOffset) {
  if (!buffer || frames <= 0) return true;
  bool firstChunk = true;
  float prev = 0;
  return ForEachChunk(frames, ticks, tickOffset, 0, [&](int32_t first, int32_t n, int tick) {
    float v = CurveValue(curve, tick, 0);
    if (firstChunk) prev = tickOffset > 0 ? CurveValue(curve, tickOffset - 1, 0) : v;
    firstChunk = false;
    int32_t ramp = v != prev ? std::min<int32_t>(n, 50) : 0;
    for (int32_t i = 0; i < n; ++i) {
      float value = i < ramp ? prev + (v - prev) * static_cast<float>(i + 1) / ramp : v;
      if (value == 0) continue;
      float w = value / 127;
      float* frame = buffer + 2 * (first + i);
      float l = frame[0], r = frame[1];
      frame[0] = r * w + l * (1 - w);
      frame[1] = l * w + r * (1 - w);
    }
    prev = v;
    return true;
  });
}

// ---- Bass and treble of a track -------------------------------------------------------------

namespace {

// The running averages of the tone control over one sound, which may be handed over in pieces:
// frame `first` of the piece is frame first of the whole sound of `frames` frames, whose start
// and end are faded in and out.
class BassTrebleRun {
 public:
  BassTrebleRun(int32_t frames, int8_t bass, int8_t treble)
      : values_(frames * 2),
        trebleFade_(std::min<int32_t>(100, frames)),
        bassFade_(std::min<int32_t>(500, frames)),
        tGain_(treble / 128.0f),
        bGain_(bass / 128.0f),
        bass_(bass),
        treble_(treble) {
    const double rate = Rate();
    highWindow_ = ScaledWindow(6, rate);
    lowWindow_ = ScaledWindow(76, rate);
  }

  void Run(float* piece, int32_t first, int32_t count) {
    for (int32_t f = 0; f < count; ++f) {
      for (int c = 0; c < 2; ++c) {
        const int32_t s = 2 * (first + f) + c;
        float x = piece[2 * f + c];
        RunningSum& h = high_[c];
        RunningSum& l = low_[c];
        h.ring[pos_] = x;
        h.sum += x - h.ring[(pos_ - highWindow_) & 255];
        l.ring[pos_] = x;
        l.sum += x - l.ring[(pos_ - lowWindow_) & 255];
        float out = x;
        if (treble_) out += tGain_ * (x - h.sum / highWindow_) * Fade(s, trebleFade_);
        if (bass_) out += bGain_ * (l.sum / lowWindow_) * Fade(s, bassFade_);
        piece[2 * f + c] = out;
      }
      pos_ = (pos_ + 1) & 255;
    }
  }

 private:
  float Fade(int32_t s, int32_t len) const {
    float w = 1;
    if (s < len) w = static_cast<float>(s + 1) / len;
    if (values_ - s <= len) w = std::min(w, static_cast<float>(values_ - s - 1) / len);
    return w;
  }

  const int32_t values_;
  const int32_t trebleFade_, bassFade_;
  const float tGain_, bGain_;
  const int8_t bass_, treble_;
  int highWindow_ = 1, lowWindow_ = 1;
  RunningSum high_[2] = {}, low_[2] = {};
  int32_t pos_ = 0;
};

}  // namespace

void ApplyBassTreble(float* buffer, int32_t frames, int8_t bass, int8_t treble) {
  if (!buffer || frames <= 0 || (bass == 0 && treble == 0)) return;
  BassTrebleRun(frames, bass, treble).Run(buffer, 0, frames);
}

void ApplyBassTreble16(int16_t* buffer, int32_t frames, int8_t bass, int8_t treble) {
  if (!buffer || frames <= 0 || (bass == 0 && treble == 0)) return;
  // The averages run over the whole sound, converted through the stack a block at a time.
  constexpr int32_t kBlock = 1024;
  float tmp[kBlock * 2];
  BassTrebleRun run(frames, bass, treble);
  for (int32_t first = 0; first < frames; first += kBlock) {
    const int32_t count = std::min(kBlock, frames - first);
    int16_t* piece = buffer + 2 * static_cast<size_t>(first);
    for (int32_t i = 0; i < count * 2; ++i) tmp[i] = piece[i];
    run.Run(tmp, first, count);
    for (int32_t i = 0; i < count * 2; ++i) piece[i] = static_cast<int16_t>(std::clamp(tmp[i], -32767.0f, 32767.0f));
  }
}
