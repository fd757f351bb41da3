// The MP3 reader over files encoded at test time (the encoder runs natively only).
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "engine/worker_threads.h"
#include "samples/mp3_reader.h"
#include "tests/samples/mp3_fixture.h"

namespace {

using corvina_test::GetMp3Fixtures;
using corvina_test::MemoryMp3File;
using corvina_test::OpenMemoryMp3;
using corvina_test::ReadAllPcm;

std::vector<std::string> Messages;
int RecordReaderMessage(const char* text, const char*, unsigned) {
  Messages.push_back(text);
  return AnswerOk;
}

std::string CacheValue(const char* section, const char* key) {
  char value[80];
  ReadProfileText("mp3data.ini", section, key, "", value, sizeof value);
  return value;
}

class Mp3Reader : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearMemoryProfileStore();
    SetProfileStore(MemoryProfileStore());
    Messages.clear();
    SetMessageAnswerHook(RecordReaderMessage);
    FastMp3Reload = 1;
    stream = Mp3Stream{};
  }
  void TearDown() override {
    CloseMp3Stream(&stream);
    FreeMp3ReadAhead();
    SetMp3PreviewQueries(nullptr);
    SetMessageAnswerHook(nullptr);
    SetProfileStore(nullptr);
    ClearMemoryProfileStore();
    FileLockWaiting.store(0);
  }

  int Open(const std::string& bytes, const char* path = "C:\\songs\\take.mp3") {
    return OpenMemoryMp3(&stream, &file, bytes, path);
  }

  std::vector<uint8_t> ReadAt(int32_t at, int32_t bytes) {
    std::vector<uint8_t> out(bytes);
    EXPECT_EQ(SeekMp3Stream(&stream, at, bytes, 0), at);
    int32_t n = ReadMp3Pcm(&stream, out.data(), bytes, 0);
    out.resize(n < 0 ? 0 : n);
    return out;
  }

  Mp3Stream stream;
  MemoryMp3File file;
};

// ---- Opening and the decoded length ----------------------------------------------------------

TEST_F(Mp3Reader, OpensWithTheWaveFormatOfTheFirstFrame) {
  struct Case {
    const char* name;
    const std::string* bytes;
    uint16_t channels;
    uint32_t rate;
  };
  const auto& f = GetMp3Fixtures();
  const Case cases[] = {
      {"stereo 44100", &f.cbrShort, 2, 44100},
      {"mono 22050", &f.monoLsf, 1, 22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(*c.bytes), 1);
    EXPECT_EQ(stream.mp3Flag, 1);
    EXPECT_EQ(stream.format.formatTag, 1);
    EXPECT_EQ(stream.format.channels, c.channels);
    EXPECT_EQ(stream.format.sampleRate, c.rate);
    EXPECT_EQ(stream.format.bitsPerSample, 16);
    EXPECT_EQ(stream.format.blockAlign, c.channels * 2);
    EXPECT_EQ(stream.format.bytesPerSecond, c.rate * c.channels * 2);
    EXPECT_EQ(stream.position, -1);
    // A short file is scanned to its end: the length is every decoded byte.
    std::vector<uint8_t> pcm = ReadAllPcm(&stream, 10000);
    EXPECT_EQ(static_cast<int32_t>(pcm.size()), stream.dataSize);
    CloseMp3Stream(&stream);
    EXPECT_EQ(stream.mp3Flag, 0);
    EXPECT_EQ(stream.indexCapacity, 0);
  }
}

TEST_F(Mp3Reader, XingCountBehindAnId3TagGivesTheLengthWithoutCacheWrite) {
  const std::string& bytes = GetMp3Fixtures().xingId3;
  ASSERT_GT(bytes.size(), 2100u);
  const int32_t tagLength = ReadId3Tag(reinterpret_cast<const uint8_t*>(bytes.data()),
                                       static_cast<int32_t>(bytes.size()), nullptr);
  ASSERT_GT(tagLength, 2000);
  const int32_t frames = XingFrameCount(reinterpret_cast<const uint8_t*>(bytes.data()) + tagLength,
                                        static_cast<int32_t>(bytes.size()) - tagLength);
  ASSERT_GT(frames, 100);

  ASSERT_EQ(Open(bytes), 1);
  // The audio starts behind the tag and the Xing frame, and the count gives its whole length.
  EXPECT_GT(stream.firstFrameOffset, tagLength);
  EXPECT_LT(stream.firstFrameOffset, tagLength + 1000);
  EXPECT_EQ(stream.dataSize, frames * 4608);
  EXPECT_EQ(stream.framesDecoded, 2);  // the Xing frame and the first: no scan
  EXPECT_EQ(CacheValue("C:\\songs", "take.mp3"), "");
  EXPECT_EQ(static_cast<int32_t>(ReadAllPcm(&stream, 5000).size()), stream.dataSize);
  // The tag's texts (written as UTF-16) and tempo reach the tag record.
  ASSERT_NE(stream.tag, nullptr);
  EXPECT_STREQ(stream.tag->title, "Opening");
  EXPECT_STREQ(stream.tag->artist, "Someone");
  EXPECT_EQ(stream.tag->tempo, 12000);
}

TEST_F(Mp3Reader, LongConstantRateFileIsExtrapolatedAndCached) {
  const std::string& bytes = GetMp3Fixtures().cbrLong;
  ASSERT_GT(bytes.size(), 3000000u);
  const char* path = "C:\\songs\\long.mp3";
  ASSERT_EQ(Open(bytes, path), 1);
  EXPECT_EQ(stream.framesDecoded, 500);  // 500 headers, then the formula
  EXPECT_EQ(stream.dataSize % 4608, 0);
  // 200 s of 44100 Hz stereo, give or take the encoder's delay and padding.
  EXPECT_NEAR(stream.dataSize, 200.0 * 44100 * 4, 3 * 4608);
  const std::string expected = std::to_string(bytes.size()) + "," + std::to_string(stream.dataSize);
  EXPECT_EQ(CacheValue("C:\\songs", "long.mp3"), expected);
  const int32_t length = stream.dataSize;
  CloseMp3Stream(&stream);

  // Opened again, the cache answers without a scan.
  ASSERT_EQ(Open(bytes, path), 1);
  EXPECT_EQ(stream.framesDecoded, 1);
  EXPECT_EQ(stream.dataSize, length);
}

TEST_F(Mp3Reader, LongVariableRateFileIsScannedToTheEnd) {
  const std::string& bytes = GetMp3Fixtures().vbrLong;
  ASSERT_EQ(Open(bytes, "C:\\songs\\vbr.mp3"), 1);
  EXPECT_GT(stream.framesDecoded, 7000);  // every frame of 200 s (about 7656)
  EXPECT_EQ(stream.dataSize, stream.framesDecoded * 4608);
  EXPECT_EQ(CacheValue("C:\\songs", "vbr.mp3"),
            std::to_string(bytes.size()) + "," + std::to_string(stream.dataSize));
}

TEST_F(Mp3Reader, StaleCacheEntryIsIgnoredAndReplaced) {
  const std::string& bytes = GetMp3Fixtures().cbrShort;
  WriteProfileText("mp3data.ini", "C:\\songs", "take.mp3", "12,999999");
  ASSERT_EQ(Open(bytes), 1);
  EXPECT_GT(stream.framesDecoded, 100);
  EXPECT_NE(stream.dataSize, 999999);
  EXPECT_EQ(CacheValue("C:\\songs", "take.mp3"),
            std::to_string(bytes.size()) + "," + std::to_string(stream.dataSize));
}

TEST(Mp3LengthCache, EntriesByFolderAndNameCheckedAgainstTheSize) {
  ClearMemoryProfileStore();
  SetProfileStore(MemoryProfileStore());
  StoreMp3Length("C:\\music\\a.mp3", 46080, 5000);
  StoreMp3Length("D:\\b.mp3", 9216, 700);
  char value[80];
  ReadProfileText("mp3data.ini", "C:\\music", "a.mp3", "", value, sizeof value);
  EXPECT_STREQ(value, "5000,46080");
  ReadProfileText("mp3data.ini", "D:\\", "b.mp3", "", value, sizeof value);
  EXPECT_STREQ(value, "700,9216");  // a drive root keeps its backslash

  struct Case {
    const char* name;
    const char* value;  // null: no entry
    int32_t size;
    int32_t expected;
  };
  const Case cases[] = {
      {"matching size", "5000,46080", 5000, 46080},
      {"other size", "5000,46080", 5001, 0},
      {"no comma", "5000", 5000, 0},
      {"not a number", "abc,46080", 5000, 0},
      {"no entry", nullptr, 5000, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearMemoryProfileStore();
    if (c.value) WriteProfileText("mp3data.ini", "C:\\music", "a.mp3", c.value);
    EXPECT_EQ(LookupMp3Length("C:\\music\\a.mp3", c.size), c.expected);
  }
  SetProfileStore(nullptr);
  ClearMemoryProfileStore();
}

// ---- Tags ------------------------------------------------------------------------------------

TEST_F(Mp3Reader, Id3Version1TagAtTheEndIsNotDecodedAsAudio) {
  const auto& f = GetMp3Fixtures();
  ASSERT_EQ(f.cbrShortV1.size(), f.cbrShort.size() + 128);
  ASSERT_EQ(f.cbrShortV1.compare(f.cbrShortV1.size() - 128, 3, "TAG"), 0);
  ASSERT_EQ(Open(f.cbrShort), 1);
  std::vector<uint8_t> plain = ReadAllPcm(&stream, 8192);
  CloseMp3Stream(&stream);
  ClearMemoryProfileStore();
  ASSERT_EQ(Open(f.cbrShortV1), 1);
  std::vector<uint8_t> tagged = ReadAllPcm(&stream, 8192);
  EXPECT_EQ(stream.dataSize, static_cast<int32_t>(plain.size()));
  EXPECT_TRUE(tagged == plain);
  EXPECT_TRUE(Messages.empty());
}

std::string Id3(int major, const std::string& frames) {
  std::string tag = "ID3";
  tag += static_cast<char>(major);
  tag += std::string("\0\0", 2);
  const size_t n = frames.size();
  tag += static_cast<char>((n >> 21) & 0x7F);
  tag += static_cast<char>((n >> 14) & 0x7F);
  tag += static_cast<char>((n >> 7) & 0x7F);
  tag += static_cast<char>(n & 0x7F);
  return tag + frames;
}
std::string TextFrame(const char* id, const std::string& text) {
  std::string f(id, 4);
  const size_t size = text.size() + 1;
  f += std::string("\0\0\0", 3);
  f += static_cast<char>(size);
  f += std::string("\0\0\0", 3);  // flags, encoding 0
  return f + text;
}

TEST(Mp3Id3Tag, TextFramesAndVersions) {
  const std::string thirty(30, 'a'), thirtyOne(31, 'b');
  const std::string frames = TextFrame("TBPM", "128") + TextFrame("TRCK", "7") +
                             TextFrame("TYER", "1999") + TextFrame("TIT2", "Ten chars!") +
                             TextFrame("TALB", thirty) + TextFrame("TPE1", thirtyOne);
  const std::string v3 = Id3(3, frames);
  Mp3TagInfo tag{};
  EXPECT_EQ(ReadId3Tag(reinterpret_cast<const uint8_t*>(v3.data()), static_cast<int32_t>(v3.size()), &tag),
            static_cast<int32_t>(v3.size()));
  EXPECT_EQ(tag.tempo, 12800);
  EXPECT_EQ(tag.trackNumber, 7);
  EXPECT_EQ(tag.year, 1999);
  EXPECT_STREQ(tag.title, "Ten chars!");
  EXPECT_EQ(std::string(tag.album), thirty);  // 30 characters are taken whole
  EXPECT_STREQ(tag.artist, "");               // 31 are skipped

  // Version 4: the length only, the record untouched. No "ID3": 0.
  const std::string v4 = Id3(4, frames);
  Mp3TagInfo untouched{};
  EXPECT_EQ(ReadId3Tag(reinterpret_cast<const uint8_t*>(v4.data()), static_cast<int32_t>(v4.size()), &untouched),
            static_cast<int32_t>(v4.size()));
  EXPECT_EQ(untouched.tempo, 0);
  EXPECT_STREQ(untouched.title, "");
  const uint8_t none[16] = {0xFF, 0xFB, 0x90, 0x64};
  EXPECT_EQ(ReadId3Tag(none, sizeof none, &tag), 0);
  // A tag that claims more than the buffer holds reads only what is there.
  std::string cut = v3.substr(0, 30);
  Mp3TagInfo partial{};
  EXPECT_EQ(ReadId3Tag(reinterpret_cast<const uint8_t*>(cut.data()), static_cast<int32_t>(cut.size()), &partial),
            static_cast<int32_t>(v3.size()));
  EXPECT_EQ(partial.tempo, 12800);
}

TEST(Mp3Xing, HeaderPlaceByVersionAndMode) {
  struct Case {
    const char* name;
    uint8_t byte1, byte3;  // version bit 3; channel mode in the top bits
    int at;
    const char* id;
    uint32_t flags;
    int32_t expected;
  };
  const Case cases[] = {
      {"MPEG-1 stereo", 0xFB, 0x44, 36, "Xing", 0x0F, 5000},
      {"MPEG-1 mono", 0xFB, 0xC4, 21, "Info", 0x01, 5000},
      {"MPEG-2 stereo", 0xF3, 0x44, 21, "Xing", 0x03, 5000},
      {"MPEG-2 mono", 0xF3, 0xC4, 13, "Xing", 0x01, 5000},
      {"no frame count flag", 0xFB, 0x44, 36, "Xing", 0x0E, 0},
      {"other text", 0xFB, 0x44, 36, "Xinf", 0x0F, 0},
      {"mono place in a stereo frame", 0xFB, 0x44, 21, "Xing", 0x0F, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t frame[64] = {0xFF, c.byte1, 0x90, c.byte3};
    std::memcpy(frame + c.at, c.id, 4);
    const uint8_t be[8] = {static_cast<uint8_t>(c.flags >> 24), static_cast<uint8_t>(c.flags >> 16),
                           static_cast<uint8_t>(c.flags >> 8), static_cast<uint8_t>(c.flags),
                           0, 0, 0x13, 0x88};
    std::memcpy(frame + c.at + 4, be, 8);
    EXPECT_EQ(XingFrameCount(frame, sizeof frame), c.expected);
  }
  // The count must lie inside the bytes given.
  uint8_t frame[64] = {0xFF, 0xFB, 0x90, 0x44};
  std::memcpy(frame + 36, "Xing\0\0\0\x01\0\0\x13\x88", 12);
  EXPECT_EQ(XingFrameCount(frame, 47), 0);
  EXPECT_EQ(XingFrameCount(frame, 48), 5000);
}

// ---- Seeking and reading ---------------------------------------------------------------------

TEST_F(Mp3Reader, SeeksAnywhereGiveTheSameBytesAsOneReadFromTheStart) {
  const auto& f = GetMp3Fixtures();
  for (const std::string* bytes : {&f.cbrShort, &f.vbrShort, &f.monoLsf}) {
    ClearMemoryProfileStore();
    ASSERT_EQ(Open(*bytes), 1);
    const std::vector<uint8_t> all = ReadAllPcm(&stream, 7000);
    ASSERT_EQ(static_cast<int32_t>(all.size()), stream.dataSize);
    const int32_t size = stream.dataSize;
    for (int fast = 1; fast >= 0; --fast) {
      FastMp3Reload = static_cast<int16_t>(fast);
      // Forward and back, across and inside frames, up to the last bytes.
      const int32_t targets[] = {size / 2, 4, size / 2 + 3000, 100000, 9216, size - 1000, 0, 4607};
      for (int32_t at : targets) {
        SCOPED_TRACE(at);
        std::vector<uint8_t> got = ReadAt(at, 6000);
        const size_t expect = std::min<size_t>(6000, all.size() - at);
        ASSERT_EQ(got.size(), expect);
        EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin() + at));
      }
    }
    FastMp3Reload = 1;
    // Past the end: -1, and the position is lost.
    EXPECT_EQ(SeekMp3Stream(&stream, size + 50000, 100, 0), -1);
    EXPECT_EQ(stream.position, -1);
    CloseMp3Stream(&stream);
  }
}

TEST_F(Mp3Reader, SeekInsideTheCurrentFrameDecodesNothing) {
  ASSERT_EQ(Open(GetMp3Fixtures().cbrShort), 1);
  const std::vector<uint8_t> all = ReadAllPcm(&stream, 4096);
  // Into the middle of a frame, then a few hundred bytes back and forth within it.
  ASSERT_EQ(SeekMp3Stream(&stream, 20 * 4608 + 3000, 0, 0), 20 * 4608 + 3000);
  const int32_t decoded = stream.framesDecoded;
  const int32_t targets[] = {20 * 4608 + 2700, 20 * 4608 + 4000, 20 * 4608};
  for (int32_t at : targets) {
    SCOPED_TRACE(at);
    ASSERT_EQ(SeekMp3Stream(&stream, at, 0, 0), at);
    EXPECT_EQ(stream.framesDecoded, decoded);
  }
  EXPECT_EQ(stream.frameOffset, -1);  // exactly at the frame's start
  // Reading the rest of that frame still decodes nothing, and back into a used-up frame neither.
  std::vector<uint8_t> piece(4608);
  ASSERT_EQ(ReadMp3Pcm(&stream, piece.data(), 4608, 0), 4608);
  EXPECT_EQ(stream.framesDecoded, decoded);
  EXPECT_EQ(stream.frameOffset, 0);
  ASSERT_EQ(SeekMp3Stream(&stream, 20 * 4608 + 100, 0, 0), 20 * 4608 + 100);
  EXPECT_EQ(stream.framesDecoded, decoded);
  ASSERT_EQ(ReadMp3Pcm(&stream, piece.data(), 1000, 0), 1000);
  EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 1000, all.begin() + 20 * 4608 + 100));
}

TEST_F(Mp3Reader, SeekFarBackRestartsFromTheIndexedFrameBeforeTheTarget) {
  ASSERT_EQ(Open(GetMp3Fixtures().cbrLong, "C:\\songs\\long.mp3"), 1);
  const int32_t ten = 10 * 44100 * 4;
  ASSERT_EQ(SeekMp3Stream(&stream, 3 * ten, 0, 0), 3 * ten);
  const int32_t before = stream.framesDecoded;
  // 10 s back: restart at an index entry a few frames before the target, so only the frames
  // from there to the target are decoded again.
  const int32_t target = 2 * ten + 1234;
  ASSERT_EQ(SeekMp3Stream(&stream, target, 0, 0), target);
  EXPECT_LE(stream.framesDecoded - before, 8);
  const int32_t frameStart = target - target % 4608;
  EXPECT_EQ(stream.indexStart[stream.indexCount - 1], frameStart);
  std::vector<uint8_t> a(5000);
  ASSERT_EQ(ReadMp3Pcm(&stream, a.data(), 5000, 0), 5000);

  // Without the option the decode restarts at the first frame; the audio is the same.
  FastMp3Reload = 0;
  ASSERT_EQ(SeekMp3Stream(&stream, 3 * ten, 0, 0), 3 * ten);
  const int32_t slow = stream.framesDecoded;
  ASSERT_EQ(SeekMp3Stream(&stream, target, 0, 0), target);
  EXPECT_GT(stream.framesDecoded - slow, 500);
  std::vector<uint8_t> b(5000);
  ASSERT_EQ(ReadMp3Pcm(&stream, b.data(), 5000, 0), 5000);
  EXPECT_TRUE(a == b);
}

TEST_F(Mp3Reader, FileThreadReadGivesWayToAWaitingLock) {
  ASSERT_EQ(Open(GetMp3Fixtures().cbrShort), 1);
  ASSERT_EQ(SeekMp3Stream(&stream, 0, 4096, 1), 0);
  std::vector<uint8_t> buffer(4096);
  FileLockWaiting.store(1);
  EXPECT_EQ(ReadMp3Pcm(&stream, buffer.data(), 4096, 1), -1);
  EXPECT_EQ(ReadMp3Pcm(&stream, buffer.data(), 4096, 0), 4096);  // others read on
  FileLockWaiting.store(0);
  EXPECT_EQ(ReadMp3Pcm(&stream, buffer.data(), 4096, 1), 4096);
  EXPECT_EQ(ReadMp3Pcm(&stream, buffer.data(), 0, 1), 0);
}

// ---- The preview's read-ahead ----------------------------------------------------------------

const Mp3Stream* PreviewStream = nullptr;
bool NoteInput = false;
bool IsPreview(const Mp3Stream* s) { return s == PreviewStream; }
bool NoAudition() { return NoteInput; }
bool NotLoading() { return false; }
bool InNoteInput() { return NoteInput; }
const Mp3PreviewQueries kPreview = {IsPreview, NoAudition, NotLoading, InNoteInput};

TEST_F(Mp3Reader, PreviewStreamReadsFromTheReadAhead) {
  const std::string& bytes = GetMp3Fixtures().vbrShort;
  ASSERT_EQ(Open(bytes), 1);
  const std::vector<uint8_t> all = ReadAllPcm(&stream, 3000);
  ASSERT_GT(all.size(), 600000u);

  PreviewStream = &stream;
  NoteInput = false;
  SetMp3PreviewQueries(&kPreview);
  ASSERT_EQ(SeekMp3Stream(&stream, 0, 3000, 0), 0);
  // Sequential reads across chunk boundaries, as the preview makes them.
  std::vector<uint8_t> got;
  std::vector<uint8_t> piece(30000);
  for (int i = 0; i < 12; ++i) {
    int32_t n = ReadMp3Pcm(&stream, piece.data(), 30000, 0);
    ASSERT_EQ(n, 30000);
    got.insert(got.end(), piece.begin(), piece.begin() + n);
  }
  EXPECT_TRUE(Mp3ReadAheadExists());
  EXPECT_TRUE(std::equal(got.begin(), got.end(), all.begin()));
  // Back to the start: served from the buffer, nothing decoded.
  const int32_t decoded = stream.framesDecoded;
  ASSERT_EQ(SeekMp3Stream(&stream, 1000, 5000, 0), 1000);
  ASSERT_EQ(ReadMp3Pcm(&stream, piece.data(), 5000, 0), 5000);
  EXPECT_EQ(stream.framesDecoded, decoded);
  EXPECT_TRUE(std::equal(piece.begin(), piece.begin() + 5000, all.begin() + 1000));
  // Reading on to the end of the file, through and past the buffer.
  std::vector<uint8_t> rest;
  for (;;) {
    int32_t n = ReadMp3Pcm(&stream, piece.data(), 30000, 0);
    if (n <= 0) break;
    rest.insert(rest.end(), piece.begin(), piece.begin() + n);
  }
  ASSERT_EQ(rest.size(), all.size() - 6000);
  EXPECT_TRUE(std::equal(rest.begin(), rest.end(), all.begin() + 6000));
  // Past the end of the file yet within the read-ahead's reach: the seek is taken, the read
  // finds nothing.
  const int32_t beyond = static_cast<int32_t>(all.size()) + 1000;
  ASSERT_EQ(SeekMp3Stream(&stream, beyond, 30000, 0), beyond);
  EXPECT_EQ(ReadMp3Pcm(&stream, piece.data(), 30000, 0), 0);

  // A seek while the note-input preview auditions frees the buffer.
  NoteInput = true;
  SeekMp3Stream(&stream, 0, 100, 0);
  EXPECT_FALSE(Mp3ReadAheadExists());
  PreviewStream = nullptr;
}

// ---- Damaged and hostile files ---------------------------------------------------------------

TEST_F(Mp3Reader, FalseSyncBetweenFramesIsNoFrame) {
  const std::string& good = GetMp3Fixtures().cbrShort;
  ASSERT_EQ(Open(good), 1);
  const std::vector<uint8_t> plain = ReadAllPcm(&stream, 8192);
  ASSERT_GT(stream.indexCount, 20);
  const int32_t boundary = stream.indexFile[20];
  CloseMp3Stream(&stream);
  // A sync word with a forbidden bit rate and some junk where frame 20 begins.
  std::string damaged = good;
  damaged.insert(boundary, std::string("\xFF\xFB\xF0\x00junk", 8));
  ClearMemoryProfileStore();
  ASSERT_EQ(Open(damaged), 1);
  EXPECT_EQ(stream.dataSize, static_cast<int32_t>(plain.size()));
  // In time with the undamaged file: the same audio before the damage and from two frames after
  // it (the frame behind the junk lost the data the one before lent it).
  const std::vector<uint8_t> read = ReadAllPcm(&stream, 8192);
  ASSERT_EQ(read.size(), plain.size());
  EXPECT_TRUE(std::equal(read.begin(), read.begin() + 20 * 4608, plain.begin()));
  EXPECT_TRUE(std::equal(read.begin() + 22 * 4608, read.end(), plain.begin() + 22 * 4608));
}

TEST_F(Mp3Reader, DamagedFilesAreRefusedOrReadShortWithoutHarm) {
  const std::string& good = GetMp3Fixtures().cbrShort;
  std::string corrupted = good;
  for (size_t i = 2000; i < corrupted.size(); i += 97) corrupted[i] = static_cast<char>(i * 31);
  std::string syncs(6000, '\xFF');
  std::string randomish(20000, 0);
  uint32_t x = 99;
  for (char& c : randomish) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 16);
  std::string hugeTag = Id3(3, "");
  hugeTag[6] = 0x7F;
  hugeTag[7] = 0x7F;
  hugeTag += good.substr(0, 5000);
  std::string header = good.substr(0, 4) + std::string(1000, '\0');

  struct Case {
    const char* name;
    std::string bytes;
    int opens;  // 1 opens, 0 refused, -1 either
  };
  const Case cases[] = {
      {"empty", "", 0},
      {"no frame sync", std::string(5000, 'x'), 0},
      {"only sync bytes", syncs, 0},
      {"noise", randomish, -1},
      {"tag larger than the file", hugeTag, 0},
      {"one header, then zeros", header, 1},
      {"truncated in a frame", good.substr(0, 3000), 1},
      {"corrupted frames", corrupted, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearMemoryProfileStore();
    Messages.clear();
    int opened = Open(c.bytes);
    if (c.opens >= 0) {
      EXPECT_EQ(opened, c.opens);
    }
    if (!opened) {
      EXPECT_EQ(stream.mp3Flag, 0);
      EXPECT_EQ(stream.decoder, nullptr);
      // The reader refuses quietly: the stream that opens the file names the refusal.
      EXPECT_TRUE(Messages.empty()) << Messages.front();
      continue;
    }
    std::vector<uint8_t> pcm = ReadAllPcm(&stream, 5000);
    EXPECT_LE(static_cast<int32_t>(pcm.size()), stream.dataSize + 4608);
    EXPECT_EQ(SeekMp3Stream(&stream, stream.dataSize + 100000, 10, 0), -1);
    CloseMp3Stream(&stream);
    // Damage the decoder gets over (lost sync, bad data, a cut frame) is played as silence or
    // ends the read short; only a fatal decoder error is worth a message.
    EXPECT_TRUE(Messages.empty()) << Messages.front();
  }
}

}  // namespace
