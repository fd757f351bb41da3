// The cost of each built-in effect kernel per stereo frame, and of the effect chain of four
// effects below every track of a 64-track song for one bar.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/profile_store.h"
#include "song/song_model.h"
#include "engine/bar_mapping.h"
#include "engine/transport_timing.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "samples/effect_kernels.h"

namespace {

// Ticks in one bar; a quarter-bar mix buffer covers 96 of them.
constexpr int kTicks = 384;

// Builds a fresh song for each benchmark run. Defaults are set before the track table and the bar
// grid get their sizes, and the curve cache is allocated last, when both are final.
void NewSong(int tracks) {
  // On the first call there is no song to free. Later, the effect states and the curve cache are
  // released before the song memory they belong to.
  if (TrackTable) {
    ResetTrackEffectStates(-1);
    FreeEffectCurveCache();
    FreeSongMemory();
  }
  SetProfileStore(MemoryProfileStore());
  AllocateSongMemory();
  ResetSongToDefaults(1);
  GrowTrackTable(tracks, false);
  ResizeBarGrid(8, false);
  SetBarLoopMapping(1, SamplesPerBar(0), 0, 0, 0);
  AllocateEffectCurveCache();
}

// Turns row t into an enabled effect and returns the record itself, so callers can go on to set
// its parameters. The reference points into the track table, so it must not be kept across another
// NewSong.
TrackRecord& Effect(int t, const char* name, int code) {
  TrackRecord& r = Track(t);
  r.Kind = 3;
  std::strncpy(r.Name, name, sizeof r.Name - 1);
  r.SubKind = static_cast<uint8_t>(code);
  r.Enabled = 1;
  r.Steps = 33;
  return r;
}

// Stereo noise from a fixed seed, the same in every run. The generator wraps at 32 bits, and the
// signed shift by 17 leaves values from -16384 to 16383; the first one is 668.
std::vector<float> Noise(int frames) {
  std::vector<float> b(static_cast<size_t>(frames) * 2);
  uint32_t x = 12345;
  for (float& v : b) {
    x = x * 1664525 + 1013904223;
    v = static_cast<float>(static_cast<int32_t>(x) >> 17);
  }
  return b;
}

// The order is shared with kNames and kCodes, which are indexed by it, and with DenseRange(0, 14)
// below. A new kernel needs an entry in all of them.
enum Kernel { Compressor, Distortion, LowPass, HighPass, Equaliser16, Tone, Stereo, BassTreble, Echo, Reverb, Flanger, Modulator, Reverse, PitchUp, PitchStretched };

const char* const kNames[] = {"Compressor", "Distortion", "Filter", "Filter", "Equaliser", "Tone Control", "Stereo",
                              "", "Echo", "Reverb", "Flanger", "Modulator", "Reverse", "Pitch Shift", "Pitch Shift"};
const int kCodes[] = {14, 5, 2, 2, 15, 11, 10, 0, 21, 20, 13, 8, 4, 127, 127};

// One kernel over continuous mix buffers of a quarter bar (4 buffers per bar).
void BM_Kernel(benchmark::State& state) {
  Kernel k = static_cast<Kernel>(state.range(0));
  NewSong(4);
  // Row 0 is the sample track and row 1 the effect under test, hence the track index 1 in the
  // kernel calls.
  Track(0).Kind = 0;
  std::strcpy(Track(0).FileName, "C:\\a.wav");
  Track(0).Enabled = 1;
  TrackRecord& e = Effect(1, kNames[k], kCodes[k]);
  e.TimingOffset = k == Flanger ? 10 : k == Compressor ? 10 : 250;
  // LowPass and HighPass share name, code and kernel call; this parameter is all that tells them
  // apart.
  e.TrackParameter = k == HighPass ? 1 : k == Equaliser16 ? 3 : k == Echo ? 1 : 0;
  e.Pitch = 12;
  e.Delay = 32;
  e.TimeStretch = k == PitchStretched ? 1 : 0;  // a changed segment stretched back to its length
  // Spreads the values over -128 to 127: -128, -91, -54 and so on, wrapping to -125 at b = 7.
  for (int b = 0; b < 16; ++b) e.XgEffectValues[b] = static_cast<int16_t>((b * 37) % 256 - 128);
  const int frames = static_cast<int>(SamplesPerBar(0) / 4);
  const int ticks = kTicks / 4;
  // The noise is kept apart in source because the kernels work in place on buffer.
  std::vector<float> source = Noise(frames), buffer = source;
  std::vector<float> curve(EffectCurveTicks), mix(EffectCurveTicks, 90.0f);
  // A ramp in whole steps from 40 up to 119, so the kernels see a moving control value; mix stays
  // at 90.
  for (int i = 0; i < EffectCurveTicks; ++i) curve[i] = static_cast<float>(40 + (i * 80) / EffectCurveTicks);
  if (k == PitchUp || k == PitchStretched) std::fill(curve.begin(), curve.end(), 127.0f);
  // The pitch shift works in the area that playback prepares.
  if (k == PitchUp || k == PitchStretched) PreparePitchShiftWork(frames, e.Pitch);
  int32_t index = 0;
  for (auto _ : state) {
    // Restores the input each time, or a kernel would process its own output. The copy is part of
    // the measured time.
    std::memcpy(buffer.data(), source.data(), source.size() * sizeof(float));
    int part = index % 4;
    // Tick offset of this quarter in its bar: index 6 is part 2 and starts at tick 192.
    int off = part * ticks;
    bool ok = true;
    switch (k) {
      case Compressor: ok = ApplyDynamics(1, buffer.data(), curve.data(), 0, frames, ticks, off); break;
      case Distortion: ok = ApplyDistortion(1, buffer.data(), curve.data(), mix.data(), index, frames, ticks, off, 0); break;
      case LowPass:
      case HighPass: ok = ApplyFilter(1, buffer.data(), curve.data(), mix.data(), index, frames, ticks, off, 0); break;
      case Equaliser16: ok = ApplyEqualiser(1, buffer.data(), curve.data(), index, frames, ticks, off, 0); break;
      case Tone: ok = ApplyToneControl(1, buffer.data(), curve.data(), index, frames, ticks, off, 0); break;
      case Stereo: ok = ApplyStereo(buffer.data(), curve.data(), frames, ticks, off); break;
      // Takes no track or curve and reports no result, so ok stays true.
      case BassTreble: ApplyBassTreble(buffer.data(), frames, 40, -30); break;
      case Echo:
      case Reverb: ok = ApplyDelayEffect(1, buffer.data(), curve.data(), index, k == Echo, frames, ticks, off, 0); break;
      case Flanger: ok = ApplyFlanger(1, buffer.data(), curve.data(), mix.data(), index, frames, ticks, off, 0); break;
      case Modulator: ok = ApplyModulator(1, buffer.data(), curve.data(), mix.data(), index, frames, ticks, off, 0); break;
      case Reverse: ok = ApplyReverse(1, buffer.data(), curve.data(), index, frames, ticks, off, 0); break;
      case PitchUp:
      case PitchStretched: ok = ApplyPitchShift(1, buffer.data(), curve.data(), index, frames, ticks, off, 0); break;
    }
    if (!ok) state.SkipWithError("kernel stopped");
    benchmark::DoNotOptimize(buffer.data());
    // Runs on without wrapping, so successive calls look like continuous mix buffers.
    ++index;
  }
  FreePitchShiftWork();
  state.SetItemsProcessed(state.iterations() * frames);
  // An inverted rate is the time per frame in seconds, printed with a unit prefix: 5e-9 appears as
  // 5n.
  state.counters["ns/frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * frames,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Kernel)
    ->ArgName("kernel")
    ->DenseRange(0, 14)
    ->Unit(benchmark::kMicrosecond);

// 64 sample tracks, each with a Filter, a Compressor, an Echo and an Equaliser below it: the chain
// of every track for one whole bar (one mix buffer per bar).
void BM_ChainOf64Tracks(benchmark::State& state) {
  const int kTracks = 64;
  NewSong(kTracks * 5);
  for (int s = 0; s < kTracks; ++s) {
    // Each group takes five rows, the sample and its four effects: group 2 is rows 10 to 14.
    int t = s * 5;
    TrackRecord& r = Track(t);
    r.Kind = 0;
    std::strcpy(r.FileName, "C:\\a.wav");
    r.Enabled = 1;
    Effect(t + 1, "Filter", 2);
    Effect(t + 2, "Compressor", 14).TimingOffset = 10;
    TrackRecord& echo = Effect(t + 3, "Echo", 21);
    echo.TrackParameter = 1;
    echo.TimingOffset = 250;
    Effect(t + 4, "Equaliser", 15).TrackParameter = 1;
    // The effects get the cells 199, 209, 219 and 229 in grid row 0, a different value for each.
    for (int e = 1; e <= 4; ++e) GridRow(0)[t + e] = static_cast<int16_t>(129 + 60 + e * 10);
  }
  // The last of the 320 rows, 319.
  SongHead.HighestUsedTrack = static_cast<int16_t>(kTracks * 5 - 1);
  MixBuffersPerBar.store(1);
  const int frames = static_cast<int>(SamplesPerBar(0));
  std::vector<float> source = Noise(frames), buffer(source.size());
  int bar = 0;
  for (auto _ : state) {
    for (int s = 0; s < kTracks; ++s) {
      // All tracks share one buffer, so each chain starts again from the same noise.
      std::memcpy(buffer.data(), source.data(), source.size() * sizeof(float));
      if (!ApplyTrackEffects(static_cast<int16_t>(s * 5), buffer.data(), bar, 0, frames, 1))
        state.SkipWithError("chain stopped");
    }
    benchmark::DoNotOptimize(buffer.data());
    // Cycles through bars 0 to 3, within the 8 bars NewSong sets up.
    bar = (bar + 1) % 4;
  }
  state.counters["bar ms"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Playing time of the same bar, to set against "bar ms": 88200 frames at 44100 Hz would be 2000
  // ms.
  state.counters["bar audio ms"] = 1000.0 * frames / GetPlaybackRate();
}
BENCHMARK(BM_ChainOf64Tracks)->Unit(benchmark::kMillisecond);

}  // namespace
