// Plug-in presets and VST program files dropped onto tracks, on our own test plug-ins: an
// instrument preset makes an instrument track on its plug-in, a program file goes into a plug-in
// track and nowhere else.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/preferences.h"
#include "browser/file_drop.h"
#include "browser/track_tools.h"
#include "plugins/fx_transfer.h"
#include "plugins/preset_files.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_tracks.h"
#include "song/song_model.h"
#include "tests/plugins/host_fixture.h"

namespace {

// Row 0 holds a live instance of the test synth. The tests export its state to a file and drop
// that file on other rows of the six-row table, or back on row 0, then check the return value, the
// track's fields and the messages shown.
class PresetDrop : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // The table must be filled before the track is made, because the track refers to its plug-in
    // by index; the synth is entry 0.
    UseTable({host_test::TestPluginPath("synth4")}, PluginKindVstInstrument);
    ASSERT_TRUE(GrowTrackTable(6, false));
    ASSERT_TRUE(ResizeBarGrid(4, false));
    FreshPluginTrack(0, 2);
    // A fatal failure in SetUp keeps the test body from running, so the tests can rely on this
    // instance.
    ASSERT_NE(TrackInstance(0), nullptr);
  }
};

TEST_F(PresetDrop, AnInstrumentPresetOnAnEmptyRowMakesAnInstrumentTrackOnItsPlugin) {
  const std::string preset = folder_.File("Bright.qxs");
  // The second argument chooses the format: 0 is used for presets here, 1 for the program file
  // further down.
  ASSERT_EQ(ExportTrackToFile(0, 0, preset.c_str()), 1);
  ASSERT_EQ(DropPathOnGrid(preset.c_str(), 3, 0, 0), 1);
  EXPECT_EQ(Track(3).Kind, 2);
  EXPECT_EQ(Track(3).PluginIndex, 0);
  EXPECT_STREQ(Track(3).FileName, preset.c_str());
  // The track is named after the plug-in, not after the preset file "Bright".
  EXPECT_STREQ(Track(3).Name, "corvina_test_synth4");
  EXPECT_NE(TrackInstance(3), nullptr) << "the new track plays on an instance of its own";
  EXPECT_NE(TrackInstance(3), TrackInstance(0));
}

TEST_F(PresetDrop, AnInstrumentOnAnEmptyRowSoundsAtThePreviewVolumeAndAReplacedOneKeepsItsLevels) {
  const std::string preset = folder_.File("Bright.qxs");
  ASSERT_EQ(ExportTrackToFile(0, 0, preset.c_str()), 1);
  // Three different numbers tell the sources apart: the new row must take 100 from here, while row
  // 0 must keep its own 90 and 70.
  MainVolume = 100;
  Track(0).Volume = 90;
  Track(0).Velocity = 70;
  ASSERT_EQ(DropPathOnGrid(preset.c_str(), 3, 0, 0), 1);
  // An empty row holds level 0 and base velocity 0: its notes would reach the plug-in at velocity 1.
  EXPECT_EQ(Track(3).Volume, 100);
  EXPECT_EQ(Track(3).Velocity, 64);
  // Row 0 is already in use, so the same drop replaces its instrument and leaves its levels alone.
  ASSERT_EQ(DropPathOnGrid(preset.c_str(), 0, 0, 0), 1);
  EXPECT_EQ(Track(0).Volume, 90);
  EXPECT_EQ(Track(0).Velocity, 70);
}

TEST_F(PresetDrop, AProgramFileGoesIntoAPluginTrackOnly) {
  const std::string program = folder_.File("Lead.fxp");
  ASSERT_EQ(ExportTrackToFile(0, 1, program.c_str()), 1);
  EXPECT_EQ(DropPathOnGrid(program.c_str(), 0, 0, 0), 1);
  const char refusal[] = "Drag Options|VST program and bank files can only be dragged onto an existing plugin track.";
  // Row 4 is empty. A refusal returns 0, shows the message and must not leave a half-made track
  // behind.
  EXPECT_EQ(DropPathOnGrid(program.c_str(), 4, 0, 0), 0);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back(), refusal);
  EXPECT_FALSE(IsTrackUsed(4));
  Track(5).Kind = 0;  // a sample track
  std::snprintf(Track(5).FileName, sizeof Track(5).FileName, "a.wav");
  // Emptied so that the count below proves this drop alone showed exactly one message.
  Messages().clear();
  EXPECT_EQ(DropPathOnGrid(program.c_str(), 5, 0, 0), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], refusal);
}

TEST_F(PresetDrop, APresetWhosePluginIsMissingIsRefused) {
  const std::string preset = folder_.File("Gone.qxs");
  ASSERT_EQ(ExportTrackToFile(0, 0, preset.c_str()), 1);
  // The instance is released through the synth's table entry, so this has to come before UseTable
  // replaces the table. The index of -1 then keeps the track from naming an instance that is gone.
  ReleasePluginInstance(&PluginTable[0], static_cast<int16_t>(Track(0).InstanceIndex));
  Track(0).InstanceIndex = -1;
  UseTable({host_test::TestPluginPath("effect")}, PluginKindVstEffect);  // the synth is gone
  EXPECT_EQ(DropPathOnGrid(preset.c_str(), 3, 0, 0), 0);
  EXPECT_FALSE(IsTrackUsed(3));
  EXPECT_FALSE(Messages().empty());
}

TEST_F(PresetDrop, ATracksPluginStateIsWrittenAsThePresetItNamesUnlessThatFileExists) {
  std::snprintf(Track(0).FileName, sizeof Track(0).FileName, "%s", "C:\\gone\\Warm Pad.qxs");
  const std::string folder = folder_.path();
  // Only the file name is taken from the track's path: "Warm Pad.qxs" is written into the given
  // folder and the track is pointed at the new file.
  ASSERT_EQ(SavePluginTrackPreset(0, folder.c_str()), 1);
  const std::string written = folder_.File("Warm Pad.qxs");
  EXPECT_STREQ(Track(0).FileName, written.c_str());
  PresetFileContents c;
  // This reader returns 0 on success, unlike the export and save calls, which return 1. The
  // contents it filled in are freed by the caller.
  ASSERT_EQ(ReadPluginPresetFile(written.c_str(), &c, false), 0) << "the preset names the track's plug-in";
  FreePresetFileContents(&c);
  EXPECT_EQ(SavePluginTrackPreset(0, folder.c_str()), 0);  // never overwritten
  std::snprintf(Track(0).FileName, sizeof Track(0).FileName, "%s", "C:\\gone\\Warm Pad.wav");
  EXPECT_EQ(SavePluginTrackPreset(0, folder.c_str()), 0);  // not a preset's name
}

}  // namespace
