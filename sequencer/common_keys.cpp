// The key handler that every tool window calls for its key-down and key-up messages before its own
// keys. The mixer's strip keys come first; then the function keys F2 to F12 run the song window's
// remote transport commands (on the way down and up, so that a key works as a click on its button
// does), the arrows, Insert and Delete step the song or the recording, and the two rows of letters
// and digits play notes in the layout of the Options dialog. Whatever it does not take is the
// window's.
#include "sequencer/common_keys.h"

#include "base/preferences.h"
#include "midi/midi_input.h"
#include "mixer/mixer_control.h"
#include "mixer/mixer_strips.h"
#include "mixer/mixer_windows.h"
#include "mixer/song_mixer.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "songview/button_commands.h"
#include "ui/value_edit.h"

const uint8_t PcKeyboardLayouts[4][PcKeyPositions] = {
    {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', 0xDB, 0xDD, '1', '2', '3', '4', '5', '6', '7', '8', '9', '0',
     0xBD, 0xBB, 0xDE},
    {'Q', 0, 'W', 0, 'E', 'R', 0, 'T', 0, 'Y', 0, 'U', '1', 0, '2', 0, '3', '4', 0, '5', 0, '6', 0, '7', '8'},
    {'Q', 0, 'W', 'E', 0, 'R', 0, 'T', 'Y', 0, 'U', 0, '1', 0, '2', '3', 0, '4', 0, '5', '6', 0, '7', 0, '8'},
    {'Q', 0, 0, 'W', 0, 'E', 'R', 'T', 0, 0, 'Y', 'U', '1', 0, 0, '2', 0, '3', '4', '5', 0, 0, '6', '7', '8'},
};
int16_t PcKeyboardLayoutInUse = 1;
int16_t KeyOctaveShift[PcKeyPositions] = {};
int16_t InCommonKeyHandler = 0;

namespace {

constexpr int KeyF2 = 0x71, KeyF12 = 0x7B;
constexpr int KeyBackspace = 0x08, KeyLeft = 0x25, KeyRight = 0x27, KeyInsert = 0x2D, KeyDelete = 0x2E;
constexpr intptr_t KeyWasDown = intptr_t(1) << 30;
constexpr int PcKeySource = 2;
PcNoteSink g_noteSink = nullptr;

bool SongMixerActive() { return IsMixerWindowOpen(SongMixerSlot) && ActiveMixerSlot() == SongMixerSlot; }

void Transport(int code, int down, int option) { RemoteTransportCommand(code, down, option); }

// The transport keys of the song mixer, the bar selection and the recordings; 1 when taken.
int TransportKey(int key, int down) {
  const bool recording = NoteRecordingActive != 0;
  const bool keyboardRecording = KeyboardRecordingMode() >= 0;
  if ((key == KeyRight || key == KeyLeft) &&
      (SongMixerActive() ||
       (CommonKeyMainWindowActive() && SelectionFirstBar >= 0 && !recording && !keyboardRecording))) {
    Transport(key == KeyRight ? 8 : 7, down, 1);
    return 1;
  }
  if (key == KeyInsert && IsMixerWindowOpen(SongMixerSlot) && CountSelectedBars() > 0 &&
      (ActiveMixerSlot() == SongMixerSlot || CommonKeyMainWindowActive())) {
    Transport(5, down, 0);
    return 1;
  }
  const int keyboardSub = KeyboardRecordingMode() == 1 ? KeyboardRecordSubMode() : -1;
  if (key == KeyRight && ((recording && NoteRecordingMode == 2) || keyboardSub == 2)) {
    Transport(9, down, 0);
    return 1;
  }
  if (key == KeyDelete && (recording || KeyboardRecordingMode() == 1)) {
    Transport(8, down, 0);
    return 1;
  }
  if (key == KeyInsert && ((recording && NoteRecordingMode == 0) || keyboardSub == 0)) {
    Transport(9, down, 0);
    return 1;
  }
  return 0;
}

}  // namespace

void SetPcNoteSink(PcNoteSink sink) { g_noteSink = sink; }

int PcKeyPosition(int key, int layout) {
  if (layout < 0) {
    layout = PCKeyboardSetting;
    // The step entry and the MultiSample Editor take the chromatic keys.
    if (!PcKeyboardLayoutInUse || (NoteRecordingActive && NoteRecordingMode == 2)) layout = 0;
  }
  if (layout < 0 || layout > 3) layout = 0;
  if (key <= 0 || key > 255) return -1;
  for (int i = 0; i < PcKeyPositions; ++i)
    if (PcKeyboardLayouts[layout][i] == key) return i;
  if (layout == 0 && key == KeyBackspace) return PcKeyPositions - 1;
  return -1;
}

int CommonKeyAction(int key, int down, intptr_t keyData, int fromPump) {
  if (CommonKeyCtrlHeld() || ValueEdit.active) return 0;
  if (!fromPump && HandleMixerStripKey(key, down != 0, true, keyData)) return 1;
  // A held key's repeats are the window's; the pump swallows them.
  if (down && (keyData & KeyWasDown)) return fromPump ? 1 : 0;
  if (!fromPump) {
    if (key >= KeyF2 && key <= KeyF12 && !CommonKeyShiftHeld()) {
      Transport(key - 111, down, 0);
      return 1;
    }
    if (TransportKey(key, down)) return 1;
  }
  const int position = PcKeyPosition(key, -1);
  if (position < 0) return 0;
  if (down) {
    KeyOctaveShift[position] = 0;
    if (CommonKeyShiftHeld()) KeyOctaveShift[position] = static_cast<int16_t>(position < 12 ? -12 : 12);
  }
  const int note = 36 + position + KeyOctaveShift[position];
  if (g_noteSink) g_noteSink(note, down);
  else DispatchNoteInput(note, down, -1, PcKeySource);
  return 1;
}

int HandleCommonKeyDown(WindowHandle, int key, int down, intptr_t keyData) {
  InCommonKeyHandler = 1;
  const int used = CommonKeyAction(key, down, down ? keyData : 0, 0);
  InCommonKeyHandler = 0;
  return used;
}
