// The class procedures of the pattern editors ("QXPEDIT") and of the Pattern Toolbox
// ("QXPATTERNTOOLS"), registered at start-up.
#pragma once

#include <windows.h>

LRESULT CALLBACK PatternEditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK PatternToolboxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The window of an editor slot, null while it is free.
HWND PatternEditorWindow(int slot);
// The toolbox's fill list, null while the toolbox is closed.
HWND PatternToolboxList();
// The text and background colours of the editors' and the toolbox's lists (colour element 13):
// the answer to their WM_CTLCOLOR messages.
LRESULT PatternListColours(WPARAM dc);
// Tests read where a window's client area lies on the screen from the test folder's
// "layout.log": a line "what slot track track at x y".
void LogPatternWindowPlace(HWND window, const char* what, int slot, int track);
