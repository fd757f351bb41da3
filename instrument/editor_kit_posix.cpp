// The editor kit without a window system: plain pixel surfaces, no bitmaps from resources and no
// window (the native plug-in has no editor).
#include "instrument/editor_controls.h"
#include "instrument/editor_kit.h"

std::unique_ptr<KitSurface> CreateKitSurface(int32_t width, int32_t height) {
  return std::make_unique<KitSurface>(width, height);
}

std::unique_ptr<KitBitmap> LoadKitBitmap(int32_t) { return nullptr; }

std::unique_ptr<KitWindow> CreateKitWindow(void*, int32_t, int32_t, KitFrame*) { return nullptr; }

bool KitChooseFile(const char*, const char*, const char*, int32_t, char*, size_t, char*, size_t) { return false; }
