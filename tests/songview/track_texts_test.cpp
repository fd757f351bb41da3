// The texts of the track list: every column code by track kind and column mode, the note-length
// and bar-fraction texts, the repeat clamps and the Sequence column's content length.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "base/preferences.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "songview/song_view.h"
#include "songview/track_lists.h"
#include "songview/track_texts.h"
#include "tests/support/song_fixture.h"

namespace {

// Fixture for the wording functions, which write a text into a caller's buffer from the song and a
// few global settings. The column modes are globals, so SetUp gives them known values for each
// test and TearDown puts the same ones back. Tests then change the song, ask for a text by column
// code and track, and compare it exactly, padding and signs included.
class TrackTexts : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    MixColumnMode = 0;
    TimingColumnMode = 1;
    TrackDetailsHidden = 0;
    // A tempo other than 0 here is shown by code 7 in place of the song's, so the tempo tests need
    // it cleared first.
    PendingTempo = 0;
  }
  void TearDown() override {
    MixColumnMode = 0;
    TimingColumnMode = 1;
    SongFixture::TearDown();
  }
  static std::string Text(int code, int t) {
    char out[300];
    // Filled without a terminator, so an expected "" holds only when TrackValueText itself ends
    // the string, even for a track or code that has no text.
    std::memset(out, 'x', sizeof out);
    TrackValueText(code, t, out);
    return out;
  }
};

// One row of the table: how to build track 0, which modes to set, and the exact text one column
// code must give.
struct ValueCase {
  const char* what;
  int kind;        // track kind; 30 + e an effect track of code e
  // The rows use 0 for volume and pan, 1 for velocity, 2 for bass and treble, 3 for attack and
  // release, and 4 for Meters, which still shows the pan.
  int mixMode;
  // For code 39 on sound tracks: 0 shows the offset, 1 the delay, 2 the intro, 3 the quantise
  // value. Some effects word a value of their own instead.
  int timingMode;
  // Runs after the track is made, so a row names only the fields its text depends on.
  std::function<void(TrackRecord&)> set;
  int code;
  const char* text;
};

TEST_F(TrackTexts, TheTableOfColumnTexts) {
  // Stored units show in the numbers. Velocity is centred on 64, so 69 reads +5. SoundLength
  // counts thousandths, so 12340 reads 12.3, with fewer decimals as it grows. Tempo is in
  // hundredths, and pitch in tenths of a semitone, so 25 reads +2.5. A MIDI channel reads port *
  // 16 + channel + 1: port 1, channel 0 gives 17.
  const ValueCase cases[] = {
      // Length (2).
      {"16 steps", 0, 0, 1, [](TrackRecord& r) { r.Steps = 16; }, 2, "1/16"},
      {"a sound of 4 bars", 0, 0, 1, [](TrackRecord& r) { r.Steps = 36; }, 2, "4"},
      {"a simple trigger track", 0, 0, 1, [](TrackRecord& r) { r.Steps = 1; r.NoteLengthInSteps = 16; r.OnePitch = 0; }, 2, "Off"},
      {"one step of 3 bars", 1, 0, 1, [](TrackRecord& r) { r.Steps = 1; r.NoteLengthInSteps = 3; }, 2, "3"},
      {"a divisor of 0 reads 1", 1, 0, 1, [](TrackRecord& r) { r.Steps = 1; r.NoteLengthInSteps = 0; }, 2, "1"},
      {"an effect without pattern editor", 32, 0, 1, [](TrackRecord& r) { r.Steps = 16; }, 2, ""},
      {"an effect in the pattern editor", 32, 0, 1, [](TrackRecord& r) { r.Steps = 16; r.PatternSource = 1; }, 2, "1/16"},
      // Mix column, first value (4) and second value (3).
      {"volume", 0, 0, 1, [](TrackRecord& r) { r.Volume = 100; }, 4, "100"},
      {"velocity +5", 0, 1, 1, [](TrackRecord& r) { r.Velocity = 69; }, 4, "+5"},
      {"velocity -3", 0, 1, 1, [](TrackRecord& r) { r.Velocity = 61; }, 4, "-3"},
      {"velocity 0", 0, 1, 1, [](TrackRecord& r) { r.Velocity = 64; }, 4, "0"},
      {"bass", 0, 2, 1, [](TrackRecord& r) { r.Bass = 7; }, 4, "+7"},
      {"attack", 0, 3, 1, [](TrackRecord& r) { r.Attack = 9; }, 4, "9"},
      {"pan right", 0, 0, 1, [](TrackRecord& r) { r.Pan = 12; }, 3, "+12"},
      {"pan left", 0, 0, 1, [](TrackRecord& r) { r.Pan = -8; }, 3, "-8"},
      {"pan in Meters mode", 0, 4, 1, [](TrackRecord& r) { r.Pan = 3; }, 3, "+3"},
      {"treble", 0, 2, 1, [](TrackRecord& r) { r.Treble = 4; }, 3, "+4"},
      {"release has no sign", 0, 3, 1, [](TrackRecord& r) { r.Release = 4; }, 3, "4"},
      {"velocity mode has no second value", 0, 1, 1, [](TrackRecord&) {}, 3, ""},
      {"MIDI tracks have no bass", 1, 2, 1, [](TrackRecord& r) { r.Bass = 3; }, 4, ""},
      {"a filter effect's level", 32, 0, 1, [](TrackRecord& r) { r.Volume = 77; }, 4, "77"},
      {"other effects have none", 37, 0, 1, [](TrackRecord& r) { r.Volume = 77; }, 4, ""},
      {"repeat count of code 125", 155, 0, 1, [](TrackRecord& r) { r.EffectSetting = 3; }, 4, "x 3"},
      {"code 125 off", 155, 0, 1, [](TrackRecord& r) { r.EffectMode = 0; r.OnePitch = 1; }, 3, "---"},
      {"code 125 on", 155, 0, 1, [](TrackRecord& r) { r.EffectMode = 1; r.OnePitch = 0; }, 3, "L<>R"},
      // Bars (6) and BPM (14).
      {"bars of a long sound", 0, 0, 1, [](TrackRecord& r) { r.SoundLength = 123456; }, 6, "123"},
      {"bars from 10", 0, 0, 1, [](TrackRecord& r) { r.SoundLength = 12340; }, 6, "12.3"},
      {"bars below 10", 0, 0, 1, [](TrackRecord& r) { r.SoundLength = 1500; }, 6, "1.50"},
      {"no length yet", 0, 0, 1, [](TrackRecord& r) { r.SoundLength = 0; }, 6, "??"},
      {"a track tempo", 0, 0, 1, [](TrackRecord& r) { r.SampleTempo = 12550; }, 14, "125.50"},
      {"no track tempo", 0, 0, 1, [](TrackRecord& r) { r.SampleTempo = 0; }, 14, "Off"},
      {"MIDI tracks have no tempo", 1, 0, 1, [](TrackRecord& r) { r.SampleTempo = 0; }, 14, ""},
      // Channel (13).
      {"MIDI channel", 1, 0, 1, [](TrackRecord& r) { r.MidiChannel = 9; r.MidiPort = 0; }, 13, "Channel 10"},
      {"MIDI port 1", 1, 0, 1, [](TrackRecord& r) { r.MidiChannel = 0; r.MidiPort = 1; }, 13, "Channel 17"},
      {"no channel", 1, 0, 1, [](TrackRecord& r) { r.MidiChannel = -1; }, 13, "??"},
      {"an automation link whose target is gone", 128, 0, 1, [](TrackRecord&) {}, 13, "VST Param??"},
      // Pitch (23).
      {"sample pitch up", 0, 0, 1, [](TrackRecord& r) { r.Pitch = 25; }, 23, "+2.5"},
      {"sample pitch down", 0, 0, 1, [](TrackRecord& r) { r.Pitch = -120; }, 23, "-12.0"},
      {"sample pitch none", 0, 0, 1, [](TrackRecord& r) { r.Pitch = 0; }, 23, "0"},
      {"MIDI pitch whole semitones", 1, 0, 1, [](TrackRecord& r) { r.Pitch = 70; }, 23, "+7"},
      {"modulator range", 38, 0, 1, [](TrackRecord& r) { r.Pitch = 12; }, 23, "+/-12"},
      {"harmoniser", 49, 0, 1, [](TrackRecord& r) { r.Pitch = -5; }, 23, "-5"},
      {"filters have no pitch", 32, 0, 1, [](TrackRecord& r) { r.Pitch = 5; }, 23, ""},
      // Timing (39) by TimingColumnMode.
      {"offset", 0, 0, 0, [](TrackRecord& r) { r.TimingOffset = 12; }, 39, "+12"},
      {"negative offset", 0, 0, 0, [](TrackRecord& r) { r.TimingOffset = -4; }, 39, "-4"},
      {"delay 96 straight", 0, 0, 1, [](TrackRecord& r) { r.Delay = 96; }, 39, "3/4"},
      {"delay 96 triplet", 0, 0, 1, [](TrackRecord& r) { r.Delay = 96; r.TripletDelay = 1; }, 39, "1 bar"},
      {"delay off", 0, 0, 1, [](TrackRecord& r) { r.Delay = 0; }, 39, "Off"},
      {"intro ignores the triplet timing", 0, 0, 2, [](TrackRecord& r) { r.Intro = 96; r.TripletDelay = 1; }, 39, "3/4"},
      {"quantise 1/16", 0, 0, 3, [](TrackRecord& r) { r.Steps = 16; r.Quantise = 3; r.QuantiseStrength = 127; }, 39, "1/16"},
      {"quantise inherited", 0, 0, 3, [](TrackRecord& r) { r.Steps = 16; r.Quantise = 3; r.QuantiseStrength = 40; }, 39, "*1/16"},
      {"reverse with no delay", 34, 0, 1, [](TrackRecord& r) { r.Delay = 0; }, 39, "1 bar"},
      {"compressor offset", 44, 0, 1, [](TrackRecord& r) { r.TimingOffset = 30; }, 39, "30"},
      {"filters have no timing", 32, 0, 1, [](TrackRecord& r) { r.Delay = 30; }, 39, ""},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row starts from a fresh song, since a field left by the row before, such as
    // TripletDelay, would change the next text.
    ResetSongToDefaults(1);
    MixColumnMode = static_cast<int16_t>(c.mixMode);
    TimingColumnMode = static_cast<int16_t>(c.timingMode);
    // Codes from 30 up stand for effect tracks: 155 becomes kind 3 with SubKind 125, and 32
    // becomes kind 3 with SubKind 2.
    const int kind = c.kind >= 30 ? 3 : c.kind;
    TrackRecord& r = MakeTrack(0, kind, kind == 0 ? "loop.wav" : "");
    if (c.kind >= 30) r.SubKind = static_cast<uint8_t>(c.kind - 30);
    c.set(r);
    EXPECT_EQ(Text(c.code, 0), c.text);
  }
}

TEST_F(TrackTexts, ATrackNotInUseShowsOnlyItsName) {
  // Makes the record of track 3 exist without giving it a kind, so it can be written to while it
  // still counts as not in use.
  GrowTrackTable(3, false);
  // On a sound track this volume would read "100", so an empty text shows that use is checked
  // before the value.
  Track(3).Volume = 100;
  EXPECT_EQ(Text(4, 3), "");
  EXPECT_EQ(Text(2, 3), "");
  EXPECT_EQ(Text(99, 3), "") << "an unknown code";
  EXPECT_EQ(Text(4, 5000), "") << "outside the table";
}

// Track -5 stands for the header strip and is no index into the track table; the code then picks a
// song-wide value: 9 the master volume, 7 the tempo, 26 the key.
TEST_F(TrackTexts, TheHeaderStrip) {
  SongSettings.MasterVolume = 200;
  EXPECT_EQ(Text(9, -5), "200");
  // Hundredths of a BPM: 13350 reads 133.50.
  PendingTempo = 13350;
  EXPECT_EQ(Text(7, -5), "133.50");
  EXPECT_EQ(Text(7, -6), "133.50") << "track -6 is read as -5";
  PendingTempo = 0;
  // KeyType 1 spells with sharps, 0 with flats, and 2 reads Off whatever the note. Notes count
  // semitones up from C, so 1 is C# or Db and 10 is Bb. Note names are padded to three characters,
  // hence the blanks around C.
  const struct {
    int type, note;
    const char* text;
  } keys[] = {{1, 1, " C#"}, {0, 1, " Db"}, {0, 10, " Bb"}, {1, 0, " C "}, {2, 4, "Off"}};
  for (const auto& k : keys) {
    SongSettings.KeyType = static_cast<int16_t>(k.type);
    SongSettings.BaseNoteCode = static_cast<int16_t>(k.note);
    EXPECT_EQ(Text(26, -5), k.text) << k.type << " " << k.note;
  }
}

TEST_F(TrackTexts, TheTempoCellShowsTheTempoAtTheEditBar) {
  // 120 BPM from the start, 140 from bar 3; the song plays bar 6 with bars 1 and 2 selected.
  ResizeBarGrid(8, false);
  SongHead.FixedTempoFlag = 0;
  SongSettings.SongTempo = 12000;
  // Rows count from 0, so row 2 is bar 3. The change holds for the later bars too, which is why
  // bar 6 reads 140.
  GridRow(2)[GridTempoCell] = 14000;
  CurrentBar = 5;
  SelectionFirstBar = 0;
  SelectionLastBar = 1;
  // Only this flag differs between the first two checks: playing takes bar 1 of the selection,
  // stopped takes CurrentBar.
  IsPlaying = 1;
  EXPECT_EQ(Text(7, -5), "120.00") << "while a selection plays, its first bar's";
  IsPlaying = 0;
  EXPECT_EQ(Text(7, -5), "140.00") << "stopped, the current bar's";
  SongHead.FixedTempoFlag = 1;
  EXPECT_EQ(Text(7, -5), "120.00") << "a fixed tempo, the song's";
  SongHead.FixedTempoFlag = 0;
  // -1 means no selection. SetUp does not touch these globals, so the test puts them back itself.
  SelectionFirstBar = SelectionLastBar = -1;
  CurrentBar = 0;
}

TEST_F(TrackTexts, BarFractions) {
  MakeTrack(0, 0, "a.wav");
  MakeTrack(1, 0, "b.wav").TripletDelay = 1;
  TrackRecord& reverse = MakeTrack(2, 3);
  reverse.SubKind = 4;
  reverse.TripletDelay = 1;  // the reverse effect always counts 1/128
  // A bar is 128 ticks, or 96 with triplet timing, and the fraction is reduced: 96 of 128 gives
  // 3/4, 32 of 96 gives 1/3. One triplet text stays unreduced, 3/96. For the reverse effect, 0
  // ticks means a whole bar, not Off.
  const struct {
    int track, ticks;
    const char* text;
  } cases[] = {
      {0, 0, "Off"},     {0, 128, "1 bar"}, {0, 256, "2/1"},   {0, 64, "1/2"},   {0, 96, "3/4"},
      {0, 16, "1/8"},    {0, 8, "1/16"},    {0, 12, "3/32"},   {0, 6, "3/64"},   {0, 3, "3/128"},
      {1, 96, "1 bar"},  {1, 48, "1/2"},    {1, 32, "1/3"},    {1, 24, "1/4"},   {1, 16, "1/6"},
      {1, 8, "1/12"},    {1, 4, "1/24"},    {1, 3, "3/96"},    {1, 2, "1/48"},   {1, 64, "2/3"},
      {2, 0, "1 bar"},   {2, 96, "3/4"},
  };
  for (const auto& c : cases) {
    char out[64];
    BarFractionText(c.track, out, c.ticks);
    EXPECT_STREQ(out, c.text) << "track " << c.track << ", " << c.ticks << " ticks";
  }
}

TEST_F(TrackTexts, NoteLengths) {
  TrackRecord& note = MakeTrack(0, 1);
  // At 127 the text has no star; the lower strength set further down brings it.
  note.QuantiseStrength = 127;
  MakeTrack(1, 3).SubKind = 13;
  // Indexed by the length code, so the order matters.
  const char* const names[] = {"Off", "1/8", "1/12", "1/16", "1/24", "1/32", "1/64", "1/128"};
  char out[64];
  for (int code = 0; code <= 7; ++code) {
    NoteLengthText(0, code, out, 1);
    EXPECT_STREQ(out, names[code]);
  }
  // Other tracks read the code as a bar fraction.
  NoteLengthText(1, 64, out, 0);
  // 64 of 128 ticks.
  EXPECT_STREQ(out, "1/2");
  note.QuantiseStrength = 0;
  NoteLengthText(0, 3, out, 1);
  EXPECT_STREQ(out, "*1/16");
  // The last argument decides whether the star may appear: with 0 the same weak strength reads
  // plain 1/16.
  NoteLengthText(0, 3, out, 0);
  EXPECT_STREQ(out, "1/16");
}

TEST_F(TrackTexts, RepeatCountsAreClamped) {
  // A setting of 0 times the repeats in ticks from delay, 1 in milliseconds from offset. All
  // repeats together must fit one bar or 1000 ms: 128 / 8 = 16, 96 / 8 = 12, 1000 / 60 = 16
  // rounded down. Exactly 20 x 50 = 1000 still fits. A delay of 200 leaves room for none, yet the
  // count stays at least 1.
  const struct {
    const char* what;
    int setting, delay, offset, triplet, repeat, clamped;
  } cases[] = {
      {"bars, straight: 20 x 8 > 128", 0, 8, 0, 0, 20, 16},
      {"bars, triplet: 20 x 8 > 96", 0, 8, 0, 1, 20, 12},
      {"bars within the limit", 0, 8, 0, 0, 16, 16},
      {"ms: 20 x 60 > 1000", 1, 0, 60, 0, 20, 16},
      {"ms within the limit", 1, 0, 50, 0, 20, 20},
      {"at least one", 0, 200, 0, 0, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TrackRecord& r = MakeTrack(0, 3);
    r.SubKind = 125;
    r.TrackParameter = static_cast<int16_t>(c.setting);
    r.Delay = static_cast<int16_t>(c.delay);
    r.TimingOffset = static_cast<int16_t>(c.offset);
    r.TripletDelay = static_cast<int16_t>(c.triplet);
    r.EffectSetting = static_cast<int16_t>(c.repeat);
    // Wording the timing cell leaves the song as it is; the clamp keeps the count valid.
    TimingColumnMode = 1;
    // The text is dropped on purpose; the call is made to show that it leaves the count alone, so
    // it must come before the clamp.
    Text(39, 0);
    EXPECT_EQ(r.EffectSetting, c.repeat) << "the text only reads the count";
    // The return value tells whether the count was changed, so a count already within the limit
    // gives false.
    EXPECT_EQ(ClampTrackRepeat(0), c.repeat != c.clamped);
    EXPECT_EQ(r.EffectSetting, c.clamped);
  }
}

TEST_F(TrackTexts, TheSequenceColumnsContentLength) {
  char out[32];
  const struct {
    int bars;
    const char* text;
  } cases[] = {{0, "None"}, {1, "1 bar"}, {2, "2 bars"}, {64, "64 bars"}};
  // Only 1 takes the singular, and 0 is worded rather than counted.
  for (const auto& c : cases) {
    ContentLengthText(c.bars, out, sizeof out);
    EXPECT_STREQ(out, c.text);
  }
  // A track's content: its stored length above 1, else 1 with notes, else none.
  MakeTrack(0, 1);
  EXPECT_EQ(TrackContentBars(0), 0);
  SetNotes(0, {{0, 36}});
  EXPECT_EQ(TrackContentBars(0), 1);
  // Set after the notes, because a stored length above 1 wins over them and would hide the check
  // before it.
  Track(0).LengthInBars = 4;
  EXPECT_EQ(TrackContentBars(0), 4);
}

TEST_F(TrackTexts, TempoPitchFollowsTheTrackTempo) {
  SongSettings.SongTempo = 12000;
  TrackRecord& r = MakeTrack(0, 0, "a.wav");
  r.SampleTempo = 6000;  // half the song tempo: an octave up
  // In tenths of a semitone: 12000 / 6000 = 2 is one octave, 12 semitones, so 120.
  EXPECT_EQ(TempoPitchTenths(0), 120);
  // A stretched track follows the tempo without a change of pitch.
  r.TimeStretch = 1;
  EXPECT_EQ(TempoPitchTenths(0), 0);
  // Turned off again so that the 0 below comes from the missing track tempo alone.
  r.TimeStretch = 0;
  r.SampleTempo = 0;
  EXPECT_EQ(TempoPitchTenths(0), 0);
}

}  // namespace
