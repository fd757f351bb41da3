// ".fxp" and ".fxb" files written from a plug-in track and read back into a fresh instance: the
// state comes back (parameters, chunk and the sound), the counts and the plug-in's id are checked
// with their messages, and a damaged or foreign file leaves the track as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/heaps.h"
#include "browser/file_dialog.h"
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
#include "plugins/preset_name.h"
#include "plugins/vst_loader.h"
#include "tests/plugins/host_fixture.h"

namespace fx_transfer_test {

using corvina_test::ReadWholeFile;
using corvina_test::WriteWholeFile;

class FxTransferTest : public host_test::HostFixture {
 protected:
  // The first library becomes table entry 0, the one the track plays; the optional second is only
  // another entry. A failed ASSERT in here returns from this helper and not from the test, which
  // is why tests check In() again before relying on it.
  void Load(const std::string& library, const std::string& second = "") {
    std::vector<std::string> paths{library};
    if (!second.empty()) paths.push_back(second);
#if defined(_WIN32)
    // Windows paths are given backslashes before they go into the table.
    for (std::string& path : paths)
      for (char& c : path)
        if (c == '/') c = '\\';
#endif
    UseTable(paths, PluginKindVstInstrument);
    ASSERT_TRUE(GrowTrackTable(4, false));
    ASSERT_TRUE(ResizeBarGrid(4, false));
    Fresh();
  }
  void Fresh() {
    FreshPluginTrack(0, 2);
    std::snprintf(Track(0).Name, sizeof Track(0).Name, "Synth");
  }
  PluginInstance* In() { return TrackInstance(0); }
  float Param(int i) { return In()->Effect->getParameter(In()->Effect, i); }
  // Asks the plug-in for its state: index 0 is the whole bank, 1 the current program. The buffer
  // belongs to the plug-in, so the bytes are copied out. A zero length or a null pointer gives an
  // empty vector.
  std::vector<uint8_t> Chunk(int index) {
    void* data = nullptr;
    LockPluginInstance(In());
    const intptr_t n = DispatchPlugin(In(), effGetChunk, index, 0, &data, 0.0f);
    UnlockPluginInstance(In());
    const uint8_t* b = static_cast<const uint8_t*>(data);
    return n > 0 && b ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>();
  }
  // The mean level of two notes after a first one.
  double RenderNote() {
    // The first note's level is dropped, so the figure does not depend on what the instance was
    // doing before. Averaging the next two evens out differences between single notes.
    host_test::RenderNoteLevel(In(), 16384);
    return (host_test::RenderNoteLevel(In(), 16384) + host_test::RenderNoteLevel(In(), 16384)) / 2;
  }
  std::string File(const char* name) { return folder_.path() + "/" + name; }
};

TEST_F(FxTransferTest, AProgramAndABankOfParametersComeBackIntoAFreshInstance) {
  Load(host_test::TestPluginPath("synthplain"));
  ASSERT_NE(In(), nullptr);
  // Without the chunk flag the export has to write single parameter values, which is the format
  // checked here.
  ASSERT_FALSE(In()->Effect->flags & effFlagsProgramChunks);
  // 0.125 and 0.75 are exact in binary floating point, so the values read back can be compared for
  // equality.
  SetPluginParameter(In(), 0, 0.125f);
  SetPluginParameter(In(), 1, 0.75f);
  ASSERT_EQ(ExportTrackToFile(0, 1, File("Bright Pad.fxp").c_str()), 1);
  ASSERT_EQ(ExportTrackToFile(0, 2, File("bank.fxb").c_str()), 1);

  const std::string fxp = ReadWholeFile(File("Bright Pad.fxp"));
  ASSERT_EQ(fxp.size(), FxProgramRecordSize(2));
  // The format's own magic sits at byte 8, after the outer magic and the size field, four bytes
  // each.
  EXPECT_EQ(fxp.substr(8, 4), "FxCk");
  // The program name starts at byte 28, after seven four-byte fields. Eleven bytes are compared so
  // that the terminator behind the ten letters is checked too.
  EXPECT_EQ(fxp.substr(28, 11), std::string("Bright Pad\0", 11));  // the file's name is the program's
  const std::string fxb = ReadWholeFile(File("bank.fxb"));
  ASSERT_EQ(fxb.size(), FxBankFileSize(1, 2));
  EXPECT_EQ(fxb.substr(8, 4), "FxBk");

  for (const char* name : {"Bright Pad.fxp", "bank.fxb"}) {
    SCOPED_TRACE(name);
    Fresh();
    // A fresh instance must not hold the exported value already, or the import would prove
    // nothing.
    ASSERT_NE(Param(0), 0.125f);
    ASSERT_EQ(ImportFxFileIntoTrack(0, File(name).c_str()), 1);
    EXPECT_EQ(Param(0), 0.125f);
    EXPECT_EQ(Param(1), 0.75f);
    // The track holds the values too: a new instance gets them from it.
    const float* stored = static_cast<const float*>(BlocksOfTrack(0).PluginState);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored[0], 0.125f);
  }
  EXPECT_TRUE(Messages().empty());
}

TEST_F(FxTransferTest, ForeignWrongAndDamagedFilesChangeNothing) {
  Load(host_test::TestPluginPath("synthplain"), host_test::TestPluginPath("effect"));
  const int32_t id = PluginTable[0].UniqueId;
  std::snprintf(PluginTable[0].EffectName, sizeof PluginTable[0].EffectName, "Plain");
  const float three[3] = {0.5f, 0.5f, 0.5f};
  const float one[1] = {0.9f};
  // Room for three parameters, one more than the two this plug-in has, for the file that must be
  // refused for its count.
  std::vector<uint8_t> b(FxProgramRecordSize(3));
  const struct {
    const char* file;
    std::function<std::string()> make;
    const char* message;  // "" none
  } cases[] = {
      {"other.fxp", [&] { std::vector<uint8_t> p(FxProgramRecordSize(1)); PutFxProgram(p.data(), id + 1, "x", 1, one);
                          return std::string(p.begin(), p.end()); }, "Incorrect ID Number."},
      {"named.fxp", [&] { std::vector<uint8_t> p(FxProgramRecordSize(1)); PutFxProgram(p.data(), id, "x", 1, one);
                          return std::string(p.begin(), p.end()); }, ""},  // accepted: fewer parameters are fine
      {"many.fxp", [&] { PutFxProgram(b.data(), id, "x", 3, three); return std::string(b.begin(), b.end()); },
       "Incorrect Number of Parameters."},
      {"bank.fxb", [&] { std::vector<uint8_t> k(FxBankFileSize(2, 1)); uint32_t at = PutFxBankHeader(k.data(), id, 2, 1);
                         // The header announces two programs of one parameter each. Each writer
                         // returns the bytes it used, and at adds them up to place the next
                         // record.
                         at += PutFxProgram(k.data() + at, id, "a", 1, one); PutFxProgram(k.data() + at, id, "b", 1, one);
                         return std::string(k.begin(), k.end()); }, "Incorrect Number of Programs."},
      {"cut.fxp", [&] { std::vector<uint8_t> p(FxProgramRecordSize(1)); PutFxProgram(p.data(), id, "x", 1, one);
                        // Dropping the last two bytes cuts the only parameter value in half while
                        // the header still describes a whole record.
                        return std::string(p.begin(), p.end() - 2); }, "The file is damaged."},
      {"text.fxp", [] { return std::string("not a preset at all, just words"); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Fresh();
    // 0.25 marks the state before the import and is saved to the track as well. The files carry
    // 0.5 or 0.9, so a refused file that was partly applied would show up in the parameter.
    SetPluginParameter(In(), 0, 0.25f);
    SaveTrackPluginState(0, 1);
    Messages().clear();
    ASSERT_TRUE(WriteWholeFile(File(c.file), c.make()));
    const int result = ImportFxFileIntoTrack(0, File(c.file).c_str());
    // Cases with a message must fail, report exactly once and leave the parameter alone. For those
    // without one only the silence is checked, because they include both an accepted file and
    // plain text.
    if (c.message[0]) {
      EXPECT_EQ(result, 0);
      ASSERT_EQ(Messages().size(), 1u);
      EXPECT_NE(Messages()[0].find(c.message), std::string::npos) << Messages()[0];
      EXPECT_EQ(Param(0), 0.25f);
    } else {
      EXPECT_TRUE(Messages().empty());
    }
  }
  // A file of another plug-in that the table knows names it.
  Fresh();
  // The second table entry takes the id that other.fxp carries. That file is still in the folder
  // from the loop above, so importing it again now finds a name for its id.
  PluginTable[1].UniqueId = id + 1;
  std::snprintf(PluginTable[1].EffectName, sizeof PluginTable[1].EffectName, "Other Synth");
  Messages().clear();
  ImportFxFileIntoTrack(0, File("other.fxp").c_str());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("This file was probably saved using the 'Other Synth' plugin."), std::string::npos);
}

#ifdef ORIEL_PLUGIN_PATH
TEST_F(FxTransferTest, ChunkProgramsAndBanksBringTheSoundBack) {
  Load(ORIEL_PLUGIN_PATH);
  ASSERT_NE(In(), nullptr);
  ASSERT_TRUE(In()->Effect->flags & effFlagsProgramChunks);
  const double plain = RenderNote();
  // Silence would make the relative comparisons below meaningless, so the plug-in must be heard
  // first.
  ASSERT_GT(plain, 0.005);
  SetPluginParameter(In(), 19, 0.2f);  // "Amp-Env Sustain"
  const double changed = RenderNote();
  ASSERT_LT(changed, plain * 0.5);
  // Taken before the exports, to be compared byte for byte with the contents of the bank file.
  const std::vector<uint8_t> bank = Chunk(0);
  ASSERT_EQ(ExportTrackToFile(0, 1, File("quiet.fxp").c_str()), 1);
  ASSERT_EQ(ExportTrackToFile(0, 2, File("quiet.fxb").c_str()), 1);
  EXPECT_EQ(ReadWholeFile(File("quiet.fxp")).substr(8, 4), "FPCh");
  const std::string fxb = ReadWholeFile(File("quiet.fxb"));
  EXPECT_EQ(fxb.substr(8, 4), "FBCh");
  // The chunk starts at byte 160: a bank header of 156 bytes, then the four-byte chunk length.
  EXPECT_EQ(fxb.substr(160), std::string(bank.begin(), bank.end()));
  for (const char* name : {"quiet.fxp", "quiet.fxb"}) {
    SCOPED_TRACE(name);
    Fresh();
    ASSERT_NEAR(RenderNote(), plain, plain * 0.3);
    ASSERT_EQ(ImportFxFileIntoTrack(0, File(name).c_str()), 1);
    EXPECT_FLOAT_EQ(Param(19), 0.2f);
    // The tolerance is wide but still tells the two sounds apart. If the changed level is 0.4 of
    // the plain one, at most 0.6 passes here, while a fresh instance had to reach 0.7.
    EXPECT_NEAR(RenderNote(), changed, changed * 0.5);
    EXPECT_EQ(Track(0).PluginDataLength > 0, true) << "the track did not take the chunk";
  }
  EXPECT_TRUE(Messages().empty());
}
#endif


// The name the save dialogs propose: the plug-in's program name, numbered past the files the
// folder holds with the dialog's extension; for a bank (and for the own preset when it names the
// program of the last save) the track's preset file name without its " (nn)".
TEST_F(FxTransferTest, TheProposedPresetNameIsTheProgramsNumberedPastTheFilesThere) {
  Load(host_test::TestPluginPath("synth4"));
  LockPluginInstance(In());
  // Programs count from zero, so index 2 is "Test Program 3". The track's own program number is
  // set to match.
  DispatchPlugin(In(), effSetProgram, 0, 2, nullptr, 0.0f);
  UnlockPluginInstance(In());
  Track(0).PluginProgram = 2;
  const std::string folder = folder_.path() + "/";
  // A full path with number and extension; the proposals taken from it must be cut down to "My
  // Sound".
  std::snprintf(Track(0).FileName, sizeof Track(0).FileName, "%sMy Sound (07).qxs", folder.c_str());
  // The buffer starts as "x", so an empty result shows that the call cleared it. The dialog mode
  // is a global and goes back to 0 after each call.
  auto proposed = [&](int mode, size_t size = 256) {
    PresetDialogMode = static_cast<int16_t>(mode);
    char name[256] = "x";
    BuildPresetFileName(name, size, 0, folder.c_str());
    PresetDialogMode = 0;
    return std::string(name);
  };
  EXPECT_EQ(proposed(0), "Test Program 3");
  ASSERT_TRUE(WriteWholeFile(File("Test Program 3.qxs"), "x"));
  EXPECT_EQ(proposed(0), "Test Program 3 (01)");
  ASSERT_TRUE(WriteWholeFile(File("Test Program 3 (01).qxs"), "x"));
  EXPECT_EQ(proposed(0), "Test Program 3 (02)");
  EXPECT_EQ(proposed(1), "Test Program 3") << "no such .fxp yet";
  // The save dialog proposes it.
  PresetDialogMode = 1;
  const FileDialogPlan plan = PlanFileDialog(FileDialogSavePreset, 0, nullptr);
  PresetDialogMode = 0;
  EXPECT_STREQ(plan.fileName, "Test Program 3");
  EXPECT_EQ(proposed(2), "My Sound") << "a bank is named after the preset file";
  // Eight bytes hold seven characters and the terminator.
  EXPECT_EQ(proposed(0, 8), "Test Pr") << "bounded by the buffer";
  // The program name of the last save is not proposed again for the own preset.
  std::snprintf(In()->CurrentProgramName, sizeof In()->CurrentProgramName, "test program 3");
  EXPECT_EQ(proposed(0), "My Sound");
  EXPECT_EQ(proposed(1), "Test Program 3");
  // Nothing to name it by, or no instance: nothing proposed.
  Track(0).FileName[0] = '\0';
  EXPECT_EQ(proposed(0), "");
  EXPECT_EQ(proposed(2), "");
  char none[16] = "x";
  // Track 1 was given no plug-in instance, so the buffer must come back empty.
  BuildPresetFileName(none, sizeof none, 1, folder.c_str());
  EXPECT_STREQ(none, "");
  // Every number taken: nothing.
  std::snprintf(In()->CurrentProgramName, sizeof In()->CurrentProgramName, "%s", "");
  // The saved program name was just cleared, so the program's name is a candidate again. The
  // unnumbered file exists from earlier; with (01) to (98) taken as well, the result is empty and
  // (99) is not proposed.
  for (int n = 1; n <= 98; ++n) {
    char file[64];
    std::snprintf(file, sizeof file, "Test Program 3 (%02d).qxs", n);
    ASSERT_TRUE(WriteWholeFile(File(file), "x"));
  }
  EXPECT_EQ(proposed(0), "");
}

}  // namespace fx_transfer_test
