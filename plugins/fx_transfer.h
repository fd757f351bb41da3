// Importing and exporting VST program and bank files for a plug-in track, and saving the track's
// own preset: the plug-in menu's file commands.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/plugin_table.h"

// The kind of the plug-in preset dialog being prepared: 1 ".fxp", 2 ".fxb", anything else the
// host's own preset. The file dialogs read it for their filter and proposed name.
extern int16_t PresetDialogMode;

// Runs the open dialog for a track's plug-in and imports the chosen ".fxp" (kind 1) or ".fxb"
// (kind 2). 1 imported, 0 not (cancelled, refused or not a VST file).
int ImportFxpFxb(int16_t track, int kind);
// Runs the save dialog and writes the track's own preset (kind 0), ".fxp" (1) or ".fxb" (2).
// 1 written, 0 not.
int ExportFxpFxb(int16_t track, int kind);
// The same two without the dialogs, on a chosen path (the dialogs' callers and tests).
int ImportFxFileIntoTrack(int16_t track, const char* path);
int ExportTrackToFile(int16_t track, int kind, const char* path);

// The import's message: the text, a hint naming the plug-in of fxID when the table has one, the
// file's name as the title.
void ShowFxpError(const char* text, int32_t fxID, const char* fileName, bool namePlugin);

// "Save Paths": the folder last used for a plug-in (out holds size bytes, with its trailing
// separator), else the folder of its library.
void ReadSavePath(char* out, size_t size, const PluginInfo* plugin);
void WriteSavePath(const char* path, const PluginInfo* plugin);

