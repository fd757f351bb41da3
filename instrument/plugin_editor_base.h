// The framework's editor: the plug-in's bitmap editor on the kit's frame, with two page panels, a
// parameter element per VST parameter and a table of free views. Edits in a control become
// parameter changes of the plug-in; changes in the plug-in (host automation, programs, played
// notes) only queue refreshes, which the idle pass on the window thread carries out.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "instrument/aeff_editor.h"
#include "instrument/editor_controls.h"
#include "instrument/editor_kit.h"
#include "instrument/editor_listener.h"
#include "instrument/param_element.h"

class InstrumentPluginBase;

class PluginEditorBase : public AEffEditor, public EditorListener, public KitControlListener {
 public:
  static constexpr int32_t kElements = 1024;
  static constexpr int32_t kViews = 640;
  static constexpr int32_t kQueueSize = 32;
  static constexpr int32_t kPageCommand = 31;

  PluginEditorBase(InstrumentPluginBase* plugin, int32_t elementCount);
  ~PluginEditorBase() override;

  // The GUI face.
  bool open(void* window) override;
  void close() override;
  void idle() override;
  int32_t onKeyDown(VstKeyCode&) override { return -1; }
  int32_t onKeyUp(VstKeyCode&) override { return -1; }
  bool setKnobMode(int32_t mode) override;
  virtual void update() {}
  virtual void postUpdate();
  virtual bool onWheel(float) { return true; }
  virtual void setParameter(int32_t index, float value);

  // The free views' listener.
  void valueChanged(KitSurface* context, KitControl* control) override { ViewValueChanged(context, control); }

  // EditorListener.
  void ViewValueChanged(KitSurface* context, KitControl* control) override;
  int32_t FindParamElement(int32_t) override { return -1; }
  void RequestRefresh(int32_t) override { RefreshAll(); }
  void ParamTouched(int32_t, int32_t) override {}
  void RefreshAll() override;
  void QueueParamRefresh(int32_t param) override;
  void ShowPlayedNote(int32_t note, int32_t velocity) override;
  void RefreshAllElements() override;
  void RefreshElement(int32_t n) override;

  // Element and view construction (a derived editor's layout).
  void AddElement(int32_t n, Panel* container);
  void AddGridSelectorElement(Panel* container, int32_t n, int32_t x, int32_t y, int32_t columns, int32_t rows,
                              const KitBitmap* bitmap);
  void AddStepSwitchElement(Panel* container, int32_t n, int32_t x, int32_t y, const KitBitmap* bitmap);
  void AddOnOffElement(Panel* container, int32_t n, int32_t x, int32_t y, const KitBitmap* bitmap);
  void AddOptionMenuElement(Panel* container, KitColour fontColour, const KitBitmap* bitmap, int32_t n, int32_t x,
                            int32_t y, int32_t w, int32_t h);
  void AddNumberDisplayElement(Panel* container, int32_t n, int32_t x, int32_t y, int32_t w, int32_t h);
  void AddPageHotSpot(Panel* container, int32_t n, int32_t x, int32_t y, int32_t w, int32_t h);
  void AddCurveView(Panel* container, int32_t n, int32_t x, int32_t y, const KitBitmap* bitmap, const float* samples,
                    int32_t count, int32_t mode);
  // params ends with -1.
  void AddCurveViewForParams(Panel* container, const int32_t* params, int32_t x, int32_t y, const KitBitmap* bitmap,
                             const float* samples, int32_t count, int32_t mode);
  void RegisterView(ControlBase* control, int32_t n, Panel* container);
  // One control as the view of every listed parameter (the list ends with -1).
  void RegisterMultiLinkView(ControlBase* control, const int32_t* params, Panel* container);
  void RegisterSwitchView(ControlBase* control, int32_t n, Panel* container);
  void AddHotSpotView(Panel* container, int32_t n, int32_t command, int32_t a, int32_t b, int32_t x, int32_t y,
                      int32_t w, int32_t h);
  void AddFileSelectorView(Panel* container, int32_t n, const char* title, const char* filterName,
                           const char* pattern, const char* registryName, int32_t mode, int32_t x, int32_t y,
                           int32_t w, int32_t h);
  void ShowElementPair(int32_t param, int32_t a, int32_t b);
  void CopyParamRange(int32_t first, int32_t last, int32_t target);

  void ApplyKnobMode();
  void TogglePage();

  // What the tests and the derived editor read.
  ParamElement& Element(int32_t n) { return elements_[ClampElement(n)]; }
  ControlBase* View(int32_t n) const { return n >= 0 && n < kViews ? views_[n] : nullptr; }
  Panel* MainPanel() const { return mainPanel_; }
  Panel* SecondPanel() const { return secondPanel_; }
  KitFrame* Frame() const { return frame_.get(); }
  bool IsOpen() const { return openFlag_.load(std::memory_order_acquire); }
  bool OnSecondPage() const { return secondPage_; }
  int32_t QueuedCount() const { return queueCount_.load(std::memory_order_relaxed); }
  bool QueueOverflow() const { return overflow_.load(std::memory_order_relaxed); }
  int32_t ElementCount() const { return elementCount_; }
  InstrumentPluginBase* Plugin() const { return plugin_; }

 protected:
  // Called on the window thread before the queued refreshes of an idle pass; a derived editor
  // does the view work that a change reported on another thread asked for.
  virtual void BeforeRefreshes() {}
  int32_t ClampElement(int32_t n) const;
  // Whether the caller is the thread that opened the editor while it is open.
  bool OnWindowThread() const;
  void SetOpenFlag(bool open);
  void ResizeTo(const KitBitmap* page);

  std::unique_ptr<KitBitmap> mainBitmap_;
  std::unique_ptr<KitBitmap> secondBitmap_;
  Panel* mainPanel_ = nullptr;
  Panel* secondPanel_ = nullptr;
  std::unique_ptr<KitFrame> frame_;
  KitColour colourA_{255, 255, 255, 0};
  KitColour colourB_{0, 0, 0, 0};
  int32_t height_ = 0;
  int32_t width_ = 0;
  InstrumentPluginBase* plugin_;
  bool firstOpen_ = true;
  bool everOpened_ = false;
  std::atomic<bool> openFlag_{false};
  std::unique_ptr<ParamElement[]> elements_;
  int32_t elementCount_;
  ControlBase* views_[kViews] = {};
  std::atomic<bool> idleBusy_{false};
  std::atomic<int32_t> queue_[kQueueSize];
  std::atomic<int32_t> queueCount_{0};
  std::atomic<bool> overflow_{false};
  std::atomic<bool> knobModeDue_{false};
  int32_t keyboardElement_ = -1;
  bool secondPage_ = false;
  int32_t knobModeParam_ = -1;
  std::atomic<std::thread::id> windowThread_{};
};
