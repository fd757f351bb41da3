/*
 * Checks the tables an OscillatorModule prepares by building the same result independently from
 * WavetableBank data. A test sets wave, range and balance, copies the table for a band, and
 * compares it with bank tables read at the matching band and speed and mixed with the matching
 * weights. Other tests check the choice of band and pitch factor for a note, and how modules share
 * banks between sample rates. Banks live as long as something holds them, so the build counts
 * depend on which objects exist at that moment.
 */
#include "instrument/oscillator_module.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/instrument/spectrum_fixture.h"

using oriel_test::ComponentAmplitude;

namespace {

// The numbers serve both as values of the wave parameters and as wave indices into the bank.
enum { kSine = 0, kSawtooth = 2, kSquare1 = 3, kOrgan1 = 6 };

struct Oscillator {
  Oscillator() { module.DefineParameters(&slot); }
  void Set(int index, int32_t value) { module.SetParamValue(0, index, value); }
  // Copies the samples, so a table kept from before a parameter or rate change can still be
  // compared afterwards.
  std::vector<float> Table(int bandNote) const {
    const WaveSample* t = module.ModuleBandTable(0, bandNote);
    std::vector<float> out(kWavetableSize);
    for (int i = 0; i < kWavetableSize; ++i) out[i] = t[i].load();
    return out;
  }
  // Declared before the module, so the module is destroyed first, while its parameter set still
  // exists.
  ParamSetSlot slot;
  OscillatorModule module;
};

// A step of 2 runs through the stored wave twice in one table length, which moves each harmonic to
// twice its number. The mask wraps the index.
std::vector<float> Bank(const WavetableBank& bank, int bandNote, int wave, int step = 1) {
  std::vector<float> out(kWavetableSize);
  const float* t = bank.BankTable(bandNote, wave);
  for (int i = 0; i < kWavetableSize; ++i) out[i] = t[(i * step) & kWavetableMask];
  return out;
}

std::vector<float> Blend(const std::vector<float>& a, float wa, const std::vector<float>& b, float wb) {
  std::vector<float> out(a.size());
  for (size_t i = 0; i < a.size(); ++i) out[i] = wa * a[i] + wb * b[i];
  return out;
}

void ExpectTablesEqual(const std::vector<float>& got, const std::vector<float>& want, const char* what) {
  // ASSERT leaves only this helper, so one failure is reported per table and the calling test goes
  // on.
  for (size_t i = 0; i < got.size(); ++i) ASSERT_FLOAT_EQ(got[i], want[i]) << what << " sample " << i;
}

std::string Display(OscillatorModule& m, int index) {
  char text[kParamDisplaySize];
  m.GetParamDisplay(0, index, text);
  return text;
}

}  // namespace

TEST(OscillatorModule, ParametersAndTheirTexts) {
  Oscillator o;
  EXPECT_EQ(o.module.GetTypeCode(), FourCharCode("MT01"));
  ASSERT_EQ(o.slot->ParamsPerInstance(), 6);
  EXPECT_EQ(Display(o.module, OscillatorModule::kVersion), "3.00");
  // Texts are compared with their padding: wave names fill eight characters and footages three.
  EXPECT_EQ(Display(o.module, OscillatorModule::kWave1), "Sine    ");
  EXPECT_EQ(Display(o.module, OscillatorModule::kRange1), " 8\"");
  EXPECT_EQ(Display(o.module, OscillatorModule::kBalance), "50");
  char unit[kParamDisplaySize];
  o.module.GetParamUnit(0, OscillatorModule::kBalance, unit);
  EXPECT_STREQ(unit, "0..100");
  struct Case {
    int index;
    int32_t value;
    const char* text;
  };
  const std::vector<Case> cases = {
      {OscillatorModule::kWave2, 29, "SawBass8"}, {OscillatorModule::kWave2, 13, "RichSaw1"},
      {OscillatorModule::kWave1, 8, "Organ3  "},  {OscillatorModule::kRange2, -2, "32\""},
      {OscillatorModule::kRange2, -1, "16\""},    {OscillatorModule::kRange2, 2, " 2\""},
  };
  for (const Case& c : cases) {
    o.Set(c.index, c.value);
    EXPECT_EQ(Display(o.module, c.index), c.text);
  }
  // A stored cell text selects its entry again.
  o.module.SetParamText(0, OscillatorModule::kWave1, "VintSaw2");
  EXPECT_EQ(o.module.GetParamValue(0, OscillatorModule::kWave1), 20);
}

TEST(OscillatorModule, BalanceEndsGiveOneWaveAloneWhicheverRangeIsLower) {
  Oscillator o;
  // The pointer keeps the bank alive for the whole test. 44100 is the rate a new module uses
  // before it is told another.
  auto bank = WavetableBank::ForRate(44100.0f);
  o.Set(OscillatorModule::kWave1, kSawtooth);
  o.Set(OscillatorModule::kWave2, kSquare1);
  o.Set(OscillatorModule::kBalance, 0);
  ExpectTablesEqual(o.Table(65), Bank(*bank, 65, kSawtooth), "balance 0");
  o.Set(OscillatorModule::kBalance, 100);
  ExpectTablesEqual(o.Table(65), Bank(*bank, 65, kSquare1), "balance 100");

  // Wave 1 an octave above Wave 2: balance 0 is still Wave 1 alone, read at its footage.
  o.Set(OscillatorModule::kRange1, 1);
  o.Set(OscillatorModule::kBalance, 0);
  // One range step is an octave, so Wave 1 comes from the band 12 notes higher, 65 + 12 = 77, and
  // is read twice per cycle. The harmonics of that band stop lower, which leaves room for doubling
  // them.
  ExpectTablesEqual(o.Table(65), Bank(*bank, 77, kSawtooth, 2), "balance 0, wave 1 higher");
  o.Set(OscillatorModule::kBalance, 100);
  ExpectTablesEqual(o.Table(65), Bank(*bank, 65, kSquare1), "balance 100, wave 1 higher");
}

TEST(OscillatorModule, FootagePairsCompose) {
  Oscillator o;
  auto bank = WavetableBank::ForRate(44100.0f);
  o.Set(OscillatorModule::kWave1, kSawtooth);
  o.Set(OscillatorModule::kWave2, kOrgan1);
  struct Case {
    int32_t range1, range2;
    int step, shift;
    float factor;
  };
  // With d as the difference of the ranges, the step is 2^d and the shift 12 x d, while the factor
  // is 2 to the power of the lower range. Ranges 1 and -1 give d = 2: step 4, shift 24 and factor
  // 0.5.
  const std::vector<Case> cases = {
      {0, 1, 2, 12, 1.0f},    // Wave 2 an octave up: twice per cycle, from the band 12 higher
      {-2, -2, 1, 0, 0.25f},  // both 32 foot
      {1, -1, 4, 24, 0.5f},   // Wave 1 two octaves above Wave 2
      {-2, 2, 16, 48, 0.25f}, // the widest pair
  };
  for (const Case& c : cases) {
    o.Set(OscillatorModule::kRange1, c.range1);
    o.Set(OscillatorModule::kRange2, c.range2);
    o.Set(OscillatorModule::kBalance, 25);  // weight 0.75 for Wave 1
    // On equal ranges Wave 1 counts as the lower one. Step and shift are then 1 and 0, so the
    // choice does not alter the mix.
    const bool wave1Low = c.range1 <= c.range2;
    const int lowWave = wave1Low ? kSawtooth : kOrgan1;
    const int highWave = wave1Low ? kOrgan1 : kSawtooth;
    const float lowWeight = wave1Low ? 0.75f : 0.25f;
    // Bands lie three notes apart, from 53 to 113. The last of them with the widest pair asks the
    // bank for note 161, far above the top band.
    for (int band : {53, 71, 110, 113}) {
      const auto want = Blend(Bank(*bank, band + c.shift, highWave, c.step), 1.0f - lowWeight,
                              Bank(*bank, band, lowWave), lowWeight);
      ExpectTablesEqual(o.Table(band), want, "footage pair");
    }
    const WaveSample* table = nullptr;
    float factor = 0.0f;
    ASSERT_TRUE(o.module.OscillatorPitch(0, 72, &table, &factor));
    EXPECT_EQ(factor, c.factor);
  }
  // The higher wave keeps within the limit of the band it came from.
  o.Set(OscillatorModule::kWave1, kSine);
  o.Set(OscillatorModule::kWave2, kSawtooth);
  o.Set(OscillatorModule::kRange1, 0);
  o.Set(OscillatorModule::kRange2, 1);
  o.Set(OscillatorModule::kBalance, 100);
  const auto t = o.Table(53);
  const int limit = BandLimit(65, 44100.0f);  // 59 harmonics below, each now twice as high
  // Harmonic limit - 1 of the bank table appears at twice its number, and the next one is absent.
  // Component 1 is absent too, because at balance 100 the sine has no weight and the other wave
  // has only even components.
  EXPECT_GT(ComponentAmplitude(t.data(), kWavetableSize, 2 * (limit - 1)), 1e-4);
  EXPECT_LT(ComponentAmplitude(t.data(), kWavetableSize, 2 * limit), 1e-5);
  EXPECT_LT(ComponentAmplitude(t.data(), kWavetableSize, 1), 1e-5);
}

TEST(OscillatorModule, OscillatorPitchPicksTheBandForTheNote) {
  Oscillator o;
  struct Case {
    int32_t range1, range2, note;
    int bandNote;
    float factor;
  };
  // The index is the note plus 12 times the lower range, held within 12..115, and the band is the
  // first one at or above it. Note 54 takes band 56, and 100 with range -1 becomes 88 and takes
  // band 89. Indices above 113 use the top band.
  const std::vector<Case> cases = {
      {-2, 0, 0, 53, 0.25f},    // index 0 - 24 is held at 12
      {2, 2, 127, 113, 4.0f},   // index 151 is held at 115
      {0, 0, 53, 53, 1.0f},
      {0, 0, 54, 56, 1.0f},
      {0, 0, 56, 56, 1.0f},
      {0, 0, 57, 59, 1.0f},
      {0, 0, 110, 110, 1.0f},
      {0, 0, 111, 113, 1.0f},
      {0, 1, 100, 101, 1.0f},   // the lower range counts
      {-1, 1, 100, 89, 0.5f},
  };
  for (const Case& c : cases) {
    o.Set(OscillatorModule::kRange1, c.range1);
    o.Set(OscillatorModule::kRange2, c.range2);
    const WaveSample* table = nullptr;
    float factor = 0.0f;
    ASSERT_TRUE(o.module.OscillatorPitch(0, c.note, &table, &factor));
    // Compares addresses, so the result must be the module's own table and not an equal copy.
    EXPECT_EQ(table, o.module.ModuleBandTable(0, c.bandNote)) << "note " << c.note;
    EXPECT_EQ(factor, c.factor) << "note " << c.note;
  }
  OscillatorModule unattached;  // no parameters: nothing
  const WaveSample* table = nullptr;
  EXPECT_FALSE(unattached.OscillatorPitch(0, 60, &table, nullptr));
  EXPECT_EQ(table, nullptr);
}

TEST(OscillatorModule, RateChangesTakeThatRatesBankOnce) {
  // No bank pointer is held in this test. One for 44.1 kHz would keep that bank alive and spoil
  // the second build count.
  Oscillator one, two;
  one.Set(OscillatorModule::kWave1, kSawtooth);
  one.Set(OscillatorModule::kBalance, 0);
  two.Set(OscillatorModule::kWave1, kSawtooth);
  two.Set(OscillatorModule::kBalance, 0);
  EXPECT_EQ(one.module.BankRate(), 44100.0f);
  const auto at44 = one.Table(53);

  // Counts are taken relative to this value because the counter is shared with the other tests.
  int built = WavetableBank::BuildCount();
  one.module.SetModuleSampleRate(48000.0f);
  EXPECT_EQ(WavetableBank::BuildCount(), built + 1);
  EXPECT_EQ(one.module.BankRate(), 48000.0f);
  EXPECT_EQ(one.module.SampleRate(), 48000.0f);
  // Another instance still at 44.1 kHz keeps its tables untouched.
  EXPECT_EQ(two.Table(53), at44);
  two.module.SetModuleSampleRate(48000.0f);  // the bank exists: nothing is built
  EXPECT_EQ(WavetableBank::BuildCount(), built + 1);
  one.module.SetModuleSampleRate(48000.0f);  // the same rate again: nothing
  EXPECT_EQ(WavetableBank::BuildCount(), built + 1);
  const auto at48 = one.Table(53);
  // Harmonics may go higher at a higher rate: 119 x 48 / 44.1 is about 129.5, so component 129 is
  // present at 48 kHz, while 119 is already missing at 44.1 kHz.
  EXPECT_GT(ComponentAmplitude(at48.data(), kWavetableSize, 129), 1e-4);
  EXPECT_LT(ComponentAmplitude(at44.data(), kWavetableSize, 119), 1e-5);

  // Back to 44.1 kHz: no one holds that bank any more, so it is built again.
  one.module.SetModuleSampleRate(44100.0f);
  // The bank rebuilt for the first module serves the second as well, so the two changes add one
  // build, not two.
  two.module.SetModuleSampleRate(44100.0f);
  EXPECT_EQ(WavetableBank::BuildCount(), built + 2);
  EXPECT_EQ(one.Table(53), at44);

  // Too low a rate builds nothing and keeps the tables.
  built = WavetableBank::BuildCount();
  // The rate is refused before the module lets go of its bank, so the old tables stay usable.
  one.module.SetModuleSampleRate(8000.0f);
  EXPECT_EQ(WavetableBank::BuildCount(), built);
  EXPECT_EQ(one.module.BankRate(), 44100.0f);
  EXPECT_EQ(one.Table(53), at44);
}
