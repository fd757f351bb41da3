// The Effects Toolbox window ("QXNOTETOOLS"): six level buttons and two lists of shape and cycle
// length above Update and Merge, owned by the note window. It is hidden, not destroyed, when the
// user closes it, and shown beside the note window's effect modes while a range is selected.
#include <windows.h>

#include <cstdio>

#include "app/shortcuts.h"
#include "base/app_state.h"
#include "base/exception_guard.h"
#include "base/preferences.h"
#include "base/shell_services.h"
#include "app/transport.h"
#include "engine/bar_mapping.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "sequencer/effects_toolbox_win.h"
#include "sequencer/effects_toolbox.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_platform.h"
#include "song/song_model.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/fonts.h"
#include "ui/gdi_surface_win.h"
#include "ui/window_clamp.h"

namespace {

// Null until OpenEffectsToolbox creates the window, and null again before CloseEffectsToolbox
// destroys it. A hidden toolbox keeps its handle, so a non-null value does not mean that it is on
// the screen.
HWND g_effectsWindow = nullptr;
HWND g_shapeList = nullptr, g_lengthList = nullptr;

constexpr int kShapeListId = 2301, kLengthListId = 2302;
constexpr UINT_PTR kRepeatTimer = 1;
constexpr int kClientWidth = 254;
constexpr int kButtonElement = 11;
constexpr uint16_t kHelpTopic = 79;
constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_TOOLWINDOW;

// Client pixels. The right and bottom edges belong to the button when it is hit. A button with a
// text is drawn as text and its glyph of -1 is not used.
struct ToolButton {
  int code, left, top, right, bottom, glyph;
  const char* text;
};
const ToolButton kButtons[] = {
    {1, 5, 6, 44, 24, 16, nullptr},    {2, 45, 6, 84, 24, 17, nullptr},   {3, 85, 6, 124, 24, 22, nullptr},
    {4, 125, 6, 164, 24, 6, nullptr},  {5, 165, 6, 204, 24, 15, nullptr}, {6, 205, 6, 244, 24, 1, nullptr},
    {7, 158, 37, 198, 55, -1, "Update"}, {8, 204, 37, 244, 55, -1, "Merge"},
};

// Both edges count as inside, so x 44 still hits button 1 and x 45 hits button 2. The -1 for a
// miss is the same value that EffectsToolbox.pressed uses for no button.
int ButtonAt(int x, int y) {
  for (const ToolButton& b : kButtons)
    if (x >= b.left && x <= b.right && y >= b.top && y <= b.bottom) return b.code;
  return -1;
}

HWND MakeList(HWND parent, int id, int x) {
  // For a drop-down list the height of 200 includes the opened list, not just the closed field. A
  // child window passes its id in the menu argument.
  HWND list = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, x, 36, 72,
                              200, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              static_cast<HINSTANCE>(AppInstance), nullptr);
  SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetUiFont(UiFont::Small)), 0);
  return list;
}

void DrawButton(DrawSurface& s, const ToolButton& b) {
  const int pressed = EffectsToolbox.pressed == b.code ? 1 : 0;
  if (b.text) {
    DrawTextButton(s, UiRect{b.left, b.top, b.right, b.bottom}, pressed, 1, b.text, 1, kButtonElement);
    return;
  }
  DrawIconButton(s, b.left, b.top, b.right, b.bottom, pressed, 1, b.glyph, (b.right - b.left) / 2 - 5, 4, 10, 9,
                 GetButtonTextColour(kButtonElement), GetButtonTextColour(kButtonElement), 0, kButtonElement);
}

void PaintToolbox(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client;
  GetClientRect(window, &client);
  {
    GdiSurface s(dc);
    PaintWindowBackground(s, 0, 0, client.right, client.bottom, NoteView.mode);
    for (const ToolButton& b : kButtons) DrawButton(s, b);
  }
  EndPaint(window, &ps);
}

void RedrawButton(int code) {
  if (!g_effectsWindow) return;
  for (const ToolButton& b : kButtons) {
    if (b.code != code) continue;
    // InvalidateRect leaves out the right and bottom edges, while the table counts them as part of
    // the button, hence the added 1.
    RECT r = {b.left, b.top, b.right + 1, b.bottom + 1};
    InvalidateRect(g_effectsWindow, &r, FALSE);
  }
}

// Reads both lists into the stored settings. A list with no selection answers CB_ERR and leaves
// its setting as it was. The length goes to the group that is current now, so this must run before
// the group changes.
void TakeListChoices() {
  const LRESULT shape = SendMessageA(g_shapeList, CB_GETCURSEL, 0, 0);
  if (shape != CB_ERR) EffectsShape = static_cast<int16_t>(shape);
  const LRESULT length = SendMessageA(g_lengthList, CB_GETCURSEL, 0, 0);
  if (length != CB_ERR) StoreEffectsLengthChoice(static_cast<int>(length));
}

// The user closed the toolbox: it no longer accompanies this mode of the note window.
void HideByUser() {
  if (!g_effectsWindow) return;
  ShowWindow(g_effectsWindow, SW_HIDE);
  // UpdateEffectsToolbox reads this flag, so clearing it keeps later selections in this mode from
  // showing the toolbox again. The range test guards the three-entry array.
  if (NoteView.mode >= 0 && NoteView.mode <= 2) EffectsToolbox.wanted[NoteView.mode] = 0;
  if (NoteWindow()) SetFocus(static_cast<HWND>(NoteWindow()));
  RepaintNoteView(-1);
}

// Moves the toolbox vertically out of the pointer's way, keeping its left edge.
void MoveAwayFromPointer() {
  POINT pointer;
  RECT r;
  if (!GetCursorPos(&pointer) || !GetWindowRect(g_effectsWindow, &r)) return;
  if (!PtInRect(&r, pointer)) return;
  RECT area;
  // With a maximised main window its rectangle decides where the middle is, otherwise the
  // desktop's work area.
  if (MainWindow && IsZoomed(static_cast<HWND>(MainWindow))) GetWindowRect(static_cast<HWND>(MainWindow), &area);
  else SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
  const int height = r.bottom - r.top;
  // The toolbox goes 32 pixels below a pointer in the upper half, else 32 above it. In an area
  // from 0 to 1000, a pointer at 300 gives top 332; at 700, with a height of 100, it gives 568, so
  // the bottom edge lies at 668.
  const int top = pointer.y < (area.top + area.bottom) / 2 ? pointer.y + 32 : pointer.y - height - 32;
  SetWindowPos(g_effectsWindow, nullptr, r.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Where the toolbox's client area lies on the screen, for the end-to-end scripts.
void LogToolboxLayout() {
  if (!TestFolder[0]) return;
  POINT origin{0, 0};
  ClientToScreen(g_effectsWindow, &origin);
  char path[300];
  std::snprintf(path, sizeof path, "%s\\layout.log", TestFolder);
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "effectstoolbox at %ld %ld\n", static_cast<long>(origin.x), static_cast<long>(origin.y));
    std::fclose(f);
  }
}

LRESULT HandleToolboxMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The casts to short keep the sign, since client coordinates can be negative. The values mean a
  // point only for mouse messages.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  switch (message) {
    case WM_PAINT:
      PaintToolbox(window);
      return 0;
    case WM_ERASEBKGND:
      // Reports the background as erased, which avoids flicker; PaintToolbox fills the whole
      // client area itself.
      return 1;
    case WM_LBUTTONDOWN: {
      const int code = ButtonAt(x, y);
      if (code < 0) return 0;
      // The capture brings the button-up message here even when the pointer has left the window,
      // so a press and its timer get their end.
      SetCapture(window);
      EffectsToolboxPress(code);
      RedrawButton(code);
      // Only Raise and Lower repeat while held; the other buttons need no timer.
      if (code == 1 || code == 2) SetTimer(window, kRepeatTimer, 50, nullptr);
      return 0;
    }
    case WM_TIMER:
      if (wParam == kRepeatTimer) EffectsToolboxAutoRepeat(GetTickCount());
      return 0;
    case WM_LBUTTONUP: {
      KillTimer(window, kRepeatTimer);
      if (GetCapture() == window) ReleaseCapture();
      // Kept in a local before the release is handled, because RedrawButton needs the code
      // afterwards. A negative value means the press did not begin on a button.
      const int code = EffectsToolbox.pressed;
      if (code < 0) return 0;
      // The lists are read before the release is carried out, so that it works with the shape and
      // length now shown.
      TakeListChoices();
      EffectsToolboxRelease();
      RedrawButton(code);
      return 0;
    }
    // A right click on the caption or frame hides the toolbox just as Escape and the close button
    // do.
    case WM_NCRBUTTONUP:
      HideByUser();
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) {
        HideByUser();
        return 0;
      }
      if (wParam == VK_F1) {
        ShowHelpTopic(kHelpTopic, 0, false);
        return 0;
      }
      // The common keys come first; only a key they do not take goes on as a shortcut, with the
      // note window passed along.
      if (HandleCommonKeyDown(window, static_cast<int>(wParam), 1, lParam)) return 0;
      HandleShortcutKey(static_cast<int>(wParam), 0, NoteWindow(), 1, lParam, 0);
      return 0;
    case WM_KEYUP:
      HandleCommonKeyDown(window, static_cast<int>(wParam), 0, lParam);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == CBN_CLOSEUP) {
        TakeListChoices();
        // Takes the keyboard focus back from the list, so that the next keys reach this procedure
        // and not the combo box.
        SetFocus(window);
      }
      return 0;
    case WM_MOVE: {
      RECT r;
      // The outer corner is stored, not the client origin that WM_MOVE carries, because
      // OpenEffectsToolbox hands the position to CreateWindowExA as the outer corner.
      GetWindowRect(window, &r);
      EffectsToolboxPos.x = r.left;
      EffectsToolboxPos.y = r.top;
      return 0;
    }
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of the command itself, so they are masked off before
      // comparing.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: HideByUser(); return 0;
        case SC_SCREENSAVE:
        case SC_MONITORPOWER:
          // During playback the screen saver and monitor power-down are swallowed; otherwise they
          // go on to the default handling.
          if (IsPlaying.load()) return 0;
          break;
        default: break;
      }
      break;
    case WM_CLOSE:
      // The default handling would destroy the window, so the message ends here.
      HideByUser();
      return 0;
    case WM_DESTROY:
      // The lists are children and go down with the window. Null handles make
      // FillEffectsToolboxLists return early until new lists exist.
      g_shapeList = g_lengthList = nullptr;
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK EffectsToolboxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  auto body = [&] { result = HandleToolboxMessage(window, message, wParam, lParam); };
  // When the guard reports a failure the message is answered with 0, whatever the handler had
  // stored in result.
  if (RunGuardedCall("during note tools message handler", 'J', body)) return 0;
  return result;
}

WindowHandle EffectsToolboxWindow() { return g_effectsWindow; }

bool EffectsToolboxVisible() { return g_effectsWindow && IsWindowVisible(g_effectsWindow); }

void FillEffectsToolboxLists() {
  if (!g_shapeList || !g_lengthList) return;
  SendMessageA(g_shapeList, CB_RESETCONTENT, 0, 0);
  // Entries are added in shape order, so a list index is the shape number and TakeListChoices can
  // store it directly.
  for (int i = 0; i < EffectsShapeCount; ++i)
    SendMessageA(g_shapeList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(EffectsShapeName(i)));
  // An out-of-range setting selects the first entry here; the setting itself stays unchanged until
  // the lists are read.
  const int shape = EffectsShape >= 0 && EffectsShape < EffectsShapeCount ? EffectsShape : 0;
  SendMessageA(g_shapeList, CB_SETCURSEL, static_cast<WPARAM>(shape), 0);
  SendMessageA(g_lengthList, CB_RESETCONTENT, 0, 0);
  const char* const* items = nullptr;
  // The track is checked before StepsPerBar is asked, so an absent track counts as not having 24
  // steps.
  const bool steps24 = NoteWindowTrack >= 0 && NoteWindowTrack < SongHead.TrackCount && StepsPerBar(NoteWindowTrack) == 24;
  const int count = EffectsLengthItems(EffectsLengthGroup(), steps24, &items);
  for (int i = 0; i < count; ++i) SendMessageA(g_lengthList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
  SendMessageA(g_lengthList, CB_SETCURSEL, static_cast<WPARAM>(EffectsRememberedLength()), 0);
}

void UpdateEffectsToolbox(int firstColumn) {
  if (!g_effectsWindow) return;
  const int16_t track = NoteWindowTrack;
  // Mode 0 is ruled out at once, so only modes 1 and 2 can show the toolbox. The mode's range is
  // tested before it indexes the wanted flags.
  const bool shown = NoteView.mode != 0 && firstColumn != -1 && track >= 0 && track < SongHead.TrackCount &&
                     !IsNoteTrack(track) && GetNoteEditTarget() != 0 && NoteView.mode >= 0 && NoteView.mode <= 2 &&
                     EffectsToolbox.wanted[NoteView.mode];
  // Read before ShowWindow changes it, so that the note view is repainted only when the toolbox
  // really appears or disappears.
  const bool was = IsWindowVisible(g_effectsWindow) != 0;
  if (!shown) {
    ShowWindow(g_effectsWindow, SW_HIDE);
    if (was) RepaintNoteView(3);
    return;
  }
  ShowWindow(g_effectsWindow, SW_SHOWNA);
  if (!was) RepaintNoteView(3);
  InvalidateRect(g_effectsWindow, nullptr, FALSE);
  // Moved before the layout is logged, so the log holds the final position.
  MoveAwayFromPointer();
  LogToolboxLayout();
  SetFocus(g_effectsWindow);
}

void OpenEffectsToolbox() {
  if (g_effectsWindow) {
    // Column 0 stands for any column other than -1, so an existing toolbox can show here even
    // without a selected range; the other conditions still apply.
    UpdateEffectsToolbox(0);
    return;
  }
  if (NoteView.mode == 0 || !NoteWindow()) return;
  SetUiPriorityForPlayback(1);
  RECT frame = {0, 0, kClientWidth, GetSystemMetrics(SM_CYSMCAPTION) + 62};
  // Grows the client size to the outer size. The left and top edges can become negative, so the
  // width and height are taken as differences.
  AdjustWindowRectEx(&frame, kStyle, FALSE, kExStyle);
  const int width = frame.right - frame.left, height = frame.bottom - frame.top;
  int x = EffectsToolboxPos.x, y = EffectsToolboxPos.y;
  // A position of -1, -1 means none is remembered, and the toolbox is centred. On a work area from
  // 0 to 1920, a width of 260 gives x 830.
  if (x == -1 && y == -1) {
    RECT desk;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &desk, 0);
    x = (desk.left + desk.right - width) / 2;
    y = (desk.top + desk.bottom - height) / 2;
  } else {
    ClampWindowToScreen(&x, &y, width, height, 1);
  }
  // Created without WS_VISIBLE; UpdateEffectsToolbox at the end decides whether it appears. As an
  // owned window it stays above the note window.
  g_effectsWindow = CreateWindowExA(kExStyle, "QXNOTETOOLS", "Effects Toolbox", kStyle, x, y, width, height,
                                    static_cast<HWND>(NoteWindow()), nullptr, static_cast<HINSTANCE>(AppInstance),
                                    nullptr);
  // Pairs with the call before creation and comes ahead of the failure return, so a failed
  // creation is also matched.
  SetUiPriorityForPlayback(0);
  if (!g_effectsWindow) return;
  g_shapeList = MakeList(g_effectsWindow, kShapeListId, 4);
  g_lengthList = MakeList(g_effectsWindow, kLengthListId, 80);
  FillEffectsToolboxLists();
  UpdateEffectsToolbox(NoteView.selFirst);
}

void CloseEffectsToolbox() {
  HWND window = g_effectsWindow;
  if (!window) return;
  RECT r;
  if (GetWindowRect(window, &r)) {
    EffectsToolboxPos.x = r.left;
    EffectsToolboxPos.y = r.top;
  }
  // The focus is handed on while the window still exists, to the note window or, without one, the
  // main window.
  if (GetFocus() == window) {
    HWND back = NoteWindow() ? static_cast<HWND>(NoteWindow()) : static_cast<HWND>(MainWindow);
    if (back) SetFocus(back);
  }
  // Cleared before DestroyWindow, so code that runs during the destruction already finds no
  // toolbox.
  g_effectsWindow = nullptr;
  EffectsToolbox.pressed = -1;
  DestroyWindow(window);
  RepaintNoteView(-1);
  UpdateInputTarget(0);
}

void RefreshEffectsToolbox() {
  const int mode = NoteView.mode;
  const bool wanted = mode >= 1 && mode <= 2 && EffectsToolbox.wanted[mode] && NoteWindowTrack >= 0;
  // Creates the toolbox once a wanted mode needs it. Opening fills the lists and updates the
  // visibility itself, hence the return. Otherwise the lists are refilled, since their length
  // group depends on the mode; without a window both calls below do nothing.
  if (!g_effectsWindow && wanted) {
    OpenEffectsToolbox();
    return;
  }
  FillEffectsToolboxLists();
  UpdateEffectsToolbox(NoteView.selFirst);
}
