// orielsynth's bitmap editor: two pages of 724 x 266 with the knobs, switches, menus, value
// fields and displays of its 94 parameters, the preset buttons, the modulation-amount displays
// whose unit follows the chosen destination, and the version text.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "instrument/plugin_editor_base.h"

class InstrumentPluginBase;

class SynthEditor : public PluginEditorBase {
 public:
  static constexpr int32_t kBitmapCount = 24;
  static const int32_t kBitmapIds[kBitmapCount];

  explicit SynthEditor(InstrumentPluginBase* plugin);
  ~SynthEditor() override;

  bool open(void* window) override;
  void setParameter(int32_t index, float value) override;
  void QueueParamRefresh(int32_t param) override;
  void RefreshAllElements() override;

  void AddKnob(Panel* container, int32_t n, int32_t x, int32_t y, int32_t style);
  void AddValueField(Panel* container, int32_t n, int32_t x, int32_t y);
  void AddShortValueField(Panel* container, int32_t n, int32_t x, int32_t y);
  void AddPresetButtons(int32_t x, int32_t y);
  void RefreshModAmountDisplays();
  static void DrawVersionText(void* editor, KitSurface* context);
  // The bitmap of a resource number among the 24, null when the library has none.
  const KitBitmap* Bitmap(int32_t resource) const;

 protected:
  void BeforeRefreshes() override;

 private:
  void BuildEditorLayout();
  void AddField(Panel* container, int32_t n, int32_t x, int32_t y, int32_t textWidth);
  void AddMenu(Panel* container, int32_t n, int32_t x, int32_t y, int32_t resource, int32_t h);

  std::unique_ptr<KitBitmap> bitmaps_[kBitmapCount];
  std::atomic<bool> modAmountsDue_{false};
};

// Makes the instrument's editor where a window system is there (it registers itself with the
// plug-in, which deletes it); null natively, where the instrument has no editor.
SynthEditor* CreateSynthEditor(InstrumentPluginBase* plugin);
