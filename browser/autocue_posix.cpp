// The native build has no preview toolbox: it never opens, so the autocue never runs.
#include "browser/autocue.h"
#include "browser/file_browser.h"

void CancelAutoCueAudition() {}
void RedrawAutoCueCheck() {}
void OpenPreviewToolbox() {}
void ClosePreviewToolbox() {}
void AutoCueStep() {}
