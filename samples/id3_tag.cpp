// The ID3 version 2.3 tag as the MP3 writer makes it and the MP3 reader reads it: text frames only,
// each with ISO-8859-1 text (UTF-16 text is read through its low bytes), at most 30 characters.
#include "samples/id3_tag.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t kId3HeadBytes = 10;
constexpr int32_t kId3FrameHeadBytes = 11;  // id, size, flags and the encoding byte
constexpr int kId3MaxText = 30;

int32_t Id3DecimalText(const char* text) { return static_cast<int32_t>(std::strtol(text, nullptr, 10)); }

void PutId3BigEndian32(uint8_t* out, uint32_t value) {
  out[0] = static_cast<uint8_t>(value >> 24);
  out[1] = static_cast<uint8_t>(value >> 16);
  out[2] = static_cast<uint8_t>(value >> 8);
  out[3] = static_cast<uint8_t>(value);
}

// The length of a text field, at most 30 characters.
int32_t Id3TextLength(const char* text) { return static_cast<int32_t>(strnlen(text, kId3MaxText)); }

}  // namespace

int32_t MakeId3TextFrame(uint8_t* out, const char id[4], const char* text, int32_t textLength) {
  std::memcpy(out, id, 4);
  PutId3BigEndian32(out + 4, static_cast<uint32_t>(textLength + 1));
  out[8] = out[9] = 0;  // flags
  out[10] = 0;          // ISO-8859-1
  std::memcpy(out + kId3FrameHeadBytes, text, static_cast<size_t>(textLength));
  return textLength + kId3FrameHeadBytes;
}

int32_t BuildId3Tag(const Mp3TagInfo* tag, uint8_t* out) {
  if (!tag || !out) return 0;
  int32_t at = kId3HeadBytes;
  auto number = [&](const char id[4], int32_t value) {
    if (value == 0) return;
    char text[16];
    const int n = std::snprintf(text, sizeof text, "%d", value);
    at += MakeId3TextFrame(out + at, id, text, n);
  };
  auto text = [&](const char id[4], const char* value) {
    const int32_t n = Id3TextLength(value);
    if (n > 0) at += MakeId3TextFrame(out + at, id, value, n);
  };
  // The tempo in whole beats per minute, rounded.
  if (tag->tempo != 0) number("TBPM", static_cast<int32_t>((static_cast<int64_t>(tag->tempo) + 50) / 100));
  number("TRCK", tag->trackNumber);
  number("TLEN", tag->length);
  number("TYER", tag->year);
  text("TALB", tag->album);
  text("TIT2", tag->title);
  text("TPE1", tag->artist);
  text("TCON", tag->genre);
  const int32_t frames = at - kId3HeadBytes;
  if (frames == 0) return 0;
  std::memcpy(out, "ID3", 3);
  out[3] = 3;  // version 2.3.0
  out[4] = 0;
  out[5] = 0;  // no flags
  // The frames' total, seven bits to a byte.
  out[6] = static_cast<uint8_t>((frames >> 21) & 0x7F);
  out[7] = static_cast<uint8_t>((frames >> 14) & 0x7F);
  out[8] = static_cast<uint8_t>((frames >> 7) & 0x7F);
  out[9] = static_cast<uint8_t>(frames & 0x7F);
  return at;
}

int32_t ReadId3Tag(const uint8_t* buffer, int32_t length, Mp3TagInfo* tag) {
  if (!buffer || length < kId3HeadBytes || std::memcmp(buffer, "ID3", 3) != 0) return 0;
  const int32_t size = ((buffer[6] & 0x7F) << 21) | ((buffer[7] & 0x7F) << 14) |
                       ((buffer[8] & 0x7F) << 7) | (buffer[9] & 0x7F);
  const int32_t tagLength = size + kId3HeadBytes;
  if (buffer[3] != 3 || buffer[4] != 0 || !tag) return tagLength;
  const int32_t limit = std::min(tagLength, length);
  // A text frame: id "T...", the size's three high bytes zero, two flag bytes, the encoding.
  for (int32_t at = kId3HeadBytes; at + kId3FrameHeadBytes <= limit; ++at) {
    const uint8_t* f = buffer + at;
    if (f[0] != 'T' || f[4] != 0 || f[5] != 0 || f[6] != 0) continue;
    int text = static_cast<int8_t>(f[7]);
    const uint8_t encoding = f[10];
    if (encoding != 0) text /= 2;
    text -= 1;
    if (text < 0 || text > kId3MaxText) continue;
    // Every byte the field is read from must lie inside the limit: the text itself, or for
    // UTF-16 its byte-order mark and two bytes a character.
    const int32_t textBytes = encoding == 1 ? 2 + 2 * text : encoding == 0 ? text : 0;
    if (at + kId3FrameHeadBytes + textBytes > limit) continue;
    char value[Mp3TagTextSize] = {};
    if (encoding == 0) {
      std::memcpy(value, f + kId3FrameHeadBytes, static_cast<size_t>(text));
    } else if (encoding == 1) {
      // Little-endian UTF-16 after its byte-order mark: the low bytes.
      for (int i = 0; i < text; ++i) value[i] = static_cast<char>(f[kId3FrameHeadBytes + 2 + 2 * i]);
    }
    char* field = nullptr;
    if (std::memcmp(f, "TBPM", 4) == 0) tag->tempo = Id3DecimalText(value) * 100;
    else if (std::memcmp(f, "TRCK", 4) == 0) tag->trackNumber = Id3DecimalText(value);
    else if (std::memcmp(f, "TLEN", 4) == 0) tag->length = Id3DecimalText(value);
    else if (std::memcmp(f, "TYER", 4) == 0) tag->year = Id3DecimalText(value);
    else if (std::memcmp(f, "TALB", 4) == 0) field = tag->album;
    else if (std::memcmp(f, "TIT2", 4) == 0) field = tag->title;
    else if (std::memcmp(f, "TPE1", 4) == 0) field = tag->artist;
    else if (std::memcmp(f, "TCON", 4) == 0) field = tag->genre;
    if (field) std::memcpy(field, value, Mp3TagTextSize);
  }
  return tagLength;
}
