#include "samples/wav_reader.h"

#include <cstring>

#include "samples/sample_convert.h"

namespace {

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Reads exactly `bytes` at `offset`; false on a seek failure or a short read.
bool ReadAt(SampleFileHandle file, int64_t offset, void* buffer, int32_t bytes) {
  if (offset < 0 || offset > 0x7FFFFFFF) return false;
  if (SeekSampleFile(file, static_cast<int32_t>(offset), 0) != offset) return false;
  return ReadSampleFileBytes(file, buffer, bytes) == bytes;
}

// A chunk found inside the form: the offset of its contents and the size it claims.
struct Chunk {
  int64_t contents;
  uint32_t size;
};

// Walks the chunks from the form's first one to `end` looking for `id`. Sizes are padded to even
// offsets as RIFF stores them; a chunk header that does not fit before `end` ends the walk.
bool FindChunk(SampleFileHandle file, int64_t end, const char* id, Chunk* found) {
  int64_t pos = 12;
  while (pos + 8 <= end) {
    uint8_t head[8];
    if (!ReadAt(file, pos, head, 8)) return false;
    uint32_t size = Le32(head + 4);
    if (std::memcmp(head, id, 4) == 0) {
      *found = Chunk{pos + 8, size};
      return true;
    }
    pos += 8 + static_cast<int64_t>(size) + (size & 1);
  }
  return false;
}

// The tag of the extensible "fmt " chunk: its real format is the sub-format GUID at offset 24,
// whose last 14 bytes are those every format GUID of this family shares and whose first two are
// the plain format tag.
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;
constexpr int kExtensibleFmtSize = 40;
const uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                    0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

int CountBits(uint32_t v) {
  int n = 0;
  for (; v; v &= v - 1) ++n;
  return n;
}

// Reads an extensible format as the plain format its sub-format names: PCM (1) or float (3)
// with valid bits no more than the container holds (the samples are left-justified, so they read
// as the container's depth) and no more speaker positions than channels. Anything else keeps the
// extensible tag, which no reader accepts.
void ReadExtensibleFormat(const uint8_t* raw, StreamWaveFormat* f) {
  const uint16_t extra = Le16(raw + 16);
  const uint16_t validBits = Le16(raw + 18);
  const uint32_t channelMask = Le32(raw + 20);
  const uint8_t* subFormat = raw + 24;
  if (extra < kExtensibleFmtSize - 18) return;
  if (std::memcmp(subFormat + 2, kSubFormatTail, sizeof kSubFormatTail) != 0) return;
  const uint16_t tag = Le16(subFormat);
  if (tag != WaveFormatPcm && tag != WaveFormatFloat) return;
  if (validBits > f->BitsPerSample) return;
  if (CountBits(channelMask) > f->Channels) return;
  f->FormatTag = tag;
}

}  // namespace

int IsReadableWaveFormat(const StreamWaveFormat& f) {
  if (f.FormatTag != WaveFormatPcm && f.FormatTag != WaveFormatFloat) return 0;
  const int bits = f.BitsPerSample;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
  if (f.Channels != 1 && f.Channels != 2) return 0;
  // Reads step by channels x bits / 8; a block align that says otherwise would put windows and
  // lengths out of step with them. Some writers store 8 for packed 24-bit stereo: read as 6.
  const int frame = FileBytesPerFrame(f.Channels, bits);
  if (f.BlockAlign == frame) return 1;
  return bits == 24 && f.Channels == 2 && f.BlockAlign == 8 ? 1 : 0;
}

WavHeaderResult ReadWavHeader(SampleFileHandle file, WavHeader* header, const char** message) {
  std::memset(header, 0, sizeof *header);
  *message = nullptr;
  const int32_t fileSize = SeekSampleFile(file, 0, 2);
  uint8_t riff[12];
  if (fileSize < 12 || !ReadAt(file, 0, riff, 12)) {
    *message = "Error reading File";
    return WavHeaderError;
  }
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0) {
    *message = "File is not a wav file";
    return WavHeaderError;
  }
  // The form ends where its size says, or at the end of a file that was cut short.
  int64_t end = 8 + static_cast<int64_t>(Le32(riff + 4));
  if (end > fileSize) end = fileSize;

  Chunk fmt{};
  uint8_t raw[16];
  if (!FindChunk(file, end, "fmt ", &fmt) || fmt.size < 16 || !ReadAt(file, fmt.contents, raw, 16)) {
    *message = "Error reading Format data";
    return WavHeaderError;
  }
  StreamWaveFormat& f = header->Format;
  f.FormatTag = Le16(raw);
  f.Channels = Le16(raw + 2);
  f.SampleRate = Le32(raw + 4);
  f.BytesPerSecond = Le32(raw + 8);
  f.BlockAlign = Le16(raw + 12);
  f.BitsPerSample = Le16(raw + 14);

  if (f.FormatTag == kWaveFormatExtensible) {
    uint8_t extensible[kExtensibleFmtSize];
    if (fmt.size >= kExtensibleFmtSize && ReadAt(file, fmt.contents, extensible, kExtensibleFmtSize))
      ReadExtensibleFormat(extensible, &f);
  }
  if (f.FormatTag == WaveFormatMpeg || f.FormatTag == WaveFormatMpegLayer3) return WavHeaderMpeg;
  if (!IsReadableWaveFormat(f)) {
    *message = "Unsupported file format";
    return WavHeaderError;
  }
  if (f.SampleRate == 0) {
    *message = "Invalid frequency";
    return WavHeaderError;
  }
  Chunk data{};
  if (!FindChunk(file, end, "data", &data)) {
    *message = "Could not find data chunk";
    return WavHeaderError;
  }
  int64_t size = data.size;
  if (data.contents + size > end) size = end - data.contents;
  if (size < 0) size = 0;
  header->DataOffset = static_cast<int32_t>(data.contents);
  header->DataSize = static_cast<int32_t>(size);
  return WavHeaderPcm;
}
