// Reads arbitrary bytes as a SysEx text file (".syx") with a small send buffer: every message
// taken starts with F0, ends with F7 and fits the buffer; a longer one is refused, never cut or
// overrun; and a message of data bytes writes back as text that reads as the same message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "midi/sysex_file.h"

namespace {

struct Bytes {
  const uint8_t* data;
  size_t size, at;
  static int Get(void* context) {
    auto* b = static_cast<Bytes*>(context);
    return b->at < b->size ? b->data[b->at++] : -1;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Bytes source{data, size, 0};
  SysExTextReader reader(Bytes::Get, &source);
  uint8_t buffer[64];
  for (int n = 0; n < 100000; ++n) {
    uint32_t length = 0;
    const SysExTextReader::Result r = reader.Next(buffer, sizeof buffer, &length);
    if (r != SysExTextReader::Message) {
      if (length != 0) std::abort();
      break;
    }
    if (length < 2 || length > sizeof buffer || buffer[0] != 0xF0 || buffer[length - 1] != 0xF7) std::abort();
    // The text form ends a line at every F7: only a message of data bytes between F0 and F7
    // reads back as one.
    bool plain = true;
    for (uint32_t i = 1; i + 1 < length; ++i) plain = plain && buffer[i] < 0x80;
    if (!plain) continue;
    std::string text;
    AppendSysExText(buffer, length, &text);
    Bytes again{reinterpret_cast<const uint8_t*>(text.data()), text.size(), 0};
    SysExTextReader back(Bytes::Get, &again);
    uint8_t copy[64];
    uint32_t copied = 0;
    if (back.Next(copy, sizeof copy, &copied) != SysExTextReader::Message || copied != length ||
        std::memcmp(copy, buffer, length) != 0)
      std::abort();
  }
  return 0;
}
