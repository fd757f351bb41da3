// The open and save dialogs as the rest of the sequencer sees them.
#pragma once

#include <cstdint>

#include "browser/file_dialog_kinds.h"

constexpr int ChosenFilePathSize = 4096;
// The path the last dialog chose.
extern char ChosenFilePath[ChosenFilePathSize];
// The folder and the names of a multiple selection: "folder\0name\0name\0\0", or one full
// path followed by two zeros.
constexpr int MultiSelectBufferSize = 32768;
extern char MultiSelectBuffer[MultiSelectBufferSize];

// Runs the open or save dialog of a kind; above 0 when a file was chosen.
int16_t RunFileDialog(int kind, int value, void* owner, int disableOthers);
// Appends "." and the extension unless the path already ends in it (path holds size bytes).
void AddExtensionIfMissing(char* path, const char* extension, int size);
// Remembers the folder of a path as the last folder of a dialog kind.
void RememberFolderForKind(int kind, const char* path);
// Copies or moves the song's samples to the folder chosen in the save dialog.
void CopyOrMoveSamples(int mode);
