// Renders hostile sample files through both segment renderers: a WAV whose values come from the
// input (32-bit float by default, so any bit pattern reaches the converters: NaN, infinities,
// values far beyond full scale, also in the frame after the window), with the window, the rate
// change, the key copies, the treatment and the envelope steered by the input's first bytes.
// Every render must stay inside its buffers and never reach an undefined conversion.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/heaps.h"
#include "samples/sample_render.h"
#include "samples/sample_stream.h"
#include "samples/sample_stream_posix.h"

namespace {

std::string Folder() {
  static std::string folder = [] {
    char shm[] = "/dev/shm/render-fuzz-XXXXXX";
    char tmp[] = "/tmp/render-fuzz-XXXXXX";
    const char* made = mkdtemp(shm);
    if (!made) made = mkdtemp(tmp);
    if (!made) std::abort();
    SetNativeDriveFolder('C', made);
    return std::string(made);
  }();
  return folder;
}

void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A WAV of the given format around the data bytes.
std::string Wav(uint16_t tag, uint16_t channels, uint16_t bits, const uint8_t* data, size_t size) {
  std::string fmt;
  Put16(fmt, tag);
  Put16(fmt, channels);
  Put32(fmt, 44100);
  Put32(fmt, 44100u * channels * bits / 8);
  Put16(fmt, static_cast<uint16_t>(channels * bits / 8));
  Put16(fmt, bits);
  std::string body = "WAVEfmt ";
  Put32(body, 16);
  body += fmt;
  body += "data";
  Put32(body, static_cast<uint32_t>(size));
  body.append(reinterpret_cast<const char*>(data), size);
  if (size & 1) body += '\0';
  std::string file = "RIFF";
  Put32(file, static_cast<uint32_t>(body.size()));
  return file + body;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  // Steering bytes: format, channels, window, lengths, keys, treatment, envelope.
  const uint8_t format = data[0] % 4;  // 0 float (most often: twice), 1 float, 2 24-bit, 3 32-bit
  const uint16_t channels = (data[1] & 1) ? 2 : 1;
  const int32_t start = data[2] % 64;
  const int32_t end = data[3] % 2 ? 0 : start + 1 + data[3] % 200;
  const int32_t sourceFrames = 1 + data[4] % 300;
  const int32_t outputFrames = 1 + data[5] % 400;
  const int lowKey = data[6] % 73, highKey = data[7] % 73;
  const uint8_t treatment = data[8] % 4;
  const int16_t attack = static_cast<int16_t>(static_cast<int8_t>(data[9]));
  const int16_t lengthCode = static_cast<int16_t>(1 + data[10] % 40);
  const uint8_t mode = data[11];
  const uint16_t tag = format <= 1 ? 3 : 1;
  const uint16_t bits = format == 2 ? 24 : 32;

  const std::string file = Folder() + "/input.wav";
  const std::string bytes = Wav(tag, channels, bits, data + 12, size - 12);
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);

  char path[256] = "C:\\input.wav";
  TrackStream stream;
  if (OpenSampleFile(path, &stream, 0, 0, "C:\\song.trk", -1, 0, start, end, 0, 0, 0, 1) != 1) return 0;
  for (int renderer = 0; renderer < 2; ++renderer) {
    for (int keyMode = 0; keyMode < 2; ++keyMode) {
      SampleSegment segment{nullptr, outputFrames, 0, static_cast<int16_t>(1 + (mode & 3)), mode & 4 ? 7 : 0,
                            sourceFrames};
      SampleRenderRequest r{};
      int32_t keyLengths[73] = {};
      r.Stream = &stream;
      r.Segment = &segment;
      r.Bar = 0;
      r.KeyMode = static_cast<int16_t>(keyMode);
      r.KeyMap[lowKey] = 1;
      r.KeyMap[highKey] = 1;
      r.LeftGain = (mode & 8) ? 2.5f : 1.0f;
      r.RightGain = (mode & 16) ? 0.5f : 1.0f;
      r.LengthCode = lengthCode;
      r.Attack = attack;
      r.Decay = static_cast<int16_t>(mode & 32 ? 40 : 0);
      r.Sustain = static_cast<int16_t>(mode & 32 ? 90 : 0);
      r.Release = static_cast<int16_t>(mode >> 1);
      r.SlotLength = outputFrames;
      r.Treatment = treatment;
      r.ReleaseEnable = static_cast<int16_t>(mode & 64 ? 1 : 0);
      r.KeyLengthsOut = keyLengths;
      const int done = renderer == 0 ? RenderTrackSampleForFile(r) : RenderTrackSampleForPlay(r);
      if (done && segment.Buffer) {
        const size_t held = static_cast<size_t>(segment.AllocatedBytes);
        const size_t frameBytes = renderer == 0 ? 8 : 4;
        if (segment.Length < 0 || static_cast<size_t>(segment.Length) * frameBytes > held) std::abort();
        for (int k = 0; k < 73; ++k)
          if (keyLengths[k] < 0 || keyLengths[k] > segment.Length) std::abort();
        // Touch every value, so that the sanitizers see a read of anything left uninitialised.
        volatile uint8_t sum = 0;
        for (size_t i = 0; i < held; ++i) sum = static_cast<uint8_t>(sum + static_cast<uint8_t*>(segment.Buffer)[i]);
      }
      HeapFreeNull(renderer == 0 ? SampleHeap : PlaybackHeap, &segment.Buffer);
    }
  }
  CloseStream(&stream);
  return 0;
}
