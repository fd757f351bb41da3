// The preview voices on the "Preview" thread's side: 16 voices of one sound mixed part by part
// (256 frames, the "Medium" preview buffer at 120 BPM is 344) with the renderer's passes between
// them, as the two preview threads take turns; and how many parts after a start the first frame
// of a voice is handed to the output. The render of each entry is a copy of a constant block, so
// the first figure is the queue and mixing cost without the sample decoding. Figures: frames per
// second (one core plays 44100 a second: the share of a core is 44100 / the figure), and the
// start latency in parts. A third figure is the "File Preview" thread's render of a sound in time
// with the song: a WAV track at 100 BPM in a song at 120 (a bar of a chord), each entry read from the file,
// resampled and time-stretched, in frames heard per second. The last figures are the load of a
// track's keys, each key's first buffer rendered from the file as the load does: a one-bar loop
// sliced in eighths (on 73 keys, played as they are and in time with a song at 144 BPM) and a set of eight
// members spread over the 73 keys, in milliseconds per load.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/heaps.h"
#include "engine/preview_voices.h"
#include "samples/sample_render.h"
#include "samples/sample_sets.h"
#include "samples/sample_stream.h"
#include "song/song_model.h"
#include "bench/sample_song.h"

namespace {

int ConstantRender(const SampleRenderRequest& r) {
  const int32_t n = r.Segment->Length;
  auto* out = static_cast<int16_t*>(HeapAllocRaw(PlaybackHeap, static_cast<size_t>(n) * 4));
  if (!out) return 0;
  for (int32_t i = 0; i < n * 2; ++i) out[i] = 1000;
  r.Segment->Buffer = out;
  return 1;
}

void PrepareSound() {
  static bool ready = false;
  if (!ready) {
    CreatePrivateHeaps();
    AllocateSongMemory();
    ResetSongToDefaults(1);
    ready = true;
  }
  SetPreviewRenderer(ConstantRender);
  LoadPreviewSound(nullptr, -1, 1);
  TrackStream& s = PreviewStreams[0];
  s = TrackStream{};
  s.Format.Channels = 2;
  s.Format.BitsPerSample = 16;
  s.Format.BlockAlign = 4;
  s.ReadLength = 44100 * 600 * 4;  // ten minutes: the voices never run out
  s.EngineLength = 44100 * 600;
  for (int16_t& slot : PreviewVoiceStream) slot = 0;
  PreviewState.store(1);
}

void BM_SixteenVoices(benchmark::State& state) {
  PrepareSound();
  for (int v = 0; v < 16; ++v) StartPreviewVoice(30 + v, v % 2 ? 64 : 50);
  std::vector<int16_t> part(256 * 2);
  for (auto _ : state) {
    RenderPreviewVoices();
    std::fill(part.begin(), part.end(), 0);
    MixPreviewVoices(part.data(), 256);
    benchmark::DoNotOptimize(part.data());
  }
  state.SetItemsProcessed(state.iterations() * 256);
  StopSoundPreview(0);
}
BENCHMARK(BM_SixteenVoices);

void BM_StartLatencyInParts(benchmark::State& state) {
  PrepareSound();
  int64_t parts = 0, starts = 0;
  std::vector<int16_t> part(256 * 2);
  for (auto _ : state) {
    ReleasePreviewVoices();
    std::fill(part.begin(), part.end(), 0);
    MixPreviewVoices(part.data(), 256);
    StartPreviewVoice(36, 64);
    int n = 0;
    do {
      std::fill(part.begin(), part.end(), 0);
      MixPreviewVoices(part.data(), 256);
      ++n;
    } while (part[0] == 0 && n < 100);
    parts += n;
    ++starts;
  }
  state.counters["parts"] = starts ? static_cast<double>(parts) / starts : 0;
  StopSoundPreview(0);
}
BENCHMARK(BM_StartLatencyInParts);

// A bar of a chord at 120 BPM (two seconds), written once.
std::string SyncedSoundFile() {
  const std::string path = (std::filesystem::temp_directory_path() / "corvina_preview_bench.wav").string();
  if (!std::filesystem::exists(path)) bench_song::WriteSample(path, true, 0);
  return path;
}

void BM_SyncedVoiceRender(benchmark::State& state) {
  PrepareSound();
  SetPreviewRenderer(nullptr);
  const std::string path = SyncedSoundFile();
  GrowTrackTable(0, false);
  TrackRecord& r = Track(0);
  r.Kind = 0;
  std::snprintf(r.FileName, sizeof r.FileName, "%s", path.c_str());
  r.Enabled = 1;
  r.Volume = 127;
  r.TimeStretch = 1;
  r.SampleTempo = 10000;
  if (path.empty() || LoadPreviewSound(path.c_str(), 0, 1) != 1) {
    state.SkipWithError("the sound could not be loaded");
    return;
  }
  StartPreviewVoice(36, 64);
  int sequence = 1;
  int64_t heard = 0;
  for (auto _ : state) {
    const int got = RenderVoiceBuffer(36, sequence);
    if (got == 2) heard += PreviewVoices[36].entries[VoiceRingIndex(36, sequence)].frames;
    if (got == 0) FlushPreviewVoices(-1);  // the sound over: rendered again from its start
    sequence = got == 0 ? 0 : sequence + 1;
  }
  state.SetItemsProcessed(heard);
  StopSoundPreview(0);
}
BENCHMARK(BM_SyncedVoiceRender);

// Track 0 a sample track of a file.
TrackRecord& SampleTrack(const std::string& path) {
  GrowTrackTable(0, false);
  TrackRecord& r = Track(0);
  r = TrackRecord{};
  r.Kind = 0;
  std::snprintf(r.FileName, sizeof r.FileName, "%s", path.c_str());
  r.Enabled = 1;
  r.Volume = 127;
  return r;
}

// Loads track 0's sound again and again; every key's first buffer is rendered by each load.
void LoadTrackKeys(benchmark::State& state, const std::string& path) {
  int keys = 0;
  for (auto _ : state) {
    if (LoadPreviewSound(path.c_str(), 0, 1) != 1) {
      state.SkipWithError("the sound could not be loaded");
      break;
    }
    keys = 0;
    for (const PreviewVoice& v : PreviewVoices) keys += v.entries[0].sequence.load() == 0 ? 1 : 0;
  }
  state.counters["keys"] = keys;
  StopSoundPreview(0);
  ClosePreviewStreams();
}

void BM_LoadSlicedTrack(benchmark::State& state) {
  PrepareSound();
  SetPreviewRenderer(nullptr);
  const std::string path = SyncedSoundFile();
  TrackRecord& r = SampleTrack(path);
  r.SliceLevel = 4;  // eighths
  r.Steps = 8;
  r.SoundLength = 1000;
  r.SampleRate = bench_song::kRate;
  // The loop's bar at 120 BPM in a song at 144: in time with the song each key is stretched.
  r.TimeStretch = static_cast<uint8_t>(state.range(0));
  r.SampleTempo = 12000;
  const uint16_t songTempo = SongSettings.SongTempo;
  SongSettings.SongTempo = 14400;
  LoadTrackKeys(state, path);
  SongSettings.SongTempo = songTempo;
}
BENCHMARK(BM_LoadSlicedTrack)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LoadSetTrack(benchmark::State& state) {
  PrepareSound();
  SetPreviewRenderer(nullptr);
  const std::string set = (std::filesystem::temp_directory_path() / "corvina_preview_bench.set").string();
  std::string image;
  auto put16 = [&image](int16_t v) { image.append(reinterpret_cast<const char*>(&v), 2); };
  put16(MultisampleSetVersion);
  for (int m = 0; m < 8; ++m) {
    const std::string member =
        (std::filesystem::temp_directory_path() / ("corvina_preview_bench" + std::to_string(m) + ".wav")).string();
    if (!std::filesystem::exists(member)) bench_song::WriteSample(member, true, m);
    MultisampleKey key{};
    std::snprintf(key.SampleFile, sizeof key.SampleFile, "%s", member.c_str());
    key.Level = 127;
    key.PitchSpread = 0;
    put16(static_cast<int16_t>(m * 9));
    image.append(reinterpret_cast<const char*>(&key), sizeof key);
  }
  if (FILE* f = std::fopen(set.c_str(), "wb")) {
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
  }
  SampleTrack(set).MultisampleSet = 1;
  LoadTrackKeys(state, set);
}
BENCHMARK(BM_LoadSetTrack)->Unit(benchmark::kMillisecond);

}  // namespace

