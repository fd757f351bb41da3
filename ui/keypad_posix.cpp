// The value keypad natively: a window handle stands for the window, so that the keys, the slider
// and the repeat can run as plain code.
#include <chrono>

#include "ui/keypad.h"
#include "ui/value_edit.h"

bool KeypadAltDownForTests = false;

void CreateKeypadWindow() { ValueEdit.keypadWindow = reinterpret_cast<WindowHandle>(1); }
void DestroyKeypadWindow() { ValueEdit.keypadWindow = nullptr; }
void SetKeypadWindowCaption(const char*) {}
void RepaintKeypad(int) {}
bool KeypadAltDown() { return KeypadAltDownForTests; }
uint32_t KeypadClock() {
  using namespace std::chrono;
  return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
