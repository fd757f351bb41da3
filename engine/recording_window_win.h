// The recording window's class procedure and, for tests that click it as a user would, where its
// controls lie.
#pragma once

#include <windows.h>

LRESULT CALLBACK RecordingWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The centre of a control in client coordinates: kind 0 take name, 1 Record, 2 fresh-name box,
// 3 Song Sync, 4 AutoCue, 5 add-to-song, 6 volume, 7 ASIO monitor box, 8 ASIO input-effect button;
// row for the per-device kinds.
struct RecordingControlPoint {
  int x;
  int y;
};
RecordingControlPoint RecordingControlCentre(int kind, int row);
// The Rewind combo box and a row's input-mode combo box (HWNDs), null while closed.
void* RecordingRewindCombo();
void* RecordingModeCombo(int row);
// Paints the whole client area into a device context, as WM_PAINT does.
void PaintRecordingWindowInto(HDC dc);
// Where a row's meter of a side lies (client coordinates).
RECT RecordingMeterRect(int row, int side);
