/*
 * Examines the band-limited wavetables by measuring single harmonics in them: where each band
 * stops, how strong the harmonics are, and how loud the table is. It also checks how banks are
 * shared and rebuilt. ForRate hands out a shared bank for a sample rate, and BankTable picks a
 * table in it by band note and waveform. The tests keep the bank in a local variable while they
 * use its tables, because the table pointers do not keep it alive.
 */
#include "instrument/wavetable_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/instrument/spectrum_fixture.h"

using oriel_test::ComponentAmplitude;
using oriel_test::SineComponent;

namespace {

const double kPi = 3.14159265358979323846;
// The two thresholds lie a factor of ten apart, so rounding noise in an empty harmonic is not
// confused with a weak one that is really there.
const double kPresent = 1e-4;
const double kAbsent = 1e-5;

// These are waveform indices as BankTable takes them. The organ test relies on Organ1 to Organ3
// being consecutive, so its loop also covers 7.
enum Wave {
  kWaveSine = 0,
  kWaveTriangle = 1,
  kWaveSawtooth = 2,
  kWaveSquare1 = 3,
  kWaveOrgan1 = 6,
  kWaveOrgan3 = 8
};

std::shared_ptr<const WavetableBank> Bank44() { return WavetableBank::ForRate(44100.0f); }

// The harmonics of a table whose amplitude exceeds kPresent, and the largest one below kAbsent
// that is not silent; returns the highest present harmonic.
int HighestHarmonic(const float* table) {
  // The lower threshold, kAbsent, decides here, so even a faint leftover above a band's limit
  // raises the result and fails the test. A silent table gives 0.
  int highest = 0;
  for (int h = 1; h < kWavetableSize / 2; ++h)
    if (ComponentAmplitude(table, kWavetableSize, h) > kAbsent) highest = h;
  return highest;
}

}  // namespace

TEST(WavetableBank, BandLimitsAtBothCommonRates) {
  const std::vector<int> at44 = {119, 100, 84, 71, 59, 50, 42, 35, 29, 25, 21,
                                 17,  14,  12, 10, 8,  7,  6,  5,  4,  3};
  const std::vector<int> at48 = {130, 109, 92, 77, 65, 54, 46, 38, 32, 27, 23,
                                 19,  16,  13, 11, 9,  8,  6,  5,  4,  4};
  // Limits fall or stay level as the bands rise: at 48 kHz bands 19 and 20 both get 4.
  for (int band = 0; band < kBandCount; ++band) {
    EXPECT_EQ(BandLimit(BandNote(band), 44100.0f), at44[band]) << "band " << band;
    EXPECT_EQ(BandLimit(BandNote(band), 48000.0f), at48[band]) << "band " << band;
  }
}

// Band notes are 53 + 3 x band, so 110 is band 19. Other notes are not rounded to a neighbour: 54
// lies right beside band 0 but gets band 20, the one with the fewest harmonics. Callers have to
// pass an exact band note to get the band they want.
TEST(WavetableBank, BandNotesMapToTheirBandsAndEverythingElseToTheTop) {
  EXPECT_EQ(BandIndexOfNote(53), 0);
  EXPECT_EQ(BandIndexOfNote(56), 1);
  EXPECT_EQ(BandIndexOfNote(110), 19);
  EXPECT_EQ(BandIndexOfNote(113), 20);
  EXPECT_EQ(BandIndexOfNote(125), 20);
  EXPECT_EQ(BandIndexOfNote(54), 20);
  EXPECT_EQ(BandIndexOfNote(0), 20);
}

// The limit is the first harmonic left out. Band note 53 has limit 119 at this rate, so 118 is the
// last one present; the top band has limit 3 and keeps harmonics 1 and 2.
TEST(WavetableBank, SawtoothHoldsExactlyTheHarmonicsBelowEachLimit) {
  auto bank = Bank44();
  ASSERT_TRUE(bank);
  const float* low = bank->BankTable(53, kWaveSawtooth);
  for (int h = 1; h <= 118; ++h)
    EXPECT_GT(ComponentAmplitude(low, kWavetableSize, h), kPresent) << "harmonic " << h;
  EXPECT_EQ(HighestHarmonic(low), 118);

  const float* top = bank->BankTable(113, kWaveSawtooth);
  EXPECT_GT(ComponentAmplitude(top, kWavetableSize, 1), kPresent);
  EXPECT_GT(ComponentAmplitude(top, kWavetableSize, 2), kPresent);
  EXPECT_EQ(HighestHarmonic(top), 2);

  // Every band in between stops just below its own limit.
  for (int band = 0; band < kBandCount; ++band)
    EXPECT_EQ(HighestHarmonic(bank->BankTable(BandNote(band), kWaveSawtooth)),
              BandLimit(BandNote(band), 44100.0f) - 1)
        << "band " << band;
}

// Each band holds the lowest band's waveform cut at its own limit: below the limit every
// harmonic keeps its place relative to the others (one gain for the whole table, the peak
// normalisation), at and above it nothing; checked at the first harmonics and on both sides of
// the limit. Waveforms whose harmonics come in groups (Square2, Spectra4, RichSaw2), with inverted
// ones (Triangle), reaching the last table (VintSaw3) or ending below most limits (SawBass6), at a
// common rate and at one where the lowest bands' limits pass the last table.
TEST(WavetableBank, EveryBandIsTheLowestBandCutAtItsOwnLimit) {
  for (float rate : {48000.0f, 192000.0f}) {
    auto bank = WavetableBank::ForRate(rate);
    ASSERT_TRUE(bank);
    for (int wave : {1, 4, 12, 14, 21, 27}) {
      const float* lowest = bank->BankTable(BandNote(0), wave);
      for (int band = 1; band < kBandCount; ++band) {
        const float* t = bank->BankTable(BandNote(band), wave);
        const int limit = BandLimit(BandNote(band), rate);
        const std::string where = "rate " + std::to_string(rate) + " wave " + std::to_string(wave) +
                                  " band " + std::to_string(band);
        // Collects harmonics 1 to 4 and the last three below the limit. A limit of 119 gives 1, 2,
        // 3, 4, 116, 117, 118, and a limit of 3 gives just 1 and 2. Starting the second loop at 5
        // or later prevents duplicates.
        std::vector<int> below;
        for (int h = 1; h < std::min(limit, 5); ++h) below.push_back(h);
        for (int h = std::max(5, limit - 3); h < limit; ++h) below.push_back(h);
        // The gain is taken from the strongest of these harmonics. Some waveforms have gaps, and
        // dividing by a missing harmonic would give a meaningless gain.
        int strongest = below.front();
        for (int h : below)
          if (std::fabs(SineComponent(lowest, kWavetableSize, h)) >
              std::fabs(SineComponent(lowest, kWavetableSize, strongest)))
            strongest = h;
        ASSERT_GT(std::fabs(SineComponent(lowest, kWavetableSize, strongest)), kPresent) << where;
        const double gain =
            SineComponent(t, kWavetableSize, strongest) / SineComponent(lowest, kWavetableSize, strongest);
        // SineComponent keeps the sign, so a harmonic that came out inverted fails here even if
        // its strength is right.
        for (int h : below)
          EXPECT_NEAR(SineComponent(t, kWavetableSize, h), gain * SineComponent(lowest, kWavetableSize, h), 1e-5)
              << where << " harmonic " << h;
        // A table can only hold harmonics below half its size. When the limit lies at or beyond
        // that, there is nothing to check and the loop does not run.
        for (int h = limit; h < std::min(limit + 2, kWavetableSize / 2); ++h)
          EXPECT_LT(ComponentAmplitude(t, kWavetableSize, h), kAbsent) << where << " harmonic " << h;
      }
    }
  }
}

// Dividing by the fundamental removes the unknown gain of the peak normalisation. The taper is cos
// squared of (h - 1) x pi / 512: it is 1 at the fundamental and about 0.57 at harmonic 118, which
// therefore has 0.57 / 118 of the first one's amplitude.
TEST(WavetableBank, SawtoothAmplitudesFollowOneOverHWithTheTaper) {
  auto bank = Bank44();
  const float* saw = bank->BankTable(53, kWaveSawtooth);
  const double first = SineComponent(saw, kWavetableSize, 1);
  ASSERT_GT(first, 0.1);
  for (int h : {2, 3, 10, 64, 100, 118}) {
    const double c = std::cos((h - 1) * kPi / 512.0);
    const double expected = first / h * c * c;
    EXPECT_NEAR(SineComponent(saw, kWavetableSize, h), expected, 1e-5) << "harmonic " << h;
  }
}

// The ratios are close to -1/9 for harmonic 3 and +1/25 for harmonic 5, each slightly reduced by
// the taper. The signed SineComponent is needed, since an amplitude alone would not show the
// alternation.
TEST(WavetableBank, TriangleAlternatesTheSignOfItsOddHarmonics) {
  auto bank = Bank44();
  const float* tri = bank->BankTable(53, kWaveTriangle);
  const double first = SineComponent(tri, kWavetableSize, 1);
  ASSERT_GT(first, 0.1);
  EXPECT_NEAR(SineComponent(tri, kWavetableSize, 3) / first, -std::pow(std::cos(2 * kPi / 512), 2) / 9,
              1e-4);
  EXPECT_NEAR(SineComponent(tri, kWavetableSize, 5) / first, std::pow(std::cos(4 * kPi / 512), 2) / 25,
              1e-4);
  EXPECT_LT(ComponentAmplitude(tri, kWavetableSize, 2), kAbsent);
}

TEST(WavetableBank, SineHoldsOnlyItsFundamentalInEveryBand) {
  auto bank = Bank44();
  for (int band = 0; band < kBandCount; ++band) {
    const float* sine = bank->BankTable(BandNote(band), kWaveSine);
    // The lowest limit at this rate is 3, so no band cuts the fundamental and the sine has full
    // amplitude in each of them.
    EXPECT_NEAR(ComponentAmplitude(sine, kWavetableSize, 1), 1.0, 1e-5);
    EXPECT_EQ(HighestHarmonic(sine), 1) << "band " << band;
  }
}

TEST(WavetableBank, OrgansHaveNoFundamental) {
  auto bank = Bank44();
  for (int wave = kWaveOrgan1; wave <= kWaveOrgan3; ++wave) {
    const float* organ = bank->BankTable(53, wave);
    EXPECT_LT(ComponentAmplitude(organ, kWavetableSize, 1), kAbsent) << "wave " << wave;
    EXPECT_LT(ComponentAmplitude(organ, kWavetableSize, 3), kAbsent) << "wave " << wave;
    EXPECT_GT(ComponentAmplitude(organ, kWavetableSize, 2), kPresent) << "wave " << wave;
  }
}

TEST(WavetableBank, SquareHasOnlyOddHarmonics) {
  auto bank = Bank44();
  const float* square = bank->BankTable(53, kWaveSquare1);
  for (int h = 2; h <= 20; h += 2) EXPECT_LT(ComponentAmplitude(square, kWavetableSize, h), kAbsent);
  EXPECT_GT(ComponentAmplitude(square, kWavetableSize, 117), kPresent);
}

// Slots from kWaveformCount up to kWaveSlotCount exist but hold zeros, so choosing one gives
// silence and still reads inside the bank.
TEST(WavetableBank, EveryWaveformPeaksAtOneAndTheSpareSlotsStaySilent) {
  auto bank = Bank44();
  for (int band = 0; band < kBandCount; ++band) {
    for (int wave = 0; wave < kWaveSlotCount; ++wave) {
      const float* t = bank->BankTable(BandNote(band), wave);
      float peak = 0.0f;
      for (int i = 0; i < kWavetableSize; ++i) peak = std::max(peak, std::fabs(t[i]));
      if (wave < kWaveformCount)
        EXPECT_NEAR(peak, 1.0f, 1e-6f) << "band " << band << " wave " << wave;
      else
        EXPECT_EQ(peak, 0.0f) << "band " << band << " wave " << wave;
    }
  }
}

// One gain, 1 / peak, is applied to the whole table and keeps the signs. A peak of 0.0001 would
// need a gain of 10000, but the cap of 1000 leaves it at 0.1. A peak of 0 must not lead to a
// division.
TEST(WavetableBank, NormalizePeakCases) {
  struct Case {
    std::vector<float> in;
    std::vector<float> out;
  };
  const std::vector<Case> cases = {
      {{0.5f, -0.25f}, {1.0f, -0.5f}},           // positive peak wins
      {{0.25f, -0.5f}, {0.5f, -1.0f}},           // negative peak wins
      {{0.0f, 0.0f}, {0.0f, 0.0f}},              // silence stays silent
      {{0.0001f, 0.0f}, {0.1f, 0.0f}},           // never scaled by more than 1000
      {{-0.0001f, -0.00005f}, {-0.1f, -0.05f}},  // negative only, also capped
  };
  for (const Case& c : cases) {
    std::vector<float> t = c.in;
    WavetableBank::NormalizePeak(t.data(), static_cast<int>(t.size()));
    for (size_t i = 0; i < t.size(); ++i) EXPECT_FLOAT_EQ(t[i], c.out[i]);
  }
}

TEST(WavetableBank, OneBankPerRateSharedAndNeverRebuiltWhileHeld) {
  auto first = WavetableBank::ForRate(44100.0f);
  // The count covers the whole program and keeps growing, so only differences from this point mean
  // anything. It is read after the first request because that call may or may not have had to
  // build.
  const int built = WavetableBank::BuildCount();
  auto again = WavetableBank::ForRate(44100.0f);
  EXPECT_EQ(first.get(), again.get());
  EXPECT_EQ(WavetableBank::BuildCount(), built);

  // Another rate gets its own bank; the first one's tables are untouched.
  std::vector<float> before(first->BankTable(53, kWaveSawtooth), first->BankTable(53, kWaveSawtooth) + kWavetableSize);
  auto other = WavetableBank::ForRate(48000.0f);
  ASSERT_TRUE(other);
  EXPECT_NE(other.get(), first.get());
  EXPECT_EQ(other->Rate(), 48000.0f);
  EXPECT_EQ(WavetableBank::BuildCount(), built + 1);
  EXPECT_EQ(HighestHarmonic(other->BankTable(53, kWaveSawtooth)), 129);
  EXPECT_EQ(std::vector<float>(first->BankTable(53, kWaveSawtooth), first->BankTable(53, kWaveSawtooth) + kWavetableSize),
            before);

  // Released banks go; asking for the rate again builds it again.
  other.reset();
  auto rebuilt = WavetableBank::ForRate(48000.0f);
  EXPECT_EQ(WavetableBank::BuildCount(), built + 2);
}

// The limit itself is refused too: 10000 Hz gives a null pointer, as do zero and negative rates.
// Callers have to test the result before asking for a table.
TEST(WavetableBank, NothingIsBuiltAtTenKilohertzOrLess) {
  const int built = WavetableBank::BuildCount();
  EXPECT_FALSE(WavetableBank::ForRate(10000.0f));
  EXPECT_FALSE(WavetableBank::ForRate(0.0f));
  EXPECT_FALSE(WavetableBank::ForRate(-44100.0f));
  EXPECT_EQ(WavetableBank::BuildCount(), built);
}
