// The host's preset files: the ".qxs"/".qx5" layout read with every count checked against the
// bytes there are, a damaged file refused without touching the track, the plug-in found by its
// library's file name, a track's programs exported one file each and loaded back, a one-program
// preset spread over a plug-in of more, the preset list of a folder, the lookup of a track's
// plug-in by its name, safe file names and the DirectX preset layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "base/file_io.h"
#include "base/heaps.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "plugins/preset_files.h"
#include "tests/plugins/host_fixture.h"

namespace preset_files_test {

using corvina_test::ReadWholeFile;
using corvina_test::WriteWholeFile;

// The lowest byte goes first, so 2 becomes 02 00 00 00. The value is shifted as unsigned, which
// keeps negative counts well defined: -1 is written as four FF bytes.
void PutInt(std::string& s, int32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}

// The bytes of a preset file as the layout gives them.
std::string PresetBytes(const std::string& library, int32_t programs, int32_t current, int32_t params,
                        const std::vector<float>& floats, const std::string& chunk, const std::vector<std::string>& names,
                        int64_t chunkField = -1) {
  // The fixed header is 252 bytes of library path and four 4-byte counts, 268 bytes in all. The
  // tests that cut a file short reckon their offsets from that size.
  std::string s(252, '\0');
  // A shorter path is followed by the zeros already in the field. One of 252 bytes or more fills
  // it with no terminator, which the cut-path check below relies on.
  std::memcpy(&s[0], library.data(), library.size() < 252 ? library.size() : 252);
  PutInt(s, programs);
  PutInt(s, current);
  PutInt(s, params);
  // A chunkField of zero or more replaces the real chunk length, so the header can disagree with
  // the bytes that follow. It is 64 bits wide so that -1 can mean "use the real length" while a
  // pattern such as 0xFFFFFFF0, stored as -16, can still be passed.
  PutInt(s, chunkField >= 0 ? static_cast<int32_t>(static_cast<uint32_t>(chunkField)) : static_cast<int32_t>(chunk.size()));
  // The floats run program by program, so parameter p of program n stands at index n * params + p.
  // Nothing here checks their number against the header, and some cases use that on purpose.
  for (float f : floats) s.append(reinterpret_cast<const char*>(&f), sizeof f);
  s += chunk;
  for (const std::string& n : names) {
    // Each name takes exactly 40 bytes, padded with zeros. A name of 40 characters or more leaves
    // no terminator in its field.
    std::string field(40, '\0');
    std::memcpy(&field[0], n.data(), n.size() < 40 ? n.size() : 40);
    s += field;
  }
  return s;
}

bool Parse(const std::string& bytes, PresetFileContents* c, bool withValues = true) {
  return ParsePluginPreset(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), withValues, c);
}

// The index counts floats, not bytes. Copying the bytes out avoids reading a float through a byte
// pointer, whatever the block's alignment.
float FloatAt(const void* block, size_t index) {
  float v;
  std::memcpy(&v, static_cast<const uint8_t*>(block) + index * sizeof(float), sizeof v);
  return v;
}

// Both separators are accepted because library paths in presets are spelled with backslashes
// whatever the host's own separator is. A path without one comes back whole.
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

TEST(PresetLayoutTest, AWholeFileComesApartFieldByField) {
  const std::string name40(40, 'N');  // a name that fills its field without a NUL
  const std::string bytes =
      PresetBytes("C:\\Plugins\\synth.dll", 2, 1, 3, {0.1f, 0.2f, 0.3f, -1.0f, 0.5f, 0.6f}, "CHNK!", {"Pad", name40});
  PresetFileContents c;
  ASSERT_TRUE(Parse(bytes, &c));
  EXPECT_STREQ(c.libraryPath, "C:\\Plugins\\synth.dll");
  EXPECT_EQ(c.numPrograms, 2);
  EXPECT_EQ(c.currentProgram, 1);
  EXPECT_EQ(c.numParams, 3);
  EXPECT_EQ(c.chunkSize, 5);
  ASSERT_NE(c.values, nullptr);
  // Values and chunk share one block: 2 programs * 3 parameters * 4 bytes is 24, and the 5 chunk
  // bytes make 29.
  ASSERT_EQ(c.valuesSize, 6u * 4 + 5);
  // Index 4 is program 1, parameter 1 (1 * 3 + 1), so this also fixes the program-by-program
  // order.
  EXPECT_EQ(FloatAt(c.values, 4), 0.5f);
  EXPECT_EQ(std::memcmp(c.values + 24, "CHNK!", 5), 0);
  ASSERT_TRUE(c.hasNames);
  ASSERT_NE(c.names, nullptr);
  EXPECT_STREQ(c.names, "Pad");
  EXPECT_EQ(std::strlen(c.names + 40), 39u) << "a full name field is terminated inside it";
  // Freeing also sets both pointers to null, which lets the same struct be used for the next
  // parse.
  FreePresetFileContents(&c);
  EXPECT_EQ(c.values, nullptr);
  EXPECT_EQ(c.names, nullptr);

  // Without the values only the counts are read; nothing is allocated.
  ASSERT_TRUE(Parse(bytes, &c, false));
  EXPECT_EQ(c.values, nullptr);
  EXPECT_EQ(c.names, nullptr);
  EXPECT_EQ(c.numParams, 3);

  // A library path that fills its field is cut inside it.
  std::string longPath = PresetBytes(std::string(300, 'p'), 1, 0, 0, {}, "", {"x"});
  ASSERT_TRUE(Parse(longPath, &c));
  // Of the 300 characters written, 252 fit the field, and the last of those gives way to the
  // terminator.
  EXPECT_EQ(std::strlen(c.libraryPath), 251u);
  FreePresetFileContents(&c);
}

// One accepted file and what must be read from it. The names flag is checked twice, against
// hasNames and against the names pointer, because the two have to agree.
struct QuirkCase {
  const char* what;
  std::string bytes;
  int32_t programs;
  int32_t current;
  bool names;
};

TEST(PresetLayoutTest, OddButSoundFilesReadAsTheirWritersMeant) {
  // In the third case two programs need 80 bytes of names and only 40 are there, so the names are
  // dropped but the file is still accepted. In the last the file ends right after its header, and
  // current program 2 is kept because it is below the count of 3.
  const std::vector<QuirkCase> cases = {
      {"no programs: one program without names", PresetBytes("a.dll", 0, 0, 2, {0.1f, 0.2f}, "", {}), 1, 0, false},
      {"a negative current program is 0", PresetBytes("a.dll", 2, -3, 1, {0.1f, 0.2f}, "", {"a", "b"}), 2, 0, true},
      {"names cut short: read as none", PresetBytes("a.dll", 2, 1, 1, {0.1f, 0.2f}, "", {"a"}), 2, 1, false},
      {"written without names", PresetBytes("a.dll", 3, 2, 0, {}, "", {}), 3, 2, false},
  };
  for (const QuirkCase& q : cases) {
    SCOPED_TRACE(q.what);
    PresetFileContents c;
    ASSERT_TRUE(Parse(q.bytes, &c));
    EXPECT_EQ(c.numPrograms, q.programs);
    EXPECT_EQ(c.currentProgram, q.current);
    EXPECT_EQ(c.hasNames, q.names);
    EXPECT_EQ(c.names != nullptr, q.names);
    FreePresetFileContents(&c);
  }
}

TEST(PresetLayoutTest, CountsAndSizesThatDoNotFitTheFileAreRefused) {
  // This file is 268 header bytes, 16 of floats, 2 of chunk and 80 of names. The cuts below stop
  // one byte short of a boundary: 267 misses the end of the header and 283 the end of the floats.
  const std::string good = PresetBytes("a.dll", 2, 0, 2, {0.1f, 0.2f, 0.3f, 0.4f}, "CH", {"a", "b"});
  // The overflow case needs 2^30 * 2^30 * 4 = 2^62 bytes, which is 0 in 32 bits, so a size check
  // in 32-bit arithmetic would let it through. Likewise 0x7FFFFFFF programs of one float come to
  // -4 as a signed 32-bit size.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"header cut short", good.substr(0, 267)},
      {"values cut short", good.substr(0, 268 + 15)},
      {"chunk cut short", PresetBytes("a.dll", 1, 0, 1, {0.1f}, "", {}, 100)},
      {"negative programs", PresetBytes("a.dll", -1, 0, 2, {0.1f, 0.2f}, "", {})},
      {"negative parameters", PresetBytes("a.dll", 1, 0, -2, {0.1f, 0.2f}, "", {})},
      {"negative chunk", PresetBytes("a.dll", 1, 0, 1, {0.1f}, "", {}, 0xFFFFFFF0u)},
      {"counts whose product overflows", PresetBytes("a.dll", 0x40000000, 0, 0x40000000, {0.1f}, "", {})},
      {"programs beyond the file", PresetBytes("a.dll", 0x7FFFFFFF, 0, 1, {0.1f}, "", {})},
  };
  for (const auto& [what, bytes] : cases) {
    SCOPED_TRACE(what);
    PresetFileContents c;
    EXPECT_FALSE(Parse(bytes, &c));
    // A refused file must leave nothing allocated, since this loop does not free the contents
    // after a failure.
    EXPECT_EQ(c.values, nullptr);
    EXPECT_EQ(c.names, nullptr);
  }
}

TEST(PresetLayoutTest, FileSafeNames) {
  // Each forbidden character becomes one space, so the colon and the blank after it in "Pad: A/B"
  // give two. Dots stay, but without separators the name can no longer lead to another folder. A
  // leading blank becomes an underscore, and "Sustain On/Off" in either spelling is shortened
  // instead of getting a space for its slash.
  const std::vector<std::pair<std::string, std::string>> plain = {
      {"Sustain On/Off", "Sustain"},
      {"sustain on/off", "Sustain"},
      {"Pad: A/B", "Pad  A B"},
      {"..\\..\\evil", ".. .. evil"},
      {" lead", "_lead"},
      {"a*b?c\"d|e<f>g", "a b c d e f g"},
  };
  for (const auto& [in, out] : plain) {
    char name[64];
    std::snprintf(name, sizeof name, "%s", in.c_str());
    MakeFileSafeName(name, 0);
    EXPECT_EQ(std::string(name), out) << in;
  }
  // Only the first colon belongs to the drive. The one in "odd:name" is still replaced, and the
  // blank that begins the last part still becomes an underscore.
  char path[64] = "C:\\Presets\\ odd:name";
  MakeFileSafeName(path, 1);
  EXPECT_STREQ(path, "C:\\Presets\\_odd name") << "with the path flag the drive and the separators stay";
}

TEST(PresetLayoutTest, DirectXPresets) {
  corvina_test::TempFolder folder;
  const std::string path = folder.File("synth.qxx");
  const std::string state = "STATE-BYTES";
  ASSERT_TRUE(WriteDxPresetFile(path.c_str(), "Dx Synth", state.data(), static_cast<uint32_t>(state.size())));
  const std::string bytes = ReadWholeFile(path);
  // The layout is a 128-byte name field, a 4-byte size and the state bytes: 143 bytes for this
  // 11-byte state.
  ASSERT_EQ(bytes.size(), 128u + 4 + state.size());
  DxPresetContents c;
  ASSERT_TRUE(ReadDxPresetFile(path.c_str(), &c));
  EXPECT_STREQ(c.effectName, "Dx Synth");
  ASSERT_EQ(c.stateSize, state.size());
  EXPECT_EQ(std::memcmp(c.state, state.data(), state.size()), 0);
  FreeDxPresetContents(&c);

  std::string hostile = bytes;
  std::memset(&hostile[0], 'x', 128);  // no terminator in the name
  // The size is stored lowest byte first at offset 128, so these four bytes read as 65535 while
  // only 11 state bytes follow.
  hostile[128] = static_cast<char>(0xFF);
  hostile[129] = static_cast<char>(0xFF);
  hostile[130] = 0;
  hostile[131] = 0;  // a size beyond the file
  EXPECT_FALSE(ParseDxPreset(reinterpret_cast<const uint8_t*>(hostile.data()), hostile.size(), &c));
  EXPECT_EQ(c.state, nullptr);
  // The size is now 1, less than the bytes present. That is accepted, which shows that bytes after
  // the state do not make a file invalid.
  hostile[128] = 1;
  hostile[129] = 0;
  ASSERT_TRUE(ParseDxPreset(reinterpret_cast<const uint8_t*>(hostile.data()), hostile.size(), &c));
  // With no terminator in the field, the last of its 128 bytes is given up for one.
  EXPECT_EQ(std::strlen(c.effectName), 127u);
  FreeDxPresetContents(&c);
  // Setting the top bit makes the size 0x80000001, which is negative as a signed number and far
  // beyond the file as an unsigned one. It must be refused either way.
  hostile[131] = static_cast<char>(0x80);  // negative
  EXPECT_FALSE(ParseDxPreset(reinterpret_cast<const uint8_t*>(hostile.data()), hostile.size(), &c));
}

// ---- With the plug-in table -----------------------------------------------------------------------

class PresetFilesTest : public host_test::HostFixture {
 protected:
  // The base fixture is set up first, then the test synth is made the only plug-in, at index 0,
  // with a known id that the automation tests compare with. Six tracks give the tests indexes 0 to
  // 5.
  void SetUp() override {
    HostFixture::SetUp();
    library_ = host_test::TestPluginPath("synth4");
    UseTable({library_}, PluginKindVstInstrument);
    PluginTable[0].UniqueId = 0x51585334;
    ASSERT_TRUE(GrowTrackTable(6, false));
    ASSERT_TRUE(ResizeBarGrid(4, false));
  }
  // The folder hook, the preset list and the song-loading flag are shared by the whole process, so
  // they are reset here or one test would change the next. This is done before the base fixture is
  // torn down.
  void TearDown() override {
    SetPresetsFolderHook(nullptr);
    FreePresetFileList();
    SongLoadRunning = 0;
    HostFixture::TearDown();
  }
  // Track t as an instrument track on the test synth, its instance live.
  PluginInstance* PlugInTrack(int16_t t) {
    // An instance index of -1 marks the track as having no instance yet, and the reconcile step
    // then supplies one from the track's record. The result is null if no instance is found, so
    // callers assert on it before using it.
    TrackRecord& r = Track(t);
    r.Kind = 2;
    r.Enabled = 1;
    r.PluginIndex = 0;
    r.InstanceIndex = -1;
    ReconcilePluginInstances();
    PluginInstance* in = nullptr;
    FindTrackPluginInstance(t, nullptr, &in, nullptr);
    return in;
  }
  std::string Write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_.File(name);
    EXPECT_TRUE(WriteWholeFile(path, bytes));
    return path;
  }
  // Everything of a track a preset load may change.
  std::string TrackImage(int16_t t) {
    // The raw bytes of the record are taken along with the contents of both blocks, so a change to
    // a single field or state byte shows up in a comparison. The block lengths come from the
    // record, and a missing block adds nothing.
    const TrackRecord& r = Track(t);
    std::string s(reinterpret_cast<const char*>(&r), sizeof r);
    const TrackBlocks& b = BlocksOfTrack(t);
    if (b.PluginState) s.append(static_cast<const char*>(b.PluginState), static_cast<size_t>(static_cast<int32_t>(r.PluginStateLength)));
    if (b.PluginExtra) s.append(static_cast<const char*>(b.PluginExtra), static_cast<size_t>(static_cast<int32_t>(r.PluginExtraLength)));
    return s;
  }
  std::string library_;
};

std::string Upper(std::string s) {
  // The cast to unsigned char is required: toupper is undefined for negative values, which a plain
  // char can hold.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

TEST_F(PresetFilesTest, ThePluginIsFoundByItsLibrarysFileNameWhereverTheFileWasSaved) {
  // Saved in another installation, spelled in capitals: the file name still finds it.
  const std::string elsewhere = "D:\\Other Install\\VstPlugins\\" + Upper(FileNameOf(library_));
  const std::string path = Write("moved.qxs", PresetBytes(elsewhere, 1, 0, 2, {0.5f, 0.25f}, "", {"One"}));
  PresetFileContents c;
  ASSERT_EQ(ReadPluginPresetFile(path.c_str(), &c, true), 0);
  EXPECT_EQ(FloatAt(c.values, 1), 0.25f);
  FreePresetFileContents(&c);
  // When the plug-in is found the answer is 1 and no message is shown.
  EXPECT_EQ(ShowPresetPluginMissing(path.c_str()), 1);
  EXPECT_TRUE(Messages().empty());

  // Another library name, or the table's library gone from its place: no plug-in.
  const std::string other = Write("other.qxs", PresetBytes("C:\\x\\missing.dll", 1, 0, 2, {0.5f, 0.25f}, "", {}));
  EXPECT_EQ(ReadPluginPresetFile(other.c_str(), &c, true), -1);
  EXPECT_EQ(c.values, nullptr);
  // The table entry keeps the same file name but now points into the temporary folder, where no
  // such library was written. A matching name is therefore not enough; the library must also exist
  // at its listed place.
  CopyText(PluginTable[0].DllPath, sizeof PluginTable[0].DllPath, folder_.File(FileNameOf(library_)).c_str());
  EXPECT_EQ(ReadPluginPresetFile(path.c_str(), nullptr, false), -1);
  EXPECT_EQ(ReadPluginPresetFile(folder_.File("absent.qxs").c_str(), nullptr, false), -1);
}

TEST_F(PresetFilesTest, AMissingPluginIsToldUnlessASongIsLoading) {
  // The library named here is in the table, so it is the count of -4 that makes the read fail. A
  // damaged file gets the same message as a missing plug-in, titled with the file name without its
  // ending.
  const std::string damaged = Write("Broken Pad.qxs", PresetBytes(library_, -4, 0, 2, {}, "", {}));
  EXPECT_EQ(ShowPresetPluginMissing(damaged.c_str()), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0],
            "Broken Pad|This file uses a VST Plugin which is disabled or not currently available on your system.\r\n\r\n"
            "You can reconfigure your VST plugins by selecting the option from the Settings menu.");
  // While a song loads the answer is still 0, but the message count stays at 1, so the caller
  // learns of the failure and the user is not interrupted.
  SongLoadRunning = 1;
  EXPECT_EQ(ShowPresetPluginMissing(damaged.c_str()), 0);
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(PresetFilesTest, LoadingAPresetGivesTheTrackItsPluginStateAndNames) {
  TrackRecord& r = Track(2);
  r.Kind = 2;
  r.Enabled = 1;
  // Set beforehand so that the check for 0 after the load proves the flag was cleared.
  r.PluginStateChanged = 1;
  const std::vector<float> floats = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
  const std::string path = Write("bank.qxs", PresetBytes(library_, 4, 3, 2, floats, "CHUNK", {"a", "b", "c", "d"}));
  ASSERT_TRUE(LoadPresetIntoTrack(2, path.c_str()));
  EXPECT_EQ(static_cast<int16_t>(r.PluginIndex), 0);
  EXPECT_EQ(static_cast<int16_t>(r.PluginProgram), 3);
  EXPECT_EQ(static_cast<int32_t>(r.PluginDataLength), 5);
  // The state block holds 4 programs * 2 parameters * 4 bytes and then the 5 chunk bytes, 37 in
  // all. PluginDataLength counts only the chunk, which therefore starts at byte 32.
  ASSERT_EQ(static_cast<int32_t>(r.PluginStateLength), 8 * 4 + 5);
  EXPECT_EQ(FloatAt(BlocksOfTrack(2).PluginState, 7), 0.8f);
  EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(BlocksOfTrack(2).PluginState) + 32, "CHUNK", 5), 0);
  ASSERT_EQ(static_cast<int32_t>(r.PluginExtraLength), 4 * 40);
  // Names lie 40 bytes apart, so offset 80 is the third one.
  EXPECT_STREQ(static_cast<const char*>(BlocksOfTrack(2).PluginExtra) + 80, "c");
  EXPECT_EQ(static_cast<int16_t>(r.PluginStateChanged), 0);

  // A preset without values or names takes the track's blocks away.
  const std::string bare = Write("bare.qxs", PresetBytes(library_, 3, 1, 0, {}, "", {}));
  ASSERT_TRUE(LoadPresetIntoTrack(2, bare.c_str()));
  EXPECT_EQ(static_cast<int32_t>(r.PluginStateLength), 0);
  EXPECT_EQ(BlocksOfTrack(2).PluginState, nullptr);
  EXPECT_EQ(static_cast<int32_t>(r.PluginExtraLength), 0);
  EXPECT_EQ(static_cast<int16_t>(r.PluginProgram), 1);
}

TEST_F(PresetFilesTest, ADamagedOrForeignPresetLeavesTheTrackAsItWas) {
  const std::string good = Write("good.qxs", PresetBytes(library_, 2, 1, 2, {0.1f, 0.2f, 0.3f, 0.4f}, "CH", {"a", "b"}));
  Track(1).Kind = 2;
  Track(1).Enabled = 1;
  // A good preset is loaded first so that the track has state and names to lose; on an empty track
  // a wrongly cleared block would go unnoticed.
  ASSERT_TRUE(LoadPresetIntoTrack(1, good.c_str()));
  const std::string before = TrackImage(1);
  std::string cut = ReadWholeFile(good);
  // The cut falls inside the second of four floats. The "huge" case below has 0x10000 * 0x10000
  // values, a product that is 0 in 32 bits.
  cut.resize(268 + 7);
  const std::vector<std::string> bad = {
      Write("cut.qxs", cut),
      Write("huge.qxs", PresetBytes(library_, 0x10000, 0, 0x10000, {0.1f}, "", {})),
      Write("foreign.qxs", PresetBytes("C:\\x\\foreign.dll", 1, 0, 1, {0.9f}, "", {})),
      folder_.File("absent.qxs"),
  };
  for (const std::string& path : bad) {
    EXPECT_FALSE(LoadPresetIntoTrack(1, path.c_str())) << path;
    EXPECT_EQ(TrackImage(1), before) << path;
  }
}

TEST_F(PresetFilesTest, EveryNamedProgramIsExportedAsAPresetHoldingTheWholeBank) {
  PluginInstance* in = PlugInTrack(0);
  ASSERT_NE(in, nullptr) << "the test synth did not load";
  const int32_t programs = in->Effect->numPrograms;
  ASSERT_EQ(programs, 4);
  // The track's names: one left empty, one with characters no file name holds.
  ASSERT_EQ(static_cast<int32_t>(Track(0).PluginExtraLength), programs * 40);
  char* names = static_cast<char*>(BlocksOfTrack(0).PluginExtra);
  // Program 1 is named "..\..\Pad: A/B", which must come out as the single file name ".. .. Pad  A
  // B".
  std::snprintf(names + 40, 40, "..%c..%cPad: A/B", '\\', '\\');
  // An empty name at offset 80 makes program 2 the one that is not exported.
  names[80] = '\0';
  // These strings are static because the hook is given a lambda without captures, which can reach
  // static variables but not ordinary locals.
  static std::string chosen;
  chosen = folder_.File("chosen");
  CreateFolderIfMissing(chosen.c_str());
  static std::string shown;
  SetPresetsFolderHook([](const char* start, char* out, int size) {
    shown = start;
    std::snprintf(out, static_cast<size_t>(size), "%s", chosen.c_str());
    return 1;
  });
  ASSERT_EQ(ExportProgramsAsPresets(0), 1);
  // The picker opened on the plug-in's own folder, which now exists.
  const std::string own = std::string(ProgramFolder) + "VST Instruments" + PathSeparator;
  // Only the beginning is compared, since the picker may open in a folder further down.
  EXPECT_EQ(shown.substr(0, own.size()), own);

  const std::string sep(1, PathSeparator);
  // Each file is paired with the program it must open on. The numbers in the names count from 1
  // and the program indexes from 0, so "Test Program 4" is program 3.
  const std::vector<std::pair<std::string, int>> files = {
      {"Test Program 1.qxs", 0}, {".. .. Pad  A B.qxs", 1}, {"Test Program 4.qxs", 3}};
  for (const auto& [name, program] : files) {
    SCOPED_TRACE(name);
    const std::string path = chosen + sep + name;
    PresetFileContents c;
    ASSERT_EQ(ReadPluginPresetFile(path.c_str(), &c, true), 0);
    EXPECT_EQ(c.numPrograms, programs);
    EXPECT_EQ(c.currentProgram, program);
    EXPECT_EQ(c.numParams, in->Effect->numParams);
    EXPECT_EQ(c.chunkSize, static_cast<int32_t>(Track(0).PluginDataLength));
    ASSERT_EQ(c.valuesSize, static_cast<uint32_t>(static_cast<int32_t>(Track(0).PluginStateLength)));
    // Every exported file carries the complete state and all names, including the unnamed
    // program's empty field. The files differ in their current program.
    EXPECT_EQ(std::memcmp(c.values, BlocksOfTrack(0).PluginState, c.valuesSize), 0);
    ASSERT_TRUE(c.hasNames);
    EXPECT_EQ(std::memcmp(c.names, names, static_cast<size_t>(programs) * 40), 0);
    FreePresetFileContents(&c);
  }
  EXPECT_FALSE(FileExists((chosen + sep + "Test Program 3.qxs").c_str())) << "an unnamed program is not written";
  EXPECT_FALSE(FileExists((std::string(ProgramFolder) + "evil.qxs").c_str()));

  // A file of the export loaded into another track opens on its own program.
  Track(3).Kind = 2;
  Track(3).Enabled = 1;
  ASSERT_TRUE(LoadPresetIntoTrack(3, (chosen + sep + "Test Program 4.qxs").c_str()));
  EXPECT_EQ(static_cast<int16_t>(Track(3).PluginProgram), 3);

  // Cancelled: nothing is written.
  SetPresetsFolderHook([](const char*, char*, int) { return 0; });
  EXPECT_EQ(ExportProgramsAsPresets(0), 0);
  EXPECT_EQ(ExportProgramsAsPresets(4), 0) << "a track without a plug-in";
}

TEST_F(PresetFilesTest, AOneProgramPresetFillsOnlyItsProgramOfAPresetAutomationTrack) {
  PluginInstance* in = PlugInTrack(0);
  ASSERT_NE(in, nullptr);
  const std::string sep(1, PathSeparator);
  // No Oriel.qxs is written. The path matters only for its folder, where a preset given by bare
  // name, such as "Bright", is looked up.
  CopyText(Track(0).FileName, sizeof Track(0).FileName, folder_.File("Oriel.qxs").c_str());
  TrackRecord& a = Track(1);
  a.Kind = 3;
  a.SubKind = 98;
  a.AutomationTarget = 2;
  a.PluginItem = 2;
  a.Enabled = 1;
  ASSERT_TRUE(IsProgramAutomationTrack(1));
  // Set to another value first so that the -2 expected after the load is known to come from it.
  in->AutomationPreset = 1;
  Write("Bright.qxs", PresetBytes(library_, 1, 2, 2, {0.25f, 0.75f}, "CK", {"Bright"}));
  ASSERT_TRUE(LoadPresetForAutomationTrack(1, "Bright"));
  // The block is sized for the plug-in's 4 programs, not the file's single one: 4 * 2 * 4 bytes of
  // floats and 2 of chunk, 34 in all.
  ASSERT_EQ(static_cast<int32_t>(a.PluginStateLength), 4 * 2 * 4 + 2);
  const void* block = BlocksOfTrack(1).PluginState;
  // The file's current program is 2, so its two values land at 2 * 2 = 4 and 5. The other programs
  // hold -1 throughout.
  for (int i = 0; i < 8; ++i) EXPECT_EQ(FloatAt(block, static_cast<size_t>(i)), i == 4 ? 0.25f : i == 5 ? 0.75f : -1.0f) << i;
  EXPECT_EQ(std::memcmp(static_cast<const uint8_t*>(block) + 32, "CK", 2), 0);
  EXPECT_EQ(static_cast<int32_t>(a.PluginDataLength), 2);
  EXPECT_EQ(static_cast<int16_t>(a.PluginProgram), 2);
  EXPECT_EQ(static_cast<int32_t>(a.PluginUniqueId), PluginTable[0].UniqueId);
  EXPECT_STREQ(a.FileName, "Bright");
  EXPECT_EQ(in->AutomationPreset, -2) << "the preset is applied again at the next step";

  // A preset of another plug-in, a missing one, or a track of another kind: nothing changes.
  Write("Foreign.qxs", PresetBytes("C:\\x\\foreign.dll", 1, 0, 2, {0.5f, 0.5f}, "", {}));
  // The bytes are copied because a later load could replace the block. The comparison below
  // fetches the pointer again for the same reason.
  const std::string before(static_cast<const char*>(block), 34);
  EXPECT_FALSE(LoadPresetForAutomationTrack(1, "Foreign"));
  EXPECT_FALSE(LoadPresetForAutomationTrack(1, "Absent"));
  // With this item changed the track no longer counts as program automation, so even a preset that
  // loaded before is refused.
  a.PluginItem = 0;
  EXPECT_FALSE(LoadPresetForAutomationTrack(1, "Bright"));
  EXPECT_EQ(std::string(static_cast<const char*>(BlocksOfTrack(1).PluginState), 34), before);
  EXPECT_STREQ(a.FileName, "Bright");
}

TEST_F(PresetFilesTest, TheFolderListHoldsPresetFilesOnlyAtMostAThousand) {
  const std::string presets = folder_.File("presets");
  CreateFolderIfMissing(presets.c_str());
  const std::string sep(1, PathSeparator);
  for (const char* name : {"Alpha.qxs", "BETA.QXS", ".hidden.qxs", "Gamma.qx5", "notes.txt"})
    ASSERT_TRUE(WriteWholeFile(presets + sep + name, "x"));
  // A folder whose name ends like a preset must not be listed, so the ending alone does not
  // decide.
  CreateFolderIfMissing((presets + sep + "Folder.qxs").c_str());
  Track(0).Kind = 2;
  Track(0).Enabled = 1;
  CopyText(Track(0).FileName, sizeof Track(0).FileName, (presets + sep + "Alpha.qxs").c_str());
  BuildPresetFileList(0);
  std::vector<std::string> listed;
  for (int i = 0; i < PresetFileCount; ++i) listed.push_back(PresetFileNames[i]);
  // Sorted before comparing, because a folder may hand out its files in an order that differs
  // between systems.
  std::sort(listed.begin(), listed.end());
  // The ending is matched in either case and removed, while the name keeps its own spelling. The
  // hidden file, the text file and the effect preset are left out.
  EXPECT_EQ(listed, (std::vector<std::string>{"Alpha", "BETA"}));
  // An effect track lists the effect presets.
  Track(0).Kind = 3;
  Track(0).SubKind = 99;
  BuildPresetFileList(0);
  ASSERT_EQ(PresetFileCount, 1);
  EXPECT_STREQ(PresetFileNames[0], "Gamma");
  FreePresetFileList();
  EXPECT_EQ(PresetFileNames, nullptr);
  EXPECT_EQ(PresetFileCount, 0);

  // Together with Gamma this makes 1004 effect presets, more than the list takes, so the count
  // must stop at the capacity.
  for (int i = 0; i < 1003; ++i) ASSERT_TRUE(WriteWholeFile(presets + sep + "p" + std::to_string(i) + ".qx5", ""));
  BuildPresetFileList(0);
  EXPECT_EQ(PresetFileCount, PresetListCapacity);
}

TEST_F(PresetFilesTest, APresetAutomationTrackFindsItsFileInTheList) {
  PluginInstance* in = PlugInTrack(0);
  ASSERT_NE(in, nullptr);
  const std::string sep(1, PathSeparator);
  // The one-byte contents are no valid preset. That does not matter here, since the files are
  // looked up by name and not parsed.
  for (const char* name : {"Alpha.qxs", "Beta.qxs"}) Write(name, "x");
  CopyText(Track(0).FileName, sizeof Track(0).FileName, folder_.File("Alpha.qxs").c_str());
  TrackRecord& a = Track(1);
  a.Kind = 3;
  a.SubKind = 98;
  a.AutomationTarget = 2;
  a.PluginItem = 2;
  a.Enabled = 1;
  a.PluginUniqueId = PluginTable[0].UniqueId;
  CopyText(a.FileName, sizeof a.FileName, "BETA");
  // The list is not built beforehand; the lookup fills it from the folder of the instrument
  // track's file. "BETA" finds "Beta", so letter case is ignored.
  const int index = FindPresetFileIndex(1);
  ASSERT_GE(index, 0);
  EXPECT_STREQ(PresetFileNames[index], "Beta");
  char text[64];
  ASSERT_EQ(GetAutomationTargetText(0, index, text, 2, 1), 1);
  EXPECT_STREQ(text, "Beta");
  // Two files are listed, so 2 is the first index past the end.
  EXPECT_EQ(GetAutomationTargetText(0, 2, text, 2, 1), 0) << "past the list's end";
  CopyText(a.FileName, sizeof a.FileName, "Gamma");
  EXPECT_EQ(FindPresetFileIndex(1), -1);
  CopyText(a.FileName, sizeof a.FileName, "Beta");
  // The name matches again here, so only the differing plug-in id can cause the -1.
  a.PluginUniqueId = 7;
  EXPECT_EQ(FindPresetFileIndex(1), -1) << "a state saved from another plug-in";
}

TEST_F(PresetFilesTest, ATracksPluginIsFoundByItsName) {
  // This replaces the fixture's one-entry table with four made-up paths. Only names are compared
  // in this test, so no library has to exist there.
  UseTable({"C:\\vst\\Oriel.dll", "C:\\vst\\oriel2.dll", "C:\\vst\\Reverb.dll", "C:\\vst\\grain.dll"},
           PluginKindVstInstrument);
  CopyText(PluginTable[0].EffectName, PluginNameSize, "Lead");
  CopyText(PluginTable[1].EffectName, PluginNameSize, "Oriel");
  CopyText(PluginTable[2].EffectName, PluginNameSize, "Oriel");   // name and library both match
  CopyText(PluginTable[3].EffectName, PluginNameSize, "Gran");
  // This gives "Oriel" three candidates: entry 0 by library, entry 1 by effect name and entry 2 by
  // both. Entry 2 has to win although it comes last.
  CopyText(PluginTable[2].DllPath, PluginPathSize, "C:\\vst\\oriel.dll");
  struct Case {
    const char* name;
    const char* file;
    int16_t plugin;
  };
  const std::vector<Case> cases = {
      {"ORIEL", "", 2},                                   // effect name and library name both
      {"lead", "", 0},                                    // the effect name
      {"Reverb", "", -1},                                 // no effect name, library is oriel.dll now
      {"oriel2", "", 1},                                  // the library's file name
      {"", "C:\\Presets\\Gran\\soft.qxs", 3},            // the preset's folder names the plug-in
      {"Unknown", "C:\\Gran\\soft.qxs", -1},            // a folder path shorter than 10 characters
      {"", "", -1},
  };
  Track(0).Kind = 2;
  Track(0).Enabled = 1;
  for (const Case& c : cases) {
    // Both fields are written for every case, empty ones included, so that nothing of the previous
    // case can produce a match.
    CopyText(Track(0).Name, sizeof Track(0).Name, c.name);
    CopyText(Track(0).FileName, sizeof Track(0).FileName, c.file);
    EXPECT_EQ(FindPluginForTrack(0), c.plugin) << c.name << " " << c.file;
  }
}

}  // namespace preset_files_test
