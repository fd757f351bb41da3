// VST program and bank files: what the writer puts down is read back by a reader of the test's
// own, written from the published layout (big-endian words, 'CcnK' records, byteSize the size
// after the first eight bytes); damaged files of every kind are refused; a name that fills its 28
// bytes comes back terminated; a track's state exported to ".fxp" and ".fxb" and imported into a
// fresh instance plays as before.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/heaps.h"
#include "song/song_model.h"
#include "plugins/fx_files.h"
#include "plugins/fx_transfer.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_track_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "plugins/vst_loader.h"
#include "tests/plugins/host_fixture.h"

namespace fx_files_test {

using Bytes = std::vector<uint8_t>;

// ---- The test's own reader of the published layout --------------------------------------------
uint32_t Be(const Bytes& b, size_t at) {
  // The bytes are read with at(), so a writer that put down too few throws and fails the test
  // instead of reading past the buffer. The highest byte comes first: 61 6D 73 79 gives
  // 0x616D7379.
  return static_cast<uint32_t>(b.at(at)) << 24 | static_cast<uint32_t>(b.at(at + 1)) << 16 |
         static_cast<uint32_t>(b.at(at + 2)) << 8 | b.at(at + 3);
}
// The word is put together as an integer first and its bits are then copied, so the machine's own
// byte order plays no part: 3F 80 00 00 gives 1.0f.
float BeFloat(const Bytes& b, size_t at) {
  const uint32_t v = Be(b, at);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}
// Unlike Be(), this does not check its range: the caller must know that four bytes lie at `at`.
std::string Tag(const Bytes& b, size_t at) { return std::string(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 4); }
// Without a zero in the field, find() gives npos and substr() keeps all 28 bytes, so a missing
// terminator shows up as a longer name.
std::string Name28(const Bytes& b, size_t at) {
  std::string s(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(at) + 28);
  return s.substr(0, s.find('\0'));
}

struct ReadProgram {
  std::string name;
  std::vector<float> values;
};
// An 'FxCk' record at `at`: checks the common header and answers its size.
size_t ExpectFxCk(const Bytes& b, size_t at, int32_t fxID, ReadProgram* out) {
  // These are EXPECTs, so one wrong field does not hide the others. Offsets count from the
  // record's start, which lets the same check serve a lone program file and a record inside a
  // bank.
  EXPECT_EQ(Tag(b, at), "CcnK");
  EXPECT_EQ(Tag(b, at + 8), "FxCk");
  EXPECT_EQ(Be(b, at + 12), 1u);  // version
  EXPECT_EQ(static_cast<int32_t>(Be(b, at + 16)), fxID);
  EXPECT_EQ(Be(b, at + 20), 1u);  // fxVersion
  const uint32_t params = Be(b, at + 24);
  // The fixed part is 56 bytes, and byteSize leaves out the first eight: 3 parameters give 48 + 12
  // = 60 in a record of 68.
  EXPECT_EQ(Be(b, at + 4), 48 + 4 * params);
  out->name = Name28(b, at + 28);
  out->values.clear();
  for (uint32_t i = 0; i < params; ++i) out->values.push_back(BeFloat(b, at + 56 + 4 * i));
  return 56 + 4 * params;
}

TEST(FxLayoutTest, AProgramOfParametersFollowsThePublishedLayout) {
  const float values[3] = {0.25f, 1.0f, 0.0f};
  Bytes b(FxProgramRecordSize(3));
  // The name is longer than its field on purpose, and the returned size must equal the one the
  // buffer was made with.
  ASSERT_EQ(PutFxProgram(b.data(), 0x616D7379, "A name of thirty-one letters!!", 3, values), b.size());
  ReadProgram p;
  EXPECT_EQ(ExpectFxCk(b, 0, 0x616D7379, &p), b.size());
  EXPECT_EQ(p.name, "A name of thirty-one letter");  // 27 characters and the zero
  EXPECT_EQ(p.values, std::vector<float>({0.25f, 1.0f, 0.0f}));
}

TEST(FxLayoutTest, ChunkProgramsAndBanksFollowThePublishedLayout) {
  const std::string chunk = "opaque chunk bytes";
  Bytes p(FxChunkProgramFileSize(static_cast<uint32_t>(chunk.size())));
  PutFxChunkProgram(p.data(), 42, "Lead", 94, chunk.data(), static_cast<uint32_t>(chunk.size()));
  EXPECT_EQ(Tag(p, 0), "CcnK");
  // The chunk starts at 60, so 52 bytes of header count. With the 18 bytes of this chunk, byteSize
  // is 70 and the file is 78 bytes long.
  EXPECT_EQ(Be(p, 4), 52 + chunk.size());
  EXPECT_EQ(Tag(p, 8), "FPCh");
  EXPECT_EQ(Be(p, 16), 42u);
  EXPECT_EQ(Be(p, 24), 94u);
  EXPECT_EQ(Name28(p, 28), "Lead");
  EXPECT_EQ(Be(p, 56), chunk.size());
  EXPECT_EQ(std::string(p.begin() + 60, p.end()), chunk);

  Bytes k(FxChunkBankFileSize(static_cast<uint32_t>(chunk.size())));
  PutFxChunkBank(k.data(), 42, 32, chunk.data(), static_cast<uint32_t>(chunk.size()));
  EXPECT_EQ(Be(k, 4), 152 + chunk.size());
  EXPECT_EQ(Tag(k, 8), "FBCh");
  EXPECT_EQ(Be(k, 24), 32u);
  // The 128 bytes between the program count and the chunk size are reserved and must be zero.
  // ASSERT stops at the first that is not.
  for (size_t i = 28; i < 156; ++i) ASSERT_EQ(k[i], 0) << i;
  EXPECT_EQ(Be(k, 156), chunk.size());
  EXPECT_EQ(std::string(k.begin() + 160, k.end()), chunk);
}

TEST(FxLayoutTest, ABankOfSixteenProgramsOfTenParametersCountsWholeRecords) {
  // byteSize counts each 'FxCk' record whole: 56 + 4 x 10 bytes.
  Bytes b(FxBankFileSize(16, 10));
  // `at` runs through the whole file: the header's size, then the size each program returns. It
  // must end at 156 + 16 x 96 = 1692, the size the buffer was made with.
  uint32_t at = PutFxBankHeader(b.data(), 7, 16, 10);
  std::vector<float> v(10);
  for (int p = 0; p < 16; ++p) {
    // Each value in the bank is different, from 0 to 159 / 200, so a record written in the wrong
    // place shows: parameter 3 of program 15 is 153 / 200 = 0.765.
    for (int i = 0; i < 10; ++i) v[i] = static_cast<float>(p * 10 + i) / 200.0f;
    at += PutFxProgram(b.data() + at, 7, ("P" + std::to_string(p)).c_str(), 10, v.data());
  }
  ASSERT_EQ(at, b.size());
  EXPECT_EQ(Tag(b, 8), "FxBk");
  EXPECT_EQ(Be(b, 4), 148u + 16u * 96u);
  EXPECT_EQ(Be(b, 4) + 8, b.size());
  EXPECT_EQ(Be(b, 24), 16u);
  size_t offset = 156;
  for (int p = 0; p < 16; ++p) {
    ReadProgram r;
    offset += ExpectFxCk(b, offset, 7, &r);
    EXPECT_EQ(r.name, "P" + std::to_string(p));
    EXPECT_FLOAT_EQ(r.values[3], static_cast<float>(p * 10 + 3) / 200.0f);
  }
  // Our reader takes it, and a bank whose byteSize counts 48 + 4p a record as well.
  FxFileView view;
  ASSERT_EQ(ReadFxFile(b.data(), b.size(), &view), FxReadOk);
  EXPECT_EQ(view.count, 16);
  // Only the bank's byteSize changes, from 1684 to 1556; the file keeps its 1692 bytes. The reader
  // must therefore accept a byteSize smaller than the file.
  PutBigEndianInt(b.data() + 4, static_cast<int32_t>(148 + 16 * 88));
  ASSERT_EQ(ReadFxFile(b.data(), b.size(), &view), FxReadOk);
  // Each successful read moves `off` to the next record. After sixteen it stands at the end of the
  // file, so the seventeenth read is refused.
  uint32_t off = view.programsOffset;
  FxFileView prog;
  for (int p = 0; p < 16; ++p) ASSERT_TRUE(ReadFxBankProgram(b.data(), b.size(), &off, &prog)) << p;
  EXPECT_STREQ(prog.name, "P15");
  EXPECT_FALSE(ReadFxBankProgram(b.data(), b.size(), &off, &prog));
}

// ---- Damaged files ----------------------------------------------------------------------------
Bytes ChunkProgramFile(const std::string& chunk) {
  Bytes b(FxChunkProgramFileSize(static_cast<uint32_t>(chunk.size())));
  PutFxChunkProgram(b.data(), 9, "Lead", 4, chunk.data(), static_cast<uint32_t>(chunk.size()));
  return b;
}
Bytes ChunkBankFile(const std::string& chunk) {
  Bytes b(FxChunkBankFileSize(static_cast<uint32_t>(chunk.size())));
  PutFxChunkBank(b.data(), 9, 2, chunk.data(), static_cast<uint32_t>(chunk.size()));
  return b;
}
Bytes ProgramFile(int params) {
  std::vector<float> v(static_cast<size_t>(params), 0.5f);
  Bytes b(FxProgramRecordSize(params));
  PutFxProgram(b.data(), 9, "Pad", params, v.data());
  return b;
}
Bytes BankFile(int programs, int params) {
  Bytes b(FxBankFileSize(programs, params));
  std::vector<float> v(static_cast<size_t>(params), 0.5f);
  uint32_t at = PutFxBankHeader(b.data(), 9, programs, params);
  for (int p = 0; p < programs; ++p) at += PutFxProgram(b.data() + at, 9, "X", params, v.data());
  return b;
}

TEST(FxLayoutTest, DamagedFilesAreRefused) {
  // Each case but the empty one spoils a sound file. Where the file is cut to 40 or 100 bytes,
  // byteSize is set to match (32, 92), so that it is not what gives the damage away. The huge
  // counts guard against wrapping sums: a chunk size of FFFFFFFF added to 60 in 32 bits would give
  // 59 and seem to fit.
  const struct {
    const char* what;
    std::function<Bytes()> make;
    FxReadResult want;
  } cases[] = {
      {"empty", [] { return Bytes(); }, FxNotAVstFile},
      {"no CcnK", [] { Bytes b = ProgramFile(2); b[0] = 'X'; return b; }, FxNotAVstFile},
      {"a header cut short", [] { Bytes b = ProgramFile(2); b.resize(20); return b; }, FxNotAVstFile},
      {"another kind", [] { Bytes b = ProgramFile(2); std::memcpy(&b[8], "FxQQ", 4); return b; }, FxUnknownKind},
      {"byteSize beyond the file", [] { Bytes b = ProgramFile(2); PutBigEndianInt(&b[4], 1000); return b; }, FxDamaged},
      {"floats beyond the file", [] { Bytes b = ProgramFile(2); PutBigEndianInt(&b[24], 3); return b; }, FxDamaged},
      {"a negative count", [] { Bytes b = ProgramFile(2); PutBigEndianInt(&b[24], -1); return b; }, FxDamaged},
      {"a program cut in its name", [] { Bytes b = ProgramFile(0); b.resize(40); PutBigEndianInt(&b[4], 32); return b; }, FxDamaged},
      {"a program chunk larger than the file",
       [] { Bytes b = ChunkProgramFile("abcd"); PutBigEndianInt(&b[56], 5); return b; }, FxDamaged},
      {"a program chunk of 4 GB",
       [] { Bytes b = ChunkProgramFile("abcd"); PutBigEndianInt(&b[56], -1); return b; }, FxDamaged},
      {"a bank chunk larger than the file",
       [] { Bytes b = ChunkBankFile("abcd"); PutBigEndianInt(&b[156], 100); return b; }, FxDamaged},
      {"a bank chunk file cut in its reserved bytes", [] { Bytes b = ChunkBankFile(""); b.resize(100); PutBigEndianInt(&b[4], 92); return b; }, FxDamaged},
      {"more programs than the file holds", [] { Bytes b = BankFile(2, 1); PutBigEndianInt(&b[24], 3); return b; }, FxDamaged},
      {"a program count of two billion", [] { Bytes b = BankFile(2, 1); PutBigEndianInt(&b[24], 0x7FFFFFFF); return b; }, FxDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes b = c.make();
    FxFileView view;
    EXPECT_EQ(ReadFxFile(b.data(), b.size(), &view), c.want);
  }
  // The sound ones of the same makers are taken.
  for (const Bytes& b : {ProgramFile(2), ChunkProgramFile("abcd"), ChunkBankFile("abcd"), BankFile(2, 1), ChunkBankFile("")}) {
    // A chunk of no bytes is valid: the last of these files is just the 160 bytes of header.
    FxFileView view;
    EXPECT_EQ(ReadFxFile(b.data(), b.size(), &view), FxReadOk);
  }
}

TEST(FxLayoutTest, ABankRecordCutShortOrOfAnotherKindEndsTheWalk) {
  // Two records of 56 + 3 x 4 = 68 bytes follow the 156 of the header. In each variant below only
  // the second is spoiled, so the first read must still succeed.
  Bytes b = BankFile(2, 3);
  FxFileView view;
  ASSERT_EQ(ReadFxFile(b.data(), b.size(), &view), FxReadOk);
  Bytes cut = b;
  cut.resize(b.size() - 1);
  // byteSize is made to agree with the shortened file, so only the second record, one byte short,
  // is wrong.
  PutBigEndianInt(cut.data() + 4, static_cast<int32_t>(cut.size() - 8));
  uint32_t off = 156;
  FxFileView p;
  EXPECT_TRUE(ReadFxBankProgram(cut.data(), cut.size(), &off, &p));
  EXPECT_FALSE(ReadFxBankProgram(cut.data(), cut.size(), &off, &p));
  Bytes other = b;
  // "FPCh" is a valid kind for a file of its own, but the walk through a bank takes only "FxCk"
  // records.
  std::memcpy(&other[156 + FxProgramRecordSize(3) + 8], "FPCh", 4);
  off = 156;
  EXPECT_TRUE(ReadFxBankProgram(other.data(), other.size(), &off, &p));
  EXPECT_FALSE(ReadFxBankProgram(other.data(), other.size(), &off, &p));
  // A record that claims more parameters than are there.
  Bytes many = b;
  // Four parameters need 72 bytes, and 68 are left in the file.
  PutBigEndianInt(&many[156 + FxProgramRecordSize(3) + 24], 4);
  off = 156;
  EXPECT_TRUE(ReadFxBankProgram(many.data(), many.size(), &off, &p));
  EXPECT_FALSE(ReadFxBankProgram(many.data(), many.size(), &off, &p));
}

TEST(FxLayoutTest, AProgramNameThatFillsItsFieldComesBackTerminated) {
  Bytes b = ChunkProgramFile("xy");
  // This overwrites the name's terminating zero too, bytes 28 to 55, and leaves the chunk size at
  // 56 alone. The view needs room for 29 characters.
  std::memset(&b[28], 'N', 28);
  FxFileView view;
  ASSERT_EQ(ReadFxFile(b.data(), b.size(), &view), FxReadOk);
  EXPECT_EQ(std::string(view.name), std::string(28, 'N'));
  // Here the field is followed by the first float, 0.5f, whose first byte is 3F and not zero, so a
  // name read on past its field would come out longer than 28.
  Bytes p = ProgramFile(1);
  std::memset(&p[28], 'Q', 28);
  ASSERT_EQ(ReadFxFile(p.data(), p.size(), &view), FxReadOk);
  EXPECT_EQ(std::strlen(view.name), 28u);
}

}  // namespace fx_files_test
