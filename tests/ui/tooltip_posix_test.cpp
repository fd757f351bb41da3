// The hover tooltip's texts, timing and placement as plain code.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/transport.h"
#include "base/preferences.h"
#include "engine/device_config.h"
#include "midi/midi_instruments.h"
#include "song/song_model.h"
#include "songview/hit_test.h"
#include "songview/song_view.h"
#include "songview/track_meters.h"
#include "tests/support/song_fixture.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"

namespace {

// Checks how tooltip texts are chosen, measured, placed and timed by calling the functions
// directly and comparing their results. Tests on the song window set song, transport and
// preference globals, then ask for a text through Tip; the strip, note window and keyboard tests
// pass their inputs as arguments. The timing test follows the order ArmToolTip, BuildToolTipText,
// CloseToolTip, where the popup opens only once the delay has passed and nothing blocks it. The
// fixture resets the shared globals around each test, so a test changes only what it needs.
class ToolTipTexts : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ToolTipsSetting = 1;
    ToolTip = ToolTipStateRecord{};
    IsPlaying = 0;
    FollowPlay = 0;
    // A value of -1 means that no volume is being dragged, so the volume text falls back to
    // MasterVolume.
    PendingVolume = -1;
    TrackDetailsHidden = 0;
    PaneFacts = SongWindowPaneFacts{};
    // With -1 there is no selection, and the tempo text uses the current bar.
    SelectionFirstBar = SelectionLastBar = -1;
  }
  void TearDown() override {
    ToolTip = ToolTipStateRecord{};
    ToolTipsSetting = 1;
    IsPlaying = 0;
    SongFixture::TearDown();
  }
  // Passes the option as an argument instead of through ToolTipsSetting, so one test can ask for
  // the same control with tooltips on and off. A track or bar of -1 means the control belongs to
  // none.
  static std::string Tip(int code, int track = -1, int bar = -1, int tipsOn = 1) {
    char out[ToolTipTextSize];
    // Filling the buffer with 'X' makes a call that writes nothing fail, even where an empty text
    // is expected.
    std::memset(out, 'X', sizeof out);
    SongControlToolTip(code, track, bar, 0, tipsOn, out, sizeof out);
    return out;
  }
};

TEST_F(ToolTipTexts, PlainLabelsOfTheSongWindowByCode) {
  // An empty text means the control shows no tooltip in the state SetUp leaves. Code 53 is one of
  // these only until a wave strip is present, as the next test shows.
  const struct {
    int code;
    const char* text;
  } cases[] = {{26, "Key"},
               {29, "Looped Playback On/Off"},
               {30, "Metronome On/Off"},
               {32, "Play Song"},
               {33, "Unload Samples"},
               {34, "Forward"},
               {35, "Back"},
               {40, "Mute Selected Tracks"},
               {41, "Solo Selected Tracks"},
               {42, "Bar:Beat / Minutes:Seconds"},
               {45, "Hide Track Details"},
               {47, "Resize Window"},
               {48, "Track Mixer"},
               {51, "Song Mixer"},
               {52, "Track Files"},
               {58, "Volume/Pan + Velocity + Bass/Treble + Attack/Release + Meters"},
               {61, "Zoom"},
               {65, "Audio Recording"},
               {66, "Offset + Delay + Intro + Quantise"},
               {69, "Keyboard"},
               {88, "Zero End Points"},
               {91, "Close Window"},
               {92, "Midi Browser"},
               {93, "Update Track BPM"},
               {94, "Reset Selection"},
               {97, "Zoom to Selection"},
               {98, "MultiSample Editor"},
               {99, "1/2 Speed Playback"},
               {102, "Zoom to Start"},
               {103, "Zoom to End"},
               {104, "Play Selection"},
               {109, "Save Selection"},
               {110, "Beat Tapper"},
               {10, ""},
               {11, ""},
               {53, ""},
               {-1, ""}};
  for (const auto& c : cases) {
    EXPECT_EQ(Tip(c.code), c.text) << "code " << c.code;
    // None of these shows with the option off.
    EXPECT_EQ(Tip(c.code, -1, -1, 0), "") << "code " << c.code;
  }
}

TEST_F(ToolTipTexts, TransportAndDetailTextsFollowTheState) {
  // The same control changes its label with the transport: code 32 reads "Play Song" when stopped,
  // "Update Grid Position" while playing, and nothing once FollowPlay is on too.
  IsPlaying = 1;
  EXPECT_EQ(Tip(32), "Update Grid Position");
  FollowPlay = 1;
  EXPECT_EQ(Tip(32), "") << "nothing while playing with follow-play on";
  EXPECT_EQ(Tip(33), "Stop Song");
  IsPlaying = 0;
  TrackDetailsHidden = 1;
  EXPECT_EQ(Tip(45), "Show Track Details");
  // A wave strip position other than 0 gives code 53 a text, which was empty in the table of plain
  // labels.
  PaneFacts.waveStripTop = 300;
  EXPECT_EQ(Tip(53), "Copy to new file");
  EXPECT_EQ(Tip(55), "Envelope Settings");
  EXPECT_EQ(Tip(96), "Input Gain Adjust");
}

// These calls pass 0 for the option and still expect a text, unlike the plain labels, which vanish
// with it.
TEST_F(ToolTipTexts, TempoAndVolumeAlwaysShow) {
  SongHead.FixedTempoFlag = 1;
  EXPECT_EQ(Tip(7, -1, -1, 0), "Song BPM");
  SongHead.FixedTempoFlag = 0;
  // Bars are counted from 0 inside and from 1 in the text, so CurrentBar 4 reads "Bar 5" and a
  // selection starting at 8 reads "Bar 9".
  CurrentBar = 4;
  EXPECT_EQ(Tip(7, -1, -1, 0), "Bar 5 BPM");
  SelectionFirstBar = 8;
  EXPECT_EQ(Tip(7, -1, -1, 0), "Bar 9 BPM") << "the selection's first bar while stopped";
  IsPlaying = 1;
  EXPECT_EQ(Tip(7, -1, -1, 0), "Bar 5 BPM") << "the current bar while playing";
  IsPlaying = 0;
  // The text shows half the stored value, rounded down: 200 reads 100, and a pending 51 reads 25.
  SongSettings.MasterVolume = 200;
  EXPECT_EQ(Tip(9, -1, -1, 0), "Main Volume = 100");
  PendingVolume = 51;
  EXPECT_EQ(Tip(9), "Main Volume = 25") << "the value being dragged";
}

// The second argument of MakeTrack is the kind that selects the wording. The rows cover kinds 0,
// 4, 1 and 3, and row 9 stands for one beyond the tracks in use.
TEST_F(ToolTipTexts, TrackTextsByKind) {
  MakeTrack(0, 0, "C:\\Loops\\drums.wav");
  TrackRecord& section = MakeTrack(1, 4);
  (void)section;
  MakeTrack(2, 1);
  Track(2).Steps = 16;
  // OnePitch decides the text of code 46 on this track: "Sustain On/Off" when set, "Mono /
  // Polyphonic" when clear.
  Track(2).OnePitch = 1;
  MakeTrack(3, 3);
  Track(3).SubKind = 5;
  // The last used index is 3, so row 4 is the first free one and offers "New Sound", while row 6
  // is too far down for any text.
  SongHead.HighestUsedTrack = 3;
  EXPECT_EQ(Tip(5, 0, -1, 0), "C:\\Loops\\drums") << "the path without its extension, always";
  EXPECT_EQ(Tip(12, 0), "Track On/Off");
  EXPECT_EQ(Tip(12, 1), "Section On/Off");
  EXPECT_EQ(Tip(36, 0), "Wave Editor");
  EXPECT_EQ(Tip(36, 1), "Section Colour");
  // An unused row still offers to set its type through code 36, although code 85 has nothing to
  // say there.
  EXPECT_EQ(Tip(36, 9), "Set Track Type");
  EXPECT_EQ(Tip(46, 2), "Sustain On/Off");
  Track(2).OnePitch = 0;
  EXPECT_EQ(Tip(46, 2), "Mono / Polyphonic");
  EXPECT_EQ(Tip(46, 3), "Auto Fader");
  EXPECT_EQ(Tip(85, 2), "Play Mode");
  EXPECT_EQ(Tip(85, 9), "") << "not on a row in use";
  EXPECT_EQ(Tip(38, 0), "Timestretch");
  EXPECT_EQ(Tip(5, 4), "New Sound") << "the row after the last used track";
  EXPECT_EQ(Tip(5, 6), "") << "more than two rows past the last used track";
}

TEST_F(ToolTipTexts, MidiSoundNamesTheInstrumentProgramBankAndNote) {
  std::snprintf(MidiInstruments[2].name, sizeof MidiInstruments[2].name, "General Midi");
  TrackRecord& r = MakeTrack(0, 1);
  r.MidiInstrument = 2;
  r.MidiProgram = 4;
  // Bank and note start at -1 and are set one at a time below, so each part of the text is checked
  // on its own.
  r.MidiBank = -1;
  r.MidiSoundValue = -1;
  Track(0).Reserved231[0] = Track(0).Reserved231[1] = 0xFF;
  const std::string plain = Tip(5, 0, -1, 0);
  // Searching backwards from position 0 with rfind is a prefix test. The program is shown one
  // higher than stored, so 4 reads "Program 5", while the bank and the note appear as stored.
  EXPECT_EQ(plain.rfind("General Midi     Program 5", 0), 0u) << plain;
  r.MidiBank = 3;
  EXPECT_NE(Tip(5, 0, -1, 0).find("      Bank 3,"), std::string::npos);
  r.MidiSoundValue = 36;
  EXPECT_NE(Tip(5, 0, -1, 0).find("     Note 36"), std::string::npos);
  // The instrument table is global and this fixture does not clear it, so the name is removed
  // before later tests run.
  MidiInstruments[2].name[0] = 0;
}

TEST_F(ToolTipTexts, EffectBarLevelsAndOutputs) {
  // The grid needs its bars before a cell of bar index 2 can be asked for; that bar reads "Bar 3"
  // in the text.
  ResizeBarGrid(8, false);
  MakeTrack(0, 3);
  Track(0).SubKind = 5;
  const std::string level = Tip(0, 0, 2, 0);
  EXPECT_EQ(level.rfind("Bar 3 ", 0), 0u) << level;
  EXPECT_NE(level.find(" level = "), std::string::npos) << level;
  MakeTrack(1, 1);
  EXPECT_EQ(Tip(0, 1, 2), "") << "cells of other kinds show nothing";
  // The device number picks the wording: -1 and 0 have texts of their own, and 9 gets the general
  // label.
  Track(0).OutputDevice = -1;
  EXPECT_EQ(Tip(86, 0, -1, 0), "XG Input");
  Track(0).OutputDevice = 0;
  EXPECT_EQ(Tip(86, 0), "All Outputs");
  Track(0).OutputDevice = 9;
  EXPECT_EQ(Tip(86, 0), "Audio Output Device");
}

TEST_F(ToolTipTexts, BookmarkWithTheBarsTempo) {
  ResizeBarGrid(8, false);
  SongHead.FixedTempoFlag = 0;
  SetBarBookmark(3, "Chorus");
  EXPECT_EQ(Tip(28, -1, 3, 0), "Chorus");
  // The tempo cell holds hundredths of a bpm, so 12550 reads "125.50 bpm". It is added only while
  // the tempo is not fixed, as the last check shows.
  GridRow(3)[GridTempoCell] = 12550;
  EXPECT_EQ(Tip(28, -1, 3, 0), "Chorus 125.50 bpm");
  SongHead.FixedTempoFlag = 1;
  EXPECT_EQ(Tip(28, -1, 3, 0), "Chorus");
}

TEST_F(ToolTipTexts, ALongSamplePathIsCutToTheTextsSize) {
  // The loop stops at 255 characters, 3 for the drive and 36 times 7 for the folders, and the file
  // name brings the path to 260, more than the text can hold.
  std::string path = "C:\\";
  while (path.size() < 250) path += "folder\\";
  path += "x.wav";
  MakeTrack(0, 0, path.c_str());
  // The 8 extra bytes are a guard. The function is told only ToolTipTextSize, so the first guard
  // byte must still be 'Z' and the text must end one short of that size to leave room for the
  // terminator.
  char out[ToolTipTextSize + 8];
  std::memset(out, 'Z', sizeof out);
  SongControlToolTip(5, 0, -1, 0, 1, out, ToolTipTextSize);
  EXPECT_EQ(std::strlen(out), static_cast<size_t>(ToolTipTextSize - 1));
  EXPECT_EQ(out[ToolTipTextSize], 'Z') << "nothing written past the text";
}

TEST(ToolTipStrips, ButtonStripsByPoint) {
  // Neighbouring points pin the borders: on kind 5, x 354 is "Back" and 355 is "Forward", and 249
  // is "1 bar" while 250 is "2 bars". Height counts too, since x 300 gives "8 bars" at y 10 and
  // nothing at y 3. The track kind changes the strip of kind 4, where x 40 is "Preview Sequence"
  // for kind 0 and "Pattern Toolbox" for kind 4.
  const struct {
    int kind, x, y, trackKind, special;
    const char* text;
  } cases[] = {{3, 5, 6, 0, 0, "Increase Levels"},  {3, 43, 24, 0, 0, "Decrease Levels"},
               {3, 195, 10, 0, 0, "Clear"},         {3, 195, 25, 0, 0, ""},
               {4, 170, 10, 0, 0, "Rotate Left"},   {4, 170, 10, 3, 0, ""},
               {4, 200, 10, 1, 0, "Rotate Right"},  {4, 10, 10, 5, 0, "New Sequence"},
               {4, 40, 10, 0, 0, "Preview Sequence"}, {4, 80, 10, 2, 0, "Envelope Settings"},
               {4, 100, 10, 2, 0, "Note Settings"}, {4, 130, 10, 0, 0, "Pattern Toolbox"},
               {4, 40, 10, 4, 0, "Pattern Toolbox"}, {5, 354, 10, 0, 0, "Back"},
               {5, 355, 10, 0, 0, "Forward"},       {5, 160, 4, 0, 0, "Insert Bars"},
               {5, 200, 24, 0, 0, "Record Bars"},   {5, 120, 10, 0, 0, "Bookmarks"},
               {5, 249, 10, 0, 0, "1 bar"},         {5, 250, 10, 0, 0, "2 bars"},
               {5, 280, 10, 0, 0, "4 bars"},        {5, 300, 10, 0, 0, "8 bars"},
               {5, 300, 3, 0, 0, ""},               {6, 230, 8, 0, 0, "Decrease Levels"},
               {6, 270, 22, 0, 0, "Increase Levels"}, {6, 270, 22, 0, 1, ""}};
  for (const auto& c : cases) {
    char out[64];
    ButtonStripToolTip(c.kind, c.x, c.y, c.trackKind, c.special, out, sizeof out);
    EXPECT_STREQ(out, c.text) << "kind " << c.kind << " at " << c.x << "," << c.y;
  }
}

TEST(ToolTipStrips, NoteWindowAndKeyboardTexts) {
  NoteWindowTipFacts f;
  char out[64];
  // The index is the control code, so the order must not change. Controls 11, 17 and 18 have no
  // text while the facts are at their defaults.
  const char* plain[22] = {"Loop Recording", "Realtime Recording", "Step Recording", "Recording Preview",
                           "Transpose Up", "Transpose Down", "New Sequence", "Load Sequence", "Save Sequence",
                           "Preview Sequence", "Export to Separate Tracks", "", "1 Octave", "2 Octaves",
                           "6 Octaves", "Envelope Settings", "Note Settings", "", "", "Move Left", "Move Right",
                           "Notes Toolbox"};
  for (int c = 0; c < 22; ++c) {
    NoteWindowToolTip(c, f, out, sizeof out);
    EXPECT_STREQ(out, plain[c]) << "control " << c;
  }
  // The facts add up from here on, because f is not reset between checks. Recording alone hides
  // the text of control 0, but control 2 loses its text only when stepRecording is set as well.
  f.recording = 1;
  NoteWindowToolTip(0, f, out, sizeof out);
  EXPECT_STREQ(out, "");
  NoteWindowToolTip(2, f, out, sizeof out);
  EXPECT_STREQ(out, "Step Recording") << "step recording shows while recording is not in step mode";
  f.stepRecording = 1;
  NoteWindowToolTip(2, f, out, sizeof out);
  EXPECT_STREQ(out, "");
  // Four facts are switched at once, and each control below must then differ from its entry in the
  // plain table: control 14 goes from "6 Octaves" to "4 Bars".
  f.stepMode = f.timeSelection = f.instrumentTrack = f.playingWithoutAudition = 1;
  NoteWindowToolTip(14, f, out, sizeof out);
  EXPECT_STREQ(out, "4 Bars");
  NoteWindowToolTip(19, f, out, sizeof out);
  EXPECT_STREQ(out, "Rotate Left");
  NoteWindowToolTip(15, f, out, sizeof out);
  EXPECT_STREQ(out, "Realtime Preview");
  NoteWindowToolTip(9, f, out, sizeof out);
  EXPECT_STREQ(out, "Solo Sequence");
  // One button number means different things by mode: button 7 is "Merge Notes" in mode 1 and "Add
  // Folder Files" in mode 2.
  const struct {
    int button, mode;
    const char* text;
  } keys[] = {{11, 0, "Loop Recording"}, {14, 0, "Realtime Preview"}, {6, 1, "Update Notes"},
              {7, 1, "Merge Notes"},     {1, 2, "New File"},          {7, 2, "Add Folder Files"},
              {8, 2, ""},                {9, 2, "Sample Level"},      {6, 0, ""}};
  for (const auto& k : keys) {
    KeyboardButtonToolTip(k.button, k.mode, out, sizeof out);
    EXPECT_STREQ(out, k.text) << k.button << " in mode " << k.mode;
  }
}

TEST(ToolTipPlacement, KeptInsideTheRightAndBottomEdges) {
  ToolTipPlace p = PlaceToolTip(100, 100, 50, 15, 1024, 768);
  EXPECT_EQ(p.left, 108);
  EXPECT_EQ(p.top, 116);
  // Unclamped, the popup would reach 1000 + 8 + 50 = 1058 across and 760 + 16 + 15 = 791 down. It
  // is pulled back to 960 and 747, which leaves margins of 14 and 6 pixels.
  p = PlaceToolTip(1000, 760, 50, 15, 1024, 768);
  EXPECT_EQ(p.left, 1024 - 50 - 14);
  EXPECT_EQ(p.top, 768 - 15 - 6);
}

TEST(ToolTipPlacement, AMultiLineTextIsAsWideAsItsWidestLine) {
  // Counts 7 pixels a character, so the result does not depend on a font. Both "\r\n" and a lone
  // "\r" end a line: the three lines measure 21, 49 and 14, and the widest wins.
  auto measure = [](const char* line, void*) { return static_cast<int>(std::strlen(line)) * 7; };
  EXPECT_EQ(ToolTipTextWidth("abc\r\nabcdefg\rab", measure, nullptr), 49);
  EXPECT_EQ(ToolTipTextWidth("", measure, nullptr), 0);
}

// Takes over the reset of the tooltip state and the option from ToolTipTexts, under a suite name
// of its own.
class ToolTipTiming : public ToolTipTexts {};

TEST_F(ToolTipTiming, OpensAfterASecondAndNotWhileAValueIsTyped) {
  SongHead.FixedTempoFlag = 1;
  // Kind 5 (a mixer strip) at "Back": no song window is needed for its text.
  ArmToolTip(reinterpret_cast<WindowHandle>(2), 5, 330, 10);
  ASSERT_NE(ToolTip.armTime, 0u);
  BuildToolTipText();
  EXPECT_EQ(ToolTip.popup, nullptr) << "not before the second has passed";
  const uint32_t armed = ToolTip.armTime;
  ArmToolTip(reinterpret_cast<WindowHandle>(2), 5, 330, 10);
  EXPECT_EQ(ToolTip.armTime, armed) << "the same point does not restart the wait";
  // Set back once, the wait stays expired through both blocked attempts below, so the last
  // BuildToolTipText opens the popup without arming again.
  ToolTip.armTime -= ToolTipDelayMs;
  ValueEdit.active = 1;
  BuildToolTipText();
  EXPECT_EQ(ToolTip.popup, nullptr) << "no tooltip while a value is typed";
  // ToolTipTexts does not reset ValueEdit, so the flag has to be cleared here, both for the next
  // checks and for later tests.
  ValueEdit.active = 0;
  ToolTipsSetting = 0;
  BuildToolTipText();
  EXPECT_EQ(ToolTip.popup, nullptr) << "strip labels need the option";
  ToolTipsSetting = 1;
  BuildToolTipText();
  EXPECT_NE(ToolTip.popup, nullptr);
  EXPECT_STREQ(ToolTip.text, "Back");
  // Closing clears the popup, the arming time and the owner together, so a later tick finds
  // nothing left to open.
  CloseToolTip();
  EXPECT_EQ(ToolTip.popup, nullptr);
  EXPECT_EQ(ToolTip.armTime, 0u);
  EXPECT_EQ(ToolTipOwner(), nullptr);
}

}  // namespace
