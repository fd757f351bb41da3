// The hover tooltip's platform side for the native build: no window, the clock of the process.
#include <chrono>

#include "app/menu_bar.h"
#include "ui/tooltip.h"

uint32_t ToolTipClock() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void DestroyToolTipPopup(WindowHandle) {}

void ClearToolTipMenuHotItem() { MenuBarHotItem = -1; }

// Natively the popup is only marked shown, so that the text and its timing can be checked.
void ShowToolTipPopup(WindowHandle) { ToolTip.popup = reinterpret_cast<WindowHandle>(1); }

void CheckToolTipHover() {}
