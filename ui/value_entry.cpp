/*
 * Runs the program's single in-place value edit, held in the global ValueEdit record.
 * BeginValueEdit loads limits, cell and text and opens the keypad, ValueEditKey changes the text
 * and caret, and EndValueEdit hands the text to CheckAndCommitValue and clears the record. Most
 * changes end in RedrawEditCell, which paints from the record, so the record has to be consistent
 * before each redraw. A grid cell's bar must be set before BeginValueEdit, as
 * OpenGridCellValueEdit does.
 */
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "app/note_preview.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "mixer/mixer_windows.h"
#include "samples/effect_curves.h"
#include "songview/arrangement_layout.h"
#include "songview/button_commands.h"
#include "songview/hit_test.h"
#include "songview/song_view.h"
#include "ui/keypad.h"
#include "ui/value_edit.h"

ValueEditState ValueEdit;
std::atomic<int16_t> ValueEditOpen{0};
int16_t SecondPressOnEditedCell = 0;

namespace {

// Counts the terminating zero, so the text holds at most 19 characters.
constexpr int kTextSize = sizeof ValueEdit.text;

struct KindLimits {
  int kind, maxChars, sign, point, help;
};

// The limits of a kind; false for kinds that keep those of the previous edit.
bool LimitsOf(int kind, int track, KindLimits* out) {
  const int m = MixColumnMode;
  const bool valid = TrackTable && track >= 0 && track < SongHead.TrackCount;
  const int trackKind = valid ? Track(track).Kind : -1;
  const int code = valid ? Track(track).SubKind : 255;
  switch (kind) {
    case 0: *out = {0, 3, 0, 0, 10}; return true;
    case 2: *out = {2, 3, 0, 0, 39}; return true;
    // What kinds 3 and 4 edit depends on the mix column mode. Modes that allow a sign also get a
    // fourth character for it, so "-100" fits.
    case 3: {
      // Mode 1 keeps the help topic of the edit before.
      const int help = m == 0 ? 47 : m == 2 ? 49 : m == 3 ? 51 : ValueEdit.helpTopic;
      *out = {3, (m == 0 || m == 2) ? 4 : 3, (m == 0 || m == 2) ? 1 : 0, 0, help};
      return true;
    }
    case 4: {
      const int help = m == 0 ? 45 : m == 1 ? 48 : m == 2 ? 49 : m == 3 ? 50 : ValueEdit.helpTopic;
      *out = {4, (m == 1 || m == 2) ? 4 : 3, (m == 1 || m == 2) ? 1 : 0, 0, help};
      return true;
    }
    case 6: *out = {6, 5, 0, 1, 30}; return true;
    case 7: *out = {7, 6, 0, 1, 24}; return true;
    case 14: *out = {14, 6, 0, 1, 31}; return true;
    // The sign is refused only for two codes on kind 3 tracks, and the decimal point is accepted
    // only on kind 0 tracks.
    case 23:
      *out = {23, 5, !(trackKind == 3 && (code == 8 || code == 127)), trackKind == 0, 33};
      return true;
    case 39: {
      // Track kinds 0 to 2 get a sign and the fourth character; code 21 on a kind 3 track gets the
      // fourth character without a sign.
      const bool note = trackKind >= 0 && trackKind <= 2;
      *out = {39, note || (trackKind == 3 && code == 21) ? 4 : 3, note, 0, 34};
      return true;
    }
    case 71: *out = {71, 8, 0, 1, 191}; return true;
    case 75: *out = {75, 6, 0, 1, 191}; return true;
    default: return false;
  }
}

int Length() { return static_cast<int>(std::strlen(ValueEdit.text)); }

// Shifts the tail together with its terminating zero. The position is not checked here: callers
// pass the caret, or 0, after asking RoomForOne.
void InsertAt(int at, char c) {
  const int n = Length();
  if (n + 1 >= kTextSize) return;
  std::memmove(ValueEdit.text + at + 1, ValueEdit.text + at, static_cast<size_t>(n - at + 1));
  ValueEdit.text[at] = c;
}

void RemoveAt(int at) {
  const int n = Length();
  if (at < 0 || at >= n) return;
  std::memmove(ValueEdit.text + at, ValueEdit.text + at + 1, static_cast<size_t>(n - at));
}

// After a key that moved the caret or changed the text.
void Changed() {
  // The selection is dropped before the redraw; otherwise the next key would delete a range that
  // belongs to the earlier text.
  ValueEdit.selStart = 0;
  ValueEdit.selLength = 0;
  RedrawEditCell();
}

// Sign and point count as characters too, so "+100" already fills a field of 4.
bool RoomForOne() { return Length() < ValueEdit.maxChars; }

// Enter: stores the value and goes on editing the same cell.
void EnterKey() {
  // Enter on unchanged text closes the edit, except during a keypad step. Setting the operation to
  // 0 first lets EndValueEdit redraw the cell and close the keypad.
  if (!IsEditChanged() && ValueEdit.keypadOperation != 2) {
    ValueEdit.keypadOperation = 0;
    EndValueEdit();
    return;
  }
  // Copied because an EndValueEdit during the button press would reset both in the record, and the
  // new undo step below still needs them.
  const int track = ValueEdit.track, kind = ValueEdit.kind;
  if (kind != 0) {
    GridButtonPress(track, kind, 0);
  } else {
    const long n = EditTextAsNumber(ValueEdit.text);
    if (ValueEdit.effectCell) {
      // The level is held to 0..127 and passed on one higher: 0 becomes 1 and 200 becomes 128.
      // That keeps a typed 0 apart from grid value 0, which IsEditChanged treats as a bar without
      // its own value.
      const int level = static_cast<int>(n < 0 ? 0 : n > 127 ? 127 : n);
      SetEffectGridValue(static_cast<int16_t>(track), level + 1, ValueEdit.bar, true);
      InvalidateEffectCache(static_cast<int16_t>(track), 0, 1);
    } else if (BarGrid && ValueEdit.bar >= 0 && ValueEdit.bar < SongHead.BarCount && track >= 0) {
      GridRow(ValueEdit.bar)[track] = static_cast<int16_t>(n);
      ApplyTrackChange(static_cast<int16_t>(track));
    }
    // The stored text becomes the new starting text, so a second Enter without typing finds no
    // change and ends the edit.
    std::snprintf(ValueEdit.start, sizeof ValueEdit.start, "%s", ValueEdit.text);
    CommitUndoableChange(static_cast<int16_t>(track));
    SelectAllEditText();
  }
  // Opens a fresh undo step after the store, so that further typing in the same cell can be undone
  // on its own.
  BeginUndoableChange(static_cast<int16_t>(track), static_cast<int16_t>(kind));
  EditStartTrackTempo = 0xFFFF;
}

}  // namespace

// Starts the edit from a copy of the text, with null taken as empty. The open flag goes up before
// the record is touched, which keeps painters on other threads away from half-written fields.
void BeginValueEdit(const char* text, UiRect cell, int kind, int track, WindowHandle owner) {
  ValueEditOpen.store(1);
  CloseTrackPopups(-1);
  CloseMixerWindow(4);
  CloseMixerWindow(6);
  KindLimits limits;
  if (LimitsOf(kind, track, &limits)) {
    ValueEdit.maxChars = static_cast<int16_t>(limits.maxChars);
    ValueEdit.signAllowed = static_cast<int16_t>(limits.sign);
    ValueEdit.pointAllowed = static_cast<int16_t>(limits.point);
    ValueEdit.helpTopic = static_cast<int16_t>(limits.help);
  }
  // Finds the layout entry that RedrawEditCell will paint with. Indexes 0 to 9 search columnsA and
  // 10 to 13 columnsB, so 12 reads columnsB[2]; the first match wins. Kind 0 needs none because
  // grid cells are painted by bar and track, and kind 7 has a fixed entry.
  if (kind != 7 && kind != 0) {
    const TrackColumn* c = nullptr;
    for (int e = 0; e < 14 && !c; ++e) {
      const TrackColumn* entry = e < 10 ? &SongSettings.columnsA[e] : &SongSettings.columnsB[e - 10];
      if (entry->code == kind) c = entry;
    }
    if (c) {
      ValueEdit.column[0] = c->code;
      ValueEdit.column[1] = c->x;
      ValueEdit.column[2] = c->width;
    }
  } else if (kind == 7) {
    ValueEdit.column[0] = 7;
    ValueEdit.column[1] = 106;
    ValueEdit.column[2] = 48;
  }
  ValueEdit.effectCell = 0;
  if (kind == 0 && TrackTable && track >= 0 && track < SongHead.TrackCount)
    ValueEdit.effectCell = Track(track).Kind == 3 && !IsBarGateEffectTrack(static_cast<int16_t>(track));
  // Selecting the playing bar ties a tempo edit to it: GetEditBar prefers the selection during
  // playback, so the target does not move on with the song.
  if (kind == 7 && IsPlaying && SelectionFirstBar < 0 && !SongHead.FixedTempoFlag) SelectBars(CurrentBar, 1);
  char typed[kTextSize];
  std::snprintf(typed, sizeof typed, "%s", text ? text : "");
  if (kind == 39) {
    // A time m:ss is edited as m.s.
    if (char* colon = std::strchr(typed, ':')) {
      *colon = '.';
      const size_t at = static_cast<size_t>(colon - typed);
      if (std::strlen(typed) > at + 3) {
        typed[at + 2] = typed[at + 3];
        typed[at + 3] = 0;
      } else if (std::strlen(typed) > at + 2) {
        typed[at + 2] = 0;
      }
      // A time replaces the limits set above for kind 39, so this has to run after LimitsOf.
      ValueEdit.signAllowed = 0;
      ValueEdit.pointAllowed = 1;
      ValueEdit.maxChars = 5;
    }
  }
  // The shifts change only the rectangle kept for the edit; the column entry used for repainting
  // stays as the layout has it.
  if (TrackDetailsHidden) {
    if (kind == 2) cell.left = 171, cell.right = 202;
    if (kind == 6) cell.left += 30, cell.right += 30;
    if (kind == 14) cell.left += 35, cell.right += 35;
  }
  if (kind == 7) cell.left += 35, cell.right += 35;
  ValueEdit.rect = cell;
  ValueEdit.track = static_cast<int16_t>(track);
  ValueEdit.kind = static_cast<int16_t>(kind);
  // Active, kind, track and text must all be in place before SelectAllEditText, which redraws the
  // cell from the record.
  ValueEdit.active = 1;
  ValueEdit.selStart = ValueEdit.selLength = 0;
  std::snprintf(ValueEdit.text, sizeof ValueEdit.text, "%s", typed);
  // Taken after the time conversion, so that the conversion itself does not count as a change.
  std::snprintf(ValueEdit.start, sizeof ValueEdit.start, "%s", typed);
  ValueEdit.caret = static_cast<int16_t>(Length());
  ValueEdit.owner = owner;
  SelectAllEditText();
  OpenKeypad();
}

// Clearing active first makes a nested call during the commit return 1 instead of committing
// again. The commit and the redraw still need kind, track and text, so these are cleared only
// afterwards.
int EndValueEdit() {
  if (!ValueEdit.active) return 1;
  ValueEdit.active = 0;
  const int result = CheckAndCommitValue();
  // A running keypad operation skips both this redraw and the closing of the keypad. The field is
  // read after the commit because ShowValueRangeMessage sets it to 0.
  if (ValueEdit.keypadOperation == 0) RedrawEditCell();
  ValueEdit.kind = 0;
  ValueEdit.rect = UiRect{0, 0, 0, 0};
  ValueEdit.track = -1;
  ValueEdit.text[0] = 0;
  ValueEdit.bar = -1;
  ValueEditOpen.store(0);
  if (ValueEdit.keypadOperation == 0) CloseKeypad(0);
  return result;
}

// Returns 1 for a key the edit used or swallowed, and 0 for one the caller may still handle.
int16_t ValueEditKey(int key) {
  if (!ValueEdit.active) return 0;
  const int n = Length();
  ValueEditState& e = ValueEdit;
  // Ends the edit but reports the key as not taken, so Space can still do its usual work in the
  // caller.
  if (key == KeySpace) {
    EndValueEdit();
    return 0;
  }
  if (key == KeyBack) {
    // A selection is deleted as a whole; only without one does a single character go.
    if (!DeleteEditSelection() && e.caret > 0) {
      RemoveAt(e.caret - 1);
      --e.caret;
      Changed();
    }
    return 1;
  }
  if (key == KeyDelete) {
    if (!DeleteEditSelection() && e.caret < n) {
      RemoveAt(e.caret);
      Changed();
    }
    return 1;
  }
  if (key == KeyHome || key == KeyEnd || key == KeyLeft || key == KeyRight) {
    if (key == KeyHome) e.caret = 0;
    else if (key == KeyEnd) e.caret = static_cast<int16_t>(n);
    else if (key == KeyLeft) e.caret = static_cast<int16_t>(e.caret > 0 ? e.caret - 1 : 0);
    else e.caret = static_cast<int16_t>(e.caret < n ? e.caret + 1 : n);
    Changed();
    return 1;
  }
  // Swallowed without effect, so that these keys do not move anything in the window during an
  // edit.
  if (key == KeyTab || key == KeyPageUp || key == KeyPageDown || key == KeyUp || key == KeyDown) return 1;
  int digit = -1;
  if (key >= '0' && key <= '9') digit = key - '0';
  if (key >= KeyPad0 && key <= KeyPad0 + 9) digit = key - KeyPad0;
  if (digit >= 0) {
    // The selection goes before the room check. With "120" fully selected in a field of 3, typing
    // 9 empties the text, finds room and leaves "9"; the other order would refuse the digit.
    DeleteEditSelection();
    if (!RoomForOne()) return 0;
    InsertAt(e.caret, static_cast<char>('0' + digit));
    ++e.caret;
    Changed();
    return 1;
  }
  if (key == KeyPadAdd || key == KeyOemPlus || key == KeyPadSubtract || key == KeyOemMinus) {
    DeleteEditSelection();
    // A sign is accepted only with the caret at the front, which is where the caret lands after a
    // full selection is deleted.
    if (e.caret != 0 || !e.signAllowed || !RoomForOne()) return 0;
    InsertAt(0, key == KeyPadAdd || key == KeyOemPlus ? '+' : '-');
    e.caret = 1;
    Changed();
    return 1;
  }
  if (key == KeyPadDecimal || key == KeyOemPeriod) {
    DeleteEditSelection();
    if (!e.pointAllowed || !RoomForOne()) return 0;
    InsertAt(e.caret, '.');
    ++e.caret;
    Changed();
    return 1;
  }
  if (key == KeyEscape) {
    EndValueEdit();
    return 1;
  }
  if (key == KeyEnter) {
    EnterKey();
    return 1;
  }
  return 0;
}

// Compares text, not numbers, so "07" against "7" counts as changed. The test after the loop
// catches a difference in length, such as "12" against "120".
int IsEditChanged() {
  const char* a = ValueEdit.text;
  const char* b = ValueEdit.start;
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return 1;
  if (*a || *b) return 1;
  // An effect cell with grid value 0 can show a value carried over from an earlier bar. It counts
  // as changed even with the same text, so Enter stores that value in this bar.
  if (ValueEdit.kind == 0 && ValueEdit.effectCell && BarGrid && ValueEdit.bar >= 0 &&
      ValueEdit.bar < SongHead.BarCount && ValueEdit.track >= 0 && GridRow(ValueEdit.bar)[ValueEdit.track] == 0 &&
      GetEffectGridValue(ValueEdit.track, ValueEdit.bar, ValueEdit.bar, false) > 128)
    return 1;
  return 0;
}

void SelectAllEditText() {
  ValueEdit.selStart = 0;
  ValueEdit.selLength = static_cast<int16_t>(Length());
  RedrawEditCell();
}

void RedrawEditCell() {
  if (ValueEdit.kind == 0) {
    if (ValueEdit.bar >= 0 && ValueEdit.track >= 0) DrawGridCell(ValueEdit.bar, ValueEdit.track, nullptr);
    return;
  }
  // The painter shows a cell under edit with its text and caret; once the edit is over the cell is
  // plain again, in its hover look only while the pointer still stands on it.
  const TrackColumn c{ValueEdit.column[0], ValueEdit.column[1], ValueEdit.column[2]};
  const int hover = ValueEdit.track >= 0 && HoverControl.track == ValueEdit.track && HoverControl.code == ValueEdit.kind;
  // Song-level values have track -1 in the record and are painted as row -5.
  DrawTrackCellGuarded(nullptr, ValueEdit.track < 0 ? -5 : ValueEdit.track, c, ValueEdit.active || hover ? 1 : 0);
}

// A range that no longer fits the text is dropped and 0 returned, so Backspace and Delete go on to
// a single character. After a deletion the caret stands at the end of the remaining text, not
// where the range began.
int DeleteEditSelection() {
  if (ValueEdit.selLength <= 0) return 0;
  const int n = Length();
  const int from = ValueEdit.selStart, count = ValueEdit.selLength;
  if (from < 0 || from + count > n) {
    ValueEdit.selLength = 0;
    return 0;
  }
  // The count includes the terminating zero: removing 2 characters at 1 from "12345" moves the 3
  // bytes of "45" and its end.
  std::memmove(ValueEdit.text + from, ValueEdit.text + from + count, static_cast<size_t>(n - from - count + 1));
  ValueEdit.caret = static_cast<int16_t>(Length());
  ValueEdit.selStart = ValueEdit.selLength = 0;
  RedrawEditCell();
  return 1;
}

void OpenGridCellValueEdit(int track, int bar, int x, const char* text) {
  // Set first because BeginValueEdit already redraws the cell, and that needs the bar.
  ValueEdit.bar = static_cast<int16_t>(bar);
  const int top = TrackRowTop(track);
  BeginValueEdit(text, UiRect{x, top, x + SongSettings.BarWidth + 16, top + SongSettings.BarHeaderHeight}, 0, track,
                 MainWindow);
}

bool ValueEditRunsOn(int kind, int track) {
  // Active must be tested too, since a closed record holds kind 0 and track -1, which are also
  // values of live edits.
  return ValueEdit.active && ValueEdit.kind == kind && ValueEdit.track == track;
}

// With a fixed tempo, bar 0 stands for the whole song. A selection counts only during playback.
int GetEditBar() {
  if (SongHead.FixedTempoFlag) return 0;
  if (SelectionFirstBar >= 0 && IsPlaying) return SelectionFirstBar;
  return GetCurrentBar();
}

// Reading stops at the first character that does not fit, so "12.5" gives 12 and an empty text
// gives 0.
long EditTextAsNumber(const char* text) { return text ? std::strtol(text, nullptr, 10) : 0; }
double EditTextAsReal(const char* text) { return text ? std::strtod(text, nullptr) : 0.0; }

void ShowValueRangeMessage(const char* text) {
  // Cleared before the message so that an EndValueEdit in progress goes on to redraw the cell as
  // after an ordinary edit.
  ValueEdit.keypadOperation = 0;
  CloseKeypad(0);
  ShowAppMessage(ValueEdit.owner ? ValueEdit.owner : MainWindow, text, ProductName, MessageIconExclamation);
}
