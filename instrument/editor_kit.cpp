// The Windows-free part of the editor's view kit: bitmaps read from their bytes, pixel drawing,
// the frame's views and mouse, the option menu and the text edit.
#include "instrument/editor_kit.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// Builds the number from the highest byte down, so the result does not depend on the host's byte
// order. Bytes 0x18 0x00 give 24. The caller must have checked that the bytes exist.
uint32_t ReadLe(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

KitBitmap::KitBitmap(int32_t width, int32_t height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0) {}

std::unique_ptr<KitBitmap> KitBitmap::FromDib(const uint8_t* bytes, size_t size) {
  // 40 bytes is the fixed part of a Windows bitmap header; the fields read below all lie inside
  // it.
  if (!bytes || size < 40) return nullptr;
  const uint32_t header = ReadLe(bytes, 4);
  const int32_t width = static_cast<int32_t>(ReadLe(bytes + 4, 4));
  const int32_t rawHeight = static_cast<int32_t>(ReadLe(bytes + 8, 4));
  const uint32_t bits = ReadLe(bytes + 14, 2);
  const uint32_t compression = ReadLe(bytes + 16, 4);
  // These limits protect the arithmetic that follows: header <= size keeps size - header from
  // wrapping, and the height range makes negating it harmless. Only uncompressed 24 or 32 bit
  // pixels pass.
  if (header < 40 || header > size || width <= 0 || width > 4096 || rawHeight == 0 || rawHeight < -4096 ||
      rawHeight > 4096 || (bits != 24 && bits != 32) || compression != 0)
    return nullptr;
  const int32_t height = rawHeight < 0 ? -rawHeight : rawHeight;
  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits take 15 bytes, so the stride
  // is 16.
  const size_t stride = (static_cast<size_t>(width) * (bits / 8) + 3) & ~static_cast<size_t>(3);
  if ((size - header) / stride < static_cast<size_t>(height)) return nullptr;
  auto bitmap = std::make_unique<KitBitmap>(width, height);
  for (int32_t y = 0; y < height; ++y) {
    // A positive height means the rows are stored bottom first, a negative one top first; the
    // result is top first either way.
    const int32_t row = rawHeight < 0 ? y : height - 1 - y;
    const uint8_t* src = bytes + header + stride * static_cast<size_t>(row);
    uint32_t* out = bitmap->Pixels() + static_cast<size_t>(y) * width;
    for (int32_t x = 0; x < width; ++x, src += bits / 8)
      out[x] = (uint32_t{src[2]} << 16) | (uint32_t{src[1]} << 8) | src[0];
  }
  return bitmap;
}

// Owns its pixels: pixels_ points into own_, so own_ must not be resized afterwards.
KitSurface::KitSurface(int32_t width, int32_t height)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(nullptr),
      own_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0) {
  pixels_ = own_.data();
}

// Draws into the caller's memory, which must hold width x height pixels and outlive the surface.
KitSurface::KitSurface(int32_t width, int32_t height, uint32_t* pixels)
    : width_(std::max(width, 0)), height_(std::max(height, 0)), pixels_(pixels) {}

void KitSurface::FillRect(const KitRect& r) {
  Flush();
  const int32_t l = std::max(r.left, 0), t = std::max(r.top, 0);
  const int32_t rr = std::min(r.right, width_), b = std::min(r.bottom, height_);
  for (int32_t y = t; y < b; ++y)
    for (int32_t x = l; x < rr; ++x) pixels_[static_cast<size_t>(y) * width_ + x] = fill_.Pixel();
}

// Takes one step per pixel of the longer axis and includes both ends. From (0,0) to (4,2) it sets
// (0,0), (1,0), (2,1), (3,1) and (4,2). The minimum of one step avoids dividing by zero when both
// points are the same.
void KitSurface::Line(KitPoint from, KitPoint to) {
  Flush();
  const int32_t steps = std::max({std::abs(to.x - from.x), std::abs(to.y - from.y), 1});
  for (int32_t i = 0; i <= steps; ++i) {
    const int32_t x = from.x + (to.x - from.x) * i / steps, y = from.y + (to.y - from.y) * i / steps;
    if (x >= 0 && x < width_ && y >= 0 && y < height_)
      pixels_[static_cast<size_t>(y) * width_ + x] = frameColour_.Pixel();
  }
}

// Copies without scaling, with (sx, sy) landing on the target's top left corner. Clipping keeps
// that alignment: with to.left = -3 and sx = 0, the first column written is 0 and reads source
// column 3. Target pixels with no source pixel stay as they were.
void KitSurface::CopyBitmap(const KitBitmap& bitmap, const KitRect& to, int32_t sx, int32_t sy, bool transparent) {
  Flush();
  for (int32_t y = std::max(to.top, 0); y < std::min(to.bottom, height_); ++y) {
    const int32_t by = sy + y - to.top;
    if (by < 0 || by >= bitmap.Height()) continue;
    for (int32_t x = std::max(to.left, 0); x < std::min(to.right, width_); ++x) {
      const int32_t bx = sx + x - to.left;
      if (bx < 0 || bx >= bitmap.Width()) continue;
      const uint32_t p = bitmap.At(bx, by);
      if (transparent && p == KitBitmap::kKeyColour) continue;
      pixels_[static_cast<size_t>(y) * width_ + x] = p;
    }
  }
}

void KitSurface::CopySurface(KitSurface& from, const KitRect& to, int32_t sx, int32_t sy) {
  Flush();
  from.Flush();
  for (int32_t y = std::max(to.top, 0); y < std::min(to.bottom, height_); ++y) {
    const int32_t fy = sy + y - to.top;
    if (fy < 0 || fy >= from.height_) continue;
    for (int32_t x = std::max(to.left, 0); x < std::min(to.right, width_); ++x) {
      const int32_t fx = sx + x - to.left;
      if (fx >= 0 && fx < from.width_) pixels_[static_cast<size_t>(y) * width_ + x] = from.At(fx, fy);
    }
  }
}

void KitSurface::DrawString(const char*, const KitRect&, Align) {}

// Without a parent window there is no window_, and idle and NowMs fall back on the test script and
// test clock.
KitFrame::KitFrame(int32_t width, int32_t height, void* parentWindow)
    : surface_(CreateKitSurface(width, height)) {
  if (parentWindow) window_ = CreateKitWindow(parentWindow, width, height, this);
}

// Deletes the views still in the list while the window exists. A view's destructor must not call
// removeView here, as that would change views_ during the loop.
KitFrame::~KitFrame() {
  for (KitView* v : views_) delete v;
  window_.reset();
}

// Refusing a view already in the list matters for ownership: a second entry would be deleted twice
// by the destructor.
void KitFrame::addView(KitView* view) {
  if (!view || isChild(view)) return;
  view->setFrame(this);
  view->setDirty(true);
  views_.push_back(view);
}

// With remove false the view leaves the list alive, and deleting it becomes the caller's task.
void KitFrame::removeView(KitView* view, bool remove) {
  auto it = std::find(views_.begin(), views_.end(), view);
  if (it == views_.end()) return;
  views_.erase(it);
  if (remove) delete view;
}

bool KitFrame::isChild(const KitView* view) const {
  return std::find(views_.begin(), views_.end(), view) != views_.end();
}

// The old surface is destroyed, so pointers to it must not be kept. The new one lacks the picture,
// hence every view is marked for the next draw.
void KitFrame::setSize(int32_t width, int32_t height) {
  if (width == surface_->Width() && height == surface_->Height()) return;
  surface_ = CreateKitSurface(width, height);
  if (window_) window_->Resize(width, height);
  for (KitView* v : views_) v->setDirty(true);
}

// With all set, visible views are drawn whether dirty or not. Hidden views are skipped and keep
// their dirty state. The window is shown once, after the last view, and only if something was
// drawn.
void KitFrame::draw(bool all) {
  bool drawn = false;
  for (KitView* v : views_) {
    if (!v->visible()) continue;
    if (all) {
      v->draw(surface_.get());
      drawn = true;
    } else if (v->isDirty()) {
      v->update(surface_.get());
      drawn = true;
    }
  }
  if (drawn && window_) window_->Show(*surface_);
}

// Without a window, each call plays one script step; once the script has run out the buttons read
// as released, while the position stays at the last step.
void KitFrame::idle() {
  if (window_) {
    window_->Idle();
  } else if (scriptNext_ < script_.size()) {
    testButtons_ = script_[scriptNext_].buttons;
    testPosition_ = script_[scriptNext_].where;
    ++scriptNext_;
  } else {
    testButtons_ = 0;
  }
  draw(false);
}

// Searches from the last added view, which is drawn on top, and gives the click to the first match
// only. Leaving the loop at once also means the iterator is not used after a handler that may have
// changed views_.
void KitFrame::mouseDown(KitPoint where) {
  for (auto it = views_.rbegin(); it != views_.rend(); ++it) {
    KitView* v = *it;
    if (v->visible() && v->mouseEnabled() && v->mouseArea().Contains(where)) {
      v->mouse(surface_.get(), where);
      break;
    }
  }
  draw(false);
}

// The test clock advances 10 ms per call, so a loop polling for 100 ms to pass ends after ten
// calls instead of hanging.
uint32_t KitFrame::NowMs() { return window_ ? window_->NowMs() : (testClock_ += 10); }

KitOptionMenu::KitOptionMenu(const KitRect& size, KitControlListener* listener, int32_t tag,
                             const KitBitmap* background)
    : KitControl(size, listener, tag), background_(background) {}

void KitOptionMenu::addEntry(const char* text) {
  const size_t n = text ? std::strlen(text) : 0;
  std::vector<char> e(text, text + n);
  e.push_back('\0');
  entries_.push_back(std::move(e));
}

// The value is the index itself, not a 0 to 1 fraction. The listener is not called here; mouse
// does that.
void KitOptionMenu::setCurrent(int32_t index) {
  if (index < 0 || index >= nbEntries()) return;
  if (index != current_) setDirty(true);
  current_ = index;
  value_ = static_cast<float>(index);
}

const char* KitOptionMenu::entry(int32_t index) const {
  return index >= 0 && index < nbEntries() ? entries_[static_cast<size_t>(index)].data() : "";
}

void KitOptionMenu::draw(KitSurface* context) {
  if (background_) context->CopyBitmap(*background_, size_, 0, 0);
  context->SetFont(font_);
  context->SetFontColour(fontColour_);
  context->DrawString(entry(current_), size_, KitSurface::kCentre);
  setDirty(false);
}

// The choice is stored before the listener is called, so it reads the new value. Picking the
// current entry again still notifies; a negative result changes nothing.
void KitOptionMenu::mouse(KitSurface* context, KitPoint) {
  if (!frame() || !frame()->window() || entries_.empty()) return;
  const int32_t chosen = frame()->window()->PopupMenu(KitPoint{size_.left, size_.bottom}, entries_, current_);
  if (chosen < 0) return;
  setCurrent(chosen);
  if (listener_) listener_->valueChanged(context, this);
}

KitTextEdit::KitTextEdit(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* background)
    : KitControl(size, listener, tag), background_(background) {}

void KitTextEdit::setText(const char* text) {
  const char* t = text ? text : "";
  // Compares only as many characters as can be stored, so a longer text with the same stored part
  // causes no redraw.
  if (std::strncmp(t, text_, sizeof text_ - 1) == 0) return;
  std::strncpy(text_, t, sizeof text_ - 1);
  // strncpy writes no terminator when the text fills the space.
  text_[sizeof text_ - 1] = '\0';
  setDirty(true);
}

void KitTextEdit::draw(KitSurface* context) {
  context->SetFillColour(back_);
  context->FillRect(size_);
  if (background_) context->CopyBitmap(*background_, size_, backOffset_.x, backOffset_.y);
  context->SetFont(font_);
  context->SetFontColour(fontColour_);
  KitRect r = size_;
  r.left += 2;
  context->DrawString(text_, r, KitSurface::kLeft);
  setDirty(false);
}

void KitTextEdit::mouse(KitSurface* context, KitPoint) {
  if (!frame() || !frame()->window()) return;
  // Edits a copy, so an edit that returns false leaves text_ untouched.
  char typed[sizeof text_];
  std::memcpy(typed, text_, sizeof typed);
  if (!frame()->window()->EditText(size_, typed, sizeof typed)) return;
  typed[sizeof typed - 1] = '\0';
  std::memcpy(text_, typed, sizeof text_);
  setDirty(true);
  if (listener_) listener_->valueChanged(context, this);
}
