/*
 * Turns presses, moves and releases of the left button over the song window into edits. A press
 * resolves its point to a row and a control code, closes what stands open, passes the kind gate
 * and runs that code's action; moves and the release then go by PressedControl. Presses on value
 * cells wait until BeginSongWindowRelease, which returns the code that PointerControlRelease
 * finishes. Grid edits of sound tracks collect in the LiveEditRow copy until the release writes
 * them back, while effect levels go straight to the grid. SongPointer carries the gesture, so the
 * calls must come in the order down, moves, release.
 */
#include "songview/pointer_input.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "browser/browser_selection.h"
#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "browser/playlist.h"
#include "base/heaps.h"
#include "app/note_preview.h"
#include "base/preferences.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_browser.h"
#include "midi/midi_input.h"
#include "midi/midi_output.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_curves.h"
#include "samples/wave_editor.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "songview/arrangement_layout.h"
#include "songview/arrangement_refresh.h"
#include "songview/button_commands.h"
#include "songview/grid_cells.h"
#include "songview/hit_test.h"
#include "songview/main_surface.h"
#include "songview/selection.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_grouping.h"
#include "songview/track_meters.h"
#include "songview/track_rows.h"
#include "ui/drawing.h"
#include "ui/option_bar.h"
#include "ui/toolbar.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"

SongPointerStateRecord SongPointer;
// Null cells with track -1 mean that no column is being edited.
LiveEditRowState LiveEditRow = {nullptr, -1, 0};
int16_t PressedTrack = -1;
// Remembers what was pressed last: 1 the bar header, 2 the number column, 0 another control. A
// press that hits no control leaves it as it was.
int16_t LastSelectionPress = 0;
int16_t AltKeyOverride = -1;

namespace {

// The count is cut to 32 bits and so wraps after about 49.7 days. Setting the lowest bit shifts it
// by at most 1 ms.
uint32_t NowMs() {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  return static_cast<uint32_t>(ms) | 1u;  // never 0, which means "no deferred press"
}

bool InTable(int t) { return t >= 0 && t < SongHead.TrackCount; }
// The range test comes first, so IsTrackUsed is never asked about an index outside the table.
bool Used(int t) { return InTable(t) && IsTrackUsed(t); }
bool Grouped(int t) { return GetTrackGroupNumber(t) != 0; }
int Effect(int t) { return Track(t).SubKind; }
bool OneOf(int v, std::initializer_list<int> list) { return std::find(list.begin(), list.end(), v) != list.end(); }
bool XgEffect(int t) { return Track(t).Kind == 3 && OneOf(Effect(t), {16, 17, 91, 93, 94}); }
bool AutomationLink(int t) { return Track(t).Kind == 3 && Effect(t) == 98; }
bool ProgramOrKindThree(int t) {
  return IsProgramAutomationTrack(static_cast<int16_t>(t)) || IsAutomationKindThreeTrack(static_cast<int16_t>(t));
}
// Indexes the popup table without a check, so callers test InTable first.
bool PopupKept(int t) { return TrackPopupCode[t] == 36 || TrackPopupCode[t] == 5; }

int RowOfTrack(int t) { return CountShownTracks(t, FirstVisibleTrack); }

// The main volume from a slider x, rounded down to even below full level.
int VolumeFromX(int x) {
  // One pixel is worth 4 steps. With ToolbarSpread 0, x 445 gives 0, 500 gives 220, and 509 or
  // more gives 255.
  const int v = std::clamp(4 * x - 68 * ToolbarSpread - 1780, 0, 255);
  return v == 255 ? v : v & ~1;
}
// Two steps per pixel: with HeaderSpread 0 the slider runs from 0 at x 663 to 127 at x 727.
int PreviewVolumeFromX(int x) { return std::clamp(2 * x - 12 * HeaderSpread - 1326, 0, 127); }
// The same scale further right: with HeaderSpread 0, x 815 gives 0, 847 gives 64 and 879 gives
// 127.
int PreviewVelocityFromX(int x) { return std::clamp(2 * x - 14 * HeaderSpread - 1630, 0, 127); }

// A slider that follows the pointer in single-pixel steps of 2, else to the absolute position.
int FollowSlider(int previous, int x, int absolute, int top) {
  // A slow move is finer than the slider's own scale where a pixel is worth more than 2. On the
  // main volume, going from x 470 to 471 turns 100 into 102, where the absolute position would
  // give 104.
  int v;
  if (x == SongPointer.sliderLastX + 1)
    v = previous + 2;
  else if (x == SongPointer.sliderLastX - 1)
    v = previous - 2;
  else
    v = absolute;
  // Stored on each call, since the next move is recognised as a single pixel by comparing with it.
  SongPointer.sliderLastX = static_cast<int16_t>(x);
  return std::clamp(v, 0, top);
}

void RedrawVolume() {
  MainSurface s;
  if (s) DrawTrackCellGuarded(*s, -5, TrackColumn{9, 40, 40}, 0);
}

void RedrawCell(int bar, int t) { DrawGridCell(bar, t, nullptr); }

// The level of an effect cell under the pointer: stored and the neighbours refreshed.
void StoreLevel(int t, int bar, int q) {
  // Levels in q count from 128, which is taken off here: 129 is passed on as 1 and 256 as 128. A q
  // of 128 passes on 0.
  SetEffectGridValue(static_cast<int16_t>(t), q - 128, bar, false);
  ApplyPluginAutomationNow(static_cast<int16_t>(t), 0);
}

// Cells that hold a plain step value (1..126) cannot stand beside drawn levels: cleared.
void ClearStepValueCells(int t) {
  for (int b = 0; b < SongHead.BarCount; ++b) {
    const int16_t v = GetGridCell(b, t);
    // Negative cells, 127 and the levels above it are left alone.
    if (v >= 1 && v <= 126) {
      GridRow(b)[t] = 0;
      RedrawCell(b, t);
    }
  }
}

// The result is 0 at the upper edge of the row and negative below it, so 10 pixels down gives -10,
// the form LevelFromHeight expects.
int PressDepth(int t, int y) { return GridTop + RowOfTrack(t) * SongSettings.RowHeight - y; }

// The track decides what the press starts: clearing or picking an automation value, drawing or
// typing an effect level, placing a sound, stepping or typing a bar number, or setting a section's
// output. Except for the automation case and the early exits, it ends by noting bar and track,
// from which DragGrid continues.
void GridPress(int x, int y, int t) {
  const int b = BarAtX(x);
  if (b == NoHit) return;
  CloseTrackPopups(-1);
  TrackRecord& r = Track(t);
  if (IsAutomationKindThreeTrack(static_cast<int16_t>(t))) {
    // A negative cell is reset to 0 and committed at once; another value opens the picker. Both
    // ways return before the drag fields are set.
    if (GetGridCell(b, t) < 0) {
      SetGridCell(b, t, 0);
      RedrawCell(b, t);
      InvalidateEffectCache(static_cast<int16_t>(t), -1, -1);
      CommitUndoableChange(static_cast<int16_t>(t));
      MarkSongModified();
      ApplyPluginAutomationNow(static_cast<int16_t>(t), 0);
    } else {
      // The value list of automation values for this cell.
      OpenTrackCellPicker(18, t, 0);
    }
    return;
  }
  const bool gate = IsBarGateEffectTrack(static_cast<int16_t>(t));
  // Alt switches the edit mode before the press is handled, so the same press already acts in the
  // new mode, which then stays. FxEditMode 2 is not switched.
  if (AltKeyHeld()) {
    if (r.Kind == 3 && !gate) {
      if (FxEditMode == 0 || FxEditMode == 1) FxEditMode = static_cast<int16_t>(1 - FxEditMode);
    } else if (r.SingleBarEdit || gate) {
      SbEditMode = static_cast<int16_t>(SbEditMode ? 0 : 1);
    }
  }
  // When this fails, the press ends before a cell is touched.
  if (!EnsureBarsForTrackSound(t, b)) return;
  const bool program = IsProgramAutomationTrack(static_cast<int16_t>(t));
  if (r.Kind == 3 && !gate && !program) {
    const int cell = GetGridCell(b, t);
    if (FxEditMode == 1) {
      if (IsPlaying) SetFollowState(0);
      const int level = GetEffectGridValue(static_cast<int16_t>(t), b, b, false);
      char text[16];
      // Cells from 129 up are shown from 0, so 129 reads "0" and 256 reads "127"; anything lower
      // also reads "0".
      std::snprintf(text, sizeof text, "%d", level >= 129 ? level - 129 : 0);
      OpenGridCellValueEdit(t, b, x - 8, text);
    } else if (FxEditMode == 2 && cell != 127) {
      // In mode 2 the press alone changes nothing. A vertical move starts drawing in DragGrid, and
      // a release without drawing opens the value field at this stored point.
      SongPointer.pressX = static_cast<int16_t>(x);
      SongPointer.pressY = static_cast<int16_t>(y);
      SongPointer.gridPaintMode = 1;
      PressedControl = 0;
      PressedTrack = static_cast<int16_t>(t);
      SongPointer.levelDrawing = 0;
    } else if (FxEditMode == 0 || FxEditMode == 2) {
      // A cell holding 127 ignores the height of the press and takes 128, which StoreLevel passes
      // on as 0.
      const int q = cell == 127 ? 128 : LevelFromHeight(PressDepth(t, y), LargeGrid);
      SongPointer.pressX = static_cast<int16_t>(x);
      SongPointer.pressY = static_cast<int16_t>(y);
      SongPointer.gridPaintMode = 1;
      PressedControl = 0;
      PressedTrack = static_cast<int16_t>(t);
      if (cell < 129 && q >= 129) SaveRestartPosition();
      StoreLevel(t, b, q);
      ClearStepValueCells(t);
      SongPointer.levelDrawing = 1;
      SongPointer.levelTrack = static_cast<int16_t>(t);
      SongPointer.levelBar = static_cast<int16_t>(b);
    }
  } else if (r.Kind != 4) {
    const bool byBar = r.SingleBarEdit || gate;
    // Sound edits work on the live copy, except for typing a bar number, which needs none. If the
    // copy cannot be made, the press ends here.
    if (program || !SbEditMode || !byBar) {
      if (!BeginLiveEditRow(t)) return;
    }
    if (!byBar || program) {
      PlaceSoundAndRedraw(nullptr, b, t);
      PressedControl = 0;
      PressedTrack = static_cast<int16_t>(t);
      // What the press left in the cell sets the direction of the drag: a filled cell makes later
      // moves fill empty cells, an emptied one makes them clear.
      SongPointer.gridPaintMode = static_cast<int16_t>(LiveEditCell(b) != 0 ? 1 : 0);
    } else if (SbEditMode) {
      char text[16];
      std::snprintf(text, sizeof text, "%d", GetGridCell(b, t));
      OpenGridCellValueEdit(t, b, x - 8, text);
    } else {
      const int cell = GetGridCell(b, t);
      int next = cell + 1;
      // The cell cycles through the bars of the sound and back to empty: with three bars it goes
      // 0, 1, 2, 3, 0. A negative cell starts again at 0.
      if (cell < 0 || next > TrackSoundBars(t)) next = 0;
      // The new number goes into the copy, and the grid itself changes on the release.
      if (b < LiveEditRow.capacity) LiveEditRow.cells[b] = static_cast<int16_t>(next);
      RedrawCell(b, t);
      SongPointer.gridPaintMode = 0;
      PressedControl = 0;
      PressedTrack = static_cast<int16_t>(t);
    }
  } else {
    // A section's cell picks the output device of its group for the bar.
    LockMixerForTrack(-1);
    // The lock covers the change up to the restarted playback. PressedControl is not set, so the
    // release has nothing to finish and the change is committed here.
    SetGridCell(b, t, static_cast<int16_t>(OutputSlotNumberOrZero(GetGridCell(b, t))));
    RedrawCell(b, t);
    InvalidateEffectCache(static_cast<int16_t>(t), -1, -1);
    CommitUndoableChange(static_cast<int16_t>(t));
    RestartPlaybackForDeviceRouting();
    UnlockMixerForTrack(-1);
  }
  if (IsPlaying) SetFollowState(0);
  SongPointer.dragLastBar = static_cast<int16_t>(b);
  SongPointer.dragLastTrack = static_cast<int16_t>(t);
}

// Tells whether the Sequence cell acts as one button instead of single steps. A cell spanning two
// or more bars does for effects and for kinds 0 to 2 and 6, and PButtonSetting forces it for all
// tracks.
bool SequenceIsButton(int t) {
  const TrackRecord& r = Track(t);
  if (PButtonSetting) return true;
  if (r.Kind == 3) return r.PatternSource == 2 || r.LengthInBars > 1;
  return (r.Kind < 3 || r.Kind == 6) && r.LengthInBars >= 2;
}

void RedrawSequence(int t) {
  MainSurface s;
  if (s) DrawTrackSequenceCell(*s, t);
}

void SequencePress(int x, int y, int t) {
  const TrackRecord& r = Track(t);
  const bool onePitchNote = r.OnePitch && r.Kind != 3;
  const bool patternEffect = r.Kind == 3 && r.PatternSource != 0;
  if (!onePitchNote && !patternEffect) {
    PressedControl = 1;
    PressedTrack = static_cast<int16_t>(t);
    RedrawSequence(t);
    return;
  }
  // Beyond 32 steps StepAtPoint has no answer either. Such a track ignores the press altogether,
  // even as a button.
  if (onePitchNote && r.Kind <= 2 && r.Steps >= 33) return;
  if (SequenceIsButton(t)) {
    PressedControl = 1;
    PressedTrack = static_cast<int16_t>(t);
    RedrawSequence(t);
    return;
  }
  // The last argument 0 marks a first press, which sets the paint mode that later moves follow.
  // Nothing is redrawn or held when no step changed.
  if (ToggleSequenceStep(t, x, y, 0)) {
    RedrawSequence(t);
    PressedControl = 1;
    PressedTrack = static_cast<int16_t>(t);
    UpdateSequenceLength(static_cast<int16_t>(t));
  }
}

// A press on the control whose value is being typed: the song-level cells of the header band are
// edited as track -1, a grid cell by its track and bar.
bool PressEndsRunningEdit(int x, int row, int code) {
  if (!ValueEdit.active || code < 0) return false;
  if (code == 0) return ValueEdit.kind == 0 && row >= 0 && ValueEdit.track == row && ValueEdit.bar == BarAtX(x);
  return ValueEditRunsOn(code, row == -5 ? -1 : row);
}

// Actions that set PressedControl are continued by moves or finished by the release; the others
// are complete when this returns.
void RunPressAction(int x, int y, int row, int code) {
  switch (code) {
    case 10: BarHeaderPress(x, y); return;
    case 11: NumberColumnPress(row); return;
    case 28: BookmarkStripPress(x, y); return;
    case 40: case 41: SelectionModePress(code); return;
    case 0: if (row >= 0) GridPress(x, y, row); return;
    case 1: if (row >= 0) SequencePress(x, y, row); return;
    case 9:
      PressedControl = 9;
      // The volume is kept pending while the slider moves and reaches the song settings on the
      // release.
      PendingVolume = static_cast<int16_t>(VolumeFromX(x));
      SongPointer.sliderLastX = static_cast<int16_t>(x);
      RedrawVolume();
      return;
    case 36:
      PressedControl = 36;
      PressedTrack = static_cast<int16_t>(row);
      DrawTrackRow(nullptr, row, 0);
      return;
    case 53: case 54: case 55:
      PressedControl = static_cast<int16_t>(code);
      // Codes 53 to 55 are parts 10 to 12 of the option bar.
      DrawOptionBar(nullptr, code - 43);
      return;
    case 56:
      // The docked browser's Timestretch option flips on the press; with the overview pane the
      // code is its navigator button, which the release opens.
      PressedControl = 56;
      if (OpenLowerPane != PaneOverview) ToggleTimestretch(-1, 1);
      DrawOptionBar(nullptr, 13);
      return;
    case 62:
      PressedControl = 62;
      MainVolume = static_cast<int16_t>(PreviewVolumeFromX(x));
      SongPointer.sliderLastX = static_cast<int16_t>(x);
      DrawOptionBar(nullptr, 0);
      return;
    case 63:
      PressedControl = 63;
      CurrentPreviewVelocity() = static_cast<int16_t>(PreviewVelocityFromX(x));
      SongPointer.sliderLastX = static_cast<int16_t>(x);
      DrawOptionBar(nullptr, 0);
      return;
    case 70:
      // With the velocity already at 64 there is nothing to reset, so the button does not go down.
      if (CurrentPreviewVelocity() != 64) PressedControl = 70;
      return;
    case 64: {
      // Cleared ahead of the click, so later moves count as hovering and EndLostPointerGesture
      // does not take the toolbar click for an open gesture.
      SongPointer.buttonHeld = 0;
      MainSurface s;
      if (s) ClickToolbar(*s, x);
      return;
    }
    case 99:
      PressedControl = 99;
      DrawOptionBar(nullptr, 2);
      return;
    case 105: case 106: case 107: case 108:
      PressedControl = static_cast<int16_t>(code);
      return;
    default:
      GridButtonPress(row, code, 0);
      return;
  }
}

// Code 104 leaves a preview running at any time, the other listed codes only during playback.
bool KeepsPreview(int code) {
  if (code == 104) return true;
  return IsPlaying && OneOf(code, {7, 9, 11, 20, 40, 41, 53, 54, 55, 56, 62, 63, 70, 104});
}

}  // namespace

// ---- The live copy of a grid column -----------------------------------------------------------

bool BeginLiveEditRow(int track) {
  // A copy still held is thrown away unwritten, so an earlier gesture must have been released for
  // its edits to survive.
  FreeLiveEditRow();
  if (!InTable(track) || !BarGrid) return false;
  // The 1000 spare cells start at zero, which leaves room for bars added while the gesture runs.
  const int cells = SongHead.BarCount + 1000;
  auto* copy = static_cast<int16_t*>(HeapAllocZero(0, static_cast<size_t>(cells) * 2));
  if (!copy) return false;
  for (int b = 0; b < SongHead.BarCount; ++b) copy[b] = GridRow(b)[track];
  LiveEditRow = {copy, static_cast<int16_t>(track), cells};
  return true;
}

bool GrowLiveEditRow(int bars) {
  if (!LiveEditRow.cells) return false;
  if (bars <= LiveEditRow.capacity) return true;
  const int cells = bars + 1000;
  // The result goes into its own pointer first, so that after a failure the old copy is still held
  // and can be freed.
  void* grown = HeapReallocZero(0, LiveEditRow.cells, static_cast<size_t>(cells) * 2);
  if (!grown) return false;
  LiveEditRow.cells = static_cast<int16_t*>(grown);
  LiveEditRow.capacity = cells;
  return true;
}

void FreeLiveEditRow() {
  if (LiveEditRow.cells) HeapFreeNull(0, &LiveEditRow.cells);
  LiveEditRow = {nullptr, -1, 0};
}

int16_t LiveEditCell(int bar) {
  // Bars beyond the copy or the song read as empty. The release copies through this function, so a
  // bar that the copy does not reach is written as 0.
  if (!LiveEditRow.cells || bar < 0 || bar >= LiveEditRow.capacity || bar >= SongHead.BarCount) return 0;
  return LiveEditRow.cells[bar];
}

// ---- The level from the height of a press -------------------------------------------------------

int LevelFromHeight(int d, int large) {
  // The level falls by 8 per pixel in the large grid and by 9 in the small one, and ends up
  // between 129 and 256. In the large grid the upper edge gives 256, 10 pixels down gives 184, and
  // 17 pixels down falls below 130 and gives 129.
  int q = large ? 8 * d + 263 : 9 * d + 264;
  if (q < 130) q = 128;
  if (q >= 256) q = 255;
  return q + 1;
}

// ---- The kind gate -------------------------------------------------------------------------------

int PressKindGate(int t, int code) {
  // Returns nonzero when the press may act, but closes popups on the way, so it cannot be called
  // merely to ask. Rows below 0 are not tracks and pass.
  if (t < 0) return 1;
  if (!Used(t)) {
    if (!InTable(t) || !PopupKept(t)) CloseTrackPopups(-1);
    if (OneOf(code, {0, 1, 2, 3, 4, 6, 12, 13, 14, 23, 38, 39, 85, 86})) return 0;
    // On unused rows code 5 works for the browser's target track and a little past the used ones:
    // with HighestUsedTrack at 10, rows up to 12 pass.
    if (code == 5) return t == BrowserTargetTrack() || t < SongHead.HighestUsedTrack + 3;
    return 1;
  }
  const TrackRecord& r = Track(t);
  switch (r.Kind) {
    case 4:
      if (OneOf(code, {5, 11, 12, 36, 45})) return 1;
      // With a single output device there is nothing to choose for a section.
      if (code == 0) return OutputDeviceCount > 1;
      if (code == 3 || code == 4)
        return (MixColumnMode == 0 || MixColumnMode == 2) && !TrackDetailsHidden && r.FileName[0];
      return 0;
    case 6:
      // For this kind the popups close whether or not the press is then accepted.
      CloseTrackPopups(-1);
      if (OneOf(code, {0, 1, 2, 5, 11, 12, 45, 85, 86})) return 1;
      if (code == 4) return Effect(t) == 7 && (MixColumnMode == 0 || MixColumnMode == 4);
      if (code == 46) return Effect(t) == 126;
      return 0;
    case 0:
      // These codes return before the popups are closed, so an open one stays for the action to
      // deal with.
      if (OneOf(code, {0, 2, 10, 11, 36})) return 1;
      if (code == 6 && (r.MultisampleSet || r.SoundLength == 0)) return 0;
      if ((code == 14 || code == 38) && r.MultisampleSet) return 0;
      if (code == 23 && IsSampleSetMidiTrack(static_cast<int16_t>(t))) return 0;
      if (code == 39 && TimingColumnMode == 3 && r.Steps >= 33) return 0;
      if (code == 38) {
        CloseTrackCellPicker(-1);
        return 1;
      }
      CloseTrackPopups(-1);
      return 1;
    case 1:
    case 2: {
      if (!OneOf(code, {0, 2, 5, 10, 11, 13, 36})) CloseTrackPopups(-1);
      if (code == 6 || code == 14) return 0;
      if (code == 39 && TimingColumnMode == 3 && r.Steps >= 33) return 0;
      const bool pluginInstrument = IsPluginInstrumentTrack(static_cast<int16_t>(t));
      if (code == 13 && pluginInstrument) {
        // The control needs a loaded plug-in, which is looked up on the track that owns the
        // instrument.
        const int owner = FindInstrumentOwner(static_cast<int16_t>(t));
        return owner >= 0 && Track(owner).PluginIndex >= 0;
      }
      if (code == 23 && IsDrumInstrumentTrack(static_cast<int16_t>(t))) return 0;
      if (code == 36) {
        if (pluginInstrument) return 0;
        if (r.Kind == 1 || IsSampleSetMidiTrack(static_cast<int16_t>(t))) CloseTrackPopups(-1);
        return 1;
      }
      return 1;
    }
    case 3: {
      // Code 2 leaves the popups open just for effect 125; on other effects it closes them like
      // most codes.
      if (!OneOf(code, {0, 10, 11, 13}) && !(code == 2 && Effect(t) == 125)) CloseTrackPopups(-1);
      const int e = Effect(t);
      const bool grouped = Grouped(t);
      switch (code) {
        case 1:
          if (r.PatternSource == 0) return 0;
          return grouped || IsInstrumentTrack(t) ||
                 (e >= 1 && e <= 11) || e == 13 || e == 14 || e == 15 || (e >= 18 && e <= 21) ||
                 OneOf(e, {91, 93, 94, 98, 99}) || (e >= 120 && e <= 127);
        case 2: return r.PatternSource == 1;
        case 3: return e == 125 && !grouped;
        case 4:
          if (XgEffect(t)) return 0;
          // In a group, or with another mix column mode showing, effect 125 is the one effect
          // whose cell still takes a press.
          if (grouped || !(MixColumnMode == 0 || MixColumnMode == 4)) return e == 125;
          return OneOf(e, {2, 5, 8, 13, 125});
        case 5:
          if (AutomationLink(t))
            return IsControllerAutomationTrack(static_cast<int16_t>(t)) ||
                   IsParameterAutomationTrack(static_cast<int16_t>(t));
          return 1;
        case 6: case 14: return 0;
        case 13:
          if (XgEffect(t)) return 1;
          if (grouped) return e == 121 || e == 125;
          if (OneOf(e, {2, 4, 7, 8, 10, 11, 15, 21, 99, 121, 125, 127})) return 1;
          if (AutomationLink(t))
            return !IsAutomationKindThreeTrack(static_cast<int16_t>(t)) && r.AutomationTarget < 5 &&
                   FindEffectTargetTrack(static_cast<int16_t>(t), 0) >= 0;
          return 0;
        case 23:
          if (e == 125) return 1;
          return !grouped && OneOf(e, {8, 19, 127});
        case 36: case 46: return !ProgramOrKindThree(t);
        case 85: return !ProgramOrKindThree(t) && !(AutomationLink(t) && r.AutomationTarget == 4);
        case 38:
          if (grouped) return 0;
          if (OneOf(e, {21, 99, 127})) return 1;
          return OneOf(e, {19, 125}) && !IsInstrumentTrack(t);
        case 39: {
          if (e == 125) return 1;
          if (grouped || !OneOf(e, {4, 13, 14, 18, 20, 21, 122, 127})) return 0;
          if (e == 4 || e == 127) {
            // The link flag of the effect editors is not kept yet: it reads as clear.
            return 1;
          }
          return 1;
        }
        default: return 1;
      }
    }
    default:
      return 1;
  }
}

// ---- Button down and the press ---------------------------------------------------------------------

void SongWindowLeftDown(int x, int y) {
  const int code = ControlAtPoint(x, y);
  // Set ahead of the press, because the toolbar action clears it again.
  SongPointer.buttonHeld = 1;
  if (OneOf(code, {2, 3, 4, 5, 6, 13, 14, 23, 39})) {
    // A value cell acts on the way up, at the point where the button went down.
    SongPointer.deferredPressTime = NowMs();
    SongPointer.deferredX = static_cast<int16_t>(x);
    SongPointer.deferredY = static_cast<int16_t>(y);
    return;
  }
  SongWindowPress(x, y);
}

// The order of the steps matters: open lists, a running value edit and popups each get the chance
// to use up the press before an undo step is begun, and the undo step is begun before the action
// changes anything. An early return means the press has been spent.
void SongWindowPress(int x, int y) {
  const int row = TrackAtPoint(y, 1);
  // A row below the end of the table can be pressed too, so the table is asked to grow. The
  // InTable tests further down remain needed in case it did not.
  if (row >= 0) GrowTrackTable(row, false);
  SongPointer.lastX = static_cast<int16_t>(x);
  SongPointer.lastY = static_cast<int16_t>(y);
  CloseToolTip();
  int code = ControlAtPoint(x, y);
  if (NoteRecordingActive && code != 69 && code != 30) StopNoteRecordingMode();
  // The bar header and the number column are tested on their own and override the control code
  // found above.
  if (HitTestBarHeader(x, y) != NoHit) {
    code = 10;
    LastSelectionPress = 1;
    KeepTrackSelection = 0;
  } else if (TrackAtNumberColumn(x, y) != NoHit) {
    code = 11;
    LastSelectionPress = 2;
  } else if (code != -1) {
    LastSelectionPress = 0;
    KeepTrackSelection = 0;
  }
  if (HideShownColumnModeList(code)) return;
  if (!KeepsPreview(code)) StopPreview();
  if (PressEndsRunningEdit(x, row, code)) {
    // The flag is up just while the edit ends, so that code running inside EndValueEdit can tell
    // this case. Returning here keeps the second click from opening the same edit again.
    SecondPressOnEditedCell = 1;
    EndValueEdit();
    SecondPressOnEditedCell = 0;
    return;
  }
  if (row >= 0 && InTable(row) && code != 0 && code != 36 && code >= 0 && TrackPopupCode[row] == code) {
    // A second click closes what the first one opened.
    CloseTrackPopups(row);
    return;
  }
  // The control does nothing at playback rates below 22050.
  if (code == 99 && GetPlaybackRate() < 22050) return;
  if (code == 36 && row >= 0 && InTable(row) && !PopupKept(row)) CloseTrackPopups(-1);
  if (row >= 0) {
    const int browserTrack = BrowserTargetTrack();
    const bool onOwnPopup = InTable(row) && TrackPopupCode[row] == code;
    const bool onName = code == 5 && !(InTable(row) && Track(row).Kind == 6);
    // A press on an unrelated track takes the file browser away from its target. Its own popup, a
    // name cell and tracks owned by the target are exempt, since those presses still concern the
    // browser. The flag is raised first so that it is set during the reset.
    if (browserTrack >= 0 && !onOwnPopup && !onName && FindOwnerTrack(static_cast<int16_t>(row)) != browserTrack &&
        row != browserTrack) {
      SongPointer.keepPopupsOnBrowserReset = 1;
      ShowFileBrowser(-1, 0);
    }
  }
  // An edit elsewhere has to be finished before the next undo step begins. If it refuses to end,
  // the press is dropped.
  if (!EndValueEdit()) return;
  if (row == -6) {
    BeginUndoableChange(WaveEditorTrack, 86);
  } else if (row >= 0 || (row == -5 && code != 64 && code != 111 && code != -1)) {
    BeginUndoableChange(static_cast<int16_t>(row), static_cast<int16_t>(code));
  } else if (code == 9 || code == 62 || code == 63) {
    // These sliders belong to no row, so their undo step goes under the song-level row, the one
    // the volume release commits.
    BeginUndoableChange(UndoSongLevelRow, static_cast<int16_t>(code));
  }
  // On the header and wave strips the height of the press picks the direction: with a
  // BarHeaderHeight of 20, offsets up to 10 give 1 and lower points give 0. Elsewhere, or with a
  // control already held, it is -1.
  if (PressedControl >= 0)
    SpinDirection = -1;
  else if (row == -5)
    SpinDirection = static_cast<int16_t>(y - HeaderStripTop <= SongSettings.BarHeaderHeight / 2 ? 1 : 0);
  else if (row == -6)
    SpinDirection =
        static_cast<int16_t>(y - PaneFacts.waveStripTop <= SongSettings.BarHeaderHeight / 2 ? 1 : 0);
  else
    SpinDirection = -1;
  ClosePreviewToolbox();
  if (row < 0) CloseTrackCellPicker(-1);
  // Code 10 bypasses the gate, as a bar header press does not depend on the kind of a track.
  if (row >= 0 && code != 10 && !PressKindGate(row, code)) return;
  if (code < 0) return;
  RunPressAction(x, y, row, code);
  if (row >= 0) UpdateLastUsedTrack();
}

// ---- Moves -----------------------------------------------------------------------------------------

namespace {

void DragGrid(int x, int y, int row) {
  // A negative paint mode means that no grid press is being continued.
  if (!Used(row) || SongPointer.gridPaintMode < 0) return;
  // The drag stays on the track it began on, and other rows are ignored until the pointer returns.
  if (SongPointer.dragLastTrack >= 0 && SongPointer.dragLastTrack != row) return;
  const TrackRecord& r = Track(row);
  if (r.SingleBarEdit) return;
  const int b = BarAtX(x);
  if (b == NoHit) return;
  int from = b, to = b;
  const bool soundRow = r.Kind != 3 && SongPointer.dragLastBar >= 0;
  if (soundRow) {
    // A quick move can skip bars, so sound rows cover the whole stretch since the last one: from
    // bar 3 to bar 7 all five are visited. Effect rows take just the bar under the pointer.
    from = std::min<int>(b, SongPointer.dragLastBar);
    to = std::max<int>(b, SongPointer.dragLastBar);
  }
  if (LiveEditRow.cells && LiveEditRow.track == row) {
    for (int bar = from; bar <= to; ++bar) {
      const int16_t cell = LiveEditCell(bar);
      // Cells already in the wanted state are passed over, so visiting the last bar again does not
      // undo it. Filling takes empty cells and clearing takes cells holding 1, while other values
      // stay.
      if ((cell == 0 && SongPointer.gridPaintMode == 1) || (cell == 1 && SongPointer.gridPaintMode == 0))
        PlaceSoundAndRedraw(nullptr, bar, row);
    }
  } else if (r.Kind == 3 && (SongPointer.levelDrawing || y != SongPointer.pressY)) {
    // Reached by an effect once drawing has started or the pointer has left the height of the
    // press. From then on sideways moves draw as well.
    const int q = LevelFromHeight(PressDepth(row, y), LargeGrid);
    // Drawing in the last bar first extends the grid so that a bar remains after it: with 100
    // bars, index 99 asks for 101.
    if (to >= SongHead.BarCount - 1 && !ResizeBarGrid(to + 2, true)) return;
    for (int bar = from; bar <= to; ++bar)
      if (GetGridCell(bar, row) != q) StoreLevel(row, bar, q);
    SongPointer.levelDrawing = 1;
    SongPointer.levelTrack = static_cast<int16_t>(row);
    SongPointer.levelBar = static_cast<int16_t>(b);
  }
  SongPointer.dragLastBar = static_cast<int16_t>(b);
  SongPointer.dragLastTrack = static_cast<int16_t>(row);
}

}  // namespace

void HoverSongWindow(int x, int y, int leftDown, int) {
  if (!AppRunning) return;
  // Both the gesture flag and the real button state must agree; otherwise the move is plain
  // hovering and changes no data.
  if (!SongPointer.buttonHeld || !leftDown) {
    MainSurface s;
    if (s) HoverTrackList(*s, x, y);
    return;
  }
  SongPointer.lastX = static_cast<int16_t>(x);
  SongPointer.lastY = static_cast<int16_t>(y);
  if (PressedControl == 47) {
    DragPaneSplit(y);
    return;
  }
  // While a level is drawn and the pointer stays in the column of the last level cell, the move
  // stays bound to that track, even off its row.
  int row = TrackAtPoint(y, 1), code;
  if (SongPointer.levelDrawing && SongPointer.levelTrack >= 0 && BarAtX(x) == SongPointer.levelBar) {
    row = SongPointer.levelTrack;
    code = 0;
  } else {
    code = ControlAtPoint(x, y);
  }
  if (PressedControl == 11 || SongPointer.trackSelectDrag >= 0) {
    NumberColumnDrag(x, y);
    return;
  }
  if (PressedControl == 10) {
    BarHeaderDrag(x, y);
    return;
  }
  // The volume follows only while the pointer is on the slider; leaving it pauses the drag without
  // ending it.
  if (PressedControl == 9 && code == 9) {
    PendingVolume = static_cast<int16_t>(FollowSlider(PendingVolume, x, VolumeFromX(x), 255));
    // A step down from full level gives 253, which this rounds to 252.
    if (PendingVolume != 255) PendingVolume = static_cast<int16_t>(PendingVolume & ~1);
    RedrawVolume();
    return;
  }
  // With no control held, a button already down may slide onto this slider and move it.
  if (code == 62 && (PressedControl == 62 || PressedControl < 0)) {
    MainVolume = static_cast<int16_t>(FollowSlider(MainVolume, x, PreviewVolumeFromX(x), 127));
    DrawOptionBar(nullptr, 0);
    return;
  }
  if (code == 63 && (PressedControl == 63 || PressedControl < 0)) {
    CurrentPreviewVelocity() =
        static_cast<int16_t>(FollowSlider(CurrentPreviewVelocity(), x, PreviewVelocityFromX(x), 127));
    DrawOptionBar(nullptr, 0);
    return;
  }
  // Painting needs the mode set by the first press; it turns negative once the drag reaches
  // another track.
  if (code == 1 && Used(row) && SongPointer.stepPaintMode >= 0) {
    if (ToggleSequenceStep(row, x, y, 1)) {
      RedrawSequence(row);
      UpdateSequenceLength(static_cast<int16_t>(row));
    }
    return;
  }
  if (code == 0) DragGrid(x, y, row);
}

// ---- The release -----------------------------------------------------------------------------------

void ClearDeferredPress() {
  SongPointer.deferredPressTime = 0;
}

// The pending value cell press is dropped first, so that ending the gesture cannot carry out a
// click that was never completed.
void EndLostPointerGesture() {
  if (!SongPointer.buttonHeld) return;
  ClearDeferredPress();
  SongWindowControlAction();
}

void ClearSongWindowPressMode() {
  // With the focus gone the release may come up in another window: the gesture ends here, the
  // split of the panes too.
  EndLostPointerGesture();
  PaneSplitDrag = 0;
}

// Ends the gesture and returns the code that was held, or -1. The press point, PressedTrack and
// the level fields are left as they are, because PointerControlRelease still reads them.
int BeginSongWindowRelease() {
  if (SongPointer.deferredPressTime) {
    SongPointer.deferredPressTime = 0;
    // The held-back press runs before the fields below are cleared, so the control it sets is the
    // one returned.
    if (SongPointer.buttonHeld) SongWindowPress(SongPointer.deferredX, SongPointer.deferredY);
  }
  SongPointer.buttonHeld = 0;
  SongPointer.gridPaintMode = -1;
  SongPointer.stepPaintMode = -1;
  SongPointer.dragLastBar = -1;
  SongPointer.dragLastTrack = -1;
  SongPointer.trackSelectDrag = -1;
  const int code = PressedControl;
  PressedControl = -1;
  SongPointer.sliderLastX = 0;
  return code;
}

namespace {

// After a preview slider is let go, the docked browser's sound is heard again at the new level
// while the mouse previews (the musician hears what the slider did).
void PreviewBrowserSoundAgain() {
  if (BrowserMousePreviewsSound()) PreviewDefaultNote(0, 0);
}

}  // namespace

// Returns 1 for the codes it finishes and 0 for the rest, which remain for the caller.
int PointerControlRelease(int code) {
  switch (code) {
    case 0: {
      const int t = PressedTrack;
      LockMixerForTrack(static_cast<int16_t>(t));
      if (LiveEditRow.cells) {
        // The engine has read the old column until now: the copy goes in whole, under the lock.
        const int track = LiveEditRow.track;
        if (InTable(track))
          for (int b = 0; b < SongHead.BarCount; ++b) GridRow(b)[track] = LiveEditCell(b);
        // The loop reads through the copy, so it can be freed only after the last bar is written.
        FreeLiveEditRow();
        if (IsPlaylistWindowOpen()) UpdateSongLength();
      }
      if (InTable(t) && Track(t).Kind == 3 && !ProgramOrKindThree(t)) {
        // In mode 2 a press without drawing was a plain click: it opens the value field at the
        // pressed bar, and nothing is committed yet. Drawn levels are already in the grid and just
        // need the cache dropped and the change committed.
        if (FxEditMode == 2 && !SongPointer.levelDrawing && !IsBarGateEffectTrack(static_cast<int16_t>(t))) {
          const int b = BarAtX(SongPointer.pressX);
          const int level = b == NoHit ? 0 : GetEffectGridValue(static_cast<int16_t>(t), b, b, false);
          char text[16];
          std::snprintf(text, sizeof text, "%d", level >= 129 ? level - 129 : 0);
          if (b != NoHit) OpenGridCellValueEdit(t, b, SongPointer.pressX - 8, text);
        } else {
          InvalidateEffectCache(static_cast<int16_t>(t), -1, -1);
          MarkSongModified();
          CommitUndoableChange(static_cast<int16_t>(t));
        }
      } else if (InTable(t)) {
        ApplyTrackChange(static_cast<int16_t>(t));
        CommitUndoableChange(static_cast<int16_t>(t));
      }
      // Cleared here and not at the start of the release, since the test above still had to know
      // whether levels were drawn.
      SongPointer.levelDrawing = 0;
      SongPointer.levelTrack = -1;
      SongPointer.levelBar = -1;
      UnlockMixerForTrack(static_cast<int16_t>(t));
      return 1;
    }
    case 9:
      LockMixerForTrack(-1);
      ReprepareAllAhead(1);
      FlushPreviewVoices();
      // A negative pending value means that no slider position is waiting.
      if (PendingVolume >= 0) SongSettings.MasterVolume = PendingVolume;
      PendingVolume = -1;
      CommitUndoableChange(UndoSongLevelRow);
      UnlockMixerForTrack(-1);
      MarkSongModified();
      RedrawVolume();
      return 1;
    case 62:
      FlushPreviewVoices();
      // A running MIDI play-through starts again (its sound's setup sent anew), else a selected
      // MIDI file is previewed again.
      if (MidiPlayThroughActive)
        StartMidiPlayThrough();
      else if (BrowserSelectionIsMidiFile())
        PreviewBrowserMidiFile();
      PreviewBrowserSoundAgain();
      return 1;
    case 70:
    case 63:
      if (code == 70) {
        // The reset button: the velocity goes back to 64.
        CurrentPreviewVelocity() = 64;
        MainSurface s;
        if (s) DrawPreviewSliderB(*s);
      }
      FlushPreviewVoices();
      PreviewBrowserSoundAgain();
      // The velocity is kept for the instrument or plug-in auditioned.
      WriteDefaultVelocity();
      return 1;
    case 10:
      BarHeaderRelease();
      return 1;
    default:
      return 0;
  }
}

// ---- The Sequence column ---------------------------------------------------------------------------

int StepAtPoint(int t, int x, int y, int* remainder) {
  // Returns the position of the step under the point, or -1 when there is none. Tracks without
  // steps or with more than 32 have no clickable steps.
  if (!InTable(t)) return -1;
  const int n = Track(t).Steps;
  if (n < 1 || n > 32) return -1;
  const TrackColumn* c1 = FindColumn(1);
  const TrackColumn* c38 = FindColumn(38);
  if (!c1 || c1->width == 0) return -1;
  // With the details hidden the steps are measured from 28 pixels right of the start of column 38.
  const int left = TrackDetailsHidden ? (c38 ? c38->x + 28 : 0) : c1->x;
  const int xr = x - left;
  if (xr < 0) return -1;
  int index;
  if (n == 32 || n == 24) {
    // With 24 or 32 steps two share a column, the odd one in the lower half. Widths are counted in
    // tenths of a pixel to lessen rounding: 100 pixels over 12 columns give 83, so 45 pixels in is
    // column 5, step 10 above and 11 below.
    const int per = c1->width * 10 / (n / 2);
    if (per <= 0) return -1;
    const int top = GridTop + RowOfTrack(t) * SongSettings.RowHeight;
    index = 2 * (xr * 10 / per) + (y - top > SongSettings.BarHeaderHeight / 2 ? 1 : 0);
  } else {
    const int per = c1->width * 10 / n;
    if (per <= 0) return -1;
    index = xr * 10 / per;
  }
  // Rounding and points past the right edge can give an index beyond the end, which counts as the
  // last step.
  if (index >= n) index = n - 1;
  const int spb = StepsPerBar(t);
  // Steps that do not divide the bar evenly leave a rest: with 5 steps and 16 per bar, index 2
  // gives position 6 and remainder 2.
  if (remainder) *remainder = index * spb % n;
  return index * spb / n;
}

// Returns 1 only when a step really changed. The first press sets the paint mode by what it did, 1
// for adding and 0 for removing, and a drag then repeats that action and skips steps already in
// that state.
int ToggleSequenceStep(int t, int x, int y, int dragging) {
  const int p = StepAtPoint(t, x, y, nullptr);
  if (p < 0) return 0;
  // Reaching another track ends the painting until the next press, even if the pointer comes back.
  if (dragging && t != SongPointer.stepPaintTrack) {
    SongPointer.stepPaintMode = -1;
    return 0;
  }
  SongPointer.stepPaintTrack = static_cast<int16_t>(t);
  // Steps are notes of the fixed pitch 36, so a step counts as on when that note is found at its
  // position.
  const bool on = FindNoteAfter(t, p, 36) != 0;
  if (on) {
    if (dragging && SongPointer.stepPaintMode != 0) return 0;
    // If the note event cannot be stored, the paint mode stays unchanged and the caller redraws
    // nothing.
    if (InsertNoteEvent(t, p, 36, 0) < 0) return 0;
    SongPointer.stepPaintMode = 0;
  } else {
    if (dragging && SongPointer.stepPaintMode != 1) return 0;
    if (InsertNoteEvent(t, p, 36, 1) < 0) return 0;
    SongPointer.stepPaintMode = 1;
  }
  return 1;
}
