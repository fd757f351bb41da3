// Natively there is no common dialog: a dialog that no test answers is cancelled.
#include "browser/file_dialog.h"

WindowHandle DialogWindow = nullptr;
WindowHandle TemplateWindow = nullptr;

int ShowCommonFileDialog(FileDialogPlan&, char*, size_t) { return 0; }
void SetMainWindowAcceptsDrops(bool) {}
void UpdateMainWindowNow() {}
