// The note at the note window's step cursor, which the keyboard window marks in input mode 5:
// only a one-column time selection without a key selection is a cursor, and only a note of the
// key that starts exactly there is found.
#include <gtest/gtest.h>

#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "tests/sequencer/note_view_fixture.h"

namespace {

using NoteAtCursorTest = corvina_test::NoteViewFixture;

TEST_F(NoteAtCursorTest, OnlyANoteOfTheKeyStartingAtAOneColumnCursor) {
  SetNotes(0, {{0, 36}, {4, 40}, {4, 43}, {6, 40}});
  LayNoteView(0, 0, false);
  NoteWindowTrack = 0;
  struct Case {
    const char* what;
    int selFirst, selLast, keyLow, key, found;  // found: index + 1
  };
  const Case cases[] = {
      {"the first note", 0, 0, -1, 36, 1},
      {"a chord's upper note", 4, 4, -1, 43, 3},
      {"a chord's lower note", 4, 4, -1, 40, 2},
      {"no note of the key there", 4, 4, -1, 36, 0},
      {"a note that starts before the cursor", 5, 5, -1, 40, 0},
      {"a wider selection is no cursor", 4, 5, -1, 40, 0},
      {"no selection", -1, -1, -1, 36, 0},
      {"with a key selection", 0, 0, 30, 36, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NoteView.selFirst = c.selFirst;
    NoteView.selLast = c.selLast;
    NoteView.keyLow = NoteView.keyHigh = static_cast<int16_t>(c.keyLow);
    EXPECT_EQ(NoteAtCursor(c.key, 0), c.found);
  }
  NoteView.selFirst = NoteView.selLast = NoteView.keyLow = NoteView.keyHigh = -1;
}

}  // namespace
