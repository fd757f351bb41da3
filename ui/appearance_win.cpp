// Windows side of the appearance: fonts, the per-element GDI objects, reloading and repainting.
#include <windows.h>

#include "browser/file_browser.h"
#include "base/app_state.h"
#include "app/menu_bar.h"
#include "song/song_model.h"
#include "engine/recording_window.h"
#include "mixer/mixer_windows.h"
#include "samples/wave_editor.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/track_windows.h"
#include "songview/song_view.h"
#include "ui/appearance.h"
#include "ui/fonts.h"
#include "ui/palette.h"
#include "ui/scheme_bitmaps.h"

// Owns the GDI side of the interface: a table of fonts made once, and tables of brushes and pens
// that are made, handed out by bounds-checked getters, and freed together when the colours change.
// Two flags, fontsCreated and objectsCreated, make creating and freeing harmless to repeat.
// ReloadAppearance closes the windows first, then frees and rebuilds objects and bitmaps, leaving
// the fonts alone. RedrawSchemeElement only repaints, and picks the windows by element number.
int16_t LargeFontsFlag = 0;
int FontSmoothingAtStart = 0;
int FontSmoothingOn = 1;

namespace {

struct FontStyle {
  const char* face;
  int height;
  int weight;
  int escapement;
};
// The value of a UiFont is the index here, so rows must keep the order of that enumeration.
// Escapement is in tenths of a degree: 900 gives text turned by 90 degrees.
const FontStyle kFonts[static_cast<int>(UiFont::Count)] = {
    {"arial", 15, FW_NORMAL, 0},         {"arial", 15, FW_NORMAL, 0}, {"arial", 15, FW_NORMAL, 0},
    {"arial", 15, FW_NORMAL, 0},         {"arial", 13, FW_NORMAL, 0}, {"arial", 14, FW_NORMAL, 0},
    {"arial", 15, FW_BOLD, 0},           {"arial", 12, FW_BOLD, 900},
    {"MS Sans Serif", 16, FW_BOLD, 0}};

// Each font twice: in proof quality, and without smoothing for the painters that ask for it.
HFONT fonts[2][static_cast<int>(UiFont::Count)] = {};
bool fontsCreated = false;

// Must cover the ElementBrush values in use: it sizes the brush table, drives the creation loop
// and bounds GetElementBrushObject.
constexpr int kBrushKinds = 9;
constexpr int kSharedObjects = static_cast<int>(SharedObject::Count);
constexpr int kStatusObjects = static_cast<int>(StatusObject::Count);
HBRUSH elementBrushes[ColourElementCount][kBrushKinds] = {};
HPEN buttonTextPens[ColourElementCount] = {};
HPEN textPen = nullptr;
HGDIOBJ sharedObjects[kSharedObjects] = {};
HGDIOBJ statusObjects[kStatusObjects] = {};
bool objectsCreated = false;

HGDIOBJ MakeObject(bool pen, ColourValue colour) {
  if (pen) return CreatePen(PS_SOLID, 1, colour);
  return CreateSolidBrush(colour);
}

// Takes the handle by reference and clears it, so a second call on the same slot does nothing.
void DeleteHandle(HGDIOBJ& object) {
  if (object) DeleteObject(object);
  object = nullptr;
}

}  // namespace

void CreateUiFonts() {
  if (fontsCreated) return;
  BOOL smoothing = FALSE;
  SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &smoothing, 0);
  FontSmoothingAtStart = smoothing ? 1 : 0;
  for (int q = 0; q < 2; ++q)
    for (int i = 0; i < static_cast<int>(UiFont::Count); ++i) {
      const FontStyle& f = kFonts[i];
      // Escapement is passed twice because CreateFont also wants the orientation, and the two
      // should agree for turned text. Set 0 gets proof quality, set 1 no antialiasing.
      fonts[q][i] = CreateFontA(f.height, 0, f.escapement, f.escapement, f.weight, FALSE, FALSE,
                                FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                q == 0 ? PROOF_QUALITY : NONANTIALIASED_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, f.face);
    }
  // The low word of the dialog base units is the horizontal unit in pixels.
  LargeFontsFlag = LOWORD(GetDialogBaseUnits()) >= 10 ? 1 : 0;
  fontsCreated = true;
}

void DeleteUiFonts() {
  if (!fontsCreated) return;
  for (auto& set : fonts)
    for (HFONT& f : set) {
      if (f) DeleteObject(f);
      f = nullptr;
    }
  fontsCreated = false;
}

FontHandle GetUiFont(UiFont font) {
  int i = static_cast<int>(font);
  if (i < 0 || i >= static_cast<int>(UiFont::Count)) i = 0;
  // The smoothing switch only chooses between two ready sets, so a change takes effect at the next
  // call without making fonts. An empty slot, as before CreateUiFonts, yields the stock GUI font.
  HFONT f = fonts[FontSmoothingOn ? 0 : 1][i];
  return f ? static_cast<HGDIOBJ>(f) : GetStockObject(DEFAULT_GUI_FONT);
}

FontHandle GetNormalFont() { return GetUiFont(UiFont::Normal); }
FontHandle GetBoldFont() { return GetUiFont(UiFont::Bold); }

void SetFontSmoothing(int on) { FontSmoothingOn = on ? 1 : 0; }

ColourValue StatusTextColour = 0;
int StatusObjectsDepth = 0;

void CreateSchemeObjects() {
  if (objectsCreated) return;
  ReadDefaultColourBitmaps();
  // Elements share the common objects of element 15 in colour only: every element gets its own
  // handle, so each is freed exactly once.
  for (int e = 0; e < ColourElementCount; ++e) {
    for (int k = 0; k < kBrushKinds; ++k) {
      // NoColour leaves the slot null, which the getter passes on, so painters must expect a null
      // brush.
      ColourValue c = ElementBrushColour(e, static_cast<ElementBrush>(k));
      elementBrushes[e][k] = c == NoColour ? nullptr : CreateSolidBrush(c);
    }
    ColourValue pen = ButtonTextPenColour(e);
    buttonTextPens[e] = pen == NoColour ? nullptr : CreatePen(PS_SOLID, 1, pen);
  }
  textPen = CreatePen(PS_SOLID, 1, TextPenColour());
  for (int i = 0; i < kSharedObjects; ++i) {
    SharedObject o = static_cast<SharedObject>(i);
    sharedObjects[i] = MakeObject(SharedObjectIsPen(o), SharedObjectColour(o));
  }
  HDC screen = GetDC(nullptr);
  // The depth is planes times bits per plane, for example 1 * 32 = 32. It is needed before the
  // loop below, because the status colours depend on it.
  StatusObjectsDepth = screen ? GetDeviceCaps(screen, BITSPIXEL) * GetDeviceCaps(screen, PLANES) : 32;
  if (screen) ReleaseDC(nullptr, screen);
  for (int i = 0; i < kStatusObjects; ++i) {
    StatusObject o = static_cast<StatusObject>(i);
    statusObjects[i] = MakeObject(StatusObjectIsPen(o), StatusObjectColour(o, StatusObjectsDepth));
  }
  StatusTextColour = SystemColour(SysColourWindowText);
  objectsCreated = true;
  // The menu bar is painted directly only after all handles exist. At start-up without a main
  // window, and in a plug-in scan child, this is skipped.
  if (MainWindow && !PluginScanChild) {
    HDC dc = GetDC(static_cast<HWND>(MainWindow));
    if (dc) {
      PaintMenuBar(dc, -1);
      ReleaseDC(static_cast<HWND>(MainWindow), dc);
    }
  }
}

// Slots are set to null as they are freed, so the getters return null until the next
// CreateSchemeObjects instead of a dead handle.
void FreeSchemeObjects() {
  if (!objectsCreated) return;
  for (auto& row : elementBrushes)
    for (HBRUSH& b : row) {
      if (b) DeleteObject(b);
      b = nullptr;
    }
  for (HPEN& p : buttonTextPens) {
    if (p) DeleteObject(p);
    p = nullptr;
  }
  if (textPen) DeleteObject(textPen);
  textPen = nullptr;
  for (HGDIOBJ& o : sharedObjects) DeleteHandle(o);
  for (HGDIOBJ& o : statusObjects) DeleteHandle(o);
  objectsCreated = false;
}

void* GetElementBrushObject(int element, ElementBrush brush) {
  int k = static_cast<int>(brush);
  if (element < 0 || element >= ColourElementCount || k < 0 || k >= kBrushKinds) return nullptr;
  return elementBrushes[element][k];
}

void* GetTextPenObject() { return textPen; }

void* CreateTrackShadeBrush(int level, int track) {
  bool own = false;
  ColourValue colour = 0;
  // A track number out of range, or no track table, leaves own false, and the shade is then
  // computed without a track colour.
  if (track >= 0 && track < SongHead.TrackCount && TrackTable) {
    own = Track(track).OwnColour != 0;
    // Only the low 24 bits are a colour: a stored -1 becomes 0xFFFFFF.
    colour = static_cast<ColourValue>(static_cast<int32_t>(Track(track).Colour)) & 0xFFFFFFu;
  }
  return CreateSolidBrush(TrackShadeColour(level, own, colour));
}

void* CreateLevelRedBrush(int level) { return CreateSolidBrush(LevelRedColour(level)); }

void* GetButtonTextPenObject(int element) {
  if (element < 0 || element >= ColourElementCount) return nullptr;
  return buttonTextPens[element];
}

void* GetSharedObject(SharedObject object) {
  int i = static_cast<int>(object);
  return i >= 0 && i < kSharedObjects ? sharedObjects[i] : nullptr;
}

void* GetStatusObject(StatusObject object) {
  int i = static_cast<int>(object);
  return i >= 0 && i < kStatusObjects ? statusObjects[i] : nullptr;
}

void* ListBoxBrush() {
  // The fallback is a brush owned by the system, so callers must not delete what they get from
  // either source.
  HBRUSH b = elementBrushes[14][static_cast<int>(ElementBrush::Edit)];
  return b ? b : GetSysColorBrush(COLOR_WINDOW);
}

// Windows go first because they may still hold handles that FreeSchemeObjects deletes. Both old
// sets are freed before either is rebuilt; without the free, CreateSchemeObjects would return at
// once and keep the old colours.
void ReloadAppearance() {
  CloseRecordingWindow();
  CloseBrowserPanes();
  CloseTrackPopups(-1);
  CloseTrackWindows(-1);
  CloseAllMixerWindows();
  CloseKeyboardWindow(0);
  CloseWaveEditor();
  CloseSongOverview();
  FreeSchemeObjects();
  FreeSchemeBitmaps();
  CreateSchemeObjects();
  LoadControlBitmaps();
}

namespace {

BOOL CALLBACK RepaintWindow(HWND window, LPARAM) {
  // Without RDW_UPDATENOW the windows are only marked, and paint when their messages are handled.
  // TRUE keeps the enumeration going.
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  return TRUE;
}

}  // namespace

void RedrawSchemeElement(int element) {
  // A zero result ends the whole request: nothing further is closed or repainted.
  if (!CloseKeyboardWindow(1)) return;
  if (element == 6 || element == 15) CloseBrowserPanes();
  CloseTrackPopups(-1);
  if (element == 15) {
    EnumThreadWindows(GetCurrentThreadId(), RepaintWindow, 0);
    return;
  }
  HWND main = static_cast<HWND>(MainWindow);
  if (!main) return;
  // Elements 4, 11, 12 and 14 repaint the main window with its children at once, and 5 only the
  // menu bar. For the others, closing the windows above is all that happens.
  switch (element) {
    case 4: case 11: case 12: case 14:
      RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      break;
    case 5: {
      HDC dc = GetDC(main);
      if (dc) {
        PaintMenuBar(dc, -1);
        ReleaseDC(main, dc);
      }
      break;
    }
    default: break;
  }
}
