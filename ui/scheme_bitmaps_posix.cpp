// Native side of the appearance's bitmaps: device bitmaps are images in memory and ".bmp" files
// are read by a small reader of uncompressed 24- and 32-bit files (what the tests write).
#include <cstring>

#include "base/file_io.h"
#include "ui/scheme_bitmaps.h"

int LiveDeviceBitmaps = 0;
int DeviceBitmapReads = 0;

namespace {

// Builds the value from little-endian bytes, so 36 00 00 00 (hex) gives 54 on a host of either
// byte order. The top byte is cast before its shift because a set high bit would not fit a signed
// int.
uint32_t U32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool ReadBitmapFileImage(const char* path, Image* image) {
  FileHandle f = OpenFileHandle(path, FileModeRead, 0);
  if (f == InvalidFileHandle) return false;
  std::vector<unsigned char> data;
  unsigned char chunk[4096];
  uint32_t n;
  // Reading ends at the first empty read or once 64 MB are held, which bounds the memory a huge
  // file can take.
  while ((n = ReadFileBytes(f, chunk, sizeof chunk)) > 0 && data.size() < (64u << 20))
    data.insert(data.end(), chunk, chunk + n);
  CloseFileHandle(f);
  // 54 bytes are the 14-byte file header plus the 40-byte info header, so the fixed offsets read
  // below all lie inside the data.
  if (data.size() < 54 || data[0] != 'B' || data[1] != 'M') return false;
  uint32_t offset = U32(&data[10]);
  int32_t width = static_cast<int32_t>(U32(&data[18]));
  int32_t height = static_cast<int32_t>(U32(&data[22]));
  int bits = U16(&data[28]);
  uint32_t compression = U32(&data[30]);
  if ((bits != 24 && bits != 32) || compression != 0 || width <= 0 || width > 8192 || height == 0 ||
      height > 8192 || height < -8192)
    return false;
  bool topDown = height < 0;
  int h = topDown ? -height : height;
  // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 15 bytes, and (15 + 3)
  // with the low two bits cleared gives 16.
  size_t row = (static_cast<size_t>(width) * (bits / 8) + 3) & ~static_cast<size_t>(3);
  // The offset is tested first, because the subtraction would wrap if it were past the end.
  if (offset > data.size() || row * h > data.size() - offset) return false;
  *image = Image(width, h);
  for (int y = 0; y < h; ++y) {
    // A positive height means the file stores the bottom row first, so row y is fetched from h - 1
    // - y.
    const unsigned char* line = &data[offset + row * (topDown ? y : h - 1 - y)];
    for (int x = 0; x < width; ++x) {
      const unsigned char* px = line + x * (bits / 8);
      image->At(x, y) = Rgb(px[2], px[1], px[0]);
    }
  }
  return true;
}

bool ReadResourceImage(int, Image*) { return false; }

BitmapHandle CreateDeviceBitmap(const Image& image) {
  ++LiveDeviceBitmaps;
  return new Image(image);
}

void FreeDeviceBitmap(BitmapHandle bitmap) {
  if (!bitmap) return;
  --LiveDeviceBitmaps;
  delete static_cast<Image*>(bitmap);
}

bool ReadDeviceBitmap(BitmapHandle bitmap, Image* image) {
  if (!bitmap) return false;
  ++DeviceBitmapReads;
  *image = *static_cast<const Image*>(bitmap);
  return true;
}
