// The track menu's conversions of a track into another kind (choices 0 to 7).
#pragma once

#include <cstdint>

constexpr int TrackMenuConversionCount = 8;
constexpr int TrackMenuTextSize = 260;

// The track the track menu was opened on (set by the right click on its number), -1 none.
extern int16_t TrackMenuTrack;

// The menu text of a choice for a track into out (TrackMenuTextSize bytes): 1 when the menu
// offers the choice, -1 when it does not.
int TrackMenuCaption(int track, char* out, int choice);
// Carries a choice out (nothing for a negative track or a choice outside 0 to 7).
void ChangeTrackKind(int track, int choice);
