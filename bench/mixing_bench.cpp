// Mixing a 64-track song whose bars are cached, on one core: every mix buffer of a bar through
// the track render, the master stage and the 16-bit conversion. Reports the real-time factor
// (seconds of audio per second of mixing) and nanoseconds per track-frame.
//
// BM_Mix64CachedTracks also runs, in the same run and over the same cached frames, the plainest
// mix there is: one gain and one add per sample of every track into one buffer, as many
// track-frames as the mix reads. It reports the mix's time over that loop's (over_baseline), so
// that the figure holds on any machine; the goal is 1.25 or less. The step tracks' notes sound a
// quarter of a bar and start every eighth, so the mix reads about 1.5 frames for every track-frame
// counted here; it adds a track's overlapping notes in one pass (each destination frame read and
// written once per track, as here), eight values at a time where the processor can, which pays
// for those extra reads and for the meters, the note lookup and the output stage.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/profile_store.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "engine/track_mixing.h"
#include "engine/track_render.h"
#include "engine/transport_timing.h"
#include "samples/sample_cache.h"
#include "sequencer/note_lists.h"
#include "songview/grid_cells.h"

namespace {

constexpr int kTracks = 64;
constexpr int kBars = 8;

// The cached sounds: one per track, every key's copy the same frames.
struct Sound {
  std::vector<float> frames;
  int32_t offsets[73];
  int32_t lengths[73];
};
std::vector<Sound> g_sounds;

int Find(int16_t track, int16_t, int) { return track >= 0 && track < kTracks ? track : -1; }
int Render(int16_t, int16_t, int) { return 1; }
bool Audio(int slot, CacheSlotAudio* audio) {
  Sound& s = g_sounds[static_cast<size_t>(slot)];
  audio->data = s.frames.data();
  audio->length = static_cast<int32_t>(s.frames.size() / 2);
  audio->keyOffsets = s.offsets;
  audio->keyLengths = s.lengths;
  return true;
}
const EngineCacheCalls kCache = {Find, Render, Audio};

// What the step notes ask of the render: 0 nothing (copied from the cache), 1 a level and a
// stereo position of their own, 2 that and a detune (every other track kept at length by the
// time-stretch).
enum NoteWork { PlainNotes = 0, LevelPanNotes = 1, PitchedNotes = 2 };

int64_t BuildSong(NoteWork work) {
  if (TrackTable) FreeSongMemory();
  SetProfileStore(MemoryProfileStore());
  AllocateSongMemory();
  ResetSongToDefaults(1);
  SongSettings.SongTempo = 12000;
  ResizeBarGrid(kBars + 2, false);
  GrowTrackTable(kTracks - 1, false);
  MixBuffersPerBar = 4;
  const int64_t bar = SamplesPerBar(0);
  g_sounds.assign(kTracks, Sound{});
  for (int t = 0; t < kTracks; ++t) {
    TrackRecord& r = Track(t);
    r.Kind = 0;
    r.Enabled = 1;
    std::strcpy(r.FileName, "sound.wav");
    r.Velocity = 64;
    r.Volume = 100;
    r.NoteLengthInSteps = 1;
    r.LengthInBars = 1;
    Sound& s = g_sounds[static_cast<size_t>(t)];
    if (t % 2 == 0) {
      // A sound that fills its bar.
      r.Steps = 33;
      s.frames.assign(static_cast<size_t>(bar) * 2, 0.0f);
    } else {
      // A step sequence of 8 notes a bar, each sounding a quarter of a bar.
      r.Steps = 4;
      r.OnePitch = 1;
      ReserveTrackNotes(t, 8);
      NoteEvent* notes = BlocksOfTrack(t).Notes;
      for (int i = 0; i < 8; ++i) {
        std::memset(&notes[i], 0, sizeof notes[i]);
        notes[i].time = static_cast<uint16_t>(i * 4);
        notes[i].key = 36;
        if (work >= LevelPanNotes) {
          notes[i].velocity = static_cast<int16_t>(i * 4 - 12);
          notes[i].stereo = static_cast<int16_t>(i % 2 ? 30 : -30);
        }
        if (work >= PitchedNotes) notes[i].detune = static_cast<int16_t>(20 + 10 * i);
      }
      if (work >= PitchedNotes && t % 4 == 1) r.TimeStretch = 1;
      r.NoteCount = 8;
      s.frames.assign(static_cast<size_t>(bar / 4) * 2, 0.0f);
    }
    for (size_t i = 0; i < s.frames.size(); ++i) s.frames[i] = static_cast<float>((i * 7 + t) % 2000) - 1000.0f;
    for (int k = 0; k < 73; ++k) {
      s.offsets[k] = 0;
      s.lengths[k] = static_cast<int32_t>(s.frames.size() / 2);
    }
    for (int row = 0; row < kBars; ++row) SetGridCell(row, t, 1);
  }
  ClearPlayLayout();
  for (int i = 0; i < kBars; ++i) {
    PlayOrder[i] = static_cast<int16_t>(i);
    BarStarts[i] = i * bar;
  }
  SetEngineCacheCalls(&kCache);
  AllocatePlaybackBuffers(2, 16);
  AllocateTrackRenderBuffers();
  return bar;
}

double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The baseline: frames stereo frames of every track's cached sound, from where the mix buffer at
// position starts in it, times one gain, added into one buffer.
void BaselineMix(std::vector<float>& into, int32_t position, int64_t frames, float gain) {
  float* __restrict dst = into.data();
  const size_t n = static_cast<size_t>(frames) * 2;
  for (int t = 0; t < kTracks; ++t) {
    const std::vector<float>& f = g_sounds[static_cast<size_t>(t)].frames;
    const size_t start = (static_cast<size_t>(position) * n) % f.size();
    const size_t first = std::min(n, f.size() - start);
    const float* __restrict src = f.data() + start;
    for (size_t i = 0; i < first; ++i) dst[i] += src[i] * gain;
    const float* __restrict wrap = f.data();
    for (size_t i = first; i < n; ++i) dst[i] += wrap[i - first] * gain;
  }
}

void Mix64(benchmark::State& state, NoteWork work, bool baseline = false) {
  const int64_t bar = BuildSong(work);
  const int division = MixBuffersPerBar.load();
  std::vector<float> plain(static_cast<size_t>(bar) * 2 + 2, 0.0f);
  int64_t frames = 0;
  int32_t position = 0;
  double mixSeconds = 0, plainSeconds = 0;
  for (auto _ : state) {
    const double start = ThreadSeconds();
    FillMixBuffer(position, 0);
    const double mixed = ThreadSeconds();
    const int64_t n = MixBuffers[0].frames.load();
    frames += n;
    benchmark::DoNotOptimize(MixBuffers[0].pcm[0]);
    if (baseline) {
      BaselineMix(plain, position, n, 0.75f);
      benchmark::DoNotOptimize(plain.data());
      plainSeconds += ThreadSeconds() - mixed;
    }
    mixSeconds += mixed - start;
    position = (position + 1) % (kBars * division);
  }
  if (baseline && plainSeconds > 0) {
    state.counters["over_baseline"] = mixSeconds / plainSeconds;
    state.counters["baseline_ns_per_track_frame"] =
        plainSeconds * 1e9 / (static_cast<double>(frames) * kTracks);
  }
  // The mix's own CPU time, without the baseline's.
  if (mixSeconds > 0) {
    state.counters["realtime_x"] = static_cast<double>(frames) / GetPlaybackRate() / mixSeconds;
    state.counters["ns_per_track_frame"] = mixSeconds * 1e9 / (static_cast<double>(frames) * kTracks);
  }
  state.counters["bar_frames"] = static_cast<double>(bar);
  FreePlaybackBuffers();
  SetEngineCacheCalls(nullptr);
}

void BM_Mix64CachedTracks(benchmark::State& state) { Mix64(state, PlainNotes, true); }
BENCHMARK(BM_Mix64CachedTracks)->Unit(benchmark::kMicrosecond);
// The same song with a level and a stereo position on every note.
void BM_Mix64CachedTracksNoteLevelPan(benchmark::State& state) { Mix64(state, LevelPanNotes); }
BENCHMARK(BM_Mix64CachedTracksNoteLevelPan)->Unit(benchmark::kMicrosecond);
// And with every note detuned: resampled, or stretched back to its length, as it plays.
void BM_Mix64CachedTracksPitchedNotes(benchmark::State& state) { Mix64(state, PitchedNotes); }
BENCHMARK(BM_Mix64CachedTracksPitchedNotes)->Unit(benchmark::kMicrosecond);

}  // namespace
