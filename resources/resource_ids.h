// Resource identifiers shared by the .rc script and the code.
#pragma once

// Icons.
#define IDI_PROGRAM 3
#define IDI_PLAYLIST 237

// Bitmaps shown inside message texts ("{sc_about}", "{tc_about}").
#define IDB_SC_ABOUT 244
#define IDB_TC_ABOUT 245

// The message dialog: its text area and six buttons, all hidden until placed. The buttons end
// the dialog with their own ids, except OK, which ends it with 1.
#define IDD_MESSAGE_DIALOG 224
#define IDC_MESSAGE_TEXT 1167
#define IDC_MESSAGE_OK 1168
#define IDC_MESSAGE_CANCEL 2
#define IDC_MESSAGE_YES 6
#define IDC_MESSAGE_NO 7
#define IDC_MESSAGE_OK_TO_ALL 5
#define IDC_MESSAGE_NO_TO_ALL 0

// ---- The main menu, the window icons and the arrangement view's cursors --------------------
#define IDM_MAIN_MENU 2

// Window icons (images/make_window_icons.py draws them).
#define IDI_TRACK_WINDOW 4
#define IDI_MIXER 214
#define IDI_KEYBOARD 215
#define IDI_PATTERN_EDITOR 216
#define IDI_COLOUR_SCHEME_EDITOR 217
#define IDI_WAVE_EDITOR 218
#define IDI_RECORDING 219
#define IDI_CUTOFF_TRACK 220
#define IDI_PLUGIN 221
#define IDI_EFFECT_TRACK 238

// The arrangement view's track-details band: show (226) and hide (227) the details.
#define IDCUR_DETAILS_SHOW 226
#define IDCUR_DETAILS_HIDE 227
