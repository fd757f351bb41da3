// Plays a song file through the bar engine as fast as it can mix and writes what the output was
// handed: raw 16-bit stereo at the playback rate (44100 Hz), from the song's first bar to its
// end. The engine runs as in playback (the same bar layout, look-ahead, sample cache, effects and
// mixing); only the device is a recorder that hears each buffer at once.
//   render_song SONG.trk OUT.pcm [--bars N]      (N: stop after N bars)
//   render_song SONG.trk OUT.pcm --loop SECONDS  (the loop button on, as a new song has it)
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "base/profile_store.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"

namespace {

std::vector<int16_t> g_samples;
std::atomic<uint32_t> g_played{0};
std::atomic<uint32_t> g_clock{1000};
bool g_ended = false;

int16_t Open(int16_t, int16_t) {
  OutputRunning = 1;
  ResetPositionBookkeeping();
  return 1;
}
void Resume() { OutputRunning = 1; }
void Close(int16_t) { OutputRunning = 0; }
void Write(int16_t parity, int32_t frames, int16_t bits) {
  const int index = OutputSlots[0][parity].bufferIndex.load();
  if (index < 0 || bits != 16) return;
  const int16_t* pcm = reinterpret_cast<const int16_t*>(MixBuffers[index].pcm);
  g_samples.insert(g_samples.end(), pcm, pcm + static_cast<size_t>(frames) * 2);
}
int16_t Recycle(int32_t) {
  for (int parity = 0; parity < 2; ++parity) {
    OutputSlot& slot = OutputSlots[0][parity];
    const int index = slot.bufferIndex.load();
    if (index < 0) continue;
    MixBuffer& b = MixBuffers[index];
    g_played.fetch_add(static_cast<uint32_t>(b.frames.load()) * 4);
    b.useCount.fetch_sub(1);
    slot.bufferIndex.store(-1);
  }
  int16_t queued = 0;
  for (int i = 0; i < MixBuffersInUse; ++i) queued = static_cast<int16_t>(queued + MixBuffers[i].useCount.load());
  return queued;
}
void Smooth(int32_t, int16_t) {}
const OutputDeviceCalls kRecorder = {Open, Resume, Close, Write, Recycle, Smooth};

bool Played(uint32_t* bytes) {
  *bytes = g_played.load();
  return true;
}
uint32_t Clock() { return g_clock.load(); }
void Posted(unsigned) { g_ended = true; }
int Answer(const char* text, const char*, unsigned) {
  std::fprintf(stderr, "render_song: %s\n", text);
  return AnswerOk;
}

}  // namespace

int main(int argc, char** argv) {
  const bool bars = argc == 5 && std::strcmp(argv[3], "--bars") == 0;
  const bool loop = argc == 5 && std::strcmp(argv[3], "--loop") == 0;
  if (argc != 3 && !bars && !loop) {
    std::fprintf(stderr, "usage: render_song SONG.trk OUT.pcm [--bars N | --loop SECONDS]\n");
    return 2;
  }
  const int maxBars = bars ? std::atoi(argv[4]) : 64;
  SetProfileStore(MemoryProfileStore());
  SetMessageAnswerHook(Answer);
  AllocateSongMemory();
  ResetSongToDefaults(1);
  static OpenSong song = {};
  // The song's folder is found by its last backslash, as on Windows (the native file layer reads
  // a backslash as a slash).
  std::snprintf(song.songPath, sizeof song.songPath, "%s", argv[1]);
  for (char* c = song.songPath; *c; ++c)
    if (*c == '/') *c = '\\';
  OpenSongTable = &song;
  OpenSongCount = 1;
  CurrentSongIndex = 0;
  if (!LoadSongFile(argv[1], 0, 0, 0)) {
    std::fprintf(stderr, "render_song: cannot load %s\n", argv[1]);
    return 1;
  }
  SetOutputDeviceCalls(&kRecorder);
  SetTransportPost(Posted);
  SetEngineClock(Clock);
  OutputPositionSource source{};
  source.mmeBytes = Played;
  SetOutputPositionSource(source);
  SetCurrentBar(0);
  LoopButtonState = loop ? 1 : 0;  // one pass through the song unless looping is asked for
  IsPlaying = static_cast<int16_t>(StartPlaybackEngine(0));
  if (!IsPlaying) {
    std::fprintf(stderr, "render_song: the engine did not start\n");
    return 1;
  }
  const int64_t limit = loop ? static_cast<int64_t>(std::atof(argv[4]) * GetPlaybackRate()) * 2
                            : static_cast<int64_t>(maxBars) * SamplesPerBarAtTempo(SongSettings.SongTempo) * 2;
  for (int step = 0; step < 10000000 && !g_ended; ++step) {
    g_clock.fetch_add(50);
    ReadOutputPosition(2);
    MixerStep();
    while (LoadAheadStep()) {
    }
    if (static_cast<int64_t>(g_samples.size()) >= limit) break;
    for (auto& t : WorkerThreads) t.lockDepth = 0;
  }
  IsPlaying = 0;
  StopPlaybackEngine(0);
  if (static_cast<int64_t>(g_samples.size()) > limit) g_samples.resize(static_cast<size_t>(limit));
  FILE* out = std::fopen(argv[2], "wb");
  const bool ok = out && std::fwrite(g_samples.data(), 2, g_samples.size(), out) == g_samples.size();
  if (out) std::fclose(out);
  if (!ok) {
    std::fprintf(stderr, "render_song: cannot write %s\n", argv[2]);
    return 1;
  }
  std::printf("%zu frames\n", g_samples.size() / 2);
  return 0;
}
