// The name editor: what it shows when it opens on a track, a section or a bar's bookmark, what a
// commit stores (undoable for names), and that an unchanged text stores nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/heaps.h"
#include "song/open_songs.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/cell_picker.h"
#include "songview/name_editor.h"
#include "songview/song_view.h"
#include "tests/songview/song_window_fixture.h"

namespace {

// Checks the name editor by opening it, typing and committing, then reading back the stored text,
// the song's modified flag and the undo history. Each test starts with one open song of 16 bars,
// whose table entry holds the modified flag. A bar of -1 opens the editor on the track, and a
// track of -1 opens it on the bar. Both indexes count from 0, while the captions count from 1.
class NameEditor : public corvina_test::SongWindowFixture {
 protected:
  void SetUp() override {
    SongWindowFixture::SetUp();
    OpenSongTable = nullptr;
    OpenSongCount = 0;
    CurrentSongIndex = -1;
    ASSERT_TRUE(AddOpenSong("C:\\Songs\\Names.trk", 0));
    ResizeBarGrid(16, false);
  }
  void TearDown() override {
    // An editor left open by a failed assertion is committed while the song table still exists,
    // since a commit can set the modified flag in the table that the next line frees.
    CommitNameEditor();
    HeapFreeNull(GeneralHeap, &OpenSongTable);
    OpenSongCount = 0;
    CurrentSongIndex = -1;
    SongWindowFixture::TearDown();
  }
  static bool Modified() { return OpenSongTable[CurrentSongIndex].modified != 0; }
  static void Unmodify() { OpenSongTable[CurrentSongIndex].modified = 0; }
  // Runs one whole edit. The editor must not already be open on the same bar, because opening that
  // bar again closes it.
  static void Type(int track, int bar, const char* text) {
    OpenNameEditor(track, bar);
    TypeIntoNameEditor(text);
    CommitNameEditor();
  }
};

TEST_F(NameEditor, ATrackNameIsStoredAsOneUndoStep) {
  TrackRecord& r = MakeTrack(0, 2, "synth.dll");
  r.PluginNoteTrack = 1;
  std::snprintf(r.Name, sizeof r.Name, "Lead");
  OpenNameEditor(0, -1);
  ASSERT_TRUE(CellPopupState.editorWindow);
  EXPECT_STREQ(NameEditorCaption(), "Track 1 Name");
  TypeIntoNameEditor("Bass");
  CommitNameEditor();
  EXPECT_FALSE(CellPopupState.editorWindow);
  EXPECT_STREQ(r.Name, "Bass");
  EXPECT_TRUE(Modified());
  ASSERT_TRUE(UndoStepExists());
  ApplyUndoStep(0);
  EXPECT_STREQ(Track(0).Name, "Lead") << "undo gives the old name back";
}

TEST_F(NameEditor, AnUnchangedTextStoresNothing) {
  TrackRecord& r = MakeTrack(0, 4);
  std::snprintf(r.FileName, sizeof r.FileName, "Verse");
  OpenNameEditor(0, -1);
  EXPECT_STREQ(NameEditorCaption(), "Track 1 Section Name");
  EXPECT_TRUE(IsSectionNameEditorOpen(0));
  CommitNameEditor();
  EXPECT_FALSE(IsSectionNameEditorOpen(0));
  EXPECT_FALSE(UndoStepExists());
  EXPECT_FALSE(Modified());
  // A name longer than the field takes is not cut by opening and closing the editor.
  TrackRecord& lead = MakeTrack(1, 2, "synth.dll");
  lead.PluginNoteTrack = 1;
  std::snprintf(lead.Name, sizeof lead.Name, "A name that is longer than thirty characters");
  // The typed text equals the stored 44 characters, so cutting it to thirty would show up as a
  // changed name.
  Type(1, -1, "A name that is longer than thirty characters");
  EXPECT_STREQ(lead.Name, "A name that is longer than thirty characters");
  EXPECT_FALSE(UndoStepExists());
}

TEST_F(NameEditor, EmptyingASectionNameCentresItsLevelAndPan) {
  TrackRecord& r = MakeTrack(0, 4);
  std::snprintf(r.FileName, sizeof r.FileName, "Chorus");
  // Both values start away from 127 and 0, so the checks below pass only if the commit resets
  // them.
  r.Volume = 40;
  r.Pan = -20;
  Type(0, -1, "");
  EXPECT_STREQ(r.FileName, "");
  EXPECT_EQ(r.Volume, 127);
  EXPECT_EQ(r.Pan, 0);
}

TEST_F(NameEditor, OnlyControlCharactersAreRemovedFromANameAndAccentsStay) {
  TrackRecord& r = MakeTrack(0, 4);
  std::snprintf(r.FileName, sizeof r.FileName, "Intro");
  // The tab and \x01 vanish without a space in their place. \xE9 and \xC0 are negative where char
  // is signed, so a plain below-32 comparison would drop them too.
  Type(0, -1, "Caf\xE9\t \xC0 la\x01 mode");
  EXPECT_STREQ(r.FileName, "Caf\xE9 \xC0 la mode");
}

TEST_F(NameEditor, BookmarksAreKeptInTheBarsCellsWithoutUndo) {
  OpenNameEditor(-1, 4);
  EXPECT_STREQ(NameEditorCaption(), "Bar 5 Bookmark");
  TypeIntoNameEditor("Drop");
  CommitNameEditor();
  char mark[BookmarkTextSize];
  GetBarBookmark(4, mark);
  EXPECT_STREQ(mark, "Drop");
  EXPECT_TRUE(Modified());
  EXPECT_FALSE(UndoStepExists());
  // Clears the flag set by the first commit, so the next check sees only the second.
  Unmodify();
  Type(-1, 4, "Drop");
  EXPECT_FALSE(Modified()) << "the same text is no change";
  Type(-1, 4, "drop");
  EXPECT_TRUE(Modified()) << "a change of letter case is a change";
}

TEST_F(NameEditor, AFullBookmarkIsReadBackTerminated) {
  const char* full = "0123456789abcdefghijklmnopqrstuv";  // 32 characters
  SetBarBookmark(2, full);
  char mark[BookmarkTextSize];
  // The 'x' filling shows that GetBarBookmark itself writes the terminator at index 32.
  std::memset(mark, 'x', sizeof mark);
  GetBarBookmark(2, mark);
  EXPECT_EQ(mark[32], 0);
  EXPECT_STREQ(mark, full);
}

TEST_F(NameEditor, OpeningElsewhereStoresTheOpenTextFirstAndTheSameBarTwiceCloses) {
  MakeTrack(3, 4);
  OpenNameEditor(-1, 4);
  TypeIntoNameEditor("Break");
  OpenNameEditor(3, -1);
  char mark[BookmarkTextSize];
  GetBarBookmark(4, mark);
  EXPECT_STREQ(mark, "Break") << "the bookmark was stored when the name editor moved on";
  EXPECT_STREQ(NameEditorCaption(), "Track 4 Section Name");
  CommitNameEditor();
  OpenNameEditor(-1, 6);
  TypeIntoNameEditor("End");
  // This call closes the editor, yet the typed text must still be stored.
  OpenNameEditor(-1, 6);
  EXPECT_FALSE(CellPopupState.editorWindow) << "a second click on the same bar closes the editor";
  GetBarBookmark(6, mark);
  EXPECT_STREQ(mark, "End");
}

}  // namespace
