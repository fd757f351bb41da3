// The export of the song to an audio or MIDI file and of single tracks to their own files.
// CopyToWavCommand and ExportAudioTracks are declared with the other song file commands.
#pragma once

#include <cstdint>

// The export dialog's option that keeps the export path out of the song's "LastCopyName" entry.
extern int16_t ExportForgetsPath;
