// Insertion of automation and level tracks below the track they act on. A new track's record is
// written with the preview threads held and the engine held around the insertion, so that no
// worker meets a half-built track; the sample streams move with the tracks only once there is
// room for the new one.
#include "mixer/automation_tracks.h"

#include <cstring>

#include "app/note_preview.h"
#include "base/app_state.h"
#include "base/message_dialog.h"
#include "browser/file_browser.h"
#include "engine/memory_budget.h"
#include "engine/playback.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_tracks.h"
#include "plugins/preset_files.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "samples/sample_stream.h"
#include "sequencer/track_windows.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "songview/arrangement_refresh.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_grouping.h"

namespace {

// AutomationTarget of an automation track: 2 an item of the owner's plug-in (PluginItem 0 a
// parameter, 1 a MIDI controller, 2 a preset, 3 a program number), 3 the owner effect's mix
// level, 4 a level of the owner's mixer strip (TrackParameter the value kind).
constexpr uint8_t kPluginItemTarget = 2;
constexpr uint8_t kMixLevelTarget = 3;
constexpr uint8_t kLevelTarget = 4;

bool IsAutomation(int t) {
  return IsTrackUsed(t) && Track(t).Kind == 3 && Track(t).SubKind == EffectAutomation;
}
bool IsLevelTrack(int t) { return IsAutomation(t) && Track(t).AutomationTarget == kLevelTarget; }
bool IsPluginInstrument(int t) { return IsPluginInstrumentTrack(static_cast<int16_t>(t)); }
int AutomationMode(int t) { return Track(t).EffectMode; }

int LastUsed() {
  UpdateLastUsedTrack();
  return SongHead.HighestUsedTrack < SongHead.TrackCount ? SongHead.HighestUsedTrack
                                                         : SongHead.TrackCount - 1;
}

// Opens one empty track at position: the streams from there move down only when the track fits.
bool OpenEmptyTrack(int position, const char* caption) {
  ClearTrackLoadTimes();
  MarkSongModified();
  CloseTrackPopups(-1);
  CloseTrackWindowsFrom(position);
  if (HasRoomForEmptyTracks(position, 1)) {
    ShiftTrackStreams(static_cast<int16_t>(position), 1);
    if (InsertEmptyTracks(position, 1)) return true;
  }
  ShowAppMessage(MainWindow, "Not enough room to insert track", caption, MessageOk | MessageIconStop);
  return false;
}

// The automation record of a target: code 98, no file, the target and the sub-mode.
void MakeAutomationRecord(int t, uint8_t target, int pluginItem, int subMode) {
  TrackRecord& r = Track(t);
  r.Kind = 3;
  r.SubKind = EffectAutomation;
  r.FileName[0] = 0;
  r.AutomationTarget = target;
  r.PluginItem = static_cast<int16_t>(pluginItem);
  r.TrackParameter = static_cast<int16_t>(subMode);
}

// Where a new automation track of a kind goes below a track.
int InsertPosition(int track, int kind, int mode) {
  if (track < 0) return 0;
  int p = track + 1;
  if (kind == 1) return p;
  const int last = LastUsed();
  if (mode == 1) {
    while (p <= last && IsProgramAutomationTrack(static_cast<int16_t>(p)) && AutomationMode(p) == 1) ++p;
    return p;
  }
  const bool pluginKind = kind == 5 || kind == 7;
  for (; p <= last; ++p) {
    if (pluginKind && IsPluginInstrument(p)) continue;
    if (!IsAutomation(p) || IsLevelTrack(p)) break;
    if (kind == 5 && mode == 2 && AutomationMode(p) == 0) break;
  }
  return p;
}

}  // namespace

// ---- Level tracks ------------------------------------------------------------------------------

int FindLevelAutomationTrack(int16_t track, int create, int valueKind) {
  if (track < 0 || track >= SongHead.TrackCount || !IsTrackUsed(track)) return -1;
  const bool instrument = Track(track).Kind == 2;
  const int last = LastUsed();
  for (int t = track + 1; t <= last; ++t) {
    if (!IsTrackUsed(t) || Track(t).Kind == TrackKindCutoff || (instrument && IsPluginInstrument(t)))
      continue;
    if (!IsAutomation(t)) break;
    if (IsLevelTrack(t) && Track(t).TrackParameter == valueKind) return t;
  }
  if (!create) return -1;

  // Level tracks follow the other automation tracks, in value-kind order.
  int p = track + 1;
  for (; p < MaxTrackCount && p <= last; ++p) {
    if (!IsTrackUsed(p)) break;
    if (instrument && IsPluginInstrument(p)) continue;
    const bool otherTarget = IsAutomation(p) && !IsLevelTrack(p);
    const bool lowerLevel = IsLevelTrack(p) && Track(p).TrackParameter < valueKind;
    if (!otherTarget && !lowerLevel) break;
  }

  ModelLocks.lockFile(-1);
  ReprepareAllAhead(1);
  HideFileBrowser(1);
  if (!OpenEmptyTrack(p, "Track Insert")) {
    ModelLocks.unlockFile(-1);
    return -1;
  }
  ModelLocks.lockPreviews(1);
  MakeAutomationRecord(p, kLevelTarget, 0, valueKind);
  Track(p).Enabled = 1;
  ActivateTrack(static_cast<int16_t>(p), 0, 3);
  // Activation may reset the target of a track it cannot yet place.
  MakeAutomationRecord(p, kLevelTarget, 0, valueKind);
  RebuildTrackEffects(-1, 0);
  ModelLocks.unlockPreviews(1);
  RedrawTrackRowsFrom(nullptr, p);
  RecordUndoMarker(0, static_cast<int16_t>(p), 1, 26);
  ModelLocks.unlockFile(-1);
  RelayoutMixerWindows();
  return p;
}

int GetTrackLevelAutomationValue(int16_t track, int bar, int valueKind) {
  const int t = FindLevelAutomationTrack(track, 0, valueKind);
  if (t < 0) return 0;
  return GetEffectGridValue(static_cast<int16_t>(t), bar, bar, false);
}

// ---- Automation tracks -------------------------------------------------------------------------

int InsertAutomationTrack(int16_t track, int kind, int convert, int value, int mode) {
  if (track >= SongHead.TrackCount || kind < 0 || kind > 8) return -1;
  if (convert && (track < 0 || !IsTrackUsed(track))) return -1;
  const int position = convert ? track : InsertPosition(track, kind, mode);
  if (position >= MaxTrackCount) {
    ShowAppMessage(MainWindow, "Not enough room to insert track", "Auto Track Insert",
                   MessageOk | MessageIconStop);
    return -1;
  }
  int owner = track;
  if (convert && (kind == 5 || kind == 7)) owner = FindEffectTargetTrack(track, 2);

  ScrollTrackIntoView(position);
  ModelLocks.lockMixer(-1);
  if (convert) {
    ClearTrackLoadTimes();
    MarkSongModified();
    BeginUndoableChange(static_cast<int16_t>(position), static_cast<int16_t>(kind + 225));
  } else {
    if (owner < 0 || BrowserTargetTrack() != owner) HideFileBrowser(1);
    if (!OpenEmptyTrack(position, "Auto Track Insert")) {
      ModelLocks.unlockMixer(-1);
      return -1;
    }
  }
  const int formerKind = Track(position).Kind;

  ModelLocks.lockPreviews(1);
  TrackRecord& r = Track(position);
  r.EffectMode = static_cast<int16_t>(mode);
  r.Collapsed = 0;
  r.Kind = static_cast<uint8_t>(kind == 4 ? TrackKindCutoff : kind == 7 ? 2 : 3);
  if (!convert) r.Enabled = 1;
  switch (kind) {
    case 0: MakeAutomationRecord(position, kPluginItemTarget, 0, value); break;
    case 1: MakeAutomationRecord(position, kMixLevelTarget, 0, 0); break;
    case 2:
    case 6: MakeAutomationRecord(position, kPluginItemTarget, 1, 0); break;
    case 3: MakeAutomationRecord(position, kPluginItemTarget, 3, value); break;
    case 5: MakeAutomationRecord(position, kPluginItemTarget, 2, value); break;
    case 8:
      MakeAutomationRecord(position, kLevelTarget, 0, 0);
      if (convert) {
        if (r.PatternPositionMode != 0) {
          if (r.PatternSource == 5)
            for (int b = 0; b < SongHead.BarCount; ++b) GridRow(b)[position] = 0;
          r.PatternPositionMode = 0;
          r.Steps = 33;
        }
        ClearTrackControlEvents(static_cast<int16_t>(position));
      }
      break;
    default: break;
  }
  if (kind == 7 && IsTrackUsed(owner)) {
    const TrackRecord& o = Track(owner);
    r.PluginNoteTrack = 1;
    r.Enabled = 1;
    r.OnePitch = o.OnePitch;
    r.Steps = o.Steps;
    r.NoteLengthInSteps = o.NoteLengthInSteps;
    r.LengthInBars = o.LengthInBars;
    r.PatternResolution = o.PatternResolution;
    r.MidiChannel = o.MidiChannel;
    r.FileName[0] = 0;
  } else if (kind != 7) {
    const TrackRecord saved = r;
    ActivateTrack(static_cast<int16_t>(position), 0, convert ? formerKind : 3);
    // Activation may reset what it cannot place yet: the automation fields stand as made.
    if (saved.Kind == 3) {
      Track(position).SubKind = saved.SubKind;
      Track(position).AutomationTarget = saved.AutomationTarget;
      Track(position).PluginItem = saved.PluginItem;
      Track(position).TrackParameter = saved.TrackParameter;
      Track(position).FileName[0] = 0;
    }
  }
  if (mode == 2 && IsTrackUsed(owner)) {
    char name[260];
    GetFileNamePart(name, Track(owner).FileName, 0, sizeof name);
    LoadPresetForAutomationTrack(static_cast<int16_t>(position), name);
    const int first = SelectionFirstBar, count = CountSelectedBars();
    if (first >= 0 && count > 0 &&
        (first + count <= SongHead.BarCount || ResizeBarGrid(first + count + 1, true)))
      for (int b = first; b < first + count; ++b) GridRow(b)[position] = 1;
  }
  ModelLocks.unlockPreviews(1);
  RebuildTrackEffects(-1, 0);
  RedrawTrackRowsFrom(nullptr, position);

  if (!convert) {
    const uint8_t action = kind == 5 ? 26 : kind == 7 ? 28 : 2;
    RecordUndoMarker(0, static_cast<int16_t>(position), 1, action);
    UpdatePlayMarkers();
  } else {
    SelectTrack(static_cast<int16_t>(position));
    if (kind == 5 && owner >= 0) HandlePluginMenuCommand(40218, owner, 0, nullptr);
  }
  ModelLocks.unlockMixer(-1);
  RelayoutMixerWindows();
  return position;
}
