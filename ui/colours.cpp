// Colour elements and their getters.
#include "ui/colours.h"

#include <cstdio>
#include <cstring>

#include "ui/appearance.h"
#include "ui/scheme_bitmaps.h"

// Holds the live colour elements and answers which colour to draw with. Until a scheme or the
// settings fill them, a start-up object marks the colours as unset. Most getters go through
// Resolve, which tries the element itself, then the default element, then a last value that is
// usually a system colour; the highlight getters skip the default element. The rest names an
// editor cell for display and resets a single element.
ColourElement ColourElements[ColourElementCount];
char CurrentSchemeName[256] = "";
int16_t ColourEditorRow = 0;

namespace {

// Until the appearance is loaded every colour reads as not set.
struct UnsetElements {
  // Runs during static initialisation. Zeroing alone is not enough, because a colour counts as
  // unset when it equals UseDefaultColour, so each colour field is set explicitly.
  UnsetElements() {
    for (ColourElement& e : ColourElements) {
      std::memset(&e, 0, sizeof e);
      e.wcolor = e.tcolor = e.gcolor = e.hcolor = e.shcolor = UseDefaultColour;
      e.bbcolor = e.btcolor = e.dscolor = e.scolor = e.ecolor = e.htcolor = UseDefaultColour;
      e.version = ColourElementVersion;
    }
  }
} unsetElements;

bool Valid(int element) { return element >= 0 && element < ColourElementCount; }

// The element's field when set, else element 15's when set, else the last step.
ColourValue Resolve(int element, size_t field, ColourValue last) {
  if (Valid(element) && ElementField(ColourElements[element], field) != UseDefaultColour)
    return static_cast<ColourValue>(ElementField(ColourElements[element], field));
  // An invalid element number does not borrow from the default element but goes straight to the
  // last value.
  if (Valid(element) && ElementField(ColourElements[DefaultElement], field) != UseDefaultColour)
    return static_cast<ColourValue>(ElementField(ColourElements[DefaultElement], field));
  return last;
}

}  // namespace

// Reads a colour by its byte offset, which must be that of an int32_t member. Copying the bytes
// avoids any alignment or aliasing trouble.
int32_t ElementField(const ColourElement& e, size_t offset) {
  int32_t v;
  std::memcpy(&v, reinterpret_cast<const char*>(&e) + offset, sizeof v);
  return v;
}

void SetElementField(ColourElement& e, size_t offset, int32_t value) {
  std::memcpy(reinterpret_cast<char*>(&e) + offset, &value, sizeof value);
}

const char ElementRowNames[ColourElementCount][32] = {
    "Default Colours",   "Track Window",         "Bar Window",         "Main Window",
    "Dialog Windows",    "Menus",                "Track Mixer",        "Song Mixer",
    "Percussion Sequencer", "Note Sequencer",    "Note Settings",      "Effects Sequencer",
    "Effects Bar Levels", "Audio Recording",     "On-screen Keyboard", "Keypad"};
// Maps an editor row to its element, as the two orders differ: row 0, "Default Colours", is
// element 15, and row 3, "Main Window", is element 14.
const int16_t ElementOfRow[ColourElementCount] = {15, 11, 12, 14, 6, 5, 4, 7,
                                                  13, 0,  9,  1,  2, 10, 3, 8};

ColourValue GetTextColour(int e) {
  return Resolve(e, offsetof(ColourElement, tcolor), SystemColour(SysColourWindowText));
}

ColourValue GetBackgroundColour(int e) {
  // A loaded background bitmap takes precedence over wcolor, even one set explicitly.
  if (Valid(e) && ElementBackgrounds[e].handle) return SystemColour(SysColourButtonFace);
  return Resolve(e, offsetof(ColourElement, wcolor), SystemColour(SysColourButtonFace));
}

ColourValue GetGridColour(int e) {
  return Resolve(e, offsetof(ColourElement, gcolor), SystemColour(SysColourWindow));
}

ColourValue GetHighlightColour(int e) {
  if (Valid(e) && ColourElements[e].hcolor != UseDefaultColour)
    return static_cast<ColourValue>(ColourElements[e].hcolor);
  // Elements 5 and 6, the rows "Menus" and "Dialog Windows", follow the system highlight; others
  // get a fixed yellow.
  return (e == 5 || e == 6) ? SystemColour(SysColourHighlight) : Rgb(235, 235, 64);
}

ColourValue GetHighlightTextColour(int e) {
  if (Valid(e) && ColourElements[e].htcolor != UseDefaultColour)
    return static_cast<ColourValue>(ColourElements[e].htcolor);
  return (e == 5 || e == 6) ? SystemColour(SysColourHighlightText) : 0;
}

ColourValue GetShadowColour(int e) {
  return Resolve(e, offsetof(ColourElement, shcolor), SystemColour(SysColourButtonShadow));
}

ColourValue GetSelectionColour(int e) {
  return Resolve(e, offsetof(ColourElement, scolor), SystemColour(SysColourButtonShadow));
}

ColourValue GetEditColour(int e) {
  return Resolve(e, offsetof(ColourElement, ecolor), SystemColour(SysColourButtonFace));
}

ColourValue GetButtonBackgroundColour(int e) {
  // May return UseDefaultColour itself, so callers must test for it before drawing.
  return Resolve(e, offsetof(ColourElement, bbcolor), UseDefaultColour);
}

ColourValue GetButtonTextColour(int e) {
  if (!Valid(e)) return SystemColour(SysColourWindowText);
  // The default element's btcolor is tried before the element's own tcolor; the text colour is
  // used when neither btcolor is set.
  return Resolve(e, offsetof(ColourElement, btcolor), GetTextColour(e));
}

ColourValue GetInactiveGridColour(int e) {
  return Resolve(e, offsetof(ColourElement, dscolor), UseDefaultColour);
}

// The row comes from ColourEditorRow, not from a parameter, and a row out of range counts as 0.
// Row 3 with column -9 gives "Main Window Grid Colour". An unknown column reads as the text
// colour, and a long name is cut to size.
void GetElementName(char* out, int size, int column) {
  if (!out || size <= 0) return;
  int row = ColourEditorRow >= 0 && ColourEditorRow < ColourElementCount ? ColourEditorRow : 0;
  const char* name = row == 0 ? "Default" : ElementRowNames[row];
  const char* suffix = " Text Colour";
  switch (column) {
    case -1: suffix = " Text Colour"; break;
    case -2: suffix = " Text Background"; break;
    case -3: suffix = " Selection Colour"; break;
    case -4: suffix = " Disabled/Shaded Colour"; break;
    case -5: suffix = " Button Background"; break;
    case -6: suffix = " Button Text"; break;
    case -7: suffix = " Active Background"; break;
    case -8: suffix = " Active Text"; break;
    case -9: suffix = " Grid Colour"; break;
    case -10: suffix = " Inactive Grid Colour"; break;
    case -11: suffix = " Window Colour"; break;
    case 0: suffix = " Window Bitmap"; break;
    default: break;
  }
  std::snprintf(out, static_cast<size_t>(size), "%s%s", name, suffix);
}

// Unsets the element's colours and removes its background. With reload 0 the loaded bitmaps are
// left alone, so the caller must refresh them when its changes are complete.
void ResetElement(int reload, int element) {
  if (!Valid(element)) return;
  ColourElement& e = ColourElements[element];
  e.wcolor = e.tcolor = e.gcolor = e.hcolor = e.shcolor = UseDefaultColour;
  e.bbcolor = e.btcolor = e.dscolor = e.scolor = e.ecolor = e.htcolor = UseDefaultColour;
  // The default element's background counts too, so the bitmaps are also reloaded when this
  // element had none of its own.
  if (e.background[0] || ColourElements[DefaultElement].background[0]) {
    if (reload) FreeSchemeBitmaps();
    e.background[0] = 0;
    if (reload) LoadControlBitmaps();
  }
}
