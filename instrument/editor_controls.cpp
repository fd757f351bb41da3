// The editor's controls and panels: the shared mouse protocol of ControlBase and what each
// control draws and makes of a mouse position.
#include "instrument/editor_controls.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "instrument/instrument_plugin.h"

namespace {

// Host values and mouse input travel separately through a control's links: setValue and
// SetLinkPluginValue store plugin, which the draw methods show, while the mouse writes edit.
// ControlBase::mouse runs the drag loop and asks ValueAtPoint for a value at each turn; switches,
// keys and the curve replace the loop with their own. Notify announces an edit, and
// TakeChangedLink hands out the links whose edit differs from press. The controls' draw methods
// end in ControlBase::draw, which marks the links as drawn and so ends the dirty state. Panel
// holds its children in absolute coordinates and passes drawing and mouse presses on to them.
float Clamp01(float v) { return std::min(std::max(v, 0.0f), 1.0f); }

// Part of a full-page bitmap lying behind a control.
void DrawBackgroundPart(KitSurface* context, const KitBitmap* background, const KitRect& r) {
  // The control's own rectangle serves as the source position too, so the bitmap must share the
  // coordinates of the surface drawn on. Without a bitmap nothing is drawn and the old pixels
  // stay.
  if (background) context->CopyBitmap(*background, r, r.left, r.top);
}

}  // namespace

// At least one link is created even if links is 0 or negative, because the code below uses
// links_[0] without a check.
ControlBase::ControlBase(const KitRect& size, KitControlListener* listener, int32_t tag, int32_t links)
    : KitControl(size, listener, tag), links_(static_cast<size_t>(std::max(links, 1))) {
  links_[0].param = tag;
  if (links > 1) kind_ = kMultiLink;
}

// An index out of range is pulled to the nearest link instead of failing: with 3 links, -1 gives
// link 0 and 7 gives link 2.
const ControlLink& ControlBase::Link(int32_t i) const {
  if (i < 0) i = 0;
  if (i >= LinkCount()) i = LinkCount() - 1;
  return links_[static_cast<size_t>(i)];
}

// Derived controls call this after their own drawing. Without it drawn would lag behind plugin and
// isDirty would go on returning true.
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

// Only link 0 is set, and the value is stored without clamping, unlike in SetLinkPluginValue.
// Going back to the drawn value does not clear a dirty flag that is already set; the next draw
// does.
void ControlBase::setValue(float value) {
  links_[0].plugin = value;
  if (value != links_[0].drawn) ownDirty_ = true;
}

void ControlBase::setDefaultValue(float value) { links_[0].defaultValue = Clamp01(value); }

// The search stops at the first link with this parameter, so a second link with the same one is
// not updated. An unknown parameter is ignored.
void ControlBase::SetLinkPluginValue(int32_t param, float value) {
  for (ControlLink& l : links_)
    if (l.param == param) {
      l.plugin = Clamp01(value);
      if (l.plugin != l.drawn) ownDirty_ = true;
      return;
    }
}

// Gives one changed link per call, so a caller with several links repeats it until it returns
// false. The outputs are written only when it returns true.
bool ControlBase::TakeChangedLink(int32_t* param, float* value) {
  for (ControlLink& l : links_)
    if (l.edit != l.press) {
      *param = l.param;
      *value = l.edit;
      // Taking a change makes the edited value the new reference; otherwise the same link would be
      // reported again on the next call.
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

// Null counts as an empty text. Only the first 128 characters are compared and kept, and an equal
// text returns early so that repeated updates cause no redraw.
void ControlBase::SetText(const char* text) {
  const char* t = text ? text : "";
  if (std::strncmp(t, text_, 128) == 0) return;
  std::strncpy(text_, t, 128);
  // strncpy writes no terminator when the text has 128 characters or more, so the last cell is set
  // by hand.
  text_[128] = '\0';
  ownDirty_ = true;
}

void ControlBase::setControlText(const char* text) {
  const char* t = text ? text : "";
  controlText_.assign(t, t + std::strlen(t));
  controlText_.push_back('\0');
}

// The value is stored before Notify, so that a listener calling TakeChangedLink from the callback
// already finds it. An index out of range does nothing, not even a notification.
void ControlBase::SetLinkEditValue(KitSurface* context, int32_t i, float value) {
  if (i < 0 || i >= LinkCount()) return;
  links_[static_cast<size_t>(i)].edit = value;
  Notify(context);
}

// Keeps the frame idling while it waits, so the editor is not frozen by a held button. The body
// runs once even for 0 ms. The unsigned difference stays right when the millisecond counter wraps:
// from 4294967290 to 4 is 10 ms.
void ControlBase::WaitWithIdle(uint32_t ms) {
  KitFrame* f = frame();
  if (!f) return;
  const uint32_t start = f->NowMs();
  do {
    f->idle();
  } while (f->NowMs() - start < ms);
}

// Blocks until the buttons are released. The cases are tested in a fixed order: click action,
// reset to default with Control, stepping with Alt, then an ordinary drag. Without a frame there
// is no button state to read, so nothing happens.
void ControlBase::mouse(KitSurface* context, KitPoint where) {
  KitFrame* f = frame();
  if (!f) return;
  int32_t buttons = f->Buttons();
  ControlLink& l0 = links_[0];
  // All three start from the value the plugin holds now. A stale edit or press would make
  // TakeChangedLink report a change that this press did not cause, and pressValue_ is the fixed
  // base for relative drags.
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
  // With Alt held, the upper half of the control steps up and the lower half down, depending on
  // where the mouse is at each repeat. Only the step flags change here; edit keeps the plugin's
  // value.
  if ((buttons & kKitAlt) && (buttons & (kKitLeft | kKitRight))) {
    while (held()) {
      const bool upper = f->MousePosition().y < (size_.top + size_.bottom) / 2;
      stepUp_ = upper;
      stepDown_ = !upper;
      Notify(context);
      // Five waits of 40 ms space the repeats about 200 ms apart. Testing the buttons between them
      // ends the stepping soon after release.
      for (int i = 0; i < 5 && held(); ++i) WaitWithIdle(40);
    }
    stepUp_ = stepDown_ = false;
    return;
  }
  while (held()) {
    // ValueAtPoint may return values outside 0 to 1 and may set the step flags as a side effect,
    // so the result is clamped here and the flags are tested after the call.
    const float v = Clamp01(ValueAtPoint(f->MousePosition()));
    l0.edit = v;
    // press follows edit once TakeChangedLink has taken the change, so a mouse at rest then sends
    // nothing more. The step flags force a notification because in a step zone the value itself
    // does not change.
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
    // The factor is 300 degrees in radians, the whole turn of the knob. Value 0.2 gives angle 0,
    // which points left; 0.5 gives 90 degrees, straight up; 0 and 1 lie 60 degrees below the
    // horizontal on the left and right.
    const double a = (v - 0.2) * 5.235987755983;
    const int32_t w = size_.Width(), h = size_.Height();
    // The handle's centre moves on an ellipse that is smaller than the control by the handle's
    // size, so the handle stays inside the rectangle.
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
  // In linear mode the vertical distance from the knob's centre is added to the value at the
  // press, and 240 pixels cover the full range: 60 pixels above the centre adds 0.25.
  if (!circular_) return Clamp01(pressValue_ + static_cast<float>(cy - where.y) / 240.0f);
  const int32_t dx = where.x - cx, dy = where.y - cy;
  // The exact centre has no direction, so the current edit is kept.
  if (dx == 0 && dy == 0) return links_[0].edit;
  // The angle runs clockwise from straight up; adding 150 degrees and dividing by 300 inverts the
  // formula in draw. Up gives 150 / 300 = 0.5, and right gives 240 / 300 = 0.8.
  const float v = Clamp01(static_cast<float>((std::atan2(dx, -dy) + 2.618) * 0.19098549));
  // A jump of more than 0.7 means that the mouse crossed the gap at the bottom, so the plugin's
  // value is kept and the knob does not flip from one end to the other.
  return std::fabs(v - links_[0].plugin) > 0.7f ? links_[0].plugin : v;
}

FilmstripKnob::FilmstripKnob(const KitRect& size, KitControlListener* listener, int32_t tag,
                             const KitBitmap* background, const KitBitmap* strip, int32_t frames)
    : KnobControl(size, listener, tag, background, strip), frames_(std::max(frames, 1)) {}

// The small addend keeps a product that rounding left just below a whole number from being cut to
// the frame before it.
int32_t FilmstripKnob::FrameOf(float value) const {
  return static_cast<int32_t>(std::trunc(value * (frames_ - 1) + 0.001));
}

// The frames run down in columns of a fifth of the frame count. With 100 frames a column holds 20,
// so frame 45 is in column 2, row 5. The maximum with 1 avoids a division by zero for fewer than 5
// frames.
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

// With 4 states the values 0, 1/3, 2/3 and 1 give frames 0 to 3; fewer than 2 states leave only
// frame 0.
int32_t StepSwitch::FrameOf(float value) const {
  return states_ < 2 ? 0 : static_cast<int32_t>(std::trunc((states_ - 1) * value + 0.001));
}

void StepSwitch::draw(KitSurface* context) {
  if (bitmap_) context->CopyBitmap(*bitmap_, size_, 0, FrameOf(links_[0].plugin) * size_.Height());
  ControlBase::draw(context);
}

// One press makes one step, with no drag loop. Control, Alt and click actions go to the shared
// handling in ControlBase.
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
  // The left button steps down and wraps from 0 to 1; any other steps up and wraps from 1 to 0.
  // The ends are tested with a margin of 0.01 because repeated steps of, say, 1/3 do not land
  // exactly on 0 or 1.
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

// This must undo the index / (cells - 1) of ValueAtPoint. With 4 cells, 1/3 gives 1.32 and so cell
// 1, and 1 gives 3.96 and so cell 3; without the 0.99, value 1 would give cell 4, outside the
// grid.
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
      // The selected look of the whole grid lies directly below the normal one in the bitmap, so
      // the source is the same cell moved down by the control's height.
      context->CopyBitmap(*bitmap_, cell, col * cw, size_.Height() + row * ch);
    }
  }
  ControlBase::draw(context);
}

// Outside the control the last edit stays, so a drag that leaves the grid keeps its cell. With 3
// columns and 2 rows in row order, column 2 of row 1 is index 5 and gives 5 / 5 = 1.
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

// Reports through the step flags as well as the result: in a zone the value stays and the flag
// makes ControlBase::mouse notify repeatedly. Elsewhere the middle of the text area is 0.5, and 75
// pixels up or down reach the ends.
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

// The zones are in the same absolute coordinates as the control, so they must move with it, for
// instance when Panel::addView shifts it into place.
void TextButton::moveBy(int32_t dx, int32_t dy) {
  ControlBase::moveBy(dx, dy);
  textArea_.Offset(dx, dy);
  upZone_.Offset(dx, dy);
  downZone_.Offset(dx, dy);
}

TextDisplay::TextDisplay(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* background,
                         const ParamInfo& info)
    : ControlBase(size, listener, tag), background_(background), info_(info) {}

// The limits are whole numbers scaled by a power of ten. With limits -600 and 600 and 2 decimals,
// value 0.75 gives -6 + 0.75 * 12 and shows as 3.00. The format string is built first because the
// number of decimals varies.
void TextDisplay::FormatValue(float value, char* out, size_t size) const {
  const double scale = std::pow(10.0, info_.decimals);
  char format[16];
  std::snprintf(format, sizeof format, "%%0.%df", info_.decimals);
  std::snprintf(out, size, format, info_.minimum / scale + value * (info_.maximum - info_.minimum) / scale);
}

void TextDisplay::draw(KitSurface* context) {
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

void NumberDisplay::FormatValue(float value, char* out, size_t size) const {
  // A range shows wholes and hundredths even though the element hands its value text too.
  if (range_ == 0 && text_[0]) {
    std::snprintf(out, size, "%s", text_);
    return;
  }
  if (range_ == 0) {
    TextDisplay::FormatValue(value, out, size);
    return;
  }
  // The span from -range_ to range_ is counted in hundredths: range_ 12 and value 0.75 give 12 *
  // 50 = 600, shown as 6:00.
  const long n = std::lround(range_ * (200.0 * value - 100.0));
  // The sign is printed separately, since -49 / 100 is 0 and would lose it; this way -49 shows as
  // -0:49.
  const long m = n < 0 ? -n : n;
  std::snprintf(out, size, n < 0 ? "-%1ld:%02ld" : "%1ld:%02ld", m / 100, m % 100);
}

float NumberDisplay::ValueAtPoint(KitPoint where) {
  const int32_t centre = (size_.top + size_.bottom) / 2;
  if (range_ == 0) return pressValue_ + static_cast<float>(centre - where.y) / 300.0f;
  const int32_t a = std::abs(where.y - centre);
  // The drag speeds up with distance: 1 step per pixel up to 30 pixels, then 2, 4, 8 and 16. The
  // constants make the pieces meet, at 30, 90, 210 and 450 steps, so the value does not jump where
  // the speed changes.
  int32_t steps = a <= 30 ? a : a <= 60 ? 2 * a - 30 : a <= 90 ? 4 * a - 150 : a <= 120 ? 8 * a - 510 : 16 * a - 1470;
  if (where.y > centre) steps = -steps;
  // A step is one displayed hundredth, because FormatValue spreads range_ * 200 hundredths over
  // the values 0 to 1.
  return pressValue_ + static_cast<float>(steps) / static_cast<float>(range_ * 200);
}

LabelControl::LabelControl(const KitRect& size, KitControlListener* listener, int32_t tag,
                           const KitBitmap* background, int32_t font, KitColour colour, int32_t align)
    : ControlBase(size, listener, tag), background_(background), font_(font), colour_(colour), align_(align) {
  // A label ignores the mouse until someone enables it; then a press flips its edit between 0 and
  // 1.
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

// Calls the plugin directly. The links stay as they are and no listener is notified.
void HotSpot::mouse(KitSurface*, KitPoint) {
  if (plugin_) plugin_->HandleCommand(command_, a_, b_);
}

FileSelectorButton::FileSelectorButton(const KitRect& size, KitControlListener* listener, int32_t tag,
                                       InstrumentPluginBase* plugin)
    : ControlBase(size, listener, tag), plugin_(plugin) {}

// A null text keeps the one set before, while the mode is replaced each time. Texts too long for
// their buffers are cut.
void FileSelectorButton::SetDialog(const char* title, const char* filterName, const char* pattern,
                                   const char* registryName, int32_t mode) {
  if (title) std::snprintf(title_, sizeof title_, "%s", title);
  if (filterName) std::snprintf(filterName_, sizeof filterName_, "%s", filterName);
  if (pattern) std::snprintf(pattern_, sizeof pattern_, "%s", pattern);
  if (registryName) std::snprintf(registryName_, sizeof registryName_, "%s", registryName);
  mode_ = mode;
}

void FileSelectorButton::ClickAction(KitPoint) {
  // Guards against a second click arriving while the file dialog is still open.
  if (busy_) return;
  busy_ = true;
  // Cleared before the dialog opens, so a cancelled dialog leaves an empty text and not the
  // previous path.
  setControlText("");
  char folder[kRegistryTextSize] = {};
  if (!Utility::ReadRegistryValue(plugin_, registryName_, folder, sizeof folder)) folder[0] = '\0';
  char path[260] = {};
  if (KitChooseFile(title_, filterName_, pattern_, mode_, folder, sizeof folder, path, sizeof path)) {
    setControlText(path);
    // The folder is remembered only after a choice with a path, so cancelling leaves the stored
    // one alone.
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

// Children arrive with positions relative to the panel and are shifted to absolute ones. A view
// already in the list is refused, since a second shift would misplace it.
void Panel::addView(KitView* view) {
  if (!view || children_.ListContains(view)) return;
  view->moveBy(size_.left, size_.top);
  view->setFrame(frame_);
  children_.ListAppend(view);
  fullRedraw_ = true;
}

// Undoes the shift of addView, so the view can be added again elsewhere. With remove the panel
// deletes it; otherwise the caller has to keep or delete it. lastTouched_ is cleared first so that
// it does not point to a deleted view.
void Panel::removeView(KitView* view, bool remove) {
  if (!view || !children_.ListRemove(view)) return;
  view->moveBy(-size_.left, -size_.top);
  if (lastTouched_ == view) lastTouched_ = nullptr;
  if (remove) delete view;
  fullRedraw_ = true;
}

void Panel::removeAll(bool remove) {
  // The views are copied out first because the list keeps the position of the walk itself, and
  // removing entries during the walk would disturb it.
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
  // The hook runs before the offscreen surface is copied, so what it draws appears together with
  // the children.
  if (afterDraw_) afterDraw_(afterDrawOwner_, target);
  if (offscreen_) context->CopySurface(*offscreen_, size_, 0, 0);
  fullRedraw_ = false;
  dirty_ = false;
}

void Panel::update(KitSurface* context) {
  // A panel with an offscreen surface is redrawn as a whole when anything is dirty, because its
  // children must pass through that surface. Without one, and with no full redraw due, each
  // visible child updates itself.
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
      // The first match in list order takes the press. Returning at once also matters because the
      // child's mouse call may last long, and another walk through the list meanwhile would have
      // moved its position.
      return;
    }
  }
}

void Panel::moveBy(int32_t dx, int32_t dy) {
  KitView::moveBy(dx, dy);
  for (void* v = children_.ListFirst(); v; v = children_.ListNext()) static_cast<KitView*>(v)->moveBy(dx, dy);
}

FrameSwitch::FrameSwitch(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* bitmap,
                         InstrumentPluginBase* plugin)
    : ControlBase(size, listener, tag), bitmap_(bitmap), plugin_(plugin) {}

// The count is asked from the plugin on each call, as the parameter's range can change while the
// editor is open. A range of 0 to 3 gives 4 states; no plugin or an unknown parameter gives 0.
int32_t FrameSwitch::States() const {
  ParamInfo info{};
  if (!plugin_ || !plugin_->GetVstParamInfo(links_[0].param, &info)) return 0;
  return info.maximum - info.minimum + 1;
}

// A changed number of states also needs a redraw, since the same value then selects another frame.
bool FrameSwitch::isDirty() const { return ControlBase::isDirty() || States() != drawnStates_; }

void FrameSwitch::draw(KitSurface* context) {
  const int32_t n = States();
  // Recorded even when nothing can be drawn; otherwise isDirty would stay true.
  drawnStates_ = n;
  if (bitmap_ && n >= 2) {
    const int32_t frame = static_cast<int32_t>(std::trunc((n - 1) * links_[0].plugin + 0.001));
    context->CopyBitmap(*bitmap_, size_, 0, frame * size_.Height());
  }
  ControlBase::draw(context);
}

void FrameSwitch::mouse(KitSurface* context, KitPoint where) {
  KitFrame* f = frame();
  if (!f) return;
  const int32_t buttons = f->Buttons();
  if (clickAction_ || (buttons & (kKitControl | kKitAlt))) {
    ControlBase::mouse(context, where);
    return;
  }
  const int32_t n = States();
  links_[0].press = links_[0].plugin;
  // With no real choice the value is set to 0, which also avoids a division by zero below.
  if (n < 2) {
    SetLinkEditValue(context, 0, 0.0f);
    return;
  }
  const float step = 1.0f / static_cast<float>(n - 1), v = links_[0].plugin;
  const float next = (buttons & kKitLeft) ? (v < 0.01f ? 1.0f : v - step) : (v > 0.99f ? 0.0f : v + step);
  SetLinkEditValue(context, 0, Clamp01(next));
}

ToggleGrid::ToggleGrid(const KitRect& size, KitControlListener* listener, int32_t tag, int32_t columns, int32_t rows,
                       bool rowMajor, const KitBitmap* bitmap)
    : ControlBase(size, listener, tag), columns_(std::max(columns, 1)), rows_(std::max(rows, 1)), rowMajor_(rowMajor),
      bitmap_(bitmap) {}

// The rectangle is relative to the control, so that draw can use it both as a place in the bitmap
// and, after an offset, on the surface.
KitRect ToggleGrid::Cell(int32_t k) const {
  const int32_t col = rowMajor_ ? k % columns_ : k / rows_, row = rowMajor_ ? k / columns_ : k % rows_;
  const int32_t cw = size_.Width() / columns_, ch = size_.Height() / rows_;
  return MakeRect(col * cw, row * ch, cw, ch);
}

void ToggleGrid::draw(KitSurface* context) {
  if (bitmap_) {
    context->CopyBitmap(*bitmap_, size_, 0, 0);
    const float v = links_[0].plugin;
    if (v > 0.001f) {
      // Value 0 means that no cell is lit, and cell k is stored as (k + 1) / cells. With 4 cells
      // the third one is 0.75: 1.01 * 4 * 0.75 = 3.03, cut to 3, less 1 gives index 2. The factor
      // 1.01 makes up for rounding.
      const int32_t k = static_cast<int32_t>(std::trunc(1.01 * columns_ * rows_ * v)) - 1;
      if (k >= 0 && k < columns_ * rows_) {
        KitRect c = Cell(k);
        // The source position must be taken before Offset turns the cell into surface coordinates.
        const int32_t sx = c.left, sy = c.top + size_.Height();
        c.Offset(size_.left, size_.top);
        context->CopyBitmap(*bitmap_, c, sx, sy);
      }
    }
  }
  ControlBase::draw(context);
}

float ToggleGrid::ValueAtPoint(KitPoint where) {
  if (!size_.Contains(where)) return links_[0].edit;
  const int32_t col = (where.x - size_.left) * columns_ / std::max(size_.Width(), 1);
  const int32_t row = (where.y - size_.top) * rows_ / std::max(size_.Height(), 1);
  const int32_t index = rowMajor_ ? row * columns_ + col : col * rows_ + row;
  return static_cast<float>(index + 1) / static_cast<float>(columns_ * rows_);
}

KeyControl::KeyControl(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* bitmap,
                       InstrumentPluginBase* plugin)
    : ControlBase(size, listener, tag), bitmap_(bitmap), plugin_(plugin) {}

void KeyControl::draw(KitSurface* context) {
  if (bitmap_) context->CopyBitmap(*bitmap_, size_, 0, links_[0].plugin > 0.0001f ? size_.Height() : 0);
  ControlBase::draw(context);
}

// Velocity grows from left to right and is at least 1, because mouse sends 0 to mean release. In a
// control 129 pixels wide, x offset 64 gives 64. Positions past the right edge give 127.
int32_t KeyControl::VelocityAt(int32_t x) const {
  const int32_t w = size_.Width() - 2;
  if (w <= 0 || x - size_.left >= size_.Width()) return 127;
  return std::min(std::max((x - size_.left) * 127 / w, 1), 127);
}

// Works through the plugin's hook and leaves the links alone. The velocity is fixed at the press;
// later movement does not change it. Only the left button starts a note, but the release is sent
// once left and right are both up.
void KeyControl::mouse(KitSurface* context, KitPoint where) {
  KitFrame* f = frame();
  if (!f || !(f->Buttons() & kKitLeft)) return;
  if (plugin_) plugin_->KeyControlHook(links_[0].param, VelocityAt(where.x));
  while (f->Buttons() & (kKitLeft | kKitRight)) WaitWithIdle(10);
  if (plugin_) plugin_->KeyControlHook(links_[0].param, 0);
  (void)context;
}

ImageControl::ImageControl(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* bitmap)
    : ControlBase(size, listener, tag), bitmap_(bitmap) {}

void ImageControl::draw(KitSurface* context) {
  if (bitmap_) context->CopyBitmap(*bitmap_, size_, 0, 0);
  ControlBase::draw(context);
}

MeterBar::MeterBar(const KitRect& size, KitControlListener* listener, int32_t tag, int32_t span, const KitBitmap* bar,
                   const KitBitmap* background)
    : ControlBase(size, listener, tag), span_(span), bar_(bar), background_(background) {}

void MeterBar::draw(KitSurface* context) {
  DrawBackgroundPart(context, background_, size_);
  if (bar_) context->CopyBitmap(*bar_, KitRect{size_.left, size_.top, size_.right, size_.top + span_}, 0, 0);
  ControlBase::draw(context);
}

float MeterBar::ValueAtPoint(KitPoint where) {
  // The bar is held by its middle, so only the height it does not fill counts as travel. With
  // height 100 and span 20, 10 pixels below the top is 0 and 90 is 1. A bar filling the control
  // gives 0.
  const int32_t travel = size_.Height() - span_;
  return travel > 0 ? static_cast<float>(where.y - (size_.top + span_ / 2)) / static_cast<float>(travel) : 0.0f;
}

Slider::Slider(const KitRect& size, KitControlListener* listener, int32_t tag, const KitRect& back,
               const KitBitmap* handle, const KitBitmap* background)
    : ControlBase(size, listener, tag), back_(back), travel_(size), handle_(handle), background_(background) {
  // The travel is at least 120 pixels, centred on the control.
  if (Horizontal() && travel_.Width() < 120) {
    const int32_t c = (size.left + size.right) / 2;
    travel_.left = c - 60;
    travel_.right = c + 60;
  } else if (!Horizontal() && travel_.Height() < 120) {
    const int32_t c = (size.top + size.bottom) / 2;
    travel_.top = c - 60;
    travel_.bottom = c + 60;
  }
}

// The handle moves within size_, while ValueAtPoint measures along travel_. A slider 60 pixels
// high with a 20 pixel handle needs 100 pixels of mouse travel to move its handle by 40, which
// gives finer control.
void Slider::draw(KitSurface* context) {
  DrawBackgroundPart(context, background_, back_);
  if (handle_) {
    const float v = links_[0].plugin;
    const int32_t hw = handle_->Width(), hh = handle_->Height();
    KitRect h;
    if (Horizontal())
      h = MakeRect(size_.left + static_cast<int32_t>(std::trunc((size_.Width() - hw) * v)), size_.top, hw, hh);
    else
      h = MakeRect(size_.left, size_.bottom - static_cast<int32_t>(std::trunc((size_.Height() - hh) * v)) - hh, hw, hh);
    context->CopyBitmap(*handle_, h, 0, 0, true);
  }
  ControlBase::draw(context);
}

float Slider::ValueAtPoint(KitPoint where) {
  const int32_t handle = handle_ ? (Horizontal() ? handle_->Width() : handle_->Height()) : 0;
  if (Horizontal()) {
    const int32_t span = travel_.Width() - handle;
    return span > 0 ? static_cast<float>(where.x - travel_.left - handle / 2) / static_cast<float>(span) : 0.0f;
  }
  // Vertical sliders count upwards from the bottom, and half the handle is taken off so that the
  // mouse holds its middle. A handle as long as the travel gives 0 and avoids a division by zero.
  const int32_t span = travel_.Height() - handle;
  return span > 0 ? static_cast<float>(travel_.bottom - handle / 2 - where.y) / static_cast<float>(span) : 0.0f;
}

// Both rectangles are absolute; if they stayed behind, the background would be drawn in the old
// place and the mouse values would be wrong.
void Slider::moveBy(int32_t dx, int32_t dy) {
  ControlBase::moveBy(dx, dy);
  back_.Offset(dx, dy);
  travel_.Offset(dx, dy);
}

void ValueDisplay::FormatValue(float value, char* out, size_t size) const {
  if (info_.kind != 5) {
    TextDisplay::FormatValue(value, out, size);
    return;
  }
  // The value is rounded to a whole step first, so the comparison with the minimum is exact. With
  // limits -300 and 60, value 0.5 gives -120 and shows as -24; the minimum shows as -oo. The
  // division cuts towards zero.
  const int32_t integer = info_.minimum + static_cast<int32_t>(std::lround(value * (info_.maximum - info_.minimum)));
  if (integer <= info_.minimum)
    std::snprintf(out, size, "-oo");
  else
    std::snprintf(out, size, "%d", integer / 5);
}

float ValueDisplay::ValueAtPoint(KitPoint where) {
  return pressValue_ + static_cast<float>(size_.top - where.y) / 240.0f;
}

namespace {

// Left edges of the twelve keys as fractions of an octave, indexed by semitone. White keys lie on
// sevenths and black keys on twelfths, the same two divisions that NoteAt uses.
const double kKeyPositions[12] = {0, 0.0833, 0.1428, 0.25, 0.2856, 0.4284, 0.5, 0.5712, 0.6666, 0.714, 0.8333, 0.8568};
const int32_t kWhiteNotes[7] = {0, 2, 4, 5, 7, 9, 11};

bool IsBlackKey(int32_t key) { return key == 1 || key == 3 || key == 6 || key == 8 || key == 10; }

}  // namespace

KeyboardControl::KeyboardControl(const KitRect& size, KitControlListener* listener, int32_t tag,
                                 const KitBitmap* bitmap)
    : ControlBase(size, listener, tag), bitmap_(bitmap) {}

void KeyboardControl::SetOctaves(int32_t octaves) {
  // draw picks one of five keyboard pictures with 5 - octaves_, so the number must stay within 1
  // to 5.
  octaves_ = std::min(std::max(octaves, 1), 5);
  setDirty(true);
}

void KeyboardControl::SetKeyboardNote(int32_t note, int32_t velocity) {
  // Both numbers are clamped, so a note out of range changes the nearest end note instead of
  // writing outside the array. Velocity 0 shows the key as up.
  velocities_[std::min(std::max(note, 0), 127)] = static_cast<uint8_t>(std::min(std::max(velocity, 0), 127));
  setDirty(true);
}

void KeyboardControl::draw(KitSurface* context) {
  if (bitmap_) {
    const int32_t h = size_.Height();
    // The bitmap stacks the keyboards from five octaves down to one, followed by the pressed keys
    // at 5 * h. Three octaves use the picture at 2 * h.
    context->CopyBitmap(*bitmap_, size_, 0, (5 - octaves_) * h);
    const double width = OctaveWidth();
    for (int32_t note = 36; note < 36 + 12 * octaves_; ++note) {
      if (!velocities_[note]) continue;
      const int32_t octave = (note - 36) / 12, key = (note - 36) % 12;
      const int32_t x = static_cast<int32_t>(std::trunc((octave + kKeyPositions[key]) * width + 0.5));
      const int32_t kw = static_cast<int32_t>(width / (IsBlackKey(key) ? 12 : 7));
      const KitRect r = MakeRect(size_.left + x, size_.top, std::max(kw, 1), IsBlackKey(key) ? h * 6 / 10 : h);
      context->CopyBitmap(*bitmap_, r, x, 5 * h, true);
    }
  }
  ControlBase::draw(context);
}

// The lowest key is note 36, hence the 3 octaves added. From 66 pixels down only white keys count,
// in sevenths; above that the octave is split into twelfths. With octaves 140 pixels wide, x
// offset 155 gives note 48 low down and 49 higher up. Outside the control the result is -1.
int32_t KeyboardControl::NoteAt(KitPoint where) const {
  const double width = OctaveWidth();
  if (!size_.Contains(where) || width <= 0) return -1;
  const double position = (where.x - size_.left) / width;
  const int32_t octave = static_cast<int32_t>(std::trunc(position + 3));
  const double fraction = position - std::floor(position);
  if (where.y - size_.top >= 66) return kWhiteNotes[std::min(static_cast<int32_t>(7 * fraction), 6)] + 12 * octave;
  return std::min(static_cast<int32_t>(12 * fraction), 11) + 12 * octave;
}

void KeyboardControl::mouse(KitSurface* context, KitPoint where) {
  KitFrame* f = frame();
  if (!f || !(f->Buttons() & kKitLeft)) return;
  const int32_t note = NoteAt(where);
  if (note < 0) return;
  // Velocity grows downwards and reaches 127 at 61 pixels; 30 pixels gives 62. The minimum of 1
  // keeps a press distinct from the release sent below.
  const int32_t velocity = std::min(std::max((where.y - size_.top) * 127 / 61, 1), 127);
  links_[0].press = links_[0].plugin;
  // Note and velocity share one value: thousandths hold the note and millionths the velocity. Note
  // 60 with velocity 100 gives 0.0601001. The last addend keeps float rounding from dropping the
  // value below its whole step.
  SetLinkEditValue(context, 0, static_cast<float>(note * 0.001 + velocity * 0.000001 + 0.0000001));
  while (f->Buttons() & kKitLeft) WaitWithIdle(10);
  // The release is the same note with velocity 0, 0.0600001 for note 60. It uses the note of the
  // press, even if the mouse has moved to another key.
  SetLinkEditValue(context, 0, static_cast<float>(note * 0.001 + 0.0000001));
}

CurveDisplay::CurveDisplay(const KitRect& size, KitControlListener* listener, int32_t tag,
                           const KitBitmap* background, int32_t links)
    : ControlBase(size, listener, tag, links == 3 ? 3 : 1), background_(background) {}

// Reduces the samples to the lowest and highest value for each pixel column. The columns are
// zeroed first, so missing samples, a count of 1 or less, or a width of 512 or more leave a flat
// line.
void CurveDisplay::SetCurvePoints(const float* samples, int32_t count, int32_t mode) {
  const int32_t w = size_.Width();
  low_.assign(static_cast<size_t>(std::max(w, 0)), 0.0f);
  high_.assign(static_cast<size_t>(std::max(w, 0)), 0.0f);
  setDirty(true);
  if (!samples || count <= 1 || w <= 0 || w >= 512) return;
  float largest = 0.0f;
  for (int32_t x = 0; x < w; ++x) {
    // The product is taken in 64 bits because column times count can overflow 32. With 1000
    // samples on 250 pixels, column 10 covers samples 40 to 43.
    const int32_t from = static_cast<int32_t>(static_cast<int64_t>(x) * count / w);
    // At least one sample per column, so that with fewer samples than pixels they are repeated and
    // leave no gaps.
    const int32_t to = std::max(from + 1, static_cast<int32_t>(static_cast<int64_t>(x + 1) * count / w));
    float lo = 0.0f, hi = 0.0f;
    bool first = true;
    for (int32_t i = from; i < to && i < count; ++i) {
      // A mode other than 0 shows the difference from the sample before; the first sample has none
      // and gives 0.
      const float v = mode ? (i > 0 ? samples[i] - samples[i - 1] : 0.0f) : samples[i];
      lo = first ? v : std::min(lo, v);
      hi = first ? v : std::max(hi, v);
      first = false;
    }
    low_[static_cast<size_t>(x)] = lo;
    high_[static_cast<size_t>(x)] = hi;
    largest = std::max({largest, std::fabs(lo), std::fabs(hi)});
  }
  // Scaled so that the largest magnitude reaches 1 and fills half the height. Silence is left at
  // 0, as dividing by it would fail.
  if (largest > 0.0f)
    for (int32_t x = 0; x < w; ++x) {
      low_[static_cast<size_t>(x)] /= largest;
      high_[static_cast<size_t>(x)] /= largest;
    }
}

void CurveDisplay::draw(KitSurface* context) {
  DrawBackgroundPart(context, background_, size_);
  const int32_t centre = (size_.top + size_.bottom) / 2, half = size_.Height() / 2;
  context->SetFrameColour(KitColour{0, 240, 255, 0});
  for (size_t x = 0; x < low_.size(); ++x) {
    const int32_t px = size_.left + static_cast<int32_t>(x);
    context->Line(KitPoint{px, centre - static_cast<int32_t>(high_[x] * half)},
                  KitPoint{px, centre - static_cast<int32_t>(low_[x] * half)});
  }
  if (LinkCount() == 3) {
    static const KitColour kMarkers[3] = {{32, 255, 8, 0}, {255, 255, 8, 0}, {255, 16, 8, 0}};
    for (int32_t i = 0; i < 3; ++i) {
      // The factor 0.999 keeps the marker inside at value 1: with width 200 it lands on pixel 199,
      // not 200.
      const int32_t x = size_.left + static_cast<int32_t>(std::trunc(size_.Width() * GetLinkValue(i) * 0.999));
      context->SetFrameColour(kMarkers[i]);
      context->Line(KitPoint{x, size_.top}, KitPoint{x, size_.bottom - 1});
    }
  }
  ControlBase::draw(context);
}

void CurveDisplay::mouse(KitSurface* context, KitPoint where) {
  KitFrame* f = frame();
  if (!f || size_.Width() <= 0) return;
  int32_t nearest = 0;
  // Larger than any distance between values from 0 to 1. The strict comparison gives a tie to the
  // link with the lower index.
  float best = 2.0f;
  const float at = static_cast<float>(where.x - size_.left) / static_cast<float>(size_.Width());
  for (int32_t i = 0; i < LinkCount(); ++i) {
    const float d = std::fabs(GetLinkValue(i) - at);
    if (d < best) {
      best = d;
      nearest = i;
    }
  }
  // The link is chosen once at the press, so a marker dragged past another stays the one being
  // moved.
  ControlLink& l = links_[static_cast<size_t>(nearest)];
  l.press = l.plugin;
  while (f->Buttons() & (kKitLeft | kKitRight)) {
    const float v = Clamp01(static_cast<float>(f->MousePosition().x - size_.left) / static_cast<float>(size_.Width()));
    if (v != l.edit) SetLinkEditValue(context, nearest, v);
    f->idle();
  }
}
