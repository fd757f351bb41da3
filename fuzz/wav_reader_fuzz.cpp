// Opens arbitrary bytes as a WAV sample and reads frames through its window and loop: any input
// must give a refusal or a stream whose reads stay inside their buffers.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "samples/sample_stream.h"
#include "samples/sample_stream_posix.h"

namespace {

std::string Folder() {
  static std::string folder = [] {
    // A memory file system when there is one: every input is written out once.
    char shm[] = "/dev/shm/wav-fuzz-XXXXXX";
    char tmp[] = "/tmp/wav-fuzz-XXXXXX";
    const char* made = mkdtemp(shm);
    if (!made) made = mkdtemp(tmp);
    if (!made) std::abort();
    SetNativeDriveFolder('C', made);
    return std::string(made);
  }();
  return folder;
}

int32_t Word(const uint8_t* data, size_t size, size_t at) {
  int32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | (at + i < size ? data[at + i] : 0);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = Folder() + "/input.wav";
  FILE* f = std::fopen(file.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  // The window and loop come from the last bytes, so that the fuzzer steers them as well.
  const int32_t start = size > 16 ? Word(data, size, size - 16) % 4096 : 0;
  const int32_t end = size > 16 ? Word(data, size, size - 12) % 8192 : 0;
  const int32_t loopFrame = size > 16 ? Word(data, size, size - 8) % 4096 : 0;
  const int32_t loopLength = size > 16 ? Word(data, size, size - 4) % 512 : 0;

  char path[256] = "C:\\input.wav";
  TrackStream stream;
  if (OpenSampleFile(path, &stream, 0, 0, "C:\\song.trk", -1, 0, start, end, loopFrame, loopLength, 0, 1) != 1)
    return 0;
  const int32_t frame = StreamBytesPerFrame(&stream);
  std::vector<uint8_t> buffer(static_cast<size_t>(frame) * 1024 + 64);
  for (int code : {1, 33, 36}) {
    for (int32_t at = 0; at < 4096; at += 1000) {
      int32_t got = ReadSampleFrames(&stream, buffer.data(), 1024, at, code, frame, 0);
      if (got > static_cast<int32_t>(frame) * 1024) std::abort();
    }
  }
  SetStreamWindow(&stream, end, start, -loopFrame, loopLength);
  ReadSampleFrames(&stream, buffer.data(), 1024, 0, 40, frame, 1);
  CloseStream(&stream);
  return 0;
}
