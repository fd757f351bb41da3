// The cell value pop-up's lists as tables: the entries each kind shows for a track, the entry
// selected when it opens, what a choice stores and when the list closes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/transport.h"
#include "engine/transport_timing.h"
#include "midi/midi_instruments.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "songview/button_commands.h"
#include "songview/cell_picker.h"
#include "songview/song_view.h"
#include "tests/songview/song_window_fixture.h"

namespace {

// The tests drive the list without a mouse. Open fills it for a track and a list kind, Choose
// hands an entry's data to ChooseCellPickerValue, and the outcome is read from the track record,
// ShownCellPicker and CellPopupState. That state is global, and so are IsPlaying, MidiInstruments
// and TimingColumnMode, so a test sets what its list depends on before it calls Open.
class CellPicker : public corvina_test::SongWindowFixture {
 protected:
  // Runs even when an ASSERT ends a test early, so a playing flag or a filled instrument slot is
  // cleared on that path too. IsPlaying matters most here because it decides whether a click
  // closes the list.
  void TearDown() override {
    IsPlaying.store(0);
    for (int i = 0; i < MidiInstrumentSlots; ++i) ClearMidiInstrument(i);
    SongWindowFixture::TearDown();
  }
  // Opens a list for a track and gives back the texts it shows.
  static std::vector<std::string> Open(int track, int kind, int value = 0) {
    // The table is grown before the row is named as used, so a list can be opened on a row no test
    // has made, such as track 3 in the free-row test.
    GrowTrackTable(track, false);
    // The highest track only rises: opening track 0 after track 1 leaves it at 1, and the later
    // row stays within the song.
    SongHead.HighestUsedTrack = static_cast<int16_t>(track > SongHead.HighestUsedTrack ? track : SongHead.HighestUsedTrack);
    // EXPECT and not ASSERT, because an ASSERT can only stand in a function that returns nothing.
    // After a failure the texts are still returned, and the caller's comparison runs as well.
    EXPECT_TRUE(OpenTrackValueList(track, kind, 0, value));
    return Texts();
  }
  static std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const PickerEntry& e : ShownCellPicker().entries) out.emplace_back(e.text);
    return out;
  }
  // A selection of -1 means that no entry is chosen. It is tested before the cast, which would
  // turn it into a huge index, and it comes back as an empty text.
  static std::string Selected() {
    const PickerLayout& l = ShownCellPicker();
    return l.selected >= 0 ? l.entries[static_cast<size_t>(l.selected)].text : "";
  }
  // A click on the entry with this text.
  static void Choose(const std::string& text, bool doubleClick = false) {
    for (const PickerEntry& e : ShownCellPicker().entries)
      if (text == e.text) {
        // The loop ends right after the choice, since the choice can close the list whose entries
        // are being walked. With equal texts the first entry is taken.
        ChooseCellPickerValue(e.data, doubleClick);
        return;
      }
    // Records the failure but does not stop the test, so the checks that follow run against a
    // track that has not changed.
    ADD_FAILURE() << "no entry " << text;
  }
  static bool Shown() { return CellPopupState.pickerWindow != nullptr; }
};

using List = std::vector<std::string>;

// Steps counts the steps in one bar, so 16 selects "1/16 bar" and 8 selects "1/8 bar". The track's
// kind, OnePitch and Triplet decide which lengths are offered.
TEST_F(CellPicker, StepSizesByTrackKind) {
  TrackRecord& notes = MakeTrack(0, 1);
  notes.OnePitch = 0;
  notes.Steps = 16;
  EXPECT_EQ(Open(0, 6), (List{"Off", "8 bars", "4 bars", "2 bars", "1 bar", "1/2 bar", "1/4 bar", "1/8 bar",
                               "1/16 bar", "1/32 bar"}));
  EXPECT_EQ(Selected(), "1/16 bar");
  EXPECT_STREQ(ShownCellPicker().caption, "Track 1 Play Length");
  EXPECT_STREQ(ShownCellPicker().checkBoxText, "Triplets");
  MakeTrack(1, 6).OnePitch = 0;
  EXPECT_EQ(Open(1, 6), (List{"1 bar", "1/2 bar", "1/4 bar", "1/8 bar", "1/16 bar", "1/32 bar"}))
      << "a cutoff sequence starts at one bar";
  // With OnePitch set the list has no entry of a bar or longer and starts at half a bar.
  TrackRecord& pattern = MakeTrack(2, 0, "hit.wav");
  pattern.OnePitch = 1;
  pattern.Steps = 8;
  EXPECT_EQ(Open(2, 6), (List{"1/2 bar", "1/4 bar", "1/8 bar", "1/16 bar", "1/32 bar"}));
  EXPECT_EQ(Selected(), "1/8 bar");
  // Triplet swaps the lengths below one bar for thirds of a bar and their halves, so 12 steps
  // select "1/12 bar". The entries from "Off" to "1 bar" stay the same.
  TrackRecord& triplet = MakeTrack(3, 1);
  triplet.OnePitch = 0;
  triplet.Triplet = 1;
  triplet.Steps = 12;
  EXPECT_EQ(Open(3, 6), (List{"Off", "8 bars", "4 bars", "2 bars", "1 bar", "1/3 bar", "1/6 bar", "1/12 bar",
                               "1/24 bar"}));
  EXPECT_EQ(Selected(), "1/12 bar");
}

TEST_F(CellPicker, ChoosingOffSetsOneStepOfSixteenBars) {
  TrackRecord& r = MakeTrack(0, 1);
  r.OnePitch = 0;
  r.Steps = 16;
  Open(0, 6);
  Choose("Off");
  // Steps alone cannot tell the long lengths apart, so "Off" is held as a pair: one step to the
  // bar, lasting 16 bars.
  EXPECT_EQ(r.Steps, 1);
  EXPECT_EQ(r.NoteLengthInSteps, 16);
  EXPECT_FALSE(Shown()) << "while stopped a click chooses and closes";
}

TEST_F(CellPicker, WhilePlayingAClickKeepsTheListOpenUntilADoubleClick) {
  TrackRecord& r = MakeTrack(0, 1);
  r.OnePitch = 0;
  r.Steps = 16;
  // Set before the choice, because the same plain click closes the list while the song is stopped.
  IsPlaying.store(1);
  Open(0, 6);
  Choose("1/8 bar");
  EXPECT_EQ(r.Steps, 8);
  EXPECT_TRUE(Shown()) << "open for listening";
  // The entry is already stored by the first click; the repeated choice differs only in its
  // double-click flag, and that flag closes the list.
  Choose("1/8 bar", true);
  EXPECT_FALSE(Shown()) << "a double click closes it";
}

TEST_F(CellPicker, TheDownKeyChoosesAndKeepsTheListOpen) {
  TrackRecord& r = MakeTrack(0, 1);
  r.OnePitch = 0;
  r.Steps = 16;
  Open(0, 6);
  // Must come before the choice: it marks the choice as made by key. Without it this would count
  // as a click in a stopped song, and the list would close.
  NoteCellPickerKeyNavigation();
  Choose("1/32 bar");
  EXPECT_EQ(r.Steps, 32);
  EXPECT_TRUE(Shown());
}

// Channels are stored from 0 and shown from 1, so a stored 3 selects "Channel 4" and choosing
// "Channel 9" stores 8.
TEST_F(CellPicker, MidiChannelsOfAnInstrumentAndOfAMidiTrackWithASecondDevice) {
  MakeTrack(0, 2).MidiChannel = 3;
  List sixteen;
  for (int c = 1; c <= 16; ++c) sixteen.push_back("Channel " + std::to_string(c));
  EXPECT_EQ(Open(0, 7), sixteen);
  EXPECT_EQ(Selected(), "Channel 4");
  EXPECT_STREQ(ShownCellPicker().caption, "Track 1 Midi");
  Choose("Channel 9");
  EXPECT_EQ(Track(0).MidiChannel, 8);
  EXPECT_FALSE(Shown()) << "a channel choice always closes the list";

  MidiInstrument& inst = MidiInstruments[0];
  std::snprintf(inst.name, sizeof inst.name, "synth");
  // Device 2 with one additional device covers ports 2 and 3. The list numbers them in one run, 16
  // channels to a device.
  inst.deviceIndex = 2;
  inst.additionalDevices = 1;
  for (int c = 0; c < 16; ++c) inst.noteChannels[c] = c == 9 ? 0 : 1;
  TrackRecord& midi = MakeTrack(1, 1);
  midi.MidiInstrument = 0;
  midi.MidiSoundValue = -1;
  // Port 3 is one device past the first, so stored channel 1 is shown as 16 + 1 + 1 = 18.
  midi.MidiPort = 3;
  midi.MidiChannel = 1;
  const List list = Open(1, 7);
  ASSERT_EQ(list.size(), 30u) << "15 note channels on each of the two devices";
  EXPECT_EQ(list[9], "Channel 11") << "channel 10 plays no notes";
  EXPECT_EQ(list[15], "Channel 17") << "the second device counts on from 17";
  EXPECT_EQ(list.back(), "Channel 32");
  EXPECT_EQ(Selected(), "Channel 18");
  IsPlaying.store(1);
  // "Channel 3" belongs to the first device, so the choice must move the port back from 3 to 2 as
  // well as set channel 2.
  Choose("Channel 3");
  EXPECT_EQ(midi.MidiPort, 2);
  EXPECT_EQ(midi.MidiChannel, 2);
  EXPECT_FALSE(Shown()) << "it closes even while playing";
}

TEST_F(CellPicker, TheCutoffListStoresItsTextEvenWhenUnchanged) {
  TrackRecord& r = MakeTrack(0, 6);
  r.SubKind = 126;
  // FileName holds the text shown for the cutoff. It is set to something no entry has, so the test
  // can see that choosing the entry already selected still rewrites it.
  std::snprintf(r.FileName, sizeof r.FileName, "typed");
  EXPECT_EQ(Open(0, 12, 126), (List{"Level Cutoff", "Note Cutoff", "Always On"}));
  EXPECT_EQ(Selected(), "Note Cutoff");
  Choose("Note Cutoff");
  EXPECT_STREQ(r.FileName, "Note Cutoff");
  Open(0, 12, 126);
  Choose("Always On");
  EXPECT_EQ(r.SubKind, 0);
  EXPECT_STREQ(r.FileName, "Always On");
}

// Two fields hold the mode: StepCut 1 reads as "Off", while with StepCut 0 a GridValue of 1 is
// "Always On" and 0 is "Choked". Leaving "Off" therefore has to clear StepCut.
TEST_F(CellPicker, SustainModes) {
  TrackRecord& r = MakeTrack(0, 0, "hit.wav");
  r.OnePitch = 1;
  r.StepCut = 1;
  EXPECT_EQ(Open(0, 17), (List{"Off", "Choked", "Always On"}));
  EXPECT_EQ(Selected(), "Off");
  Choose("Always On");
  EXPECT_EQ(r.StepCut, 0);
  EXPECT_EQ(r.GridValue, 1);
  Open(0, 17);
  EXPECT_EQ(Selected(), "Always On");
  Choose("Choked");
  EXPECT_EQ(r.StepCut, 0);
  EXPECT_EQ(r.GridValue, 0);
  // OnePitch changes only the name of the middle entry.
  r.OnePitch = 0;
  EXPECT_EQ(Open(0, 17), (List{"Off", "Different Pitches", "Always On"}));
}

TEST_F(CellPicker, TimingListsByColumnMode) {
  TrackRecord& r = MakeTrack(0, 1);
  r.OnePitch = 0;
  r.Steps = 16;
  TimingColumnMode = 0;
  // A straight bar has 128 delay units, so 48 is 3/8 of a bar and "1/4 bar" stores 32.
  r.Delay = 48;
  List delay = Open(0, 9);
  ASSERT_EQ(delay.size(), 19u);
  EXPECT_EQ(delay[0], "Off");
  EXPECT_EQ(delay[1], "15/16 bar");
  EXPECT_EQ(delay[10], "3/8 bar");
  EXPECT_EQ(delay[18], "1/128 bar");
  EXPECT_EQ(Selected(), "3/8 bar");
  EXPECT_STREQ(ShownCellPicker().caption, "Track 1 Delay");
  Choose("1/4 bar");
  EXPECT_EQ(r.Delay, 32);
  r.TripletDelay = 1;
  // A triplet bar has 96 units, so 24 is now the quarter bar that took 32 units before.
  r.Delay = 24;
  delay = Open(0, 9);
  ASSERT_EQ(delay.size(), 15u);
  EXPECT_EQ(Selected(), "1/4 bar");
  // The track is the same; the column mode alone turns the delay list into the intro list, which
  // lacks the last two entries, 1/64 and 1/128.
  TimingColumnMode = 2;
  r.TripletDelay = 0;
  EXPECT_EQ(Open(0, 9).size(), 17u) << "an intro list ends after 1/32";
  EXPECT_STREQ(ShownCellPicker().checkBoxText, "Skip End");
  TimingColumnMode = 3;
  // Quantise holds the entry's place in the list and not a length: 3 is "1/16 bar" and 5 is "1/32
  // bar".
  r.Quantise = 3;
  EXPECT_EQ(Open(0, 9), (List{"Off", "1/8 bar", "1/12 bar", "1/16 bar", "1/24 bar", "1/32 bar", "1/64 bar",
                               "1/128 bar"}));
  EXPECT_EQ(Selected(), "1/16 bar");
  Choose("1/32 bar");
  EXPECT_EQ(r.Quantise, 5);
  EXPECT_EQ(r.QuantiseStrength, 127);
  // The mode is global and still 3 here, so it goes back to 0 before the reverse track's list is
  // opened.
  TimingColumnMode = 0;
  TrackRecord& reverse = MakeTrack(1, 3);
  reverse.SubKind = 4;
  reverse.Delay = 32;
  EXPECT_EQ(Open(1, 9), (List{"1 bar", "1/2 bar", "1/4 bar", "1/8 bar", "1/16 bar"}));
  EXPECT_EQ(Selected(), "1/4 bar");
  EXPECT_STREQ(ShownCellPicker().caption, "Track 2 Reverse");
}

// Going from 128 to 96 units in a bar multiplies the delay by 3/4: 48 becomes 36 and 64 becomes
// 48. A delay of 40 would give 30, which is not kept: the note track falls to 0 and the effect of
// code 21 to 2.
TEST_F(CellPicker, TheTripletsBoxConvertsTheDelayLength) {
  struct Case {
    int kind, code, before, after;
  };
  for (const Case c : {Case{1, 255, 48, 36}, Case{1, 255, 40, 0}, Case{3, 21, 40, 2}, Case{3, 125, 64, 48}}) {
    SCOPED_TRACE(c.before);
    TrackRecord& r = MakeTrack(0, c.kind);
    r.SubKind = static_cast<uint8_t>(c.code);
    r.TrackParameter = 0;
    r.OnePitch = 0;
    r.TripletDelay = 0;
    r.Delay = static_cast<int16_t>(c.before);
    Open(0, 9);
    // The same box carries "Skip End" in another column mode, so the test stops here if the press
    // would mean something else.
    ASSERT_STREQ(ShownCellPicker().checkBoxText, "Triplets");
    PressCellPickerCheckBox();
    EXPECT_EQ(r.Delay, c.after);
    EXPECT_EQ(r.TripletDelay, 1);
    EXPECT_EQ(ShownCellPicker().checkBoxChecked, 1) << "the box shows the new state";
    CloseTrackPopups(-1);
  }
}

// A multisample set replaces the whole list of a sample track by one entry, and an effect track is
// the one case without a check box text.
TEST_F(CellPicker, PlayModesByTrackKind) {
  struct Case {
    int kind;
    bool sampleSet;
    List entries;
  };
  const Case cases[] = {
      {0, false, {"Single Play", "Percussion", "Notes", "Beat Splicer"}},
      {1, false, {"Single Play", "Percussion", "Notes"}},
      {0, true, {"MultiSample Sounds"}},
      {3, false, {"Whole Bars", "Pattern", "Sequence"}},
      {6, false, {"Whole Bars", "Pattern", "Notes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TrackRecord& r = MakeTrack(0, c.kind, "x.wav");
    r.MultisampleSet = c.sampleSet ? 1 : 0;
    r.SubKind = 2;
    EXPECT_EQ(Open(0, 14), c.entries);
    EXPECT_STREQ(ShownCellPicker().checkBoxText, c.kind == 3 ? "" : "Single Bar Edit");
    CloseTrackPopups(-1);
  }
}

TEST_F(CellPicker, PlayModeChoicesOfANoteTrack) {
  TrackRecord& r = MakeTrack(0, 1);
  r.OnePitch = 0;
  // With 33 steps the track reads as "Single Play" although OnePitch is 0. Choosing "Percussion"
  // replaces the 33 by 8, which is why the later choice of "Notes" no longer reads as single play.
  r.Steps = 33;
  Open(0, 14);
  EXPECT_EQ(Selected(), "Single Play");
  Choose("Percussion");
  EXPECT_EQ(r.OnePitch, 1);
  EXPECT_EQ(r.Steps, 8) << "from single play a percussion track has eight steps";
  Open(0, 14);
  EXPECT_EQ(Selected(), "Percussion");
  Choose("Notes");
  EXPECT_EQ(r.OnePitch, 0);
  Open(0, 14);
  EXPECT_EQ(Selected(), "Notes");
}

TEST_F(CellPicker, AnEffectPatternWithTheBarGateClearsItsCells) {
  TrackRecord& r = MakeTrack(0, 3);
  r.SubKind = 2;
  r.PatternSource = 2;
  r.PatternPositionMode = 5;
  ResizeBarGrid(8, false);
  // The cell gets a value other than zero first, so that the zero at the end can only come from
  // the choice. The grid is sized before this so that the cell exists.
  SetGridCell(1, 0, 3);
  Open(0, 14);
  EXPECT_EQ(Selected(), "Sequence");
  Choose("Pattern");
  EXPECT_EQ(r.PatternSource, 1);
  EXPECT_EQ(r.Steps, 8);
  EXPECT_EQ(GetGridCell(1, 0), 0);
}

TEST_F(CellPicker, EffectSettingsByEffectCode) {
  struct Case {
    int code;
    const char* caption;
    List entries;
  };
  const Case cases[] = {
      {2, "Track 2 Filter", {"High", "Low"}},
      {7, "Track 2 Volume", {"0 - 100%", "0 - 200%"}},
      {8, "Track 2 Modulation", {"High", "Medium", "Low", "Bar Sync"}},
      {10, "Track 2 Stereo", {"Pan", "Crossover"}},
      {11, "Track 2 Tone Control", {"Bass", "Treble"}},
      {21, "Track 2 Delay", {"bars", "ms"}},
      {121, "Track 2 Note Settings", {"Offset", "Length", "Velocity", "Stereo", "Attack", "Detune", "Slide"}},
  };
  MakeTrack(0, 0, "loop.wav");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    TrackRecord& r = MakeTrack(1, 3);
    r.SubKind = static_cast<uint8_t>(c.code);
    // TrackParameter is the index of the chosen setting, so 1 selects the second entry whatever
    // the effect is.
    r.TrackParameter = 1;
    EXPECT_EQ(Open(1, 15), c.entries);
    EXPECT_STREQ(ShownCellPicker().caption, c.caption);
    EXPECT_EQ(Selected(), c.entries[1]);
    CloseTrackPopups(-1);
  }
  TrackRecord& r = MakeTrack(1, 3);
  r.SubKind = 10;
  r.TrackParameter = 0;
  Open(1, 15);
  Choose("Crossover");
  EXPECT_EQ(r.TrackParameter, 1);
}

TEST_F(CellPicker, TheTrackTypeListOfAFreeRow) {
  EXPECT_EQ(Open(3, 11, -1), (List{"Section Track", "Audio Effect", "Cutoff Sequence", "New Sound"}));
  EXPECT_STREQ(ShownCellPicker().caption, "Track 4");
  EXPECT_EQ(ShownCellPicker().selected, -1) << "nothing is chosen at first";
  struct Case {
    const char* entry;
    int kind;
  };
  // "Audio Effect" has to stay last: the name and Enabled checks after the loop read the track
  // that this final case leaves behind.
  for (const Case c : {Case{"New Sound", 0}, Case{"Section Track", 4}, Case{"Cutoff Sequence", 6}, Case{"Audio Effect", 3}}) {
    SCOPED_TRACE(c.entry);
    // Frees the row again, so each choice starts from an unused track and not from the kind chosen
    // before.
    ResetTrackRecord(3);
    Open(3, 11, -1);
    Choose(c.entry);
    EXPECT_EQ(Track(3).Kind, c.kind);
    // A new sound waits for its file; the other kinds are in use at once.
    EXPECT_EQ(IsTrackUsed(3), c.kind != 0);
    EXPECT_FALSE(Shown());
  }
  EXPECT_STREQ(Track(3).Name, "Compressor") << "a new effect track takes the first built-in effect";
  EXPECT_NE(Track(3).Enabled, 0);
}

TEST_F(CellPicker, ALowerCaseInstrumentNameBecomesItsEffectEntry) {
  MidiInstrument& inst = MidiInstruments[0];
  std::snprintf(inst.name, sizeof inst.name, "roland");
  TrackRecord& midi = MakeTrack(0, 1);
  midi.MidiInstrument = 0;
  midi.MidiPort = 0;
  midi.MidiChannel = 0;
  // The entry depends on this: the list opened next is for the free row below, and it offers the
  // effect because the row above belongs to an instrument's group.
  ASSERT_GT(GetTrackGroupNumber(0), 0) << "the track plays in the instrument's group";
  const List list = Open(1, 11, -1);
  ASSERT_GE(list.size(), 4u);
  EXPECT_EQ(list[1], "Roland Effect");
  EXPECT_LE(list.size(), 6u) << "under a group the list ends at entry 5";
}

TEST_F(CellPicker, OpeningForAnotherCellRefillsTheSameWindow) {
  MakeTrack(0, 2);
  TrackRecord& r = MakeTrack(1, 1);
  r.OnePitch = 0;
  r.Steps = 16;
  Open(0, 7);
  void* window = CellPopupState.pickerWindow;
  Open(1, 6);
  EXPECT_EQ(CellPopupState.pickerWindow, window);
  EXPECT_EQ(ValueListKind, 6);
  // A code of -1 means that the row has no list open. Moving the window to track 1 must reset
  // track 0, or both cells would count as open.
  EXPECT_EQ(TrackPopupCode[0], -1) << "the first cell is drawn up again";
  EXPECT_EQ(TrackPopupCode[1], 2);
}

}  // namespace

namespace {

TEST_F(CellPicker, AnEchoTurnsBetweenBarsAndMillisecondsAtTheSongTempo) {
  ASSERT_GT(GetPlaybackRate(), 0u);
  // Samples in a bar divided by samples in a second gives the bar's length in seconds. The
  // conversions below rest on it being 2.
  const double barSeconds = static_cast<double>(SamplesPerBar(-1)) / GetPlaybackRate();
  ASSERT_NEAR(barSeconds, 2.0, 0.001) << "120 BPM in 4/4";
  MakeTrack(0, 0, "loop.wav");
  TrackRecord& echo = MakeTrack(1, 3);
  echo.SubKind = 21;
  echo.TrackParameter = 0;
  echo.Delay = 32;
  echo.TripletDelay = 0;
  Open(1, 15);
  Choose("ms");
  EXPECT_EQ(echo.TrackParameter, 1);
  EXPECT_EQ(echo.TimingOffset, 500) << "a quarter of a two-second bar";
  // Differs from the 500 just stored, so the bar value must be worked out from the milliseconds
  // and cannot be the old Delay of 32: 300 / 2000 * 128 = 19.2.
  echo.TimingOffset = 300;
  Open(1, 15);
  Choose("bars");
  EXPECT_EQ(echo.TrackParameter, 0);
  EXPECT_EQ(echo.Delay, 16) << "19.2 steps of 1/128 bar, rounded down to a multiple of 8";
  EXPECT_EQ(echo.TimingOffset, 32);
}

// A bar goes from 32 positions to 24, so times are multiplied by 3/4: 0, 2, 4 and 6 give 0, 1.5, 3
// and 4.5, and the halves round up to 2 and 5.
TEST_F(CellPicker, TheTripletsBoxMovesAPatternsSixteenthsOntoTheTripletGrid) {
  TrackRecord& r = MakeTrack(0, 0, "hit.wav");
  r.OnePitch = 1;
  r.Steps = 16;
  r.Triplet = 0;
  r.LengthInBars = 0;
  // Sixteenths of one beat on the pattern's key row, in the 32 positions of a straight bar.
  SetNotes(0, {{0, 36}, {2, 36}, {4, 36}, {6, 36}});
  Open(0, 6);
  ASSERT_STREQ(ShownCellPicker().checkBoxText, "Triplets");
  PressCellPickerCheckBox();
  EXPECT_EQ(r.Steps, 24);
  EXPECT_EQ(r.Triplet, 1);
  std::vector<int> times;
  for (int i = 0; i < r.NoteCount; ++i) times.push_back(Notes(0)[i].time);
  EXPECT_EQ(times, (std::vector<int>{0, 2, 3, 5})) << "the off-beat sixteenths on the third and sixth triplet positions";
}

}  // namespace
