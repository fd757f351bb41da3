// A file put onto a track by its kind: the browser's double click or Enter, the recording
// window's take, a sound given to a track by another window. A new track (-1) goes after the last
// used one and must be free: a full song refuses rather than overwrite its last track.
#include <cstdio>

#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "browser/file_drop.h"
#include "browser/file_drop_rules.h"
#include "browser/track_tools.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "app/note_preview.h"
#include "engine/worker_threads.h"
#include "midi/midi_file_import.h"
#include "samples/effect_chain.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"
#include "ui/colour_scheme_file.h"

namespace {

constexpr int kLoadUndoAction = 152;  // + the mode

// The row a new track takes: after the last used track (one row of air below a sound), track 0 in
// an empty song; -1 when the song has no free row there.
int NewTrackRow(bool sound) {
  UpdateLastUsedTrack();
  const bool empty = !IsTrackUsed(0) && !IsTrackUsed(1);
  if (empty) return 0;
  int row = SongHead.HighestUsedTrack + (sound ? 2 : 1);
  if (row > MaxTrackCount) return -1;
  if (row > MaxTrackCount - 1) row = MaxTrackCount - 1;
  if (IsTrackUsed(row)) return -1;
  return row;
}

}  // namespace

int LoadFileOntoTrack(const char* path, int track, int mode) {
  if (!path || !path[0] || !TrackTable) return 0;
  const DropFileKind kind = ClassifyDropFile(path);
  const bool fromRecording = mode == LoadFileFromRecording;
  const bool newTrack = track == -1;
  if (newTrack) {
    ClearBrowserSelection();
    track = NewTrackRow(kind == DropKindSound);
    if (track < 0) {
      ShowAppMessage(MainWindow, "Not enough room to insert track", "Auto Track Insert", MessageOk | MessageIconStop);
      return 0;
    }
  }
  if (track < 0 || track >= MaxTrackCount) return 0;

  // Kinds that act without a track.
  switch (kind) {
    case DropKindColourScheme:
      CloseBrowserPanes();
      LoadColourScheme(path);
      return track + 1;
    case DropKindTrackTool:
      return RunTrackToolFile(path, nullptr) ? track + 1 : 0;
    case DropKindMidiFile: {
      LockMixerForTrack(-1);
      const int made = ImportMidiFile(path, track);
      UnlockMixerForTrack(-1);
      return made > 0 ? track + 1 : 0;
    }
    case DropKindSequence:
      ShowAppMessage(MainWindow, "Sequence files should be dragged onto an existing sound track.", "Sequence Files",
                     MessageOk | MessageIconExclamation);
      return 0;
    case DropKindProgram:
      return !newTrack && LoadProgramFileOntoTrack(path, track) ? track + 1 : 0;
    case DropKindOther:
    case DropKindSong:
      return 0;
    default:
      break;
  }

  LockMixerForTrack(-1);
  const bool grown = GrowTrackTable(track, false);
  UnlockMixerForTrack(-1);
  if (!grown) return 0;
  if (kind == DropKindAudioEffect && IsMidiTrack(FindOwnerTrack(static_cast<int16_t>(track)))) {
    ShowAppMessage(MainWindow, "Audio effects cannot be added to an existing midi track.", "Audio Effects",
                   MessageOk | MessageIconExclamation);
    return 0;
  }

  HoldTrackFromMixer(static_cast<int16_t>(track));
  BeginUndoableChange(static_cast<int16_t>(track), static_cast<int16_t>(kLoadUndoAction + mode));
  TrackRecord& r = Track(track);
  bool ok = true;
  switch (kind) {
    case DropKindSound:
      ok = LoadSoundOntoTrack(path, track, fromRecording ? 0 : FileDropMode, TimestretchOnDrop != 0, fromRecording);
      break;
    case DropKindAudioEffect:
    case DropKindMidiEffect:
      if (HasExtension(path, "qx3")) ok = LoadAudioEffectFile(path, track, 1) != 0;
      else if (HasExtension(path, "qx4")) ok = LoadMidiEffectFile(path, track, 1) != 0;
      else if (HasExtension(path, "qx6")) ok = LoadDxEffectPreset(path, track, 1) != 0;
      else ok = LoadVstEffectPreset(path, track, 1) != 0;
      if (ok) RebuildTrackEffects(-1, 0);
      break;
    case DropKindSection:
    case DropKindCutoff:
      r.Kind = kind == DropKindSection ? 4 : 6;
      std::snprintf(r.FileName, sizeof r.FileName, "%s", FileTitleOf(path).c_str());
      r.Enabled = 1;
      ActivateTrack(static_cast<int16_t>(track), 1, 0);
      break;
    default:
      ok = false;
      break;
  }
  if (!ok) {
    ReleaseTrackToMixer(static_cast<int16_t>(track));
    DiscardPendingSnapshot();
    return 0;
  }
  std::snprintf(ChosenFilePath, ChosenFilePathSize, "%s", path);
  RememberFolderForKind(0, path);
  UpdateLastUsedTrack();
  if (newTrack) {
    StopPreview();
    ScrollTrackIntoView(track);
    if (kind == DropKindSound) ReleaseBrowserFromTrack(track);
  }
  ReleaseTrackToMixer(static_cast<int16_t>(track));
  CommitUndoableChange(static_cast<int16_t>(track));
  return track + 1;
}
