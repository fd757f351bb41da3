// The value keypad: a small tool window of class "QXKEYPAD" beside a cell while an in-place value
// edit is open, with digit, point, minus, Backspace and Enter buttons, two step buttons with
// accelerating repeat, a slider over the value's range and, for grid cells, stop, clear and bar
// moves. It belongs to the edit: BeginValueEdit opens it and the end of the edit closes it.
#pragma once

#include <cstdint>

#include "base/app_state.h"
#include "ui/draw_surface.h"

// Keys: 0..4 digits 1..5, 5 point (grid cells: stop), 6 Backspace, 7 step up, 8..12 digits 6..9
// and 0, 13 minus (grid cells and track tempos: clear), 14 Enter, 15 step down, 16 the slider,
// 17 and 18 the next and previous bar of grid-cell edits.
enum KeypadKey : int {
  KeypadPoint = 5, KeypadBack = 6, KeypadStepUp = 7, KeypadZero = 12, KeypadMinus = 13,
  KeypadEnter = 14, KeypadStepDown = 15, KeypadSlider = 16, KeypadNextBar = 17, KeypadPreviousBar = 18,
};

constexpr int KeypadBaseWidth = 178;

// Opens the keypad for the edit that BeginValueEdit has just begun, when one is wanted.
void OpenKeypad();
// Closes it (nothing while a keypad operation runs); with endEdit the edit ends too.
void CloseKeypad(int endEdit);
// The edit has a slider.
bool KeypadHasSlider();
// Slider range and current value from the edit's kind and track.
void SetupKeypadSlider();
// Sets the value from a slider position (0..128).
void SetValueFromSlider(int position);
// Sets the value itself (an effect grid cell's is stored at once).
void SetSliderValue(long value);
// The caption text (without its leading blank) into out; 1 for the level, pan and pitch captions.
int KeypadCaptionText(int delayRepeat, char* out, int size);
// Sets the caption of the keypad window; the same answer.
int SetKeypadCaption(int delayRepeat);
// The key under a client point, -1 none.
int HitTestKeypad(int x, int y);
// The key a virtual key gives; the pressed key as it was for other keys.
int KeypadKeyFromVirtualKey(int virtualKey);
// Carries out the pressed key.
void KeypadKeyAction();
// The repeat step of the held step and bar keys; the 50 ms timer calls it too.
void RepeatKeypadKey();
// The button rectangle of a key in client coordinates.
UiRect KeypadKeyRect(int key);
// The window's client width: the base width grown by the slider button with a slider.
int KeypadClientWidth();
int KeypadClientHeight(int smallCaptionHeight);
// Draws one key (-1 everything).
void DrawKeypadKey(DrawSurface& s, int key);
// The repeat interval after a count of steps (0 at once).
uint32_t KeypadRepeatInterval(int count);
// Whether this edit gets a keypad with a keypad mode (and the Alt key down when it began); the
// mode may flip between "Cursor" and "Keypad" with Alt.
bool KeypadWanted(int kind, bool altDown, int16_t* mode);

// ---- Platform side ----------------------------------------------------------------------------
void CreateKeypadWindow();
void DestroyKeypadWindow();
void SetKeypadWindowCaption(const char* text);
void RepaintKeypad(int key);
bool KeypadAltDown();
uint32_t KeypadClock();
