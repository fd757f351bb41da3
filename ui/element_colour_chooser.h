// The colour chooser of the colour scheme editor: the system colour dialog for one colour of a
// colour element, with the offer to restore the default when it is cancelled.
#pragma once

#include <cstdint>

#include "base/app_state.h"
#include "ui/colours.h"

// While a dialog is open: the one's complement of the element field being chosen.
extern int16_t ChooserTarget;
// Placement hints of the element chooser (field x 60, editor row x 24).
extern int ChooserHintX, ChooserHintY;
// The custom colours of the element chooser, kept for the whole run.
extern ColourValue ElementCustomColours[16];

// The element field (0 text .. 10 window) as a byte offset into the record; -1 outside 0..10.
int ElementFieldOffset(int field);
// The colour the dialog opens with: the field's colour as the getters resolve it.
ColourValue ElementFieldShownColour(int element, int field);
// Lets the user pick or reset one colour of an element; 1 when the element changed.
int ChooseElementColour(WindowHandle owner, int element, int field);
// After the dialog: chosen (the colour picked) or cancelled. 1 when the element changed.
int ApplyElementColourChoice(int element, int field, bool picked, ColourValue colour);

// ---- Platform side ----------------------------------------------------------------------------
// Runs the system colour dialog titled with the element's name and field: true with *colour when
// a colour was picked.
bool RunElementColourDialog(WindowHandle owner, ColourValue* colour);
// Tests answer the dialog through this hook: 1 picked (colour set), 0 cancelled.
using ColourChooserAnswerHook = int (*)(int element, int field, ColourValue* colour);
void SetColourChooserAnswerHook(ColourChooserAnswerHook hook);
ColourChooserAnswerHook GetColourChooserAnswerHook();
