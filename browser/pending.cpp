// Calls into the browser that is not built yet: each does the safe nothing.
#include "browser/playlist.h"
// ---- Song model neighbours ------------------------------------------------------------------
void RefillPlaylist(int) {}
bool IsPlaylistWindowOpen() { return false; }

// ---- Application shell neighbours ---------------------------------------------------------
#include "browser/folder_list.h"
#include "browser/file_browser.h"

void CreateDefaultFiles(int) {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "browser/file_browser.h"
#include "browser/playlist.h"
#include "browser/options_dialog.h"

void RestoreBrowserPaneSetting() {}
void CreateTrackToolFile(int) {}
int LoadFileOntoTrack(const char*, int, int) { return 0; }
int16_t PlaylistPlayAll = 0;
void* PlaylistWindowHandle = nullptr;
void OpenPlaylistWindow() {}
void ClosePlaylistWindow() {}
void AdvancePlaylist() {}
void CloseAllPlaylistSongs() {}
void RepaintPlaylistWindow() {}
void OpenOptionsDialog(WindowHandle) {}

// ---- Song file neighbours -------------------------------------------------------------------
#include "browser/file_dialog.h"

void CopyOrMoveSamples(int) {}
