// Sample streams: opening every PCM depth, the format checks and their messages, windows, frame
// reads with loops and the file's end, and the missing-file search with its question.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "song/song_model.h"
#include "song/track_record.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/sample_convert.h"
#include "samples/sample_stream.h"
#include "tests/samples/stream_fixture.h"

namespace stream_test {
namespace {

// The cast to `unsigned char` is needed because `tolower` is undefined for negative values, which
// a plain `char` above 127 can be.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Produces 5, 42, 79 and so on. As 37 is odd, 256 bytes pass before the pattern repeats, so data
// read from a wrong offset does not match by chance.
std::string PatternBytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 37 + 5) & 0xFF);
  return s;
}

// Turns a byte count into seconds of sound and then into samples at the engine's rate. The added
// 0.01 keeps a result that floating point left just below a whole number from losing one sample in
// the cast.
int32_t ExpectedEngineLength(int64_t bytes, int frame, uint32_t rate) {
  return static_cast<int32_t>(GetPlaybackRate() * static_cast<double>(bytes) / (frame * static_cast<double>(rate)) + 0.01);
}

// The 16-bit mono value of each frame of a span read from a Ramp16 file, as frame numbers.
std::vector<int> FramesOf(const std::string& bytes, int32_t got) {
  std::vector<int> frames;
  // `got` counts bytes, not frames, and an odd byte at the end is ignored.
  for (int32_t i = 0; i + 1 < got; i += 2) {
    int16_t v;
    std::memcpy(&v, bytes.data() + i, 2);
    // Undoes the ramp, whose mono frame f holds 100 + 2f: the value 118 becomes frame 9.
    frames.push_back((v - 100) / 2);
  }
  return frames;
}

TEST_F(StreamTest, EveryDepthOpensWithItsFormatAndReadsItsFrames) {
  struct Case {
    uint16_t tag, bits, channels;
  } cases[] = {{1, 8, 1},  {1, 8, 2},  {1, 16, 1}, {1, 16, 2}, {1, 24, 1},
               {1, 24, 2}, {1, 32, 1}, {1, 32, 2}, {3, 32, 1}, {3, 32, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tag " << c.tag << " bits " << c.bits << " channels " << c.channels);
    // Bytes in one frame, for example 24 / 8 * 2 = 6 for 24-bit stereo. All sizes and offsets
    // below are multiples of it.
    const int frame = c.bits / 8 * c.channels;
    WavShape shape;
    shape.tag = c.tag;
    shape.bits = c.bits;
    shape.channels = c.channels;
    shape.rate = 22050;
    shape.data = PatternBytes(300 * frame);
    if (c.tag == 3) {
      // Float samples: keep them ordinary numbers.
      shape.data.clear();
      for (int i = 0; i < 300 * c.channels; ++i) {
        // Runs from -25/32 to 24/32. These fractions are exact in a float, and random bytes could
        // have formed values that are not numbers.
        float f = (i % 50 - 25) / 32.0f;
        shape.data.append(reinterpret_cast<const char*>(&f), 4);
      }
    }
    std::string file = Write("songs\\depth.wav", MakeWav(shape));
    TrackStream s;
    ASSERT_EQ(Open(file, &s), 1);
    EXPECT_EQ(s.Format.FormatTag, c.tag);
    EXPECT_EQ(s.Format.BitsPerSample, c.bits);
    EXPECT_EQ(s.Format.Channels, c.channels);
    EXPECT_EQ(s.Format.SampleRate, 22050u);
    EXPECT_EQ(s.DataSize, 300 * frame);
    // A plain header takes 44 bytes: 12 for RIFF and WAVE, 24 for the format chunk and 8 for the
    // data chunk's own header.
    EXPECT_EQ(s.DataOffset, 44);
    EXPECT_EQ(s.ReadLength, 300 * frame);
    EXPECT_EQ(s.Mp3, 0);
    EXPECT_EQ(StreamBytesPerFrame(&s), frame);
    EXPECT_EQ(s.EngineLength, ExpectedEngineLength(300 * frame, frame, 22050));

    std::string all(300 * frame, '\0');
    EXPECT_EQ(ReadSampleFrames(&s, all.data(), 300, 0, 1, frame, 0), 300 * frame);
    EXPECT_EQ(all, shape.data);
    EXPECT_EQ(FollowingFrame().Valid, 0) << "nothing follows the last frame";

    std::string part(100 * frame, '\0');
    // Reads frames 50 to 149 after the whole file has been read, so it shows that a read sets its
    // own file position and does not continue from the last one.
    EXPECT_EQ(ReadSampleFrames(&s, part.data(), 100, 50, 1, frame, 1), 100 * frame);
    EXPECT_EQ(part, shape.data.substr(50 * frame, 100 * frame));
    // The read covered 100 frames from frame 50, so the frame that follows it is 150. It is
    // compared after conversion to 16-bit scale, the form in which the following frame is kept.
    const uint8_t* next = reinterpret_cast<const uint8_t*>(shape.data.data()) + 150 * frame;
    ASSERT_EQ(FollowingFrame().Valid, 1);
    EXPECT_EQ(FollowingFrame().Left, PcmValueToScale16(next, c.bits, c.tag));
    // For mono the added offset is 0, so the right value is expected to repeat the left one.
    EXPECT_EQ(FollowingFrame().Right, PcmValueToScale16(next + (c.channels - 1) * (c.bits / 8), c.bits, c.tag));
    CloseStream(&s);
    EXPECT_EQ(s.File, nullptr);
  }
}

TEST_F(StreamTest, EveryDepthReadsToTheSameSixteenBitValues) {
  // The same sound stored in each depth, mono and stereo, comes out of a read and the conversion
  // as the same values in 16-bit scale (an 8-bit file as (u - 128) x 256).
  // Four rounds of six values, so that even 8-bit mono reads more than 16 bytes.
  const int16_t values6[] = {-32768, -256, 0, 256, 512, 32512};
  const int n = 24;
  auto sound = [&](int i) { return values6[i % 6]; };
  struct Case {
    uint16_t tag, bits;
  } cases[] = {{1, 8}, {1, 16}, {1, 24}, {1, 32}, {3, 32}};
  for (const Case& c : cases) {
    // Bit 0 of `form` picks mono or stereo, and forms 2 and 3 use the extensible header.
    for (int form = 0; form < 4; ++form) {
      // Plain and extensible headers (the latter with and without speaker positions, and with
      // fewer valid bits than the container), mono and stereo.
      const uint16_t channels = static_cast<uint16_t>(1 + form % 2);
      const bool extensible = form >= 2;
      SCOPED_TRACE(testing::Message() << "tag " << c.tag << " bits " << c.bits << " channels "
                                      << channels << (extensible ? " extensible" : ""));
      WavShape shape;
      shape.extensible = extensible;
      // Two speaker bits match two channels. The mono form leaves the mask unset, so headers with
      // and without positions are covered.
      if (extensible && channels == 2) shape.channelMask = 3;
      // 20 valid bits in a 24-bit container must still be read as whole 24-bit samples.
      if (extensible && c.bits == 24) shape.validBits = 20;
      shape.tag = c.tag;
      shape.bits = c.bits;
      shape.channels = channels;
      for (int i = 0; i < n; ++i) {
        for (int ch = 0; ch < channels; ++ch) {
          // The right channel is the left one negated and halved, so swapped channels would show.
          // The arithmetic is done in `int`, where negating -32768 is no problem.
          const int32_t v = ch ? -sound(i) / 2 : sound(i);
          if (c.tag == 3) {
            float f = v / 32768.0f;
            shape.data.append(reinterpret_cast<const char*>(&f), 4);
          } else if (c.bits == 8) {
            // 8-bit WAV samples are unsigned around 128: -32768 is stored as 0 and 32512 as 255.
            shape.data += static_cast<char>(v / 256 + 128);
          } else {
            // Shifts the value to the top of the container, by 8 bits for 24-bit and 16 for 32-bit
            // data. It becomes unsigned first, so that the sign bits are shifted as plain bits.
            const uint32_t u = static_cast<uint32_t>(v) << (c.bits - 16);
            // Writes the lowest byte first, the order that WAV files use.
            for (int b = 0; b < c.bits / 8; ++b) shape.data += static_cast<char>((u >> (8 * b)) & 0xFF);
          }
        }
      }
      std::string file = Write("songs\\same.wav", MakeWav(shape));
      TrackStream s;
      ASSERT_EQ(Open(file, &s), 1);
      const int frame = StreamBytesPerFrame(&s);
      std::string raw(n * frame, '\0');
      ASSERT_EQ(ReadSampleFrames(&s, raw.data(), n, 0, 1, frame, 0), n * frame);
      std::vector<float> values(n * channels);
      // The floats keep the 16-bit scale: the expected values run up to 32512 rather than to 1.
      ConvertPcmToFloat(reinterpret_cast<const uint8_t*>(raw.data()), values.data(), n * channels, c.bits, c.tag);
      std::vector<int16_t> truncated(n * channels);
      ConvertPcmTo16(reinterpret_cast<const uint8_t*>(raw.data()), truncated.data(), n * channels, c.bits, c.tag);
      for (int i = 0; i < n; ++i) {
        for (int ch = 0; ch < channels; ++ch) {
          const int32_t v = ch ? -sound(i) / 2 : sound(i);
          // 8 bits hold only the upper byte.
          const int32_t held = c.bits == 8 ? v / 256 * 256 : v;
          EXPECT_EQ(values[i * channels + ch], static_cast<float>(held)) << i;
          EXPECT_EQ(truncated[i * channels + ch], held) << i;
        }
      }
    }
  }
}

TEST_F(StreamTest, BrokenAndUnsupportedFilesAreRefusedWithTheirMessage) {
  // `change` takes both the shape and the finished bytes, so one table can hold faults in header
  // fields as well as files that are cut or have altered markers.
  struct Case {
    const char* name;
    void (*change)(WavShape&, std::string&);
    const char* message;
  } cases[] = {
      {"fmt of 14 bytes", [](WavShape& w, std::string&) { w.fmtSize = 14; }, "Error reading Format data"},
      {"12-bit samples", [](WavShape& w, std::string&) { w.bits = 12; w.blockAlign = 2; }, "Unsupported file format"},
      {"format tag 2", [](WavShape& w, std::string&) { w.tag = 2; }, "Unsupported file format"},
      {"rate 0", [](WavShape& w, std::string&) { w.rate = 0; }, "Invalid frequency"},
      {"six channels", [](WavShape& w, std::string&) { w.channels = 6; }, "Unsupported file format"},
      {"block align 0", [](WavShape& w, std::string&) { w.blockAlign = 0; }, "Unsupported file format"},
      {"block align 3 for 16-bit mono", [](WavShape& w, std::string&) { w.blockAlign = 3; }, "Unsupported file format"},
      {"block align 8 for 24-bit mono", [](WavShape& w, std::string&) { w.bits = 24; w.blockAlign = 8; }, "Unsupported file format"},
      {"no data chunk", [](WavShape& w, std::string&) { w.withData = false; }, "Could not find data chunk"},
      {"not RIFF", [](WavShape&, std::string& f) { if (!f.empty()) f.replace(0, 4, "RIFX"); }, "File is not a wav file"},
      {"not WAVE", [](WavShape&, std::string& f) { if (!f.empty()) f.replace(8, 4, "AVI "); }, "File is not a wav file"},
      {"eight bytes", [](WavShape&, std::string& f) { if (!f.empty()) f.resize(8); }, "Error reading File"},
      {"cut inside fmt", [](WavShape&, std::string& f) { if (!f.empty()) f.resize(30); }, "Error reading Format data"},
      {"cut before fmt", [](WavShape&, std::string& f) { if (!f.empty()) f.resize(12); }, "Error reading Format data"},
      // Extensible headers the plain formats do not cover.
      {"extensible, six channels", [](WavShape& w, std::string&) { w.extensible = true; w.channels = 6; w.channelMask = 0x3F; }, "Unsupported file format"},
      {"extensible, 25 valid bits in 24", [](WavShape& w, std::string&) { w.extensible = true; w.bits = 24; w.validBits = 25; }, "Unsupported file format"},
      {"extensible, sub-format 2", [](WavShape& w, std::string&) { w.extensible = true; w.tag = 2; }, "Unsupported file format"},
      {"extensible, foreign sub-format", [](WavShape& w, std::string&) { w.extensible = true; w.foreignGuid = true; }, "Unsupported file format"},
      {"extensible, three speakers for one channel", [](WavShape& w, std::string&) { w.extensible = true; w.channelMask = 7; }, "Unsupported file format"},
      {"extensible, short extension", [](WavShape& w, std::string&) { w.extensible = true; w.extraSize = 10; }, "Unsupported file format"},
      {"extensible, fmt of 18 bytes", [](WavShape& w, std::string&) { w.extensible = true; w.fmtSize = 18; }, "Unsupported file format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each change edits either the shape or the bytes written from it.
    WavShape shape;
    shape.data = Ramp16(50, 1);
    std::string none;
    // First call, before the file is built. Changes meant for the bytes get an empty string here
    // and skip it, which is why they test for `empty()`.
    c.change(shape, none);
    std::string built = MakeWav(shape);
    WavShape unused;
    // Second call, on the finished bytes. Changes to the shape now land on a spare one and have no
    // effect.
    c.change(unused, built);
    std::string file = Write("songs\\bad.wav", built);
    Messages.clear();
    TrackStream s;
    EXPECT_EQ(Open(file, &s), 0);
    // A refused file must not leave a handle behind in the stream.
    EXPECT_EQ(s.File, nullptr);
    ASSERT_EQ(Messages.size(), 1u);
    // In plain mode the title names the reason and the text is the path alone. Multisample checks
    // arrange the two differently.
    EXPECT_EQ(Messages[0].title, c.message);
    EXPECT_EQ(Messages[0].text, file);
    // The icon is held in bits 4 to 7 of the type, apart from the buttons in the low four.
    EXPECT_EQ(Messages[0].type & 0xF0, static_cast<unsigned>(MessageIconExclamation));

    Messages.clear();
    EXPECT_EQ(Open(file, &s, 0), 0);
    EXPECT_TRUE(Messages.empty()) << "the error flag 0 keeps it quiet";
  }
}

TEST_F(StreamTest, MpegDataGoesToTheMp3Reader) {
  // Neither file holds an MPEG frame, so the reader refuses both and the stream stays closed.
  WavShape shape;
  // The first file reaches the MP3 reader through format tag 85 in a WAV header, the second
  // through its ending, here in capitals.
  shape.tag = 85;
  shape.data = std::string(64, '\0');
  const std::string files[] = {Write("songs\\mpeg.wav", MakeWav(shape)),
                               Write("songs\\noise.MP3", std::string(300, 'x'))};
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    Messages.clear();
    TrackStream s;
    EXPECT_EQ(Open(file, &s), 0);
    EXPECT_EQ(s.File, nullptr);
    // The flag is checked as well as the handle, since a stream still marked as MP3 would be read
    // through the wrong path later.
    EXPECT_EQ(s.Mp3, 0);
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].title, "Error initialising mp3 File");
  }
}

TEST_F(StreamTest, SizesBeyondTheFileAreCutToIt) {
  WavShape shape;
  shape.channels = 2;
  shape.data = Ramp16(100, 2);
  // The header claims 100000 bytes more than the 400 that the file holds, so the size has to come
  // from the file's real length.
  shape.dataSizeDelta = 100000;
  std::string file = Write("songs\\long.wav", MakeWav(shape));
  TrackStream s;
  ASSERT_EQ(Open(file, &s), 1);
  EXPECT_EQ(s.DataSize, 400);

  // A recording cut off in its data: the frames that are there play.
  shape.dataSizeDelta = 0;
  std::string cut = MakeWav(shape);
  // Leaves 359 bytes of data, which is 89 whole stereo frames and 3 bytes of another.
  cut.resize(cut.size() - 41);
  file = Write("songs\\cut.wav", cut);
  ASSERT_EQ(Open(file, &s), 1);
  EXPECT_EQ(s.DataSize, 400 - 41);
  std::string out(400, '\0');
  // The return value counts the bytes that were read, including the 3 bytes of the incomplete
  // frame.
  EXPECT_EQ(ReadSampleFrames(&s, out.data(), 100, 0, 1, 4, 0), 400 - 41);

  // Chunks before "fmt " (of odd size, padded) and after "data" are stepped over.
  shape.listFirst = true;
  // A complete chunk of twelve bytes: four for the name, four for the size and four of content.
  // The length is given because the size field contains zero bytes.
  shape.trailer = std::string("junk\x04\0\0\0abcd", 12);
  file = Write("songs\\chunks.wav", MakeWav(shape));
  ASSERT_EQ(Open(file, &s), 1);
  EXPECT_EQ(s.DataSize, 400);
  // The chunk put in front of the format takes 16 bytes including its padding, which moves the
  // data from 44 to 60.
  EXPECT_EQ(s.DataOffset, 44 + 16);
}

TEST_F(StreamTest, WindowsAreCutToTheData) {
  WavShape shape;
  shape.channels = 2;
  // 1000 stereo frames of 4 bytes make 4000 bytes of data, starting at byte 44.
  shape.data = Ramp16(1000, 2);
  std::string file = Write("songs\\w.wav", MakeWav(shape));
  TrackStream s;
  ASSERT_EQ(Open(file, &s), 1);
  // Inputs are frames, and the expected position and length are bytes. Frames 100 to 300 give
  // position 44 + 100 * 4 and length 200 * 4 = 800. An end of 0 means the end of the data, and a
  // loop at frame 250 becomes 250 - 100 = 150.
  struct Case {
    int32_t start, end, loopFrame, loopLength;
    int32_t position, length, loopStart;
  } cases[] = {
      {100, 300, 0, 0, 44 + 400, 800, 0},
      {100, 5000, 0, 0, 44 + 400, 3600, 0},        // the end lies past the data
      {2000, 0, 0, 0, 44 + 4000, 0, 0},             // the start too: empty at the data's end
      {0, 0, 0, 0, 44, 4000, 0},
      {100, 0, 250, 50, 44 + 400, 3600, 150},       // the loop counts from the window start
      {100, 0, -5, 50, 44 + 400, 3600, -5},         // zero or less is kept as it is
      {300, 100, 0, 0, 44 + 1200, 0, 0},            // an end before the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
    int32_t length = SetStreamWindow(&s, c.start, c.end, c.loopFrame, c.loopLength);
    EXPECT_EQ(s.ReadPosition, c.position);
    EXPECT_EQ(s.ReadLength, c.length);
    EXPECT_EQ(s.LoopStart, c.loopStart);
    EXPECT_EQ(s.LoopLength, c.loopLength);
    EXPECT_EQ(length, ExpectedEngineLength(c.length, 4, 44100));
    EXPECT_EQ(s.EngineLength, length);
  }

  // 24-bit stereo that says 8 bytes a frame is counted, windowed and read with 6.
  WavShape wide;
  wide.bits = 24;
  wide.channels = 2;
  wide.blockAlign = 8;
  wide.data = PatternBytes(600);
  file = Write("songs\\w24.wav", MakeWav(wide));
  // Opens with a window from frame 10. At 6 bytes a frame this skips 60 of the 600 bytes and
  // leaves 540; with the header's 8 bytes both numbers would be wrong.
  ASSERT_EQ(Open(file, &s, 1, 10), 1);
  // The header's own value is kept in the format as it was read, though the calculations do not
  // use it.
  EXPECT_EQ(s.Format.BlockAlign, 8);
  EXPECT_EQ(s.ReadPosition, 44 + 60);
  EXPECT_EQ(s.ReadLength, 540);
  EXPECT_EQ(s.EngineLength, ExpectedEngineLength(540, 6, 44100));
  // The factor is the length in seconds divided by 24, here for 90 frames at 44100.
  EXPECT_FLOAT_EQ(SampleLengthFactor(&s), static_cast<float>(540 / (44100.0 * 6 * 24)));
}

TEST_F(StreamTest, ReadsStopAtTheWindowsEnd) {
  WavShape shape;
  shape.channels = 2;
  shape.data = Ramp16(100, 2);
  std::string file = Write("songs\\r.wav", MakeWav(shape));
  TrackStream s;
  // The window starts at frame 90 of 100, so it holds ten frames, and read positions count from
  // there.
  ASSERT_EQ(Open(file, &s, 1, 90), 1);
  std::string out(400, '\0');
  // Twenty frames asked for, ten left in the window: ten come, and nothing follows them.
  EXPECT_EQ(ReadSampleFrames(&s, out.data(), 20, 0, 1, 4, 0), 40);
  // Read position 0 is byte 360 of the data, which is 90 frames of 4 bytes.
  EXPECT_EQ(out.substr(0, 40), shape.data.substr(360, 40));
  EXPECT_EQ(FollowingFrame().Valid, 0);
  // Four stereo frames are exactly 16 bytes, the largest read that is treated as empty.
  EXPECT_EQ(ReadSampleFrames(&s, out.data(), 4, 0, 1, 4, 0), 0) << "16 bytes or fewer count as none";
  EXPECT_EQ(ReadSampleFrames(&s, out.data(), 5, 20, 1, 4, 0), 0) << "past the window";

  // A window that ends inside the data: the frame after it is the following frame.
  SetStreamWindow(&s, 0, 50, 0, 0);
  // Frames 40 to 49 end exactly at the window's end. The following frame is still taken from the
  // file, because frame 50 exists in the data.
  EXPECT_EQ(ReadSampleFrames(&s, out.data(), 10, 40, 1, 4, 0), 40);
  ASSERT_EQ(FollowingFrame().Valid, 1);
  EXPECT_EQ(FollowingFrame().Left, 100 + 50 * 2);
  EXPECT_EQ(FollowingFrame().Right, 100 + 50 * 2 + 1);
  // Ten frames are asked for from frame 45, but five are left, which is 20 bytes. After such a
  // short read no following frame is offered, even though the file goes on.
  EXPECT_EQ(ReadSampleFrames(&s, out.data(), 10, 45, 1, 4, 0), 20);
  EXPECT_EQ(FollowingFrame().Valid, 0);

  // The File thread gives way at once to a thread waiting for its lock.
  FileLockWaiting.store(1);
  // The last argument marks the caller as the File thread. Its -1 for giving way is distinct from
  // 0, which means that nothing was there to read.
  EXPECT_EQ(ReadSampleFrames(&s, out.data(), 10, 0, 1, 4, 1), -1);
  EXPECT_EQ(ReadSampleFrames(&s, out.data(), 10, 0, 1, 4, 0), 40) << "other threads read on";
  // The flag is global, so leaving it set would make later reads with the File thread flag return
  // -1.
  FileLockWaiting.store(0);
}

TEST_F(StreamTest, LongSoundsPlayTheLoopThenTheTail) {
  WavShape shape;
  shape.data = Ramp16(20, 1, 100);
  std::string file = Write("songs\\loop.wav", MakeWav(shape));
  TrackStream s;
  ASSERT_EQ(Open(file, &s), 1);
  SetStreamWindow(&s, 0, 0, 5, 5);  // loop frames 5..9
  // Room for 30 mono frames of 2 bytes, the length of one bar in this test.
  std::string out(60, '\0');
  // Two bars (length code 34) of 30 frames: 60 frames from a 20-frame file.
  ASSERT_EQ(ReadSampleFrames(&s, out.data(), 30, 0, 34, 2, 0), 60);
  std::vector<int> first = FramesOf(out, 60);
  std::vector<int> expect = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The first ten frames reach the loop's end, and four rounds of five fill the remaining 20 of
  // the 30.
  for (int r = 0; r < 4; ++r)
    for (int f = 5; f < 10; ++f) expect.push_back(f);
  EXPECT_EQ(first, expect);
  // The second bar covers frames 30 to 59 of the sound. The tail, file frames 10 to 19, takes the
  // last ten places, 50 to 59, so looping runs up to place 49.
  ASSERT_EQ(ReadSampleFrames(&s, out.data(), 30, 30, 34, 2, 0), 60);
  expect.clear();
  for (int r = 0; r < 3; ++r)
    for (int f = 5; f < 10; ++f) expect.push_back(f);
  // The last loop round, 5 to 9, runs straight into the tail, so one ascending sequence describes
  // both.
  for (int f = 5; f < 20; ++f) expect.push_back(f);
  EXPECT_EQ(FramesOf(out, 60), expect);
  EXPECT_EQ(FollowingFrame().Valid, 0) << "the tail ends at the file's end";

  // A span that ends before the loop's end reads straight.
  ASSERT_EQ(ReadSampleFrames(&s, out.data(), 9, 0, 34, 2, 0), 18);
  EXPECT_EQ(FramesOf(out, 18), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
  // Frames 0 to 8 were read, so frame 9 follows, with the value 118. No loop jump happens before
  // it.
  EXPECT_EQ(FollowingFrame().Left, 100 + 9 * 2);
}

TEST_F(StreamTest, RelativeNamesPreferTheFileBesideTheSong) {
  WavShape a, b;
  // The two files differ in their rate, so the opened stream itself shows which one was used.
  a.rate = 11025;
  b.rate = 22050;
  a.data = b.data = Ramp16(20, 1);
  std::string beside = Write("songs\\kick.wav", MakeWav(a));
  std::string sounds = Write("songs\\sounds\\kick.wav", MakeWav(b));
  TrackStream s;
  ASSERT_EQ(Open("kick.wav", &s), 1);
  EXPECT_EQ(std::string(path_), beside);
  EXPECT_EQ(s.Format.SampleRate, 11025u);
  CloseStream(&s);
  // With the nearer file gone, the same short name must now lead to the `sounds` folder.
  Remove("songs\\kick.wav");
  ASSERT_EQ(Open("kick.wav", &s), 1);
  EXPECT_EQ(std::string(path_), sounds);
  EXPECT_EQ(s.Format.SampleRate, 22050u);
}

TEST_F(StreamTest, MissingFilesOutsideTheSearchAreReportedOrQuiet) {
  // With the search off, a missing file is reported straight away and no question is asked.
  SampleSearchAllowed = 0;
  TrackStream s;
  std::string missing = Path("songs\\none.wav");
  EXPECT_EQ(Open(missing, &s), 0);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].title, "Error locating Sample File");
  EXPECT_EQ(Messages[0].text, missing);
  Messages.clear();
  SongSwitchQuiet = 1;
  EXPECT_EQ(Open(missing, &s), 0);
  // The result is still 0; `SongSwitchQuiet` silences only the message.
  EXPECT_TRUE(Messages.empty());
  SongSwitchQuiet = 0;

  // Searching without the locate flag reports the file in lower case; a multisample set words it
  // for its track; the sound preview says nothing.
  SampleSearchAllowed = 1;
  std::strcpy(path_, missing.c_str());
  EXPECT_EQ(OpenSampleFile(path_, &s, 1, 0, songPath_.c_str(), 0, 1, 0, 0, 0, 0, 1, 1), 0);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].title, "Error locating File");
  // The path is put in lower case for the message alone, as the check after this one confirms.
  EXPECT_EQ(Messages[0].text, Lower(missing));
  EXPECT_EQ(std::string(path_), missing) << "the caller's name keeps its case";
  SampleErrorMode = 1;
  // Counted from 0, so the title says `Track 4`.
  SampleErrorTrack = 3;
  EXPECT_EQ(OpenSampleFile(path_, &s, 1, 0, songPath_.c_str(), 0, 1, 0, 0, 0, 0, 1, 1), 0);
  ASSERT_EQ(Messages.size(), 2u);
  EXPECT_EQ(Messages[1].title, "Track 4 Multisample Error");
  EXPECT_EQ(Messages[1].text, "Error locating File - " + Lower(missing));
  SampleErrorMode = -1;
  EXPECT_EQ(OpenSampleFile(path_, &s, 1, 0, songPath_.c_str(), 0, 1, 0, 0, 0, 0, 1, 1), 0);
  // The count stays at 2, so error mode -1 added no message although the file is just as absent.
  EXPECT_EQ(Messages.size(), 2u);
}

TEST_F(StreamTest, TheSearchFindsMovedFoldersAndTheSongFolder) {
  WavShape w;
  w.data = Ramp16(20, 1);
  std::string moved = Write("new\\drums\\a.wav", MakeWav(w));
  // The two entries describe a move: a path that begins with the previous head is tried again with
  // the latest head in its place.
  WriteProfileText(SettingsFilePath, "Search Folders", "Previous", Path("old").c_str());
  WriteProfileText(SettingsFilePath, "Search Folders", "Latest", Path("new").c_str());
  TrackStream s;
  // `OLD` matches the stored `old`, so heads are compared without regard to case. The rest,
  // `drums\\a.wav`, is joined to the new head.
  ASSERT_EQ(Open(Path("OLD\\drums\\a.wav"), &s), 1);
  EXPECT_EQ(std::string(path_), moved);
  CloseStream(&s);

  std::string beside = Write("songs\\b.wav", MakeWav(w));
  // Here neither head applies. The folders are dropped and the bare file name is looked for beside
  // the song.
  ASSERT_EQ(Open(Path("elsewhere\\deep\\b.wav"), &s), 1);
  EXPECT_EQ(std::string(path_), beside);
  EXPECT_TRUE(Messages.empty()) << "found without asking";
}

TEST_F(StreamTest, TheSongLoadersProbeSearchesToo) {
  // The probe of every track after a song load finds a moved file without being asked.
  WavShape w;
  w.data = Ramp16(20, 1);
  std::string moved = Write("new\\b.wav", MakeWav(w));
  WriteProfileText(SettingsFilePath, "Search Folders", "Previous", Path("old").c_str());
  WriteProfileText(SettingsFilePath, "Search Folders", "Latest", Path("new").c_str());
  SampleSearchAllowed = 0;
  // The search is switched off above, yet this flag alone is enough to let the probe search for
  // the file.
  SampleProbeRunning = 1;
  TrackRecord& r = MakeTrack(0, 0, Path("old\\b.wav").c_str());
  EXPECT_GT(ProbeTrackSample(&r, 0, 1, nullptr), 0.0f);
  SampleProbeRunning = 0;
  // The path that was found is written back to the track record, so later opens go straight to it.
  EXPECT_EQ(std::string(r.FileName), moved);
  EXPECT_TRUE(Messages.empty());
}

TEST_F(StreamTest, SetMembersAreCheckedWithTheSetsWording) {
  WavShape bad;
  bad.bits = 12;
  bad.blockAlign = 2;
  std::string member = Write("songs\\odd.wav", MakeWav(bad));
  char path[256];
  std::strcpy(path, member.c_str());
  // The second argument is the track counted from 0, so 6 is worded as `Track 7`.
  EXPECT_EQ(CheckSampleFileOpens(path, 6), 0);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].title, "Track 7 Multisample Error");
  // In the set's wording the title names the track, so the reason moves into the text in front of
  // the path.
  EXPECT_EQ(Messages[0].text, "Unsupported file format - " + member);
  EXPECT_EQ(SampleErrorMode, 0) << "the plain wording is back afterwards";

  WavShape good;
  good.data = Ramp16(20, 1);
  std::strcpy(path, Write("songs\\fine.wav", MakeWav(good)).c_str());
  EXPECT_EQ(CheckSampleFileOpens(path, 6), 1);
  // The count still holds the one message of the bad file, so a member that opens is accepted
  // without a word.
  EXPECT_EQ(Messages.size(), 1u);
}

TEST_F(StreamTest, TheQuestionCancelsDeclinesOrStopsAsking) {
  std::string missing = Path("Gone\\a.wav");
  TrackStream s;
  Answers = {AnswerCancel};
  // Cancel gives -1 and No gives 0, so a caller can tell stopping everything from skipping one
  // file. The last argument is the track from 0, shown as `Track 3`.
  EXPECT_EQ(Open(missing, &s, 1, 0, 0, 2), -1);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].title, "Error locating Track 3 Sample File");
  EXPECT_EQ(Messages[0].text, Lower(missing) + "\n\nWould you like to try and locate this file?");
  EXPECT_EQ(Messages[0].type & 0xF, static_cast<unsigned>(MessageYesNoAllCancel));
  EXPECT_EQ(Messages[0].type & 0xF0, static_cast<unsigned>(MessageIconExclamation));

  Answers = {AnswerNo};
  // With track -1 there is no number to show, and the title leaves it out.
  EXPECT_EQ(Open(missing, &s, 1, 0, 0, -1), 0);
  EXPECT_EQ(Messages.back().title, "Error locating Sample File") << "no track";

  Answers = {AnswerNoToAll};
  EXPECT_EQ(Open(missing, &s), 0);
  EXPECT_EQ(LocateDeclined, 1);
  // Keeps the number of messages so far, so that the next failed open can be shown to add none.
  size_t asked = Messages.size();
  EXPECT_EQ(Open(Path("Gone\\b.wav"), &s), 0);
  EXPECT_EQ(Messages.size(), asked) << "nobody is asked after No to All";
  // None of these answers was Yes, so no folder picker may have opened.
  EXPECT_TRUE(PickerWanted.empty());
}

TEST_F(StreamTest, AChosenFolderRelocatesTheOtherTracks) {
  WavShape w;
  w.data = Ramp16(20, 1);
  std::string found = Write("new\\x\\a.wav", MakeWav(w));
  std::string other = Write("new\\x\\c.wav", MakeWav(w));
  // The track numbers matter: track 2 does the asking, so 5 and 6 lie after it and 1 before it.
  MakeTrack(5, 0, Path("old\\x\\c.wav").c_str());
  MakeTrack(6, 0, Path("old\\x\\d.wav").c_str());   // not in the new folder either
  MakeTrack(1, 0, Path("old\\x\\c.wav").c_str());   // before the asking track
  // Two answers are needed because the first picker is closed without a choice, which leads back
  // to the question.
  Answers = {AnswerYes, AnswerYes};
  Pickings = {"", Path("new\\x")};  // the picker is closed once, then a folder is chosen
  TrackStream s;
  ASSERT_EQ(Open(Path("old\\x\\a.wav"), &s, 1, 0, 0, 2), 1);
  EXPECT_EQ(std::string(path_), found);
  EXPECT_EQ(Messages.size(), 2u) << "closing the picker asks again";
  EXPECT_EQ(PickerWanted, (std::vector<std::string>{"a.wav", "a.wav"}));
  EXPECT_EQ(s.DataSize, 40);
  // The song now contains other paths than its file, so it is marked as changed.
  EXPECT_EQ(open_[0].modified, 1);

  char text[256];
  ReadProfileText(SettingsFilePath, "Search Folders", "Previous", "", text, sizeof text);
  // Old and new folder both end in `x`. This common end is dropped and only the heads that differ
  // are stored, so other folders below `old` can be relocated too.
  EXPECT_EQ(std::string(text), Path("old"));
  ReadProfileText(SettingsFilePath, "Search Folders", "Latest", "", text, sizeof text);
  EXPECT_EQ(std::string(text), Path("new"));
  // Track 5 is rewritten because `c.wav` exists in the new folder. The missing `d.wav` keeps its
  // old path, so relocation depends on the file being there.
  EXPECT_EQ(std::string(Track(5).FileName), other);
  EXPECT_EQ(std::string(Track(6).FileName), Path("old\\x\\d.wav"));
  EXPECT_EQ(std::string(Track(1).FileName), Path("old\\x\\c.wav")) << "tracks before it stay";
}

TEST_F(StreamTest, MultisampleFilesAreFoundOrAskedFor) {
  std::string set = Write("songs\\strings.set", "x");
  // A bare name is replaced by the full path beside the song. The file's single byte is enough, as
  // the search does not look at the contents.
  char path[256] = "strings.set";
  EXPECT_EQ(LocateMultisampleFile(path, 0), 1);
  EXPECT_EQ(std::string(path), set);

  std::string kit = Write("new\\drums.kit", "x");
  WriteProfileText(SettingsFilePath, "Search Folders", "Previous", Path("old").c_str());
  WriteProfileText(SettingsFilePath, "Search Folders", "Latest", Path("new").c_str());
  std::strcpy(path, Path("old\\deep\\drums.kit").c_str());
  // The folder `deep` does not exist below the new head. The kit lies directly in `new`, so the
  // search drops the folders in between.
  EXPECT_EQ(LocateMultisampleFile(path, 0), 1) << "the name alone below the new head";
  EXPECT_EQ(std::string(path), kit);
  EXPECT_TRUE(Messages.empty());

  std::strcpy(path, Path("lost\\pads.set").c_str());
  Answers = {AnswerCancel};
  EXPECT_EQ(LocateMultisampleFile(path, 4), -1);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].title, "Error locating Track 5 Multisample File");
  Answers = {AnswerYes};
  // The folder `sets` was not created, so the path expected below is simply the chosen folder plus
  // the file name.
  Pickings = {Path("sets")};
  EXPECT_EQ(LocateMultisampleFile(path, 4), 1) << "taken without checking that it is there";
  EXPECT_EQ(std::string(path), Path("sets\\pads.set"));
}

TEST_F(StreamTest, ProbingStoresTheFormatOrDisablesTheTrack) {
  WavShape w;
  w.bits = 24;
  w.channels = 2;
  w.rate = 48000;
  // 480 frames of 6 bytes, which is 24-bit stereo.
  w.data = PatternBytes(6 * 480);
  Write("songs\\p.wav", MakeWav(w));
  TrackRecord& r = MakeTrack(0, 0, "p.wav");
  // Skips 80 of the 480 frames, so the factor below is worked out from the remaining 400.
  r.WindowStart = 80;
  float factor = ProbeTrackSample(&r, 0, 1, nullptr);
  EXPECT_FLOAT_EQ(factor, static_cast<float>(6 * 400 / (48000.0 * 6 * 24)));
  EXPECT_EQ(r.BitsPerSample, 24);
  EXPECT_EQ(static_cast<int32_t>(r.SampleRate), 48000);
  EXPECT_EQ(r.Stereo, 1);
  EXPECT_EQ(static_cast<int16_t>(r.Mp3), 0);
  EXPECT_EQ(r.Enabled, 1);
  EXPECT_EQ(std::string(r.FileName), "p.wav") << "a name that leads to the file is kept";

  TrackRecord& gone = MakeTrack(1, 0, Path("lost\\q.wav").c_str());
  Answers = {AnswerNo};
  // Answering No returns 0 and disables the track, so the song can go on without it.
  EXPECT_EQ(ProbeTrackSample(&gone, 1, 1, nullptr), 0.0f);
  EXPECT_EQ(gone.Enabled, 0);
  Answers = {AnswerCancel};
  // The track was just disabled by the No answer and is enabled again so that the second probe
  // starts from the same state.
  gone.Enabled = 1;
  // Cancel returns -1, a value that no length can have, so the caller can stop probing the other
  // tracks.
  EXPECT_EQ(ProbeTrackSample(&gone, 1, 1, nullptr), -1.0f);
}

TEST_F(StreamTest, InsertedTracksMoveTheStreamsUp) {
  WavShape w;
  w.data = Ramp16(20, 1);
  std::string a = Write("songs\\a.wav", MakeWav(w));
  // The second file gets its own rate, by which its stream is recognised after the move.
  w.rate = 8000;
  std::string b = Write("songs\\b.wav", MakeWav(w));
  ASSERT_EQ(Open(a, &TrackStreams[0]), 1);
  ASSERT_EQ(Open(b, &TrackStreams[1]), 1);
  SampleFileHandle second = TrackStreams[1].File;
  // Makes room for two tracks at index 1: stream 1 moves to index 3, the places 1 and 2 become
  // empty and stream 0 is left alone.
  ShiftTrackStreams(1, 2);
  EXPECT_NE(TrackStreams[0].File, nullptr);
  EXPECT_EQ(TrackStreams[1].File, nullptr);
  EXPECT_EQ(TrackStreams[2].File, nullptr);
  // The very same handle arrives at the new place, so the file was moved with its stream and not
  // opened again.
  EXPECT_EQ(TrackStreams[3].File, second);
  EXPECT_EQ(TrackStreams[3].Format.SampleRate, 8000u);
  std::string out(40, '\0');
  EXPECT_EQ(ReadSampleFrames(&TrackStreams[3], out.data(), 20, 0, 1, 2, 0), 40) << "still readable";

  // A count of 0 moves nothing. From index 0 on the streams are emptied instead, as the two that
  // were open show.
  ShiftTrackStreams(0, 0);
  EXPECT_EQ(TrackStreams[0].File, nullptr);
  EXPECT_EQ(TrackStreams[3].File, nullptr);
}

}  // namespace
}  // namespace stream_test
