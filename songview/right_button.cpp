// The right button on the song window: the context menus of the track list and the bar header,
// the bookmark name, the pattern editor and time-stretch settings, effect tracks inserted from the
// mix cells, and on the grid the stop markers and single cells.
#include <cstdint>

#include "browser/file_browser.h"
#include "base/app_state.h"
#include "app/edit_menu.h"
#include "app/note_preview.h"
#include "base/preferences.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "engine/worker_threads.h"
#include "mixer/mixer_control.h"
#include "mixer/mixer_windows.h"
#include "plugins/plugin_tracks.h"
#include "samples/timestretch_window.h"
#include "samples/effect_curves.h"
#include "samples/wave_editor.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "sequencer/pattern_editor.h"
#include "songview/arrangement_layout.h"
#include "songview/button_commands.h"
#include "songview/arrangement_refresh.h"
#include "songview/grid_cells.h"
#include "songview/hit_test.h"
#include "songview/main_surface.h"
#include "songview/pointer_input.h"
#include "songview/selection.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_conversions.h"
#include "songview/track_grouping.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"

namespace {

// Checks both the song's track count and the table's capacity. A miss or a row below the last
// track fails here, before anything indexes by it.
bool InTable(int t) { return t >= 0 && t < SongHead.TrackCount && t < MaxTrackCount; }
bool Grouped(int t) { return GetTrackGroupNumber(t) != 0; }

void RedrawSelection() { DrawBarSelection(0, nullptr); }

// The right press on a grid cell of a used track; true when the cell changed.
bool RightGridCell(int t, int b) {
  // An edit that does not end stops the press before the cell is touched; the false return also
  // keeps the caller from committing an undo step.
  if (!EndValueEdit()) return false;
  // Keeps at least one bar after the pressed one: with 16 bars, a press on bar 15 asks for 17. If
  // the grid can't grow, nothing is written.
  if (b >= SongHead.BarCount - 1 && !ResizeBarGrid(b + 2, true)) return false;
  const TrackRecord& r = Track(t);
  const int16_t cell = GetGridCell(b, t);
  const bool gate = IsBarGateEffectTrack(static_cast<int16_t>(t));
  if (IsAutomationKindThreeTrack(static_cast<int16_t>(t))) {
    SetGridCell(b, t, cell == 0 ? -2 : 0);
    ApplyTrackChange(static_cast<int16_t>(t));
    DrawGridCell(b, t, nullptr);
    return true;
  }
  // Toggles between 0 and full 127, so a level drawn in between, such as 60, is cleared first and
  // becomes 127 on the next press.
  if (r.Kind == 3 && !gate) {
    if (FxEditMode == 1) return false;
    SetGridCellAndRedraw(t, b, cell == 0 ? 127 : 0);
    return true;
  }
  if (!(IsNoteTrack(t) || r.Kind == 6 || gate)) return false;
  // Must come before the next branch, which turns away every press while SbEditMode is on.
  if (IsNoteTrack(t) && r.SingleBarEdit && SbEditMode) {
    SetGridCell(b, t, cell == 0 ? -2 : 0);
    ApplyTrackChange(static_cast<int16_t>(t));
    DrawGridCell(b, t, nullptr);
    return true;
  }
  if (r.SingleBarEdit || gate) {
    if (SbEditMode) return false;
    int16_t v = 0;
    if (cell == 0) {
      const int16_t before = b > 0 ? GetGridCell(b - 1, t) : 0;
      // Continues the bar numbering of the cell to the left. For a sound of 4 bars, 2 on the left
      // gives 3 and 4 wraps to 1; an empty cell, a stop marker or the grid's start gives 1.
      if (b == 0 || before <= 0)
        v = 1;
      else
        v = static_cast<int16_t>(before >= TrackSoundBars(t) ? 1 : before + 1);
    }
    SetGridCell(b, t, v);
    ApplyTrackChange(static_cast<int16_t>(t));
    DrawGridCell(b, t, nullptr);
    return true;
  }
  // Whatever the cell holds, empty or part of a run, becomes the stop marker -2; only an existing
  // marker goes on to the removal below.
  if (cell != -2) {
    SetStopCell(t, b);
    return true;
  }
  // Removing the marker lets the run before it continue through b to its natural end (a second
  // placement here would start a fresh run over that continuation).
  PlaceSound(b, t);
  LockMixerForTrack(static_cast<int16_t>(t));
  ApplyTrackChange(static_cast<int16_t>(t));
  // The continued run can change cells well past b, so the row is redrawn to its end.
  for (int bar = b; bar < SongHead.BarCount; ++bar) DrawGridCell(bar, t, nullptr);
  UnlockMixerForTrack(static_cast<int16_t>(t));
  return true;
}

}  // namespace

void SongWindowRightClick(int x, int y) {
  // A right press during a held left button is ignored, so it can't disturb the gesture whose
  // state SongPointer carries.
  if (SongPointer.buttonHeld) return;
  const int t = TrackAtPoint(y, 1);
  if (t >= 0) GrowTrackTable(t, false);
  if (NoteRecordingActive) StopNoteRecordingMode();
  const int code = ControlAtPoint(x, y);
  StopPreview();
  EndValueEdit();
  CloseToolTip();
  CloseTrackCellPicker(-1);
  ClosePreviewToolbox();
  if (code == 38 && t >= 0) {
    OpenTimestretchWindow(t, 0);
    SongPointer.buttonHeld = 0;
    return;
  }
  if (code == 56) {
    OpenTimestretchWindow(-1, 0);
    SongPointer.buttonHeld = 0;
    return;
  }
  const int numbered = TrackAtNumberColumn(x, y);
  if (numbered != NoHit) {
    EndValueEdit();
    // A press on an unselected track makes it the only selection by playing a left press and its
    // release; the release resets the drag state the press began. On a selected track the
    // selection stays, so the menu can act on all of it.
    if (InTable(numbered) && !TrackSelectFlags[numbered]) {
      DeselectAllTracks(nullptr);
      KeepTrackSelection = 0;
      SongWindowLeftDown(x, y);
      BeginSongWindowRelease();
      DrawTrackSelectCell(numbered, nullptr);
    }
    // -1 tells the menu that the press was on a row without a track.
    TrackMenuTrack = static_cast<int16_t>(InTable(numbered) ? numbered : -1);
    RunEditContextMenu(0, x, y, MainWindow);
    SongPointer.buttonHeld = 0;
    return;
  }
  const int headerBar = HitTestBarHeader(x, y);
  if (headerBar != NoHit) {
    // With bars 4 to 7 selected, a press on 5 keeps the range, while one on 9 selects just bar 9.
    // A first bar of -1 means no selection and fails the test.
    if (!(SelectionFirstBar >= 0 && headerBar >= SelectionFirstBar && headerBar <= SelectionLastBar)) {
      if (headerBar >= SongHead.BarCount - 1 && !ResizeBarGrid(headerBar + 2, true)) return;
      // The old range is kept because it is overwritten next and still has to be redrawn without
      // its highlight.
      const int oldFirst = SelectionFirstBar, oldLast = SelectionLastBar;
      SelectionFirstBar = SelectionLastBar = static_cast<int16_t>(headerBar);
      if (oldFirst >= 0) RedrawBarRange(oldFirst, oldLast);
      RedrawSelection();
    }
    RunEditContextMenu(1, x, y, MainWindow);
    SongPointer.buttonHeld = 0;
    return;
  }
  // Opened before the switch, so the state is recorded before a case changes the track.
  if (t >= 0) BeginUndoableChange(static_cast<int16_t>(t), static_cast<int16_t>(code));
  const bool used = InTable(t) && IsTrackUsed(t);
  switch (code) {
    case 28: {
      const int b = BarAtStripPoint(x, y);
      if (b == NoHit) break;
      if (b >= SongHead.BarCount - 1 && !ResizeBarGrid(b + 2, true)) break;
      RedrawSelection();
      OpenNameEditor(-1, b);
      break;
    }
    case 1:
      if (used) {
        const TrackRecord& r = Track(t);
        const bool pattern = (r.OnePitch && IsNoteTrack(t)) || r.Kind == 6 || (r.Kind == 3 && r.PatternSource == 1);
        if (pattern && r.Steps < 33) OpenPatternEditor(t);
      }
      break;
    case 5:
      if (used) {
        if (IsNoteTrack(t))
          ToggleKeyboardForTrack(t, x, y);
        else
          HandleMixerCommand(t, 5);
      }
      break;
    case 39:
      if (used && TimingColumnMode == 3 && IsNoteTrack(t) && Track(t).Steps < 33 && Track(t).Quantise != 0)
        HandleMixerCommand(t, 39);
      break;
    case 13:
      if (used) HandleMixerCommand(t, 13);
      break;
    case 3:
    case 4:
      if (used) {
        const TrackRecord& r = Track(t);
        const int m = MixColumnMode;
        // Mode 0 passes 1 for code 3 and 0 for code 4; mode 2 passes 3 and 2. Grouped tracks get
        // no insertion.
        if ((IsSoundTrack(t) || r.Kind == 4) && !Grouped(t) && (m == 0 || m == 2)) {
          InsertTrackAt(t, 1, code == 3 ? m + 1 : m);
        } else if (code == 4 && r.Kind == 3 && !Grouped(t) &&
                   (r.SubKind == 2 || r.SubKind == 5 || r.SubKind == 8 || r.SubKind == 13) && (m == 0 || m == 4)) {
          InsertAutomationTrack(static_cast<int16_t>(t), 1, 0, 0, 0);
        }
      }
      break;
    case 0: {
      const int b = BarAtX(x);
      if (!used || b == NoHit || Track(t).Kind == 4 || IsProgramAutomationTrack(static_cast<int16_t>(t))) break;
      // Only a cell that really changed commits the undo step and marks the song modified.
      if (RightGridCell(t, b)) {
        CommitUndoableChange(static_cast<int16_t>(t));
        MarkSongModified();
      }
      break;
    }
    default:
      break;
  }
  SongPointer.buttonHeld = 0;
}
