// The note input target while tracks are inserted and removed, natively (the keyboard window is
// a stand-in there; under Wine the plug-in host's tests play the real window's keys).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "midi/midi_input.h"
#include "midi/midi_output.h"
#include "sequencer/keyboard_window.h"
#include "song/grid_edit.h"
#include "song/song_model.h"
#include "song/track_clipboard.h"
#include "tests/midi/input_target_fixture.h"
#include "tests/midi/midi_fixture.h"
#include "tests/support/song_fixture.h"

namespace {

using corvina_test::RecordingMidiPort;

// The keyboard window and its sound are put back too.
class InputTargetShiftTest : public corvina_test::InputTargetFixture {
 protected:
  void TearDown() override {
    DestroyKeyboardWindow();
    SetKeyboardSoundSource(nullptr);
    InputTargetFixture::TearDown();
  }
};

// The keyboard window plays track 2 ("Target", a MIDI sound); tracks are then inserted or removed
// as the song window's Insert and Delete do. The keys stay on the track they had, under its new
// number; when the track itself goes, they play nothing (the target is chosen again, and with
// the track gone there is none).
TEST_F(InputTargetShiftTest, TheKeysStayOnTheirTrackWhenTracksAreInsertedOrRemoved) {
  struct Case {
    const char* what;
    bool insert;
    int at;          // the track selected for the command
    int16_t target;  // the target's track after it, -1 gone
  };
  const Case cases[] = {
      {"a track inserted above", true, 0, 3},
      {"a track inserted at the target", true, 2, 3},
      {"a track inserted below", true, 3, 2},
      {"a track removed above", false, 0, 1},
      {"a track removed below", false, 3, 2},
      {"the target removed", false, 2, -1},
  };
  SetKeyboardSoundSource(corvina_test::TargetTrackSound);
  for (const Case& c : cases) {
    for (int t = 0; t < 5; ++t) {
      TrackRecord& r = MakeMidiTrack(t, "General Midi/Bass/Fingered Bass.mdf");
      std::snprintf(r.Name, sizeof r.Name, "%s", t == 2 ? "Target" : "Other");
    }
    UpdateLastUsedTrack();
    std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
    OpenKeyboardWindow(1);
    ASSERT_EQ(InputTarget.mode, 6) << c.what;
    ASSERT_EQ(InputTarget.track, 2) << c.what;
    ASSERT_EQ(MidiPlayThroughActive, 1) << c.what;
    const int channel = Track(2).MidiChannel;

    TrackSelectFlags[c.at] = 1;
    if (c.insert) InsertAtSelection(0);
    else CutOrDeleteSelection(0, 0);
    EXPECT_EQ(InputTarget.track, c.target) << c.what;
    EXPECT_EQ(InputTarget.sourceTrack, c.target) << c.what;
    RecordingMidiPort::Clear();
    DispatchNoteInput(60, 1, 90, 2);
    const auto on = RecordingMidiPort::Events(0, 0x90, 0x9F);
    if (c.target >= 0) {
      EXPECT_STREQ(Track(c.target).Name, "Target") << c.what;
      ASSERT_EQ(on.size(), 1u) << c.what;
      EXPECT_EQ(on[0].status(), 0x90 + channel) << c.what;
    } else {
      EXPECT_EQ(InputTarget.mode, -1) << c.what;
      EXPECT_TRUE(on.empty()) << c.what << ": a removed track is played";
    }
    DispatchNoteInput(60, 0, 0, 2);
    DestroyKeyboardWindow();
    StopMidiPlayThrough();
    for (int t = 0; t < SongHead.TrackCount; ++t) ResetTrackRecord(static_cast<int16_t>(t));
    UpdateLastUsedTrack();
    InputTarget = InputTargetRecord{-1, -1, nullptr, "", -1, -1, 0, 0, 0};
    UpdateInputTarget(0);
  }
  SetKeyboardSoundSource(nullptr);
}

}  // namespace
