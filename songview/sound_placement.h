// Sound runs in a track's grid column, stop markers, room for new tracks and the tempo estimate.
#pragma once

#include <cstdint>

int PlaceSound(int bar, int track);
int PlaceSoundAndRedraw(void* hdc, int bar, int track);
int TrackSoundBars(int track);
int EnsureBarsForTrackSound(int track, int bar);
void RelayTrackSoundCells(int track);
void RelayTrackSoundCellsTo(int track, int length, int keepStarts);
void RelayTrackSoundCellsRounded(int track, int length, int oldLength);
void SetStopCell(int track, int bar);
void SetGridCellAndRedraw(int track, int bar, int16_t value);
int TrackHasGridCells(int track);

// 1 when n empty tracks can stand at position without losing a track; nothing changes. Callers
// that shift per-track state of their own before InsertEmptyTracks ask this first.
int HasRoomForEmptyTracks(int position, int n);
// Opens n empty tracks at position, moving the tracks below down; 0 when there is no room.
int InsertEmptyTracks(int position, int n);
int AllocGridClipboard(uint32_t bytes);

// Tempo (hundredths of a BPM) at which a sound of length measure L lasts a whole number of bars
// near product / 1000 (product = song tempo x L). L is the sample's length factor: tempo x L is
// the sound's length in thousandths of a bar, so a tempo T makes it last T x L / 1000 bars.
// barsOut gets that number of bars.
float EstimateTempoFromLength(float product, float length, int* barsOut);
// The tempo of a sound file: the one remembered or stored for it, else the estimate; barsOut gets
// its length in bars at that tempo (in hundredths of a bar for an estimate).
int EstimateFileTempo(const char* path, int* barsOut);
void EstimateTrackTempo(int track, int setTimestretch);
