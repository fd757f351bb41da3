// The main timer's platform side: the multimedia clock, the timer procedure and window captions.
#include <windows.h>

#include <mmsystem.h>

#include "app/main_timer.h"
#include "app/main_window_win.h"

uint32_t PlatformTimerNow() {
  static_assert(sizeof(DWORD) == sizeof(uint32_t), "32-bit clock");
  return timeGetTime();
}

void CALLBACK MainTimerProc(HWND, UINT, UINT_PTR, DWORD) { TimerTick(); }

void ReadWindowCaption(WindowHandle window, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  GetWindowTextA(static_cast<HWND>(window), out, static_cast<int>(size));
}

void WriteWindowCaption(WindowHandle window, const char* text) {
  SetWindowTextA(static_cast<HWND>(window), text);
}
