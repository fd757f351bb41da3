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
