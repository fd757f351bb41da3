// The preview voices on the "Preview" thread's side: 16 voices of one sound mixed part by part
// (256 frames, the "Medium" preview buffer at 120 BPM is 344) with the renderer's passes between
// them, as the two preview threads take turns; and how many parts after a start the first frame
// of a voice is handed to the output. The render of each entry is a copy of a constant block, so
// the first figure is the queue and mixing cost without the sample decoding. Figures: frames per
// second (one core plays 44100 a second: the share of a core is 44100 / the figure), and the
// start latency in parts. A third figure is the "File Preview" thread's render of a sound in time
// with the song: a WAV track at 100 BPM in a song at 120 (a bar of a chord), each entry read from the file,
// resampled and time-stretched, in frames heard per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/heaps.h"
#include "engine/preview_voices.h"
#include "samples/sample_render.h"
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

}  // namespace

