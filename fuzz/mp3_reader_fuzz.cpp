// The MP3 reader over arbitrary bytes: open, reads in pieces, seeks taken from the input's last
// bytes, and the preview's read-ahead. Besides what the sanitizers catch, the reads must keep
// within what was asked and the position must follow what was read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "samples/mp3_reader.h"

namespace {

int AnswerEveryMessage(const char*, const char*, unsigned) { return AnswerOk; }

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "mp3 reader promise broken: %s\n", what);
  std::abort();
}

struct Input {
  const uint8_t* data;
  int32_t size;
  int32_t at;
};

int32_t InputRead(void* context, void* destination, int32_t bytes) {
  auto* in = static_cast<Input*>(context);
  int32_t n = in->at >= in->size ? 0 : std::min(bytes, in->size - in->at);
  if (n > 0) std::memcpy(destination, in->data + in->at, n);
  in->at += n;
  return n;
}

int32_t InputSeek(void* context, int32_t offset, int origin) {
  auto* in = static_cast<Input*>(context);
  int64_t to = origin == 2 ? static_cast<int64_t>(in->size) + offset : offset;
  if (to < 0 || to > INT32_MAX) return -1;
  in->at = static_cast<int32_t>(to);
  return in->at;
}

const Mp3Stream* Previewed = nullptr;
bool IsPreviewed(const Mp3Stream* s) { return s == Previewed; }
bool No() { return false; }
const Mp3PreviewQueries kPreview = {IsPreviewed, No, No, No};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetProfileStore(MemoryProfileStore());
  SetMessageAnswerHook(AnswerEveryMessage);
  SetMp3PreviewQueries(&kPreview);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  ClearMemoryProfileStore();
  Input in{data, static_cast<int32_t>(size), 0};
  Mp3Stream stream{};
  stream.file = Mp3FileAccess{&in, InputRead, InputSeek};
  // The length picks the option and whether the stream is the preview's.
  FastMp3Reload = static_cast<int16_t>(size & 1);
  Previewed = (size & 2) ? &stream : nullptr;
  if (!OpenMp3Stream(&stream, "C:\\fuzz\\input.mp3")) {
    Check(stream.mp3Flag == 0 && stream.decoder == nullptr, "a failed open kept its state");
    return 0;
  }
  Check(stream.dataSize >= 0, "negative length");
  static std::vector<uint8_t> buffer(16384);
  int32_t total = 0;
  if (SeekMp3Stream(&stream, 0, 4096, 0) == 0) {
    for (int i = 0; i < 12; ++i) {
      int32_t n = ReadMp3Pcm(&stream, buffer.data(), 16384, 0);
      Check(n >= 0 && n <= 16384, "read beyond the request");
      total += n;
      if (!Previewed) Check(stream.position == total, "position does not follow the reads");
      if (n < 16384) break;
    }
  }
  // Seeks from the input's last bytes, each followed by a read.
  for (size_t i = 0; i + 3 <= std::min<size_t>(size, 12); i += 3) {
    const uint8_t* t = data + size - 3 - i;
    int32_t target = (t[0] << 16) | (t[1] << 8) | t[2];
    int32_t got = SeekMp3Stream(&stream, target, 8192, static_cast<int>(i & 1));
    Check(got == target || got == -1, "a seek landed elsewhere");
    if (got == target) {
      int32_t n = ReadMp3Pcm(&stream, buffer.data(), 8192, 0);
      Check(n >= 0 && n <= 8192, "read beyond the request");
    }
  }
  CloseMp3Stream(&stream);
  FreeMp3ReadAhead();
  return 0;
}
