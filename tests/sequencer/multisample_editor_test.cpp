/*
 * Exercises the multisample editor through its functions, with no window: keys are filled, edited,
 * named, auditioned, saved, loaded and searched for, and the results are read back from the
 * editor's global key array and from files in a temporary folder. Message boxes and file dialogs
 * are replaced by two hooks that record what was asked and answer from file-level globals, so a
 * test sets its answers before the call that asks. The fixture resets those globals, starts with
 * an open editor and an empty set, and restores the settings and song table it borrowed. Tests
 * that check the modified flag set it themselves, because filling a key directly does not touch
 * it.
 */
#include "sequencer/multisample_editor.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/note_preview.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "browser/dialog_options.h"
#include "browser/file_dialog.h"
#include "browser/multisample_mode.h"
#include "midi/midi_input.h"
#include "mixer/drum_key_names.h"
#include "sequencer/note_window.h"
#include "samples/sample_sets.h"
#include "song/open_songs.h"
#include "song/song_model.h"
#include "tests/support/song_fixture.h"
#include "tests/support/test_support.h"

namespace {

// One message box the code under test put up, kept so that its wording, caption and type bits can
// be compared afterwards.
struct EditorMessage {
  std::string text, title;
  unsigned type;
};
std::vector<EditorMessage> g_editorMessages;
std::vector<int> g_editorAnswers;  // taken from the front; AnswerOk when empty
std::string g_chosenSetPath;       // what the file dialogs answer; "" cancels
int16_t g_copyOption = 0;          // the save dialog's copy-samples box
std::vector<int> g_dialogKinds;

// Stands in for the message box. Answers are used up in the order the questions come, so a queue
// of Yes, No answers the first track with Yes and the second with No; once it is empty every
// further message gets OK.
int AnswerEditorMessage(const char* text, const char* title, unsigned type) {
  g_editorMessages.push_back({text, title, type});
  if (g_editorAnswers.empty()) return AnswerOk;
  const int answer = g_editorAnswers.front();
  g_editorAnswers.erase(g_editorAnswers.begin());
  return answer;
}

// Stands in for the file dialogs. The kind is recorded even when the dialog is then cancelled, and
// a browser dialog is cancelled whatever path is set. The copy option is written only on
// acceptance, as if the box had been ticked in the dialog, so a test sets g_copyOption and not the
// setting itself.
int AnswerEditorDialog(const FileDialogPlan& plan, char* buffer, size_t size) {
  g_dialogKinds.push_back(plan.setup.kind);
  if (plan.setup.kind == FileDialogBrowser || g_chosenSetPath.empty()) return 0;
  std::snprintf(buffer, size, "%s", g_chosenSetPath.c_str());
  CopySamplesToSubfolder = g_copyOption;
  return 1;
}

// A small valid WAV file: 16-bit mono, 64 frames.
std::string SmallWav() {
  // These copy the integer's bytes as they lie in memory, which gives the little-endian fields of
  // a WAV header only on a little-endian machine.
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  // 64 frames of 2 bytes make 128 data bytes, so the RIFF size written below is 36 + 128 = 164.
  const std::string data(128, '\x10');
  return "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) +
         u32(44100) + u32(88200) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(data.size())) + data;
}

// Gives each test an open editor with an empty set, no selected key, scripted dialogs and a song
// table of one entry. The editor's state is global, so what a test leaves behind has to be cleared
// in TearDown.
class MultiSampleEditorTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    g_editorMessages.clear();
    g_editorAnswers.clear();
    g_chosenSetPath.clear();
    g_copyOption = 0;
    g_dialogKinds.clear();
    // The hooks go in before the first editor call, so no real dialog can come up and wait for a
    // user.
    SetMessageAnswerHook(AnswerEditorMessage);
    SetFileDialogAnswerHook(AnswerEditorDialog);
    savedExt_ = BrowserExtSetting;
    // Key names include the extension when this is on, so it is forced off and the expected names
    // do not depend on the stored setting.
    BrowserExtSetting = 0;
    std::memset(songs_, 0, sizeof songs_);
    // The one open song lies in the temporary folder.
    std::snprintf(songs_[0].songPath, sizeof songs_[0].songPath, "%s", folder_.File("Song.trk").c_str());
    savedTable_ = OpenSongTable;
    savedCount_ = OpenSongCount;
    savedIndex_ = CurrentSongIndex;
    OpenSongTable = songs_;
    OpenSongCount = 1;
    CurrentSongIndex = 0;
    // The editor is marked open directly, without OpenMultiSampleEditor, so no track is involved
    // and no question is asked.
    SetMultiSampleEditorOpen(true);
    NewMultiSampleSet();
    MultiSampleSelectedKey = -1;
    MultiSampleStretchOption = 0;
  }
  void TearDown() override {
    // The editor is closed and emptied while the hooks are still installed; they are removed
    // further down.
    SetMultiSampleEditorOpen(false);
    NewMultiSampleSet();
    MultiSampleSelectedKey = -1;
    MultiSampleEditedTrack = -1;
    BrowserExtSetting = savedExt_;
    // The global table points into this fixture object, so it has to be pointed back before the
    // object is destroyed.
    OpenSongTable = savedTable_;
    OpenSongCount = savedCount_;
    CurrentSongIndex = savedIndex_;
    SetFileDialogAnswerHook(nullptr);
    SetMessageAnswerHook(nullptr);
    // Some tests load a set into CurrentKeyMap, which the tracks' loader shares; this keeps those
    // keys from reaching the next test.
    ResetKeyMap();
    SongFixture::TearDown();
  }

  std::string Path(const std::string& relative) const { return folder_.File(relative); }
  // Creates the parent folders, writes the file and returns its full path. EXPECT is used because
  // an ASSERT can only stand in a function that returns void.
  std::string WriteFile(const std::string& relative, const std::string& bytes) const {
    const std::string p = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    EXPECT_TRUE(corvina_test::WriteWholeFile(p, bytes));
    return p;
  }
  static MultisampleKey& Key(int k) { return MultiSampleEditorKeys[k]; }
  // Fills a key directly, past the editor's own functions: the modified flag stays as it was. The
  // key is cleared first, so a label or sample window from an earlier use does not survive. A
  // transposition of -1 means the sample sounds on its own key only, not one semitone down.
  static void Put(int k, const std::string& file, int transposition, int level = 127, int tempo = 0) {
    MultisampleKey& key = Key(k);
    ClearMultiSampleKey(key);
    std::snprintf(key.SampleFile, sizeof key.SampleFile, "%s", file.c_str());
    key.PitchSpread = static_cast<int16_t>(transposition);
    key.Level = static_cast<int16_t>(level);
    key.Tempo = static_cast<int16_t>(tempo);
  }
  static std::string Label(int k) {
    char out[200];
    FormatKeyLabel(k, out, sizeof out);
    return out;
  }
  static std::string Name(int k) { return MultiSampleKeyNames[k]; }
  // Compares only the listed keys, with the key number in the failure text; keys left out of the
  // list are not checked.
  static void ExpectNames(std::initializer_list<std::pair<int, const char*>> names) {
    for (const auto& [key, name] : names) EXPECT_EQ(Name(key), name) << key;
  }

  corvina_test::TempFolder folder_;
  OpenSong songs_[1];
  OpenSong* savedTable_ = nullptr;
  int16_t savedCount_ = 0, savedIndex_ = -1;
  int16_t savedExt_ = 0;
};

// ---- Key names and labels ------------------------------------------------------------------------

TEST_F(MultiSampleEditorTest, EmptyKeysAboveASampleAreNamedByTheirShiftUpToThirtySix) {
  // The name of an empty key is the transposition of the nearest sample below plus the distance to
  // it. Key 62 is 12 above the sample on 50, so -12 + 12 gives "  0", and key 69 gives -12 + 19 =
  // "+ 7". Key 46 is 36 above key 10 and the last one named.
  Put(10, "C:\\s\\Piano.wav", 0);
  Put(50, "C:\\s\\Bass.wav", -12);
  Put(70, "C:\\s\\Lead.wav", -1);
  BuildKeyNames(1, nullptr);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(Name(k), "") << k;  // no lower key holds a sample
  ExpectNames({
      {10, "Piano"},
      {11, "+ 1"},
      {12, "+ 2"},
      {13, "+ 3"},
      {46, "+ 36"},  // the farthest shift
      {47, ""},
      {50, "Bass - 12"},
      {51, "- 11"},
      {52, "- 10"},
      {62, "  0"},
      {63, "+ 1"},
      {69, "+ 7"},
      {70, "Lead"},  // transposition -1: the name alone, nothing above it
      {71, ""},
      {72, ""},
  });
}

TEST_F(MultiSampleEditorTest, NamesCarryTheTranspositionAndTheExtensionWhenTheBrowserShowsIt) {
  // The limit of 36 counts the transposition too: from +24 only 12 more keys are named, so key 12
  // shows "+ 36" and key 13 nothing.
  Put(0, "C:\\s\\Up.wav", 24);
  Put(40, "C:\\s\\Down.wav", -36);
  BrowserExtSetting = 1;
  BuildKeyNames(1, nullptr);
  ExpectNames({
      {0, "Up.wav + 24"},
      {1, "+ 25"},
      {12, "+ 36"},
      {13, ""},
      {40, "Down.wav - 36"},
      {41, "- 35"},
  });
  // A long file name is cut to 20 characters.
  Put(72, "C:\\s\\A very long sample name indeed.wav", 0);
  // Names are worked out when they are built, not when a key changes, so the new sample needs
  // another build. The cut at 20 characters also takes off the extension, although extensions are
  // still shown here.
  BuildKeyNames(1, nullptr);
  EXPECT_EQ(Name(72), "A very long sample n");
}

TEST_F(MultiSampleEditorTest, TheKeysOfASetOrKitFileAreNamedByTheirDisplayNames) {
  // A set: the display name, else the file name without its extension; spreads named above.
  Put(0, "C:\\s\\Deep.wav", 0);
  // A display name takes the place of the file name, here "Sub Bass" for Deep.wav; key 5 has none
  // and falls back to "Hat".
  std::strcpy(Key(0).Label, "Sub Bass");
  Put(5, "C:\\s\\Hat.wav", -1);
  ASSERT_EQ(WriteMultiSampleSetFile(Path("Names.set").c_str()), 1);
  // A kit of MIDI sounds: no names above its keys.
  Put(0, "C:\\s\\Bd.mdf", 0);
  // Both files are written from the same editor keys, so the hat is removed before the kit is
  // saved and the kit holds key 0 alone.
  ClearMultiSampleKey(Key(5));
  ASSERT_EQ(WriteMultiSampleSetFile(Path("Drums.kit").c_str()), 1);
  // The first argument picks the list that is filled: 2 fills the drum key names, 0 the editor's
  // key names. The result is 6 here, with keys 0 to 5 named, and 1 for the kit, where key 0 alone
  // has a name.
  EXPECT_EQ(BuildKeyNames(2, Path("Names.set").c_str()), 6);
  EXPECT_STREQ(DrumKeyNames[0], "Sub Bass");
  EXPECT_STREQ(DrumKeyNames[1], "+ 1");
  EXPECT_STREQ(DrumKeyNames[4], "+ 4");
  EXPECT_STREQ(DrumKeyNames[5], "Hat");
  EXPECT_STREQ(DrumKeyNames[6], "");
  EXPECT_EQ(BuildKeyNames(0, Path("Drums.kit").c_str()), 1);
  EXPECT_EQ(Name(0), "Bd");
  EXPECT_EQ(Name(1), "");
  // A file that does not load names nothing.
  EXPECT_EQ(BuildKeyNames(0, Path("Missing.set").c_str()), 0);
  // "Bd" from the kit is gone, so a file that fails to load still clears the list.
  EXPECT_EQ(Name(0), "");
  EXPECT_EQ(LoadSoundFileDrumNames(2, Path("Names.set").c_str()), 6);
  EXPECT_EQ(LoadSoundFileDrumNames(2, "C:\\s\\Piano.mdf"), 0);
}

TEST_F(MultiSampleEditorTest, TheLabelOfAKeyNamesItsSampleOrTheLowerKeyThatServesIt) {
  // The nearest sample below a key serves it, even where a farther one would reach: key 66 belongs
  // to Low on 64 (-2 + 2 = 0, shown without a number), not to Pad on 60. Angle brackets mark a key
  // that borrows its sound. A sample with transposition -1 also blocks the ones below it, so key
  // 51 is silent although Bass on 30 is within reach.
  Put(10, "C:\\s\\Piano.wav", 0);
  Put(30, "C:\\s\\Bass.wav", -12);
  Put(50, "C:\\s\\Solo.wav", -1);
  Put(60, "C:\\s\\Pad.wav", 12);
  Put(64, "C:\\s\\Low.wav", -2);
  struct Row {
    int key;
    const char* label;
  } rows[] = {
      {5, "<No Sound>"},         // nothing below
      {10, "Piano"},
      {12, "< Piano + 2 >"},
      {29, "< Piano + 19 >"},
      {30, "Bass - 12"},
      {31, "< Bass - 11 >"},
      {42, "< Bass >"},
      {43, "< Bass + 1 >"},
      {50, "Solo"},
      {51, "<No Sound>"},        // transposition -1 serves only its own key
      {60, "Pad + 12"},
      {63, "< Pad + 15 >"},
      {64, "Low - 2"},
      {66, "< Low >"},
  };
  for (const Row& r : rows) EXPECT_EQ(Label(r.key), r.label) << r.key;
  // Shift 36 is the last one served; 37 is silent.
  ClearMultiSampleKey(Key(30));
  // With 30 and 50 empty, Piano on key 10 is the nearest sample below keys 46 and 47, which puts
  // the limit of 36 between them.
  ClearMultiSampleKey(Key(50));
  EXPECT_EQ(Label(46), "< Piano + 36 >");
  EXPECT_EQ(Label(47), "<No Sound>");
}

TEST_F(MultiSampleEditorTest, NoteNamesAtTheEndOfAFileNameGiveTheirKey) {
  // The key is the octave times 12 plus the note, so G#5 is 5 * 12 + 8 = 68; without an octave
  // digit the note counts as octave 3, so "Bass C" is 36. The result is -1 when the name ends in
  // no usable note.
  struct Row {
    const char* path;
    int baseNote;
    int key;
  } rows[] = {
      {"C:\\s\\Piano C3.wav", 0, 36},  {"C:\\s\\PianoC#3.wav", 0, 37}, {"C:\\s\\Bass C.wav", 0, 36},
      {"C:\\s\\BassC1.wav", 0, 12},    {"C:\\s\\Bass C01.wav", 0, 12}, {"C:\\s\\Str A0.wav", 0, 9},
      {"C:\\s\\Str G#5.wav", 0, 68},   {"C:\\s\\Str B 8.wav", 0, -1},  {"C:\\s\\Kick.wav", 0, -1},
      {"C:\\s\\Snare.wav", 0, -1},     {"C:\\s\\Hat9.wav", 0, -1},     {"C:\\s\\.wav", 0, -1},
      {"C:\\s\\Piano C3.wav", 2, 34},  {"C:\\s\\C0.wav", 0, 0},        {"C:\\s\\C0.wav", 1, -1},
  };
  for (const Row& r : rows) {
    // A base note of 2 is stored as 12 - 2 = 10 and moves C3 from key 36 down to 34. With base 1,
    // C0 would fall one below the first key, so it gives -1.
    SongSettings.BaseNoteCode = static_cast<int16_t>(r.baseNote ? 12 - r.baseNote : 0);
    EXPECT_EQ(ParseSampleNoteName(r.path), r.key) << r.path << " base " << r.baseNote;
  }
  SongSettings.BaseNoteCode = 0;
}

// ---- Editing ---------------------------------------------------------------------------------------

TEST_F(MultiSampleEditorTest, ASamplePutOnAKeyPlaysAtItsRootOrOnlyOnItsOwnKey) {
  Put(0, "C:\\s\\First.wav", 0);
  MultiSampleModified = 0;
  // The last argument chooses the transposition: 1 stores 0, so the keys above share the sample,
  // and 0 stores -1, for this key only. A key of -1 asks for the first empty key, which is 1 below
  // because key 0 is held.
  SetMultiSampleKey("C:\\s\\Root.wav", 20, 1);
  EXPECT_STREQ(Key(20).SampleFile, "C:\\s\\Root.wav");
  EXPECT_EQ(Key(20).PitchSpread, 0);
  EXPECT_EQ(Key(20).Level, 127);
  EXPECT_EQ(Key(20).Tempo, 0);
  EXPECT_EQ(MultiSampleModified, 1);
  SetMultiSampleKey("C:\\s\\Next.wav", -1, 0);  // the first empty key
  EXPECT_STREQ(Key(1).SampleFile, "C:\\s\\Next.wav");
  EXPECT_EQ(Key(1).PitchSpread, -1);
  // With every key full nothing changes.
  for (int k = 0; k < KeyMapKeyCount; ++k)
    if (!Key(k).SampleFile[0]) Put(k, "C:\\s\\Fill.wav", -1);
  SetMultiSampleKey("C:\\s\\None.wav", -1, 0);
  for (int k = 0; k < KeyMapKeyCount; ++k) EXPECT_STRNE(Key(k).SampleFile, "C:\\s\\None.wav");
}

TEST_F(MultiSampleEditorTest, RemoveSampleEmptiesTheSelectedKeyToItsDefaults) {
  Put(5, "C:\\s\\Gone.wav", 12, 40, 12000);
  Key(5).WindowStart = 7;
  std::strcpy(Key(5).Label, "Name");
  MultiSampleSelectedKey = 5;
  MultiSampleModified = 0;
  // Button 4 removes the sample of the selected key. The transposition goes back to -1 and the
  // level to 127, not to zero.
  MultiSampleEditorButton(4);
  EXPECT_EQ(Key(5).SampleFile[0], 0);
  EXPECT_EQ(Key(5).Label[0], 0);
  EXPECT_EQ(Key(5).WindowStart, 0);
  EXPECT_EQ(Key(5).Level, 127);
  EXPECT_EQ(Key(5).PitchSpread, -1);
  EXPECT_EQ(Key(5).Tempo, 0);
  EXPECT_EQ(MultiSampleModified, 1);
}

TEST_F(MultiSampleEditorTest, TheLevelSliderAndTheTransposeComboSetTheSelectedKey) {
  // The level is twice the distance from x = 464, held within 0 to 127: 500 gives 36 * 2 = 72, 527
  // gives 126, and 600 is cut to 127.
  EXPECT_EQ(MultiSampleLevelAt(400), 0);
  EXPECT_EQ(MultiSampleLevelAt(464), 0);
  EXPECT_EQ(MultiSampleLevelAt(500), 72);
  EXPECT_EQ(MultiSampleLevelAt(527), 126);
  EXPECT_EQ(MultiSampleLevelAt(600), 127);
  Put(8, "C:\\s\\Key.wav", -1);
  EXPECT_EQ(CurrentTransposeChoice(), 6);  // "Off" without a selection
  MultiSampleSelectedKey = 8;
  DragMultiSampleLevel(490);
  EXPECT_EQ(Key(8).Level, 52);
  // The transposition each combo entry stores, in list order; the last one, -1, is "Off".
  const int values[] = {24, 12, 0, -12, -24, -36, -1};
  for (int choice = 0; choice < TransposeChoiceCount; ++choice) {
    ChooseMultiSampleTransposition(choice);
    EXPECT_EQ(Key(8).PitchSpread, values[choice]) << TransposeChoiceTexts[choice];
    EXPECT_EQ(CurrentTransposeChoice(), choice);
  }
  // A transposition that is not in the list is shown as "Off".
  EXPECT_EQ(TransposeChoiceOf(5), 6);
}

TEST_F(MultiSampleEditorTest, AKeyAuditionsTheNearestSampleAtOrBelowItShiftedByItsTransposition) {
  // The note played is 36 plus the shift, 36 being the sample's own pitch: key 13 is 3 above Piano
  // and gives 39, and key 31 is one above Bass and gives 36 - 12 + 1 = 25.
  Put(10, "C:\\s\\Piano.wav", 0);
  Put(30, "C:\\s\\Bass.wav", -12);
  Put(50, "C:\\s\\Solo.wav", -1);
  struct Row {
    int selected, note, sampleKey;
  } rows[] = {
      {5, -1, -1}, {10, 36, 10}, {11, 37, 10}, {12, 38, 10}, {13, 39, 10}, {30, 24, 30},
      {31, 25, 30}, {50, 36, 50}, {51, -1, -1},
  };
  for (const Row& r : rows) {
    // Starts at a value no row expects, so a call that finds no sample must be seen to write -1.
    int key = 99;
    EXPECT_EQ(MultiSamplePreviewNote(r.selected, &key), r.note) << r.selected;
    EXPECT_EQ(key, r.sampleKey) << r.selected;
  }
  // A note above 72 is not played.
  Put(0, "C:\\s\\High.wav", 24);
  EXPECT_EQ(MultiSamplePreviewNote(9, nullptr), 69);
  // Without Piano the sample on key 0 serves key 13 as well; 13 + 24 + 36 = 73 is one above the
  // highest note played.
  ClearMultiSampleKey(Key(10));
  EXPECT_EQ(MultiSamplePreviewNote(13, nullptr), -1);  // 13 + 24 + 36
}

TEST_F(MultiSampleEditorTest, AnAuditionTakesThePathLevelAndTempoOfTheKeyThatSounds) {
  // (What the sink hears is the Windows test's: natively no output opens.)
  Put(10, "C:\\s\\Piano.wav", 0, 90, 12000);
  // Key 12 is empty, so the path, level and tempo have to come from key 10, which serves it.
  MultiSampleSelectedKey = 12;
  PreviewMultiSampleKey();
  EXPECT_STREQ(MultiSamplePreviewPath, "C:\\s\\Piano.wav");
  EXPECT_EQ(MultiSamplePreviewLevel, 90);
  EXPECT_EQ(MultiSamplePreviewTempo, 12000);
}

// ---- Saving and loading ---------------------------------------------------------------------------

TEST_F(MultiSampleEditorTest, ASavedSetIsWrittenKeyByKeyAndTheLoaderReadsBackTheSameSet) {
  Put(0, "C:\\s\\Low.wav", 12, 100, 12000);
  Put(36, "C:\\s\\Mid.wav", 0, 64);
  std::strcpy(Key(36).Label, "Middle");
  Key(36).WindowStart = 100;
  Key(36).WindowEnd = 5000;
  Put(72, "C:\\s\\Top.wav", -1, 1, -5);
  MultiSampleModified = 1;
  g_chosenSetPath = Path("Piano");  // the extension is added
  ASSERT_EQ(SaveMultiSampleSet(), 1);
  EXPECT_EQ(g_dialogKinds, std::vector<int>{FileDialogSaveMultisample});
  EXPECT_EQ(std::string(MultiSampleSetPath), Path("Piano.set"));
  EXPECT_EQ(MultiSampleModified, 0);
  const std::string bytes = corvina_test::ReadWholeFile(Path("Piano.set"));
  // The file is a two-byte version, 301 with the low byte first, then one record of 434 bytes for
  // each used key: a two-byte key number and 432 bytes of key data. Three keys make 2 + 3 * 434 =
  // 1304 bytes; empty keys are not stored.
  ASSERT_EQ(bytes.size(), 2u + 3u * 434u);
  EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 301 & 0xFF);
  EXPECT_EQ(static_cast<uint8_t>(bytes[1]), 301 >> 8);
  // Record n starts at 2 + n * 434 with its key number, so the second record names key 36 and the
  // third key 72.
  EXPECT_EQ(static_cast<uint8_t>(bytes[2 + 434]), 36);
  EXPECT_EQ(static_cast<uint8_t>(bytes[2 + 2 * 434]), 72);
  // Field by field at their offsets: the middle key's level 64 at 396, its window start at 0.
  EXPECT_EQ(static_cast<uint8_t>(bytes[2 + 434 + 2 + 396]), 64);
  EXPECT_EQ(static_cast<uint8_t>(bytes[2 + 434 + 2 + 0]), 100);
  // A copy is needed because the editor's keys are emptied before the set is loaded back. Whole
  // keys are compared, the empty ones included, so both loaders must also leave unused keys at the
  // same defaults.
  MultisampleKey saved[KeyMapKeyCount];
  std::memcpy(saved, MultiSampleEditorKeys, sizeof saved);

  // The set loader of the tracks reads the same keys.
  char path[256];
  std::snprintf(path, sizeof path, "%s", Path("Piano.set").c_str());
  ASSERT_EQ(LoadMultisample(path, MultisampleModeSet, 0, 0), 1);
  for (int k = 0; k < KeyMapKeyCount; ++k) EXPECT_EQ(std::memcmp(&CurrentKeyMap[k], &saved[k], sizeof saved[k]), 0) << k;

  // And the editor loads it back after a new set.
  NewMultiSampleSet();
  ASSERT_EQ(LoadMultiSampleSet(-1, Path("Piano.set").c_str()), 1);
  for (int k = 0; k < KeyMapKeyCount; ++k)
    EXPECT_EQ(std::memcmp(&MultiSampleEditorKeys[k], &saved[k], sizeof saved[k]), 0) << k;
  EXPECT_EQ(std::string(MultiSampleSetPath), Path("Piano.set"));
  char title[300];
  MultiSampleEditorTitle(title, sizeof title);
  EXPECT_STREQ(title, "MultiSample Editor - Piano");
}

TEST_F(MultiSampleEditorTest, ASetThatCannotBeWrittenIsReportedAndStaysModified) {
  Put(3, "C:\\s\\One.wav", 0);
  MultiSampleModified = 1;
  // The folder does not exist, so the file cannot be created and the save fails after the dialog
  // was accepted.
  g_chosenSetPath = Path("missing folder/Piano.set");
  EXPECT_EQ(SaveMultiSampleSet(), 0);
  ASSERT_EQ(g_editorMessages.size(), 1u);
  EXPECT_EQ(g_editorMessages[0].text, "Error saving MultiSample file.");
  EXPECT_EQ(g_editorMessages[0].title, "MultiSample Editor");
  // The second hex digit of the type holds the icon; the buttons are in the lowest digit.
  EXPECT_EQ(g_editorMessages[0].type & 0xF0u, static_cast<unsigned>(MessageIconStop));
  EXPECT_EQ(MultiSampleModified, 1);
  // A cancelled dialog saves nothing and asks nothing.
  g_chosenSetPath.clear();
  EXPECT_EQ(SaveMultiSampleSet(), 0);
  EXPECT_EQ(g_editorMessages.size(), 1u);
}

TEST_F(MultiSampleEditorTest, CopySamplesPutsTheMembersIntoTheSamplesFolderBesideTheSet) {
  const std::string a = WriteFile("src/Kick.wav", SmallWav());
  const std::string b = WriteFile("other/Snare.wav", SmallWav());
  Put(0, a, 0);
  Put(1, b, -1);
  Put(2, a, -1);  // the same sample twice is copied once
  // This path is never written, so there is nothing to copy from it; the save still succeeds and
  // gives no message.
  Put(3, Path("src/Missing.wav"), -1);
  // The set's own folder has to be there for the save; the "Drums samples" folder below it is made
  // by the save.
  std::filesystem::create_directories(Path("sets"));
  g_chosenSetPath = Path("sets/Drums.set");
  g_copyOption = 1;
  ASSERT_EQ(SaveMultiSampleSet(), 1);
  const std::string copies = Path("sets/Drums samples");
  EXPECT_EQ(corvina_test::ReadWholeFile(copies + "/Kick.wav"), SmallWav());
  EXPECT_EQ(corvina_test::ReadWholeFile(copies + "/Snare.wav"), SmallWav());
  EXPECT_EQ(std::string(Key(0).SampleFile), copies + "/Kick.wav");
  EXPECT_EQ(std::string(Key(1).SampleFile), copies + "/Snare.wav");
  EXPECT_EQ(std::string(Key(2).SampleFile), copies + "/Kick.wav");
  EXPECT_EQ(std::string(Key(3).SampleFile), Path("src/Missing.wav"));  // a missing sample keeps its path
  // The saved set names the copies.
  char path[256];
  std::snprintf(path, sizeof path, "%s", Path("sets/Drums.set").c_str());
  ASSERT_EQ(LoadMultisample(path, MultisampleModeSet, 0, 0), 1);
  EXPECT_EQ(std::string(CurrentKeyMap[1].SampleFile), copies + "/Snare.wav");
  // Saved again, the samples already lie there and nothing is copied or changed.
  ASSERT_EQ(SaveMultiSampleSet(), 1);
  // The key already names the copy, so saving again must not add another "samples" folder to its
  // path.
  EXPECT_EQ(std::string(Key(0).SampleFile), copies + "/Kick.wav");
  EXPECT_TRUE(g_editorMessages.empty());
}

TEST_F(MultiSampleEditorTest, ACopyWhosePathWouldNotFitAKeyIsRefusedWithAMessage) {
  // A set folder of about 230 characters: "<set> samples\" and the file name pass 255.
  std::string deep = "sets";
  while (Path(deep).size() < 225) deep += "/deeper_folder";
  // Each step adds 14 characters, so the folder ends between 225 and 238 unless the temporary path
  // was already longer. The set path adds 8 and fits in 255, while "/Set samples/" and the
  // 34-character file name add 47, at least 272 in all. The ASSERT below stops the test if the set
  // path itself is too long.
  std::filesystem::create_directories(Path(deep));
  const std::string a = WriteFile("src/A rather long sample file name.wav", SmallWav());
  Put(0, a, 0);
  g_chosenSetPath = Path(deep + "/Set.set");
  ASSERT_LT(g_chosenSetPath.size(), 255u);
  g_copyOption = 1;
  MultiSampleModified = 1;
  EXPECT_EQ(SaveMultiSampleSet(), 0);
  ASSERT_EQ(g_editorMessages.size(), 1u);
  EXPECT_NE(g_editorMessages[0].text.find("exceeds the 255 character available length"), std::string::npos);
  EXPECT_EQ(g_editorMessages[0].title, "MultiSample Editor");
  EXPECT_EQ(std::string(Key(0).SampleFile), a);  // the key is unchanged
  // The length is checked before anything is written: a refusal leaves neither a set file nor a
  // samples folder.
  EXPECT_FALSE(std::filesystem::exists(Path(deep + "/Set.set")));
  EXPECT_FALSE(std::filesystem::exists(Path(deep + "/Set samples")));
  EXPECT_EQ(MultiSampleModified, 1);
}

TEST_F(MultiSampleEditorTest, TwoSamplesOfOneNameAreNotCopiedOverEachOther) {
  const std::string a = WriteFile("one/Hit.wav", SmallWav());
  // The clash is between two paths with one file name; the same path on two keys is no clash and
  // is copied once. Both keys keep their old paths after the refusal.
  const std::string b = WriteFile("two/Hit.wav", SmallWav() + "x");
  Put(0, a, 0);
  Put(1, b, 0);
  g_chosenSetPath = Path("Kit.set");
  g_copyOption = 1;
  EXPECT_EQ(SaveMultiSampleSet(), 0);
  ASSERT_EQ(g_editorMessages.size(), 1u);
  EXPECT_NE(g_editorMessages[0].text.find("same file name"), std::string::npos);
  EXPECT_EQ(std::string(Key(0).SampleFile), a);
  EXPECT_EQ(std::string(Key(1).SampleFile), b);
}

TEST_F(MultiSampleEditorTest, SavingUnderANewNameOffersTheTracksOfTheOldSetTheNewFile) {
  Put(0, "C:\\s\\A.wav", 0);
  // The first save gives the editor the path Old.set, which the second save compares with the
  // tracks' files to find those that use it.
  g_chosenSetPath = Path("Old.set");
  ASSERT_EQ(SaveMultiSampleSet(), 1);
  for (int t : {2, 4}) {
    TrackRecord& r = MakeTrack(t, 1, Path("Old.set").c_str());
    r.MultisampleSet = 1;
  }
  g_chosenSetPath = Path("New.set");
  g_editorAnswers = {AnswerYes, AnswerNo};
  ASSERT_EQ(SaveMultiSampleSet(), 1);
  ASSERT_EQ(g_editorMessages.size(), 2u);
  // The question counts tracks from 1, so track index 2 is asked about as track 3.
  EXPECT_EQ(g_editorMessages[0].text, "Load new file into track 3?");
  EXPECT_EQ(g_editorMessages[0].title, "MultiSample Editor.");
  EXPECT_EQ(g_editorMessages[1].text, "Load new file into track 5?");
  EXPECT_EQ(std::string(Track(2).FileName), Path("New.set"));
  EXPECT_EQ(std::string(Track(4).FileName), Path("Old.set"));
}

TEST_F(MultiSampleEditorTest, TheSaveQuestionSavesDiscardsOrCancels) {
  MultiSampleModified = 0;
  // The result says whether the caller may go on: 1 for an unchanged set, for No and for a
  // completed save, 0 for Cancel and for a save that did not happen.
  EXPECT_EQ(ConfirmSaveMultiSampleSet(1), 1);
  EXPECT_TRUE(g_editorMessages.empty());  // nothing to ask
  std::snprintf(MultiSampleSetPath, sizeof MultiSampleSetPath, "%s", Path("Keys.set").c_str());
  Put(1, "C:\\s\\A.wav", 0);
  MultiSampleModified = 1;
  g_editorAnswers = {AnswerCancel};
  EXPECT_EQ(ConfirmSaveMultiSampleSet(1), 0);
  EXPECT_EQ(g_editorMessages.back().text, "Save changes to Keys?");
  EXPECT_EQ(g_editorMessages.back().type & 0xFu, static_cast<unsigned>(MessageYesNoCancel));
  EXPECT_EQ(MultiSampleModified, 1);
  g_editorAnswers = {AnswerNo};
  EXPECT_EQ(ConfirmSaveMultiSampleSet(1), 1);
  // No discards the changes by clearing the flag, so the same question is not asked twice.
  EXPECT_EQ(MultiSampleModified, 0);
  // Yes with the dialog cancelled: the save's result.
  MultiSampleModified = 1;
  g_editorAnswers = {AnswerYes};
  // No path is set yet, so the save dialog is cancelled and the set stays modified; that is why
  // the next Yes asks and saves again.
  EXPECT_EQ(ConfirmSaveMultiSampleSet(1), 0);
  g_editorAnswers = {AnswerYes};
  g_chosenSetPath = Path("Keys.set");
  EXPECT_EQ(ConfirmSaveMultiSampleSet(1), 1);
  EXPECT_TRUE(std::filesystem::exists(Path("Keys.set")));
  EXPECT_EQ(MultiSampleModified, 0);
}

TEST_F(MultiSampleEditorTest, AKitIsNotOpenedAndADamagedSetLeavesTheEditorAsItWas) {
  Put(4, "C:\\s\\Keep.wav", 0);
  WriteFile("Drums.kit", std::string("\x2d\x01", 2));
  EXPECT_EQ(LoadMultiSampleSet(-1, Path("Drums.kit").c_str()), 0);
  // The length is given because the bytes contain a zero, which would end a plain C string. After
  // the version and a key number come 5 bytes where a record needs 432, so the load fails and must
  // not have emptied key 4.
  WriteFile("Broken.set", std::string("\x2d\x01\x50\x00", 4) + "short");
  EXPECT_EQ(LoadMultiSampleSet(-1, Path("Broken.set").c_str()), 0);
  EXPECT_STREQ(Key(4).SampleFile, "C:\\s\\Keep.wav");
}

TEST_F(MultiSampleEditorTest, TheEditorOpensOnATracksSetAndTheSameTrackClosesIt) {
  Put(7, "C:\\s\\Seven.wav", 0, 77);
  ASSERT_EQ(WriteMultiSampleSetFile(Path("Track.set").c_str()), 1);
  SetMultiSampleEditorOpen(false);
  // Empties the editor after the file is written, so what key 7 holds later can only have come
  // from the track's set.
  NewMultiSampleSet();
  TrackRecord& r = MakeTrack(3, 0, Path("Track.set").c_str());
  r.MultisampleSet = 1;
  OpenMultiSampleEditor(3);
  ASSERT_TRUE(MultiSampleEditorIsOpen());
  EXPECT_EQ(MultiSampleEditedTrack, 3);
  EXPECT_EQ(MultiSampleModified, 0);
  EXPECT_STREQ(Key(7).SampleFile, "C:\\s\\Seven.wav");
  EXPECT_EQ(Key(7).Level, 77);
  EXPECT_EQ(std::string(MultiSampleSetPath), Path("Track.set"));
  // The same track again closes the editor, asking first when the set changed.
  MultiSampleModified = 1;
  g_editorAnswers = {AnswerNo};
  // Opening works as a toggle for the track being edited. The answer No lets it close without
  // saving; a Cancel would keep it open.
  OpenMultiSampleEditor(3);
  EXPECT_FALSE(MultiSampleEditorIsOpen());
  EXPECT_EQ(MultiSampleEditedTrack, -1);
  ASSERT_EQ(g_editorMessages.size(), 1u);
  EXPECT_EQ(g_editorMessages[0].text, "Save changes to Track?");
  // A track without a set opens a new one.
  MakeTrack(4, 0, "C:\\s\\Plain.wav");
  // This track's file is no set, so the editor opens untied to it and the edited track stays -1.
  OpenMultiSampleEditor(4);
  EXPECT_TRUE(MultiSampleEditorIsOpen());
  EXPECT_EQ(MultiSampleEditedTrack, -1);
  EXPECT_FALSE(AnyMultiSampleKeyUsed());
  EXPECT_STREQ(MultiSampleSetPath, "Untitled Set");
}

// ---- The folder search ------------------------------------------------------------------------------

TEST_F(MultiSampleEditorTest, TheNoteSearchPutsEachNamedNoteOnItsKeyAtItsOwnPitch) {
  WriteFile("notes/Piano C3.wav", SmallWav());
  WriteFile("notes/Piano C#3.wav", SmallWav());
  WriteFile("notes/Piano D9.wav", SmallWav());  // names no key
  WriteFile("notes/Broken E3.wav", "not a wave file");
  WriteFile("notes/Piano F3.mp3", "mp3 files are not searched for notes");
  // The folder is joined directly to the file names, so it needs its trailing separator.
  const std::string folder = Path("notes") + "/";
  // The second argument 1 places files by the note in their name, 0 fills empty keys in order. Of
  // the five files two count: D9 lies beyond the keys, the E3 file is no valid WAV, and the F3
  // file is an MP3.
  EXPECT_EQ(SearchSampleNotesIn(folder.c_str(), 1), 2);
  EXPECT_EQ(std::string(Key(36).SampleFile), folder + "Piano C3.wav");
  EXPECT_EQ(std::string(Key(37).SampleFile), folder + "Piano C#3.wav");
  EXPECT_EQ(Key(36).PitchSpread, 0);
  EXPECT_EQ(Key(37).PitchSpread, 0);
  for (int k = 0; k < KeyMapKeyCount; ++k)
    if (k != 36 && k != 37) EXPECT_EQ(Key(k).SampleFile[0], 0) << k;
}

TEST_F(MultiSampleEditorTest, AddingFolderFilesFillsTheEmptyKeysInNameOrderUntilTheyAreFull) {
  WriteFile("files/b.wav", SmallWav());
  WriteFile("files/A.wav", SmallWav());
  WriteFile("files/notes.txt", "x");
  Put(0, "C:\\s\\Held.wav", 0);
  const std::string folder = Path("files") + "/";
  EXPECT_EQ(SearchSampleNotesIn(folder.c_str(), 0), 2);
  // b.wav was written first, so the order comes from the names and not from the order of creation.
  // Key 0 is held and filling starts at key 1.
  EXPECT_EQ(std::string(Key(1).SampleFile), folder + "A.wav");
  EXPECT_EQ(std::string(Key(2).SampleFile), folder + "b.wav");
  EXPECT_EQ(Key(1).PitchSpread, -1);
  for (int k = 0; k < KeyMapKeyCount; ++k)
    if (!Key(k).SampleFile[0]) Put(k, "C:\\s\\Fill.wav", -1);
  // With no empty key left the search adds nothing and returns 0.
  EXPECT_EQ(SearchSampleNotesIn(folder.c_str(), 0), 0);
}

// ---- The browser while the editor is open -----------------------------------------------------------

TEST_F(MultiSampleEditorTest, AFileSelectedInTheBrowserBecomesTheSelectedKeysSample) {
  Put(9, "C:\\s\\Old.wav", 12, 50);
  MultiSampleSelectedKey = 9;
  MultiSampleModified = 0;
  // The result is 1 only when the selected key took the file. A file of another type or the sample
  // the key already has gives 0 and leaves the set unmodified.
  EXPECT_EQ(BrowserMultiSampleSelection("C:\\s\\Readme.txt", 0, 500), 0);
  EXPECT_EQ(BrowserMultiSampleSelection("C:\\s\\Old.wav", 0, 500), 0);  // its own sample
  EXPECT_EQ(MultiSampleModified, 0);
  EXPECT_EQ(BrowserMultiSampleSelection("C:\\s\\New.mp3", 0, 500), 1);
  EXPECT_STREQ(Key(9).SampleFile, "C:\\s\\New.mp3");
  // The new sample does not inherit the old one's level of 50; the key starts again at the
  // default.
  EXPECT_EQ(Key(9).Level, 127);
  EXPECT_EQ(MultiSampleModified, 1);
  EXPECT_STREQ(MultiSamplePreviewPath, "C:\\s\\New.mp3");
  // A double-click fills the first free key.
  BrowserMultiSampleFileOk("C:\\s\\Free.wav");
  // The free key is used although key 9 is still selected, so a double-click does not replace the
  // selected key's sample.
  EXPECT_STREQ(Key(0).SampleFile, "C:\\s\\Free.wav");
}

TEST_F(MultiSampleEditorTest, WithoutASelectedKeyABrowserFileIsOnlyAuditioned) {
  MultiSampleSelectedKey = -1;
  // An empty last path counts as not being a WAV file, which adds half of the 500 ms delay: 1000 +
  // 20 + 250 = 1270. The second file follows a WAV and waits only the 20 ms.
  LastPreviewedPath[0] = 0;
  DelayedPreviewTime = 0;
  EXPECT_EQ(BrowserMultiSampleSelection("C:\\s\\Try.wav", 1000, 500), 0);
  EXPECT_FALSE(AnyMultiSampleKeyUsed());
  EXPECT_STREQ(LastPreviewedPath, "C:\\s\\Try.wav");
  EXPECT_EQ(DelayedPreviewTime, 1000u + 20u + 250u);  // the previous file was not a WAV file
  EXPECT_EQ(BrowserMultiSampleSelection("C:\\s\\Next.wav", 2000, 500), 0);
  EXPECT_EQ(DelayedPreviewTime, 2020u);
  // The pending preview time is global and TearDown does not reset it, so it is cleared here.
  DelayedPreviewTime = 0;
}

TEST_F(MultiSampleEditorTest, LeavingTheEditorAsksToSaveAndACancelKeepsItOpen) {
  Put(2, "C:\\s\\A.wav", 0);
  MultiSampleModified = 1;
  MultiSampleEditedTrack = 3;
  g_editorAnswers = {AnswerCancel};
  // A cancel has to leave everything in place, the edited track included, so that a later leave
  // asks again.
  EXPECT_EQ(LeaveMultiSampleEditor(1), 0);
  EXPECT_TRUE(MultiSampleEditorIsOpen());
  EXPECT_EQ(MultiSampleEditedTrack, 3);
  g_editorAnswers = {AnswerNo};
  EXPECT_EQ(LeaveMultiSampleEditor(1), 1);
  EXPECT_FALSE(MultiSampleEditorIsOpen());
  EXPECT_EQ(MultiSampleEditedTrack, -1);
  EXPECT_EQ(g_editorMessages.size(), 2u);
  EXPECT_EQ(LeaveMultiSampleEditor(1), 1);  // not open: nothing asked
  EXPECT_EQ(g_editorMessages.size(), 2u);
}

// ---- Notes played while the editor is open ----------------------------------------------------------

TEST_F(MultiSampleEditorTest, NotesPlayedWhileTheEditorIsOpenSelectAndDeselectKeys) {
  // The input target is worked out on request, so it is updated after the editor opens or closes
  // and before notes are sent. Mode 1 sends them to the editor.
  UpdateInputTarget(0);
  EXPECT_EQ(InputTarget.mode, 1);
  Put(20, "C:\\s\\Low.wav", 0);
  // Note 36 of the computer keyboard is key row 24: selected on the key-down, the key-up does nothing.
  DispatchNoteInput(36, 1, -1, 1);
  EXPECT_EQ(MultiSampleSelectedKey, 24);
  DispatchNoteInput(36, 0, -1, 1);
  EXPECT_EQ(MultiSampleSelectedKey, 24);
  DispatchNoteInput(44, 1, -1, 1);
  EXPECT_EQ(MultiSampleSelectedKey, 32);
  DispatchNoteInput(44, 1, -1, 1);  // the selected key again: deselected
  EXPECT_EQ(MultiSampleSelectedKey, -1);
  SetMultiSampleEditorOpen(false);
  UpdateInputTarget(0);
  EXPECT_NE(InputTarget.mode, 1);
}

}  // namespace
