/*
 * Checks how a parameter record turns its integer value into display text, a 0..1 position, a gain
 * or a pitch ratio, and how a set of such records is saved to and restored from a byte block. A
 * Define call fixes kind and range, then a setter takes an integer, a 0..1 position or text, and a
 * getter or FormatParamValue reads the result back. The block tests get their records from
 * MakeSet, which defines one instance and copies it to the others. The tests share constant
 * strings and helpers but no mutable state, so their order does not matter.
 */
#include "instrument/parameter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Cells are fixed-width and run together without separators. With a width of 8, cell 0 is "Sine"
// plus four blanks and cell 1 is "Triangle", so changing a blank shifts the cells after it.
const char kWaveCells[] = "Sine    Triangle";
// Five cells of width 3 for values -2 to 2. The cell index is the value minus the minimum, so
// value 0 picks cell 2, which is 8" with its leading blank.
const char kFootageCells[] = "32\"16\" 8\" 4\" 2\"";

std::string Display(const Parameter& p) {
  // The preset text makes a formatter that writes nothing distinguishable from one that writes an
  // empty string.
  char buffer[kParamDisplaySize] = "untouched";
  p.FormatParamValue(buffer, sizeof buffer);
  return buffer;
}

struct DisplayCase {
  const char* what;
  std::function<void(Parameter&)> define;
  // Must lie inside the range that define sets, because the loop expects clamping to leave it
  // unchanged.
  int32_t value;
  const char* text;
  // Not compared for level parameters, so their rows carry a dummy 0.
  float normalized;
};

}  // namespace

TEST(Parameter, DisplayTextAndNormalisedValueOfEveryKind) {
  // Captures by copy, since the returned function runs after these arguments are gone. The minimum
  // doubles as the default, which keeps the default inside any range a row picks.
  auto number = [](int32_t lo, int32_t hi, int32_t dec, const char* unit, int32_t maxChars) {
    return [=](Parameter& p) { p.DefineNumberParam("N", unit, 0.0f, lo, hi, dec, lo, maxChars); };
  };
  auto level = [](Parameter& p) { p.DefineLevelParam("L", -18, 9, 0); };
  auto note = [](int32_t dec, int32_t hi) {
    return [=](Parameter& p) { p.DefineNoteParam("K", 0, hi, dec, 0); };
  };
  // Number rows divide the raw value by ten to the power of the decimals: -50 with four decimals
  // shows as -0.0050, and its position in -10000..10000 is 9950 / 20000 = 0.4975. Note rows take
  // the octave as note / 12 - 2, so 60 gives 5 - 2 = 3 and 119 gives 9 - 2 = 7. With two decimals
  // the note value is in cents: 6050 is note 60 plus 50.
  const std::vector<DisplayCase> cases = {
      {"version", number(200, 9900, 2, nullptr, 0), 200, "2.00", 0.0f},
      {"version top", number(200, 9900, 2, nullptr, 0), 9900, "99.00", 1.0f},
      {"four decimals", number(-10000, 10000, 4, nullptr, 0), -50, "-0.0050", 0.4975f},
      {"four decimals at minimum", number(-10000, 10000, 4, nullptr, 0), -10000, "-1.0000", 0.0f},
      {"negative whole and fraction", number(-20000, 20000, 4, nullptr, 0), -15000, "-1.5000", 0.125f},
      {"maxChars counts the sign", number(-10000, 10000, 4, nullptr, 5), -50, "-0.005", 0.4975f},
      {"maxChars positive", number(-10000, 10000, 4, nullptr, 5), 12345 / 3, "0.411", 0.70575f},
      {"percent raw with two decimals", number(0, 100, 2, "%", 0), 5, "5%", 0.05f},
      {"percent with one decimal", number(0, 1000, 1, "%", 0), 125, "12.5", 0.125f},
      {"plain integer", number(-10, 10, 0, nullptr, 0), -5, "-5", 0.25f},
      {"list cell", [](Parameter& p) { p.DefineListParam("W", nullptr, 0, 1, 8, 0, kWaveCells, nullptr); },
       1, "Triangle", 1.0f},
      {"list with offset minimum", [](Parameter& p) { p.DefineListParam("R", nullptr, -2, 2, 3, 0, kFootageCells, nullptr); },
       0, " 8\"", 0.5f},
      {"channel first", [](Parameter& p) { p.DefineChannelParam("C", 0, 16, 0); }, 0, "01", 0.0f},
      {"channel ten", [](Parameter& p) { p.DefineChannelParam("C", 0, 16, 0); }, 9, "10", 9.0f / 16},
      {"channel any", [](Parameter& p) { p.DefineChannelParam("C", 0, 16, 0); }, 16, "all", 1.0f},
      {"note C3 is 60", note(0, 128), 60, "C3", 60.0f / 128},
      {"note sharp", note(0, 128), 61, "C#3", 61.0f / 128},
      {"note lowest", note(0, 128), 0, "C-2", 0.0f},
      {"note B8", note(0, 128), 119, "B7", 119.0f / 128},
      {"note all", note(0, 128), 128, "all", 1.0f},
      {"note with cents", note(2, 12800), 6050, "C3 50c", 6050.0f / 12800},
      {"note with other decimals", note(1, 1280), 605, "Error!", 605.0f / 1280},
      {"level floor", level, -91, "-oo", 0.0f},
      {"level below -10 dB", level, -50, "-10", 0.0f},
      {"level fraction", level, -3, "-0.6", 0.0f},
      {"level positive", level, 7, "1.4", 0.0f},
      {"level six dB", level, 30, "6.0", 0.0f},
      {"switch off", [](Parameter& p) { p.DefineSwitchParam("S", 0); }, 0, "Off", 0.0f},
      {"switch on", [](Parameter& p) { p.DefineSwitchParam("S", 0); }, 1, "On ", 1.0f},
      {"text shows its file name", [](Parameter& p) {
         // The flag makes the display keep just the part after the last folder separator.
         p.DefineTextParam("T", true);
         p.SetParamTextValue("C:\\Presets\\Pad.fxp");
       }, 0, "Pad.fxp", 0.0f},
      {"undefined shows like a number", [](Parameter&) {}, 0, "0", 0.0f},
      {"curve 4", [](Parameter& p) { p.DefineNumberParam("C", nullptr, 4.0f, 0, 100, 0, 0, 0); }, 5, "5",
       static_cast<float>(std::log(1 + 0.05 * (std::exp(4.0) - 1)) / 4)},
  };
  for (const DisplayCase& c : cases) {
    Parameter p;
    c.define(p);
    p.SetParamClamped(c.value);
    // Guards the table itself: a value outside its row's range would be clamped and fail here,
    // before its text misleads.
    EXPECT_EQ(p.GetValue(), c.value) << c.what;
    EXPECT_EQ(Display(p), c.text) << c.what;
    // Level positions follow a curve, which LevelRangeGainAndCurve checks against its formula.
    if (p.Kind() != kParamLevel) {
      EXPECT_NEAR(p.GetNormalizedValue(), c.normalized, 1e-5) << c.what;
    }
  }
}

TEST(Parameter, LevelRangeGainAndCurve) {
  Parameter p;
  // One step is 0.2 dB, so the top is 9 x 5 = 45. The bottom would be -18 x 5 = -90, and one
  // further step, -91, is added for silence.
  p.DefineLevelParam("L", -18, 9, 0);
  EXPECT_EQ(p.Minimum(), -91);
  EXPECT_EQ(p.Maximum(), 45);
  EXPECT_STREQ(p.Unit(), "dB");
  EXPECT_FLOAT_EQ(p.Curve(), 2.0f);
  p.SetParamClamped(-91);
  // The lowest step gives exactly zero, not the small gain that -18.2 dB would have.
  EXPECT_EQ(p.GetLevelGain(), 0.0f);
  p.SetParamClamped(30);
  // Step 30 is 6 dB and must double the signal. The tolerance rules out 10^(6/20) = 1.9953, so the
  // gain follows 2^(steps / 30).
  EXPECT_NEAR(p.GetLevelGain(), 2.0f, 1e-5);
  p.SetParamClamped(0);
  EXPECT_FLOAT_EQ(p.GetLevelGain(), 1.0f);
  // The curve puts 0 dB (91 of 136 steps) above the linear position.
  const double linear = 91.0 / 136;
  // In numbers: 0.669 x 6.389 = 4.275, the logarithm of 5.275 is 1.663, and half of that is about
  // 0.83.
  EXPECT_NEAR(p.GetNormalizedValue(), std::log(1 + linear * (std::exp(2.0) - 1)) / 2, 1e-5);
  // Other kinds never carry a gain.
  Parameter n;
  n.DefineNumberParam("N", nullptr, 0.0f, 0, 100, 0, 30, 0);
  EXPECT_EQ(n.GetLevelGain(), 0.0f);
}

TEST(Parameter, MaxIsOffShowsInfinityAtTheTop) {
  Parameter n;
  // The default equals the maximum, so the record already stands at its top value without a set
  // call.
  n.DefineNumberParam("N", nullptr, 0.0f, 0, 100, 0, 100, 0);
  n.SetMaxIsOff(true);
  EXPECT_EQ(Display(n), "oo");
  EXPECT_TRUE(n.IsOffEndValue());
  n.SetParamClamped(99);
  EXPECT_EQ(Display(n), "99");
  EXPECT_FALSE(n.IsOffEndValue());

  Parameter l;
  // Again the default is the last entry. The flag takes precedence over the cell text, which would
  // otherwise read "Triangle".
  l.DefineListParam("W", nullptr, 0, 1, 8, 1, kWaveCells, nullptr);
  l.SetMaxIsOff(true);
  EXPECT_EQ(Display(l), "oo");
}

TEST(Parameter, KindsThatWriteNothingLeaveTheBufferAlone) {
  Parameter negativeDecimals;
  // A negative decimal count is accepted by the definition but leaves the formatter without a text
  // to write.
  negativeDecimals.DefineNumberParam("N", nullptr, 0.0f, 0, 10, -1, 5, 0);
  EXPECT_EQ(Display(negativeDecimals), "untouched");

  Parameter switchOutOfRange;  // a switch whose range was widened
  switchOutOfRange.DefineSwitchParam("S", 0);
  // The switch has texts for 0 and 1. Widening the range lets 3 through the clamp, and no text
  // belongs to it.
  switchOutOfRange.SetMaximum(5);
  switchOutOfRange.SetParamClamped(3);
  EXPECT_EQ(Display(switchOutOfRange), "untouched");

  Parameter undefinedList;  // no cells: the definition never happened
  // Without cells the call leaves the record undefined, and an undefined record formats its 0 as a
  // plain number.
  undefinedList.DefineListParam("W", nullptr, 0, 1, 8, 0, nullptr, nullptr);
  EXPECT_EQ(undefinedList.Kind(), kParamUndefined);
  EXPECT_EQ(Display(undefinedList), "0");

  Parameter noteNumber;
  noteNumber.DefineNoteParam("K", 0, 127, 0, 61);
  // With names shown, 61 would read "C#3". Clearing the flag falls back to the number.
  noteNumber.SetShowNoteName(false);
  EXPECT_EQ(Display(noteNumber), "61");
}

TEST(Parameter, TextDisplayAndFileNameOnly) {
  struct Case {
    bool fileNameOnly;
    const char* text;
    const char* shown;
  };
  // Both slash kinds count as separators and the last one wins, whichever kind it is. A path
  // ending in a separator has no file name and shows "Error!", whereas an empty text is written as
  // an empty string and so replaces the preset buffer.
  const std::vector<Case> cases = {
      {true, "C:\\Presets\\Bass.fxp", "Bass.fxp"},
      {true, "/home/me/pads/Warm.fxp", "Warm.fxp"},
      {true, "mixed/dir\\Lead.fxp", "Lead.fxp"},
      {true, "NoFolder.fxp", "NoFolder.fxp"},
      {true, "C:\\Presets\\", "Error!"},
      {true, "", ""},
      {false, "C:\\Presets\\Bass.fxp", "C:\\Presets\\Bass.fxp"},
  };
  for (const Case& c : cases) {
    Parameter p;
    p.DefineTextParam("T", c.fileNameOnly);
    p.SetParamTextValue(c.text);
    char shown[64] = "untouched";
    p.FormatParamValue(shown, sizeof shown);
    EXPECT_STREQ(shown, c.shown) << c.text;
  }
}

TEST(Parameter, TextsAreOwnedBoundedAndReset) {
  Parameter p;
  p.DefineTextParam("T", false);
  std::string text = "preset";
  p.SetParamTextValue(text.c_str());
  text = "changed";  // the record keeps its own copy
  // One byte more than the longest stored text, for the terminator.
  char out[kParamTextMax + 1];
  // The result counts the copied characters without the terminator.
  EXPECT_EQ(p.GetTextValue(out, sizeof out), 6);
  EXPECT_STREQ(out, "preset");

  const std::string longText(500, 'x');
  p.SetParamTextValue(longText.c_str());
  // A text of 500 characters is cut to the maximum, not refused.
  EXPECT_EQ(p.GetTextValue(out, sizeof out), kParamTextMax);

  char small[4];
  // A buffer of 4 holds three characters and the terminator, and the result reports what was
  // copied, not the stored length.
  EXPECT_EQ(p.GetTextValue(small, sizeof small), 3);
  EXPECT_STREQ(small, "xxx");

  p.ResetToDefault();
  EXPECT_EQ(p.GetTextValue(out, sizeof out), 0);

  Parameter undefined;
  // An undefined record has no text to set, so the call has no effect.
  undefined.SetParamTextValue("ignored");
  EXPECT_EQ(undefined.GetTextValue(out, sizeof out), 0);
}

TEST(Parameter, SetFromNormalizedRounding) {
  struct Case {
    int32_t minimum, maximum;
    float curve;
    float x;
    int32_t expected;
  };
  // The target is minimum + position x range, plus 0.1, less 0.2 when negative, and then
  // truncated. The small push away from zero stops a float that lands just short of a whole number
  // from losing a step: 41.9999 becomes 42.0999 and gives 42. It is not rounding to nearest, as
  // 8.865 still gives 8.
  const std::vector<Case> cases = {
      {0, 9, 0.0f, 0.999f, 9},     // 8.991 + 0.1 reaches 9
      {0, 9, 0.0f, 0.985f, 8},     // 8.865 + 0.1 stays 8
      {-5, 5, 0.0f, 0.04f, -4},    // -4.5 - 0.2 = -4.7 truncates toward zero
      {-5, 5, 0.0f, 0.0f, -5},     // -5 + 0.1 - 0.2 = -5.1 truncates to -5
      {-5, 5, 0.0f, 1.0f, 5},
      {0, 100, 0.0f, -3.0f, 0},    // clamped below
      {0, 100, 0.0f, 7.0f, 100},   // clamped above
      {0, 100, 0.0f, NAN, 0},
      {0, 100, 4.0f, 0.5f, 12},    // (e^2 - 1) / (e^4 - 1) x 100 = 11.92, + 0.1 reaches 12
      {0, 100, 4.0f, 0.25f, 3},    // 3.21 + 0.1 stays 3
      {0, 100, 0.005f, 0.5f, 50},  // a curve within 0.01 is linear
      {7, 7, 0.0f, 0.7f, 7},       // an empty range gives the minimum
  };
  for (const Case& c : cases) {
    Parameter p;
    p.DefineNumberParam("N", nullptr, c.curve, c.minimum, c.maximum, 0, c.minimum, 0);
    p.SetFromNormalized(c.x);
    EXPECT_EQ(p.GetValue(), c.expected) << c.minimum << ".." << c.maximum << " at " << c.x;
  }
}

TEST(Parameter, CurvesRoundTripEveryValue) {
  // A positive curve lifts positions above the straight line, a negative one lowers them, and 0
  // takes the linear path. The range crosses zero so that both signs of the truncation offset are
  // exercised.
  for (float curve : {4.0f, -3.0f, 2.0f, 0.0f}) {
    Parameter p;
    p.DefineNumberParam("N", nullptr, curve, -50, 200, 0, 0, 0);
    // Below any position, so the strict comparison also holds for the first value, whose position
    // is 0.
    float previous = -1.0f;
    for (int32_t v = -50; v <= 200; ++v) {
      p.SetParamClamped(v);
      const float n = p.GetNormalizedValue();
      EXPECT_GT(n, previous) << "curve " << curve << " value " << v;  // monotonic
      previous = n;
      // A second record starts at its default 0, so a value other than 0 can only have come from
      // the position.
      Parameter q;
      q.DefineNumberParam("N", nullptr, curve, -50, 200, 0, 0, 0);
      q.SetFromNormalized(n);
      EXPECT_EQ(q.GetValue(), v) << "curve " << curve;
    }
    // After the loop this still holds the position of the maximum, 200, which must reach the end
    // of the scale.
    EXPECT_NEAR(previous, 1.0f, 1e-6f);
  }
  Parameter d;
  d.DefineNumberParam("N", nullptr, 4.0f, 0, 100, 0, 5, 0);
  EXPECT_NEAR(d.GetDefaultNormalized(), std::log(1 + 0.05 * (std::exp(4.0) - 1)) / 4, 1e-5);
  Parameter empty;
  empty.DefineTextParam("T", false);
  // A text parameter has no numeric default to place on the scale and reports the middle.
  EXPECT_EQ(empty.GetDefaultNormalized(), 0.5f);
}

TEST(Parameter, DerivedMembers) {
  Parameter semis;
  // Two decimals over -2400..2400 mean hundredths of a semitone: 1200 scales to 12 semitones, an
  // octave, and 2^(12 / 12) = 2.
  semis.DefineNumberParam("P", nullptr, 0.0f, -2400, 2400, 2, 0, 0);
  semis.SetParamClamped(1200);
  EXPECT_FLOAT_EQ(semis.GetScaledValue(), 12.0f);
  EXPECT_NEAR(semis.GetPitchRatio(), 2.0f, 1e-5);
  semis.SetParamClamped(-1200);
  EXPECT_NEAR(semis.GetPitchRatio(), 0.5f, 1e-6);
  // A negative value counts as on, because the test is for non-zero and not for positive.
  EXPECT_TRUE(semis.IsOn());
  semis.SetParamClamped(0);
  EXPECT_FALSE(semis.IsOn());

  Parameter big;
  big.DefineNumberParam("B", nullptr, 0.0f, 0, 5000, 0, 2000, 0);
  EXPECT_EQ(big.GetPitchRatio(), 0.0f);  // 1024 semitones and above give no ratio
  EXPECT_EQ(big.Scale(), 1);

  Parameter fresh;
  // A record that was never defined still has a scale of 1, so dividing by the scale works before
  // any definition.
  EXPECT_EQ(fresh.Scale(), 1);
  EXPECT_EQ(fresh.GetNormalizedValue(), 0.0f);
}

TEST(Parameter, RangeChanges) {
  Parameter p;
  p.DefineNumberParam("N", nullptr, 0.0f, 0, 100, 0, 80, 0);
  p.SetParamClamped(90);
  p.SetMaximum(50);  // lowers current and default
  EXPECT_EQ(p.Maximum(), 50);
  EXPECT_EQ(p.GetValue(), 50);
  EXPECT_EQ(p.DefaultValue(), 50);
  p.SetMaximum(-1);  // below the minimum: ignored
  EXPECT_EQ(p.Maximum(), 50);
  // This raise is accepted, since 20 is below the maximum. Value and default, both 50, already lie
  // inside the new range.
  p.SetMinimum(20);
  p.SetMinimum(60);  // above the maximum: ignored
  EXPECT_EQ(p.Minimum(), 20);
  p.SetDefault(10);  // outside: ignored
  EXPECT_EQ(p.DefaultValue(), 50);
  p.SetDefault(30);
  EXPECT_EQ(p.DefaultValue(), 30);
  // The value is already 50, the lowered maximum, so it stays there instead of going to 150.
  p.Increment(100);
  EXPECT_EQ(p.GetValue(), 50);
  p.Decrement(INT32_MAX);
  EXPECT_EQ(p.GetValue(), 20);
  // The copied description must show the range as the calls above left it, not as it was first
  // defined.
  const ParamInfo info = p.GetInfo();
  EXPECT_EQ(info.kind, kParamNumber);
  EXPECT_EQ(info.minimum, 20);
  EXPECT_EQ(info.maximum, 50);
  EXPECT_EQ(info.defaultValue, 30);

  Parameter n;
  n.DefineNumberParam("N", nullptr, 0.0f, 0, 10, 0, 99, 0);  // number defaults are clamped
  EXPECT_EQ(n.GetValue(), 10);
}

TEST(Parameter, ListSelectionByText) {
  // The alias is passed as the address of a string pointer, hence a named pointer object here
  // instead of a bare literal. This text is a single cell that contains neither search text.
  static const char* const kAliasWithout = "Bell    ";
  // Same cell width as the list: eight filler characters stand for entry 0, and the text that
  // follows belongs to entry 1.
  static const char* const kAliasWith = "XXXXXXXXTri     ";
  struct Case {
    const char* const* alias;
    const char* text;
    int32_t expected;
  };
  const std::vector<Case> cases = {
      {nullptr, "Triangle", 1},
      {nullptr, "Sine    ", 0},    // a stored cell with its padding matches its own cell
      {nullptr, "angle", 1},        // matched by substring
      {nullptr, "Pulse", 0},        // not found, no alias: the default
      {&kAliasWithout, "Pulse", 1}, // not found in the alias either: unchanged
      {&kAliasWith, "Tri ", 1},     // found in the alias: that entry
  };
  for (const Case& c : cases) {
    Parameter p;
    p.DefineListParam("W", nullptr, 0, 1, 8, 0, kWaveCells, c.alias);
    // Starting at 1, away from the default 0, tells "reset to the default" apart from "left
    // unchanged".
    p.SetParamClamped(1);
    p.SetParamTextValue(c.text);
    EXPECT_EQ(p.GetValue(), c.expected) << c.text;
  }
  Parameter r;
  r.DefineListParam("R", nullptr, -2, 2, 3, 0, kFootageCells, nullptr);
  r.SetParamTextValue("16\"");
  // The text is cell 1, and the minimum is added back: -2 + 1 = -1.
  EXPECT_EQ(r.GetValue(), -1);
  char cell[8];
  EXPECT_EQ(r.GetListText(cell, sizeof cell), 3);
  EXPECT_STREQ(cell, "16\"");
}

TEST(Parameter, NamesUnitsAndFlags) {
  Parameter p;
  p.DefineSwitchParam("Chorus On", 1);
  char buffer[6] = "xxxxx";
  p.CopyName(buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "Choru");
  p.CopyUnit(buffer, sizeof buffer);
  // The switch's texts are kept as its unit. Six bytes hold five characters and the terminator, so
  // the rest is cut.
  EXPECT_STREQ(buffer, "On Of");
  Parameter t;
  t.DefineTextParam("T", true);
  std::strcpy(buffer, "keep");
  t.CopyUnit(buffer, sizeof buffer);  // no unit: untouched
  EXPECT_STREQ(buffer, "keep");
  Parameter unnamed;
  unnamed.CopyName(buffer, sizeof buffer);
  // Unlike a missing unit, a missing name does write: it empties the buffer.
  EXPECT_STREQ(buffer, "");

  ParamFlags f;
  f.InitFlags();
  // The last operand sets two bits above the low 16, which the final comparison looks for.
  f.SetFlags(MaxIsOff | ShowNoteName | 0x30000u);
  EXPECT_TRUE(f.TestFlags(MaxIsOff));
  f.ClearFlags(MaxIsOff);
  EXPECT_FALSE(f.TestFlags(MaxIsOff));
  EXPECT_EQ(f.Bits(), static_cast<uint32_t>(ShowNoteName));  // clearing drops the high bits
}

// One thread replaces the text while the other formats it. The reader must see one whole name or
// the other, never a mixture, or an empty text if it reads before the first write.
TEST(Parameter, TextIsNeverFreedWhileAnotherThreadReadsIt) {
  Parameter p;
  p.DefineTextParam("T", true);
  std::atomic<bool> stop{false};
  std::atomic<bool> reading{false};
  std::thread writer([&] {
    // Start writing only once the reader runs, so the two really overlap however they are scheduled.
    while (!reading) std::this_thread::yield();
    for (int i = 0; i < 20000; ++i) p.SetParamTextValue(i % 2 ? "C:\\a\\first.fxp" : "/b/second.fxp");
    stop = true;
  });
  int seen = 0;
  // The body has to run first, because setting reading is what releases the writer.
  do {
    reading = true;
    char shown[32];
    p.FormatParamValue(shown, sizeof shown);
    const std::string s = shown;
    // A non-fatal check on purpose: returning from here would destroy a joinable thread, which
    // terminates the program.
    EXPECT_TRUE(s == "first.fxp" || s == "second.fxp" || s == "") << s;
    ++seen;
  } while (!stop);
  writer.join();
  EXPECT_GT(seen, 0);
}

// ParamSet

namespace {

// The order is also the order in which the values follow one another in a block, so the byte
// offsets in the tests below depend on it.
enum { kVersion, kWave, kText, kLevel, kOn, kCount };

std::unique_ptr<ParamSet> MakeSet(int32_t instances = 1) {
  auto set = std::make_unique<ParamSet>(0x4D543031u, instances, kCount);  // "MT01"
  Parameter* p = set->GetInstanceRecords(0);
  p[kVersion].DefineNumberParam("Version", nullptr, 0.0f, 200, 9900, 2, 200, 0);
  p[kWave].DefineListParam("Wave", nullptr, 0, 1, 8, 0, kWaveCells, nullptr);
  p[kText].DefineTextParam("Path", true);
  p[kLevel].DefineLevelParam("Level", -18, 9, 0);
  p[kOn].DefineSwitchParam("On", 1);
  // Has to follow the definitions, since it copies them as they stand. A parameter defined later
  // would exist in the first instance alone.
  set->ReplicateFirstInstance();
  return set;
}

// Reads a little-endian word whatever the byte order of the machine. The top byte is widened to
// unsigned first, as shifting it as an int could run into the sign bit. The caller ensures that
// four bytes exist at the position.
uint32_t Word(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

}  // namespace

TEST(ParamSet, ChunkBlockLayout) {
  auto set = MakeSet();
  Parameter* p = set->GetInstanceRecords(0);
  p[kVersion].SetParamClamped(300);
  p[kWave].SetParamClamped(1);
  // With its terminator the text takes 11 bytes, rounded up to a multiple of 4.
  p[kText].SetParamTextValue("C:\\x\\y.fxp");  // 10 characters: L = 12
  p[kLevel].SetParamClamped(-91);
  p[kOn].SetParamClamped(0);
  const int32_t size = set->GetParamSetChunkSize(0);
  // A 12-byte header, then one word for a number, level or switch. List and text parameters store
  // a length word and the padded characters: "Triangle" needs 9 bytes and is padded to 12. The
  // total is 56.
  EXPECT_EQ(size, 12 + 4 + (4 + 12) + (4 + 12) + 4 + 4);
  std::vector<uint8_t> block(size);
  ASSERT_EQ(set->WriteParamSetChunk(block.data(), size, 0), size);
  EXPECT_EQ(std::string(block.begin(), block.begin() + 4), "10TM");  // the code, little-endian
  EXPECT_EQ(Word(block, 4), static_cast<uint32_t>(size));
  EXPECT_EQ(Word(block, 8), 0u);
  EXPECT_EQ(Word(block, 12), 300u);
  EXPECT_EQ(Word(block, 16), 12u);
  // The list entry is stored by its text, not its index. Building the string from a bare pointer
  // relies on the stored terminator.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[20])), "Triangle");
  EXPECT_EQ(Word(block, 32), 12u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&block[36])), "C:\\x\\y.fxp");
  EXPECT_EQ(static_cast<int32_t>(Word(block, 48)), -91);
  EXPECT_EQ(Word(block, 52), 0u);

  // One byte short is refused outright with 0, so a caller never takes a partial block for a
  // complete one.
  EXPECT_EQ(set->WriteParamSetChunk(block.data(), size - 1, 0), 0);  // too small
  EXPECT_EQ(set->WriteParamSetChunk(nullptr, size, 0), 0);
}

TEST(ParamSet, ChunkBlockRoundTrip) {
  auto source = MakeSet();
  Parameter* p = source->GetInstanceRecords(0);
  p[kVersion].SetParamClamped(9900);
  p[kWave].SetParamClamped(1);
  p[kText].SetParamTextValue("/presets/bright lead.fxp");
  p[kLevel].SetParamClamped(30);
  p[kOn].SetParamClamped(0);
  std::vector<uint8_t> block(source->GetParamSetChunkSize(0));
  source->WriteParamSetChunk(block.data(), static_cast<int32_t>(block.size()), 0);

  auto target = MakeSet();
  // An earlier text in the target shows that reading replaces it.
  target->GetInstanceRecords(0)[kText].SetParamTextValue("old");
  EXPECT_EQ(target->ReadParamSetChunk(block.data(), static_cast<int32_t>(block.size()), 0),
            static_cast<int32_t>(block.size()));
  const Parameter* q = target->GetInstanceRecords(0);
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(q[i].GetValue(), p[i].GetValue()) << i;
  char text[kParamTextMax + 1];
  q[kText].GetTextValue(text, sizeof text);
  EXPECT_STREQ(text, "/presets/bright lead.fxp");
  std::vector<uint8_t> again(block.size());
  target->WriteParamSetChunk(again.data(), static_cast<int32_t>(again.size()), 0);
  // Writing the restored set again must give the same bytes, which also covers the header and the
  // length words.
  EXPECT_EQ(again, block);
}

TEST(ParamSet, ShortAndDamagedBlocks) {
  auto set = MakeSet();
  Parameter* p = set->GetInstanceRecords(0);
  // A block that reaches only Version and Wave: the others keep their values.
  std::vector<uint8_t> shortBlock = {'1', '0', 'T', 'M', 28, 0, 0, 0, 0, 0, 0, 0,
                                     0x2C, 0x01, 0, 0, 8, 0, 0, 0, 'T', 'r', 'i', 'a', 'n', 'g', 'l', 'e'};
  // A value other than the default, so that a reset of unreached parameters would show. The block
  // is 12 + 4 + 4 + 8 = 28 bytes, and its name ends with the data, without a terminator, so the
  // length alone bounds it.
  p[kLevel].SetParamClamped(10);
  set->ReadParamSetChunk(shortBlock.data(), static_cast<int32_t>(shortBlock.size()), 0);
  EXPECT_EQ(p[kVersion].GetValue(), 300);
  EXPECT_EQ(p[kWave].GetValue(), 1);
  EXPECT_EQ(p[kLevel].GetValue(), 10);

  // A text length of 0 leaves the text at its default (empty); values are clamped.
  std::vector<uint8_t> zeroLength = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0};
  p[kText].SetParamTextValue("keep?");
  set->ReadParamSetChunk(zeroLength.data(), static_cast<int32_t>(zeroLength.size()), 0);
  // The stored 0xFFFF is 65535 and is clamped to the maximum.
  EXPECT_EQ(p[kVersion].GetValue(), 9900);
  EXPECT_EQ(p[kWave].GetValue(), 0);  // L = 0: reset to its default
  char text[16];
  EXPECT_EQ(p[kText].GetTextValue(text, sizeof text), 0);

  // A hostile length past the end of the data reads only what is there.
  std::vector<uint8_t> hostile = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x2C, 0x01, 0, 0,
                                  0xFF, 0xFF, 0xFF, 0x7F, 'S', 'i', 'n', 'e'};
  set->ReadParamSetChunk(hostile.data(), static_cast<int32_t>(hostile.size()), 0);
  // The length claims 0x7FFFFFFF bytes while four remain, and those four still select "Sine".
  EXPECT_EQ(p[kWave].GetValue(), 0);
  std::vector<uint8_t> negative = hostile;
  negative[16] = 0xF0;
  // Together with the bytes between them this makes 0xFFFFFFF0, which is -16 as a signed length.
  negative[19] = 0xFF;  // L < 0: no text
  set->ReadParamSetChunk(negative.data(), static_cast<int32_t>(negative.size()), 0);
  EXPECT_EQ(p[kWave].GetValue(), 0);

  // With no data the given size comes back as if it had been consumed.
  EXPECT_EQ(set->ReadParamSetChunk(nullptr, 40, 0), 40);
}

TEST(ParamSet, InstancesAndIndices) {
  auto set = MakeSet(3);
  EXPECT_TRUE(set->IsValid());
  EXPECT_TRUE(set->IsParamSetDefined());
  EXPECT_EQ(set->GetInstanceRecords(-1), set->GetInstanceRecords(0));
  EXPECT_EQ(set->GetInstanceRecords(3), set->GetInstanceRecords(2));
  EXPECT_EQ(set->GetInstanceRecords(99), set->GetInstanceRecords(2));
  // The definitions were replicated into every instance.
  EXPECT_EQ(set->GetInstanceRecords(2)[kLevel].Minimum(), -91);
  EXPECT_STREQ(set->GetInstanceRecords(1)[kWave].Name(), "Wave");
  // Negative parameter indices are rejected, indices beyond the last are clamped.
  EXPECT_EQ(set->GetParam(0, -1), nullptr);
  // Index 10 ends up at 4, the last parameter.
  EXPECT_EQ(set->GetParam(0, kCount + 5), &set->GetInstanceRecords(0)[kCount - 1]);
  EXPECT_EQ(set->GetParam(1, kWave), &set->GetInstanceRecords(1)[kWave]);

  set->GetInstanceRecords(1)[kVersion].SetParamClamped(500);
  set->ResetInstanceParams(1);
  EXPECT_EQ(set->GetInstanceRecords(1)[kVersion].GetValue(), 200);

  // A set without parameters is invalid, and its accessors answer null or 0 instead of pointing at
  // records that do not exist.
  ParamSet empty(1, 1, 0);
  EXPECT_FALSE(empty.IsValid());
  EXPECT_EQ(empty.GetInstanceRecords(0), nullptr);
  EXPECT_EQ(empty.GetParamSetChunkSize(0), 0);
  EXPECT_EQ(empty.GetParam(0, 0), nullptr);
}
