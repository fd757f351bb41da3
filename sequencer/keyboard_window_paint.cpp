// The keyboard window's painting over the drawing surface: the background of the on-screen
// keyboard's colour element, the panel of input mode 6 (the four record buttons and the combo
// labels), the keys (dimmed where no input goes), and the marks of held and recorded keys.
#include "sequencer/keyboard_window_paint.h"

#include "midi/midi_input.h"
#include "plugins/plugin_programs.h"
#include "sequencer/keyboard_recording.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_recording.h"
#include "ui/buttons.h"
#include "ui/drawing.h"
#include "ui/palette.h"

namespace {

constexpr int KeyboardElement = 3;

void DrawRecordButtons(DrawSurface& s) {
  struct Button {
    int code, left, right;
    const char* label;
  };
  static const Button kButtons[4] = {
      {13, 8, 48, "Step"}, {12, 48, 88, "Real"}, {11, 88, 128, "Loop"}, {14, 140, 164, "Pre"}};
  for (const Button& b : kButtons) {
    const int mode = b.code - 11;
    const bool running = KeyboardRecordFlag != 0 && KeyboardRecordMode == mode;
    const bool pressed = running || KeyboardWindowState.pressedButton == b.code;
    DrawTextButton(s, UiRect{b.left, 4, b.right, 22}, pressed ? 1 : 0, 0, b.label, running ? 1 : 0, KeyboardElement);
  }
  const ColourValue text = GetTextColour(KeyboardElement);
  if (KeyboardRecordFlag)
    s.Text(KeyboardRecordMode == 2 ? "Step Size" : "Quantise", UiRect{172, 6, 224, 22}, TextLeft | TextSingleLine,
           UiFont::Small, text);
  if (!KeyboardWindowState.keyNamesShown)
    s.Text("Transpose", UiRect{428, 6, 484, 22}, TextLeft | TextSingleLine, UiFont::Small, text);
}

bool KeyDown(int key) { return key >= 0 && key < MidiInputKeyCount && MidiInputKeys[key].down; }

void DrawKeyMark(DrawSurface& s, int key, int top, int left, int right, bool black, ColourValue fill) {
  const int w = KeyboardWindowState.keyWidth;
  const int mode = InputTarget.mode;
  const bool down = KeyDown(key) && mode != 1 && mode != 2;
  const bool marked = KeyboardWindowState.marks[key] != 0 || (RecordingBuffer.count > 0 && RecordingBuffer.keys[key]);
  UiRect r = black ? UiRect{left + w / 6, top + 2 * w - 2 * (w / 2), right - w / 6, top + 2 * w - w / 2}
                   : UiRect{left + w / 3, top + 3 * w - 2 * (w / 3), left + w - w / 3, top + 3 * w - w / 3 + 2};
  const ColourValue outline =
      black ? SharedObjectColour(SharedObject::KeyboardGridPen) : SharedObjectColour(SharedObject::KeyboardShadowPen);
  if (down) {
    s.Rectangle(r, outline, StatusObjectColour(StatusObject::GreenBrush, 32));
  } else if (marked) {
    s.Rectangle(r, outline, ElementBrushColour(KeyboardElement, ElementBrush::Highlight));
  } else {
    r.right += 1;
    r.bottom += 1;
    const ColourValue none = !black && key == 36 ? SharedObjectColour(SharedObject::KeyboardGreyBrush) : fill;
    s.Rectangle(r, NoColour, none);
  }
}

// The name area: a text button per key with its name, pressed while the key is held.
void DrawKeyNames(DrawSurface& s) {
  const int top = KeyboardNameAreaTop(InputTarget.mode);
  for (int key = 0; key < 72; ++key) {
    int l, t, r, b;
    KeyboardNameCellRect(key, &l, &t, &r, &b);
    const int pressed = KeyDown(key) && !KeyboardKeyDimmed(key) ? 1 : 0;
    DrawTextButton(s, UiRect{l, top + t, r, top + b}, pressed, 0, KeyboardKeyNames[key], pressed, KeyboardElement);
  }
}

}  // namespace

void DrawKeyboardKeys(DrawSurface& s) {
  const int top = KeyboardKeyAreaTop(InputTarget.mode);
  const ColourValue grey = SharedObjectColour(SharedObject::KeyboardGreyPen);
  for (int pass = 0; pass < 2; ++pass) {
    for (int key = 0; key < KeyboardKeyCount; ++key) {
      int l, t, r, b;
      bool black = false;
      KeyboardKeyRect(key, &l, &t, &r, &b, &black);
      if (black != (pass == 1)) continue;
      const bool dimmed = KeyboardKeyDimmed(key);
      ColourValue fill;
      if (black)
        fill = dimmed ? SharedObjectColour(SharedObject::KeyboardGreyBrush) : ElementBrushColour(KeyboardElement, ElementBrush::Shadow);
      else
        fill = dimmed ? ElementBrushColour(KeyboardElement, ElementBrush::Blend) : ElementBrushColour(KeyboardElement, ElementBrush::Grid);
      s.Rectangle(UiRect{l, top + t, r + 1, top + b}, grey, fill);
    }
  }
  for (int key = 0; key < KeyboardKeyCount; ++key) {
    if (KeyboardKeyDimmed(key)) continue;
    int l, t, r, b;
    bool black = false;
    KeyboardKeyRect(key, &l, &t, &r, &b, &black);
    const ColourValue fill =
        black ? ElementBrushColour(KeyboardElement, ElementBrush::Shadow) : ElementBrushColour(KeyboardElement, ElementBrush::Grid);
    DrawKeyMark(s, key, top, l, r, black, fill);
  }
}

void DrawKeyboardWindow(DrawSurface& s, int width, int height, int part) {
  const int mode = InputTarget.mode;
  if (part == 0) s.FillRect(UiRect{0, 0, width, height}, ElementBrushColour(KeyboardElement, ElementBrush::Background));
  if (mode == 6 && part <= 0) {
    if (part < 0) s.FillRect(UiRect{0, 0, width, KeyboardPanelHeight}, ElementBrushColour(KeyboardElement, ElementBrush::Background));
    DrawRecordButtons(s);
  } else if (mode == 6 && part >= 11 && part <= 14) {
    DrawRecordButtons(s);
  }
  if (part == 0) {
    DrawKeyboardKeys(s);
    if (KeyboardWindowState.keyNamesShown) DrawKeyNames(s);
  }
}
