// The note settings page of the mixer.
#pragma once

#include <cstdint>

extern int16_t NoteSettingsTrack;  // track shown, -1 none
extern int16_t SelectedNote;       // index of the selected note in that track's list

// A fader position turned into a note value: row 1 becomes a length in 1/1920 of a bar, other
// rows return the position.
int SliderToNoteLength(int track, int row, int position);
