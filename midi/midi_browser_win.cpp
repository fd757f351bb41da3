// The Midi Browser's window on Windows (template 1012): a modeless list whose single click gives
// the track the sound and whose double click also closes it.
#include <windows.h>

#include <vector>

#include "base/app_state.h"
#include "base/shell_services.h"
#include "browser/file_browser.h"
#include "midi/midi_browser.h"
#include "midi/midi_input.h"
#include "sequencer/note_recording.h"
#include "song/song_model.h"

namespace {

constexpr int kListId = 1011;
HWND g_window = nullptr;
bool g_open = false;
std::vector<MidiBrowserItem> g_items;

void Fill() {
  if (!g_window) return;
  SetWindowTextA(g_window, MidiBrowserTitle().c_str());
  HWND list = GetDlgItem(g_window, kListId);
  g_items = MidiBrowserItems();
  SendMessageA(list, LB_RESETCONTENT, 0, 0);
  int selected = -1;
  for (size_t i = 0; i < g_items.size(); ++i) {
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(g_items[i].text.c_str()));
    if (selected < 0 && _stricmp(g_items[i].path.c_str(), MidiBrowserSound.c_str()) == 0) selected = static_cast<int>(i);
  }
  if (selected >= 0) SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

// The list's selected item chosen: the track takes it, or the file browser goes to it (and
// with doubleClick opens it).
void Choose(bool doubleClick) {
  const int i = static_cast<int>(SendMessageA(GetDlgItem(g_window, kListId), LB_GETCURSEL, 0, 0));
  if (i < 0 || i >= static_cast<int>(g_items.size())) return;
  const std::string path = g_items[static_cast<size_t>(i)].path;
  if (MidiBrowserTrack >= 0) MidiBrowserSound = path;
  ChooseMidiBrowserSound(path, doubleClick);
  if (g_window) UpdateInputTarget(0);
}

// Selects the current sound's item again without refilling the list.
void Reselect() {
  HWND list = GetDlgItem(g_window, kListId);
  for (size_t i = 0; i < g_items.size(); ++i)
    if (_stricmp(g_items[i].path.c_str(), MidiBrowserSound.c_str()) == 0) {
      SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
}

// Scrolls the list by a page up (-1) or down (1), the selection staying where it is.
void ScrollPage(HWND list, int direction) {
  RECT c;
  GetClientRect(list, &c);
  const int item = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  const int page = item > 0 && c.bottom / item > 0 ? c.bottom / item : 1;
  const int top = static_cast<int>(SendMessageA(list, LB_GETTOPINDEX, 0, 0)) + direction * page;
  SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(top < 0 ? 0 : top), 0);
}

INT_PTR CALLBACK MidiBrowserProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_VKEYTOITEM:
      // The list's keys: Enter and Esc close (after the list has done with its key), Page Up and
      // Page Down scroll by a page, F1 opens the help; the others are the list's own.
      switch (LOWORD(wParam)) {
        case VK_RETURN:
        case VK_ESCAPE: PostMessageA(window, WM_CLOSE, 0, 0); return -2;
        case VK_PRIOR: ScrollPage(reinterpret_cast<HWND>(lParam), -1); return -2;
        case VK_NEXT: ScrollPage(reinterpret_cast<HWND>(lParam), 1); return -2;
        case VK_F1: ShowHelpTopic(96, 0, NoteRecordingActive != 0); return -2;
        default: return -1;
      }
    case WM_INITDIALOG: {
      g_window = window;
      g_open = true;
      int stop = 80;
      SendMessageA(GetDlgItem(window, kListId), LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(&stop));
      Fill();
      // The keys play the browser's sound while it is open.
      UpdateInputTarget(0);
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
        CloseMidiBrowser();
      } else if (LOWORD(wParam) == kListId && g_open) {
        if (HIWORD(wParam) == LBN_SELCHANGE) {
          Choose(false);
        } else if (HIWORD(wParam) == LBN_DBLCLK) {
          Choose(false);
          // Without a track anywhere the file is opened; otherwise the list has done its work.
          if (MidiBrowserTrack < 0 && BrowserTargetTrack() < 0)
            Choose(true);
          else
            CloseMidiBrowser();
        }
      }
      return TRUE;
    case WM_NCRBUTTONDOWN: return TRUE;
    case WM_NCRBUTTONUP:
    case WM_CLOSE: CloseMidiBrowser(); return TRUE;
    case WM_SIZE: {
      RECT c;
      GetClientRect(window, &c);
      MoveWindow(GetDlgItem(window, kListId), 4, 4, c.right - 8, c.bottom - 8, TRUE);
      return TRUE;
    }
    default: return FALSE;
  }
}

}  // namespace

void* MidiBrowserWindow() { return g_window; }

bool IsMidiBrowserTrack(int16_t track) { return g_window && g_open && MidiBrowserTrack == track; }

void CloseMidiBrowser() {
  if (!g_window) return;
  HWND window = g_window;
  g_window = nullptr;
  g_open = false;
  DestroyWindow(window);
  UpdateInputTarget(0);
}

void OpenMidiBrowser(int16_t track) {
  if (g_window) {
    const bool same = MidiBrowserTrack == track;
    CloseMidiBrowser();
    if (same) return;
  }
  if (track >= 0) {
    if (track >= SongHead.TrackCount || !IsTrackUsed(track)) return;
    TakeBrowserSelection(Track(track).FileName);
    if (!MidiBrowserCanBrowse) return;
  }
  MidiBrowserTrack = track;
  HINSTANCE instance = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
  HWND window = CreateDialogParamA(instance, MAKEINTRESOURCEA(1012), static_cast<HWND>(MainWindow), MidiBrowserProc, 0);
  if (window) ShowWindow(window, SW_SHOWNOACTIVATE);
}

void SelectMidiBrowserSound(const char* path) {
  const MidiBrowserRefill refill = TakeBrowserSelection(path);
  if (!g_window) return;
  if (refill == MidiBrowserRefill::Close) {
    CloseMidiBrowser();
  } else {
    if (refill == MidiBrowserRefill::Reselect)
      Reselect();
    else
      Fill();
    // The keys play the new sound.
    UpdateInputTarget(0);
  }
}
