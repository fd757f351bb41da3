// The preview panel's velocities: a file browser selection decides the kind of preview velocity
// and the panel's items; the velocity of a MIDI sound is kept under its instrument and that of a
// plug-in preset under its plug-in ("DefaultVelocity"), read back when such a sound is auditioned
// again, and a preview note without a track plays at it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/note_preview.h"
#include "base/app_state.h"
#include "base/preferences.h"
#include "base/profile_store.h"
#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "midi/midi_browser.h"
#include "midi/midi_input.h"
#include "midi/midi_instruments.h"
#include "midi/sound_library.h"
#include "plugins/plugin_table.h"
#include "songview/arrangement_refresh.h"
#include "songview/hit_test.h"
#include "ui/option_bar.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::RecordingMidiPort;

class PreviewVelocityTest : public corvina_test::MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    ClearMemoryProfileStore();
    KeyboardVelocity = 0;
    for (int i = 0; i < 4; ++i) PreviewVelocity[i] = 64;
    MakeInstrument(0, "Alpha", 0).browserFlag = 1;
    MakeInstrument(1, "Beta", 0).browserFlag = 1;
    WriteSound("Alpha/Piano.mdf", "0,-1,-1,-1\r\n");
    WriteSound("Beta/Piano.mdf", "0,-1,-1,-1\r\n");
    BuildInstrumentSoundList(0, 3);
    BuildInstrumentSoundList(1, 3);
    MidiBrowserTrack = -1;
  }
  void TearDown() override {
    StopMidiPlayThrough();
    TakeBrowserSelection("");
    for (int i = 0; i < 4; ++i) PreviewVelocity[i] = 64;
    PreviewSelectionKind = 0;
    ClearMemoryProfileStore();
    MidiFixture::TearDown();
  }
  // The file browser selects a MIDI sound and its delayed preview loads it for play-through.
  void Audition(const std::string& relative) {
    const std::string path = DataPath(relative);
    SelectMidiBrowserSound(path.c_str());
    StopMidiPlayThrough();
    InputTarget = InputTargetRecord{-1, -1, nullptr, "", 1, -1, 0, 0, 0};
    std::snprintf(InputTarget.soundPath, sizeof InputTarget.soundPath, "%s", path.c_str());
    ASSERT_EQ(StartMidiPlayThrough(), 1) << relative;
  }
  static std::string Kept(const char* key) {
    char value[32] = "";
    ReadProfileText(SettingsFilePath, "DefaultVelocity", key, "", value, sizeof value);
    return value;
  }
  static std::string Key() {
    char key[160];
    GetDefaultVelocityKey(key, sizeof key);
    return key;
  }
};

TEST_F(PreviewVelocityTest, AMidiSoundsVelocityIsKeptUnderItsInstrumentAndPlayed) {
  Audition("Alpha/Piano.mdf");
  EXPECT_EQ(PreviewSelectionKind, 1);
  EXPECT_EQ(Key(), "Alpha");
  EXPECT_TRUE(PaneFacts.browserVelocitySlider) << "a MIDI sound offers the velocity slider";
  EXPECT_TRUE(PaneFacts.browserSelectionHasMidiSound) << "... and the Midi Browser";
  // The user moves the slider to 100: kept for the instrument.
  CurrentPreviewVelocity() = 100;
  WriteDefaultVelocity();
  EXPECT_EQ(Kept("Alpha"), "100");
  EXPECT_EQ(Kept("Beta"), "");

  // The preview note without a track plays at the velocity.
  RecordingMidiPort::Clear();
  PreviewDefaultNote(0, 0);
  StopPreview();
  const auto on = RecordingMidiPort::Events(0, 0x90, 0x9F);
  ASSERT_FALSE(on.empty());
  EXPECT_EQ(on[0].data2(), 100);

  // Another instrument has none kept: 64; back on the first, its own again.
  Audition("Beta/Piano.mdf");
  EXPECT_EQ(Key(), "Beta");
  EXPECT_TRUE(ReadDefaultVelocity());
  EXPECT_EQ(CurrentPreviewVelocity(), 64);
  Audition("Alpha/Piano.mdf");
  EXPECT_TRUE(ReadDefaultVelocity());
  EXPECT_EQ(CurrentPreviewVelocity(), 100);
  EXPECT_FALSE(ReadDefaultVelocity()) << "read again it does not change";
}

TEST_F(PreviewVelocityTest, APluginPresetsVelocityIsKeptUnderItsPluginWhateverItsName) {
  PluginInfo info{};
  std::snprintf(info.EffectName, sizeof info.EffectName, "Synth=One");
  PluginInfo* savedTable = PluginTable;
  const int16_t savedCount = PluginCount;
  const PreviewInstanceRef savedPreview = PreviewInstance;
  PluginTable = &info;
  PluginCount = 1;
  PreviewInstance.Plugin = 0;
  SelectMidiBrowserSound(DataPath("Lead.qxs").c_str());
  EXPECT_EQ(PreviewSelectionKind, 2);
  EXPECT_EQ(Key(), "Synth=One");
  CurrentPreviewVelocity() = 30;
  WriteDefaultVelocity();
  EXPECT_EQ(Kept("Synth%3DOne"), "30") << "the name's \"=\" cannot end the key";
  CurrentPreviewVelocity() = 64;
  EXPECT_TRUE(ReadDefaultVelocity());
  EXPECT_EQ(CurrentPreviewVelocity(), 30);
  PreviewVelocity[2] = 64;
  PluginTable = savedTable;
  PluginCount = savedCount;
  PreviewInstance = savedPreview;
}

TEST_F(PreviewVelocityTest, PlainSoundsAndMidiFilesKeepNothing) {
  PreviewVelocity[0] = 90;
  SelectMidiBrowserSound(DataPath("tone.wav").c_str());
  EXPECT_EQ(PreviewSelectionKind, 0);
  EXPECT_EQ(CurrentPreviewVelocity(), 64) << "without keyboard velocity a plain sound plays at 64";
  EXPECT_FALSE(PaneFacts.browserVelocitySlider);
  EXPECT_TRUE(PaneFacts.browserVolumeSlider);
  EXPECT_FALSE(PaneFacts.browserSelectionHasMidiSound);
  CurrentPreviewVelocity() = 80;
  WriteDefaultVelocity();
  SelectMidiBrowserSound(DataPath("song.mid").c_str());
  EXPECT_EQ(PreviewSelectionKind, 3);
  EXPECT_EQ(PaneFacts.browserButtonsShown, 0) << "a MIDI file has no preview modes";
  WriteDefaultVelocity();
  EXPECT_FALSE(ReadDefaultVelocity());
  EXPECT_EQ(Key(), "");
}

// The song window's preview sliders let go over a MIDI sound the browser auditions: the volume
// slider starts the play-through again (it sends the sound's setup anew), each slider plays the
// sound again while the mouse previews, and the velocity slider and its reset keep the velocity.
TEST_F(PreviewVelocityTest, LettingGoOfAPreviewSliderPlaysTheSoundAgainAtItsSetting) {
  Audition("Alpha/Piano.mdf");
  const std::string path = DataPath("Alpha/Piano.mdf");
  std::snprintf(LastPreviewedPath, sizeof LastPreviewedPath, "%s", path.c_str());
  const int16_t savedType = PreviewType;
  BrowserDocked = 1;
  struct Case {
    int code;             // 62 volume, 63 velocity, 70 the velocity back to 64
    int16_t previewType;  // the mouse preview: 2 "On", 1 "File Change Only", 0 "Off"
    int velocity;         // set on the slider before the release
    int noteVelocity;     // of the note played again, 0 none
    bool setupSent;       // the play-through's volume controller sent again
    const char* kept;     // the velocity kept for the instrument
  };
  const Case cases[] = {
      {63, 2, 90, 90, false, "90"}, {70, 2, 90, 64, false, "64"}, {62, 2, 50, 50, true, "64"},
      {63, 1, 30, 0, false, "30"},  {62, 0, 30, 0, true, "30"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "control " << c.code << ", mouse preview " << c.previewType);
    PreviewType = c.previewType;
    CurrentPreviewVelocity() = static_cast<int16_t>(c.velocity);
    RecordingMidiPort::Clear();
    PressedControl = static_cast<int16_t>(c.code);
    SongWindowControlAction();
    const auto on = RecordingMidiPort::Events(0, 0x90, 0x9F);
    if (c.noteVelocity) {
      ASSERT_EQ(on.size(), 1u);
      EXPECT_EQ(on[0].data2(), c.noteVelocity);
    } else {
      EXPECT_TRUE(on.empty());
    }
    bool volumeSent = false;
    for (const auto& e : RecordingMidiPort::Events(0, 0xB0, 0xBF)) volumeSent = volumeSent || e.data1() == 7;
    EXPECT_EQ(volumeSent, c.setupSent);
    EXPECT_EQ(MidiPlayThroughActive, 1) << "play-through goes on";
    EXPECT_EQ(Kept("Alpha"), c.kept);
    StopPreview();
  }
  PreviewType = savedType;
  BrowserDocked = 0;
  LastPreviewedPath[0] = '\0';
}

TEST_F(PreviewVelocityTest, TheOpenListIsRefilledReselectedOrClosedByTheSelection) {
  EXPECT_EQ(TakeBrowserSelection(DataPath("Alpha/Piano.mdf").c_str()), MidiBrowserRefill::Refill);
  EXPECT_EQ(TakeBrowserSelection(DataPath("Beta/Piano.mdf").c_str()), MidiBrowserRefill::Reselect)
      << "the same program: only the selection moves";
  EXPECT_EQ(TakeBrowserSelection(DataPath("tone.wav").c_str()), MidiBrowserRefill::Close);
  EXPECT_EQ(TakeBrowserSelection(DataPath("Beta/Piano.mdf").c_str()), MidiBrowserRefill::Refill);
}

}  // namespace
