// Track Tools: small files (".qx8") that start an outside program on a track's sound file or on
// their own, the section and cutoff-sequence tool files, and the default folders and files of a
// fresh installation. Besides them, the section pair that frames an imported group of tracks and
// a track's plug-in state written out as a preset file.
#pragma once

#include <cstddef>
#include <cstdint>

// The Track Tool file layout (".qx8", 264 bytes, little-endian).
constexpr int TrackToolFileSize = 264;
constexpr int TrackToolProgramSize = 256;
struct TrackToolRecord {
  int32_t kind;        // 3 written; 1 always runs on top
  uint16_t waveEditor; // made with "Wave Editor" ticked
  uint16_t onTop;
  char program[TrackToolProgramSize];  // terminated
};
// Takes apart the bytes of a Track Tool file; false unless they hold a whole record.
bool ParseTrackToolFile(const uint8_t* bytes, size_t size, TrackToolRecord* out);
// The record's bytes.
void MakeTrackToolFile(const TrackToolRecord& tool, uint8_t out[TrackToolFileSize]);

// The options of the "New Track Tool" dialog (shown and changed by its hook) are
// `TrackToolAlwaysOnTop` and `TrackToolWaveEditor` (browser/dialog_options.h).

// Runs a Track Tool: its program with the sound file (null: alone) as its one argument, after
// playback stopped and every sample stream closed. Only an existing ".exe" runs; a tool from
// outside the data folder's "Track Tools" asks once per run of the program. 1 when it started.
int RunTrackToolFile(const char* toolPath, const char* soundFile);

// Creates a Track Tool file for a program (with ask: chosen in "New Track Tool"; without: the
// program in ChosenFilePath), named file-safe after the program.
void CreateTrackToolFile(int ask);

// A built-in effect kind (its index in the kind table) with the settings its default file gets.
struct AudioEffectFile;
void DefaultAudioEffectFile(int kindIndex, AudioEffectFile* out);

// Turns two tracks into the opening and closing section tracks around a group named after a file.
void MakeSectionTrackPair(const char* name, int first, int last);

// Writes the preset file of a track's plug-in into folder under the track's file name, unless it
// exists; 1 when written.
int SavePluginTrackPreset(int track, const char* folder);

// ---- Platform -----------------------------------------------------------------------------------
// The media player's path from the machine's registered application paths; false when none.
bool ReadMediaPlayerPath(char* out, size_t size);
// The friendly name the shell caches for a program's file name; false when none.
bool ReadProgramFriendlyName(const char* exeName, char* out, size_t size);
