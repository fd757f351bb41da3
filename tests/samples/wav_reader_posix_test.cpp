// WAV samples as programs we did not write store them: sox's and ffmpeg's files in every depth a
// sample may have (plain and extensible headers, mono and stereo, the common rates) and mpg123's
// decoded files read as the same sound as the 16-bit file they were made from, within the depth's
// step.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "samples/sample_convert.h"
#include "samples/sample_stream.h"
#include "tests/samples/stream_fixture.h"

namespace stream_test {
namespace {

bool RunQuietly(const std::string& command) {
  return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The frames of a sample as 16-bit-scale values, channel by channel; empty when it does not open.
struct ReadSound {
  StreamWaveFormat format{};
  std::vector<float> values;
};

class OutsideWavTest : public StreamTest {
 protected:
  ReadSound Read(const std::string& relative) {
    ReadSound out;
    TrackStream s;
    if (Open(Path(relative), &s) != 1) return out;
    out.format = s.Format;
    const int frame = StreamBytesPerFrame(&s);
    const int32_t frames = s.ReadLength / frame;
    std::vector<uint8_t> raw(static_cast<size_t>(frames) * frame);
    const int32_t got = ReadSampleFrames(&s, raw.data(), frames, 0, 1, frame, 0);
    out.values.resize(static_cast<size_t>(got / frame) * s.Format.Channels);
    ConvertPcmToFloat(raw.data(), out.values.data(), static_cast<int32_t>(out.values.size()),
                      s.Format.BitsPerSample, s.Format.FormatTag);
    CloseStream(&s);
    return out;
  }
  // A 16-bit sound of two sines written by sox, and what it reads as: the source every converted
  // file is compared with.
  ReadSound MakeSource(const std::string& name, int rate, int channels) {
    Write("songs\\" + name, "");
    if (!RunQuietly("sox -n -r " + std::to_string(rate) + " -c " + std::to_string(channels) +
                    " -b 16 '" + NativePath("songs\\" + name) + "' synth 0.05 sine 440 sine 1330 gain -3"))
      return {};
    return Read("songs\\" + name);
  }
  // Reads a converted file: no message, the format given, and the source's sound within `step`.
  void ExpectSameSound(const std::string& converted, const ReadSound& source, uint16_t tag,
                       uint16_t bits, int channels, int rate, float step) {
    Messages.clear();
    const ReadSound read = Read("songs\\" + converted);
    EXPECT_TRUE(Messages.empty()) << (Messages.empty() ? "" : Messages[0].title);
    EXPECT_EQ(read.format.FormatTag, tag);
    EXPECT_EQ(read.format.BitsPerSample, bits);
    EXPECT_EQ(read.format.Channels, channels);
    EXPECT_EQ(read.format.SampleRate, static_cast<uint32_t>(rate));
    EXPECT_LE(Largest(read, source), step);
  }
  // The largest difference between two reads of the same sound, or a huge one when they differ
  // in length.
  static float Largest(const ReadSound& a, const ReadSound& b) {
    if (a.values.size() != b.values.size() || a.values.empty()) return 1e9f;
    float worst = 0;
    for (size_t i = 0; i < a.values.size(); ++i) worst = std::max(worst, std::fabs(a.values[i] - b.values[i]));
    return worst;
  }
};

TEST_F(OutsideWavTest, SoxFilesOfEveryDepthReadAsTheirSixteenBitSource) {
  struct Depth {
    const char* name;
    const char* options;  // sox's output options (-D: no dither, so that values map exactly)
    uint16_t tag, bits;
    float step;           // the depth's step in 16-bit scale
  } depths[] = {
      {"8-bit", "-D -b 8", 1, 8, 256},
      {"24-bit extensible", "-D -b 24", 1, 24, 0},
      {"24-bit plain", "-D -t wavpcm -b 24", 1, 24, 0},
      {"32-bit extensible", "-D -b 32 -e signed-integer", 1, 32, 0},
      {"32-bit float extensible", "-D -b 32 -e floating-point", 3, 32, 0},
      {"32-bit float plain", "-D -t wavpcm -b 32 -e floating-point", 3, 32, 0},
  };
  for (int rate : {22050, 44100, 48000, 96000}) {
    for (int channels = 1; channels <= 2; ++channels) {
      const std::string source = "src" + std::to_string(rate) + "_" + std::to_string(channels) + ".wav";
      const ReadSound reference = MakeSource(source, rate, channels);
      ASSERT_FALSE(reference.values.empty()) << source;
      for (const Depth& d : depths) {
        SCOPED_TRACE(testing::Message() << d.name << ", " << rate << " Hz, " << channels << " channel(s)");
        const std::string converted = "out" + std::to_string(rate) + "_" + std::to_string(channels) +
                                      "_" + std::to_string(&d - depths) + ".wav";
        Write("songs\\" + converted, "");
        ASSERT_TRUE(RunQuietly("sox '" + NativePath("songs\\" + source) + "' " + d.options + " '" +
                               NativePath("songs\\" + converted) + "'"));
        ExpectSameSound(converted, reference, d.tag, d.bits, channels, rate, d.step);
      }
    }
  }
}

TEST_F(OutsideWavTest, FfmpegFilesOfEveryDepthReadAsTheirSixteenBitSource) {
  struct Depth {
    const char* codec;
    uint16_t tag, bits;
    float step;
  } depths[] = {{"pcm_u8", 1, 8, 256}, {"pcm_s24le", 1, 24, 0}, {"pcm_s32le", 1, 32, 0},
                {"pcm_f32le", 3, 32, 0}};
  for (int channels = 1; channels <= 2; ++channels) {
    const std::string source = "src_" + std::to_string(channels) + ".wav";
    const ReadSound reference = MakeSource(source, 48000, channels);
    ASSERT_FALSE(reference.values.empty());
    for (const Depth& d : depths) {
      SCOPED_TRACE(testing::Message() << d.codec << ", " << channels << " channel(s)");
      const std::string converted = std::string(d.codec) + "_" + std::to_string(channels) + ".wav";
      Write("songs\\" + converted, "");
      ASSERT_TRUE(RunQuietly("ffmpeg -nostdin -y -i '" + NativePath("songs\\" + source) + "' -c:a " +
                             d.codec + " '" + NativePath("songs\\" + converted) + "'"));
      ExpectSameSound(converted, reference, d.tag, d.bits, channels, 48000, d.step);
    }
  }
}

TEST_F(OutsideWavTest, Mpg123DecodedFilesReadAlikeInIntegerAndFloat) {
  // A sound encoded with lame and decoded by mpg123 to 16-bit and to 32-bit float files: both
  // read as the same sound (the float one within the 16-bit file's rounding).
  Write("songs\\tone.wav", "");
  ASSERT_TRUE(RunQuietly("sox -n -r 44100 -c 2 -b 16 '" + NativePath("songs\\tone.wav") +
                         "' synth 0.3 sine 440 sine 660 gain -6"));
  Write("songs\\tone.mp3", "");
  ASSERT_TRUE(RunQuietly("lame --quiet -b 128 '" + NativePath("songs\\tone.wav") + "' '" +
                         NativePath("songs\\tone.mp3") + "'"));
  Write("songs\\s16.wav", "");
  Write("songs\\f32.wav", "");
  ASSERT_TRUE(RunQuietly("mpg123 -q -w '" + NativePath("songs\\s16.wav") + "' '" +
                         NativePath("songs\\tone.mp3") + "'"));
  ASSERT_TRUE(RunQuietly("mpg123 -q -e f32 -w '" + NativePath("songs\\f32.wav") + "' '" +
                         NativePath("songs\\tone.mp3") + "'"));
  const ReadSound s16 = Read("songs\\s16.wav");
  const ReadSound f32 = Read("songs\\f32.wav");
  ASSERT_FALSE(s16.values.empty());
  EXPECT_EQ(f32.format.FormatTag, WaveFormatFloat);
  EXPECT_EQ(f32.format.BitsPerSample, 32);
  EXPECT_LE(Largest(f32, s16), 1.0f);
}

}  // namespace
}  // namespace stream_test
