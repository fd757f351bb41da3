// Files dropped on the program's windows, routed by their kind and by the window that took them.
// The song window's rows decide by the track under the drop: a sound replaces a sound track's
// sound or lands on a new track of a section, an effect file inserts an effect track below its
// owner's effects or replaces an effect track, a MIDI file is imported whole onto an empty row or
// offers its channels on a track that takes notes. Every refusal says why and changes nothing.
#include "browser/file_drop.h"

#include <cstdio>
#include <cstring>

#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "browser/file_drop_rules.h"
#include "browser/track_tools.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "app/note_preview.h"
#include "engine/worker_threads.h"
#include "midi/midi_file_import.h"
#include "midi/sound_assignment.h"
#include "plugins/preset_files.h"
#include "plugins/plugin_state.h"
#include "samples/effect_chain.h"
#include "samples/sample_stream.h"
#include "samples/track_settings.h"
#include "sequencer/sample_levels.h"
#include "sequencer/sequence_file.h"
#include "sequencer/note_window.h"
#include "song/open_songs.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/arrangement_layout.h"
#include "songview/arrangement_refresh.h"
#include "songview/sound_placement.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"

int16_t FileDropMode = 0;
int16_t TimestretchOnDrop = 0;
int16_t DropKeepsPattern = 0;

namespace {

constexpr int kDropUndoAction = 5;

void RefuseDrop(const char* text, const char* title) {
  ShowAppMessage(MainWindow, text, title, MessageOk | MessageIconExclamation);
}

const char kMidiFileDropText[] =
    "Midi files should be dragged onto an empty track or plugin window to load the complete file, "
    "or dragged onto an existing sound track to select a single part or channel from the file.";

bool DropRowUsed(int t) { return t >= 0 && t < SongHead.TrackCount && IsTrackUsed(t); }

// A MIDI file onto the grid: imported whole onto an empty row, its channels offered on a track
// that takes notes, refused on any other track.
int DropMidiFile(const char* path, int track, int x, int y) {
  if (DropRowUsed(track)) {
    if (!IsNoteTrack(track)) {
      RefuseDrop(kMidiFileDropText, "Midi Files");
      return 0;
    }
    (void)x;
    (void)y;
    return OfferMidiFileChannels(path, track, 1, MainWindow);
  }
  LockMixerForTrack(-1);
  const int made = ImportMidiFile(path, track);
  UnlockMixerForTrack(-1);
  return made > 0 ? 1 : 0;
}

// A sequence onto the grid: only a track that takes notes reads it.
int DropSequenceFile(const char* path, int track) {
  if (!DropRowUsed(track) || !IsNoteTrack(track)) {
    RefuseDrop("Sequence files can only be dragged onto existing sound tracks.", "Sequence Files");
    return 0;
  }
  HoldTrackFromMixer(static_cast<int16_t>(track));
  LoadSequenceFile(path, static_cast<int16_t>(track), 1);
  ReleaseTrackToMixer(static_cast<int16_t>(track));
  return 1;
}

// Where a file lands on the grid: the track it goes onto and whether a new track is opened there.
struct GridPlace {
  int track = -1;
  bool insert = false;
};

// Decides the place of a file dropped on row t (used or not); false when the drop does nothing
// (after a message where the rules give one).
bool PlaceOnGrid(const char* path, int t, GridPlace* place) {
  const DropFileKind kind = ClassifyDropFile(path);
  const bool used = DropRowUsed(t);
  place->track = t;
  place->insert = false;
  if (!used) return kind != DropKindOther;
  const int trackKind = Track(t).Kind;
  switch (kind) {
    case DropKindSound:
      if (trackKind <= 2) return true;
      if (IsSectionTrack(t)) {
        place->track = SectionMemberPosition(t);
        place->insert = true;
        return true;
      }
      RefuseDrop("Sound files can only be dragged onto existing sound tracks or section tracks.", "Drag Options");
      return false;
    case DropKindSection:
      if (IsSectionTrack(t) || IsAutomationLinkTrack(t)) return false;
      place->insert = true;
      return true;
    case DropKindCutoff:
      if (IsNoteTrack(t) || IsSectionTrack(t)) {
        place->track = PositionAfterLinks(t);
        place->insert = true;
        return true;
      }
      return trackKind == 6;
    case DropKindAudioEffect:
    case DropKindMidiEffect: {
      const bool midiEffect = kind == DropKindMidiEffect;
      const int owner = FindOwnerTrack(static_cast<int16_t>(t));
      const bool midiOwner = IsMidiTrack(owner);
      const bool midiSection = IsInMidiSection(owner);
      if (!midiEffect && midiOwner) {
        RefuseDrop("Audio effects cannot be added to an existing midi track.", "Drag Options");
        return false;
      }
      if (!midiEffect && midiSection) {
        RefuseDrop("Audio effects cannot be added to an existing midi section.", "Drag Options");
        return false;
      }
      if (midiEffect && !midiOwner && !midiSection) {
        RefuseDrop("Midi effects can only be added to an existing midi track or midi section.", "Drag Options");
        return false;
      }
      if (IsNoteTrack(t) || IsSectionTrack(t)) {
        place->track = EffectInsertPosition(t);
        place->insert = true;
        return true;
      }
      if (trackKind != 3) return false;
      return !(midiEffect && IsAutomationLinkTrack(t));
    }
    default:
      return false;
  }
}

// Opens one empty track at position for a drop; false after the message when the song is full.
bool OpenTrackForDrop(int position) {
  if (position < 0 || position >= MaxTrackCount || !HasRoomForEmptyTracks(position, 1)) {
    ShowAppMessage(MainWindow, "Not enough room to insert track", "Auto Track Insert", MessageOk | MessageIconStop);
    return false;
  }
  LockMixerForTrack(-1);
  ShiftTrackStreams(static_cast<int16_t>(position), 1);
  const bool made = InsertEmptyTracks(position, 1) != 0;
  UnlockMixerForTrack(-1);
  if (!made) {
    ShowAppMessage(MainWindow, "Not enough room to insert track", "Auto Track Insert", MessageOk | MessageIconStop);
    return false;
  }
  RecordUndoMarker(0, static_cast<int16_t>(position), 1, kDropUndoAction);
  RedrawTrackRowsFrom(nullptr, position);
  return true;
}

// The effect and section kinds onto a grid track; false when the reader refused the file.
bool LoadToolKindOnGrid(const char* path, DropFileKind kind, int t) {
  TrackRecord& r = Track(t);
  switch (kind) {
    case DropKindAudioEffect:
    case DropKindMidiEffect: {
      int ok = 0;
      if (HasExtension(path, "qx3")) ok = LoadAudioEffectFile(path, t, 1);
      else if (HasExtension(path, "qx4")) ok = LoadMidiEffectFile(path, t, 1);
      else if (HasExtension(path, "qx6")) ok = LoadDxEffectPreset(path, t, 1);
      else ok = LoadVstEffectPreset(path, t, 1);
      if (!ok) return false;
      r.Enabled = 1;
      RebuildTrackEffects(-1, 0);
      return true;
    }
    case DropKindSection:
    case DropKindCutoff:
      r.Kind = kind == DropKindSection ? 4 : 6;
      if (kind == DropKindSection) r.SubKind = 255;
      std::snprintf(r.FileName, sizeof r.FileName, "%s", FileTitleOf(path).c_str());
      r.Enabled = 1;
      ActivateTrack(static_cast<int16_t>(t), 1, 0);
      return true;
    default:
      return false;
  }
}

}  // namespace

int DispatchFileDrop(void* drop, int track, int target) {
  char path[1000];
  int x = 0, y = 0;
  StopPreview();
  if (!ReadDroppedFile(drop, path, sizeof path, &x, &y)) return 0;
  return DispatchPathDrop(path, track, target, x, y);
}

int DispatchPathDrop(const char* path, int track, int target, int x, int y) {
  if (!path || !path[0]) return 0;
  StopPreview();
  if (target == DropOnPlaylist) {
    if (!HasExtension(path, "trk")) return 0;
    LockMixerForTrack(-1);
    int taken = 0;
    if (!FindOpenSong(path) && AddOpenSong(path, 0)) {
      if (LoadSongFile(path, 0, 0, 0)) taken = 1;
      else CloseSong(-2);
      ClearUndoHistory();
    }
    UnlockMixerForTrack(-1);
    return taken;
  }
  if (HasExtension(path, "mid")) {
    if (DropRowUsed(track) && IsNoteTrack(track) && (target == DropOnSongGrid || target == DropOnNoteTrack)) {
      LockMixerForTrack(-1);
      const int offered = OfferMidiFileChannels(path, track, target + 1, MainWindow);
      UnlockMixerForTrack(-1);
      return offered;
    }
    if (DropRowUsed(track) && target == DropOnPluginWindow) {
      LockMixerForTrack(-1);
      const int made = ImportMidiFile(path, track);
      UnlockMixerForTrack(-1);
      return made > 0 ? 1 : 0;
    }
    RefuseDrop(kMidiFileDropText, "Midi Files");
    return 0;
  }
  if (target == DropOnEffectLevels) {
    if (HasExtension(path, "wav") || HasExtension(path, "mp3")) {
      ConvertSampleToSequence(path);
      return 1;
    }
    RefuseDrop("Only audio based sound files (wav or mp3) can be used to update effects sequence levels.", "Wave Modulator");
    return 0;
  }
  if ((target == DropOnSongGrid || target == DropOnNoteTrack) && HasExtension(path, "seq") && DropRowUsed(track) &&
      IsNoteTrack(track))
    RememberFolderForKind(10, path);
  return DropPathOnGrid(path, track, x, y, 0);
}

void DropFileOnGrid(void* drop, int track, int slot) {
  char path[1000];
  int x = 0, y = 0;
  StopPreview();
  if (!ReadDroppedFile(drop, path, sizeof path, &x, &y)) return;
  DropPathOnGrid(path, track, x, y, slot);
}

int DropPathOnGrid(const char* path, int track, int x, int y, int /*slot*/) {
  if (!path || !path[0] || !TrackTable) return 0;
  StopPreview();
  if (track < 0) track = TrackAtY(y, 0);
  if (track < 0 || track >= MaxTrackCount) return 0;
  const DropFileKind kind = ClassifyDropFile(path);
  if (kind == DropKindMidiFile) return DropMidiFile(path, track, x, y);
  ClearBrowserSelection();
  if (kind == DropKindSequence) return DropSequenceFile(path, track);
  if (kind == DropKindTrackTool) {
    if (!IsSampleTrack(track) || !Track(track).FileName[0]) {
      RefuseDrop("This Track Tool can be dragged onto an existing wave audio track or double clicked to run standalone.",
             "Track Tools");
      return 0;
    }
    return RunTrackToolFile(path, Track(track).FileName);
  }
  if (kind == DropKindProgram) return LoadProgramFileOntoTrack(path, track);
  if ((HasExtension(path, "qx5") || HasExtension(path, "qxs")) && !ShowPresetPluginMissing(path)) return 0;

  GridPlace place;
  if (!PlaceOnGrid(path, track, &place)) return 0;
  if (place.insert) {
    if (!OpenTrackForDrop(place.track)) return 0;
  } else {
    if (!GrowTrackTable(place.track, false)) return 0;
    BeginUndoableChange(static_cast<int16_t>(place.track), kDropUndoAction);
  }
  const int t = place.track;
  HoldTrackFromMixer(static_cast<int16_t>(t));
  std::snprintf(ChosenFilePath, ChosenFilePathSize, "%s", path);
  RememberFolderForKind(0, path);

  bool ok = true;
  if (kind == DropKindAudioEffect || kind == DropKindMidiEffect || kind == DropKindSection || kind == DropKindCutoff) {
    ok = LoadToolKindOnGrid(path, kind, t);
  } else {
    // The drop options lay out what comes from the docked browser; a drop from elsewhere keeps
    // the track's grid and pattern as they are.
    ok = LoadSoundOntoTrack(path, t, BrowserDocked ? FileDropMode : -1, BrowserDocked && TimestretchOnDrop, false);
  }
  if (ok) ScrollTrackIntoView(t);
  ReleaseTrackToMixer(static_cast<int16_t>(t));
  if (!ok) {
    // An opened track stays, empty, with its undo step; a replaced track was left as it was.
    if (!place.insert) DiscardPendingSnapshot();
    return 0;
  }
  UpdateLastUsedTrack();
  if (!place.insert) CommitUndoableChange(static_cast<int16_t>(t));
  return 1;
}
