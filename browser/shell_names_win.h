// The shell's own names of folders, for the favourites list of the browser bar: "My Documents"
// and the shared documents folder under the names the shell gives them, network shares as the
// shell calls them.
#pragma once

#include <cstddef>

// The shell's display name of a folder (a network share: "share on server"); false when it has
// none.
bool GetFolderDisplayName(const char* path, char* out, size_t size);

// The favourites list's text of a favourite: a folder under the desktop relative to it, a folder
// under the data folder relative to the data folder's parent; otherwise a favourite in My
// Documents, the shared documents or a network share begins with the shell's name of that
// folder. The final separator is dropped when longer than three characters.
void FavouriteShellDisplayName(const char* favourite, const char* desktop, const char* dataFolder, char* out,
                               size_t size);
