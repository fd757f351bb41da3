// screenshot OUT.png [WINDOW TITLE]: saves the screen, or the window with that title, as a PNG
// (8-bit RGB, stored deflate blocks). Exit code 0 when written, 1 otherwise.
// screenshot --windows OUT.txt: lists every top-level window of the desktop (shown or not) with
// its owner, process, frame and title, and below it each child control's class, id and text, so
// that a failed test can keep what a message box said.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Bitwise CRC-32 with the polynomial in reflected form: the mask 0u - (crc & 1u) is all ones when
// the low bit is set, else zero. The final inversion is left to the caller, Chunk.
uint32_t Crc(const uint8_t* data, size_t n, uint32_t crc = 0xFFFFFFFFu) {
  for (size_t i = 0; i < n; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc;
}

// High byte first, the order PNG and the zlib checksum use: 300 goes out as 00 00 01 2C.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// The length counts the data alone, while the CRC covers type and data, hence the joined body.
// Empty data still gives a valid chunk of 12 bytes.
void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
  Put32(png, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  png.insert(png.end(), body.begin(), body.end());
  Put32(png, Crc(body.data(), body.size()) ^ 0xFFFFFFFFu);
}

// Wraps the bytes uncompressed, at most 65535 to a block because the length field has 16 bits.
// 70000 bytes become a block of 65535 with flag 0 and a last one of 4465 with flag 1. The do-while
// gives empty input its one final block.
std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> z = {0x78, 0x01};
  size_t pos = 0;
  do {
    size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
    z.push_back(pos + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<uint8_t>(n));
    z.push_back(static_cast<uint8_t>(n >> 8));
    // The length is repeated inverted, low byte first like the length itself; a decoder rejects
    // the block if the two disagree.
    z.push_back(static_cast<uint8_t>(~n));
    z.push_back(static_cast<uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
    pos += n;
  } while (pos < raw.size());
  // Adler-32 over the raw bytes, without the block headers. Reducing at each step keeps both sums
  // below 65521, so b fits the upper half.
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  Put32(z, (b << 16) | a);
  return z;
}

void PutWindowLine(FILE* out, HWND w, const char* indent) {
  char cls[128] = "", text[1024] = "";
  GetClassNameA(w, cls, sizeof cls);
  GetWindowTextA(w, text, sizeof text);
  // Line breaks of a message text stay on its line.
  for (char* c = text; *c; ++c)
    if (*c == '\r' || *c == '\n') *c = '|';
  RECT r{};
  GetWindowRect(w, &r);
  DWORD pid = 0;
  GetWindowThreadProcessId(w, &pid);
  std::fprintf(out, "%s%p %s%s pid %lu owner %p id %d (%ld,%ld %ldx%ld) [%s] \"%s\"\n", indent,
               static_cast<void*>(w), IsWindowVisible(w) ? "shown" : "hidden",
               IsWindowEnabled(w) ? "" : " disabled",
               static_cast<unsigned long>(pid), static_cast<void*>(GetWindow(w, GW_OWNER)),
               GetDlgCtrlID(w), r.left, r.top, r.right - r.left, r.bottom - r.top, cls, text);
}

BOOL CALLBACK ListChild(HWND w, LPARAM out) {
  PutWindowLine(reinterpret_cast<FILE*>(out), w, "    ");
  return TRUE;
}

BOOL CALLBACK ListTopLevel(HWND w, LPARAM out) {
  PutWindowLine(reinterpret_cast<FILE*>(out), w, "");
  // Where the window's thread has its keyboard focus, activation and mouse capture.
  GUITHREADINFO info{};
  // GetGUIThreadInfo fails unless the size is set beforehand.
  info.cbSize = sizeof info;
  if (IsWindowVisible(w) && GetGUIThreadInfo(GetWindowThreadProcessId(w, nullptr), &info))
    std::fprintf(reinterpret_cast<FILE*>(out), "    (thread: focus %p active %p capture %p)\n",
                 static_cast<void*>(info.hwndFocus), static_cast<void*>(info.hwndActive),
                 static_cast<void*>(info.hwndCapture));
  // This also visits children of children, so nested controls appear at the same indent.
  EnumChildWindows(w, ListChild, out);
  return TRUE;
}

int ListWindows(const char* path) {
  FILE* out = std::fopen(path, "w");
  if (!out) return 1;
  EnumWindows(ListTopLevel, reinterpret_cast<LPARAM>(out));
  // Buffered text may reach the disk only here, so a failed close counts as a failed listing.
  return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 1;
  if (std::string(argv[1]) == "--windows") return argc > 2 ? ListWindows(argv[2]) : 1;
  RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  if (argc > 2) {
    HWND w = FindWindowA(nullptr, argv[2]);
    // The rectangle is in screen coordinates, which the copy from the screen below needs; whatever
    // covers the window is therefore captured too.
    if (!w || !GetWindowRect(w, &r)) return 1;
  }
  int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0) return 1;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height stores the top row first, the order PNG wants.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap) return 1;
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
  // GDI may batch the copy; it must be finished before the pixels are read directly.
  GdiFlush();
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>(height) * (width * 3 + 1));
  const uint8_t* p = static_cast<const uint8_t*>(bits);
  for (int y = 0; y < height; ++y) {
    // Each PNG row starts with its filter type, 0 for none.
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      // Rows of 32-bit pixels have no padding, so the index is plain; the bytes lie blue, green,
      // red.
      const uint8_t* px = p + (static_cast<size_t>(y) * width + x) * 4;
      raw.push_back(px[2]);
      raw.push_back(px[1]);
      raw.push_back(px[0]);
    }
  }
  // The bitmap must be deselected before it is deleted, and its pixels go with it; raw already
  // holds the copy.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", Zlib(raw));
  Chunk(png, "IEND", {});
  FILE* f = std::fopen(argv[1], "wb");
  if (!f) return 1;
  bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // The close comes first in the test so that it happens even after a short write.
  return (std::fclose(f) == 0 && ok) ? 0 : 1;
}
