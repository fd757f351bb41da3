// The editor's controls and panels: the shared mouse protocol of ControlBase and what each
// control draws and makes of a mouse position.
#include "instrument/editor_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "instrument/instrument_plugin.h"

namespace {

float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// Part of a full-page bitmap lying behind a control.
void DrawBackgroundPart(KitSurface* context, const KitBitmap* background, const KitRect& r) {
  if (background) context->CopyBitmap(*background, r, r.left, r.top);
}

}  // namespace

ControlBase::ControlBase(const KitRect& size, KitControlListener* listener, int32_t tag, int32_t links)
    : KitControl(size, listener, tag), links_(static_cast<size_t>(std::max(links, 1))) {
  links_[0].param = tag;
  if (links > 1) kind_ = kMultiLink;
}

const ControlLink& ControlBase::Link(int32_t i) const {
  if (i < 0) i = 0;
  if (i >= LinkCount()) i = LinkCount() - 1;
  return links_[static_cast<size_t>(i)];
}

void ControlBase::draw(KitSurface*) {
  for (ControlLink& l : links_) l.drawn = l.plugin;
  ownDirty_ = false;
}

bool ControlBase::isDirty() const {
  if (ownDirty_) return true;
  for (const ControlLink& l : links_)
    if (l.plugin != l.drawn) return true;
  return false;
}

void ControlBase::setValue(float value) {
  links_[0].plugin = value;
  if (value != links_[0].drawn) ownDirty_ = true;
}

void ControlBase::setDefaultValue(float value) { links_[0].defaultValue = Clamp01(value); }

void ControlBase::SetLinkPluginValue(int32_t param, float value) {
  for (ControlLink& l : links_)
    if (l.param == param) {
      l.plugin = Clamp01(value);
      if (l.plugin != l.drawn) ownDirty_ = true;
      return;
    }
}

bool ControlBase::TakeChangedLink(int32_t* param, float* value) {
  for (ControlLink& l : links_)
    if (l.edit != l.press) {
      *param = l.param;
      *value = l.edit;
      l.press = l.edit;
      return true;
    }
  return false;
}

void ControlBase::SetLinkParam(int32_t link, int32_t param) {
  if (link >= 0 && link < LinkCount()) links_[static_cast<size_t>(link)].param = param;
}

void ControlBase::SetLinkDefault(int32_t param, float value) {
  for (ControlLink& l : links_)
    if (l.param == param) {
      l.defaultValue = Clamp01(value);
      return;
    }
}

void ControlBase::SetText(const char* text) {
  const char* t = text ? text : "";
  if (std::strncmp(t, text_, 128) == 0) return;
  std::strncpy(text_, t, 128);
  text_[128] = '\0';
  ownDirty_ = true;
}

void ControlBase::setControlText(const char* text) {
  const char* t = text ? text : "";
  controlText_.assign(t, t + std::strlen(t));
  controlText_.push_back('\0');
}

void ControlBase::SetLinkEditValue(KitSurface* context, int32_t i, float value) {
  if (i < 0 || i >= LinkCount()) return;
  links_[static_cast<size_t>(i)].edit = value;
  Notify(context);
}

void ControlBase::WaitWithIdle(uint32_t ms) {
  KitFrame* f = frame();
  if (!f) return;
  const uint32_t start = f->NowMs();
  while (f->NowMs() - start < ms) f->idle();
}

void ControlBase::mouse(KitSurface* context, KitPoint where) {
  KitFrame* f = frame();
  if (!f) return;
  int32_t buttons = f->Buttons();
  ControlLink& l0 = links_[0];
  l0.edit = l0.plugin;
  l0.press = l0.plugin;
  pressValue_ = l0.plugin;
  stepUp_ = stepDown_ = false;
  if (clickAction_) {
    ClickAction(where);
    Notify(context);
    return;
  }
  if (buttons & kKitControl) {
    l0.edit = l0.defaultValue;
    Notify(context);
    return;
  }
  const auto held = [&]() { return (f->Buttons() & (kKitLeft | kKitRight)) != 0; };
  if ((buttons & kKitAlt) && (buttons & (kKitLeft | kKitRight))) {
    while (held()) {
      const bool upper = f->MousePosition().y < (size_.top + size_.bottom) / 2;
      stepUp_ = upper;
      stepDown_ = !upper;
      Notify(context);
      for (int i = 0; i < 5 && held(); ++i) WaitWithIdle(40);
    }
    stepUp_ = stepDown_ = false;
    return;
  }
  while (held()) {
    const float v = Clamp01(ValueAtPoint(f->MousePosition()));
    l0.edit = v;
    if (v != l0.press || stepUp_ || stepDown_) Notify(context);
    f->idle();
    for (int i = 0; i < 5 && (stepUp_ || stepDown_) && f->Buttons() != 0; ++i) WaitWithIdle(40);
    buttons = f->Buttons();
  }
  stepUp_ = stepDown_ = false;
}

KnobControl::KnobControl(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* background,
                         const KitBitmap* handle)
    : ControlBase(size, listener, tag), background_(background), handle_(handle) {}

void KnobControl::DrawBackground(KitSurface* context) { DrawBackgroundPart(context, background_, size_); }

void KnobControl::draw(KitSurface* context) {
  DrawBackground(context);
  const float v = links_[0].plugin;
  if (handle_) {
    const double a = (v - 0.2) * 5.235987755983;
    const int32_t w = size_.Width(), h = size_.Height();
    const int32_t dx = static_cast<int32_t>(std::trunc(std::cos(a) * (w - handle_->Width()) / 2 + 0.5));
    const int32_t dy = static_cast<int32_t>(std::trunc(std::sin(a) * (h - handle_->Height()) / 2 + 0.5));
    const int32_t cx = (size_.left + size_.right) / 2 - dx - handle_->Width() / 2;
    const int32_t cy = (size_.top + size_.bottom) / 2 - dy - handle_->Height() / 2;
    context->CopyBitmap(*handle_, MakeRect(cx, cy, handle_->Width(), handle_->Height()), 0, 0, true);
  }
  ControlBase::draw(context);
}

float KnobControl::ValueAtPoint(KitPoint where) {
  const int32_t cx = (size_.left + size_.right) / 2, cy = (size_.top + size_.bottom) / 2;
  if (!circular_) return Clamp01(pressValue_ + static_cast<float>(cy - where.y) / 240.0f);
  const int32_t dx = where.x - cx, dy = where.y - cy;
  if (dx == 0 && dy == 0) return links_[0].edit;
  const float v = Clamp01(static_cast<float>((std::atan2(dx, -dy) + 2.618) * 0.19098549));
  return std::fabs(v - links_[0].plugin) > 0.7f ? links_[0].plugin : v;
}

FilmstripKnob::FilmstripKnob(const KitRect& size, KitControlListener* listener, int32_t tag,
                             const KitBitmap* background, const KitBitmap* strip, int32_t frames)
    : KnobControl(size, listener, tag, background, strip), frames_(std::max(frames, 1)) {}

int32_t FilmstripKnob::FrameOf(float value) const {
  return static_cast<int32_t>(std::trunc(value * (frames_ - 1) + 0.001));
}

KitPoint FilmstripKnob::FrameOffset(int32_t frame) const {
  const int32_t k = std::max(frames_ / 5, 1);
  return KitPoint{(frame / k) * size_.Width(), (frame % k) * size_.Height()};
}

void FilmstripKnob::draw(KitSurface* context) {
  DrawBackground(context);
  if (handle_) {
    const KitPoint o = FrameOffset(FrameOf(links_[0].plugin));
    context->CopyBitmap(*handle_, size_, o.x, o.y, true);
  }
  ControlBase::draw(context);
}

StepSwitch::StepSwitch(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* bitmap,
                       int32_t states)
    : ControlBase(size, listener, tag), bitmap_(bitmap), states_(states) {}

int32_t StepSwitch::FrameOf(float value) const {
  return states_ < 2 ? 0 : static_cast<int32_t>(std::trunc((states_ - 1) * value + 0.001));
}

void StepSwitch::draw(KitSurface* context) {
  if (bitmap_) context->CopyBitmap(*bitmap_, size_, 0, FrameOf(links_[0].plugin) * size_.Height());
  ControlBase::draw(context);
}

void StepSwitch::mouse(KitSurface* context, KitPoint where) {
  KitFrame* f = frame();
  if (!f || states_ < 2) return;
  const int32_t buttons = f->Buttons();
  if (clickAction_ || (buttons & (kKitControl | kKitAlt))) {
    ControlBase::mouse(context, where);
    return;
  }
  const float step = 1.0f / static_cast<float>(states_ - 1);
  const float v = links_[0].plugin;
  links_[0].press = v;
  float next;
  if (buttons & kKitLeft)
    next = v < 0.01f ? 1.0f : v - step;
  else
    next = v > 0.99f ? 0.0f : v + step;
  SetLinkEditValue(context, 0, Clamp01(next));
}

OnOffButton::OnOffButton(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* bitmap)
    : ControlBase(size, listener, tag), bitmap_(bitmap) {}

void OnOffButton::draw(KitSurface* context) {
  if (bitmap_) context->CopyBitmap(*bitmap_, size_, 0, links_[0].plugin > 0.00001f ? size_.Height() : 0);
  ControlBase::draw(context);
}

GridSelector::GridSelector(const KitRect& size, KitControlListener* listener, int32_t tag, int32_t columns,
                           int32_t rows, bool rowMajor, const KitBitmap* bitmap, bool hideUnselected)
    : ControlBase(size, listener, tag), columns_(std::max(columns, 1)), rows_(std::max(rows, 1)),
      rowMajor_(rowMajor), bitmap_(bitmap), hideUnselected_(hideUnselected) {}

int32_t GridSelector::CellOf(float value) const {
  return static_cast<int32_t>(std::trunc(value * columns_ * rows_ * 0.99));
}

void GridSelector::draw(KitSurface* context) {
  if (bitmap_) {
    context->CopyBitmap(*bitmap_, size_, 0, 0);
    if (!hideUnselected_) {
      const int32_t k = CellOf(links_[0].plugin);
      const int32_t col = rowMajor_ ? k % columns_ : k / rows_, row = rowMajor_ ? k / columns_ : k % rows_;
      const int32_t cw = size_.Width() / columns_, ch = size_.Height() / rows_;
      const KitRect cell = MakeRect(size_.left + col * cw, size_.top + row * ch, cw, ch);
      context->CopyBitmap(*bitmap_, cell, col * cw, size_.Height() + row * ch);
    }
  }
  ControlBase::draw(context);
}

float GridSelector::ValueAtPoint(KitPoint where) {
  if (!size_.Contains(where)) return links_[0].edit;
  const int32_t col = (where.x - size_.left) * columns_ / std::max(size_.Width(), 1);
  const int32_t row = (where.y - size_.top) * rows_ / std::max(size_.Height(), 1);
  const int32_t index = rowMajor_ ? row * columns_ + col : col * rows_ + row;
  const int32_t cells = columns_ * rows_;
  return cells > 1 ? Clamp01(static_cast<float>(index) / static_cast<float>(cells - 1)) : 0.0f;
}

TextButton::TextButton(const KitRect& size, KitControlListener* listener, int32_t tag, const KitRect& textArea,
                       const KitRect& upZone, const KitRect& downZone, const KitBitmap* background, int32_t font,
                       KitColour colour)
    : ControlBase(size, listener, tag), textArea_(textArea), upZone_(upZone), downZone_(downZone),
      background_(background), font_(font), colour_(colour) {}

void TextButton::draw(KitSurface* context) {
  DrawBackgroundPart(context, background_, textArea_);
  context->SetFont(font_);
  context->SetFontColour(colour_);
  context->DrawString(text_, textArea_, KitSurface::kCentre);
  ControlBase::draw(context);
}

float TextButton::ValueAtPoint(KitPoint where) {
  if (upZone_.Contains(where)) {
    stepUp_ = true;
    return links_[0].edit;
  }
  if (downZone_.Contains(where)) {
    stepDown_ = true;
    return links_[0].edit;
  }
  const float centre = static_cast<float>(textArea_.top + textArea_.bottom) / 2.0f;
  return 0.5f + (centre - static_cast<float>(where.y)) / 150.0f;
}

void TextButton::moveBy(int32_t dx, int32_t dy) {
  ControlBase::moveBy(dx, dy);
  textArea_.Offset(dx, dy);
  upZone_.Offset(dx, dy);
  downZone_.Offset(dx, dy);
}

NumberDisplay::NumberDisplay(const KitRect& size, KitControlListener* listener, int32_t tag,
                             const KitBitmap* background, const ParamInfo& info)
    : ControlBase(size, listener, tag), background_(background), info_(info) {}

void NumberDisplay::FormatValue(float value, char* out, size_t size) const {
  // A range shows wholes and hundredths even though the element hands its value text too.
  if (range_ == 0 && text_[0]) {
    std::snprintf(out, size, "%s", text_);
    return;
  }
  if (range_ == 0) {
    const double scale = std::pow(10.0, info_.decimals);
    const double v = info_.minimum / scale + value * (info_.maximum - info_.minimum) / scale;
    char format[16];
    std::snprintf(format, sizeof format, "%%0.%df", info_.decimals);
    std::snprintf(out, size, format, v);
    return;
  }
  const long n = std::lround(range_ * (200.0 * value - 100.0));
  const long m = n < 0 ? -n : n;
  std::snprintf(out, size, n < 0 ? "-%1ld:%02ld" : "%1ld:%02ld", m / 100, m % 100);
}

void NumberDisplay::draw(KitSurface* context) {
  DrawBackgroundPart(context, background_, size_);
  char t[64];
  FormatValue(links_[0].plugin, t, sizeof t);
  context->SetFont(font_);
  context->SetFontColour(first_);
  context->SetFillColour(second_);
  context->SetFrameColour(second_);
  context->DrawString(t, size_, align_ == 1 ? KitSurface::kCentre : align_ == 2 ? KitSurface::kRight : KitSurface::kLeft);
  ControlBase::draw(context);
}

float NumberDisplay::ValueAtPoint(KitPoint where) {
  const int32_t centre = (size_.top + size_.bottom) / 2;
  if (range_ == 0) return pressValue_ + static_cast<float>(centre - where.y) / 300.0f;
  const int32_t a = std::abs(where.y - centre);
  int32_t steps = a <= 30 ? a : a <= 60 ? 2 * a - 30 : a <= 90 ? 4 * a - 150 : a <= 120 ? 8 * a - 510 : 16 * a - 1470;
  if (where.y > centre) steps = -steps;
  return pressValue_ + static_cast<float>(steps) / static_cast<float>(range_ * 200);
}

LabelControl::LabelControl(const KitRect& size, KitControlListener* listener, int32_t tag,
                           const KitBitmap* background, int32_t font, KitColour colour, int32_t align)
    : ControlBase(size, listener, tag), background_(background), font_(font), colour_(colour), align_(align) {
  setMouseEnabled(false);
}

void LabelControl::draw(KitSurface* context) {
  DrawBackgroundPart(context, background_, size_);
  context->SetFont(font_);
  context->SetFontColour(colour_);
  context->DrawString(text_, size_, align_ == 1 ? KitSurface::kCentre : KitSurface::kLeft);
  ControlBase::draw(context);
}

void LabelControl::mouse(KitSurface* context, KitPoint) {
  if (!mouseEnabled()) return;
  links_[0].press = links_[0].edit;
  SetLinkEditValue(context, 0, 1.0f - links_[0].edit);
}

HotSpot::HotSpot(const KitRect& size, KitControlListener* listener, int32_t tag, InstrumentPluginBase* plugin,
                 int32_t command, int32_t a, int32_t b)
    : ControlBase(size, listener, tag), plugin_(plugin), command_(command), a_(a), b_(b) {}

void HotSpot::mouse(KitSurface*, KitPoint) {
  if (plugin_) plugin_->HandleCommand(command_, a_, b_);
}

FileSelectorButton::FileSelectorButton(const KitRect& size, KitControlListener* listener, int32_t tag,
                                       InstrumentPluginBase* plugin)
    : ControlBase(size, listener, tag), plugin_(plugin) {}

void FileSelectorButton::SetDialog(const char* title, const char* filterName, const char* pattern,
                                   const char* registryName, int32_t mode) {
  if (title) std::snprintf(title_, sizeof title_, "%s", title);
  if (filterName) std::snprintf(filterName_, sizeof filterName_, "%s", filterName);
  if (pattern) std::snprintf(pattern_, sizeof pattern_, "%s", pattern);
  if (registryName) std::snprintf(registryName_, sizeof registryName_, "%s", registryName);
  mode_ = mode;
}

void FileSelectorButton::ClickAction(KitPoint) {
  if (busy_) return;
  busy_ = true;
  setControlText("");
  char folder[kRegistryTextSize] = {};
  if (!Utility::ReadRegistryValue(plugin_, registryName_, folder, sizeof folder)) folder[0] = '\0';
  char path[260] = {};
  if (KitChooseFile(title_, filterName_, pattern_, mode_, folder, sizeof folder, path, sizeof path)) {
    setControlText(path);
    if (path[0]) Utility::WriteRegistryValue(plugin_, registryName_, folder);
  }
  busy_ = false;
}

Panel::Panel(const KitRect& size, KitFrame* frame, const KitBitmap* background, bool offscreen)
    : KitView(size), background_(background) {
  frame_ = frame;
  if (offscreen) offscreen_ = CreateKitSurface(size.Width(), size.Height());
}

Panel::~Panel() { children_.ListClear(); }

void Panel::addView(KitView* view) {
  if (!view || children_.ListContains(view)) return;
  view->moveBy(size_.left, size_.top);
  view->setFrame(frame_);
  children_.ListAppend(view);
  fullRedraw_ = true;
}

void Panel::removeView(KitView* view, bool remove) {
  if (!view || !children_.ListRemove(view)) return;
  view->moveBy(-size_.left, -size_.top);
  if (lastTouched_ == view) lastTouched_ = nullptr;
  if (remove) delete view;
  fullRedraw_ = true;
}

void Panel::removeAll(bool remove) {
  std::vector<KitView*> all;
  for (void* v = children_.ListFirst(); v; v = children_.ListNext()) all.push_back(static_cast<KitView*>(v));
  for (KitView* v : all) removeView(v, remove);
}

int32_t Panel::ChildCount() const {
  int32_t n = 0;
  for (void* v = children_.ListFirst(); v; v = children_.ListNext()) ++n;
  return n;
}

bool Panel::isDirty() const {
  if (fullRedraw_ || dirty_) return true;
  for (void* v = children_.ListFirst(); v; v = children_.ListNext())
    if (static_cast<KitView*>(v)->isDirty()) return true;
  return false;
}

void Panel::draw(KitSurface* context) {
  KitSurface* target = offscreen_ ? offscreen_.get() : context;
  if (background_) target->CopyBitmap(*background_, size_, 0, 0);
  for (void* v = children_.ListFirst(); v; v = children_.ListNext()) {
    KitView* view = static_cast<KitView*>(v);
    if (view->visible()) view->draw(target);
  }
  if (afterDraw_) afterDraw_(afterDrawOwner_, target);
  if (offscreen_) context->CopySurface(*offscreen_, size_, 0, 0);
  fullRedraw_ = false;
  dirty_ = false;
}

void Panel::update(KitSurface* context) {
  if (fullRedraw_ || dirty_ || offscreen_) {
    if (isDirty()) draw(context);
    return;
  }
  for (void* v = children_.ListFirst(); v; v = children_.ListNext()) {
    KitView* view = static_cast<KitView*>(v);
    if (view->visible()) view->update(context);
  }
}

void Panel::mouse(KitSurface* context, KitPoint where) {
  for (void* v = children_.ListFirst(); v; v = children_.ListNext()) {
    KitView* view = static_cast<KitView*>(v);
    if (view->visible() && view->mouseEnabled() && view->mouseArea().Contains(where)) {
      lastTouched_ = view;
      view->mouse(context, where);
      return;
    }
  }
}

void Panel::moveBy(int32_t dx, int32_t dy) {
  KitView::moveBy(dx, dy);
  for (void* v = children_.ListFirst(); v; v = children_.ListNext()) static_cast<KitView*>(v)->moveBy(dx, dy);
}
