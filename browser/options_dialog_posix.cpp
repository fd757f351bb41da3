// Natively there is no dialog to show: the Options dialog's plain work runs without it, the menu
// bar and the main window have nothing to repaint.
#include "browser/options_dialog.h"

void OpenOptionsDialog(WindowHandle) { OptionsDialogWindow = nullptr; }
WindowHandle CreateOptionsDialogForTest(WindowHandle) { return nullptr; }

namespace options_platform {
void RebuildMenuBar() {}
void RepaintMainWindow() {}
void HideDialog() {}
}  // namespace options_platform
