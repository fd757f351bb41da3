// The pattern editor windows ("QXPEDIT"): one procedure for the eight editors. It turns presses,
// drags and releases into the editor's mouse edits (pattern_editor.cpp), paints through a GDI
// surface, keeps each editor's position, closes on Esc, the close box or a right click on the
// caption bar, takes file drops onto the track and carries the retrigger list of effect tracks.
#include <windows.h>

#include <cstdio>

#include "app/edit_menu.h"
#include "app/menu_bar.h"
#include "app/note_preview.h"
#include "app/shortcuts.h"
#include "app/transport.h"
#include "base/app_state.h"
#include "base/exception_guard.h"
#include "base/preferences.h"
#include "base/shell_services.h"
#include "browser/file_drop.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "sequencer/pattern_editor.h"
#include "sequencer/pattern_editor_win.h"
#include "sequencer/pattern_toolbox.h"
#include "song/song_model.h"
#include "songview/song_view.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/gdi_surface_win.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"

// Messages enter at PatternEditorProc, which runs HandlePatternMessage under an exception guard;
// the handler finds the slot from the window handle and works on that slot's entries in
// PatternEditorTable. Creation reads the slot's track from the table and then stores the new
// handle there, so the track has to be set first. Drawing goes two ways: WM_PAINT lays the
// background and draws everything, while RepaintPatternEditor draws chosen parts at once, without
// waiting for a paint message. The list colours at the end also serve the toolbox window.
int32_t PatternEditorRepaints = 0;

namespace {

// Given to the combo as its child id, it comes back in the low word of WM_COMMAND.
constexpr int PatternModeComboId = 2200;
constexpr int PeKeyEscape = 0x1B, PeKeyReturn = 0x0D, PeKeyF1 = 0x70;
// Used both to compute the outer size and to create the window, so the client area comes out as
// asked. WS_CLIPCHILDREN keeps the editor's painting off the mode combo.
constexpr DWORD PatternEditorStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;

// The colour element's brush for the lists of the editors and the toolbox, made when first
// asked for and again when the scheme's colour changed.
HBRUSH g_patternListBrush = nullptr;
COLORREF g_patternListColour = 0;

int SlotOf(HWND window) { return PatternEditorSlot(window); }

// The background has to be laid here, because WM_ERASEBKGND reports success without drawing
// anything.
void PaintEditor(HWND window, HDC dc, int slot) {
  RECT all;
  GetClientRect(window, &all);
  GdiSurface s(dc);
  PaintWindowBackground(s, all.left, all.top, all.right, all.bottom, 13);
  DrawPatternEditor(s, slot, PatternPaintAll);
}

// The height of 200 covers the dropped list too; the closed field gets its height from the message
// with index -1, the list rows from index 0.
void CreateModeCombo(int slot, HWND window) {
  HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 136, 3, 82, 200,
                               window, reinterpret_cast<HMENU>(static_cast<intptr_t>(PatternModeComboId)),
                               static_cast<HINSTANCE>(AppInstance), nullptr);
  if (!combo) return;
  SendMessageA(combo, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  SendMessageA(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 12);
  SendMessageA(combo, CB_SETITEMHEIGHT, 0, 12);
  // The order is part of the data: a text's index is the track's PatternPositionMode, so mode 2
  // shows "Bar Level". Without a track entry 0 is shown.
  static const char* const kModes[5] = {"Off", "Continuous", "Bar Level", "Sequence", "Notes"};
  for (const char* text : kModes) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  const int16_t t = PatternEditorTable.track[slot];
  SendMessageA(combo, CB_SETCURSEL, t >= 0 ? Track(t).PatternPositionMode : 0, 0);
  PatternEditorTable.modeCombo[slot] = combo;
}

// Gives the icon's resource number. A negative track is answered before Track is called with it.
int IconFor(int16_t t) {
  if (t < 0) return 4;
  return Track(t).Kind == 3 ? 238 : Track(t).Kind == 6 ? 220 : 4;
}

// A press on the frame: the tooltip, the value pop-ups, a value edit and the audition end.
void FramePress() {
  CloseToolTip();
  CloseTrackPopups(-1);
  EndValueEdit();
  StopPreview();
}

// Windows uses the low four bits of a WM_SYSCOMMAND code itself, so they are masked off before
// comparing: 0xF142 counts as 0xF140, SC_SCREENSAVE.
bool RefusedWhilePlaying(WPARAM command) {
  const WPARAM c = command & 0xFFF0;
  return (c == SC_SCREENSAVE || c == SC_MONITORPOWER) && IsPlaying.load();
}

// A case that returns has dealt with the message; one that breaks still gets the default handling
// below. A window without a slot, as during its own creation, gets the default handling alone.
LRESULT HandlePatternMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const int slot = SlotOf(window);
  // The casts keep the sign: in a captured drag the mouse can lie left of or above the client
  // area, and 0xFFFB must become -5, not 65531.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  if (slot < 0) return DefWindowProcA(window, message, wParam, lParam);
  const int16_t track = PatternEditorTable.track[slot];
  switch (message) {
    case WM_MOVE: {
      RECT r;
      GetWindowRect(window, &r);
      // This is the frame's corner in screen pixels, not the client area's; the toolbox places
      // itself relative to it.
      PatternEditorPos[slot] = WindowPosition{static_cast<int16_t>(r.left), static_cast<int16_t>(r.top)};
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(window, &ps);
      PaintEditor(window, dc, slot);
      EndPaint(window, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      // With a pop-up menu open the press only closes it.
      if (ClosePopupMenu()) return 0;
      // The capture is taken only when the press is accepted; it keeps moves and the release
      // coming after the mouse has left the window.
      if (PatternEditorLeftPress(slot, x, y)) SetCapture(window);
      return 0;
    case WM_MOUSEMOVE:
      ClearHoverHighlight(0);
      ClearNoteWindowHover();
      ToolTipTrackKind = static_cast<int16_t>(track >= 0 ? Track(track).Kind : 0);
      ArmToolTip(window, 4, x, y);
      if (wParam & MK_LBUTTON) PatternEditorMouse(slot, x, y, 0);
      return 0;
    case WM_LBUTTONUP:
      // The release with the real point has to come first: ReleaseCapture sends WM_CAPTURECHANGED
      // at once, and a press still open then would be ended at (-1, -1) instead.
      PatternEditorRelease(slot, x, y);
      if (GetCapture() == window) ReleaseCapture();
      return 0;
    case WM_CAPTURECHANGED:
      // The capture went elsewhere while the button was held: the press ends where it stands.
      if (PatternPressSlot == slot && reinterpret_cast<HWND>(lParam) != window) PatternEditorRelease(slot, -1, -1);
      return 0;
    case WM_RBUTTONDOWN:
      StopPreview();
      CloseToolTip();
      // When EndValueEdit returns false the press stops here and does not reach the pattern.
      if (!EndValueEdit()) return 0;
      PatternEditorMouse(slot, x, y, 2);
      return 0;
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      // The default handling follows, so dragging by the caption and the close box still work.
      FramePress();
      break;
    case WM_NCLBUTTONDBLCLK:
      if (wParam == HTCAPTION) return 0;
      break;
    // The hit code in wParam is not looked at, so a right release on other parts of the frame
    // closes the editor too.
    case WM_NCRBUTTONUP:
      ClosePatternEditors(track);
      return 0;
    case WM_KEYDOWN:
      // The common keys come first here, before F1, Esc and Enter; the toolbox window asks them in
      // the opposite order.
      if (HandleCommonKeyDown(window, static_cast<int>(wParam), 1, lParam)) return 0;
      if (wParam == PeKeyF1) {
        const int kind = track >= 0 ? Track(track).Kind : 0;
        ShowHelpTopic(static_cast<uint16_t>(kind == 6 ? 69 : kind == 3 ? 77 : 182), 0, NoteRecordingActive != 0);
        return 0;
      }
      if (wParam == PeKeyEscape) {
        ClosePatternEditors(track);
        return 0;
      }
      // Enter works the toolbox's Apply from the editor as well. Key repeat while it is held
      // merely sets the pressed flag again; the fill runs once, at the key's release.
      if (wParam == PeKeyReturn && PatternToolboxWindow()) {
        PressPatternToolboxApply();
        return 0;
      }
      HandleShortcutKey(static_cast<int>(wParam), 0, window, 2, lParam, 0);
      return 0;
    case WM_KEYUP:
      if (wParam == PeKeyReturn && PatternToolboxApplyPressed) {
        ReleasePatternToolboxApply(1);
        return 0;
      }
      HandleCommonKeyDown(window, static_cast<int>(wParam), 0, 0);
      return 0;
    case WM_SETFOCUS:
      EndValueEdit();
      CloseTrackPopups(-1);
      return 0;
    case WM_DROPFILES:
      DispatchFileDrop(reinterpret_cast<void*>(wParam), track, DropOnNoteTrack);
      // The handle holds the dropped file names, so it can be freed only after the dispatch.
      DragFinish(reinterpret_cast<HDROP>(wParam));
      return 0;
    case WM_COMMAND:
      // The choice is read when the list closes, not at each step through it. The focus then
      // returns to the editor so that its keys work again.
      if (LOWORD(wParam) == PatternModeComboId && HIWORD(wParam) == CBN_CLOSEUP) {
        const int entry = static_cast<int>(SendMessageA(reinterpret_cast<HWND>(lParam), CB_GETCURSEL, 0, 0));
        PatternEditorModeChosen(slot, entry);
        SetFocus(window);
      }
      return 0;
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      return PatternListColours(wParam);
    case WM_SYSCOMMAND:
      // Answering this here keeps DefWindowProcA from sending WM_CLOSE, which would destroy the
      // window without going through ClosePatternEditors.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        ClosePatternEditors(track);
        return 0;
      }
      if (RefusedWhilePlaying(wParam)) return 0;
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// An exception must not pass into the Windows code that called this procedure. When the guard
// returns true, the message is answered with 0.
LRESULT CALLBACK PatternEditorProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  auto body = [&] { result = HandlePatternMessage(window, message, wParam, lParam); };
  if (RunGuardedCall("during pattern message handler", 'E', body)) return 0;
  return result;
}

// The slot must lie within the table. On failure null is returned and the slot's window entry
// stays as it was.
WindowHandle CreatePatternEditorWindow(int slot, int x, int y) {
  RECT frame{0, 0, PatternClientWidth, PatternClientHeight};
  AdjustWindowRect(&frame, PatternEditorStyle, FALSE);
  const int16_t t = PatternEditorTable.track[slot];
  // The lower priority lets normal threads run ahead while the window is made. It is put back
  // before the failure check, so both ways out restore it.
  const int priority = GetThreadPriority(GetCurrentThread());
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  HWND window = CreateWindowExA(0, "QXPEDIT", "", PatternEditorStyle, x, y, frame.right - frame.left,
                                frame.bottom - frame.top, static_cast<HWND>(MainWindow), nullptr,
                                static_cast<HINSTANCE>(AppInstance), nullptr);
  SetThreadPriority(GetCurrentThread(), priority);
  if (!window) return nullptr;
  // The procedure finds its slot by the window: the table holds it before any message is handled.
  PatternEditorTable.window[slot] = window;
  if (HICON icon = LoadIconA(static_cast<HINSTANCE>(AppInstance), MAKEINTRESOURCEA(IconFor(t))))
    SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  if (t >= 0 && Track(t).Kind == 3) CreateModeCombo(slot, window);
  DragAcceptFiles(window, IsNoteTrack(t));
  // The style lacks WS_VISIBLE, so the window appears only now, with icon and combo in place.
  // SW_SHOWNA leaves the activation where it was.
  ShowWindow(window, SW_SHOWNA);
  LogPatternWindowPlace(window, "patterneditor", slot, t);
  return window;
}

// The focus moves to the main window before the destruction. The slot's entry in
// PatternEditorTable is not cleared here.
void DestroyPatternEditorWindow(WindowHandle window) {
  HWND w = static_cast<HWND>(window);
  if (!w || !IsWindow(w)) return;
  if (GetFocus() == w && MainWindow) SetFocus(static_cast<HWND>(MainWindow));
  DestroyWindow(w);
}

// The counter rises with every call, even for a closed or invalid slot. No background is laid
// here.
void RepaintPatternEditor(int slot, int parts) {
  ++PatternEditorRepaints;
  if (slot < 0 || slot >= PatternEditorSlots) return;
  HWND window = static_cast<HWND>(PatternEditorTable.window[slot]);
  if (!window || !IsWindow(window)) return;
  HDC dc = GetDC(window);
  {
    // The inner block ends the surface's life before the DC it draws on is released.
    GdiSurface s(dc);
    DrawPatternEditor(s, slot, parts);
  }
  ReleaseDC(window, dc);
}

void SetPatternEditorWindowCaption(WindowHandle window, const char* text) {
  if (window) SetWindowTextA(static_cast<HWND>(window), text);
}

// The menu opens 96 pixels right of the given point and 24 above it: (100, 80) becomes (196, 56).
void RunPatternEditorMenu(int slot, int x, int y) {
  HWND window = static_cast<HWND>(PatternEditorTable.window[slot]);
  if (!window) return;
  // The menu takes the point in the owner's client pixels.
  RunEditContextMenu(3, x + 96, y - 24, window);
}

void FocusPatternEditor(int slot) {
  HWND window = static_cast<HWND>(PatternEditorTable.window[slot]);
  if (window) SetFocus(window);
}

// This is false while the mode combo has the focus, since GetFocus then returns the combo.
bool PatternEditorHasFocus(int slot) {
  HWND window = static_cast<HWND>(PatternEditorTable.window[slot]);
  return window && GetFocus() == window;
}

// Each call appends a line; if the log cannot be opened, nothing is reported.
void LogPatternWindowPlace(HWND window, const char* what, int slot, int track) {
  if (!TestFolder[0]) return;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  char path[300];
  std::snprintf(path, sizeof path, "%s\\layout.log", TestFolder);
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %d track %d at %ld %ld\n", what, slot, track, static_cast<long>(origin.x),
                 static_cast<long>(origin.y));
    std::fclose(f);
  }
}

LRESULT PatternListColours(WPARAM dcParam) {
  HDC dc = reinterpret_cast<HDC>(dcParam);
  const COLORREF back = GetBackgroundColour(13);
  SetTextColor(dc, GetTextColour(13));
  SetBkColor(dc, back);
  // The control paints with the returned brush after this call, so the brush is kept here and must
  // not be deleted by the caller. It is replaced only when the colour differs.
  if (!g_patternListBrush || g_patternListColour != back) {
    if (g_patternListBrush) DeleteObject(g_patternListBrush);
    g_patternListBrush = CreateSolidBrush(back);
    g_patternListColour = back;
  }
  return reinterpret_cast<LRESULT>(g_patternListBrush);
}

HWND PatternEditorWindow(int slot) {
  return slot >= 0 && slot < PatternEditorSlots ? static_cast<HWND>(PatternEditorTable.window[slot]) : nullptr;
}
