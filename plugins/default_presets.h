// The default preset folders: one folder per plug-in below its group folder of the data folder,
// holding one preset file per program and one named after the plug-in, and the instrument's
// preset pack "orielsynth.dat" unpacked into its folder. Names from plug-ins and from the pack
// never choose a path outside those folders.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/plugin_table.h"

enum : int {
  PresetGroupDxEffects = 0,
  PresetGroupVstEffects = 1,
  PresetGroupVstInstruments = 2,
  PresetGroupDxInstruments = 3,
};

// The group folder of the data folder, with its trailing separator (out 260 bytes); false for
// an unknown group.
bool PresetGroupFolder(int group, char* out, size_t size);
// A plug-in's name as a folder name: cut to 130 characters, made file-safe, ".." taken out and
// dots and blanks at its edges dropped. False when nothing is left.
bool PresetFolderName(const char* effectName, char* out, size_t size);
// The plug-in's presets folder (no trailing separator) and its default file; false when the
// name leaves no folder.
bool PluginPresetPaths(int group, const char* effectName, char* folder, size_t folderSize, char* defaultFile,
                       size_t fileSize);
// True when folder is a direct child of group (both as given by the calls above).
bool IsDirectChildFolder(const char* group, const char* folder);

// The setup dialog's folder actions for one scan-list record (tab 0 DX effects, 1 VST
// instruments, 2 VST effects, 3 DX instruments; action 0 delete the default file, 1 offer to
// delete the folder, 2 offer to delete its contents).
void ManagePresetFolder(const PluginListRecord* record, int tab, int action);

// "orielsynth.dat": records to the end of the file, each a 256-byte name, an int32 size and that
// many bytes. A record's name must be terminated, relative, without ".." or ":"; its size must
// fit what is left. Checks the whole pack; true when it is sound (count records).
bool CheckInstrumentPresetPack(const uint8_t* bytes, size_t size, int* count);
// Unpacks the pack beside orielsynth.dll into "VST Instruments\oriel\" once.
void InstallInstrumentPresets();
