// The folder list in memory (favourite folders and the last folder of each folder kind), the
// layout of "folderlist.dat", and the browser's folder navigation worked out without a window:
// the favourites button, the display form of a favourite, and the folder or drive that "Left"
// and "Right" go to. folder_navigation_win.cpp drives the browser bar with them.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int FolderPathSize = 256;
constexpr int FolderKindCount = 16;

// The favourite folders (FavouriteCount entries, each ending in a separator) and the last folder
// of each folder kind (16 entries, ending in a separator or empty); null until loaded.
extern char (*FavouriteFolders)[FolderPathSize];
extern int32_t FavouriteCount;
extern char (*LastFolders)[FolderPathSize];
extern int16_t FolderListLoaded;

// "folderlist.dat": the magic text with its NUL, the version, the data folder it was written
// under, N, N favourites and the 16 last folders.
constexpr char FolderListMagic[12] = {'f', 'o', 'l', 'd', 'e', 'r', 's', '.', 'd', 'a', 't', '\0'};
constexpr uint16_t FolderListVersion = 501;
constexpr int FolderListHeaderSize = 12 + 2 + FolderPathSize + 4;  // 274, where the favourites begin

// The settings file's "Paths" keys of the folder kinds, in folder-kind order (lists of version
// 500 and older kept their last folders there).
extern const char* const FolderKindKeys[FolderKindCount];

// The favourites button: with no favourite selected (selected < 0) the folder becomes the first
// favourite (a separator added when it is longer than three characters); otherwise the selected
// favourite is removed. An empty folder changes nothing. True when the list changed.
bool ToggleFavourite(const char* folder, int selected);
// Removes favourite index (the ones after it move up).
void RemoveFavourite(int index);
// The favourite equal to folder (ignoring case), or -1.
int FindFavourite(const char* folder);

// The combo box's text of a favourite: a folder under desktop relative to it, a folder under the
// data folder relative to the data folder's parent, the final separator dropped when longer than
// three characters. desktop may be empty.
void FavouriteDisplayName(const char* favourite, const char* desktop, const char* dataFolder,
                          char* out, size_t size);
// Shortens a display path in place to a pixel width: ".." (after the drive for a text with one)
// replaces leading characters up to the next separator, again while it is too wide and still
// holds a separator after its first character. widthOf measures a text.
using TextWidthFn = int (*)(void* context, const char* text);
void ShortenPathForWidth(char* text, size_t size, int width, TextWidthFn widthOf, void* context);

// "Right" (next) or "Left" among the names of a parent's subfolders: the smallest name greater
// than current (ignoring case), or the smallest of all when none is; "Left" the greatest smaller
// one, or the greatest of all. -1 without names.
int ChooseNeighbourName(const char* const* names, int count, const char* current, bool next);
// "Right" or "Left" among the drives C: to Z: whose bit is set in drives (bit 0 = A): the next
// or previous existing letter after current (0 = A), wrapping around; -1 when none exists.
int ChooseNeighbourDrive(uint32_t drives, int current, bool next);
// True for "X:\" (and "X:/"); natively "/" too.
bool IsDriveRoot(const char* path);
// The folder part of path with its final separator, or "" when it has none.
void FolderPartOf(const char* path, char* out, size_t size);
// Replaces a leading prefix (ignoring case) of path by with, in place; false when path does not
// begin with prefix or the result does not fit.
bool ReplaceFolderPrefix(char* path, size_t size, const char* prefix, const char* with);

// The subfolders of parent that the neighbour buttons step through: hidden and system folders,
// names beginning with "." and, in the program folder, "vstplugins" left out. Names are
// appended to out (at most max, each FolderPathSize bytes); returns the count.
int ListNeighbourFolders(const char* parent, char (*out)[FolderPathSize], int max);
// The neighbouring folder of a folder (ending in a separator or not): its full path with a final
// separator in out; false when it has none other than itself, for the desktop folder, or without
// a parent.
bool NeighbourFolderOf(const char* folder, bool next, const char* desktop, char* out, size_t size);

// Platform services of the folder list.
// True when path (without a final separator) names an existing folder.
bool FolderExistsAt(const char* path);
// Makes the data folder the process's current folder (natively nothing).
void SetCurrentFolderTo(const char* path);
