// The default preset folders: a plug-in's name made into a folder name that stays inside its
// group folder, one default file per named program and one named after the plug-in written from
// a loaded instance, a duplicate name left alone, the setup dialog's delete only of its own
// folder, and the instrument's preset pack unpacked once, refused whole when a record is unsafe.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "plugins/default_presets.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_scan.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_table.h"
#include "plugins/preset_files.h"
#include "tests/plugins/host_fixture.h"

namespace default_presets_test {

using corvina_test::ReadWholeFile;
using corvina_test::WriteWholeFile;

const char kSep = PathSeparator;

// The folder comes back with its separator at the end, so callers append names directly.
std::string Data() {
  char data[260];
  GetDataFolder(data);
  return data;
}

// Separators and colons become blanks one for one: "A: B/C" gets two blanks after A, one from the
// colon and one already there. Where a path began with steps up, the first blank turns into an
// underscore, so three separators leave "_" and two blanks. A name with nothing left but dots or
// blanks is refused.
TEST(PresetFolderNameTest, NamesFromPluginsNeverLeaveTheGroupFolder) {
  const struct {
    const char* name;
    const char* folder;  // nullptr: refused
  } cases[] = {
      {"Nice Synth", "Nice Synth"},
      {"..", nullptr},
      {"   ", nullptr},
      {"...", nullptr},
      {"../../../etc", "_  etc"},           // the steps up go, the separators become blanks
      {"..\\..\\Windows", "_ Windows"},
      {" .Pad. ", "Pad"},
      {"A: B/C", "A  B C"},
      {"C:\\evil", "C  evil"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    char out[200];
    const bool ok = PresetFolderName(c.name, out, sizeof out);
    EXPECT_EQ(ok, c.folder != nullptr);
    // For a refused name only the result counts; the buffer is not looked at.
    if (c.folder) {
      EXPECT_STREQ(out, c.folder);
      EXPECT_EQ(std::strchr(out, '/'), nullptr);
      EXPECT_EQ(std::strchr(out, '\\'), nullptr);
      EXPECT_EQ(std::strstr(out, ".."), nullptr);
    }
  }
  char out[200];
  ASSERT_TRUE(PresetFolderName(std::string(300, 'x').c_str(), out, sizeof out));
  // The limit of 130 belongs to the function, since the buffer would have room for 199 characters.
  EXPECT_EQ(std::strlen(out), 130u);

  // The group path ends in a separator, and exactly one ordinary name must follow it: the group
  // itself, a deeper folder, ".." and another group all fail.
  EXPECT_TRUE(IsDirectChildFolder("/d/VST Instruments/", "/d/VST Instruments/Synth"));
  EXPECT_FALSE(IsDirectChildFolder("/d/VST Instruments/", "/d/VST Instruments/"));
  EXPECT_FALSE(IsDirectChildFolder("/d/VST Instruments/", "/d/VST Instruments/a/b"));
  EXPECT_FALSE(IsDirectChildFolder("/d/VST Instruments/", "/d/VST Instruments/.."));
  EXPECT_FALSE(IsDirectChildFolder("/d/VST Instruments/", "/d/Other/Synth"));
}

// ---- The preset pack ------------------------------------------------------------------------
std::string Record(const std::string& name, const std::string& contents, int64_t sizeField = -1) {
  // A record is a 256-byte name padded with zeros, a 4-byte size and then the contents. A name of
  // 256 characters fills the field and leaves no terminator, which one of the refused cases relies
  // on.
  std::string r(256, '\0');
  std::memcpy(&r[0], name.data(), name.size() < 256 ? name.size() : 256);
  // The wide signed type keeps 0xFFFFFFFF apart from the default -1, which means the true size; it
  // is then stored as four FF bytes.
  const uint32_t n = static_cast<uint32_t>(sizeField >= 0 ? sizeField : static_cast<int64_t>(contents.size()));
  // Lowest byte first, written by shifting so that the byte order of the test machine plays no
  // part.
  for (int i = 0; i < 4; ++i) r.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
  return r + contents;
}

bool Check(const std::string& pack, int* count = nullptr) {
  return CheckInstrumentPresetPack(reinterpret_cast<const uint8_t*>(pack.data()), pack.size(), count);
}

TEST(PresetPackTest, UnsafeRecordsAreRefused) {
  int count = 0;
  // Empty contents and a subfolder are both valid, and the empty record is counted too.
  ASSERT_TRUE(Check(Record("Lead.fxp", "abc") + Record("Empty.fxp", "") + Record("Bass\\Fat.fxp", "xy"), &count));
  EXPECT_EQ(count, 3);
  const struct {
    const char* what;
    std::string pack;
  } cases[] = {
      {"a name without its zero", Record(std::string(256, 'n'), "abc")},
      {"a step up", Record("..\\..\\evil.exe", "abc")},
      {"a step up inside", Record("Bass/../../evil", "abc")},
      {"a drive", Record("C:\\evil.exe", "abc")},
      {"a leading slash", Record("/etc/evil", "abc")},
      {"a leading backslash", Record("\\evil", "abc")},
      {"an empty name", Record("", "abc")},
      {"a size beyond the file", Record("Lead.fxp", "abc", 4)},
      {"a negative size", Record("Lead.fxp", "abc", 0xFFFFFFFF)},
      {"a record cut in its header", Record("Lead.fxp", "abc").substr(0, 200)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each bad record follows a good one, so the check has to walk the whole pack and refuse it
    // for a later fault. The cut record has 200 bytes, fewer than the 260 of a full header.
    EXPECT_FALSE(Check(Record("Good.fxp", "ok") + c.pack));
  }
}

class DefaultPresetsTest : public host_test::HostFixture {
 protected:
  std::string Oriel() { return Data() + "VST Instruments" + kSep + "oriel" + kSep; }
  // Lays out what the unpacking looks for: the library with its pack beside it, and the
  // instrument's preset folder with its default file. Folders are made from the outside in, since
  // each needs its parent.
  void InstallLayout(const std::string& pack) {
    const std::string plugins = std::string(ProgramFolder) + "VstPlugins";
    CreateFolderIfMissing(plugins.c_str());
    ASSERT_TRUE(WriteWholeFile(plugins + kSep + "orielsynth.dll", "MZ"));
    ASSERT_TRUE(WriteWholeFile(plugins + kSep + "orielsynth.dat", pack));
    CreateFolderIfMissing((Data() + "VST Instruments").c_str());
    CreateFolderIfMissing(Oriel().c_str());
    ASSERT_TRUE(WriteWholeFile(Oriel() + "oriel.qxs", "default"));
  }
};

TEST_F(DefaultPresetsTest, ThePackIsUnpackedOnceIntoItsFolder) {
  InstallLayout(Record("Lead.fxp", "LEAD") + Record("Skip.fxp", "") + Record("FreeOrielFx\\Pad.fxp", "PAD"));
  InstallInstrumentPresets();
  EXPECT_EQ(ReadWholeFile(Oriel() + "Lead.fxp"), "LEAD");
  // The pack writes the subfolder with a backslash; on disk it has to become a real folder with
  // the platform's separator.
  EXPECT_EQ(ReadWholeFile(Oriel() + "FreeOrielFx" + kSep + "Pad.fxp"), "PAD");
  // A record without contents passes the check but produces no file.
  EXPECT_FALSE(FileExists((Oriel() + "Skip.fxp").c_str()));
  // Once unpacked, the user's changes stay.
  ASSERT_TRUE(WriteWholeFile(Oriel() + "FreeOrielFx" + kSep + "Pad.fxp", "MINE"));
  // The pack still holds "PAD", so a second unpacking would show up as the user's "MINE" being
  // lost.
  InstallInstrumentPresets();
  EXPECT_EQ(ReadWholeFile(Oriel() + "FreeOrielFx" + kSep + "Pad.fxp"), "MINE");
}

TEST_F(DefaultPresetsTest, AHostilePackWritesNothing) {
  // From the oriel folder, two steps up lead to the data folder itself, which is where escaped.txt
  // would land.
  InstallLayout(Record("Fine.fxp", "FINE") + Record(std::string("..") + kSep + ".." + kSep + "escaped.txt", "BAD"));
  InstallInstrumentPresets();
  // The valid first record must not be written either, so the whole pack has to be checked before
  // the first file is created.
  EXPECT_FALSE(FileExists((Oriel() + "Fine.fxp").c_str()));
  EXPECT_FALSE(FileExists((Data() + "escaped.txt").c_str()));
  EXPECT_FALSE(FileExists((Data() + "VST Instruments" + kSep + "escaped.txt").c_str()));
}

// ---- Folders built from plug-ins ------------------------------------------------------------
class BuildPresetsTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // The scan list is a global that the tests fill by hand, so it must exist before the first
    // Add.
    ASSERT_TRUE(AllocatePluginScanList());
  }
  void TearDown() override {
    // Released before the base class tears down, in the reverse order of SetUp.
    FreePluginScanList();
    HostFixture::TearDown();
  }
  // Adds a plug-in as the scan would have found it. named is the number of named programs, which
  // decides whether the build writes one file per program.
  PluginListRecord& Add(const std::string& library, const char* name, int16_t kind, int16_t named) {
    PluginListRecord& r = PluginScanList[PluginScanCount++];
    // Slots are reused when a test sets PluginScanCount back to 0, so fields of an earlier plug-in
    // must not show through.
    std::memset(&r, 0, sizeof r);
    CopyText(r.DllPath, sizeof r.DllPath, library.c_str());
    CopyText(r.EffectName, sizeof r.EffectName, name);
    r.Kind = kind;
    r.NamedPrograms = named;
    return r;
  }
  std::string Folder(const char* name) { return Data() + "VST Instruments" + kSep + name + kSep; }
};

TEST_F(BuildPresetsTest, EachNamedProgramGetsAFileAndThePluginOneOfItsOwn) {
  // Four named programs give four files besides the one named after the plug-in; the loop below
  // samples the first and the last.
  Add(host_test::TestPluginPath("synth4"), "Corvina Test Synth 4", PluginKindVstInstrument, 4);
  Add(host_test::TestPluginPath("synthplain"), "Corvina Test Synth Plain", PluginKindVstInstrument, 1);
  BuildDefaultPresets(PluginKindVstInstrument, 0);
  for (const char* f : {"Corvina Test Synth 4.qxs", "Test Program 1.qxs", "Test Program 4.qxs"})
    EXPECT_TRUE(FileExists((Folder("Corvina Test Synth 4") + f).c_str())) << f;
  // Fewer than two named programs: only the file named after the plug-in.
  EXPECT_TRUE(FileExists((Folder("Corvina Test Synth Plain") + "Corvina Test Synth Plain.qxs").c_str()));
  EXPECT_FALSE(FileExists((Folder("Corvina Test Synth Plain") + "Test Program 1.qxs").c_str()));

  // The default file: no program table, the program, the parameters unset, the bank chunk.
  const std::string bytes = ReadWholeFile(Folder("Corvina Test Synth 4") + "Test Program 3.qxs");
  PresetFileContents c;
  ASSERT_TRUE(ParsePluginPreset(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true, &c));
  EXPECT_EQ(std::string(c.libraryPath), host_test::TestPluginPath("synth4"));
  EXPECT_FALSE(c.hasNames);
  // Programs count from 0, so "Test Program 3" is stored as 2.
  EXPECT_EQ(c.currentProgram, 2);
  EXPECT_EQ(c.numParams, 2);
  ASSERT_GT(c.chunkSize, 0);
  float first;
  // The values are copied out as bytes, so the read does not depend on their alignment.
  std::memcpy(&first, c.values, 4);
  EXPECT_EQ(first, -1.0f);
  // The chunk follows the parameter values: two floats of 4 bytes put it at offset 8.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.values) + 8, 6), "TPCK 2");
  // The parsed contents are released by the caller once the checks are done.
  FreePresetFileContents(&c);
}

TEST_F(BuildPresetsTest, AHostileNameStaysInsideAndADuplicateIsLeftAlone) {
  Add(host_test::TestPluginPath("synthplain"), "../../Outside", PluginKindVstInstrument, 1);
  BuildDefaultPresets(PluginKindVstInstrument, 0);
  EXPECT_FALSE(FileExists((Data() + "Outside").c_str()));
  // The folder and the file in it both use the cleaned name; the two separators of "../../Outside"
  // leave an underscore and one blank.
  EXPECT_TRUE(FileExists((Folder("_ Outside") + "_ Outside.qxs").c_str()));

  // A second library with the same name: its folder is not rebuilt.
  PluginScanCount = 0;
  // With the count back at 0 this plug-in takes slot 0 and the second "Same" slot 1, which the
  // calls at the end rely on.
  Add(host_test::TestPluginPath("synth4"), "Same", PluginKindVstInstrument, 4);
  BuildDefaultPresets(PluginKindVstInstrument, 0);
  Add(host_test::TestPluginPath("synthplain"), "Same", PluginKindVstInstrument, 1);
  const std::string before = ReadWholeFile(Folder("Same") + "Same.qxs");
  // Without this, a missing file would compare equal before and after the second build and the
  // check would prove nothing.
  ASSERT_FALSE(before.empty());
  BuildDefaultPresets(PluginKindVstInstrument, 0);
  // A default file stores the path of its library, so a rebuild from the second plug-in would
  // change the bytes.
  EXPECT_EQ(ReadWholeFile(Folder("Same") + "Same.qxs"), before);

  // The setup dialog deletes the folder of its own plug-in only.
  AnswerWith(6);
  // Both records have the name "Same" and so lead to the same folder; the name alone cannot show
  // whose it is. The plug-in that did not build it must leave it in place.
  ManagePresetFolder(&PluginScanList[1], 1, 1);
  EXPECT_TRUE(FileExists((Folder("Same") + "Same.qxs").c_str())) << "another plug-in's folder went";
  // The same call for the plug-in that built the folder does remove it.
  ManagePresetFolder(&PluginScanList[0], 1, 1);
  EXPECT_FALSE(FileExists((Folder("Same") + "Same.qxs").c_str()));
  struct stat st;
  // stat returns 0 while the folder exists, so removing the last plug-in folder must not take its
  // parent along.
  EXPECT_EQ(stat((Data() + "VST Instruments").c_str(), &st), 0) << "the group folder went too";
}

}  // namespace default_presets_test
