// Windows side of the appearance: fonts, the per-element GDI objects, reloading and repainting.
#include <windows.h>

#include "browser/file_browser.h"
#include "core/app_state.h"
#include "core/menu_bar.h"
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
const FontStyle kFonts[static_cast<int>(UiFont::Count)] = {
    {"arial", 15, FW_NORMAL, 0},         {"arial", 15, FW_NORMAL, 0}, {"arial", 15, FW_NORMAL, 0},
    {"arial", 15, FW_NORMAL, 0},         {"arial", 13, FW_NORMAL, 0}, {"arial", 14, FW_NORMAL, 0},
    {"arial", 15, FW_BOLD, 0},           {"arial", 12, FW_BOLD, 900},
    {"MS Sans Serif", 16, FW_BOLD, 0}};

// Each font twice: in proof quality, and without smoothing for the painters that ask for it.
HFONT fonts[2][static_cast<int>(UiFont::Count)] = {};
bool fontsCreated = false;

constexpr int kBrushKinds = 9;
HBRUSH elementBrushes[ColourElementCount][kBrushKinds] = {};
bool objectsCreated = false;

}  // namespace

void CreateUiFonts() {
  if (fontsCreated) return;
  BOOL smoothing = FALSE;
  SystemParametersInfoA(SPI_GETFONTSMOOTHING, 0, &smoothing, 0);
  FontSmoothingAtStart = smoothing ? 1 : 0;
  for (int q = 0; q < 2; ++q)
    for (int i = 0; i < static_cast<int>(UiFont::Count); ++i) {
      const FontStyle& f = kFonts[i];
      fonts[q][i] = CreateFontA(f.height, 0, f.escapement, f.escapement, f.weight, FALSE, FALSE,
                                FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                q == 0 ? PROOF_QUALITY : NONANTIALIASED_QUALITY,
                                DEFAULT_PITCH | FF_DONTCARE, f.face);
    }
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
  HFONT f = fonts[FontSmoothingOn ? 0 : 1][i];
  return f ? static_cast<HGDIOBJ>(f) : GetStockObject(DEFAULT_GUI_FONT);
}

FontHandle GetNormalFont() { return GetUiFont(UiFont::Normal); }
FontHandle GetBoldFont() { return GetUiFont(UiFont::Bold); }

void SetFontSmoothing(int on) { FontSmoothingOn = on ? 1 : 0; }

void CreateSchemeObjects() {
  if (objectsCreated) return;
  ReadDefaultColourBitmaps();
  for (int e = 0; e < ColourElementCount; ++e)
    for (int k = 0; k < kBrushKinds; ++k) {
      ColourValue c = ElementBrushColour(e, static_cast<ElementBrush>(k));
      elementBrushes[e][k] = c == NoColour ? nullptr : CreateSolidBrush(c);
    }
  objectsCreated = true;
  if (MainWindow && !PluginScanChild) {
    HDC dc = GetDC(static_cast<HWND>(MainWindow));
    if (dc) {
      PaintMenuBar(dc, -1);
      ReleaseDC(static_cast<HWND>(MainWindow), dc);
    }
  }
}

void FreeSchemeObjects() {
  if (!objectsCreated) return;
  for (auto& row : elementBrushes)
    for (HBRUSH& b : row) {
      if (b) DeleteObject(b);
      b = nullptr;
    }
  objectsCreated = false;
}

void* ListBoxBrush() {
  HBRUSH b = elementBrushes[14][static_cast<int>(ElementBrush::Edit)];
  return b ? b : GetSysColorBrush(COLOR_WINDOW);
}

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
  RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_FRAME);
  return TRUE;
}

}  // namespace

void RedrawSchemeElement(int element) {
  if (!CloseKeyboardWindow(1)) return;
  if (element == 6 || element == 15) CloseBrowserPanes();
  CloseTrackPopups(-1);
  if (element == 15) {
    EnumThreadWindows(GetCurrentThreadId(), RepaintWindow, 0);
    return;
  }
  HWND main = static_cast<HWND>(MainWindow);
  if (!main) return;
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
