// Painting the Track Mixer: a full repaint of its 32 visible strips at every scroll position of a
// 999-track song (each strip's label, name, fader and value), and one meter update of 64 strips'
// levels. The drawing surface only counts the calls, so the figures are the painter's own cost;
// a meter update runs at most every 25 ms, a repaint should fit one 16 ms frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <initializer_list>
#include <vector>

#include "app/transport.h"
#include "bench/paint_bench.h"
#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "mixer/mixer_paint.h"
#include "mixer/mixer_strips.h"
#include "song/song_model.h"
#include "ui/scheme_bitmaps.h"

namespace {

Image MeterOff(58, 6, 0x202020), MeterOn(58, 6, 0x00FF00);
std::vector<uint8_t> Levels(static_cast<size_t>(999) * 96);

void MixerSong() {
  if (!MakeBenchSongOnce(998)) return;
  for (int t = 0; t < MaxTrackCount; ++t) {
    TrackRecord& r = Track(t);
    r.Enabled = 1;
    r.Kind = 0;
    r.Volume = static_cast<uint8_t>(t % 128);
    std::snprintf(r.FileName, sizeof r.FileName, "sound %d.wav", t + 1);
  }
  SongHead.HighestUsedTrack = 998;
  ControlBitmaps[CbTrackMeterOff] = SchemeBitmap{&MeterOff, 58, 6, false};
  ControlBitmaps[CbTrackMeterOn] = SchemeBitmap{&MeterOn, 58, 6, false};
  ResetMixerState();
  MixerSlots[0].VisibleRows = 32;
  MixerSlots[0].ItemCount = static_cast<int16_t>(CountMixerItems(0));
  MixBuffers[0].trackLevels = Levels.data();
}

void BM_TrackMixerRepaintScrolledThrough999(benchmark::State& state) {
  MixerSong();
  CountingSurface s;
  for (auto _ : state) {
    for (int first = 0; first + 32 <= 999; first += 32) {
      MixerSlots[0].FirstVisible = static_cast<int16_t>(first);
      PaintMixer(s, 0, -1, false, true, nullptr);
    }
  }
  benchmark::DoNotOptimize(s.calls);
}
BENCHMARK(BM_TrackMixerRepaintScrolledThrough999)->Unit(benchmark::kMillisecond);

void BM_TrackMixerFullRepaint(benchmark::State& state) {
  MixerSong();
  CountingSurface s;
  MixerSlots[0].FirstVisible = 967;
  for (auto _ : state) PaintMixer(s, 0, -1, false, true, nullptr);
  benchmark::DoNotOptimize(s.calls);
}
BENCHMARK(BM_TrackMixerFullRepaint)->Unit(benchmark::kMicrosecond);

void BM_MeterUpdate64Strips(benchmark::State& state) {
  MixerSong();
  CountingSurface s;
  // A window shows at most 32 strips: 64 strips are two windows' worth, the Track Mixer's 32
  // visible strips at two scroll positions.
  MixerSlots[0].VisibleRows = 32;
  IsPlaying = 1;
  const int points = 96 / (PlaybackBuffersPerBar() ? PlaybackBuffersPerBar() : 1);
  int step = 0;
  for (auto _ : state) {
    for (int t = 0; t < 64; ++t) Levels[static_cast<size_t>(t) * points] = static_cast<uint8_t>((t + step * 7) % 58);
    for (int first : {0, 32}) {
      MixerSlots[0].FirstVisible = static_cast<int16_t>(first);
      PaintMixerMeters(s, 0, 0, 0, false, -1);
    }
    ++step;
  }
  IsPlaying = 0;
  benchmark::DoNotOptimize(s.calls);
}
BENCHMARK(BM_MeterUpdate64Strips)->Unit(benchmark::kMicrosecond);

}  // namespace
