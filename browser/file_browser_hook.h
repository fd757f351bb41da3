// The file browser's share of the file dialogs' hook: the hook hands the browser the messages of
// its own dialog (modes 1 and 4). Window handles and message records pass as opaque pointers.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// WM_INITDIALOG of the browser's dialog (hook: the template window).
void BrowserHookInit(WindowHandle hook);
// A CDN_ notification (note: the OFNOTIFY record); true when the browser refuses a CDN_FILEOK,
// which keeps the dialog open.
bool BrowserHookNotify(WindowHandle hook, const void* note);
// WM_COMMAND of the template window's controls (the bar's buttons and favourites combo).
void BrowserHookCommand(WindowHandle hook, int id, int code);
// WM_DRAWITEM of the bar's owner-drawn buttons; true when drawn.
bool BrowserHookDrawItem(WindowHandle hook, const void* drawItem);
// WM_CTLCOLOR* and WM_ERASEBKGND of the template window: a brush, or 0 to leave it to the dialog.
intptr_t BrowserHookColour(WindowHandle hook, unsigned message, uintptr_t dc);

// Posted to the bar once the browser's dialog is made: the song window takes the keys back from
// the dialog's first focus.
constexpr unsigned BrowserFocusBackMessage = 0x8000 + 55;  // WM_APP + 55
void BrowserHookFocusBack();

// The docked browser follows the main window's layout.
void PlaceDockedBrowser();
// The browser's dialog is shown (its dialog runs).
extern int32_t BrowserShown;
// The selection is previewed by itself (the "Mouse Preview" option is not "Off").
extern int16_t BrowserAutoPreview;
