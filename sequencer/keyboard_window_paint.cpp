// The keyboard window's painting over the drawing surface: the background of the on-screen
// keyboard's colour element, the panel of the input mode (6: the four record buttons and the
// combo labels; 1: the MultiSample Editor's; 2: the Notes Toolbox's), the keys (dimmed where no
// input goes), the marks of held, recorded, marked and selected keys, and the name area.
#include "sequencer/keyboard_window_paint.h"

#include "app/transport.h"
#include "midi/midi_input.h"
#include "plugins/plugin_programs.h"
#include "sequencer/keyboard_recording.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/multisample_editor.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_view.h"
#include "sequencer/notes_toolbox.h"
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

// The MultiSample Editor's panel: the file buttons, the time-stretch button or the "GM Drum Names"
// box, the selected key's name box and "Pitch" label, its level slider, and "Add Folder Note
// Names" while the set is empty or "Remove Sample" for a selected key with a sample.
void DrawMultiSamplePanel(DrawSurface& s) {
  struct Button {
    int code, left, right;
    const char* label;
  };
  static const Button kFileButtons[4] = {{1, 6, 37, "New"}, {2, 38, 69, "Open"}, {3, 70, 101, "Save"}, {7, 102, 133, "Add"}};
  const int pressed = KeyboardWindowState.pressedButton;
  const ColourValue background = ElementBrushColour(KeyboardElement, ElementBrush::Background);
  const ColourValue text = GetTextColour(KeyboardElement);
  for (const Button& b : kFileButtons)
    DrawTextButton(s, UiRect{b.left, 4, b.right, 22}, pressed == b.code ? 1 : 0, 0, b.label, 1, KeyboardElement);
  const int k = MultiSampleSelectedKey;
  const bool selected = k >= 0 && k < KeyboardKeyCount;
  const bool selectedSample = selected && MultiSampleEditorKeys[k].SampleFile[0] != 0;
  if (selectedSample) {
    const bool stretched = MultiSampleEditorKeys[k].Tempo != 0;
    DrawTextButton(s, UiRect{156, 4, 173, 22}, pressed == 5 || stretched ? 1 : 0, 0, "T", stretched ? 1 : 0, KeyboardElement);
  } else {
    // The "GM Drum Names" box.
    s.FillRect(UiRect{156, 4, 174, 23}, background);
    DrawCheckBox(s, 157, 6, MultiSampleGmDrumNames ? 1 : 0, KeyboardElement);
  }
  if (selected) {
    s.Rectangle(UiRect{180, 4, 340, 20}, SharedObjectColour(SharedObject::KeyboardShadowPen),
                ElementBrushColour(KeyboardElement, ElementBrush::Grid));
    char label[300];
    FormatKeyLabel(k, label, sizeof label);
    s.Text(label, UiRect{186, 6, 338, 19}, TextLeft | TextSingleLine, UiFont::Small, GetTextColour(KeyboardElement));
  } else {
    s.FillRect(UiRect{180, 0, 340, 22}, background);
    s.Text("GM Drum Names", UiRect{176, 6, 300, 22}, TextLeft | TextSingleLine, UiFont::Small, text);
  }
  s.FillRect(UiRect{356, 4, 390, 23}, background);
  if (selectedSample) s.Text("Pitch", UiRect{358, 6, 390, 22}, TextLeft | TextSingleLine, UiFont::Small, text);
  s.FillRect(UiRect{462, 4, 530, 24}, background);
  if (selected) {
    // The level slider: 0 at its left end, 127 at its right.
    const int level = MultiSampleEditorKeys[k].Level;
    s.Rectangle(UiRect{464, 7, 529, 19}, SharedObjectColour(SharedObject::KeyboardShadowPen),
                ElementBrushColour(KeyboardElement, ElementBrush::Grid));
    const int lit = 465 + (level < 0 ? 0 : level > 127 ? 127 : level) / 2;
    if (lit > 465) s.FillRect(UiRect{465, 8, lit, 18}, ElementBrushColour(KeyboardElement, ElementBrush::Highlight));
  }
  s.FillRect(UiRect{552, 4, 590, 24}, background);
  if (!AnyMultiSampleKeyUsed())
    DrawTextButton(s, UiRect{554, 4, 579, 22}, pressed == 6 ? 1 : 0, 0, "N", 0, KeyboardElement);
  else if (selectedSample)
    DrawTextButton(s, UiRect{564, 4, 589, 22}, pressed == 4 ? 1 : 0, 0, "X", 0, KeyboardElement);
}

// The Notes Toolbox's labels beside its combos and its two buttons.
void DrawNotesToolboxPanel(DrawSurface& s) {
  const ColourValue text = GetTextColour(KeyboardElement);
  s.Text("Rhythm", UiRect{8, 6, 40, 22}, TextLeft | TextSingleLine, UiFont::Small, text);
  s.Text("Notes", UiRect{210, 6, 242, 22}, TextLeft | TextSingleLine, UiFont::Small, text);
  DrawNotesToolboxButtons(s, KeyboardWindowState.pressedButton);
}

bool KeyDown(int key) { return key >= 0 && key < MidiInputKeyCount && MidiInputKeys[key].down; }

// The key carries the highlight mark of its mode: marked in the Notes Toolbox, the editor's
// selected key, or (for the other modes) marked or recorded by the keyboard.
bool KeyHighlighted(int key) {
  const int mode = InputTarget.mode;
  if (mode == 2) return MarkedKeys[key] != 0;
  if (mode == 1) return key == MultiSampleSelectedKey;
  if (mode == 5 && NoteAtCursor(key, IsPlaying.load() != 0)) return true;
  return KeyboardWindowState.marks[key] != 0 || (RecordingBuffer.count > 0 && RecordingBuffer.keys[key]);
}

void DrawKeyMark(DrawSurface& s, int key, int top, int left, int right, bool black, ColourValue fill) {
  const int w = KeyboardWindowState.keyWidth;
  const int mode = InputTarget.mode;
  const bool down = KeyDown(key) && mode != 1 && mode != 2;
  const bool marked = KeyHighlighted(key);
  UiRect r = black ? UiRect{left + w / 6, top + 2 * w - 2 * (w / 2), right - w / 6, top + 2 * w - w / 2}
                   : UiRect{left + w / 3, top + 3 * w - 2 * (w / 3), left + w - w / 3, top + 3 * w - w / 3 + 2};
  const ColourValue outline =
      black ? SharedObjectColour(SharedObject::KeyboardGridPen) : SharedObjectColour(SharedObject::KeyboardShadowPen);
  if (down) {
    s.Rectangle(r, outline, StatusObjectColour(StatusObject::GreenBrush, 32));
  } else if (marked) {
    s.Rectangle(r, outline, ElementBrushColour(KeyboardElement, ElementBrush::Highlight));
  } else if (MultiSampleEditorIsOpen() && MultiSampleEditorKeys[key].SampleFile[0]) {
    // A key that holds a sample shows an outlined mark in its own fill.
    s.Rectangle(r, black ? outline : SharedObjectColour(SharedObject::KeyboardGreyPen), fill);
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
  if (InputTarget.mode == 1) BuildKeyNames(1, nullptr);  // the editor's keys as they are now
  for (int key = 0; key < 72; ++key) {
    int l, t, r, b;
    KeyboardNameCellRect(key, &l, &t, &r, &b);
    const int mode = InputTarget.mode;
    const bool lit = (KeyDown(key) && mode != 1) || (mode == 2 && MarkedKeys[key]) || (mode == 1 && key == MultiSampleSelectedKey);
    const int pressed = lit && !KeyboardKeyDimmed(key) ? 1 : 0;
    char name[64];
    KeyboardCellName(key, name, sizeof name);
    DrawTextButton(s, UiRect{l, top + t, r, top + b}, pressed, 0, name, pressed, KeyboardElement);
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
  if (part < 0 && (mode == 1 || mode == 2 || mode == 6))
    s.FillRect(UiRect{0, 0, width, KeyboardPanelHeight}, ElementBrushColour(KeyboardElement, ElementBrush::Background));
  if (mode == 6 && (part <= 0 || (part >= 11 && part <= 14))) DrawRecordButtons(s);
  if (mode == 1 && part <= 0) DrawMultiSamplePanel(s);
  if (mode == 2 && part <= 0) DrawNotesToolboxPanel(s);
  if (part == 0) {
    DrawKeyboardKeys(s);
    if (KeyboardWindowState.keyNamesShown) DrawKeyNames(s);
    // The editor's buttons are drawn again over the keys' area above them.
    if (mode == 1) DrawMultiSamplePanel(s);
  }
}
