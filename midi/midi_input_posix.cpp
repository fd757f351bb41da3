// Natively there is no prompt window, no active window and no message queue to wait on.
#include <chrono>
#include <thread>

#include "midi/midi_input.h"

bool PressCuePromptOk() { return false; }
WindowHandle ActiveTopWindow() { return nullptr; }
void WaitForInputMessages(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
