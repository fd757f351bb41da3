// The level sequence of an audio file: the file is rendered bar by bar at the song's tempo (or at
// its own, estimated from its length, with the Timestretch option), each bar cut into 384 slices,
// and each slice's peak over both channels becomes the level 0..127 of the step entry at its tick.
#include "sequencer/sample_levels.h"

#include <cstring>

#include "app/note_preview.h"
#include "app/transport.h"
#include "base/heaps.h"
#include "base/preferences.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "samples/sample_render.h"
#include "samples/sample_stream.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "songview/sound_placement.h"

namespace {

constexpr int UndoWaveModulator = 138;
// One slice stands for one step position, so the same number cuts the bar's frames and turns a bar
// index into a position in ConvertSampleToSequence. Changing it changes both.
constexpr int SlicesPerBar = 384;

// The peak of 16-bit stereo frames [from, to) as a level 0..127.
int SliceLevel(const int16_t* frames, int32_t from, int32_t to) {
  int peak = 0;
  for (int32_t i = from * 2; i < to * 2; ++i) {
    const int v = frames[i] < 0 ? -frames[i] : frames[i];
    if (v > peak) peak = v;
  }
  const int level = peak * 127 / 32767;
  return level < 0 ? 0 : level > 127 ? 127 : level;
}

}  // namespace

// Works in two stages: a zeroed probe record yields the file's length and tempo while the track is
// still untouched, then the file is opened as a stream and rendered one bar at a time into step
// entries. The mixer lock is held from before the undo step to the end, so each return after it
// has to unlock.
void ConvertSampleToSequence(const char* path) {
  const int16_t t = NoteWindowTrack;
  if (!path || !path[0] || t < 0 || t >= SongHead.TrackCount) return;
  TrackRecord probe;
  std::memset(&probe, 0, sizeof probe);
  std::strncpy(probe.FileName, path, sizeof probe.FileName - 1);
  int fileTempo = 0;
  const float factor = ProbeTrackSample(&probe, static_cast<int16_t>(0x8000), 0, &fileTempo);
  if (!(factor > 0)) return;
  const int songTempo = SongSettings.SongTempo > 0 ? SongSettings.SongTempo : 12000;
  // L is the file's length in thousandths of a bar at the song's tempo, which is why the bar count
  // below divides by 1000.
  const int64_t L = static_cast<int64_t>(factor * songTempo);
  if (L <= 0) return;
  int64_t T = songTempo;
  if (FileWindowLoopSetting) {
    int bars = 0;
    const float estimate = EstimateTempoFromLength(static_cast<float>(L), factor, &bars);
    // Adding 0.49 before truncation rounds to about the nearest whole value: 12000.6 becomes 12001
    // and 12000.3 stays 12000.
    if (estimate > 0) T = static_cast<int64_t>(estimate + 0.49f);
  }
  LockMixerForTrack(t);
  BeginUndoableChange(t, UndoWaveModulator);
  char file[256];
  std::strncpy(file, path, sizeof file - 1);
  file[sizeof file - 1] = 0;
  TrackStream stream{};
  const int16_t quiet = SampleErrorMode;
  // The error mode is changed for this one open and put back before the result is tested, so both
  // outcomes leave it as it was.
  SampleErrorMode = -1;
  const int opened = OpenSampleFile(file, &stream, 0, 0, nullptr, static_cast<int16_t>(0x8000), 0, 0, 0, 0, 0, 0, 0);
  SampleErrorMode = quiet;
  if (opened != 1) {
    UnlockMixerForTrack(t);
    return;
  }
  // Old events go only once the file is open; a failed open has returned by now.
  ClearTrackControlEvents(t);
  // Rounds up to whole bars. With T equal to the song tempo, L = 2000 gives 1999 / 1000 + 1 = 2
  // bars and L = 2500 gives 3.
  const int64_t bars = (L - 1) * T / (static_cast<int64_t>(songTempo) * 1000) + 1;
  const int64_t F = SamplesPerBar(CurrentBar);
  const int32_t frameBytes = StreamBytesPerFrame(&stream);
  // Converts engine frames to file frames: 400000 bytes at 4 bytes a frame are 100000 file frames,
  // and over an engine length of 200000 that is 0.5.
  const double perFrame = stream.EngineLength > 0 && frameBytes > 0
                              ? static_cast<double>(stream.ReadLength) / frameBytes / stream.EngineLength
                              : 1.0;
  for (int64_t b = 0; b < bars && F > 0; ++b) {
    // The file's frames that play as bar b at tempo T.
    const double barSource = static_cast<double>(F) * songTempo / T;
    // The start is computed from b each time instead of being summed, so truncation does not build
    // up over the bars. With T at half the song tempo a bar takes twice as many source frames.
    SampleSegment segment{nullptr, static_cast<int32_t>(F), 0, 0, static_cast<int32_t>(b * barSource * perFrame),
                          static_cast<int32_t>(barSource * perFrame)};
    SampleRenderRequest r{};
    r.Stream = &stream;
    r.Segment = &segment;
    r.Bar = -1;
    r.LeftGain = r.RightGain = 1.0f;
    r.LengthCode = 40;
    r.Attack = -1;
    r.SlotLength = static_cast<int32_t>(F);
    if (!RenderTrackSampleForPlay(r) || !segment.Buffer) break;
    const int32_t rendered = segment.Length;
    const int16_t* frames = static_cast<const int16_t*>(segment.Buffer);
    for (int k = 0; k < SlicesPerBar; ++k) {
      // The end of slice k uses the same expression as the start of slice k + 1, so slices neither
      // overlap nor leave gaps. The 0.01 keeps a product that lands just under a whole number from
      // losing a frame. F = 96000 gives 250 frames a slice.
      const int32_t from = static_cast<int32_t>(static_cast<double>(F) * k / SlicesPerBar + 0.01);
      int32_t to = static_cast<int32_t>(static_cast<double>(F) * (k + 1) / SlicesPerBar + 0.01);
      if (to > rendered) to = rendered;
      if (from >= to) continue;
      SetStepEntry(t, static_cast<int32_t>(b * SlicesPerBar + k), SliceLevel(frames, from, to), 0);
    }
    // Freed before the short-bar test, so the last bar's buffer is released as well. A bar shorter
    // than F marks the end of the file.
    HeapFreeNull(PlaybackHeap, &segment.Buffer);
    if (rendered < F) break;
    // A page holds 16 bars, so bar 35 repaints only while page 2 is showing.
    if (b / 16 == NoteView.page) RepaintNoteView(0);
  }
  CloseStream(&stream);
  ResetNoteViewCache();
  RepaintNoteView(-1);
  SelectTrack(t);
  UpdateSequenceLength(t);
  UnlockMixerForTrack(t);
}
