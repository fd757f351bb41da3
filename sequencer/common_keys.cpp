// The key handler that every tool window calls for its key-down and key-up messages before its own
// keys. The function keys F2 to F12 run the song window's remote transport commands, on the way
// down and on the way up, so that a key works as a click on its button does. The note keys of the
// computer keyboard, the mixer's key map and the transport keys of recording come with the note
// input and the mixers; until then every other key is left to the window.
#include "sequencer/common_keys.h"

#include "sequencer/note_window.h"
#include "songview/button_commands.h"
#include "ui/value_edit.h"

namespace {

constexpr int KeyF2 = 0x71, KeyF12 = 0x7B;
constexpr intptr_t KeyWasDown = intptr_t(1) << 30;

int CommonKeyAction(int key, int down, intptr_t keyData) {
  if (CommonKeyCtrlHeld() || ValueEdit.active) return 0;
  // A held key's repeats are the window's.
  if (down && (keyData & KeyWasDown)) return 0;
  if (key >= KeyF2 && key <= KeyF12 && !CommonKeyShiftHeld()) {
    RemoteTransportCommand(key - 111, down, 0);
    return 1;
  }
  return 0;
}

}  // namespace

int HandleCommonKeyDown(WindowHandle, int key, int down, intptr_t keyData) {
  return CommonKeyAction(key, down, down ? keyData : 0);
}
