// Setting a track up when it receives a new kind or content, and the repaints of a track's group.

#include <cstdio>

#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "base/app_state.h"
#include "app/menu_state.h"
#include "app/note_preview.h"
#include "base/message_dialog.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "engine/memory_budget.h"
#include "engine/playback.h"
#include "midi/midi_instruments.h"
#include "midi/xg_effects.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "samples/sample_stream.h"
#include "samples/track_settings.h"
#include "samples/wave_editor.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_window.h"
#include "sequencer/track_windows.h"
#include "songview/arrangement_refresh.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_grouping.h"
#include "ui/drawing.h"

namespace {

constexpr uint8_t kAutomationLink = 98;
constexpr uint8_t kDelayCode = 125;
constexpr int kNoteWindowResolution = 32;

bool ValidTrack(int track) { return track >= 0 && track < SongHead.TrackCount; }

bool IsAutomationLink(int track) {
  return IsTrackUsed(track) && Track(track).Kind == 3 && Track(track).SubKind == kAutomationLink;
}

void SetName(TrackRecord& r, const char* text) { std::snprintf(r.Name, sizeof r.Name, "%s", text); }

void ClearTrackColumn(int track) {
  for (int b = 0; b < SongHead.BarCount; ++b) GridRow(b)[track] = 0;
}

// A sample or instrument track: offer it a sound, or take the one it was given.
// Returns false when the sound dialog ran instead and nothing more is to be done.
bool ActivateSoundTrack(int16_t t, int kind) {
  ClearTrackControlEvents(t);
  if (BrowserTargetTrack() < 0 && !BrowserDocked) {
    // Without the docked browser the sound is chosen in the browser's own dialog; it must not
    // run while the Mixer is held.
    ModelLocks.unlockMixer(t);
    StartBrowserForTrack(t);
    return false;
  }
  ShowFileBrowser(t, 0);

  TrackRecord& r = Track(t);
  r.FileName[sizeof r.FileName - 1] = 0;
  if (r.FileName[0]) {
    r.Enabled = 1;
    if (r.MultisampleSet) {
      // A set plays its notes on their own keys: the track leaves the one-key drum pattern.
      r.OnePitch = 0;
      if (r.Steps > 32) r.Steps = 16;
    } else {
      int tempo = 0;
      ProbeTrackSample(&r, t, 0, &tempo);
      UpdateTrackLength(t);
    }
    r.NoteLengthInSteps = 1;
    r.StepCut = 1;
  } else if (kind == 1) {
    r.Kind = 1;
  } else {
    ResetTrackRecord(t);
  }
  return true;
}

void ActivateEffectTrack(int16_t t, int kind) {
  TrackRecord& r = Track(t);
  bool keep = kind == 3;
  if (!keep) {
    ClearTrackNotes(t);
    r.Volume = 127;
    r.TimeStretch = 0;
    r.Delay = 0;
    r.Intro = 0;
    r.SkipEnd = 0;
    r.TripletDelay = 0;
    r.RampSteps = 0;
  }
  r.AudioRouting = 0;
  r.PatternSource = 0;
  r.Triplet = 0;
  r.PatternResolution = kNoteWindowResolution;

  int group = GetTrackGroupNumber(t);
  bool automationKept = false;
  if (r.SubKind == kAutomationLink) {
    int16_t target = FindEffectTargetTrack(t, 0);
    automationKept = group <= 0 || (target >= 0 && GetXgEffectBlock(target) >= 0);
  }
  bool named = false;
  if (automationKept) {
    r.FileName[0] = 0;
    if (FindEffectTargetTrack(t, 1) < 0) r.AutomationTarget = 0;
  } else if (group > 0) {
    char name[sizeof r.Name];
    int entry = FirstMidiInstrumentEffect(group - 1, name, sizeof name);
    if (entry < 0) {
      r.SubKind = kDelayCode;
      SetName(r, "Delay");
      named = true;
    } else if (!keep) {
      r.SubKind = static_cast<uint8_t>(entry);
      SetName(r, name);
      named = true;
    }
  } else if (!keep) {
    r.SubKind = static_cast<uint8_t>(EffectKindTable[0].code);
    SetName(r, EffectKindTable[0].name);
    named = true;
  }
  if (named) GetEffectPresetPath(t);
  if (!keep) {
    r.Steps = 33;
    r.TimingOffset = 10;
    ClearTrackColumn(t);
  }
  r.Enabled = 1;
}

void ActivateCutoffTrack(int16_t t) {
  TrackRecord& r = Track(t);
  r.Enabled = 1;
  r.Volume = 0;
  r.OnePitch = 1;  // its pattern gates on the one key row
  r.SubKind = 7;
  int16_t owner = FindOwnerTrack(t);
  bool triplets = owner >= 0 && IsNoteTrack(owner) && Track(owner).Triplet;
  r.Steps = static_cast<uint16_t>(triplets ? 12 : 8);
  r.Triplet = triplets ? 1 : 0;
  UpdateLastUsedTrack();
}

}  // namespace

void StartBrowserForTrack(int16_t t) {
  CloseSongOverview();
  CloseWaveEditor();
  // A floating browser docks again: its dialog runs on for the track.
  if (DockFloatingBrowser(t)) {
    DrawOptionBar(nullptr, 0);
    return;
  }
  HideFileBrowser(0);
  BrowserDocked = 1;
  DrawOptionBar(nullptr, 0);
  RunFileDialog(FileDialogBrowser, t, MainWindow, 0);
  DrawOptionBar(nullptr, 0);
}

void ActivateTrack(int16_t t, int select, int kind) {
  if (!ValidTrack(t)) return;
  PressedTrack = t;
  if (SoloSelectedMode && t < MaxTrackCount) TrackSelectFlags[t] = 1;
  // A sound track closes the keyboard window, whose MultiSample Editor may hold unsaved edits:
  // it asks about them first, before the Mixer is held, so that no question keeps the song silent.
  if (Track(t).Kind == 0 || Track(t).Kind == 2) CloseKeyboardWindow(1);
  ModelLocks.lockMixer(t);

  switch (Track(t).Kind) {
    case 0:
    case 2:
      if (!ActivateSoundTrack(t, kind)) return;  // the lock is released already
      break;
    case 3:
      ActivateEffectTrack(t, kind);
      break;
    case 4:
      Track(t).Enabled = 1;
      Track(t).Volume = 127;
      ClearTrackColumn(t);
      UpdateLastUsedTrack();
      break;
    case 6:
      ActivateCutoffTrack(t);
      break;
    default:
      break;
  }

  if (select && !(select == 2 && IsSampleTrack(t))) SelectTrack(t);
  if (select) {
    RedrawTrackRowsFrom(nullptr, t);
    UpdateSequenceLength(t);
    DrawTrackRow(nullptr, t, 1);
    EndRecordingOnTrackChange(t);
    const TrackRecord& r = Track(t);
    if (IsTrackUsed(t) && r.Enabled && IsSoundTrack(t) && TrackHasGridCells(t))
      ReprepareTrackAhead(t);
    RedrawAutomationRows(nullptr, t, 1);
    RefreshOverviewAndNavigators();
  }
  ModelLocks.unlockMixer(t);
}

// ---- Repaints of a group -------------------------------------------------------------------------

void RedrawSectionGroup(void* hdc, int16_t section) {
  if (!IsTrackUsed(section) || Track(section).Kind != 4) return;
  for (int u = section + 1; u < SongHead.TrackCount; ++u) {
    if (!IsTrackUsed(u)) continue;
    if (Track(u).Kind == 4) break;
    DrawTrackRow(hdc, u, 1);
  }
}

void RedrawTrackAndChildren(void* hdc, int16_t track) {
  if (!ValidTrack(track)) return;
  DrawTrackRow(hdc, track, 1);
  for (int u = track + 1; u < SongHead.TrackCount; ++u) {
    if (!IsTrackUsed(u)) continue;
    if (!IsEffectTrack(u) && !IsPluginInstrumentTrack(static_cast<int16_t>(u))) break;
    DrawTrackRow(hdc, u, 1);
  }
}

void RedrawAutomationRows(void* hdc, int16_t track, int redraw) {
  if (!ValidTrack(track)) return;
  for (int u = track + 1; u < SongHead.TrackCount; ++u) {
    if (!IsTrackUsed(u)) continue;
    if (!IsAutomationLink(u) && !IsPluginInstrumentTrack(static_cast<int16_t>(u))) break;
    if (redraw) DrawTrackRow(hdc, u, 1);
    UpdateNoteWindowCaption(static_cast<int16_t>(u));
  }
}

void RedrawPluginTrackRows() {
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    if (!IsTrackUsed(t)) continue;
    int kind = Track(t).Kind;
    if (kind != 2 && kind != 3) continue;
    DrawTrackRow(nullptr, t, 1);
    RedrawAutomationRows(nullptr, static_cast<int16_t>(t), 1);
  }
}

// ---- An effect track inserted below a track ------------------------------------------------------

int InsertTrackAt(int track, int count, int kind) {
  // The effect of each mix-column value: its code and setting (the Stereo's "Pan", the Tone
  // Control's "Bass" or "Treble").
  struct MixEffect {
    int code, setting;
  };
  static const MixEffect kMixEffects[4] = {
      {EffectVolume, 0}, {EffectStereo, 0}, {EffectToneControl, 0}, {EffectToneControl, 1}};
  if (!ValidTrack(static_cast<int16_t>(track)) || count != 1 || kind < 0 || kind > 3) return 0;
  const int at = track + 1;
  if (!HasRoomForEmptyTracks(at, 1)) {
    ShowMessageDialog(MainWindow, "Not enough room to insert track", ProductName, MessageOk | MessageIconStop);
    return 0;
  }
  CloseTrackPopups(-1);
  ClearTrackLoadTimes();
  RecordBarUndo(0, 0, 0, 2);
  CloseTrackWindowsFrom(at);
  ShiftTrackStreams(static_cast<int16_t>(at), 1);
  if (!InsertEmptyTracks(at, 1)) return 0;
  const int16_t t = static_cast<int16_t>(at);
  const MixEffect& e = kMixEffects[kind];
  {
    // The Mixer mixes the new row only once it is whole.
    ModelLocks.lockMixer(t);
    TrackRecord& r = Track(t);
    r.Kind = 3;
    r.SubKind = static_cast<uint8_t>(e.code);
    r.TrackParameter = static_cast<int16_t>(e.setting);
    r.Volume = 127;
    r.Steps = 33;
    r.TimingOffset = 10;
    for (const EffectKind& k : EffectKindTable)
      if (k.code == e.code) SetName(r, k.name);
    ModelLocks.unlockMixer(t);
  }
  GetEffectPresetPath(t);
  // The settings just made are kept; the plug-ins below learn their new track numbers.
  ActivateTrack(t, 1, 3);
  RebuildTrackEffects(-1, 0);
  ApplyPluginAutomationNow(-1, 1);
  RedrawTrackRowsFrom(nullptr, t);
  MarkSongModified();
  UpdateMainMenu();
  return 1;
}
