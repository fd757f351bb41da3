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
// Deletes the program's leftover temporary files and folders: every entry whose name begins
// "vor" in the program's own temporary folder ("Corvina" in the system's temporary folder).
void CleanTempFolders();
// Appends a folder to the favourite folders unless it is there already.
void AddFavouriteFolder(const char* path);
// Removes a folder with its contents, without error messages. A folder that does not exist is
// left absent. Mode 0 asks nothing and shows no progress, mode 1 asks nothing, mode 2 lets the
// system ask before it deletes.
void DeleteFolderTree(const char* path, int mode);
