/*
 * Turns pointer gestures and calls from other windows into the bar selection and the track
 * selection, and brings the display, loop button, menu and playback in line. A drag in the bar
 * header works on its own pair of bars in SongPointer; the release copies that pair into
 * SelectionFirstBar and SelectionLastBar. Both pairs are inclusive, with -1 for none. Track
 * selection lives in TrackSelectFlags, and a change to one track is handed down to the tracks that
 * belong to it. Changes made while tracks are muted or soloed by selection run under the mixer
 * lock.
 */
#include "songview/selection.h"

#include <algorithm>

#include "app/menu_state.h"
#include "app/note_preview.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/playback.h"
#include "engine/recording_window.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_tracks.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_paint.h"
#include "songview/hit_test.h"
#include "songview/main_surface.h"
#include "songview/pointer_input.h"
#include "songview/scroll_bars.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"
#include "songview/track_rows.h"
#include "ui/option_bar.h"
#include "ui/toolbar.h"

int16_t LastClickedBar = -1;
// While nonzero, pressing an unselected track adds it to the selection instead of replacing the
// others. A press sets it, which lets a drag down the column collect several tracks.
int16_t KeepTrackSelection = 0;

namespace {

// Both ends are inclusive, so 3 to 3 is a selection of one bar.
bool HasSelection() { return SelectionFirstBar >= 0 && SelectionLastBar >= SelectionFirstBar; }
bool InSelection(int b) { return HasSelection() && b >= SelectionFirstBar && b <= SelectionLastBar; }
bool ModeOn() { return MuteSelectedMode || SoloSelectedMode; }
bool InTable(int t) { return t >= 0 && t < SongHead.TrackCount && t < MaxTrackCount; }

void RedrawSelection() {
  MainSurface s;
  if (s) DrawBarSelection(*s, 0);
}

void RedrawLoopButton() {
  MainSurface s;
  if (s) DrawLoopButton(*s);
}

void RedrawRange(int first, int last) {
  MainSurface s;
  if (s) RedrawBarRange(*s, first, last);
}

// Grows the grid so that bar b has a bar after it; false when that failed.
bool GrowGridFor(int b) {
  // With 64 bars, bar 62 passes as it is, while bar 63 is the last one and asks for 65.
  if (b < SongHead.BarCount - 1) return true;
  return ResizeBarGrid(b + 2, true);
}

void RepreparePlay(int restart) {
  if (!IsPlaying) return;
  PreparePlayRange(-1);
  ReprepareAllAhead(restart);
}

void RedrawNumberCell(int t) {
  MainSurface s;
  if (s) DrawTrackSelectCell(*s, t);
}

}  // namespace

// ---- The bar-number header ---------------------------------------------------------------------

void BarHeaderPress(int x, int y) {
  // Note recording counts as playing. The release goes by this stored state, not by what the
  // transport does in the meantime.
  SongPointer.playingAtPress = static_cast<int16_t>(NoteRecordingActive ? 1 : (IsPlaying ? 1 : 0));
  const int b = HitTestBarHeader(x, y);
  if (b == NoHit) return;
  if (!GrowGridFor(b)) return;
  // While playing, a press inside the selection starts a new one. When stopped it removes the
  // selection and sets no drag pair, so BarHeaderDrag then finds a negative first bar and does
  // nothing.
  if (IsPlaying || !InSelection(b)) {
    SongPointer.barDragFirst = static_cast<int16_t>(b);
    SongPointer.barDragLast = static_cast<int16_t>(b);
    SongPointer.barDragFlipped = 0;
  } else {
    // A click inside the selection removes it.
    ClearBarSelection(nullptr);
  }
  RedrawSelection();
  PressedControl = 10;
}

// barDragFlipped tells which end follows the pointer: 0 the last bar, 1 the first. Press at 5 and
// drag to 8 gives 5 to 8; back at 5 gives 5 to 5; on to 3 moves the start and gives 3 to 5.
// Returning to 4 gives 4 to 5, and passing the end to 7 makes the last bar follow again.
void BarHeaderDrag(int x, int y) {
  if (PressedControl != 10 || SongPointer.barDragFirst < 0) return;
  const int b = HitTestBarHeader(x, y);
  if (b == NoHit) return;
  int first = SongPointer.barDragFirst, last = SongPointer.barDragLast;
  const bool startMoved = SongPointer.barDragFlipped != 0;
  if (b >= first && b != last && (!startMoved || b > last)) {
    last = b;
    // Reaching the last bar grows the grid by one bar beyond it. If that fails, the drag ends at
    // the last existing bar.
    if (b >= SongHead.BarCount - 1 && !ResizeBarGrid(b + 2, true)) last = SongHead.BarCount - 1;
    SongPointer.barDragFlipped = 0;
  } else if (b < first || (startMoved && b >= first && b <= last && b != first)) {
    first = b;
    SongPointer.barDragFlipped = 1;
  } else {
    // The pointer is still on the bar of the moving end, so there is nothing to repaint.
    return;
  }
  const int oldFirst = SongPointer.barDragFirst, oldLast = SongPointer.barDragLast;
  SongPointer.barDragFirst = static_cast<int16_t>(first);
  SongPointer.barDragLast = static_cast<int16_t>(last);
  // Repaints the union of old and new range, so bars that left the drag lose their highlight too.
  // Shrinking 5 to 8 down to 5 to 6 still repaints up to 8.
  RedrawRange(std::min(oldFirst, first), std::max(oldLast, last));
  RedrawSelection();
}

void BarHeaderRelease() {
  const bool playing = SongPointer.playingAtPress != 0;
  const int oldFirst = SelectionFirstBar, oldLast = SelectionLastBar;
  // After a press that removed the selection there is no drag pair, and the selection stays empty.
  if (SongPointer.barDragFirst >= 0) {
    SelectionFirstBar = SongPointer.barDragFirst;
    SelectionLastBar = SongPointer.barDragLast;
  }
  SongPointer.barDragFirst = SongPointer.barDragLast = -1;
  if (oldFirst >= 0) RedrawRange(oldFirst, oldLast);
  RedrawSelection();
  if (IsPlaying) SetFollowState(1);
  // During play the new selection is looped and the play range prepared again, without setting the
  // current bar here. When stopped, the current bar moves to the start of the selection instead.
  if (playing) {
    if (HasSelection()) {
      LoopButtonState = 1;
      RedrawLoopButton();
    }
    UpdateMainTitle(-1);
    RepreparePlay(1);
  } else if (HasSelection()) {
    LoopButtonState = 1;
    RedrawLoopButton();
    SetCurrentBar(SelectionFirstBar);
  } else {
    LoopButtonState = 0;
    RedrawLoopButton();
  }
  UpdateMainMenu();
  ApplyPluginAutomationNow(-1, 1);
  if (HasSelection()) ShowBarInSequencerWindows(SelectionFirstBar, 1);
}

void AutoScrollBarDrag() {
  if (!SongPointer.buttonHeld || SongPointer.barDragFirst < 0 || PressedControl != 10) return;
  const int y = SongPointer.lastY, x = SongPointer.lastX;
  // The pointer must be level with the bar header, within one row height above the grid.
  if (y < GridTop - SongSettings.RowHeight || y >= GridTop) return;
  const int right = GridLeft + VisibleBars * SongSettings.BarWidth;
  if (x >= right && FirstVisibleBar < SongHead.BarCount - VisibleBars) {
    ScrollBarsRight();
    // The drag end goes to the last bar in view: with first visible bar 11 after the scroll and 20
    // visible bars, that is bar 30.
    const int last = FirstVisibleBar + VisibleBars - 1;
    SongPointer.barDragLast = static_cast<int16_t>(last);
    if (last >= SongHead.BarCount - 1 && !ResizeBarGrid(last + 2, true)) return;
    MainSurface s;
    if (s) RedrawGrid(*s, 0);
  } else if (x >= GridLeft - 12 && x < GridLeft && FirstVisibleBar > 0) {
    ScrollBarsLeft();
    // If the drag began left of the view, its end is being drawn back; otherwise its start is
    // being pulled out to the left.
    if (SongPointer.barDragFirst < FirstVisibleBar)
      SongPointer.barDragLast = FirstVisibleBar;
    else
      SongPointer.barDragFirst = FirstVisibleBar;
    if (SongPointer.barDragLast < SongPointer.barDragFirst) std::swap(SongPointer.barDragFirst, SongPointer.barDragLast);
    MainSurface s;
    if (s) RedrawGrid(*s, 0);
  }
}

// ---- The track-number column ---------------------------------------------------------------------

void NumberColumnPress(int t) {
  if (!InTable(t)) return;
  const bool mode = ModeOn();
  if (mode) LockMixerForTrack(static_cast<int16_t>(t));
  CloseTrackPopups(-1);
  if (TrackSelectFlags[t]) {
    TrackSelectFlags[t] = 0;
    // Remembers the state this press gave: 0 for deselecting, 1 for selecting. NumberColumnDrag
    // gives the same state to further tracks.
    SongPointer.trackSelectDrag = 0;
  } else {
    // In mute or solo mode a press adds to the selection even when KeepTrackSelection is 0.
    if (!KeepTrackSelection && !mode) DeselectAllTracks(nullptr);
    TrackSelectFlags[t] = 1;
    SongPointer.trackSelectDrag = 1;
  }
  KeepTrackSelection = 1;
  PressedControl = 11;
  PressedTrack = static_cast<int16_t>(t);
  const int changed = PropagateTrackSelection(nullptr, t, 1);
  if (changed || (mode && CountSelectedTracks() == 0)) RefreshTrackGroup(-2);
  UpdateMainMenu();
  if (mode) UnlockMixerForTrack(static_cast<int16_t>(t));
  // The selected track may take the keys (a followed selection, an instrument track's plug-in).
  UpdateInputTarget(0);
}

void NumberColumnDrag(int x, int y) {
  if (SongPointer.trackSelectDrag < 0) return;
  const int t = TrackAtNumberColumn(x, y);
  if (t == NoHit || !InTable(t)) return;
  // Skips tracks that already have the drag's state. Without this, moving within one cell would
  // toggle it on and off.
  if ((TrackSelectFlags[t] != 0) == (SongPointer.trackSelectDrag != 0)) return;
  NumberColumnPress(t);
}

// ---- The bookmark strip ----------------------------------------------------------------------

void BookmarkStripPress(int x, int y) {
  if (NoteRecordingActive) return;
  const int b = BarAtStripPoint(x, y);
  // The lock is held across the whole jump, so the early return below has to release it as well.
  LockMixerForTrack(-1);
  if (b != NoHit && b >= SongHead.BarCount - 1 && !ResizeBarGrid(b + 2, true)) {
    UnlockMixerForTrack(-1);
    return;
  }
  if (b != NoHit && b < SongHead.BarCount) {
    // A click inside a selection of several bars keeps it. With bars 4 to 7 selected and 4
    // current, clicking 4 changes nothing, clicking 6 moves the current bar within the selection,
    // and clicking 9 clears it and jumps there.
    const bool keep = InSelection(b) && SelectionLastBar > SelectionFirstBar;
    if (!keep) ClearBarSelection(nullptr);
    if (!(b == GetCurrentBar() && InSelection(b))) {
      SetCurrentBar(b);
      RedrawSelection();
      LastClickedBar = static_cast<int16_t>(b);
      RepreparePlay(1);
    }
  }
  {
    MainSurface s;
    if (s) DrawSongInfoCells(*s);
  }
  if (IsPlaying) SetFollowState(1);
  UnlockMixerForTrack(-1);
}

// ---- The mode buttons ------------------------------------------------------------------------

void SelectionModePress(int code) {
  LockMixerForTrack(-1);
  if (code == 40) {
    SoloSelectedMode = 0;
    SelectedTracksOnly = 0;
    MuteSelectedMode = static_cast<int16_t>(MuteSelectedMode ? 0 : 1);
  } else {
    MuteSelectedMode = 0;
    SoloSelectedMode = static_cast<int16_t>(SoloSelectedMode ? 0 : 1);
    SelectedTracksOnly = SoloSelectedMode;
  }
  {
    MainSurface s;
    if (s) {
      DrawMuteModeButton(*s);
      DrawSoloModeButton(*s);
    }
  }
  // With no track selected a mode has no group to refresh.
  if (CountSelectedTracks() > 0) RefreshTrackGroup(-1);
  UnlockMixerForTrack(-1);
}

// ---- What other windows call ---------------------------------------------------------------------

void SelectBars(int first, int count) {
  if (first < 0) first = 0;
  bool recordingPlayed = false;
  if (NoteRecordingActive) {
    recordingPlayed = IsPlaying != 0;
    StopNoteRecordingMode();
  }
  const int oldFirst = SelectionFirstBar, oldLast = SelectionLastBar;
  if (count <= 0) {
    SelectionFirstBar = SelectionLastBar = -1;
  } else {
    // The cap keeps last + 2, the size the grid may be asked for, below MaxGridBars. A start
    // beyond the cap is pulled back to it, leaving one bar.
    const int last = std::min(first + count - 1, MaxGridBars - 3);
    first = std::min(first, last);
    if (last >= SongHead.BarCount - 1 && !ResizeBarGrid(last + 2, true)) return;
    SelectionFirstBar = static_cast<int16_t>(first);
    SelectionLastBar = static_cast<int16_t>(last);
    const int vb = VisibleBars;
    // The end counts as hidden only for a selection shorter than the view, as a longer one can't
    // fit anyway.
    const bool shorter = count < vb;
    const bool startHidden = first < FirstVisibleBar || first >= FirstVisibleBar + vb;
    const bool endHidden = shorter && first + count >= FirstVisibleBar + vb;
    // While looped recording inserts bars at the selection it moves the view on by itself.
    if ((startHidden || endHidden) && !SelectionAdvanceRunning()) {
      int to;
      // With 20 visible bars, a start at 30 scrolls to 20 and so lands mid-view. Bars 10 to 21
      // have a start too early for that, but their end is hidden, so the view moves to 2 and shows
      // up to 21.
      if (first > vb / 2)
        to = first - vb / 2;
      else if (endHidden)
        to = first + count - vb;
      else
        to = first;
      FirstVisibleBar = static_cast<int16_t>(ClampViewBar(std::max(to, 0)));
      SetScrollBarPos(MainHScrollBar, FirstVisibleBar, 1);
      MainSurface s;
      if (s) RedrawGrid(*s, 0);
    }
  }
  if (oldFirst >= 0) RedrawRange(oldFirst, oldLast);
  RedrawSelection();
  LoopButtonState = static_cast<uint8_t>(HasSelection() ? 1 : 0);
  RedrawLoopButton();
  RefreshRecordingWindow();
  RepreparePlay(0);
  if (recordingPlayed) {
    UpdateMainTitle(-1);
    StartPlay(0);
  }
  ApplyPluginAutomationNow(-1, 1);
  UpdateMainMenu();
  // While playing, the current bar is left to the transport.
  if (!IsPlaying && HasSelection()) SetCurrentBar(SelectionFirstBar);
}

void ClearBarSelection(void*) {
  if (HasSelection()) {
    const int first = SelectionFirstBar, last = SelectionLastBar;
    // Cleared before the repaint so the bars are drawn as unselected; the old range is kept in
    // locals for that call.
    SelectionFirstBar = SelectionLastBar = -1;
    RedrawRange(first, last);
    ApplyPluginAutomationNow(-1, 1);
  }
  // Also resets a pair that HasSelection rejects, such as a start without a valid end.
  SelectionFirstBar = SelectionLastBar = -1;
  if (LoopButtonState) {
    LoopButtonState = 0;
    RedrawLoopButton();
  }
  UpdateMainMenu();
}

void DeselectAllTracks(void*) {
  for (int t = 0; t < SongHead.TrackCount && t < MaxTrackCount; ++t) {
    if (!TrackSelectFlags[t]) continue;
    TrackSelectFlags[t] = 0;
    // In these modes the selection affects how the whole row looks; otherwise redrawing the number
    // cell is enough.
    if (SelectedTracksOnly || ModeOn())
      DrawTrackRow(nullptr, t, SelectedTracksOnly ? 1 : 0);
    else
      RedrawNumberCell(t);
  }
}

// Copies the flag of track t to the tracks below that belong to it, so the caller must set that
// flag first. Returns 1 when a mute or solo mode is on, telling the caller to refresh the group.
// With note track 3, effect tracks 4 and 5 and note track 6, all in use, a press on 3 also reaches
// 4 and 5, and 6 ends the walk.
int PropagateTrackSelection(void*, int t, int follow) {
  if (t < 0 || t >= SongHead.TrackCount || t >= MaxTrackCount) return 0;
  int result = 0;
  const uint8_t flag = TrackSelectFlags[t];
  const TrackRecord& rt = Track(t);
  const bool used = IsTrackUsed(t);
  const bool folded = rt.Collapsed != 0;
  const bool effectKind = rt.Kind == 3 || rt.Kind == 5 || rt.Kind == 6;
  const bool stopsAtOnce = IsProgramAutomationTrack(static_cast<int16_t>(t)) ||
                           IsPluginInstrumentTrack(static_cast<int16_t>(t)) ||
                           IsAutomationKindThreeTrack(static_cast<int16_t>(t));
  const bool note = IsNoteTrack(t);
  auto touch = [&](int p) {
    RedrawNumberCell(p);
    if (ModeOn()) result = 1;
    else if (SelectedTracksOnly && HasSelection()) RedrawRange(SelectionFirstBar, SelectionLastBar);
  };
  touch(t);
  // Unused tracks, effect kinds and automation or plug-in instrument tracks have nothing handed
  // down. Others do when asked to, when folded, or while a mode is on.
  const bool walk = used && (follow || ModeOn() || folded) && !effectKind && !stopsAtOnce;
  if (!walk) return result;
  const int end = std::min<int>(std::min<int>(SongHead.HighestUsedTrack + 1, SongHead.TrackCount), MaxTrackCount);
  for (int p = t + 1; p < end; ++p) {
    if (IsSectionTrack(p)) break;
    const bool pUsed = IsTrackUsed(p);
    const bool pPluginInstrument = IsPluginInstrumentTrack(static_cast<int16_t>(p));
    // Under a note track, unused tracks are passed over and the next note track ends the group,
    // unless it is a plug-in instrument, which still belongs to it.
    if (note) {
      if (!pUsed) continue;
      if (IsNoteTrack(p) && !pPluginInstrument) break;
    }
    // Outside the modes, a folded section stops at its first note track. Automation and plug-in
    // instrument rows that are still shown keep their own flag, as they can be selected by
    // themselves.
    if (!ModeOn() && folded) {
      if (rt.Kind == 4 && IsNoteTrack(p)) break;
      if (IsTrackShown(p) && (IsProgramAutomationTrack(static_cast<int16_t>(p)) || pPluginInstrument ||
                              IsAutomationKindThreeTrack(static_cast<int16_t>(p))))
        continue;
    }
    TrackSelectFlags[p] = flag;
    touch(p);
  }
  return result;
}

int16_t CountSelectedTracks() {
  int16_t n = 0;
  for (int t = 0; t < SongHead.TrackCount && t < MaxTrackCount; ++t)
    if (IsTrackSelected(t)) ++n;
  return n;
}

// Unlike CountSelectedTracks, this reads the raw flag and leaves out tracks that are hidden.
int16_t CountSelectedShownTracks() {
  int16_t n = 0;
  for (int t = 0; t < SongHead.TrackCount && t < MaxTrackCount; ++t)
    if (TrackSelectFlags[t] && IsTrackShown(t)) ++n;
  return n;
}
