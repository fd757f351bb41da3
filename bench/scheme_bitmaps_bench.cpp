// Converting and composing the appearance's bitmaps: the largest "button_on" a scheme may carry
// (256 x 256) recoloured in memory, and a track meter composed over a tiled window background.
#include <benchmark/benchmark.h>

#include "ui/colours.h"
#include "ui/scheme_bitmaps.h"

namespace {

constexpr ColourValue kKey = Rgb(255, 0, 255);

// Diagonal stripes five pixels wide: (x + y) % 5 picks the key, blue, green, or, for 3 and 4, a
// colour that varies with position. Pixel (3, 4) gives 7 % 5 = 2, so green.
Image Striped(int w, int h) {
  Image image(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int k = (x + y) % 5;
      image.At(x, y) = k == 0 ? kKey : k == 1 ? Rgb(0, 0, 255) : k == 2 ? Rgb(0, 128, 0) : Rgb(x & 255, y & 255, 7);
    }
  return image;
}

void ConvertLargestButton(benchmark::State& state) {
  const Image source = Striped(LargestButtonBitmap, LargestButtonBitmap);
  const ReplacementColours colours{Rgb(1, 2, 3), Rgb(4, 5, 6), Rgb(7, 8, 9)};
  for (auto _ : state) {
    // Each pass starts from the unconverted stripes; the copy is inside the timed loop and counts
    // in the result.
    Image image = source;
    benchmark::DoNotOptimize(ConvertSchemeImage(image, ConvertMode::Plain, false, kKey, colours, 0));
    benchmark::DoNotOptimize(image.pixels.data());
  }
  // Items are pixels: 256 x 256 = 65,536 a pass.
  state.SetItemsProcessed(state.iterations() * LargestButtonBitmap * LargestButtonBitmap);
}
BENCHMARK(ConvertLargestButton);

void ComposeMeterOverTiles(benchmark::State& state) {
  for (ColourElement& e : ColourElements) {
    e.wcolor = UseDefaultColour;
    e.background[0] = 0;
  }
  Image tile(32, 32, Rgb(40, 40, 40));
  ElementBackgrounds[4].handle = CreateDeviceBitmap(tile);
  ElementBackgrounds[4].width = ElementBackgrounds[4].height = 32;
  // At 58 pixels the meter is wider than one 32-pixel tile.
  const Image meter = Striped(58, 14);
  for (auto _ : state) {
    Image out = ComposeOverElement(meter, kKey, 4);
    benchmark::DoNotOptimize(out.pixels.data());
  }
  // Free before the reset below, which overwrites the handle.
  FreeDeviceBitmap(ElementBackgrounds[4].handle);
  ElementBackgrounds[4] = SchemeBitmap{};
}
BENCHMARK(ComposeMeterOverTiles);

}  // namespace
