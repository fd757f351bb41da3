// What the file dialogs' lists show, worked out without a window: the data folder's own folders
// that no list shows, the browser's label of a file, the folder whose Track Tools show their
// programs' icons, and the shell's names for the heads of a favourite's path.
#pragma once

#include <cstddef>

// A folder of the installation that no file list shows: "VstPlugins" in the data folder,
// "Bitmaps" (but in the control-bitmap dialog, mode 98) and "Controls" in its "Colour Schemes".
// folder is the listed folder (a final separator or not), name the item's name in it.
bool IsHiddenSpecialFolder(const char* folder, const char* name, const char* dataFolder, int mode);

// The browser's label of a file: its name without a known extension; with showAudioExtensions
// wav, mp3 and mid files keep theirs.
void BrowserListLabel(const char* fileName, bool showAudioExtensions, char* out, size_t size);

// The listed folder is the data folder's "Track Tools": its ".qx8" items show their programs'
// icons.
bool IsTrackToolsFolder(const char* folder, const char* dataFolder);

// Two folders are the same ignoring case, the separator kind and a final separator.
bool SameFolderPath(const char* a, const char* b);

// A folder the shell shows under a name of its own ("My Documents" for the documents folder).
struct ShellFolderName {
  const char* path;  // the folder's path (a final separator or not)
  const char* name;  // what the shell calls it
};
// The display form of a path that lies in (or is) one of the named folders: the head replaced by
// the shell's name ("My Documents\Songs"); false, out untouched, when none is its head.
bool ShellHeadDisplayName(const char* path, const ShellFolderName* names, int count, char* out, size_t size);
// The share of a network path ("\\server\share" of "\\server\share\folder\"), without its final
// separator; false for other paths.
bool NetworkShareOf(const char* path, char* out, size_t size);

// The program a Track Tool file names; false when the file is no whole Track Tool.
bool TrackToolProgramOf(const char* toolPath, char* out, size_t size);
