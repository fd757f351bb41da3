// What the painting benchmarks share: a drawing surface that counts the calls and keeps nothing,
// so that the figures are the painters' own cost, and the song in memory they paint.
#pragma once

#include "base/profile_store.h"
#include "song/song_model.h"
#include "ui/draw_surface.h"

// Makes a fresh song with tracks 0 to lastTrack, once per program; false when it was made already.
inline bool MakeBenchSongOnce(int lastTrack) {
  static bool made = false;
  if (made) return false;
  made = true;
  SetProfileStore(MemoryProfileStore());
  AllocateSongMemory();
  ResetSongToDefaults(1);
  GrowTrackTable(lastTrack, false);
  return true;
}

// Counts the calls and keeps nothing; its clip box is a screen of the given size.
class CountingSurface : public DrawSurface {
 public:
  explicit CountingSurface(int width = 1920, int height = 1200) : width_(width), height_(height) {}
  long calls = 0;
  void FillRect(const UiRect&, ColourValue) override { ++calls; }
  void FillHatch(const UiRect&, ColourValue, ColourValue, int) override { ++calls; }
  void Rectangle(const UiRect&, ColourValue, ColourValue) override { ++calls; }
  void Polygon(const UiPoint*, int, ColourValue, ColourValue) override { ++calls; }
  void Line(int, int, int, int, ColourValue) override { ++calls; }
  void SetPixel(int, int, ColourValue) override { ++calls; }
  void Text(const char*, const UiRect&, unsigned, UiFont, ColourValue) override { ++calls; }
  int TextWidth(const char* text, UiFont) override {
    int n = 0;
    while (text[n]) ++n;
    return 6 * n;
  }
  void CopyBitmap(BitmapHandle, int, int, int, int, int, int) override { ++calls; }
  void CopyBitmapKeyed(BitmapHandle, int, int, int, int, int, int, ColourValue) override { ++calls; }
  void BeginComposite(const UiRect&) override {}
  void EndComposite() override {}
  void ExcludeClip(const UiRect&) override {}
  void ResetClip() override {}
  UiRect ClipBox() override { return UiRect{0, 0, width_, height_}; }

 private:
  int width_, height_;
};
