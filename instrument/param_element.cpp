// Parameter elements: the makers of their views, the edits they send to the plug-in and the
// values and texts they show from it.
#include "instrument/param_element.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "instrument/instrument_plugin.h"
#include "instrument/plugin_editor_base.h"

// Inverse of CurveValue: turns a linear 0..1 value into the control position that stands for it.
// Both ends stay fixed, and with curve 2 a value of 0.5 lands at ln(4.19) / 2, about 0.72. A curve
// near 0 is treated as a straight line, since the formula would come to 0 / 0 there.
float CurvePosition(float value, float curve) {
  if (std::fabs(curve) <= 0.01f) return value;
  return static_cast<float>(std::log(1.0 + value * (std::exp(static_cast<double>(curve)) - 1.0)) / curve);
}

// With curve 2 the middle position 0.5 gives 1.72 / 6.39, about 0.27, so a positive curve spends
// more of the travel on low values. The threshold has to match the one in CurvePosition, or the
// two would stop being inverses near it.
float CurveValue(float position, float curve) {
  if (std::fabs(curve) <= 0.01f) return position;
  return static_cast<float>((std::exp(static_cast<double>(curve) * position) - 1.0) /
                            (std::exp(static_cast<double>(curve)) - 1.0));
}

// Common first step of the makers. A null container fails before anything is changed; otherwise
// the element forgets its earlier views without removing or deleting them, and becomes kPlain
// until the maker sets its kind.
bool ParamElement::Bind(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin, Panel* container) {
  if (!container) return false;
  param_ = n;
  editor_ = editor;
  plugin_ = plugin;
  container_ = container;
  kind_ = kPlain;
  menu_ = nullptr;
  edit_ = nullptr;
  control_ = nullptr;
  valueLabel_ = nullptr;
  nameLabel_ = nullptr;
  // Has to follow the assignments of param_ and plugin_, which it reads. The makers then rely on
  // info_ for ranges, defaults and cells.
  ReadInfo();
  return true;
}

void ParamElement::ReadInfo() {
  if (plugin_ && param_ >= 0) plugin_->GetVstParamInfo(param_, &info_);
}

// Binds a parameter without making a view: the kind stays kPlain, so only valueText_ is filled.
void ParamElement::InitElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin, Panel* container) {
  if (!Bind(n, editor, plugin, container)) return;
  shown_ = true;
  if (plugin_) ShowElementValueText(plugin_->getParameter(param_));
}

void ParamElement::MakeKnobElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                                   Panel* container, const KitRect& r, const KitBitmap* strip, int32_t dx, int32_t dy,
                                   bool nameLabel) {
  // Bind comes last in the condition, so a missing argument leaves an element that was already
  // bound as it is. The other makers keep the same order.
  if (!plugin || !editor || !strip || !Bind(n, editor, plugin, container)) return;
  kind_ = kKnob;
  // AddValueLabel takes a centre point while AddNameLabel takes the top left corner. With r.left
  // 100 and dx 10 the value label spans 70 to 110, but the name label starts at 90. Both offsets
  // at 0 mean no value label.
  if (dx != 0 || dy != 0) AddValueLabel(r.left - dx, r.top - dy, 40, 12, nameColour_);
  if (nameLabel) AddNameLabel(r.left - dx, r.top - dy - 10, r.Width() + 20, 10);
  // Labels are made before this call because AttachControl pushes the current text into whichever
  // value label exists.
  AttachControl(new FilmstripKnob(r, this, n, container->Background(), strip, 55));
}

void ParamElement::MakeSliderElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                                     Panel* container, const KitRect& r, const KitBitmap* handle, int32_t labelWidth) {
  if (!plugin || !editor || !handle || !Bind(n, editor, plugin, container)) return;
  kind_ = kSlider;
  // Centred over the slider; 10 high around a point 6 above it, the label ends 1 above the top
  // edge.
  if (labelWidth > 0) AddValueLabel((r.left + r.right) / 2, r.top - 6, labelWidth, 10, nameColour_);
  AttachControl(new Slider(r, this, n, r, handle, container->Background()));
}

void ParamElement::MakeToggleGridElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                                         Panel* container, int32_t x, int32_t y, int32_t columns, int32_t rows,
                                         bool rowMajor, const KitBitmap* bitmap) {
  if (!plugin || !editor || !bitmap || !Bind(n, editor, plugin, container)) return;
  kind_ = kToggleGrid;
  // The view takes the full width but half the height of the bitmap.
  AttachControl(new ToggleGrid(MakeRect(x, y, bitmap->Width(), bitmap->Height() / 2), this, n, columns, rows,
                               rowMajor, bitmap));
}

void ParamElement::MakeValueDisplayElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                                           Panel* container, const KitRect& r, KitColour fontColour) {
  if (!plugin || !editor || !Bind(n, editor, plugin, container)) return;
  kind_ = kValueDisplay;
  // The display receives the range in info_, so it can only be built after Bind has read it.
  AttachDisplay(new ValueDisplay(r, this, n, container->Background(), info_), fontColour);
}

void ParamElement::MakeKeyControlElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                                         Panel* container, const KitRect& r, const KitBitmap* bitmap) {
  if (!plugin || !editor || !bitmap || !Bind(n, editor, plugin, container)) return;
  kind_ = kKeyControl;
  AttachControl(new KeyControl(r, this, n, bitmap, plugin));
}

void ParamElement::MakeValueLabelElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                                         Panel* container, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!plugin || !editor || !Bind(n, editor, plugin, container)) return;
  // There is no control_ here: later updates through ShowElementValueText reach the label alone.
  kind_ = kExisting;
  AddValueLabel(x, y, w, h, nameColour_);
  ShowElementValueText(plugin_->getParameter(param_));
  shown_ = true;
}

void ParamElement::AddNameLabel(int32_t x, int32_t y, int32_t w, int32_t h) {
  // A second call does nothing while a label exists, so a label is not replaced and its pointer
  // not lost.
  if (!container_ || !plugin_ || nameLabel_) return;
  nameLabel_ = new LabelControl(MakeRect(x, y, w, h), this, param_, container_->Background(), 4, nameColour_, 1);
  char name[64] = {};
  plugin_->getParameterName(param_, name);
  nameLabel_->SetText(name);
  container_->addView(nameLabel_);
}

void ParamElement::AddValueLabel(int32_t centreX, int32_t centreY, int32_t w, int32_t h, KitColour colour) {
  if (!container_ || !plugin_ || valueLabel_) return;
  valueLabel_ = new LabelControl(MakeRect(centreX - w / 2, centreY - h / 2, w, h), this, param_,
                                 container_->Background(), 4, colour, 1);
  valueLabel_->SetLabelFlag(false);
  char text[64] = {};
  plugin_->getParameterDisplay(param_, text);
  valueLabel_->SetText(text);
  container_->addView(valueLabel_);
}

void ParamElement::MakeStepSwitchElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                                         Panel* container, int32_t x, int32_t y, const KitBitmap* bitmap) {
  if (!plugin || !editor || !bitmap || !Bind(n, editor, plugin, container)) return;
  kind_ = kStepSwitch;
  // Both ends count: a range of 0..3 has 4 states, and a bitmap 80 high then gives a view 20 high.
  const int32_t states = info_.maximum - info_.minimum + 1;
  // Stops a division by zero or a negative height below. The element stays bound but has no view.
  if (states <= 0) return;
  AttachControl(new StepSwitch(MakeRect(x, y, bitmap->Width(), bitmap->Height() / states), this, n, bitmap, states));
}

void ParamElement::MakeGridSelectorElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                                           Panel* container, int32_t x, int32_t y, int32_t columns, int32_t rows,
                                           const KitBitmap* bitmap) {
  if (!plugin || !editor || !bitmap || !Bind(n, editor, plugin, container)) return;
  kind_ = kGridSelector;
  AttachControl(new GridSelector(MakeRect(x, y, bitmap->Width(), bitmap->Height() / 2), this, n, columns, rows,
                                 true, bitmap, false));
}

void ParamElement::MakeOptionMenuElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                                         Panel* container, const KitRect& r, const KitBitmap* background,
                                         KitColour fontColour) {
  if (!plugin || !editor || !Bind(n, editor, plugin, container)) return;
  kind_ = kOptionMenu;
  // The menu lives in menu_ rather than control_, so AttachControl is not used and its last steps
  // are repeated here.
  menu_ = new KitOptionMenu(r, this, n, background);
  menu_->setFont(4);
  menu_->setFontColour(fontColour);
  // The entries must exist before ShowElementValueText selects one of them.
  FillOptionMenu();
  ShowElementValueText(plugin_->getParameter(param_));
  container_->addView(menu_);
  shown_ = true;
}

void ParamElement::MakeNumberDisplayElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                                            Panel* container, const KitRect& r, KitColour fontColour) {
  if (!plugin || !editor || !Bind(n, editor, plugin, container)) return;
  kind_ = kNumberDisplay;
  AttachDisplay(new NumberDisplay(r, this, n, container->Background(), info_), fontColour);
}

void ParamElement::MakeTextEditElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                                       Panel* container, const KitRect& r, KitColour fontColour,
                                       const KitBitmap* background) {
  if (!plugin || !editor || !Bind(n, editor, plugin, container)) return;
  kind_ = kTextEdit;
  edit_ = new KitTextEdit(r, this, n, background);
  edit_->setFont(4);
  edit_->setFontColour(fontColour);
  const int sum = fontColour.red + fontColour.green + fontColour.blue;
  // Picks a background that contrasts with the font: grey 100, 100, 100 sums to 300 and gets the
  // light one, while white sums to 765 and gets the dark one.
  edit_->setBackColour(sum < 334 ? KitColour{240, 240, 255, 0} : KitColour{20, 20, 40, 0});
  edit_->setBackOffset(KitPoint{r.left, r.top});
  // Works only once edit_ is set, as that is where the text goes for this kind.
  ShowElementValueText(plugin_->getParameter(param_));
  container_->addView(edit_);
  shown_ = true;
}

void ParamElement::BindElementToControl(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                                        Panel* container, ControlBase* control) {
  if (!plugin || !editor || !control || !Bind(n, editor, plugin, container)) return;
  kind_ = kExisting;
  // From here on the control reports its edits to this element, whichever listener it had before.
  control->setListener(this);
  AttachControl(control);
}

// Sets the looks before AttachControl, which writes the first text and puts the display into the
// container.
void ParamElement::AttachDisplay(TextDisplay* display, KitColour fontColour) {
  display->SetDisplayFont(4);
  display->SetFillColour(fillColour_);
  display->SetFontColour(fontColour);
  display->SetDisplayAlignment(1);
  AttachControl(display);
}

void ParamElement::AttachControl(ControlBase* control) {
  if (!plugin_ || !control) return;
  // Must be set before ShowElementValueText, which reaches the control through this member.
  control_ = control;
  const float span = static_cast<float>(info_.maximum - info_.minimum);
  // Linear place of the default in its range, with the middle for an empty range, where the
  // division would be by zero. A default of 50 in 0..100 gives 0.5, which curve 2 then moves to
  // about 0.72.
  const float position = info_.maximum > info_.minimum ? static_cast<float>(info_.defaultValue - info_.minimum) / span : 0.5f;
  control->setDefaultValue(CurvePosition(position, info_.curve));
  ShowElementValueText(plugin_->getParameter(param_));
  container_->addView(control);
  shown_ = true;
}

void ParamElement::FillOptionMenu() {
  // For a list parameter, decimals holds the width of a cell in bytes. The upper limit leaves room
  // in the local buffer for the terminator.
  if (!menu_ || !info_.cells || info_.decimals <= 0 || info_.decimals >= 320) return;
  menu_->removeAllEntry();
  char cell[320];
  for (int32_t v = info_.minimum; v <= info_.maximum; ++v) {
    const int32_t i = v - info_.minimum;
    // Cells are packed without terminators, so each is copied out and closed. With minimum -2 and
    // width 3, value 0 is read from byte 6. The cell text must therefore cover the whole range
    // from minimum to maximum.
    std::memcpy(cell, info_.cells + static_cast<size_t>(i) * info_.decimals, static_cast<size_t>(info_.decimals));
    cell[info_.decimals] = '\0';
    menu_->addEntry(cell);
  }
  // Menu entries count from 0 while the parameter counts from its minimum.
  if (plugin_) menu_->setCurrent(plugin_->GetVstParamValue(param_) - info_.minimum);
}

// Brings the views up to date with the plug-in. The text comes from the plug-in's own current
// value; the argument only sets the position of control_, so callers pass what getParameter
// returns.
void ParamElement::ShowElementValueText(float value) {
  if (param_ >= 0 && kind_ != kPageSwitch && plugin_) {
    // Leaves an empty text rather than the previous one if the plug-in writes nothing.
    valueText_[0] = '\0';
    plugin_->getParameterDisplay(param_, valueText_);
    valueText_[sizeof valueText_ - 1] = '\0';
  } else {
    std::snprintf(valueText_, sizeof valueText_, "- - -");
    value = 0.0f;
  }
  switch (kind_) {
    case kOptionMenu:
      if (menu_ && param_ >= 0 && plugin_) {
        // The minimum may have changed since the last read, and the index is counted from it.
        ReadInfo();
        const int32_t index = plugin_->GetVstParamValue(param_) - info_.minimum;
        if (menu_->getCurrent() != index) menu_->setCurrent(index);
      }
      break;
    case kTextEdit:
      if (edit_) edit_->setText(valueText_);
      break;
    case kPageSwitch:
    case kPlain:
    case kFree:
      break;
    // Reached by each kind that shows itself through control_ or a value label, including a label
    // with no control.
    default:
      if (valueLabel_) valueLabel_->SetText(valueText_);
      if (control_) {
        control_->setValue(value);
        control_->SetText(valueText_);
      }
      break;
  }
}

// For when the parameter's name, range or cells have changed, not just its value. The info is read
// first because the menu and the displays are rebuilt from it, and the value is shown last so that
// it is placed in the new range. A given text replaces the plug-in's name for the parameter.
void ParamElement::RefreshElementFully(const char* text) {
  if (kind_ == kPageSwitch) return;
  ReadInfo();
  if (nameLabel_) {
    char name[64] = {};
    if (!text && plugin_) plugin_->getParameterName(param_, name);
    nameLabel_->SetText(text ? text : name);
  }
  if (kind_ == kOptionMenu) FillOptionMenu();
  // The cast relies on the makers: these two kinds are set only where a TextDisplay is attached,
  // and Bind resets the kind and the control together.
  if ((kind_ == kNumberDisplay || kind_ == kValueDisplay) && control_)
    static_cast<TextDisplay*>(control_)->SetParamInfo(info_);
  if (plugin_ && param_ >= 0) ShowElementValueText(plugin_->getParameter(param_));
}

void ParamElement::SetNumberDisplayValue(int32_t range) {
  if (kind_ == kNumberDisplay && control_) static_cast<NumberDisplay*>(control_)->SetRange(range);
}

// Counterpart of HideElementViews: puts the same view objects back, since the makers have already
// added them once.
void ParamElement::ShowElementViews() {
  if (!container_) return;
  if (control_) container_->addView(control_);
  if (valueLabel_) container_->addView(valueLabel_);
  if (nameLabel_) container_->addView(nameLabel_);
  if (menu_) container_->addView(menu_);
  if (edit_) container_->addView(edit_);
  shown_ = true;
}

void ParamElement::HideElementViews() {
  if (!container_) return;
  // The pointers are kept for ShowElementViews to add again, so the views have to outlive their
  // removal.
  if (control_) container_->removeView(control_, false);
  if (valueLabel_) container_->removeView(valueLabel_, false);
  if (nameLabel_) container_->removeView(nameLabel_, false);
  if (menu_) container_->removeView(menu_, false);
  if (edit_) container_->removeView(edit_, false);
  shown_ = false;
}

// Redraws at once what an edit can change. The name label is left out because an edit does not
// alter it.
void ParamElement::UpdateElementViews(KitSurface* context) {
  if (!context) return;
  if (kind_ == kOptionMenu) {
    if (menu_) menu_->draw(context);
  } else if (kind_ != kPageSwitch) {
    if (valueLabel_) valueLabel_->draw(context);
    if (control_) control_->draw(context);
    if (edit_) edit_->draw(context);
  }
}

// Entry point for edits from the views: works out a normalised value, sends it to the plug-in
// through ApplyElementValue and then redraws. A page switch only toggles the editor's page and
// sends no value.
void ParamElement::ElementValueChanged(KitSurface* context, KitControl* control) {
  float v = control ? control->getValue() : 0.0f;
  if (kind_ == kPageSwitch && editor_) editor_->TogglePage();
  if (kind_ == kOptionMenu && menu_) {
    const int32_t span = info_.maximum - info_.minimum;
    // The menu's own value is replaced by entry / span: entry 1 of the range -2..2 gives 0.25. A
    // range with a single entry gives 0 instead of dividing by zero.
    v = span > 0 ? static_cast<float>(menu_->getCurrent()) / static_cast<float>(span) : 0.0f;
  }
  if (kind_ != kPageSwitch) ApplyElementValue(v);
  UpdateElementViews(context);
}

void ParamElement::ApplyElementValue(float v) {
  if (!plugin_ || param_ < 0) return;
  if ((kind_ == kKnob || kind_ == kSlider || kind_ == kValueDisplay || kind_ == kNumberDisplay ||
       kind_ == kExisting) && control_) {
    // Step requests are tested first and return early, so the control's value is not sent on top
    // of the step.
    if (control_->stepUp()) {
      plugin_->StepVstParam(param_, 1);
      return;
    }
    if (control_->stepDown()) {
      plugin_->StepVstParam(param_, -1);
      return;
    }
  }
  v = std::min(std::max(v, 0.0f), 1.0f);
  // Depends on the order of the kinds in the enum: one inserted between kKnob and kNumberDisplay
  // takes this path and skips the branches below.
  if (kind_ >= kKnob && kind_ <= kNumberDisplay) {
    plugin_->setParameterAutomated(param_, v);
  } else if (kind_ == kKeyControl) {
    // Uses the plain setter: in VST 2 setParameterAutomated also reports the change to the host,
    // which setParameter does not.
    plugin_->setParameter(param_, v);
  } else if (kind_ == kTextEdit) {
    // The typed text goes to the plug-in for conversion, and v is ignored.
    if (edit_) plugin_->SetVstParamText(param_, edit_->getText());
  } else if (kind_ == kExisting && control_) {
    // An attached control decides for itself whether its text or its position is the edit.
    if (control_->clickAction())
      plugin_->SetVstParamText(param_, control_->GetControlText());
    else
      plugin_->setParameterAutomated(param_, v);
  }
}

// Drops the pointers without removing or deleting the views, for use when they are no longer this
// element's to touch. Parameter, plug-in and kind remain, so ShowElementValueText still updates
// valueText_, while showing and hiding return at once until the element is bound again.
void ParamElement::ForgetViews() {
  valueLabel_ = nullptr;
  nameLabel_ = nullptr;
  menu_ = nullptr;
  edit_ = nullptr;
  control_ = nullptr;
  container_ = nullptr;
  shown_ = false;
}
