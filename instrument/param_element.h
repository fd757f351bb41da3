// A parameter element ties one VST parameter of the plug-in to the views that show and edit it:
// a control, or an option menu, or a text edit. It is their listener: an edit becomes a
// parameter change of the plug-in, and a refresh from the editor sets the views from the plug-in.
#pragma once

#include <cstdint>

#include "instrument/editor_controls.h"
#include "instrument/editor_kit.h"
#include "instrument/parameter.h"

class InstrumentPluginBase;
class PluginEditorBase;

// Positions of a control and the values they stand for, through a curve factor c.
float CurvePosition(float value, float curve);
float CurveValue(float position, float curve);

class ParamElement : public KitControlListener {
 public:
  enum Kind {
    kFree = 0, kPlain = 1, kKnob = 3, kSlider = 4, kStepSwitch = 5, kGridSelector = 6, kToggleGrid = 7,
    kOptionMenu = 8, kValueDisplay = 9, kNumberDisplay = 10, kPageSwitch = 11, kKeyControl = 12,
    kTextEdit = 13, kExisting = 14
  };

  void valueChanged(KitSurface* context, KitControl* control) override { ElementValueChanged(context, control); }

  void InitElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin, Panel* container);
  // A film-strip knob; a value label of 40 x 12 centred on (x - dx, y - dy) unless both offsets
  // are 0, and on request a name label above it.
  void MakeKnobElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin, Panel* container,
                       const KitRect& r, const KitBitmap* strip, int32_t dx, int32_t dy, bool nameLabel);
  // A slider whose handle travels over span from its anchor (vertical when w <= h); with a label
  // width, a value label of that width centred above the span.
  void MakeSliderElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin, Panel* container,
                         const KitRect& r, const KitBitmap* handle, int32_t labelWidth);
  void MakeToggleGridElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin, Panel* container,
                             int32_t x, int32_t y, int32_t columns, int32_t rows, bool rowMajor,
                             const KitBitmap* bitmap);
  void MakeValueDisplayElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                               Panel* container, const KitRect& r, KitColour fontColour);
  void MakeKeyControlElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin, Panel* container,
                             const KitRect& r, const KitBitmap* bitmap);
  // Only a value label of w x h centred on (x, y), in the name-label colour.
  void MakeValueLabelElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin, Panel* container,
                             int32_t x, int32_t y, int32_t w, int32_t h);
  void AddNameLabel(int32_t x, int32_t y, int32_t w, int32_t h);
  void AddValueLabel(int32_t centreX, int32_t centreY, int32_t w, int32_t h, KitColour colour);
  void MakeStepSwitchElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin, Panel* container,
                             int32_t x, int32_t y, const KitBitmap* bitmap);
  void MakeGridSelectorElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                               Panel* container, int32_t x, int32_t y, int32_t columns, int32_t rows,
                               const KitBitmap* bitmap);
  void MakeOptionMenuElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin, Panel* container,
                             const KitRect& r, const KitBitmap* background, KitColour fontColour);
  void MakeNumberDisplayElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin,
                                Panel* container, const KitRect& r, KitColour fontColour);
  void MakeTextEditElement(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin, Panel* container,
                           const KitRect& r, KitColour fontColour, const KitBitmap* background);
  void BindElementToControl(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin, Panel* container,
                            ControlBase* control);

  void AttachControl(ControlBase* control);
  // A number or value display in the small font, centred, with the fill colour.
  void AttachDisplay(TextDisplay* display, KitColour fontColour);
  void FillOptionMenu();
  void ShowElementValueText(float value);
  void RefreshElementFully(const char* text);
  void SetNumberDisplayValue(int32_t range);
  void ShowElementViews();
  void HideElementViews();
  void UpdateElementViews(KitSurface* context);
  void ElementValueChanged(KitSurface* context, KitControl* control);
  void ApplyElementValue(float v);
  // Forgets the views (they went with their panel) and the binding's views, keeping the binding.
  void ForgetViews();

  int32_t Param() const { return param_; }
  int32_t kind() const { return kind_; }
  bool Shown() const { return shown_; }
  ControlBase* Control() const { return control_; }
  LabelControl* ValueLabel() const { return valueLabel_; }
  LabelControl* NameLabel() const { return nameLabel_; }
  KitOptionMenu* OptionMenu() const { return menu_; }
  KitTextEdit* TextEdit() const { return edit_; }
  const ParamInfo& Info() const { return info_; }
  const char* ValueText() const { return valueText_; }
  void SetKind(int32_t kind) { kind_ = kind; }

 private:
  bool Bind(int32_t n, PluginEditorBase* editor, InstrumentPluginBase* plugin, Panel* container);
  void ReadInfo();

  bool shown_ = false;
  int32_t param_ = -1;
  int32_t kind_ = kFree;
  ParamInfo info_{};
  KitOptionMenu* menu_ = nullptr;
  KitTextEdit* edit_ = nullptr;
  ControlBase* control_ = nullptr;
  LabelControl* valueLabel_ = nullptr;
  LabelControl* nameLabel_ = nullptr;
  KitColour nameColour_{180, 220, 250, 0};
  KitColour fillColour_{172, 255, 177, 0};
  Panel* container_ = nullptr;
  PluginEditorBase* editor_ = nullptr;
  InstrumentPluginBase* plugin_ = nullptr;
  char valueText_[64] = {};
};
