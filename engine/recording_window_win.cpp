// The recording window, class "QXAR": a tool window owned by the main window with one row per
// input device (two with MonoInputs) and the bottom row of options, the Record button and the
// disk-usage bar. The controls are drawn by the window itself except the combo boxes.
//
// The recording calls back into the window from the "Mixer" thread too (Song Sync): from there
// it only invalidates and posts, so that no worker thread waits on the interface.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "app/main_timer.h"
#include "app/menu_bar.h"
#include "app/note_preview.h"
#include "app/shortcuts.h"
#include "app/transport.h"
#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "base/shell_services.h"
#include "browser/file_dialog.h"
#include "engine/asio_host.h"
#include "engine/audio_recording.h"
#include "engine/device_config.h"
#include "engine/recording_window.h"
#include "engine/recording_window_win.h"
#include "engine/take_names.h"
#include "engine/transport_timing.h"
#include "engine/volume_control.h"
#include "engine/worker_threads.h"
#include "songview/song_view.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"
#include "ui/window_clamp.h"

// Hit testing and painting take their places from one set of rectangle functions, computed from
// the row and the measured label width, so a control reacts where it is drawn. A press is
// remembered on button down and carried out on button up if the pointer is still over the same
// control. Opening stops the song, sets up the rewind ring, the ASIO inputs and monitoring in that
// order, and shows the window once they have succeeded; closing takes them down and starts the
// song again. Repaint requests invalidate areas, while the combo boxes and the caption are touched
// directly on the window's own thread.
void* RecordingWindowHandle = nullptr;

namespace {

// Carries no text: the handler reads RecordingTitle when the message arrives, so several posts in
// a row end with the latest caption.
constexpr UINT kApplyTitleMessage = WM_APP + 44;
// Rows 0 to 7 give ids 100 to 107; WM_COMMAND tests this range, so other ids must stay outside it.
constexpr int kModeComboId = 100;   // + row
constexpr int kRewindComboId = 200;
constexpr int kLabelMinimum = 60;
constexpr int kColourElement = 10;
constexpr int kHelpTopic = 195;

// What a press found: a control kind (-1 none), its device and side.
struct RecordingControl {
  // 0 take name, 1 Record, 2 fresh box, 3 Song Sync, 4 AutoCue, 5 Add, 6 Vol, 7 monitor box, 8
  // effect button. ControlAt, Perform, the painting and RecordingControlCentre use the same
  // numbers and must change together.
  int kind;
  int device;
  int side;
};
// Set on button down and cleared on button up; the painting compares against it to draw a button
// sunken.
RecordingControl g_pressed{-1, 0, 0};
// Measured when the window opens. The row rectangles, the combo positions and the client width
// depend on it, so changing it while the window is open would leave the combos behind.
int g_labelWidth = kLabelMinimum;
// Four devices with two sides at most; entries of rows without a combo stay null and are skipped
// by the loops.
HWND g_modeCombos[8];
HWND g_rewindCombo = nullptr;

HWND Window() { return static_cast<HWND>(RecordingWindowHandle); }

// The caller is the thread that owns the window (the interface); others only post and invalidate.
bool OnWindowThread(HWND window) { return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId(); }

// With MonoInputs row 3 is device 1, side 1; without it row 3 is device 3, side 0.
int RowDevice(int row) { return MonoInputs ? row / 2 : row; }
int RowSide(int row) { return MonoInputs ? row % 2 : 0; }
int BottomTop() { return RecordingRowCount() * RecordingRowHeight; }

// ---- Layout -------------------------------------------------------------------------------------

RECT TakeNameRect(int row) {
  // The columns of a row, counted from the label width: name 4 to 152, fresh box 156 to 170, Add
  // 174 to 218, the mode combo 222 to 294, Vol 300 to 352. Widening one means moving those to its
  // right, including the combo placed in CreateCombos.
  const int y = row * RecordingRowHeight;
  return RECT{g_labelWidth + 4, y + 2, g_labelWidth + 152, y + 17};
}
RECT FreshBoxRect(int row) {
  const int y = row * RecordingRowHeight;
  return RECT{g_labelWidth + 156, y + 2, g_labelWidth + 170, y + 16};
}
RECT AddButtonRect(int row) {
  const int y = row * RecordingRowHeight;
  return RECT{g_labelWidth + 174, y + 1, g_labelWidth + 218, y + 17};
}
RECT VolumeButtonRect(int row) {
  const int y = row * RecordingRowHeight;
  return RECT{g_labelWidth + 300, y + 1, g_labelWidth + 352, y + 17};
}
// The ASIO input's controls sit at the end of the label column, below the label.
RECT MonitorBoxRect(int row) {
  // These offsets count back from the label column's end and need its minimum of 60: the box then
  // starts at x = 2.
  const int y = row * RecordingRowHeight;
  return RECT{g_labelWidth - 58, y + 16, g_labelWidth - 44, y + 30};
}
RECT EffectButtonRect(int row) {
  const int y = row * RecordingRowHeight;
  return RECT{g_labelWidth - 40, y + 15, g_labelWidth - 4, y + 31};
}
// The monitor box is offered where the monitored input can be heard: on an output of its driver.
bool HasMonitorBox(int device) { return IsAsioInput(device) && IsAsioInputDriverOnOutput(device); }
RECT MeterRect(int row, int side) {
  // Here side picks the upper or lower bar, not the row's side. Bars are 4 high and 5 apart, so
  // row 1 has them at y 52 to 56 and 57 to 61, inside the row that ends at 64.
  const int y = row * RecordingRowHeight + 20 + side * 5;
  return RECT{g_labelWidth + 4, y, g_labelWidth + 4 + RecordingMeterWidth, y + 4};
}
RECT SongSyncRect() { return RECT{4, BottomTop() + 8, 84, BottomTop() + 24}; }
RECT AutoCueRect() { return RECT{90, BottomTop() + 8, 164, BottomTop() + 24}; }
RECT RewindLabelRect() { return RECT{168, BottomTop() + 6, 214, BottomTop() + 26}; }
RECT RecordButtonRect() {
  // Placed from the right edge, so it moves with the label width, while the options on the left
  // have fixed positions.
  const int right = RecordingClientWidth(g_labelWidth) - 6;
  return RECT{right - 72, BottomTop() + 4, right, BottomTop() + 28};
}
RECT DiskBarRect() {
  return RECT{4, BottomTop() + 40, RecordingClientWidth(g_labelWidth) - 4, BottomTop() + 52};
}

// The right and bottom edges are outside, as Win32 rectangles define it, so areas that touch never
// both claim a point.
bool Inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

bool IsRecordingNow() {
  // Waiting for the start and listening for a level count as recording too: the options stay
  // locked and the button reads "Stop" in those states.
  const RecordActivity a = CurrentRecordActivity();
  return a == RecordFree || a == RecordWaiting || a == RecordSynced || a == RecordDetecting;
}

RecordingControl ControlAt(int x, int y) {
  // Tested before the lock below, so that a running or armed take can still be stopped; the other
  // controls report nothing until it ends.
  if (Inside(RecordButtonRect(), x, y)) return {1, 0, 0};
  if (IsRecordingNow() || RecordingArmed.load()) return {-1, 0, 0};
  for (int row = 0; row < RecordingRowCount(); ++row) {
    const int d = RowDevice(row), side = RowSide(row);
    if (!IsAsioInput(d)) continue;
    if (Inside(MonitorBoxRect(row), x, y) && HasMonitorBox(d)) return {7, d, side};
    if (Inside(EffectButtonRect(row), x, y)) return {8, d, side};
  }
  if (Inside(SongSyncRect(), x, y)) return {3, 0, 0};
  if (Inside(AutoCueRect(), x, y)) return {4, 0, 0};
  for (int row = 0; row < RecordingRowCount(); ++row) {
    const int d = RowDevice(row), side = RowSide(row);
    // The comparison applies without MonoInputs only; with it the table holds the index of the
    // On/Off list instead.
    const bool off = !MonoInputs && InputModeTable[d][0] == InputModeOff;
    if (Inside(TakeNameRect(row), x, y) && !off) return {0, d, side};
    if (Inside(FreshBoxRect(row), x, y)) return {2, d, side};
    // The same condition as in PaintRow, so an Add button that isn't drawn can't be pressed. A
    // take marked fresh has none.
    if (Inside(AddButtonRect(row), x, y) && TakeSlots[d].exists[side] && !TakeSlots[d].fresh[side]) return {5, d, side};
    if (Inside(VolumeButtonRect(row), x, y) && !IsAsioInput(d) && side == 0) return {6, d, 0};
  }
  return {-1, 0, 0};
}

// ---- Painting -----------------------------------------------------------------------------------

void FillColour(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

void DrawTextIn(HDC dc, const char* text, RECT r, UINT format) {
  // DT_NOPREFIX keeps an ampersand in a device or file name as a character instead of turning it
  // into an underline.
  DrawTextA(dc, text, -1, &r, format | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
}

void DrawButton(HDC dc, const RECT& r, const char* text, bool pressed) {
  RECT edge = r;
  // BF_ADJUST shrinks edge to the area inside the border, so the fill that follows leaves the
  // border standing.
  DrawEdge(dc, &edge, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT | BF_ADJUST);
  FillRect(dc, &edge, GetSysColorBrush(COLOR_BTNFACE));
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  DrawTextIn(dc, text, r, DT_CENTER);
}

void DrawBox(HDC dc, const RECT& r, bool checked) {
  FillColour(dc, r, RGB(255, 255, 255));
  FrameRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  if (checked) {
    RECT mark{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
    FillColour(dc, mark, RGB(0, 0, 0));
  }
}

void PaintMeter(HDC dc, int row, int side) {
  const RECT r = MeterRect(row, side);
  FillColour(dc, r, RGB(0, 40, 0));
  const int d = RowDevice(row);
  // With MonoInputs a row has one bar and shows its own channel; otherwise the two bars of the row
  // are the left and right channel.
  int value = InputMeterValues[d][MonoInputs ? RowSide(row) : side];
  if (value > 0) {
    RECT lit = r;
    // The length is held to the bar: 60 lights 60 pixels in green, 130 lights 100 and turns red,
    // as does exactly 100.
    lit.right = r.left + (value > RecordingMeterWidth ? RecordingMeterWidth : value);
    FillColour(dc, lit, value >= RecordingMeterWidth ? RGB(255, 0, 0) : RGB(0, 220, 0));
  }
}

// Shortens a name that is wider than width pixels to the part that fits, followed by "..".
void CutToFit(HDC dc, char* text, int width) {
  // The text must lie in a buffer of TakeNameSize bytes, since the shortened name is written back
  // with that limit. A name that fits is left as it is; if not even the two dots fit, the text
  // ends up empty.
  SIZE size{};
  int length = static_cast<int>(std::strlen(text));
  GetTextExtentPoint32A(dc, text, length, &size);
  if (size.cx <= width) return;
  // Removes one byte at a time and measures with the dots attached, because they need room as
  // well.
  while (length > 0) {
    --length;
    text[length] = 0;
    char trial[TakeNameSize + 2];
    std::snprintf(trial, sizeof trial, "%s..", text);
    GetTextExtentPoint32A(dc, trial, static_cast<int>(std::strlen(trial)), &size);
    if (size.cx <= width) {
      std::snprintf(text, TakeNameSize, "%s", trial);
      return;
    }
  }
}

void PaintRow(HDC dc, int row) {
  const int d = RowDevice(row), side = RowSide(row);
  const int32_t index = AudioDevices.DeviceIn[d];
  char label[DeviceNameSize + 8];
  // An index outside the name list gives an empty name, so the row shows just its "L - " or "R - "
  // prefix, or nothing.
  const char* name = index >= 0 && index < DeviceNameCount ? AudioDevices.inputNames[index] : "";
  std::snprintf(label, sizeof label, "%s%s", MonoInputs ? (side ? "R - " : "L - ") : "", name);
  const int y = row * RecordingRowHeight;
  const bool asio = IsAsioInput(d);
  // An ASIO row leaves its lower half to the monitor box and the effect button, so the label is
  // centred in the upper half there.
  DrawTextIn(dc, label, RECT{4, y + 2, g_labelWidth, asio ? y + 15 : y + 30}, DT_LEFT | DT_END_ELLIPSIS);
  if (asio) {
    if (HasMonitorBox(d)) DrawBox(dc, MonitorBoxRect(row), AsioInputMonitor[d][side].load() != 0);
    DrawButton(dc, EffectButtonRect(row), InputEffectCaption(AsioInputEffect[d][side].load()),
               g_pressed.kind == 8 && g_pressed.device == d && g_pressed.side == side);
  }
  const bool off = !MonoInputs && InputModeTable[d][0] == InputModeOff;
  // While recording the name, the fresh box and the Add button are left out, which matches
  // ControlAt refusing them then.
  if (!IsRecordingNow() && !off) {
    const char* take = TakeSlots[d].name[side];
    const char* file = LastPathSeparator(take) ? LastPathSeparator(take) + 1 : take;
    // Tidying and cutting work on a copy; the slot keeps the full path that the recording uses.
    char tidy[TakeNameSize];
    std::snprintf(tidy, sizeof tidy, "%s", file);
    TidyFileNameCase(tidy);
    RECT r = TakeNameRect(row);
    FillColour(dc, r, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    r.left += 2;
    CutToFit(dc, tidy, r.right - r.left - 2);
    DrawTextIn(dc, tidy, r, DT_LEFT);
  }
  if (!IsRecordingNow()) {
    DrawBox(dc, FreshBoxRect(row), TakeSlots[d].fresh[side] != 0);
    if (TakeSlots[d].exists[side] && !TakeSlots[d].fresh[side])
      DrawButton(dc, AddButtonRect(row), "Add", g_pressed.kind == 5 && g_pressed.device == d && g_pressed.side == side);
  }
  if (!IsAsioInput(d) && side == 0) DrawButton(dc, VolumeButtonRect(row), "Vol", g_pressed.kind == 6 && g_pressed.device == d);
  PaintMeter(dc, row, 0);
  if (!MonoInputs) PaintMeter(dc, row, 1);
}

void PaintBottom(HDC dc) {
  // Just the 14-pixel square is drawn as the box, but the click area is the whole rectangle with
  // its text.
  DrawBox(dc, RECT{SongSyncRect().left, SongSyncRect().top, SongSyncRect().left + 14, SongSyncRect().top + 14},
          SongSyncOption.load() != 0);
  DrawTextIn(dc, "Song Sync", RECT{SongSyncRect().left + 18, SongSyncRect().top - 2, SongSyncRect().right, SongSyncRect().bottom}, DT_LEFT);
  DrawBox(dc, RECT{AutoCueRect().left, AutoCueRect().top, AutoCueRect().left + 14, AutoCueRect().top + 14}, AutoCueOption != 0);
  DrawTextIn(dc, "AutoCue", RECT{AutoCueRect().left + 18, AutoCueRect().top - 2, AutoCueRect().right, AutoCueRect().bottom}, DT_LEFT);
  const RECT rewind = RewindLabelRect();
  // The label's colour tells that the ring is full, and the frame below that a ring is allocated
  // at all.
  SetTextColor(dc, RewindRingFull ? RGB(200, 0, 0) : GetTextColour(kColourElement));
  DrawTextIn(dc, "Rewind", rewind, DT_CENTER);
  if (RewindBufferCount) FrameRect(dc, &rewind, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  DrawButton(dc, RecordButtonRect(), IsRecordingNow() || RecordingArmed.load() ? "Stop" : "Record", g_pressed.kind == 1);
  const RECT bar = DiskBarRect();
  FillColour(dc, bar, RGB(255, 255, 255));
  FrameRect(dc, &bar, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  const int used = DiskUsageThousandths();
  if (used > 0) {
    // One pixel is kept free on each side so that the frame stays visible. With 400 pixels inside
    // and 250 thousandths used, the part is 400 * 250 / 1000 = 100 pixels wide.
    RECT part{bar.left + 1, bar.top + 1, bar.left + 1 + (bar.right - bar.left - 2) * used / 1000, bar.bottom - 1};
    // A hatch brush fills its gaps with the background colour unless the mode is transparent;
    // PaintRecordingWindow sets that mode, so the white bar shows between the lines.
    HBRUSH hatch = CreateHatchBrush(HS_BDIAGONAL, RGB(255, 0, 0));
    FillRect(dc, &part, hatch);
    DeleteObject(hatch);
  }
}

void PaintRecordingWindow(HDC dc, const RECT& update) {
  // WM_ERASEBKGND paints nothing, so the background has to be filled here before the controls are
  // drawn over it.
  FillColour(dc, update, GetBackgroundColour(kColourElement));
  SetBkMode(dc, TRANSPARENT);
  HGDIOBJ font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SetTextColor(dc, GetTextColour(kColourElement));
  for (int row = 0; row < RecordingRowCount(); ++row) PaintRow(dc, row);
  PaintBottom(dc);
  SelectObject(dc, font);
}

// ---- The combo boxes ----------------------------------------------------------------------------

HWND MakeCombo(HWND parent, int id, int x, int y, int width) {
  // For a drop-down list the height of 160 includes the opened list; the closed box takes its
  // height from the font.
  HWND combo = CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWNLIST, x, y, width, 160,
                               parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
  SendMessageA(combo, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
  return combo;
}

void CreateCombos(HWND window) {
  const int devices = RecordDeviceCount();
  for (int row = 0; row < RecordingRowCount() && row < 8; ++row) {
    const int d = RowDevice(row), side = RowSide(row);
    HWND combo = MakeCombo(window, kModeComboId + row, g_labelWidth + 222, row * RecordingRowHeight, RecordingModeComboWidth);
    g_modeCombos[row] = combo;
    // A reference, so the corrections below also change the table that the recording reads, not
    // just the selection shown.
    int16_t& mode = InputModeTable[d][side];
    if (MonoInputs) {
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("On"));
      SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Off"));
      // A value left from the five-entry list, such as 3, has no place among On and Off and
      // becomes 0, On.
      if (mode > 1) mode = 0;
    } else {
      const char* names[] = {"Stereo", "Mono L+R", "Mono L", "Mono R", "Off"};
      // The position in the list is the stored mode, so the order of the names is fixed. "Off" is
      // offered only with more than one device, so that a single device can't be switched off.
      for (int i = 0; i < (devices > 1 ? 5 : 4); ++i)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(names[i]));
      if (mode == InputModeOff && devices <= 1) mode = 0;
      if (mode < 0 || mode > 4) mode = 0;
    }
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(mode), 0);
  }
  g_rewindCombo = MakeCombo(window, kRewindComboId, 216, BottomTop() + 4, RecordingRewindComboWidth);
  const char* rewinds[] = {"Off", "2 secs", "10 secs", "30 secs"};
  for (const char* r : rewinds) SendMessageA(g_rewindCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(r));
  // A first value; SyncCombos selects the real one after the ring has been allocated.
  SendMessageA(g_rewindCombo, CB_SETCURSEL, 0, 0);
}

void ReadModeCombos() {
  for (int row = 0; row < RecordingRowCount() && row < 8; ++row) {
    if (!g_modeCombos[row]) continue;
    const LRESULT sel = SendMessageA(g_modeCombos[row], CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 when nothing is selected; the table then keeps its value.
    if (sel >= 0) InputModeTable[RowDevice(row)][RowSide(row)] = static_cast<int16_t>(sel);
  }
}

void SyncCombos() {
  const bool enable = !IsRecordingNow() && !RecordingArmed.load();
  for (HWND combo : g_modeCombos)
    if (combo) EnableWindow(combo, enable);
  if (g_rewindCombo) {
    EnableWindow(g_rewindCombo, enable);
    int choice = 0;
    // The chosen time is found again from the ring's bar count. At 48000 frames a second and 96000
    // frames per bar, 2, 10 and 30 seconds give 1, 5 and 15 bars, so a ring of 5 selects "10
    // secs". When long bars give several times the same count, the last match is shown.
    for (int i = 1; i < RewindChoiceCount; ++i)
      if (RewindBufferCount && RewindCountForSeconds(RewindChoiceSeconds[i], GetRecordRate(), RecordFramesPerBar()) == RewindBufferCount)
        choice = i;
    if (!RewindBufferCount) choice = 0;
    SendMessageA(g_rewindCombo, CB_SETCURSEL, static_cast<WPARAM>(choice), 0);
  }
}

// ---- Actions -------------------------------------------------------------------------------------

void ChooseTakeFile(int device, int side) {
  // Any result but 1 leaves the slot's name and its fresh mark unchanged.
  if (RunFileDialog(FileDialogSoundFile, -2, Window(), 1) != 1) return;
  std::snprintf(TakeSlots[device].name[side], TakeNameSize, "%s", ChosenFilePath);
  TakeSlots[device].fresh[side] = 1;
  RefreshTakeNames(device);
}

void Perform(const RecordingControl& c) {
  // Leaves a number for the action under way, 7105 for Add for example; the window procedure sets
  // it back to 0 when the guarded call reports a failure.
  SetBreadcrumb(BreadcrumbUiThread, 7100 + c.kind);
  switch (c.kind) {
    case 0:
      ChooseTakeFile(c.device, c.side);
      break;
    case 1:
      // Takes over the modes as they are shown before the recording starts with them.
      ReadModeCombos();
      PressRecordButton();
      break;
    case 2:
      TakeSlots[c.device].fresh[c.side] = TakeSlots[c.device].fresh[c.side] ? 0 : 1;
      break;
    case 3:
      ToggleSongSync();
      break;
    case 4:
      ToggleAutoCue();
      break;
    case 5:
      AddTakeToSong(c.device, c.side);
      break;
    case 6:
      OpenDeviceVolumeControl(1, c.device);
      break;
    case 7:
      ToggleInputMonitor(c.device, c.side);
      break;
    case 8:
      AdvanceInputEffect(c.device, c.side);
      break;
    default:
      break;
  }
  // This runs on the window's thread, so it also enables or disables the combos after a take was
  // started or stopped.
  RepaintRecordingWindow();
}

// RunGuarded passes one pointer, so the message and its answer travel together in this struct.
struct RecordingCall {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result;
  bool handled;
};

void HandleRecordingMessage(RecordingCall* c) {
  // Messages count as answered unless a case takes this back; those go on to DefWindowProcA.
  c->handled = true;
  switch (c->message) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // Called for a minimised window too: without BeginPaint the area would stay invalid and
      // WM_PAINT would keep coming.
      HDC dc = BeginPaint(c->window, &ps);
      if (!IsIconic(c->window)) PaintRecordingWindow(dc, ps.rcPaint);
      EndPaint(c->window, &ps);
      return;
    }
    case WM_ERASEBKGND:
      c->result = 0;
      return;
    case kApplyTitleMessage:
      SetPaddedCaption(c->window, RecordingTitle);
      return;
    case WM_LBUTTONDOWN: {
      ClosePopupMenu();
      CloseToolTip();
      EndValueEdit();
      // With the capture the button-up message arrives even when the pointer has left the window,
      // so a press is always ended.
      SetCapture(c->window);
      // The coordinates are signed: with the capture held, 5 pixels left of the client area
      // arrives as 0xFFFB and must be read as -5.
      g_pressed = ControlAt(static_cast<short>(LOWORD(c->lParam)), static_cast<short>(HIWORD(c->lParam)));
      InvalidateRect(c->window, nullptr, FALSE);
      return;
    }
    case WM_LBUTTONUP: {
      if (GetCapture() == c->window) ReleaseCapture();
      const RecordingControl pressed = g_pressed;
      // Cleared before Perform, which may run a file dialog: paints during it must not show the
      // button still pressed.
      g_pressed = {-1, 0, 0};
      const RecordingControl here = ControlAt(static_cast<short>(LOWORD(c->lParam)), static_cast<short>(HIWORD(c->lParam)));
      // Releasing over another control, or beside them all, cancels the press.
      if (pressed.kind >= 0 && here.kind == pressed.kind && here.device == pressed.device && here.side == pressed.side)
        Perform(pressed);
      InvalidateRect(c->window, nullptr, FALSE);
      return;
    }
    case WM_MOUSEMOVE:
      CloseToolTip();
      return;
    case WM_COMMAND: {
      const int id = LOWORD(c->wParam), code = HIWORD(c->wParam);
      // Acts when the list closes rather than at every change of selection, because a choice frees
      // and allocates the ring.
      if (id == kRewindComboId && code == CBN_CLOSEUP) {
        const LRESULT sel = SendMessageA(g_rewindCombo, CB_GETCURSEL, 0, 0);
        if (sel >= 0 && sel < RewindChoiceCount) ChooseRewindSeconds(RewindChoiceSeconds[sel]);
        // Shows what was really allocated, which may differ from the choice.
        SyncCombos();
      } else if (id >= kModeComboId && id < kModeComboId + 8 && code == CBN_SELCHANGE) {
        ReadModeCombos();
        SetRecordingTitle(nullptr, false);
        InvalidateRect(c->window, nullptr, FALSE);
      }
      return;
    }
    case WM_KEYDOWN:
      if (c->wParam == VK_F1) {
        ShowHelpTopic(kHelpTopic, 0, false);
      } else if (c->wParam == VK_ESCAPE) {
        CloseRecordingWindow();
      } else {
        HandleShortcutKey(static_cast<int>(c->wParam), 0, c->window, 5, c->lParam, 0);
      }
      return;
    case WM_SYSCOMMAND: {
      // Windows uses the low four bits of the command itself, so they are masked off before
      // comparing.
      const WPARAM command = c->wParam & 0xFFF0;
      if (command == SC_CLOSE) {
        CloseRecordingWindow();
        return;
      }
      // While playing, the screen saver and the monitor's power saving are refused by answering 0
      // without the default handling.
      if ((command == SC_SCREENSAVE || command == SC_MONITORPOWER) && IsPlaying.load()) {
        c->result = 0;
        return;
      }
      c->handled = false;
      return;
    }
    case WM_MOVE: {
      RECT r;
      GetWindowRect(c->window, &r);
      // Kept as the outer window position, as OpenRecordingWindow hands it to CreateWindowExA next
      // time.
      RecordWindowPos.x = static_cast<int16_t>(r.left);
      RecordWindowPos.y = static_cast<int16_t>(r.top);
      return;
    }
    case WM_NCLBUTTONDOWN:
      CloseToolTip();
      EndValueEdit();
      StopPreview();
      // The default handling must still run, since it is what moves the window or starts its close
      // button.
      c->handled = false;
      return;
    case WM_NCRBUTTONUP:
      CloseRecordingWindow();
      return;
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
      SetTextColor(reinterpret_cast<HDC>(c->wParam), GetTextColour(kColourElement));
      SetBkColor(reinterpret_cast<HDC>(c->wParam), GetBackgroundColour(kColourElement));
      // A system brush, owned by Windows, so it is never deleted here.
      c->result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
      return;
    default:
      c->handled = false;
      return;
  }
}

bool ClassRegistered() {
  WNDCLASSA wc;
  // The class belongs to the module it was registered with, so it is looked up under both handles;
  // this lets the window be opened repeatedly with one registration.
  return GetClassInfoA(GetModuleHandleA(nullptr), "QXAR", &wc) != 0 ||
         (AppInstance && GetClassInfoA(static_cast<HINSTANCE>(AppInstance), "QXAR", &wc) != 0);
}

void RegisterRecordingClass() {
  if (ClassRegistered()) return;
  WNDCLASSA wc{};
  wc.lpfnWndProc = RecordingWndProc;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = "QXAR";
  RegisterClassA(&wc);
}

int MeasureLabels() {
  HDC dc = GetDC(nullptr);
  HGDIOBJ font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  int widest = kLabelMinimum;
  for (int d = 0; d < RecordDeviceCount(); ++d) {
    const int32_t index = AudioDevices.DeviceIn[d];
    if (index < 0 || index >= DeviceNameCount) continue;
    char label[DeviceNameSize + 8];
    std::snprintf(label, sizeof label, "%s%s", MonoInputs ? "L - " : "", AudioDevices.inputNames[index]);
    SIZE size{};
    GetTextExtentPoint32A(dc, label, static_cast<int>(std::strlen(label)), &size);
    // 8 pixels of margin, and 60 for the monitor box and effect button of an ASIO input: a
    // 100-pixel label gives 108 or 168. The column ends between 60 and 240, and a longer label is
    // painted with an ellipsis.
    const int width = size.cx + 8 + (IsAsioInput(d) ? 60 : 0);
    if (width > widest) widest = width;
  }
  SelectObject(dc, font);
  ReleaseDC(nullptr, dc);
  return widest > 240 ? 240 : widest;
}

// Tests read where the window's client area lies on the screen from the test folder's
// "layout.log".
void LogRecordingLayout(HWND window) {
  if (!TestFolder[0]) return;
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  RECT client;
  GetClientRect(window, &client);
  char path[300];
  std::snprintf(path, sizeof path, "%s\\layout.log", TestFolder);
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "recording %ld %ld %ld %ld %d\n", static_cast<long>(origin.x), static_cast<long>(origin.y),
                 static_cast<long>(client.right), static_cast<long>(client.bottom), RecordingRowCount());
    std::fclose(f);
  }
}

void DestroyRecordingWindow() {
  HWND window = Window();
  if (!window) return;
  // The focus is handed over first, while the window still exists, so that the keys go on to the
  // main window.
  if (GetFocus() == window && MainWindow) SetFocus(static_cast<HWND>(MainWindow));
  // The handles are cleared before DestroyWindow, so repaint requests during the destruction find
  // no window. The combos are child windows and are destroyed with it.
  RecordingWindowHandle = nullptr;
  RecordingWindowOpen = false;
  for (HWND& combo : g_modeCombos) combo = nullptr;
  g_rewindCombo = nullptr;
  DestroyWindow(window);
  DrawOptionBar(nullptr, 7);
}

}  // namespace

LRESULT CALLBACK RecordingWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  intptr_t early = 0;
  // False means the filter has dealt with the message; early is then the answer and the handler
  // isn't run.
  if (!PreFilterWindowMessage(window, message, wParam, lParam, &early)) return early;
  RecordingCall call{window, message, wParam, lParam, 0, false};
  if (RunGuarded("during audio recording message handler", 'R',
                 [](void* p) { HandleRecordingMessage(static_cast<RecordingCall*>(p)); }, &call)) {
    SetBreadcrumb(BreadcrumbUiThread, 0);
    return 0;
  }
  const LRESULT result = call.handled ? call.result : DefWindowProcA(window, message, wParam, lParam);
  return PostFilterWindowMessage(window, message, wParam, lParam, result);
}

void OpenRecordingWindow() {
  // Opening it a second time closes it, so one command can serve as a toggle.
  if (Window()) {
    CloseRecordingWindow();
    return;
  }
  RegisterRecordingClass();
  // The two options exclude each other here; if both were left on, AutoCue stays.
  if (SongSyncOption.load() && AutoCueOption) SongSyncOption = 0;
  g_labelWidth = MeasureLabels();
  const DWORD style = WS_CAPTION | WS_SYSMENU | WS_POPUP | WS_CLIPCHILDREN;
  const DWORD exStyle = WS_EX_TOOLWINDOW;
  // The layout gives the client size; this adds the caption and borders that CreateWindowExA
  // expects in its size.
  RECT r{0, 0, RecordingClientWidth(g_labelWidth), RecordingClientHeight()};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  const int width = r.right - r.left, height = r.bottom - r.top;
  int x = RecordWindowPos.x, y = RecordWindowPos.y;
  // The pair -1, -1 stands for no stored position and centres the window in the work area, without
  // the taskbar.
  if (x == -1 && y == -1) {
    RECT desktop;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
    x = desktop.left + (desktop.right - desktop.left - width) / 2;
    y = desktop.top + (desktop.bottom - desktop.top - height) / 2;
  }
  ClampWindowToScreen(&x, &y, width, height, 1);
  SetUiPriorityForPlayback(1);
  YieldToAudioEngine();
  HWND window = CreateWindowExA(exStyle, "QXAR", "", style, x, y, width, height, static_cast<HWND>(MainWindow),
                                nullptr, GetModuleHandleA(nullptr), nullptr);
  YieldToAudioEngine();
  // Set back before the null test, so a failed creation doesn't leave the priority changed.
  SetUiPriorityForPlayback(0);
  if (!window) return;
  // Stored before the title is set below, because ShowRecordingTitle does nothing while the handle
  // is null.
  RecordingWindowHandle = window;
  RecordingWindowOpen = true;
  for (auto& meter : InputMeterValues) meter[0] = meter[1] = 0;
  RecordingWindowClosing = false;
  RefreshTakeNames(AllTakeDevices);
  SetRecordingTitle(nullptr, false);
  // Comes before the inputs start, because it corrects modes in the table that no longer fit the
  // device count or MonoInputs.
  CreateCombos(window);

  StopPreview();
  ShowBusyCursor();
  const bool wasPlaying = IsPlaying.load() != 0;
  if (wasPlaying) StopPlay(1);
  // Stops at the first step that fails; the branch below then releases the ring and the ASIO
  // inputs whichever step it was, before the window is shown.
  const bool ok = AllocateRewindBuffers() && StartAsioRecording() && StartMonitoring();
  if (!ok) {
    FreeRewindBuffers();
    StopAsioRecording();
    DestroyRecordingWindow();
    ShowArrowCursor();
    return;
  }
  // Needs the ring just allocated, since the Rewind choice is worked out from its bar count.
  SyncCombos();
  // Shown without taking the activation, so the keyboard stays with the window that had it.
  ShowWindow(window, SW_SHOWNOACTIVATE);
  UpdateWindow(window);
  LogRecordingLayout(window);
  ShowArrowCursor();
  if (wasPlaying) StartPlay(0);
}

void CloseRecordingWindow() {
  if (!Window()) return;
  StopPreview();
  RecordingWindowClosing = true;
  FreeRewindBuffers();
  EndMonitoring();
  // Read once for the choice below; the later test asks again, because StopPlay may have run in
  // between.
  const bool playing = IsPlaying.load() != 0;
  bool restart = false;
  if (SongSyncOption.load() && playing) {
    StopPlay(1);  // ends the recording
    restart = true;
  } else if (IsRecordingNow()) {
    // A take that isn't tied to Song Sync playback is ended here: inputs stopped first, then the
    // recording, then the inputs closed.
    StopRecordInputs();
    StopRecording();
    CloseRecordInputs();
    if (playing) {
      StopPlay(1);
      restart = true;
    }
  }
  // The drivers that ran for input stop; a song that plays through them starts again on its own.
  if (AsioInputRunning && IsPlaying.load()) {
    StopPlay(1);
    restart = true;
  }
  StopAsioRecording();
  // The song starts again after the ASIO inputs have stopped, and once, however many of the
  // branches above stopped it.
  if (restart) StartPlay(0);
  DestroyRecordingWindow();
  RecordingWindowClosing = false;
}

// ---- What the recording asks of the window --------------------------------------------------------

void ShowRecordingTitle() {
  HWND window = Window();
  if (!window) return;
  // Setting the caption from another thread would send a message and wait for the interface;
  // posting returns at once.
  if (OnWindowThread(window)) SetPaddedCaption(window, RecordingTitle);
  else PostMessageA(window, kApplyTitleMessage, 0, 0);
}

void RepaintDiskUsage() {
  if (HWND window = Window()) {
    const RECT bar = DiskBarRect();
    InvalidateRect(window, &bar, FALSE);
  }
}

void PaintInputMeter(int device) {
  HWND window = Window();
  if (!window) return;
  for (int row = 0; row < RecordingRowCount(); ++row) {
    if (RowDevice(row) != device) continue;
    RECT both = MeterRect(row, 0);
    // One area from the top of the first bar to the bottom of the second, including the gap
    // between them.
    both.bottom = MeterRect(row, 1).bottom;
    InvalidateRect(window, &both, FALSE);
  }
}

void RepaintRecordingTakes() {
  if (HWND window = Window()) InvalidateRect(window, nullptr, FALSE);
}

void RepaintRecordingWindow() {
  HWND window = Window();
  if (!window) return;
  // SyncCombos sends messages to the combos, which would make a worker thread wait; from there the
  // window is just invalidated.
  if (OnWindowThread(window)) SyncCombos();
  InvalidateRect(window, nullptr, FALSE);
}

void RepaintRewindLabel() {
  if (HWND window = Window()) {
    const RECT r = RewindLabelRect();
    InvalidateRect(window, &r, FALSE);
  }
}

int64_t FreeKilobytesAt(const char* path) {
  char root[4] = {0, 0, 0, 0};
  // The drive is the first three characters, "C:\\" for example; a shorter path is copied whole
  // and the zeroed array ends it. An empty path passes null, which asks about the current
  // directory's drive.
  std::memcpy(root, path, std::strlen(path) >= 3 ? 3 : std::strlen(path));
  ULARGE_INTEGER available{};
  if (!GetDiskFreeSpaceExA(root[0] ? root : nullptr, &available, nullptr, nullptr)) return 0;
  return static_cast<int64_t>(available.QuadPart / 1024);
}

// Gives the middle of the rectangle that ControlAt tests. The row is ignored for the bottom
// controls, and an unknown kind gives 0, 0.
RecordingControlPoint RecordingControlCentre(int kind, int row) {
  RECT r{0, 0, 0, 0};
  switch (kind) {
    case 0: r = TakeNameRect(row); break;
    case 1: r = RecordButtonRect(); break;
    case 2: r = FreshBoxRect(row); break;
    case 3: r = SongSyncRect(); break;
    case 4: r = AutoCueRect(); break;
    case 5: r = AddButtonRect(row); break;
    case 6: r = VolumeButtonRect(row); break;
    case 7: r = MonitorBoxRect(row); break;
    case 8: r = EffectButtonRect(row); break;
    default: break;
  }
  return RecordingControlPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

void* RecordingRewindCombo() { return g_rewindCombo; }
void* RecordingModeCombo(int row) { return row >= 0 && row < 8 ? g_modeCombos[row] : nullptr; }

void PaintRecordingWindowInto(HDC dc) {
  // Covers the whole client area, with the label width of the last opening, or the minimum of 60
  // before the first one.
  RECT all{0, 0, RecordingClientWidth(g_labelWidth), RecordingClientHeight()};
  PaintRecordingWindow(dc, all);
}

RECT RecordingMeterRect(int row, int side) { return MeterRect(row, side); }
