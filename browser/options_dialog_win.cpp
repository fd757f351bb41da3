// The Options dialog on Windows: the tab control and its six pages of controls, filled from the
// preferences; a combo box acts when its list closes up, a check box or a button when clicked;
// closing the dialog takes the values read at close. It is painted in the colour scheme's dialog
// element, its tab page too.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>

#include "app/main_window.h"
#include "app/menu_bar.h"
#include "app/menu_state.h"
#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/shell_services.h"
#include "browser/file_browser.h"
#include "browser/options_dialog.h"
#include "engine/device_config.h"
#include "midi/midi_input.h"
#include "mixer/mixer_windows.h"
#include "sequencer/track_windows.h"
#include "song/open_songs.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/element_dialog_win.h"
#include "ui/value_edit.h"

namespace {

// Everything here is driven by the OptionControls table. Opening fills each control from
// OptionValue. A user's change comes in through WM_COMMAND and OptionChanged to ApplyOptionNow,
// and the value it returns is put back into the control. Controls not marked now are only read in
// CloseOptionsDialog, which hands their state to SaveOptionValue while the window still exists.
// OptionsTab outlives the dialog and OptionsDialogWindow is set while it is open, so both are
// shared with code outside this procedure.
HWND OptionItem(HWND dialog, int id) { return GetDlgItem(dialog, id); }

// A combo without a selection reads as row 0, so callers get a usable entry instead of CB_ERR.
int OptionComboRow(HWND dialog, int id) {
  const LRESULT row = SendMessageA(OptionItem(dialog, id), CB_GETCURSEL, 0, 0);
  return row == CB_ERR ? 0 : static_cast<int>(row);
}

int OptionControlState(HWND dialog, const OptionControl& c) {
  if (c.kind == OptionCombo) return OptionComboRow(dialog, c.id);
  return IsDlgButtonChecked(dialog, c.id) == BST_CHECKED ? 1 : 0;
}

// Setting a state this way sends no CBN_CLOSEUP or BN_CLICKED, so it cannot lead back into
// OptionChanged. Push buttons have no state and are passed over.
void ShowOptionControlState(HWND dialog, const OptionControl& c, int value) {
  if (c.kind == OptionCombo)
    SendMessageA(OptionItem(dialog, c.id), CB_SETCURSEL, static_cast<WPARAM>(value), 0);
  else if (c.kind == OptionCheck)
    CheckDlgButton(dialog, c.id, value ? BST_CHECKED : BST_UNCHECKED);
}

void FillMidiInputDevices(HWND dialog) {
  HWND combo = OptionItem(dialog, IdMidiDevice);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("<None>"));
  // "<None>" holds row 0, so device i lands on row i + 1, which is the numbering
  // ChooseMidiInputDevice expects. The list stops at MaxMidiPorts even when more devices are
  // counted.
  for (int i = 0; i < AudioDevices.midiInCount && i < MaxMidiPorts; ++i)
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(AudioDevices.midiInNames[i]));
}

void ShowKeyboardNoteButtons(HWND dialog) {
  char text[64];
  CentreNoteButtonText(text, sizeof text);
  SetDlgItemTextA(dialog, IdCentreNote, text);
  StartNoteButtonText(text, sizeof text);
  SetDlgItemTextA(dialog, IdStartNote, text);
}

void ShowMetronomeSoundName(HWND dialog) {
  char text[320];
  MetronomeButtonText(text, sizeof text);
  SetDlgItemTextA(dialog, IdMetronomeSound, text);
}

void FillOptionCombos(HWND dialog) {
  for (int i = 0; i < OptionControlCount; ++i) {
    const OptionControl& c = OptionControls[i];
    if (c.kind == OptionCombo) {
      if (c.id == IdMidiDevice) {
        FillMidiInputDevices(dialog);
      } else {
        SendMessageA(OptionItem(dialog, c.id), CB_RESETCONTENT, 0, 0);
        for (int e = 0; e < c.entryCount; ++e)
          SendMessageA(OptionItem(dialog, c.id), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(c.entries[e]));
      }
    }
    // The value goes in after the rows, because a combo can only select a row that already exists.
    ShowOptionControlState(dialog, c, OptionValue(c.id));
  }
}

void ShowOptionsTab(HWND dialog) {
  for (int i = 0; i < OptionControlCount; ++i) {
    const OptionControl& c = OptionControls[i];
    const int show = OptionShown(c) ? SW_SHOW : SW_HIDE;
    ShowWindow(OptionItem(dialog, c.id), show);
    // The caption is found by number, for example 1140 + 2000 = 3140. A control without one gives
    // null and is passed over.
    if (HWND label = OptionItem(dialog, c.id + OptionLabelOffset)) ShowWindow(label, show);
  }
}

void SaveOptionDefaults(HWND dialog) {
  EndValueEdit();
  for (int i = 0; i < OptionControlCount; ++i) {
    const OptionControl& c = OptionControls[i];
    // Controls marked now were already applied when they changed. The mixer input is saved here
    // whatever its flag says.
    if (!c.now || c.id == IdMixerInput) SaveOptionValue(c.id, OptionControlState(dialog, c));
  }
}

// The controls must be read before EndDialog, and the shared handle is cleared first so that
// nobody uses a dialog that is ending.
void CloseOptionsDialog(HWND dialog) {
  SaveOptionDefaults(dialog);
  OptionsDialogWindow = nullptr;
  EndDialog(dialog, 1);
}

void OptionChanged(HWND dialog, const OptionControl& c) {
  if (c.id == IdMetronomeSound) {
    ChooseMetronomeSound();
    ShowMetronomeSoundName(dialog);
    return;
  }
  if (c.id == IdCentreNote || c.id == IdStartNote) {
    LearnCentreNote(c.id == IdCentreNote ? 1 : 2);
    ShowKeyboardNoteButtons(dialog);
    return;
  }
  if (!c.now) return;
  // The change can be refused: a box just ticked sends 1, and if 0 comes back the next line
  // unticks it again.
  const int shown = ApplyOptionNow(c.id, OptionControlState(dialog, c));
  ShowOptionControlState(dialog, c, shown);
  // Whether Start Note is visible depends on the mixer input, so the page is shown anew.
  if (c.id == IdMixerInput) ShowOptionsTab(dialog);
}

INT_PTR CALLBACK OptionsDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // The dialog is painted in the colour scheme: its background and tab page in the dialog
  // element, its captions and check boxes on it in the element's text colour.
  INT_PTR coloured = 0;
  if (ColourElementDialogMessage(dialog, message, wParam, lParam, DialogColourElement, &coloured)) return coloured;
  switch (message) {
    case WM_INITDIALOG: {
      HWND tabs = OptionItem(dialog, IdOptionsTabs);
      PaintTabsAsDialog(tabs);
      for (int i = 0; i < OptionsTabCount; ++i) {
        TCITEMA item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<char*>(OptionsTabNames[i]);
        SendMessageA(tabs, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
      }
      // A tab number outside 0 to 5 falls back to the first page before it is used for the
      // selection.
      if (OptionsTab < 0 || OptionsTab >= OptionsTabCount) OptionsTab = 0;
      SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(OptionsTab), 0);
      FillOptionCombos(dialog);
      ShowOptionsTab(dialog);
      ShowKeyboardNoteButtons(dialog);
      ShowMetronomeSoundName(dialog);
      // The handle is published last, when the controls are already filled.
      OptionsDialogWindow = dialog;
      return TRUE;
    }
    case WM_NOTIFY: {
      const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header && header->idFrom == IdOptionsTabs && header->code == TCN_SELCHANGE) {
        const LRESULT tab = SendMessageA(OptionItem(dialog, IdOptionsTabs), TCM_GETCURSEL, 0, 0);
        if (tab >= 0 && tab < OptionsTabCount) {
          OptionsTab = static_cast<int16_t>(tab);
          ShowOptionsTab(dialog);
        }
      }
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam), code = HIWORD(wParam);
      // Escape arrives as IDCANCEL and saves like any other way of closing; there is no path that
      // discards the values.
      if (id == IDCANCEL) {
        CloseOptionsDialog(dialog);
        return TRUE;
      }
      const OptionControl* c = FindOptionControl(id);
      if (!c) return TRUE;
      // Waiting for the list to close applies one final choice instead of each row passed on the
      // way. Closing it on the same row still runs OptionChanged with the unchanged value.
      if ((c->kind == OptionCombo && code == CBN_CLOSEUP) || (c->kind != OptionCombo && code == BN_CLICKED))
        OptionChanged(dialog, *c);
      return TRUE;
    }
    case WM_CLOSE:
      CloseOptionsDialog(dialog);
      return TRUE;
    // Releasing the right button on the title bar closes the dialog. The press is swallowed below,
    // so the default handling does not act on it.
    case WM_NCRBUTTONUP:
      CloseOptionsDialog(dialog);
      return TRUE;
    case WM_NCRBUTTONDOWN:
      return TRUE;
    case WM_HELP:
      ShowHelpTopic(static_cast<uint16_t>(OptionsHelpTopic(OptionsTab)), 0, false);
      return TRUE;
    case WM_DEVICECHANGE:
      CheckAudioDeviceChanges();
      return TRUE;
    default:
      return FALSE;
  }
}

HINSTANCE OptionsInstance() { return AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr); }

}  // namespace

void OpenOptionsDialog(WindowHandle owner) {
  CloseTrackWindows(-1);
  CloseAllMixerWindows();
  CloseBrowserPanes();
  DialogBoxParamA(OptionsInstance(), MAKEINTRESOURCEA(1236), static_cast<HWND>(owner ? owner : MainWindow),
                  OptionsDialogProc, 0);
  // Clears the handle again for the case that the dialog ended without passing through
  // CloseOptionsDialog.
  OptionsDialogWindow = nullptr;
}

WindowHandle CreateOptionsDialogForTest(WindowHandle owner) {
  return CreateDialogParamA(OptionsInstance(), MAKEINTRESOURCEA(1236), static_cast<HWND>(owner), OptionsDialogProc, 0);
}

namespace options_platform {

void RebuildMenuBar() {
  HMENU old = static_cast<HMENU>(MainMenuHandle);
  if (!MainWindow) return;
  MainMenuHandle = BuildMenuBar();
  // The old menu is destroyed only after MainMenuHandle has its replacement, and not when
  // BuildMenuBar returned the same handle, since that would destroy the menu in use.
  if (old && old != MainMenuHandle) DestroyMenu(old);
  BuildWindowMenu();
  UpdateMainMenu();
  RepaintMenuBar();
}

void RepaintMainWindow() {
  // This marks the whole window as needing paint; the drawing follows with its next WM_PAINT.
  // FALSE leaves the background unerased.
  if (MainWindow) InvalidateRect(static_cast<HWND>(MainWindow), nullptr, FALSE);
}

// The window is hidden, not destroyed, so its controls can still be read when it closes.
void HideDialog() {
  if (OptionsDialogWindow) ShowWindow(static_cast<HWND>(OptionsDialogWindow), SW_HIDE);
}

}  // namespace options_platform
