// The notes of an instrument track's bar for its plug-in: the track and the note tracks below it
// that play on the same plug-in, through the MIDI scheduler's note rules, into queue 0.
#include "song/song_model.h"
#include "song/track_events.h"
#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/step_timing.h"
#include "midi/midi_output.h"
#include "plugins/dx_host.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_tracks.h"
#include "songview/track_grouping.h"

namespace {

// Collects one bar of notes for a plug-in from the instrument track and the unbroken run of tracks
// below it. QueueInstrumentTrackNotes picks the audible tracks, and QueueTrackBarNotes looks at
// the bar before, the bar itself and the bar after, because notes can cross a bar line. Grid cells
// hold a number one above the block they refer to, so the 0 that CellAt also gives outside the
// song means an empty cell.
int16_t CellAt(int track, int row) {
  if (!BarGrid || row < 0 || row >= SongHead.BarCount) return 0;
  return GridRow(row)[track];
}

void QueueTrackBarNotes(int t, int songBar, int buffersPerBar) {
  const TrackRecord& tr = Track(t);
  const int S = StepsPerBar(t);
  if (S <= 0) return;
  const int32_t position = songBar * buffersPerBar;
  for (int barOffset = -1; barOffset <= 1; ++barOffset) {
    const int w = songBar + barOffset;
    if (w < 0) continue;
    int leadSteps = 0;
    const int lead = TrackLeadInBeforeBar(t, w, &leadSteps);
    const int tail = TrackTailIntoNextBar(t, w);
    // The following bar matters only if some of it can sound early: through a lead-in, a negative
    // timing offset or a marked note.
    if (barOffset == 1 && !lead && tr.TimingOffset >= 0 && !TrackBarHasMarkedNote(t, MapSongBar(songBar + 1)))
      continue;
    const int c = MapSongBar(w);
    if (c < 0) continue;
    const int D = lead ? lead - 1 : CellAt(t, c) - 1;
    if (D < 0) continue;
    if (tr.Steps >= 33) {
      if (D == 0) QueueTrackNote(0, t, position, 2, nullptr, barOffset);
      continue;
    }
    const NoteEvent* notes = BlocksOfTrack(t).Notes;
    if (!notes || tr.NoteCount <= 0) continue;
    // With S = 16 and D = 2 the range is steps 32 to 47, both included. Lead and tail count in
    // 32nds of a bar: a lead of 8 moves the start to 36, a tail of 8 moves the end to 43.
    const int from = S * D + leadSteps * S / 32;
    const int to = S * (D + 1) - tail * S / 32 - 1;
    int first = 0, stop = 0;
    FindNoteRange(t, from, to, &first, &stop);
    for (int i = first; i < stop && i < tr.NoteCount; ++i) QueueTrackNote(0, t, position, 2, &notes[i], barOffset);
  }
}

}  // namespace

void QueueInstrumentTrackNotes(int16_t track, int songBar, int part) {
  (void)part;  // the whole bar is queued; the render takes the part's frames of it
  if (!TrackTable || track < 0 || track >= SongHead.TrackCount) return;
  int buffers = BuffersPerBar();
  if (buffers < 1) buffers = 1;
  const bool dx = BeginDxSynthNotes(track, songBar);
  if (IsTrackAudibleInPlayback(track)) QueueTrackBarNotes(track, songBar, buffers);
  for (int t = track + 1; t < SongHead.TrackCount; ++t) {
    const int16_t t16 = static_cast<int16_t>(t);
    const bool automation = IsParameterAutomationTrack(t16) || IsControllerAutomationTrack(t16) ||
                            IsProgramAutomationTrack(t16) || IsAutomationKindThreeTrack(t16);
    // The first track of another sort ends the run, whereas automation and inaudible tracks are
    // merely passed over.
    if (!automation && !IsPluginInstrumentTrack(static_cast<int16_t>(t))) break;
    if (automation || !IsTrackAudibleInPlayback(static_cast<int16_t>(t))) continue;
    QueueTrackBarNotes(t, songBar, buffers);
  }
  if (dx) EndDxSynthNotes();
}
