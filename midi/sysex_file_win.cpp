// The Windows side of SysEx Receive: the progress dialog's second button, and the long-data
// messages still waiting when the device was stopped.
#include <windows.h>

#include "midi/midi_input.h"
#include "midi/midi_input_device.h"
#include "midi/sysex_file.h"
#include "samples/progress_dialog.h"

void ShowSysExSaveButton(bool enabled) {
  HWND dialog = static_cast<HWND>(ProgressDialogState.Dialog);
  HWND button = dialog ? GetDlgItem(dialog, ProgressSaveButtonId) : nullptr;
  if (!button) return;
  ShowWindow(button, SW_SHOW);
  EnableWindow(button, enabled ? TRUE : FALSE);
}

void DrainMidiInLongData() {
  MSG msg;
  HWND main = static_cast<HWND>(MainWindow);
  while (PeekMessageA(&msg, main, MidiInLongDataMessage, MidiInLongDataMessage, PM_REMOVE)) OnMidiInLongData(1);
}
