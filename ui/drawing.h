// Drawing primitives of the appearance: element fills with tiled bitmaps, keyed bitmap copies,
// bevels, frames, octagons and text. Each comes twice: over a drawing surface (the portable
// painters and their tests use that form) and over a device context (an HDC, carried opaquely).
#pragma once

#include <atomic>
#include <cstdint>

#include "base/app_state.h"
#include "ui/draw_surface.h"
#include "ui/scheme_bitmaps.h"

using DrawContext = void*;
using FontHandle = void*;

// ---- State -----------------------------------------------------------------------------------

struct TileOffset {
  int32_t x, y;
};
// Tiled backgrounds start as if the client area began at this offset in the tiling.
extern TileOffset TileOrigin;
// The bar-grid panel [0] and the track-list panel [1] last painted by the song-window background.
extern UiRect PanelRects[2];
// 1 while the song-window background is painted; the cell painter of another thread reads it.
extern std::atomic<int32_t> BackgroundPaintHold;
extern int32_t BevelRightEdge;       // 0: bevels leave out their right side
extern int32_t BackgroundOverride;   // a colour for element 6's background, -1 none

// The song window's geometry that its background needs (the song window's layout fills it).
struct SongPanelGeometry {
  int32_t gridLeft;     // 0: the song window is not laid out and nothing is painted
  int32_t headerTop;
  int32_t barWidth;
  int32_t visibleBars;
  int32_t rowHeight;
  int32_t shownRows;
  int32_t paneOpen;     // the docked browser, the song overview or the wave editor is open
};
extern SongPanelGeometry SongPanels;

// Light grey of negative elements and of kind 3 bevels.
constexpr ColourValue LightGrey = Rgb(192, 192, 192);

// ---- Over a drawing surface ------------------------------------------------------------------

// Columns left .. right - 1, rows top .. bottom - 2. Element -n: light grey; above 15: nothing.
void FillElementArea(DrawSurface& s, int left, int top, int right, int bottom, int element,
                     int buttonFace, int skipPanels);
void FillElementRect(DrawSurface& s, int left, int top, int right, int bottom, int element);
void FillElementOutsidePanels(DrawSurface& s, int left, int top, int right, int bottom, int element);

// The first piece of a tiled row or column: where it starts in a tile of size n.
int TileStart(int position, int origin, int tileSize);

// Part of a bitmap keyed over the element's background (-1: a plain copy; -4: over light grey).
void DrawBitmapKeyed(DrawSurface& s, const SchemeBitmap& bitmap, int x, int y, int sourceX,
                     int sourceY, int width, int height, int element, int buttonFace);
void DrawBitmapAt(DrawSurface& s, const SchemeBitmap& bitmap, int x, int y, int element);
void DrawBitmapOverElement(DrawSurface& s, const SchemeBitmap& bitmap, int x, int y,
                           int element);
void DrawTrackIcon(DrawSurface& s, const SchemeBitmap& bitmap, int x, int y);
// One of four 8-pixel markers in a strip (-5 the song window's header strip at stripTop).
void DrawSmallBitmap(DrawSurface& s, int strip, int stripTop, int x, int row, int lit);

// The eight points of an octagon with its corners cut.
int OctagonCut(int left, int right);
void OctagonPoints(int left, int top, int right, int bottom, UiPoint out[8]);
void DrawOctagon(DrawSurface& s, int left, int top, int right, int bottom, ColourValue pen,
                 ColourValue brush);

// The light and dark colours of an element's bevels.
void PickBevelBrushes(int element, ColourValue* light, ColourValue* dark);
// Kinds: 0 nothing; 1 top-left dark, bottom-right light; 2 the other way; 3 top-left dark,
// bottom-right light grey.
void DrawBevelEdge(DrawSurface& s, const UiRect& r, int width, int kind, int element);
void DrawBevel(DrawSurface& s, const UiRect& r, int width, int gap, int outerKind, int innerKind,
               int element);
void DrawRaisedBevel(DrawSurface& s, int left, int top, int right, int bottom, int element);
void DrawButtonEdge(DrawSurface& s, const UiRect& r, int pressed);
void DrawElementFrame(DrawSurface& s, int left, int top, int right, int bottom, int element);
void DrawTextInRect(DrawSurface& s, const char* text, const UiRect& r, unsigned format,
                    UiFont font, ColourValue colour);

// The background of a window's rectangle: element -3 is the song window's panels.
void PaintWindowBackground(DrawSurface& s, int left, int top, int right, int bottom, int element);

// The bar is in the shown columns (FirstVisibleBar and SongPanels.visibleBars).
bool IsBarVisible(int bar);

// ---- Over a device context (Windows) ---------------------------------------------------------

void FillElementRect(DrawContext dc, int left, int top, int right, int bottom, int element);
void FillElementArea(DrawContext dc, int left, int top, int right, int bottom, int element,
                     int buttonFace, int skipPanels);
void DrawBevelEdge(DrawContext dc, const UiRect& r, int width, int kind, int element);
// Draws a whole bitmap at a position, its key-coloured pixels left transparent over the element.
void DrawBitmapAt(DrawContext dc, BitmapHandle bitmap, int x, int y, int element);
// WM_DRAWITEM painter for owner-drawn controls; non-zero when it drew the item.
int DrawOwnerDrawnControl(WindowHandle dialog, const void* drawItem, int defaultStyle, int element,
                          int listKind);
// The tab control of a settings dialog paints its background in the dialog colour element (6), as
// the dialog does, and is otherwise itself.
void PaintTabsAsDialog(WindowHandle tabs);
// Fills a static control's rectangle with the dialog colour element's background and sets its
// text, so that a transparent label does not show its old text beneath the new.
void SetPaintedStaticText(WindowHandle control, const char* text);
// An owner-drawn combo box of a settings dialog: items 14 high (18 with the large font), its edit
// field 2 more, its content emptied.
void PrepareComboItemHeights(WindowHandle dialog, int id);
// A built-in image by resource number (the message pictures too); null when there is none.
BitmapHandle GetControlBitmap(int resourceId);
// Fills a rectangle of a window with a colour element's background (-3 the song window).
void PaintWindowBackground(int left, int top, int right, int bottom, WindowHandle window,
                           DrawContext dc, int element);
void PaintClipBackground(WindowHandle window, DrawContext dc, int element);
void PaintClientBackground(WindowHandle window, DrawContext dc, int element);
// TileOrigin = the window's place in the reference window's client area.
void AlignBackgroundTiles(WindowHandle window, WindowHandle reference);

// ---- Elsewhere -------------------------------------------------------------------------------

// Redraws the main window's time display (mode 2 from the worker threads).
void DrawTimeDisplay(DrawContext dc, int mode);
// Redraws the play button.
void RedrawPlayButton();
// Repaints an item of the main window's option bar.
void DrawOptionBar(DrawContext dc, int item);
