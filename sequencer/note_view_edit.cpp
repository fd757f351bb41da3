// Editing in the note window with the mouse: a click on a cell of the grid toggles a note of that
// key at that step, a click on a shortened note's end mark restores its length and a right click
// inside a note cuts it there; in the effect modes the mouse draws levels as a line, step by step
// or bar by bar; the key strip auditions keys; the ruler, the bar strip and the overview select
// time and move the view. Every change goes into the undo history and reaches the engine under
// the track's hold (taken inside the note and control list operations).
#include <cstring>

#include "app/edit_menu.h"
#include "app/note_preview.h"
#include "app/transport.h"
#include "base/preferences.h"
#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "engine/worker_threads.h"
#include "engine/track_render.h"
#include "samples/effect_curves.h"
#include "samples/sample_cache.h"
#include "sequencer/note_lists.h"
#include "mixer/mixer_strips.h"
#include "sequencer/effects_toolbox.h"
#include "sequencer/note_edits.h"
#include "sequencer/note_generation.h"
#include "sequencer/notes_toolbox.h"
#include "sequencer/note_view.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_panel.h"
#include "sequencer/note_window_platform.h"
#include "mixer/mixer_windows.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "songview/grid_cells.h"
#include "songview/track_grouping.h"

namespace {

bool EditTrackValid() { return NoteWindowTrack >= 0 && NoteWindowTrack < SongHead.TrackCount; }

// The note whose length the open note-length menu chooses (-1 none).
int16_t g_lengthMenuTrack = -1;
int g_lengthMenuNote = -1;

bool KeyHasOtherNote(int16_t track, int key, int position) {
  const NoteEvent* notes = BlocksOfTrack(track).Notes;
  for (int i = 0; notes && i < Track(track).NoteCount; ++i)
    if (notes[i].key == key && notes[i].time != position) return true;
  return false;
}

// After a note changed: the engine's copy of the track follows, and the undo step is committed
// once per press.
void FinishNoteEdit(int16_t track, bool reload) {
  MarkSongModified();
  if (reload) {
    SelectTrack(track);
    return;
  }
  if (NoteView.editsThisPress <= 1) CommitUndoableChange(track);
  ReprepareTrackAhead(track);
}

void EditNote(int x, int y, int drag, int afterPopup) {
  int column = 0, key = 0;
  if (!NoteCellAtPoint(x, y, &column, &key)) return;
  const int16_t track = NoteWindowTrack;
  const int position = NoteViewPageStart() + column;
  const bool midi = Track(track).Kind == 1;
  const int found = FindNoteAfter(track, position, key);
  if (drag && !found) return;
  if (drag && NoteView.editsThisPress == 0) return;
  bool reload = false;
  if (found) {
    if (afterPopup) return;
    if (midi) TrackChangedWhilePlaying(track);
    PickUpNoteEvent(track, position, key);
    InsertNoteEvent(track, position, key, 0);
    ++NoteView.editsThisPress;
  } else {
    if (CutNoteAtStep(track, position, key, 0)) {
      NoteBarCellDirty[(column / NoteView.columns) & 15] = 1;
      RepaintNoteView(0);
      FinishNoteEdit(track, false);
      return;
    }
    if (midi) TrackChangedWhilePlaying(track);
    // A sample track renders each key it plays: a key new to the track is rendered by reloading.
    reload = Track(track).Kind == 0 && !KeyHasOtherNote(track, key, position);
    const int made = InsertNoteEvent(track, position, key, 1);
    if (made < 0) return;
    if (PreviewType == 2 && !IsPlaying.load()) PreviewNote(key, 0, 0, -1);
    // A note of a simple trigger track gets its length from the menu the release opens.
    if (IsSimpleTriggerTrack(track)) {
      NoteView.menuNote = static_cast<int16_t>(made);
      NoteView.menuX = static_cast<int16_t>(x);
      NoteView.menuY = static_cast<int16_t>(y);
    }
  }
  NoteBarCellDirty[(column / NoteView.columns) & 15] = 1;
  RepaintNoteView(0);
  FinishNoteEdit(track, reload);
}

// Modes 1 and 2: the level line from the last point of the drag to this one.
void DrawLevelsAt(int x, int y, int drag) {
  NoteWindowStateRecord& v = NoteView;
  const int16_t track = NoteWindowTrack;
  int gy = y - v.gridTop;
  if (drag && gy >= 254 && gy <= 259 && v.lastY >= 0 && v.lastY - v.gridTop <= 253) gy = 253;
  if (drag && gy >= -7 && gy <= -1 && v.lastY >= 0 && v.lastY - v.gridTop >= 0) gy = 0;
  const int cw = NoteColumnWidth();
  if (x < v.gridLeft || x >= v.gridLeft + cw * VisibleNoteColumns() || gy < 0 || gy > 266) {
    v.levelDrag = 0;
    return;
  }
  MarkSongModified();
  if (v.mode == 2) {
    const int bar = v.firstColumn + (x - v.gridLeft) / cw;
    SetEffectGridValue(track, NoteLevelAtY(gy) + 1, bar, false);
  } else {
    int fromX = x, fromY = gy, toX = x, toY = gy;
    if (v.levelDrag && v.lastX >= 0) {
      int lastGy = v.lastY - v.gridTop;
      int dx = x - v.lastX;
      if (dx > cw || dx < -cw) {
        fromX = v.lastX < x ? v.lastX : x;
        toX = v.lastX < x ? x : v.lastX;
        fromY = v.lastX < x ? lastGy : gy;
        toY = v.lastX < x ? gy : lastGy;
      }
    }
    const int ticks = NoteViewTicksPerColumn();
    for (int px = fromX; px <= toX; px += cw) {
      int py = toX == fromX ? toY : fromY + (toY - fromY) * (px - fromX) / (toX - fromX);
      int level = NoteLevelAtY(py);
      int column = v.firstColumn + (px - v.gridLeft) / cw;
      if (v.noteStepsOnly && !IsOwnerNoteStep(column)) continue;
      SetStepEntry(track, NoteViewPageStart() + column * ticks, level, 1);
    }
    // The last column of a line that does not fall on a whole step from its start.
    if ((toX - fromX) % cw != 0) {
      int column = v.firstColumn + (toX - v.gridLeft) / cw;
      if (!v.noteStepsOnly || IsOwnerNoteStep(column)) SetStepEntry(track, NoteViewPageStart() + column * ticks, NoteLevelAtY(toY), 1);
    }
  }
  v.pendingLevelChange = static_cast<int16_t>(track + 1);
  RepaintNoteView(0);
  v.levelDrag = 1;
  v.rulerDrag = v.barDrag = v.keyDrag = 0;
  v.lastX = static_cast<int16_t>(x);
  v.lastY = static_cast<int16_t>(gy + v.gridTop);
}

// 73 keys in the small layout: a press zooms in on the octave under it.
void ZoomInOnKey(int key) {
  NoteWindowStateRecord& v = NoteView;
  std::memset(v.heldKeys, 0, sizeof v.heldKeys);
  int k = key;
  if (k % 12 >= 3 && k % 12 <= 8) {
    v.keysShown = 13;
    v.rowHeight = 17;
  } else {
    v.keysShown = 25;
    v.rowHeight = 9;
    if (k >= 12) k -= 6;
  }
  int lowest = k / 12 * 12;
  if (lowest > 73 - v.keysShown) lowest = 73 - v.keysShown;
  v.lowestKey = static_cast<int16_t>(lowest);
  ResetNoteViewCache();
  RepaintNoteView(-1);
  UpdateNoteScrollBars();
}

void SelectColumnsToward(int column, int kind, bool bars) {
  NoteWindowStateRecord& v = NoteView;
  const int m = v.columns;
  int from = bars ? column / m * m : column, to = bars ? from + m - 1 : column;
  if (kind == 0) {
    int anchor = v.dragAnchor;
    if (bars) {
      if (column >= anchor) {
        v.selFirst = anchor / m * m;
        v.selLast = to;
      } else {
        v.selFirst = from;
        v.selLast = anchor / m * m + m - 1;
      }
    } else {
      v.selFirst = anchor < column ? anchor : column;
      v.selLast = anchor < column ? column : anchor;
    }
    return;
  }
  const bool inside = v.selFirst >= 0 && column >= v.selFirst && column <= v.selLast &&
                      (bars ? v.selByBars : v.selByColumns);
  if (inside && kind == 1) {
    v.selFirst = v.selLast = -1;
    v.selByBars = v.selByColumns = 0;
    return;
  }
  if (inside) return;  // a right click inside keeps it for the menu
  v.selByBars = static_cast<int16_t>(bars);
  v.selByColumns = static_cast<int16_t>(!bars);
  v.selFirst = from;
  v.selLast = to;
  v.dragAnchor = from;
  if (kind == 1) {
    if (bars) v.barDrag = 1;
    else v.rulerDrag = 1;
  }
}

// "Preview Sequence": the track alone from the page's first bar to the end of its sequence, or
// over the bars of a time selection; a second press ends it. While the song itself plays the
// button toggles the track's solo instead.
void AuditionShownSequence() {
  NoteWindowStateRecord& v = NoteView;
  const int16_t track = NoteWindowTrack;
  if (IsPlaying.load() && AuditionState == 0) {
    ToggleTrackSolo(track);
    return;
  }
  if (v.pressedWhileAuditioned) return;
  if (AuditionState != 0 && AuditionTrack == track) {
    EndTrackAudition();
    return;
  }
  int from = v.page * 16, to = Track(track).LengthInBars;
  if (v.selFirst >= 0) {
    from = v.page * 16 + v.selFirst / v.columns;
    to = v.page * 16 + v.selLast / v.columns + 1;
  }
  StartTrackAudition(track, from, to, 0);
}

// The Clear button of mode 1: every level of the track goes, as one undo step.
void ClearShownStepEntries() {
  NoteWindowStateRecord& v = NoteView;
  const int16_t track = NoteWindowTrack;
  v.page = 0;
  if (Track(track).ControlCount > 0) {
    LockMixerForTrack(track);
    BeginUndoableChange(track, 201);
    ClearTrackControlEvents(track);
    SelectTrack(track);
    UpdateSequenceLength(track);
    UnlockMixerForTrack(track);
    MarkSongModified();
  }
  v.firstColumn = 0;
  v.selFirst = v.selLast = -1;
  v.selByBars = v.selByColumns = 0;
  ResetNoteViewCache();
  ScrollNoteView(0, 0);
}

}  // namespace

bool IsOwnerNoteStep(int column) {
  const int16_t owner = FindOwnerTrack(NoteWindowTrack);
  if (owner < 0 || owner >= SongHead.TrackCount) return false;
  // The column's tick position on the page shown, as a step of the owner's grid.
  const int32_t ticks = NoteViewPageStart() + column * NoteViewTicksPerColumn();
  const int step = static_cast<int>(static_cast<int64_t>(ticks) * StepsPerBar(owner) / TicksPerBar);
  int first = 0, stop = 0;
  FindNoteRange(owner, step, step, &first, &stop);
  return stop > first;
}

int CutNoteAtStep(int16_t track, int position, int key, int rightButton) {
  if (track < 0 || track >= SongHead.TrackCount || position < 0) return 0;
  const int m = NoteViewStepsPerBar(track);
  const int bar = position / m, step = position % m;
  int32_t *starts = nullptr, *tails = nullptr, *ends = nullptr;
  BuildStepMatrix(track, nullptr, bar, 1, &starts, &tails, nullptr, &ends, nullptr);
  auto bit = [&](const int32_t* mask) {
    return mask && (static_cast<uint32_t>(mask[key]) & (0x80000000u >> step)) != 0;
  };
  const bool end = bit(ends), body = bit(tails);
  FreeEventBuffer(starts);
  FreeEventBuffer(tails);
  FreeEventBuffer(ends);
  if (!end && !(rightButton && body)) return 0;
  // The last note of the key that starts at or before the step.
  const int reach = (Track(track).NoteLengthInSteps > 0 ? Track(track).NoteLengthInSteps : 1) * m;
  NoteEvent* notes = BlocksOfTrack(track).Notes;
  int index = -1;
  for (int i = 0; notes && i < Track(track).NoteCount; ++i) {
    if (notes[i].time > position) break;
    if (notes[i].key == key && notes[i].time >= position - reach) index = i;
  }
  if (index < 0) return 0;
  BeginUndoableChange(track, 102);
  NoteEvent& n = notes[index];
  if (end) n.length = static_cast<int16_t>(IsSimpleTriggerTrack(track) ? n.triggerLength : 0);
  else n.length = static_cast<int16_t>(0.99 + (position - n.time) * 1920.0 / m);
  return 1;
}

void NoteWindowMouseEdit(int x, int y, int drag, int afterPopup) {
  if (!EditTrackValid()) return;
  NoteWindowStateRecord& v = NoteView;
  v.buttonDown = 1;
  v.menuNote = -1;
  // The level edges of the Effects Toolbox, on the scales beside the level area.
  if (v.mode != 0 && EffectsToolboxVisible() && y < 316) {
    if (!drag) EffectsToolbox.bandDrag = 0;
    if (EffectsBandMouse(x, y, drag)) return;
  }
  if (v.editsThisPress == 0 && !drag) {
    int code = NoteWindowControlAtPoint(x, y);
    if (code >= 0) {
      if (!afterPopup) {
        v.pressedControl = static_cast<int16_t>(code);
        if (v.mode == 0) PressRepeatButton(code);
      }
      RepaintNoteView(3);
      return;
    }
  }
  if (NoteRecordingActive) return;
  if (v.mode != 0) {
    if (!drag && v.mode == 1 && y >= 318 + 50 && y <= 318 + 70) {
      if (x >= 3 && x <= 22) v.pressedControl = 17;
      if (x >= 603 && x <= 622) v.pressedControl = 18;
      return;
    }
    // The Toolbox check box: whether the Effects Toolbox accompanies this mode.
    if (!drag && y >= 316 && y <= 333 && x >= 587 && x <= 600) {
      EffectsToolbox.wanted[v.mode] = static_cast<int16_t>(!EffectsToolbox.wanted[v.mode]);
      if (EffectsToolbox.wanted[v.mode]) OpenEffectsToolbox();
      else UpdateEffectsToolbox(-1);
      RepaintNoteView(-1);
      return;
    }
    if (!drag && v.mode == 1 && y >= 316 && y <= 333 && x >= 24 && x <= 75) {
      v.pressedControl = static_cast<int16_t>(x <= 49 ? 6 : FindOwnerTrack(NoteWindowTrack) >= 0 ? 5 : -1);
      return;
    }
    if (drag && (v.rulerDrag || v.barDrag)) return;
    DrawLevelsAt(x, y, drag);
    return;
  }
  int column = 0, key = 0;
  if (!NoteCellAtPoint(x, y, &column, &key)) return;
  if (v.keysShown == 73 && !v.large) {
    if (!drag && !afterPopup) ZoomInOnKey(key);
    return;
  }
  EditNote(x, y, drag, afterPopup);
}

void NoteWindowSelect(int x, int y, int kind) {
  if (!EditTrackValid()) return;
  NoteWindowStateRecord& v = NoteView;
  if (NoteRecordingActive && kind != 1) return;
  const int stripLeft = v.gridLeft - v.keyStripWidth;
  const int rowsBottom = v.gridTop + v.keysShown * v.rowHeight;
  // The piano strip: a press sounds the key.
  if (v.mode == 0 && kind == 1 && x >= stripLeft && x < v.gridLeft) {
    int key = KeyAtPoint(x, y);
    if (key < 0) return;
    v.heldKeys[key] = 1;
    v.soundingKey = static_cast<int16_t>(key + 1);
    // While recording the key is recorded (and sounds through the recording).
    if (NoteRecordingActive) RecordNoteInput(key, 100, 100);
    else PreviewNote(key, 0, 0, -1);
    RepaintNoteView(4);
    return;
  }
  bool changed = false;
  // A right click on the key names, the ruler or the bar strip opens the edit menu once the
  // selection is what the click makes it.
  bool menu = false;
  const int cw = NoteColumnWidth();
  // Key names: key selections.
  if (v.mode == 0 && x >= 5 && x < stripLeft && y >= v.gridTop && y < rowsBottom) {
    int key = v.lowestKey + v.keysShown - 1 - (y - v.gridTop) / v.rowHeight;
    if (kind == 0 && v.keyDrag) {
      int anchor = v.dragAnchor;
      v.keyLow = static_cast<int16_t>(anchor < key ? anchor : key);
      v.keyHigh = static_cast<int16_t>(anchor < key ? key : anchor);
    } else if (kind != 0) {
      bool inside = v.keyLow >= 0 && key >= v.keyLow && key <= v.keyHigh;
      if (!inside) {
        v.keyLow = v.keyHigh = static_cast<int16_t>(key);
        v.dragAnchor = key;
        if (kind == 1) v.keyDrag = 1;
      } else if (kind == 1) {
        v.keyLow = v.keyHigh = -1;
      }
    }
    changed = true;
    menu = kind == 2;
  } else if (y >= v.gridTop - 16 && y < v.gridTop && x >= v.gridLeft && (kind != 0 || v.rulerDrag)) {
    // The time ruler: columns.
    int c = (x - v.gridLeft) / cw;
    if (c >= VisibleNoteColumns()) {
      if (kind == 0) ScrollNoteView(1, 0);
      c = VisibleNoteColumns() - 1;
    }
    SelectColumnsToward(v.firstColumn + c, kind, false);
    changed = true;
    menu = kind == 2;
  } else if (v.mode == 0 && y >= v.gridTop + v.gridHeight + 6 && y < v.gridTop + v.gridHeight + 16 &&
             (kind != 0 ? InNoteBarCells(x) : v.barDrag != 0)) {
    // The bar strip: whole bars.
    int b = NoteBarAtPoint(x);
    SelectColumnsToward(b * v.columns, kind, true);
    if (kind == 1 && v.selFirst >= 0 &&
        (v.selFirst < v.firstColumn || v.selFirst >= v.firstColumn + VisibleNoteColumns())) {
      v.firstColumn = 0;
      ScrollNoteView(v.selFirst, 0);
    }
    changed = true;
    menu = kind == 2;
  } else if (v.mode == 0 && kind == 1 && y >= v.gridTop + v.gridHeight + 16 && y <= v.gridTop + v.gridHeight + 41 &&
             InNoteBarCells(x)) {
    // The overview: the bar under the point comes first in the view, a second press picks the octave.
    int b = NoteBarAtPoint(x);
    int first = b * v.columns;
    if (first == v.firstColumn && v.keysShown < 73) {
      int octave = 5 - (y - v.gridTop - v.gridHeight - 18) / 4;
      if (octave < 0) octave = 0;
      if (v.keysShown == 25) octave &= ~1;
      int lowest = 12 * octave;
      if (lowest > 73 - v.keysShown) lowest = 73 - v.keysShown;
      ScrollNoteView(0, lowest - v.lowestKey);
    } else {
      ScrollNoteView(first - v.firstColumn, 0);
    }
    return;
  } else if (kind == 2 && v.mode == 2 && x >= v.gridLeft && y >= v.gridTop && y < v.gridTop + 267) {
    int bar = v.firstColumn + (x - v.gridLeft) / cw;
    int cell = GetGridCell(bar, NoteWindowTrack);
    SetEffectGridValue(NoteWindowTrack, cell == 0 ? -1 : 0, bar, true);
    RepaintNoteView(0);
    return;
  } else if (kind == 2 && v.mode == 1 && x >= v.gridLeft && y >= v.gridTop && y < v.gridTop + 267) {
    int column = v.firstColumn + (x - v.gridLeft) / cw;
    if (column >= v.firstColumn + VisibleNoteColumns()) return;
    int32_t position = NoteViewPageStart() + column * NoteViewTicksPerColumn();
    int old = GetStepEntryValue(NoteWindowTrack, position);
    // A stored value or off mark is removed, an empty step is marked off.
    const int value = old != -1 ? -1 : -2;
    SetStepEntry(NoteWindowTrack, position, value, 1);
    MoveTrackSoundRange(NoteWindowTrack, old, value);
    UpdateSequenceLength(NoteWindowTrack);
    MarkSongModified();
    CommitUndoableChange(NoteWindowTrack);
    RepaintNoteView(0);
    return;
  }
  if (changed) {
    v.levelDrag = 0;
    RepaintNoteView(-1);
    if (v.mode != 0) RefreshEffectsToolbox();
    // The Notes Toolbox's marks follow the notes of the selection.
    if (v.mode == 0 && NotesToolbox.active) {
      MarkSelectionKeys();
      DetectMarkedChord();
    }
  }
  if (menu) RunEditContextMenu(2, x, y, NoteWindow());  // the point is the window's
}

void NoteWindowRelease() {
  NoteWindowStateRecord& v = NoteView;
  v.editsThisPress = 0;
  v.buttonDown = 0;
  EffectsToolbox.bandDrag = 0;
  if (v.menuNote >= 0) {
    const int note = v.menuNote;
    v.menuNote = -1;
    OpenNoteWindowMenu(note, v.menuX, v.menuY);
  }
  if (v.soundingKey) {
    v.heldKeys[v.soundingKey - 1] = 0;
    if (NoteRecordingActive) RecordNoteInput(v.soundingKey - 1, 0, 0);
    v.soundingKey = 0;
    StopPreview();
    RepaintNoteView(4);
  }
  const int code = v.pressedControl;
  v.pressedControl = -1;
  // Any other button than Note Settings and Play closes the note settings page of this track.
  if (v.mode == 0 && code >= 0 && code != 16 && code != 9 && EditTrackValid() && MixerWindowTrack(5) == NoteWindowTrack)
    CloseMixerWindow(5);
  if (v.mode == 0 && (code == 0 || code == 1 || code == 2 || (code == 15 && EditTrackValid() && Track(NoteWindowTrack).Kind == 2))) {
    NoteWindowRecordingButton(code);
  } else if (v.mode == 0 && (code == 4 || code == 5 || code == 19 || code == 20)) {
    ReleaseRepeatButton(code);
    RepaintNoteView(3);
  } else if (v.mode == 0 && code == 16) {
    RepaintNoteView(3);
    OpenNoteSettingsForView();
  } else if (v.mode == 0 && code == 21) {
    RepaintNoteView(3);
    ToggleNotesToolbox();
  } else if (v.mode == 1 && code == 5) {
    v.noteStepsOnly = static_cast<int16_t>(!v.noteStepsOnly);
    ResetNoteViewCache();
    RepaintNoteView(-1);
  } else if (v.mode == 0 && code == 6) {
    ClearNoteWindowSequence();
  } else if (v.mode == 1 && code == 6) {
    ClearShownStepEntries();
  } else if (v.mode == 0 && code == 9) {
    RepaintNoteView(3);
    AuditionShownSequence();
  } else if (code == 17 || code == 18) TurnNotePage(code == 17 ? -1 : 1);
  else if (v.mode == 0 && code >= 12 && code <= 14 && !v.large) {
    SetNoteKeysShown(code == 12 ? 13 : code == 13 ? 25 : 73, v.keysShown);
    RepaintNoteView(-1);
    UpdateNoteScrollBars();
  } else if (v.mode == 0 && code >= 12 && code <= 14) {
    v.largeBarsAcross = static_cast<int16_t>(code == 12 ? 1 : code == 13 ? 2 : 4);
    SetNoteViewGridSize();
    ScrollNoteView(0, 0);
    ResetNoteViewCache();
    RepaintNoteView(-1);
  } else if (code >= 0) {
    RepaintNoteView(3);
  }
  if (v.pendingLevelChange && EditTrackValid()) {
    const int16_t track = static_cast<int16_t>(v.pendingLevelChange - 1);
    MoveTrackSoundRange(track, 0, 1);
    v.pendingLevelChange = 0;
    UpdateSequenceLength(track);
    CommitUndoableChange(track);
  }
  v.rulerDrag = v.barDrag = v.keyDrag = 0;
  v.levelDrag = 0;
  v.lastX = v.lastY = -1;
}

void NoteWindowRightClick(int x, int y) {
  if (!EditTrackValid()) return;
  NoteWindowStateRecord& v = NoteView;
  const int16_t track = NoteWindowTrack;
  BeginUndoableChange(track, static_cast<int16_t>(102 + v.mode));
  int column = 0, key = 0;
  if (v.mode == 0 && Track(track).Kind != 6 && !NoteRecordingActive && NoteCellAtPoint(x, y, &column, &key)) {
    const int position = NoteViewPageStart() + column;
    if (FindNoteAfter(track, position, key)) return;  // the note's settings belong to the mixer
    if (CutNoteAtStep(track, position, key, 1)) {
      CommitUndoableChange(track);
      MarkSongModified();
      ReprepareTrackAhead(track);
      RepaintNoteView(0);
    }
    return;
  }
  if (v.mode != 0 && EffectsToolboxVisible() && EffectsBandReset(x, y)) return;
  NoteWindowSelect(x, y, 2);
}

void OpenNoteWindowMenu(int note, int x, int y) {
  if (!EditTrackValid() || note < 0 || note >= Track(NoteWindowTrack).NoteCount) return;
  g_lengthMenuTrack = NoteWindowTrack;
  g_lengthMenuNote = note;
  RunEditContextMenu(5, x - 64, y - 80, NoteWindow());  // the point is the window's
  g_lengthMenuTrack = -1;
  g_lengthMenuNote = -1;
}

void SetNoteLengthChoice(int length) {
  if (length <= 0 || length > 32767) return;
  const int16_t value = static_cast<int16_t>(length);
  NoteWindowTriggerLength = value;
  for (int i = 0; i < NoteMenuChoiceCount; ++i)
    if (NoteMenuLengths[i] == value) NoteMenuChoice = static_cast<int16_t>(i);
  const int16_t track = g_lengthMenuTrack;
  if (track < 0 || track >= SongHead.TrackCount || g_lengthMenuNote >= Track(track).NoteCount) return;
  // A step of its own in the undo history, after the one that made the note.
  BeginUndoableChange(track, 102);
  LockMixerForTrack(track);
  BlocksOfTrack(track).Notes[g_lengthMenuNote].length = value;
  UnlockMixerForTrack(track);
  // The trigger length, and with it the renders it outgrows.
  SetTrackItemLength(track, g_lengthMenuNote, value);
  CommitUndoableChange(track);
  MarkSongModified();
  ResetNoteViewCache();
  RepaintNoteView(1);
  UpdateSequenceLength(track);
}

int NoteAtCursor(int key, int whilePlaying) {
  (void)whilePlaying;
  const NoteWindowStateRecord& v = NoteView;
  if (!EditTrackValid() || v.mode != 0 || v.selFirst < 0 || v.selFirst != v.selLast || v.keyLow >= 0) return 0;
  const int32_t position = NoteViewPageStart() + v.selFirst;
  const TrackBlocks& blocks = BlocksOfTrack(NoteWindowTrack);
  for (int i = 0; i < Track(NoteWindowTrack).NoteCount; ++i) {
    const NoteEvent& n = blocks.Notes[i];
    if (n.time > position) break;
    if (n.time == position && n.key == key) return i + 1;
  }
  return 0;
}

void ClearNoteSelection() {
  NoteView.selFirst = NoteView.selLast = -1;
  NoteView.selByBars = NoteView.selByColumns = 0;
  NoteView.keyLow = NoteView.keyHigh = -1;
  RepaintNoteView(-1);
}
