/*
 * Synthesises test tones, encodes them with the lame command line and keeps the MP3 bytes in
 * memory, where the reader reaches them through callbacks. EncodeMp3 works through a raw and an
 * MP3 file in a folder; GetMp3Fixtures runs it once per fixture and shares the resulting strings.
 * OpenMemoryMp3 copies one string into a MemoryMp3File and opens a stream over it, which
 * ReadAllPcm decodes from the start.
 */
#include "tests/samples/mp3_fixture.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "tests/support/test_support.h"

namespace corvina_test {

namespace {

int32_t MemoryRead(void* context, void* destination, int32_t bytes) {
  auto* f = static_cast<MemoryMp3File*>(context);
  int32_t size = static_cast<int32_t>(f->bytes.size());
  // A seek may leave the position past the end; the count there is 0, not negative.
  int32_t n = f->at >= size ? 0 : std::min(bytes, size - f->at);
  if (n > 0) std::memcpy(destination, f->bytes.data() + f->at, n);
  f->at += n;
  return n;
}

int32_t MemorySeek(void* context, int32_t offset, int origin) {
  auto* f = static_cast<MemoryMp3File*>(context);
  // Origin 2 counts from the end, so offset -128 in 5000 bytes lands on 4872; other origins count
  // from the start.
  int64_t to = origin == 2 ? static_cast<int64_t>(f->bytes.size()) + offset : offset;
  if (to < 0) return -1;
  f->at = static_cast<int32_t>(to);
  return f->at;
}

constexpr double kPi = 3.14159265358979323846;

// Writes the raw 16-bit stereo samples of a tone.
bool WriteTone(const std::string& path, double seconds, ToneKind tone) {
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!out) return false;
  const int rate = 44100;
  const int frames = static_cast<int>(seconds * rate);
  // Written a second at a time from a block of its own size (the long tones have millions of
  // frames, and this file is compiled unoptimised).
  std::vector<int16_t> block(2 * rate);
  size_t used = 0;
  uint32_t noise = 12345;
  for (int i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    double v = 0.25 * std::sin(2 * kPi * 440.0 * t);
    if (tone == ToneKind::Changing) {
      if (t < 1.0) {
        v = 0.0;
      } else {
        noise = noise * 1664525u + 1013904223u;
        // Bursts fill one quarter second in three: t = 1.5 gives 6 % 3 = 0 and sounds, t = 1.0
        // gives 4 % 3 = 1 and does not. Sine and burst together peak at 0.25 + 0.2 = 0.45, so the
        // scaled samples fit 16 bits.
        double burst = (static_cast<int>(t * 4) % 3 == 0) ? 0.4 : 0.0;
        v = v * (0.3 + 0.7 * std::fmod(t, 2.0) / 2.0) +
            burst * (static_cast<double>(noise >> 8) / 16777216.0 - 0.5);
      }
    }
    int16_t left = static_cast<int16_t>(v * 32000);
    int16_t right = static_cast<int16_t>(v * 20000);
    int16_t* frame = block.data() + used;
    frame[0] = left;
    frame[1] = right;
    used += 2;
    if (used == block.size() || i + 1 == frames) {
      if (std::fwrite(block.data(), sizeof(int16_t), used, out.get()) != used) return false;
      used = 0;
    }
  }
  return true;
}

}  // namespace

Mp3FileAccess MemoryMp3File::Access() { return Mp3FileAccess{this, MemoryRead, MemorySeek}; }

std::string EncodeMp3(const std::string& folder, const std::string& name, double seconds,
                      ToneKind tone, const std::string& options) {
  const std::string raw = folder + "/" + name + ".raw";
  const std::string mp3 = folder + "/" + name + ".mp3";
  if (!WriteTone(raw, seconds, tone)) {
    ADD_FAILURE() << "could not write " << raw;
    return {};
  }
  // Raw PCM has no header, so the input switches must match what WriteTone writes. The options
  // stay unquoted for the shell to split into arguments.
  const std::string command = "lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian " +
                              options + " '" + raw + "' '" + mp3 + "' 2>/dev/null";
  if (std::system(command.c_str()) != 0) {
    ADD_FAILURE() << "the encoder failed: " << command;
    return {};
  }
  // A 200 s tone takes 200 * 44100 * 4 = 35,280,000 bytes here.
  std::remove(raw.c_str());
  return ReadWholeFile(mp3);
}

const Mp3Fixtures& GetMp3Fixtures() {
  static TempFolder folder;
  // Runs on the first call only: an encoder failure is recorded in the test that made it, and
  // later tests get the same empty string.
  static const Mp3Fixtures fixtures = [] {
    Mp3Fixtures f;
    const std::string& dir = folder.path();
    f.cbrShort = EncodeMp3(dir, "cbr", 3, ToneKind::Steady, "-b 128 -t");
    f.cbrShortV1 = EncodeMp3(dir, "cbrv1", 3, ToneKind::Steady,
                             "-b 128 -t --id3v1-only --tt Closing --ta Band");
    f.xingId3 = EncodeMp3(dir, "xing", 4, ToneKind::Changing,
                          "-V 4 --id3v2-only --pad-id3v2-size 2000 --tt Opening --ta Someone "
                          "--tv TBPM=120");
    f.vbrShort = EncodeMp3(dir, "vbr", 4, ToneKind::Changing, "-V 4 -t");
    f.monoLsf = EncodeMp3(dir, "mono", 2, ToneKind::Steady, "-m m --resample 22.05 -b 32 -t");
    f.cbrLong = EncodeMp3(dir, "cbrlong", 200, ToneKind::Steady, "-b 128 -t -q 9");
    f.vbrLong = EncodeMp3(dir, "vbrlong", 200, ToneKind::Changing, "-V 6 -t -q 9");
    return f;
  }();
  return fixtures;
}

int OpenMemoryMp3(Mp3Stream* stream, MemoryMp3File* file, const std::string& bytes,
                  const char* path) {
  *stream = Mp3Stream{};
  file->bytes = bytes;
  file->at = 0;
  // The callbacks keep a pointer to file, so it must stay in place while the stream is in use.
  stream->file = file->Access();
  return OpenMp3Stream(stream, path);
}

std::vector<uint8_t> ReadAllPcm(Mp3Stream* stream, int32_t piece) {
  std::vector<uint8_t> all;
  if (SeekMp3Stream(stream, 0, piece, 0) != 0) return all;
  std::vector<uint8_t> buffer(piece);
  for (;;) {
    int32_t n = ReadMp3Pcm(stream, buffer.data(), piece, 0);
    if (n <= 0) break;
    all.insert(all.end(), buffer.begin(), buffer.begin() + n);
    // A short read marks the end; an error also ends the loop, keeping the bytes already read.
    if (n < piece) break;
  }
  return all;
}

}  // namespace corvina_test
