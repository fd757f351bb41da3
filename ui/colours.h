// Colour elements of the appearance as the rest of the sequencer sees them.
#pragma once

#include <cstdint>

using ColourValue = uint32_t;  // a COLORREF on Windows: 0x00BBGGRR

// The element whose colours dialogs and message boxes use.
constexpr int DialogColourElement = 6;

// Text and background colour of a colour element (falling back to system colours).
ColourValue GetTextColour(int element);
ColourValue GetBackgroundColour(int element);
// Background and text colour of a colour element's highlighted items.
ColourValue GetHighlightColour(int element);
ColourValue GetHighlightTextColour(int element);

// ---- Colour elements as the settings see them ----------------------------------------------
// One colour element: eleven colours (COLORREF values, 1 = not set) and a background bitmap,
// packed as the scheme files store it.
#pragma pack(push, 1)
struct ColourElement {
  int32_t wcolor;        // window background
  int32_t tcolor;        // text
  int32_t gcolor;        // grid
  int32_t hcolor;        // highlight background
  int32_t shcolor;       // shadow
  char background[230];  // background bitmap path, zero-terminated; empty for none
  int32_t bbcolor;       // button background
  int32_t btcolor;       // button text
  int32_t dscolor;       // inactive grid
  int32_t scolor;        // selection
  int16_t version;       // 7
  int32_t ecolor;        // edit background
  int32_t htcolor;       // highlight text
};
#pragma pack(pop)
static_assert(sizeof(ColourElement) == 276, "ColourElement is 276 bytes");

constexpr int ColourElementCount = 16;
extern ColourElement ColourElements[ColourElementCount];
extern char CurrentSchemeName[256];  // the current colour scheme's name
// The edit (dialog face) colour of a colour element.
ColourValue GetEditColour(int element);
