// Effect files: the built-in effect presets (".qx3") and the instrument effect files (".qx4"), read
// with every length checked, and the preset paths of effect tracks, built from names that come
// from song files and plug-ins and so are made safe before they become part of a path.
#pragma once

#include <cstddef>
#include <cstdint>

// A ".qx3" file: 300 bytes.
struct AudioEffectFile {
  int32_t EffectType;     // a code of the built-in effect kinds
  char Name[256];
  int32_t CurveMode;      // level-curve mode
  int32_t SecondMode;
  int32_t Level;
  int32_t StepResolution;
  int32_t Fade;
  int32_t Maximum;
  int32_t Minimum;
};
constexpr size_t AudioEffectFileSize = 300;

// A ".qx4" file: a 16-bit 300 and the instrument's name in 128 bytes.
struct MidiEffectFile {
  char Instrument[128];
};
constexpr size_t MidiEffectFileSize = 130;

enum EffectFileStatus : int {
  EffectFileOk = 0,
  EffectFileTooShort = 1,
  EffectFileBadHeader = 2,
  EffectFileUnknownEffect = 3,
  EffectFileBadName = 4,
  EffectFileUnreadable = 5,
};

// Parses file bytes; the output is written only when the result is EffectFileOk.
EffectFileStatus ParseAudioEffectFile(const uint8_t* data, size_t size, AudioEffectFile* out);
EffectFileStatus ParseMidiEffectFile(const uint8_t* data, size_t size, MidiEffectFile* out);
// The 300 bytes of a ".qx3" file.
void WriteAudioEffectFileImage(const AudioEffectFile& file, uint8_t image[AudioEffectFileSize]);
// Reads a file from disk; a missing or unreadable file gives EffectFileUnreadable.
EffectFileStatus ReadAudioEffectFile(const char* path, AudioEffectFile* out);
EffectFileStatus ReadMidiEffectFile(const char* path, MidiEffectFile* out);
// The message for a file that could not be used, e.g. "The effect file "x.qx3" is damaged (it is
// too short)."; out holds at least 512 bytes.
void FormatEffectFileError(const char* path, EffectFileStatus status, char* out, size_t size);

// A name made safe to stand as one component of a path: every \ / : * ? " < > | and control
// character becomes a space, ".." cannot remain, and an empty result becomes "_".
void MakeSafePathComponent(const char* name, char* out, size_t size);

// Builds the preset path of an effect track into its file name field (nothing for automation
// tracks). Every component that comes from a name is made safe; the path stays below the data
// folder and within the field (255 characters).
void GetEffectPresetPath(int16_t track);
