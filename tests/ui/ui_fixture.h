// A clean appearance for each toolkit test: every colour unset, no bitmaps, the in-memory ini.
#pragma once

#include <gtest/gtest.h>

#include <cstring>

#include "base/profile_store.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/scheme_bitmaps.h"

namespace corvina_test {

// A device bitmap of one colour (FreeDeviceBitmap frees it).
inline SchemeBitmap SolidSchemeBitmap(int w, int h, ColourValue c) {
  SchemeBitmap b;
  b.handle = CreateDeviceBitmap(Image(w, h, c));
  b.width = static_cast<int16_t>(w);
  b.height = static_cast<int16_t>(h);
  return b;
}

inline void ClearElements() {
  for (ColourElement& e : ColourElements) {
    std::memset(&e, 0, sizeof e);
    e.wcolor = e.tcolor = e.gcolor = e.hcolor = e.shcolor = UseDefaultColour;
    e.bbcolor = e.btcolor = e.dscolor = e.scolor = e.ecolor = e.htcolor = UseDefaultColour;
    e.version = 7;
  }
}

class UiFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearMemoryProfileStore();
    SetProfileStore(MemoryProfileStore());
    FreeSchemeBitmaps();
    ClearElements();
    TileOrigin = TileOffset{0, 0};
    BackgroundOverride = -1;
    BevelRightEdge = 1;
    PanelRects[0] = PanelRects[1] = UiRect{};
  }
  void TearDown() override {
    FreeSchemeBitmaps();
    for (SchemeBitmap& b : ElementBackgrounds) b = SchemeBitmap{};
    ClearElements();
    SetProfileStore(nullptr);
    ClearMemoryProfileStore();
  }
  // A device bitmap of one colour, kept as an element's background.
  static SchemeBitmap SolidBitmap(int w, int h, ColourValue c) { return SolidSchemeBitmap(w, h, c); }
};

}  // namespace corvina_test
