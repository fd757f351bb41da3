// Colour elements of the appearance: sixteen records, one per kind of window plus a default that
// fills every gap. Painting code asks the getters, which resolve a colour that is not set (the
// value 1) through element 15 and then a system colour.
#pragma once

#include <cstddef>
#include <cstdint>

using ColourValue = uint32_t;  // a COLORREF on Windows: 0x00BBGGRR

constexpr int32_t UseDefaultColour = 1;  // a stored colour of 1 is not set
constexpr int DefaultElement = 15;
constexpr int ColourElementCount = 16;
constexpr int16_t ColourElementVersion = 7;

// The element whose colours dialogs and message boxes use.
constexpr int DialogColourElement = 6;

// One colour element: eleven colours (1 = not set) and a background bitmap, packed as the scheme
// files store it.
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

extern ColourElement ColourElements[ColourElementCount];

// The packed fields are read and written by their offset (offsetof(ColourElement, tcolor) ...),
// never through a pointer, since most of them are not aligned.
int32_t ElementField(const ColourElement& e, size_t offset);
void SetElementField(ColourElement& e, size_t offset, int32_t value);
extern char CurrentSchemeName[256];  // the current colour scheme's name

// The system colours the getters fall back on, by the Windows colour index.
enum : int {
  SysColourWindow = 5,
  SysColourWindowText = 8,
  SysColourHighlight = 13,
  SysColourHighlightText = 14,
  SysColourButtonFace = 15,
  SysColourButtonShadow = 16,
  SysColourGreyText = 17,
};
ColourValue SystemColour(int index);

// The getters: an element number (negative: none) to a colour. They read memory only.
ColourValue GetTextColour(int element);
ColourValue GetBackgroundColour(int element);
ColourValue GetGridColour(int element);
ColourValue GetHighlightColour(int element);
ColourValue GetHighlightTextColour(int element);
ColourValue GetShadowColour(int element);
ColourValue GetSelectionColour(int element);
ColourValue GetEditColour(int element);
// These two may answer 1: the caller then uses no colour of its own.
ColourValue GetButtonBackgroundColour(int element);
ColourValue GetButtonTextColour(int element);
ColourValue GetInactiveGridColour(int element);

// The colour scheme editor's tables: row names in row order and the element shown on each row.
extern const char ElementRowNames[ColourElementCount][32];
extern const int16_t ElementOfRow[ColourElementCount];
// The editor's current row (0 to 15).
extern int16_t ColourEditorRow;
// The title of a colour chooser: the current row's name ("Default" for row 0) and a suffix by
// column code (-1 to -11 the colour columns, 0 the bitmap).
void GetElementName(char* out, int size, int column);

// Sets all eleven colours to 1 and clears the bitmap name (when it or element 15's is set); with
// the reload flag the scheme bitmaps are freed and loaded again around the clearing.
void ResetElement(int reload, int element);
