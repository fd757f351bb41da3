// Sample files as the rest of the sequencer sees them.
#pragma once

#include <cstdint>

struct TrackRecord;

// Opens a track's sample file, stores its format and length in the record and gives a tempo
// found in the file; the length measure, 0 or less when the file cannot be read.
float ProbeTrackSample(TrackRecord* record, int16_t track, int reload, int* tempoOut);
// The tempo stored in a song or mix file's header, 0 none.
int ReadMixFileHeader(const char* path);

// Closes every track's sample stream.
void CloseAllSampleStreams();

// ---- Song file neighbours -------------------------------------------------------------------
// Set while the loader probes every track: the sample opener then treats opens as probes.
extern int16_t SampleProbeRunning;
// Set when the user answered No to All in the missing-file search; nobody is asked again.
extern int16_t LocateDeclined;
// Finds a multisample set's file (the path, 256 bytes, may be rewritten): 1 found, 0 not found
// or declined, -1 the user cancelled.
int LocateMultisampleFile(char* path, int16_t track);

// ---- Multisample set neighbours -------------------------------------------------------------
// Set while the song list is switched or restored: missing files are neither reported nor asked
// for.
extern int16_t SongSwitchQuiet;
// Opens a set member's sample file once through a stream of its own and closes it again, with
// the automatic search allowed and errors worded for the multisample set of `track`. The path
// (256 bytes) is rewritten to the file opened. 1 opened, else 0.
int CheckSampleFileOpens(char* path, int16_t track);
