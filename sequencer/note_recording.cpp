// Note recording into the note window's track. The keys arrive on the interface thread (the MIDI
// input is posted to the main window); each key-down is timed against the output position of the
// recording playback, quantised to the live step, mapped from the loop's song bar to the
// sequence bar that plays there and kept in the recording buffer, which goes into the track in
// one undoable step when the take is committed. Step entry places the notes at the recording
// position instead and moves it on by the step size once every key is up.
#include "sequencer/note_recording.h"

#include <cstring>

#include "app/note_preview.h"
#include "app/transport.h"
#include "base/app_state.h"
#include "base/message_dialog.h"
#include "browser/track_length.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/memory_budget.h"
#include "engine/output_devices.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "midi/midi_output.h"
#include "plugins/preset_audition.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/metronome.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window_combos.h"
#include "sequencer/note_window.h"
#include "sequencer/recording_playback.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_grouping.h"

int16_t NoteRecordingActive = 0;
int16_t NoteRecordingMode = -1;
int16_t NoteRecordingTrack = -1;
int32_t RecordingPosition = -1;
int16_t RecordingChoice[2] = {4, 0};
int16_t RecordingLoopLength = 1;
RecordingBufferState RecordingBuffer;

namespace {

constexpr int UndoRecordedTake = 105;

// The first recorded bar of mode 1 (-1 none) and the sequence bar it maps to.
int32_t g_firstRecordedBar = -1, g_firstSequenceBar = 0;
bool g_songWasPlaying = false;
bool g_recorded = false;
bool g_committed = false;
RecordingPositionFn g_positionSource = nullptr;

// Per key: down, the output position and time of its note-on, the offset measured then, its
// velocity offset and the recording position its note started at.
struct RecordingKey {
  bool down;
  int64_t onPosition;
  uint32_t onTime;
  int16_t fine;
  int16_t velocity;
  int32_t start;
};
RecordingKey g_keys[KeyRows];

bool TrackValid(int16_t t) { return t >= 0 && t < SongHead.TrackCount; }

int64_t OutputPosition() { return g_positionSource ? g_positionSource() : GetInterpolatedOutputPosition(); }

bool MidiLikeTrack(int16_t t) { return Track(t).Kind == 1 || IsSampleSetMidiTrack(t); }

bool TrackHasNoteAt(int16_t t, int position, int key) {
  const NoteEvent* notes = BlocksOfTrack(t).Notes;
  for (int i = 0; notes && i < Track(t).NoteCount; ++i)
    if (notes[i].time == position && notes[i].key == key) return true;
  return false;
}

// The song bar d (from the loop's first bar) as the bar of the sequence that plays there: the
// track's last sound start at or before the selection's first bar counts its bars.
int32_t SequenceBarOfLoopBar(int32_t d) {
  const int16_t t = NoteRecordingTrack;
  const int first = SelectionFirstBar;
  if (first < 0 || !TrackValid(t)) return d;
  for (int i = first; i >= 0; --i) {
    if (i >= SongHead.BarCount) continue;
    const int c = GridRow(i)[t];
    if (c > 0) return d + first + c - i - 1;
  }
  return d;
}

// Step entry: the step size of a choice (0 16 bars .. 4 1 bar, then the step levels).
int32_t StepEntryAdvance(int16_t t, int choice) {
  const int S = StepsPerBar(t);
  if (choice <= 4) return S * (16 >> choice);
  return StepSizeForLevel(t, choice - 4);
}

int16_t StepEntryTriggerLength(int16_t t, int choice) {
  static const int16_t kBars[5] = {30720, 15360, 7680, 3840, 1920};
  static const int16_t kTriplet[4] = {640, 320, 160, 80};
  static const int16_t kStraight[5] = {960, 480, 240, 120, 60};
  if (choice < 0) choice = 0;
  if (choice <= 4) return kBars[choice];
  if (StepsPerBar(t) == 24) return kTriplet[choice - 5 > 3 ? 3 : choice - 5];
  return kStraight[choice - 5 > 4 ? 4 : choice - 5];
}

// Appends a note to the take; false at the limit.
bool AppendToTake(const NoteEvent& n, int32_t onTime) {
  if (RecordingBuffer.count >= RecordingBufferCapacity) return false;
  RecordingBuffer.notes[RecordingBuffer.count] = n;
  RecordingBuffer.noteOnTime[RecordingBuffer.count] = onTime;
  ++RecordingBuffer.count;
  if (n.key >= 0 && n.key < KeyRows) RecordingBuffer.keys[n.key] = 1;
  g_recorded = true;
  return true;
}

void RemoveFromTake(int i) {
  const int32_t n = RecordingBuffer.count;
  std::memmove(&RecordingBuffer.notes[i], &RecordingBuffer.notes[i + 1], sizeof(NoteEvent) * static_cast<size_t>(n - i - 1));
  std::memmove(&RecordingBuffer.noteOnTime[i], &RecordingBuffer.noteOnTime[i + 1], sizeof(int32_t) * static_cast<size_t>(n - i - 1));
  RecordingBuffer.count = n - 1;
}

// The buffered note of a key that started at a position, -1 none.
int TakeNoteAt(int position, int key) {
  for (int i = RecordingBuffer.count - 1; i >= 0; --i)
    if (RecordingBuffer.notes[i].time == position && RecordingBuffer.notes[i].key == key) return i;
  return -1;
}

// A MIDI-like track's key through its port, queued at the heard position of the key event (the
// port's time base follows the heard output); nothing while the input passes the key through to
// an instrument that sounds its own keys.
void QueueRecordedMidiNote(int16_t t, int key, bool down, int velocity, int64_t heard) {
  if (MidiNoEcho || !AreMidiOutputsOpen()) return;
  const TrackRecord& r = Track(t);
  const int port = static_cast<int16_t>(r.MidiPort), channel = r.MidiChannel;
  if (port < 0 || channel < 0 || channel > 15) return;
  const int base = SongSettings.BaseNoteCode >= 1 && SongSettings.BaseNoteCode <= 11 ? SongSettings.BaseNoteCode : 0;
  int note = static_cast<int16_t>(r.MidiSoundValue);
  if (note < 0) note = key + 24 + base + static_cast<int16_t>(r.Pitch) / 10 - (HalfSpeedPlayback ? 12 : 0);
  note = note < 0 ? 0 : note > 127 ? 127 : note;
  const uint32_t rate = GetPlaybackRate();
  const int64_t ms = rate ? heard * 1000 / rate : 0;
  const uint32_t on = static_cast<uint32_t>(0x90 + channel) | static_cast<uint32_t>(note) << 8 |
                      static_cast<uint32_t>(velocity < 1 ? 1 : velocity > 127 ? 127 : velocity) << 16;
  QueueMidiMessage(port, down ? on : MakeNoteOffMessage(on), ms < 0 ? 0 : ms);
  // Without the song no bar is handed on to re-anchor the port: the slots it sent are freed here.
  if (!RecordingWithSong) ReleaseSentMidiSlots(port);
}

// The sound of a key played into the recording: a MIDI-like track sends it through its port at
// the heard position, an instrument track holds the key's note slot of the preview instance while
// the key is down, a sample track plays the key's preview voice, other tracks the note preview.
void SoundRecordedKey(int16_t t, int key, bool down, int velocity, int rawVelocity, int64_t heard) {
  if (MidiLikeTrack(t)) {
    QueueRecordedMidiNote(t, key, down, velocity, heard);
  } else if (Track(t).Kind == 2) {
    PreviewNoteSlot& slot = PreviewNoteSlots[key];
    slot.Velocity.store(static_cast<int16_t>(down ? velocity : 0));
    slot.State.store(static_cast<int16_t>(down ? 1 : 0));
  } else if (down) {
    if (Track(t).Kind == 0) StartPreviewVoice(key, PreviewUnityLevel);
    else PreviewNote(key, rawVelocity > 0 ? rawVelocity : 100, 1, -1);
  }
}

// The timing of a key event and its sound. Returns the note length of a key-up in 1/1920 bar
// (-1 for a key-down, 0 when nothing is to be recorded).
int32_t TimeAndPreviewRecordedNote(int key, bool down, int rawVelocity) {
  const int16_t t = NoteRecordingTrack;
  if (!TrackValid(t)) return 0;
  int velocity = rawVelocity > 0 ? rawVelocity - 64 : 0;
  velocity = ClampNoteVelocity(velocity, t);
  if (down == g_keys[key].down) return 0;
  if (!RecordingPlayback.running.load()) return 0;
  const TrackRecord& r = Track(t);
  const int64_t F = LoopFramesPerBar();
  if (F <= 0) return 0;
  const int steps = r.Steps >= 1 && r.Steps <= 32 ? r.Steps : 32;
  const int divisor = r.NoteLengthInSteps ? r.NoteLengthInSteps : 1;
  const int64_t E = steps == 1 ? F * divisor : F / steps;
  int64_t u = OutputPosition();
  if (!MidiLikeTrack(t))
    u += static_cast<int64_t>(GetPlaybackRate() * DeviceLatencyMs * 0.001 + 0.01);
  int32_t length = -1;
  if (down && RecordingWithSong) {
    const int64_t N = StepsPerBar(t);
    int64_t A = StepSizeForLevel(t, RecordingChoice[1]);
    const bool unquantised = A >= 24;
    if (unquantised || A <= 0) A = 1;
    const int64_t B = F / N;
    int64_t h = u;
    if (NoteRecordingMode != 15) h -= RecordingPlayback.countIn * F;
    h += A * F / (2 * N);
    g_keys[key].fine = 0;
    if (unquantised && B > 0) {
      int64_t rest = u % B;
      if (rest > B / 2) rest -= B;
      g_keys[key].fine = static_cast<int16_t>(rest * 128 / B);
    }
    if (h < 0) {
      RecordingPosition = -1;  // before the loop starts: nothing is recorded
    } else {
      const int64_t G = (A * (N * h / F / A)) % N;
      const int64_t J = h / F;
      int64_t d;
      if (NoteRecordingMode == 1 && g_firstRecordedBar >= 0) {
        d = J + g_firstSequenceBar - g_firstRecordedBar;
      } else {
        const int loopBars = RecordingPlayback.barCount > 0 ? RecordingPlayback.barCount : 1;
        d = SequenceBarOfLoopBar(static_cast<int32_t>(J % loopBars));
        if (NoteRecordingMode == 1 && !g_recorded) {
          g_firstRecordedBar = static_cast<int32_t>(J);
          g_firstSequenceBar = static_cast<int32_t>(d);
        }
      }
      const int64_t position = N * d + G;
      RecordingPosition = position > MaxNoteTime ? -1 : static_cast<int32_t>(position);
    }
  }
  if (!down) {
    const int64_t held = u - g_keys[key].onPosition;
    length = E > 0 ? static_cast<int32_t>(held * divisor * 1920 / (E * steps)) : 0;
    if (length > 32767) length = 32767;
    if (length < 0) length = 0;
    g_keys[key].down = false;
  } else {
    g_keys[key].down = true;
    g_keys[key].onPosition = u;
    g_keys[key].onTime = EngineMilliseconds();
    g_keys[key].velocity = static_cast<int16_t>(velocity);
  }
  SoundRecordedKey(t, key, down, down ? velocity : g_keys[key].velocity, rawVelocity, u);
  return length;
}

void StepEntryKey(int key, bool down) {
  const int16_t t = NoteRecordingTrack;
  const int choice = RecordingChoice[0];
  if (down) {
    g_keys[key].start = RecordingPosition;
    if (!TrackHasNoteAt(t, RecordingPosition, key) && TakeNoteAt(RecordingPosition, key) < 0) {
      NoteEvent n{};
      n.key = static_cast<int16_t>(key);
      n.time = static_cast<uint16_t>(RecordingPosition);
      n.triggerLength = StepEntryTriggerLength(t, choice);
      n.playMark = n.playMark2 = -1;
      AppendToTake(n, -1);
    }
    RepaintNoteView(0);
    return;
  }
  const int i = TakeNoteAt(g_keys[key].start, key);
  if (i >= 0) {
    RecordingBuffer.notes[i].length = 0;
    RecordingBuffer.notes[i].velocity = g_keys[key].velocity;
  }
  for (int k = 0; k < KeyRows; ++k)
    if (g_keys[k].down) return;
  // Every key is up: the position moves on by the step size.
  const int32_t next = RecordingPosition + StepEntryAdvance(t, choice);
  RecordingPosition = next > MaxNoteTime ? MaxNoteTime : next;
  ShowRecordingPosition();
}

void LiveKey(int key, bool down, int rawVelocity, int32_t length) {
  const int16_t t = NoteRecordingTrack;
  if (!down) {
    const int i = TakeNoteAt(g_keys[key].start, key);
    if (i < 0) return;
    NoteEvent& n = RecordingBuffer.notes[i];
    n.length = static_cast<int16_t>(length);
    // The trigger length: the next length of the ladder at or above the note's.
    n.triggerLength = n.length;
    SnapNoteLength(&n, Track(t).Triplet != 0);
    n.fine = RecordingChoice[1] == 0 ? g_keys[key].fine : 0;
    RecordingBuffer.noteOnTime[i] = static_cast<int32_t>(g_keys[key].onTime);
    return;
  }
  if (NoteRecordingMode == 0) {
    // A new pass of the loop replaces the notes of the earlier ones.
    const int64_t F = LoopFramesPerBar();
    const uint32_t rate = GetPlaybackRate() ? GetPlaybackRate() : 44100;
    const int loopBars = RecordingPlayback.barCount > 0 ? RecordingPlayback.barCount : 1;
    const int64_t loopMs = static_cast<int64_t>(loopBars) * 1000 * F / rate;
    int64_t A = StepSizeForLevel(t, RecordingChoice[1]);
    if (A >= 24 || A <= 0) A = 1;
    const int64_t halfStepMs = A * 1000 * F / rate / (2 * StepsPerBar(t));
    const uint32_t now = EngineMilliseconds();
    for (int i = RecordingBuffer.count - 1; i >= 0; --i) {
      const int32_t on = RecordingBuffer.noteOnTime[i];
      if (on >= 0 && static_cast<int64_t>(static_cast<uint32_t>(now - static_cast<uint32_t>(on))) >= loopMs - halfStepMs)
        RemoveFromTake(i);
    }
    MarkRecordedKeys();
  }
  g_keys[key].start = RecordingPosition;
  if (RecordingPosition < 0) return;
  if (TrackHasNoteAt(t, RecordingPosition, key) || TakeNoteAt(RecordingPosition, key) >= 0) return;
  NoteEvent n{};
  n.key = static_cast<int16_t>(key);
  n.time = static_cast<uint16_t>(RecordingPosition);
  n.velocity = static_cast<int16_t>(rawVelocity == -1 ? 0 : rawVelocity - 64);
  n.playMark = n.playMark2 = -1;
  AppendToTake(n, -1);
  RepaintNoteView(0);
}

}  // namespace

void SetRecordingPositionSource(RecordingPositionFn source) { g_positionSource = source; }

void SetRecordingChoice(int value) {
  const int which = NoteRecordingMode == 2 ? 0 : 1;
  const int old = RecordingChoice[which];
  RecordingChoice[which] = static_cast<int16_t>(value);
  // In step entry a position the old step size moved to moves by the new one instead.
  const int16_t t = NoteRecordingTrack;
  if (NoteRecordingMode != 2 || old == value || !TrackValid(t) || RecordingPosition < 0) return;
  const int32_t from = StepEntryAdvance(t, old), to = StepEntryAdvance(t, value);
  if (from <= 0 || RecordingPosition < from || RecordingPosition % from != 0) return;
  const int32_t moved = RecordingPosition - from + to;
  RecordingPosition = moved > MaxNoteTime ? MaxNoteTime : moved;
  ShowRecordingPosition();
}

bool EditorsPlayOnTheirOwn() { return NoteRecordingActive != 0 || KeyboardRecordingMode() >= 0; }

bool NoteRecorderSuppressesMidi() { return NoteRecordingActive != 0 && RecordingPlayback.running.load() != 0; }

void MarkRecordedKeys() {
  std::memset(RecordingBuffer.keys, 0, sizeof RecordingBuffer.keys);
  for (int i = 0; i < RecordingBuffer.count; ++i) {
    const int key = RecordingBuffer.notes[i].key;
    if (key >= 0 && key < KeyRows) RecordingBuffer.keys[key] = 1;
  }
}

int RecordedNoteIndex(int position, int key) {
  if (key < 0 || key >= KeyRows || !RecordingBuffer.keys[key]) return 0;
  const int i = TakeNoteAt(position, key);
  return i + 1;
}

void ClearRecordedNotes() {
  RecordingBuffer.count = 0;
  g_recorded = false;
  MarkRecordedKeys();
}

bool HasRecordedNotes() { return NoteRecordingActive && g_recorded; }

void DiscardRecordedNotes() {
  if (!NoteRecordingActive || NoteView.mode != 0) return;
  ClearRecordedNotes();
  RepaintNoteView(-1);
}

void UndoLastTake() {
  if (!g_committed) return;
  g_committed = false;
  ApplyUndoStep(0);
}

bool CommitRecordedNotes() {
  const int16_t t = NoteRecordingTrack;
  if (!g_recorded || !TrackValid(t)) return true;
  if (RecordingBuffer.count == 0) {
    g_recorded = false;
    return true;
  }
  BeginUndoableChange(t, UndoRecordedTake);
  RecordingPlayback.committing = 1;
  const int count = BlocksOfTrack(t).Notes ? Track(t).NoteCount : 0;
  LockMixerForTrack(t);
  const bool room = ReserveTrackNotes(t, count + RecordingBuffer.count) != 0;
  if (room) {
    std::memcpy(BlocksOfTrack(t).Notes + count, RecordingBuffer.notes, sizeof(NoteEvent) * static_cast<size_t>(RecordingBuffer.count));
    Track(t).NoteCount = static_cast<int16_t>(count + RecordingBuffer.count);
    SortTrackEvents(t);
  }
  UnlockMixerForTrack(t);
  RecordingPlayback.committing = 0;
  if (!room) {
    // The take stays in the buffer: nothing the musician played is lost.
    DropNewestUndoStep();
    ShowAppMessage(MainWindow,
                   "There is not enough room in the track for the recorded notes (a track holds at most 31,999 "
                   "notes), so the take was not added to it.",
                   ProductName, MessageOk | MessageIconExclamation);
    return false;
  }
  g_recorded = false;
  UpdateSequenceLength(t);
  const int bar = SelectionFirstBar >= 0 ? SelectionFirstBar : CurrentBar;
  if (bar >= 0 && bar < SongHead.BarCount && GridRow(bar)[t] <= 0 && !TrackHasGridCells(t)) {
    PlaceSound(bar, t);
    ApplyTrackChange(t);
  }
  DrawTrackRow(nullptr, t, 0);
  ResetNoteViewCache();
  RepaintNoteView(-1);
  RecordingBuffer.count = 0;
  MarkRecordedKeys();
  g_committed = true;
  CommitUndoableChange(t);
  MarkSongModified();
  return true;
}

void RecordNoteInput(int key, int velocity, int rawVelocity) {
  const int16_t t = NoteRecordingTrack;
  if (!NoteRecordingActive || !TrackValid(t)) return;
  const bool down = velocity > 0;
  if (key < 0 || key >= KeyRows) return;
  if (down == g_keys[key].down) return;  // a key pressed twice records once
  if (down) g_keys[key].start = RecordingPosition;
  if (NoteRecordingMode == 2) {
    g_keys[key].down = down;
    if (down) g_keys[key].velocity = static_cast<int16_t>(rawVelocity > 0 ? rawVelocity - 64 : 0);
    if (RecordingPosition >= 0) StepEntryKey(key, down);
    SoundRecordedKey(t, key, down, ClampNoteVelocity(rawVelocity > 0 ? rawVelocity - 64 : 0, t), rawVelocity,
                     OutputPosition());
    return;
  }
  const int32_t length = TimeAndPreviewRecordedNote(key, down, rawVelocity);
  if (NoteRecordingMode == 15 || !RecordingWithSong || RecordingPosition < 0) return;
  if (!down && length == 0) return;
  LiveKey(key, down, rawVelocity, length);
}

namespace {

// Notes from every input (the MIDI keyboard, the computer keyboard, the key strips) reach the
// recording as key rows of the note window.
void RecordFromInput(int row, int on, int velocity, int) {
  RecordNoteInput(row, on ? (velocity > 0 ? velocity : 127) : 0, on ? velocity : 0);
}

// An instrument track sounds its keys through the preview: the owner's instrument for a plug-in
// track that has one, else the track's own, as it stands (its preset file is not put into it
// again, which would undo the changes made to it since), set up with the preview threads held.
bool StartRecordingAudition(int16_t t) {
  const int16_t owner = FindOwnerTrack(t);
  const int16_t from = owner >= 0 && owner != t && TrackValid(owner) ? owner : t;
  LockPreviewThreads(0);
  const bool started = StartTrackInstrumentAudition(from, 1) == 1;
  UnlockPreviewThreads(0);
  return started;
}

// Given from the start: the entry takes nothing while no recording runs.
const bool g_inputEntryGiven = (SetNoteRecordingSink(RecordFromInput), true);

}  // namespace

void BeginRecordingTake() {
  g_firstRecordedBar = -1;
  g_firstSequenceBar = 0;
  ClearRecordedNotes();
  g_committed = false;
  std::memset(g_keys, 0, sizeof g_keys);
}

void StartNoteRecordingMode(int mode) {
  if (NoteRecordingActive) return;
  // A keyboard take shares the recording buffer: it is committed before this take begins.
  if (KeyboardRecordingMode() >= 0) EndKeyboardCapture(1, 0);
  SetNoteRecordingSink(RecordFromInput);
  const int16_t t = NoteWindowTrack;
  if (!TrackValid(t)) return;
  if (mode == 0 || mode == 1 || mode == 15) LoadMetronomeSounds();
  NoteRecordingMode = static_cast<int16_t>(mode);
  g_songWasPlaying = IsPlaying.load() != 0;
  StopPreview();
  StopAllPreviews();
  ClearNoteSelection();
  NoteRecordingActive = 1;
  ComputeAudioMemoryBudget();
  BeginRecordingTake();
  NoteRecordingTrack = t;
  HoldEngine();
  const TrackRecord& r = Track(t);
  if (r.Kind == 0 && !IsSampleSetMidiTrack(t) && r.FileName[0]) {
    if (!PreviewTrackSound(t)) {
      ReleaseEngine();
      NoteRecordingActive = 0;
      NoteRecordingMode = -1;
      NoteRecordingTrack = -1;
      return;
    }
  }
  if (r.Kind == 2 && !StartRecordingAudition(t)) {
    ReleaseEngine();
    NoteRecordingActive = 0;
    NoteRecordingMode = -1;
    NoteRecordingTrack = -1;
    return;
  }
  if (StartRecordingPlayback(mode == 0 || mode == 1 || mode == 15)) {
    ReleaseEngine();
    RepaintNoteView(-1);
    UpdateNoteScrollBars();
    return;
  }
  StopAllPreviews();
  ReleaseEngine();
  NoteRecordingTrack = -1;
  NoteRecordingActive = 0;
  NoteRecordingMode = -1;
}

void StopNoteRecordingMode() {
  if (!NoteRecordingActive) return;
  CommitRecordedNotes();
  NoteRecordingMode = -1;
  std::memset(g_keys, 0, sizeof g_keys);
  StopRecordingPlayback();
  StopAllPreviews();
  NoteRecordingTrack = -1;
  NoteRecordingActive = 0;
  RepaintNoteView(-1);
  UpdateNoteScrollBars();
}

void StopRecordingAndRefresh() {
  const bool wasPlaying = g_songWasPlaying;
  StopNoteRecordingMode();
  if (wasPlaying) StartPlay(0);
  RepaintNoteView(-1);
}

void EndRecordingOnTrackChange(int16_t track) {
  if (!NoteRecordingActive) return;
  const int16_t owner = FindOwnerTrack(track);
  const int16_t of = owner >= 0 ? owner : track;
  if (of == NoteRecordingTrack && !IsSectionTrack(of)) StopRecordingAndRefresh();
}

int RecordingRulerBar() {
  // The output bar being heard: the recording playback hands the output one loop bar at a time,
  // the count-in bars first.
  const int64_t F = LoopFramesPerBar();
  const int64_t heard = F > 0 ? OutputPosition() / F : 0;
  const int64_t countIn = NoteRecordingMode == 15 ? 0 : RecordingPlayback.countIn;
  if (NoteRecordingMode == 1 && g_firstRecordedBar >= 0) {
    int64_t past = heard - g_firstRecordedBar - countIn;
    if (past < 0) past = 0;
    return static_cast<int>(g_firstSequenceBar + past);
  }
  // The loop bar that plays (the first one during the count-in), as the sequence bar there.
  int64_t loop = heard - countIn;
  if (loop < 0) loop = 0;
  const int loopBars = RecordingPlayback.barCount > 0 ? RecordingPlayback.barCount : 1;
  return SequenceBarOfLoopBar(static_cast<int32_t>(loop % loopBars));
}

void FollowRecordingInNoteWindow() {
  NoteWindowStateRecord& v = NoteView;
  if (!NoteRecordingActive || !RecordingWithSong || NoteWindowTrack != NoteRecordingTrack || v.mode != 0 ||
      v.columns <= 0)
    return;
  const int bar = RecordingRulerBar();
  const int64_t position = static_cast<int64_t>(bar) * v.columns;
  if (bar < 0 || position > MaxNoteTime) return;
  // The view shows the bar heard, in whole blocks of the bars across.
  const int across = v.barsAcross > 0 ? v.barsAcross : 1;
  const int perPage = v.columns * 16;
  const int page = static_cast<int>(position / perPage);
  int first = (bar % 16) / across * across * v.columns;
  if (first + v.columns * across > v.scrollRange) first = v.scrollRange - v.columns * across;
  if (first < 0) first = 0;
  if (page == v.page && first == v.firstColumn) return;
  v.page = static_cast<int16_t>(page);
  v.firstColumn = static_cast<int16_t>(first);
  ResetNoteViewCache();
  RepaintNoteView(-1);
  UpdateNoteScrollBars();
}

void ShowRecordingPosition() {
  if (NoteWindowTrack < 0 || RecordingPosition < 0) return;
  const int perPage = NoteView.columns * 16;
  if (perPage <= 0) return;
  const int page = RecordingPosition / perPage;
  if (page != NoteView.page) {
    NoteView.page = static_cast<int16_t>(page);
    NoteView.firstColumn = 0;
  } else {
    const int column = RecordingPosition % perPage;
    const int half = NoteView.columns / 2;
    if (column > NoteView.firstColumn + half) NoteView.firstColumn = static_cast<int16_t>(column - half);
  }
  ResetNoteViewCache();
  RepaintNoteView(-1);
}

void NoteWindowRecordingButton(int code) {
  if (!NoteRecordingActive) {
    StopPlay(1);
    RecordingPosition = NoteViewPageStart() + NoteView.firstColumn;
    StartNoteRecordingMode(code);
    RefillNoteWindowCombos();
    UpdateInputTarget(0);
    RepaintNoteView(-1);
    return;
  }
  if (code == NoteRecordingMode) {
    StopRecordingAndRefresh();
    RefillNoteWindowCombos();
    UpdateInputTarget(0);
    return;
  }
  if (NoteRecordingMode == 2) {
    if (code == 1) {
      ClearRecordedNotes();
      ShowRecordingPosition();
    } else if (code == 0 && RecordingPosition >= 0) {
      // A rest: the position moves on by the step size.
      const int32_t next = RecordingPosition + StepEntryAdvance(NoteRecordingTrack, RecordingChoice[0]);
      RecordingPosition = next > MaxNoteTime ? MaxNoteTime : next;
      ShowRecordingPosition();
    }
    return;
  }
  if (NoteRecordingMode == 15) return;
  if (code == 1) CommitRecordedNotes();
  else if (code == 2 && g_committed) UndoLastTake();
  else if (code == 2) ClearRecordedNotes();
  RepaintNoteView(-1);
}
