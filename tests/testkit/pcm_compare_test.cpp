/*
 * Checks the PCM comparison, the raw PCM file functions and the command-line tool on signals
 * computed in memory. Small helpers build a clean reference and a recording altered in a known
 * way: delayed, scaled, under noise, with gaps or with a silent channel. One table compares such
 * pairs directly and looks at verdict, offset and complaint. The other saves them to a temporary
 * folder and runs the tool on them within this process, looking at its status and output.
 */
#include "testkit/pcmcompare/pcm_compare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace corvina_testkit {
namespace {

constexpr int kRate = 44100;

// The signal placed after `delay` frames of silence, with `after` seconds of silence behind it.
PcmSignal Place(const PcmSignal& s, int64_t delay, double after = 0.5) {
  // The result keeps the format MakeSilence gives it and takes only samples from the argument, so
  // the signal must already be in that format.
  PcmSignal out = MakeSilence(0.0);
  out.samples.assign(static_cast<size_t>(delay * s.channels), 0.0f);
  out.samples.insert(out.samples.end(), s.samples.begin(), s.samples.end());
  const PcmSignal tail = MakeSilence(after);
  out.samples.insert(out.samples.end(), tail.samples.begin(), tail.samples.end());
  return out;
}

PcmSignal Scaled(PcmSignal s, double db) {
  // Decibels of amplitude, hence the 20: -3 dB gives a factor of about 0.708, +2 dB about 1.259.
  const float g = static_cast<float>(std::pow(10.0, db / 20.0));
  for (float& v : s.samples) v *= g;
  return s;
}

// -6.0206 dB is a peak of half full scale, which leaves room for the +2 dB case without clipping.
PcmSignal Tone() { return MakeSine(440.0, 1.0, -6.0206); }

// A broadband, non-periodic signal: a rising chirp under deterministic noise.
PcmSignal Chirp() {
  PcmSignal s = MakeSilence(0.8);
  // The fixed seed gives the same noise on each call. The broadband case builds recording and
  // reference by separate calls, which would otherwise differ.
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
  for (int64_t n = 0; n < s.frames(); ++n) {
    const double t = static_cast<double>(n) / kRate;
    // The phase grows with 200t + 1500t², so the pitch at time t is 200 + 3000t: from 200 Hz up to
    // 2600 Hz at 0.8 s.
    const float v = static_cast<float>(0.3 * std::sin(2.0 * 3.14159265358979 * (200.0 + 1500.0 * t) * t));
    s.samples[static_cast<size_t>(2 * n)] = v + noise(rng);
    s.samples[static_cast<size_t>(2 * n + 1)] = -v + noise(rng);
  }
  return s;
}

// One row of the comparison table. The signals are held as functions, so they are made when the
// case runs and not when the table is set up.
struct CompareCase {
  const char* name;
  std::function<PcmSignal()> recording;
  std::function<PcmSignal()> expected;
  bool match;
  int64_t offset;         // checked when >= 0
  const char* complaint;  // a failure line must contain this when not matching
  // Passed on as the tolerance: how much inserted silence may be closed up before comparing.
  double dropout_seconds = 0.0;
};

class CompareTable : public testing::TestWithParam<CompareCase> {};

TEST_P(CompareTable, VerdictOffsetAndFigures) {
  const CompareCase& c = GetParam();
  PcmTolerance tol;
  tol.dropout_seconds = c.dropout_seconds;
  const PcmComparison r = ComparePcm(c.recording(), c.expected(), tol);
  EXPECT_EQ(r.matched, c.match) << r.report;
  // Rows give -1 where the altered signal has no single offset worth pinning down.
  if (c.offset >= 0) {
    EXPECT_EQ(r.offset_frames, c.offset) << r.report;
  }
  if (!c.match) {
    bool found = false;
    for (const std::string& f : r.failures) found = found || f.find(c.complaint) != std::string::npos;
    EXPECT_TRUE(found) << "no failure mentions '" << c.complaint << "':\n" << r.report;
    EXPECT_NE(r.report.find("MISMATCH: "), std::string::npos);
  } else {
    EXPECT_NE(r.report.find("MATCH"), std::string::npos);
    EXPECT_TRUE(r.failures.empty()) << r.report;
  }
}

// Applied after Place, so the silence around the tone holds noise as well and is not exactly zero.
PcmSignal WithNoiseFloor(PcmSignal s) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> noise(-3e-4f, 3e-4f);  // about -70 dBFS
  for (float& v : s.samples) v += noise(rng);
  return s;
}

// The signal with 10 ms of silence inserted at each of the given fractions of its length, as
// playback underruns leave it.
PcmSignal WithDropouts(PcmSignal t, std::vector<double> where) {
  // Works from the back, so an insertion does not move the places still to come; the fractions
  // must be in rising order. Each is taken of the length grown so far: for one second, 0.9 falls
  // at frame 39690 of 44100, 0.5 at 22270 of 44541 and 0.1 at 4498 of 44982.
  for (auto it = where.rbegin(); it != where.rend(); ++it) {
    const int64_t frame = static_cast<int64_t>(*it * static_cast<double>(t.frames()));
    // 441 frames are 10 ms at 44100 Hz; multiplying by the channels keeps left and right in step.
    t.samples.insert(t.samples.begin() + static_cast<long>(frame * t.channels), 441 * t.channels, 0.0f);
  }
  return Place(t, 2000);
}

// The gap makes the second half 10 ms late, which is 4.4 periods of 440 Hz, so it no longer lines
// up with the reference.
PcmSignal ToneWithDropout() { return WithDropouts(Tone(), {0.5}); }

// A tone with a rest of its own in the middle: its silence is no dropout.
PcmSignal ToneWithRest() {
  PcmSignal t = Tone();
  // Positions count interleaved samples: 2000 of them are 1000 stereo frames, about 23 ms. Both
  // ends are even, so whole frames are cleared.
  std::fill(t.samples.begin() + 40000, t.samples.begin() + 42000, 0.0f);
  return t;
}

PcmSignal ToneLeftOnly() {
  PcmSignal t = Tone();
  // Odd positions are the right channel, which the report calls channel 2.
  for (size_t i = 1; i < t.samples.size(); i += 2) t.samples[i] = 0.0f;
  return Place(t, 500);
}

// The three gaps add up to 0.030 s: within an allowance of 0.05 the row matches at offset 2000,
// beyond one of 0.02 it fails. With a rest in the reference itself, a gap is expected to fail even
// under 0.05.
INSTANTIATE_TEST_SUITE_P(
    Synthetic, CompareTable,
    testing::Values(
        CompareCase{"Exact", [] { return Tone(); }, Tone, true, 0, ""},
        CompareCase{"Delayed", [] { return Place(Tone(), 13790); }, Tone, true, 13790, ""},
        CompareCase{"DelayedUnderNoise", [] { return WithNoiseFloor(Place(Tone(), 4321)); }, Tone, true, 4321, ""},
        CompareCase{"SlightlyQuieter", [] { return Place(Scaled(Tone(), -0.5), 999); }, Tone, true, 999, ""},
        CompareCase{"TooQuiet", [] { return Place(Scaled(Tone(), -3.0), 999); }, Tone, false, 999, "level -3.00 dB"},
        CompareCase{"TooLoud", [] { return Place(Scaled(Tone(), 2.0), 10); }, Tone, false, 10, "level +2.00 dB"},
        CompareCase{"WrongFrequency", [] { return Place(MakeSine(466.0, 1.0, -6.0206), 3000); }, Tone, false, -1,
                    "dominant frequency 466.0"},
        CompareCase{"Silence", [] { return MakeSilence(2.0); }, Tone, false, -1, "silent"},
        CompareCase{"TooLong", [] { return Place(MakeSine(440.0, 1.5, -6.0206), 700); }, Tone, false, -1,
                    "sounding length 1.50"},
        CompareCase{"Truncated", [] { return MakeSine(440.0, 0.6, -6.0206); }, Tone, false, -1, "shorter"},
        CompareCase{"RightChannelMissing", ToneLeftOnly, Tone, false, 500, "channel 2 level"},
        CompareCase{"Dropout", ToneWithDropout, Tone, false, -1, "correlation"},
        CompareCase{"DropoutsClosedUp", [] { return WithDropouts(Tone(), {0.1, 0.5, 0.9}); }, Tone, true, 2000, "",
                    0.05},
        CompareCase{"DropoutsBeyondAllowance", [] { return WithDropouts(Tone(), {0.1, 0.5, 0.9}); }, Tone, false,
                    -1, "0.030 s of dropouts is more than the 0.020 s allowed", 0.02},
        CompareCase{"ExpectedRestIsNoDropout", [] { return Place(WithDropouts(ToneWithRest(), {0.3}), 0); },
                    ToneWithRest, false, -1, "correlation", 0.05},
        CompareCase{"BroadbandDelayed", [] { return Place(Chirp(), 7777); }, Chirp, true, 7777, ""},
        CompareCase{"ExpectedSilentChannelHoldsSound", [] { return Place(Tone(), 100); },
                    [] {
                      // The reverse of the missing channel: here the reference is silent on the
                      // right and the recording is not.
                      PcmSignal t = Tone();
                      for (size_t i = 1; i < t.samples.size(); i += 2) t.samples[i] = 0.0f;
                      return t;
                    },
                    false, -1, "channel 2 should be silent"}),
    [](const testing::TestParamInfo<CompareCase>& info) { return std::string(info.param.name); });

TEST(PcmCompare, FiguresOfAGoodMatch) {
  // 22050 frames are half a second; with the 1 s tone and the half second Place adds behind it,
  // the recording lasts 2.0 s.
  const PcmComparison r = ComparePcm(Place(Scaled(Tone(), -0.5), 22050), Tone());
  ASSERT_TRUE(r.matched) << r.report;
  EXPECT_NEAR(r.offset_seconds, 0.5, 1e-9);
  EXPECT_GT(r.correlation, 0.9999);
  ASSERT_EQ(r.channels.size(), 2u);
  EXPECT_NEAR(r.channels[0].level_db, -0.5, 0.01);
  // A sine peaking at 0.5 has an RMS of 0.5 / √2 = 0.354, or -9.03 dBFS. This is the reference's
  // figure, so the -0.5 dB scaling is not in it.
  EXPECT_NEAR(r.channels[1].expected_rms_dbfs, -9.03, 0.01);
  EXPECT_NEAR(r.recorded_frequency, 440.0, 0.1);
  EXPECT_NEAR(r.sounding_seconds, 1.0, 0.011);
  EXPECT_NEAR(r.recorded_seconds, 2.0, 1e-9);
}

TEST(PcmCompare, MismatchedFormatsAreReported) {
  PcmSignal mono = MakeSine(440.0, 1.0, -6.0, kRate, 1);
  const PcmComparison r = ComparePcm(mono, Tone());
  EXPECT_FALSE(r.matched);
  EXPECT_NE(r.report.find("1 channel(s); expected 44100 Hz, 2 channel(s)"), std::string::npos) << r.report;
}

TEST(PcmFile, RoundTripAndPartialFrame) {
  corvina_test::TempFolder tmp;
  const PcmSignal tone = MakeSine(1000.0, 0.01, -1.0);
  std::string error;
  ASSERT_TRUE(SaveRawPcm(tmp.File("t.pcm"), tone, &error)) << error;
  std::string bytes = corvina_test::ReadWholeFile(tmp.File("t.pcm"));
  ASSERT_EQ(bytes.size(), tone.samples.size() * 2);
  // A recorder stopped mid-write leaves part of a frame behind: it is dropped.
  bytes += "\x01\x02\x03";
  ASSERT_TRUE(corvina_test::WriteWholeFile(tmp.File("t.pcm"), bytes));
  PcmSignal back;
  ASSERT_TRUE(LoadRawPcm(tmp.File("t.pcm"), kRate, 2, &back, &error)) << error;
  // A stereo frame takes 4 bytes. The 3 extra bytes hold one whole sample and half of another, so
  // dropping just the odd byte would not be enough.
  ASSERT_EQ(back.frames(), tone.frames());
  // Allows one 16-bit step, since saving rounds the floating-point samples.
  for (size_t i = 0; i < tone.samples.size(); ++i) ASSERT_NEAR(back.samples[i], tone.samples[i], 1.0 / 32768);

  // Little-endian signed 16-bit: 0x8000 is full scale negative, 0x7fff just below full positive.
  ASSERT_TRUE(corvina_test::WriteWholeFile(tmp.File("e.pcm"), std::string("\x00\x80\xff\x7f", 4)));
  ASSERT_TRUE(LoadRawPcm(tmp.File("e.pcm"), kRate, 2, &back, &error)) << error;
  ASSERT_EQ(back.samples.size(), 2u);
  // Both values are exact in a float, so they are compared without a tolerance.
  EXPECT_EQ(back.samples[0], -1.0f);
  EXPECT_EQ(back.samples[1], 32767.0f / 32768.0f);

  EXPECT_FALSE(LoadRawPcm(tmp.File("missing.pcm"), kRate, 2, &back, &error));
  EXPECT_NE(error.find("missing.pcm"), std::string::npos) << error;
}

struct ToolCase {
  const char* name;
  std::vector<std::string> args;  // "REC" and "REF" stand for the fixture files
  // 0 for a match, 1 for a mismatch, 2 for arguments or files the tool cannot use.
  int status;
  const char* output;
};

class ToolTable : public testing::TestWithParam<ToolCase> {};

TEST_P(ToolTable, ExitStatusAndOutput) {
  corvina_test::TempFolder tmp;
  std::string error;
  ASSERT_TRUE(SaveRawPcm(tmp.File("rec.pcm"), Place(Tone(), 3333), &error)) << error;
  ASSERT_TRUE(SaveRawPcm(tmp.File("ref.pcm"), Tone(), &error)) << error;
  ASSERT_TRUE(SaveRawPcm(tmp.File("dropout.pcm"), ToneWithDropout(), &error)) << error;
  // Takes the place of the program name, as in the argv of main.
  std::vector<std::string> args = {"pcmcompare"};
  for (const std::string& a : GetParam().args) {
    // MISSING becomes a path in the folder that no step here writes; words not listed pass through
    // unchanged.
    const char* file = a == "REC" ? "rec.pcm" : a == "REF" ? "ref.pcm" : a == "DROPOUT" ? "dropout.pcm" : a == "MISSING" ? "none.pcm" : nullptr;
    args.push_back(file ? tmp.File(file) : a);
  }
  std::vector<const char*> argv;
  // The pointers lead into the strings of args, so args must be complete by now and outlive the
  // call.
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::string out;
  EXPECT_EQ(RunPcmCompareTool(static_cast<int>(argv.size()), argv.data(), &out), GetParam().status) << out;
  EXPECT_NE(out.find(GetParam().output), std::string::npos) << out;
}

// The recording peaks near -6.02 dBFS, so against -12 it is about 5.98 dB too loud: a mismatch by
// default, a match once 7 dB are allowed. The dropout file has a single 0.010 s gap, inside its
// 0.02 s allowance. A duration tolerance of -1 lets the 1 s tone match a 0.5 s reference.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ToolTable,
    testing::Values(ToolCase{"SineMatches", {"REC", "--sine", "440"}, 0, "aligned at frame 3333"},
                    ToolCase{"ReferenceMatches", {"REC", "--reference", "REF"}, 0, "MATCH"},
                    ToolCase{"LevelMismatch", {"REC", "--sine", "440", "--peak-dbfs", "-12"}, 1, "level +5.9"},
                    ToolCase{"LooserTolerance", {"REC", "--sine", "440", "--peak-dbfs", "-12", "--level-tolerance", "7"}, 0, "MATCH"},
                    ToolCase{"DropoutTolerance", {"DROPOUT", "--sine", "440", "--dropout-tolerance", "0.02"}, 0, "dropouts: 1 run(s)"},
                    ToolCase{"DurationCheckOff", {"REC", "--sine", "440", "--seconds", "0.5", "--duration-tolerance", "-1"}, 0, "MATCH"},
                    ToolCase{"NoArguments", {}, 2, "usage"},
                    ToolCase{"BothReferences", {"REC", "--sine", "440", "--reference", "REF"}, 2, "usage"},
                    ToolCase{"NotANumber", {"REC", "--sine", "abc"}, 2, "needs a number"},
                    ToolCase{"MissingValue", {"REC", "--sine"}, 2, "needs a value"},
                    ToolCase{"UnknownOption", {"REC", "--sine", "440", "--bogus", "1"}, 2, "unknown option --bogus"},
                    ToolCase{"MissingFile", {"MISSING", "--sine", "440"}, 2, "cannot open"}),
    [](const testing::TestParamInfo<ToolCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvina_testkit
