// Calls into the browser that is not built yet: each does the safe nothing.
// ---- Song model neighbours ------------------------------------------------------------------

// ---- Application shell neighbours ---------------------------------------------------------
#include "browser/folder_list.h"
#include "browser/file_browser.h"


// ---- Song file neighbours -------------------------------------------------------------------
#include "browser/file_dialog.h"

