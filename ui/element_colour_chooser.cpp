// One colour of a colour element chosen in the system colour dialog: what the dialog opens with,
// and what a pick or a cancel does to the element and its bitmaps.
#include "ui/element_colour_chooser.h"

#include <cstddef>

#include "base/message_dialog.h"
#include "ui/palette.h"
#include "ui/scheme_bitmaps.h"

// Runs the choice of one colour field of an element, from the opening colour to the stored result.
// ChooseElementColour asks the hook if one is set, otherwise the dialog, and passes the answer to
// ApplyElementColourChoice, which returns 1 only if the element changed. Fields are numbered 0 to
// 10, and the offset table and the shown colours must keep the same order.
int16_t ChooserTarget = 0;
int ChooserHintX = 0, ChooserHintY = 0;
ColourValue ElementCustomColours[16];

namespace {

ColourChooserAnswerHook answerHook = nullptr;
int chooserElement = 0;

bool ValidElement(int e) { return e >= 0 && e < ColourElementCount; }

}  // namespace

void SetColourChooserAnswerHook(ColourChooserAnswerHook hook) { answerHook = hook; }
ColourChooserAnswerHook GetColourChooserAnswerHook() { return answerHook; }

int ElementFieldOffset(int field) {
  static const size_t kOffsets[11] = {
      offsetof(ColourElement, tcolor),  offsetof(ColourElement, ecolor),  offsetof(ColourElement, scolor),
      offsetof(ColourElement, shcolor), offsetof(ColourElement, bbcolor), offsetof(ColourElement, btcolor),
      offsetof(ColourElement, hcolor),  offsetof(ColourElement, htcolor), offsetof(ColourElement, gcolor),
      offsetof(ColourElement, dscolor), offsetof(ColourElement, wcolor)};
  // Offset 0 is a real field, wcolor, so a bad number is answered with -1.
  return field >= 0 && field <= 10 ? static_cast<int>(kOffsets[field]) : -1;
}

ColourValue ElementFieldShownColour(int e, int field) {
  switch (field) {
    case 0: return GetTextColour(e);
    case 1: return GetEditColour(e);
    case 2: return GetSelectionColour(e);
    case 3: return GetShadowColour(e);
    case 4: return ElementBrushColour(e, ElementBrush::Button);
    case 5: return GetButtonTextColour(e);
    case 6: return GetHighlightColour(e);
    case 7: return GetHighlightTextColour(e);
    case 8: return GetGridColour(e);
    case 9: return ElementBrushColour(e, ElementBrush::InactiveGrid);
    case 10: return GetBackgroundColour(e);
    default: return 0;
  }
}

int ApplyElementColourChoice(int e, int field, bool picked, ColourValue colour) {
  const int offset = ElementFieldOffset(field);
  if (!ValidElement(e) || offset < 0) return 0;
  ColourElement& el = ColourElements[e];
  const int32_t before = ElementField(el, static_cast<size_t>(offset));
  int32_t value = static_cast<int32_t>(colour);
  // A cancel offers to restore the default, but only for a colour that is set; otherwise it
  // changes nothing and asks nothing.
  if (!picked) {
    if (before == UseDefaultColour) return 0;
    char title[80];
    GetElementName(title, sizeof title, -(field + 1));
    if (ShowAppMessage(nullptr, "Restore default setting?", title, MessageYesNo | MessageIconQuestion) != AnswerYes)
      return 0;
    value = UseDefaultColour;
  }
  const bool hadBitmap = el.background[0] != 0;
  // Compares stored values, not shown ones. Picking the same window background again still counts
  // when there is a bitmap, because the pick removes it.
  if (value == before && !(field == 10 && hadBitmap)) return 0;
  SetElementField(el, static_cast<size_t>(offset), value);
  bool reload = false;
  if (field == 10 && hadBitmap) {
    el.background[0] = 0;
    reload = true;
  }
  if ((field == 0 || field == 5 || field == 6) && (e == 11 || e == 12 || e == 14 || e == 15)) reload = true;
  // A bitmap on the default element also calls for a reload when any element's window background
  // changes.
  if (field == 10 && ColourElements[DefaultElement].background[0]) reload = true;
  if (reload) {
    FreeSchemeBitmaps();
    LoadControlBitmaps();
  }
  return 1;
}

int ChooseElementColour(WindowHandle owner, int e, int field) {
  if (!ValidElement(e)) return 0;
  chooserElement = e;
  // Gives the editor's column code: field 0 becomes -1 and field 10 becomes -11. It is never 0 for
  // a valid field, and 0 is put back once the choice is made.
  ChooserTarget = static_cast<int16_t>(~field);
  ChooserHintX = field * 60;
  ChooserHintY = ColourEditorRow * 24;
  ColourValue colour = ElementFieldShownColour(e, field);
  bool picked;
  if (answerHook) picked = answerHook(e, field, &colour) == 1;
  else picked = RunElementColourDialog(owner, &colour);
  ChooserTarget = 0;
  return ApplyElementColourChoice(e, field, picked, colour);
}
