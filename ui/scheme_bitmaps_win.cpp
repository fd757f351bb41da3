// Windows side of the appearance's bitmaps: files and resources are read into memory through
// DIB sections and GetDIBits, and converted images become 32-bit DIB sections again, so no
// picture is ever walked pixel by pixel through a device context.
#include <windows.h>

#include "base/app_state.h"
#include "ui/scheme_bitmaps.h"

int LiveDeviceBitmaps = 0;
int DeviceBitmapReads = 0;

namespace {

// Has GetDIBits convert the bitmap, whatever its depth, to 32-bit pixels, then repacks them as the
// image's own colours. The target image is assigned only after every row has arrived, so a failure
// leaves it as it was.
bool ImageOfBitmap(HBITMAP bitmap, Image* image) {
  BITMAP info{};
  if (!bitmap || !GetObjectA(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0)
    return false;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = info.bmWidth;
  // The negative height asks for the top row first, the order in which the pixels are copied
  // below.
  bi.bmiHeader.biHeight = -info.bmHeight;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  std::vector<uint32_t> bits(static_cast<size_t>(info.bmWidth) * info.bmHeight);
  HDC screen = GetDC(nullptr);
  int lines = GetDIBits(screen, bitmap, 0, info.bmHeight, bits.data(), &bi, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (lines != info.bmHeight) return false;
  *image = Image(info.bmWidth, info.bmHeight);
  for (size_t i = 0; i < bits.size(); ++i) {
    uint32_t p = bits[i];
    // Each 32-bit pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top
    // byte is ignored.
    image->pixels[i] = Rgb((p >> 16) & 255, (p >> 8) & 255, p & 255);
  }
  return true;
}

}  // namespace

bool ReadBitmapFileImage(const char* path, Image* image) {
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION));
  if (!bitmap) return false;
  bool ok = ImageOfBitmap(bitmap, image);
  // The loaded bitmap is only a source for the copy, so it is deleted whether or not the copy
  // worked.
  DeleteObject(bitmap);
  return ok;
}

bool ReadResourceImage(int resource, Image* image) {
  // Without a stored instance the resource is looked up in the module of the running executable.
  HINSTANCE module = AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
  HBITMAP bitmap = static_cast<HBITMAP>(
      LoadImageA(module, MAKEINTRESOURCEA(resource), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
  if (!bitmap) return false;
  bool ok = ImageOfBitmap(bitmap, image);
  DeleteObject(bitmap);
  return ok;
}

// An image without area gives null, which FreeDeviceBitmap and ReadDeviceBitmap both accept. The
// caller owns the returned handle and gives it back through FreeDeviceBitmap.
BitmapHandle CreateDeviceBitmap(const Image& image) {
  if (image.width <= 0 || image.height <= 0) return nullptr;
  BITMAPINFO bi{};
  bi.bmiHeader.biSize = sizeof bi.bmiHeader;
  bi.bmiHeader.biWidth = image.width;
  bi.bmiHeader.biHeight = -image.height;
  bi.bmiHeader.biPlanes = 1;
  bi.bmiHeader.biBitCount = 32;
  bi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return nullptr;
  uint32_t* out = static_cast<uint32_t*>(bits);
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    ColourValue c = image.pixels[i];
    // Packs the colour the way ImageOfBitmap unpacks it, so a picture survives the trip to a
    // device bitmap and back.
    out[i] = (static_cast<uint32_t>(RedOf(c)) << 16) | (GreenOf(c) << 8) | BlueOf(c);
  }
  GdiFlush();
  ++LiveDeviceBitmaps;
  return bitmap;
}

void FreeDeviceBitmap(BitmapHandle bitmap) {
  if (!bitmap) return;
  // DeleteObject refuses a bitmap still selected into a device context; such a bitmap stays in the
  // count.
  if (DeleteObject(static_cast<HBITMAP>(bitmap))) --LiveDeviceBitmaps;
}

bool ReadDeviceBitmap(BitmapHandle bitmap, Image* image) {
  if (bitmap) ++DeviceBitmapReads;
  return ImageOfBitmap(static_cast<HBITMAP>(bitmap), image);
}
