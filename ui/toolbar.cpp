/*
 * Paints the main window's top band and turns x positions in it into highlights, commands and
 * tips. Hover, click and tip share one hit test, and commands leave through the hooks in
 * ToolbarCalls, which are tested for null before use. Most positions are a fixed offset plus a
 * multiple of ToolbarSpread, so hit ranges, hover rectangles and icons have to be changed
 * together. The time display and the meters remember what they last drew and skip unchanged values
 * unless forced; DisplayStateHold guards that memory between threads.
 */
#include "ui/toolbar.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "base/app_state.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "song/open_songs.h"
#include "song/undo_history.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "sequencer/note_recording.h"
#include "songview/arrangement_layout.h"
#include "songview/main_surface.h"
#include "ui/appearance.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/meters.h"
#include "ui/palette.h"
#include "ui/scheme_bitmaps.h"

int16_t ToolbarHighlight = -1;
ToolbarHooks ToolbarCalls;
char LastTimeText[17] = "";
int16_t MetronomeOn = 0;
int16_t PressedTransport = 0;

namespace {

constexpr int kToolbarElement = 14;

int Top() { return ToolbarHeight; }
int S() { return ToolbarSpread; }

bool WriteProtected() { return SongSettings.WriteProtect != 0; }
bool CopyGreyed() { return ToolbarCalls.copyToWavGreyed && ToolbarCalls.copyToWavGreyed(); }

// Left edges of the 20-pixel hover squares. They sit just left of the icons drawn by
// DrawToolbarFileButtons: at spacing 0 save's square starts at 42 and its icon at 44.
int HoverLeft(int b, int s) {
  switch (b) {
    case ToolbarNew: return 2;
    case ToolbarOpen: return s + 22;
    case ToolbarSave: return 2 * s + 42;
    case ToolbarCopyToWav: return 3 * s + 62;
    case ToolbarClose: return 4 * s + 82;
    case ToolbarUndo: return 9 * s + UndoGroupX - 20;
    case ToolbarRedo: return UndoGroupX + 10 * s + 1;
    default: return 0;
  }
}

// A text cut at its first tab, its first "&" taken out.
void CleanTip(char* text) {
  // The tab goes first, so an "&" in the part after it is never the one found.
  if (char* tab = std::strchr(text, '\t')) *tab = 0;
  // Moving strlen(amp) bytes from amp + 1 takes the terminating zero along: for "&Save" that is 5
  // bytes, "Save" and its zero.
  if (char* amp = std::strchr(text, '&')) std::memmove(amp, amp + 1, std::strlen(amp));
}

}  // namespace

// The tests run from left to right, so each needs only its right bound. At spacing 0, x = 50 is
// past open's 44 and within save's 64, while x = 150 falls in the gap before 208 and gives -1.
// Only x is looked at, not the height.
int ToolbarButtonAt(int x, int s) {
  if (x < 0) return -1;
  if (x <= 24) return ToolbarNew;
  if (x <= s + 44) return ToolbarOpen;
  if (x <= 2 * s + 64) return ToolbarSave;
  if (x <= 3 * s + 84) return ToolbarCopyToWav;
  if (x <= 4 * s + 104) return ToolbarClose;
  // Between the file group and the undo group lies nothing.
  if (x < 9 * s + UndoGroupX - 20) return -1;
  if (x <= UndoGroupX + 9 * s + 2) return ToolbarUndo;
  if (x <= UndoGroupX + 10 * s + 23) return ToolbarRedo;
  return -1;
}

UiRect ToolbarHoverRect(int b, int s) {
  const int l = HoverLeft(b, s);
  return UiRect{l, Top() + 7, l + 20, Top() + 27};
}

bool ToolbarButtonEnabled(int b) {
  switch (b) {
    case ToolbarSave: return !WriteProtected();
    case ToolbarCopyToWav: return !CopyGreyed();
    case ToolbarUndo: return UndoStepExists();
    case ToolbarRedo: return RedoStepExists();
    default: return b >= 0 && b <= 6;
  }
}

// Mode 0 lights button b; other modes draw its plain frame again and forget the highlight. The
// call it makes to itself uses mode -1, so it goes no deeper than one level.
void HighlightToolbarButton(DrawSurface& s, int b, int mode) {
  if (mode == 0) {
    if (b == ToolbarHighlight) return;
    // The old highlight goes before the new button is tested, so moving onto a disabled button
    // leaves nothing lit.
    if (ToolbarHighlight >= 0) HighlightToolbarButton(s, ToolbarHighlight, -1);
    if (!ToolbarButtonEnabled(b)) return;
    DrawButtonEdge(s, ToolbarHoverRect(b, S()), 0);
    ToolbarHighlight = static_cast<int16_t>(b);
  } else if (b >= 0) {
    const UiRect r = ToolbarHoverRect(b, S());
    DrawElementFrame(s, r.left, r.top, r.right, r.bottom, kToolbarElement);
    ToolbarHighlight = -1;
  }
}

void HoverToolbar(DrawSurface& s, int x) {
  const int b = ToolbarButtonAt(x, S());
  if (b < 0) ClearToolbarHighlight(s);
  else HighlightToolbarButton(s, b, 0);
}

void ClearToolbarHighlight(DrawSurface& s) {
  if (ToolbarHighlight >= 0) HighlightToolbarButton(s, ToolbarHighlight, -1);
}

void ClickToolbar(DrawSurface& s, int x) {
  const int b = ToolbarButtonAt(x, S());
  if (b < 0) return;
  // The highlight is taken away before the command runs, while the surface still shows the button
  // as it was drawn.
  if (ToolbarHighlight == b) HighlightToolbarButton(s, b, -1);
  auto key = [](int k) {
    if (ToolbarCalls.shortcut) ToolbarCalls.shortcut(k);
  };
  switch (b) {
    case ToolbarNew: key('N'); break;
    case ToolbarOpen: key('O'); break;
    case ToolbarSave:
      if (!WriteProtected() && ToolbarCalls.saveSong) ToolbarCalls.saveSong();
      break;
    case ToolbarCopyToWav: key('W'); break;
    case ToolbarClose:
      if (ToolbarCalls.menuCommand)
        ToolbarCalls.menuCommand(!SongWindowsMode ? 40001 : OpenSongCount < 2 ? 41328 : 41327);
      break;
    case ToolbarUndo: key('Z'); break;
    case ToolbarRedo:
      if (RedoStepExists()) key('A');
      else if (ToolbarCalls.resetTipKind) ToolbarCalls.resetTipKind();
      break;
    default: break;
  }
}

void GetToolbarTip(int x, char* out, int size) {
  // Emptied first, so the gap between the groups, a write-protected save or a missing undo step
  // all give an empty tip. The buffer must hold at least one character.
  out[0] = 0;
  char step[80] = "";
  switch (ToolbarButtonAt(x, S())) {
    case ToolbarNew: std::snprintf(out, size, "Start a new Song"); break;
    case ToolbarOpen: std::snprintf(out, size, "Open an existing Song"); break;
    case ToolbarSave:
      if (!WriteProtected()) std::snprintf(out, size, "Save current Song");
      break;
    case ToolbarCopyToWav:
      if (ToolbarCalls.copyToWavText) ToolbarCalls.copyToWavText(out, size);
      break;
    case ToolbarClose: std::snprintf(out, size, "Close Song"); break;
    case ToolbarUndo:
      if (UndoStepExists()) {
        DescribeUndoStep(step, 0);
        std::snprintf(out, size, "Undo %s", step);
      }
      break;
    case ToolbarRedo:
      if (RedoStepExists()) {
        DescribeUndoStep(step, 1);
        std::snprintf(out, size, "Redo %s", step);
      }
      break;
    default: break;
  }
  // Menu text from the hook can carry a mnemonic and a shortcut: "Copy to &WAV\tCtrl+W" becomes
  // "Copy to WAV".
  CleanTip(out);
}

void DrawToolbarFileButtons(DrawSurface& s) {
  const int t = Top(), sp = S();
  DrawBitmapAt(s, ImageOf(183), 4, t + 11, kToolbarElement);
  DrawBitmapAt(s, ImageOf(118), sp + 24, t + 12, kToolbarElement);
  DrawBitmapAt(s, ImageOf(WriteProtected() ? 137 : 180), 2 * sp + 44, t + 12, kToolbarElement);
  DrawBitmapAt(s, ImageOf(CopyGreyed() ? 185 : 122), 3 * sp + 64, t + 10, kToolbarElement);
  DrawBitmapAt(s, ImageOf(206), 4 * sp + 87, t + 13, kToolbarElement);
  // The 210 here and the 231 for redo are UndoGroupX - 18 and UndoGroupX + 3 written out, so they
  // must follow if UndoGroupX changes.
  if (UndoStepExists()) DrawBitmapAt(s, ImageOf(163), 9 * sp + 210, t + 10, kToolbarElement);
  else DrawBitmapAt(s, ImageOf(162), 9 * sp + 210, t + 9, kToolbarElement);
  if (RedoStepExists()) DrawBitmapAt(s, ImageOf(241), 10 * sp + 231, t + 10, kToolbarElement);
  else DrawBitmapAt(s, ImageOf(240), 10 * sp + 231, t + 9, kToolbarElement);
}

void RefreshToolbar() {
  MainSurface s;
  if (s) DrawToolbarFileButtons(*s);
}

namespace {

// One transport button: its named bitmap centred in a 24 x 22 cell, or a bitmap button.
void TransportButton(DrawSurface& s, int x, const SchemeBitmap& named, int resource, int pressed,
                     int rightEdge) {
  const int t = Top();
  // The caller has already picked the bitmap for the pressed state, so pressed matters only to the
  // fallback below. A bitmap 16 wide starts (24 - 16) / 2 = 4 pixels into the cell.
  if (named.handle) {
    DrawBitmapAt(s, named, x + (24 - named.width) / 2, t + 6 + (22 - named.height) / 2, kToolbarElement);
    return;
  }
  // BevelRightEdge is shared state, so it is changed for this one button and then put back.
  const int32_t edge = BevelRightEdge;
  BevelRightEdge = rightEdge;
  DrawBitmapButton(s, x, t + 6, x + 22, t + 27, pressed, ImageOf(resource), kToolbarElement);
  BevelRightEdge = edge;
}

}  // namespace

void DrawPlayButton(DrawSurface& s, int pressed) {
  // An audition does not count as playing: with AuditionState set, the named bitmap stays the
  // released one even while pressed.
  const bool active = (IsPlaying || NoteRecordingActive) && AuditionState == 0;
  const SchemeBitmap& named = active && ControlBitmaps[CbPlayActive].handle ? ControlBitmaps[CbPlayActive]
                              : pressed && AuditionState == 0 ? ControlBitmaps[CbPlayDown]
                                                              : ControlBitmaps[CbPlayUp];
  // Without a named bitmap, the drawn button also looks pressed for as long as playing or
  // recording is active.
  TransportButton(s, 14 * S() + 324, named, 120, pressed || active, 0);
}

void DrawStopButton(DrawSurface& s, int pressed) {
  TransportButton(s, 14 * S() + 348, ControlBitmaps[pressed ? CbStopDown : CbStopUp], 128, pressed, 0);
}

void DrawRewindButton(DrawSurface& s, int pressed) {
  TransportButton(s, 14 * S() + 372, ControlBitmaps[pressed ? CbRewindDown : CbRewindUp], 127, pressed, 0);
}

void DrawForwardButton(DrawSurface& s, int pressed) {
  // The last button of the row, and the only one that passes 1 for the right edge.
  TransportButton(s, 14 * S() + 396, ControlBitmaps[pressed ? CbForwardDown : CbForwardUp], 125, pressed, 1);
}

void DrawLoopButton(DrawSurface& s) {
  const SchemeBitmap& b = ControlBitmaps[LoopButtonState ? CbLoopOn : CbLoopOff];
  // Centres the bitmap in an 18 x 10 cell, so schemes may bring smaller loop bitmaps.
  DrawBitmapAt(s, b, 12 * S() + (18 - b.width) / 2 + 253, Top() + (10 - b.height) / 2 + 12, kToolbarElement);
}

void DrawMetronomeButton(DrawSurface& s) {
  const int x = 15 * S() + 425, y = Top() + 10;
  const SchemeBitmap& b = ControlBitmaps[MetronomeOn ? CbMetronomeOn : CbMetronomeOff];
  if (b.handle) DrawBitmapAt(s, b, x + (14 - b.width) / 2, y + (12 - b.height) / 2, kToolbarElement);
  else DrawCheckBox(s, x, y, MetronomeOn ? 1 : 0, kToolbarElement);
}

namespace {

// Draws a letter button of element 11, placed from HeaderTop instead of the toolbar height.
// Pressed it gets a white outline over the highlight fill, released an outline in the text colour
// over the element's own background.
void ModeToggle(DrawSurface& s, int left, int right, const char* letter, bool pressed) {
  const int T = HeaderTop;
  ColourValue text;
  if (pressed) {
    s.Rectangle(UiRect{left, T + 20, right, T + 35}, Rgb(255, 255, 255), ElementBrushColour(11, ElementBrush::Highlight));
    text = GetHighlightTextColour(11);
  } else {
    s.Rectangle(UiRect{left, T + 20, right, T + 35}, GetTextColour(11), NoColour);
    // The fill starts one pixel inside the left and top edges so that it does not cover the
    // outline just drawn.
    FillElementArea(s, left + 1, T + 21, right, T + 35, 11, 1, 0);
    const ColourValue bt = GetButtonTextColour(11);
    // A scheme can leave the button text colour at its default marker, which is not a colour to
    // draw with; the element's text colour then stands in.
    text = bt == static_cast<ColourValue>(UseDefaultColour) ? GetTextColour(11) : bt;
  }
  s.Text(letter, UiRect{left + 1, T + 22, right, T + 34}, TextCentre | TextSingleLine, UiFont::Small, text);
}

}  // namespace

void DrawSoloModeButton(DrawSurface& s) { ModeToggle(s, 5, 24, "S", SoloSelectedMode != 0); }
void DrawMuteModeButton(DrawSurface& s) { ModeToggle(s, 27, 46, "M", MuteSelectedMode != 0); }

void DrawTransportGroup(DrawSurface& s) {
  DrawPlayButton(s, PressedTransport == 1);
  DrawStopButton(s, PressedTransport == 2);
  DrawRewindButton(s, PressedTransport == 3);
  DrawForwardButton(s, PressedTransport == 4);
}

void DrawToolbar(DrawSurface& s) {
  DrawTransportGroup(s);
  DrawLoopButton(s);
  DrawMetronomeButton(s);
  DrawSoloModeButton(s);
  DrawMuteModeButton(s);
  DrawTimeDisplay(s, 1);
  DrawToolbarFileButtons(s);
}

void TimeDisplayText(char* out, int size) {
  if (PlayPositionMode == 1) {
    // The minutes start again each hour: 3725 seconds leave 125 and show as "02:05".
    const int seconds = PositionSeconds % 3600;
    std::snprintf(out, size, "%02d:%02d", seconds / 60, seconds % 60);
  } else {
    // The bar is counted from zero inside and from one on screen, while the beat is shown as
    // stored: bar 4, beat 2 gives "5:2".
    std::snprintf(out, size, "%d:%d", CurrentBar + 1, CurrentBeat);
  }
}

namespace {
// Number of time display paintings in progress; only mode 1 paints while another one runs.
std::atomic<int> g_time_drawing{0};
// The thread that holds the display state (0 none), how deep, and whether the interface drew past
// a holder that kept it too long.
std::atomic<uint32_t> g_display_holder{0};
int g_display_depth = 0;  // the holder's alone
std::atomic<bool> g_display_holder_stuck{false};

// Claims the state only if nobody holds it. Clearing the stuck flag on success lets the interface
// thread wait again the next time it finds the state taken.
bool TakeDisplayState(uint32_t me) {
  uint32_t none = 0;
  if (!g_display_holder.compare_exchange_strong(none, me)) return false;
  g_display_depth = 1;
  g_display_holder_stuck.store(false);
  return true;
}
}  // namespace

// Takes the display state for the current thread, counting nested holds. A thread other than the
// interface's gives up at once and must skip its drawing; the interface thread waits in
// one-millisecond sleeps and at the limit goes on without owning the state.
DisplayStateHold::DisplayStateHold() {
  const uint32_t me = CurrentThreadId();
  if (g_display_holder.load() == me) {
    ++g_display_depth;
    held_ = owner_ = true;
    return;
  }
  if (TakeDisplayState(me)) {
    held_ = owner_ = true;
    return;
  }
  if (!OnUiThread()) return;
  for (int waits = 0; !g_display_holder_stuck.load() && waits < DisplayHoldWaitLimit; ++waits) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (TakeDisplayState(me)) {
      held_ = owner_ = true;
      return;
    }
  }
  // Later holds on the interface thread skip the wait while this flag is set, so one long holder
  // costs a single full wait. held_ is set without owner_, which keeps the destructor from
  // releasing another thread's claim.
  g_display_holder_stuck.store(true);
  held_ = true;
}

DisplayStateHold::~DisplayStateHold() {
  // The depth is touched only by an owner, and the state becomes free when the outermost hold
  // ends.
  if (owner_ && --g_display_depth == 0) g_display_holder.store(0);
}

void DrawTimeDisplay(DrawSurface& s, int mode) {
  DisplayStateHold hold;
  // Leaving here keeps LastTimeText unchanged, so a later call still sees the difference and
  // paints it.
  if (!hold) return;
  char text[17];
  TimeDisplayText(text, sizeof text);
  if (mode != 1) {
    if (std::strcmp(text, LastTimeText) == 0 || g_time_drawing.load() != 0) return;
    if (mode == 2 && LayoutBusy) return;
  }
  // The load above is only an early way out; this add is the deciding test, since another painting
  // may begin between the two. The hold does not rule that out, because it admits nested calls and
  // an interface thread that stopped waiting. Backing off takes the count down again.
  if (g_time_drawing.fetch_add(1) != 0 && mode != 1) {
    g_time_drawing.fetch_sub(1);
    return;
  }
  const int sp = S(), t = Top();
  // With a spacing above 1 the box grows one pixel on each side: spacing 2 gives 305 to 346
  // instead of 306 to 345.
  const int wider = sp > 1 ? 1 : 0;
  const UiRect box{13 * sp + 280 - wider, t + 9, 13 * sp + 319 + wider, t + 25};
  s.Rectangle(box, GetTextColour(kToolbarElement), ElementBrushColour(kToolbarElement, ElementBrush::Edit));
  s.Text(text, UiRect{box.left, box.top + 1, box.right, box.bottom + 1}, TextCentre | TextVCentre | TextSingleLine,
         UiFont::Normal, GetTextColour(kToolbarElement));
  // Remembered for the comparison of modes 0 and 2, after the text has been painted.
  std::snprintf(LastTimeText, sizeof LastTimeText, "%s", text);
  g_time_drawing.fetch_sub(1);
}

namespace {

// Widths last drawn for each output device, at most four.
int16_t g_left[4] = {1, 1, 1, 1}, g_right[4] = {1, 1, 1, 1};
// -1 matches no lamp state, as those run from 0 to 3, so the first painting draws the lamp.
int g_lamp = -1;
int g_main_level = -1;

// The main meters pre-composed over the main window, else the plain control bitmaps.
const SchemeBitmap& MainMeter(bool on) {
  const SchemeBitmap& composed = ComposedMeter(kToolbarElement, on ? MainMeterOnImage : MainMeterOffImage);
  return composed.handle ? composed : ControlBitmaps[on ? CbMainMeterOn : CbMainMeterOff];
}
// The unlit bitmap sets the size for both states, so lit and unlit pictures should match in size.
int MeterWidth() { return MainMeter(false).width; }
int MeterHeight() { return MainMeter(false).height; }

// The lit part of one bar from its old width to its new one.
void MeterBar(DrawSurface& s, int x, int y, int16_t& last, int width, int force) {
  const SchemeBitmap& off = MainMeter(false);
  const SchemeBitmap& on = MainMeter(true);
  // A width beyond the bitmap is cut to it, and the cut value is what gets remembered.
  const int h = MeterHeight(), w = std::clamp(width, 0, static_cast<int>(off.width));
  if (force) {
    if (off.handle) s.CopyBitmap(off.handle, 0, 0, off.width, h, x, y);
    if (on.handle && w > 0) s.CopyBitmap(on.handle, 0, 0, w, h, x, y);
  } else if (w > last) {
    // Copies only the columns that changed, from the same place in the bitmap, so the picture
    // lines up: going from 20 to 35 copies 15 lit columns starting at 20. Shrinking does the same
    // with the unlit bitmap.
    if (on.handle) s.CopyBitmap(on.handle, last, 0, w - last, h, x + last, y);
  } else if (w < last) {
    if (off.handle) s.CopyBitmap(off.handle, w, 0, last - w, h, x + w, y);
  }
  last = static_cast<int16_t>(w);
}

}  // namespace

void ResetLevelMeterState() {
  DisplayStateHold hold;
  for (int i = 0; i < 4; ++i) g_left[i] = g_right[i] = 1;
  g_lamp = -1;
  g_main_level = -1;
}

// Repaints the bars, device numbers and lamp that differ from the last painting, or everything
// when forced. A reset also writes zeros into the caller's arrays, so both need four entries
// whatever the device count.
void PaintLevelMeters(DrawSurface& s, int16_t* left, int16_t* right, int reset, int force,
                      int lampOn, int lampRed) {
  DisplayStateHold hold;
  if (!hold) return;
  // No device counts as one, and the upper limit matches the size of the remembered arrays.
  const int devices = std::clamp<int>(OutputDeviceCount, 1, 4);
  if (reset) {
    for (int i = 0; i < 4; ++i) {
      g_left[i] = g_right[i] = 1;
      left[i] = right[i] = 0;
    }
    lampOn = 1;
    lampRed = 0;
    force = 1;
  }
  // While nothing plays or records, the lamp is shown on and green whatever the caller passed.
  if (!IsPlaying && !NoteRecordingActive) {
    lampOn = 1;
    lampRed = 0;
  }
  // Bit 0 is on and bit 1 is red, so a lit red lamp is 3; one number is enough to notice a change.
  const int lamp = (lampOn ? 1 : 0) | (lampRed ? 2 : 0);
  if (!force) {
    bool same = lamp == g_lamp;
    for (int m = 0; m < devices; ++m) same = same && left[m] == g_left[m] && right[m] == g_right[m];
    if (same) return;
  }
  const int sp = S(), t = Top(), mw = MeterWidth(), mh = MeterHeight();
  // With several devices the meters start 12 pixels further right, leaving room for the number
  // boxes at 518. Each further meter is its width plus 24 along, which holds the gap and the next
  // box.
  const int x0 = devices == 1 ? 19 * sp + 522 : 19 * sp + 534;
  for (int m = 0; m < devices; ++m) {
    const int x = x0 + m * (mw + 24);
    const int y = t - mh / 2 + 11;
    if (force || left[m] != g_left[m]) MeterBar(s, x, y, g_left[m], left[m], force);
    if (force || right[m] != g_right[m]) MeterBar(s, x, y + 10, g_right[m], right[m], force);
    // The numbers do not depend on the levels, so they are drawn only in a forced painting.
    if (force && devices > 1) {
      const int bx = m * (mw + 24) + 19 * sp + 518, by = t + 11;
      s.Rectangle(UiRect{bx, by, bx + 12, by + 12}, Rgb(0, 0, 0), SystemColour(SysColourGreyText));
      char number[12];
      std::snprintf(number, sizeof number, "%d", m + 1);
      s.Text(number, UiRect{bx, by, bx + 12, by + 12}, TextCentre | TextVCentre | TextSingleLine, UiFont::Small,
             Rgb(192, 255, 255));
    }
  }
  if (force || lamp != g_lamp) {
    const ColourValue fill = !lampOn  ? ElementBrushColour(kToolbarElement, ElementBrush::Highlight)
                             : lampRed ? StatusObjectColour(StatusObject::RedBrush, StatusObjectsDepth)
                                       : StatusObjectColour(StatusObject::GreenBrush, StatusObjectsDepth);
    s.Rectangle(UiRect{17 * sp + 446, t + 20, 17 * sp + 451, t + 25}, Rgb(0, 0, 0), fill);
  }
  g_lamp = lamp;
}

// Lays down the whole unlit gauge and then the lit part over it, so a falling level needs no
// separate erasing.
void DrawMainMeter(DrawSurface& s, int level, int force) {
  DisplayStateHold hold;
  if (!hold) return;
  if (level == g_main_level && !force) return;
  const SchemeBitmap& off = ImageOf(116);
  const SchemeBitmap& on = ImageOf(117);
  const int x = 17 * S() + 452, y = Top() + 20;
  if (off.handle) s.CopyBitmap(off.handle, 0, 0, off.width, off.height, x, y);
  // Scales 0 to 100 onto 58 pixels, rounding down: level 50 lights 29, and level 1 lights none.
  const int lit = std::clamp(level, 0, 100) * 58 / 100;
  if (on.handle && lit > 0) s.CopyBitmap(on.handle, 0, 0, lit, on.height, x, y);
  g_main_level = level;
}
