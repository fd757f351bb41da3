// The keyboard state a grid press reads.
#include <windows.h>

#include "songview/pointer_input.h"

bool AltKeyHeld() {
  if (AltKeyOverride >= 0) return AltKeyOverride != 0;
  return (GetKeyState(VK_MENU) & 0x8000) != 0;
}
