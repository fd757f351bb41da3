// The MultiSample Editor's docked browser comes back once the dialog that closed it has ended: a
// timer of the user-interface thread tries until no file dialog runs any more.
#include <windows.h>

#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "sequencer/multisample_editor.h"

namespace {

UINT_PTR g_browserTimer = 0;
int g_browserTries = 0;
constexpr UINT kBrowserRetryMs = 100;
constexpr int kBrowserTriesMax = 100;

void CALLBACK ReopenEditorBrowser(HWND, UINT, UINT_PTR, DWORD) {
  if (FileDialogRunning && ++g_browserTries < kBrowserTriesMax) return;
  KillTimer(nullptr, g_browserTimer);
  g_browserTimer = 0;
  if (!MultiSampleEditorIsOpen() || FileBrowserDialog || FileDialogRunning || !BrowserDialogCanRun()) return;
  BrowserDocked = 1;
  OpenStartupBrowser();
}

}  // namespace

void ScheduleMultiSampleBrowser() {
  g_browserTries = 0;
  if (!g_browserTimer) g_browserTimer = SetTimer(nullptr, 0, kBrowserRetryMs, ReopenEditorBrowser);
}
