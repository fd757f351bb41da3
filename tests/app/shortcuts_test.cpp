// The shared shortcut keys: the Ctrl table and its conditions, the keys that need no Ctrl by
// window kind, Space as the transport key, repeats and held mouse buttons.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "app/shortcuts.h"
#include "app/transport.h"

namespace {

// A host whose answers the test sets and whose actions it records.
struct FakeHost {
  // The defaults describe an idle program: no key or button held, nothing to undo or redo, nothing
  // playing.
  bool buttons = false, ctrl = false, shift = false, editorsPlaying = false, capture = false;
  bool waveEditor = false, undo = false, redo = false, editorTarget = false, writeProtect = false;
  // The answer given to a move; false plays a window that has nothing to move to.
  bool moveTakes = true;
  // Command ids reported as greyed; an id not in the set counts as enabled.
  std::set<int> greyed;
  // Names of the actions in the order they were called, so tests can check the sequence. Posted
  // commands and moves are kept apart in the two vectors below.
  std::vector<std::string> log;
  std::vector<int> posted;
  std::vector<ShortcutMove> moves;
};
// The host's lambdas capture nothing, so they reach the running test's answers through this
// pointer.
FakeHost* Fake = nullptr;

// Filled by position: the entries must stay in the order of ShortcutHost's fields. Many of them
// share one signature, so two swapped entries would still compile and answer the wrong question.
const ShortcutHost kHost = {
    [] { return Fake->buttons; },
    [] { return Fake->ctrl; },
    [] { return Fake->shift; },
    [](int id) { return Fake->greyed.count(id) > 0; },
    [] { return Fake->editorsPlaying; },
    [] { return Fake->capture; },
    [] { return Fake->waveEditor; },
    [] { return Fake->undo; },
    [] { return Fake->redo; },
    [] { return Fake->editorTarget; },
    [] { return Fake->writeProtect; },
    [](int id) { Fake->posted.push_back(id); },
    [] { Fake->log.push_back("preview"); },
    [] { Fake->log.push_back("tooltip"); },
    [] { Fake->log.push_back("popups"); },
    [] { Fake->log.push_back("stop"); },
    [] { Fake->log.push_back("play"); },
    [] { Fake->log.push_back("edit"); },
    [](uint16_t topic, int context) {
      Fake->log.push_back("help " + std::to_string(topic) + " " + std::to_string(context));
    },
    [](ShortcutMove move, WindowHandle) {
      // The move is recorded before the answer is given, so a refused move shows up in the list
      // too.
      Fake->moves.push_back(move);
      return Fake->moveTakes;
    },
};

class Shortcuts : public ::testing::Test {
 protected:
  void SetUp() override {
    // Set before the host is installed, and cleared only after it is removed in TearDown, so no
    // lambda runs with a null pointer.
    Fake = &fake;
    SetShortcutHost(&kHost);
    IsPlaying = 0;
    SongWindowsMode = 0;
  }
  void TearDown() override {
    SetShortcutHost(nullptr);
    Fake = nullptr;
    IsPlaying = 0;
    SongWindowsMode = 0;
  }
  // Returns 1 when the key was taken and 0 when it is left to the window. The default keyData of 1
  // is a first press, with a count of one and no repeat bit. The order of arguments differs from
  // HandleShortcutKey, so that the ones tests vary most come first.
  int Key(int key, int kind = ShortcutMainWindow, intptr_t keyData = 1, int ctrlImplied = 0,
          int ignoreButtons = 0) {
    return HandleShortcutKey(key, ctrlImplied, nullptr, kind, keyData, ignoreButtons);
  }
  FakeHost fake;
};

TEST_F(Shortcuts, CtrlTablePostsItsCommands) {
  fake.ctrl = true;
  // Meets the conditions of the table: an undo step for Z, a redo step for A, an editor as target
  // for H and, on the next line, song windows for P.
  fake.undo = fake.redo = fake.editorTarget = true;
  SongWindowsMode = 1;
  struct Case {
    int key, command;
  } cases[] = {
      {'A', 40111},  // Redo, not Select All
      {'C', 40008}, {'E', 40113}, {'H', 40011}, {'I', 40021}, {'K', 40010}, {'N', 40001},
      {'O', 40002}, {'P', 30101}, {'S', 40003}, {'V', 40009}, {'W', 40011}, {'X', 40007},
      {'Z', 40112}, {VirtualKeyInsert, 40021}, {VirtualKeyDelete, 40026},
  };
  for (const Case& c : cases) {
    fake.posted.clear();
    EXPECT_EQ(Key(c.key), 1) << char(c.key);
    // Comparing the whole vector also proves that the command was posted once and nothing came
    // with it.
    EXPECT_EQ(fake.posted, std::vector<int>{c.command}) << char(c.key);
  }
  // Letters outside the table are left to the window.
  for (int key : {'B', 'D', 'F', 'G', 'J', 'L', 'M', 'Q', 'R', 'T', 'U', 'Y'}) {
    fake.posted.clear();
    EXPECT_EQ(Key(key), 0) << char(key);
    EXPECT_TRUE(fake.posted.empty());
  }
}

TEST_F(Shortcuts, LettersNeedCtrlButInsertAndDeleteDoNot) {
  // Ctrl is not held in this test, so N is refused while Delete and Insert post their commands.
  EXPECT_EQ(Key('N'), 0);
  EXPECT_EQ(Key(VirtualKeyDelete), 1);
  EXPECT_EQ(Key(VirtualKeyInsert), 1);
  EXPECT_EQ(fake.posted, (std::vector<int>{40026, 40021}));
  // The toolbar implies Ctrl.
  fake.posted.clear();
  EXPECT_EQ(Key('O', ShortcutMainWindow, 1, 1), 1);
  EXPECT_EQ(fake.posted, std::vector<int>{40002});
}

TEST_F(Shortcuts, UnmetConditionsLeaveTheKeyUntaken) {
  fake.ctrl = true;
  // With an editor as target, H can fail here only because its command is greyed. A, Z and P fail
  // through the defaults: no redo step, no undo step and SongWindowsMode at 0.
  fake.greyed = {40007, 40008, 40009, 40010, 40011, 40021, 40026};
  fake.writeProtect = true;
  fake.editorTarget = true;
  struct Case {
    int key;
    const char* why;
  } cases[] = {
      {'A', "no redo step"},
      {'Z', "no undo step"},
      {'S', "write-protected song"},
      {'P', "song windows off"},
      {'X', "Cut greyed"},
      {'C', "Copy greyed"},
      {'V', "Paste greyed"},
      {'K', "Clear greyed"},
      {'I', "Insert greyed"},
      {'W', "Copy to WAV greyed"},
      {'H', "Copy to WAV greyed"},
      {VirtualKeyDelete, "Delete greyed"},
  };
  for (const Case& c : cases) EXPECT_EQ(Key(c.key), 0) << c.why;
  EXPECT_TRUE(fake.posted.empty());
  // Ctrl+H also needs an editor as the edit target.
  fake.greyed.clear();
  fake.editorTarget = false;
  // H and W post the same command, 40011, but only H asks for the editor, so W is still taken.
  EXPECT_EQ(Key('H'), 0);
  EXPECT_EQ(Key('W'), 1);
  // Commands without a condition are always taken.
  EXPECT_EQ(Key('E'), 1);
  EXPECT_EQ(Key('N'), 1);
  EXPECT_EQ(Key('O'), 1);
}

TEST_F(Shortcuts, SpaceStartsAndStopsPlayback) {
  EXPECT_EQ(Key(VirtualKeySpace), 1);
  // The second "popups" and "play" belong to the start itself: while the keyboard window captures,
  // the log ends after the first "popups".
  EXPECT_EQ(fake.log, (std::vector<std::string>{"tooltip", "preview", "popups", "popups", "play"}));
  fake.log.clear();
  IsPlaying = 1;
  // Space stops playback from each of the six window kinds.
  for (int kind = 0; kind <= 5; ++kind) {
    fake.log.clear();
    EXPECT_EQ(Key(VirtualKeySpace, kind), 1);
    // Only the last entry is compared, as other actions may be logged before the stop.
    EXPECT_EQ(fake.log.back(), "stop") << kind;
  }
  // Space calls the host's play and stop directly and posts no command.
  EXPECT_TRUE(fake.posted.empty());
}

TEST_F(Shortcuts, SpaceIsSwallowedWhileTheKeyboardWindowCaptures) {
  fake.capture = true;
  // Taken although nothing starts, so the window does not handle the key itself.
  EXPECT_EQ(Key(VirtualKeySpace), 1);
  EXPECT_EQ(fake.log, (std::vector<std::string>{"tooltip", "preview", "popups"}));
}

TEST_F(Shortcuts, NothingActsWhileTheEditorsPlayOnTheirOwn) {
  fake.editorsPlaying = true;
  fake.ctrl = true;
  // One key for each path: transport, Ctrl table and plain keys. All three return 0 and so stay
  // with the window.
  EXPECT_EQ(Key(VirtualKeySpace), 0);
  EXPECT_EQ(Key('N'), 0);
  EXPECT_EQ(Key(VirtualKeyHome), 0);
  EXPECT_TRUE(fake.posted.empty());
  EXPECT_TRUE(fake.moves.empty());
}

TEST_F(Shortcuts, RepeatingKeysOtherThanArrowsAreIgnored) {
  fake.ctrl = true;
  // Ctrl and an undo step are given, so only the repeat bit can be the reason that Z is refused.
  fake.undo = true;
  EXPECT_EQ(Key('Z', ShortcutMainWindow, KeyRepeatBit | 1), 0);
  EXPECT_EQ(Key(VirtualKeySpace, ShortcutMainWindow, KeyRepeatBit | 1), 0);
  EXPECT_EQ(Key(VirtualKeyHome, ShortcutMainWindow, KeyRepeatBit | 1), 0);
  // A repeated Space is dropped before its first step; not even the tooltip is touched.
  EXPECT_TRUE(fake.log.empty());
  for (int arrow : {VirtualKeyLeft, VirtualKeyUp, VirtualKeyRight, VirtualKeyDown})
    EXPECT_EQ(Key(arrow, ShortcutNoteWindow, KeyRepeatBit | 1), 1) << arrow;
  EXPECT_EQ(fake.moves.size(), 4u);
}

TEST_F(Shortcuts, HeldMouseButtonsStopShortcutsUnlessIgnored) {
  fake.buttons = true;
  fake.ctrl = true;
  EXPECT_EQ(Key('N'), 0);
  EXPECT_EQ(Key(VirtualKeySpace), 0);
  EXPECT_TRUE(fake.posted.empty());
  // Ctrl is held in the fake already, so it is the last argument, ignoreButtons, that lets the key
  // through.
  EXPECT_EQ(Key('N', ShortcutMainWindow, 1, 1, 1), 1);
  EXPECT_EQ(fake.posted, std::vector<int>{40001});
}

TEST_F(Shortcuts, F1ShowsHelpEvenWithButtonsHeld) {
  fake.buttons = true;
  EXPECT_EQ(Key(VirtualKeyF1), 1);
  // Playback is stopped and the edit ended before help opens. The stop is called even though
  // IsPlaying is 0.
  EXPECT_EQ(fake.log, (std::vector<std::string>{"stop", "edit", "help 104 1"}));
  fake.log.clear();
  fake.waveEditor = true;
  EXPECT_EQ(Key(VirtualKeyF1, ShortcutMixerWindow), 1);
  EXPECT_EQ(fake.log.back(), "help 191 0");
}

TEST_F(Shortcuts, KeysWithoutCtrlByWindowKind) {
  using M = ShortcutMove;
  using R = ShortcutRoute;
  // Asks the routing function alone, without running anything. Move carries the action to perform,
  // Taken swallows the key without effect, NotTaken leaves it to the window, and NotInTable marks
  // a key such as N that has no meaning here without Ctrl. Shift turns Tab backwards in kinds 0
  // and 1, but in kind 3 Tab gives NextMixerWindow even with Shift.
  struct Case {
    int key, kind;
    bool shift;
    R::Kind route;
    M move;
  } cases[] = {
      {VirtualKeyHome, 0, false, R::Move, M::TracksHome},
      {VirtualKeyHome, 3, false, R::Taken, M::None},
      {VirtualKeyEnd, 0, false, R::Move, M::TracksEnd},
      {VirtualKeyTab, 0, false, R::Move, M::NextSong},
      {VirtualKeyTab, 0, true, R::Move, M::PreviousSong},
      {VirtualKeyTab, 1, true, R::Move, M::PreviousNoteTrack},
      {VirtualKeyTab, 2, false, R::Move, M::NextPatternEditor},
      {VirtualKeyTab, 3, true, R::Move, M::NextMixerWindow},
      {VirtualKeyTab, 4, false, R::Taken, M::None},
      {VirtualKeyPageUp, 0, false, R::Move, M::TracksPageUp},
      {VirtualKeyPageDown, 1, false, R::Move, M::NoteCursorPageDown},
      {VirtualKeyPageUp, 2, false, R::Taken, M::None},
      {VirtualKeyPageDown, 3, false, R::Move, M::MixerKey},
      {VirtualKeyUp, 0, false, R::Move, M::SelectPreviousTrack},
      {VirtualKeyDown, 0, false, R::Move, M::SelectNextTrack},
      {VirtualKeyUp, 2, false, R::NotTaken, M::None},
      {VirtualKeyDown, 5, false, R::NotTaken, M::None},
      {VirtualKeyLeft, 0, false, R::Move, M::BarsLeft},
      {VirtualKeyRight, 1, false, R::Move, M::NoteCursorRight},
      {VirtualKeyLeft, 3, false, R::Move, M::MixerBarsLeft},
      {VirtualKeyRight, 4, false, R::NotTaken, M::None},
      {VirtualKeyRight, 5, false, R::Move, M::SelectionRight},
      {VirtualKeySpace, 4, false, R::Space, M::None},
      {'N', 0, false, R::NotInTable, M::None},
  };
  for (const Case& c : cases) {
    ShortcutRoute r = RouteShortcutKey(c.key, c.kind, c.shift);
    EXPECT_EQ(r.kind, c.route) << c.key << " kind " << c.kind;
    // For every route other than Move the move must be None.
    EXPECT_EQ(r.move, c.move) << c.key << " kind " << c.kind;
  }
}

TEST_F(Shortcuts, AMoveTheWindowRefusesIsNotTaken) {
  fake.moveTakes = false;
  EXPECT_EQ(Key(VirtualKeyTab), 0);  // fewer than two open songs
  fake.moveTakes = true;
  EXPECT_EQ(Key(VirtualKeyTab), 1);
  // Two entries, since the refused call was recorded as well.
  EXPECT_EQ(fake.moves, (std::vector<ShortcutMove>{ShortcutMove::NextSong, ShortcutMove::NextSong}));
  // Taken keys act on nothing, untaken ones fall through to nothing.
  EXPECT_EQ(Key(VirtualKeyEnd, ShortcutPluginWindow), 1);
  EXPECT_EQ(Key(VirtualKeyUp, ShortcutPatternWindow), 0);
  EXPECT_EQ(fake.moves.size(), 2u);
}

// Stands outside the fixture, so Fake is null too. Ctrl is implied and buttons are ignored, which
// leaves the missing host as the reason for the 0.
TEST(ShortcutsWithoutHost, NoKeyIsTaken) {
  SetShortcutHost(nullptr);
  EXPECT_EQ(HandleShortcutKey(VirtualKeySpace, 1, nullptr, 0, 1, 1), 0);
}

}  // namespace
