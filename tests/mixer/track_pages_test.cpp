/*
 * Exercises the equaliser, envelope and XG parameter pages of a track. The equaliser tests store
 * gains in XgEffectValues, with TrackParameter choosing the band count, and check how changing
 * that count, dragging and formatting treat them. The envelope test goes through the global
 * PageTrack, which must name the track before a row value is set. Undo history is cleared around
 * each test, so an undo step can only come from the test itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mixer/track_pages.h"
#include "samples/effect_curves.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "tests/support/song_fixture.h"

namespace {

class TrackPagesTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    ClearUndoHistory();
  }
  // PageTrack is global; -1 keeps the next test from writing to a track this one picked.
  void TearDown() override {
    PageTrack = -1;
    ClearUndoHistory();
    SongFixture::TearDown();
  }
  // The band count is 2 << bandIndex: 0 gives 2 bands, 1 gives 4, 2 gives 8 and 3 gives 16.
  static TrackRecord& Equaliser(int t, int bandIndex, std::vector<int> gains) {
    TrackRecord& r = MakeTrack(t, 3);
    r.SubKind = 15;
    r.TrackParameter = static_cast<int16_t>(bandIndex);
    for (size_t k = 0; k < gains.size(); ++k) r.XgEffectValues[k] = static_cast<int16_t>(gains[k]);
    return r;
  }
  static std::vector<int> Gains(int t, int n) {
    std::vector<int> out;
    for (int k = 0; k < n; ++k) out.push_back(Track(t).XgEffectValues[k]);
    return out;
  }
  static std::string Gain(int g) {
    char text[16];
    FormatEqGain(g, text, sizeof text);
    return text;
  }
};

TEST_F(TrackPagesTest, TheBandCountSpreadsAndAveragesTheGains) {
  Equaliser(0, 1, {10, 20, 30, 40});
  // Halving averages neighbours: (10 + 20) / 2 = 15 and (30 + 40) / 2 = 35, and the slots no
  // longer used become 0.
  ChangeEqBandCount(0, 0);
  EXPECT_EQ(Gains(0, 4), (std::vector<int>{15, 35, 0, 0}));
  // Doubling copies each gain to two bands, so going down and up again does not bring back the old
  // four values.
  ChangeEqBandCount(0, 1);
  EXPECT_EQ(Gains(0, 4), (std::vector<int>{15, 15, 35, 35}));
  Equaliser(1, 0, {-7, 8});
  ChangeEqBandCount(1, 3);
  EXPECT_EQ(Gains(1, 16), (std::vector<int>{-7, -7, -7, -7, -7, -7, -7, -7, 8, 8, 8, 8, 8, 8, 8, 8}));
  ChangeEqBandCount(1, 2);
  EXPECT_EQ(Gains(1, 8), (std::vector<int>{-7, -7, -7, -7, 8, 8, 8, 8}));
  Equaliser(2, 1, {-3, 0, 5, 6});
  ChangeEqBandCount(2, 0);  // whole-number division towards zero
  EXPECT_EQ(Gains(2, 2), (std::vector<int>{-1, 5}));
  // Each change is one undo step.
  ApplyUndoStep(0);
  // The undo has to restore the band count together with the gains, including the two that halving
  // had overwritten with 0.
  EXPECT_EQ(Track(2).TrackParameter, 1);
  EXPECT_EQ(Gains(2, 4), (std::vector<int>{-3, 0, 5, 6}));
}

TEST_F(TrackPagesTest, GainsShowAsFactorsAndDragsMapToThem) {
  EXPECT_EQ(Gain(0), "");
  EXPECT_EQ(Gain(-128), "0");
  EXPECT_EQ(Gain(-64), "0.50");
  // The upper half reaches exactly 2.00 at 127; a plain 127 / 128 would show 1.99.
  EXPECT_EQ(Gain(127), "2.00");
  EXPECT_EQ(Gain(63), "1.50");
  // The drag scale starts K / 2 pixels in, so the cases give their offset from there.
  const int K = 12;
  struct Case {
    int x, gain;
  };
  // The points fit 2 * offset - 307, held to the range: 153 gives -1, 154 gives 1, 200 gives 93. A
  // drag moves in odd steps and so passes over 0.
  const Case cases[] = {{0, -128}, {K / 2 + 90, -128}, {K / 2 + 153, -1}, {K / 2 + 154, 1},
                        {K / 2 + 200, 93}, {K / 2 + 300, 127}};
  for (const Case& c : cases) EXPECT_EQ(EqGainFromDrag(c.x, K), c.gain) << c.x;
  EXPECT_EQ(EqGainFromDrag(K / 2 + 90, K), -128);  // -127 is never stored
  Equaliser(0, 0, {});
  // The setter applies the same rule as the drag: -127 turns into -128, the value shown as "0".
  SetEqBandGain(0, 1, -127);
  EXPECT_EQ(Track(0).XgEffectValues[1], -128);
  SetEqBandGain(0, 2, 50);  // no third band with two
  EXPECT_EQ(Track(0).XgEffectValues[2], 0);
}

TEST_F(TrackPagesTest, BandNamesFollowTheBandCount) {
  struct Case {
    int bandIndex, band;
    const char* name;
  };
  // Bands count down from the highest, so band 0 is the treble end and the last band starts at 0
  // Hz. A band past the count gets an empty name, while the odd count index 9 still gets one.
  const Case cases[] = {{0, 0, "Treble"},     {0, 1, "Bass"},        {0, 2, ""},
                        {1, 2, "500 - 1000 Hz"}, {2, 0, "15 kHz +"}, {2, 7, "0 - 250 Hz"},
                        {3, 8, "875 - 1000 Hz"}, {3, 15, "0 - 100 Hz"}, {9, 1, "15 - 20 kHz"}};
  for (const Case& c : cases) {
    Equaliser(0, c.bandIndex, {});
    char name[16];
    GetEqBandName(0, c.band, name);
    EXPECT_STREQ(name, c.name) << c.bandIndex << " " << c.band;
  }
}

TEST_F(TrackPagesTest, TheEnvelopeRowsOfASampleTrack) {
  MakeTrack(0, 0, "C:\\Loops\\loop.wav");
  // SetTrackSettingsValue takes only a row and a value; the track is whichever one PageTrack
  // names.
  PageTrack = 0;
  SetTrackSettingsValue(0, 20);
  SetTrackSettingsValue(1, 40);
  SetTrackSettingsValue(2, 200);  // held at 127
  SetTrackSettingsValue(3, 60);
  EXPECT_EQ(Track(0).Attack, 20);
  EXPECT_EQ(Track(0).Decay, 40);
  EXPECT_EQ(Track(0).Sustain, 127);
  EXPECT_EQ(Track(0).Release, 60);
  MakeTrack(1, 1);  // a MIDI track has no attack row
  PageTrack = 1;
  SetTrackSettingsValue(0, 33);
  EXPECT_EQ(Track(1).Attack, 0);
  EXPECT_EQ(XgParameterFromPosition(0, 10, 127), 10);
  // 10 * 64 / 127 is 5.04, which gives 5; position 0 gives the lower limit itself, as the next
  // check shows with 34.
  EXPECT_EQ(XgParameterFromPosition(0, 10, 64), 5);
  EXPECT_EQ(XgParameterFromPosition(34, 60, 0), 34);
}

TEST_F(TrackPagesTest, XgParametersAreNamedByRangeThenByTypeAndIndex) {
  struct Case {
    int type, index, min, max, previousMax;
    const char* name;
  };
  // The same index can mean different things by range and type: index 2 is "Detune" for type 20
  // with 14 to 114, but "Feedback Level" for type 24 with 0 to 127. The previous parameter's upper
  // limit settles type 30, index 5: 54 gives "EQ Mid Gain" and 10 gives "EQ Gain". Combinations
  // without a name give an empty string, not a null pointer.
  const Case cases[] = {
      {1, 9, 1, 127, 0, "Dry/Wet"},          {1, 8, 1, 127, 0, "Wall Vary"},
      {50, 3, 10, 120, 0, "Resonance"},      {50, 5, 10, 120, 0, "EQ Mid Width"},
      {2, 4, 0, 10, 0, "Diffusion"},         {2, 7, 0, 10, 0, "Liveness"},
      {48, 2, 52, 76, 0, "EQ Mid Gain"},     {48, 1, 52, 76, 0, ""},
      {30, 5, 52, 76, 54, "EQ Mid Gain"},    {30, 5, 52, 76, 10, "EQ Gain"},
      {66, 7, 52, 76, 0, "Dist EQ Low Gain"}, {57, 2, 14, 114, 0, "Fine 1"},
      {20, 2, 14, 114, 0, "Detune"},         {42, 2, 0, 127, 0, "Phase Shift Offset"},
      {24, 2, 0, 127, 0, "Feedback Level"},  {45, 13, 0, 127, 0, "Threshold"},
      {44, 13, 0, 127, 0, ""},               {68, 11, 0, 127, 0, "Comp Release"},
      {69, 11, 0, 127, 0, "Wah Cutoff Freq Offset"}, {64, 14, 0, 127, 0, "Input Mode"},
      {13, 5, 0, 127, 0, "Centre Level"},    {13, 6, 0, 127, 0, ""},
      {13, 0, 5, 5, 0, ""},                  {90, 0, 0, 127, 0, ""},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(XgParamNameFor(c.type, c.index, c.min, c.max, c.previousMax), c.name)
        << "type " << c.type << " index " << c.index;
}

}  // namespace
