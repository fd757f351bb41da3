// XG effect types: the names and type numbers, the type lists of the blocks, the ranges and
// defaults, and the texts in which parameter values are shown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "midi/midi_instruments.h"
#include "midi/xg_effects.h"
#include "midi/xg_types.h"
#include "song/song_model.h"
#include "songview/effect_settings.h"
#include "tests/midi/midi_fixture.h"

namespace {

// Takes the range explicitly, so a test can try a pair of limits that the given type does not
// have.
std::string Text(int value, int type, int minimum, int maximum, int parameter) {
  char text[40];
  FormatXgParamValue(value, type, text, sizeof text, minimum, maximum, parameter);
  return text;
}
// Looks the range up in the defaults of the type, so the type must exist and the parameter must be
// below 16.
std::string Text(int value, int type, int parameter) {
  const XgParamRange& r = XgEffectDefaults(type)[parameter];
  return Text(value, type, r.minimum, r.maximum, parameter);
}

TEST(XgTypesTest, NamesTypeNumbersAndLists) {
  EXPECT_STREQ(XgEffectTypeNames[0].name, "<Default>");
  EXPECT_STREQ(XgEffectTypeNames[1].name, "Hall 1");
  EXPECT_STREQ(XgEffectTypeNames[24].name, "Chorus 1");
  EXPECT_EQ(XgEffectTypeNames[24].msb, 0x41);
  EXPECT_STREQ(XgEffectTypeNames[27].name, "Chorus 4");
  EXPECT_EQ(XgEffectTypeNames[27].lsb, 0x08);
  EXPECT_STREQ(XgEffectTypeNames[71].name, "Thru");
  EXPECT_EQ(XgEffectTypeNames[71].msb, 0x40);
  EXPECT_STREQ(XgEffectTypeNames[72].name, "No Effect");
  for (const XgEffectTypeName& n : XgEffectTypeNames) EXPECT_LE(std::strlen(n.name), 22u);
  // Blocks 0 to 3 are chorus, reverb, variation and insertion. Positions count from 0, so the last
  // entry is at count - 1: 13 for reverb, 15 for chorus, 44 for insertion. One further gives -1.
  EXPECT_EQ(XgBlockTypeCount(0), 16);
  EXPECT_EQ(XgBlockTypeCount(1), 14);
  EXPECT_EQ(XgBlockTypeCount(2), 73);
  EXPECT_EQ(XgBlockTypeCount(3), 45);
  EXPECT_EQ(XgBlockTypeAt(1, 13), 72);
  EXPECT_EQ(XgBlockTypeAt(0, 15), 71);
  EXPECT_EQ(XgBlockTypeAt(3, 44), 71);
  EXPECT_EQ(XgBlockTypeAt(3, 45), -1);
  char name[XgEffectTypeNameSize];
  EXPECT_EQ(GetXgEffectTypeName(8, name), 1);
  EXPECT_STREQ(name, "Plate");
  // Types run from 0 to 72, so 73 is the first number outside. The call returns 0 and also empties
  // the buffer, which still held "Plate" from the call before.
  EXPECT_EQ(GetXgEffectTypeName(73, name), 0);
  EXPECT_STREQ(name, "");
  EXPECT_EQ(GetXgEffectTypeName(-1, name), 0);
}

TEST(XgTypesTest, RangesAndDefaultsStayInside) {
  const XgParamRange* hall = XgEffectDefaults(1);
  // Each triple is minimum, maximum and default. Three times -1 marks a parameter that Hall 1 does
  // not use; the gaps lie between used ones, so the index cannot be taken as a running count.
  const int16_t expected[16][3] = {{0, 69, 18}, {0, 10, 10}, {0, 63, 8}, {0, 52, 13}, {34, 60, 49},
                                   {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1}, {-1, -1, -1},
                                   {0, 63, 0}, {0, 4, 4}, {1, 127, 50}, {-1, -1, -1}, {1, 127, 64},
                                   {-1, -1, -1}};
  for (int k = 0; k < 16; ++k) {
    EXPECT_EQ(hall[k].minimum, expected[k][0]) << k;
    EXPECT_EQ(hall[k].maximum, expected[k][1]) << k;
    EXPECT_EQ(hall[k].value, expected[k][2]) << k;
  }
  for (int type = 0; type < XgEffectTypeCount; ++type) {
    for (int k = 0; k < 16; ++k) {
      const XgParamRange& r = XgEffectDefaults(type)[k];
      // A negative minimum marks an unused parameter. Its maximum must be -1 as well, and the
      // order checks below do not apply to it.
      if (r.minimum < 0) {
        EXPECT_EQ(r.maximum, -1);
        continue;
      }
      EXPECT_LE(r.minimum, r.value) << type << " " << k;
      EXPECT_LE(r.value, r.maximum) << type << " " << k;
      // Values above 127 need two data bytes, which only the variation and insertion dumps carry
      // (values 1 to 10).
      if (r.maximum > 127) EXPECT_LT(k, 10) << type;
    }
  }
  // Type 0 has a table like the others, but with no usable parameter in it. Only a number past the
  // last type gives null.
  for (int k = 0; k < 16; ++k) EXPECT_EQ(XgEffectDefaults(0)[k].minimum, -1);
  EXPECT_EQ(XgEffectDefaults(73), nullptr);
}

TEST(XgTypesTest, ValueTablesRunTheirWholeRanges) {
  // The tables hold whole numbers in tenths or hundredths of the unit shown: 3 stands for 0.3 s
  // and 300 for 30.0 s, a delay of 111 for 11.1 ms, an LFO entry of 34 for 0.34 Hz.
  EXPECT_EQ(XgReverbTimeTenths(0), 3);
  EXPECT_EQ(XgReverbTimeTenths(69), 300);
  EXPECT_EQ(XgDelay1Tenths(0), 1);
  EXPECT_EQ(XgDelay1Tenths(7), 111);
  EXPECT_EQ(XgDelay1Tenths(62), 977);
  EXPECT_EQ(XgDelay1Tenths(63), 993);
  EXPECT_EQ(XgDelay2Tenths(3), 95);
  EXPECT_EQ(XgDelay2Tenths(127), 4000);
  EXPECT_EQ(XgRoomSizeTenths(7), 12);
  EXPECT_EQ(XgRoomSizeTenths(44), 70);
  EXPECT_EQ(XgDimensionTenths(7), 23);
  EXPECT_EQ(XgDimensionTenths(104), 302);
  EXPECT_EQ(XgLfoHundredths(8), 34);
  EXPECT_EQ(XgLfoHundredths(127), 3970);
  EXPECT_EQ(XgModulationDelayTenths(127), 500);
  // Pairs a table function with its last valid index, so one loop can walk tables of different
  // lengths.
  struct Table {
    int (*entry)(int);
    int last;
  };
  const Table tables[] = {{XgReverbTimeTenths, 69}, {XgEqFrequencyHz, 60}, {XgDelay1Tenths, 63},
                          {XgDelay2Tenths, 127},   {XgRoomSizeTenths, 44}, {XgDimensionTenths, 104},
                          {XgLfoHundredths, 127},  {XgModulationDelayTenths, 127}};
  // Every entry must be greater than the one before, so a repeated or swapped value anywhere in a
  // table fails, not just a wrong end point. The inner loop starts at 1 because it looks back by
  // one.
  for (const Table& t : tables)
    for (int v = 1; v <= t.last; ++v) EXPECT_GT(t.entry(v), t.entry(v - 1)) << v;
}

TEST(XgTypesTest, ValueTexts) {
  struct Case {
    int value, type, parameter;
    const char* text;
  };
  // The range comes from the type, and it helps decide how a number is read. Value 10 of type 1 is
  // "1.3 s" for parameter 0, whose range 0 to 69 selects the reverb times, but plain "10" for
  // parameter 1, whose range is 0 to 10.
  const Case cases[] = {
      {10, 1, 0, "1.3 s"},      {69, 1, 0, "30.0 s"},     {10, 1, 1, "10"},  // 0..10 stays a number
      {100, 60, 2, "-27 dB"},   {7, 60, 3, "20.0"},       {2, 41, 3, "L<-R"},
      {9, 41, 3, "9"},          {111, 16, 2, "47"},       {0, 17, 0, "S-H"},
      {1, 19, 0, "TypeB"},      {3, 47, 1, "Tube"},       {0, 60, 0, "1 ms"},
      {15, 60, 1, "680 ms"},    {4, 63, 0, "'O'"},        {5, 64, 4, "Low"},
      {0, 37, 1, "Normal"},     {2, 37, 1, "Reverse"},    {64, 1, 12, "0"},  // value - 64
      {8, 24, 0, "0.34 Hz"},    {120, 24, 2, "39.0 ms"},  {50, 24, 2, "5.0 ms"},
      {64, 1, 9, "64"},         {1000, 13, 0, "100.0 ms"}, {20, 39, 11, "60 deg"},
  };
  // Text returns a std::string, so the comparison is by content and not by pointer.
  for (const Case& c : cases) EXPECT_EQ(Text(c.value, c.type, c.parameter), c.text) << c.type << " " << c.parameter;
  // The range rules by the pair alone.
  EXPECT_EQ(Text(33, 0, 0, 52, 3), "900 Hz");
  // From 1,000 Hz on the unit changes: index 33 still reads 900 Hz, and index 34 reads 1.0 kHz.
  EXPECT_EQ(Text(34, 0, 0, 52, 3), "1.0 kHz");
  // This range is centred on 64, so the text shows the value minus 64: 70 gives 6 dB. The ranges 4
  // to 124 and 14 to 114 work the same way, 64 giving 0 deg and 74 giving 10.
  EXPECT_EQ(Text(70, 0, 52, 76, 5), "6 dB");
  EXPECT_EQ(Text(64, 0, 4, 124, 13), "0 deg");
  // The range 1 to 10 is shown in tenths, so 5 becomes 0.5.
  EXPECT_EQ(Text(5, 0, 1, 10, 6), "0.5");
  EXPECT_EQ(Text(44, 0, 0, 44, 1), "7.0 m");
  EXPECT_EQ(Text(104, 0, 0, 104, 7), "30.2 m");
  EXPECT_EQ(Text(74, 0, 14, 114, 2), "10");
  // Index 16 and up, and a single-value range, keep the number.
  EXPECT_EQ(Text(10, 1, 0, 69, 16), "10");
  EXPECT_EQ(Text(10, 1, 5, 5, 0), "10");
  // A type rule does not override a range rule: a reverb's 0..52 HPF is a frequency, not a
  // value - 64.
  EXPECT_EQ(Text(13, 1, 3), "90 Hz");
  // A 0..63 reverb delay is the delay-1 table.
  EXPECT_EQ(Text(7, 1, 2), "11.1 ms");
}

class XgTrackTypesTest : public corvina_test::MidiFixture {
 protected:
  // Tracks 0 to 2 address one block each and track 3 none, so the tests below can pass a track
  // number and see how its block decides the result. No output is opened, as these tests only look
  // up types and texts.
  void SetUp() override {
    MidiFixture::SetUp();
    MakeInstrument(0, "XG Module", 0).xgEffects = 1;
    UpdateXgInstrument();
    MakeTrack(0, 3).SubKind = 93;  // chorus
    MakeTrack(1, 3).SubKind = 91;  // reverb
    MakeTrack(2, 3).SubKind = 94;  // variation
    MakeTrack(3, 3).SubKind = 20;  // no block
  }
};

TEST_F(XgTrackTypesTest, PositionsInTheTrackBlocksList) {
  EXPECT_EQ(GetXgEffectTypePosition(0, 24), 1);
  // Chorus 1 is not in the reverb list, and a type that is not found gives position 0, the same as
  // "<Default>".
  EXPECT_EQ(GetXgEffectTypePosition(1, 24), 0);
  EXPECT_EQ(GetXgEffectTypePosition(1, 72), 13);
  EXPECT_EQ(GetXgEffectTypePosition(2, 50), 50);
  EXPECT_EQ(GetXgEffectTypePosition(0, 0), 0);
  EXPECT_EQ(GetXgEffectTypePosition(3, 24), 0);
  EXPECT_EQ(GetXgEffectTypeAtPosition(0, 1), 24);
  // The chorus list has 16 entries, so position 16 is one past its end. Here that gives type 0,
  // where XgBlockTypeAt gives -1.
  EXPECT_EQ(GetXgEffectTypeAtPosition(0, 16), 0);
  EXPECT_EQ(GetXgEffectTypeAtPosition(1, 13), 72);
  EXPECT_EQ(GetXgEffectTypeAtPosition(2, 72), 72);
  EXPECT_EQ(GetXgEffectTypeAtPosition(3, 1), 0);
}

TEST_F(XgTrackTypesTest, TheSongWindowNamesTheTypeAndItsParameters) {
  Track(1).XgEffectType = 1;
  char text[260];
  // This form takes a track number and a buffer size, while the two-argument form used earlier
  // takes a type number. The 1 here is the reverb track.
  GetXgEffectTypeName(1, text, sizeof text);
  EXPECT_STREQ(text, "Hall 1");
  EXPECT_EQ(GetXgEffectParamName(1, 0, text), 1);
  EXPECT_STREQ(text, "Reverb Time");
  EXPECT_EQ(GetXgEffectParamName(1, 5, text), 0) << "Hall 1 has no parameter 6";
  // The track is given a valid type, so only its missing block can explain the empty name.
  Track(3).XgEffectType = 1;
  GetXgEffectTypeName(3, text, sizeof text);
  EXPECT_STREQ(text, "") << "no block";
}

TEST_F(XgTrackTypesTest, DefaultsLoadAndCompare) {
  TrackRecord& reverb = Track(1);
  reverb.XgEffectType = 1;
  // Loading copies the entries for unused parameters too, which is why value 5 becomes -1.
  LoadXgEffectDefaults(1);
  EXPECT_EQ(reverb.XgEffectValues[0], 18);
  EXPECT_EQ(reverb.XgEffectValues[5], -1);
  EXPECT_EQ(reverb.XgEffectValues[14], 64);
  // The arguments are the value, the track and the parameter index; the type to compare with is
  // the one set on the track.
  EXPECT_EQ(IsXgParamDefault(18, 1, 0), 1);
  EXPECT_EQ(IsXgParamDefault(19, 1, 0), 0);
  Track(3).XgEffectType = 1;
  // 5 differs from the Hall 1 default of 18, so a wrongly loaded default would be noticed.
  Track(3).XgEffectValues[0] = 5;
  LoadXgEffectDefaults(3);
  EXPECT_EQ(Track(3).XgEffectValues[0], 5) << "a track without a block keeps its values";
  // 18 is the default of this track's type, but without a block the answer is still 0.
  EXPECT_EQ(IsXgParamDefault(18, 3, 0), 0);
}

}  // namespace
