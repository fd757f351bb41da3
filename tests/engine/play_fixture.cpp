#include "tests/engine/play_fixture.h"

#include <atomic>
#include <cstring>

#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/track_mixing.h"
#include "engine/track_render.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/sample_cache.h"
#include "songview/grid_cells.h"

namespace corvina_test {

namespace {

// The frames are interleaved left and right, so n frames take 2n floats. The two key tables have
// one entry for each of 73 keys.
struct CachedSound {
  int track;
  int variant;
  std::vector<float> frames;
  int32_t keyOffsets[73];
  int32_t keyLengths[73];
};
std::vector<CachedSound> g_sounds;
std::atomic<int> g_renders{0};
// A render of this track and variant fails (-1: none).
std::atomic<int> g_refused_track{-1}, g_refused_variant{-1};

int FindSound(int16_t track, int16_t variant, int) {
  // Tracks with a length code up to 32 play by steps and have one sound whatever the bar, so a
  // request for variant 3 finds the sound stored as variant 1.
  if (track >= 0 && track < SongHead.TrackCount && Track(track).Steps <= 32) variant = 1;
  for (size_t i = 0; i < g_sounds.size(); ++i)
    if (g_sounds[i].track == track && g_sounds[i].variant == variant) return static_cast<int>(i);
  return -1;
}
// Renders nothing: it counts the request, a refused one too, and reports 0 only for the track and
// variant set by RefuseRender. A sound that was never set therefore stays unfound even after a
// render that succeeds.
int RenderSound(int16_t track, int16_t variant, int) {
  g_renders.fetch_add(1);
  return track == g_refused_track.load() && variant == g_refused_variant.load() ? 0 : 1;
}
// Hands out pointers into g_sounds without copying. SetSound and Clear can invalidate them, so
// neither may run while the engine is still reading a sound.
bool SoundAudio(int slot, CacheSlotAudio* audio) {
  if (slot < 0 || static_cast<size_t>(slot) >= g_sounds.size()) return false;
  CachedSound& s = g_sounds[slot];
  audio->data = s.frames.data();
  audio->length = static_cast<int32_t>(s.frames.size() / 2);
  audio->keyOffsets = s.keyOffsets;
  audio->keyLengths = s.keyLengths;
  return true;
}
const EngineCacheCalls kTestCache = {FindSound, RenderSound, SoundAudio};

// ---- The recording output ------------------------------------------------------------------------

RecordedOutput g_output;
std::atomic<uint32_t> g_played_bytes{0};
std::atomic<OutputWriteHook> g_write_hook{nullptr};
std::vector<unsigned> g_posted;
std::atomic<uint32_t> g_clock{1000};

int16_t OpenOutput(int16_t, int16_t) {
  g_output.open = true;
  g_played_bytes = 0;
  OutputRunning = 1;
  // The played byte count has just gone back to 0, so the position bookkeeping has to start afresh
  // with it.
  ResetPositionBookkeeping();
  return 1;
}
void ResumeOutput() { OutputRunning = 1; }
void CloseOutput(int16_t) {
  g_output.open = false;
  ++g_output.closes;
  OutputRunning = 0;
}
// A parity with no buffer bound, or a depth other than 16 bits, records nothing. The samples are
// copied at once, since the mix buffer is reused later. The hook runs last and so sees this write
// already counted.
void WriteOutput(int16_t parity, int32_t frames, int16_t bits) {
  const int index = OutputSlots[0][parity].bufferIndex.load();
  if (index < 0 || bits != 16) return;
  const MixBuffer& b = MixBuffers[index];
  const int16_t* pcm = reinterpret_cast<const int16_t*>(b.pcm);
  g_output.samples.insert(g_output.samples.end(), pcm, pcm + static_cast<size_t>(frames) * 2);
  g_output.positions.push_back(OutputSlots[0][parity].position.load());
  ++g_output.writes;
  if (OutputWriteHook hook = g_write_hook.load()) hook(g_output.writes);
}
// Every buffer handed over has been played by the next step.
int16_t RecycleOutput(int32_t) {
  for (int parity = 0; parity < 2; ++parity) {
    OutputSlot& slot = OutputSlots[0][parity];
    const int index = slot.bufferIndex.load();
    if (index < 0) continue;
    MixBuffer& b = MixBuffers[index];
    // A 16-bit stereo frame is 4 bytes, so a buffer of 11025 frames moves the played position on
    // by 44100.
    g_played_bytes.fetch_add(static_cast<uint32_t>(b.frames.load()) * 4);
    b.useCount.fetch_sub(1);
    slot.bufferIndex.store(-1);
  }
  // The result is the sum of the uses still held on the mix buffers after both parities were
  // released.
  int16_t queued = 0;
  for (int i = 0; i < MixBuffersInUse; ++i) queued = static_cast<int16_t>(queued + MixBuffers[i].useCount.load());
  return queued;
}
void SmoothOutput(int32_t, int16_t) { ++g_output.smooths; }
const OutputDeviceCalls kRecordingOutput = {OpenOutput,  ResumeOutput,  CloseOutput,
                                            WriteOutput, RecycleOutput, SmoothOutput};

bool PlayedBytes(uint32_t* bytes) {
  *bytes = g_played_bytes.load();
  return true;
}
uint32_t TestClock() { return g_clock.load(); }
std::atomic<int> g_posted_count{0};
void RecordPost(unsigned message) {
  g_posted.push_back(message);
  // Raised after the message is stored. Another thread can poll this atomic count, which it could
  // not do with the vector itself.
  g_posted_count.fetch_add(1);
}

}  // namespace

void TestCache::Install() { SetEngineCacheCalls(&kTestCache); }
void TestCache::Remove() { SetEngineCacheCalls(nullptr); }
void TestCache::Clear() {
  g_sounds.clear();
  g_renders = 0;
  RefuseRender(-1, -1);
}
void TestCache::RefuseRender(int track, int variant) {
  g_refused_track.store(track);
  g_refused_variant.store(variant);
}
void TestCache::SetSound(int track, int variant, std::vector<float> frames) {
  CachedSound s{track, variant, std::move(frames), {}, {}};
  for (int k = 0; k < 73; ++k) {
    s.keyOffsets[k] = 0;
    // Read from s.frames because the parameter has been moved from. 2000 floats give every key a
    // length of 1000 frames, starting at offset 0.
    s.keyLengths[k] = static_cast<int32_t>(s.frames.size() / 2);
  }
  // A sound set again for the same track and variant takes the place of the one before.
  for (CachedSound& kept : g_sounds)
    if (kept.track == track && kept.variant == variant) {
      kept = std::move(s);
      return;
    }
  g_sounds.push_back(std::move(s));
}
int TestCache::RenderCalls() { return g_renders.load(); }

std::vector<float> Impulse(int64_t frames, float left, float right) {
  std::vector<float> v(static_cast<size_t>(frames) * 2, 0.0f);
  if (frames > 0) v[0] = left, v[1] = right;
  return v;
}
std::vector<float> Constant(int64_t frames, float value) {
  return std::vector<float>(static_cast<size_t>(frames) * 2, value);
}
std::vector<float> Ramp(int64_t frames) {
  std::vector<float> v(static_cast<size_t>(frames) * 2);
  for (int64_t i = 0; i < frames; ++i) {
    // The cap keeps the ramp inside the 16-bit range, so frames from 32000 on all hold the same
    // value.
    const float value = static_cast<float>(i < 32000 ? i : 32000);
    v[i * 2] = value;
    v[i * 2 + 1] = value;
  }
  return v;
}

void PlayFixture::SetOutputWriteHook(OutputWriteHook hook) { g_write_hook.store(hook); }

void PlayFixture::SetUp() {
  EngineSongTest::SetUp();
  g_write_hook.store(nullptr);
  TestCache::Clear();
  TestCache::Install();
  g_output = RecordedOutput{};
  g_played_bytes = 0;
  g_posted.clear();
  g_posted_count = 0;
  g_clock = 1000;
  SetOutputDeviceCalls(&kRecordingOutput);
  SetTransportPost(RecordPost);
  SetEngineClock(TestClock);
  OutputPositionSource source{};
  source.mmeBytes = PlayedBytes;
  SetOutputPositionSource(source);
  MixBuffersInUse = 2;
  OutputSlotsInUse = 1;
  OutputDeviceCount = 1;
  AudioDevices.DeviceOut[0] = 0;
  for (int n = 1; n < DeviceSlotCount; ++n) AudioDevices.DeviceOut[n] = NoDeviceIndex;
  LoopButtonState = 0;
  SelectionFirstBar = -1;
  SelectionLastBar = -1;
  CountInBars = 0;
  AuditionState = 0;
  AuditionTrack = -1;
  SongSettings.MasterVolume = 255;
  for (auto& t : WorkerThreads) t.lockDepth = 0;
  MixAbortRequested = 0;
}

void PlayFixture::TearDown() {
  // The engine is stopped first, while the recording output and the test cache are still installed
  // for it to call.
  Stop();
  g_write_hook.store(nullptr);
  SetOutputDeviceCalls(nullptr);
  SetTransportPost(nullptr);
  TestCache::Remove();
  TestCache::Clear();
  for (auto& t : WorkerThreads) t.lockDepth = 0;
  ReleaseAllAsioHolds();
  LoopButtonState = 0;
  CountInBars = 0;
  EngineSongTest::TearDown();
}

TrackRecord& PlayFixture::MakeSampleTrack(int t, int lengthCode) {
  TrackRecord& r = MakeTrack(t, 0, "sound.wav");
  r.Steps = static_cast<uint16_t>(lengthCode);
  r.Velocity = 64;
  r.Volume = 127;
  r.SoundLength = 1000;
  r.LengthInBars = 1;
  r.NoteLengthInSteps = 1;
  r.OnePitch = 0;
  r.StepCut = 0;
  return r;
}

void PlayFixture::SetCell(int row, int track, int16_t value) { SetGridCell(row, track, value); }

bool PlayFixture::Start() {
  // The engine start applies the buffer speed: the one that gives the division the test chose.
  const uint16_t division = MixBuffersPerBar.load();
  // A division of 8 gives setting 3, and one of 5 falls to the next lower step, setting 2.
  BufferSpeedSetting = division >= 16 ? 4 : division >= 8 ? 3 : division >= 4 ? 2 : division >= 2 ? 1 : 0;
  IsPlaying = static_cast<int16_t>(StartPlaybackEngine(0));
  return IsPlaying != 0;
}

void PlayFixture::ReadPosition() {
  g_clock.fetch_add(250);
  ReadOutputPosition(2);
}

// The position is read first, so the song-end check and the mixer work from the moved clock.
// Loading ahead follows the mixing, all on the calling thread.
void PlayFixture::Step() {
  ReadPosition();
  NoteSongEndWhilePlaying();  // as the main timer does at each tick
  MixerStep();
  LoadAheadStep();
}

// Ends after the step in which a message is posted, or after maxSteps, and leaves the engine
// running until Stop. Posted messages are not cleared here, so one left from an earlier run ends
// the loop after its first step.
bool PlayFixture::Play(int maxSteps) {
  if (!Start()) return false;
  for (int i = 0; i < maxSteps; ++i) {
    Step();
    if (!g_posted.empty()) break;
  }
  return true;
}

void PlayFixture::Stop() {
  // Makes a second call harmless, such as the one from TearDown after a test that stopped by
  // itself.
  if (!IsPlaying) return;
  IsPlaying = 0;
  StopPlaybackEngine(0);
  for (auto& t : WorkerThreads) t.lockDepth = 0;
}

RecordedOutput& PlayFixture::Output() { return g_output; }
void PlayFixture::UseRecordingOutput() { SetOutputDeviceCalls(&kRecordingOutput); }
std::vector<unsigned>& PlayFixture::Posted() { return g_posted; }
int PlayFixture::PostedCount() { return g_posted_count.load(); }
void PlayFixture::UseTestClock(bool on) { SetEngineClock(on ? TestClock : nullptr); }
int PlayFixture::Left(int64_t frame) {
  // Samples are interleaved: frame 3 has its left sample at index 6 and its right one at 7.
  size_t i = static_cast<size_t>(frame) * 2;
  return i < g_output.samples.size() ? g_output.samples[i] : 0;
}
int PlayFixture::Right(int64_t frame) {
  size_t i = static_cast<size_t>(frame) * 2 + 1;
  return i < g_output.samples.size() ? g_output.samples[i] : 0;
}
int64_t PlayFixture::RecordedFrames() { return static_cast<int64_t>(g_output.samples.size() / 2); }

}  // namespace corvina_test
