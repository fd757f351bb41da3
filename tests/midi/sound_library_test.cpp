// The MIDI sound library on real folders of a test data folder: the sound list and the drum kit a
// folder of drum sounds gives, the export and re-import of an instrument's whole sound tree, the
// patch-name script, hostile export files that try to reach outside the instrument's folder, and
// the deletion of an instrument.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/message_dialog.h"
#include "midi/midi_instruments.h"
#include "midi/sound_files.h"
#include "midi/sound_library.h"
#include "samples/progress_dialog.h"
#include "tests/midi/midi_fixture.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary mode so the "\r\n" ends compared below arrive unchanged. A file that cannot be
// opened gives an empty string, not an error.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Splits at "\n" and drops one "\r" before it. Blank lines inside the text are kept, so fixed
// indexes such as lines[2] of an export still hold; a final line end adds no extra entry.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  std::string line;
  while (std::getline(s, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
  }
  return out;
}

// Every file below a folder with its contents, by relative path.
std::vector<std::string> Tree(const std::string& folder) {
  std::vector<std::string> out;
  // The directory iterator would throw on a folder that does not exist; here it counts as an empty
  // tree.
  if (!fs::exists(folder)) return out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.is_regular_file())
      out.push_back(fs::relative(e.path(), folder).generic_string() + " = " + Slurp(e.path().string()));
  // Directory iteration has no fixed order, so the sort is what allows two trees to be compared
  // and tree[0] to be named in a test. Empty folders leave no entry.
  std::sort(out.begin(), out.end());
  return out;
}

// Gives every test one instrument, "Module" in slot 0, with five sound files, and answers message
// boxes itself while keeping their texts in said.
class SoundLibraryTest : public corvina_test::MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    said.clear();
    before_ = GetMessageAnswerHook();
    // The low four bits of the type select the buttons; 4 is the Yes/No box, which gets Yes so
    // that a confirmed action goes ahead. Other boxes get OK. The lambda captures nothing, as a
    // plain function hook requires, which is why said is static.
    SetMessageAnswerHook([](const char* text, const char*, unsigned type) {
      said.push_back(text);
      return static_cast<int>((type & 0xF) == 4 ? AnswerYes : AnswerOk);
    });
    MakeInstrument(0, "Module", -1);
    // The fields are program, bank MSB, bank LSB and drum key, with -1 for none. Tom lies among
    // the drums but has key -1, so it counts as a note sound.
    WriteSound("Module/Drums/Kick.mdf", "0,127,0,36\r\n");
    WriteSound("Module/Drums/Snare.mdf", "0,127,0,38\r\n");
    WriteSound("Module/Drums/Bell.mdf", "0,127,0,100\r\n");
    WriteSound("Module/Drums/Tom.mdf", "4,-1,-1,-1\r\n");
    WriteSound("Module/Piano.mdf", "0,-1,-1,-1\r\n");
  }
  void TearDown() override {
    // The hook is global, so the earlier one is put back before the base fixture is torn down.
    SetMessageAnswerHook(before_);
    MidiFixture::TearDown();
  }
  // Shared by all tests of the fixture, so SetUp has to empty it.
  static std::vector<std::string> said;
  MessageAnswerHook before_ = nullptr;
};
std::vector<std::string> SoundLibraryTest::said;

TEST_F(SoundLibraryTest, AFolderOfDrumSoundsGivesAKitAndTheListCountsEverySound) {
  ASSERT_TRUE(BuildInstrumentSoundList(0, 3));
  const std::vector<std::string> list = Lines(Slurp(Data() + "Module.def"));
  // The sub-folder first: its kit line before its first drum sound, then the folder's own sound.
  ASSERT_EQ(list.size(), 6u) << Slurp(Data() + "Module.def");
  // A sound directly in the instrument's folder has an empty folder part, hence the leading
  // backslash.
  EXPECT_EQ(list.back(), "0,-1,-1,-1,\\Piano.mdf");
  int kits = 0, drums = 0, notes = 0;
  for (const std::string& l : list) {
    // Kit lines have to be tested first: "0,127,0,-1,Drums.kit" also contains ",-1,Drums" and
    // would otherwise be counted as a note sound.
    if (l.find(".kit") != std::string::npos) {
      ++kits;
      EXPECT_EQ(l, "0,127,0,-1,Drums.kit");
    } else if (l.find(",-1,\\") != std::string::npos || l.find(",-1,Drums") != std::string::npos) {
      ++notes;
    } else {
      ++drums;
    }
  }
  EXPECT_EQ(kits, 1);
  EXPECT_EQ(MidiInstruments[0].drumKitCount, 1);
  // Kick, Snare and Bell are counted by their keys, Bell too although the kit has no place for it;
  // Tom and Piano make the two note sounds.
  EXPECT_EQ(MidiInstruments[0].drumSoundCount, 3);
  EXPECT_EQ(MidiInstruments[0].noteSoundCount, 2);
  // The kit: version 301, keys 36 and 38 as indices 12 and 14 with their sound files; key 100 is
  // listed but has no place in a kit.
  const std::string kit = Slurp(DataPath("Module/Drums.kit"));
  // A two-byte version, then for each of the two keys a two-byte index and a 432-byte entry: 2 + 2
  // * 434 = 870 bytes.
  ASSERT_EQ(kit.size(), 2u + 2 * (2 + 432));
  // Low byte first: 301 is stored as 45, 1, and 45 + 1 * 256 = 301.
  EXPECT_EQ(static_cast<uint8_t>(kit[0]) | static_cast<uint8_t>(kit[1]) << 8, 301);
  EXPECT_EQ(kit[2], 12);
  // The second record starts 434 bytes after the first. Index is key minus 24, so 38 gives 14, and
  // key 100 would give 76.
  EXPECT_EQ(kit[2 + 434], 14);
  // Skips the version, the index and 12 bytes of the entry; the path is read up to its terminating
  // zero.
  EXPECT_EQ(std::string(kit.c_str() + 2 + 2 + 12), DataPath("Module/Drums/Kick.mdf"));
  EXPECT_EQ(static_cast<uint8_t>(kit[2 + 2 + 396]), 127);
  // Kind 2 lists the same sounds and makes no kit.
  fs::remove(DataPath("Module/Drums.kit"));
  // The old kit was removed first, so finding none now shows that kind 2 wrote none. The list is
  // one line shorter than before, without the kit line.
  ASSERT_TRUE(BuildInstrumentSoundList(0, 2));
  EXPECT_FALSE(fs::exists(DataPath("Module/Drums.kit")));
  EXPECT_EQ(Lines(Slurp(Data() + "Module.def")).size(), 5u);
}

TEST_F(SoundLibraryTest, AnExportedInstrumentImportsAsTheSameSoundTree) {
  MidiInstrument& m = MidiInstruments[0];
  m.xgEffects = 1;
  m.outputSync = 2;
  std::snprintf(m.effects[3].name, sizeof m.effects[3].name, "Brightness");
  m.effects[3].valueController = 74;
  m.effects[3].defaultLevel = 64;
  m.effects[3].onOffController = -1;
  const std::string file = Data() + "Module.qxi";
  ASSERT_TRUE(ExportMidiInstrumentTo(0, file.c_str()));
  const std::vector<std::string> lines = Lines(Slurp(file));
  ASSERT_GE(lines.size(), 7u);
  EXPECT_EQ(lines[0], "v3.0");
  // One digit per channel, the note channels here and the drum channels on the next line. Only the
  // tenth digit differs from its neighbours: channel 10 plays drums and no notes.
  EXPECT_EQ(lines[2], "1111111110111111");
  EXPECT_EQ(lines[3], "0000000001000000");
  // The first two numbers are xgEffects and outputSync as set above.
  EXPECT_EQ(lines[4], "1,2,0,0");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "74,64,-1,Brightness"), lines.end());
  // Four -1 fields and a name in brackets open a folder; the sound lines after it belong to that
  // folder.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "-1,-1,-1,-1,[Drums]"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "0,127,0,36,Kick"), lines.end());
  // Into a new slot: the file's name, the same settings, the same files.
  ASSERT_TRUE(ImportMidiInstrumentFrom(1, file.c_str()));
  // The name comes from the file name, "Module", which slot 0 already has, so a number is added.
  EXPECT_STREQ(MidiInstruments[1].name, "Module (2)") << "made unique beside the exported one";
  EXPECT_EQ(MidiInstruments[1].xgEffects, 1);
  EXPECT_EQ(MidiInstruments[1].outputSync, 2);
  EXPECT_EQ(MidiInstruments[1].noteChannels[0], 1);
  EXPECT_EQ(MidiInstruments[1].drumChannels[9], 1);
  bool brightness = false;
  // Searched by name, so the test does not depend on which entry of the table the effect lands in.
  for (const MidiEffectEntry& e : MidiInstruments[1].effects)
    if (!std::strcmp(e.name, "Brightness")) brightness = e.valueController == 74 && e.defaultLevel == 64;
  EXPECT_TRUE(brightness) << "the effect came with its controller and level";
  EXPECT_EQ(Tree(DataPath("Module (2)")), Tree(DataPath("Module"))) << "the same folders and sound files";
  EXPECT_TRUE(said.empty());
}

TEST_F(SoundLibraryTest, AHostileExportFileStaysInsideTheInstrumentsFolder) {
  const std::string file = Data() + "Hostile.qxi";
  // The first three folder names climb up, start at the root or name a drive; the sound after each
  // must vanish with its folder. "Good" is a plain name and takes two sounds, one of them with a
  // path for a name.
  std::ofstream(file, std::ios::binary) << "v3.0\r\n\r\n1111111111111111\r\n0000000000000000\r\n0,0,0,0\r\n"
                                           "-1,-1,-1\r\n"
                                           "-1,-1,-1,-1,[..\\..\\Escape]\r\n1,2,3,-1,Out\r\n"
                                           "-1,-1,-1,-1,[\\Rooted]\r\n1,2,3,-1,Root\r\n"
                                           "-1,-1,-1,-1,[C:\\Windows]\r\n1,2,3,-1,Drive\r\n"
                                           "-1,-1,-1,-1,[Good]\r\n1,2,3,-1,..\\..\\Sneak\r\n5,0,0,-1,Fine\r\n";
  ASSERT_TRUE(ImportMidiInstrumentFrom(2, file.c_str()));
  ASSERT_STREQ(MidiInstruments[2].name, "Hostile");
  // Only the safe folder takes sounds: the one named with separators gets a plain name inside it.
  const std::vector<std::string> tree = Tree(DataPath("Hostile"));
  // Fine and the renamed "..\..\Sneak"; Out, Root and Drive are not written anywhere in the tree.
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_NE(std::find(tree.begin(), tree.end(), "Good/Fine.mdf = 5,0,0,-1\r\n"), tree.end());
  for (const std::string& entry : tree) {
    EXPECT_EQ(entry.substr(0, 5), "Good/") << entry;
    // Position 5 is just past "Good/", so a further slash would mean a sub-folder. The new name
    // itself is left open.
    EXPECT_EQ(entry.find('/', 5), std::string::npos) << entry;
  }
  // Data() ends in a separator: the first parent_path() only strips that, the second goes up one
  // folder. That is where "..\..\Escape" would lead from the instrument's folder.
  const std::string parent = fs::path(Data()).parent_path().parent_path().string();
  EXPECT_FALSE(fs::exists(fs::path(parent) / "Escape"));
  EXPECT_FALSE(fs::exists(fs::path(Data()) / "Escape"));
  // A file without the header changes nothing and says so.
  std::ofstream(Data() + "Junk.qxi", std::ios::binary) << "v2.0\r\n";
  MidiInstruments[3].name[0] = 0;
  EXPECT_FALSE(ImportMidiInstrumentFrom(3, (Data() + "Junk.qxi").c_str()));
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "Invalid file format.");
  EXPECT_FALSE(fs::exists(DataPath("Junk")));
}

TEST_F(SoundLibraryTest, APatchScriptMakesFoldersSoundsAndKits) {
  const std::string file = Data() + "Synth.txt";
  // The mode and group names join into the folder name, "GM" and "Pianos" giving "GM Pianos". A
  // key line below a patch turns that patch into a folder of drum sounds.
  std::ofstream(file, std::ios::binary) << "[cubase parse file]\r\n[define patchnames]\r\n[mode]\tGM\r\n"
                                           "[g1]\tPianos\r\n[p1, 0, 0, 0]\tGrand\r\n"
                                           "[g1]\tKits\r\n[p1, 5, 130, 2]\tKit A\r\n[k36]\tKick\r\n";
  ASSERT_TRUE(ImportMidiInstrumentFrom(4, file.c_str()));
  ASSERT_STREQ(MidiInstruments[4].name, "Synth");
  const std::vector<std::string> tree = Tree(DataPath("Synth"));
  ASSERT_EQ(tree.size(), 2u);
  // The bank number is split by 128: 130 = 1 * 128 + 2. The key 36 comes from the [k36] line, the
  // program 5 from the patch above it.
  EXPECT_EQ(tree[0], "GM Kits/Kit A/Kick.mdf = 5,1,2,36\r\n") << "bank 130: MSB 1, LSB 2";
  EXPECT_EQ(tree[1], "GM Pianos/Grand.mdf = 0,0,0,-1\r\n");
  EXPECT_FALSE(fs::exists(DataPath("Synth/GM Kits/Kit A.mdf"))) << "the kit's patch became its folder";
}

TEST_F(SoundLibraryTest, AFolderIsSetToAProgramRewritingOnlyTheFilesThatDiffer) {
  WriteSound("Module/Set/A.mdf", "10,1,2,-1\r\n");
  WriteSound("Module/Set/B.mdf", "3,1,2,-1\r\n");
  WriteSound("Module/Set/C.mdf", "7,-1,-1,40\r\n");
  // A field of -1 leaves that value of each file as it is. A already has program 10 and is not
  // counted; B and C change, which makes 2.
  const int n = SetFolderMidiSounds(MidiSoundValues{10, -1, -1, -1}, DataPath("Module/Set").c_str());
  EXPECT_EQ(n, 2);
  EXPECT_EQ(Slurp(DataPath("Module/Set/A.mdf")), "10,1,2,-1\r\n");
  EXPECT_EQ(Slurp(DataPath("Module/Set/B.mdf")), "10,1,2,-1\r\n") << "banks unchanged";
  EXPECT_EQ(Slurp(DataPath("Module/Set/C.mdf")), "10,-1,-1,40\r\n") << "the drum key stays";
  ASSERT_EQ(said.size(), 2u);
  EXPECT_NE(said[0].find("Midi Program\t\t10"), std::string::npos);
  EXPECT_NE(said[0].find("Bank MSB\t\t<Unchanged>"), std::string::npos);
  EXPECT_EQ(said[1], "2 files have been updated.");
}

TEST_F(SoundLibraryTest, DeletingAnInstrumentRemovesItsFilesAndMovesTheOthersDown) {
  MakeInstrument(1, "Second", -1);
  // Makes Module.def, so that its absence after the deletion means something.
  ASSERT_TRUE(BuildInstrumentSoundList(0, 2));
  ASSERT_TRUE(DeleteMidiInstrument(0));
  EXPECT_FALSE(fs::exists(DataPath("Module")));
  EXPECT_FALSE(fs::exists(Data() + "Module.def"));
  EXPECT_STREQ(MidiInstruments[0].name, "Second");
  // An empty name marks the slot as free once "Second" has moved down to slot 0.
  EXPECT_EQ(MidiInstruments[1].name[0], 0);
  // A name that is not a plain folder of the data folder deletes nothing.
  fs::create_directories(DataPath("Keep"));
  // Taken as a folder, ".." would be the one above the data folder, and Keep would go with it.
  std::snprintf(MidiInstruments[0].name, sizeof MidiInstruments[0].name, "..");
  EXPECT_FALSE(DeleteMidiInstrument(0));
  EXPECT_TRUE(fs::exists(DataPath("Keep")));
}

// Cancel in the progress dialog stops a sound-list build, an export and an import, and leaves
// no list, no export file and nothing the import made; quiet builds show no dialog at all.
void CancelAtOnce() { ProgressDialogState.Cancel.store(1); }

TEST_F(SoundLibraryTest, CancellingTheProgressDialogLeavesNoListExportOrImport) {
  const std::string file = Data() + "Module.qxi";
  // Exported before the cancelling hook is set, so the import below has a complete file to read.
  ASSERT_TRUE(ExportMidiInstrumentTo(0, file.c_str()));
  char list[260];
  SoundListPath(0, list);
  ASSERT_TRUE(BuildDefaultSoundList(0, 3, 1));
  // The list has to exist here, so that the check after the cancelled build shows an older list is
  // removed too.
  ASSERT_TRUE(fs::exists(list));
  EXPECT_FALSE(ProgressDialogState.Dialog) << "the dialog is closed after the build";

  SetProgressPumpHook(CancelAtOnce);
  EXPECT_FALSE(BuildDefaultSoundList(0, 3, 1));
  EXPECT_FALSE(fs::exists(list)) << "a cancelled build leaves no list";
  // The hook is still set; the build succeeds because without a dialog nothing asks for a cancel.
  EXPECT_TRUE(BuildDefaultSoundList(0, 2, 0)) << "a quiet build shows no dialog to cancel";
  EXPECT_TRUE(fs::exists(list));

  const std::string cancelled = Data() + "Cancelled.qxi";
  EXPECT_FALSE(ExportMidiInstrumentTo(0, cancelled.c_str()));
  EXPECT_FALSE(fs::exists(cancelled)) << "a cancelled export leaves no file";

  // The slot is named beforehand, so both the name and a folder "Copy" must be gone after the
  // cancel.
  std::snprintf(MidiInstruments[1].name, sizeof MidiInstruments[1].name, "Copy");
  EXPECT_FALSE(ImportMidiInstrumentFrom(1, file.c_str()));
  EXPECT_STREQ(MidiInstruments[1].name, "");
  EXPECT_FALSE(fs::exists(DataPath("Copy"))) << "what the cancelled import made is removed";
  // The hook is global and would cancel the progress dialogs of later tests as well.
  SetProgressPumpHook(nullptr);
  EXPECT_FALSE(ProgressDialogState.Dialog);
  EXPECT_TRUE(said.empty()) << (said.empty() ? "" : said[0]);
  // The five sound files of SetUp and the Drums.kit that the first build of kind 3 made.
  EXPECT_EQ(Tree(DataPath("Module")).size(), 6u) << "the exported instrument is untouched";
}

}  // namespace
