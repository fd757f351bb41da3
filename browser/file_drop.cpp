// Files dropped on the song window's track rows, routed by their kind. A MIDI file dropped on an
// empty row is imported whole from that row; dropped on a track that takes notes, its channels are
// offered in the track's cell pop-up list.
#include <cstdio>

#include "browser/file_browser.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "song/song_model.h"
#include "midi/midi_file_import.h"
#include "engine/worker_threads.h"
#include "sequencer/sequence_file.h"
#include "songview/arrangement_layout.h"
#include "songview/song_view.h"
#include "songview/track_grouping.h"

namespace {

constexpr int kBelowLastTrack = 112;  // the control below the last track row

int DropMidiFile(const char* path, int track) {
  if (track < SongHead.TrackCount && IsTrackUsed(track)) {
    if (!IsNoteTrack(track)) {
      ShowAppMessage(MainWindow,
                     "Midi files should be dragged onto an empty track or plugin window to load the complete file, "
                     "or dragged onto an existing sound track to select a single part or channel from the file.",
                     "Midi Files", MessageOk | MessageIconExclamation);
      return 0;
    }
    return OfferMidiFileChannels(path, track, 1, MainWindow);
  }
  return ImportMidiFile(path, track) > 0 ? 1 : 0;
}

// A sequence file loads into the track that takes notes under it.
int DropSequenceFile(const char* path, int track) {
  if (track >= SongHead.TrackCount || !IsNoteTrack(track)) {
    ShowAppMessage(MainWindow, "Sequence files can only be dragged onto existing sound tracks.", "Sequence Files",
                   MessageOk | MessageIconExclamation);
    return 0;
  }
  const int16_t t = static_cast<int16_t>(track);
  HoldTrackFromMixer(t);
  LoadSequenceFile(path, t, 1);
  ReleaseTrackToMixer(t);
  return 1;
}

}  // namespace

void DropFileOnGrid(void* drop, int track) {
  char path[1000];
  int x = 0, y = 0;
  if (!ReadDroppedFile(drop, path, sizeof path, &x, &y)) return;
  DropPathOnGrid(path, track, x, y);
}

int DropPathOnGrid(const char* path, int track, int x, int y) {
  if (!path || !path[0]) return 0;
  if (track < 0) {
    // The row under the drop point; below the last track, the row after the last used one.
    if (ControlAtPoint(x, y) == kBelowLastTrack) {
      UpdateLastUsedTrack();
      track = SongHead.HighestUsedTrack + 1;
    } else {
      track = TrackAtY(y, 0);
    }
    if (track < 0 || track >= MaxTrackCount) return 0;
  }
  if (HasExtension(path, "mid")) return DropMidiFile(path, track);
  if (HasExtension(path, "seq")) return DropSequenceFile(path, track);
  return 0;
}
