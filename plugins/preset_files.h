// The host's own preset files: ".qxs" (VST instruments) and ".qx5" (VST effects) hold a plug-in's
// whole stored state with its library path, counts and program names; ".qx6" and ".qxx" hold a
// DirectX plug-in's saved stream. Presets are read into tracks, written from a track's programs,
// and listed per folder for preset automation tracks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/app_state.h"

// ---- The preset file layout (little-endian, no header) -------------------------------------------
constexpr int PresetPathFieldSize = 252;  // the library path, NUL-terminated
constexpr int PresetHeaderSize = 268;     // path, numPrograms, current program, numParams, chunk size
constexpr int PresetProgramNameSize = 40;
// A preset file larger than this is not read (no plug-in's state comes near it).
constexpr uint32_t PresetFileMaxBytes = 256u * 1024u * 1024u;

// A preset file taken apart. The value block is the floats (numPrograms x numParams, program
// after program, -1.0 unset) followed by the chunk, exactly a track's stored plug-in state.
struct PresetFileContents {
  char libraryPath[PresetPathFieldSize];
  int32_t currentProgram;  // not negative
  int32_t numPrograms;     // at least 1 (a stored 0 reads as one program without names)
  int32_t numParams;
  int32_t chunkSize;
  bool hasNames;
  uint8_t* values;         // heap 0, valuesSize bytes; null when the file holds none
  uint32_t valuesSize;
  char* names;             // heap 0, numPrograms x 40 bytes, each terminated; null without names
};

// Checks and takes apart the bytes of a preset file (outside input: every count and size is
// checked against the bytes there are). With withValues the value block and the names are copied
// out (heap 0); without, only the path, the counts and the current program. False for a damaged
// file, with nothing allocated.
bool ParsePluginPreset(const uint8_t* bytes, size_t size, bool withValues, PresetFileContents* out);
// Frees the blocks of a parsed preset.
void FreePresetFileContents(PresetFileContents* contents);

// A whole file of at most maxBytes in a heap-0 block (size set); null when it cannot be read or
// is larger.
uint8_t* ReadPresetFileBytes(const char* path, uint32_t maxBytes, uint32_t* size);

// Reads a preset file and finds its plug-in: the index in the plug-in table, -1 when the file
// cannot be read, is damaged, or names no available plug-in (then nothing is kept). contents may
// be null (only the plug-in is wanted); withValues as for ParsePluginPreset.
int ReadPluginPresetFile(const char* path, PresetFileContents* contents, bool withValues);
// The first VST plug-in of the table whose library has the file name of libraryPath (compared
// without case, folders ignored) and exists where the table says; -1 none.
int FindPresetPlugin(const char* libraryPath);
// 1 when the preset's plug-in is available; else tells the user (unless a song is loading) and 0.
int ShowPresetPluginMissing(const char* path);

// Writes one preset file; false when it cannot be created or written.
bool WritePluginPresetFile(const char* path, const char* libraryPath, int32_t numPrograms, int32_t currentProgram,
                           int32_t numParams, int32_t chunkSize, const void* values, uint32_t valuesSize,
                           const void* names, uint32_t namesSize);

// Puts a preset into a track: its plug-in, program, stored state and program names. False when
// the file cannot be used (the track is left as it was). The caller has the instance created or
// reconciled, which applies the state.
bool LoadPresetIntoTrack(int16_t track, const char* path);
// Gives a preset automation track the stored state of the named preset in its plug-in track's
// folder. False when it does not apply (the track is left as it was).
bool LoadPresetForAutomationTrack(int16_t automationTrack, const char* name);
// Writes every named program of the track's plug-in as a preset file of its own into a folder
// the user picks. 1 written, 0 cancelled or not possible.
int ExportProgramsAsPresets(int16_t track);
// The shell's folder picker for the presets folder; folder (260 bytes) is the start and the
// answer (with a trailing separator). 1 chosen, 0 cancelled.
int ChoosePresetsFolder(WindowHandle owner, char* folder);
// Tests answer the folder picker: the hook gets the folder shown and writes the choice.
using PresetsFolderHook = int (*)(const char* shown, char* chosen, int size);
void SetPresetsFolderHook(PresetsFolderHook hook);
PresetsFolderHook GetPresetsFolderHook();

// Replaces the characters a file name cannot hold (Part of the preset folders' naming): with
// pathFlag the first three characters (a drive prefix) are kept and separators stay.
void MakeFileSafeName(char* name, int pathFlag);

// ---- The preset list of a folder (the preset automation track's menu) ----------------------------
constexpr int PresetListCapacity = 1000;
constexpr int PresetListNameSize = 128;
extern char (*PresetFileNames)[PresetListNameSize];
extern int16_t PresetFileCount;
// Lists "*.qxs" (instrument tracks) or "*.qx5" (effect tracks) in the folder of the track's file.
void BuildPresetFileList(int16_t track);
// The index of the automation track's preset in the list, -1 none.
int FindPresetFileIndex(int16_t automationTrack);
void FreePresetFileList();

// ---- DirectX presets (".qx6" effects, ".qxx" instruments) ----------------------------------------
constexpr int DxPresetNameSize = 128;
struct DxPresetContents {
  char effectName[DxPresetNameSize];
  uint8_t* state;  // heap 0, stateSize bytes (the plug-in's saved stream)
  uint32_t stateSize;
};
// Checks and takes apart a DirectX preset; false for a damaged one, nothing allocated.
bool ParseDxPreset(const uint8_t* bytes, size_t size, DxPresetContents* out);
bool ReadDxPresetFile(const char* path, DxPresetContents* out);
void FreeDxPresetContents(DxPresetContents* contents);
bool WriteDxPresetFile(const char* path, const char* effectName, const void* state, uint32_t stateSize);

