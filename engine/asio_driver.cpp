// The text form of a driver's class identifier, as the registry holds it under "software\asio".
#include "engine/asio_driver.h"

#include <cstring>

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads count hex digits from text; false at a character that is not one.
bool ReadHex(const char* text, int count, uint32_t* out) {
  uint32_t v = 0;
  for (int i = 0; i < count; ++i) {
    const int d = HexDigit(text[i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  *out = v;
  return true;
}

}  // namespace

bool ParseAsioGuid(const char* text, AsioGuid* out) {
  // {01234567-89ab-cdef-0123-456789abcdef}
  if (!text || std::strlen(text) != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' ||
      text[14] != '-' || text[19] != '-' || text[24] != '-')
    return false;
  AsioGuid g{};
  uint32_t v = 0;
  if (!ReadHex(text + 1, 8, &g.data1)) return false;
  if (!ReadHex(text + 10, 4, &v)) return false;
  g.data2 = static_cast<uint16_t>(v);
  if (!ReadHex(text + 15, 4, &v)) return false;
  g.data3 = static_cast<uint16_t>(v);
  static const int kOffsets[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(text + kOffsets[i], 2, &v)) return false;
    g.data4[i] = static_cast<uint8_t>(v);
  }
  if (out) *out = g;
  return true;
}
