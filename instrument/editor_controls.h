// The editor's controls over one base, and the panel that holds them on a page. A control keeps
// a table of links, each tying it to one VST parameter: what the mouse made of it (edit value),
// what it was at the press, what the plug-in last said (plug-in value) and what was drawn. All
// share one mouse protocol (drag, Ctrl-click resets, Alt-click steps, or a click action); each
// decides how it draws and what a mouse position means.
#pragma once

#include <cstdint>
#include <vector>

#include "instrument/editor_kit.h"
#include "instrument/parameter.h"
#include "instrument/support_utils.h"

class InstrumentPluginBase;

struct ControlLink {
  int32_t param = -1;
  float edit = 0.0f;
  float press = 0.0f;
  float plugin = 0.0f;
  float drawn = 0.0f;
  float defaultValue = 0.5f;
};

class ControlBase : public KitControl {
 public:
  enum Kind { kOrdinary = 0, kSwitchView = 2, kPageSwitch = 10, kUnrecorded = 11, kMultiLink = 13 };
  ControlBase(const KitRect& size, KitControlListener* listener, int32_t tag, int32_t links = 1);

  void draw(KitSurface* context) override;
  void mouse(KitSurface* context, KitPoint where) override;
  bool isDirty() const override;
  void setDirty(bool dirty) override { ownDirty_ = dirty; }
  void setValue(float value) override;
  float getValue() const override { return links_[0].edit; }
  void setDefaultValue(float value) override;
  void setTag(int32_t tag) override { links_[0].param = tag; }

  virtual void SetLinkPluginValue(int32_t param, float value);
  virtual bool TakeChangedLink(int32_t* param, float* value);
  virtual void SetKnobModeFlag(bool circular) { circular_ = circular; }
  virtual void SetLinkParam(int32_t link, int32_t param);
  virtual void SetLinkDefault(int32_t param, float value);
  virtual float ValueAtPoint(KitPoint where) { (void)where; return 0.0f; }
  virtual void ClickAction(KitPoint where) { (void)where; }
  virtual void SetLabelFlag(bool flag) { labelFlag_ = flag; }
  virtual const char* GetControlText() const { return controlText_.data(); }
  virtual void SetText(const char* text);

  float GetLinkValue(int32_t i) const { return Link(i).plugin; }
  int32_t GetLinkParam(int32_t i) const { return Link(i).param; }
  int32_t LinkCount() const { return static_cast<int32_t>(links_.size()); }
  void SetLinkEditValue(KitSurface* context, int32_t i, float value);
  static bool PointInRect(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return x >= left && x <= right && y >= top && y <= bottom;
  }
  void WaitWithIdle(uint32_t ms);

  bool stepUp() const { return stepUp_; }
  bool stepDown() const { return stepDown_; }
  bool clickAction() const { return clickAction_; }
  void setClickAction(bool on) { clickAction_ = on; }
  bool circular() const { return circular_; }
  int32_t kind() const { return kind_; }
  void setKind(int32_t kind) { kind_ = kind; }
  const char* text() const { return text_; }
  void setControlText(const char* text);

 protected:
  const ControlLink& Link(int32_t i) const;
  void Notify(KitSurface* context) {
    if (listener_) listener_->valueChanged(context, this);
  }

  bool stepDown_ = false;
  bool stepUp_ = false;
  bool clickAction_ = false;
  bool ownDirty_ = true;
  bool labelFlag_ = true;
  bool circular_ = true;
  float pressValue_ = -9.9f;
  std::vector<char> controlText_{'\0'};
  char text_[129] = {};
  std::vector<ControlLink> links_;
  int32_t kind_ = kOrdinary;
};

// A knob whose handle runs on an ellipse; circular or linear dragging.
class KnobControl : public ControlBase {
 public:
  KnobControl(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* background,
              const KitBitmap* handle);
  void draw(KitSurface* context) override;
  float ValueAtPoint(KitPoint where) override;

 protected:
  void DrawBackground(KitSurface* context);
  const KitBitmap* background_;
  const KitBitmap* handle_;
};

// A knob drawn from a strip of frames laid out in five columns.
class FilmstripKnob : public KnobControl {
 public:
  FilmstripKnob(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* background,
                const KitBitmap* strip, int32_t frames);
  void draw(KitSurface* context) override;
  // The frame shown for a value and its source offset in the strip.
  int32_t FrameOf(float value) const;
  KitPoint FrameOffset(int32_t frame) const;

 private:
  int32_t frames_;
};

// A switch stepping through n states, one frame each, one below the other.
class StepSwitch : public ControlBase {
 public:
  StepSwitch(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* bitmap, int32_t states);
  void draw(KitSurface* context) override;
  void mouse(KitSurface* context, KitPoint where) override;
  int32_t FrameOf(float value) const;

 private:
  const KitBitmap* bitmap_;
  int32_t states_;
};

// A lamp of two frames: lit above 0.00001. Ignores the mouse.
class OnOffButton : public ControlBase {
 public:
  OnOffButton(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* bitmap);
  void draw(KitSurface* context) override;
  void mouse(KitSurface*, KitPoint) override {}

 private:
  const KitBitmap* bitmap_;
};

// A grid of cells: the upper half of the bitmap plain, the lower half highlighted.
class GridSelector : public ControlBase {
 public:
  GridSelector(const KitRect& size, KitControlListener* listener, int32_t tag, int32_t columns, int32_t rows,
               bool rowMajor, const KitBitmap* bitmap, bool hideUnselected);
  void draw(KitSurface* context) override;
  float ValueAtPoint(KitPoint where) override;
  int32_t CellOf(float value) const;

 private:
  int32_t columns_;
  int32_t rows_;
  bool rowMajor_;
  const KitBitmap* bitmap_;
  bool hideUnselected_;
};

// A value field: its text in the text area, a down and an up zone beside it; dragging elsewhere
// moves the value.
class TextButton : public ControlBase {
 public:
  TextButton(const KitRect& size, KitControlListener* listener, int32_t tag, const KitRect& textArea,
             const KitRect& upZone, const KitRect& downZone, const KitBitmap* background, int32_t font,
             KitColour colour);
  void draw(KitSurface* context) override;
  float ValueAtPoint(KitPoint where) override;
  void moveBy(int32_t dx, int32_t dy) override;

 private:
  KitRect textArea_;
  KitRect upZone_;
  KitRect downZone_;
  const KitBitmap* background_;
  int32_t font_;
  KitColour colour_;
};

// A parameter's value as a text over its background: the common part of the displays.
class TextDisplay : public ControlBase {
 public:
  TextDisplay(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* background,
              const ParamInfo& info);
  void draw(KitSurface* context) override;
  // The text shown for a value.
  virtual void FormatValue(float value, char* out, size_t size) const;
  void SetParamInfo(const ParamInfo& info) { info_ = info; }
  void SetDisplayFont(int32_t font) { font_ = font; }
  void SetFillColour(KitColour c) { second_ = c; }
  void SetFontColour(KitColour c) { first_ = c; }
  void SetDisplayAlignment(int32_t align) { align_ = align; }

 protected:
  const KitBitmap* background_;
  ParamInfo info_;
  int32_t font_ = 4;
  KitColour first_;
  KitColour second_;
  int32_t align_ = 1;
};

// The number of a parameter, or with a range a signed whole and hundredths ("12:00").
class NumberDisplay : public TextDisplay {
 public:
  using TextDisplay::TextDisplay;
  float ValueAtPoint(KitPoint where) override;
  void SetRange(int32_t range) {
    range_ = range;
    setDirty(true);
  }
  int32_t Range() const { return range_; }
  void FormatValue(float value, char* out, size_t size) const override;

 private:
  int32_t range_ = 0;
};

// A text over the background; with the mouse enabled a click toggles its value.
class LabelControl : public ControlBase {
 public:
  LabelControl(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* background,
               int32_t font, KitColour colour, int32_t align);
  void draw(KitSurface* context) override;
  void mouse(KitSurface* context, KitPoint where) override;

 private:
  const KitBitmap* background_;
  int32_t font_;
  KitColour colour_;
  int32_t align_;
};

// An invisible area whose click hands the plug-in a command with two arguments.
class HotSpot : public ControlBase {
 public:
  HotSpot(const KitRect& size, KitControlListener* listener, int32_t tag, InstrumentPluginBase* plugin,
          int32_t command, int32_t a, int32_t b);
  void draw(KitSurface*) override { setDirty(false); }
  void mouse(KitSurface* context, KitPoint where) override;

 private:
  InstrumentPluginBase* plugin_;
  int32_t command_;
  int32_t a_;
  int32_t b_;
};

// A button that opens a file dialog at a click; the chosen path becomes its control text.
class FileSelectorButton : public ControlBase {
 public:
  FileSelectorButton(const KitRect& size, KitControlListener* listener, int32_t tag, InstrumentPluginBase* plugin);
  void draw(KitSurface*) override { setDirty(false); }
  void ClickAction(KitPoint where) override;
  void SetDialog(const char* title, const char* filterName, const char* pattern, const char* registryName,
                 int32_t mode);
  const char* RegistryName() const { return registryName_; }

 private:
  InstrumentPluginBase* plugin_;
  char title_[64] = "File Dialog";
  char filterName_[64] = "Any File";
  char pattern_[32] = "*.*";
  char registryName_[64] = "FileDialog";
  int32_t mode_ = 0;
  bool busy_ = false;
};

// A step switch whose number of states is the parameter's (maximum - minimum + 1), read at each
// draw.
class FrameSwitch : public ControlBase {
 public:
  FrameSwitch(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* bitmap,
              InstrumentPluginBase* plugin);
  void draw(KitSurface* context) override;
  void mouse(KitSurface* context, KitPoint where) override;
  bool isDirty() const override;
  int32_t States() const;

 private:
  const KitBitmap* bitmap_;
  InstrumentPluginBase* plugin_;
  int32_t drawnStates_ = -1;
};

// A grid whose cells count from 1: value (index + 1) / cells, 0 meaning none chosen.
class ToggleGrid : public ControlBase {
 public:
  ToggleGrid(const KitRect& size, KitControlListener* listener, int32_t tag, int32_t columns, int32_t rows,
             bool rowMajor, const KitBitmap* bitmap);
  void draw(KitSurface* context) override;
  float ValueAtPoint(KitPoint where) override;

 private:
  KitRect Cell(int32_t k) const;
  int32_t columns_;
  int32_t rows_;
  bool rowMajor_;
  const KitBitmap* bitmap_;
};

// A key of two frames that plays while pressed: the velocity grows to the right.
class KeyControl : public ControlBase {
 public:
  KeyControl(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* bitmap,
             InstrumentPluginBase* plugin);
  void draw(KitSurface* context) override;
  void mouse(KitSurface* context, KitPoint where) override;
  int32_t VelocityAt(int32_t x) const;

 private:
  const KitBitmap* bitmap_;
  InstrumentPluginBase* plugin_;
};

// A picture; always redrawn.
class ImageControl : public ControlBase {
 public:
  ImageControl(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* bitmap);
  void draw(KitSurface* context) override;
  void mouse(KitSurface*, KitPoint) override {}
  void update(KitSurface* context) override { draw(context); }

 private:
  const KitBitmap* bitmap_;
};

// A bar drawn in the top span pixels over its background.
class MeterBar : public ControlBase {
 public:
  MeterBar(const KitRect& size, KitControlListener* listener, int32_t tag, int32_t span, const KitBitmap* bar,
           const KitBitmap* background);
  void draw(KitSurface* context) override;
  float ValueAtPoint(KitPoint where) override;

 private:
  int32_t span_;
  const KitBitmap* bar_;
  const KitBitmap* background_;
};

// A handle travelling over a background rectangle: horizontal when wider than high.
class Slider : public ControlBase {
 public:
  Slider(const KitRect& size, KitControlListener* listener, int32_t tag, const KitRect& back, const KitBitmap* handle,
         const KitBitmap* background);
  void draw(KitSurface* context) override;
  float ValueAtPoint(KitPoint where) override;
  void moveBy(int32_t dx, int32_t dy) override;

 private:
  bool Horizontal() const { return size_.Width() > size_.Height(); }
  KitRect back_;
  KitRect travel_;
  const KitBitmap* handle_;
  const KitBitmap* background_;
};

// A parameter's value as text: "-oo" at the minimum of a level, else the number.
class ValueDisplay : public TextDisplay {
 public:
  using TextDisplay::TextDisplay;
  float ValueAtPoint(KitPoint where) override;
  void FormatValue(float value, char* out, size_t size) const override;
};

// An on-screen keyboard of one to five octaves from C2: lit notes, and notes played with the
// mouse (note x 0.001 + velocity x 0.000001 + 0.0000001 as the value).
class KeyboardControl : public ControlBase {
 public:
  KeyboardControl(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* bitmap);
  void draw(KitSurface* context) override;
  void mouse(KitSurface* context, KitPoint where) override;
  void SetOctaves(int32_t octaves);
  void SetKeyboardNote(int32_t note, int32_t velocity);
  int32_t NoteVelocity(int32_t note) const { return velocities_[note & 127]; }
  double OctaveWidth() const { return 648.0 / (7 * octaves_ + 1) * 7; }
  // The note under a point, -1 outside the keys.
  int32_t NoteAt(KitPoint where) const;

 private:
  const KitBitmap* bitmap_;
  int32_t octaves_ = 5;
  uint8_t velocities_[128] = {};
};

// Samples drawn as one vertical line per column, with up to three markers that the mouse drags.
class CurveDisplay : public ControlBase {
 public:
  CurveDisplay(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* background,
               int32_t links);
  void draw(KitSurface* context) override;
  void mouse(KitSurface* context, KitPoint where) override;
  void SetCurvePoints(const float* samples, int32_t count, int32_t mode);

 private:
  const KitBitmap* background_;
  std::vector<float> low_;
  std::vector<float> high_;
};

// The platform's open (mode 0) or save (mode 1) dialog: starts in folder when it is not empty,
// asks before a save over an existing file, and leaves the chosen path in path; folder then holds
// the folder the dialog ended in. False when nothing was chosen.
bool KitChooseFile(const char* title, const char* filterName, const char* pattern, int32_t mode, char* folder,
                   size_t folderSize, char* path, size_t pathSize);

// A page's view container: children placed relative to it, drawn over its background, the
// last touched child forgotten when it goes.
class Panel : public KitView {
 public:
  using AfterDraw = void (*)(void* owner, KitSurface* context);
  Panel(const KitRect& size, KitFrame* frame, const KitBitmap* background, bool offscreen);
  ~Panel() override;
  // The panel does not own its children: they are deleted by removeAll or by the one that made them.
  void addView(KitView* view);
  void removeView(KitView* view, bool remove);
  void removeAll(bool remove);
  bool isChild(const KitView* view) const { return children_.ListContains(view); }
  void draw(KitSurface* context) override;
  void update(KitSurface* context) override;
  void mouse(KitSurface* context, KitPoint where) override;
  bool isDirty() const override;
  void moveBy(int32_t dx, int32_t dy) override;
  bool isContainer() const override { return true; }
  void SetAfterDraw(AfterDraw hook, void* owner) {
    afterDraw_ = hook;
    afterDrawOwner_ = owner;
  }
  void MarkFullRedraw() { fullRedraw_ = true; }
  const KitBitmap* Background() const { return background_; }
  int32_t ChildCount() const;

 private:
  const KitBitmap* background_;
  std::unique_ptr<KitSurface> offscreen_;
  mutable PluginList children_;
  KitView* lastTouched_ = nullptr;
  AfterDraw afterDraw_ = nullptr;
  void* afterDrawOwner_ = nullptr;
  bool fullRedraw_ = true;
};
