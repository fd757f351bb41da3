// "plugins.dat": written and read back, older forms, copied installations, damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/app_state.h"
#include "base/profile_store.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_table.h"
#include "tests/plugins/host_fixture.h"

namespace {

using host_test::DataFile;

// The record is zeroed first, so fields not given and the bytes behind short texts are 0. Records
// are written raw and compared with memcmp, which would otherwise see leftovers from the stack.
PluginListRecord Record(const char* name, const std::string& path, int16_t kind, int32_t id) {
  PluginListRecord r;
  std::memset(&r, 0, sizeof r);
  CopyText(r.EffectName, sizeof r.EffectName, name);
  CopyText(r.DllPath, sizeof r.DllPath, path.c_str());
  r.Kind = kind;
  r.UniqueId = id;
  return r;
}

class PluginListTest : public host_test::HostFixture {
 protected:
  // Library files that exist, in a folder of the test.
  std::string Library(const char* name) {
    // Loading drops VST records whose file is missing, so a record meant to survive needs a real
    // file. The content is no loadable library, which shows that reading the list does not load
    // the plug-ins.
    std::string path = folder_.File(std::string(name) + PluginLibraryExtension);
    EXPECT_TRUE(corvina_test::WriteWholeFile(path, "main"));
    return path;
  }
  // Takes the way of a scan: allocate the global list, fill it, write it, free it. The count
  // restarts at 0 so that records of an earlier call are not written again. A failed ASSERT here
  // leaves only this helper, not the calling test.
  void WriteList(const std::vector<PluginListRecord>& records) {
    ASSERT_TRUE(AllocatePluginScanList());
    PluginScanCount = 0;
    for (const auto& r : records) PluginScanList[PluginScanCount++] = r;
    WritePluginList();
    FreePluginScanList();
  }
  // Builds a header by hand: the 11 characters of the name with their NUL at 0, a 16-bit version
  // at 12, the program folder at 14 and the VST folder at 14 + 256 = 270. The zero fill supplies
  // the NUL behind each folder, so a folder must be shorter than 256 bytes.
  static std::string Header(const std::string& programFolder, const std::string& vstFolder) {
    std::string h(PluginListHeaderSize, '\0');
    std::memcpy(&h[0], "plugins.dat", 12);
    const int16_t version = 500;
    std::memcpy(&h[12], &version, 2);
    std::memcpy(&h[14], programFolder.c_str(), programFolder.size());
    std::memcpy(&h[14 + 256], vstFolder.c_str(), vstFolder.size());
    return h;
  }
  // A record's form in the file is its layout in memory, so changing a field's size or order
  // changes the file format.
  static std::string Bytes(const PluginListRecord& r) { return std::string(reinterpret_cast<const char*>(&r), sizeof r); }
};

TEST_F(PluginListTest, WrittenListReadsBackTheSame) {
  const std::string a = Library("alpha");
  const std::string b = Library("beta");
  PluginListRecord dx = Record("Dx Chorus", "", PluginKindDirectX, 0);
  CopyText(dx.ClsidText, sizeof dx.ClsidText, "{12345678-1234-1234-1234-123456789ABC}");
  dx.Clsid[0] = 0x78;
  PluginListRecord off = Record("Switched Off", a, PluginKindVstEffect, 5);
  off.Disabled = 1;
  PluginListRecord synth = Record("Beta Synth", b, PluginKindVstInstrument, 0x41424344);
  synth.NamedPrograms = 12;
  synth.Reserved456 = 0x1234;
  CopyText(VstPluginFolder, sizeof VstPluginFolder, folder_.path().c_str());
  WriteList({Record("Alpha", a, PluginKindVstEffect, 0x616C7068), dx, off, synth});

  const std::string bytes = corvina_test::ReadWholeFile(DataFile("plugins.dat"));
  // Pins the stored size of a record to 458 bytes, here 4 x 458 = 1832 after the header. Added
  // padding or a new field would fail here before it made existing lists unreadable.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(PluginListHeaderSize + 4 * 458));
  // The explicit length 12 keeps the NUL in the expected string; built from the literal alone, it
  // would stop after 11 characters.
  EXPECT_EQ(bytes.substr(0, 12), std::string("plugins.dat\0", 12));
  EXPECT_EQ(bytes.substr(14, std::strlen(ProgramFolder)), std::string(ProgramFolder));

  PluginListRecord stored[8];
  // The stored records include the switched-off one and keep the order they were written in. Only
  // LoadPluginTable filters, which is why the synth is at 3 here and at 2 in the table.
  ASSERT_EQ(ReadStoredPluginRecords(stored, 8), 4);
  EXPECT_EQ(std::memcmp(&stored[3], &synth, sizeof synth), 0);  // byte for byte, reserved field too
  EXPECT_EQ(std::memcmp(&stored[1], &dx, sizeof dx), 0);

  // Emptied so that the check at the end proves the folder came back from the file's header.
  VstPluginFolder[0] = '\0';
  LoadPluginTable();
  ASSERT_EQ(PluginCount, 3);  // the switched-off one is left out
  EXPECT_STREQ(PluginTable[0].EffectName, "Alpha");
  // The unary plus makes a temporary value, so EXPECT_EQ binds its reference to that and not to
  // the field inside the record.
  EXPECT_EQ(+PluginTable[0].UniqueId, 0x616C7068);
  // The DirectX record has an empty DllPath and is still loaded: the test for an existing library
  // applies to VST records only.
  EXPECT_STREQ(PluginTable[1].ClsidText, "{12345678-1234-1234-1234-123456789ABC}");
  EXPECT_EQ(+PluginTable[1].Kind, PluginKindDirectX);
  EXPECT_STREQ(PluginTable[2].DllPath, b.c_str());
  EXPECT_EQ(+PluginTable[2].Kind, PluginKindVstInstrument);
  EXPECT_STREQ(VstPluginFolder, folder_.path().c_str());

  // The lookup goes by path alone, with name, kind and identifier left blank. On a hit the rest of
  // the record is filled in, as NamedPrograms shows.
  PluginListRecord lookup = Record("", b, 0, 0);
  ASSERT_EQ(FindPluginListEntry(&lookup), 1);
  EXPECT_EQ(+lookup.NamedPrograms, 12);
  PluginListRecord unknown = Record("", folder_.File("gamma.dll"), 0, 0);
  EXPECT_EQ(FindPluginListEntry(&unknown), 0);
}

// The scan takes a plug-in's known record instead of probing it again only when the record knows
// the plug-in's identifier (a DirectX record has none to know).
TEST_F(PluginListTest, AKnownRecordOfAVstPlugInWithoutItsIdentifierIsProbedAgain) {
  const std::string a = Library("alpha");
  const std::string b = Library("beta");
  PluginListRecord dx = Record("Dx Chorus", folder_.File("chorus.ax"), PluginKindDirectX, 0);
  // The table is not loaded in this test, so the lookups work from what was written. The DirectX
  // file is never created either, and its record is found all the same.
  WriteList({Record("Alpha", a, PluginKindVstEffect, 0), Record("Beta", b, PluginKindVstEffect, 0x42455441), dx});
  const struct {
    std::string path;
    int found;
  } cases[] = {{a, 0}, {b, 1}, {folder_.File("chorus.ax"), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    PluginListRecord lookup = Record("", c.path, 0, 0);
    EXPECT_EQ(FindPluginListEntry(&lookup), c.found);
  }
}

TEST_F(PluginListTest, MissingOrEmptyListGivesAnEmptyTable) {
  LoadPluginTable();
  EXPECT_EQ(PluginCount, 0);
  // An empty list still gives an allocated table, so a null PluginTable is not the sign for "no
  // plug-ins"; PluginCount is.
  EXPECT_NE(PluginTable, nullptr);
  ASSERT_TRUE(corvina_test::WriteWholeFile(DataFile("plugins.dat"), ""));
  LoadPluginTable();
  EXPECT_EQ(PluginCount, 0);
}

TEST_F(PluginListTest, VstRecordsWhoseLibraryIsGoneAreSkipped) {
  WriteList({Record("Gone", folder_.File(std::string("gone") + PluginLibraryExtension), PluginKindVstEffect, 1),
             Record("Here", Library("here"), PluginKindVstEffect, 2)});
  LoadPluginTable();
  // The surviving record moves up to index 0. The table has no gaps, so a position in the file is
  // not a position in the table.
  ASSERT_EQ(PluginCount, 1);
  EXPECT_STREQ(PluginTable[0].EffectName, "Here");
}

// A list copied from another installation: paths under the old program folder move to this one.
TEST_F(PluginListTest, ListFromAnotherInstallationIsRebased) {
  const std::string lib = Library("moved");
  std::string sep(1, PathSeparator);
  const std::string oldProgram = "/old/place" + sep;
  const std::string oldVst = oldProgram + "Vst" + sep;
  // This installation's VST folder is its own "Vst" folder, holding the library.
  std::string vst = std::string(ProgramFolder) + "Vst" + sep;
  CreateFolderIfMissing(vst.c_str());
  ASSERT_TRUE(corvina_test::WriteWholeFile(vst + "moved" + PluginLibraryExtension, "main"));
  std::string bytes = Header(oldProgram, oldVst);
  // Both records point below the old program folder. "Moved" turns from /old/place/Vst/moved into
  // this program folder's Vst/moved, where a file exists. "Lost" has no file at either place and
  // is dropped.
  bytes += Bytes(Record("Moved", oldVst + "moved" + PluginLibraryExtension, PluginKindVstEffect, 3));
  bytes += Bytes(Record("Lost", oldVst + "lost" + PluginLibraryExtension, PluginKindVstEffect, 4));
  ASSERT_TRUE(corvina_test::WriteWholeFile(DataFile("plugins.dat"), bytes));
  LoadPluginTable();
  // The VST folder in the header is rebased in the same way as the record paths.
  EXPECT_EQ(std::string(VstPluginFolder), vst);
  ASSERT_EQ(PluginCount, 1);
  EXPECT_EQ(std::string(PluginTable[0].DllPath), vst + "moved" + PluginLibraryExtension);
  (void)lib;
}

TEST_F(PluginListTest, HeaderlessOldListTakesItsFolderFromTheSettings) {
  const std::string lib = Library("old");
  WriteProfileText(SettingsFilePath, "Defaults", "VSTPath", "/from/settings/");
  // The file starts straight with a record and has no "plugins.dat" in front, which marks the old
  // form. Its length is 458 + 100 bytes, so one whole record can be read.
  std::string bytes = Bytes(Record("Old One", lib, PluginKindVstInstrument, 9));
  bytes += std::string(100, 'z');  // a truncated last record is ignored
  ASSERT_TRUE(corvina_test::WriteWholeFile(DataFile("plugins.dat"), bytes));
  LoadPluginTable();
  ASSERT_EQ(PluginCount, 1);
  EXPECT_STREQ(PluginTable[0].EffectName, "Old One");
  EXPECT_STREQ(VstPluginFolder, "/from/settings/");
}

// Outside input: texts without their NUL, kinds nobody knows and paths that are no library.
TEST_F(PluginListTest, DamagedRecordsAreCutOrDropped) {
  const std::string lib = Library("fine");
  PluginListRecord noNul = Record("", lib, PluginKindVstEffect, 1);
  std::memset(noNul.EffectName, 'N', sizeof noNul.EffectName);
  std::memset(noNul.ClsidText, 'C', sizeof noNul.ClsidText);
  PluginListRecord pathNoNul = Record("Path", "", PluginKindVstEffect, 2);
  std::memset(pathNoNul.DllPath, 'P', sizeof pathNoNul.DllPath);
  // The path is a good library, so the unknown kind 7 is the only reason to drop this record. The
  // next one likewise differs from a good record only by the line feed in its path.
  PluginListRecord badKind = Record("Kind", lib, 7, 3);
  PluginListRecord control = Record("Ctl", lib + "\n", PluginKindVstEffect, 4);
  PluginListRecord notLibrary = Record("Text", folder_.File("notes.txt"), PluginKindVstEffect, 5);
  PluginListRecord empty = Record("Empty", "", PluginKindVstInstrument, 6);
  // The path is nothing but the extension: it ends like a library but has no file name in front.
  PluginListRecord bare = Record("Bare", PluginLibraryExtension, PluginKindVstInstrument, 7);
  std::string bytes = Header(ProgramFolder, "");
  for (const auto& r : {noNul, pathNoNul, badKind, control, notLibrary, empty, bare}) bytes += Bytes(r);
  PluginListHeader header;
  PluginListRecord out[8];
  // The output has room for eight and seven go in, so a missing record was rejected and not
  // crowded out.
  const int n = ParsePluginList(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &header, out, 8);
  ASSERT_EQ(n, 1);
  // Over-long texts are cut to the field's size less one for the NUL, and the record is kept. An
  // over-long path costs the whole record, as the second one shows.
  EXPECT_EQ(std::strlen(out[0].EffectName), sizeof out[0].EffectName - 1);
  EXPECT_EQ(std::strlen(out[0].ClsidText), sizeof out[0].ClsidText - 1);
  EXPECT_EQ(+out[0].UniqueId, 1);

  // A header whose folders lack their NUL.
  std::string folders = Header("", "");
  // 512 bytes cover both 256-byte folder fields, so neither has a NUL of its own. Each must come
  // back as 255 characters, without the first running on into the second.
  std::memset(&folders[14], 'F', 512);
  const int m = ParsePluginList(reinterpret_cast<const uint8_t*>(folders.data()), folders.size(), &header, out, 8);
  EXPECT_EQ(m, 0);
  EXPECT_EQ(std::strlen(header.programFolder), 255u);
  EXPECT_EQ(std::strlen(header.vstFolder), 255u);
}

TEST_F(PluginListTest, AtMostAThousandPluginsAreRead) {
  const std::string lib = Library("many");
  std::string bytes = Header(ProgramFolder, "");
  // All records name the same file and still count separately: duplicates are not merged, and the
  // limit alone stops at 1000. Identifiers start at 1 because 0 stands for an unknown one.
  for (int i = 0; i < 1010; ++i) bytes += Bytes(Record("Many", lib, PluginKindVstEffect, i + 1));
  ASSERT_TRUE(corvina_test::WriteWholeFile(DataFile("plugins.dat"), bytes));
  LoadPluginTable();
  EXPECT_EQ(PluginCount, 1000);
}

TEST(ReplaceFolderPrefix, RebasesOnlyPathsBelowTheOldFolder) {
  struct Case {
    const char* path;
    const char* from;
    const char* to;
    const char* result;
  };
  // The prefix is compared without regard to case, while the rest of the path keeps its own:
  // "c:\old\vst\a.dll" becomes "D:\New\vst\a.dll". A path that is just the old folder stays as it
  // is, and so does one whose old and new folders differ only in case.
  const Case cases[] = {
      {"C:\\Old\\Vst\\a.dll", "C:\\Old\\", "D:\\New\\", "D:\\New\\Vst\\a.dll"},
      {"c:\\old\\vst\\a.dll", "C:\\OLD\\", "D:\\New\\", "D:\\New\\vst\\a.dll"},
      {"C:\\Other\\a.dll", "C:\\Old\\", "D:\\New\\", "C:\\Other\\a.dll"},
      {"C:\\Old\\", "C:\\Old\\", "D:\\New\\", "C:\\Old\\"},
      {"C:\\Old\\a.dll", "C:\\Old\\", "c:\\old\\", "C:\\Old\\a.dll"},
      {"", "C:\\Old\\", "D:\\New\\", ""},
  };
  for (const Case& c : cases) {
    char path[PluginPathSize];
    CopyText(path, sizeof path, c.path);
    ReplaceFolderPrefix(path, c.from, c.to, 0);
    EXPECT_STREQ(path, c.result) << c.path;
  }
  char path[PluginPathSize];
  CopyText(path, sizeof path, "C:\\Old\\a.dll");
  // With the last argument 1 the path changes only if the file exists at the new place; with 0, as
  // in the loop, it changes unchecked.
  ReplaceFolderPrefix(path, "C:\\Old\\", "Q:\\Nowhere\\", 1);
  EXPECT_STREQ(path, "C:\\Old\\a.dll");  // no file at the new place
}

}  // namespace
