// The drawing surface over a GDI device context.
#pragma once

#include "ui/draw_surface.h"

class GdiSurface : public DrawSurface {
 public:
  // dc is an HDC; toolTip marks the hover tooltip's window.
  explicit GdiSurface(void* dc, bool toolTip = false);
  ~GdiSurface() override;
  GdiSurface(const GdiSurface&) = delete;
  GdiSurface& operator=(const GdiSurface&) = delete;

  void FillRect(const UiRect& r, ColourValue colour) override;
  void FillHatch(const UiRect& r, ColourValue fore, ColourValue back, int pattern) override;
  void Rectangle(const UiRect& r, ColourValue pen, ColourValue brush) override;
  void Polygon(const UiPoint* points, int count, ColourValue pen, ColourValue brush) override;
  void Line(int x1, int y1, int x2, int y2, ColourValue pen) override;
  void SetPixel(int x, int y, ColourValue colour) override;
  void Text(const char* text, const UiRect& r, unsigned format, UiFont font,
            ColourValue colour) override;
  int TextWidth(const char* text, UiFont font) override;
  void CopyBitmap(BitmapHandle bitmap, int sourceX, int sourceY, int width, int height, int x,
                  int y) override;
  void CopyBitmapKeyed(BitmapHandle bitmap, int sourceX, int sourceY, int width, int height, int x,
                       int y, ColourValue key) override;
  void BeginComposite(const UiRect& r) override;
  void EndComposite() override;
  void ExcludeClip(const UiRect& r) override;
  void ResetClip() override;
  UiRect ClipBox() override;
  bool IsToolTipWindow() override { return toolTip_; }
  void YieldToEngine() override;

 private:
  void* target_;     // the caller's HDC
  void* dc_;         // where drawing goes: the target, or the composite's memory DC
  void* composite_ = nullptr;
  void* compositeBitmap_ = nullptr;
  void* compositeOld_ = nullptr;
  UiRect compositeRect_{};
  void* source_ = nullptr;  // a memory DC for bitmap copies
  bool toolTip_;
};
