// The mixer windows: one window class ("QXMIXER") whose procedure serves every slot of the
// window table. The Track Mixer (slot 0) and the Song Mixer (slot 3) are opened here, sized to
// whole 24-pixel strips, scrolled, titled and closed; their messages turn into the Windows-free
// calls of the strips, the painter and the editing code.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "app/main_timer.h"
#include "app/shortcuts.h"
#include "base/app_state.h"
#include "base/breadcrumbs.h"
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
#include "sequencer/note_recording.h"
#include "base/shell_services.h"
#include "mixer/song_mixer.h"
#include "mixer/note_settings.h"
#include "mixer/note_settings_toolbox_win.h"
#include "mixer/note_settings_view.h"
#include "mixer/plugin_page_view.h"
#include "mixer/track_page_view.h"
#include "plugins/plugin_editor.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_programs.h"
#include "mixer/track_pages.h"
#include "midi/midi_input.h"
#include "midi/xg_effects.h"
#include "midi/xg_types.h"
#include "song/undo_history.h"
#include "app/note_preview.h"
#include "app/transport.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "songview/song_view.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/fonts.h"
#include "ui/gdi_surface_win.h"
#include "ui/option_bar.h"
#include "ui/value_edit.h"
#include "ui/window_clamp.h"

namespace {

// Indexed by slot. CreateSlotWindow fills an entry once the window exists and CloseMixerWindow
// clears it before destroying the window, so messages sent during creation and destruction match
// no slot and go to DefWindowProcA.
HWND MixerWindowTable[MixerSlotCount];
HWND PageCombo, ValueCombo, ViewCombo, BandCombo, NoteList, NotePageCombo, NoteLengthCombo;
// The track and note last shown on the note settings page. OpenNoteSettingsPage compares a new
// request with them to decide between closing the page and showing something else in it.
int16_t ShownTrack = -1, ShownNote = -1;
HWND PluginModeCombo, PluginProgramCombo, PluginPageBar;
// Indexed directly by slot, so scrolling code must refuse slots above 3 before it reads this
// array. The plug-in page keeps its own bar in PluginPageBar.
HWND VerticalBars[4];
// Set at the first read. Later reads would overwrite the places that WM_MOVE has since stored in
// MixerSlots.
bool PositionsRead = false;

constexpr int kPageComboId = 100, kValueComboId = 101, kViewComboId = 103, kBandComboId = 104;
constexpr int kNoteListId = 105, kNotePageComboId = 106, kPluginModeId = 107, kPluginProgramId = 108;
constexpr int kNoteLengthComboId = 109;
// Same number as kNoteLengthComboId. The two controls live in different windows, and OnCombo tests
// the slot together with the id, so that test must stay.
constexpr int kXgTypeId = 109;
// WS_VISIBLE is left out so that each opener can add its child controls before it shows the
// window. WS_CLIPCHILDREN keeps the painting of strips and background off those controls.
constexpr DWORD kMixerStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;

// A missing entry reads as -1. CreateSlotWindow takes -1 in both coordinates as a window that was
// never placed.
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

// The keys must match those built in ReadPositions, for example "mixer3x" and "mixer3y" for slot
// 3.
void WritePosition(int slot) {
  char key[16];
  std::snprintf(key, sizeof key, "mixer%dx", slot);
  WriteIniInt("Windowpos", key, MixerSlots[slot].PosX, SettingsFilePath);
  std::snprintf(key, sizeof key, "mixer%dy", slot);
  WriteIniInt("Windowpos", key, MixerSlots[slot].PosY, SettingsFilePath);
}

// The limit comes from the width of the primary screen, for rows as well as columns. A width of
// 1366 gives c = 2, so at most 28 rows or 32 columns.
int MaxVisible(int slot, bool columns) {
  static const int rows[4] = {16, 20, 28, 32}, cols[4] = {20, 24, 32, 32};
  const int width = GetSystemMetrics(SM_CXSCREEN);
  const int c = width >= 1600 ? 3 : width >= 1280 ? 2 : width >= 1024 ? 1 : 0;
  (void)slot;
  return columns ? cols[c] : rows[c];
}

// The height h includes the dropped list, as usual for a combo box. A count of 0 leaves the list
// empty for the caller to fill, and then items is not read; a sel of -1 selects nothing.
// CB_SETCURSEL sends no CBN_SELCHANGE, so setting up a combo never reaches OnCombo.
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

// Turns the client size that the slot's page asks for into an outer window rectangle. ItemCount
// must be up to date first, because the mixer size is computed from it. Callers that refit an open
// window use just the width and height.
RECT WindowRectFor(int slot, int x, int y) {
  const int items = MixerSlots[slot].ItemCount, visible = VisibleStripCount(slot);
  const MixerClientSize size = slot == PluginPageSlot     ? PluginPageClientSize()
                               : slot == NoteSettingsSlot ? NoteSettingsClientSize()
                               : IsTrackPageSlot(slot)  ? TrackPageClientSize(slot)
                                   : MixerClientSizeFor(slot, items, visible, GetSystemMetrics(SM_CYSMCAPTION));
  RECT r{x, y, x + size.width, y + size.height};
  // These styles must give the same frame as kMixerStyle and the extended style in
  // CreateSlotWindow, or the client area would miss the size asked for. WS_CLIPCHILDREN does not
  // change the frame.
  AdjustWindowRectEx(&r, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, FALSE, WS_EX_TOOLWINDOW);
  return r;
}

// Puts the vertical bar beside the rows and loads it from MixerSlots. It is hidden when all items
// fit or when the slot's Orientation is set.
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
  // With a range of 0 to items - 1 and a page of visible, Windows stops the thumb at items -
  // visible, the same last position ScrollMixerStrips allows. For 40 items and 16 visible rows
  // that is 39 - 16 + 1 = 24.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, items - 1, static_cast<UINT>(visible),
                MixerSlots[slot].FirstVisible, 0};
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  ShowWindow(bar, SW_SHOW);
}

// BeginPaint and EndPaint run even for a minimised window, because they validate the update
// region; without them Windows would keep sending WM_PAINT.
void PaintWindow(int slot, HWND window) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  if (!IsIconic(window)) {
    // The surface lives in this inner block, so it is gone before EndPaint gives the device
    // context back.
    GdiSurface s(dc);
    const int element = MixerSlotElement(slot);
    FillElementRect(s, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom + 1, element);
    const UiRect update{ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom};
    // The fill above has just covered the strips inside the update area, so what the cache
    // remembers of them no longer matches the screen. It has to be dropped before PaintMixer runs.
    ResetSlotStripCache(slot);
    PaintMixer(s, slot, -1, false, true, &update);
  }
  EndPaint(window, &ps);
}

// Makes a slot's window for its items at the slot's kept place (kept on the screen), captioned
// title; null when the window cannot be made.
HWND CreateSlotWindow(int slot, int items, const char* title) {
  MixerSlotState& st = MixerSlots[slot];
  // Stored before WindowRectFor is called, since that reads the count back from MixerSlots.
  st.ItemCount = static_cast<int16_t>(items);
  st.FirstVisible = 0;
  st.DragItem = -1;
  int px = st.PosX, py = st.PosY;
  // Windows without a stored place are staggered by slot: slot 0 starts from 100,100 and slot 3
  // from 196,196. A -1 in just one coordinate counts as a real position.
  if (px == -1 && py == -1) px = py = 32 * slot + 100;
  RECT r = WindowRectFor(slot, px, py);
  int left = r.left, top = r.top;
  ClampWindowToScreen(&left, &top, r.right - r.left, r.bottom - r.top, 1);
  HWND window = CreateWindowExA(WS_EX_TOOLWINDOW, "QXMIXER", title, kMixerStyle, left, top, r.right - r.left,
                                r.bottom - r.top, static_cast<HWND>(MainWindow), nullptr,
                                static_cast<HINSTANCE>(AppInstance), nullptr);
  if (!window) return nullptr;
  // From here on the window procedure recognises the window. Anything that arrived inside
  // CreateWindowExA had no slot.
  MixerWindowTable[slot] = window;
  // A WM_MOVE sent during creation was not recorded for the slot, so the clamped place is stored
  // by hand.
  st.PosX = static_cast<int16_t>(left);
  st.PosY = static_cast<int16_t>(top);
  return window;
}

// A page's rows changed: its item count, its height (and, with width, its width) for them, and a
// repaint; the window keeps its place.
void RefitTrackPage(HWND window, int slot, bool width) {
  MixerSlots[slot].ItemCount = static_cast<int16_t>(TrackPageItemCount(slot));
  RECT w;
  GetWindowRect(window, &w);
  const RECT r = WindowRectFor(slot, w.left, w.top);
  // The zero position is ignored because of SWP_NOMOVE. When width is false the present outer
  // width is passed back unchanged.
  SetWindowPos(window, nullptr, 0, 0, width ? r.right - r.left : w.right - w.left, r.bottom - r.top,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  SetFocus(window);
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

// The equaliser's band count chosen in its combo: the gains spread over the new bands, the window
// as high as the new rows.
void OnBandCombo(HWND window) {
  const int index = static_cast<int>(SendMessageA(BandCombo, CB_GETCURSEL, 0, 0));
  // For an equaliser track TrackParameter holds the index of the band choice, the same value
  // OpenTrackPage selects in the combo. Picking the current entry again must not spread the gains
  // a second time, and CB_ERR arrives here as -1.
  if (index < 0 || PageTrack < 0 || index == Track(PageTrack).TrackParameter) return;
  ChangeEqBandCount(PageTrack, index);
  RefitTrackPage(window, EqualiserSlot, false);
}

// The note settings window sized for its rows, keeping its place.
void FitNoteSettingsWindow(HWND window) {
  // The current corner is needed just to call WindowRectFor; SWP_NOMOVE then leaves the window
  // where it is.
  RECT w;
  GetWindowRect(window, &w);
  const RECT r = WindowRectFor(NoteSettingsSlot, w.left, w.top);
  SetWindowPos(window, nullptr, 0, 0, r.right - r.left, r.bottom - r.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// A page chosen in the combo: refused for a track without notes (the combo goes back), else the
// page's own items from their first.
void OnNotePageCombo(HWND window) {
  // Done first, so the toolbox closes even when the same page is picked again or the new page is
  // refused.
  CloseNoteSettingsToolbox();
  // Combo entries and page numbers are separate numberings. This call maps entry to page, and
  // NoteSettingsComboEntry maps back for the refusal below.
  const int page = NoteSettingsPageOfEntry(static_cast<int>(SendMessageA(NotePageCombo, CB_GETCURSEL, 0, 0)));
  if (page == NoteSettingsPage) return;
  if (!ChooseNoteSettingsPage(page)) {
    SendMessageA(NotePageCombo, CB_SETCURSEL, static_cast<WPARAM>(NoteSettingsComboEntry(NoteSettingsPage)), 0);
    return;
  }
  SetNoteSettingsPage(page);
  SetFocus(window);
}

// A line chosen in the list: its note, beat class or pitch becomes the current item.
// The note settings page's keys, typed in its list or in the window: Page Up, Page Down, Up and
// Down scroll the list by a page or a line and leave the selection; Escape closes the window; F1
// opens the page's help; Return applies the open toolbox. True when the key was taken.
bool NoteSettingsKey(HWND window, int key) {
  if (key == VK_PRIOR || key == VK_NEXT || key == VK_UP || key == VK_DOWN) {
    RECT r{};
    GetClientRect(NoteList, &r);
    const int line = static_cast<int>(SendMessageA(NoteList, LB_GETITEMHEIGHT, 0, 0));
    // The number of whole lines that fit the list. A client height of 126 with 13-pixel lines
    // gives 9. An error from LB_GETITEMHEIGHT, or room for one line at most, falls back to 1,
    // which also avoids a division by zero.
    const int page = line > 0 && r.bottom / line > 1 ? r.bottom / line : 1;
    const int step = key == VK_PRIOR ? -page : key == VK_NEXT ? page : key == VK_UP ? -1 : 1;
    const int count = static_cast<int>(SendMessageA(NoteList, LB_GETCOUNT, 0, 0));
    int top = static_cast<int>(SendMessageA(NoteList, LB_GETTOPINDEX, 0, 0)) + step;
    // The order of the two limits matters. With 3 lines and a page of 9 the first gives -6 and the
    // second brings it back to 0; the other way round a negative index would reach LB_SETTOPINDEX.
    if (top > count - page) top = count - page;
    if (top < 0) top = 0;
    SendMessageA(NoteList, LB_SETTOPINDEX, static_cast<WPARAM>(top), 0);
    return true;
  }
  if (key == VK_ESCAPE) {
    CloseMixerWindow(NoteSettingsSlot);
    return true;
  }
  if (key == VK_F1) {
    // NoteSettingsTrack is -1 while no page is open and could lie past the end of the song, so it
    // is range-checked before Track() is called.
    const bool onePitch = NoteSettingsTrack >= 0 && NoteSettingsTrack < SongHead.TrackCount &&
                          Track(NoteSettingsTrack).OnePitch;
    ShowHelpTopic(static_cast<uint16_t>(onePitch ? 59 : 66), 0, NoteRecordingActive != 0);
    return true;
  }
  // Without an open toolbox, Return is not taken here and goes on to whatever the caller does with
  // keys it still has.
  if (key == VK_RETURN && NoteSettingsToolbox) {
    // The toolbox gets both the press and the release, as if Return had been typed in it.
    SendMessageA(NoteSettingsToolbox, WM_KEYDOWN, VK_RETURN, 0);
    SendMessageA(NoteSettingsToolbox, WM_KEYUP, VK_RETURN, 0);
    return true;
  }
  (void)window;
  return false;
}

// The list stores an item number with each line, so the line index is never mistaken for a note,
// beat class or pitch. NoteSettingsPage decides which of the three selections the number belongs
// to.
void OnNoteListSelection() {
  const int line = static_cast<int>(SendMessageA(NoteList, LB_GETCURSEL, 0, 0));
  if (line < 0) return;
  const int item = static_cast<int>(SendMessageA(NoteList, LB_GETITEMDATA, static_cast<WPARAM>(line), 0));
  if (NoteSettingsPage == 0) SelectedNote = static_cast<int16_t>(item);
  else if (NoteSettingsPage == 1) SelectedBeatClass = static_cast<int16_t>(item);
  else SelectedPitch = static_cast<int16_t>(item);
  // Keeps the toggle in OpenNoteSettingsPage in step with the list: asking again for the note
  // chosen here closes the page.
  ShownNote = SelectedNote;
  // No rebuild is needed, as the lines stay the same. LB_SETCURSEL inside the refresh sends no
  // LBN_SELCHANGE, so this does not call itself.
  RefreshNoteSettingsWindow(false);
}

// The plug-in page's choices: the program list ("%d: %s") and the mode.
void FillPluginPageCombos() {
  PluginInstance* in = MixerPluginInstance;
  if (!in || !in->Effect || !PluginProgramCombo) return;
  // Any mode other than 1 shows as the first entry. The program list is hidden in mode 1 and shown
  // otherwise.
  SendMessageA(PluginModeCombo, CB_SETCURSEL, in->AutomationMode == 1 ? 1 : 0, 0);
  FillProgramChoices(PluginProgramCombo, in, PageTrack);
  ShowWindow(PluginProgramCombo, in->AutomationMode == 1 ? SW_HIDE : SW_SHOW);
}

void PlacePluginPageBar() {
  if (!PluginPageBar) return;
  const int items = PluginPageItemCount();
  if (items <= PluginPageVisibleRows) {
    ShowWindow(PluginPageBar, SW_HIDE);
    return;
  }
  MoveWindow(PluginPageBar, MixerKnobWidth(PluginPageSlot) + 344, 34, 16, 24 * PluginPageVisibleRows - 8, TRUE);
  // Range and page are set up as in PlaceScrollBar, so the thumb ends at items -
  // PluginPageVisibleRows, which is also the last position ScrollPluginPage accepts.
  SCROLLINFO si{sizeof si, SIF_RANGE | SIF_PAGE | SIF_POS, 0, items - 1, PluginPageVisibleRows,
                MixerSlots[PluginPageSlot].FirstVisible, 0};
  SetScrollInfo(PluginPageBar, SB_CTL, &si, TRUE);
  ShowWindow(PluginPageBar, SW_SHOW);
}

// The plug-in page needs its own scrolling because ScrollMixerStrips refuses slots above 3. The
// delta may overshoot at either end: the new first row is clamped to 0..last, and an unchanged row
// skips the repaint.
void ScrollPluginPage(int delta) {
  MixerSlotState& st = MixerSlots[PluginPageSlot];
  const int last = std::max(PluginPageItemCount() - PluginPageVisibleRows, 0);
  const int first = std::clamp(st.FirstVisible + delta, 0, last);
  if (first == st.FirstVisible) return;
  st.FirstVisible = static_cast<int16_t>(first);
  if (PluginPageBar) SetScrollPos(PluginPageBar, SB_CTL, first, TRUE);
  RedrawMixerSlot(PluginPageSlot);
}

// A choice in either combo is translated into the command of the plug-in menu, so both ways in run
// the same code. The second argument of MapEditorStripCommand, 0 or 2, tells the mode combo from
// the program combo; a result of 0 means there is nothing to run.
void OnPluginPageCombo(HWND window, int id, HWND combo) {
  PluginInstance* in = MixerPluginInstance;
  if (!in || PageTrack < 0) return;
  const int selection = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  const int command = MapEditorStripCommand(in, id == kPluginModeId ? 0 : 2, selection);
  SetFocus(window);
  if (command) HandlePluginMenuCommand(command, PageTrack, 1, window);
  // The command may have closed this page. The window and its combos may be used below just as
  // long as the slot is still open.
  if (!MixerWindowTable[PluginPageSlot]) return;
  char title[300];
  BuildPluginWindowTitle(PageTrack, title, sizeof title);
  SetCaptionIfChanged(window, title);
  // Reads the mode and program list back from the instance, so the combos show what the command
  // really did rather than what was clicked.
  FillPluginPageCombos();
  RedrawMixerSlot(PluginPageSlot);
}

// An XG effect track's type chosen: its defaults come with it, as one undo step, and the page
// fits the new type's parameters.
void OnXgTypeCombo(HWND window) {
  // The track is taken once, so every step below works on the same one even if a call changes
  // PageTrack.
  const int16_t t = PageTrack;
  if (t < 0) return;
  const int position = static_cast<int>(SendMessageA(GetDlgItem(window, kXgTypeId), CB_GETCURSEL, 0, 0));
  if (position < 0) return;
  // Has to come before the first write to the track, so that undo can return to the old type and
  // values.
  BeginUndoableChange(t, 137);
  // The type and its default values change under one lock, so code that takes the same lock never
  // sees the new type with the old values.
  LockMixerForTrack(t);
  TrackRecord& r = Track(t);
  r.XgEffectType = static_cast<int16_t>(GetXgEffectTypeAtPosition(t, position));
  LoadXgEffectDefaults(t);
  UnlockMixerForTrack(t);
  // The block is sent at once only during playback, and only for entries after the first. The 16
  // values are copied from the track into a local array for the call.
  if (position > 0 && IsPlaying.load()) {
    int16_t values[16];
    for (int i = 0; i < 16; ++i) values[i] = r.XgEffectValues[i];
    WriteXgEffectBlock(GetXgEffectBlock(t), r.XgEffectType, 0, values);
  }
  CommitRunning = 1;
  SelectTrack(t);
  CommitRunning = 0;
  // Width is passed as true because another type can need a different width as well as other rows.
  RefitTrackPage(window, TrackSettingsSlot, true);
}

// Handlers are picked by slot and id together, since ids repeat between windows. The page windows
// are dealt with and return early; the three mixer combos store their choice and share the
// relayout at the end.
void OnCombo(int slot, int id) {
  if (slot == TrackSettingsSlot && id == kXgTypeId) {
    OnXgTypeCombo(MixerWindowTable[slot]);
    return;
  }
  if (slot == PluginPageSlot && (id == kPluginModeId || id == kPluginProgramId)) {
    OnPluginPageCombo(MixerWindowTable[slot], id, GetDlgItem(MixerWindowTable[slot], id));
    return;
  }
  if (slot == NoteSettingsSlot && id == kNotePageComboId) {
    OnNotePageCombo(MixerWindowTable[slot]);
    return;
  }
  if (slot == NoteSettingsSlot && id == kNoteLengthComboId) {
    if (ChooseNoteLength(static_cast<int>(SendMessageA(NoteLengthCombo, CB_GETCURSEL, 0, 0))))
      RefreshNoteSettingsWindow(false);
    SetFocus(MixerWindowTable[slot]);
    return;
  }
  if (slot == EqualiserSlot && id == kBandComboId) {
    OnBandCombo(MixerWindowTable[slot]);
    return;
  }
  if (slot == TrackMixerSlot && id == kPageComboId) {
    TrackMixerPage = static_cast<int16_t>(SendMessageA(PageCombo, CB_GETCURSEL, 0, 0));
    // A saved page of 0 or more is put back when the window closes. Choosing a page by hand drops
    // it, so the choice outlives the window.
    SavedTrackMixerPage = -1;
    ShowWindow(ValueCombo, TrackMixerPage == 2 ? SW_HIDE : SW_SHOW);
  } else if (slot == TrackMixerSlot && id == kValueComboId) {
    TrackMixerValue = static_cast<int16_t>(SendMessageA(ValueCombo, CB_GETCURSEL, 0, 0));
  } else if (slot == SongMixerSlot && id == kViewComboId) {
    SongMixerView = static_cast<int16_t>(SendMessageA(ViewCombo, CB_GETCURSEL, 0, 0));
    // Same rule as for the Track Mixer page: the user's own choice cancels the view that closing
    // would restore.
    SavedSongMixerView = -1;
  } else {
    return;
  }
  ResetSlotStripCache(slot);
  // Mode 1 forces the layout even if the new page or view has the same number of items. The layout
  // also pulls FirstVisible back into range.
  LayoutMixerWindow(slot, 1);
  SetMixerTitles(slot);
  SetFocus(MixerWindowTable[slot]);
  RedrawMixerSlot(slot);
}

// Serves both bars, because the horizontal SB_ codes have the same values as the vertical ones.
void OnScroll(int slot, WPARAM wParam) {
  switch (LOWORD(wParam)) {
    case SB_LINEUP: ScrollMixerStrips(-1, slot); break;
    case SB_LINEDOWN: ScrollMixerStrips(1, slot); break;
    case SB_PAGEUP: ScrollMixerStrips(-15, slot); break;
    case SB_PAGEDOWN: ScrollMixerStrips(15, slot); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
      // ScrollMixerStrips wants a distance, so the absolute thumb position is turned into one:
      // thumb at 12 with FirstVisible 5 gives +7.
      ScrollMixerStrips(static_cast<int>(HIWORD(wParam)) - MixerSlots[slot].FirstVisible, slot);
      break;
    default: break;
  }
}

// The snap of a dragged edge to whole strips.
void OnSizing(int slot, WPARAM edge, RECT* r) {
  // Growing an empty rectangle yields just the frame and caption. Adding the 32 client pixels that
  // are not strips gives the height every window has apart from its rows.
  RECT frame{0, 0, 0, 0};
  AdjustWindowRectEx(&frame, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, FALSE, WS_EX_TOOLWINDOW);
  const int overhead = (frame.bottom - frame.top) + 32;
  const int items = std::max<int>(MixerSlots[slot].ItemCount, 1);
  // The 12 is half a strip, so the height rounds to the nearest row. With an overhead of 71, a
  // dragged height of 300 gives (300 - 71 + 12) / 24 = 10 rows, and the window snaps to 71 + 240 =
  // 311.
  int n = (r->bottom - r->top - overhead + 12) / 24;
  // items is at least 1 here, which keeps the upper limit from falling below the lower one, as
  // std::clamp requires.
  n = std::clamp(n, 1, std::min(items, MaxVisible(slot, false)));
  const int height = overhead + 24 * n;
  // The edge opposite the dragged one stays put, so the window does not creep while its height
  // snaps.
  if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT) r->top = r->bottom - height;
  else r->bottom = r->top + height;
  // Tells OnSize that the next WM_SIZE comes from the user's drag and not from a SetWindowPos in
  // this code.
  MixerSlots[slot].UserSizing = 1;
}

// Turns a finished drag step into a row count and keeps it in the setting that OpenMixerWindow
// reads next time. Only OnSizing sets UserSizing, and it runs for the two mixers alone, so any
// slot other than the Track Mixer is the Song Mixer here.
void OnSize(int slot, HWND window) {
  if (!MixerSlots[slot].UserSizing || MixerLayoutBusy || IsIconic(window)) return;
  MixerSlots[slot].UserSizing = 0;
  RECT c;
  GetClientRect(window, &c);
  // The reverse of the snap in OnSizing: a client height of 272 gives (272 - 32) / 24 = 10 rows.
  const int n = std::max(1, static_cast<int>((c.bottom - 32) / 24));
  if (n == MixerSlots[slot].VisibleRows) return;
  MixerSlots[slot].VisibleRows = static_cast<int16_t>(n);
  if (slot == TrackMixerSlot) LevelMixerTracksSetting = static_cast<int16_t>(n);
  else SongMixerTracksSetting = static_cast<int16_t>(n);
  // Mode 2 leaves the window size alone, since the user has just set it, and refreshes the scroll
  // bar and the strips.
  LayoutMixerWindow(slot, 2);
}

LRESULT HandleMixerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const int slot = FindMixerSlot(window);
  if (slot < 0) return DefWindowProcA(window, message, wParam, lParam);
  // The halves are read as signed values. While the mouse is captured, a pointer left of or above
  // the client area gives negative coordinates. Messages that carry something else in lParam do
  // not use x and y.
  const int x = static_cast<short>(LOWORD(lParam)), y = static_cast<short>(HIWORD(lParam));
  switch (message) {
    case WM_MOVE: {
      RECT r;
      // The outer corner is stored, not the client corner that WM_MOVE carries in lParam.
      GetWindowRect(window, &r);
      MixerSlots[slot].PosX = static_cast<int16_t>(r.left);
      MixerSlots[slot].PosY = static_cast<int16_t>(r.top);
      return 0;
    }
    case WM_ACTIVATE:
      // The plug-in page plays its instrument from the keys while it is in front.
      if (slot == PluginPageSlot) {
        SetBreadcrumb(BreadcrumbUiThread, LOWORD(wParam) != WA_INACTIVE ? 3138 : 3137);
        UpdateInputTarget(0);
      }
      // Leaves the switch instead of returning, because DefWindowProcA gives the keyboard focus to
      // a window being activated.
      break;
    case WM_SETFOCUS:
      EndValueEdit();
      CloseTrackPopups(-1);
      UpdateInputTarget(0);  // the keys may go to this mixer's tracks now
      SetBreadcrumb(BreadcrumbUiThread, 3141);
      return 0;
    case WM_KILLFOCUS:
      UpdateInputTarget(0);
      SetBreadcrumb(BreadcrumbUiThread, 3140);
      return 0;
    case WM_PAINT: PaintWindow(slot, window); return 0;
    // Claims the background is erased. PaintWindow fills it itself, and erasing here as well would
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
      // Capture keeps the moves and the release coming to this window when a drag leaves it.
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
      // SendMixerButtonUp can send this message without a real click, so the capture is released
      // only if this window holds it.
      if (GetCapture() == window) ReleaseCapture();
      MixerButtonUp(slot);
      return 0;
    case WM_MOUSEWHEEL:
      // One row per wheel message, whatever its size; a positive value means away from the user
      // and scrolls up. For the other slots a disabled window does not scroll.
      if (slot == PluginPageSlot) ScrollPluginPage(static_cast<short>(HIWORD(wParam)) > 0 ? -1 : 1);
      else if (IsWindowEnabled(window)) ScrollMixerStrips(static_cast<short>(HIWORD(wParam)) > 0 ? -1 : 1, slot);
      return 0;
    case WM_VSCROLL:
      if (slot == PluginPageSlot) {
        const int code = LOWORD(wParam);
        const int delta = code == SB_LINEUP     ? -1
                          : code == SB_LINEDOWN ? 1
                          : code == SB_PAGEUP   ? -15
                          : code == SB_PAGEDOWN ? 15
                          : (code == SB_THUMBPOSITION || code == SB_THUMBTRACK)
                              ? static_cast<int>(HIWORD(wParam)) - MixerSlots[PluginPageSlot].FirstVisible
                              : 0;
        ScrollPluginPage(delta);
        return 0;
      }
      OnScroll(slot, wParam);
      return 0;
    case WM_HSCROLL: OnScroll(slot, wParam); return 0;
    case WM_KEYDOWN: {
      // A fresh press, as opposed to auto-repeat, restarts the repeat count and its time.
      if (!(lParam & KeyRepeatBit)) KeyRepeatCount = 0, KeyRepeatTime = 0;
      // Keys are offered in a fixed order: common keys, strip keys, the note settings list,
      // Escape, scrolling, and last the shortcuts. The first one to take a key ends the chain, so
      // moving a step changes which meaning wins.
      if (HandleCommonKeyDown(window, static_cast<int>(wParam), 1, lParam)) return 0;
      if (HandleMixerStripKey(static_cast<int>(wParam), true, true, lParam)) return 0;
      if (slot == NoteSettingsSlot && NoteList && NoteSettingsKey(window, static_cast<int>(wParam))) return 0;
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
      // The release goes to both handlers and their results are ignored, so whichever one acted on
      // the press can finish it.
      HandleCommonKeyDown(window, static_cast<int>(wParam), 0, lParam);
      HandleMixerStripKey(static_cast<int>(wParam), false, true, lParam);
      return 0;
    case WM_VKEYTOITEM:
      // The list hands its keys to the window first (LBS_WANTKEYBOARDINPUT): -2 took the key.
      if (slot == NoteSettingsSlot && reinterpret_cast<HWND>(lParam) == NoteList &&
          NoteSettingsKey(window, static_cast<int>(LOWORD(wParam))))
        return -2;
      // -1 lets the list box do its normal work for the key.
      return -1;
    case WM_COMMAND:
      if (slot == NoteSettingsSlot && LOWORD(wParam) == kNoteListId) {
        if (HIWORD(wParam) == LBN_SELCHANGE) OnNoteListSelection();
        return 0;
      }
      if (HIWORD(wParam) == CBN_SELCHANGE) OnCombo(slot, LOWORD(wParam));
      // Focus returns to the mixer once a list closes; otherwise the next keys would change the
      // combo's selection.
      if (HIWORD(wParam) == CBN_CLOSEUP) SetFocus(window);
      return 0;
    case WM_NCLBUTTONDBLCLK: return 0;
    // The press is swallowed and the release closes the window, so a right click on the frame or
    // caption closes a mixer instead of opening the system menu.
    case WM_NCRBUTTONDOWN: return 0;
    case WM_NCRBUTTONUP: CloseMixerWindow(slot); return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of wParam internally, so they are masked off. Closing has
      // to go through CloseMixerWindow: the default handling would destroy the window and leave
      // its handle in the table.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        CloseMixerWindow(slot);
        return 0;
      }
      // Keeps the screen saver and monitor power-down from starting during playback.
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

// A message passes the pre-filter, which may end it with its own result, then the guarded handler,
// then the post-filter, which decides the final return value. The result starts at 0, so that is
// what the post-filter gets if the handler stops before giving one.
LRESULT CALLBACK MixerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  intptr_t result = 0;
  if (!PreFilterWindowMessage(window, message, wParam, lParam, &result)) return result;
  LRESULT handled = 0;
  auto body = [&] { handled = HandleMixerMessage(window, message, wParam, lParam); };
  RunGuardedCall("during mixer message handler", 'X', body);
  return PostFilterWindowMessage(window, message, wParam, lParam, handled);
}

int FindMixerSlot(WindowHandle window) {
  // Closed slots hold null, so without this test a null window would match the first closed slot.
  if (!window) return -1;
  for (int s = 0; s < MixerSlotCount; ++s)
    if (MixerWindowTable[s] == window) return s;
  return -1;
}

bool IsMixerWindowOpen(int slot) { return slot >= 0 && slot < MixerSlotCount && MixerWindowTable[slot]; }

WindowHandle MixerWindowHandle(int slot) {
  return slot >= 0 && slot < MixerSlotCount ? MixerWindowTable[slot] : nullptr;
}

// Gives -1 when the calling thread's active window is not a mixer window or there is none.
int ActiveMixerSlot() { return FindMixerSlot(GetActiveWindow()); }

// The note settings page has its own track, while the track pages and the plug-in page share
// PageTrack. The two mixers show many tracks and give -1, as does any closed slot.
int16_t MixerWindowTrack(int slot) {
  if (!IsMixerWindowOpen(slot)) return -1;
  if (slot == NoteSettingsSlot) return NoteSettingsTrack;
  return IsTrackPageSlot(slot) || slot == PluginPageSlot ? PageTrack : static_cast<int16_t>(-1);
}

void OpenNoteSettingsToolboxOfPage() { OpenNoteSettingsToolbox(); }

void ShowNoteSettingsPageInWindow() {
  // Forgets the shown note, so that the next request for a note on page 0 brings it up instead of
  // closing the window as a repeat.
  ShownNote = -1;
  HWND window = MixerWindowTable[NoteSettingsSlot];
  if (!window) return;
  if (NotePageCombo)
    SendMessageA(NotePageCombo, CB_SETCURSEL, static_cast<WPARAM>(NoteSettingsComboEntry(NoteSettingsPage)), 0);
  FitNoteSettingsWindow(window);
  RefreshNoteSettingsWindow(true);
}

// Brings list, selection, length combo and caption in line with the song. The list is refilled
// when rebuild is set or the number of lines differs; otherwise only the selected line is compared
// and replaced, which keeps the scroll position. Callers must ask for a rebuild when the track or
// page changes, as two tracks can have equally many lines.
void RefreshNoteSettingsWindow(bool rebuild) {
  HWND window = MixerWindowTable[NoteSettingsSlot];
  if (!window) return;
  const std::vector<NoteSettingsLine> lines = NoteSettingsListLines(NoteSettingsTrack, NoteSettingsPage);
  // A page with lines but no current item takes its first line, so the controls below have
  // something to show.
  if (NoteSettingsPage == 2 && SelectedPitch < 0 && !lines.empty()) SelectedPitch = static_cast<int16_t>(lines[0].item);
  if (NoteSettingsPage == 0 && CurrentNoteSettingItem(NoteSettingsTrack, 0) < 0 && !lines.empty())
    SelectedNote = static_cast<int16_t>(lines[0].item);
  const int selected = NoteSettingsSelectedLine(lines, NoteSettingsTrack, NoteSettingsPage);
  if (NoteList) {
    const int count = static_cast<int>(SendMessageA(NoteList, LB_GETCOUNT, 0, 0));
    if (rebuild || count != static_cast<int>(lines.size())) {
      // Drawing is off while the lines are replaced, to avoid flicker. It must be turned on again,
      // followed by an explicit repaint, because nothing was drawn in between.
      SendMessageA(NoteList, WM_SETREDRAW, FALSE, 0);
      SendMessageA(NoteList, LB_RESETCONTENT, 0, 0);
      for (const NoteSettingsLine& line : lines) {
        const LRESULT at = SendMessageA(NoteList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.text.c_str()));
        // LB_ADDSTRING returns a negative value on failure, and such a line has no index to attach
        // the item to. The list is unsorted, so lines keep the order of the vector and a vector
        // index can serve as a list index.
        if (at >= 0) SendMessageA(NoteList, LB_SETITEMDATA, static_cast<WPARAM>(at), line.item);
      }
      SendMessageA(NoteList, WM_SETREDRAW, TRUE, 0);
      InvalidateRect(NoteList, nullptr, TRUE);
    } else if (selected >= 0 && selected < count) {
      // Only the current line can have changed.
      char text[256] = "";
      // LB_GETTEXT takes no buffer size, so the length is asked first and a text too long for the
      // 256 bytes is not read.
      if (SendMessageA(NoteList, LB_GETTEXTLEN, static_cast<WPARAM>(selected), 0) < 255)
        SendMessageA(NoteList, LB_GETTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text));
      if (lines[static_cast<size_t>(selected)].text != text) {
        // A list box has no message for changing a line's text, so the line is deleted and
        // inserted again. The item number goes with the deleted line and must be set anew.
        SendMessageA(NoteList, LB_DELETESTRING, static_cast<WPARAM>(selected), 0);
        SendMessageA(NoteList, LB_INSERTSTRING, static_cast<WPARAM>(selected),
                     reinterpret_cast<LPARAM>(lines[static_cast<size_t>(selected)].text.c_str()));
        SendMessageA(NoteList, LB_SETITEMDATA, static_cast<WPARAM>(selected), lines[static_cast<size_t>(selected)].item);
      }
    }
    // Comes after the replacement, because deleting the current line or emptying the list loses
    // the selection.
    if (!lines.empty()) SendMessageA(NoteList, LB_SETCURSEL, static_cast<WPARAM>(selected), 0);
  }
  // The note-length combo of a simple trigger track's notes page, filled for the track.
  const bool lengthRow = NoteSettingsShowsLengthRow();
  // The combo is made the first time a page needs it and is then kept, hidden or shown, until the
  // window closes. A new one is empty, hence the forced rebuild.
  if (lengthRow && !NoteLengthCombo) {
    const int K = MixerKnobWidth(NoteSettingsSlot);
    NoteLengthCombo = MakeCombo(window, kNoteLengthComboId, 128, 180, K + 134, 300, nullptr, 0, -1);
    // An index of -1 addresses the closed combo's selection field rather than the lines of its
    // list.
    if (NoteLengthCombo) SendMessageA(NoteLengthCombo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), 12);
    rebuild = true;
  }
  if (NoteLengthCombo) {
    if (rebuild) {
      SendMessageA(NoteLengthCombo, CB_RESETCONTENT, 0, 0);
      // The choices depend on the track, so they are reloaded on a rebuild, while the selection
      // below follows the current note on every refresh.
      for (int choice = 0; choice < TriggerNoteLengthChoiceCount(NoteSettingsTrack); ++choice)
        SendMessageA(NoteLengthCombo, CB_ADDSTRING, 0,
                     reinterpret_cast<LPARAM>(NoteLengthChoiceName(NoteSettingsTrack, choice)));
    }
    const int choice = NoteLengthChoiceOfNote(NoteSettingsTrack, CurrentNoteSettingItem(NoteSettingsTrack, 0));
    SendMessageA(NoteLengthCombo, CB_SETCURSEL, static_cast<WPARAM>(choice), 0);
    ShowWindow(NoteLengthCombo, lengthRow ? SW_SHOW : SW_HIDE);
  }
  char title[128];
  BuildNoteSettingsTitle(title, sizeof title);
  SetCaptionIfChanged(window, title);
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

namespace {

// A one-track page (track settings or equaliser) for a track: both pages show `PageTrack`, so
// the other one closes when it shows another track.
void OpenTrackPage(int slot, int16_t track) {
  // A negative track means the page for the current PageTrack. Asking for what is already shown
  // closes the page, so one command both opens and closes it.
  if (MixerWindowTable[slot] && (track < 0 || track == PageTrack)) {
    CloseMixerWindow(slot);
    return;
  }
  if (track >= 0) {
    const int other = slot == TrackSettingsSlot ? EqualiserSlot : TrackSettingsSlot;
    // Tested against the old PageTrack. The assignment has to wait until both closes are done,
    // because closing the last page sets PageTrack to -1.
    if (MixerWindowTable[other] && PageTrack != track) CloseMixerWindow(other);
    if (MixerWindowTable[slot]) CloseMixerWindow(slot);
    PageTrack = track;
  }
  // With a negative track and no page open, PageTrack is still -1 and nothing happens.
  if (PageTrack < 0 || PageTrack >= SongHead.TrackCount || !IsTrackUsed(PageTrack)) return;
  ReadPositions();
  char title[128];
  BuildTrackPageTitle(slot, title, sizeof title);
  HWND window = CreateSlotWindow(slot, TrackPageItemCount(slot), title);
  if (!window) return;
  if (slot == EqualiserSlot) {
    // The choice list has four entries, so a stored value outside 0 to 3 is brought to the nearest
    // one.
    const int index = std::clamp<int>(Track(PageTrack).TrackParameter, 0, 3);
    BandCombo = MakeCombo(window, kBandComboId, 64, 4, 84, 200, EqBandChoiceNames, 4, index);
  }
  const int block = GetXgEffectBlock(PageTrack);
  // A negative block means the track has no XG effect type to choose, and the page then goes
  // without this combo.
  if (slot == TrackSettingsSlot && block >= 0) {
    // The count of 0 leaves the list empty; the loop below adds the type names in the position
    // order that OnXgTypeCombo uses to read the choice back.
    HWND combo = MakeCombo(window, kXgTypeId, PageFaderX - 4, 13, 170, 300, EqBandChoiceNames, 0, 0);
    for (int position = 0; combo && position < XgBlockTypeCount(block); ++position) {
      char name[64] = "";
      GetXgEffectTypeName(GetXgEffectTypeAtPosition(PageTrack, position), name);
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    if (combo)
      SendMessageA(combo, CB_SETCURSEL,
                   static_cast<WPARAM>(GetXgEffectTypePosition(PageTrack, Track(PageTrack).XgEffectType)), 0);
  }
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
}

}  // namespace

// The note settings page for a track and `SelectedNote`: a second request for the same track
// and note closes it; another one, while it is open, shows the new one in place.
void OpenNoteSettingsPage(int16_t track) {
  if (track < 0 || track >= SongHead.TrackCount || !IsTrackUsed(track)) return;
  HWND window = MixerWindowTable[NoteSettingsSlot];
  // On page 0 the request must match both track and note to count as a repeat; on the other pages
  // the track alone is enough.
  if (window && track == ShownTrack && (NoteSettingsPage != 0 || SelectedNote == ShownNote)) {
    CloseMixerWindow(NoteSettingsSlot);
    return;
  }
  SelectedBeatClass = 0;
  if (track != NoteSettingsTrack) CloseNoteSettingsToolbox();
  // Worked out before ShownTrack is overwritten. A new note on the same track keeps the list and
  // moves its selection.
  const bool rebuild = track != ShownTrack;
  NoteSettingsTrack = track;
  ShownTrack = track;
  ShownNote = SelectedNote;
  if (window) {
    FitNoteSettingsWindow(window);
    RefreshNoteSettingsWindow(rebuild);
    return;
  }
  // Reached only when a new window is made. An open window returned above and keeps its page.
  NoteSettingsPage = static_cast<int16_t>(NoteSettingsOpeningPage(track, NoteSettingsPage));
  ReadPositions();
  window = CreateSlotWindow(NoteSettingsSlot, NoteSettingsRowCount(track), "");
  if (!window) return;
  const int K = MixerKnobWidth(NoteSettingsSlot);
  NoteList = CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", "",
                             WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT |
                                 LBS_WANTKEYBOARDINPUT,
                             6, 18, K + 286, 130, window, reinterpret_cast<HMENU>(static_cast<intptr_t>(kNoteListId)),
                             static_cast<HINSTANCE>(AppInstance), nullptr);
  if (NoteList) {
    HFONT font = static_cast<HFONT>(GetUiFont(UiFont::Small));
    if (font) SendMessageA(NoteList, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
    // Tab stops are in dialog units, a quarter of the font's average character width, so the
    // columns follow the font set just above. LBS_USETABSTOPS is needed for them to take effect.
    int stops[8] = {32, 54, 73, 90, 107, 124, 141, 158};
    SendMessageA(NoteList, LB_SETTABSTOPS, 8, reinterpret_cast<LPARAM>(stops));
  }
  NotePageCombo = MakeCombo(window, kNotePageComboId, 8, 148, 94, 300, NoteSettingsPageNames, 3,
                            NoteSettingsComboEntry(NoteSettingsPage));
  // Fills the list and sets the caption while the window is still hidden.
  RefreshNoteSettingsWindow(true);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
}

// The plug-in page of `MixerPluginInstance` (set by the plug-in host) for its track.
void OpenPluginPage(int16_t track) {
  if (MixerWindowTable[PluginPageSlot]) CloseMixerWindow(PluginPageSlot);
  if (track < 0 || track >= SongHead.TrackCount || !IsTrackUsed(track) || !MixerPluginInstance) return;
  // The three pages share PageTrack, so a page showing another track closes before the assignment
  // below changes it.
  for (int other : {TrackSettingsSlot, EqualiserSlot})
    if (MixerWindowTable[other] && PageTrack != track) CloseMixerWindow(other);
  PageTrack = track;
  ReadPositions();
  char title[300];
  BuildPluginWindowTitle(track, title, sizeof title);
  HWND window = CreateSlotWindow(PluginPageSlot, PluginPageItemCount(), title);
  if (!window) return;
  static const char* const modes[2] = {"Track Settings", "Automation"};
  PluginModeCombo = MakeCombo(window, kPluginModeId, 30, 2, 94, 200, modes, 2, 0);
  // Made with a count of 0; FillPluginPageCombos adds the programs of the instance.
  PluginProgramCombo = MakeCombo(window, kPluginProgramId, 134, 2, 160, 300, modes, 0, 0);
  // Created invisible and with a placeholder size. PlacePluginPageBar moves and shows it if the
  // rows do not all fit.
  PluginPageBar = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | SBS_VERT, 0, 0, 16, 16, window, nullptr,
                                  static_cast<HINSTANCE>(AppInstance), nullptr);
  FillPluginPageCombos();
  PlacePluginPageBar();
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
}

// The pages have their own open functions. The two mixers are handled here and toggle: a request
// for an open one closes it. The track argument matters to the pages alone.
void OpenMixerWindow(int slot, int16_t track) {
  if (slot == PluginPageSlot) {
    OpenPluginPage(track);
    return;
  }
  if (slot == NoteSettingsSlot) {
    OpenNoteSettingsPage(track);
    return;
  }
  if (IsTrackPageSlot(slot)) {
    OpenTrackPage(slot, track);
    return;
  }
  if (slot != TrackMixerSlot && slot != SongMixerSlot) return;
  if (MixerWindowTable[slot]) {
    CloseMixerWindow(slot);
    return;
  }
  ReadPositions();
  MixerSlotState& st = MixerSlots[slot];
  if (slot == TrackMixerSlot) {
    st.Orientation = TrackMixerModeSetting ? 1 : 0;
    // Rows and columns are settled before CreateSlotWindow sizes the window. A setting saved on a
    // wider screen is cut to the limit of this one.
    st.VisibleRows = static_cast<int16_t>(std::clamp<int>(LevelMixerTracksSetting, 1, MaxVisible(slot, false)));
    st.VisibleColumns = static_cast<int16_t>(std::clamp<int>(LevelMixerVTracksSetting, 12, MaxVisible(slot, true)));
  } else {
    st.VisibleRows = static_cast<int16_t>(std::clamp<int>(SongMixerTracksSetting, 1, MaxVisible(slot, false)));
    CancelMidiLearnWaits();
  }
  HWND window = CreateSlotWindow(slot, CountMixerItems(slot), "");
  if (!window) return;
  if (slot == TrackMixerSlot) {
    PageCombo = MakeCombo(window, kPageComboId, 32, 4, 104, 200, TrackMixerPageNames, 3, TrackMixerPage);
    ValueCombo = MakeCombo(window, kValueComboId, 144, 4, 72, 200, TrackMixerValueNames, 4, TrackMixerValue);
    if (TrackMixerPage == 2) ShowWindow(ValueCombo, SW_HIDE);
  } else {
    ViewCombo = MakeCombo(window, kViewComboId, 8, 4, 104, 200, SongMixerViewNames, 10, SongMixerView);
  }
  // Must exist before LayoutMixerWindow, which places it and decides whether it shows.
  VerticalBars[slot] = CreateWindowExA(0, "SCROLLBAR", "", WS_CHILD | SBS_VERT, 0, 0, 16, 16, window, nullptr,
                                       static_cast<HINSTANCE>(AppInstance), nullptr);
  std::fill(std::begin(KeySelected[slot]), std::end(KeySelected[slot]), 0);
  ResetSlotStripCache(slot);
  // CreateSlotWindow has already stored the item count, so mode 0 would find no change and return
  // without placing the scroll bar. Mode 1 goes through regardless.
  LayoutMixerWindow(slot, 1);
  SetMixerTitles(slot);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);
  DrawOptionBar(nullptr, slot == TrackMixerSlot ? 1 : 4);
}

// Closing a closed or invalid slot does nothing, so callers need not check. The window goes first,
// then its place is saved, and then the state belonging to the slot is reset.
void CloseMixerWindow(int slot) {
  if (slot < 0 || slot >= MixerSlotCount || !MixerWindowTable[slot]) return;
  if (slot == NoteSettingsSlot) CloseNoteSettingsToolbox();
  HWND window = MixerWindowTable[slot];
  // Focus is handed on while the window and its children still exist; it may sit in a combo or the
  // list, hence the IsChild test.
  if (GetFocus() == window || IsChild(window, GetFocus())) SetFocus(static_cast<HWND>(MainWindow));
  if (slot == SongMixerSlot) SongMixerRecording = 0;
  // Cleared before DestroyWindow, so messages sent during destruction find no slot, and a nested
  // call for the same slot returns at once.
  MixerWindowTable[slot] = nullptr;
  DestroyWindow(window);
  VerticalBars[slot < 4 ? slot : 0] = nullptr;
  // Works after the window is gone, because WM_MOVE kept the place in MixerSlots.
  WritePosition(slot);
  // A page shown for a time gives way to the one saved before it. A value of -1 means there is
  // nothing to restore.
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
  if (slot == EqualiserSlot) BandCombo = nullptr;
  if (slot == NoteSettingsSlot) {
    NoteList = NotePageCombo = NoteLengthCombo = nullptr;
    NoteSettingsTrack = -1;
    // Without this reset, reopening the page for the same track would not count as a change of
    // track and would skip the list rebuild.
    ShownTrack = ShownNote = -1;
    NoteCopyValid = false;
  }
  if (slot == PluginPageSlot) {
    PluginModeCombo = PluginProgramCombo = PluginPageBar = nullptr;
    // The plug-in shown closes its editing with the page (its values kept in its track).
    PluginInstance* in = MixerPluginInstance;
    // The local copy keeps the instance reachable while the shared pointer is cleared, so code run
    // by CloseInstanceEditor finds no instance on the page.
    MixerPluginInstance = nullptr;
    if (in && in->EditorOpen) CloseInstanceEditor(in);
    UpdateInputTarget(0);
    SetBreadcrumb(BreadcrumbUiThread, 3136);
  }
  // PageTrack is shared, so it is given up only when the last of the three pages has closed.
  if ((IsTrackPageSlot(slot) || slot == PluginPageSlot) && !MixerWindowTable[TrackSettingsSlot] &&
      !MixerWindowTable[EqualiserSlot] && !MixerWindowTable[PluginPageSlot])
    PageTrack = -1;
  // Redraws option slot + 1, matching the 1 and 4 that OpenMixerWindow draws for slots 0 and 3.
  if (slot <= 3) DrawOptionBar(nullptr, slot + 1);
}

void CloseAllMixerWindows() {
  ClosePlaylistWindow();
  CloseMp3Emulator();
  // Every slot, the plug-in page of slot 7 too, so that its edits reach the song before a save.
  for (int s = 0; s < MixerSlotCount; ++s) CloseMixerWindow(s);
}

// Mode 0 acts only if the number of items changed, mode 1 always refits, and mode 2 refits
// everything but the window's size. A negative slot means both mixers.
void LayoutMixerWindow(int slot, int mode) {
  if (slot < 0) {
    for (int s : {0, 3})
      if (MixerWindowTable[s]) LayoutMixerWindow(s, mode);
    return;
  }
  if ((slot != TrackMixerSlot && slot != SongMixerSlot) || !MixerWindowTable[slot] || MixerLayoutBusy) return;
  MixerSlotState& st = MixerSlots[slot];
  // Done before the early return, so the caption is updated even when the item count is not.
  SetMixerTitles(slot);
  const int count = CountMixerItems(slot);
  if (count == st.ItemCount && mode == 0) return;
  st.ItemCount = static_cast<int16_t>(count);
  const int visible = VisibleStripCount(slot);
  // Keeps the last page full after items disappear: with 20 items, 16 visible and FirstVisible at
  // 10, it moves back to 4.
  if (visible < count) st.FirstVisible = static_cast<int16_t>(std::min<int>(st.FirstVisible, count - visible));
  else st.FirstVisible = 0;
  // SetWindowPos sends WM_SIZE at once. This flag makes OnSize ignore it, stops a nested layout
  // and holds back the meters until the size is settled.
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

// The opposite direction to OnCombo: page and view were changed elsewhere and the combos follow.
// CB_SETCURSEL does not notify, so the saved page and view survive and can still be restored on
// closing.
void ShowMixerChoiceInWindow(int slot) {
  if ((slot != TrackMixerSlot && slot != SongMixerSlot) || !MixerWindowTable[slot]) return;
  if (slot == TrackMixerSlot) {
    if (PageCombo) SendMessageA(PageCombo, CB_SETCURSEL, static_cast<WPARAM>(TrackMixerPage), 0);
    if (ValueCombo) ShowWindow(ValueCombo, TrackMixerPage == 2 ? SW_HIDE : SW_SHOW);
  } else if (ViewCombo) {
    SendMessageA(ViewCombo, CB_SETCURSEL, static_cast<WPARAM>(SongMixerView), 0);
  }
  ResetSlotStripCache(slot);
  LayoutMixerWindow(slot, 1);
  SetMixerTitles(slot);
  RedrawMixerSlot(slot);
}

// A negative slot updates both mixers; slots other than 0 and 3 match nothing here.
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
  // UpdateWindow sends WM_PAINT directly, so the window is redrawn before this returns instead of
  // when the message queue runs empty.
  UpdateWindow(MixerWindowTable[slot]);
}

// Draws one track's strip straight to the window without a WM_PAINT, leaving the rest untouched. A
// negative track is refused because PaintWindow passes -1 to PaintMixer for the whole mixer.
void RepaintMixerStrip(int slot, int track) {
  if (slot < 0 || slot >= MixerSlotCount || !MixerWindowTable[slot] || track < 0) return;
  HDC dc = GetDC(MixerWindowTable[slot]);
  {
    // The inner block ends the surface's life before ReleaseDC takes the device context away.
    GdiSurface s(dc);
    PaintMixer(s, slot, track, false, false, nullptr);
  }
  ReleaseDC(MixerWindowTable[slot], dc);
}

void RefreshMixerTrack(int16_t track) {
  RepaintMixerStrip(SongMixerSlot, track);
  // The Track Mixer strip is repainted only on page 1.
  if (TrackMixerPage == 1) RepaintMixerStrip(TrackMixerSlot, track);
}

// Ends a press or drag from code by the same path as a real release, including giving up the
// capture.
void SendMixerButtonUp(int slot) {
  if (IsMixerWindowOpen(slot)) SendMessageA(MixerWindowTable[slot], WM_LBUTTONUP, 0, 0);
}

// Moves by delta strips and clamps to the last full page, so large steps are harmless: 20 items
// with 16 visible allow 0 to 4, and a step of +15 from 2 stops at 4. Already being at the end in
// question skips the repaint.
void ScrollMixerStrips(int delta, int slot) {
  if (slot < 0 || slot > 3 || !MixerWindowTable[slot]) return;
  MixerSlotState& st = MixerSlots[slot];
  const int count = CountMixerItems(slot), visible = VisibleStripCount(slot);
  const int last = count > visible ? count - visible : 0;
  if ((st.FirstVisible <= 0 && delta < 0) || (st.FirstVisible >= last && delta > 0)) return;
  st.FirstVisible = static_cast<int16_t>(std::clamp(st.FirstVisible + delta, 0, last));
  if (VerticalBars[slot]) SetScrollPos(VerticalBars[slot], SB_CTL, st.FirstVisible, TRUE);
  // Each strip position now shows another item, so nothing cached per position can be reused.
  ResetSlotStripCache(slot);
  RedrawMixerSlot(slot);
}

// Paints the meters directly into the window without invalidating it. Nothing is drawn while a
// layout is under way.
void UpdateMixerMeters(int buffer, int point, int slot, int force) {
  if (MixerLayoutBusy || slot < 0 || slot > 3 || !MixerWindowTable[slot]) return;
  HDC dc = GetDC(MixerWindowTable[slot]);
  {
    GdiSurface s(dc);
    PaintMixerMeters(s, buffer, point, slot, force != 0, -1);
  }
  ReleaseDC(MixerWindowTable[slot], dc);
}
