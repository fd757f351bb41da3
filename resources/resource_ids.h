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

// ---- The Audio Settings dialog ------------------------------------------------------------
// One set of controls shared by every tab: each tab shows, moves and captions the ones it uses.
#define IDD_AUDIO_SETTINGS 1013
#define IDC_AUDIO_TABS 1080
#define IDC_AUDIO_ROW1 1122      // four rows of lists, 1122 .. 1125
#define IDC_AUDIO_UNDO 1126
#define IDC_AUDIO_LABEL1 1157    // their captions, 1157 .. 1160
#define IDC_AUDIO_UNDO_LABEL 1161
#define IDC_AUDIO_FREQ_LABEL 1311
#define IDC_AUDIO_FREQUENCY 1005
#define IDC_AUDIO_WIDTH 1007
#define IDC_AUDIO_VOLUME1 1025   // per slot, 1025 .. 1028
#define IDC_AUDIO_CHECK 1024
#define IDC_AUDIO_CHECK_LABEL 1092
#define IDC_AUDIO_RELOAD_PLUGINS 1271
#define IDC_AUDIO_WHOLE_BAR 1301
#define IDC_AUDIO_KEEP_PREVIEW 1303
#define IDC_AUDIO_FAST_MP3 1304
#define IDC_AUDIO_LATENCY 1163
#define IDC_AUDIO_TEST 1240
#define IDC_AUDIO_AUTO_SET 1241
#define IDC_AUDIO_DRIVERS 1069
