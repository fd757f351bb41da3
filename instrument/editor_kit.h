// The editor's small view kit: rectangles, colours, bitmaps read from device-independent bitmap
// bytes, drawing surfaces of 32-bit pixels, views and controls with a listener, a frame that
// holds the views on the host's window, an option menu and a text edit. Everything drawn is
// drawn into pixel surfaces here; the window, the mouse, the fonts, the pop-up menu and the text
// entry come from the platform side (editor_kit_win.cpp; natively there is no window).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct KitPoint {
  int32_t x = 0;
  int32_t y = 0;
};

struct KitRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool Contains(KitPoint p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  void Offset(int32_t dx, int32_t dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
  }
};

inline KitRect MakeRect(int32_t x, int32_t y, int32_t w, int32_t h) { return KitRect{x, y, x + w, y + h}; }

// Red, green, blue and a zero byte, as the editor stores its colours.
struct KitColour {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  uint8_t unused = 0;
  uint32_t Pixel() const { return (uint32_t{red} << 16) | (uint32_t{green} << 8) | blue; }
};

// Mouse buttons and modifier keys as the controls read them.
enum KitButtons : int32_t { kKitLeft = 1, kKitMiddle = 2, kKitRight = 4, kKitShift = 8, kKitControl = 16, kKitAlt = 32 };

// A picture of 24-bit pixels held as 0x00RRGGBB, top row first. Magenta is the key colour that
// transparent copies leave out.
class KitBitmap {
 public:
  static constexpr uint32_t kKeyColour = 0xFF00FF;
  KitBitmap(int32_t width, int32_t height);
  // Reads a device-independent bitmap (the info header and its pixels, as a bitmap resource
  // holds it): 24-bit or 32-bit, uncompressed. Null when the bytes do not hold one whole.
  static std::unique_ptr<KitBitmap> FromDib(const uint8_t* bytes, size_t size);
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint32_t* Pixels() { return pixels_.data(); }
  const uint32_t* Pixels() const { return pixels_.data(); }
  uint32_t At(int32_t x, int32_t y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

 private:
  int32_t width_;
  int32_t height_;
  std::vector<uint32_t> pixels_;
};

// The bitmap resource of the given number from the plug-in library; null when it has none.
std::unique_ptr<KitBitmap> LoadKitBitmap(int32_t resource);

// A drawing context: a surface of pixels with an origin, the colours and the font of the
// strings drawn. Pixel operations are clipped to the surface.
class KitSurface {
 public:
  enum Align { kLeft = 0, kCentre = 1, kRight = 2 };
  KitSurface(int32_t width, int32_t height);
  virtual ~KitSurface() = default;
  KitSurface(const KitSurface&) = delete;
  KitSurface& operator=(const KitSurface&) = delete;

  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint32_t* Pixels() { return pixels_; }
  uint32_t At(int32_t x, int32_t y) const { return pixels_[static_cast<size_t>(y) * width_ + x]; }

  void SetFillColour(KitColour c) { fill_ = c; }
  void SetFrameColour(KitColour c) { frameColour_ = c; }
  void SetFontColour(KitColour c) { fontColour_ = c; }
  void SetFont(int32_t font) { font_ = font; }
  void FillRect(const KitRect& r);
  void Line(KitPoint from, KitPoint to);
  // Copies the part of the bitmap at source offset (sx, sy) into the rectangle; transparent
  // copies leave the key colour out.
  void CopyBitmap(const KitBitmap& bitmap, const KitRect& to, int32_t sx, int32_t sy, bool transparent = false);
  // Another surface's pixels into the rectangle.
  void CopySurface(KitSurface& from, const KitRect& to, int32_t sx, int32_t sy);
  // A string in the font and font colour, vertically centred in the rectangle.
  virtual void DrawString(const char* text, const KitRect& r, Align align);

 protected:
  // The surface's pixels are given by the platform side (a device-independent section there).
  KitSurface(int32_t width, int32_t height, uint32_t* pixels);
  virtual void Flush() {}
  int32_t width_;
  int32_t height_;
  uint32_t* pixels_;
  std::vector<uint32_t> own_;
  KitColour fill_;
  KitColour frameColour_;
  KitColour fontColour_;
  int32_t font_ = 4;
};

// A surface that can hold text: on Windows its strings are drawn by the system's fonts.
std::unique_ptr<KitSurface> CreateKitSurface(int32_t width, int32_t height);

class KitFrame;
class KitControl;

class KitView {
 public:
  explicit KitView(const KitRect& size) : size_(size), mouseArea_(size) {}
  virtual ~KitView() = default;
  KitView(const KitView&) = delete;
  KitView& operator=(const KitView&) = delete;

  virtual void draw(KitSurface* context) { (void)context; setDirty(false); }
  virtual void mouse(KitSurface* context, KitPoint where) { (void)context; (void)where; }
  virtual void update(KitSurface* context) {
    if (isDirty()) draw(context);
  }
  virtual bool isDirty() const { return dirty_; }
  virtual void setDirty(bool dirty) { dirty_ = dirty; }
  // Moves the view and its mouse area by an offset.
  virtual void moveBy(int32_t dx, int32_t dy) {
    size_.Offset(dx, dy);
    mouseArea_.Offset(dx, dy);
  }
  virtual bool isContainer() const { return false; }

  const KitRect& size() const { return size_; }
  const KitRect& mouseArea() const { return mouseArea_; }
  void setMouseEnabled(bool on) { mouseEnabled_ = on; }
  bool mouseEnabled() const { return mouseEnabled_; }
  KitFrame* frame() const { return frame_; }
  void setFrame(KitFrame* frame) { frame_ = frame; }
  bool visible() const { return visible_; }
  void setVisible(bool on) { visible_ = on; }

 protected:
  KitRect size_;
  KitRect mouseArea_;
  KitFrame* frame_ = nullptr;
  bool dirty_ = true;
  bool mouseEnabled_ = true;
  bool visible_ = true;
};

class KitControlListener {
 public:
  virtual void valueChanged(KitSurface* context, KitControl* control) = 0;

 protected:
  ~KitControlListener() = default;
};

class KitControl : public KitView {
 public:
  KitControl(const KitRect& size, KitControlListener* listener, int32_t tag)
      : KitView(size), listener_(listener), tag_(tag) {}
  virtual void setValue(float value) { value_ = value; }
  virtual float getValue() const { return value_; }
  virtual void setDefaultValue(float value) { default_ = value; }
  virtual void setTag(int32_t tag) { tag_ = tag; }
  int32_t tag() const { return tag_; }
  KitControlListener* listener() const { return listener_; }
  void setListener(KitControlListener* listener) { listener_ = listener; }

 protected:
  KitControlListener* listener_;
  int32_t tag_;
  float value_ = 0.0f;
  float default_ = 0.5f;
};

// What the frame needs of the window it lies on.
class KitWindow {
 public:
  virtual ~KitWindow() = default;
  // The buttons and modifiers held now and the mouse position in the frame.
  virtual int32_t Buttons() = 0;
  virtual KitPoint MousePosition() = 0;
  // Lets the window handle its waiting messages (and draws what became dirty).
  virtual void Idle() = 0;
  // The frame's pixels changed: they go to the screen.
  virtual void Show(KitSurface& surface) = 0;
  virtual void Resize(int32_t width, int32_t height) = 0;
  // A pop-up menu of the entries at the point (frame coordinates); the chosen entry, -1 none.
  virtual int32_t PopupMenu(KitPoint where, const std::vector<std::vector<char>>& entries, int32_t selected) = 0;
  // A text typed over the rectangle, starting from text; false when the entry was abandoned.
  virtual bool EditText(const KitRect& where, char* text, size_t size) = 0;
  // Milliseconds of a steady clock.
  virtual uint32_t NowMs() = 0;
};

// The window's view container: the views it holds, its surface, and the mouse it forwards.
class KitFrame {
 public:
  // On the parent window (the host's); without one (or where no window can be made) the frame
  // has no window and draws only into its surface.
  KitFrame(int32_t width, int32_t height, void* parentWindow);
  ~KitFrame();
  KitFrame(const KitFrame&) = delete;
  KitFrame& operator=(const KitFrame&) = delete;

  // The frame owns the views added to it.
  void addView(KitView* view);
  // Takes a view out; deletes it when asked.
  void removeView(KitView* view, bool remove = true);
  bool isChild(const KitView* view) const;
  void setSize(int32_t width, int32_t height);
  int32_t Width() const { return surface_->Width(); }
  int32_t Height() const { return surface_->Height(); }
  // Draws every view (all: whole; else only the dirty ones) and shows the result.
  void draw(bool all);
  void redraw() { draw(true); }
  // The kit's idle: the window's messages, then the dirty views drawn.
  void idle();
  // A press at a point: the last added view whose mouse area holds it receives it.
  void mouseDown(KitPoint where);
  int32_t Buttons() { return window_ ? window_->Buttons() : testButtons_; }
  KitPoint MousePosition() { return window_ ? window_->MousePosition() : testPosition_; }
  uint32_t NowMs();
  KitWindow* window() { return window_.get(); }
  KitSurface& surface() { return *surface_; }
  // Without a window the mouse is a script: the buttons and position the controls read now, and
  // the states that each idle pass takes in turn (none left: every button up).
  void SetScriptedMouse(int32_t buttons, KitPoint where) {
    testButtons_ = buttons;
    testPosition_ = where;
  }
  void QueueScriptedMouse(int32_t buttons, KitPoint where) { script_.push_back(ScriptedMouse{buttons, where}); }

 private:
  std::unique_ptr<KitWindow> window_;
  std::unique_ptr<KitSurface> surface_;
  std::vector<KitView*> views_;
  struct ScriptedMouse {
    int32_t buttons;
    KitPoint where;
  };
  int32_t testButtons_ = 0;
  KitPoint testPosition_;
  std::vector<ScriptedMouse> script_;
  size_t scriptNext_ = 0;
  uint32_t testClock_ = 0;
};

// The frame on the host's window (a child window of the frame's size); null where there is no
// window system or the window cannot be made.
std::unique_ptr<KitWindow> CreateKitWindow(void* parent, int32_t width, int32_t height, KitFrame* frame);

// The kit's option menu: shows the chosen entry's text over its background and offers the
// entries in a pop-up menu at a click; its value is the chosen entry's index.
class KitOptionMenu : public KitControl {
 public:
  KitOptionMenu(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* background);
  void removeAllEntry() { entries_.clear(); }
  void addEntry(const char* text);
  int32_t nbEntries() const { return static_cast<int32_t>(entries_.size()); }
  void setCurrent(int32_t index);
  int32_t getCurrent() const { return current_; }
  const char* entry(int32_t index) const;
  void setFont(int32_t font) { font_ = font; }
  void setFontColour(KitColour c) { fontColour_ = c; }
  void draw(KitSurface* context) override;
  void mouse(KitSurface* context, KitPoint where) override;

 private:
  const KitBitmap* background_;
  std::vector<std::vector<char>> entries_;
  int32_t current_ = -1;
  int32_t font_ = 4;
  KitColour fontColour_;
};

// The kit's text edit: a line of text; a click opens the entry over it, and the typed text is
// its new text (the listener hears of it).
class KitTextEdit : public KitControl {
 public:
  KitTextEdit(const KitRect& size, KitControlListener* listener, int32_t tag, const KitBitmap* background);
  void setText(const char* text);
  const char* getText() const { return text_; }
  void setFont(int32_t font) { font_ = font; }
  void setFontColour(KitColour c) { fontColour_ = c; }
  void setBackColour(KitColour c) { back_ = c; }
  // The source offset of the background bitmap behind the edit.
  void setBackOffset(KitPoint p) { backOffset_ = p; }
  void draw(KitSurface* context) override;
  void mouse(KitSurface* context, KitPoint where) override;

 private:
  const KitBitmap* background_;
  char text_[256] = {};
  int32_t font_ = 4;
  KitColour fontColour_;
  KitColour back_;
  KitPoint backOffset_;
};
