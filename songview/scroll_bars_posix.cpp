// Natively there are no windows: the scroll bars are nothing.
#include "songview/scroll_bars.h"

// Callers get null here, the same value the shared handles start with, and the functions below
// ignore whatever handle they are passed.
WindowHandle CreateScrollBarControl(int, int, int, int, int, WindowHandle) { return nullptr; }
void SetScrollBarPos(WindowHandle, int, int) {}
void SetScrollBarRange(WindowHandle, int, int, int, int) {}
void MoveScrollBar(WindowHandle, int, int, int, int, int) {}
void ShowScrollBarControl(WindowHandle, int) {}
void CreateMainScrollBars() {}
void ShowHeaderList(WindowHandle, int, int) {}
bool HeaderListShown(WindowHandle) { return false; }
// -1 is the header's value for no chosen row.
int HeaderListChoice(WindowHandle) { return -1; }
void RegisterScrollBarClasses() {}
