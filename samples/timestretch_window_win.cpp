// The time-stretch window, class "QXTS": a tool window owned by the main window with the Rhythm
// and Fade Time lists of one sample track (or of the sound preview), opened beside the track's
// time-stretch control. A list that closes up stores both settings at once.
#include "samples/timestretch_window_win.h"

#include <windows.h>

#include <cstdio>

#include "app/main_timer.h"
#include "app/menu_bar.h"
#include "app/note_preview.h"
#include "app/shortcuts.h"
#include "base/exception_guard.h"
#include "base/shell_services.h"
#include "samples/timestretch.h"
#include "samples/timestretch_window.h"
#include "sequencer/note_window.h"
#include "songview/pointer_input.h"
#include "songview/song_view.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/fonts.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"
#include "engine/worker_threads.h"

namespace {

// These three handles and TimestretchWindowTrack describe one window and change together: opening
// fills them in, and closing or WM_DESTROY resets them all. Opening first goes through
// PrepareTimestretchOpen, then builds the lists and shows the stored settings in them. From there
// a list closing up leads through TakeStretchChoices to ApplyTimestretchChoice, which stores and
// renders.
HWND g_stretchWindow = nullptr;
HWND g_rhythmList = nullptr;
HWND g_fadeList = nullptr;

constexpr int kRhythmListId = 1;
constexpr int kFadeListId = 2;
constexpr int kStretchElement = 6;
constexpr uint16_t kStretchHelpTopic = 32;
constexpr DWORD kStretchStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU;

// Strings are added in table order and the style has no CBS_SORT, so an entry's index in the table
// stays its list position, which the stored settings rely on. The height of 200 covers the dropped
// list as well as the closed box.
HWND MakeStretchList(HWND parent, int id, int y, const char* const* names, int count) {
  HWND list = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, 76, y, 70,
                              200, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                              static_cast<HINSTANCE>(AppInstance), nullptr);
  if (!list) return nullptr;
  SendMessageA(list, WM_SETFONT, reinterpret_cast<WPARAM>(GetUiFont(UiFont::Small)), 0);
  SendMessageA(list, CB_SETITEMHEIGHT, 0, 12);
  for (int i = 0; i < count; ++i) SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i]));
  return list;
}

// The lists show the levels of the settings: a list position is its level.
void ShowStretchSettings() {
  const int t = TimestretchWindowTrack;
  // The settings call knows the preview by PreviewTrackBit, not by the -1 that the window keeps
  // for it.
  const int16_t track = t == TimestretchPreview ? PreviewTrackBit : static_cast<int16_t>(t);
  // Position 2 is "Default" in both lists, so that is what shows if the call leaves a value
  // untouched.
  int rhythm = 2, fade = 2;
  GetTimestretchSettings(track, &rhythm, &fade);
  // CB_SETCURSEL sends no notification to the parent, so showing the settings does not store them
  // again.
  SendMessageA(g_rhythmList, CB_SETCURSEL, static_cast<WPARAM>(rhythm), 0);
  SendMessageA(g_fadeList, CB_SETCURSEL, static_cast<WPARAM>(fade), 0);
}

// Reads both lists whichever one closed, because the two settings are stored together. "Tight"
// with "Long" gives positions 1 and 3, which ApplyTimestretchChoice stores as 2 and 3. A track
// whose values are unchanged gets no undo step and no new render; the preview is refreshed every
// time.
void TakeStretchChoices() {
  const LRESULT rhythm = SendMessageA(g_rhythmList, CB_GETCURSEL, 0, 0);
  const LRESULT fade = SendMessageA(g_fadeList, CB_GETCURSEL, 0, 0);
  // CB_ERR means a list has no selection; nothing is stored then, not even the other list's
  // choice.
  if (rhythm == CB_ERR || fade == CB_ERR) return;
  CancelPreview();
  ApplyTimestretchChoice(TimestretchWindowTrack, static_cast<int>(rhythm), static_cast<int>(fade));
}

void PaintStretchWindow(HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  RECT client{};
  GetClientRect(window, &client);
  // WM_ERASEBKGND is answered without drawing, so this fill is what paints the background.
  HBRUSH brush = CreateSolidBrush(GetBackgroundColour(kStretchElement));
  FillRect(dc, &client, brush);
  DeleteObject(brush);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetTextColour(kStretchElement));
  HGDIOBJ oldFont = SelectObject(dc, static_cast<HFONT>(GetUiFont(UiFont::Small)));
  RECT rhythm{10, 12, 80, 32};
  DrawTextA(dc, "Rhythm", -1, &rhythm, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  RECT fade{10, 38, 80, 58};
  DrawTextA(dc, "Fade Time", -1, &fade, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX);
  // The old font goes back before EndPaint releases the device context; the brush above is this
  // function's own and is deleted, the shared UI font is not.
  SelectObject(dc, oldFont);
  EndPaint(window, &ps);
}

// A case that returns has dealt with the message; one that breaks passes it on to DefWindowProcA.
LRESULT HandleStretchMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_PAINT:
      PaintStretchWindow(window);
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_COMMAND:
      if (HIWORD(wParam) == CBN_DROPDOWN) {
        StopPreview();
        return 0;
      }
      if (HIWORD(wParam) == CBN_CLOSEUP) {
        // Takes the focus off the list, so that later keys reach this window's WM_KEYDOWN.
        SetFocus(window);
        TakeStretchChoices();
        return 0;
      }
      break;
    case WM_KEYDOWN:
    case WM_KEYUP: {
      const int down = message == WM_KEYDOWN;
      const int key = static_cast<int>(wParam);
      // Key releases are offered here too, with lParam passed as 0; a release not taken goes to
      // the default handling, and only presses go on to help and shortcuts.
      if (HandleCommonKeyDown(window, key, down, down ? lParam : 0)) return 0;
      if (!down) break;
      // The window's own help page, before the shortcuts' general one.
      if (key == VK_F1) {
        ShowHelpTopic(kStretchHelpTopic, 0, false);
        return 0;
      }
      HandleShortcutKey(key, 0, window, ShortcutToolWindow, lParam, 0);
      return 0;
    }
    case WM_NCRBUTTONDOWN:
      if (wParam == HTCAPTION) {
        CloseTimestretchWindow(-1);
        return 0;
      }
      break;
    case WM_NCLBUTTONDOWN:
      // The break matters: DefWindowProcA still has to see the press to move the window by its
      // caption.
      CancelPreview();
      break;
    case WM_CLOSE:
      CloseTimestretchWindow(-1);
      return 0;
    case WM_MOUSEMOVE:
      ClearHoverHighlight(0);
      CloseToolTip();
      break;
    case WM_LBUTTONDOWN:
      StopPreview();
      CloseToolTip();
      ClosePopupMenu();
      CloseTrackCellPicker(-1);
      EndValueEdit();
      return 0;
    case WM_DESTROY:
      // Destroyed with its owner: nothing is left pointing at it.
      if (window == g_stretchWindow) {
        g_stretchWindow = g_rhythmList = g_fadeList = nullptr;
        TimestretchWindowTrack = TimestretchNone;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Where the window goes: beside the pointer that clicked the control, for the preview above it.
POINT StretchWindowPlace(bool preview) {
  POINT p{0, 0};
  if (!GetCursorPos(&p)) {
    // The last pointer position is in the main window's client coordinates, hence the conversion
    // to screen ones.
    p = POINT{SongPointer.lastX, SongPointer.lastY};
    if (MainWindow) ClientToScreen(static_cast<HWND>(MainWindow), &p);
  }
  if (preview) {
    // Screen y grows downwards: a click at (400, 300) puts the preview's window at (400, 180) and
    // a track's at (424, 332).
    p.y -= 120;
  } else {
    p.x += 24;
    p.y += 32;
  }
  return p;
}

}  // namespace

LRESULT CALLBACK TimestretchWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  intptr_t result = 0;
  // A false return means the filter has settled the message: its result is returned and neither
  // the handler nor the post filter runs.
  if (!PreFilterWindowMessage(window, message, wParam, lParam, &result)) return result;
  LRESULT handled = 0;
  auto body = [&] { handled = HandleStretchMessage(window, message, wParam, lParam); };
  RunGuardedCall("in Timestretch handler", 'E', body);
  return PostFilterWindowMessage(window, message, wParam, lParam, handled);
}

WindowHandle TimestretchWindowHandle() { return g_stretchWindow; }

void OpenTimestretchWindow(int track, int toggleOnly) {
  const int edited = PrepareTimestretchOpen(track, toggleOnly);
  if (edited == TimestretchNone) return;
  const bool preview = edited == TimestretchPreview;
  const POINT at = StretchWindowPlace(preview);
  RECT frame{0, 0, 158, 62 + GetSystemMetrics(SM_CYSMCAPTION)};
  // Turns the wanted client area into the outer frame. Left and top become negative, so the size
  // must be taken as differences.
  AdjustWindowRectEx(&frame, kStretchStyle, FALSE, WS_EX_TOOLWINDOW);
  const int priority = GetThreadPriority(GetCurrentThread());
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "QXTS", "", kStretchStyle, at.x, at.y, frame.right - frame.left,
                                frame.bottom - frame.top, static_cast<HWND>(MainWindow), nullptr,
                                static_cast<HINSTANCE>(AppInstance), nullptr);
  if (window) {
    // Handle and track are set before the lists are filled, since ShowStretchSettings reads the
    // track and needs the entries in place to select one.
    g_stretchWindow = window;
    TimestretchWindowTrack = edited;
    YieldToAudioEngine();
    g_rhythmList = MakeStretchList(window, kRhythmListId, 8, TimestretchRhythmNames, TimestretchRhythmCount);
    g_fadeList = MakeStretchList(window, kFadeListId, 34, TimestretchFadeNames, TimestretchFadeCount);
    YieldToAudioEngine();
    char caption[48];
    if (preview)
      std::snprintf(caption, sizeof caption, "Preview Timestretch");
    else
      std::snprintf(caption, sizeof caption, "Track %d Timestretch", track + 1);
    SetPaddedCaption(window, caption);
    ShowStretchSettings();
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);
  }
  // Reached whether or not the window was created, so the lowered priority never outlasts the
  // opening.
  SetThreadPriority(GetCurrentThread(), priority);
}

void CloseTimestretchWindow(int track) {
  HWND window = g_stretchWindow;
  if (!window || !TimestretchCloseMatches(track)) return;
  const HWND focus = GetFocus();
  // Asked before anything is destroyed; IsChild covers the focus being in one of the lists.
  const bool hadFocus = focus == window || IsChild(window, focus);
  // Cleared first because DestroyWindow sends WM_DESTROY before it returns.
  g_stretchWindow = g_rhythmList = g_fadeList = nullptr;
  TimestretchWindowTrack = TimestretchNone;
  if (hadFocus && MainWindow) SetFocus(static_cast<HWND>(MainWindow));
  DestroyWindow(window);
}

void RefreshTimestretchWindow(int track) {
  // Negative tracks are turned away, so the preview's lists are not refreshed through here.
  if (!g_stretchWindow || track < 0 || track != TimestretchWindowTrack) return;
  ShowStretchSettings();
}
