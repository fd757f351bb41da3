// The browser's pane settings that outlive its dialog: the general-use preview mode copied back
// at start-up and the floating browser's last place.
#include "browser/browser_pane.h"

#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "songview/button_commands.h"

BrowserPanePosition BrowserFloatingPosition{-1, -1};

void RestoreBrowserPaneSetting() { BrowserListMode = GeneralBrowserListMode; }

bool KeepsFloatingPosition(bool docked, int owningTrack, int dialogMode) {
  return !docked && owningTrack >= 0 && dialogMode != FileDialogModeSoundPreview;
}

namespace {
int16_t ClampToField(long v) { return static_cast<int16_t>(v < -32768 ? -32768 : v > 32767 ? 32767 : v); }
}  // namespace

void StoreBrowserFloatingPosition(long left, long top) {
  BrowserFloatingPosition = BrowserPanePosition{ClampToField(left), ClampToField(top)};
}
