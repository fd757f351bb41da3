// The note settings toolbox: a small tool window of class "QXNSTOOLS" owned by the note settings
// mixer window, which applies one action to one or all settings of the current item or of all
// items of the page's track.
#pragma once

#include <windows.h>

#include <cstdint>

extern HWND NoteSettingsToolbox;  // null while closed
extern int16_t ToolboxApplyPressed;

LRESULT CALLBACK NoteSettingsToolboxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Toggles the toolbox of the note settings window (slot 5).
void OpenNoteSettingsToolbox();
// Toggles the toolbox over an owner window.
void OpenNoteSettingsToolboxFor(HWND owner);
// Gives the focus back to the owner (or the main window), destroys the toolbox and repaints the
// note settings page.
void CloseNoteSettingsToolbox();
