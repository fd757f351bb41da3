// The choice of the note input target: the order of the windows and options that take the keys
// (a table over what is open), and the targets reached through UpdateInputTarget with the song:
// the followed selection, step entry beside the note window and the Midi Browser's sound.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "midi/midi_input.h"
#include "midi/midi_output.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/notes_toolbox.h"
#include "song/song_model.h"
#include "tests/midi/input_target_fixture.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::RecordingMidiPort;

// Tests the choice of the keys' target in two stages. The table calls ChooseInputTarget directly
// on hand-filled facts, so it needs no song and no open window, and its window handles are made-up
// numbers that are only compared. The fixture tests after it set up tracks and the real globals,
// let UpdateInputTarget choose or write InputTarget themselves, then send notes through
// DispatchNoteInput and read the result from the recording port or the toolbox's key flags. In
// each of them UpdateLastUsedTrack follows the making of the tracks and comes before the target is
// set.
WindowHandle FakeWindow(uintptr_t n) { return reinterpret_cast<WindowHandle>(n); }
const WindowHandle kMain = FakeWindow(0x100);
const WindowHandle kEditor = FakeWindow(0x200);

// Nothing open: the facts each case then changes.
InputTargetFacts Nothing() {
  InputTargetFacts f{};
  // Zero is a valid track number, so fields left at zero would name the first track; -1 means no
  // track.
  f.noteWindowTrack = f.editorTrack = f.keyboardTrack = f.followTrack = f.mixerKeyTrack = -1;
  return f;
}

TEST(InputTargetChoice, TheWindowsTakeTheKeysInTheirOrder) {
  struct Case {
    const char* what;
    // A plain function pointer: the lambdas capture nothing, so each row sets all the facts it
    // depends on.
    void (*set)(InputTargetFacts&);
    // The numbers are not the order of precedence: 4 (Midi Browser) wins over 3, 5 and 6 but loses
    // to 2 (step entry), and 6 (keyboard window) wins over a followed selection yet loses to a
    // note window that takes notes, both of which give 5.
    int mode;
    int16_t track;
    WindowHandle window;
    // 1 where the keyboard window wins, 2 where the Midi Browser wins, 0 in the other rows.
    int soundFrom;
  };
  const Case cases[] = {
      {"nothing open", [](InputTargetFacts&) {}, -1, -1, kMain, 0},
      {"recording over everything",
       [](InputTargetFacts& f) {
         // noteWindowTakesNotes stays false, yet track 4 is the target: recording does not ask for
         // it as step entry does.
         f.recording = true, f.noteWindowTrack = 4, f.multiSampleEditor = true, f.editor = kEditor, f.editorTrack = 2;
         f.browserMidiSound = true;
       },
       0, 4, kMain, 0},
      {"the MultiSample Editor over step entry and an editor",
       [](InputTargetFacts& f) {
         // The note window's track 4 and the editor's track 2 are both there, but mode 1 carries
         // no track.
         f.multiSampleEditor = true, f.stepEntry = true, f.noteWindowTrack = 4, f.noteWindowTakesNotes = true;
         f.editor = kEditor, f.editorTrack = 2, f.browserMidiSound = true;
       },
       1, -1, kMain, 0},
      {"step entry over a plug-in editor",
       [](InputTargetFacts& f) {
         f.stepEntry = true, f.noteWindowTrack = 4, f.noteWindowTakesNotes = true, f.editor = kEditor, f.editorTrack = 2;
       },
       2, 4, kMain, 0},
      {"step entry needs a track that takes notes",
       [](InputTargetFacts& f) { f.stepEntry = true, f.noteWindowTrack = 4; }, 5, 4, kMain, 0},
      {"a plug-in editor over the note window",
       [](InputTargetFacts& f) {
         // The one row that hands back the editor's window; the mixer's key input shares mode 3
         // but keeps kMain.
         f.noteWindowTrack = 4, f.noteWindowTakesNotes = true, f.editor = kEditor, f.editorTrack = 2;
       },
       3, 2, kEditor, 0},
      {"the note window over the keyboard window",
       [](InputTargetFacts& f) {
         // noteWindowTakesNotes is what puts track 4 first; without it, a row below lets the
         // followed track 3 win over the same window.
         f.noteWindowTrack = 4, f.noteWindowTakesNotes = true, f.keyboardSound = true, f.keyboardTrack = 7;
       },
       5, 4, kMain, 0},
      {"the keyboard window over the followed selection",
       [](InputTargetFacts& f) { f.keyboardSound = true, f.keyboardTrack = 7, f.followTrack = 3; }, 6, 7, kMain, 1},
      {"the followed selection over a note window on a track without notes",
       [](InputTargetFacts& f) { f.followTrack = 3, f.noteWindowTrack = 4; }, 5, 3, kMain, 0},
      {"the followed selection over the mixer's key input",
       [](InputTargetFacts& f) { f.followTrack = 3, f.mixerKeyTrack = 9; }, 5, 3, kMain, 0},
      {"the note window's track over the mixer's key input",
       [](InputTargetFacts& f) { f.noteWindowTrack = 4, f.mixerKeyTrack = 9; }, 5, 4, kMain, 0},
      {"the mixer's key input alone", [](InputTargetFacts& f) { f.mixerKeyTrack = 9; }, 3, 9, kMain, 0},
      {"an editor without a track takes nothing", [](InputTargetFacts& f) { f.editor = kEditor; }, -1, -1, kMain, 0},
      {"the Midi Browser alone", [](InputTargetFacts& f) { f.browserMidiSound = true; }, 4, -1, kMain, 2},
      {"the Midi Browser over the note window",
       [](InputTargetFacts& f) { f.noteWindowTrack = 4, f.noteWindowTakesNotes = true, f.browserMidiSound = true; },
       4, 4, kMain, 2},
      {"the Midi Browser over a plug-in editor",
       [](InputTargetFacts& f) { f.editor = kEditor, f.editorTrack = 2, f.browserMidiSound = true; }, 4, 2, kMain, 2},
      {"the Midi Browser over the keyboard window",
       [](InputTargetFacts& f) { f.keyboardSound = true, f.keyboardTrack = 7, f.browserMidiSound = true; }, 4, 7, kMain, 2},
      {"not over step entry",
       [](InputTargetFacts& f) {
         // Elsewhere the browser sets mode and sound source but keeps the track of the target it
         // displaces (4, 2 or 7 above); here step entry's choice stays whole, with soundFrom 0.
         f.stepEntry = true, f.noteWindowTrack = 4, f.noteWindowTakesNotes = true, f.browserMidiSound = true;
       },
       2, 4, kMain, 0},
  };
  for (const Case& c : cases) {
    // Fresh facts for each row, so nothing set by one reaches the next.
    InputTargetFacts f = Nothing();
    c.set(f);
    const InputTargetChoice choice = ChooseInputTarget(f, kMain);
    EXPECT_EQ(choice.mode, c.mode) << c.what;
    EXPECT_EQ(choice.track, c.track) << c.what;
    EXPECT_EQ(choice.window, c.window) << c.what;
    EXPECT_EQ(choice.soundFrom, c.soundFrom) << c.what;
  }
}

class InputTargetTest : public corvina_test::InputTargetFixture {};

TEST_F(InputTargetTest, WithFollowSelectionTheSelectedTrackPlaysTheKeys) {
  TrackRecord& bass = MakeMidiTrack(2, "General Midi/Bass/Fingered Bass.mdf");
  UpdateLastUsedTrack();
  TrackSelectFlags[2] = 1;
  UpdateInputTarget(0);
  EXPECT_EQ(InputTarget.mode, -1) << "the selection is followed only with the option on";
  EXPECT_EQ(MidiPlayThroughActive, 0);

  InputFollowsSelection = 1;
  UpdateInputTarget(0);
  ASSERT_EQ(InputTarget.mode, 5);
  EXPECT_EQ(InputTarget.track, 2);
  ASSERT_EQ(MidiPlayThroughActive, 1);
  // Drops what was recorded so far, so the count below covers this note alone.
  RecordingMidiPort::Clear();
  DispatchNoteInput(60, 1, 90, 2);
  // The range spans the note-ons of all 16 channels, so a note on a wrong channel is still counted
  // and then fails the status check.
  const auto on = RecordingMidiPort::Events(0, 0x90, 0x9F);
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].status(), 0x90 + bass.MidiChannel);

  // A selected track without a sound file is not followed.
  bass.FileName[0] = 0;
  // The option and the selection are still on; only the emptied file name takes the target away.
  UpdateInputTarget(0);
  EXPECT_EQ(InputTarget.mode, -1);
}

TEST_F(InputTargetTest, StepEntryBesideTheNoteWindowMarksThePlayedKeys) {
  MakeMidiTrack(0, "General Midi/Bass/Fingered Bass.mdf");
  UpdateLastUsedTrack();
  NoteWindowTrack = 0;
  NoteView.mode = 0;
  NoteView.keysShown = 73;
  NoteView.lowestKey = 0;
  NotesToolbox.active = 1;
  UpdateInputTarget(0);
  ASSERT_EQ(InputTarget.mode, 2);
  EXPECT_EQ(InputTarget.track, 0);
  DispatchNoteInput(40, 1, 100, 2);
  // With lowestKey 0 the index is 12 below the note number: 40 - 12 = 28.
  EXPECT_EQ(NotesToolbox.down[28], 1) << "note 40 is the note window's row 28";
  DispatchNoteInput(40, 0, 0, 2);
  EXPECT_EQ(NotesToolbox.down[28], 0);

  // In pattern-step mode the note window plays the keys.
  NoteView.mode = 1;
  // The toolbox is still active and the window still on track 0, so the view's mode alone moves
  // the target from 2 to 5.
  UpdateInputTarget(0);
  EXPECT_EQ(InputTarget.mode, 5);
}

// In plug-in mode the keys play on the editor's own track, not on the note window's: the note
// takes that track's velocity.
TEST_F(InputTargetTest, InPluginModeANoteIsPlayedOnTheEditorsOwnTrack) {
  TrackRecord& window = MakeMidiTrack(0, "General Midi/Bass/Fingered Bass.mdf");
  TrackRecord& editor = MakeMidiTrack(1, "General Midi/Bass/Fingered Bass.mdf");
  UpdateLastUsedTrack();
  window.Velocity = 100;
  editor.Velocity = 40;
  NoteWindowTrack = 0;
  // Written by hand, so no editor has to be open: mode 3 on track 1, while the note window stays
  // on track 0.
  InputTarget = InputTargetRecord{3, 1, nullptr, "", 1, 1, 0, 1, 0};
  std::snprintf(InputTarget.soundPath, sizeof InputTarget.soundPath, "%s", editor.FileName);
  ASSERT_EQ(StartMidiPlayThrough(), 1);
  RecordingMidiPort::Clear();
  DispatchNoteInput(60, 1, 64, 2);
  const auto on = RecordingMidiPort::Events(0, 0x90, 0x9F);
  ASSERT_EQ(on.size(), 1u);
  // The three velocities differ (64 played, 100 on the window's track, 40 on the editor's), so 40
  // shows which track was used, though both have the same sound.
  EXPECT_EQ(on[0].data2(), 40) << "the editor's track's velocity";
  DispatchNoteInput(60, 0, 0, 2);
}

}  // namespace
