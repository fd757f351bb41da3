// Playback preparation as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

// Re-renders the coming bars of a track, or of the whole song, after an edit while playing.
void ReprepareTrackAhead(int16_t track);
void ReprepareAllAhead(int flag);

// The single-track audition: 0 none, 1 playing, 2 ending; and the auditioned track.
extern int16_t AuditionState;
extern int16_t AuditionTrack;
