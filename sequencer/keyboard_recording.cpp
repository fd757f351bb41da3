// Keyboard recording. A take collects the played notes in the recording buffer that note
// recording also uses (its notes and count), with each note's unfolded step position and held
// time kept beside it here. Step recording places notes at a step cursor; the realtime modes time
// each note-on against the heard position of the song's playback plus the record delay, in the
// take's grid of 32 (or 24) steps per bar. When the take ends it goes into the keyboard's track,
// or a new one, in one undoable step: its grid, its length in bars and, for a one-key take of a
// bar or less, a one-pitch pattern.
#include "sequencer/keyboard_recording.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

#include "app/note_preview.h"
#include "app/transport.h"
#include "base/preferences.h"
#include "browser/file_browser.h"
#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "plugins/plugin_host.h"
#include "samples/sample_cache.h"
#include "samples/sample_sets.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "sequencer/track_windows.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_grouping.h"
#include "ui/drawing.h"

int16_t KeyboardRecordFlag = 0;
int16_t KeyboardRecordMode = 0;
int16_t KeyboardStepCursor = 0;
int16_t KeyboardTrack = -1;
char KeyboardSoundPath[256] = "";
int16_t KeyboardDirectInput = 0;
KeyboardTakeRecord KeyboardTake;

namespace {

constexpr int16_t UndoKeyboardTake = 153;
constexpr int PluginRecordCommand = 40220;

KeyboardPositionFn g_kbPositionSource = nullptr;

int64_t HeardPosition() { return g_kbPositionSource ? g_kbPositionSource() : GetInterpolatedOutputPosition(); }

bool KbTrackValid(int t) { return TrackTable && t >= 0 && t < SongHead.TrackCount; }

bool IsSetOrKit(const char* path) {
  const size_t n = std::strlen(path);
  if (n < 4) return false;
  const char* ext = path + n - 4;
  return !strcasecmp(ext, ".set") || !strcasecmp(ext, ".kit");
}

int32_t SelectionSteps(int stepsPerBar) {
  const int bars = CountSelectedBars();
  return (bars > 0 ? bars : 1) * stepsPerBar;
}

void ForgetTake() {
  RecordingBuffer.count = 0;
  KeyboardTake.origin = -1;
  MarkRecordedKeys();
}

// Bars rounded up to 1, 2, 4, 8 or 16.
int RoundTakeBars(int bars) {
  if (bars <= 1) return 1;
  if (bars <= 2) return 2;
  if (bars <= 4) return 4;
  if (bars <= 8) return 8;
  return 16;
}

// The grid of the realtime quantise (1 step for "Off"), in steps of the take's grid.
int QuantiseGrid(int stepsPerBar) {
  static const int kDivisions[5] = {0, 4, 8, 12, 16};
  const int q = PSizeSetting[0];
  if (q <= 0 || q > 4) return 1;
  return stepsPerBar / kDivisions[q];
}

// The grid of step recording in steps: the step length, at most a bar.
int StepGrid(int stepsPerBar) {
  const int length = KeyboardStepLength(PSizeSetting[1]);
  return length > stepsPerBar ? stepsPerBar : length;
}

// The new track of a take: after the highest used track, or track 0 of an empty song.
int16_t NewTakeTrack() {
  int index = SongHead.HighestUsedTrack + 2;
  if (index == 2 && !IsTrackUsed(0) && !IsTrackUsed(1)) index = 0;
  return static_cast<int16_t>(index);
}

int32_t RoundToGrid(int32_t position, int grid) {
  if (grid <= 1) return position;
  return (position + grid / 2) / grid * grid;
}

// The bar the take begins at in the grid: the first selected bar; else, in the realtime modes,
// the bar its first note was played in; else the bar where it started.
int TakeFirstBar() {
  if (SelectionFirstBar >= 0) return SelectionFirstBar;
  if (KeyboardRecordMode != 2 && KeyboardTake.origin >= 0) {
    const int perBar = BuffersPerBar() > 0 ? BuffersPerBar() : 1;
    const int row = MapSongBar(KeyboardTake.origin / perBar);
    if (row >= 0) return row;
  }
  return KeyboardTake.startBar >= 0 ? KeyboardTake.startBar : 0;
}

}  // namespace

void SetKeyboardPositionSource(KeyboardPositionFn source) { g_kbPositionSource = source; }

int KeyboardStepLength(int stepIndex) {
  static const int kLengths[9] = {512, 256, 128, 64, 32, 8, 4, 2, 2};
  if (stepIndex < 0) stepIndex = 0;
  if (stepIndex > 8) stepIndex = 8;
  return kLengths[stepIndex];
}

int KeyboardTakeStepsPerBar() {
  if (KeyboardRecordMode == 2) return PSizeSetting[1] == 7 ? 24 : 32;
  return PSizeSetting[0] == 3 ? 24 : 32;
}

// ---- Notes -----------------------------------------------------------------------------------------

namespace {

// The realtime position of a note-on in steps of the take's grid (unfolded), and its fine offset.
bool RealtimePosition(int32_t* steps, int16_t* fine) {
  const uint32_t rate = GetPlaybackRate() ? GetPlaybackRate() : 44100;
  int64_t frames = HeardPosition();
  if (!KeyboardDirectInput) frames += static_cast<int64_t>(RecordDelaySetting * static_cast<double>(rate) / 1000.0 + 0.01);
  int32_t offset = 0;
  const int32_t index = PositionToBufferIndex(&offset, frames);
  const int perBar = BuffersPerBar() > 0 ? BuffersPerBar() : 1;
  const int bar = index / perBar;
  if (KeyboardTake.origin < 0) {
    int originBar = bar;
    const int row = MapSongBar(bar);
    if (CountSelectedBars() > 0 && row >= 0) originBar = bar + (SelectionFirstBar - row);
    else if (LoopButtonState && row >= 0) originBar = bar - row;
    KeyboardTake.origin = originBar * perBar;
  }
  const int row = MapSongBar(bar);
  int64_t bufferFrames = SamplesInBufferOfBar(row >= 0 ? row : 0, index % perBar);
  if (bufferFrames <= 0) bufferFrames = 1;
  const int spb = KeyboardTakeStepsPerBar();
  const double position =
      (static_cast<double>(index - KeyboardTake.origin) + static_cast<double>(offset) / static_cast<double>(bufferFrames)) *
      spb / perBar;
  const int64_t rounded = static_cast<int64_t>(std::floor(position + 0.5));
  *fine = PSizeSetting[0] == 0 ? static_cast<int16_t>((position - static_cast<double>(rounded)) * 127) : 0;
  *steps = static_cast<int32_t>(rounded);
  return true;
}

int FindTakeNote(int32_t position, int row) {
  for (int i = 0; i < RecordingBuffer.count; ++i)
    if (RecordingBuffer.notes[i].time == position && RecordingBuffer.notes[i].key == row) return i;
  return -1;
}

void DropTakeNote(int i) {
  const int n = RecordingBuffer.count;
  const size_t tail = static_cast<size_t>(n - i - 1);
  std::memmove(&RecordingBuffer.notes[i], &RecordingBuffer.notes[i + 1], sizeof(NoteEvent) * tail);
  std::memmove(&RecordingBuffer.noteOnTime[i], &RecordingBuffer.noteOnTime[i + 1], sizeof(int32_t) * tail);
  std::memmove(&KeyboardTake.absolute[i], &KeyboardTake.absolute[i + 1], sizeof(int32_t) * tail);
  std::memmove(&KeyboardTake.held[i], &KeyboardTake.held[i + 1], sizeof(int32_t) * tail);
  RecordingBuffer.count = n - 1;
}

}  // namespace

void RecordKeyboardNote(int row, int velocity) {
  if (KeyboardRecordFlag != 1) return;
  if (row > 72) return;
  const bool step = KeyboardRecordMode == 2;
  if (row < 0 && !step) return;
  int32_t position = 0;
  int32_t absolute = 0;
  int16_t fine = 0;
  if (step) {
    position = KeyboardStepCursor;
    const int32_t next = KeyboardStepCursor + KeyboardStepLength(PSizeSetting[1]);
    KeyboardStepCursor = static_cast<int16_t>(next > MaxNoteTime / 2 ? MaxNoteTime / 2 : next);
    if (row < 0) {
      RedrawKeyboardPanel(-1);
      return;
    }
    absolute = position;
  } else {
    RealtimePosition(&absolute, &fine);
    if (absolute < 0) absolute = 0;
    position = absolute;
    if (KeyboardRecordMode == 0) {
      const int32_t loop = SelectionSteps(KeyboardTakeStepsPerBar());
      position = absolute % loop;
      // A new pass replaces what was played a whole loop or more before.
      const int before = RecordingBuffer.count;
      for (int i = RecordingBuffer.count - 1; i >= 0; --i)
        if (KeyboardTake.absolute[i] <= absolute - loop) DropTakeNote(i);
      if (RecordingBuffer.count != before) MarkRecordedKeys();
    }
  }
  if (position > MaxNoteTime) return;
  if (FindTakeNote(position, row) >= 0) return;
  // A full buffer keeps the take it holds; further notes are not recorded.
  if (RecordingBuffer.count >= RecordingBufferCapacity) return;
  const bool first = RecordingBuffer.count == 0;
  const int i = RecordingBuffer.count++;
  NoteEvent& n = RecordingBuffer.notes[i];
  n = NoteEvent{};
  n.time = static_cast<uint16_t>(position);
  n.key = static_cast<int16_t>(row);
  n.fine = fine;
  n.velocity = static_cast<int16_t>(velocity > 0 ? velocity - 64 : 0);
  n.playMark = n.playMark2 = -1;
  const uint32_t now = EngineMilliseconds();
  RecordingBuffer.noteOnTime[i] = static_cast<int32_t>(now);
  KeyboardTake.absolute[i] = absolute;
  KeyboardTake.held[i] = -1;
  KeyboardTake.rowOnTime[row] = now;
  KeyboardTake.lastOnTime = now;
  RecordingBuffer.keys[row] = 1;
  if (first) RedrawKeyboardPanel(-1);
}

void RecordKeyboardNoteOff(int row) {
  if (KeyboardRecordFlag != 1 || RecordingBuffer.count == 0 || row > 72) return;
  const uint32_t now = EngineMilliseconds();
  if (row < 0) {
    KeyboardTake.held[RecordingBuffer.count - 1] = static_cast<int32_t>(now - KeyboardTake.lastOnTime);
    return;
  }
  for (int i = RecordingBuffer.count - 1; i >= 0; --i)
    if (RecordingBuffer.notes[i].key == row) {
      KeyboardTake.held[i] = static_cast<int32_t>(now - KeyboardTake.rowOnTime[row]);
      return;
    }
}

void DiscardKeyboardRecording() {
  ForgetTake();
  RedrawKeyboardWindow();
}

// ---- The commit --------------------------------------------------------------------------------------

void CommitKeyboardRecording() {
  const int count = RecordingBuffer.count;
  if (count <= 0 || !TrackTable) return;
  int16_t t = KeyboardTrack;
  const bool newTrack = !KbTrackValid(t) || !IsTrackUsed(t);
  if (newTrack) {
    t = NewTakeTrack();
    if (!GrowTrackTable(t, false)) return;  // the take stays for another try
  } else {
    BeginUndoableChange(t, UndoKeyboardTake);
    CloseTrackWindows(t);
  }
  const bool step = KeyboardRecordMode == 2;
  const int spb = KeyboardTakeStepsPerBar();
  NoteEvent* notes = RecordingBuffer.notes;

  LockMixerForTrack(t);
  // The take's length in bars and its grid.
  int bars = 1;
  int grid = 1;
  const int firstBar = TakeFirstBar();
  const uint16_t tempo = GetTempoAtBar(firstBar);
  const double barMs = tempo ? 24000000.0 / tempo : 2000.0;
  if (step) {
    const int length = KeyboardStepLength(PSizeSetting[1]);
    bars = length >= 32 ? length / 32 : 1;
    grid = StepGrid(spb);
  } else {
    grid = QuantiseGrid(spb);
    const int32_t loop = SelectionSteps(spb);
    for (int i = 0; i < count; ++i) {
      int32_t p = RoundToGrid(notes[i].time, grid);
      if (KeyboardRecordMode == 0) p %= loop;
      notes[i].time = static_cast<uint16_t>(p);
    }
    bool early = true;
    for (int i = 0; i < count; ++i)
      if (notes[i].time < loop - 1) early = false;
    // A take that begins on the last step of its first pass was played a little early: it moves
    // back to the start.
    if (early) {
      for (int i = 0; i < count; ++i) {
        NoteEvent& n = notes[i];
        if (n.time == loop - 1 || (n.time == loop && n.fine < 0)) {
          n.time = 0;
          n.fine = 0;
        } else {
          n.time = static_cast<uint16_t>(n.time - loop);
        }
      }
      if (KeyboardRecordMode == 1) KeyboardTake.origin += BuffersPerBar();
    }
    // As many bars as the take spans: its notes' ends, held times included.
    for (int i = 0; i < count; ++i) {
      const double held = KeyboardTake.held[i] > 0 ? KeyboardTake.held[i] / barMs : 0.0;
      const double end = static_cast<double>(notes[i].time) / spb + held - 1e-6;
      const int spanned = static_cast<int>(end) + 1;
      if (spanned > bars) bars = spanned;
    }
  }
  if (newTrack && IsSetOrKit(KeyboardSoundPath)) bars = 1;
  bars = RoundTakeBars(bars);

  bool oneRow = true;
  for (int i = 1; i < count; ++i)
    if (notes[i].key != notes[0].key) oneRow = false;
  // A one-key take of a set or kit into a new track: the key's own sample becomes the track's
  // sound; a key that only borrows another key's sample, or a set that does not load, makes no
  // one-pitch take.
  const bool setOrKit = newTrack && IsSetOrKit(KeyboardSoundPath);
  bool keySample = false, noOnePitch = false;
  char sound[256];
  std::snprintf(sound, sizeof sound, "%s", KeyboardSoundPath);
  if (setOrKit && oneRow) {
    char set[256];
    std::snprintf(set, sizeof set, "%s", KeyboardSoundPath);
    const size_t n = std::strlen(set);
    const bool kit = n >= 4 && !strcasecmp(set + n - 4, ".kit");
    std::lock_guard<std::recursive_mutex> hold(KeyMapLock());
    const int row = notes[0].key;
    if (!LoadMultisample(set, kit ? MultisampleModeKit : MultisampleModeSet, 1, 0) || row < 0 || row >= KeyMapKeyCount) {
      noOnePitch = true;
    } else if (CurrentKeyMap[row].SampleFile[0]) {
      if (KeyRangePosition[row] == 0) {
        std::snprintf(sound, sizeof sound, "%s", CurrentKeyMap[row].SampleFile);
        keySample = true;
      } else {
        noOnePitch = true;
      }
    }
  }

  if (newTrack) {
    UnlockMixerForTrack(t);
    if (!sound[0] || !LoadFileOntoTrack(sound, t, 0)) {
      // The notes are kept whatever became of the sound: the track names the file it could not
      // load, or becomes a MIDI track when the keyboard had no file.
      ResetTrackRecord(t);
      Track(t).Kind = static_cast<uint8_t>(sound[0] ? 0 : 1);
      std::snprintf(Track(t).FileName, sizeof Track(t).FileName, "%s", sound);
      Track(t).Enabled = 1;
    }
    LockMixerForTrack(t);
    for (int b = 0; b < SongHead.BarCount; ++b) GridRow(b)[t] = 0;
  }
  TrackRecord& r = Track(t);
  if (!newTrack && !oneRow) r.OnePitch = 0;

  int32_t last = 0;
  for (int i = 0; i < count; ++i)
    if (notes[i].time > last) last = notes[i].time;
  // A set's or kit's take is a bar long whatever was played.
  const bool onePitch = oneRow && !noOnePitch && bars == 1 && (last < spb || setOrKit);
  if (onePitch) {
    const int row = notes[0].key;
    // Row 36 sounds as the recorded row; a key's own sample already sounds as itself.
    if (!keySample) r.Pitch = static_cast<int16_t>(r.Pitch + row * 10 - 360);
    for (int i = 0; i < count; ++i) notes[i].key = 36;
    int steps = spb == 24 ? 6 : 8;
    for (;;) {
      bool fits = true;
      for (int i = 0; i < count; ++i)
        if (notes[i].time % (spb / steps)) fits = false;
      if (fits || steps >= spb) break;
      steps *= 2;
    }
    r.Steps = static_cast<uint16_t>(steps);
    r.OnePitch = 1;
  } else {
    r.Steps = static_cast<uint16_t>(step ? spb / grid : 1);
    r.NoteLengthInSteps = static_cast<uint8_t>(bars);
    r.Triplet = static_cast<uint8_t>(spb == 24 ? 1 : 0);
    r.OnePitch = 0;
  }

  if (!newTrack) ClearTrackNotes(t);
  DropTrackFromCache(t);
  const bool room = ReserveTrackNotes(t, count) != 0;
  if (room) {
    std::memcpy(BlocksOfTrack(t).Notes, notes, sizeof(NoteEvent) * static_cast<size_t>(count));
    r.NoteCount = static_cast<int16_t>(count);
    NoteEvent* placed = BlocksOfTrack(t).Notes;
    for (int i = 0; i < count; ++i) {
      NoteEvent& n = placed[i];
      if (step) {
        n.length = 0;
        const int32_t length = KeyboardStepLength(PSizeSetting[1]) * 1920 / spb;
        n.triggerLength = static_cast<int16_t>(length > 30720 ? 30720 : length);
      } else {
        const int32_t takeLength = bars * 1920;
        n.triggerLength = static_cast<int16_t>(takeLength > 30720 ? 30720 : takeLength);
        const int32_t held = KeyboardTake.held[i];
        if (held >= 0 && held < bars * barMs) {
          const double length = held * 1920.0 / barMs;
          n.length = static_cast<int16_t>(length < 1 ? 1 : length);
          SnapNoteLength(&n, r.Triplet != 0);
        }
      }
    }
    SortTrackEvents(t);
  }
  if (!NoteLengthsSetting) {
    r.NoteLengthInSteps = 16;
    r.Steps = 1;
  }
  // Where the sound goes: the take's start, one bar later when the take moved back.
  const int placeBar = TakeFirstBar();
  ForgetTake();
  UnlockMixerForTrack(t);
  UpdateSequenceLength(t);
  UpdateLastUsedTrack();
  if ((newTrack || !TrackHasGridCells(t)) && placeBar < SongHead.BarCount) PlaceSound(placeBar, t);
  if (!newTrack) {
    MarkSongModified();
    SelectTrack(t);
  } else {
    MarkSongModified();
  }
  DrawTrackRow(nullptr, t, 1);
  ScrollTrackIntoView(t);
}

// ---- The record buttons ------------------------------------------------------------------------------

bool KeyboardRecordButtonAnswers(int mode) {
  const bool running = KeyboardRecordFlag != 0;
  const bool notes = RecordingBuffer.count > 0;
  switch (mode) {
    case 2: return !running || KeyboardRecordMode == 2;
    case 1: return !running || KeyboardRecordMode == 1 || notes;
    case 0: return !running || KeyboardRecordMode == 0 || KeyboardRecordMode == 2 || (KeyboardRecordMode == 1 && notes);
    case 3: return BrowserTargetTrack() >= 0 && !running;
    default: return false;
  }
}

void KeyboardRecordButton(int mode) {
  if (mode < 0 || mode > 3) return;
  if (KeyboardRecordFlag) {
    if (mode == KeyboardRecordMode) {
      const bool selection = CountSelectedBars() > 0;
      const int was = KeyboardRecordMode;
      const bool played = KeyboardTake.songWasPlaying != 0;
      EndKeyboardCapture(1, 0);
      if (was == 1 && selection) {
        if (IsPlaying.load()) StopPlay(1);
      } else if (played) {
        if (!IsPlaying.load()) StartPlay(0);
      } else if (IsPlaying.load()) {
        StopPlay(1);
      }
      UpdateKeyboardWindowTitle(-2);
      return;
    }
    if (KeyboardRecordMode == 0 && mode == 1) ForgetTake();
    else if (KeyboardRecordMode == 1 && mode == 0) ForgetTake();
    else if (KeyboardRecordMode == 2 && mode == 1) {
      ForgetTake();
      KeyboardStepCursor = 0;
    } else if (KeyboardRecordMode == 2 && mode == 0) {
      RecordKeyboardNote(-1, 0);
    }
    RedrawKeyboardWindow();
    return;
  }
  KeyboardRecordMode = static_cast<int16_t>(mode);
  KeyboardTake.songWasPlaying = static_cast<int16_t>(IsPlaying.load() ? 1 : 0);
  if (mode == 2 && IsPlaying.load()) StopPlay(1);
  if (mode == 0 && CountSelectedBars() == 0) {
    const int bar = CurrentBar >= 0 ? CurrentBar : 0;
    if (bar >= SongHead.BarCount) ResizeBarGrid(bar + 1, true);
    SelectionFirstBar = SelectionLastBar = static_cast<int16_t>(bar);
    LoopButtonState = 1;
  }
  KeyboardTake.startOffset = static_cast<int16_t>(CountSelectedBars() > 0 ? CurrentBar - SelectionFirstBar : 0);
  KeyboardTake.startBar = CurrentBar;
  // The song starts before the take does: the transport does not start under a running take.
  if (mode != 2 && !IsPlaying.load()) StartPlay(0);
  KeyboardRecordFlag = static_cast<int16_t>(mode == 3 ? 2 : 1);
  int16_t track = -1;
  if (!KeyboardWindowSound(KeyboardSoundPath, sizeof KeyboardSoundPath, &track)) KeyboardSoundPath[0] = '\0';
  KeyboardTrack = track;
  KeyboardStepCursor = 0;
  ForgetTake();
  RedrawPlayButton();
  if (KbTrackValid(KeyboardTrack)) {
    DrawTrackRow(nullptr, KeyboardTrack, 1);
    if (IsInstrumentTrack(KeyboardTrack)) HandlePluginMenuCommand(PluginRecordCommand, KeyboardTrack, 0, nullptr);
  }
  UpdateKeyboardWindowTitle(-2);
}
