// The song mixer as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

extern int16_t SongMixerRecording;  // song-mixer recording is on
extern int16_t SongMixerView;       // the song mixer's view, 0 "All Tracks" .. 9 "CPU Monitor"

// Song-mixer recording ends (when playback stops, an undo is applied or the play range is
// prepared anew): the flag is cleared and the Song Mixer and the loop button are redrawn.
void EndSongMixerRecording();

// A mixer window is open in a slot (0 the Track Mixer, 3 the Song Mixer).
bool IsMixerWindowOpen(int slot);
// Redraws the meters of an open mixer window from a mix buffer's level block at a meter point.
// Only the interface thread draws: a call from another thread does nothing.
void RefreshMixerMeters(int buffer, int point, int slot, int mode);

// "&Insert Copy" of the bar header while playing: the selected bars are duplicated after
// themselves and everything from the selection's end moves right by its length, as one undoable
// step (the selection advance while playing uses it).
void InsertBarsAtSelection();

// ---- Edit menu neighbours ------------------------------------------------------------------------
// "&Delete" of the bar header while playing: the selected bars are removed for the tracks that
// pass the solo selection and everything after them moves left, as one undoable step.
void DeleteSelectedBars();
