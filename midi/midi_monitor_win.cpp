// The "Midi Input Monitor" dialog: template 223 with its list box (1069), modeless and owned by
// the main window, in the "Dialog Windows" colours.
#include <windows.h>

#include <string>
#include <vector>

#include "app/note_preview.h"
#include "base/shell_services.h"
#include "midi/midi_monitor.h"
#include "songview/popup_window_win.h"
#include "ui/tooltip.h"

namespace {

// Shows queued text lines in a modeless dialog's list box without making the sender wait for the
// repaint. AddMidiMonitorLine stores a line and posts one message; when the dialog handles it,
// FlushMonitorLines moves the whole batch into the list. A non-empty queue therefore means that a
// flush is already posted, and code that empties the queue or destroys the window has to keep that
// true. The closing gestures end in CloseMidiMonitor, which calls back into
// DestroyMidiMonitorWindow.
HBRUSH g_monitorBrush = nullptr;
// Lines wait here until the dialog's next turn: adding a line to the list repaints it, which under
// a busy screen takes milliseconds that the MIDI input path must not wait.
constexpr UINT kFlushLines = WM_APP + 1;
std::vector<std::string> g_pendingLines;
int g_pendingSelect = -1;

void FlushMonitorLines(HWND dialog) {
  HWND list = GetDlgItem(dialog, MidiMonitorListId);
  if (list && !g_pendingLines.empty()) {
    // Redrawing is off while the batch goes in, so the list repaints once; the invalidation is
    // needed because turning redrawing on again paints nothing by itself.
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    for (const std::string& line : g_pendingLines)
      SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(g_pendingSelect), 0);
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(list, nullptr, TRUE);
  }
  // Cleared even when the list box is missing, or the next line would find a non-empty queue and
  // post no flush.
  g_pendingLines.clear();
}
WNDPROC g_listProc = nullptr;

// Esc and Enter in the list close the monitor.
LRESULT CALLBACK MonitorListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_RETURN)) {
    // Posted rather than called, so the list is not destroyed inside its own window procedure.
    PostMessageA(GetParent(list), WM_CLOSE, 0, 0);
    return 0;
  }
  // Claims Esc and Enter for the list; otherwise the dialog manager would take them before the
  // list sees a WM_KEYDOWN.
  if (message == WM_GETDLGCODE) return DLGC_WANTALLKEYS | CallWindowProcA(g_listProc, list, message, wParam, lParam);
  return CallWindowProcA(g_listProc, list, message, wParam, lParam);
}

INT_PTR HandleMonitorMessage(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    HWND list = GetDlgItem(dialog, MidiMonitorListId);
    if (list)
      g_listProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MonitorListProc)));
    return 1;
  }
  INT_PTR coloured = 0;
  if (ColourPopupMessage(dialog, message, wParam, &g_monitorBrush, &coloured)) return coloured;
  switch (message) {
    case kFlushLines:
      FlushMonitorLines(dialog);
      return 1;
    case WM_CLOSE:
      CloseMidiMonitor();
      return 1;
    case WM_NCRBUTTONDOWN:
      return 1;
    case WM_NCRBUTTONUP:
      CloseMidiMonitor();
      return 1;
    case WM_NCLBUTTONDOWN:
    case WM_LBUTTONDOWN:
      if (NotePreviewRunning()) StopPreview();
      return 0;
    case WM_MOUSEMOVE:
      CloseToolTip();
      return 0;
    case WM_HELP:
      ShowHelpTopic(160, 0, false);
      return 1;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
        CloseMidiMonitor();
        return 1;
      }
      return 0;
    default:
      (void)lParam;
      return 0;
  }
}

INT_PTR CALLBACK MidiMonitorProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  return GuardedPopupMessage<HandleMonitorMessage>("in midi monitor handler", dialog, message, wParam, lParam);
}

}  // namespace

WindowHandle CreateMidiMonitorWindow(WindowHandle owner) {
  HINSTANCE instance = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
  HWND dialog = CreateDialogParamA(instance, MAKEINTRESOURCEA(MidiMonitorDialogId), static_cast<HWND>(owner),
                                   MidiMonitorProc, 0);
  if (!dialog) return nullptr;
  ShowWindow(dialog, SW_SHOW);
  return dialog;
}

void DestroyMidiMonitorWindow(WindowHandle window) {
  // Lines left over from this window would keep the queue non-empty, and the next window would
  // then be sent no flush.
  g_pendingLines.clear();
  if (window) DestroyWindow(static_cast<HWND>(window));
  // Deleted only after the window that painted with it is gone.
  if (g_monitorBrush) {
    DeleteObject(g_monitorBrush);
    g_monitorBrush = nullptr;
  }
}

void AddMidiMonitorLine(WindowHandle window, const char* line, int select) {
  if (!window) return;
  if (g_pendingLines.empty()) PostMessageA(static_cast<HWND>(window), kFlushLines, 0, 0);
  g_pendingLines.emplace_back(line);
  g_pendingSelect = select;
}
