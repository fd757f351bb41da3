// Natively the monitor has no window: it never opens.
#include "midi/midi_monitor.h"

WindowHandle CreateMidiMonitorWindow(WindowHandle) { return nullptr; }
void DestroyMidiMonitorWindow(WindowHandle) {}
void AddMidiMonitorLine(WindowHandle, const char*, int) {}
