// Colour elements of the appearance as the rest of the sequencer sees them.
#pragma once

#include <cstdint>

using ColourValue = uint32_t;  // a COLORREF on Windows: 0x00BBGGRR

// The element whose colours dialogs and message boxes use.
constexpr int DialogColourElement = 6;

// Text and background colour of a colour element (falling back to system colours).
ColourValue GetTextColour(int element);
ColourValue GetBackgroundColour(int element);
