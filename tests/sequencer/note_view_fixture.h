// A song in memory with one MIDI track (notes of two steps, one bar long) for the note window's
// view tests; the view is closed again and the undo history emptied after each test.
#pragma once

#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "tests/support/song_fixture.h"

namespace corvina_test {

class NoteViewFixture : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ClearUndoHistory();
    TrackRecord& r = MakeTrack(0, 1);
    r.Steps = 16;  // notes of 1/16 bar: 2 steps
    r.NoteLengthInSteps = 1;
    r.LengthInBars = 1;
    SongHead.HighestUsedTrack = 0;
    NoteView.largeWanted = 0;
  }
  void TearDown() override {
    NoteWindowTrack = -1;
    ClearUndoHistory();
    SongFixture::TearDown();
  }
};

}  // namespace corvina_test
