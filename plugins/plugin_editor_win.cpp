// Plug-in editor windows on Windows: the frame "QXPLUGIN" with its strip of combos (mode,
// program, an instrument's output) and the child "QXPLUGINCHILD" that the plug-in's editor opens
// in. The frame is made once per instance at load, hidden and shown as the editor closes and
// opens, and destroyed at unload.
#include "plugins/plugin_editor.h"
#include "plugins/plugin_editor_win.h"
#include "plugins/dx_host.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/exception_guard.h"
#include "song/song_model.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_tracks.h"
#include "plugins/vst_loader.h"
#include "sequencer/note_window.h"
#include "app/edit_menu.h"
#include "app/menu_bar.h"
#include "app/note_preview.h"
#include "app/shortcuts.h"
#include "ui/palette.h"
#include "base/shell_services.h"
#include "browser/file_drop.h"
#include "midi/midi_input.h"
#include "songview/song_view.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"

namespace {

// Builds one frame per instance, hidden at first, and ties it to its PluginInstance through the
// window's user data, so that the message handler can find the instance again. Strip choices go
// from the combos through WM_COMMAND to MapEditorStripCommand, and the command it returns goes on
// to HandlePluginMenuCommand for the owner track. Presses in the plug-in's view, key strokes,
// focus changes and dropped files also arrive at the frame and are handed on from there. The
// instance's handles, colour and mode are the shared state: the title update, the rename box and
// the painting all read them. The frame must be destroyed while its instance still exists, because
// its last messages use it.
constexpr int kModeId = 1;
constexpr int kProgramId = 2;
constexpr int kOutputId = 3;
constexpr int kNameEditId = 4;
// 24 + 2 = 26: the y of the plug-in's view in the frame's client area, and so also the line that
// separates strip presses from view presses.
constexpr int kChildTop = EditorStripHeight + 2;
// The strip's menu button, and the frame whose button the pointer holds.
constexpr int kMenuButtonLeft = 6, kMenuButtonTop = 6, kMenuButtonRight = 22, kMenuButtonBottom = 22;
HWND g_pressedMenuFrame = nullptr;
// The window kind the shortcut handler is told for a plug-in editor.
constexpr int kPluginWindowKind = 5;

// Null until the creating function has stored the pointer. The messages sent during
// CreateWindowExA arrive before that, so the handler tests the instance before using it.
PluginInstance* FrameInstance(HWND frame) {
  return reinterpret_cast<PluginInstance*>(GetWindowLongPtrA(frame, GWLP_USERDATA));
}

HWND Hwnd(void* p) { return static_cast<HWND>(p); }

// The high bit of GetAsyncKeyState says that the key is down at this moment; the low bit is about
// earlier presses and is left out.
bool ButtonDown(int key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

// The plug-in window's colour (element 6), its brush kept while the colour stays.
HBRUSH StripBrush() {
  // One brush is shared by the frames that have no colour of their own. It stays owned here, so
  // callers must not delete it, and must ask again on each use because a palette change replaces
  // it.
  static HBRUSH brush = nullptr;
  static ColourValue made = 0xFFFFFFFFu;
  const ColourValue wanted = ElementBrushColour(6, ElementBrush::Edit);
  if (!brush || made != wanted) {
    if (brush) DeleteObject(brush);
    brush = CreateSolidBrush(static_cast<COLORREF>(wanted));
    made = wanted;
  }
  return brush;
}

// The editor's own colour, taken once from its view's corner when it shows: the strip is then
// painted in it.
void SampleEditorColour(HWND frame, PluginInstance* in) {
  // A Colour of -1 means not sampled yet. An editor that is closed or hidden has nothing useful on
  // screen to read, so the sampling waits for a later paint.
  if (in->Colour != -1 || !in->EditorOpen || !in->EditorChild || !IsWindowVisible(frame)) return;
  HWND child = Hwnd(in->EditorChild);
  HDC dc = GetDC(child);
  const COLORREF c = dc ? GetPixel(dc, 3, 3) : CLR_INVALID;
  if (dc) ReleaseDC(child, dc);
  // No pixel could be read, for instance because the corner is clipped. Colour stays -1 and the
  // next paint tries again.
  if (c == CLR_INVALID) return;
  in->Colour = static_cast<int32_t>(c & 0xFFFFFF);
  if (in->SwatchBrush) DeleteObject(static_cast<HBRUSH>(in->SwatchBrush));
  in->SwatchBrush = CreateSolidBrush(c & 0xFFFFFF);
  // The whole frame is painted again in the new colour. This is called from WM_PAINT but does not
  // repeat endlessly, since Colour is no longer -1 at the next paint.
  InvalidateRect(frame, nullptr, TRUE);
}

void RepaintMenuButton(HWND frame) {
  const RECT button{kMenuButtonLeft, kMenuButtonTop, kMenuButtonRight, kMenuButtonBottom};
  // Nothing is erased, as WM_PAINT fills the background itself. UpdateWindow then paints at once,
  // so that the button's new look is on screen before a menu opens.
  InvalidateRect(frame, &button, FALSE);
  UpdateWindow(frame);
}

// The program-name box: Enter takes the edited name (its character is swallowed, so that the box
// does not beep); the box's own handling does the rest and is put back when the box goes.
constexpr const char* kNameEditProcProp = "QxNameEditProc";

LRESULT CALLBACK NameEditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam) {
  // The box's former procedure is read before anything else, so that WM_NCDESTROY can still be
  // passed to it after the property has been removed.
  const WNDPROC own = reinterpret_cast<WNDPROC>(GetPropA(edit, kNameEditProcProp));
  if (message == WM_KEYDOWN && wParam == VK_RETURN) {
    RenameProgramFromEditor();
    return 0;
  }
  if (message == WM_CHAR && wParam == '\r') return 0;
  if (message == WM_NCDESTROY && own) {
    SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(own));
    RemovePropA(edit, kNameEditProcProp);
  }
  return own ? CallWindowProcA(own, edit, message, wParam, lParam) : DefWindowProcA(edit, message, wParam, lParam);
}

LRESULT HandleFrameMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  PluginInstance* in = FrameInstance(window);
  switch (message) {
    case WM_COMMAND:
      if (in && HIWORD(wParam) == CBN_CLOSEUP) {
        const int id = LOWORD(wParam);
        // Maps the window ids to the control numbers of MapEditorStripCommand: mode 1 to 0, output
        // 3 to 1, program 2 to 2. Any other control becomes -1.
        const int control = id == kModeId ? 0 : id == kOutputId ? 1 : id == kProgramId ? 2 : -1;
        const int selection = static_cast<int>(SendMessageA(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0));
        // The combo gives up the focus to the frame, so that the keys typed next reach the frame's
        // key handling instead of changing the combo's selection.
        SetFocus(window);
        const int command = MapEditorStripCommand(in, control, selection);
        if (command) HandlePluginMenuCommand(command, in->OwnerTrack, 1, window);
        return 0;
      }
      break;
    case WM_CLOSE:
      if (in) ClosePluginEditors(in->OwnerTrack);
      // The message is not passed on: DefWindowProcA would destroy the window, but the frame has
      // to outlive a close to be shown again.
      return 0;
    case WM_NCRBUTTONUP:
      if (in && wParam == HTCAPTION) {
        ClosePluginEditors(in->OwnerTrack);
        return 0;
      }
      break;
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      // A press on the title bar ends what the pointer was doing elsewhere; the left button goes on
      // to move the frame, the right one is swallowed (its release closes the editor).
      if (wParam == HTCAPTION) {
        CloseToolTip();
        CloseTrackPopups(-1);
        EndValueEdit();
        StopPreview();
        if (message == WM_NCRBUTTONDOWN) return 0;
      }
      break;
    case WM_ACTIVATE:
      if (in && LOWORD(wParam) != WA_INACTIVE && in->EditorOpen) {
        ActiveEditorTrack = in->OwnerTrack;
      } else if (in && LOWORD(wParam) == WA_INACTIVE) {
        // On deactivation lParam is the window that becomes active, or null when it belongs to
        // another thread. A window whose parent or owner is this frame, such as a dialog of the
        // plug-in, counts as still being in the editor, so the active track is kept.
        HWND to = reinterpret_cast<HWND>(lParam);
        if (!to || GetParent(to) != window) {
          PluginAutomation(2);
          ActiveEditorTrack = -1;
        }
      }
      break;
    case WM_PARENTNOTIFY: {
      // A press inside the plug-in's view (the notification of a child's making or ending is not
      // one) begins a gesture; the strip's combos lie above the view.
      const UINT what = LOWORD(wParam);
      // The position in lParam is in the frame's client coordinates and signed, hence the cast to
      // short. A press at y = 25 belongs to the strip, one at y = 26 to the view.
      if (in && (what == WM_LBUTTONDOWN || what == WM_RBUTTONDOWN || what == WM_MBUTTONDOWN) &&
          static_cast<short>(HIWORD(lParam)) >= kChildTop)
        BeginEditorGesture(in);
      break;
    }
    case WM_KEYDOWN:
      // F1 opens no help over a plug-in's own editor. Note keys and the transport keys play as in
      // every window of the program; then the shortcuts of a plug-in window.
      if (wParam == VK_F1) return 0;
      if (HandleCommonKeyDown(window, static_cast<int>(wParam), 1, lParam)) return 0;
      if (in && in->OwnerTrack >= 0)
        HandleShortcutKey(static_cast<int>(wParam), 0, window, kPluginWindowKind, lParam, 0);
      return 0;
    case WM_KEYUP:
      if (HandleCommonKeyDown(window, static_cast<int>(wParam), 0, lParam)) return 0;
      break;
    case WM_SETFOCUS:
      if (in && !in->EditorOpen) {
        // A hidden editor takes no keys: they go back where they came from.
        HWND from = reinterpret_cast<HWND>(wParam);
        if (from && IsWindow(from)) SetFocus(from);
        return 0;
      }
      EndValueEdit();
      CheckInputTargetWindow(window);
      return 0;
    case WM_KILLFOCUS:
      RenameProgramFromEditor();
      CheckInputTargetWindow(window);
      return 0;
    case WM_SETCURSOR:
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
      ClearToolbarHighlight(-1);
      ClearHoverHighlight(-1);
      CloseToolTip();
      break;
    case WM_HELP:
      ShowHelpTopic(187, 0, false);
      return TRUE;
    case WM_DROPFILES: {
      // A file dropped on the editor: onto its track, as the plug-in window's drop target.
      HDROP drop = reinterpret_cast<HDROP>(wParam);
      if (in && in->OwnerTrack >= 0) DispatchFileDrop(drop, in->OwnerTrack, DropOnPluginWindow);
      // The drop handle's memory is released here whether or not the file was taken, so
      // DispatchFileDrop must not be followed by another use of it.
      DragFinish(drop);
      return 0;
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORDLG: {
      // The strip's controls in the editor's own colour, else in the plug-in window's.
      HDC dc = reinterpret_cast<HDC>(wParam);
      // Text colour, background colour and returned brush are set together, as the control draws
      // its text with the first two and fills the rest with the brush. Windows does not delete the
      // brush, which stays with the instance or with StripBrush.
      SetTextColor(dc, static_cast<COLORREF>(PluginTextColour(in)));
      if (in && in->SwatchBrush) {
        SetBkColor(dc, static_cast<COLORREF>(in->Colour));
        return reinterpret_cast<LRESULT>(in->SwatchBrush);
      }
      SetBkColor(dc, static_cast<COLORREF>(ElementBrushColour(6, ElementBrush::Edit)));
      return reinterpret_cast<LRESULT>(StripBrush());
    }
    case WM_DESTROY:
      // The instance outlives its window, so the handle is cleared as well as deleted; a later
      // test of SwatchBrush would otherwise find a dead brush.
      if (in && in->SwatchBrush) {
        DeleteObject(static_cast<HBRUSH>(in->SwatchBrush));
        in->SwatchBrush = nullptr;
      }
      break;
    case WM_ERASEBKGND:
      // Claims that the background is erased. WM_PAINT fills the whole invalid area anyway, and
      // erasing it first would make the strip flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      // Sampling comes before the fill, so that the first paint that finds a colour already uses
      // it.
      if (in) SampleEditorColour(window, in);
      FillRect(dc, &ps.rcPaint, in && in->SwatchBrush ? static_cast<HBRUSH>(in->SwatchBrush) : StripBrush());
      if (in) PaintPluginColourSwatch(dc, in);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: {
      CloseToolTip();
      // A press on the frame ends a rename that is under way, taking the name, before anything
      // else reacts to it.
      RenameProgramFromEditor();
      // With a popup menu open, the press only closes that menu and does not reach the button
      // below.
      if (ClosePopupMenu()) return 0;
      CloseTrackPopups(-1);
      if (!in || !EndValueEdit()) return 0;
      // With the capture held, the release comes to this window even when the pointer has left it,
      // and the pressed state is cleared.
      SetCapture(window);
      if (HitPluginMenuButton(window, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)), in))
        RepaintMenuButton(window);
      return 0;
    }
    case WM_LBUTTONUP: {
      if (GetCapture() == window) ReleaseCapture();
      // The state is copied and cleared before the repaint, so that the button is drawn raised
      // while its menu is open.
      const bool pressed = g_pressedMenuFrame == window;
      g_pressedMenuFrame = nullptr;
      if (pressed && in && in->AutomationMode == 0) {
        StopPreview();
        RepaintMenuButton(window);
        // The plug-in's menu below the button (the menu adds 8, 16), its commands for the owner
        // track.
        RunEditContextMenu(6, kMenuButtonLeft - 8, kMenuButtonBottom - 16, window);
      }
      RepaintMenuButton(window);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK EditorFrameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Windows receives 0 when the guarded body ends before it has set a result.
  LRESULT result = 0;
  auto body = [&] { result = HandleFrameMessage(window, message, wParam, lParam); };
  RunGuardedCall("in plugin handler", 'E', body);
  return result;
}

LRESULT CALLBACK EditorChildProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  auto body = [&] { result = DefWindowProcA(window, message, wParam, lParam); };
  char context[64];
  // The message number is put into the context, so that a report tells which message was being
  // handled: WM_PAINT, for example, reads "(message 000f)".
  std::snprintf(context, sizeof context, "in child window handler (message %04x)", message & 0xFFFF);
  RunGuardedCall(context, 'E', body);
  return result;
}

namespace {

// The classes are registered at start-up with these procedures; a program that did not (a test)
// gets them here.
bool RegisterEditorClasses() {
  // Set only after both classes are there, so a failed attempt is made again at the next window. A
  // class that exists already counts as success, which is the normal case after the start-up
  // registration.
  static bool registered = false;
  if (registered) return true;
  WNDCLASSA wc{};
  wc.lpfnWndProc = EditorFrameProc;
  wc.hInstance = static_cast<HINSTANCE>(AppInstance);
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = "QXPLUGIN";
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  wc.lpfnWndProc = EditorChildProc;
  wc.lpszClassName = "QXPLUGINCHILD";
  if (!RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
  registered = true;
  return true;
}

HWND MakeCombo(HWND frame, int id, int x, int width, bool visible) {
  // For a child window the menu argument carries the control's id, which comes back in the low
  // word of WM_COMMAND. The height of 220 includes the dropped-down list, not just the closed box.
  HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST | (visible ? WS_VISIBLE : 0),
                               x, 3, width, 220, frame, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               static_cast<HINSTANCE>(AppInstance), nullptr);
  SendMessageA(combo, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  return combo;
}

// Whole pairs only: 5 outputs give 2, and a single output gives 0, for which no output combo is
// made. Effect must not be null.
int OutputPairs(const PluginInstance* in) { return in->Effect->numOutputs / 2; }

void FillOutputCombo(PluginInstance* in) {
  HWND combo = Hwnd(in->OutputCombo);
  if (!combo) return;
  // Emptying the list also drops the selection, so a caller that refills it has to select the
  // entry again.
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  char entries[64][16];
  const int n = OutputChoiceEntries(OutputPairs(in), entries, 64);
  for (int i = 0; i < n; ++i) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries[i]));
}

// Sizes the frame around an editor of w x h, the frame's corner at (x, y).
void FitFrame(PluginInstance* in, int x, int y, int w, int h) {
  HWND frame = Hwnd(in->EditorFrame);
  // The client area leaves 4 pixels left, right and below the editor, and 26 above it. An editor
  // of 400 x 300 gets 408 x 330, to which AdjustWindowRectEx adds the caption and borders of the
  // frame's own styles.
  RECT r{0, 0, w + 8, h + EditorStripHeight + 6};
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(frame, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongA(frame, GWL_EXSTYLE)));
  // The size is right minus left, as the adjusted rectangle starts at negative coordinates.
  // Without SWP_NOACTIVATE, a plug-in that resizes its editor would bring the frame to the front.
  SetWindowPos(frame, nullptr, x, y, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  SetWindowPos(Hwnd(in->EditorChild), nullptr, 4, kChildTop, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

// A DirectX plug-in's frame: its first property page in the child, no strip controls.
void* CreateDxEditorWindow(PluginInstance* in) {
  if (!RegisterEditorClasses()) return nullptr;
  HWND frame = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES, "QXPLUGIN", "",
                               WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 0, 0, 100, 100, static_cast<HWND>(MainWindow),
                               nullptr, static_cast<HINSTANCE>(AppInstance), nullptr);
  if (!frame) return nullptr;
  SetWindowLongPtrA(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(in));
  // WS_EX_CONTROLPARENT lets the Tab key move into the controls of the property page inside this
  // child.
  HWND child = CreateWindowExA(WS_EX_CONTROLPARENT, "QXPLUGINCHILD", "", WS_CHILD | WS_VISIBLE, 4, kChildTop, 100, 100,
                               frame, nullptr, static_cast<HINSTANCE>(AppInstance), nullptr);
  in->EditorFrame = frame;
  in->EditorChild = child;
  in->ModeCombo = in->ProgramCombo = in->OutputCombo = in->ProgramNameEdit = nullptr;
  int w = 100, h = 100;
  // Without a page there is no editor: the focus is handed to the main window first, then the
  // frame is destroyed together with its child, and the instance is left with no window handles.
  if (!child || !OpenDxPropertyPage(in, child, &w, &h)) {
    if (GetFocus() == frame && MainWindow) SetFocus(static_cast<HWND>(MainWindow));
    DestroyWindow(frame);
    in->EditorFrame = in->EditorChild = nullptr;
    return nullptr;
  }
  int x = 0, y = 0;
  PlaceEditor(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), w, h, &x, &y);
  FitFrame(in, x - 4, y, w, h);
  in->EditorOpen = 0;
  return frame;
}

}  // namespace

void* CreatePluginEditorWindow(PluginInstance* in) {
  // Decided before the test of Effect, which the rest of this function relies on and the DirectX
  // path does not use.
  if (in && in->Owner && in->Owner->Kind == PluginKindDirectX) return CreateDxEditorWindow(in);
  if (!in || !in->Effect || !RegisterEditorClasses()) return nullptr;
  HWND frame = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_CONTROLPARENT | WS_EX_ACCEPTFILES, "QXPLUGIN", "",
                               WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, 0, 0, 100, 100, static_cast<HWND>(MainWindow),
                               nullptr, static_cast<HINSTANCE>(AppInstance), nullptr);
  if (!frame) return nullptr;
  SetWindowLongPtrA(frame, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(in));
  HWND child = CreateWindowExA(0, "QXPLUGINCHILD", "", WS_CHILD | WS_VISIBLE, 4, kChildTop, 100, 100, frame, nullptr,
                               static_cast<HINSTANCE>(AppInstance), nullptr);
  in->EditorFrame = frame;
  in->EditorChild = child;
  HWND mode = MakeCombo(frame, kModeId, 30, 94, true);
  SendMessageA(mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Track Settings"));
  SendMessageA(mode, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Automation"));
  in->ModeCombo = mode;
  in->ProgramCombo = MakeCombo(frame, kProgramId, 134, 130, false);
  HWND edit = CreateWindowExA(WS_EX_CLIENTEDGE, "EDIT", "", WS_CHILD | ES_AUTOHSCROLL, 133, 3, 131, 18, frame,
                              reinterpret_cast<HMENU>(static_cast<INT_PTR>(kNameEditId)),
                              static_cast<HINSTANCE>(AppInstance), nullptr);
  SendMessageA(edit, EM_LIMITTEXT, ProgramNameEditLimit, 0);
  SendMessageA(edit, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  // SetWindowLongPtrA installs NameEditProc and returns the former procedure, which is kept as a
  // property of the box itself; NameEditProc passes on through it what it does not handle.
  SetPropA(edit, kNameEditProcProp,
           reinterpret_cast<HANDLE>(SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NameEditProc))));
  in->ProgramNameEdit = edit;
  in->OutputCombo = nullptr;
  // Only an instrument with at least one output pair has the choice; for others OutputCombo stays
  // null, which the title update tests. The handle is stored before the filling because
  // FillOutputCombo reads it from the instance.
  if (in->Owner && in->Owner->Kind == PluginKindVstInstrument && OutputPairs(in) >= 1) {
    in->OutputCombo = MakeCombo(frame, kOutputId, 274, 74, false);
    FillOutputCombo(in);
  }
  if (!(in->Effect->flags & effFlagsHasEditor)) {
    DestroyWindow(frame);
    in->EditorFrame = in->EditorChild = nullptr;
    return nullptr;
  }
  // The plug-in answers with a pointer to a rectangle of its own, so nothing is freed here. The
  // pointer starts as null for a plug-in that does not answer.
  ERect* rect = nullptr;
  // The instance stays locked over both calls, and the editor is opened in the child before its
  // size is asked for.
  LockPluginInstance(in);
  DispatchPlugin(in, effEditOpen, 0, 0, child, 0.0f);
  DispatchPlugin(in, effEditGetRect, 0, 0, &rect, 0.0f);
  UnlockPluginInstance(in);
  // A plug-in that gives no rectangle, or an empty or inverted one, keeps the child's size.
  int w = 100, h = 100;
  EditorSizeFromRect(rect, &w, &h);
  int x = 0, y = 0;
  PlaceEditor(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), w, h, &x, &y);
  // The view stands 4 pixels inside the frame, so the frame starts at x - 4 to bring the editor
  // itself to x.
  FitFrame(in, x - 4, y, w, h);
  // The plug-in's view exists now, but the frame is still hidden, and it is the shown state that
  // this flag records.
  in->EditorOpen = 0;
  return frame;
}

void DestroyPluginEditorWindow(void* frame) {
  // DestroyWindow sends WM_DESTROY before it returns, and the handler then frees the instance's
  // brush; the instance must therefore still be valid here.
  if (frame) DestroyWindow(Hwnd(frame));
}

void FocusMainWindow() {
  if (MainWindow) SetFocus(static_cast<HWND>(MainWindow));
}

bool EditorMouseButtonsDown() { return ButtonDown(VK_LBUTTON) || ButtonDown(VK_RBUTTON); }

// GetCapture knows only the windows of the calling thread, so this has to be asked on the thread
// that owns the editor windows.
bool EditorMouseCaptured() { return GetCapture() != nullptr; }

void ShowPluginEditorFrame(PluginInstance* in, bool show) {
  if (!in || !in->EditorFrame) return;
  HWND frame = Hwnd(in->EditorFrame);
  // The focus moves to the main window before the hiding; otherwise Windows would choose the next
  // window to activate, possibly one of another program.
  if (!show && GetForegroundWindow() == frame && MainWindow) SetFocus(static_cast<HWND>(MainWindow));
  ShowWindow(frame, show ? SW_SHOW : SW_HIDE);
  if (show) UpdateWindow(Hwnd(in->EditorChild));
}

bool ResizePluginEditor(PluginInstance* in, int width, int height) {
  if (!in || !in->EditorFrame || width <= 0 || height <= 0) return false;
  RECT r;
  // The present corner in screen coordinates is passed back in, so the frame grows or shrinks to
  // the right and downwards only.
  GetWindowRect(Hwnd(in->EditorFrame), &r);
  FitFrame(in, r.left, r.top, width, height);
  return true;
}

void UpdatePluginWindowTitle(int16_t track, int refresh) {
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, &info, &in, nullptr) || !in->EditorOpen || !in->EditorFrame) return;
  char caption[300];
  BuildPluginWindowTitle(track, caption, sizeof caption);
  SetWindowTextA(Hwnd(in->EditorFrame), caption);
  if (!refresh) return;
  // CB_SETCURSEL sends no notification to the parent, so setting the combos here does not come
  // back as a command.
  SendMessageA(Hwnd(in->ModeCombo), CB_SETCURSEL, in->AutomationMode == 1 ? 1 : 0, 0);
  // The output and program combos belong to "Track Settings" only and are hidden in the other
  // mode.
  const int show = in->AutomationMode == 0 ? SW_SHOW : SW_HIDE;
  if (in->OutputCombo) {
    FillOutputCombo(in);
    const TrackRecord& r = Track(track);
    // Each output count has two entries, the stereo one first: PluginOutputs 1 with SingleOutputs
    // set gives 1 * 2 + 1 = 3, the fourth entry.
    SendMessageA(Hwnd(in->OutputCombo), CB_SETCURSEL, static_cast<WPARAM>(r.PluginOutputs * 2 + (r.SingleOutputs ? 1 : 0)), 0);
    ShowWindow(Hwnd(in->OutputCombo), show);
  }
  FillProgramChoices(in->ProgramCombo, in, track);
  // While a program's name is edited its box stands in the combo's place.
  const bool renaming = in->ProgramNameEdit && IsWindowVisible(Hwnd(in->ProgramNameEdit));
  ShowWindow(Hwnd(in->ProgramCombo), renaming ? SW_HIDE : show);
}

void FillProgramChoices(void* box, PluginInstance* in, int16_t track) {
  HWND combo = Hwnd(box);
  if (!combo || !in || !in->Effect) return;
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  // The plug-in with this identifier is listed with a single program, whatever count it reports.
  const int programs = in->Owner && in->Owner->UniqueId == 0x36683957 ? 1 : in->Effect->numPrograms;
  for (int p = 0; p < programs; ++p) {
    char name[64] = "";
    GetProgramName(in, p, name, track, 1);
    char entry[80];
    // Programs count from 0 but are shown from 1. A name of at most 63 characters with a number of
    // up to 10 digits, the colon and the space makes 76 bytes with the end mark, so the entry is
    // not cut.
    std::snprintf(entry, sizeof entry, "%d: %s", p + 1, name);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  }
  // The entries were added in program order to an unsorted combo, so the program number is also
  // the index.
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(Track(track).PluginProgram), 0);
}

void SelectEditorProgram(PluginInstance* in, int program) {
  if (in && in->ProgramCombo) SendMessageA(Hwnd(in->ProgramCombo), CB_SETCURSEL, static_cast<WPARAM>(program), 0);
}

void BeginProgramRename(PluginInstance* in, int16_t track) {
  if (!in || !in->ProgramNameEdit) return;
  char name[64] = "";
  GetProgramName(in, Track(track).PluginProgram, name, track, 0);
  HWND edit = Hwnd(in->ProgramNameEdit);
  SetWindowTextA(edit, name);
  if (in->ProgramCombo) ShowWindow(Hwnd(in->ProgramCombo), SW_HIDE);
  ShowWindow(edit, SW_SHOW);
  // 0 to -1 selects the whole name, so that typing replaces it.
  SendMessageA(edit, EM_SETSEL, 0, -1);
  SetFocus(edit);
}

bool TakeProgramNameEdit(PluginInstance* in, char* out, int size) {
  if (!in || !in->ProgramNameEdit || !out || size <= 0) return false;
  HWND edit = Hwnd(in->ProgramNameEdit);
  // Visibility is the mark of a rename under way. As the box is hidden below, a second call for
  // the same edit, say from a click after Enter, returns false and the name is taken only once.
  if (!IsWindowVisible(edit)) return false;
  out[0] = '\0';
  GetWindowTextA(edit, out, size);
  // The focus leaves the box for its frame before the box is hidden.
  if (GetFocus() == edit && in->EditorFrame) SetFocus(Hwnd(in->EditorFrame));
  ShowWindow(edit, SW_HIDE);
  // In the other mode the program combo stays hidden, as UpdatePluginWindowTitle has it.
  if (in->ProgramCombo && in->AutomationMode == 0) ShowWindow(Hwnd(in->ProgramCombo), SW_SHOW);
  return true;
}

int16_t PluginWindowTrack(void* window) {
  if (!window || !PluginTable) return -1;
  HWND w = Hwnd(window);
  // The plug-in creates its own view inside the child, so a window directly below the child is
  // recognised by its parent.
  HWND parent = GetParent(w);
  for (int p = 0; p < PluginCount; ++p) {
    PluginInfo& info = PluginTable[p];
    for (int s = 0; info.Instances && s < PluginInstanceSlots; ++s) {
      const PluginInstance& in = info.Instances[s];
      if (!in.EditorFrame) continue;
      if (in.EditorFrame == window || in.EditorChild == window || (parent && in.EditorChild == parent))
        return in.OwnerTrack;
    }
  }
  return -1;
}

// ---- The menu button -------------------------------------------------------------------------

void PaintPluginColourSwatch(void* deviceContext, PluginInstance* in) {
  HDC dc = static_cast<HDC>(deviceContext);
  if (!dc || !in) return;
  HWND frame = Hwnd(in->EditorFrame);
  if (in->AutomationMode == 0) {
    RECT button{8, 6, 20, 18};
    // The test of frame keeps a null frame from matching the null that stands for no button held.
    const bool pressed = frame && g_pressedMenuFrame == frame;
    DrawFrameControl(dc, &button, DFC_BUTTON, DFCS_BUTTONPUSH | (pressed ? DFCS_PUSHED : 0));
  } else {
    RECT square{6, 4, 22, 20};
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ElementBrushColour(6, ElementBrush::Background)));
    FillRect(dc, &square, brush);
    // This brush is made for one paint and deleted right after use; without that each repaint
    // would leak one.
    DeleteObject(brush);
  }
}

bool HitPluginMenuButton(void* frame, int x, int y, PluginInstance* in) {
  // Both ends count: y from 6 to 22 lies in the band. The answer depends on y alone, while the
  // button is held only if x also lies from 6 to 22 and the mode is "Track Settings".
  if (y < kMenuButtonTop || y > kMenuButtonBottom) return false;
  if (in && in->AutomationMode == 0 && x >= kMenuButtonLeft && x <= kMenuButtonRight)
    g_pressedMenuFrame = Hwnd(frame);
  return true;
}
