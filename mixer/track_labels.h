// Short labels and display names of tracks, and the routing tests of effect tracks.
#pragma once

#include <cstddef>

constexpr size_t TrackLabelSize = 260;

// The short label of a track (mixer strips, track lists); buffer holds TrackLabelSize bytes.
void GetTrackStripLabel(int track, char* buffer);
// The name a track is shown by: its sound, section or audio output; bracketed puts a section's
// name in "[ ]".
void GetTrackDisplayName(int track, char* buffer, int bracketed);

bool HasEffectTrackRouting(int track);
bool IsEffectOfInstrumentTrack(int track);
bool IsUnroutedEffectTrack(int track);
