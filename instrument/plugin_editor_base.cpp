// The framework's editor: open and close on the host's window, the idle pass that carries out the
// queued refreshes, the edits of free views, the pages and the knob movement mode.
#include "instrument/plugin_editor_base.h"

#include <algorithm>
#include <chrono>

#include "instrument/instrument_plugin.h"

namespace {

void SleepFor(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

}  // namespace

// The element table has its full 1024 entries whatever elementCount says, so an index from
// ClampElement always fits. When a bitmap fails to load, the constructor returns early and open()
// later refuses to run.
PluginEditorBase::PluginEditorBase(InstrumentPluginBase* plugin, int32_t elementCount)
    : AEffEditor(plugin), plugin_(plugin), elements_(new ParamElement[kElements]),
      elementCount_(std::min(std::max(elementCount, 0), kElements)) {
  // -1 marks a slot whose writer has not stored a parameter number yet; idle() relies on it.
  for (auto& q : queue_) q.store(-1, std::memory_order_relaxed);
  mainBitmap_ = LoadKitBitmap(128);
  if (!mainBitmap_) return;
  secondBitmap_ = LoadKitBitmap(399);
  if (!secondBitmap_) return;
  ResizeTo(mainBitmap_.get());
}

PluginEditorBase::~PluginEditorBase() {
  // Inside a destructor this runs the close() of this class, even when a derived editor overrides
  // it.
  if (frame_) close();
  // A last idle pass of an editor that was open may still be running.
  if (everOpened_) SleepFor(250);
  // The bitmaps go after close() has deleted the panels that were built on them.
  mainBitmap_.reset();
  secondBitmap_.reset();
}

// Keeps width_, height_ and the rectangle of the base editor in step with the page shown.
void PluginEditorBase::ResizeTo(const KitBitmap* page) {
  width_ = page->Width();
  height_ = page->Height();
  rect.top = 0;
  rect.left = 0;
  rect.bottom = static_cast<int16_t>(height_);
  rect.right = static_cast<int16_t>(width_);
}

// A number out of range lands on the nearest end instead of failing: -3 gives 0 and 2000 gives
// 1023.
int32_t PluginEditorBase::ClampElement(int32_t n) const {
  return std::min(std::max(n, 0), kElements - 1);
}

// IsOpen() is tested first: its acquire load pairs with the release store in SetOpenFlag, so the
// relaxed read of the thread id sees the id that open() stored before the flag was raised.
bool PluginEditorBase::OnWindowThread() const {
  return IsOpen() && std::this_thread::get_id() == windowThread_.load(std::memory_order_relaxed);
}

void PluginEditorBase::SetOpenFlag(bool open) { openFlag_.store(open, std::memory_order_release); }

// Builds the frame and both panels but does not raise the open flag. Until SetOpenFlag(true) is
// called, idle() returns at once and OnWindowThread() is false, which leaves room to add the
// controls first.
bool PluginEditorBase::open(void* window) {
  if (!plugin_ || !mainBitmap_ || !secondBitmap_) return false;
  AEffEditor::open(window);
  windowThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  everOpened_ = true;
  ResizeTo(mainBitmap_.get());
  frame_ = std::make_unique<KitFrame>(width_, height_, window);
  mainPanel_ = new Panel(MakeRect(0, 0, mainBitmap_->Width(), mainBitmap_->Height()), frame_.get(),
                         mainBitmap_.get(), true);
  secondPanel_ = new Panel(MakeRect(0, 0, secondBitmap_->Width(), secondBitmap_->Height()), frame_.get(),
                           secondBitmap_.get(), false);
  frame_->addView(mainPanel_);
  // An editor closed on its second page opens there again. The new frame starts with the main
  // panel, so the flag is first set to match it, and TogglePage then swaps the panels and sets the
  // flag again.
  if (secondPage_) {
    secondPage_ = false;
    TogglePage();
  }
  return true;
}

// Takes the editor down in a fixed order: stop new idle passes, wait for a running one, drop the
// pointers to the controls, then free controls, panels and frame. The bitmaps and the element
// bindings stay for the next open().
void PluginEditorBase::close() {
  keyboardElement_ = -1;
  if (frame_) {
    SetOpenFlag(false);
    // The pause covers an idle pass that has seen the open flag but not yet set idleBusy_. The
    // loop then waits at most 50 times 50 ms, 2.5 seconds, so a stuck pass cannot block closing
    // for ever.
    SleepFor(250);
    for (int i = 0; i < 50 && idleBusy_.load(std::memory_order_acquire); ++i) SleepFor(50);
    // The controls made at open go with their panels; the elements keep their bindings.
    for (int32_t i = 0; i < kElements; ++i) elements_[i].ForgetViews();
    for (ControlBase*& v : views_) v = nullptr;
    // Just one panel is in the frame at a time. Both are taken out without being freed, because
    // they are deleted by hand below.
    if (frame_->isChild(secondPanel_)) frame_->removeView(secondPanel_, false);
    if (frame_->isChild(mainPanel_)) frame_->removeView(mainPanel_, false);
    mainPanel_->removeAll(true);
    secondPanel_->removeAll(true);
    delete mainPanel_;
    delete secondPanel_;
    mainPanel_ = secondPanel_ = nullptr;
    frame_.reset();
  }
  AEffEditor::close();
}

void PluginEditorBase::idle() {
  if (!IsOpen() || !frame_) return;
  idleBusy_.store(true, std::memory_order_release);
  BeforeRefreshes();
  // The exchange takes the request and clears it in one step, so a request made on another thread
  // meanwhile is kept for the next pass.
  if (knobModeDue_.exchange(false)) ApplyKnobMode();
  const bool full = overflow_.exchange(false);
  // The counter can pass the queue size, since writers raise it even when no slot is free: 40
  // requests give a count of 32 here and a set overflow flag.
  const int32_t count = std::min(queueCount_.exchange(0), kQueueSize);
  // A full refresh covers whatever is queued, so the slots are just reset to -1.
  if (full) {
    for (int32_t i = 0; i < count; ++i) queue_[i].store(-1, std::memory_order_relaxed);
    RefreshAllElements();
    if (mainPanel_) mainPanel_->MarkFullRedraw();
  } else {
    // Works from the newest request to the oldest; each exchange also leaves -1 behind for the
    // slot's next writer.
    for (int32_t i = count - 1; i >= 0; --i) {
      const int32_t param = queue_[i].exchange(-1);
      if (param >= 0)
        RefreshElement(param);
      else
        overflow_.store(true);  // a writer has not stored its number yet: refresh all next time
    }
  }
  idleBusy_.store(false, std::memory_order_release);
  if (mainPanel_) mainPanel_->setDirty(true);
  if (secondPanel_) secondPanel_->setDirty(true);
  frame_->idle();
}

void PluginEditorBase::postUpdate() { RefreshAll(); }

// Ignores which parameter changed and asks for a refresh of everything.
void PluginEditorBase::setParameter(int32_t, float) { postUpdate(); }

// Borrows the overflow flag to make the next idle pass refresh all elements. The knob mode alone
// is applied at once, and just on the window thread.
void PluginEditorBase::RefreshAll() {
  overflow_.store(true);
  if (OnWindowThread()) {
    updateFlag = true;
    ApplyKnobMode();
  } else {
    knobModeDue_.store(true);
  }
}

// fetch_add hands each caller its own slot without a lock: the first 32 calls between two idle
// passes get slots 0 to 31, and the next one gets 32 and falls back to a full refresh.
void PluginEditorBase::QueueParamRefresh(int32_t param) {
  const int32_t i = queueCount_.fetch_add(1);
  if (i < kQueueSize)
    queue_[i].store(param);
  else
    overflow_.store(true);
  // knobModeParam_ is -1 when the editor has no such parameter; the second test keeps a param of
  // -1 from matching it.
  if (param == knobModeParam_ && knobModeParam_ >= 0) {
    // At once on the window thread; from the plug-in's other threads at the next idle, since
    // the controls may be going with a closing editor.
    if (OnWindowThread())
      ApplyKnobMode();
    else
      knobModeDue_.store(true);
  }
}

void PluginEditorBase::ShowPlayedNote(int32_t note, int32_t velocity) {
  // Notes come from the audio thread: the keyboard is lit only from the window thread.
  if (secondPage_ || keyboardElement_ < 0 || !OnWindowThread()) return;
  // The cast gives null when the element has no control or one of another type; the note is then
  // skipped, but the refresh is still requested.
  if (auto* keys = dynamic_cast<KeyboardControl*>(elements_[ClampElement(keyboardElement_)].Control()))
    keys->SetKeyboardNote(note, velocity);
  postUpdate();
}

void PluginEditorBase::RefreshAllElements() {
  for (int32_t n = 0; n < elementCount_; ++n) RefreshElement(n);
  ApplyKnobMode();
}

// A number is looked up in two tables. An element bound to a parameter comes first and ends the
// search; otherwise the free view under that number is refreshed, with n itself as the parameter
// number.
void PluginEditorBase::RefreshElement(int32_t n) {
  if (!plugin_ || n < 0) return;
  if (n < kElements && elements_[n].Param() >= 0) {
    elements_[n].ShowElementValueText(plugin_->getParameter(elements_[n].Param()));
    return;
  }
  if (n < kViews && views_[n]) {
    char text[64] = {};
    plugin_->getParameterDisplay(n, text);
    // Guarantees a terminator for SetText even when the display text fills the whole buffer.
    text[sizeof text - 1] = '\0';
    views_[n]->SetText(text);
    views_[n]->SetLinkPluginValue(n, plugin_->getParameter(n));
  }
}

void PluginEditorBase::ApplyKnobMode() {
  if (!plugin_ || knobModeParam_ < 0 || !frame_) return;
  // The lower half of the normalised range means circular movement, the upper half linear.
  const bool circular = plugin_->getParameter(knobModeParam_) < 0.5f;
  for (int32_t n = 0; n < kElements; ++n)
    if (ControlBase* c = elements_[n].Control()) c->SetKnobModeFlag(circular);
  for (int32_t n = 0; n < std::min(elementCount_, kViews); ++n)
    if (views_[n]) views_[n]->SetKnobModeFlag(circular);
}

// Of the modes 0 to 2, just 2 stores a 1 in the parameter; 0 and 1 both store 0 and so give
// circular movement. Without a knob mode parameter nothing changes, yet the result is still true.
bool PluginEditorBase::setKnobMode(int32_t mode) {
  if (plugin_ && knobModeParam_ >= 0) {
    mode = std::min(std::max(mode, 0), 2);
    plugin_->SetVstParamValue(knobModeParam_, mode == 2 ? 1 : 0);
    ApplyKnobMode();
    QueueParamRefresh(knobModeParam_);
  }
  return true;
}

void PluginEditorBase::TogglePage() {
  if (!frame_ || !mainPanel_ || !secondPanel_) return;
  // The direction comes from the panel that is in the frame, not from secondPage_, which is
  // updated at the end.
  const bool toSecond = frame_->isChild(mainPanel_);
  Panel* from = toSecond ? mainPanel_ : secondPanel_;
  Panel* to = toSecond ? secondPanel_ : mainPanel_;
  const KitBitmap* page = toSecond ? secondBitmap_.get() : mainBitmap_.get();
  frame_->removeView(from, false);
  frame_->setSize(page->Width(), page->Height());
  // Runs before sizeWindow so that the rectangle already holds the new size when the host is asked
  // to resize.
  ResizeTo(page);
  if (plugin_) plugin_->sizeWindow(page->Width(), page->Height());
  frame_->addView(to);
  to->MarkFullRedraw();
  secondPage_ = toSecond;
  frame_->redraw();
}

// Turns an edit in a control into a change of the plug-in. The page switch is handled first and
// needs no plug-in; after it come steps, then texts, then normalised values. The cast requires
// that every control using this listener is a ControlBase.
void PluginEditorBase::ViewValueChanged(KitSurface* context, KitControl* control) {
  auto* c = static_cast<ControlBase*>(control);
  if (!c) return;
  if (c->kind() == ControlBase::kPageSwitch) {
    TogglePage();
    return;
  }
  if (!plugin_) return;
  if (c->stepUp() || c->stepDown()) {
    plugin_->StepVstParam(c->GetLinkParam(0), c->stepUp() ? 1 : -1);
  } else if (c->clickAction()) {
    plugin_->SetVstParamText(c->GetLinkParam(0), c->GetControlText());
  } else {
    int32_t param = -1;
    float value = 0.0f;
    // A control can be linked to several parameters, so the loop takes changed links until none is
    // left, and one drag may send more than one value.
    while (c->TakeChangedLink(&param, &value)) {
      value = std::min(std::max(value, 0.0f), 1.0f);
      // An unrecorded control uses setParameter, which does not report the edit to the host as
      // automation.
      if (c->kind() == ControlBase::kUnrecorded)
        plugin_->setParameter(param, value);
      else
        plugin_->setParameterAutomated(param, value);
    }
  }
  if (context) c->draw(context);
}

void PluginEditorBase::AddElement(int32_t n, Panel* container) {
  n = ClampElement(n);
  elements_[n].InitElement(n, this, plugin_, container);
}

void PluginEditorBase::AddGridSelectorElement(Panel* container, int32_t n, int32_t x, int32_t y, int32_t columns,
                                              int32_t rows, const KitBitmap* bitmap) {
  n = ClampElement(n);
  elements_[n].MakeGridSelectorElement(n, this, plugin_, container, x, y, columns, rows, bitmap);
}

void PluginEditorBase::AddStepSwitchElement(Panel* container, int32_t n, int32_t x, int32_t y,
                                            const KitBitmap* bitmap) {
  n = ClampElement(n);
  elements_[n].MakeStepSwitchElement(n, this, plugin_, container, x, y, bitmap);
}

void PluginEditorBase::AddOnOffElement(Panel* container, int32_t n, int32_t x, int32_t y, const KitBitmap* bitmap) {
  if (!bitmap || !container) return;
  n = ClampElement(n);
  auto* lamp = new OnOffButton(MakeRect(x, y, bitmap->Width(), bitmap->Height() / 2), nullptr, n, bitmap);
  elements_[n].BindElementToControl(n, this, plugin_, container, lamp);
  // When the element did not take the lamp, nothing else owns it, so it is deleted here.
  if (elements_[n].Control() != lamp) delete lamp;
}

void PluginEditorBase::AddOptionMenuElement(Panel* container, KitColour fontColour, const KitBitmap* bitmap,
                                            int32_t n, int32_t x, int32_t y, int32_t w, int32_t h) {
  n = ClampElement(n);
  elements_[n].MakeOptionMenuElement(n, this, plugin_, container, MakeRect(x, y, w, h), bitmap, fontColour);
}

void PluginEditorBase::AddNumberDisplayElement(Panel* container, int32_t n, int32_t x, int32_t y, int32_t w,
                                               int32_t h) {
  n = ClampElement(n);
  // Passes colourA_ as it stands at this call, so a derived editor sets it before adding the
  // display.
  elements_[n].MakeNumberDisplayElement(n, this, plugin_, container, MakeRect(x, y, w, h), colourA_);
}

void PluginEditorBase::AddPageHotSpot(Panel* container, int32_t n, int32_t x, int32_t y, int32_t w, int32_t h) {
  if (!container) return;
  auto* spot = new HotSpot(MakeRect(x, y, w, h), this, n, plugin_, kPageCommand, 0, 0);
  // This kind is what makes ViewValueChanged turn the page instead of changing a parameter.
  spot->setKind(ControlBase::kPageSwitch);
  RegisterView(spot, std::min(std::max(n, 0), elementCount_ - 1), container);
  if (View(std::min(std::max(n, 0), elementCount_ - 1)) != spot) delete spot;
}

// Enters the control in the view table before RefreshElement, which finds it there and fills in
// its text and value before it joins the container. From then on the container holds it, and
// close() frees it with the panel's other controls.
void PluginEditorBase::RegisterView(ControlBase* control, int32_t n, Panel* container) {
  if (!plugin_ || !control || !container) return;
  n = std::min(std::max(n, 0), kViews - 1);
  views_[n] = control;
  control->setListener(this);
  control->setTag(n);
  control->setDefaultValue(plugin_->GetVstParamNormalized(n));
  RefreshElement(n);
  container->addView(control);
}

void PluginEditorBase::AddCurveView(Panel* container, int32_t n, int32_t x, int32_t y, const KitBitmap* bitmap,
                                    const float* samples, int32_t count, int32_t mode) {
  if (!container || !bitmap) return;
  n = std::min(std::max(n, 0), elementCount_ - 1);
  auto* curve = new CurveDisplay(MakeRect(x, y, bitmap->Width(), bitmap->Height()), this, n, bitmap, 1);
  // The points are set before registration, so the curve has them when it enters the container.
  curve->SetCurvePoints(samples, count, mode);
  RegisterView(curve, n, container);
  if (View(n) != curve) delete curve;
}

void PluginEditorBase::AddCurveViewForParams(Panel* container, const int32_t* params, int32_t x, int32_t y,
                                             const KitBitmap* bitmap, const float* samples, int32_t count,
                                             int32_t mode) {
  if (!container || !bitmap || !params || params[0] < 0) return;
  auto* curve = new CurveDisplay(MakeRect(x, y, bitmap->Width(), bitmap->Height()), this, params[0], bitmap, 3);
  curve->SetCurvePoints(samples, count, mode);
  RegisterMultiLinkView(curve, params, container);
  // Looks under the first listed number, limited as in RegisterMultiLinkView; another entry there
  // means that the registration was refused and the curve has no owner.
  if (View(std::min(params[0], kViews - 1)) != curve) delete curve;
}

void PluginEditorBase::RegisterMultiLinkView(ControlBase* control, const int32_t* params, Panel* container) {
  if (!plugin_ || !control || !container || !params) return;
  control->setListener(this);
  // Stops at the -1 or when the control has no links left. With the list 12, 13, 14, -1 and three
  // links, views 12 to 14 all point to the same control, which is added to the container once,
  // after the loop.
  for (int32_t k = 0; params[k] >= 0 && k < control->LinkCount(); ++k) {
    const int32_t n = std::min(params[k], kViews - 1);
    views_[n] = control;
    control->SetLinkParam(k, n);
    control->SetLinkDefault(n, plugin_->GetVstParamNormalized(n));
    RefreshElement(n);
  }
  container->addView(control);
}

void PluginEditorBase::RegisterSwitchView(ControlBase* control, int32_t n, Panel* container) {
  RegisterView(control, n, container);
  // RegisterView may return without registering, so the kind is set only once the table shows this
  // control.
  if (control && View(std::min(std::max(n, 0), kViews - 1)) == control) control->setKind(ControlBase::kSwitchView);
}

void PluginEditorBase::AddHotSpotView(Panel* container, int32_t n, int32_t command, int32_t a, int32_t b, int32_t x,
                                      int32_t y, int32_t w, int32_t h) {
  if (!container) return;
  n = std::min(std::max(n, 0), elementCount_ - 1);
  auto* spot = new HotSpot(MakeRect(x, y, w, h), this, n, plugin_, command, a, b);
  RegisterView(spot, n, container);
  if (View(n) != spot) delete spot;
}

void PluginEditorBase::AddFileSelectorView(Panel* container, int32_t n, const char* title, const char* filterName,
                                           const char* pattern, const char* registryName, int32_t mode, int32_t x,
                                           int32_t y, int32_t w, int32_t h) {
  if (!container) return;
  n = std::min(std::max(n, 0), elementCount_ - 1);
  auto* button = new FileSelectorButton(MakeRect(x, y, w, h), this, n, plugin_);
  // Makes ViewValueChanged send the control's text to the parameter instead of a number.
  button->setClickAction(true);
  button->SetDialog(title, filterName, pattern, registryName, mode);
  RegisterView(button, n, container);
  if (View(n) != button) delete button;
}

// Shows one of two elements that share a place: a when the parameter's value is 1, b for any other
// value.
void PluginEditorBase::ShowElementPair(int32_t param, int32_t a, int32_t b) {
  if (!IsOpen() || !plugin_) return;
  const bool first = plugin_->GetVstParamValue(param) == 1;
  ParamElement& shown = Element(first ? a : b);
  ParamElement& hidden = Element(first ? b : a);
  shown.ShowElementViews();
  hidden.HideElementViews();
}

// Copies values upwards, both ends included: first 10, last 12 and target 40 write 40, 41 and 42.
// A last below first copies nothing. Each write goes through the automated path, so the host
// learns of it.
void PluginEditorBase::CopyParamRange(int32_t first, int32_t last, int32_t target) {
  if (!plugin_) return;
  for (int32_t k = 0; first + k <= last; ++k) plugin_->setParameterAutomated(target + k, plugin_->getParameter(first + k));
}
