// The song window's button commands: one step of each value, the function keys, the held spin
// buttons' auto-repeat, End and the Back and Forward jumps between bookmarks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/profile_store.h"
#include "browser/file_dialog.h"
#include "sequencer/metronome.h"
#include "base/app_state.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/device_config.h"
#include "sequencer/note_recording.h"
#include "songview/arrangement_layout.h"
#include "songview/arrangement_refresh.h"
#include "songview/button_commands.h"
#include "songview/main_surface.h"
#include "songview/song_scrolling.h"
#include "songview/song_view.h"
#include "songview/track_lists.h"
#include "songview/track_texts.h"
#include "tests/songview/painting_fixture.h"
#include "ui/option_bar.h"
#include "ui/recording_surface.h"
#include "ui/toolbar.h"

namespace {

// Button commands keep their state in globals that outlive a test: the pressed control and its
// track, the tempo waiting to be taken over, and the count of the held button. Both ends of each
// test clear them, so a button left pressed by one test can't start repeating in the next.
class ButtonCommands : public corvina_test::PaintingFixture {
 protected:
  void SetUp() override {
    PaintingFixture::SetUp();
    PressedControl = -1;
    PressedTrack = -1;
    PendingTempo = 0;
    ResetSpinRepeat();
    // -1 is also what PressedControl holds when nothing is pressed. The first tick after a press
    // therefore finds a new code, which the tick numbers in the auto-repeat test count on.
    SpinRepeat.seen = -1;
  }
  void TearDown() override {
    IsPlaying = 0;
    NoteRecordingActive = 0;
    PressedControl = -1;
    PressedTrack = -1;
    PendingTempo = 0;
    ResetSpinRepeat();
    PaintingFixture::TearDown();
  }
};

// One row of the step table: set prepares the track, one step is made, then get reads back the
// field, which must equal value.
struct StepCase {
  const char* what;
  int kind;  // 30 + e: an effect track of effect code e
  // Goes into MixColumnMode and selects the field behind codes 4 and 3. Code 4 steps the volume in
  // mode 0, the velocity in mode 1 and the bass in mode 2; code 3 steps the pan in mode 0 and the
  // release in mode 3.
  int mode;
  std::function<void(TrackRecord&)> set;
  // The button code of the value: 23 pitch, 4 and 3 the two mix cells, 2 length, 14 track tempo,
  // 39 offset, 46 an effect's fader.
  int code;
  int up;
  // The expected return of StepTrackValue: 1 when the value moved, 0 when a limit or the mode
  // refused the step.
  int changed;
  std::function<int(const TrackRecord&)> get;
  int value;
};

TEST_F(ButtonCommands, StepTrackValueMovesEachValueWithinItsLimits) {
  // Sample and MIDI pitches are held in tenths of a semitone, so 480 is 48 semitones and a step of
  // 10 is one semitone. The effect rows hold whole numbers instead: their limits are 48 and -12 as
  // stored.
  auto pitch = [](const TrackRecord& r) { return static_cast<int>(r.Pitch); };
  // In the length rows, Steps above 32 is a number of bars plus 32: 40 is 8 bars and steps to 41,
  // 33 is the minimum of 1 bar and 1031 the maximum of 999. A plain 16 is a step grid. Tempos are
  // in hundredths of a BPM, so 12050 is 120.50.
  const StepCase cases[] = {
      {"sample pitch 30 goes by tens", 0, 0, [](TrackRecord& r) { r.Pitch = 30; }, 23, 1, 1, pitch, 40},
      {"sample pitch 31 goes by tenths", 0, 0, [](TrackRecord& r) { r.Pitch = 31; }, 23, 1, 1, pitch, 32},
      {"MIDI pitch always by semitones", 1, 0, [](TrackRecord& r) { r.Pitch = 31; }, 23, 0, 1, pitch, 21},
      {"sample pitch stops at 48", 0, 0, [](TrackRecord& r) { r.Pitch = 480; }, 23, 1, 0, pitch, 480},
      {"a modulator's range stops at 48", 38, 0, [](TrackRecord& r) { r.Pitch = 48; }, 23, 1, 0, pitch, 48},
      {"a modulator's range stays above 0", 38, 0, [](TrackRecord& r) { r.Pitch = 1; }, 23, 0, 0, pitch, 1},
      {"other effects stop at -12", 49, 0, [](TrackRecord& r) { r.Pitch = -12; }, 23, 0, 0, pitch, -12},
      {"volume up", 0, 0, [](TrackRecord& r) { r.Volume = 100; }, 4, 1, 1, [](const TrackRecord& r) { return int(r.Volume); }, 101},
      {"volume stops at 127", 0, 0, [](TrackRecord& r) { r.Volume = 127; }, 4, 1, 0, [](const TrackRecord& r) { return int(r.Volume); }, 127},
      {"an effect keeps a level of 1", 32, 0, [](TrackRecord& r) { r.Volume = 1; }, 4, 0, 0, [](const TrackRecord& r) { return int(r.Volume); }, 1},
      {"velocity in its mode", 0, 1, [](TrackRecord& r) { r.Velocity = 64; }, 4, 0, 1, [](const TrackRecord& r) { return int(r.Velocity); }, 63},
      {"bass is signed", 0, 2, [](TrackRecord& r) { r.Bass = 0; }, 4, 0, 1, [](const TrackRecord& r) { return int(static_cast<int8_t>(r.Bass)); }, -1},
      {"a delay's repeat count", 155, 0, [](TrackRecord& r) { r.EffectSetting = 2; r.Delay = 8; }, 4, 1, 1, [](const TrackRecord& r) { return int(r.EffectSetting); }, 3},
      {"pan stops at -127", 0, 0, [](TrackRecord& r) { r.Pan = -127; }, 3, 0, 0, [](const TrackRecord& r) { return int(r.Pan); }, -127},
      {"the velocity mode has no second value", 0, 1, [](TrackRecord& r) { r.Pan = 5; }, 3, 1, 0, [](const TrackRecord& r) { return int(r.Pan); }, 5},
      {"release in its mode", 0, 3, [](TrackRecord& r) { r.Release = 9; }, 3, 1, 1, [](const TrackRecord& r) { return int(r.Release); }, 10},
      {"a sound's bars", 0, 0, [](TrackRecord& r) { r.Steps = 40; }, 2, 1, 1, [](const TrackRecord& r) { return int(r.Steps); }, 41},
      {"at most 999 bars", 0, 0, [](TrackRecord& r) { r.Steps = 1031; }, 2, 1, 0, [](const TrackRecord& r) { return int(r.Steps); }, 1031},
      {"at least 1 bar", 0, 0, [](TrackRecord& r) { r.Steps = 33; }, 2, 0, 0, [](const TrackRecord& r) { return int(r.Steps); }, 33},
      {"a step grid has no bars to step", 0, 0, [](TrackRecord& r) { r.Steps = 16; }, 2, 1, 0, [](const TrackRecord& r) { return int(r.Steps); }, 16},
      {"a track tempo of 0 takes the song's", 0, 0, [](TrackRecord& r) { r.SampleTempo = 0; }, 14, 1, 1, [](const TrackRecord& r) { return int(r.SampleTempo); }, 12000},
      {"a whole track tempo by BPMs", 0, 0, [](TrackRecord& r) { r.SampleTempo = 12000; }, 14, 1, 1, [](const TrackRecord& r) { return int(r.SampleTempo); }, 12100},
      {"a fractional one by hundredths", 0, 0, [](TrackRecord& r) { r.SampleTempo = 12050; }, 14, 0, 1, [](const TrackRecord& r) { return int(r.SampleTempo); }, 12049},
      {"an offset up", 0, 0, [](TrackRecord& r) { r.TimingOffset = 5; }, 39, 1, 1, [](const TrackRecord& r) { return int(r.TimingOffset); }, 6},
      {"an offset stops at 999", 0, 0, [](TrackRecord& r) { r.TimingOffset = 999; }, 39, 1, 0, [](const TrackRecord& r) { return int(r.TimingOffset); }, 999},
      {"a flanger's delay stops at 50", 43, 0, [](TrackRecord& r) { r.TimingOffset = 50; }, 39, 1, 0, [](const TrackRecord& r) { return int(r.TimingOffset); }, 50},
      {"a compressor's stops at 250", 44, 0, [](TrackRecord& r) { r.TimingOffset = 250; }, 39, 1, 0, [](const TrackRecord& r) { return int(r.TimingOffset); }, 250},
      {"an echo's goes to 9999", 51, 0, [](TrackRecord& r) { r.TimingOffset = 9998; }, 39, 1, 1, [](const TrackRecord& r) { return int(r.TimingOffset); }, 9999},
      {"an effect's fader toggles", 32, 0, [](TrackRecord& r) { r.EffectMode = 0; }, 46, 1, 1, [](const TrackRecord& r) { return int(r.EffectMode); }, 96},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from a fresh song, since all of them use track 0 and would otherwise inherit
    // fields set by the row before. The reset has to come before the tempo, the modes and the
    // track are set.
    ResetSongToDefaults(1);
    // The row with a track tempo of 0 expects exactly this value after its step.
    SongSettings.SongTempo = 12000;
    MixColumnMode = static_cast<int16_t>(c.mode);
    TimingColumnMode = 0;
    // Kinds from 30 up all become track kind 3, with the rest as the effect code in SubKind: 155
    // gives kind 3 and code 125.
    const int kind = c.kind >= 30 ? 3 : c.kind;
    TrackRecord& r = MakeTrack(0, kind, kind == 0 ? "loop.wav" : "");
    if (c.kind >= 30) r.SubKind = static_cast<uint8_t>(c.kind - 30);
    // Runs after MakeTrack and SubKind, so the row's own value is the last one written before the
    // step.
    c.set(r);
    EXPECT_EQ(StepTrackValue(nullptr, 0, c.up, c.code), c.changed);
    // Checked for refused steps too: a return of 0 must also leave the stored value as it was.
    EXPECT_EQ(c.get(Track(0)), c.value);
  }
}

// The steps on track -5 act on the song instead of a track. Code 7 puts the new tempo into
// PendingTempo, while code 26 changes the key directly.
TEST_F(ButtonCommands, TheTempoStepsByWholeBpmsAndTheKeyWraps) {
  struct Case {
    int tempo, up, pending;
  };
  // A whole tempo moves by 100 (12000 to 12100), a fractional one by 1 (12050 to 12051). At the
  // limits of 480 and 30 BPM the pending tempo is the limit itself, not 0.
  for (const Case& c : {Case{12000, 1, 12100}, Case{12050, 1, 12051}, Case{12000, 0, 11900}, Case{48000, 1, 48000},
                        Case{3000, 0, 3000}}) {
    SCOPED_TRACE(c.tempo);
    SongSettings.SongTempo = static_cast<uint16_t>(c.tempo);
    // With 0 no tempo is waiting and the step starts from SongTempo. Left over from the row
    // before, 12100 would be stepped on instead.
    PendingTempo = 0;
    StepTrackValue(nullptr, -5, c.up, 7);
    EXPECT_EQ(PendingTempo, c.pending);
  }
  // Held, it goes on from the stepped value.
  SongSettings.SongTempo = 12000;
  PendingTempo = 0;
  StepTrackValue(nullptr, -5, 1, 7);
  StepTrackValue(nullptr, -5, 1, 7);
  EXPECT_EQ(PendingTempo, 12200);
  // The key: 11 up gives 0, 0 down gives 11.
  SongSettings.KeyType = 0;
  SongSettings.BaseNoteCode = 11;
  StepTrackValue(nullptr, -5, 1, 26);
  EXPECT_EQ(SongSettings.BaseNoteCode, 0);
  StepTrackValue(nullptr, -5, 0, 26);
  EXPECT_EQ(SongSettings.BaseNoteCode, 11);
}

// Key-down must put the button's code into PressedControl and key-up must return it to -1. The
// second argument of RemoteTransportCommand is 1 for down and 0 for up.
TEST_F(ButtonCommands, TheFunctionKeysPressTheirButtons) {
  struct Case {
    int command;
    int code;  // the button pressed on key-down, -1 none
  };
  const int16_t inputs = InputSlotsInUse;
  // Command 9 needs an audio input to press its button, so the table runs with one slot in use.
  // The fixture doesn't restore this count; the test puts the old one back at its end.
  InputSlotsInUse = 1;
  for (const Case& c : {Case{2, -1}, Case{3, 48}, Case{4, 51}, Case{8, 61}, Case{9, 65}, Case{10, -1}, Case{11, 69},
                        Case{12, 52}}) {
    SCOPED_TRACE(c.command);
    PressedControl = -1;
    RemoteTransportCommand(c.command, 1, 0);
    EXPECT_EQ(PressedControl, c.code);
    RemoteTransportCommand(c.command, 0, 0);
    EXPECT_EQ(PressedControl, -1);
  }
  // F8 and F9 do nothing while note recording runs; F9 nothing without an audio input.
  NoteRecordingActive = 1;
  RemoteTransportCommand(8, 1, 0);
  EXPECT_EQ(PressedControl, -1);
  NoteRecordingActive = 0;
  InputSlotsInUse = 0;
  RemoteTransportCommand(9, 1, 0);
  EXPECT_EQ(PressedControl, -1);
  InputSlotsInUse = inputs;
}

TEST_F(ButtonCommands, AKeyUpWithoutItsKeyDownDoesNothing) {
  RemoteTransportCommand(4, 1, 0);
  RemoteTransportCommand(4, 0, 0);
  // Stands for another button being held, here 29. The key-up of command 3, whose own button is
  // 48, must not release it.
  PressedControl = 29;
  RemoteTransportCommand(3, 0, 0);
  EXPECT_EQ(PressedControl, 29);
}

// The expected repeats fall on ticks 12, 17, 22 and so on to 57, which makes ten, and then on 58
// and 59.
TEST_F(ButtonCommands, AHeldTempoSpinRepeatsAtTheEleventhTickThenEveryFiveThenEveryTick) {
  SongSettings.SongTempo = 12000;
  SpinDirection = 1;
  GridButtonPress(-5, 20, 0);  // the press steps once
  ASSERT_EQ(PressedControl, 20);
  EXPECT_EQ(PendingTempo, 12100);
  std::vector<int> repeats;
  int last = PendingTempo;
  for (int tick = 1; tick <= 70; ++tick) {
    SongWindowRepeatTick();
    // A repeat is recognised by the changed tempo, so the tempo must not reach its limit during
    // the run. Ten slow repeats and one on each tick from 58 to 70 make 23, which ends at 14400,
    // well below 48000.
    if (PendingTempo != last) repeats.push_back(tick);
    last = PendingTempo;
  }
  // Stops the test before the checks below index as far as repeats[11].
  ASSERT_GE(repeats.size(), 12u);
  // The first tick only sees the code; the eleventh tick that finds it held repeats.
  EXPECT_EQ(repeats[0], 12);
  for (int i = 1; i < 10; ++i) EXPECT_EQ(repeats[i] - repeats[i - 1], 5) << i;
  EXPECT_EQ(repeats[9] - repeats[0], 45);
  EXPECT_EQ(repeats[10] - repeats[9], 1);
  EXPECT_EQ(repeats[11] - repeats[10], 1);
  // The release stops it and clears the count.
  SongWindowControlAction();
  EXPECT_EQ(SpinRepeatCount, 0);
  const int held = PendingTempo;
  // Twenty ticks are more than the twelve that the first repeat took, so a button still counted as
  // held would show up here.
  for (int tick = 0; tick < 20; ++tick) SongWindowRepeatTick();
  EXPECT_EQ(PendingTempo, held);
}

// End puts the second free row after the last used track at the bottom: 39 + 2 = 41 is the last
// row, and 30 rows ending there start at 41 - 29 = 12.
TEST_F(ButtonCommands, EndWithFortyTracksAndThirtyRowsPutsTrackTwelveOnTop) {
  ASSERT_TRUE(GrowTrackTable(60, false));
  for (int t = 0; t < 40; ++t) MakeTrack(t, 1);
  SongHead.HighestUsedTrack = 39;
  RecomputeShownTracks();
  ShownRows = 30;
  ScrollTracksEnd();
  // Rows 12..41: the last used track 39, then the two free rows that invite a new track.
  EXPECT_EQ(FirstVisibleTrack, 12);
  ScrollTracksHome();
  EXPECT_EQ(FirstVisibleTrack, 0);
  // As many used tracks as rows: the two free rows still come into view.
  SongHead.HighestUsedTrack = 29;
  // The same sum with track 29 as the last used one: 31 - 29 = 2.
  ScrollTracksEnd();
  EXPECT_EQ(FirstVisibleTrack, 2);
  // Fewer used tracks than rows: the top.
  ScrollTracksHome();
  // The forty tracks still exist; End goes by HighestUsedTrack. Now 22 - 29 would be negative, and
  // the top row is held at 0.
  SongHead.HighestUsedTrack = 20;
  ScrollTracksEnd();
  EXPECT_EQ(FirstVisibleTrack, 0);
}

TEST_F(ButtonCommands, PagingOverAFoldedSectionMovesByTheRowsShown) {
  // Tracks 10 to 20 are folded into the section of track 9; another section starts at 21.
  ASSERT_TRUE(GrowTrackTable(60, false));
  // Kind 4 is a section, so tracks 9 and 21 each head a group.
  for (int t = 0; t <= 30; ++t) MakeTrack(t, t == 9 || t == 21 ? 4 : 1);
  Track(9).Collapsed = 1;
  SongHead.HighestUsedTrack = 30;
  // The shown flags are derived from the tracks and their Collapsed fields, so this has to follow
  // both; the row lookups and the scrolling below depend on it.
  RecomputeShownTracks();
  ShownRows = 15;
  ScrollTracksHome();
  // Rows 0..9 show tracks 0..9, row 10 track 21, the bottom row track 25.
  const int bottom = TrackAtShownRow(ShownRows - 1, 0);
  ASSERT_EQ(bottom, 25);
  // Counting track numbers would land on 14, which is hidden. Counting shown rows, 14 rows down
  // from track 0 is track 25.
  ScrollTracksPageDown();
  EXPECT_EQ(FirstVisibleTrack, bottom) << "the bottom row comes to the top";
  // From 25 up, four rows lead to track 21 and ten more to tracks 9 down to 0: the same 14 rows as
  // on the way down.
  ScrollTracksPageUp();
  EXPECT_EQ(FirstVisibleTrack, 0) << "and back down to the bottom row";
  // Line by line the folded tracks are stepped over.
  ScrollToShownRow(9);
  EXPECT_EQ(FirstVisibleTrack, 9);
  ScrollTracksDown();
  EXPECT_EQ(FirstVisibleTrack, 21);
  ScrollTracksUp();
  EXPECT_EQ(FirstVisibleTrack, 9);
}

int g_clickSoundAsked = 0;
// Takes the place of the file dialog: it counts the request and returns 0, the answer of a
// cancelled dialog, without filling in a path.
int CancelClickSoundDialog(const FileDialogPlan&, char*, size_t) {
  ++g_clickSoundAsked;
  return 0;
}

TEST_F(ButtonCommands, TheMetronomeStaysOffWithoutItsClicks) {
  // No click sounds can be loaded here: switching the metronome on asks for one, and cancelled
  // it stays off.
  char kept[sizeof ProgramFolder];
  // The folder, the stored setting and the dialog hook are shared by the whole test program, so
  // they are put back before the results are checked.
  std::memcpy(kept, ProgramFolder, sizeof kept);
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", "no such folder/");
  char setting[512];
  ReadProfileText(SettingsFilePath, "Defaults", "Metronome", "", setting, sizeof setting);
  // With the stored setting blank and the program folder pointing nowhere, neither can supply a
  // click sound.
  WriteProfileText(SettingsFilePath, "Defaults", "Metronome", "");
  // Drops sounds loaded earlier; with them still in memory the metronome could start without
  // asking.
  FreeMetronomeSounds();
  SetFileDialogAnswerHook(CancelClickSoundDialog);
  g_clickSoundAsked = 0;
  MetronomeOn = 0;
  GridButtonPress(-5, 30, 0);
  SongWindowControlAction();
  SetFileDialogAnswerHook(nullptr);
  WriteProfileText(SettingsFilePath, "Defaults", "Metronome", setting);
  std::memcpy(ProgramFolder, kept, sizeof kept);
  EXPECT_EQ(MetronomeOn, 0);
  EXPECT_EQ(g_clickSoundAsked, 1);
  // Switching off needs no sounds.
  MetronomeOn = 1;
  GridButtonPress(-5, 30, 0);
  SongWindowControlAction();
  EXPECT_EQ(MetronomeOn, 0);
}

TEST_F(ButtonCommands, BackAndForwardJumpBetweenBookmarks) {
  MakeTrack(0, 0, "loop.wav");
  // Bars 0 to 19 are filled, so the song ends at bar 19 and the second bar after it is 21, the
  // last jump expected below.
  for (int b = 0; b < 20; ++b) GridRow(b)[0] = 1;
  char verse[32] = "Verse", chorus[32] = "Chorus";
  SetBarBookmark(2, verse);
  SetBarBookmark(6, chorus);
  SelectionFirstBar = SelectionLastBar = -1;
  SetCurrentBar(9);
  SelectPreviousBookmark();
  EXPECT_EQ(CurrentBar, 6);
  SelectPreviousBookmark();
  EXPECT_EQ(CurrentBar, 2);
  // No bookmark lies before bar 2, so Back falls to the start of the song, on its first beat.
  SelectPreviousBookmark();
  EXPECT_EQ(CurrentBar, 0);
  EXPECT_EQ(CurrentBeat, 1);
  // Forward: the next bookmark, then past the last one the second bar after the song.
  SelectNextBookmark();
  EXPECT_EQ(CurrentBar, 2);
  SelectNextBookmark();
  SelectNextBookmark();
  EXPECT_EQ(CurrentBar, 21);
}

// The selection 8 to 11 is 4 bars long, so Forward gives 12 to 15 and Back gives 4 to 7.
TEST_F(ButtonCommands, WhilePlayingBackAndForwardMoveTheSelectionByItsLength) {
  SelectionFirstBar = 8;
  SelectionLastBar = 11;
  SetCurrentBar(8);
  IsPlaying = 1;
  SelectNextBookmark();
  EXPECT_EQ(SelectionFirstBar, 12);
  EXPECT_EQ(SelectionLastBar, 15);
  // Set again so that Back starts from 8 to 11; from the moved selection it would only return
  // here.
  SelectionFirstBar = 8;
  SelectionLastBar = 11;
  SelectPreviousBookmark();
  EXPECT_EQ(SelectionFirstBar, 4);
  EXPECT_EQ(SelectionLastBar, 7);
  IsPlaying = 0;
}

TEST_F(ButtonCommands, APitchRangeIsEditedWithoutItsSign) {
  // "+/-12" loses all three characters of its sign, leaving no stray "-".
  TrackRecord& r = MakeTrack(0, 3);
  r.SubKind = 8;
  r.Pitch = 12;
  char text[32];
  ValueEditStartText(23, 0, text, sizeof text);
  EXPECT_STREQ(text, "12");
  r.SubKind = 125;
  r.EffectSetting = 4;
  ValueEditStartText(4, 0, text, sizeof text);
  EXPECT_STREQ(text, "4");
  // A sample pitch is edited without the part that follows from the track tempo.
  SongSettings.SongTempo = 12000;
  TrackRecord& s = MakeTrack(1, 0, "loop.wav");
  // Half the song's tempo is a factor of 2, one octave or 12 semitones. The cell shows that as
  // +12.0 although Pitch is 0, and the editor must start from the 0, or the tempo's share would be
  // entered as pitch.
  s.SampleTempo = 6000;
  s.Pitch = 0;
  TrackValueText(23, 1, text);
  EXPECT_STREQ(text, "+12.0");
  ValueEditStartText(23, 1, text, sizeof text);
  EXPECT_STREQ(text, "0");
}

TEST_F(ButtonCommands, TheDelayCellTogglesTheAlternationItShows) {
  // An ungrouped Delay: the press on its second mix cell flips what the cell shows, the left/right
  // alternation of the repeats (the engine's), and leaves the bars/milliseconds timing alone.
  TrackRecord& r = MakeTrack(0, 3);
  r.SubKind = 125;
  // EffectMode holds the alternation and TrackParameter the timing. Both start at 0, so the checks
  // below can tell which of the two a press changed.
  r.EffectMode = 0;
  r.TrackParameter = 0;
  SongHead.HighestUsedTrack = 0;
  char text[32];
  TrackValueText(3, 0, text);
  EXPECT_STREQ(text, "---");
  GridButtonPress(0, 3, 0);
  TrackValueText(3, 0, text);
  EXPECT_STREQ(text, "L<>R");
  EXPECT_NE(Track(0).EffectMode, 0);
  EXPECT_EQ(Track(0).TrackParameter, 0) << "the timing stays in bars";
  // A second press must bring back both the text and the stored 0, so the cell is a plain two-way
  // switch.
  GridButtonPress(0, 3, 0);
  TrackValueText(3, 0, text);
  EXPECT_STREQ(text, "---");
  EXPECT_EQ(Track(0).EffectMode, 0);
  EXPECT_EQ(Track(0).TrackParameter, 0);
}

}  // namespace
