// Pixel checks of the real GDI output on a memory device context.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app_state.h"
#include "core/message_dialog.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/buttons.h"
#include "ui/colour_scheme_file.h"
#include "ui/drawing.h"
#include "ui/gdi_surface_win.h"
#include "ui/scheme_bitmaps.h"
#include "ui/window_clamp.h"

namespace {

using corvina_test::UiFixture;

// A 64 x 64 memory device context filled with black.
class MemoryDc {
 public:
  MemoryDc() {
    HDC screen = GetDC(nullptr);
    dc = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = 64;
    bi.bmiHeader.biHeight = -64;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    bitmap = CreateDIBSection(screen, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ReleaseDC(nullptr, screen);
    old = SelectObject(dc, bitmap);
    RECT r{0, 0, 64, 64};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
  ~MemoryDc() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  ColourValue At(int x, int y) { return GetPixel(dc, x, y) & 0xFFFFFF; }
  HDC dc;
  HBITMAP bitmap;
  HGDIOBJ old;
};

std::vector<std::string> messages;
int Record(const char* text, const char* title, unsigned) {
  messages.push_back(std::string(title) + "|" + text);
  return AnswerOk;
}

class DrawingWinTest : public UiFixture {};

constexpr ColourValue kGreen = Rgb(20, 160, 20);

TEST_F(DrawingWinTest, FillPaintsTenColumnsAndNineRows) {
  ColourElements[3].wcolor = static_cast<int32_t>(kGreen);
  MemoryDc m;
  FillElementRect(m.dc, 0, 0, 10, 10, 3);
  EXPECT_EQ(m.At(9, 8), kGreen);
  EXPECT_EQ(m.At(10, 0), 0u);
  EXPECT_EQ(m.At(0, 9), 0u);
}

TEST_F(DrawingWinTest, TiledBackgroundStartsAtTheOriginsColumn) {
  Image tile(32, 4);
  for (int x = 0; x < 32; ++x)
    for (int y = 0; y < 4; ++y) tile.At(x, y) = Rgb(x * 4, 0, 0);
  ElementBackgrounds[2].handle = CreateDeviceBitmap(tile);
  ElementBackgrounds[2].width = 32;
  ElementBackgrounds[2].height = 4;
  TileOrigin = TileOffset{-5, 0};
  MemoryDc m;
  FillElementRect(m.dc, 0, 0, 40, 3, 2);
  EXPECT_EQ(m.At(0, 0), Rgb(27 * 4, 0, 0));
  EXPECT_EQ(m.At(5, 1), Rgb(0, 0, 0));
  EXPECT_EQ(m.At(6, 1), Rgb(4, 0, 0));
  FreeDeviceBitmap(ElementBackgrounds[2].handle);
  ElementBackgrounds[2] = SchemeBitmap{};
}

TEST_F(DrawingWinTest, OctagonCutsItsCorners) {
  MemoryDc m;
  {
    GdiSurface s(m.dc);
    DrawOctagon(s, 10, 10, 19, 19, kGreen, kGreen);
  }
  EXPECT_EQ(m.At(14, 14), kGreen);
  EXPECT_EQ(m.At(10, 10), 0u);  // the corner is cut
  EXPECT_EQ(m.At(13, 10), kGreen);
}

TEST_F(DrawingWinTest, RaisedButtonEdgeIsLightTopLeftAndDarkBottomRight) {
  MemoryDc m;
  {
    GdiSurface s(m.dc);
    DrawButtonEdge(s, UiRect{10, 10, 30, 20}, 0);
  }
  EXPECT_EQ(m.At(15, 10), Rgb(255, 255, 255));
  EXPECT_EQ(m.At(10, 15), Rgb(255, 255, 255));
  EXPECT_EQ(m.At(15, 19), Rgb(128, 128, 128));
  EXPECT_EQ(m.At(29, 15), Rgb(128, 128, 128));
  EXPECT_EQ(m.At(15, 15), 0u);
}

TEST_F(DrawingWinTest, KeyedBitmapShowsTheElementThroughItsKeyPixels) {
  ColourElements[11].wcolor = static_cast<int32_t>(kGreen);
  Image picture(4, 4, KeyColour);
  picture.At(1, 1) = Rgb(200, 10, 10);
  SchemeBitmap b;
  b.handle = CreateDeviceBitmap(picture);
  b.width = b.height = 4;
  b.hasKey = true;
  MemoryDc m;
  {
    GdiSurface s(m.dc);
    DrawTrackIcon(s, b, 20, 20);
  }
  EXPECT_EQ(m.At(20, 20), kGreen);
  EXPECT_EQ(m.At(21, 21), Rgb(200, 10, 10));
  EXPECT_EQ(m.At(24, 24), 0u);
  FreeDeviceBitmap(b.handle);
}

TEST_F(DrawingWinTest, HatchedSliderLightsItsLength) {
  UseSliderButton = 1;
  UseSliderBar = 1;
  SliderButtonWidth = SliderButtonHeight = 8;
  ColourElements[4].wcolor = static_cast<int32_t>(Rgb(200, 200, 200));
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 200, 40);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  {
    GdiSurface s(dc);
    DrawSlider(s, 64, 10, 20, 0, 0, 128, 128, 4, -1, -1, 0);
  }
  // Lit columns hold the hatch colour, unlit ones only the background.
  int lit = 0, unlitHatch = 0;
  for (int x = 12; x < 74; ++x)
    for (int y = 18; y < 26; ++y) lit += (GetPixel(dc, x, y) & 0xFFFFFF) == Rgb(96, 96, 192);
  for (int x = 90; x < 140; ++x)
    for (int y = 18; y < 26; ++y) unlitHatch += (GetPixel(dc, x, y) & 0xFFFFFF) == Rgb(96, 96, 192);
  EXPECT_GT(lit, 100);
  EXPECT_EQ(unlitHatch, 0);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
}

TEST_F(DrawingWinTest, TheBuiltInCheckMarkIsDrawnWhenTheFileIsRefused) {
  corvina_test::TempFolder folder;
  char saved[260];
  std::snprintf(saved, sizeof saved, "%s", ProgramFolder);
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s\\", folder.path().c_str());
  EnsureFolder((std::string(ProgramFolder) + "Colour Schemes\\").c_str());
  char controls[300];
  GetControlBitmapFolder(controls, sizeof controls);
  EnsureFolder(controls);
  // A 20 x 20 "check_on" through the real loader.
  Image big(20, 20, Rgb(1, 2, 3));
  HBITMAP file = static_cast<HBITMAP>(CreateDeviceBitmap(big));
  ASSERT_NE(file, nullptr);
  {
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = 20;
    h.biHeight = 20;
    h.biPlanes = 1;
    h.biBitCount = 24;
    std::string data(static_cast<size_t>(((20 * 3 + 3) & ~3) * 20), '\x10');
    BITMAPFILEHEADER f{};
    f.bfType = 0x4D42;
    f.bfOffBits = sizeof f + sizeof h;
    f.bfSize = static_cast<DWORD>(f.bfOffBits + data.size());
    std::string bytes(reinterpret_cast<char*>(&f), sizeof f);
    bytes += std::string(reinterpret_cast<char*>(&h), sizeof h) + data;
    corvina_test::WriteWholeFile(std::string(controls) + "check_on.bmp", bytes);
  }
  FreeDeviceBitmap(file);
  messages.clear();
  SetMessageAnswerHook(Record);
  LoadControlBitmaps();
  SetMessageAnswerHook(nullptr);
  ASSERT_GE(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Maximum size allowed = 16 x 16\r\n\r\nActual size = 20 x 20"), std::string::npos);
  EXPECT_EQ(ControlBitmaps[CbCheckOn].width, 14);
  EXPECT_EQ(CheckWidth, 14);
  ASSERT_NE(BuiltInImages[146].handle, nullptr);
  EXPECT_NE(BuiltInImages[249].handle, nullptr);
  MemoryDc m;
  {
    GdiSurface s(m.dc);
    DrawCheckBox(s, 0, 0, 1, 6);
  }
  EXPECT_NE(m.At(7, 7), 0u);
  FreeSchemeBitmaps();
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", saved);
}

TEST_F(DrawingWinTest, CheckMessagesOnAMissingControlAnswerZero) {
  EXPECT_EQ(SendCheckMessage(nullptr, 1234, BM_GETCHECK, 0, 0), 0);
  HWND dialog = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(SendCheckMessage(dialog, 1234, BM_GETCHECK, 0, 0), 0);
  HWND box = CreateWindowExA(0, "BUTTON", "Loop", WS_CHILD | BS_OWNERDRAW | OwnerCheckStyle, 0, 0, 80, 16,
                             dialog, reinterpret_cast<HMENU>(static_cast<intptr_t>(77)), nullptr, nullptr);
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(SendCheckMessage(dialog, 77, BM_GETCHECK, 0, 0), 0);
  SendCheckMessage(dialog, 77, BM_SETCHECK, 1, 0);
  EXPECT_EQ(SendCheckMessage(dialog, 77, BM_GETCHECK, 0, 0), 1);
  ToggleOwnerCheck(dialog, 77);
  EXPECT_EQ(SendCheckMessage(dialog, 77, BM_GETCHECK, 0, 0), 0);
  DestroyWindow(dialog);
}

}  // namespace
