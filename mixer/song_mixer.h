// The song mixer as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

extern int16_t SongMixerRecording;  // song-mixer recording is on
extern int16_t SongMixerView;       // the song mixer's view, 0 "All Tracks" .. 9 "CPU Monitor"

// A mixer window is open in a slot (0 the Track Mixer, 3 the Song Mixer).
bool IsMixerWindowOpen(int slot);
// Redraws the meters of an open mixer window from a mix buffer's level block at a meter point.
// Only the interface thread draws: a call from another thread does nothing.
void RefreshMixerMeters(int buffer, int point, int slot, int mode);

// The live bar insert offered while playing: inserts as many empty bars as are selected at the
// selection start, as one undoable step (the selection advance while playing uses it).
void InsertBarsAtSelection();

// ---- Edit menu neighbours ------------------------------------------------------------------------
// The live removal of the selected bars while playing.
void DeleteSelectedBars();
