// The note window's panel actions beyond the mouse editor's own: the held transpose and rotate
// buttons, which work on a copy of the notes every 300 ms and put it back on release; the Note
// Settings and Notes Toolbox buttons; the help topic of F1; the tooltip texts of the panel; and
// the files dropped on the window.
#include "sequencer/note_window_panel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/file_io.h"
#include "app/transport.h"
#include "base/heaps.h"
#include "browser/file_dialog.h"
#include "browser/file_drop.h"
#include "engine/bar_engine.h"
#include "engine/playback.h"
#include "engine/worker_threads.h"
#include "midi/midi_output.h"
#include "mixer/mixer_windows.h"
#include "mixer/note_settings.h"
#include "mixer/note_settings_view.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_edits.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_platform.h"
#include "sequencer/notes_toolbox.h"
#include "sequencer/sequence_file.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "ui/tooltip.h"

namespace {

constexpr uint32_t RepeatIntervalMs = 300;
constexpr int SequenceFolderKind = 10;  // the remembered folder of sequence files
uint32_t LastRepeatAt = 0;
int WorkingCopyCount = 0;

bool PanelTrackValid() { return NoteWindowTrack >= 0 && NoteWindowTrack < SongHead.TrackCount; }

bool IsRepeatButton(int code) { return code == 4 || code == 5 || code == 19 || code == 20; }

// The time range of the repeat buttons as note positions: the column selection, else everything.
void RepeatTimeRange(int* first, int* last, bool* selected) {
  const NoteWindowStateRecord& v = NoteView;
  *selected = v.selFirst >= 0 && v.selLast >= v.selFirst;
  if (*selected) {
    *first = NoteViewPageStart() + v.selFirst;
    *last = NoteViewPageStart() + v.selLast;
  } else {
    *first = 0;
    *last = MaxNoteTime;
  }
}

void FreeWorkingCopy() {
  void* copy = NoteWindowWorkingCopy;
  NoteWindowWorkingCopy = nullptr;
  HeapFreeNull(GeneralHeap, &copy);
  WorkingCopyCount = 0;
}

bool TakeWorkingCopy(int16_t track) {
  if (NoteWindowWorkingCopy) return true;
  const int count = Track(track).NoteCount;
  const NoteEvent* notes = BlocksOfTrack(track).Notes;
  if (count <= 0 || !notes) return false;
  auto* copy = static_cast<NoteEvent*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(count) * sizeof(NoteEvent)));
  if (!copy) return false;
  std::memcpy(copy, notes, static_cast<size_t>(count) * sizeof(NoteEvent));
  NoteWindowWorkingCopy = copy;
  WorkingCopyCount = count;
  return true;
}

bool SitsAt(const NoteEvent* notes, int count, int time, int key) {
  for (int i = 0; i < count; ++i)
    if (notes[i].time == time && notes[i].key == key) return true;
  return false;
}

void OneRepeatStep(int code) {
  NoteEvent* notes = NoteWindowWorkingCopy;
  const int count = WorkingCopyCount;
  int low = 0, high = 0;
  GetNoteKeyRange(&low, &high, false);
  int first = 0, last = 0;
  bool selected = false;
  RepeatTimeRange(&first, &last, &selected);
  if (code == 4 || code == 5) RotateSelectedNotePitches(notes, count, first, last, low, high, code == 4);
  else ShiftSelectedNoteTimes(notes, count, first, last, selected, low, high, code == 20);
  SortNoteArray(notes, NoteWindowTrack);
  RepaintNoteView(0);
}

}  // namespace

void GetNoteKeyRange(int* low, int* high, bool whole) {
  const NoteWindowStateRecord& v = NoteView;
  if (v.keyLow >= 0 && v.keyHigh >= v.keyLow) {
    *low = v.keyLow;
    *high = v.keyHigh + 1;
  } else if (whole) {
    *low = v.lowestKey;
    *high = v.lowestKey + v.keysShown;
  } else {
    *low = 0;
    *high = KeyRows;
  }
}

void RotateSelectedNotePitches(NoteEvent* notes, int count, int first, int last, int low, int high, bool up) {
  if (high - low <= 1) return;
  for (int i = 0; i < count; ++i) {
    NoteEvent& n = notes[i];
    if (n.time < first || n.time > last || n.key < low || n.key >= high) continue;
    if (up) n.key = static_cast<int16_t>(n.key + 1 >= high ? low : n.key + 1);
    else n.key = static_cast<int16_t>(n.key - 1 < low ? high - 1 : n.key - 1);
  }
}

void ShiftSelectedNoteTimes(NoteEvent* notes, int count, int first, int last, bool selected, int low, int high,
                            bool later) {
  for (int i = 0; i < count; ++i) {
    NoteEvent& n = notes[i];
    if (n.time < first || n.time > last || n.key < low || n.key >= high) continue;
    if (later) {
      if (selected && n.time == last) n.time = static_cast<uint16_t>(first);
      else if (n.time < MaxNoteTime) ++n.time;
    } else if (n.time == first) {
      if (selected) n.time = static_cast<uint16_t>(last);
    } else if (!SitsAt(notes, count, n.time - 1, n.key)) {
      --n.time;
    }
  }
}

void NoteWindowRepeatTick(uint32_t now) {
  const NoteWindowStateRecord& v = NoteView;
  if (v.mode != 0 || !IsRepeatButton(v.pressedControl) || !PanelTrackValid()) return;
  if (NoteWindowWorkingCopy && static_cast<uint32_t>(now - LastRepeatAt) < RepeatIntervalMs) return;
  if (!TakeWorkingCopy(NoteWindowTrack)) return;
  LastRepeatAt = now;
  OneRepeatStep(v.pressedControl);
}

void BeginNoteWindowPress() {
  NoteView.pressedWhileAuditioned = static_cast<int16_t>(AuditionState == 1 && AuditionTrack == NoteWindowTrack);
  if (NoteView.pressedWhileAuditioned) EndTrackAudition();
}

void PressRepeatButton(int code) {
  if (!PanelTrackValid() || !IsRepeatButton(code)) return;
  FreeWorkingCopy();
  BeginUndoableChange(NoteWindowTrack, static_cast<int16_t>(code == 4 || code == 5 ? 118 : 132));
}

void ReleaseRepeatButton(int code) {
  if (!PanelTrackValid() || !IsRepeatButton(code)) return;
  const int16_t track = NoteWindowTrack;
  // A click shorter than the timer's step still moves the notes once.
  if (!NoteWindowWorkingCopy) {
    if (!TakeWorkingCopy(track)) return;
    OneRepeatStep(code);
  }
  LockMixerForTrack(track);
  NoteEvent* notes = BlocksOfTrack(track).Notes;
  if (notes && Track(track).NoteCount == WorkingCopyCount)
    std::memcpy(notes, NoteWindowWorkingCopy, static_cast<size_t>(WorkingCopyCount) * sizeof(NoteEvent));
  UnlockMixerForTrack(track);
  FreeWorkingCopy();
  if (MixerWindowTrack(NoteSettingsSlot) == track) CloseMixerWindow(NoteSettingsSlot);
  MarkSongModified();
  UpdateSequenceLength(track);
  // As after every note command: the track becomes current, which commits the undo step and
  // reloads its sound, so that a sample track renders the keys its notes were moved to.
  EnsureEffectTrackPlaced();
  ResetNoteViewCache();
  RepaintNoteView(-1);
}

int FirstVisibleNote(int16_t track) {
  const NoteWindowStateRecord& v = NoteView;
  const NoteEvent* notes = BlocksOfTrack(track).Notes;
  const int from = NoteViewPageStart() + v.firstColumn;
  const int to = from + VisibleNoteColumns();
  for (int i = 0; notes && i < Track(track).NoteCount; ++i) {
    const NoteEvent& n = notes[i];
    if (n.time >= from && n.time < to && n.key >= v.lowestKey && n.key < v.lowestKey + v.keysShown) return i;
  }
  return -1;
}

void OpenNoteSettingsForView() {
  if (!PanelTrackValid()) return;
  const int16_t track = NoteWindowTrack;
  // The page that shows this track already only comes forward.
  if (MixerWindowTrack(NoteSettingsSlot) == track) {
    BringWindowForward(MixerWindowHandle(NoteSettingsSlot));
    return;
  }
  const int note = FirstVisibleNote(track);
  SelectedNote = static_cast<int16_t>(note < 0 ? 0 : note);
  OpenMixerWindow(NoteSettingsSlot, track);
  // A track without notes has only its beat and pitch settings to show: the beats page.
  if (Track(track).NoteCount <= 0) SetNoteSettingsPage(1);
}

void ToggleNotesToolbox() {
  if (!PanelTrackValid()) return;
  NoteWindowStateRecord& v = NoteView;
  if (KeyboardWindowExists()) {
    ClearNoteSelection();
    CloseKeyboardWindow(0);
    return;
  }
  if (v.selFirst < 0) {
    v.selFirst = v.firstColumn;
    v.selLast = v.firstColumn + VisibleNoteColumns() - 1;
    v.selByBars = static_cast<int16_t>(v.firstColumn % v.columns == 0);
    v.selByColumns = static_cast<int16_t>(!v.selByBars);
    RepaintNoteView(-1);
  }
  NotesToolbox.active = 1;
  OpenKeyboardWindow(1);
}

int NoteWindowHelpTopic() {
  if (!PanelTrackValid()) return 183;
  const TrackRecord& r = Track(NoteWindowTrack);
  if (NoteView.mode == 1) return 78;
  if (NoteView.mode == 2) return 76;
  if (r.SliceLevel) return 67;
  if (r.Kind == 0 && IsSampleSetMidiTrack(NoteWindowTrack)) return 183;
  if (r.Kind == 6) return 69;
  if (r.MultisampleSet) return 196;
  return 183;
}

void NoteWindowToolTipText(int x, int y, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  const int code = NoteWindowControlAtPoint(x, y);
  if (code < 0 || !PanelTrackValid()) return;
  NoteWindowTipFacts facts;
  facts.recording = NoteRecordingActive != 0;
  facts.stepMode = NoteView.mode != 0;
  facts.instrumentTrack = Track(NoteWindowTrack).Kind == 2;
  facts.timeSelection = NoteView.selFirst >= 0;
  facts.playingWithoutAudition = IsPlaying.load() && AuditionState == 0;
  NoteWindowToolTip(code, facts, out, size);
}

int NoteWindowFileDropped(const char* path, int x, int y) {
  if (!path || !path[0] || !PanelTrackValid() || NoteView.mode == 2) return 0;
  const int16_t track = NoteWindowTrack;
  if (HasExtension(path, "seq")) {
    RememberFolderForKind(SequenceFolderKind, path);
    LockMixerForTrack(-1);
    LoadSequenceFile(path, track, 0);
    UnlockMixerForTrack(-1);
    ResetNoteViewCache();
    RepaintNoteView(-1);
    return 1;
  }
  // Anything else is a drop on the shown track: in the level view an audio file's loudness
  // becomes the levels; in the note view a sound replaces the track's sound and a MIDI file
  // offers its channels.
  const int taken = DispatchPathDrop(path, track, NoteView.mode == 1 ? DropOnEffectLevels : DropOnNoteTrack, x, y);
  if (!taken || NoteWindowTrack != track) return taken;
  if (NoteView.mode == 0 && NoteViewStepsPerBar(track) != NoteView.columns) OpenNoteWindow(track, 1);
  else RefreshNoteWindow();
  return taken;
}
