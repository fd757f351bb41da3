// The tempo remembered per audio file ("tempo.ini") and the services that relate a track's sound
// length to its step grid.
#pragma once

// Remembers the tempo (hundredths of a BPM) of an audio file; CD tracks (".cda") are skipped.
void SaveFileTempo(const char* path, int tempo);
// The remembered tempo of an audio file, 0 when none.
int LoadFileTempo(const char* path);

// The track's sound length in thousandths of a bar at its tempo and pitch.
int TrackSoundLength(int track);
// A plain one-bar sample track takes as many bars as its sound lasts.
void SetTrackBarsFromSound(int track);
// The tempo at which the track's sound lasts value / 100 bars.
double TrackTempoRatio(int track, int value);
// Recomputes the length of every track that has a file.
void RefreshAllTrackSounds();
// 1 when a note lies off the track's step grid (or, with checkPitch, is not of pitch 36).
int TrackNotesOffGrid(int track, int checkPitch);
// Steps of a step-size level: 32, 16, 8, 4, 2, 1 on a 32-step bar; 24, 8, 4, 2, 1, 1 on 24.
int StepSizeForLevel(int track, int level);
