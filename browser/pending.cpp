// Calls into the browser that is not built yet: each does the safe nothing.
#include "browser/autocue.h"

void StopAutoCue() {}

#include "browser/playlist.h"
// ---- Song model neighbours ------------------------------------------------------------------
void RefillPlaylist(int) {}
bool IsPlaylistWindowOpen() { return false; }

// ---- Application shell neighbours ---------------------------------------------------------
#include "browser/folder_list.h"
#include "browser/file_browser.h"

void CreateDefaultFiles(int) {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "browser/autocue.h"

void AutoCueTick() {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "browser/file_browser.h"
#include "browser/playlist.h"
#include "browser/options_dialog.h"

void RestoreBrowserPaneSetting() {}
void ClosePreviewToolbox() {}
bool PreviewToolboxPlaying() { return false; }
void AutoCueStep() {}
void CreateTrackToolFile(int) {}
void OpenPreviewToolbox() {}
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

// ---- Undo history neighbours ------------------------------------------------------------------
bool AutoCueHoldsTrack() { return false; }

// ---- Note preview neighbours ----------------------------------------------------------------
#include "browser/file_browser.h"
bool PreviewToolboxOpen() { return false; }
int PreviewToolboxLength() { return 0; }
int PreviewToolboxOctave() { return 3; }

// ---- Song window neighbours ----------------------------------------------------------------------
#include "browser/file_browser.h"

