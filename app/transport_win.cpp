// The transport's platform side: the state of the primary mouse button.
#include <windows.h>

#include "app/transport.h"

bool PrimaryMouseButtonDown() {
  const int key = GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON;
  return (GetAsyncKeyState(key) & 0x8000) != 0;
}
