// A song with the "General Midi" instrument and its "Fingered Bass" sound, for tests of the note
// input target; the target, the selection, the note window's and the Notes Toolbox's keys and
// play-through are put back after each test.
#pragma once

#include <cstring>

#include "midi/midi_input.h"
#include "sequencer/note_window.h"
#include "sequencer/notes_toolbox.h"
#include "song/song_model.h"
#include "tests/midi/midi_fixture.h"

namespace corvina_test {

class InputTargetFixture : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    InputTarget = InputTargetRecord{-1, -1, nullptr, "", -1, -1, 0, 0, 0};
    MakeInstrument(0, "General Midi", 0);
    WriteSound("General Midi/Bass/Fingered Bass.mdf", "33,-1,-1,-1\r\n");
  }
  void TearDown() override {
    StopMidiPlayThrough();
    InputFollowsSelection = 0;
    std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
    NotesToolbox.active = 0;
    std::memset(NotesToolbox.down, 0, sizeof NotesToolbox.down);
    std::memset(NotesToolbox.pressed, 0, sizeof NotesToolbox.pressed);
    NoteWindowTrack = -1;
    InputTarget = InputTargetRecord{-1, -1, nullptr, "", -1, -1, 0, 0, 0};
    MidiFixture::TearDown();
  }
};

}  // namespace corvina_test
