// The folder list, the default folders and files of an installation, and folder deletion.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Reads the folder list file at start-up.
void LoadFolderList();
// Writes the folder list file at exit.
void SaveFolderList();
// Creates the default folders and files: mode 0 before the menu bar, mode 2 after the MIDI instruments.
void CreateDefaultFiles(int mode);
// Deletes the program's leftover temporary folders.
void CleanTempFolders();
// Appends a folder to the favourite folders unless it is there already.
void AddFavouriteFolder(const char* path);
// Removes a folder with its contents, silently (modes 1 and 2).
void DeleteFolderTree(const char* path, int mode);
