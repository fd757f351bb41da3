// Keyboard and MIDI control of the mixers. Strips are selected with the strip letters or the
// white keys of a MIDI keyboard; the one selected strip's fader then follows the arrow keys (one
// pixel a step of the timer's poll) or a controller's values, through the same drag routine as the
// mouse, so that a key drag writes and commits exactly what a mouse drag would. Effect tracks that
// learned a controller in the "Midi Learn" view take its values at the current bar.
#include "mixer/mixer_control.h"

#include <algorithm>

#include "app/note_preview.h"
#include "app/transport.h"
#include "base/preferences.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "mixer/mixer_edit.h"
#include "mixer/mixer_strips.h"
#include "mixer/mixer_windows.h"
#include "mixer/song_mixer.h"
#include "plugins/host_automation.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "samples/effect_curves.h"
#include "samples/sample_cache.h"
#include "engine/playback.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "engine/bar_mapping.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_window.h"
#include "song/track_events.h"
#include "songview/grid_cells.h"
#include "songview/selection.h"
#include "songview/song_view.h"
#include "songview/track_rows.h"

namespace {

int32_t Now() {
  const uint32_t now = EngineMilliseconds();
  return static_cast<int32_t>(now ? now : 1);
}

int KeySelectedCount(int slot, int* only) {
  int n = 0;
  for (int i = 0; i < MixerStripCacheSize; ++i)
    if (KeySelected[slot][i]) {
      ++n;
      if (only) *only = i;
    }
  return n;
}

bool AlongStrips(int key, int slot) {
  const bool columns = MixerSlots[slot].Orientation != 0;
  return columns ? (key == MixerKeyLeft || key == MixerKeyRight) : (key == MixerKeyUp || key == MixerKeyDown);
}

bool ArrowKey(int key) { return key >= MixerKeyLeft && key <= MixerKeyDown; }

}  // namespace

int FindKeyControlledMixer() {
  int open = -1, count = 0;
  for (int s = 0; s <= 3; ++s)
    if (IsMixerWindowOpen(s)) open = s, ++count;
  if (count == 1) return open;
  if (count == 0) return -1;
  const int active = ActiveMixerSlot();
  return active >= 0 && active <= 3 ? active : -1;
}

bool HandleMixerStripKey(int key, bool down, bool fromKeyboard, intptr_t flags) {
  const int slot = FindKeyControlledMixer();
  if (slot < 0) return false;
  if (fromKeyboard && ArrowKey(key)) {
    if (AlongStrips(key, slot)) return KeySelectedCount(slot, nullptr) > 0;
    if (KeySelectedCount(slot, nullptr) == 0) return false;
    if (down) {
      if (flags & (intptr_t(1) << 30)) return true;  // the repeats are the poll's
      KeyDragDirection = 0;
      MoveKeySelectedStrips(key, 0, true);
    } else {
      KeyDragDirection = 0;
      EndKeyStripDrag();
    }
    return true;
  }
  if (down && (flags & (intptr_t(1) << 30))) return false;
  int strip;
  if (!fromKeyboard) {
    if (MixerKeyMode != 2) return false;
    strip = StripOfMidiNote(key, MixerBaseNote);
  } else {
    if (MixerKeyMode != 1) return false;
    strip = StripOfKey(key);
  }
  if (strip < 0 || strip >= MixerStripCacheSize) return false;
  const int items = CountMixerItems(slot) - MixerSlots[slot].FirstVisible;
  if (strip >= items || strip >= VisibleStripCount(slot)) return false;
  if (!down && !KeySelected[slot][strip]) return false;
  KeyDragDirection = 0;
  KeySelected[slot][strip] = down ? 1 : 0;
  RepaintMixerStrip(slot, NthMixerTrack(slot, MixerSlots[slot].FirstVisible + strip));
  for (int other = 0; other <= 3; ++other) {
    if (other == slot) continue;
    bool changed = false;
    for (int i = 0; i < MixerStripCacheSize; ++i) {
      changed = changed || KeySelected[other][i];
      KeySelected[other][i] = 0;
    }
    if (changed) RedrawMixerSlot(other);
  }
  // The one key-selected strip of an instrument track takes the keys.
  UpdateInputTarget(0);
  if (down) return true;
  if (KeyTouched[slot][strip]) {
    KeyTouched[slot][strip] = 0;
    return true;
  }
  // A plain tap in the Song Mixer on a track that takes notes works its on/off box.
  const int t = NthMixerTrack(slot, MixerSlots[slot].FirstVisible + strip);
  if (slot == SongMixerSlot && IsNoteTrack(t)) {
    DragMixerControl(210, 44 + 24 * strip, slot, 0, true);
    EndKeyStripDrag();
  }
  return true;
}

bool MoveKeySelectedStrips(int key, int amount, bool fromArrow) {
  const int slot = FindKeyControlledMixer();
  if (slot < 0) return false;
  int strip = -1;
  const int selected = KeySelectedCount(slot, &strip);
  if (selected == 0) return false;
  if (fromArrow) KeyDragDirection = static_cast<int16_t>(key == MixerKeyLeft || key == MixerKeyDown ? -1 : 1);
  else KeyDragDirection = 0;
  StopPreview();
  for (int i = 0; i < MixerStripCacheSize; ++i)
    if (KeySelected[slot][i]) KeyTouched[slot][i] = 1;
  if (selected != 1) return true;
  const int origin = FaderOriginX(slot);
  int current = KeyValueOf(slot, strip);
  if (current < 0) current = 64;
  current = std::clamp(current, 0, 127);
  int position, mode;
  if (fromArrow) {
    position = origin + current + amount * KeyDragDirection;
    mode = amount == 0 ? 0 : 1;
  } else {
    if (KeyDragTime == 0) {
      KeyRefPosition = static_cast<int16_t>(MixerMidiRelative ? current : 0);
      KeyRefValue = static_cast<int16_t>(MixerMidiRelative ? amount : 0);
      mode = 0;
    } else {
      mode = 1;
    }
    position = origin + std::clamp(amount - KeyRefValue + KeyRefPosition, 0, 127);
    KeyDragTime = Now();
  }
  const int K = MixerKnobWidth(slot), M = MixerMeterWidth();
  int x = position + K / 2, y = 44 + 24 * strip;
  if (slot == TrackMixerSlot && MixerSlots[0].Orientation) {
    x = 24 * strip + 12;
    // Columns: the drag turns the point back to rows (x = K - y + M + 306 + 136 + M).
    y = K + M + 306 + 136 + M - (position + K / 2);
  }
  HoldEngine();
  DragMixerControl(x, y, slot, mode, true);
  ReleaseEngine();
  return true;
}

void EndKeyStripDrag() {
  StopPreview();
  const int slot = FindKeyControlledMixer();
  if (slot >= 0) SendMixerButtonUp(slot);
  KeyDragTime = 0;
}

void PollMixerInput() {
  const int32_t now = Now();
  if (KeyDragTime && now - KeyDragTime > 500) EndKeyStripDrag();
  if (IsPlaying && IsMixerWindowOpen(0) && TrackMixerPage == 0 && LastDragTime && now - LastDragTime > 100 &&
      LastDragTrack >= 0 && IsSampleTrack(LastDragTrack)) {
    LastDragTime = 0;
    LockFileThreadForTrack(LastDragTrack);
    if (TrackMixerValue == 0) RelevelTrackCache(LastDragTrack);
    else DropTrackFromCache(LastDragTrack);
    ReprepareTrackAhead(LastDragTrack);
    UnlockFileThreadForTrack(LastDragTrack);
  }
  if (PendingPluginRefreshTrack >= 0) {
    const int16_t t = PendingPluginRefreshTrack;
    PendingPluginRefreshTrack = -1;
    ApplyPluginAutomationNow(t, 1);
    RefreshMixerTrack(t);
  }
  if (KeyDragDirection != 0) {
    const int interval = KeyRepeatCount < 30 ? 50 : 10;
    if (KeyRepeatTime == 0 || now - KeyRepeatTime >= interval) {
      ++KeyRepeatCount;
      KeyRepeatTime = now;
      const int16_t direction = KeyDragDirection;
      MoveKeySelectedStrips(direction < 0 ? MixerKeyLeft : MixerKeyRight, 1, true);
    }
  }
}

void HandleMixerMidiController(int channel, int controller, int value) {
  if (!TrackTable) return;
  const int32_t now = Now();
  int first = 0, count = 1;
  GetAutomationRange(&first, &count);
  const bool learnView = IsMixerWindowOpen(SongMixerSlot) && SongMixerView == 8;
  for (int t = 0; t < SongHead.TrackCount && t < 999; ++t) {
    if (LearnChannel[t] == -1) continue;
    if (learnView && !IsTrackInMixerSlot(SongMixerSlot, t)) continue;
    bool learned = false;
    if (learnView && LearnChannel[t] < -1) {
      const bool quick = LastLearnEventTime && now - LastLearnEventTime < 1001;
      if (LearnChannel[t] == -2 && quick) {
        if (value == 0) LearnChannel[t] = -3;
      } else if (LearnChannel[t] == -2 || value == 127) {
        LearnChannel[t] = static_cast<int16_t>(channel);
        LearnedController[t] = static_cast<int16_t>(controller);
        learned = true;
      }
    }
    if (LearnedController[t] == controller && (LearnChannel[t] == 17 || LearnChannel[t] == channel)) {
      if (LastMidiTime[t] == 0) BeginUndoableChange(static_cast<int16_t>(t), 51);
      if (!IsPlaying || !AcceptsLiveAutomation(static_cast<int16_t>(t))) {
        LockMixerForTrack(static_cast<int16_t>(t));
        SetEffectGridValue(static_cast<int16_t>(t), std::clamp(value + 1, 1, 128), first, false);
        for (int b = first + 1; b < first + count && b < SongHead.BarCount; ++b)
          if (GetGridCell(b, t) > 128) SetEffectGridValue(static_cast<int16_t>(t), 0, b, false);
        UnlockMixerForTrack(static_cast<int16_t>(t));
      } else {
        RecordLiveStepValue(static_cast<int16_t>(t), value);
      }
      LastMidiTime[t] = now;
    }
    if (learned) {
      RefreshTrackGroup(t);
      RefreshMixerTrack(static_cast<int16_t>(t));
    } else if (PendingPluginRefreshTrack >= 0 && PendingPluginRefreshTrack != t) {
      ApplyPluginAutomationNow(static_cast<int16_t>(t), 1);
      RefreshMixerTrack(static_cast<int16_t>(t));
    } else {
      PendingPluginRefreshTrack = static_cast<int16_t>(t);
    }
  }
  LastLearnEventTime = now;
}

void CommitPendingTrackChanges() {
  if (!TrackTable) return;
  for (int t = 0; t < SongHead.TrackCount && t < 999; ++t) {
    if (!LastMidiTime[t]) continue;
    MoveTrackSoundRange(static_cast<int16_t>(t), 0, SongHead.BarCount);
    CommitUndoableChange(static_cast<int16_t>(t));
    MarkSongModified();
    LastMidiTime[t] = 0;
  }
}

void ToggleMidiLearn(int t) {
  if (t < 0 || t >= 999 || !TrackTable || t >= SongHead.TrackCount) return;
  LockMixerForTrack(static_cast<int16_t>(t));
  if (LearnChannel[t] < -1) {
    LearnChannel[t] = -1;
    LearnedController[t] = -1;
    if (!GetTrackGroupNumber(t) && IsControllerAutomationTrack(static_cast<int16_t>(t))) {
      const int controller = TargetIndexToController(Track(t).TrackParameter);
      if (controller >= 0) {
        LearnedController[t] = static_cast<int16_t>(controller);
        LearnChannel[t] = 17;
      }
    }
  } else if (LearnChannel[t] == -1) {
    LearnChannel[t] = -2;
    LearnedController[t] = -1;
  } else {
    LearnChannel[t] = -1;
    LearnedController[t] = -1;
  }
  LastMidiTime[t] = 0;
  UnlockMixerForTrack(static_cast<int16_t>(t));
  RefreshMixerTrack(static_cast<int16_t>(t));
}

// ---- Live step recording --------------------------------------------------------------------------

void RecordLiveStepValue(int16_t track, int value) {
  if (!IsPlaying || !TrackTable || track < 0 || track >= SongHead.TrackCount || !IsEffectTrack(track)) return;
  // The heard position: the grid row it plays (through the loop mapping) and the tick in it.
  const int64_t heard = GetInterpolatedOutputPosition();
  int32_t offset = 0;
  const int32_t position = PositionToBufferIndex(&offset, heard);
  const int row = MapSongBar(position / PlaybackBuffersPerBar());
  if (row < 0 || row >= SongHead.BarCount) return;
  int resolution = Track(track).PatternResolution;
  if (resolution < 1 || resolution > TicksPerBar) resolution = 32;
  const int32_t step = TicksPerBar / resolution;
  int32_t ticks = row * TicksPerBar + PositionInBar384(heard);
  ticks -= ticks % step;
  value = std::clamp(value, 0, 127);
  LockMixerForTrack(track);
  // Steps play only under an effect value in force: without one at or before this bar, the bar
  // gets the full depth (effect value 127).
  bool inForce = false;
  for (int b = row; b >= 0 && !inForce; --b) inForce = GetGridCell(b, track) > 128;
  if (!inForce) SetEffectGridValue(track, 128, row, false);
  // What was recorded ahead of the position, up to a bar, gives way to the new value.
  int32_t first = 0, stop = 0;
  FindControlEventRange(track, ticks + 1, ticks + TicksPerBar - 1, &first, &stop);
  for (int32_t i = stop - 1; i >= first; --i) DeleteControlEvent(track, static_cast<int>(i));
  SetStepEntry(track, ticks, value, 0);
  UnlockMixerForTrack(track);
  RedrawNoteWindowTrack(track);
  MoveTrackSoundRange(track, row, row + 1);
  UpdateSequenceLength(track);
  MarkTrackCurvesDirty();
  MarkEffectCurvesDirty();
}

// ---- Mixer commands of the song window's cells ---------------------------------------------------

namespace {

// The same press on a selected track while its mixer shows what the press asks for closes the
// mixer and deselects the tracks (true). Otherwise the track becomes the only selected one, unless
// it is selected already.
bool CloseWhenShowing(int slot, bool showing, int16_t t) {
  if (IsMixerWindowOpen(slot) && showing && IsTrackSelected(t)) {
    CloseMixerWindow(slot);
    DeselectAllTracks(nullptr);
    return true;
  }
  if (!IsTrackSelected(t)) {
    DeselectAllTracks(nullptr);
    TrackSelectFlags[t] = 1;
    PropagateTrackSelection(nullptr, t, 1);
  }
  return false;
}

void OpenOrShowMixer(int slot, int16_t t) {
  if (IsMixerWindowOpen(slot)) ShowMixerChoiceInWindow(slot);
  else OpenMixerWindow(slot, t);
}

}  // namespace

void HandleMixerCommand(int track, int code) {
  if (!TrackTable || track < 0 || track >= SongHead.TrackCount || track >= 999 || !IsTrackUsed(track)) return;
  const int16_t t = static_cast<int16_t>(track);
  if (code == 39) {
    if (CloseWhenShowing(TrackMixerSlot, TrackMixerPage == 2, t)) return;
    if (SavedTrackMixerPage < 0) SavedTrackMixerPage = TrackMixerPage;
    TrackMixerPage = 2;
    MixerSlots[TrackMixerSlot].Orientation = 0;
    TrackMixerModeSetting = 0;  // the orientation is the stored mode
    OpenOrShowMixer(TrackMixerSlot, t);
    return;
  }
  if (code != 5 && code != 13) return;
  if (!IsEffectTrack(t) || IsProgramAutomationTrack(t) || !IsTrackInMixerSlot(SongMixerSlot, t, 8)) return;
  if (code == 13 && Track(t).SubKind != 98) return;
  if (CloseWhenShowing(SongMixerSlot, SongMixerView == 8, t)) return;
  if (SavedSongMixerView < 0) SavedSongMixerView = SongMixerView;
  SongMixerView = 8;
  // Opening the Song Mixer cancels every learn wait, so the wait starts after it.
  OpenOrShowMixer(SongMixerSlot, t);
  if (CountSelectedTracks() == 1) {
    LearnChannel[t] = -2;
    LearnedController[t] = -1;
    LastMidiTime[t] = 0;
    if (const TrackColumn* c = FindColumn(code)) DrawTrackCellGuarded(nullptr, t, *c, 0);
    RefreshMixerTrack(t);
  }
}
