// Programs and banks as chunks, program files, and what damaged or foreign data does (nothing).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "tests/instrument/synth_fixture.h"
#include "tests/support/test_support.h"

namespace oriel_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the chunk into a vector of the test's own, so it can be altered and compared after the
// plug-in that made it has been replaced. A size of 0 or less, or a null pointer, gives an empty
// vector.
Bytes ChunkOf(SynthPlugin& p, bool program) {
  void* data = nullptr;
  const int32_t size = p.getChunk(&data, program);
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  return size > 0 && bytes ? Bytes(bytes, bytes + size) : Bytes();
}

uint32_t Le(const Bytes& b, size_t at) {
  // Reads a little-endian word; the caller ensures that four bytes are there. The bytes "2GYS"
  // give 0x53594732, the code SYG2. The top byte is cast first because shifting a value of 128 or
  // more by 24 does not fit an int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void PutLe(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Where the bank's 'PROG' block starts.
size_t ProgramBlockAt(const Bytes& bank) {
  // Each block starts with 12 bytes: type at 0, size at 4 and order at 8. The size counts the
  // header too, so adding it leads to the next block. The bank must be intact, since a stored size
  // of 0 would never advance, and must hold a program block, or the result lies at or near the
  // end.
  size_t at = 0;
  while (at + 12 <= bank.size() && Le(bank, at) != FourCharCode("PROG")) at += Le(bank, at + 4);
  return at;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Opening truncates an existing file, so one name can be reused for contents of different lengths.
// The stream is flushed and closed on return, before the plug-in opens the path.
void WriteFile(const std::string& path, const Bytes& b) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// A sound that differs from the defaults in every kind of module.
void ShapeSound(SynthPlugin& p) {
  p.SetVstParamValue(0, 2);       // osc 1 sawtooth
  p.SetVstParamValue(3, 5);       // osc 2 second wave
  p.SetVstParamValue(11, 2500);   // cutoff
  p.SetVstParamValue(12, 40);     // resonance
  p.SetVstParamValue(17, 300);    // amp decay
  p.SetVstParamValue(19, 600);    // amp sustain
  p.SetVstParamValue(31, 500);    // LFO 1 frequency
  p.SetVstParamValue(44, -20);    // main volume
  p.SetVstParamValue(49, 120);    // detune
  p.SetVstParamValue(57, 40);     // drive
  p.SetVstParamValue(55, 350);    // chorus time
  p.SetVstParamValue(72, 16);     // matrix slot 1: LFO 1 ...
  p.SetVstParamValue(76, 6);      // ... to the cutoff
  p.SetVstParamValue(40, 3000);   // by 0.3
  // An array and not a literal, because the name is passed through a pointer to non-const
  // characters.
  char name[] = "Round Trip";
  p.setProgramName(name);
}

// The tests mostly save from one plug-in, call Start() for a fresh one and load there, so a
// setting that matches afterwards came through the chunk. Messages the plug-in shows are collected
// in prompt.
class SynthChunksTest : public SynthFixture {};

TEST_F(SynthChunksTest, TheProgramChunkHoldsTheBlocksInRegistrationOrder) {
  ASSERT_TRUE(Make());
  char name[] = "Zq";
  plugin->setProgramName(name);
  const Bytes b = ChunkOf(*plugin, true);
  const char* expected[] = {"SYG2", "MT01", "MT01", "VCH0", "ML02", "ML02", "ML02", "ML02", "ML01",
                            "ML01", "ML01", "ME03", "ME03", "MRG0", "GOD2", "GOD2", "VD01", "VFS0"};
  // The order tells blocks of one type apart: the two MT01 blocks are 0 and 1, and the four ML02
  // blocks run from 3 to 6.
  const int orders[] = {0, 0, 1, 0, 3, 4, 5, 6, 0, 1, 2, 0, 1, 0, 0, 1, 0, 0};
  size_t at = 0;
  for (int i = 0; i < 18; ++i) {
    ASSERT_LE(at + 12, b.size());
    const uint32_t tag = Le(b, at);
    // Taking the highest byte first turns the word back into readable text, 'S' first for SYG2.
    char code[5] = {char(tag >> 24), char(tag >> 16), char(tag >> 8), char(tag), 0};
    EXPECT_STREQ(code, expected[i]) << i;
    EXPECT_EQ(Le(b, at + 8), static_cast<uint32_t>(orders[i])) << i;
    at += Le(b, at + 4);
  }
  // The sizes add up to the whole length, so nothing follows the last block.
  EXPECT_EQ(at, b.size());
  // The file shows the type codes reversed.
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "2GYS");
  // Parameter 0 has its word too: the program name (parameter 1) follows it, its length first.
  ASSERT_GE(b.size(), 24u);
  EXPECT_EQ(Le(b, 12), 0u);
  // The text is stored in whole words: "Zq" has 2 characters but takes at least 4 bytes, and its
  // characters start at offset 20, right after the length.
  EXPECT_EQ(Le(b, 16) % 4, 0u);
  EXPECT_GE(Le(b, 16), 4u);
  EXPECT_EQ(std::string(b.begin() + 20, b.begin() + 22), "Zq");
}

TEST_F(SynthChunksTest, ABankRoundTripGivesBackEverySetting) {
  ASSERT_TRUE(Start());
  ShapeSound(*plugin);
  plugin->SetVstParamValue(66, 4500);                                      // global tune
  plugin->SetVstParamValue(62, 1);                                         // controller learning on
  plugin->SetVstParamValue(91, 7);                                         // bend range
  plugin->channelSettings.SetParamValue(0, ChannelModule::kMidiChannel, 3);  // forced back to any
  const Bytes bank = ChunkOf(*plugin, false);
  ASSERT_FALSE(bank.empty());
  std::vector<int32_t> values;
  for (int row = 0; row < SynthPlugin::kRows; ++row) values.push_back(plugin->GetVstParamValue(row));

  // Moving it out keeps the first plug-in alive beside the second, as when a host runs two
  // instances.
  std::unique_ptr<SynthPlugin> first = std::move(plugin);
  ASSERT_TRUE(Start());
  Bytes copy = bank;
  // A bank that loads returns the number of bytes it was given, while a refused chunk returns 0.
  EXPECT_EQ(plugin->setChunk(copy.data(), static_cast<int32_t>(copy.size()), false), static_cast<int32_t>(copy.size()));
  for (int row = 0; row < SynthPlugin::kRows; ++row) EXPECT_EQ(plugin->GetVstParamValue(row), values[row]) << row;
  EXPECT_EQ(plugin->channelSettings.GetParamValue(0, ChannelModule::kMidiChannel), ChannelModule::kAnyChannel);
  char name[32];
  plugin->getProgramName(name);
  EXPECT_STREQ(name, "Round Trip");
  EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(SynthChunksTest, AProgramRoundTripGivesBackTheSound) {
  ASSERT_TRUE(Start());
  ShapeSound(*plugin);
  const Bytes program = ChunkOf(*plugin, true);
  std::vector<int32_t> values;
  for (int row = 0; row < 58; ++row) values.push_back(plugin->GetVstParamValue(row));
  ASSERT_TRUE(Start());
  Bytes copy = program;
  EXPECT_GT(plugin->setChunk(copy.data(), static_cast<int32_t>(copy.size()), true), 0);
  for (int row = 0; row < 58; ++row) EXPECT_EQ(plugin->GetVstParamValue(row), values[row]) << row;
  // The rows above stop at 57; comparing the bytes covers whatever else the program chunk holds,
  // and shows that saving again after a load gives the same data.
  EXPECT_EQ(ChunkOf(*plugin, true), program);
}

TEST_F(SynthChunksTest, AChunkWithoutABlockLeavesThoseModulesAtTheirDefaults) {
  ASSERT_TRUE(Start());
  plugin->SetVstParamValue(0, 2);
  plugin->SetVstParamValue(1, 3);
  Bytes b = ChunkOf(*plugin, true);
  // Keep only the 'MT01' block of order 1: oscillator 2 is set, oscillator 1 keeps its default.
  size_t at = 0;
  Bytes only;
  while (at < b.size()) {
    const uint32_t size = Le(b, at + 4);
    // Both oscillators write the type MT01, so the order has to be checked as well. The copy takes
    // the header along, which makes the single block a valid chunk by itself.
    if (Le(b, at) == FourCharCode("MT01") && Le(b, at + 8) == 1) only.assign(b.begin() + at, b.begin() + at + size);
    at += size;
  }
  ASSERT_FALSE(only.empty());
  ASSERT_TRUE(Start());
  EXPECT_GT(plugin->setChunk(only.data(), static_cast<int32_t>(only.size()), true), 0);
  // Row 0 was saved as 2, but its block was left out, so it reads the default 0. Row 1 was in the
  // block that was kept and reads 3.
  EXPECT_EQ(plugin->GetVstParamValue(0), 0);
  EXPECT_EQ(plugin->GetVstParamValue(1), 3);
}

TEST_F(SynthChunksTest, AnExportedProgramFileSoundsTheSameWhenImported) {
  corvina_test::TempFolder folder;
  const std::string path = folder.File("round trip.fxp");
  ASSERT_TRUE(Start());
  ShapeSound(*plugin);
  plugin->SetVstParamText(82, path.c_str());  // the editor's save
  const Bytes file = ReadFile(path);
  // The header takes 60 bytes, so a longer file has at least some chunk data in it.
  ASSERT_GT(file.size(), 60u);
  NoteOn(57);
  NoteOn(64);
  Stereo a = Render(16384);

  ASSERT_TRUE(Start());
  plugin->SetVstParamText(81, path.c_str());  // the editor's load
  EXPECT_TRUE(prompt.messages.empty());
  NoteOn(57);
  NoteOn(64);
  Stereo b = Render(16384);
  ASSERT_EQ(a.left.size(), b.left.size());
  double difference = 0.0;
  for (size_t i = 0; i < a.left.size(); ++i)
    difference = std::max(difference, double(std::fabs(a.left[i] - b.left[i])));
  // Two silent renders would agree as well, so the first one must be audible for the comparison to
  // mean anything.
  EXPECT_GT(a.Rms(4096), 0.005);
  EXPECT_LT(difference, 1e-6);
  // A default sound is audibly different, so the comparison can fail.
  ASSERT_TRUE(Start());
  NoteOn(57);
  NoteOn(64);
  Stereo c = Render(16384);
  double other = 0.0;
  for (size_t i = 0; i < a.left.size(); ++i) other = std::max(other, double(std::fabs(a.left[i] - c.left[i])));
  EXPECT_GT(other, 0.01);
}

TEST_F(SynthChunksTest, TheProgramFileHeaderIsThePublishedOne) {
  corvina_test::TempFolder folder;
  const std::string path = folder.File("header.fxp");
  ASSERT_TRUE(Start());
  char name[] = "Header Name";
  plugin->setProgramName(name);
  plugin->WriteFxpFile(path.c_str());
  const Bytes f = ReadFile(path);
  ASSERT_GT(f.size(), 60u);
  const Bytes chunk = ChunkOf(*plugin, true);
  // The file header is big-endian, while the words of the chunk behind it are little-endian and
  // are read with Le.
  auto be = [&](size_t at) { return uint32_t(f[at]) << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3]; };
  EXPECT_EQ(std::string(f.begin(), f.begin() + 4), "CcnK");
  // This size leaves out the first two words, the magic and the size itself, hence 8 less than the
  // file.
  EXPECT_EQ(be(4), f.size() - 8);
  EXPECT_EQ(std::string(f.begin() + 8, f.begin() + 12), "FPCh");
  EXPECT_EQ(be(12), 1u);
  EXPECT_EQ(std::string(f.begin() + 16, f.begin() + 20), "FNKQ");
  EXPECT_EQ(be(20), 1u);
  EXPECT_EQ(be(24), 1u);  // one program
  EXPECT_STREQ(reinterpret_cast<const char*>(&f[28]), "Header Name");
  EXPECT_EQ(be(56), chunk.size());
  // The chunk is embedded unchanged from offset 60 and reaches to the end of the file.
  EXPECT_EQ(Bytes(f.begin() + 60, f.end()), chunk);
}

#ifndef _WIN32
TEST_F(SynthChunksTest, AProgramFileThatFailsWhileBeingWrittenIsReported) {
  ASSERT_TRUE(Start());
  // A device that takes the file but has no room for its bytes, like a full disk.
  EXPECT_FALSE(plugin->WriteFxpFile("/dev/full"));
  ASSERT_EQ(prompt.messages.size(), 1u);
  EXPECT_EQ(prompt.messages[0], "Save Error: The program file could not be written completely.");
  // The editor's save reports it the same way.
  plugin->SetVstParamText(82, "/dev/full");
  EXPECT_EQ(prompt.messages.size(), 2u);
  // A file that cannot be created at all is passed over quietly; one written whole says nothing.
  corvina_test::TempFolder folder;
  EXPECT_FALSE(plugin->WriteFxpFile(folder.File("no such folder/a.fxp").c_str()));
  EXPECT_TRUE(plugin->WriteFxpFile(folder.File("a.fxp").c_str()));
  EXPECT_EQ(prompt.messages.size(), 2u);
}
#endif

TEST_F(SynthChunksTest, TheOlderProgramFileFormIsReadToo) {
  corvina_test::TempFolder folder;
  ASSERT_TRUE(Start());
  ShapeSound(*plugin);
  plugin->WriteFxpFile(folder.File("new.fxp").c_str());
  Bytes f = ReadFile(folder.File("new.fxp"));
  // byteSize 0 and the number-of-programs bytes 00 00 08 00; the identifier reversed.
  for (int i = 4; i < 8; ++i) f[i] = 0;
  f[24] = 0, f[25] = 0, f[26] = 8, f[27] = 0;
  // Swapping the outer and then the inner pair turns FNKQ into QKNF.
  std::swap(f[16], f[19]);
  std::swap(f[17], f[18]);
  WriteFile(folder.File("old.fxp"), f);
  ASSERT_TRUE(Start());
  EXPECT_TRUE(plugin->LoadFxpFile(folder.File("old.fxp").c_str()));
  EXPECT_EQ(plugin->GetVstParamValue(11), 2500);
}

// The text names the case in a failure, and the function damages a copy of a good file. A plain
// function pointer is enough because the lambdas capture nothing.
struct DamagedFile {
  const char* what;
  void (*damage)(Bytes&);
};

TEST_F(SynthChunksTest, DamagedOrForeignProgramFilesLeaveTheSoundAsItWas) {
  corvina_test::TempFolder folder;
  ASSERT_TRUE(Start());
  ShapeSound(*plugin);
  plugin->WriteFxpFile(folder.File("good.fxp").c_str());
  const Bytes good = ReadFile(folder.File("good.fxp"));
  auto setBe = [](Bytes& f, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  };
  // The chunk starts at 60, so its first block has its size at 64 and the length of the program
  // name at 76. Setting byte 66 to 0x7F makes that size at least 0x7F0000, and the bytes F0 0F
  // make a text length of 4080. Two cases claim a chunk of 65536 bytes: one leaves the file as it
  // is, the other grows it to match, so there a short file is not the reason for the refusal.
  const DamagedFile cases[] = {
      {"truncated chunk", [](Bytes& f) { f.resize(f.size() - 10); }},
      {"truncated header", [](Bytes& f) { f.resize(40); }},
      {"empty", [](Bytes& f) { f.clear(); }},
      {"another plug-in", [](Bytes& f) { std::memcpy(&f[16], "ABCD", 4); }},
      {"wrong magic", [](Bytes& f) { std::memcpy(&f[0], "CcnX", 4); }},
      {"a bank file", [](Bytes& f) { std::memcpy(&f[8], "FBCh", 4); }},
      {"chunk size 0", [](Bytes& f) { std::memset(&f[56], 0, 4); }},
      {"chunk size beyond the file", [](Bytes& f) { f[56] = 0x00, f[57] = 0x01, f[58] = 0x00, f[59] = 0x00; }},
      {"chunk size 65536", [](Bytes& f) { f.resize(60 + 65536); f[56] = 0, f[57] = 1, f[58] = 0, f[59] = 0; }},
      {"negative chunk size", [](Bytes& f) { std::memset(&f[56], 0xFF, 4); }},
      {"block size 0", [](Bytes& f) { std::memset(&f[64], 0, 4); }},
      {"block size beyond the chunk", [](Bytes& f) { f[66] = 0x7F; }},
      {"unknown block", [](Bytes& f) { std::memcpy(&f[60], "XXXX", 4); }},
      {"text length beyond the block", [](Bytes& f) { f[60 + 16] = 0xF0; f[60 + 17] = 0x0F; }},
  };
  (void)setBe;
  ASSERT_TRUE(Start());
  // The good file holds 2500 in this row, so even a partly applied load would show.
  plugin->SetVstParamValue(11, 777);
  const Bytes before = ChunkOf(*plugin, true);
  for (const DamagedFile& c : cases) {
    // Each case starts from the good bytes again, so damage does not add up.
    Bytes f = good;
    c.damage(f);
    WriteFile(folder.File("bad.fxp"), f);
    prompt.messages.clear();
    plugin->SetVstParamText(81, folder.File("bad.fxp").c_str());
    EXPECT_EQ(ChunkOf(*plugin, true), before) << c.what;
    EXPECT_EQ(plugin->GetVstParamValue(11), 777) << c.what;
    ASSERT_FALSE(prompt.messages.empty()) << c.what;
    // Only the last message is compared, so others may come before it.
    EXPECT_EQ(prompt.messages.back(), "Load Error: This fxp file seems to be not valid for this instrument!") << c.what;
  }
}

struct DamagedChunk {
  const char* what;
  void (*damage)(Bytes&);
  // With null the program loop leaves the text unchecked but still requires some message. The bank
  // loop requires a message and does not look at this field.
  const char* message;  // the last message shown, or null for none
};

TEST_F(SynthChunksTest, DamagedChunksChangeNothing) {
  ASSERT_TRUE(Start());
  ShapeSound(*plugin);
  const Bytes program = ChunkOf(*plugin, true);
  const Bytes bank = ChunkOf(*plugin, false);
  ASSERT_TRUE(Start());
  plugin->SetVstParamValue(11, 777);
  const Bytes before = ChunkOf(*plugin, true);
  // All these cases aim at the first block, except the last, which cuts the second. A size of 4 is
  // below the 12-byte header, and adding 1 breaks the whole-word rule. 0x7FFFFFF0 is close to the
  // int32 limit, where adding an offset could overflow, and 0xFFFFFFF0 reads as -16 when signed.
  // The cut keeps the first block whole and 6 bytes of the next header.
  const DamagedChunk programCases[] = {
      {"unknown block", [](Bytes& b) { std::memcpy(&b[0], "XXXX", 4); }, "Instrument Load Error: format mismatch XXXX Order 0"},
      {"foreign order", [](Bytes& b) { b[8] = 9; }, "Instrument Load Error: format mismatch SYG2 Order 9"},
      {"block size 4", [](Bytes& b) { PutLe(b, 4, 4); }, nullptr},
      {"block size not a word multiple", [](Bytes& b) { PutLe(b, 4, Le(b, 4) + 1); }, nullptr},
      {"block size past the end", [](Bytes& b) { PutLe(b, 4, 0x7FFFFFF0); }, nullptr},
      {"text length past the end", [](Bytes& b) { PutLe(b, 16, 0x7FFFFFF0); }, nullptr},
      {"negative text length", [](Bytes& b) { PutLe(b, 16, 0xFFFFFFF0u); }, nullptr},
      {"cut in a header", [](Bytes& b) { b.resize(Le(b, 4) + 6); }, nullptr},
  };
  for (const DamagedChunk& c : programCases) {
    Bytes b = program;
    c.damage(b);
    prompt.messages.clear();
    EXPECT_EQ(plugin->setChunk(b.data(), static_cast<int32_t>(b.size()), true), 0) << c.what;
    // In the case cut in a header the first block, with its different program name, is intact.
    // Equality therefore shows that a good block is not left applied when a later one is damaged.
    EXPECT_EQ(ChunkOf(*plugin, true), before) << c.what;
    ASSERT_FALSE(prompt.messages.empty()) << c.what;
    if (c.message) {
      EXPECT_EQ(prompt.messages.back(), c.message) << c.what;
    }
  }
  const DamagedChunk bankCases[] = {
      {"unknown bank block", [](Bytes& b) { std::memcpy(&b[0], "ZZZZ", 4); },
       nullptr},
      {"damaged program inside", [](Bytes& b) { PutLe(b, ProgramBlockAt(b) + 12 + 4, 0x7FFFFFF0); }, nullptr},
      {"bank block size 0", [](Bytes& b) { PutLe(b, 4, 0); }, nullptr},
  };
  for (const DamagedChunk& c : bankCases) {
    Bytes b = bank;
    c.damage(b);
    prompt.messages.clear();
    EXPECT_EQ(plugin->setChunk(b.data(), static_cast<int32_t>(b.size()), false), 0) << c.what;
    EXPECT_EQ(ChunkOf(*plugin, true), before) << c.what;
    EXPECT_FALSE(prompt.messages.empty()) << c.what;
  }
  // Repeated outside the table because the expected text contains the block's size, which is only
  // known from the bank at run time.
  Bytes unknown = bank;
  std::memcpy(&unknown[0], "ZZZZ", 4);
  plugin->setChunk(unknown.data(), static_cast<int32_t>(unknown.size()), false);
  EXPECT_EQ(prompt.messages.back(), "Bank Load Error: format mismatch ZZZZ Order 0 Size " + std::to_string(Le(bank, 4)));
}

TEST_F(SynthChunksTest, PresetPathsNeverTravelInChunks) {
  corvina_test::TempFolder folder;
  const std::string target = folder.File("written by a song.fxp");
  ASSERT_TRUE(Start());
  // A program whose save path holds a file name, as a foreign song could carry it.
  plugin->patch.GetParamRecords(0)[PatchModule::kPresetSavePath].SetParamTextValue(target.c_str());
  plugin->patch.GetParamRecords(0)[PatchModule::kPresetLoadPath].SetParamTextValue(target.c_str());
  Bytes crafted;
  {
    // Written block by block with the paths in, as another writer might.
    ParamSet* set = plugin->GroupParamSet(2);
    // The buffer is the caller's, so its size is asked for before the block is written into it.
    crafted.resize(static_cast<size_t>(set->GetParamSetChunkSize(0)));
    set->WriteParamSetChunk(crafted.data(), static_cast<int32_t>(crafted.size()), 0);
  }
  ASSERT_TRUE(Start());
  // The load succeeds: the paths are dropped without refusing the rest of the program.
  EXPECT_GT(plugin->setChunk(crafted.data(), static_cast<int32_t>(crafted.size()), true), 0);
  Bytes bank = ChunkOf(*plugin, false);
  EXPECT_GT(plugin->setChunk(bank.data(), static_cast<int32_t>(bank.size()), false), 0);
  // Setting the save path as text in the editor's row 82 writes a file at once. Loading the same
  // path from a program or a bank must not do so.
  EXPECT_FALSE(std::ifstream(target).good());
  char text[400];
  plugin->patch.GetParamText(0, PatchModule::kPresetSavePath, text, sizeof text);
  EXPECT_STREQ(text, "");
  const Bytes chunk = ChunkOf(*plugin, true);
  // A search that returns the end found the path nowhere in the chunk's bytes.
  EXPECT_EQ(std::search(chunk.begin(), chunk.end(), target.begin(), target.end()), chunk.end());
  // Host automation and learnt controllers cannot write those rows either.
  plugin->setParameter(82, 1.0f);
  plugin->setParameter(81, 1.0f);
  EXPECT_FALSE(std::ifstream(target).good());
}

TEST_F(SynthChunksTest, ABankSetsAllButTheOutputs) {
  ASSERT_TRUE(Start());
  const Bytes bank = ChunkOf(*plugin, false);
  ASSERT_TRUE(Start());
  // Changed after the bank was taken from another instance, so a bank that did set the outputs
  // would bring back that instance's number.
  plugin->globalSettings.SetParamValue(0, GlobalSettingsModule::kStereoOuts, 0);
  Bytes copy = bank;
  plugin->setChunk(copy.data(), static_cast<int32_t>(copy.size()), false);
  EXPECT_EQ(plugin->globalSettings.GetParamValue(0, GlobalSettingsModule::kStereoOuts), 0);
  // Shows that the bank was really accepted, so the unchanged outputs are not the result of a
  // refused load.
  EXPECT_TRUE(plugin->BankLoaded());
}

}  // namespace
}  // namespace oriel_test
