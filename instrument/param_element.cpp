// Parameter elements: the makers of their views, the edits they send to the plug-in and the
// values and texts they show from it.
#include "instrument/param_element.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "instrument/instrument_plugin.h"
#include "instrument/plugin_editor_base.h"

float CurvePosition(float value, float curve) {
  if (std::fabs(curve) <= 0.01f) return value;
  return static_cast<float>(std::log(1.0 + value * (std::exp(static_cast<double>(curve)) - 1.0)) / curve);
}

float CurveValue(float position, float curve) {
  if (std::fabs(curve) <= 0.01f) return position;
  return static_cast<float>((std::exp(static_cast<double>(curve) * position) - 1.0) /
                            (std::exp(static_cast<double>(curve)) - 1.0));
}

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
  ReadInfo();
  return true;
}

void ParamElement::ReadInfo() {
  if (plugin_ && param_ >= 0) plugin_->GetVstParamInfo(param_, &info_);
}

void ParamElement::InitElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin, Panel* container) {
  Bind(n, editor, plugin, container);
  if (plugin_ && container_) ShowElementValueText(plugin_->getParameter(param_));
}

void ParamElement::MakeStepSwitchElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                                         Panel* container, int32_t x, int32_t y, const KitBitmap* bitmap) {
  if (!plugin || !editor || !bitmap || !Bind(n, editor, plugin, container)) return;
  kind_ = kStepSwitch;
  const int32_t states = info_.maximum - info_.minimum + 1;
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
  menu_ = new KitOptionMenu(r, this, n, background);
  menu_->setFont(4);
  menu_->setFontColour(fontColour);
  FillOptionMenu();
  ShowElementValueText(plugin_->getParameter(param_));
  container_->addView(menu_);
  shown_ = true;
}

void ParamElement::MakeNumberDisplayElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                                            Panel* container, const KitRect& r, KitColour fontColour) {
  if (!plugin || !editor || !Bind(n, editor, plugin, container)) return;
  kind_ = kNumberDisplay;
  auto* display = new NumberDisplay(r, this, n, container->Background(), info_);
  display->SetDisplayFont(4);
  display->SetFillColour(KitColour{172, 255, 177, 0});
  display->SetFontColour(fontColour);
  display->SetDisplayAlignment(1);
  AttachControl(display);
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
  edit_->setBackColour(sum < 334 ? KitColour{240, 240, 255, 0} : KitColour{20, 20, 40, 0});
  edit_->setBackOffset(KitPoint{r.left, r.top});
  ShowElementValueText(plugin_->getParameter(param_));
  container_->addView(edit_);
  shown_ = true;
}

void ParamElement::BindElementToControl(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                                        Panel* container, ControlBase* control) {
  if (!plugin || !editor || !control || !Bind(n, editor, plugin, container)) return;
  kind_ = kExisting;
  control->setListener(this);
  AttachControl(control);
}

void ParamElement::AttachControl(ControlBase* control) {
  if (!plugin_ || !control) return;
  control_ = control;
  const float span = static_cast<float>(info_.maximum - info_.minimum);
  const float position = info_.maximum > info_.minimum ? static_cast<float>(info_.defaultValue - info_.minimum) / span : 0.5f;
  control->setDefaultValue(CurvePosition(position, info_.curve));
  ShowElementValueText(plugin_->getParameter(param_));
  container_->addView(control);
  shown_ = true;
}

void ParamElement::FillOptionMenu() {
  if (!menu_ || !info_.cells || info_.decimals <= 0 || info_.decimals >= 320) return;
  menu_->removeAllEntry();
  char cell[320];
  for (int32_t v = info_.minimum; v <= info_.maximum; ++v) {
    const int32_t i = v - info_.minimum;
    std::memcpy(cell, info_.cells + static_cast<size_t>(i) * info_.decimals, static_cast<size_t>(info_.decimals));
    cell[info_.decimals] = '\0';
    menu_->addEntry(cell);
  }
  if (plugin_) menu_->setCurrent(plugin_->GetVstParamValue(param_) - info_.minimum);
}

void ParamElement::ShowElementValueText(float value) {
  if (param_ >= 0 && kind_ != kPageSwitch && plugin_) {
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
    default:
      if (control_) {
        control_->setValue(value);
        control_->SetText(valueText_);
      }
      break;
  }
}

void ParamElement::RefreshElementFully(const char*) {
  if (kind_ == kPageSwitch) return;
  ReadInfo();
  if (kind_ == kOptionMenu) FillOptionMenu();
  if (kind_ == kNumberDisplay && control_) static_cast<NumberDisplay*>(control_)->SetParamInfo(info_);
  if (plugin_ && param_ >= 0) ShowElementValueText(plugin_->getParameter(param_));
}

void ParamElement::SetNumberDisplayValue(int32_t range) {
  if (kind_ == kNumberDisplay && control_) static_cast<NumberDisplay*>(control_)->SetRange(range);
}

void ParamElement::ShowElementViews() {
  if (!container_) return;
  if (control_) container_->addView(control_);
  if (menu_) container_->addView(menu_);
  if (edit_) container_->addView(edit_);
  shown_ = true;
}

void ParamElement::HideElementViews() {
  if (!container_) return;
  if (control_) container_->removeView(control_, false);
  if (menu_) container_->removeView(menu_, false);
  if (edit_) container_->removeView(edit_, false);
  shown_ = false;
}

void ParamElement::UpdateElementViews(KitSurface* context) {
  if (!context) return;
  if (kind_ == kOptionMenu) {
    if (menu_) menu_->draw(context);
  } else if (kind_ != kPageSwitch) {
    if (control_) control_->draw(context);
    if (edit_) edit_->draw(context);
  }
}

void ParamElement::ElementValueChanged(KitSurface* context, KitControl* control) {
  float v = control ? control->getValue() : 0.0f;
  if (kind_ == kPageSwitch && editor_) editor_->TogglePage();
  if (kind_ == kOptionMenu && menu_) {
    const int32_t span = info_.maximum - info_.minimum;
    v = span > 0 ? static_cast<float>(menu_->getCurrent()) / static_cast<float>(span) : 0.0f;
  }
  if (kind_ != kPageSwitch) ApplyElementValue(v);
  UpdateElementViews(context);
}

void ParamElement::ApplyElementValue(float v) {
  if (!plugin_ || param_ < 0) return;
  if ((kind_ == kKnob || kind_ == kSlider || kind_ == kValueDisplay || kind_ == kNumberDisplay ||
       kind_ == kExisting) && control_) {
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
  if (kind_ >= kKnob && kind_ <= kNumberDisplay) {
    plugin_->setParameterAutomated(param_, v);
  } else if (kind_ == kKeyControl) {
    plugin_->setParameter(param_, v);
  } else if (kind_ == kTextEdit) {
    if (edit_) plugin_->SetVstParamText(param_, edit_->getText());
  } else if (kind_ == kExisting && control_) {
    if (control_->clickAction())
      plugin_->SetVstParamText(param_, control_->GetControlText());
    else
      plugin_->setParameterAutomated(param_, v);
  }
}

void ParamElement::ForgetViews() {
  menu_ = nullptr;
  edit_ = nullptr;
  control_ = nullptr;
  container_ = nullptr;
  shown_ = false;
}
