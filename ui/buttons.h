// Buttons, glyphs, check boxes and sliders that the sequencer draws itself.
#pragma once

#include <cstdint>

#include "ui/draw_surface.h"
#include "ui/scheme_bitmaps.h"

extern int16_t FunctionKeyBadge;   // set by the option bar around each button; 0 none
extern int32_t DialogButtonStyle;  // dialog and menu buttons: face one pixel larger, no outline
extern int16_t ShowFunctionKeys;   // [Defaults] "Show Function Keys"
// The lit lengths (low byte) of the mixers' sliders by element 4 to 7 and slider index.
extern uint8_t SliderPositions[4][32];

// A glyph in a box of w x h at (x, y).
void DrawGlyph(DrawSurface& s, int code, int x, int y, int w, int h, ColourValue pen,
               ColourValue brush);
// The outline of a button without its corner pixels.
void DrawFrameLines(DrawSurface& s, int left, int top, int right, int bottom, ColourValue pen);
// The face of a button; with a function-key badge the rectangle moves right for the content.
void DrawButtonFace(DrawSurface& s, UiRect& r, int pressed, int element, int buttonFace);
void DrawBitmapButton(DrawSurface& s, int left, int top, int right, int bottom, int pressed,
                      const SchemeBitmap& bitmap, int element);
void DrawIconButton(DrawSurface& s, int left, int top, int right, int bottom, int pressed,
                    int filled, int glyph, int glyphX, int glyphY, int glyphW, int glyphH,
                    ColourValue pen, ColourValue brush, int embossed, int element);

// Where a text button's text goes and in which font.
struct TextButtonLayout {
  UiFont font;
  UiRect rect;
};
TextButtonLayout LayOutButtonText(const UiRect& r, int pressed, int fontKind, int colourKind);
void DrawTextButtonEx(DrawSurface& s, UiRect r, int pressed, int fontKind, const char* text,
                      int colourKind, int element, unsigned format);
void DrawTextButton(DrawSurface& s, UiRect r, int pressed, int fontKind, const char* text,
                    int colourKind, int element);

// The check mark ("check_on" for a non-zero state) centred in a 14 x 14 cell; state -1 erases it.
void DrawCheckBox(DrawSurface& s, int x, int y, int state, int element);

// The lit length in pixels of a slider (before it is clamped at 0).
int SliderLitLength(int value, int minimum, int maximum, int length);
void DrawSlider(DrawSurface& s, int value, int x, int y, int colourChoice, int minimum, int maximum,
                int length, int element, int index, int hiddenPosition, int vertical);

struct HatchBrush {
  ColourValue fore, back;
  int pattern;
};
void DrawSliderHatch(DrawSurface& s, int useBrush, int x, int y, int width, int height,
                     int element, const HatchBrush& brush, int vertical);
int DrawSliderBitmaps(DrawSurface& s, const UiRect& groove, int lit, int element, int hidden,
                      int centre, const HatchBrush& brush, int vertical, int bitmapMode);
