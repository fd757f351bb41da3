// The note window ("QXNOTE"): the one tool window in which a track's notes or levels are edited.
// Its procedure turns messages into the view's operations (note_view*.cpp): presses, drags and
// releases into mouse edits and selections, scroll bars and the wheel into scrolls, Esc and the
// close box into closing; its painting hands the view the window's device context.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "app/note_preview.h"
#include "app/shortcuts.h"
#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "base/preferences.h"
#include "engine/bar_engine.h"
#include "midi/midi_input.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_recording.h"
#include "sequencer/recording_playback.h"
#include "sequencer/note_window_combos.h"
#include "sequencer/note_window_panel.h"
#include "base/shell_services.h"
#include "browser/file_browser.h"
#include "sequencer/note_window_platform.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/arrangement_layout.h"
#include "songview/scroll_bars.h"
#include "songview/song_view.h"
#include "ui/drawing.h"
#include "ui/gdi_surface_win.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"

namespace {

// Runs one popup window over the shared NoteView record: messages change that record, and painting
// reads it back. ShowNoteWindowPlatform creates or re-lays the window while NoteView.relaying is
// set, so moves, paints and repaint requests arriving meanwhile are dropped. A left press opens
// the undo step, takes the mouse and starts the edit, which moves continue and the release ends.
// Scroll bars and combo boxes are children whose handles are kept here; they are nulled when the
// window goes, because the code that builds them takes null to mean "create".
HWND NoteWindowHandle = nullptr;
HWND NoteHScroll = nullptr;
HWND NoteVScroll = nullptr;
HWND NoteCombos[NoteComboCount] = {};

// Box i is created with the id 2100 + i, and OnComboCommand subtracts this base again, so 2102 is
// box 2.
constexpr int NoteComboFirstId = 2100;

// The stored positions of the small and the large layout are preferences.
WindowPosition& StoredPosition(int layout) { return layout ? NoteWindowMaxPos : NoteWindowPos; }

constexpr int KeyEscape = 0x1B;
constexpr int KeyF1 = 0x70;
constexpr UINT_PTR RepeatTimer = 1;

// The background comes first because WM_ERASEBKGND paints nothing here; the grid and the panel are
// drawn over it.
void PaintWhole(HDC dc, const RECT& area) {
  GdiSurface s(dc);
  PaintWindowBackground(s, area.left, area.top, area.right, area.bottom, NoteView.mode);
  DrawNoteGrid(s, 1);
  DrawNoteWindowPanel(s);
}

// Creates each bar on the first call for a window and moves it on later ones, so NoteWindowHandle
// must be set before. The horizontal bar starts at the key strip, left of the grid, and spans
// both.
void PlaceNoteScrollBars() {
  const NoteWindowStateRecord& v = NoteView;
  const int rowsBottom = v.mode == 0 ? v.gridTop + v.keysShown * v.rowHeight : v.gridTop + 268;
  const int left = v.gridLeft - v.keyStripWidth;
  if (!NoteHScroll) NoteHScroll = static_cast<HWND>(CreateScrollBarControl(0, left, rowsBottom + 2, v.gridWidth + v.keyStripWidth, 16, NoteWindowHandle));
  else MoveScrollBar(NoteHScroll, left, rowsBottom + 2, v.gridWidth + v.keyStripWidth, 16, 1);
  const int vx = v.gridLeft + v.gridWidth + 4;
  const int vh = v.mode == 0 ? v.keysShown * v.rowHeight : 16;
  if (!NoteVScroll) NoteVScroll = static_cast<HWND>(CreateScrollBarControl(1, vx, v.gridTop, 16, vh, NoteWindowHandle));
  else MoveScrollBar(NoteVScroll, vx, v.gridTop, 16, vh, 1);
  ShowScrollBarControl(NoteHScroll, 1);
  // The vertical bar is left out in modes 1 and 2, and in the small layout when all 73 rows are in
  // view, where there is nothing to scroll.
  ShowScrollBarControl(NoteVScroll, v.mode == 0 && !(v.keysShown == 73 && !v.large));
  UpdateNoteScrollBars();
}

void SetWindowSizeForView() {
  int width = 0, height = 0;
  NoteWindowOuterSize(&width, &height);
  // Corrects the height for the system's caption: one of 23 pixels adds 4, one of 19 adds nothing.
  height += GetSystemMetrics(SM_CYCAPTION) - 19;
  const int layout = NoteView.large ? 1 : 0;
  RECT desktop;
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
  int x = StoredPosition(layout).x, y = StoredPosition(layout).y;
  // Both values at -1 mean that no position is stored for this layout, so the window is centred:
  // 800 pixels in a work area of 1920 start at 560. A single -1 is an ordinary coordinate.
  if (x == -1 && y == -1) {
    x = (desktop.right - desktop.left - width) / 2;
    y = (desktop.bottom - desktop.top - height) / 2;
  }
  // The right and bottom limits are applied before the left and top ones, so a window larger than
  // the work area still keeps its top left corner, and with it the caption, on the screen.
  if (x + width > desktop.right) x = desktop.right - width;
  if (y + height > desktop.bottom) y = desktop.bottom - height;
  if (x < desktop.left) x = desktop.left;
  if (y < desktop.top) y = desktop.top;
  SetWindowPos(NoteWindowHandle, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// Boxes that exist are skipped, so this can run on each show. Their text and place come later from
// RefillNoteWindowCombos; the height of 200 is that of the dropped list.
void CreateNoteCombos() {
  for (int i = 0; i < NoteComboCount; ++i) {
    if (NoteCombos[i]) continue;
    NoteCombos[i] = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 0, 100, 200,
                                    NoteWindowHandle, reinterpret_cast<HMENU>(static_cast<intptr_t>(NoteComboFirstId + i)),
                                    static_cast<HINSTANCE>(AppInstance), nullptr);
    SendMessageA(NoteCombos[i], WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
    // Index -1 sets the height of the closed box's own field, index 0 that of the lines in its
    // list.
    SendMessageA(NoteCombos[i], CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 12);
    SendMessageA(NoteCombos[i], CB_SETITEMHEIGHT, 0, 12);
  }
}

// Mode 0's two boxes sit in the panel's lower row right of the export button; the boxes of modes
// 1 and 2 in a row under their panel.
void PlaceNoteCombo(int i, HWND combo) {
  const NoteWindowStateRecord& v = NoteView;
  int x = 0, y = 0, width = 110;
  if (v.mode == 0) {
    x = v.gridLeft + 60 + i * 120;
    y = v.gridHeight + 50;
  } else {
    x = 24 + i * 150;
    y = 344;
    width = 140;
  }
  SetWindowPos(combo, nullptr, x, y, width, 200, SWP_NOZORDER | SWP_NOACTIVATE);
}

void UpdateCaption() {
  char caption[400];
  FormatNoteWindowCaption(NoteWindowTrack, caption, sizeof caption);
  char shown[400];
  GetWindowTextA(NoteWindowHandle, shown, sizeof shown);
  // This runs in the window's paint, so the text is set only when it differs; otherwise every
  // repaint would draw the caption again.
  if (lstrcmpA(shown, caption) != 0) SetWindowTextA(NoteWindowHandle, caption);
}

// Tests read where the grid lies on the screen from the test folder's "layout.log".
void LogNoteViewLayout() {
  if (!TestFolder[0]) return;
  POINT origin{0, 0};
  ClientToScreen(NoteWindowHandle, &origin);
  const NoteWindowStateRecord& v = NoteView;
  char path[300];
  std::snprintf(path, sizeof path, "%s\\layout.log", TestFolder);
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "noteview %d %d %d %d %d %d at %ld %ld\n", v.gridLeft, v.gridTop, NoteColumnWidth(), v.rowHeight,
                 v.lowestKey, v.keysShown, static_cast<long>(origin.x), static_cast<long>(origin.y));
    std::fclose(f);
  }
}

// The large layout exists in mode 0 on desktops over 1,000 pixels wide: the system's maximise and
// minimise commands switch between the layouts instead of resizing.
bool LayoutSwitchOffered() { return NoteView.mode == 0 && ScreenSizeClass() >= 2; }

DWORD NoteWindowStyle() {
  // WS_CLIPCHILDREN keeps the grid and panel drawing off the scroll bars and combo boxes, which
  // lie in the same client area.
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  if (LayoutSwitchOffered()) style |= NoteView.large ? WS_MINIMIZEBOX : WS_MAXIMIZEBOX;
  return style;
}

// Notes the wanted layout first, then opens the same track again so that the window is laid out
// anew. Asking for the layout already in use does nothing.
void SwitchNoteLayout(bool large) {
  if (large == (NoteView.large != 0)) return;
  NoteView.largeWanted = static_cast<int16_t>(large);
  OpenNoteWindow(NoteWindowTrack, 1);
}

// The breadcrumb tells the ways of closing apart: 3151 the system's close command, 3152 Esc, 3153
// a right click on the frame.
void CloseFromUser(int breadcrumb) {
  StopPreview();
  CloseNoteWindow();
  UpdateInputTarget(0);  // the keys the window had go elsewhere
  SetBreadcrumb(BreadcrumbUiThread, static_cast<uint32_t>(breadcrumb));
}

// What precedes every press of the note window: the tooltip, the pop-ups and an open value edit
// end; false when the value edit refused to end.
bool BeforePress() {
  CloseToolTip();
  CloseTrackPopups(-1);
  NoteView.editsThisPress = 0;
  NoteView.lastX = NoteView.lastY = -1;
  StopPreview();
  return EndValueEdit() != 0;
}

void OnVScroll(int code, int position) {
  NoteView.followed = 1;
  switch (code) {
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // The bar counts from the top row down and lowestKey from the bottom row up, so the value is
      // turned round: with 25 rows, position 0 gives key 48 and position 48 gives key 0.
      // UpdateNoteScrollBars does the reverse.
      NoteView.lowestKey = static_cast<int16_t>(73 - position - NoteView.keysShown);
      if (NoteView.lowestKey < 0) NoteView.lowestKey = 0;
      if (NoteView.lowestKey > 73 - NoteView.keysShown) NoteView.lowestKey = static_cast<int16_t>(73 - NoteView.keysShown);
      // The row was set directly and not by a ScrollNoteView step, so the held keys and the view's
      // cache are reset here and the whole window is repainted.
      std::memset(NoteView.heldKeys, 0, sizeof NoteView.heldKeys);
      ResetNoteViewCache();
      ScrollNoteView(0, 0);
      RepaintNoteView(-1);
      break;
    case SB_LINEUP: ScrollNoteView(0, 1); break;
    case SB_LINEDOWN: ScrollNoteView(0, -1); break;
    // A page is 12 rows, an octave, however many rows are in view.
    case SB_PAGEUP: ScrollNoteView(0, 12); break;
    case SB_PAGEDOWN: ScrollNoteView(0, -12); break;
    default: break;
  }
}

void OnHScroll(int code, int position) {
  NoteView.followed = 1;
  switch (code) {
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      NoteView.firstColumn = static_cast<int16_t>(position);
      ScrollNoteView(0, 0);
      break;
    case SB_LINELEFT: ScrollNoteView(-1, 0); break;
    case SB_LINERIGHT: ScrollNoteView(1, 0); break;
    case SB_PAGELEFT: ScrollNoteView(-NoteView.columns, 0); break;
    case SB_PAGERIGHT: ScrollNoteView(NoteView.columns, 0); break;
    default: break;
  }
}

void OnComboCommand(HWND window, int id, int code) {
  const int i = id - NoteComboFirstId;
  // Only the closing of the list counts, so moving through an open list changes nothing yet. Ids
  // outside the boxes' range are ignored.
  if (code != CBN_CLOSEUP || i < 0 || i >= NoteComboCount || !NoteCombos[i]) return;
  // The focus goes back to the window, as key presses would otherwise stay with the box and miss
  // the shortcuts.
  SetFocus(window);
  SetBreadcrumb(BreadcrumbUiThread, 3024);
  const int entry = static_cast<int>(SendMessageA(NoteCombos[i], CB_GETCURSEL, 0, 0));
  NoteWindowComboChosen(i, entry);
  // All boxes are filled again, so that each shows the state the choice has left.
  RefillNoteWindowCombos();
}

LRESULT HandleNoteMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The casts to short keep the sign: while the mouse is captured it may be left of or above the
  // client area, and -5 arrives as 65535 - 4. Messages without a position ignore both values.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  switch (message) {
    case WM_MOVE: {
      if (NoteView.relaying) return 0;  // the window is being placed
      RECT r;
      // The outer rectangle is read because lParam holds the corner of the client area, while
      // SetWindowPos later takes the stored values as the corner of the frame.
      GetWindowRect(window, &r);
      StoredPosition(NoteView.large ? 1 : 0) = WindowPosition{static_cast<int16_t>(r.left), static_cast<int16_t>(r.top)};
      return 0;
    }
    case WM_ERASEBKGND:
      // Says the background is done: WM_PAINT covers the whole client area, and erasing before it
      // would flicker.
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint and EndPaint run even when nothing is drawn; without them the area stays
      // invalid and WM_PAINT keeps coming.
      HDC dc = BeginPaint(window, &ps);
      if (!NoteView.relaying && NoteWindowTrack >= 0) {
        RECT all;
        GetClientRect(window, &all);
        PaintWhole(dc, all);
        UpdateCaption();
      }
      EndPaint(window, &ps);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == KeyEscape) {
        // Esc ends a recording first; the next one closes the window.
        if (NoteRecordingActive) StopRecordingAndRefresh();
        else CloseFromUser(3152);
        return 0;
      }
      if (wParam == KeyF1) {
        ShowHelpTopic(static_cast<uint16_t>(NoteWindowHelpTopic()), 0, NoteRecordingActive != 0);
        return 0;
      }
      if (HandleCommonKeyDown(window, static_cast<int>(wParam), 1, lParam)) return 0;
      HandleShortcutKey(static_cast<int>(wParam), 0, window, 1, lParam, 0);
      return 0;
    case WM_KEYUP:
      HandleCommonKeyDown(window, static_cast<int>(wParam), 0, lParam);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of wParam are used by the system itself and must be masked off before
      // comparing.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          CloseFromUser(3151);
          return 0;
        // Both commands end here even when no other layout is offered, so DefWindowProc never
        // really maximises or minimises the window.
        case SC_MAXIMIZE:
        case SC_MINIMIZE:
          if (LayoutSwitchOffered()) SwitchNoteLayout((wParam & 0xFFF0) == SC_MAXIMIZE);
          return 0;
        default:
          break;
      }
      break;
    case WM_NCLBUTTONDBLCLK:
      // Sends the command for the other layout, which then passes the same LayoutSwitchOffered
      // test as the caption's boxes.
      SendMessageA(window, WM_SYSCOMMAND, NoteView.large ? SC_MINIMIZE : SC_MAXIMIZE, 0);
      return 0;
    case WM_NCRBUTTONUP:
      CloseFromUser(3153);
      return 0;
    case WM_VSCROLL:
      OnVScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
      return 0;
    case WM_HSCROLL:
      OnHScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
      return 0;
    case WM_MOUSEWHEEL:
      // The wheel works only where the vertical bar does: a bar hidden because all rows show, or
      // disabled during a recording, leaves the rows still. Each message moves one row, whatever
      // its size.
      if (NoteView.mode == 0 && NoteVScroll && IsWindowVisible(NoteVScroll) && IsWindowEnabled(NoteVScroll)) {
        NoteView.followed = 1;
        ScrollNoteView(0, static_cast<short>(HIWORD(wParam)) > 0 ? 1 : -1);
      }
      return 1;
    case WM_LBUTTONDOWN: {
      BeginNoteWindowPress();
      if (!BeforePress()) return 0;
      // Cleared before the edit, so that the test for the repeat timer below sees only a control
      // hit by this press.
      NoteView.pressedControl = -1;
      // The undo step is opened before the selection and the edit can change the track; its code
      // is 102, 103 or 104 for modes 0, 1 and 2.
      if (NoteWindowTrack >= 0) BeginUndoableChange(NoteWindowTrack, static_cast<int16_t>(102 + NoteView.mode));
      // With the mouse captured, drags and the release arrive here even when the pointer has left
      // the window.
      SetCapture(window);
      NoteWindowSelect(x, y, 1);
      NoteWindowMouseEdit(x, y, 0, 0);
      // The held transpose and rotate buttons repeat on the window's timer.
      if (NoteView.mode == 0 && (NoteView.pressedControl == 4 || NoteView.pressedControl == 5 ||
                                 NoteView.pressedControl == 19 || NoteView.pressedControl == 20))
        SetTimer(window, RepeatTimer, 50, nullptr);
      return 0;
    }
    case WM_TIMER:
      // The timer runs at 50 ms, but the moves are spaced by the time passed in here, not by
      // counting timer messages.
      if (wParam == RepeatTimer) NoteWindowRepeatTick(GetTickCount());
      return 0;
    case WM_DROPFILES: {
      char path[1000];
      int dropX = 0, dropY = 0;
      if (ReadDroppedFile(reinterpret_cast<void*>(wParam), path, sizeof path, &dropX, &dropY)) {
        // A MIDI file's channels are offered at the drop point, in the main window's pixels.
        POINT at{dropX, dropY};
        ClientToScreen(window, &at);
        if (MainWindow) ScreenToClient(static_cast<HWND>(MainWindow), &at);
        NoteWindowFileDropped(path, at.x, at.y);
      }
      // Frees the drop handle whether or not a file could be read from it.
      DragFinish(reinterpret_cast<HDROP>(wParam));
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (NoteView.mode == 0) ArmToolTip(window, 1, x, y);
      else CloseToolTip();
      if (!(wParam & MK_LBUTTON) || !NoteView.buttonDown) return 0;
      const NoteWindowStateRecord& v = NoteView;
      const bool stripDrag = v.rulerDrag || v.barDrag || v.keyDrag;
      // A drag on the ruler, the bars or the key strip goes on as a selection. Other drags in mode
      // 0 go on only once this press has made an edit (BeforePress sets the count to 0); modes 1
      // and 2 need none.
      if (stripDrag) NoteWindowSelect(x, y, 0);
      else if (v.mode != 0 || v.editsThisPress > 0) NoteWindowMouseEdit(x, y, 1, 0);
      return 0;
    }
    case WM_LBUTTONUP:
      // Stops the repeat before the release is handled; after a press that set no timer the call
      // does nothing.
      KillTimer(window, RepeatTimer);
      ReleaseCapture();
      NoteWindowRelease();
      SetBreadcrumb(BreadcrumbUiThread, 3021);
      return 0;
    // The press only ends the preview and the tooltip; the click itself acts on the release, once
    // an open value edit has ended.
    case WM_RBUTTONDOWN:
      NoteView.editsThisPress = 0;
      StopPreview();
      CloseToolTip();
      return 0;
    case WM_RBUTTONUP:
      StopPreview();
      if (!EndValueEdit()) return 0;
      NoteWindowRightClick(x, y);
      return 0;
    case WM_COMMAND:
      OnComboCommand(window, LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_DESTROY:
      NoteHScroll = NoteVScroll = nullptr;
      for (HWND& combo : NoteCombos) combo = nullptr;
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// An exception must not pass through the system's frames that call a window procedure, so the
// handler runs guarded. When the guard reports a failure the message is answered with 0.
LRESULT CALLBACK NoteWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  auto body = [&] { result = HandleNoteMessage(window, message, wParam, lParam); };
  if (RunGuardedCall("during notes message handler", 'E', body)) return 0;
  return result;
}

void ShowNoteWindowPlatform() {
  NoteView.relaying = 1;
  // WM_DESTROY does not clear NoteWindowHandle, so IsWindow is asked too: a window destroyed along
  // with its owner leaves a stale handle behind.
  if (!NoteWindowHandle || !IsWindow(NoteWindowHandle)) {
    NoteWindowHandle = CreateWindowExA(0, "QXNOTE", "", NoteWindowStyle(), 0, 0,
                                       100, 100, static_cast<HWND>(MainWindow), nullptr,
                                       static_cast<HINSTANCE>(AppInstance), nullptr);
    if (!NoteWindowHandle) {
      NoteView.relaying = 0;
      return;
    }
    SetBreadcrumb(BreadcrumbUiThread, 3148);
  } else {
    SetBreadcrumb(BreadcrumbUiThread, 3147);
  }
  // The layout or mode may have changed for an open window, so the style is written again.
  // WS_VISIBLE is carried over, or a shown window would lose it. This precedes
  // SetWindowSizeForView, whose SWP_FRAMECHANGED makes the new frame take effect.
  SetWindowLongA(NoteWindowHandle, GWL_STYLE, static_cast<LONG>(NoteWindowStyle() | (GetWindowLongA(NoteWindowHandle, GWL_STYLE) & WS_VISIBLE)));
  DragAcceptFiles(NoteWindowHandle, NoteView.mode != 2);
  SetWindowSizeForView();
  PlaceNoteScrollBars();
  CreateNoteCombos();
  RefillNoteWindowCombos();
  // Ends before the window is shown, so that the paint that follows draws and the user's moves are
  // stored again.
  NoteView.relaying = 0;
  UpdateCaption();
  ShowWindow(NoteWindowHandle, SW_SHOW);
  InvalidateRect(NoteWindowHandle, nullptr, FALSE);
  LogNoteViewLayout();
}

void CloseNoteWindowPlatform() {
  HWND window = NoteWindowHandle;
  // The handle is cleared before the window is destroyed, so a repaint asked for meanwhile finds
  // no window. The focus is handed to the main window while this one still exists.
  NoteWindowHandle = nullptr;
  if (window && GetFocus() == window && MainWindow) SetFocus(static_cast<HWND>(MainWindow));
  if (window) DestroyWindow(window);
  NoteHScroll = NoteVScroll = nullptr;
  for (HWND& combo : NoteCombos) combo = nullptr;
}

void RefillNoteWindowCombos() {
  for (int i = 0; i < NoteComboCount; ++i) {
    HWND combo = NoteCombos[i];
    if (!combo) continue;
    NoteComboList list;
    NoteWindowComboList(i, &list);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    // The box keeps its own copy of each string, so the list may live on the stack.
    for (int k = 0; k < list.count; ++k) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list.items[k]));
    // Selecting by message sends no notification, so filling does not come back through
    // OnComboCommand; -1 leaves the box empty.
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(list.selected), 0);
    PlaceNoteCombo(i, combo);
    ShowWindow(combo, list.shown ? SW_SHOWNA : SW_HIDE);
  }
}

HWND NoteWindowCombo(int i) { return i >= 0 && i < NoteComboCount ? NoteCombos[i] : nullptr; }

WindowHandle NoteWindow() { return NoteWindowHandle; }

void BringWindowForward(WindowHandle window) {
  // The zeros are unused because of SWP_NOMOVE and SWP_NOSIZE; a hidden window is shown as well.
  if (window) SetWindowPos(static_cast<HWND>(window), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
}

int32_t NoteViewRepaints = 0;

// Counts each request, even those dropped because the window is closed or being laid out. A
// negative kind leaves the whole window to the next WM_PAINT; the others draw their part at once.
void RepaintNoteView(int kind) {
  ++NoteViewRepaints;
  if (!NoteWindowHandle || NoteView.relaying) return;
  if (kind < 0) {
    InvalidateRect(NoteWindowHandle, nullptr, FALSE);
    return;
  }
  HDC dc = GetDC(NoteWindowHandle);
  {
    // The inner block ends the surface before its device context is released.
    GdiSurface s(dc);
    if (kind == 3) DrawNoteWindowPanel(s);
    else if (kind == 4) DrawNoteKeys(s, 2);
    else DrawNoteGrid(s, kind);
  }
  ReleaseDC(NoteWindowHandle, dc);
}

void UpdateNoteScrollBars() {
  const NoteWindowStateRecord& v = NoteView;
  if (NoteHScroll) {
    const int shown = VisibleNoteColumns();
    SetScrollBarRange(NoteHScroll, 0, v.scrollRange - 1, shown, 0);
    SetScrollBarPos(NoteHScroll, v.firstColumn, 1);
  }
  if (NoteVScroll && v.mode == 0) {
    // The bar covers 0 to 72 with the shown rows as its page. With 25 rows, lowest key 0 lies at
    // 73 - 0 - 25 = 48.
    SetScrollBarRange(NoteVScroll, 0, 72, v.keysShown, 0);
    SetScrollBarPos(NoteVScroll, 73 - v.lowestKey - v.keysShown, 1);
  }
  // While recording the rows stay put, and with the song the view follows the bar heard.
  if (NoteHScroll) EnableWindow(NoteHScroll, !(NoteRecordingActive && RecordingWithSong));
  if (NoteVScroll) EnableWindow(NoteVScroll, !NoteRecordingActive);
}
