/*
 * Checks AdjustMidiTimingOffset, which moves the timing offset of the one selected MIDI track into
 * the start offset of the output device its instrument plays on. The fixture links instruments to
 * ports and ports to device names, and a hook collects the message boxes in a list. The tests can
 * thus compare the track records, the device table, the settings file and the shown text after a
 * single call.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "app/midi_timing_offset.h"
#include "base/profile_store.h"
#include "song/song_model.h"
#include "midi/midi_output.h"
#include "tests/support/song_fixture.h"

namespace {

struct OffsetMessage {
  std::string text, title;
  unsigned type;
};
std::vector<OffsetMessage> g_offset_messages;

// Answers OK at once, so the code under test goes on without a user while the text, title and type
// are kept for the checks.
int RecordOffsetMessage(const char* text, const char* title, unsigned type) {
  g_offset_messages.push_back({text, title, type});
  return AnswerOk;
}

class MidiTimingOffsetTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    g_offset_messages.clear();
    SetMessageAnswerHook(RecordOffsetMessage);
    std::memset(MidiOutputDeviceNames, 0, sizeof MidiOutputDeviceNames);
    std::memset(MidiDeviceStartOffsets, 0, sizeof MidiDeviceStartOffsets);
    // -1 stands for no port. Clearing to 0 would not do, because a port is an index into the
    // device tables and 0 is a valid one.
    for (auto& port : MidiInstrumentPorts) port = -1;
    std::strcpy(MidiOutputDeviceNames[2], "Synth Out");
    std::strcpy(MidiOutputDeviceNames[3], "Other Out");
    // Instruments 0 and 1 share port 2, while instrument 5 has port 3 to itself. This lets a test
    // tell tracks on the same device from tracks on another.
    MidiInstrumentPorts[0] = 2;
    MidiInstrumentPorts[1] = 2;
    MidiInstrumentPorts[5] = 3;
    MidiDeviceStartOffsets[2] = 15;
  }
  void TearDown() override {
    SetMessageAnswerHook(nullptr);
    for (auto& port : MidiInstrumentPorts) port = -1;
    std::memset(MidiDeviceStartOffsets, 0, sizeof MidiDeviceStartOffsets);
    SongFixture::TearDown();
  }

  static TrackRecord& MidiTrack(int t, int instrument, int offset) {
    TrackRecord& r = MakeTrack(t, 1);
    r.MidiInstrument = static_cast<int16_t>(instrument);
    r.TimingOffset = static_cast<int16_t>(offset);
    return r;
  }

  static std::string StoredOffset(const char* device) {
    char text[32];
    ReadProfileText(SettingsFilePath, "MidiStartOffset", device, "<none>", text, sizeof text);
    return text;
  }
};

TEST_F(MidiTimingOffsetTest, FoldsTheTrackOffsetIntoItsDevice) {
  MidiTrack(0, 0, 40);
  MidiTrack(1, 1, 25);   // another instrument on the same port
  MidiTrack(2, 5, 30);   // another device: untouched
  TrackSelectFlags[0] = 1;

  AdjustMidiTimingOffset();

  // The device had 15 and the selected track 40, which gives 55. Track 1 loses the same 40, 25 -
  // 40 = -15, so its total stays at 40 ms: 15 + 25 before, 55 - 15 after.
  EXPECT_EQ(MidiDeviceStartOffsets[2], 55);
  EXPECT_EQ(StoredOffset("Synth Out"), "55");
  EXPECT_EQ(Track(0).TimingOffset, 0);
  EXPECT_EQ(Track(1).TimingOffset, -15);
  EXPECT_EQ(Track(2).TimingOffset, 30);
  ASSERT_EQ(g_offset_messages.size(), 1u);
  EXPECT_EQ(g_offset_messages[0].text, "Midi timing offset is now 55ms");
  EXPECT_EQ(g_offset_messages[0].title, "Synth Out");
  // Only bits 4 to 7 of the type are compared, so the other flags may change without breaking the
  // test.
  EXPECT_EQ(g_offset_messages[0].type & 0xF0u, unsigned(MessageIconInformation));
}

TEST_F(MidiTimingOffsetTest, WithoutOwnOffsetOnlyShowsTheDeviceOffset) {
  MidiTrack(0, 0, 0);
  TrackSelectFlags[0] = 1;

  AdjustMidiTimingOffset();

  EXPECT_EQ(MidiDeviceStartOffsets[2], 15);
  EXPECT_EQ(StoredOffset("Synth Out"), "<none>");
  ASSERT_EQ(g_offset_messages.size(), 1u);
  EXPECT_EQ(g_offset_messages[0].text, "Midi timing offset is 15ms");
  EXPECT_EQ(g_offset_messages[0].title, "Synth Out");
}

TEST_F(MidiTimingOffsetTest, DoesNothingWithoutOneSelectedMidiTrackOnAnInstrument) {
  struct Case {
    const char* name;
    int kind, instrument;
    bool selectSecond;
    bool selectNone;
  };
  const Case cases[] = {
      {"sample track", 0, 0, false, false},
      {"no instrument", 1, -1, false, false},
      {"instrument without port", 1, 7, false, false},
      {"two selected", 1, 0, true, false},
      {"none selected", 1, 0, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from a fresh song, selection and message list. The device offset is not set
    // again, so the 15 from SetUp must survive all the cases.
    ResetSongToDefaults(1);
    std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
    g_offset_messages.clear();
    TrackRecord& r = MakeTrack(0, c.kind);
    r.MidiInstrument = static_cast<int16_t>(c.instrument);
    r.TimingOffset = 20;
    // A valid MIDI track is there in each case but selected only in "two selected", so its mere
    // presence must not trigger the change.
    MidiTrack(1, 0, 20);
    TrackSelectFlags[0] = c.selectNone ? 0 : 1;
    TrackSelectFlags[1] = c.selectSecond ? 1 : 0;

    AdjustMidiTimingOffset();

    EXPECT_TRUE(g_offset_messages.empty());
    EXPECT_EQ(MidiDeviceStartOffsets[2], 15);
    EXPECT_EQ(Track(0).TimingOffset, 20);
  }
  std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
}

}  // namespace
