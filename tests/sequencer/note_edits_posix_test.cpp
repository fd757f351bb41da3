// The note window's clear button repaints its track's Sequence cell in the main window, drawn on
// the surface that stands for the main window natively (or on a context handed in).
#include <gtest/gtest.h>

#include "sequencer/note_edits.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "songview/arrangement_layout.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "songview/track_rows.h"
#include "tests/sequencer/note_view_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/recording_surface.h"

namespace {

class SequenceCellFromNoteWindow : public corvina_test::NoteViewFixture {
 protected:
  void SetUp() override {
    NoteViewFixture::SetUp();
    corvina_test::ClearElements();
    TrackDetailsHidden = 0;
    LayoutMetrics m;
    m.desktopWidth = m.windowWidth = 1280;
    m.clientWidth = 1272;
    m.clientHeight = 900;
    ComputeLayout(m, 0);
    RecomputeShownTracks();
    SetViewOrigin(0, 0);
    LayNoteView(0, 0, false);
    // One bar of notes: the length stays 1 bar, so the sequence length leaves the cell alone.
    ASSERT_TRUE(ReserveTrackNotes(0, 2));
    Notes(0)[0] = NoteEvent{};
    Notes(0)[0].key = 36;
    Notes(0)[1] = NoteEvent{};
    Notes(0)[1].time = 4;
    Notes(0)[1].key = 38;
    Track(0).NoteCount = 2;
    UpdateSequenceLength(0);
  }
  void TearDown() override {
    NativeMainSurface = nullptr;
    NoteViewFixture::TearDown();
  }
  // The fills and rectangles of a drawing that lie inside the Sequence column.
  static int InCell(const RecordingSurface& s, int* outside) {
    const TrackColumn* seq = FindColumn(1);
    int in = 0;
    *outside = 0;
    for (const DrawOp& op : s.ops) {
      if (op.kind != DrawOp::Rect && op.kind != DrawOp::Fill) continue;
      if (op.rect.left >= seq->x - 1 && op.rect.right <= seq->x + seq->width + 1) ++in;
      else ++*outside;
    }
    return in;
  }
};

TEST_F(SequenceCellFromNoteWindow, TheClearButtonRepaintsTheCell) {
  ASSERT_NE(FindColumn(1), nullptr);
  RecordingSurface main;
  NativeMainSurface = &main;
  NoteView.pressedControl = 6;
  NoteWindowRelease();
  EXPECT_EQ(Track(0).NoteCount, 0);
  int outside = 0;
  EXPECT_GT(InCell(main, &outside), 0) << "the track's Sequence cell in the main window is repainted";
}

TEST_F(SequenceCellFromNoteWindow, AContextHandedInGetsTheCellAlone) {
  ASSERT_NE(FindColumn(1), nullptr);
  RecordingSurface given;
  RepaintSequenceCellFromNoteWindow(&given);
  int outside = 0;
  EXPECT_GT(InCell(given, &outside), 0);
  EXPECT_EQ(outside, 0);
}

}  // namespace
