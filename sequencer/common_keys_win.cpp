// The state of the modifier keys as the key message being handled saw it, the active window, and
// the pump that lets note keys and MIDI input through while a plug-in holds the interface thread
// in its idle request.
#include <windows.h>

#include "base/app_state.h"
#include "midi/midi_input.h"
#include "sequencer/common_keys.h"
#include "sequencer/note_recording.h"

namespace {

constexpr UINT MidiInputDataMessage = 963;  // MM_MIM_DATA
bool g_pumping = false;

}  // namespace

bool CommonKeyCtrlHeld() { return (GetKeyState(VK_CONTROL) & 0x8000) != 0; }
bool CommonKeyShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }
bool CommonKeyMainWindowActive() { return MainWindow && GetActiveWindow() == static_cast<HWND>(MainWindow); }

void PumpNoteInput() {
  if (g_pumping || InCommonKeyHandler) return;
  g_pumping = true;
  MSG m;
  if (MainWindow)
    while (PeekMessageA(&m, static_cast<HWND>(MainWindow), MidiInputDataMessage, MidiInputDataMessage, PM_REMOVE))
      HandleMidiInputMessage(static_cast<uint32_t>(m.wParam));
  // The oldest key message of any window: a note key is taken, the first other key stays queued.
  while (PeekMessageA(&m, nullptr, WM_KEYDOWN, WM_KEYUP, PM_NOREMOVE)) {
    if (m.message != WM_KEYDOWN && m.message != WM_KEYUP) break;
    if (!CommonKeyAction(static_cast<int>(m.wParam), m.message == WM_KEYDOWN, m.lParam, 1)) break;
    PeekMessageA(&m, m.hwnd, m.message, m.message, PM_REMOVE);
  }
  g_pumping = false;
}
