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
// Version 1 tools always come to the front; the others by their flag.
int TrackToolBringsToFront(const TrackToolRecord& tool);
// Tools of versions 1 and 2 always show in the wave editor; later ones by their flag.
bool TrackToolShownInWaveEditor(const TrackToolRecord& tool);

// ---- The wave editor's tools ---------------------------------------------------------------------
// The tools of the data folder's "Track Tools" that show in the wave editor's strip, in the order
// the folder lists them: only tools whose program exists and has an icon, at most 32 and as many
// as the strip holds.
constexpr int MaxTrackTools = 32;
struct TrackToolEntry {
  void* icon;          // a small bitmap of the program's first icon
  char program[TrackToolProgramSize];
  char name[256];      // the tool file's name without folder and extension
  int16_t onTop;
};
extern TrackToolEntry TrackToolTable[MaxTrackTools];
int TrackToolCount();
// The number of icons the strip holds at a wave editor width.
int TrackToolsThatFit(int editorWidth);
// Fills the table for the open wave editor; the count.
int LoadTrackTools();
void FreeTrackToolIcons();
// After a tool was added: loads the table again while the wave editor is open.
void ReloadTrackToolIcons();
void GetTrackToolName(int n, char* out, int size);
// The icon under the mouse (-1 none) drawn with a frame.
void HighlightTrackTool(int n);
// Runs tool n on the wave editor's track; 1 when it started.
int RunTrackTool(int n);
// Draws tool n's icon with its top-left at (x, y).
class DrawSurface;
void DrawTrackToolIcon(DrawSurface& s, int n, int x, int y, bool highlighted);
// Platform: the program's first icon as a 16 x 16 bitmap over the strip's colour; null when it has
// none. Natively tests may put an icon maker in place.
void* MakeTrackToolIcon(const char* program);
void FreeTrackToolIcon(void* icon);
using TrackToolIconFn = void* (*)(const char* program);
void SetTrackToolIconMaker(TrackToolIconFn maker);

// The options of the "New Track Tool" dialog (shown and changed by its hook) are
// `TrackToolAlwaysOnTop` and `TrackToolWaveEditor` (browser/dialog_options.h).

// Runs a Track Tool: its program with the sound file (null: alone) as its one argument, after
// playback stopped and every sample stream closed. Only an existing ".exe" runs; a tool from
// outside the data folder's "Track Tools" asks once per run of the program. 1 when it started.
int RunTrackToolFile(const char* toolPath, const char* soundFile);

// Creates a Track Tool file for a program (with ask: chosen in "New Track Tool"; without: the
// program in ChosenFilePath), named file-safe after the program.
void CreateTrackToolFile(int ask);
// The program of the last Track Tool the user made through "New Track Tool" ("" none yet). (The
// dialog itself opens in the folder its last program was chosen from, the folder list's kind 13.)
extern char LastTrackToolProgram[TrackToolProgramSize];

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
