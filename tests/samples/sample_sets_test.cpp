/*
 * These tests load multisample sets into the global key table `CurrentKeyMap` and compare its
 * entries with the bytes or files each test made up. Most go through `SampleSetsTest`, which puts
 * one fake open song in a temporary folder, swaps it in for the global song table and records
 * message boxes instead of showing them. The `SampleSetImage` and `SampleSetSpread` tests need no
 * files, so they hand bytes to the parser or fill the table themselves. `SlicedKitTest` builds the
 * table from a loop track instead of a set. Because the table is global, a test that depends on
 * empty keys resets or reloads it first.
 */
#include "samples/sample_sets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "song/song_model.h"
#include "engine/transport_timing.h"
#include "samples/sample_stream.h"
#include "tests/support/song_fixture.h"
#include "tests/support/test_support.h"

namespace {

// One recorded message box. The strings are copies, so they stay readable after the caller's text
// buffers are gone.
struct Shown {
  std::string text, title;
  unsigned type;
};
// Messages in the order they were raised. SetUp clears the list, and a test with several phases
// clears it again so that its counts start from zero.
std::vector<Shown> g_shown;
// The button each recorded message reports as pressed. SetUp puts it back to OK, so a test that
// chooses Cancel does not affect the next one.
int g_answer = AnswerOk;

int RecordMessage(const char* text, const char* title, unsigned type) {
  g_shown.push_back({text, title, type});
  return g_answer;
}

// Builds a record from a zeroed structure, so unset bytes are 0. The default level 127, spread -1
// and tempo 0 are the values `IsResetKey` expects, which means a key with empty names and zero
// window made here counts as reset.
MultisampleKey Key(int32_t start, int32_t end, const std::string& file, const std::string& label,
                   int16_t level = 127, int16_t spread = -1, int16_t tempo = 0) {
  MultisampleKey k{};
  k.WindowStart = start;
  k.WindowEnd = end;
  // Copies at most the field size and adds no terminator. Shorter names end at the zero bytes
  // already there; a name as long as the field would fill it to the last byte.
  std::memcpy(k.SampleFile, file.data(), std::min(file.size(), sizeof k.SampleFile));
  std::memcpy(k.Label, label.data(), std::min(label.size(), sizeof k.Label));
  k.Level = level;
  k.PitchSpread = spread;
  k.Tempo = tempo;
  return k;
}

// A record-form set: the version, then each key index followed by its record.
std::string RecordImage(int16_t version, const std::vector<std::pair<int16_t, MultisampleKey>>& keys) {
  // Numbers and records are appended as raw memory, so the image has the byte order and structure
  // layout of the machine running the test. Indexes are not checked here, which lets tests write
  // 73 or -1.
  std::string out(reinterpret_cast<const char*>(&version), 2);
  for (const auto& [index, key] : keys) {
    out.append(reinterpret_cast<const char*>(&index), 2);
    out.append(reinterpret_cast<const char*>(&key), sizeof key);
  }
  return out;
}

// A key counts as reset when its path and label are empty and its numbers hold their defaults.
// Only the first byte of each string is examined, so leftovers behind a leading zero would go
// unnoticed.
bool IsResetKey(int k) {
  const MultisampleKey& key = CurrentKeyMap[k];
  return key.SampleFile[0] == 0 && key.Label[0] == 0 && key.WindowStart == 0 && key.WindowEnd == 0 &&
         key.Level == 127 && key.PitchSpread == -1 && key.Tempo == 0;
}

// Passes the length along with the pointer, because record images contain zero bytes that would
// end a C string early.
MultisampleParseResult Parse(const std::string& bytes) {
  return ParseMultisampleImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A song in a temporary folder, messages recorded.
class SampleSetsTest : public corvina_test::SongFixture {
 protected:
  // The base fixture runs first; then the globals are saved before they are replaced. Saving after
  // the replacement would make TearDown restore a pointer to this test's own `songs_`.
  void SetUp() override {
    SongFixture::SetUp();
    g_shown.clear();
    g_answer = AnswerOk;
    SetMessageAnswerHook(RecordMessage);
    std::memset(songs_, 0, sizeof songs_);
    // The song is only named here, not written. Its path tells the loader which folder counts as
    // beside the song.
    std::snprintf(songs_[0].songPath, sizeof songs_[0].songPath, "%s", Path("Song.trk").c_str());
    savedTable_ = OpenSongTable;
    savedCount_ = OpenSongCount;
    savedIndex_ = CurrentSongIndex;
    OpenSongTable = songs_;
    OpenSongCount = 1;
    CurrentSongIndex = 0;
    SongSwitchQuiet = 0;
    MultisampleTrack = 0;
  }
  // Puts the old song table back while `songs_` still exists, so no global is left pointing into a
  // destroyed fixture. The hook and the key table are global too and are reset for the next test.
  void TearDown() override {
    OpenSongTable = savedTable_;
    OpenSongCount = savedCount_;
    CurrentSongIndex = savedIndex_;
    SetMessageAnswerHook(nullptr);
    ResetKeyMap();
    SongFixture::TearDown();
  }

  // A path below the song's folder; `relative` uses backslashes as sets store them.
  std::string Path(std::string relative) const {
    // Swaps each backslash for the platform's own separator, so the same literals work where
    // backslash is an ordinary file name character.
    for (char& c : relative)
      if (c == '\\') c = std::filesystem::path::preferred_separator;
    return folder_.File(relative);
  }
  void Write(const std::string& relative, const std::string& bytes = "x") const {
    std::filesystem::path p(Path(relative));
    // Creates the missing parent folders, so a test can write `kits\\sounds\\sub\\deep.wav`
    // without preparing them. A failed assertion below leaves only this helper; the test body goes
    // on.
    std::filesystem::create_directories(p.parent_path());
    ASSERT_TRUE(corvina_test::WriteWholeFile(p.string(), bytes));
  }
  // Loads a set written at `relative`, the path given as it is.
  int Load(const std::string& relative, int mode = MultisampleModeSet, int spread = 0, int check = 0) {
    // The name goes into `path_` because the loader may rewrite the path it is given. Tests read
    // `path_` afterwards to see where the set was found.
    std::snprintf(path_, sizeof path_, "%s", relative.c_str());
    return LoadMultisample(path_, mode, spread, check);
  }

  corvina_test::TempFolder folder_;
  // Stands in for the global table of open songs, with its single entry as the current song.
  OpenSong songs_[1];
  OpenSong* savedTable_ = nullptr;
  int16_t savedCount_ = 0, savedIndex_ = -1;
  char path_[256] = {};
};

// ---- Record and text forms -------------------------------------------------------------------

TEST_F(SampleSetsTest, RecordFormLoadsItsKeysAndTerminatesPathsAndLabels) {
  // Both text fields of this record are filled to the last byte, so nothing in the image
  // terminates them and the loader has to.
  MultisampleKey full = Key(0, 0, "", "");
  std::memset(full.SampleFile, 'p', sizeof full.SampleFile);
  std::memset(full.Label, 'l', sizeof full.Label);
  Write("Piano.set", RecordImage(301, {{0, Key(10, 2000, "C:\\s\\low.wav", "Low", 100, 0, 12000)},
                                       {36, Key(0, 0, "C:\\s\\mid.wav", "Mid")},
                                       {72, full}}));
  ASSERT_EQ(Load("Piano.set"), 1);
  // The relative name was found beside the song and the path rewritten to it.
  EXPECT_EQ(std::string(path_), Path("Piano.set"));
  const MultisampleKey& low = CurrentKeyMap[0];
  EXPECT_EQ(low.WindowStart, 10);
  EXPECT_EQ(low.WindowEnd, 2000);
  EXPECT_STREQ(low.SampleFile, "C:\\s\\low.wav");
  EXPECT_STREQ(low.Label, "Low");
  EXPECT_EQ(low.Level, 100);
  EXPECT_EQ(low.PitchSpread, 0);
  EXPECT_EQ(low.Tempo, 12000);
  EXPECT_STREQ(CurrentKeyMap[36].SampleFile, "C:\\s\\mid.wav");
  // A path and label that fill their fields end inside them.
  EXPECT_EQ(strnlen(CurrentKeyMap[72].SampleFile, 256), 255u);
  // The label field has 128 bytes. All 128 were filled with letters, so 127 remaining characters
  // mean the last byte became the terminator.
  EXPECT_EQ(strnlen(CurrentKeyMap[72].Label, 128), 127u);
  // The neighbours of the three loaded keys stay at their defaults, which shows that records land
  // on the index stored with them.
  for (int k : {1, 35, 37, 71}) EXPECT_TRUE(IsResetKey(k)) << k;

  MultisampleKey out;
  GetKeyMapEntry(36, &out);
  EXPECT_STREQ(out.SampleFile, "C:\\s\\mid.wav");
  // Keys run from 0 to 72, so 73 is outside the table. `out` still holds the record of key 36 from
  // the call before, so an empty path proves that it was overwritten.
  GetKeyMapEntry(73, &out);
  EXPECT_EQ(out.SampleFile[0], 0);
}

// After the version, fewer than two remaining bytes cannot hold another key index and simply end
// the set. Once a whole index has been read, it must be in range and its complete record must
// follow, or the image is refused.
TEST(SampleSetImage, RecordFormEndsAtTheLastWholeKeyIndex) {
  const std::string one = RecordImage(300, {{5, Key(0, 0, "a.wav", "")}});
  struct Case {
    const char* name;
    std::string bytes;
    MultisampleParseResult result;
  } cases[] = {
      {"version only", RecordImage(301, {}), MultisampleParsed},
      {"one key", one, MultisampleParsed},
      {"a stray byte after the last key", one + "\x01", MultisampleParsed},
      {"key index 73", RecordImage(301, {{5, Key(0, 0, "a.wav", "")}, {73, Key(0, 0, "b.wav", "")}}),
       MultisampleBadKey},
      {"negative key index", RecordImage(301, {{-1, Key(0, 0, "b.wav", "")}}), MultisampleBadKey},
      {"record cut short", one + std::string("\x06\x00", 2) + std::string(100, 'z'), MultisampleTruncatedKey},
  };
  for (const Case& c : cases) {
    // The cases share one table, so the checks below also show that each parse starts without the
    // keys of the case before.
    EXPECT_EQ(Parse(c.bytes), c.result) << c.name;
    if (c.result == MultisampleParsed) {
      // The version-only image is two bytes long and must leave key 5 empty. The longer accepted
      // images both carry `a.wav` there.
      EXPECT_EQ(std::string(CurrentKeyMap[5].SampleFile), c.bytes.size() > 2 ? "a.wav" : "") << c.name;
    } else {
      // A refused image leaves nothing of what was read before the fault.
      for (int k = 0; k < KeyMapKeyCount; ++k) ASSERT_TRUE(IsResetKey(k)) << c.name << " key " << k;
    }
  }
}

// A reader that hands over a few bytes at a time: records then straddle every refill.
struct Trickle {
  const std::string* bytes;
  // How many bytes have been handed over so far; it moves forward with each read.
  size_t at;
  // The most bytes one read may return, whatever the caller asks for.
  size_t step;
};
size_t ReadTrickle(void* context, void* buffer, size_t size) {
  Trickle* t = static_cast<Trickle*>(context);
  // The smallest of the step, the caller's request and what is left. With a step of 7 and 3 bytes
  // left the read gives 3, and the next one gives 0, which marks the end.
  size_t n = std::min({t->step, size, t->bytes->size() - t->at});
  std::memcpy(buffer, t->bytes->data() + t->at, n);
  t->at += n;
  return n;
}

TEST(SampleSetImage, EveryKeyArrivesWhateverTheReadSizes) {
  std::vector<std::pair<int16_t, MultisampleKey>> keys;
  // Keys are written from 72 down to 0, so the test also shows that the stored index, not the
  // order in the file, decides where a record goes.
  for (int16_t k = KeyMapKeyCount - 1; k >= 0; --k)
    keys.push_back({k, Key(k, k * 100, "C:\\s\\key" + std::to_string(k) + ".wav", "L" + std::to_string(k), k, -1, k)});
  const std::string image = RecordImage(301, keys);
  // Step 1 splits even the two-byte indexes. With steps as large as the image, the size of each
  // read is set by what the parser asks for.
  for (size_t step : {size_t{1}, size_t{7}, size_t{433}, size_t{5000}, image.size()}) {
    Trickle t{&image, 0, step};
    ASSERT_EQ(ReadMultisampleImage(ReadTrickle, &t), MultisampleParsed) << step;
    for (int k = 0; k < KeyMapKeyCount; ++k) {
      ASSERT_EQ(std::string(CurrentKeyMap[k].SampleFile), "C:\\s\\key" + std::to_string(k) + ".wav") << step;
      ASSERT_EQ(CurrentKeyMap[k].WindowEnd, k * 100) << step;
      ASSERT_EQ(CurrentKeyMap[k].Tempo, k) << step;
    }
  }
  // The same through the text form.
  std::string lines;
  for (int k = 0; k < 40; ++k) lines += "line" + std::to_string(k) + ".wav\r\n";
  // Three bytes a read split some line ends: the second line has its carriage return at byte 20
  // and its line feed at byte 21, which arrive in different reads.
  Trickle t{&lines, 0, 3};
  ASSERT_EQ(ReadMultisampleImage(ReadTrickle, &t), MultisampleParsed);
  EXPECT_STREQ(CurrentKeyMap[39].SampleFile, "line39.wav");
}

TEST(SampleSetImage, TextFormHasOnePathALineFromKeyZero) {
  // Mixes both kinds of line end. `after.wav` comes behind an empty line and must not reach the
  // table.
  ASSERT_EQ(Parse("kick.wav\r\nsnare.wav\tloud\nhat.wav\n\nafter.wav\n"), MultisampleParsed);
  EXPECT_STREQ(CurrentKeyMap[0].SampleFile, "kick.wav");
  EXPECT_STREQ(CurrentKeyMap[1].SampleFile, "snare.wav");  // a control character ends the path
  EXPECT_STREQ(CurrentKeyMap[2].SampleFile, "hat.wav");
  EXPECT_TRUE(IsResetKey(3));  // the empty line ended the list
  EXPECT_TRUE(IsResetKey(4));

  // No more than 73 keys; the last line needs no line end.
  std::string many;
  for (int i = 0; i < 80; ++i) many += "s" + std::to_string(i) + ".wav\n";
  ASSERT_EQ(Parse(many), MultisampleParsed);
  EXPECT_STREQ(CurrentKeyMap[72].SampleFile, "s72.wav");
  ASSERT_EQ(Parse("only.wav"), MultisampleParsed);
  EXPECT_STREQ(CurrentKeyMap[0].SampleFile, "only.wav");

  // A line longer than a path field is cut there and its rest skipped.
  ASSERT_EQ(Parse(std::string(300, 'q') + "\nnext.wav\n"), MultisampleParsed);
  // Of the 300 characters, 255 are kept with room for the terminator. The other 45 must not turn
  // up as a line of their own, so `next.wav` lands on key 1.
  EXPECT_EQ(std::strlen(CurrentKeyMap[0].SampleFile), 255u);
  EXPECT_STREQ(CurrentKeyMap[1].SampleFile, "next.wav");

  // None of these holds a two-byte version, yet all three parse without an error. A single `x` is
  // taken as a one-line list.
  for (const char* empty : {"", "\n", "x"}) {
    ASSERT_EQ(Parse(empty), MultisampleParsed) << empty;
    EXPECT_EQ(std::string(CurrentKeyMap[0].SampleFile), std::string(empty) == "x" ? "x" : "");
  }
}

TEST(SampleSetImage, TwentyFiveLinesLieOnKeys24To48) {
  std::string lines;
  for (int i = 0; i < 25; ++i) lines += "n" + std::to_string(i) + ".wav\n";
  ASSERT_EQ(Parse(lines), MultisampleParsed);
  for (int k = 0; k < 24; ++k) EXPECT_TRUE(IsResetKey(k)) << k;
  for (int i = 0; i < 25; ++i) EXPECT_EQ(std::string(CurrentKeyMap[24 + i].SampleFile), "n" + std::to_string(i) + ".wav");
  EXPECT_TRUE(IsResetKey(49));
  // 24 or 26 lines stay where they are.
  ASSERT_EQ(Parse(lines + "n25.wav\n"), MultisampleParsed);
  EXPECT_STREQ(CurrentKeyMap[0].SampleFile, "n0.wav");
}

TEST_F(SampleSetsTest, MissingOrDamagedFilesGiveZeroAndAResetTable) {
  Write("Good.set", RecordImage(301, {{36, Key(0, 0, "C:\\a.wav", "")}}));
  // The second record names key 80, past the last key. Key 36 before it is valid, but must not
  // survive the refusal.
  Write("Bad.set", RecordImage(301, {{36, Key(0, 0, "C:\\a.wav", "")}, {80, Key(0, 0, "", "")}}));
  // A good load first puts something on key 36. Without it, the reset check after the failure
  // would pass even if the loader left the table alone.
  ASSERT_EQ(Load("Good.set"), 1);
  EXPECT_EQ(Load("Bad.set"), 0);
  EXPECT_TRUE(IsResetKey(36));
  ASSERT_EQ(Load("Good.set"), 1);
  EXPECT_EQ(Load("Absent.set"), 0);
  // When nothing is found the caller's path is left as it was given.
  EXPECT_STREQ(path_, "Absent.set");
  EXPECT_TRUE(IsResetKey(36));
  EXPECT_TRUE(g_shown.empty());  // the caller reports the failure
}

// The kind of a member is judged by its ending, and `.MDF` in capitals counts. Set mode empties
// the `.mdf` key and kit mode the `.wav` key, while the `.mp3` key survives in each mode.
TEST_F(SampleSetsTest, ModesEmptyTheKeysOfTheOtherKind) {
  Write("Mixed.set", "C:\\a\\one.wav\nC:\\a\\two.MDF\nC:\\a\\three.mp3\n");
  struct Case {
    int mode;
    bool wav, mdf, mp3;
  } cases[] = {
      {MultisampleModeSet, true, false, true},
      {MultisampleModeKit, false, true, true},
      {MultisampleModeAll, true, true, true},
  };
  for (const Case& c : cases) {
    // The set is loaded again for each mode, since a load in one mode has already emptied keys
    // that the next mode should keep.
    ASSERT_EQ(Load("Mixed.set", c.mode), 1);
    EXPECT_EQ(!IsResetKey(0), c.wav) << c.mode;
    EXPECT_EQ(!IsResetKey(1), c.mdf) << c.mode;
    EXPECT_EQ(!IsResetKey(2), c.mp3) << c.mode;
  }
}

// ---- Member search ---------------------------------------------------------------------------

TEST_F(SampleSetsTest, RelativeMembersAreFoundBesideTheSetFirst) {
  // Each member lies in a different set of the three places.
  Write("kits\\all.wav");
  Write("kits\\Rock samples\\all.wav");
  Write("kits\\sounds\\all.wav");
  Write("kits\\Rock samples\\named.wav");
  Write("kits\\sounds\\named.wav");
  Write("kits\\sounds\\sub\\deep.wav");
  // `all.wav` exists in three places, `named.wav` in two and `deep.wav` in one, so each line drops
  // the best place left. The order is the set's folder, then the folder named after the set plus `
  // samples`, then `sounds`.
  Write("kits\\Rock.set", "all.wav\nnamed.wav\nsub\\deep.wav\nnowhere.wav\n");
  // The set lies in `kits` while the song lies one level up. The results below `kits` therefore
  // show that members are searched from the set's folder, not the song's.
  std::snprintf(path_, sizeof path_, "%s", Path("kits\\Rock.set").c_str());
  ASSERT_EQ(LoadMultisample(path_, MultisampleModeSet, 0, 0), 1);
  EXPECT_EQ(std::string(CurrentKeyMap[0].SampleFile), Path("kits\\all.wav"));
  EXPECT_EQ(std::string(CurrentKeyMap[1].SampleFile), Path("kits\\Rock samples\\named.wav"));
  EXPECT_EQ(std::string(CurrentKeyMap[2].SampleFile), Path("kits\\sounds\\sub\\deep.wav"));
  // Found nowhere: the path beside the set is kept.
  EXPECT_EQ(std::string(CurrentKeyMap[3].SampleFile), Path("kits\\nowhere.wav"));
}

TEST_F(SampleSetsTest, MemberPathsThatCannotFitStayAsTheyAre) {
  // With `.wav` the name has 244 characters, which fit the 256-byte field by themselves but leave
  // almost no room for a folder.
  const std::string name(240, 'm');
  Write("Long.set", name + ".wav\n");
  ASSERT_EQ(Load("Long.set"), 1);
  // The folder and the name together pass 255 characters: nothing is built.
  EXPECT_EQ(std::string(CurrentKeyMap[0].SampleFile), name + ".wav");
}

TEST_F(SampleSetsTest, TheCheckReportsMissingMembersUntilCancelled) {
  // A member that is there is opened once: a real WAV file of one frame.
  Write("there.wav", std::string("RIFF\x26\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x44\xAC\0\0\x88\x58\x01\0"
                                 "\x02\0\x10\0data\x02\0\0\0\0\0", 46));
  Write("Drums.set", "there.wav\ngone1.wav\ngone2.wav\n");
  // Track numbers count from 0, so 4 appears as `Track 5` in the titles.
  MultisampleTrack = 4;
  // Missing members do not make the load fail: it still returns 1, and the two absent files are
  // reported one after the other.
  ASSERT_EQ(Load("Drums.set", MultisampleModeSet, 0, 1), 1);
  ASSERT_EQ(g_shown.size(), 2u);
  EXPECT_EQ(g_shown[0].text, "Error locating file - " + Path("gone1.wav"));
  EXPECT_EQ(g_shown[0].title, "Track 5 MultiSample Error");
  // The low four bits of the type hold the button set, so the mask drops the icon and other flags.
  EXPECT_EQ(g_shown[0].type & 0xF, static_cast<unsigned>(MessageOkCancel));

  g_shown.clear();
  g_answer = AnswerCancel;
  Write("Drums.kit", "gone1.mdf\ngone2.mdf\n");
  ASSERT_EQ(Load("Drums.kit", MultisampleModeKit, 0, 1), 1);
  ASSERT_EQ(g_shown.size(), 1u);  // Cancel stopped the reports of this load
  // Kit mode uses a different title from set mode for the same kind of failure.
  EXPECT_EQ(g_shown[0].title, "Track 5 Midi Drum Kit");

  g_shown.clear();
  SongSwitchQuiet = 1;
  ASSERT_EQ(Load("Drums.set", MultisampleModeSet, 0, 1), 1);
  // The same set raised two messages earlier, so the empty list is the effect of `SongSwitchQuiet`
  // and not of files having turned up.
  EXPECT_TRUE(g_shown.empty());
  SongSwitchQuiet = 0;
  // Without the check nothing is looked for.
  ASSERT_EQ(Load("Drums.set", MultisampleModeSet, 0, 0), 1);
  EXPECT_TRUE(g_shown.empty());
}

// ---- Spreading over keys ---------------------------------------------------------------------

TEST(SampleSetSpread, ASampleFillsTheEmptyKeysAboveItUpTo36Semitones) {
  // These tests have no fixture, so the table may still hold keys from an earlier test. Leftover
  // samples would stop or start ranges.
  ResetKeyMap();
  // A spread of 0 starts the range at offset 0. The limit of 36 would reach key 84, but the table
  // ends at 72, so only 24 keys are filled above.
  CurrentKeyMap[48] = Key(0, 0, "C:\\b.wav", "B", 127, 0);
  SpreadKeyMap();
  for (int k = 48; k <= 72; ++k) {
    EXPECT_STREQ(CurrentKeyMap[k].SampleFile, "C:\\b.wav") << k;
    EXPECT_EQ(KeyRootOffset[k], k - 48) << k;
    EXPECT_EQ(KeyRangePosition[k], k - 48) << k;
    // The root note is 36 plus the key's offset. Key 60 has offset 12, which gives 48.
    EXPECT_EQ(GetKeyRootNote(k), k - 12) << k;
  }
  EXPECT_EQ(CountKeyRangeAbove(48), 24);
  EXPECT_EQ(CountKeyRangeAbove(60), 12);
  EXPECT_EQ(CountKeyRangeAbove(72), 0);
  EXPECT_TRUE(IsResetKey(47));

  // A spread of 30 at key 60 stops after key 66; keys without a spread stay single.
  ResetKeyMap();
  CurrentKeyMap[10] = Key(0, 0, "C:\\single.wav", "");
  // The spread is the offset of the first key, and the offset may climb to 36. Starting at 30
  // leaves six more keys: 60 + 6 = 66.
  CurrentKeyMap[60] = Key(0, 0, "C:\\c.wav", "", 127, 30);
  SpreadKeyMap();
  EXPECT_TRUE(IsResetKey(11));
  EXPECT_EQ(KeyRootOffset[10], 0);
  EXPECT_EQ(KeyRootOffset[66], 36);
  EXPECT_STREQ(CurrentKeyMap[66].SampleFile, "C:\\c.wav");
  EXPECT_TRUE(IsResetKey(67));
  EXPECT_EQ(KeyRangePosition[67], 0);
  EXPECT_EQ(CountKeyRangeAbove(60), 6);
  // The root follows from the starting offset: 36 + 30 = 66.
  EXPECT_EQ(GetKeyRootNote(60), 66);

  // A sample of its own inside a range starts a new range.
  ResetKeyMap();
  CurrentKeyMap[0] = Key(0, 0, "C:\\a.wav", "", 127, 0);
  CurrentKeyMap[3] = Key(0, 0, "C:\\d.wav", "", 127, 5);
  SpreadKeyMap();
  EXPECT_STREQ(CurrentKeyMap[2].SampleFile, "C:\\a.wav");
  EXPECT_STREQ(CurrentKeyMap[4].SampleFile, "C:\\d.wav");
  // Key 3 starts at its own spread of 5, so key 4 gets 6. The position within the range starts
  // again from 0 at key 3.
  EXPECT_EQ(KeyRootOffset[4], 6);
  EXPECT_EQ(KeyRangePosition[3], 0);
  EXPECT_EQ(KeyRangePosition[4], 1);
  // The range of key 0 covers keys 1 and 2 above it and stops where key 3 has its own sample.
  EXPECT_EQ(CountKeyRangeAbove(0), 2);

  // Only a damaged file has a spread below -1: the key stays single and no root leaves the keys.
  ResetKeyMap();
  // A spread of -20 added to 36 would give root 16; the expected root is 36, as for a key without
  // a spread.
  CurrentKeyMap[40] = Key(0, 0, "C:\\e.wav", "", 127, -20);
  SpreadKeyMap();
  EXPECT_TRUE(IsResetKey(41));
  EXPECT_EQ(GetKeyRootNote(40), 36);
}

TEST_F(SampleSetsTest, TheLoaderSpreadsOnlyWhenAsked) {
  Write("Spread.set", RecordImage(301, {{36, Key(0, 0, "C:\\x.wav", "", 127, 0)}}));
  ASSERT_EQ(Load("Spread.set", MultisampleModeSet, 0), 1);
  EXPECT_TRUE(IsResetKey(37));
  ASSERT_EQ(Load("Spread.set", MultisampleModeSet, 1), 1);
  EXPECT_STREQ(CurrentKeyMap[37].SampleFile, "C:\\x.wav");
  // From key 36 both limits meet at key 72: 36 semitones up is also the last key of the table.
  EXPECT_EQ(CountKeyRangeAbove(36), 36);
}

// ---- Sliced kits -----------------------------------------------------------------------------

class SlicedKitTest : public SampleSetsTest {
 protected:
  // A four-bar loop at the song tempo, a file at the engine rate, played in eighths.
  TrackRecord& Loop(int sliceLevel, int layout, bool triplet = false) {
    // Each call sets the listed fields again, so a test can call it anew after changing the track.
    // A zero window start and end stand for the whole file.
    TrackRecord& r = MakeTrack(0, 0, "C:\\loops\\beat.wav");
    r.SliceLevel = static_cast<uint8_t>(sliceLevel);
    r.KeyLayout = static_cast<int16_t>(layout);
    r.Triplet = triplet ? 1 : 0;
    r.SoundLength = 4000;
    r.Steps = 8;
    r.SampleRate = static_cast<int32_t>(GetPlaybackRate());
    r.SampleTempo = 0;
    r.WindowStart = 0;
    r.WindowEnd = 0;
    return r;
  }
  // Asks for the bar length at the moment of the call, so expected positions follow a tempo that
  // the test has changed before.
  int64_t Bar() const { return SamplesPerBar(-1); }
};

TEST_F(SlicedKitTest, EighthsOfAFourBarLoopLieOnKeys36To67) {
  Loop(4, 0);  // level 4: a step of 4 of 32 steps per bar
  ASSERT_EQ(BuildKitKeyMap(0), 1);
  // Two different fields set these sizes. The distance between slices comes from the slice level,
  // 4 of 32 steps; the window length comes from `Steps`, an eighth of a bar. Here they happen to
  // match.
  const int64_t step = Bar() * 4 / 32, window = Bar() / 8;
  ASSERT_GT(step, 0);
  for (int i = 0; i < 32; ++i) {
    const MultisampleKey& key = CurrentKeyMap[36 + i];
    EXPECT_EQ(key.WindowStart, i * step) << i;
    EXPECT_EQ(key.WindowEnd, i * step + window) << i;
    EXPECT_STREQ(key.SampleFile, "C:\\loops\\beat.wav");
    EXPECT_EQ(KeyRootOffset[36 + i], 0);
  }
  // Labels read bar, beat and step, each counted from 1, with eight steps to a beat. Slice 1
  // starts at step 4 and becomes `1 : 1 : 5`; slice 31 starts at step 124, the fourth step after
  // bar 4, beat 4 begins, and becomes `4 : 4 : 5`.
  EXPECT_STREQ(CurrentKeyMap[36].Label, "1 : 1 : 1");
  EXPECT_STREQ(CurrentKeyMap[37].Label, "1 : 1 : 5");
  EXPECT_STREQ(CurrentKeyMap[38].Label, "1 : 2 : 1");
  EXPECT_STREQ(CurrentKeyMap[44].Label, "2 : 1 : 1");
  EXPECT_STREQ(CurrentKeyMap[67].Label, "4 : 4 : 5");
  // Keys 68 to 72 repeat slices 0 to 4; keys 0 to 35 mirror keys 72 down to 37.
  for (int k = 68; k <= 72; ++k) {
    // The pattern has 32 slices, so the key 32 lower holds the same slice: key 68 repeats key 36.
    // Repeated keys carry a blank label.
    EXPECT_EQ(CurrentKeyMap[k].WindowStart, CurrentKeyMap[k - 32].WindowStart) << k;
    EXPECT_STREQ(CurrentKeyMap[k].Label, " ");
  }
  for (int k = 0; k < 36; ++k) {
    EXPECT_EQ(CurrentKeyMap[k].WindowStart, CurrentKeyMap[72 - k].WindowStart) << k;
    EXPECT_STREQ(CurrentKeyMap[k].Label, " ");
  }
}

TEST_F(SlicedKitTest, LayoutsPlaceAndPitchTheSlices) {
  TrackRecord& r = Loop(4, 2);
  ASSERT_EQ(BuildKitKeyMap(0), 1);
  EXPECT_STREQ(CurrentKeyMap[0].Label, "1 : 1 : 1");
  EXPECT_STREQ(CurrentKeyMap[31].Label, "4 : 4 : 5");
  EXPECT_EQ(CurrentKeyMap[32].WindowStart, CurrentKeyMap[0].WindowStart);
  // Layout 2 starts at key 0 and repeats every 32 keys. Key 72 lies two rounds above key 8, so
  // both play slice 8.
  EXPECT_EQ(CurrentKeyMap[72].WindowStart, CurrentKeyMap[72 - 64].WindowStart);
  EXPECT_EQ(KeyRootOffset[50], 0);

  r.KeyLayout = 1;
  ASSERT_EQ(BuildKitKeyMap(0), 1);
  // Layout 1 gives each key its own pitch with key 36 as the neutral one: key 0 has offset -36 and
  // key 72 has +36, so the root note equals the key number.
  for (int k : {0, 20, 35, 36, 50, 72}) {
    EXPECT_EQ(KeyRootOffset[k], k - 36) << k;
    EXPECT_EQ(GetKeyRootNote(k), k) << k;
  }

  // A window end cuts the slices that reach past it; triplet bars count six steps a beat.
  r = Loop(4, 0, true);
  r.WindowStart = 100;
  // The window covers half a bar and begins at 100, so slice positions are counted from 100 rather
  // than from the start of the file.
  r.WindowEnd = 100 + static_cast<int32_t>(Bar() / 2);
  ASSERT_EQ(BuildKitKeyMap(0), 1);
  const int64_t step = Bar() * 2 / 24;  // level 4 on a triplet grid is a step of 2 of 24
  EXPECT_EQ(CurrentKeyMap[37].WindowStart, 100 + step);
  // Slice 1 starts at step 2 and slice 3 at step 6. Counted from 1 with six steps to a beat, these
  // are `1 : 1 : 3` and `1 : 2 : 1`.
  EXPECT_STREQ(CurrentKeyMap[37].Label, "1 : 1 : 3");
  EXPECT_STREQ(CurrentKeyMap[39].Label, "1 : 2 : 1");
  EXPECT_EQ(CurrentKeyMap[72].WindowEnd, r.WindowEnd);
}

TEST_F(SlicedKitTest, ASoundTempoAndOneStepLengthsScaleTheBar) {
  TrackRecord& r = Loop(4, 0);
  SongSettings.SongTempo = 12000;
  // The bar is scaled by song tempo over sound tempo, 12000 / 6000 = 2. An eighth of this doubled
  // bar is the window expected on key 36.
  r.SampleTempo = 6000;  // the loop was made at half the song's speed: its bar lasts twice as long
  r.SoundLength = 0;     // one slice
  ASSERT_EQ(BuildKitKeyMap(0), 1);
  EXPECT_EQ(CurrentKeyMap[36].WindowEnd, Bar() * 2 / 8);
  EXPECT_EQ(CurrentKeyMap[37].WindowStart, 0);  // the only slice, repeated

  r.SampleTempo = 0;
  r.Steps = 1;
  // With one step the length comes from this field instead of a division by `Steps`, giving a
  // window of three bars. The sound tempo of 0 also ends the scaling.
  r.NoteLengthInSteps = 3;
  ASSERT_EQ(BuildKitKeyMap(0), 1);
  EXPECT_EQ(CurrentKeyMap[36].WindowEnd, Bar() * 3);
}

TEST_F(SlicedKitTest, TracksWithoutSlicesKeepTheTable) {
  Loop(0, 0);
  ResetKeyMap();
  CurrentKeyMap[5] = Key(0, 0, "C:\\kept.wav", "");
  // Slice level 0 is not a failure: the call returns 1 and touches nothing, so a loaded set
  // survives it.
  EXPECT_EQ(BuildKitKeyMap(0), 1);
  EXPECT_STREQ(CurrentKeyMap[5].SampleFile, "C:\\kept.wav");
  EXPECT_EQ(BuildKitKeyMap(-1), 0);
  // The track count is the first index past the last track, so this is the upper edge of the range
  // check, with -1 as the lower one.
  EXPECT_EQ(BuildKitKeyMap(static_cast<int16_t>(SongHead.TrackCount)), 0);
  // A level past the step table builds nothing.
  Loop(9, 0);
  EXPECT_EQ(BuildKitKeyMap(0), 0);
  // An unknown level fails and leaves a reset table, unlike level 0 above, which keeps the keys.
  EXPECT_TRUE(IsResetKey(36));
}

// ---- Files beside the song -------------------------------------------------------------------

TEST_F(SampleSetsTest, FilesAreFoundBesideTheSongBeforeItsSoundsFolder) {
  Write("both.wav");
  Write("sounds\\both.wav");
  Write("sounds\\only.wav");
  Write("moved.wav");
  struct Case {
    const char* given;
    int found;
    std::string result;
  } cases[] = {
      {"both.wav", 1, Path("both.wav")},
      {"only.wav", 1, Path("sounds\\only.wav")},
      // An absolute path that is gone: its file name beside the song.
      {"Q:\\old place\\moved.wav", 1, Path("moved.wav")},
      {"sub\\moved.wav", 1, Path("moved.wav")},
      {"absent.wav", 0, "absent.wav"},
      {"Q:\\old place\\absent.wav", 0, "Q:\\old place\\absent.wav"},
  };
  // Each name is copied into a writable buffer because the search replaces it in place on success.
  // After a failure the buffer must still hold the name as given.
  for (const Case& c : cases) {
    char path[256];
    std::snprintf(path, sizeof path, "%s", c.given);
    EXPECT_EQ(LocateFileBesideSong(path) != 0, c.found != 0) << c.given;
    EXPECT_EQ(std::string(path), c.result) << c.given;
  }
  char existing[256];
  std::snprintf(existing, sizeof existing, "%s", Path("both.wav").c_str());
  EXPECT_NE(LocateFileBesideSong(existing), 0);
  // A path that already leads to a file is kept, although the same name also exists in the
  // `sounds` folder.
  EXPECT_EQ(std::string(existing), Path("both.wav"));
}

TEST_F(SampleSetsTest, CandidatesLongerThanAPathAreNotFound) {
  // A name that fits alone but not after the song's folder, though such a file exists nowhere.
  std::string name(250 - folder_.path().size() + 10, 'n');
  char path[256];
  std::snprintf(path, sizeof path, "%s", name.c_str());
  // The name is 260 characters less the length of the folder, so folder and name together pass the
  // 255 that a path buffer holds. The candidate is given up rather than cut short.
  EXPECT_EQ(LocateFileBesideSong(path), 0);
  EXPECT_EQ(std::string(path), name);
  // A full 255-character path keeps its terminator.
  std::memset(path, 'z', 255);
  // Fills the buffer completely, with the terminator in its last byte. Anything the search
  // appended in place would overwrite it.
  path[255] = 0;
  EXPECT_EQ(LocateFileBesideSong(path), 0);
  EXPECT_EQ(std::strlen(path), 255u);
}

// ---- Mix-file tempo --------------------------------------------------------------------------

std::string MixImage(uint16_t version, uint16_t tempo, bool withFolder, size_t settingsBytes = 144) {
  SongHeader head{};
  head.size = 48;
  // Eight bytes are the seven letters and their terminator.
  std::memcpy(head.magic, "XXXXXXX", 8);  // the magic is not examined
  head.version = version;
  SongSettingsBlock settings{};
  settings.size = 144;
  settings.SongTempo = tempo;
  std::string out(reinterpret_cast<const char*>(&head), sizeof head);
  // The 128-byte block sits between header and settings and is written only on request, as the
  // older images in the test go without it.
  if (withFolder) out += std::string(128, '\0');
  // A count below 144 cuts the settings off at the end of the image, which is how the test makes a
  // short file.
  out.append(reinterpret_cast<const char*>(&settings), settingsBytes);
  return out;
}

TEST_F(SampleSetsTest, TheMixFileBesideASoundGivesItsTempo) {
  // Tempos are in hundredths of a BPM. Versions 226 and 200 store tenths, which are multiplied by
  // 10 and kept to 16 bits: 1200 becomes 12000, while 7000 gives 70000 and wraps to 4464.
  // Truncated images give 0.
  struct Case {
    const char* name;
    std::string image;
    int tempo;
  } cases[] = {
      {"current", MixImage(321, 12550, true), 12550},
      {"before the folder block", MixImage(302, 9000, false), 9000},
      {"tenths of a BPM", MixImage(226, 1200, false), 12000},
      {"tenths kept to 16 bits", MixImage(200, 7000, false), (7000 * 10) & 0xFFFF},
      {"short settings", MixImage(321, 12000, true, 100), 0},
      {"short header", std::string(20, '\0'), 0},
  };
  for (const Case& c : cases) {
    // Each case overwrites the same `.tkl` file. The function is given the path of the `.wav`,
    // which does not exist here, and finds the mix file by changing the ending.
    Write("loop.tkl", c.image);
    EXPECT_EQ(ReadMixFileHeader(Path("loop.wav").c_str()), c.tempo) << c.name;
  }
  EXPECT_EQ(ReadMixFileHeader(Path("other.wav").c_str()), 0);
  // A name without a dot has no ending to replace, so the result is 0 just as for a missing mix
  // file.
  EXPECT_EQ(ReadMixFileHeader("wav"), 0);
}

}  // namespace
