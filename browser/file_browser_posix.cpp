// The native build has no file browser: its services answer as a browser that is not open.
#include "browser/file_browser.h"
#include "browser/file_browser_hook.h"

// Defines the browser's globals and gives its functions inert bodies, so callers need no platform
// checks of their own. Actions do nothing, track queries answer -1, yes-or-no queries answer
// false, and functions that fill a text buffer leave an empty string.
int16_t BrowserDocked = 0;
WindowHandle FileBrowserDialog = nullptr;
int NewShellDialog = 0;
int32_t BrowserShown = 0;
// PreviewSoundsOnSelection below returns false without reading this, so the 1 starts no preview
// here.
int16_t BrowserAutoPreview = 1;

void OpenStartupBrowser() {}
void ShowFileBrowser(int, int) {}
void HideFileBrowser(int) {}
void CloseBrowserPanes() {}
void ReleaseBrowserFromTrack(int) {}
int16_t BrowserTargetTrack() { return -1; }
int16_t BrowserOwningTrack() { return -1; }
void MoveBrowserTrack(int16_t, int16_t) {}
bool DockFloatingBrowser(int) { return false; }
void ClearBrowserSelection() {}
void GetBrowserFolder(char* out, size_t size) {
  if (out && size) out[0] = '\0';
}
// The 0 tells the caller no path came; the buffer is still ended.
int GetBrowserSelection(char* out, size_t size) {
  if (out && size) out[0] = '\0';
  return 0;
}
void SelectFileInList(const char*, int) {}
void ShowBrowserFolderFile(const char*, int) {}
void BrowserDialogEnded() {}
bool BrowserDialogCanRun() { return false; }
void PlaceDockedBrowser() {}
void SelectBrowserSoundForTrack() {}
bool PreviewSoundsOnSelection() { return false; }
bool BrowserSelectionIsMidiFile() { return false; }
void PreviewBrowserMidiFile() {}
bool BrowserSelectionHasMidiSound() { return false; }
bool BrowserDragMove(int, int) { return false; }
void EndBrowserDrag(int, int) {}
int GetBrowserButtonTip(char* text, int size) {
  // The size is signed here, so a negative one is refused as well as zero.
  if (text && size > 0) text[0] = '\0';
  return 0;
}
void ArmBrowserToolTip() {}
