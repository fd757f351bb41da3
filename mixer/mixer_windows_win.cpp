// The mixer windows: one window class ("QXMIXER") whose procedure serves every slot of the
// window table. The Track Mixer (slot 0) and the Song Mixer (slot 3) are opened here, sized to
// whole 24-pixel strips, scrolled, titled and closed; their messages turn into the Windows-free
// calls of the strips, the painter and the editing code.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>

#include "app/main_timer.h"
#include "app/shortcuts.h"
#include "base/app_state.h"
#include "base/exception_guard.h"
#include "base/preferences.h"
#include "samples/mp3_emulator.h"
#include "base/settings_file.h"
#include "browser/playlist.h"
#include "engine/worker_threads.h"
#include "mixer/mixer_control.h"
#include "mixer/mixer_edit.h"
#include "mixer/mixer_paint.h"
#include "mixer/mixer_strips.h"
#include "mixer/mixer_windows.h"
#include "mixer/song_mixer.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/fonts.h"
#include "ui/gdi_surface_win.h"
#include "ui/option_bar.h"
#include "ui/window_clamp.h"

namespace {

HWND MixerWindowTable[MixerSlotCount];
HWND PageCombo, ValueCombo, ViewCombo;
HWND VerticalBars[4];
bool PositionsRead = false;

constexpr int kPageComboId = 100, kValueComboId = 101, kViewComboId = 103;

void ReadPositions() {
  if (PositionsRead) return;
  PositionsRead = true;
  for (int s = 0; s < MixerSlotCount; ++s) {
    char key[16];
    std::snprintf(key, sizeof key, "mixer%dx", s);
    MixerSlots[s].PosX = static_cast<int16_t>(ReadIniInt("Windowpos", key, -1, SettingsFilePath));
    std::snprintf(key, sizeof key, "mixer%dy", s);
    MixerSlots[s].PosY = static_cast<int16_t>(ReadIniInt("Windowpos", key, -1, SettingsFilePath));
  }
}

void WritePosition(int slot) {
  char key[16];
  std::snprintf(key, sizeof key, "mixer%dx", slot);
  WriteIniInt("Windowpos", key, MixerSlots[slot].PosX, SettingsFilePath);
  std::snprintf(key, sizeof key, "mixer%dy", slot);
  WriteIniInt("Windowpos", key, MixerSlots[slot].PosY, SettingsFilePath);
}

int MaxVisible(int slot, bool columns) {
  static const int rows[4] = {16, 20, 28, 32}, cols[4] = {20, 24, 32, 32};
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int c = width >= 1600 ? 3 : width >= 1280 ? 2 : width >= 1024 ? 1 : 0;
  (void)slot;
  return columns ? cols[c] : rows[c];
}

HWND MakeCombo(HWND parent, int id, int x, int y, int w, int h, const char* const* items, int count, int sel) {
  HWND c = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, x, y, w, h,
                           parent, reinterpret_cast<HMENU>(static_cast<intptr_t>(id)),
                           static_cast<HINSTANCE>(AppInstance), nullptr);
  if (!c) return nullptr;
  HFONT font = static_cast<HFONT>(GetUiFont(UiFont::Normal));
  if (font) SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  for (int i = 0; i < count; ++i) SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items[i]));
  SendMessageA(c, CB_SETCURSEL, static_cast<WPARAM>(sel), 0);
  return c;
}

RECT WindowRectFor(int slot, int x, int y) {
  const int items = MixerSlots[slot].ItemCount, visible = VisibleStripCount(slot);
  const MixerClientSize size = MixerClientSizeFor(slot, items, visible, GetSystemMetrics(SM_CYSMCAPTION));
  RECT r{x, y, x + size.width, y + size.height};
  AdjustWindowRectEx(&r, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, FALSE, WS_EX_TOOLWINDOW);
  return r;
}

void PlaceScrollBar(int slot) {
  HWND bar = VerticalBars[slot];
  if (!bar) return;
  const int items = MixerSlots[slot].ItemCount, visible = VisibleStripCount(slot);
  const int K = MixerKnobWidth(slot), M = MixerMeterWidth();
  if (items <= visible || MixerSlots[slot].Orientation) {
    ShowWindow(bar, SW_HIDE);
    return;
  }
  const int x = slot == SongMixerSlot ? 398 + K : M + 394 + K;
  MoveWindow(bar, x, 38, 16, 24 * visible - 8, TRUE);
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, items - 1, static_cast<UINT>(visible),
                MixerSlots[slot].FirstVisible, 0};
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  ShowWindow(bar, SW_SHOW);
}

void PaintWindow(int slot, HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (!IsIconic(window)) {
    GdiSurface s(dc);
    const int element = MixerSlotElement(slot);
    FillElementRect(s, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom + 1, element);
    const UiRect update{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom};
    ResetSlotStripCache(slot);
    PaintMixer(s, slot, -1, false, true, &update);
  }
  EndPaint(window, &ps);
}

void OnCombo(int slot, int id) {
  if (slot == TrackMixerSlot && id == kPageComboId) {
    TrackMixerPage = static_cast<int16_t>(SendMessageA(PageCombo, CB_GETCURSEL, 0, 0));
    SavedTrackMixerPage = -1;
    ShowWindow(ValueCombo, TrackMixerPage == 2 ? SW_HIDE : SW_SHOW);
  } else if (slot == TrackMixerSlot && id == kValueComboId) {
    TrackMixerValue = static_cast<int16_t>(SendMessageA(ValueCombo, CB_GETCURSEL, 0, 0));
  } else if (slot == SongMixerSlot && id == kViewComboId) {
    SongMixerView = static_cast<int16_t>(SendMessageA(ViewCombo, CB_GETCURSEL, 0, 0));
    SavedSongMixerView = -1;
  } else {
    return;
  }
  ResetSlotStripCache(slot);
  LayoutMixerWindow(slot, 1);
  SetMixerTitles(slot);
  SetFocus(MixerWindowTable[slot]);
  RedrawMixerSlot(slot);
}

void OnScroll(int slot, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case SB_LINEUP: ScrollMixerStrips(-1, slot); break;
    case SB_LINEDOWN: ScrollMixerStrips(1, slot); break;
    case SB_PAGEUP: ScrollMixerStrips(-15, slot); break;
    case SB_PAGEDOWN: ScrollMixerStrips(15, slot); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      ScrollMixerStrips(static_cast<int>(HIWORD(wParam)) - MixerSlots[slot].FirstVisible, slot);
      break;
    default: break;
  }
}

// The snap of a dragged edge to whole strips.
void OnSizing(int slot, WPARAM edge, RECT* r) {
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, FALSE, WS_EX_TOOLWINDOW);
  const int overhead = (frame.bottom - frame.top) + 32;
  const int items = std::max<int>(MixerSlots[slot].ItemCount, 1);
  int n = (r->bottom - r->top - overhead + 12) / 24;
  n = std::clamp(n, 1, std::min(items, MaxVisible(slot, false)));
  const int height = overhead + 24 * n;
  if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT) r->top = r->bottom - height;
  else r->bottom = r->top + height;
  MixerSlots[slot].UserSizing = 1;
}

void OnSize(int slot, HWND window) {
  if (!MixerSlots[slot].UserSizing || MixerLayoutBusy || IsIconic(window)) return;
  MixerSlots[slot].UserSizing = 0;
  RECT c;
  GetClientRect(window, &c);
  const int n = std::max(1, static_cast<int>((c.bottom - 32) / 24));
  if (n == MixerSlots[slot].VisibleRows) return;
  MixerSlots[slot].VisibleRows = static_cast<int16_t>(n);
  if (slot == TrackMixerSlot) LevelMixerTracksSetting = static_cast<int16_t>(n);
  else SongMixerTracksSetting = static_cast<int16_t>(n);
  LayoutMixerWindow(slot, 2);
}

LRESULT HandleMixerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const int slot = FindMixerSlot(window);
  if (slot < 0) return DefWindowProcA(window, message, wParam, lParam);
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  switch (message) {
    case WM_MOVE: {
      RECT r;
      GetWindowRect(window, &r);
      MixerSlots[slot].PosX = static_cast<int16_t>(r.left);
      MixerSlots[slot].PosY = static_cast<int16_t>(r.top);
      return 0;
    }
    case WM_PAINT: PaintWindow(slot, window); return 0;
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
      SetCapture(window);
      MixerButtonDown(slot, x, y, 0);
      return 0;
    case WM_RBUTTONDOWN:
      if (slot == SongMixerSlot) MixerButtonDown(slot, x, y, 2);
      return 0;
    case WM_MOUSEMOVE:
      if (wParam & MK_LBUTTON) MixerPointerMove(slot, x, y);
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == window) ReleaseCapture();
      MixerButtonUp(slot);
      return 0;
    case WM_MOUSEWHEEL:
      if (IsWindowEnabled(window)) ScrollMixerStrips(static_cast<short>(HIWORD(wParam)) > 0 ? -1 : 1, slot);
      return 0;
    case WM_VSCROLL:
    case WM_HSCROLL: OnScroll(slot, wParam); return 0;
    case WM_KEYDOWN: {
      if (!(lParam & KeyRepeatBit)) KeyRepeatCount = 0, KeyRepeatTime = 0;
      if (HandleCommonKeyDown(window, static_cast<int>(wParam), 1, lParam)) return 0;
      if (HandleMixerStripKey(static_cast<int>(wParam), true, true, lParam)) return 0;
      if (wParam == VK_ESCAPE) {
        CloseMixerWindow(slot);
        return 0;
      }
      if (wParam == VK_PRIOR || wParam == VK_NEXT || wParam == VK_UP || wParam == VK_DOWN) {
        ScrollMixerStrips(wParam == VK_PRIOR ? -15 : wParam == VK_NEXT ? 15 : wParam == VK_UP ? -1 : 1, slot);
        return 0;
      }
      HandleShortcutKey(static_cast<int>(wParam), 0, window, 3, lParam, 0);
      return 0;
    }
    case WM_KEYUP:
      HandleCommonKeyDown(window, static_cast<int>(wParam), 0, lParam);
      HandleMixerStripKey(static_cast<int>(wParam), false, true, lParam);
      return 0;
    case WM_COMMAND:
      if (HIWORD(wParam) == CBN_SELCHANGE) OnCombo(slot, LOWORD(wParam));
      if (HIWORD(wParam) == CBN_CLOSEUP) SetFocus(window);
      return 0;
    case WM_NCLBUTTONDBLCLK: return 0;
    case WM_NCRBUTTONDOWN: return 0;
    case WM_NCRBUTTONUP: CloseMixerWindow(slot); return 0;
    case WM_SYSCOMMAND:
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        CloseMixerWindow(slot);
        return 0;
      }
      if (((wParam & 0xFFF0) == SC_SCREENSAVE || (wParam & 0xFFF0) == SC_MONITORPOWER) && IsPlaying) return 0;
      break;
    case WM_SIZING:
      if (slot == TrackMixerSlot || slot == SongMixerSlot) OnSizing(slot, wParam, reinterpret_cast<RECT*>(lParam));
      return TRUE;
    case WM_SIZE:
      if (wParam == SIZE_RESTORED) OnSize(slot, window);
      return 0;
    default: break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

LRESULT CALLBACK MixerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  intptr_t result = 0;
  if (!PreFilterWindowMessage(window, message, wParam, lParam, &result)) return result;
  LRESULT handled = 0;
  auto body = [&] { handled = HandleMixerMessage(window, message, wParam, lParam); };
  RunGuardedCall("during mixer message handler", 'X', body);
  return PostFilterWindowMessage(window, message, wParam, lParam, handled);
}

int FindMixerSlot(WindowHandle window) {
  if (!window) return -1;
  for (int s = 0; s < MixerSlotCount; ++s)
    if (MixerWindowTable[s] == window) return s;
  return -1;
}

bool IsMixerWindowOpen(int slot) { return slot >= 0 && slot < MixerSlotCount && MixerWindowTable[slot]; }

WindowHandle MixerWindowHandle(int slot) {
  return slot >= 0 && slot < MixerSlotCount ? MixerWindowTable[slot] : nullptr;
}

int ActiveMixerSlot() { return FindMixerSlot(GetActiveWindow()); }

int16_t MixerWindowTrack(int) { return -1; }

void OpenMixerWindow(int slot, int16_t) {
  if (slot != TrackMixerSlot && slot != SongMixerSlot) return;
  if (MixerWindowTable[slot]) {
    CloseMixerWindow(slot);
    return;
  }
  ReadPositions();
  MixerSlotState& st = MixerSlots[slot];
  if (slot == TrackMixerSlot) {
    st.Orientation = TrackMixerModeSetting ? 1 : 0;
    st.VisibleRows = static_cast<int16_t>(std::clamp<int>(LevelMixerTracksSetting, 1, MaxVisible(slot, false)));
    st.VisibleColumns = static_cast<int16_t>(std::clamp<int>(LevelMixerVTracksSetting, 12, MaxVisible(slot, true)));
  } else {
    st.VisibleRows = static_cast<int16_t>(std::clamp<int>(SongMixerTracksSetting, 1, MaxVisible(slot, false)));
    CancelMidiLearnWaits();
  }
  st.ItemCount = static_cast<int16_t>(CountMixerItems(slot));
  st.FirstVisible = 0;
  st.DragItem = -1;
  int px = st.PosX, py = st.PosY;
  if (px == -1 && py == -1) px = py = 32 * slot + 100;
  RECT r = WindowRectFor(slot, px, py);
  int left = r.left, top = r.top;
  ClampWindowToScreen(&left, &top, r.right - r.left, r.bottom - r.top, 1);
  HWND owner = static_cast<HWND>(MainWindow);
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "QXMIXER", "",
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN, left, top,
                                r.right - r.left, r.bottom - r.top, owner, nullptr,
                                static_cast<HINSTANCE>(AppInstance), nullptr);
  if (!window) return;
  MixerWindowTable[slot] = window;
  st.PosX = static_cast<int16_t>(left);
  st.PosY = static_cast<int16_t>(top);
  if (slot == TrackMixerSlot) {
    PageCombo = MakeCombo(window, kPageComboId, 32, 4, 104, 200, TrackMixerPageNames, 3, TrackMixerPage);
    ValueCombo = MakeCombo(window, kValueComboId, 144, 4, 72, 200, TrackMixerValueNames, 4, TrackMixerValue);
    if (TrackMixerPage == 2) ShowWindow(ValueCombo, SW_HIDE);
  } else {
    ViewCombo = MakeCombo(window, kViewComboId, 8, 4, 104, 200, SongMixerViewNames, 10, SongMixerView);
  }
  VerticalBars[slot] = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | SBS_VERT, 0, 0, 16, 16, window, nullptr,
                                       static_cast<HINSTANCE>(AppInstance), nullptr);
  std::fill(std::begin(KeySelected[slot]), std::end(KeySelected[slot]), 0);
  ResetSlotStripCache(slot);
  LayoutMixerWindow(slot, 1);
  SetMixerTitles(slot);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  DrawOptionBar(nullptr, slot == TrackMixerSlot ? 1 : 4);
}

void CloseMixerWindow(int slot) {
  if (slot < 0 || slot >= MixerSlotCount || !MixerWindowTable[slot]) return;
  HWND window = MixerWindowTable[slot];
  if (GetFocus() == window || IsChild(window, GetFocus())) SetFocus(static_cast<HWND>(MainWindow));
  if (slot == SongMixerSlot) SongMixerRecording = 0;
  MixerWindowTable[slot] = nullptr;
  DestroyWindow(window);
  VerticalBars[slot < 4 ? slot : 0] = nullptr;
  WritePosition(slot);
  if (slot == TrackMixerSlot && SavedTrackMixerPage >= 0) {
    TrackMixerPage = SavedTrackMixerPage;
    SavedTrackMixerPage = -1;
  }
  if (slot == SongMixerSlot) {
    if (SavedSongMixerView >= 0) SongMixerView = SavedSongMixerView;
    SavedSongMixerView = -1;
    CancelMidiLearnWaits();
  }
  MixerSlots[slot].DragItem = -1;
  if (slot <= 3) DrawOptionBar(nullptr, slot + 1);
}

void CloseAllMixerWindows() {
  ClosePlaylistWindow();
  CloseMp3Emulator();
  // Every slot, the plug-in page of slot 7 too, so that its edits reach the song before a save.
  for (int s = 0; s < MixerSlotCount; ++s) CloseMixerWindow(s);
}

void LayoutMixerWindow(int slot, int mode) {
  if (slot < 0) {
    for (int s : {0, 3})
      if (MixerWindowTable[s]) LayoutMixerWindow(s, mode);
    return;
  }
  if ((slot != TrackMixerSlot && slot != SongMixerSlot) || !MixerWindowTable[slot] || MixerLayoutBusy) return;
  MixerSlotState& st = MixerSlots[slot];
  SetMixerTitles(slot);
  const int count = CountMixerItems(slot);
  if (count == st.ItemCount && mode == 0) return;
  st.ItemCount = static_cast<int16_t>(count);
  const int visible = VisibleStripCount(slot);
  if (visible < count) st.FirstVisible = static_cast<int16_t>(std::min<int>(st.FirstVisible, count - visible));
  else st.FirstVisible = 0;
  MixerLayoutBusy = 1;
  if (mode != 2) {
    RECT w;
    GetWindowRect(MixerWindowTable[slot], &w);
    RECT r = WindowRectFor(slot, w.left, w.top);
    SetWindowPos(MixerWindowTable[slot], nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  MixerLayoutBusy = 0;
  PlaceScrollBar(slot);
  for (int i = 0; i < MixerStripCacheSize; ++i) ResetStripCache(slot, i);
  RedrawMixerSlot(slot);
}

void SetMixerTitles(int slot) {
  for (int s : {0, 3}) {
    if ((slot >= 0 && slot != s) || !MixerWindowTable[s]) continue;
    char title[96];
    BuildMixerTitle(s, title, sizeof title);
    SetCaptionIfChanged(MixerWindowTable[s], title);
  }
}

void RedrawMixerSlot(int slot) {
  if (slot < 0 || slot >= MixerSlotCount || !MixerWindowTable[slot]) return;
  InvalidateRect(MixerWindowTable[slot], nullptr, FALSE);
  UpdateWindow(MixerWindowTable[slot]);
}

void RepaintMixerStrip(int slot, int track) {
  if (slot < 0 || slot > 3 || !MixerWindowTable[slot] || track < 0) return;
  HDC dc = GetDC(MixerWindowTable[slot]);
  {
    GdiSurface s(dc);
    PaintMixer(s, slot, track, false, false, nullptr);
  }
  ReleaseDC(MixerWindowTable[slot], dc);
}

void RefreshMixerTrack(int16_t track) {
  RepaintMixerStrip(SongMixerSlot, track);
  if (TrackMixerPage == 1) RepaintMixerStrip(TrackMixerSlot, track);
}

void SendMixerButtonUp(int slot) {
  if (IsMixerWindowOpen(slot)) SendMessageA(MixerWindowTable[slot], WM_LBUTTONUP, 0, 0);
}

void ScrollMixerStrips(int delta, int slot) {
  if (slot < 0 || slot > 3 || !MixerWindowTable[slot]) return;
  MixerSlotState& st = MixerSlots[slot];
  const int count = CountMixerItems(slot), visible = VisibleStripCount(slot);
  const int last = count > visible ? count - visible : 0;
  if ((st.FirstVisible <= 0 && delta < 0) || (st.FirstVisible >= last && delta > 0)) return;
  st.FirstVisible = static_cast<int16_t>(std::clamp(st.FirstVisible + delta, 0, last));
  if (VerticalBars[slot]) SetScrollPos(VerticalBars[slot], SB_CTL, st.FirstVisible, TRUE);
  ResetSlotStripCache(slot);
  RedrawMixerSlot(slot);
}

void UpdateMixerMeters(int buffer, int point, int slot, int force) {
  if (MixerLayoutBusy || slot < 0 || slot > 3 || !MixerWindowTable[slot]) return;
  HDC dc = GetDC(MixerWindowTable[slot]);
  {
    GdiSurface s(dc);
    PaintMixerMeters(s, buffer, point, slot, force != 0, -1);
  }
  ReleaseDC(MixerWindowTable[slot], dc);
}
