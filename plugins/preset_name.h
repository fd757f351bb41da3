// The names the preset save dialogs propose for a plug-in track.
#pragma once

#include <cstddef>
#include <cstdint>

// The file name the preset save dialogs propose for a track (without folder and extension, at
// most size - 1 characters): the plug-in's current program name (not for a bank; for the own
// preset not when it is the program name of the last save), else the track's preset file name
// without a " (nn)" ending; made safe for the file system, and numbered " (01)" to " (98)" when
// folder holds that name with the dialog's extension already. Empty when none can be made.
void BuildPresetFileName(char* out, size_t size, int16_t track, const char* folder);
// The save dialog's proposal for the track: BuildPresetFileName against the folder of kind 15
// (else the VST plug-in folder) for program and bank files, the folder of the track's preset
// file for the own preset.
void ProposePresetSaveName(int16_t track, char* out, size_t size);
