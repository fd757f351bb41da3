// The appearance: colour elements, fonts and control bitmaps.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// Loads the colour scheme, fonts and control bitmaps and sets the application-running flag.
void LoadAppearance();
// Closes the windows that hold drawing objects and loads the appearance again.
void ReloadAppearance();
// Deletes the shared fonts, pens and brushes.
void DeleteUiFonts();
// Deletes the colour elements' objects and the scheme and control bitmaps.
void FreeSchemeObjects();
// Repaints the windows that use a colour element (15: all).
void RedrawSchemeElement(int element);

// The list box brush of the appearance (an HBRUSH).
void* ListBoxBrush();
