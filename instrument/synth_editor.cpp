// orielsynth's editor: its bitmaps, the layout of both pages built at every open, the preset
// buttons, and the modulation-amount displays whose unit follows the chosen destination.
#include "instrument/synth_editor.h"

#include <algorithm>

#include "instrument/instrument_plugin.h"

namespace {

// Indexed by AddKnob's style, 0 to 3. Each number must also stand in kBitmapIds, or Bitmap() finds
// nothing and the knob is built with a null strip.
constexpr int32_t kKnobStrips[4] = {221, 312, 313, 314};
// Passed for whichever strip is chosen, so the four strips must share one frame count.
constexpr int32_t kKnobFrames = 55;
// The table row that SynthPlugin::BuildTable maps to the knob movement setting; BuildEditorLayout
// places its switch on the second page.
constexpr int32_t kKnobModeRow = 87;

}  // namespace

// Entry i names the resource held in bitmaps_[i]. Lookup goes by number, so the order is free, but
// the entries must match kBitmapCount: a shorter list would be padded with zeros, which the
// constructor would then try to load.
const int32_t SynthEditor::kBitmapIds[kBitmapCount] = {134, 239, 193, 280, 311, 274, 227, 275, 276, 277, 240, 278,
                                                       279, 315, 316, 317, 282, 285, 286, 310, 221, 312, 313, 314};

// Loads the bitmaps once, so they outlast single openings of the window; the controls are made
// later, in open(). A null plugin is tolerated here and makes open() return false.
SynthEditor::SynthEditor(InstrumentPluginBase* plugin) : PluginEditorBase(plugin, 94) {
  for (int32_t i = 0; i < kBitmapCount; ++i) bitmaps_[i] = LoadKitBitmap(kBitmapIds[i]);
  colourA_ = KitColour{49, 60, 90, 0};
  colourB_ = KitColour{8, 16, 66, 0};
  knobModeParam_ = kKnobModeRow;
  keyboardElement_ = -1;
  // From here the plug-in can report changes to this object, so SynthPlugin's destructor clears
  // the listener before it deletes the editor.
  if (plugin) plugin->SetEditorListener(this);
}

// Controls were given raw pointers to these bitmaps, so the window has to close before the bitmaps
// are released.
SynthEditor::~SynthEditor() {
  if (frame_) close();
  for (auto& b : bitmaps_) b.reset();
}

// Null means either that the number is not in kBitmapIds or that loading gave nothing. AddMenu
// then leaves the menu out, while AddKnob passes the null on.
const KitBitmap* SynthEditor::Bitmap(int32_t resource) const {
  for (int32_t i = 0; i < kBitmapCount; ++i)
    if (kBitmapIds[i] == resource) return bitmaps_[i].get();
  return nullptr;
}

bool SynthEditor::open(void* window) {
  if (!plugin_ || !PluginEditorBase::open(window)) return false;
  // The elements are bound anew at each opening, so this must come before anything that touches
  // them, such as the refresh below.
  BuildEditorLayout();
  if (!firstOpen_) RefreshModAmountDisplays();
  firstOpen_ = false;
  return true;
}

// May arrive on a thread other than the window's. In that case no element is touched: a changed
// destination leaves a request in modAmountsDue_, and postUpdate() still runs, as it does with the
// window closed.
void SynthEditor::setParameter(int32_t index, float value) {
  if (IsOpen()) {
    // Rows 76 to 79 are the four modulation destinations, which decide the unit of the amounts in
    // rows 40 to 43.
    if (index >= 76 && index <= 79) {
      if (OnWindowThread())
        RefreshModAmountDisplays();
      else
        modAmountsDue_.store(true);
    }
    if (OnWindowThread()) Element(index).ShowElementValueText(value);
  }
  postUpdate();
}

void SynthEditor::QueueParamRefresh(int32_t param) {
  PluginEditorBase::QueueParamRefresh(param);
  // Rows 53 and 92 map to the same spread parameter, and 54 and 93 to the same chorus wet
  // parameter. Without the second request, one of the two controls would go on showing the old
  // value.
  if (param == 53) PluginEditorBase::QueueParamRefresh(92);
  if (param == 54) PluginEditorBase::QueueParamRefresh(93);
  // The displays are views of the window thread: the change only asks for them.
  if (param >= 76 && param <= 79) modAmountsDue_.store(true);
}

void SynthEditor::BeforeRefreshes() {
  // Reading and clearing in one atomic step means that a request arriving during the refresh stays
  // set for the next pass, while several earlier ones merge into a single refresh.
  if (modAmountsDue_.exchange(false)) RefreshModAmountDisplays();
}

void SynthEditor::RefreshAllElements() {
  PluginEditorBase::RefreshAllElements();
  RefreshModAmountDisplays();
}

// Touches elements directly, so callers on another thread set modAmountsDue_ instead and leave the
// work to BeforeRefreshes().
void SynthEditor::RefreshModAmountDisplays() {
  if (!plugin_) return;
  for (int32_t i = 0; i < 4; ++i) {
    const int32_t d = plugin_->GetVstParamValue(76 + i);
    // Display 40 + i takes its unit from the destination in row 76 + i. With row 77 at 9, element
    // 41 gets 12; at 2 or 3 it gets 24, and at other values 0.
    Element(40 + i).SetNumberDisplayValue(d == 9 ? 12 : (d == 2 || d == 3) ? 24 : 0);
    Element(40 + i).RefreshElementFully(nullptr);
  }
}

void SynthEditor::AddKnob(Panel* container, int32_t n, int32_t x, int32_t y, int32_t style) {
  if (!container) return;
  // Styles out of range are clamped: -2 uses strip 221 and 7 uses strip 314.
  const KitBitmap* strip = Bitmap(kKnobStrips[std::min(std::max(style, 0), 3)]);
  auto* knob = new FilmstripKnob(MakeRect(x, y, 25, 25), nullptr, n, container->Background(), strip, kKnobFrames);
  Element(n).BindElementToControl(n, this, plugin_, container, knob);
  // If the element did not take the new knob as its control, nobody else owns it and it is freed
  // here. The other Add methods that create controls follow the same rule.
  if (Element(n).Control() != knob) delete knob;
}

// Lays out a text area followed by a down and an up button, all 15 high. With x = 510 and
// textWidth = 35 the text spans 510 to 545, down 546 to 558 and up 558 to 571, so the field is 26
// wider than its text.
void SynthEditor::AddField(Panel* container, int32_t n, int32_t x, int32_t y, int32_t textWidth) {
  if (!container) return;
  const KitRect text = KitRect{x, y, x + textWidth, y + 15};
  const KitRect down = KitRect{x + textWidth + 1, y, x + textWidth + 13, y + 15};
  const KitRect up = KitRect{x + textWidth + 13, y, x + textWidth + 26, y + 15};
  auto* field = new TextButton(KitRect{x, y, up.right, y + 15}, nullptr, n, text, up, down, container->Background(), 4,
                               colourA_);
  Element(n).BindElementToControl(n, this, plugin_, container, field);
  if (Element(n).Control() != field) delete field;
}

void SynthEditor::AddValueField(Panel* container, int32_t n, int32_t x, int32_t y) { AddField(container, n, x, y, 35); }

void SynthEditor::AddShortValueField(Panel* container, int32_t n, int32_t x, int32_t y) {
  AddField(container, n, x, y, 27);
}

void SynthEditor::AddMenu(Panel* container, int32_t n, int32_t x, int32_t y, int32_t resource, int32_t h) {
  const KitBitmap* b = Bitmap(resource);
  // The menu takes its width from the bitmap, so without one there is nothing to size it by.
  if (!b) return;
  AddOptionMenuElement(container, colourA_, b, n, x, y, b->Width(), h);
}

void SynthEditor::AddPresetButtons(int32_t x, int32_t y) {
  Panel* p = mainPanel_;
  if (!p) return;
  // The 6 here and the 5 on the next button are the command numbers that
  // SynthPlugin::HandleCommand answers by stepping through preset files with direction 0 and 1.
  auto* previous = new HotSpot(MakeRect(x, y, 15, 15), nullptr, 83, plugin_, 6, -1, 0);
  Element(83).BindElementToControl(83, this, plugin_, p, previous);
  if (Element(83).Control() != previous) delete previous;
  // Row 81 is the load path: when it receives a path, SynthPlugin::HandleParamChange loads that
  // file. Row 82 below is the save path and works the same way for writing.
  auto* import = new FileSelectorButton(MakeRect(x + 15, y, 15, 15), nullptr, 81, plugin_);
  import->SetDialog("Import Sound Program", "VSTi Standard FXP format", "*.FXP", "OrielPresets", 0);
  import->setClickAction(true);
  Element(81).BindElementToControl(81, this, plugin_, p, import);
  if (Element(81).Control() != import) delete import;
  auto* next = new HotSpot(MakeRect(x + 30, y, 15, 15), nullptr, 84, plugin_, 5, -1, 0);
  Element(84).BindElementToControl(84, this, plugin_, p, next);
  if (Element(84).Control() != next) delete next;
  auto* exportButton = new FileSelectorButton(MakeRect(x + 45, y, 15, 15), nullptr, 82, plugin_);
  exportButton->SetDialog("Export Sound Program", "VSTi Standard FXP format", "*.FXP", nullptr, 1);
  exportButton->setClickAction(true);
  Element(82).BindElementToControl(82, this, plugin_, p, exportButton);
  if (Element(82).Control() != exportButton) delete exportButton;
}

void SynthEditor::DrawVersionText(void*, KitSurface* context) {
  context->SetFont(4);
  context->SetFontColour(KitColour{255, 255, 255, 0});
  context->DrawString("2.02", KitRect{377, 74, 425, 86}, KitSurface::kCentre);
}

void SynthEditor::BuildEditorLayout() {
  Panel* m = mainPanel_;
  Panel* s = secondPanel_;
  AddMenu(m, 0, 72, 19, 317, 13);
  AddMenu(m, 4, 122, 19, 315, 13);
  AddMenu(m, 2, 72, 35, 317, 13);
  AddMenu(m, 6, 122, 35, 315, 13);
  AddKnob(m, 8, 162, 25, 0);
  AddMenu(m, 1, 72, 83, 317, 13);
  AddMenu(m, 5, 122, 83, 315, 13);
  AddMenu(m, 3, 72, 99, 317, 13);
  AddMenu(m, 7, 122, 99, 315, 13);
  AddKnob(m, 9, 162, 89, 0);
  AddKnob(m, 49, 214, 88, 1);
  AddKnob(m, 50, 214, 24, 1);
  AddElement(57, m);
  AddKnob(m, 11, 62, 153, 0);
  AddKnob(m, 12, 112, 153, 1);
  AddKnob(m, 13, 162, 153, 1);
  AddStepSwitchElement(m, 14, 209, 164, Bitmap(227));
  AddGridSelectorElement(m, 10, 60, 195, 4, 1, Bitmap(274));
  static const int32_t kEnvelopeStyles[5] = {1, 2, 2, 3, 3};
  // The two envelopes interleave in the table, hence the step of two. For k = 2 this places row 19
  // at x = 362, and the next loop places row 20 below it.
  for (int32_t k = 0; k < 5; ++k) AddKnob(m, 15 + 2 * k, 262 + 50 * k, 25, kEnvelopeStyles[k]);
  for (int32_t k = 0; k < 5; ++k) AddKnob(m, 16 + 2 * k, 262 + 50 * k, 153, kEnvelopeStyles[k]);
  for (int32_t n : {69, 70, 71}) AddElement(n, m);
  // One line per modulation slot, 10 apart: source, amount, destination. Slot i = 2 puts rows 74,
  // 42 and 78 at y = 102.
  for (int32_t i = 0; i < 4; ++i) {
    AddMenu(m, 72 + i, 259, 82 + 10 * i, 282, 10);
    AddNumberDisplayElement(m, 40 + i, 358, 82 + 10 * i, 32, 10);
    AddMenu(m, 76 + i, 391, 82 + 10 * i, 282, 10);
  }
  AddKnob(m, 25, 637, 24, 3);
  AddMenu(m, 28, 534, 19, 316, 13);
  AddKnob(m, 31, 587, 24, 3);
  AddMenu(m, 37, 534, 35, 316, 13);
  for (int32_t n : {34, 35, 36, 26, 29, 32, 38, 27, 30, 33, 39}) AddElement(n, m);
  AddKnob(m, 45, 587, 89, 3);
  AddStepSwitchElement(m, 46, 525, 82, Bitmap(285));
  AddValueField(m, 47, 510, 99);
  AddElement(48, m);
  AddPageHotSpot(m, 59, 452, 244, 234, 20);
  AddPageHotSpot(m, 85, 54, 244, 122, 20);
  for (int32_t n : {60, 61, 63, 64, 65, 67, 68, 58}) AddElement(n, m);
  Element(80).MakeTextEditElement(80, this, plugin_, m, MakeRect(509, 208, 100, 13), colourA_, mainBitmap_.get());
  AddPresetButtons(609, 207);
  AddKnob(m, 44, 512, 153, 3);
  AddKnob(m, 54, 312, 220, 2);
  // Switch 93 and knob 54 act on the same chorus wet parameter, which is why QueueParamRefresh
  // pairs them.
  AddOnOffElement(m, 93, 306, 213, Bitmap(310));
  AddKnob(m, 55, 362, 220, 2);
  AddKnob(m, 56, 412, 220, 3);
  AddStepSwitchElement(m, 62, 633, 165, Bitmap(193));
  for (int32_t n : {53, 92, 90}) AddElement(n, m);
  AddValueField(m, 51, 561, 164);
  AddMenu(m, 52, 630, 100, 316, 13);
  AddPageHotSpot(s, 86, 0, 0, 724, 70);
  AddStepSwitchElement(s, 87, 444, 100, Bitmap(240));
  AddValueField(s, 66, 444, 114);
  AddElement(89, s);
  AddValueField(s, 91, 444, 128);
  AddElement(88, s);
  if (s) s->SetAfterDraw(DrawVersionText, this);
  ApplyKnobMode();
  // Raised last, once the elements are bound.
  SetOpenFlag(true);
}
