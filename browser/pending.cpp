// Calls into the browser that is not built yet: each does the safe nothing.
#include "browser/autocue.h"

void StopAutoCue() {}

// ---- Song model neighbours ------------------------------------------------------------------

// ---- Application shell neighbours ---------------------------------------------------------
#include "browser/folder_list.h"
#include "browser/file_browser.h"

void LoadFolderList() {}
void SaveFolderList() {}
void AddFavouriteFolder(const char*) {}
int NewShellDialog = 0;
WindowHandle FileBrowserDialog = nullptr;
void HideFileBrowser(int) {}
void CloseBrowserPanes() {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "browser/autocue.h"

void AutoCueTick() {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "browser/file_browser.h"

int16_t BrowserDocked = 0;
void RestoreBrowserPaneSetting() {}
void OpenStartupBrowser() {}
void ClosePreviewToolbox() {}
bool PreviewToolboxPlaying() { return false; }
bool BrowserDragMove(int, int) { return false; }
void EndBrowserDrag(int, int) {}
void ReleaseBrowserFromTrack(int) {}
int16_t BrowserTargetTrack() { return -1; }
void ClearBrowserSelection() {}
void AutoCueStep() {}

// ---- Song file neighbours -------------------------------------------------------------------
#include "browser/file_dialog.h"

int GetFolderForKind(int, char* out, size_t outSize) {
  if (out && outSize) out[0] = 0;
  return 0;
}
void RememberFolderForKind(int, const char*) {}

// ---- Undo history neighbours ------------------------------------------------------------------
bool AutoCueHoldsTrack() { return false; }

// ---- Note preview neighbours ----------------------------------------------------------------
#include "browser/file_browser.h"
bool PreviewToolboxOpen() { return false; }
int PreviewToolboxLength() { return 0; }
int PreviewToolboxOctave() { return 3; }
void SelectBrowserSoundForTrack() {}
bool PreviewSoundsOnSelection() { return false; }
bool BrowserSelectionIsMidiFile() { return false; }
void PreviewBrowserMidiFile() {}

// ---- Song window neighbours ----------------------------------------------------------------------
#include "browser/file_browser.h"

bool BrowserSelectionHasMidiSound() { return false; }
