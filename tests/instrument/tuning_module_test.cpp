/*
 * Renders notes through a tuning module that drives an oscillator module, and checks the result by
 * measured frequency, oscillator phase and selected band table. Rig wires the two modules together
 * and owns the control buffers that the tuning module reads while rendering. A test sets
 * parameters or fills those buffers, calls Start, then renders in blocks of chosen sizes. Phase
 * carries over from block to block and from one Render to the next until a Start that is not a
 * steal resets it. Rendering adds to the output, so buffers begin at zero unless the addition
 * itself is being tested.
 */
#include "instrument/tuning_module.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/instrument/module_fixture.h"
#include "tests/instrument/spectrum_fixture.h"

using oriel_test::FakeOwner;

namespace {

// One control value serves 8 output samples: 131072 / 16384 = 8.
const int kControlValues = 1 << 14;  // enough for 131072 samples a block

// One voice's first oscillator: a tuning module over an oscillator module, with constant
// control inputs (amplitude 1, no bend, symmetry 1).
struct Rig {
  explicit Rig(float rate = 44100.0f)
      : amplitude(kControlValues, 1.0f), pitch(kControlValues, 0.0f), symmetry(kControlValues, 1.0f) {
    oscillator.DefineParameters(&oscillatorSlot);
    oscillator.SetModuleSampleRate(rate);
    oscillator.SetParamValue(0, OscillatorModule::kBalance, 0);  // Wave 1 (Sine) alone
    tuning.DefineParameters(&tuningSlot);
    tuning.SetOwner(&owner);
    tuning.SetModuleSampleRate(rate);
    // The module keeps these raw pointers and reads through them at render time. Tests may
    // therefore change the values in place after construction, but must not resize the vectors.
    tuning.AttachOscillator(&oscillator, amplitude.data(), pitch.data(), symmetry.data());
  }

  // The default stolen = 0 starts the note from phase 0; a nonzero value keeps the phases the
  // voice already had.
  void Start(int32_t note, int32_t stolen = 0) { tuning.StartModuleNote(0, note, 100, stolen, 0); }

  // Renders total samples in blocks whose sizes cycle through `blocks`, adding into out.
  void Render(std::vector<float>& out, const std::vector<int>& blocks, bool spread = false,
              float spreadAmount = 0.0f) {
    // The last block is cut to what is left: 100 samples with blocks of 64 render as 64 and 36.
    // The list of blocks must not be empty, and its sizes must be positive for the loop to
    // advance.
    size_t at = 0;
    for (size_t b = 0; at < out.size(); ++b) {
      const int n = static_cast<int>(std::min<size_t>(blocks[b % blocks.size()], out.size() - at));
      // The output pointer has to be set again for each block, since the module is given the
      // block's start and not the whole buffer.
      tuning.SetModuleOutput(0, 0, out.data() + at);
      if (spread)
        tuning.RenderSpread(n, spreadAmount);
      else
        tuning.RenderSingle(n);
      at += n;
    }
  }

  std::vector<float> Render(int total, const std::vector<int>& blocks = {64}) {
    std::vector<float> out(total, 0.0f);
    Render(out, blocks);
    return out;
  }

  FakeOwner owner;
  ParamSetSlot oscillatorSlot;
  ParamSetSlot tuningSlot;
  OscillatorModule oscillator;
  TuningModule tuning;
  std::vector<float> amplitude, pitch, symmetry;
};

// Frequency from the rising zero crossings, each placed between its two samples.
double ZeroCrossingHz(const std::vector<float>& x, double rate) {
  // -1 means that no crossing has been seen yet; a real crossing time is not negative.
  double first = -1.0, last = -1.0;
  int count = 0;
  for (size_t i = 1; i < x.size(); ++i) {
    if (x[i - 1] < 0.0f && x[i] >= 0.0f) {
      // Linear interpolation between the two samples: -0.25 followed by 0.75 crosses at -0.25 /
      // -1.0 = 0.25 of the way. The divisor cannot be zero, because the first sample is below zero
      // and the second is not.
      const double t = (i - 1) + x[i - 1] / (x[i - 1] - x[i]);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  // A number of crossings encloses one cycle fewer, so 441 crossings span 440 cycles. With fewer
  // than two the result is 0, which Cents turns into minus infinity, and the one-cent checks then
  // fail as they should.
  return count > 1 ? (count - 1) * rate / (last - first) : 0.0;
}

// The result is positive when the measured tone is sharp. At 440 Hz one cent is about 0.25 Hz.
double Cents(double measured, double expected) { return 1200.0 * std::log2(measured / expected); }

}  // namespace

TEST(TuningModule, Parameters) {
  Rig rig;
  EXPECT_EQ(rig.tuning.GetTypeCode(), FourCharCode("GOD2"));
  ASSERT_EQ(rig.tuningSlot->ParamsPerInstance(), 6);
  struct Case {
    int index;
    const char* name;
    const char* shown;
  };
  const std::vector<Case> cases = {{TuningModule::kVersion, "Version", "2.00"},
                                   {TuningModule::kOnOff, "S0 On/Off", "On "},
                                   {TuningModule::kCent, "Cent", "0"},
                                   {TuningModule::kOctave, "Octave", "0"},
                                   {TuningModule::kSemitone, "Semitone", "0"},
                                   {TuningModule::kTrack, "Track", "On "}};
  for (const Case& c : cases) {
    char text[kParamDisplaySize];
    rig.tuning.GetParamName(0, c.index, text);
    EXPECT_STREQ(text, c.name);
    rig.tuning.GetParamDisplay(0, c.index, text);
    EXPECT_STREQ(text, c.shown);
  }
  // An octave beyond the range is held at the limit of 7, not refused.
  rig.tuning.SetParamValue(0, TuningModule::kOctave, 9);
  EXPECT_EQ(rig.tuning.GetParamValue(0, TuningModule::kOctave), 7);
}

// Octave, semitone and range add to the played note: 81 - 12 - 5 = 64, which is 329.63 Hz. With
// tracking off the key is ignored and note 24 takes its place, yet the offsets still apply: 24 +
// 24 + 9 = 57, which is 220 Hz.
TEST(TuningModule, RendersTheTunedFrequency) {
  struct Case {
    const char* what;
    int32_t note;
    int32_t octave, semitone, cent, track, range1;
    float rate;
    double expectedHz;
  };
  const TuningTable tuning;
  const std::vector<Case> cases = {
      {"A4", 69, 0, 0, 0, 1, 0, 44100.0f, 440.0},
      {"A4 at 48 kHz", 69, 0, 0, 0, 1, 0, 48000.0f, 440.0},
      {"middle C", 60, 0, 0, 0, 1, 0, 44100.0f, 261.6256},
      {"octave up", 69, 1, 0, 0, 1, 0, 44100.0f, 880.0},
      {"octave and semitones down", 81, -1, -5, 0, 1, 0, 44100.0f, 329.6276},
      {"cents through the table", 69, 0, 0, 50, 1, 0, 44100.0f, tuning.TuningLookup(69.5f)},
      {"16 foot", 69, 0, 0, 0, 1, -1, 44100.0f, 220.0},
      {"2 foot", 57, 0, 0, 0, 1, 2, 44100.0f, 880.0},
      {"track off plays note 24", 100, 0, 0, 0, 0, 0, 44100.0f, 32.7032},
      {"track off with offsets", 40, 2, 9, 0, 0, 0, 44100.0f, 220.0},
  };
  for (const Case& c : cases) {
    Rig rig(c.rate);
    rig.tuning.SetParamValue(0, TuningModule::kOctave, c.octave);
    rig.tuning.SetParamValue(0, TuningModule::kSemitone, c.semitone);
    rig.tuning.SetParamValue(0, TuningModule::kCent, c.cent);
    rig.tuning.SetParamValue(0, TuningModule::kTrack, c.track);
    rig.oscillator.SetParamValue(0, OscillatorModule::kRange1, c.range1);
    // Range2 differs from Range1 in nearly all cases. Reading it by mistake would move the plain
    // A4 two octaves up to 1760 Hz.
    rig.oscillator.SetParamValue(0, OscillatorModule::kRange2, 2);
    rig.Start(c.note);
    // One second of sound gives even the lowest tone, 32.7 Hz, some 32 cycles to average over.
    const auto out = rig.Render(static_cast<int>(c.rate));
    EXPECT_LT(std::fabs(Cents(ZeroCrossingHz(out, c.rate), c.expectedHz)), 1.0) << c.what;
  }
}

TEST(TuningModule, SawtoothA4PeaksAt440) {
  Rig rig;
  rig.oscillator.SetParamValue(0, OscillatorModule::kWave1, 2);
  rig.Start(69);
  const auto out = rig.Render(44100);
  // The search range of 300 to 600 Hz leaves out the sawtooth's second harmonic at 880 Hz.
  const double peak = oriel_test::PeakFrequency(out, 44100.0, 300.0, 600.0);
  EXPECT_LT(std::fabs(Cents(peak, 440.0)), 1.0) << peak;
}

// A pitch input of 1.0 means four octaves, or 48 semitones, so 1/16 is three semitones and one
// band step. Band notes lie three apart (71, 74, 77 and so on), and the selection note goes up to
// the next one: 72 + 3 = 75 selects 77. At 16 steps the sum is 120, past the last band note, so
// 113 is used.
TEST(TuningModule, PitchInputBendsAndReselectsTheBandEveryThreeSemitones) {
  struct Case {
    float bend;
    int32_t step;
    int bandNote;  // selection note 72 (note 60 plus an octave) plus 3 x step
  };
  const std::vector<Case> cases = {
      {0.0f, 0, 74},
      {1.0f / 16, 1, 77},   // three semitones exactly: 16.01 keeps it on step 1
      {0.0624f, 0, 74},     // just below
      {-0.001f, 0, 74},     // small negative inputs truncate to 0
      {-1.0f / 16, -1, 71},
      {2.0f / 16, 2, 80},
      {1.0f, 16, 113},      // four octaves: held at the top band
  };
  for (const Case& c : cases) {
    Rig rig;
    std::fill(rig.pitch.begin(), rig.pitch.end(), c.bend);
    rig.Start(60);
    rig.Render(16);
    EXPECT_EQ(rig.tuning.BandStep(0), c.step) << c.bend;
    // This compares addresses, so it requires the very table of that band and not merely one with
    // equal contents.
    EXPECT_EQ(rig.tuning.CurrentBandTable(), rig.oscillator.ModuleBandTable(0, c.bandNote)) << c.bend;
  }
  // The bend changes the increment by PitchFactor; one semitone is 1/48.
  Rig rig;
  // 12/48 is one octave. PitchFactor is only required to be within 0.01 of 2 here, which could be
  // over 8 cents, so the measured pitch is compared with 440 times the factor itself and not with
  // 880 Hz.
  std::fill(rig.pitch.begin(), rig.pitch.end(), 12.0f / 48);
  rig.Start(69);
  const auto out = rig.Render(44100);
  EXPECT_LT(std::fabs(Cents(ZeroCrossingHz(out, 44100.0), 440.0 * TuningModule::PitchFactor(0.25f))), 1.0);
  EXPECT_NEAR(TuningModule::PitchFactor(0.25f), 2.0f, 0.01f);
  EXPECT_NEAR(TuningModule::PitchFactor(1.0f / 48), std::pow(2.0f, 1.0f / 12), 3e-4f);  // 0.3 cent
  // The factor must be exactly 1 at zero, or notes without a bend would drift out of tune.
  EXPECT_EQ(TuningModule::PitchFactor(0.0f), 1.0f);
}

TEST(TuningModule, ControlValuesAreTakenEverySixteenSamples) {
  Rig rig;
  // Control value 2 is the first of the second update (output samples 16..31).
  rig.pitch[2] = 1.0f / 16;
  rig.pitch[3] = 1.0f / 16;
  // Values 0 and 1 together cover output samples 0 to 15, so the whole first update is silent and
  // the bend at values 2 and 3 has not been reached.
  rig.amplitude[0] = rig.amplitude[1] = 0.0f;
  rig.Start(60);
  std::vector<float> out(16, 0.0f);
  rig.Render(out, {16});
  EXPECT_EQ(rig.tuning.BandStep(0), 0);
  for (float v : out) EXPECT_EQ(v, 0.0f);  // amplitude 0 for the first update
  rig.Start(60);
  std::vector<float> longer(32, 0.0f);
  rig.Render(longer, {32});
  // The second render reads the control buffers from their beginning again. Its second update
  // takes value 2, where the bend gives step 1 and the amplitude is back at 1, so sample 20
  // sounds.
  EXPECT_EQ(rig.tuning.BandStep(0), 1);
  EXPECT_NE(longer[20], 0.0f);
}

TEST(TuningModule, OddFrameCountsKeepThePhaseContinuous) {
  for (int n : {1, 3, 7, 63, 65, 2, 64}) {
    Rig rig;
    rig.Start(69);
    // The four extra samples hold 7 as a marker. Since rendering adds to its output, a write past
    // the block would change them.
    std::vector<float> out(n + 4, 7.0f);
    for (int i = 0; i < n; ++i) out[i] = 0.0f;
    rig.tuning.SetModuleOutput(0, 0, out.data());
    rig.tuning.RenderSingle(n);
    const double expected = std::fmod(n * static_cast<double>(rig.tuning.BaseIncrement()), 1024.0);
    EXPECT_NEAR(rig.tuning.Phase(0), expected, 1e-6) << n;
    for (int i = n; i < n + 4; ++i) EXPECT_EQ(out[i], 7.0f) << "wrote past the block of " << n;
  }
  // A block of one sample reads half a pair back from the start of the cycle.
  Rig one;
  one.Start(69);
  std::vector<float> single(1, 0.0f);
  one.Render(single, {1});
  const double inc = one.tuning.BaseIncrement();
  // At A4 the increment is about 10.2 table positions out of 1024, so this sample is close to
  // -0.063.
  EXPECT_NEAR(single[0], std::sin(-2 * 3.14159265358979 * inc / 1024), 2e-3);

  // Any mix of block sizes gives nearly the output of even blocks (after the first sample,
  // which even blocks average with the silence before the note).
  Rig even, odd;
  even.Start(69);
  odd.Start(69);
  const auto reference = even.Render(4410, {64});
  const auto mixed = odd.Render(4410, {1, 3, 5, 7, 2, 63, 64, 9});
  for (size_t i = 1; i < reference.size(); ++i) ASSERT_NEAR(mixed[i], reference[i], 0.01) << i;
}

TEST(TuningModule, SpreadRendersFiveDetunedCopies) {
  const std::vector<float> factors = {1.022f, 1.0112f, 1.0f, 0.988f, 0.9766f};
  for (int k = 0; k < 5; ++k) EXPECT_FLOAT_EQ(PitchModuleBase::SpreadFactor(k, 20.0f), factors[k]);

  Rig rig;
  rig.Start(69);
  std::vector<float> out(64, 0.0f);
  rig.Render(out, {64}, true, 20.0f);
  const double inc = rig.tuning.BaseIncrement();
  for (int k = 0; k < 5; ++k) {
    // The detuned increment is rounded to float before it is multiplied, as single precision would
    // hold it. Leaving out the inner cast would compare against a slightly different increment.
    const double expected = std::fmod(64 * static_cast<double>(static_cast<float>(inc * factors[k])), 1024.0);
    EXPECT_NEAR(rig.tuning.Phase(k), expected, 1e-3) << "copy " << k;
  }
  // Five copies near the same phase add up to nearly five times one copy.
  Rig single;
  single.Start(69);
  const auto one = single.Render(64);
  // By sample 10 the outermost copies are only about 2 table positions of 1024 from the middle
  // one, so the sum is still close to five times a single copy.
  EXPECT_NEAR(out[10], 5 * one[10], 0.05);
  // A single render afterwards runs undetuned.
  const double before = rig.tuning.Phase(0);
  // Copy 0 continues from the phase that the spread render left, but with the plain increment
  // again: about 668 + 654 = 1322, which wraps to 298.
  rig.Render(64);
  EXPECT_NEAR(rig.tuning.Phase(0), std::fmod(before + 64 * inc, 1024.0), 1e-3);
}

// 100 samples at A4 bring the phase to about 1021.7, just short of a wrap, so kept and reset
// phases are easy to tell apart. Keeping it lets the waveform of a stolen voice continue without a
// jump.
TEST(TuningModule, StolenVoicesKeepTheirPhases) {
  Rig rig;
  rig.Start(69);
  rig.Render(100);
  const double phase = rig.tuning.Phase(0);
  ASSERT_GT(phase, 0.0);
  rig.Start(72, 1);
  EXPECT_EQ(rig.tuning.Phase(0), phase);
  rig.Start(72, 0);
  EXPECT_EQ(rig.tuning.Phase(0), 0.0);
}

// The positive half of the sine takes a share of 0.5 / s when the symmetry s is 1 or more, and 1 -
// 0.5 / (2 - s) below that. So 1.5 gives 1/3 and 0.5 gives 2/3. Inputs are held between 0.01 and
// 1.99, which keeps both halves from vanishing.
TEST(TuningModule, SymmetryMovesTheJointOfTheTwoHalves) {
  struct Case {
    float symmetry;
    double positiveShare;
  };
  const std::vector<Case> cases = {
      {1.0f, 0.5},
      {0.5f, 2.0 / 3},
      {1.5f, 1.0 / 3},
      {0.0f, (512 + 512 * 0.99 / 1.99) / 1024},  // held at 0.01
      {-4.0f, (512 + 512 * 0.99 / 1.99) / 1024},
      {3.0f, 0.5 / 1.99},                        // held at 1.99
  };
  for (const Case& c : cases) {
    Rig rig;
    std::fill(rig.symmetry.begin(), rig.symmetry.end(), c.symmetry);
    rig.Start(69);
    const auto out = rig.Render(44100);
    int positive = 0;
    for (float v : out) positive += v > 0.0f;
    EXPECT_NEAR(positive / 44100.0, c.positiveShare, 0.01) << c.symmetry;
  }
}

// With an increment above 1024, subtracting one table length per sample would not bring the phase
// back into range, so the wrap has to handle several cycles at once.
TEST(TuningModule, ExtremeNotesStillWrapIntoTheTable) {
  Rig rig;
  rig.tuning.SetParamValue(0, TuningModule::kOctave, 7);
  rig.tuning.SetParamValue(0, TuningModule::kSemitone, 11);
  std::fill(rig.pitch.begin(), rig.pitch.end(), 1.0f);  // and four octaves of bend on top
  rig.Start(127);
  EXPECT_GT(rig.tuning.BaseIncrement(), 1024.0f);  // more than a cycle a sample
  const auto out = rig.Render(4096, {64, 1, 31});
  for (float v : out) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0f);
  EXPECT_GE(rig.tuning.Phase(0), 0.0);
  EXPECT_LT(rig.tuning.Phase(0), 1024.0);

  // The same note goes on with NaN as its pitch input. A NaN that reached the phase would stay
  // there for good, as further additions cannot remove it, so both the output and the phase are
  // checked afterwards.
  std::fill(rig.pitch.begin(), rig.pitch.end(), NAN);
  const auto broken = rig.Render(256);
  for (float v : broken) ASSERT_TRUE(std::isfinite(v));
  EXPECT_GE(rig.tuning.Phase(0), 0.0);
  EXPECT_LT(rig.tuning.Phase(0), 1024.0);
}

TEST(TuningModule, AddsIntoItsOutputAndScalesByAmplitude) {
  Rig rig;
  std::fill(rig.amplitude.begin(), rig.amplitude.end(), 0.5f);
  rig.Start(69);
  // Starting from 1.0 and not 0 shows that samples are added: a sine of amplitude 0.5 must then
  // run from 0.5 to 1.5. The 256 samples hold about two and a half cycles, so both extremes are
  // reached.
  std::vector<float> out(256, 1.0f);
  rig.Render(out, {256});
  float low = 10.0f, high = -10.0f;
  for (float v : out) {
    low = std::min(low, v);
    high = std::max(high, v);
  }
  EXPECT_NEAR(low, 0.5f, 0.01f);
  EXPECT_NEAR(high, 1.5f, 0.01f);
}

// A module with no oscillator attached must refuse at each stage: it is not ready, starting a note
// leaves its gate closed, and rendering returns false.
TEST(TuningModule, NothingHappensWithoutAnOscillatorOrInOtherModes) {
  TuningModule bare;
  ParamSetSlot slot;
  FakeOwner owner;
  bare.DefineParameters(&slot);
  bare.SetOwner(&owner);
  bare.SetModuleSampleRate(44100.0f);
  EXPECT_FALSE(bare.IsReady());
  bare.StartModuleNote(0, 69, 100, 0, 0);
  EXPECT_FALSE(bare.Gate());
  std::vector<float> out(64, 0.0f);
  bare.SetModuleOutput(0, 0, out.data());
  EXPECT_FALSE(bare.RenderSingle(64));

  for (int mode : {1, 2, 9}) {
    // This rig is fully wired, so the silence can only come from the render mode.
    Rig rig;
    rig.tuning.SetRenderMode(mode);
    rig.Start(69);
    const auto silent = rig.Render(64);
    for (float v : silent) ASSERT_EQ(v, 0.0f) << mode;
  }
}
