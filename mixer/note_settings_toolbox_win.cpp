// The note settings toolbox window: three drop-down lists (scope, setting, action) and an Apply
// button it draws itself; releasing Apply applies the action as one undoable step.
#include "mixer/note_settings_toolbox_win.h"

#include <cstdio>

#include "base/app_state.h"
#include "mixer/mixer_windows.h"
#include "mixer/note_settings.h"
#include "sequencer/note_window.h"
#include "song/song_file.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/fonts.h"
#include "ui/gdi_surface_win.h"

// Runs a popup that collects a scope, a setting and an action and hands them to
// ApplyNoteSettingsTool. Opening creates the window and its three lists and selects the choices
// held in the Toolbox variables, which outlive the window, so it reopens as it was left. List
// notifications copy the selections back, a press only marks the button, and the release applies.
// The window handle doubles as the open flag, so closing must go through CloseNoteSettingsToolbox,
// which clears it.
HWND NoteSettingsToolbox = nullptr;
int16_t ToolboxApplyPressed = 0;

namespace {

HWND g_toolboxOwner = nullptr;
HWND g_scopeList = nullptr, g_columnList = nullptr, g_actionList = nullptr;

constexpr int kScopeId = 101, kColumnId = 102, kActionId = 103;
// In client pixels; InApply holds its own slightly wider bounds, which must move along with these.
constexpr RECT kApplyButton = {136, 36, 176, 53};

const char* const kPageWords[3][2] = {
    {"All Notes", "Current Note"}, {"All Beats", "Current Beat"}, {"All Pitches", "Current Pitch"}};
const char* const kCaptions[3] = {" Note Settings Toolbox", " Beat Settings Toolbox",
                                  " Pitch Settings Toolbox"};

// Falls back to the notes page, so the result can index the word and caption tables.
int Page() { return NoteSettingsPage >= 0 && NoteSettingsPage <= 2 ? NoteSettingsPage : 0; }

HWND MakeList(HWND parent, int id, int x, int y, int width) {
  // For a drop-down list the height of 200 includes the opened list, not just the closed box. A
  // child window takes its id through the menu parameter.
  HWND list = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST,
                              x, y, width, 200, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              static_cast<HINSTANCE>(AppInstance), nullptr);
  SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetUiFont(UiFont::Small)), 0);
  return list;
}

// The order of adding is what gives the indices their meaning: "All Settings" is column 0 and each
// setting its row + 1, just as ApplyNoteSettingsTool expects. The selections can only be set once
// the strings are in.
void FillLists() {
  const int page = Page();
  for (const char* word : kPageWords[page]) SendMessageA(g_scopeList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(word));
  SendMessageA(g_columnList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("All Settings"));
  for (const char* name : NoteSettingNames) SendMessageA(g_columnList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  for (const char* name : ToolboxActionNames) SendMessageA(g_actionList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
  if (ToolboxColumn > NoteSettingRows + 1 || ToolboxColumn < 0) ToolboxColumn = 0;
  SendMessageA(g_scopeList, CB_SETCURSEL, ToolboxScope, 0);
  SendMessageA(g_columnList, CB_SETCURSEL, ToolboxColumn, 0);
  SendMessageA(g_actionList, CB_SETCURSEL, ToolboxAction, 0);
}

void TakeSelections() {
  const auto pick = [](HWND list, int16_t current) {
    const LRESULT i = SendMessageA(list, CB_GETCURSEL, 0, 0);
    // A list with nothing selected keeps the earlier choice instead of storing -1.
    return i == CB_ERR ? current : static_cast<int16_t>(i);
  };
  ToolboxScope = pick(g_scopeList, ToolboxScope);
  ToolboxColumn = pick(g_columnList, ToolboxColumn);
  ToolboxAction = pick(g_actionList, ToolboxAction);
}

void PaintToolbox(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  {
    // The inner block ends the surface's life before EndPaint gives the device context back.
    GdiSurface s(dc);
    s.FillRect(UiRect{0, 0, client.right, client.bottom}, GetBackgroundColour(13));
    DrawRaisedBevel(s, 0, 0, client.right, client.bottom, 9);
    const UiRect button{kApplyButton.left, kApplyButton.top, kApplyButton.right, kApplyButton.bottom};
    s.FillRect(button, GetButtonBackgroundColour(9));
    DrawButtonEdge(s, button, ToolboxApplyPressed);
    UiRect label = button;
    if (ToolboxApplyPressed) {
      label.left += 1;
      label.top += 1;
    }
    s.Text("Apply", label, TextCentre | TextVCentre | TextSingleLine, UiFont::Small, GetButtonTextColour(9));
  }
  EndPaint(window, &ps);
}

bool InApply(LPARAM lParam) {
  // The coordinates are signed: with the mouse captured, a position left of or above the window is
  // negative.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  return x >= 135 && x <= 177 && y >= 35 && y <= 54;
}

void PressApply(HWND window, int16_t pressed) {
  ToolboxApplyPressed = pressed;
  InvalidateRect(window, &kApplyButton, FALSE);
}

// The pressed flag alone decides, not where the pointer is, so a press that slides off the button
// still applies on release. The flag is cleared first, and the lists are read once more so that
// the action matches what they show.
void ReleaseApply(HWND window) {
  if (!ToolboxApplyPressed) return;
  PressApply(window, 0);
  TakeSelections();
  ApplyNoteSettingsTool(NoteSettingsTrack, ToolboxScope, ToolboxColumn, ToolboxAction);
  MarkSongModified();
}

}  // namespace

void OpenNoteSettingsToolbox() { OpenNoteSettingsToolboxFor(static_cast<HWND>(MixerWindowHandle(5))); }

void OpenNoteSettingsToolboxFor(HWND owner) {
  // A second call while the window is open closes it, which makes the button that opens it a
  // toggle.
  if (NoteSettingsToolbox) {
    CloseNoteSettingsToolbox();
    return;
  }
  if (!owner) return;
  g_toolboxOwner = owner;
  const DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  const DWORD exStyle = WS_EX_TOOLWINDOW;
  // This is the wanted client area; AdjustWindowRectEx grows it by the border and caption, and
  // only the differences of its edges are used below.
  RECT frame = {0, 0, 186, GetSystemMetrics(SM_CYSMCAPTION) + 62};
  AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  RECT ownerRect;
  GetWindowRect(owner, &ownerRect);
  NoteSettingsToolbox = CreateWindowExA(exStyle, "QXNSTOOLS", kCaptions[Page()], style, ownerRect.left + 50,
                                        ownerRect.top + 50, frame.right - frame.left, frame.bottom - frame.top,
                                        owner, nullptr, static_cast<HINSTANCE>(AppInstance), nullptr);
  // On failure the handle stays null, so the next call tries to open again.
  if (!NoteSettingsToolbox) return;
  g_scopeList = MakeList(NoteSettingsToolbox, kScopeId, 4, 4, 84);
  g_columnList = MakeList(NoteSettingsToolbox, kColumnId, 94, 4, 84);
  g_actionList = MakeList(NoteSettingsToolbox, kActionId, 4, 34, 122);
  FillLists();
}

void CloseNoteSettingsToolbox() {
  HWND toolbox = NoteSettingsToolbox;
  if (!toolbox) return;
  // Activation moves to the owner before the window goes, else Windows would choose the next
  // active window itself.
  if (GetForegroundWindow() == toolbox || GetActiveWindow() == toolbox)
    SetActiveWindow(g_toolboxOwner ? g_toolboxOwner : static_cast<HWND>(MainWindow));
  // The handles are cleared before DestroyWindow, so a close call arriving during destruction
  // finds null and returns.
  NoteSettingsToolbox = nullptr;
  g_scopeList = g_columnList = g_actionList = nullptr;
  ToolboxApplyPressed = 0;
  DestroyWindow(toolbox);
  if (NoteSettingsTrack >= 0) RefreshMixerTrack(NoteSettingsTrack);
}

LRESULT CALLBACK NoteSettingsToolboxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintToolbox(window);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased because PaintToolbox fills the whole client area, which
      // avoids flicker.
      return 1;
    case WM_LBUTTONDOWN:
      // The capture brings the button-up here even when the pointer has left the window; without
      // it Apply could stay pressed.
      SetCapture(window);
      if (InApply(lParam)) PressApply(window, 1);
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == window) ReleaseCapture();
      ReleaseApply(window);
      return 0;
    // The right press on the caption is swallowed and its release closes the window, so no system
    // menu opens.
    case WM_NCRBUTTONDOWN:
      return 0;
    case WM_NCRBUTTONUP:
      CloseNoteSettingsToolbox();
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        CloseNoteSettingsToolbox();
        return 0;
      }
      // Return works the button like the mouse: key down shows it pressed and key up applies, so
      // auto-repeat does not apply repeatedly.
      if (wParam == VK_RETURN) {
        PressApply(window, 1);
        return 0;
      }
      break;
    case WM_KEYUP:
      if (wParam == VK_RETURN) {
        ReleaseApply(window);
        return 0;
      }
      break;
    case WM_COMMAND:
      if (HIWORD(wParam) == CBN_SELCHANGE || HIWORD(wParam) == CBN_CLOSEUP) {
        TakeSelections();
        // A closed list would keep the keyboard focus, and Escape and Return would then not reach
        // this procedure.
        if (HIWORD(wParam) == CBN_CLOSEUP) SetFocus(window);
        return 0;
      }
      break;
    // The default handling would destroy the window directly and leave the stored handles pointing
    // at nothing.
    case WM_CLOSE:
      CloseNoteSettingsToolbox();
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}
