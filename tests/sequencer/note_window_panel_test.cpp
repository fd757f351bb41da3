// The note window's panel actions without the window: the pitch rotation and time shift of the
// held buttons as tables, a held button's copy put back as one undo step, the first note in view,
// the Notes Toolbox's selection of the view, the help topics, the panel's tooltip texts and the
// files a drop takes by mode and kind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/message_dialog.h"
#include "browser/file_dialog.h"
#include "browser/folder_navigation.h"
#include "mixer/mixer_windows.h"
#include "mixer/note_settings.h"
#include "mixer/note_settings_view.h"
#include "samples/sample_cache.h"
#include "sequencer/note_view.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_panel.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "tests/sequencer/note_view_fixture.h"
#include "tests/support/test_support.h"

namespace {

using NoteList = std::vector<std::pair<int, int>>;  // (time, key)

std::vector<NoteEvent> MakeNotes(const NoteList& list) {
  std::vector<NoteEvent> out;
  for (auto [time, key] : list) {
    NoteEvent n{};
    n.time = static_cast<uint16_t>(time);
    n.key = static_cast<int16_t>(key);
    out.push_back(n);
  }
  return out;
}

NoteList ListOf(const std::vector<NoteEvent>& notes) {
  NoteList out;
  for (const NoteEvent& n : notes) out.emplace_back(n.time, n.key);
  return out;
}

TEST(NotePanelEdits, RotationMovesTheKeysOfTheRangesAndWrapsAtTheirEnds) {
  struct Case {
    NoteList notes;
    int first, last, low, high;
    bool up;
    NoteList expected;
  };
  const Case cases[] = {
      {{{0, 10}, {4, 12}}, 0, 65535, 10, 13, true, {{0, 11}, {4, 10}}},    // the top key wraps to the bottom
      {{{0, 10}, {4, 12}}, 0, 65535, 10, 13, false, {{0, 12}, {4, 11}}},   // the bottom wraps to the top
      {{{0, 10}, {4, 20}}, 0, 65535, 10, 13, true, {{0, 11}, {4, 20}}},    // outside the keys: kept
      {{{0, 10}, {8, 10}}, 4, 12, 0, 73, true, {{0, 10}, {8, 11}}},        // outside the time range: kept
      {{{0, 10}}, 0, 65535, 10, 11, true, {{0, 10}}},                      // one key: nothing
      {{{0, 72}}, 0, 65535, 0, 73, true, {{0, 0}}},
  };
  for (const Case& c : cases) {
    std::vector<NoteEvent> notes = MakeNotes(c.notes);
    RotateSelectedNotePitches(notes.data(), static_cast<int>(notes.size()), c.first, c.last, c.low, c.high, c.up);
    EXPECT_EQ(ListOf(notes), c.expected);
  }
}

TEST(NotePanelEdits, ShiftMovesByOneStepWrappingOnlyInsideASelection) {
  struct Case {
    NoteList notes;
    int first, last;
    bool selected, later;
    NoteList expected;
  };
  const Case cases[] = {
      {{{0, 5}, {3, 5}}, 0, 65535, false, true, {{1, 5}, {4, 5}}},
      {{{4, 5}, {7, 6}}, 4, 7, true, true, {{5, 5}, {4, 6}}},        // the last column wraps to the first
      {{{4, 5}, {7, 6}}, 4, 7, true, false, {{7, 5}, {6, 6}}},       // the first column wraps to the last
      {{{0, 5}, {3, 5}}, 0, 65535, false, false, {{0, 5}, {2, 5}}},  // without a selection the first stays
      {{{2, 5}, {3, 5}}, 0, 65535, false, false, {{1, 5}, {2, 5}}},  // moved in order: the row frees up
      {{{3, 5}, {2, 5}}, 0, 65535, false, false, {{3, 5}, {1, 5}}},  // a taken place keeps the note
      {{{1, 5}, {9, 5}}, 0, 4, true, true, {{2, 5}, {9, 5}}},        // outside the selection: kept
  };
  for (const Case& c : cases) {
    std::vector<NoteEvent> notes = MakeNotes(c.notes);
    ShiftSelectedNoteTimes(notes.data(), static_cast<int>(notes.size()), c.first, c.last, c.selected, 0, 73, c.later);
    EXPECT_EQ(ListOf(notes), c.expected);
  }
}

class NotePanelTest : public corvina_test::NoteViewFixture {
 protected:
  void SetUp() override {
    NoteViewFixture::SetUp();
    Track(0).OnePitch = 0;
  }
  static NoteList Track0() {
    NoteList out;
    for (int i = 0; i < Track(0).NoteCount; ++i) out.emplace_back(Notes(0)[i].time, Notes(0)[i].key);
    return out;
  }
};

TEST_F(NotePanelTest, AHeldButtonRepeatsOnACopyAndItsReleasePutsItBackAsOneUndoStep) {
  struct Case {
    int code, ticks;  // timer steps at 0, 100, 300, 600 ... ms
    NoteList expected;
  };
  // Keys 36 and 38 selected: rotation runs over the keys 36..38.
  const Case cases[] = {
      {4, 1, {{0, 37}, {4, 36}}},   // up: 38 wraps to 36
      {4, 3, {{0, 36}, {4, 38}}},   // at 0, 300 and 600 ms (100 ms is too early)
      {5, 1, {{0, 38}, {4, 37}}},
      {20, 1, {{1, 36}, {5, 38}}},
      {19, 2, {{0, 36}, {2, 38}}},  // earlier: the first note stays without a selection
      {20, 0, {{1, 36}, {5, 38}}},  // released before the timer: still one step
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code * 10 + c.ticks);
    ClearUndoHistory();
    SetNotes(0, {{0, 36}, {4, 38}});
    LayNoteView(0, 1, false);
    NoteView.keyLow = 36;
    NoteView.keyHigh = 38;
    NoteView.pressedControl = static_cast<int16_t>(c.code);
    PressRepeatButton(c.code);
    const uint32_t times[] = {1000, 1100, 1300, 1600, 1900};
    for (int i = 0, done = 0; done < c.ticks; ++i) {
      NoteWindowRepeatTick(times[i]);
      if (i != 1) ++done;
    }
    EXPECT_EQ(Track0(), (NoteList{{0, 36}, {4, 38}})) << "the track keeps its notes while the button is held";
    NoteView.pressedControl = -1;
    ReleaseRepeatButton(c.code);
    EXPECT_EQ(NoteWindowWorkingCopy, nullptr);
    EXPECT_EQ(Track0(), c.expected);
    ApplyUndoStep(0);
    EXPECT_EQ(Track0(), (NoteList{{0, 36}, {4, 38}})) << "undo restores the notes";
  }
}

TEST_F(NotePanelTest, TheReleaseOfAHeldButtonReloadsASampleTracksSound) {
  // A sample track whose sound is rendered for the keys it plays: moved notes play other keys,
  // so the release drops the renders and the track renders its keys anew.
  Track(0).Kind = 0;
  SetNotes(0, {{0, 36}, {4, 38}});
  LayNoteView(0, 1, false);
  const int slot = FirstCacheSlotOfTrack(0);
  SampleCache[slot].Track.store(0);
  NoteView.pressedControl = 4;
  PressRepeatButton(4);
  NoteView.pressedControl = -1;
  ReleaseRepeatButton(4);
  EXPECT_EQ(Track0(), (NoteList{{0, 37}, {4, 39}}));
  EXPECT_EQ(SampleCache[slot].Track.load(), -1) << "the renders of the old keys are dropped";
  ApplyUndoStep(0);
  EXPECT_EQ(Track0(), (NoteList{{0, 36}, {4, 38}})) << "still one undo step";
  FreeCacheSlot(slot);
}

TEST_F(NotePanelTest, NoteSettingsOpensOnTheFirstNoteInViewOrOnTheBeatsOfATrackWithout) {
  SetNotes(0, {{40, 36}, {3, 38}});
  for (int i = 0; i < 2; ++i) Notes(0)[i].velocity = 5;  // notes whose settings hold values
  MakeTrack(2, 1);
  struct Case {
    int16_t track;
    int page;
  };
  const Case cases[] = {{0, 0}, {2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    NoteSettingsPage = 0;
    LayNoteView(c.track, 1, false);
    OpenNoteSettingsForView();
    EXPECT_EQ(NoteSettingsPage, c.page);
    if (c.page == 0) EXPECT_EQ(Notes(0)[SelectedNote].time, 3) << "the first note in view";
  }
  CloseMixerWindow(NoteSettingsSlot);
}

TEST_F(NotePanelTest, TheNotesToolboxSelectsTheViewAndTheFirstNoteInViewIsFound) {
  SetNotes(0, {{3, 10}, {20, 37}, {70, 40}});
  LayNoteView(0, 1, false);
  NoteView.keysShown = 13;  // rows from key 36, columns 0..31 of page 0
  NoteView.lowestKey = 36;
  EXPECT_EQ(FirstVisibleNote(0), 1) << "key 10 lies below the rows shown";
  NoteView.firstColumn = 64;
  EXPECT_EQ(FirstVisibleNote(0), 2);
  NoteView.firstColumn = 72;
  EXPECT_EQ(FirstVisibleNote(0), -1);
  struct Case {
    int firstColumn, selFirst, expectedFirst, expectedLast, byBars;
  };
  const Case cases[] = {{32, -1, 32, 63, 1}, {40, -1, 40, 71, 0}, {0, 5, 5, 9, 0}};
  for (const Case& c : cases) {
    CloseKeyboardWindow(0);  // each case opens the toolbox afresh; a second toggle would close it
    NoteView.firstColumn = static_cast<int16_t>(c.firstColumn);
    NoteView.selFirst = c.selFirst;
    NoteView.selLast = c.selFirst >= 0 ? 9 : -1;
    NoteView.selByBars = 0;
    ToggleNotesToolbox();
    EXPECT_EQ(NoteView.selFirst, c.expectedFirst);
    EXPECT_EQ(NoteView.selLast, c.expectedLast);
    EXPECT_EQ(NoteView.selByBars, c.byBars);
  }
  CloseKeyboardWindow(0);
}

TEST_F(NotePanelTest, HelpTopicsFollowTheModeAndTheTrack) {
  struct Case {
    int kind, openKind, sliceLevel, multisample, topic;
  };
  const Case cases[] = {
      {1, 1, 0, 0, 183}, {1, 1, 2, 0, 67}, {6, 0, 0, 0, 69}, {0, 0, 0, 1, 196}, {3, 2, 0, 0, 78}, {3, 3, 0, 0, 76},
  };
  for (const Case& c : cases) {
    TrackRecord& r = MakeTrack(0, c.kind, c.kind == 0 ? "kit.set" : "");
    r.SliceLevel = static_cast<uint8_t>(c.sliceLevel);
    r.MultisampleSet = static_cast<uint8_t>(c.multisample);
    r.PatternSource = 2;
    LayNoteView(0, c.openKind, false);
    EXPECT_EQ(NoteWindowHelpTopic(), c.topic) << "kind " << c.kind;
  }
}

TEST_F(NotePanelTest, ThePanelsTooltipNamesTheButtonUnderThePoint) {
  LayNoteView(0, 1, false);
  const int top = NoteView.gridHeight;
  struct Case {
    int d;  // x + 31 - grid left
    std::string text;
  };
  const Case cases[] = {{15, "New Sequence"}, {50, "Preview Sequence"}, {18 + 108 + 15, "Note Settings"},
                        {3 * 18 + 288 + 15, "Transpose Up"}, {-40, ""}};
  for (const Case& c : cases) {
    char text[256] = "x";
    NoteWindowToolTipText(c.d - 31 + NoteView.gridLeft, top + 5, text, sizeof text);
    EXPECT_EQ(std::string(text), c.text);
  }
}

std::vector<std::string>& DropTitles() {
  static std::vector<std::string> titles;
  return titles;
}

TEST_F(NotePanelTest, DropsGoToTheShownTrackByModeAndKind) {
  // The sequence files are not there: the reader says so, and the message is answered here.
  DropTitles().clear();
  SetMessageAnswerHook([](const char*, const char* title, unsigned) {
    DropTitles().push_back(title ? title : "");
    return static_cast<int>(AnswerOk);
  });
  corvina_test::TempFolder folder;
  const std::string wav = folder.File("kick.wav");
  const std::string bytes = corvina_test::StereoWav16(std::vector<int16_t>(200, 0), 44100);
  ASSERT_TRUE(corvina_test::WriteWholeFile(wav, bytes));
  MakeTrack(1, 3).PatternSource = 2;
  SetNotes(0, {{0, 36}, {4, 38}});
  char (*saved)[FolderPathSize] = LastFolders;
  LastFolders = static_cast<char (*)[FolderPathSize]>(std::calloc(FolderKindCount, FolderPathSize));
  struct Case {
    int track, openKind;
    std::string path;
    int taken;
    const char* message;  // the title of the message the drop gives, "" none
  };
  const Case cases[] = {
      {0, 1, "C:\\songs\\groove.seq", 1, "Error Opening File"},
      {0, 1, "C:\\songs\\groove.SEQ", 1, "Error Opening File"},
      {1, 2, "C:\\songs\\steps.seq", 1, "Error Opening File"},
      {1, 3, "C:\\songs\\steps.seq", 0, ""},        // bar levels take nothing
      {1, 3, wav, 0, ""},
      {0, 1, "C:\\songs\\loop.txt", 0, ""},
      {1, 2, "C:\\songs\\loop.txt", 0, "Wave Modulator"},  // the level view takes only audio
      {1, 2, "C:\\songs\\lead.set", 0, "Wave Modulator"},
      {1, 2, "C:\\songs\\tune.mid", 0, "Midi Files"},
      {0, 1, wav, 1, ""},  // the note view gives the shown track the sound
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path + " open kind " + std::to_string(c.openKind));
    DropTitles().clear();
    LayNoteView(static_cast<int16_t>(c.track), c.openKind, false);
    EXPECT_EQ(NoteWindowFileDropped(c.path.c_str()), c.taken);
    EXPECT_EQ(DropTitles(), c.message[0] ? std::vector<std::string>{c.message} : std::vector<std::string>{});
  }
  char folder10[FolderPathSize] = "";
  EXPECT_EQ(GetFolderForKind(10, folder10, sizeof folder10), 1);
  EXPECT_STREQ(folder10, "C:\\songs\\") << "the folder of the sequence files dropped";
  std::free(LastFolders);
  LastFolders = saved;
  EXPECT_EQ(Track(0).Kind, 0) << "the MIDI track became a sample track";
  EXPECT_STREQ(Track(0).FileName, wav.c_str());
  EXPECT_EQ(Track0(), (NoteList{{0, 36}, {4, 38}})) << "its notes were kept";
  SetMessageAnswerHook(nullptr);
}

}  // namespace
