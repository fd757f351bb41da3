// Mouse editing of the Track Mixer and the Song Mixer. A press decides what lies under the point
// (a header button, a strip's label, reset box or fader), takes the undo snapshot and writes the
// value at once; moves keep writing into the strip pressed; the release commits one undo step.
// Keyboard and MIDI control reach the same routine with synthesised points.
#include "mixer/mixer_edit.h"

#include <algorithm>

#include "app/edit_menu.h"
#include "app/note_preview.h"
#include "app/transport.h"
#include "base/preferences.h"
#include "engine/bar_mapping.h"
#include "engine/playback.h"
#include "engine/worker_threads.h"
#include "mixer/mixer_strips.h"
#include "mixer/track_labels.h"
#include "mixer/mixer_windows.h"
#include "mixer/song_mixer.h"
#include "mixer/note_settings_view.h"
#include "mixer/plugin_page_view.h"
#include "mixer/track_page_view.h"
#include "samples/effect_curves.h"
#include "samples/sample_cache.h"
#include "sequencer/note_window.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "ui/toolbar.h"
#include "songview/arrangement_layout.h"
#include "songview/navigators.h"
#include "songview/song_view.h"

namespace {

// Writes a Track Mixer value of page 0 or 2 with the track held from the Mixer; answers whether
// the value changed.
bool WriteTrackMixerValue(int t, int value) {
  TrackRecord& r = Track(t);
  int old;
  if (TrackMixerPage == 2) old = r.QuantiseStrength;
  else if (TrackMixerValue == 0) old = r.Volume;
  else if (TrackMixerValue == 1) old = r.Pan;
  else old = static_cast<int8_t>(TrackMixerValue == 2 ? r.Bass : r.Treble);
  if (old == value) return false;
  LockMixerForTrack(static_cast<int16_t>(t));
  if (TrackMixerPage == 2) r.QuantiseStrength = static_cast<int16_t>(value);
  else if (TrackMixerValue == 0) r.Volume = static_cast<uint8_t>(value);
  else if (TrackMixerValue == 1) r.Pan = static_cast<int8_t>(value);
  else if (TrackMixerValue == 2) r.Bass = static_cast<uint8_t>(static_cast<int8_t>(value));
  else r.Treble = static_cast<uint8_t>(static_cast<int8_t>(value));
  UnlockMixerForTrack(static_cast<int16_t>(t));
  LastDragTime = static_cast<int32_t>(EngineMilliseconds());
  if (LastDragTime == 0) LastDragTime = 1;
  LastDragTrack = static_cast<int16_t>(t);
  return true;
}

// Writes an effect value A (1..128) into the Song Mixer's run of bars: the first bar gets it, the
// later bars of the run that hold values are cleared so that the first value continues.
void WriteSongMixerValue(int t, int a) {
  a = std::clamp(a, 1, 128);
  int first = 0, count = 1;
  SongMixerValueRun(&first, &count);
  LockMixerForTrack(static_cast<int16_t>(t));
  if (GetGridCell(first, t) != 128 + a) SetEffectGridValue(static_cast<int16_t>(t), a, first, false);
  for (int b = first + 1; b < first + count && b < SongHead.BarCount; ++b)
    if (GetGridCell(b, t) > 128) SetEffectGridValue(static_cast<int16_t>(t), 0, b, false);
  UnlockMixerForTrack(static_cast<int16_t>(t));
}

// The reset box of an effect strip: a bar that holds a value loses it (a stop marker while an
// earlier value would go on), a bar in force of nothing gets the centre.
void ResetSongMixerValue(int t) {
  const int bar = SongMixerShownBar();
  const int cell = GetGridCell(bar, t);
  LockMixerForTrack(static_cast<int16_t>(t));
  if (cell > 128 || cell == 127) {
    SetEffectGridValue(static_cast<int16_t>(t), 0, bar, false);
    if (GetEffectGridValue(static_cast<int16_t>(t), bar, bar, false) > 128)
      SetEffectGridValue(static_cast<int16_t>(t), -1, bar, false);
  } else if (GetEffectGridValue(static_cast<int16_t>(t), bar, bar, false) > 128) {
    SetEffectGridValue(static_cast<int16_t>(t), -1, bar, false);
  } else {
    SetEffectGridValue(static_cast<int16_t>(t), 65, bar, false);
  }
  UnlockMixerForTrack(static_cast<int16_t>(t));
}

void SelectBarRun(int bars) {
  if (CountSelectedBars() == bars) {
    SelectionFirstBar = SelectionLastBar = -1;
    return;
  }
  int start = SelectionFirstBar >= 0 ? SelectionFirstBar : CurrentBar;
  start -= start % bars;
  SelectionFirstBar = static_cast<int16_t>(start);
  SelectionLastBar = static_cast<int16_t>(start + bars - 1);
}

int HeaderButtonAt(int slot, int x, int y) {
  if (slot == TrackMixerSlot && y >= 6 && y <= 20) {
    if (x >= 6 && x <= 24) return 16;
    if (TrackMixerPage == 0 && TrackMixerValue == 0) {
      if (x >= 230 && x <= 260) return 5;
      if (x >= 270 && x <= 300) return 6;
    }
  }
  if (slot == SongMixerSlot && y >= 4 && y <= 24 && SongMixerView <= 7) {
    for (const SongMixerHeaderButton& b : SongMixerHeaderButtons)
      if (x >= b.left && x <= b.right) return SongMixerHeaderButtonEnabled(b.code) ? b.code : 0;
  }
  return 0;
}

// Song-mixer recording switched on: an undo snapshot of the bars first, then playback (when
// stopped) with the loop button on, so that the selection repeats while the faders are recorded.
void StartSongMixerRecording() {
  RecordBarUndo(0, 0, 0, 19);
  SongMixerRecording = 1;
  LoopButtonState = 1;
  if (!IsPlaying) StartPlay(0);
  RefreshToolbar();
  SetMixerTitles(SongMixerSlot);
}

// The Song Mixer's header buttons 5 to 13 on release (the bar range is the selection, or the
// current bar without one).
void ReleaseSongMixerButton(int code) {
  if (code == 13) {
    OpenNavigator(NavigatorBookmarks);
    return;
  }
  if (code == 7) {
    if (SongMixerRecording) EndSongMixerRecording();
    else if (SelectionFirstBar >= 0) StartSongMixerRecording();
    return;
  }
  LockMixerForTrack(-1);
  if (code == 10) {
    const int n = CountSelectedBars();
    if (n > 0 && !SongMixerRecording) {
      InsertBarsAtSelection();
      SelectBars(SelectionFirstBar + n, n);  // onto the copy
    }
  } else if (code == 11 || code == 12) {
    ShiftBarSelection(code == 11 ? -1 : 1);
  } else {
    SelectBarRun(code == 5 ? 1 : code == 6 ? 2 : code == 8 ? 4 : 8);
  }
  UnlockMixerForTrack(-1);
  SetMixerTitles(-1);
  RefreshTrackGroup(-1);
}


}  // namespace

void DragMixerControl(int x, int y, int slot, int mode, bool fromKey) {
  if (IsTrackPageSlot(slot) || slot == NoteSettingsSlot || slot == PluginPageSlot) {
    if (fromKey || mode == 2) return;
    const int row = slot == NoteSettingsSlot ? DragNoteSettings(x, y, mode)
                    : slot == PluginPageSlot ? DragPluginPage(x, y, mode)
                                             : DragTrackPage(x, y, slot, mode);
    if (row >= 0) RepaintMixerStrip(slot, row);
    return;
  }
  if ((slot != TrackMixerSlot && slot != SongMixerSlot) || !TrackTable) return;
  MixerSlotState& st = MixerSlots[slot];
  if (mode == 0 && !fromKey) {
    const int code = HeaderButtonAt(slot, x, y);
    if (code) {
      PressedHeaderButton = static_cast<int16_t>(code);
      RedrawMixerSlot(slot);
      return;
    }
  }
  const int K = MixerKnobWidth(slot), M = MixerMeterWidth();
  if (slot == TrackMixerSlot && st.Orientation) {
    const int cx = x;
    x = K - y + M + 306 + 136 + M;  // back to the rows' client x
    y = cx + 26;
  }
  int zone = 0;
  if (slot == SongMixerSlot) {
    if (x >= 204 && x <= 220) zone = 1;
    else if (x >= 48 && x <= 200) zone = 2;
    else if (x >= 228 && x <= 374 + K) x -= 140;
    else if (mode != 1) return;
    else x -= 140;
  } else {
    if (x >= M + 199 && x <= M + 217 && !(TrackMixerValue == 0 && TrackMixerPage == 0)) zone = 1;
    else if (x >= 32 && x <= 200) zone = 2;
    else if (x < M + 220 && mode != 1) return;
    x -= 136 + M;
    if (zone == 0 && mode == 0 && !fromKey && (x < 80 || x > K / 2 + 227)) return;
  }
  if (zone == 0) x = std::clamp(x, K / 2 + 90, K / 2 + 217);
  y -= 26 + 4;
  if (mode != 1 && y >= 0 && y % 24 < 4) return;
  if (mode == 1 && zone != 0) return;
  if (fromKey && zone != 0) return;
  int t = st.DragItem;
  if (mode != 1 || t < 0) {
    if (y < 0) return;
    const int index = y / 24;
    if (index >= VisibleStripCount(slot)) return;
    t = NthMixerTrack(slot, st.FirstVisible + index);
  }
  if (t < 0) return;
  if (slot == SongMixerSlot) {
    if (fromKey && (!IsEffectTrack(t) || IsBarGateEffectTrack(static_cast<int16_t>(t)))) return;
    if (mode == 2) return;  // the bar cells' stop markers come with the cells
    if (SongMixerView == 8 && zone == 1 && IsEffectTrack(t)) {
      PressedHeaderButton = 4;
      st.DragItem = static_cast<int16_t>(t);
      RepaintMixerStrip(slot, t);
      return;
    }
    if (zone != 2 && !SongMixerHasFader(t)) return;
    if (SongMixerView == 9) return;
  } else if (IsSectionTrack(t)) {
    return;
  }
  if (mode == 0 && zone == 2) {
    FirstVisibleTrack = static_cast<int16_t>(t);
    RefreshTrackGroup(-1);
    return;
  }
  if (mode != 1) {
    if (st.DragItem != t) BeginUndoableChange(static_cast<int16_t>(t), static_cast<int16_t>(48 + slot));
    st.DragItem = static_cast<int16_t>(t);
  }
  const int position = x - K / 2 - 90;
  if (slot == TrackMixerSlot) {
    if (TrackMixerPage == 1) return;  // the level automation page writes through its level tracks
    int value;
    if (zone == 1) value = TrackMixerPage == 2 ? 127 : 0;
    else if (TrackMixerPage == 2 || TrackMixerValue == 0) value = position;
    else value = BipolarFromPosition(position);
    WriteTrackMixerValue(t, value);
  } else if (zone == 1) {
    ResetSongMixerValue(t);
  } else {
    WriteSongMixerValue(t, position + 1);
  }
  RepaintMixerStrip(slot, t);
}

void MixerButtonDown(int slot, int x, int y, int mode) {
  KeyRepeatCount = 0;
  KeyRepeatTime = 0;
  StopPreview();
  HoldEngine();
  if (slot == TrackMixerSlot) LastDragTime = 0;
  DragMixerControl(x, y, slot, mode, false);
  ReleaseEngine();
}

void MixerPointerMove(int slot, int x, int y) {
  if (slot < 0 || (slot > 3 && !IsTrackPageSlot(slot) && slot != NoteSettingsSlot && slot != PluginPageSlot) ||
      MixerSlots[slot].DragItem < 0 || PressedHeaderButton)
    return;
  HoldEngine();
  DragMixerControl(x, y, slot, 1, false);
  ReleaseEngine();
}

void MixerButtonUp(int slot) {
  if (IsTrackPageSlot(slot)) {
    TrackPageButtonUp(slot);
    RedrawMixerSlot(slot);
    return;
  }
  if (slot == NoteSettingsSlot) {
    NoteSettingsButtonUp();
    RefreshNoteSettingsWindow(false);
    return;
  }
  if (slot == PluginPageSlot) {
    // The menu button released: the plug-in's menu of the page's track, under the button.
    if (PluginPageButtonUp()) {
      StopPreview();
      RunEditContextMenu(6, 0, 6, MixerWindowHandle(slot));
    }
    RedrawMixerSlot(slot);
    return;
  }
  if (slot < 0 || slot > 3) return;
  MixerSlotState& st = MixerSlots[slot];
  if (slot == TrackMixerSlot) LastDragTime = 0;
  if (PressedHeaderButton) {
    const int code = PressedHeaderButton;
    PressedHeaderButton = 0;
    if (slot == TrackMixerSlot) {
      if (code == 5 || code == 6) ScaleTrackMixerValues(code == 6);
      if (code == 16) {
        st.Orientation = static_cast<int16_t>(st.Orientation ? 0 : 1);
        TrackMixerModeSetting = st.Orientation;
        ResetSlotStripCache(0);
        LayoutMixerWindow(0, 1);
      }
    } else if (code == 4) {
      ToggleMidiLearn(st.DragItem);
      st.DragItem = -1;
    } else {
      ReleaseSongMixerButton(code);
      // The Track Mixer's Automation page shows the values of the bars chosen here.
      if (IsMixerWindowOpen(TrackMixerSlot) && TrackMixerPage == 1) RedrawMixerSlot(TrackMixerSlot);
    }
    RedrawMixerSlot(slot);
    return;
  }
  const int t = st.DragItem;
  if (t < 0) return;
  CommitRunning = 1;
  if (slot == SongMixerSlot) {
    if (IsEffectTrack(t)) {
      const int bar = SongMixerShownBar();
      MoveTrackSoundRange(static_cast<int16_t>(t), 0, SongHead.BarCount);
      SetEffectGridValue(static_cast<int16_t>(t), GetGridCell(bar, t) > 127 ? GetGridCell(bar, t) - 128 : 0, bar,
                         true);
    }
    CommitUndoableChange(static_cast<int16_t>(t));
    MarkSongModified();
  } else {
    CommitUndoableChange(static_cast<int16_t>(t));
    MarkSongModified();
    if (!IsPlaying && Track(t).Kind <= 2 && TrackMixerPage == 0) RequestTrackSoundRefresh(static_cast<int16_t>(t));
  }
  st.DragItem = -1;
  CommitRunning = 0;
  RefreshTrackGroup(t);
  RepaintMixerStrip(slot, t);
}

void ScaleTrackMixerValues(int maximise) {
  int largest = 0;
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (IsTrackInMixerSlot(0, t) && !IsSectionTrack(t)) largest = std::max<int>(largest, Track(t).Volume);
  if (maximise && (largest == 0 || largest == 127)) return;
  const double factor = largest < 96 ? 4.0 / 3.0 : 127.0 / largest;
  RecordBarUndo(0, 0, 0, 12);
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    if (!IsTrackInMixerSlot(0, t) || IsSectionTrack(t)) continue;
    TrackRecord& r = Track(t);
    int v = r.Volume;
    if (maximise) v = static_cast<int>(v * factor + 0.99);
    else v = v > 0 ? std::max(1, static_cast<int>(v * 0.75)) : 0;
    r.Volume = static_cast<uint8_t>(std::min(v, 127));
  }
  MarkSongModified();
  LockFileThreadForTrack(-1);
  ReprepareAllAhead(1);
  UnlockFileThreadForTrack(-1);
  RelayoutMixerWindows();
  RefreshTrackGroup(-1);
}
