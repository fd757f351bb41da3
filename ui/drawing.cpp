// Drawing primitives over a drawing surface.
#include "ui/drawing.h"

#include <algorithm>

#include "songview/song_view.h"
#include "ui/palette.h"

// Turns element numbers into backgrounds, keyed images, bevels and frames on a surface. Element
// fills go through FillElementArea, which chooses between a solid colour and a tiled scheme
// bitmap; DrawBitmapKeyed lays that same fill under an image. Bevels take two colours from
// PickBevelBrushes and draw them as trapezoids. The song window's background paints up to two
// panels first, records them in PanelRects and clips them out, then fills the rest. TileOrigin
// holds for one background paint: PaintWindowBackground sets it back to zero at its end.
TileOffset TileOrigin = {0, 0};
UiRect PanelRects[2] = {};
std::atomic<int32_t> BackgroundPaintHold{0};
int32_t BevelRightEdge = 1;
int32_t BackgroundOverride = -1;
SongPanelGeometry SongPanels = {};

namespace {

// A panel reset to zeros has no width and so contains nothing; no block is skipped on its account.
bool Inside(const UiRect& inner, const UiRect& outer) {
  return outer.right > outer.left && inner.left >= outer.left && inner.right <= outer.right &&
         inner.top >= outer.top && inner.bottom <= outer.bottom;
}

void Trapezoid(DrawSurface& s, ColourValue brush, UiPoint a, UiPoint b, UiPoint c, UiPoint d) {
  UiPoint pts[4] = {a, b, c, d};
  s.Polygon(pts, 4, NoColour, brush);
}

}  // namespace

// Finds the column or row of the tile that belongs at position. Raising a negative origin by whole
// tiles keeps the phase: position 10, origin -30 and size 64 give origin 34 and start 44.
int TileStart(int position, int origin, int tileSize) {
  if (tileSize <= 0) return 0;
  int o = origin;
  while (o < 0) o += tileSize;
  int v = (position + o) % tileSize;
  return v < 0 ? v + tileSize : v;
}

void FillElementArea(DrawSurface& s, int left, int top, int right, int bottom, int element,
                     int buttonFace, int skipPanels) {
  if (element > 15) return;
  s.YieldToEngine();
  // The last row is dropped: top 10 and bottom 20 fill rows 10 to 18. Callers that need row bottom
  // - 1 as well must pass bottom + 1.
  UiRect r{left, top, right, bottom - 1};
  if (r.right <= r.left || r.bottom <= r.top) return;
  // The override wins over both the button face and the bitmap of element 6.
  if (BackgroundOverride != -1 && element == 6) {
    s.FillRect(r, static_cast<ColourValue>(BackgroundOverride));
    return;
  }
  if (buttonFace && element >= 0) {
    ColourValue button = ElementBrushColour(element, ElementBrush::Button);
    if (button != NoColour) {
      s.FillRect(r, button);
      return;
    }
  }
  const SchemeBitmap* tile = element >= 0 ? &ElementBackgrounds[element] : nullptr;
  if (!tile || !tile->handle || tile->width <= 0 || tile->height <= 0) {
    s.FillRect(r, element < 0 ? LightGrey : ElementBrushColour(element, ElementBrush::Background));
    return;
  }
  const int W = tile->width, H = tile->height;
  // Only the first piece of a row or column starts inside the tile. With a 64-pixel tile, start 44
  // and 100 columns to fill, the pieces are 20, 64 and 16 wide.
  int sy = TileStart(r.top, TileOrigin.y, H);
  for (int y = r.top; y < r.bottom;) {
    int h = std::min(H - sy, r.bottom - y);
    int sx = TileStart(r.left, TileOrigin.x, W);
    for (int x = r.left; x < r.right;) {
      int w = std::min(W - sx, r.right - x);
      // Blocks of at most 100 x 100 with a yield between them.
      for (int by = 0; by < h; by += 100) {
        for (int bx = 0; bx < w; bx += 100) {
          int bw = std::min(100, w - bx), bh = std::min(100, h - by);
          UiRect block{x + bx, y + by, x + bx + bw, y + by + bh};
          // Only a block wholly inside a panel is left out. One that straddles an edge is copied
          // whole, and the clipping region must keep it off the panel.
          if (skipPanels && (Inside(block, PanelRects[0]) || Inside(block, PanelRects[1]))) continue;
          s.CopyBitmap(tile->handle, sx + bx, sy + by, bw, bh, x + bx, y + by);
          s.YieldToEngine();
        }
      }
      x += w;
      sx = 0;
    }
    y += h;
    sy = 0;
  }
}

void FillElementRect(DrawSurface& s, int left, int top, int right, int bottom, int element) {
  FillElementArea(s, left, top, right, bottom, element, 0, 0);
}

void FillElementOutsidePanels(DrawSurface& s, int left, int top, int right, int bottom,
                              int element) {
  FillElementArea(s, left, top, right, bottom, element, 0, 1);
}

void DrawBitmapKeyed(DrawSurface& s, const SchemeBitmap& bitmap, int x, int y, int sourceX,
                     int sourceY, int width, int height, int element, int buttonFace) {
  if (!bitmap.handle) return;
  if (width < 0) width = bitmap.width;
  if (height < 0) height = bitmap.height;
  if (width <= 0 || height <= 0) return;
  if (element == -1) {
    s.CopyBitmap(bitmap.handle, sourceX, sourceY, width, height, x, y);
    return;
  }
  UiRect area{x, y, x + width, y + height};
  s.BeginComposite(area);
  // The element fill is given one row more than the area because FillElementArea stops a row
  // short; FillRect covers the area exactly.
  if (element == -4) s.FillRect(area, LightGrey);
  else FillElementArea(s, x, y, x + width, y + height + 1, element, buttonFace, 0);
  s.CopyBitmapKeyed(bitmap.handle, sourceX, sourceY, width, height, x, y, KeyColour);
  s.EndComposite();
}

void DrawBitmapAt(DrawSurface& s, const SchemeBitmap& bitmap, int x, int y, int element) {
  // In the tooltip window the element becomes -1, so the bitmap is copied plainly, with no key
  // colour and no background beneath.
  DrawBitmapKeyed(s, bitmap, x, y, 0, 0, -1, -1, s.IsToolTipWindow() ? -1 : element, 0);
}

void DrawBitmapOverElement(DrawSurface& s, const SchemeBitmap& bitmap, int x, int y, int element) {
  DrawBitmapKeyed(s, bitmap, x, y, 0, 0, -1, -1, s.IsToolTipWindow() ? -1 : element, 1);
}

void DrawTrackIcon(DrawSurface& s, const SchemeBitmap& bitmap, int x, int y) {
  DrawBitmapAt(s, bitmap, x, y, 11);
}

void DrawSmallBitmap(DrawSurface& s, int strip, int stripTop, int x, int row, int lit) {
  if (strip != -5 && strip != -6) return;
  int resource = row == 0 ? (lit ? 107 : 104) : (lit ? 106 : 105);
  DrawBitmapAt(s, ImageOf(resource), x, stripTop + 8 * row, 14);
}

// A third of the width, raised to 3 when the width is at least 9: width 20 cuts 6, width 9 cuts 3
// instead of 2, width 8 keeps 2.
int OctagonCut(int left, int right) {
  int c = (right - left - 1) / 3;
  if (c < 3 && right - left > 8) c = 3;
  return c;
}

void OctagonPoints(int left, int top, int right, int bottom, UiPoint out[8]) {
  int c = OctagonCut(left, right);
  int r = right - 1, b = bottom - 1;
  out[0] = {left + c, top};
  out[1] = {r - c, top};
  out[2] = {r, top + c};
  out[3] = {r, b - c};
  out[4] = {r - c, b};
  out[5] = {left + c, b};
  out[6] = {left, b - c};
  out[7] = {left, top + c};
}

void DrawOctagon(DrawSurface& s, int left, int top, int right, int bottom, ColourValue pen,
                 ColourValue brush) {
  UiPoint pts[8];
  OctagonPoints(left, top, right, bottom, pts);
  s.Polygon(pts, 8, pen, brush);
}

void PickBevelBrushes(int element, ColourValue* light, ColourValue* dark) {
  *dark = Rgb(128, 128, 128);
  *light = Rgb(255, 255, 255);
  if (element < 0) return;
  ColourValue S = GetShadowColour(element), G = GetGridColour(element), B = GetBackgroundColour(element);
  // The grid and shadow colours serve only if the background lies strictly between them in red,
  // green and blue alike. Shadow 100, background 150 and grid 200 in each channel pass; one equal
  // channel leaves the fixed grey and white.
  auto all = [&](auto test) {
    return test(RedOf(S), RedOf(G), RedOf(B)) && test(GreenOf(S), GreenOf(G), GreenOf(B)) &&
           test(BlueOf(S), BlueOf(G), BlueOf(B));
  };
  if (all([](int s, int g, int b) { return s < b && b < g; })) {
    *dark = ElementBrushColour(element, ElementBrush::Shadow);
    *light = ElementBrushColour(element, ElementBrush::Grid);
  } else if (all([](int s, int g, int b) { return b < s && g < b; })) {
    *dark = ElementBrushColour(element, ElementBrush::Grid);
    *light = ElementBrushColour(element, ElementBrush::Shadow);
  }
}

void DrawBevelEdge(DrawSurface& s, const UiRect& r, int width, int kind, int element) {
  if (kind <= 0 || kind > 3) return;
  ColourValue light, dark;
  PickBevelBrushes(element, &light, &dark);
  ColourValue first = kind == 2 ? light : dark;
  ColourValue second = kind == 1 ? light : kind == 2 ? dark : LightGrey;
  int l = r.left, t = r.top, rt = r.right, b = r.bottom, w = width;
  Trapezoid(s, first, {l, t}, {l, b}, {l + w, b - w}, {l + w, t});
  Trapezoid(s, first, {l, t}, {rt, t}, {rt - w, t + w}, {l, t + w});
  Trapezoid(s, second, {l + w, b - w}, {rt, b - w}, {rt, b}, {l, b});
  if (BevelRightEdge == 1) Trapezoid(s, second, {rt, t}, {rt, b}, {rt - w, b}, {rt - w, t + w});
}

void DrawBevel(DrawSurface& s, const UiRect& r, int width, int gap, int outerKind, int innerKind,
               int element) {
  if (outerKind != 0) DrawBevelEdge(s, r, width, outerKind, element);
  // The inner edge starts after the outer edge and the gap, even if the outer kind is 0: width 1
  // and gap 1 inset it by 2.
  int in = width + gap;
  UiRect inner{r.left + in, r.top + in, r.right - in, r.bottom - in};
  if (innerKind != 0) DrawBevelEdge(s, inner, width, innerKind, element);
}

void DrawRaisedBevel(DrawSurface& s, int left, int top, int right, int bottom, int element) {
  DrawBevel(s, UiRect{left, top, right, bottom}, 1, 1, 1, 0, element);
}

void DrawButtonEdge(DrawSurface& s, const UiRect& r, int pressed) {
  DrawBevelEdge(s, r, 1, pressed ? 3 : 2, -1);
}

// The sides are two columns wide, but the top and bottom strips come out one row high, because
// each fill loses its last row.
void DrawElementFrame(DrawSurface& s, int left, int top, int right, int bottom, int element) {
  FillElementRect(s, left, top, left + 2, bottom, element);
  FillElementRect(s, left, top, right, top + 2, element);
  FillElementRect(s, right - 2, top, right, bottom, element);
  FillElementRect(s, left, bottom - 1, right, bottom + 1, element);
}

void DrawTextInRect(DrawSurface& s, const char* text, const UiRect& r, unsigned format,
                    UiFont font, ColourValue colour) {
  if (!text) return;
  s.Text(text, r, format, font, colour);
}

namespace {

bool SameLook(int a, int b) {
  return GetBackgroundColour(a) == GetBackgroundColour(b) &&
         ElementBackgrounds[a].handle == ElementBackgrounds[b].handle;
}

// Fills a panel with its element, takes it out of the clipping region and records it.
void PaintPanel(DrawSurface& s, int index, int left, int top, int right, int bottom, int element) {
  // Below 3 pixels either way nothing is left after the one-pixel inset, so the panel is recorded
  // as empty. The fill gets bottom, not bottom - 1, because it drops a row itself; it then covers
  // exactly the rectangle recorded and clipped.
  if (right - left >= 3 && bottom - top >= 3) {
    FillElementRect(s, left + 1, top + 1, right - 1, bottom, element);
    UiRect painted{left + 1, top + 1, right - 1, bottom - 1};
    s.ExcludeClip(painted);
    PanelRects[index] = painted;
  } else {
    PanelRects[index] = UiRect{};
  }
}

}  // namespace

void PaintWindowBackground(DrawSurface& s, int left, int top, int right, int bottom, int element) {
  if (element == -3) {
    PanelRects[0] = PanelRects[1] = UiRect{};
    // If both panels look like element 14, one fill does for the whole window and the panel
    // records stay empty.
    if (SameLook(11, 14) && SameLook(12, 14)) {
      FillElementRect(s, left, top, right + 1, bottom + 2, 14);
    } else if (SongPanels.gridLeft != 0) {
      BackgroundPaintHold = 1;
      const SongPanelGeometry& g = SongPanels;
      const int L = g.gridLeft, T = g.headerTop;
      const int gridBottom = T + 69 + g.rowHeight * g.shownRows;
      if (!SameLook(12, 14)) {
        // Panel edges beyond the painted rectangle are pulled in to just outside it, which limits
        // the fill to what is needed. The 2 allows for PaintPanel's inset: left - 2 starts the
        // fill at left - 1.
        int pl = L - 3 < left ? left - 2 : L - 5;
        int pt = T + 39 < top ? top - 2 : T + 37;
        int pr = L + g.visibleBars * g.barWidth + 26;
        if (right < pr - 2) pr = right + 2;
        int pb = gridBottom;
        if (bottom < pb - 2) pb = bottom + 2;
        PaintPanel(s, 0, pl, pt, pr, pb, 12);
      }
      if (!SameLook(11, 14)) {
        int tl = left < 5 ? 2 : left - 2;
        int tt = T + 1 >= top ? T - 1 : top - 2;
        int tr = right >= L - 10 ? L - 8 : right + 2;
        int tb = gridBottom - (g.paneOpen ? 22 : 25);
        if (bottom < tb - 2) tb = bottom + 2;
        PaintPanel(s, 1, tl, tt, tr, tb, 11);
      }
      // Must follow the panels, since it relies on their records and clipping. The added 1 and 2
      // take the fill through column right and row bottom.
      FillElementOutsidePanels(s, left, top, right + 1, bottom + 2, 14);
      s.ResetClip();
    }
  } else {
    FillElementRect(s, left, top, right + 1, bottom + 2, element);
  }
  TileOrigin = TileOffset{0, 0};
  if (element == 14 || element == -3) s.YieldToEngine();
  BackgroundPaintHold = 0;
}

// With FirstVisibleBar 8 and 4 visible bars, bars 8 to 11 pass; with no visible bars none does.
bool IsBarVisible(int bar) {
  int d = bar - FirstVisibleBar;
  return d >= 0 && d <= SongPanels.visibleBars - 1;
}
