// The value keypad's layout, keys, slider, caption and repeat: everything but the window itself.
#include "ui/keypad.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/note_preview.h"
#include "app/transport.h"
#include "base/preferences.h"
#include "mixer/mixer_windows.h"
#include "mixer/track_labels.h"
#include "plugins/plugin_host.h"
#include "samples/effect_curves.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/arrangement_layout.h"
#include "songview/button_commands.h"
#include "songview/song_view.h"
#include "songview/sound_placement.h"
#include "songview/track_lists.h"
#include "songview/track_texts.h"
#include "ui/buttons.h"
#include "ui/drawing.h"
#include "ui/scheme_bitmaps.h"
#include "ui/value_edit.h"

namespace {

// Runs the keypad on the shared ValueEdit state: OpenKeypad creates the window and sets its slider
// and caption, clicks and virtual keys become key numbers, and KeypadKeyAction and RepeatKeypadKey
// act on ValueEdit.pressedKey. Keys 0 to 15 lie in two rows of eight, with the slider as a
// separate number. Grid-cell edits, kind 0, can write the song's grid directly and move between
// bars; other kinds step a track value. While keypadOperation is nonzero CloseKeypad does nothing,
// which lets one edit end and the next begin under the same window.
constexpr int kKeypadElement = 8;

bool TrackValid(int t) { return TrackTable && t >= 0 && t < SongHead.TrackCount; }

const TrackRecord* EditTrack() {
  // Null when the edit has no valid track, so callers test the result before reading the record.
  return TrackValid(ValueEdit.track) ? &Track(ValueEdit.track) : nullptr;
}

bool EffectTrack() {
  const TrackRecord* r = EditTrack();
  return r && r->Kind == 3;
}

int EffectCode() {
  const TrackRecord* r = EditTrack();
  return r ? r->SubKind : 255;
}

// This one kind 4 edit counts from 1 to 8, so KeypadHasSlider gives it no slider and its text
// loses the leading "x ".
bool DelayRepeat() { return ValueEdit.kind == 4 && EffectTrack() && EffectCode() == 125; }

// In this layout columns 5 and 6 trade places. KeypadKeyRect and HitTestKeypad must make the same
// swap, or a click would reach the neighbouring key.
bool EffectLayout() { return ValueEdit.kind == 0 && ValueEdit.effectCell; }

void Caption(char* out, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void Caption(char* out, int size, const char* format, ...) {
  // Appends to what out already holds, so out must be a terminated string. When it is full nothing
  // is added.
  const size_t used = std::strlen(out);
  if (static_cast<int>(used) >= size - 1) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(out + used, static_cast<size_t>(size) - used, format, args);
  va_end(args);
}

void SetText(const char* format, long value) {
  std::snprintf(ValueEdit.text, sizeof ValueEdit.text, format, value);
  ValueEdit.caret = static_cast<int16_t>(std::strlen(ValueEdit.text));
}

// The keypad operations keep the keypad alive across the end of one edit and the begin of the next.
void WithOperation(int operation, int key) {
  // Set for the whole of ValueEditKey, so that a CloseKeypad call made while the edit ends leaves
  // the window standing.
  ValueEdit.keypadOperation = operation;
  ValueEditKey(key);
  ValueEdit.keypadOperation = 0;
}

// With clear the cell becomes 0. Otherwise an effect cell gets 127, a note track toggles between 0
// and -2, and other tracks are left alone.
void StopOrClear(bool clear) {
  const int t = ValueEdit.track, bar = ValueEdit.bar;
  if (!TrackValid(t) || !BarGrid || bar < 0 || bar >= SongHead.BarCount) return;
  const int16_t cell = GridRow(bar)[t];
  int value = 0;
  if (!clear) {
    if (ValueEdit.effectCell) value = 127;
    else if (IsNoteTrack(t)) value = (cell == 0 && !IsEditChanged()) ? -2 : 0;
    else return;
  }
  // Storing the same value again would only add an empty undo step.
  if (value == cell && !IsEditChanged()) return;
  // The change must lie between begin and commit to be undoable as one step.
  BeginUndoableChange(static_cast<int16_t>(t), 0);
  if (ValueEdit.effectCell) {
    SetGridCellAndRedraw(t, bar, static_cast<int16_t>(value));
  } else {
    GridRow(bar)[t] = static_cast<int16_t>(value);
    ApplyTrackChange(static_cast<int16_t>(t));
  }
  CommitUndoableChange(static_cast<int16_t>(t));
  SetupKeypadSlider();
  SetText("%d", ValueEdit.effectCell ? ValueEdit.sliderValue : value);
  // The stored value also becomes the edit's new starting text.
  std::snprintf(ValueEdit.start, sizeof ValueEdit.start, "%s", ValueEdit.text);
  SelectAllEditText();
}

// Steps the text's number of a grid-cell edit.
void StepGridText(bool up) {
  long n = EditTextAsNumber(ValueEdit.text);
  // A negative result leaves the text as it is.
  if (n < 0) return;
  n = up ? (n < 127 ? n + 1 : 127) : (n > 0 ? n - 1 : 0);
  SetText("%ld", n);
  // For an effect cell SetSliderValue also writes the new value to the grid. For other cells only
  // the text changes here.
  if (ValueEdit.effectCell) SetSliderValue(n);
  RedrawEditCell();
}

// Steps the model value of another edit and shows its display text.
void StepModelValue(bool up) {
  StepTrackValue(nullptr, ValueEdit.track, up ? 1 : 0, ValueEdit.kind);
  char shown[160] = "";
  TrackValueText(ValueEdit.kind, ValueEdit.track, shown);
  const char* text = shown;
  // A Delay repeat count reads "x 4"; an effect's pitch range reads "+/-12".
  if (DelayRepeat() && text[0] == 'x') text += std::strlen(text) >= 2 ? 2 : std::strlen(text);
  // Only the number goes into the field: "+/-12" becomes "12" and "x 4" becomes "4".
  if (ValueEdit.kind == 23 && EffectTrack() && text[0] == '+' && text[1] && text[2] == '-') text += 3;
  std::snprintf(ValueEdit.text, sizeof ValueEdit.text, "%s", text);
  ValueEdit.caret = static_cast<int16_t>(std::strlen(ValueEdit.text));
  RedrawEditCell();
}

// Moves a grid-cell edit to the previous or the next bar: the edit ends (its value stored, the
// keypad staying) and a new one begins on the new bar's cell of the pressed track.
void MoveEditBar(bool next) {
  ValueEditState& e = ValueEdit;
  const int track = e.track;
  int bar = e.bar;
  // Going forward needs the next bar to be available for this track. Going back stops at the first
  // bar, number 0.
  if (next ? !EnsureBarsForTrackSound(track, bar + 1) : bar <= 0) return;
  const UiRect before = e.rect;
  // Stays set until the new edit is open, so neither ending the old one nor opening the next
  // closes the keypad.
  e.keypadOperation = 2;
  EndValueEdit();
  bar += next ? 1 : -1;
  const int visible = VisibleBars;
  // Scrolling starts before the edge is reached. With 40 visible bars from bar 100, moving back
  // scrolls below bar 110 and moving forward scrolls above bar 130.
  if (!next && bar < FirstVisibleBar + visible / 4) ScrollBarsLeft();
  if (next && bar > FirstVisibleBar + visible * 3 / 4) ScrollBarsRight();
  const int t = PressedTrack >= 0 ? PressedTrack : track;
  int value = 0;
  const bool effect = TrackValid(t) && Track(t).Kind == 3 && !IsBarGateEffectTrack(static_cast<int16_t>(t));
  if (effect) {
    // The returned value carries an offset of 129, so 229 reads as 100. Anything below 129 starts
    // the new edit at 0.
    value = GetEffectGridValue(static_cast<int16_t>(t), bar, bar, false) - 129;
    if (value < 0) value = 0;
  } else if (BarGrid && bar < SongHead.BarCount) {
    value = GridRow(bar)[t];
  }
  char text[20];
  std::snprintf(text, sizeof text, "%d", value);
  OpenGridCellValueEdit(t, bar, BarColumnX(bar), text);
  // e refers to the global ValueEdit, so from here on it describes the edit just opened, not the
  // one that ended.
  e.rect.top = before.top;
  e.rect.right = before.right;
  e.keypadOperation = 0;
  SetKeypadCaption(0);
  if (e.effectCell) {
    SetupKeypadSlider();
    // An effect cell without a value has slider value -1, which is shown as 0 in the text.
    SetText("%d", e.sliderValue < 0 ? 0 : e.sliderValue);
    std::snprintf(e.start, sizeof e.start, "%s", e.text);
  }
}

}  // namespace

// ---- Layout -----------------------------------------------------------------------------------

UiRect KeypadKeyRect(int key) {
  int column = key % 8;
  const int row = key / 8;
  if (EffectLayout() && (column == 5 || column == 6)) column = column == 5 ? 6 : 5;
  // Keys are 19 pixels wide on a pitch of 21. Key 10 is column 2 of row 1, giving left 46, top 25,
  // right 65 and bottom 44.
  return UiRect{4 + 21 * column, 4 + 21 * row, 23 + 21 * column, 23 + 21 * row};
}

int KeypadClientWidth() {
  if (!KeypadHasSlider()) return KeypadBaseWidth;
  // Wide slider buttons add 8 pixels less than their width: 20 adds 12, and 12 adds 12 as well.
  const int grow = SliderButtonWidth > 12 ? SliderButtonWidth - 8 : SliderButtonWidth;
  return KeypadBaseWidth + grow;
}

int KeypadClientHeight(int smallCaptionHeight) {
  // The base heights of 86 and 66 hold for a small caption of 16 pixels. A caption of 20 gives 90
  // with a slider.
  return (KeypadHasSlider() ? 86 : 66) + smallCaptionHeight - 16;
}

int HitTestKeypad(int x, int y) {
  x -= 4;
  y -= 4;
  // The slider strip is client rows 48 to 64 at any x, so it is tested before the bounds of the
  // keys.
  if (y >= 44 && y <= 60 && KeypadHasSlider()) return KeypadSlider;
  if (x < 0 || y < 0 || x >= 168 || y >= 42) return -1;
  // The gap right of and below a key counts as part of it. Client point (50, 30) becomes (46, 26),
  // which is column 2 of row 1, key 10.
  int key = x / 21 + 8 * (y / 21);
  if (EffectLayout()) {
    if (key == 5 || key == 6) key = key == 5 ? 6 : 5;
    else if (key == 13 || key == 14) key = key == 13 ? 14 : 13;
  }
  // Enter does not respond until the edit has changed, matching its greyed icon in DrawKeypadKey.
  if (key == KeypadEnter && !IsEditChanged()) return -1;
  return key;
}

int KeypadKeyFromVirtualKey(int vk) {
  // In a grid-cell edit Delete acts as the minus key, which clears the cell there, and the arrows
  // move between bars.
  if (ValueEdit.kind == 0) {
    if (vk == KeyDelete) return KeypadMinus;
    if (vk == KeyLeft) return KeypadPreviousBar;
    if (vk == KeyRight) return KeypadNextBar;
  }
  if (vk == '0' || vk == KeyPad0) return KeypadZero;
  if (vk >= '1' && vk <= '5') return vk - '1';
  if (vk >= KeyPad0 + 1 && vk <= KeyPad0 + 5) return vk - KeyPad0 - 1;
  // The second row starts at key 8 with the digit 6, so '7' gives key 9. KeypadKeyAction turns it
  // back with 9 - 2.
  if (vk >= '6' && vk <= '9') return 8 + vk - '6';
  if (vk >= KeyPad0 + 6 && vk <= KeyPad0 + 9) return 8 + vk - KeyPad0 - 6;
  if (vk == KeyPadDecimal || vk == KeyOemPeriod) return KeypadPoint;
  if (vk == KeyPadSubtract || vk == KeyOemMinus) return KeypadMinus;
  if (vk == KeyEnter) return KeypadEnter;
  if (vk == KeyBack) return KeypadBack;
  if (vk == KeyDown) return KeypadStepDown;
  if (vk == KeyUp) return KeypadStepUp;
  // A virtual key without a keypad key leaves the pressed key as it was.
  return ValueEdit.pressedKey;
}

// ---- Slider -----------------------------------------------------------------------------------

bool KeypadHasSlider() {
  switch (ValueEdit.kind) {
    case 0: return ValueEdit.effectCell != 0;
    case 3: return true;
    case 4: return !DelayRepeat();
    // Effect code 21 goes without a slider; its range in SetupKeypadSlider reaches 9999.
    case 39: return !(EffectTrack() && EffectCode() == 21);
    default: return false;
  }
}

void SetupKeypadSlider() {
  ValueEditState& e = ValueEdit;
  const TrackRecord* r = EditTrack();
  const bool effect = EffectTrack();
  const int code = EffectCode();
  const int m = MixColumnMode;
  // Kinds without a case below keep an empty range of 0 to 0. The value is read from the song, so
  // this has to run again after a change made elsewhere.
  int low = 0, high = 0, value = 0;
  switch (e.kind) {
    case 0:
      if (e.effectCell) {
        low = 0, high = 127;
        value = r && e.bar >= 0 ? GetEffectGridValue(e.track, e.bar, e.bar, false) - 129 : -1;
        // -1 marks an effect cell without a value, one below the slider's minimum. DrawKeypadKey
        // shows it as "Off".
        if (value < 0) value = -1;
      } else {
        low = 0, high = 999;
        value = r && BarGrid && e.bar >= 0 && e.bar < SongHead.BarCount ? GridRow(e.bar)[e.track] : 0;
      }
      break;
    case 39:
      if (!effect) {
        value = r ? static_cast<int16_t>(r->TimingOffset) : 0;
        // The fine range serves values from -98 to 98. At 99 or beyond the slider widens to -999
        // to 999.
        low = value > -99 && value < 99 ? -99 : -999;
        high = -low;
      } else {
        value = r ? static_cast<int16_t>(r->Delay) : 0;
        low = 1;
        high = code == 21 ? 9999 : (code == 20 || code == 125) ? 999 : (code == 14 || code == 122) ? 250 : 50;
      }
      break;
    case 4:
      // Kind 4 and kind 3 each stand for several fields, picked by the mixer's column mode.
      // Velocity is shown around its middle, so a stored 100 reads as 36.
      if (m == 1) low = -64, high = 63, value = r ? r->Velocity - 64 : 0;
      else if (m == 2) low = -127, high = 127, value = r ? static_cast<int8_t>(r->Bass) : 0;
      else if (m == 3) low = 0, high = 127, value = r ? r->Attack : 0;
      else if (DelayRepeat()) {
        low = 1, high = 8, value = r ? static_cast<int16_t>(r->EffectSetting) : 1;
      } else {
        low = 0, high = 127, value = r ? r->Volume : 0;
      }
      // On an effect track the lower limit is never below 1, which also selects the other formula
      // in SetValueFromSlider.
      if (effect && low < 1) low = 1;
      break;
    case 3:
      if (m == 2) low = -127, high = 127, value = r ? static_cast<int8_t>(r->Treble) : 0;
      else if (m == 3) low = 0, high = 127, value = r ? r->Release : 0;
      else low = -127, high = 127, value = r ? r->Pan : 0;
      break;
    default: break;
  }
  if (high < low) high = low;
  e.sliderMinimum = low;
  e.sliderMaximum = high;
  e.sliderValue = value;
}

void SetValueFromSlider(int position) {
  const ValueEditState& e = ValueEdit;
  if (!KeypadHasSlider()) return;
  const long low = e.sliderMinimum, high = e.sliderMaximum;
  // The slider has 128 steps. For 1 to 50, position 64 gives 1 + 25 = 26, and position 128 gives
  // 51, which the limit below brings back to 50.
  long value = low == 1 ? 1 + high * position / 128 : low + (high - low) * position / 128;
  // Inside -127..127 every value but the two ends is even.
  if (low == -127 && high == 127 && value != low && value != high) value -= value % 2;
  if (value < low) value = low;
  if (value > high) value = high;
  SetSliderValue(value);
}

void SetSliderValue(long value) {
  ValueEditState& e = ValueEdit;
  e.sliderValue = static_cast<int32_t>(value);
  SetText(value > 0 && e.signAllowed ? "+%ld" : "%ld", value);
  RedrawEditCell();
  RepaintKeypad(KeypadSlider);
  // Effect cells follow the slider at once, without waiting for the edit to end. The slider's 0 to
  // 127 is passed on as 1 to 128.
  if (e.kind == 0 && e.effectCell && TrackValid(e.track)) {
    SetEffectGridValue(e.track, static_cast<int>(value) + 1, e.bar, false);
    RefreshMixerTrack(e.track);
    ApplyPluginAutomationNow(e.track, 0);
  }
}

// ---- Caption ----------------------------------------------------------------------------------

int KeypadCaptionText(int delayRepeat, char* out, int size) {
  if (!out || size <= 0) return 0;
  // Caption appends, so the buffer has to start empty.
  out[0] = 0;
  const ValueEditState& e = ValueEdit;
  const TrackRecord* r = EditTrack();
  const bool effect = EffectTrack();
  const int m = MixColumnMode;
  if (e.kind == 0) {
    char name[160] = "";
    if (r && IsNoteTrack(e.track)) GetTrackDisplayName(e.track, name, 0);
    else if (r) GetTrackStripLabel(e.track, name);
    Caption(out, size, "Bar %d - %s", e.bar + 1, name);
    return 0;
  }
  if (e.kind == 7) {
    // Bars count from 0 inside and from 1 on screen. During playback the first selected bar, if
    // there is one, is named instead of the current bar.
    if (SongHead.FixedTempoFlag) Caption(out, size, "Song BPM");
    else Caption(out, size, "Bar %d BPM", (IsPlaying && SelectionFirstBar >= 0 ? SelectionFirstBar : CurrentBar) + 1);
    return 0;
  }
  if (r) Caption(out, size, "Track %d ", e.track + 1);
  // Becomes 1 for kinds 3, 4 and 23. OpenKeypad uses it to decide whether the track's sound is
  // refreshed.
  int level = 0;
  switch (e.kind) {
    case 39: Caption(out, size, effect ? "Delay" : "Offset"); break;
    case 4:
      level = 1;
      if (delayRepeat) Caption(out, size, "Repeat Count");
      else if (effect) Caption(out, size, "Mix Level");
      else Caption(out, size, "%s", m == 1 ? "Velocity" : m == 2 ? "Bass" : m == 3 ? "Attack" : "Volume");
      break;
    case 3:
      level = 1;
      Caption(out, size, "%s", m == 2 ? "Treble" : m == 3 ? "Release" : "Pan");
      break;
    case 23:
      level = 1;
      Caption(out, size, "Pitch");
      if (effect && (EffectCode() == 8 || EffectCode() == 127) && GetTrackGroupNumber(e.track) == 0)
        Caption(out, size, " Range");
      break;
    case 14: Caption(out, size, "BPM"); break;
    case 6: Caption(out, size, "Bars"); break;
    case 2: Caption(out, size, "Length"); break;
    case 71: Caption(out, size, "Start Offset"); break;
    case 75: Caption(out, size, "Play Length"); break;
    // Unknown kinds drop the "Track n" already written and show a plain title.
    default: out[0] = 0; Caption(out, size, "Keypad"); break;
  }
  return level;
}

int SetKeypadCaption(int delayRepeat) {
  char text[200];
  const int level = KeypadCaptionText(delayRepeat, text, sizeof text);
  SetKeypadWindowCaption(text);
  return level;
}

// ---- Opening and closing ----------------------------------------------------------------------

bool KeypadWanted(int kind, bool altDown, int16_t* mode) {
  // Mode 0 hides the keypad, 1 shows it, and 2 shows it only for edits with a slider. Grid-cell
  // edits pass over mode 0 and the Alt key.
  if (kind != 0) {
    // Alt switches between 0 and 1 and writes the result back, so OpenKeypad changes the
    // KeypadSetting itself. Mode 2 is not switched.
    if (altDown && *mode != 2) *mode = static_cast<int16_t>(*mode == 0 ? 1 : 0);
    if (*mode == 0) return false;
  }
  if (!KeypadHasSlider()) return *mode != 2;
  return true;
}

void OpenKeypad() {
  // Opening again closes the keypad and ends the edit. During a keypad operation CloseKeypad
  // returns at once, and the existing window simply stays.
  if (ValueEdit.keypadWindow) {
    CloseKeypad(1);
    return;
  }
  if (!KeypadWanted(ValueEdit.kind, KeypadAltDown(), &KeypadSetting)) return;
  // Set before the window exists, so KeypadOpen already answers true while it is being created. It
  // is taken back if creation fails.
  ValueEdit.keypadCreated = 1;
  ValueEdit.pressedKey = -1;
  CreateKeypadWindow();
  if (!ValueEdit.keypadWindow) {
    ValueEdit.keypadCreated = 0;
    return;
  }
  SetupKeypadSlider();
  const int level = SetKeypadCaption(DelayRepeat());
  const TrackRecord* r = EditTrack();
  if (level && r && (r->Kind == 0 || r->Kind == 1 || r->Kind == 2) && !IsPlaying) {
    RepaintKeypad(-1);
    RequestTrackSoundRefresh(ValueEdit.track);
  }
}

void CloseKeypad(int endEdit) {
  if (ValueEdit.keypadOperation) return;
  if (ValueEdit.keypadWindow) DestroyKeypadWindow();
  ValueEdit.keypadWindow = nullptr;
  ValueEdit.keypadCreated = 0;
  ValueEdit.pressedKey = -1;
  // Ends the edit last, when the keypad is already marked closed.
  if (endEdit) EndValueEdit();
}

bool KeypadOpen() { return ValueEdit.keypadCreated != 0; }

// ---- Keys -------------------------------------------------------------------------------------

void KeypadKeyAction() {
  const int key = ValueEdit.pressedKey;
  const bool grid = ValueEdit.kind == 0;
  if ((key >= 0 && key <= 4) || (key >= 8 && key <= 12)) {
    // Keys 0 to 4 are the digits 1 to 5, keys 8 to 11 are 6 to 9, and key 12 is 0. DrawKeypadKey
    // labels the keys by the same rule, so both must change together.
    const int digit = key <= 4 ? key + 1 : (key == 12 ? 0 : key - 2);
    ValueEditKey('0' + digit);
  } else if (key == KeypadPoint) {
    // In a grid-cell edit the point and minus keys stop and clear the cell. Elsewhere they type
    // their character only if the edit allows it.
    if (grid) StopOrClear(false);
    else if (ValueEdit.pointAllowed) ValueEditKey(KeyOemPeriod);
  } else if (key == KeypadMinus) {
    if (grid) StopOrClear(true);
    else if (ValueEdit.signAllowed) ValueEditKey(KeyOemMinus);
  } else if (key == KeypadBack) {
    ValueEditKey(KeyBack);
  } else if (key == KeypadEnter) {
    WithOperation(1, KeyEnter);
  } else if (key == KeypadStepUp || key == KeypadStepDown) {
    // Sends Enter with the keypad kept open. The stepping itself is done by RepeatKeypadKey.
    WithOperation(2, KeyEnter);
  } else if ((key == KeypadNextBar || key == KeypadPreviousBar) && grid) {
    MoveEditBar(key == KeypadNextBar);
  }
}

uint32_t KeypadRepeatInterval(int count) {
  // The first step comes at once, then the pace rises: an interval of 200 up to the ninth step,
  // 100 up to the twenty-ninth, and 10 after that.
  if (count == 0) return 0;
  if (count < 10) return 200;
  if (count < 30) return 100;
  return 10;
}

void RepeatKeypadKey() {
  ValueEditState& e = ValueEdit;
  const int key = e.pressedKey;
  if (!e.keypadWindow || !e.active) return;
  if (key != KeypadStepUp && key != KeypadStepDown && key != KeypadNextBar && key != KeypadPreviousBar) return;
  const uint32_t now = KeypadClock();
  // A last time of 0 means no step yet. The unsigned difference stays right when the clock wraps:
  // from 0xFFFFFFF0 to 0x10 is 32.
  if (e.lastRepeatTime && static_cast<uint32_t>(now - e.lastRepeatTime) < KeypadRepeatInterval(e.repeatCount)) return;
  // Keeps a repeat call made during a step from starting a second step inside it.
  if (e.repeatBusy) return;
  e.repeatBusy = 1;
  ++e.repeatCount;
  // A clock reading of 0 is stored as 1, since 0 would mean that no step was made.
  e.lastRepeatTime = now ? now : 1;
  if (key == KeypadNextBar || key == KeypadPreviousBar) {
    if (e.kind == 0) MoveEditBar(key == KeypadNextBar);
  } else if (e.kind == 0) {
    StepGridText(key == KeypadStepUp);
  } else {
    StepModelValue(key == KeypadStepUp);
  }
  RepaintKeypad(-1);
  SetupKeypadSlider();
  e.repeatBusy = 0;
}

// ---- Painting ---------------------------------------------------------------------------------

void DrawKeypadKey(DrawSurface& s, int key) {
  const ValueEditState& e = ValueEdit;
  if (key < 0) {
    for (int k = 0; k < 16; ++k) DrawKeypadKey(s, k);
    if (KeypadHasSlider()) DrawKeypadKey(s, KeypadSlider);
    return;
  }
  if (key == KeypadSlider) {
    // An effect cell that is off has value -1, so the slider is drawn at its minimum.
    const int value = e.sliderValue < e.sliderMinimum ? e.sliderMinimum : e.sliderValue;
    DrawSlider(s, value, 6, 54, 0, e.sliderMinimum, e.sliderMaximum, 128, kKeypadElement, 0, 0, 0);
    const int left = SliderButtonWidth + 138;
    const UiRect box{left, 49, left + 28, 65};
    s.Rectangle(box, Rgb(0, 0, 0), GetBackgroundColour(kKeypadElement));
    // Once the edit has changed, its text is shown in place of "Off".
    const bool off = e.effectCell && e.sliderValue == -1 && !IsEditChanged();
    s.Text(off ? "Off" : e.text, box, TextCentre | TextVCentre | TextSingleLine | TextNoPrefix, UiFont::Small,
           GetTextColour(kKeypadElement));
    return;
  }
  if (key > 15) return;
  const UiRect r = KeypadKeyRect(key);
  const int pressed = e.pressedKey == key ? 1 : 0;
  const bool grid = e.kind == 0;
  const ColourValue pen = Rgb(0, 0, 0), brush = Rgb(0, 0, 0);
  auto icon = [&](int glyph, bool greyed) {
    // The icon button takes 0 for greyed where the text button below takes 1.
    DrawIconButton(s, r.left, r.top, r.right, r.bottom, pressed, greyed ? 0 : 1, glyph, 4, 4, 10, 10, pen, brush, 0,
                   kKeypadElement);
  };
  auto text = [&](const char* label, bool greyed) {
    DrawTextButton(s, r, pressed, 1, label, greyed ? 1 : 0, kKeypadElement);
  };
  if ((key >= 0 && key <= 4) || (key >= 8 && key <= 12)) {
    char label[2] = {static_cast<char>('0' + (key <= 4 ? key + 1 : (key == 12 ? 0 : key - 2))), 0};
    text(label, false);
  } else if (key == KeypadPoint) {
    if (grid && (IsNoteTrack(e.track) || e.effectCell)) icon(25, false);
    else text(".", !grid && !e.pointAllowed);
  } else if (key == KeypadMinus) {
    // The clear icon also stands on the minus key of a kind 14 edit, the BPM.
    if (grid || e.kind == 14) icon(24, false);
    else text("-", !e.signAllowed);
  } else if (key == KeypadBack) {
    text("BS", false);
  } else if (key == KeypadEnter) {
    icon(23, !IsEditChanged());
  } else if (key == KeypadStepUp) {
    icon(16, false);
  } else if (key == KeypadStepDown) {
    icon(17, false);
  }
}
