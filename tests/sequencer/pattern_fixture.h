// A song with one-pitch pattern tracks for the pattern editor and Pattern Toolbox tests: track 0
// is a 16-step drum pattern (32 positions per bar), the editors and the toolbox are closed and
// the undo history emptied after each test; messages are recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/message_dialog.h"
#include "sequencer/pattern_editor.h"
#include "sequencer/pattern_toolbox.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "tests/support/song_fixture.h"

namespace corvina_test {

// Makes the editors' window classes and drawing objects (Windows: pattern_editor_win_test.cpp)
// and frees them again; natively there is nothing to make (pattern_editor_posix_test.cpp).
void PreparePatternWindows();
void ReleasePatternWindows();

inline std::vector<std::string>& PatternMessages() {
  static std::vector<std::string> messages;
  return messages;
}

class PatternFixture : public SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ClearUndoHistory();
    PatternMessages().clear();
    SetMessageAnswerHook(RecordPatternMessage);
    PreparePatternWindows();
    for (int t = 0; t < 9; ++t) MakePatternTrack(t, 16);
    SongHead.HighestUsedTrack = 8;
  }
  void TearDown() override {
    ClosePatternToolbox();
    ClosePatternEditors(-1);
    PatternToolboxAction = 0;
    ReleasePatternWindows();
    SetMessageAnswerHook(nullptr);
    ClearUndoHistory();
    SongFixture::TearDown();
  }
  static TrackRecord& MakePatternTrack(int t, int steps) {
    TrackRecord& r = MakeTrack(t, 1);
    r.OnePitch = 1;
    r.Steps = static_cast<uint16_t>(steps);
    r.LengthInBars = 1;
    return r;
  }
  static int RecordPatternMessage(const char* text, const char*, unsigned) {
    PatternMessages().emplace_back(text);
    return 1;
  }
  // The positions of the track's notes, in list order.
  static std::vector<int> Times(int t) {
    std::vector<int> out;
    const NoteEvent* n = BlocksOfTrack(t).Notes;
    for (int i = 0; n && i < Track(t).NoteCount; ++i) out.push_back(n[i].time);
    return out;
  }
  // A point inside step j of shown row r of an editor's grid (the lower half on fine grids for
  // odd steps).
  static void StepPoint(int track, int row, int step, int* x, int* y) {
    const PatternColumns c = PatternColumnsOf(track);
    const int column = c.halves ? step / 2 : step;
    *x = PatternGridLeft + column * c.width + c.width / 2;
    *y = PatternRowTop(row) + (c.halves ? (step % 2 ? 10 : 3) : 7);
  }
  // Opens an editor on a track and gives its slot.
  static int OpenOn(int track) {
    OpenPatternEditor(track);
    for (int slot = 0; slot < PatternEditorSlots; ++slot)
      if (PatternEditorTable.window[slot] && PatternEditorTable.track[slot] == track) return slot;
    return -1;
  }
  static void ClickStep(int slot, int row, int step) {
    int x = 0, y = 0;
    StepPoint(PatternEditorTable.track[slot], row, step, &x, &y);
    PatternEditorLeftPress(slot, x, y);
    PatternEditorRelease(slot, x, y);
  }
  // Selects bars first .. last of an editor through its label column.
  static void SelectBars(int slot, int first, int last) {
    const int base = PatternEditorTable.firstBar[slot];
    PatternEditorLeftPress(slot, 10, PatternRowTop(first - base) + 5);
    PatternEditorMouse(slot, 10, PatternRowTop(last - base) + 5, 0);
    PatternEditorRelease(slot, 10, PatternRowTop(last - base) + 5);
  }
};

}  // namespace corvina_test
