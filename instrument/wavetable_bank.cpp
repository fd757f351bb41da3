/*
 * Builds and shares the band-limited wavetables. A request for a rate looks in a lock-guarded list
 * of weak references and builds a bank only when no live one is found. Construction works out the
 * harmonic limit of each band, makes tapered sine tables up to the largest limit, sums them by the
 * waveform recipes into the bands and then scales the peaks. Callers get a pointer to const, and
 * the tables stay unchanged after construction.
 */
#include "instrument/wavetable_bank.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "instrument/safe_divide.h"

namespace {

// The frequency of note 0, from which BandLimit doubles every 12 notes; note 69 comes out at 440
// Hz.
const double kLowestNoteHz = 8.175798915643707;
const double kPi = 3.14159265358979323846;

std::mutex bankLock;
// Weak references let a bank die with its last holder; the list itself keeps none alive. Access it
// only with bankLock held.
std::vector<std::pair<float, std::weak_ptr<const WavetableBank>>> banks;
std::atomic<int> buildCount{0};

// One cycle of each harmonic h = 1..count - 1 (slot 0 unused), tapered by cos^2((h - 1) pi / 512).
std::unique_ptr<float[]> BuildHarmonicTables(int count) {
  // At least 2, because the fundamental in slot 1 is written unconditionally and the other
  // harmonics are read from it.
  count = std::clamp(count, 2, kHarmonicTableCount);
  // A failed allocation comes back as null rather than as an exception; the constructor then skips
  // the waveforms and the bank stays silent.
  std::unique_ptr<float[]> tables(new (std::nothrow) float[count * kWavetableSize]);
  if (!tables) return tables;
  float* first = tables.get() + kWavetableSize;
  const double step = 2.0 * kPi / kWavetableSize;
  for (int i = 0; i < kWavetableSize; ++i) first[i] = static_cast<float>(std::sin(i * step));
  for (int h = 2; h < count; ++h) {
    // Harmonic 1 keeps its full level, harmonic 129 gets half (cos^2 of pi/4) and harmonic 257
    // drops to about zero. Beyond that the curve would rise again, but the recipes stop at 256.
    const double c = std::cos((h - 1) * kPi / 512.0);
    const double taper = c * c;
    float* table = tables.get() + h * kWavetableSize;
    // Harmonic h is the fundamental read h samples at a time, wrapped by the mask, which works
    // because the table size is a power of two. For h = 3 and i = 400, index 1200 wraps to 176.
    for (int i = 0; i < kWavetableSize; ++i)
      table[i] = static_cast<float>(first[(i * h) & kWavetableMask] * taper);
  }
  return tables;
}

}  // namespace

int BandIndexOfNote(int bandNote) {
  // Note 56 gives band 1. The last note, 113, is left out of this test because the fallback
  // already gives its index, 20.
  if (bandNote >= kFirstBandNote && bandNote <= kLastBandNote - kBandNoteStep &&
      (bandNote - kFirstBandNote) % kBandNoteStep == 0)
    return (bandNote - kFirstBandNote) / kBandNoteStep;
  return kBandCount - 1;
}

int BandLimit(int bandNote, float rate) {
  // At 44100 Hz, note 53 is about 174.6 Hz, so the limit is 252.56 * 0.475 cut to 119 and the band
  // holds harmonics 1 to 118. Note 113, five octaves up, gets limit 3 and holds harmonics 1 and 2.
  const double hz = kLowestNoteHz * std::pow(2.0, bandNote * 0.08333333333333333);
  return static_cast<int>(static_cast<double>(rate) / hz * static_cast<double>(0.475f));
}

std::shared_ptr<const WavetableBank> WavetableBank::ForRate(float rate) {
  // The negated comparison turns away NaN as well, which would match no list entry below.
  if (!(rate > 10000.0f)) return nullptr;
  // Held through the build too, so two callers asking for the same new rate cannot both build; the
  // second waits and finds the first one's bank.
  std::lock_guard<std::mutex> hold(bankLock);
  // Dropping dead entries also matters for memory: make_shared usually puts object and control
  // block in one allocation, which a remaining weak reference would keep from being freed.
  banks.erase(std::remove_if(banks.begin(), banks.end(),
                             [](const std::pair<float, std::weak_ptr<const WavetableBank>>& e) {
                               return e.second.expired();
                             }),
              banks.end());
  for (const auto& entry : banks) {
    if (entry.first == rate) {
      // The last holder can let go without taking bankLock, so an entry that survived the clean-up
      // may still fail to lock here; the search then ends in a new build.
      if (auto bank = entry.second.lock()) return bank;
    }
  }
  std::shared_ptr<const WavetableBank> bank;
  try {
    bank = std::make_shared<const WavetableBank>(rate);
    banks.emplace_back(rate, bank);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return bank;
}

int WavetableBank::BuildCount() { return buildCount.load(std::memory_order_relaxed); }

WavetableBank::WavetableBank(float rate) : rate_(rate) {
  // Slots that no waveform fills must read as silence, as must the whole bank when the harmonic
  // tables could not be allocated.
  std::memset(tables_, 0, sizeof tables_);
  for (int band = 0; band < kBandCount; ++band) limits_[band] = BandLimit(BandNote(band), rate);
  buildCount.fetch_add(1, std::memory_order_relaxed);
  // No band holds a harmonic at or above the lowest band's limit: only those below it are made.
  std::unique_ptr<float[]> harmonics = BuildHarmonicTables(limits_[0]);
  if (harmonics) AddWaveforms(harmonics.get());
  for (int band = 0; band < kBandCount; ++band)
    for (int wave = 0; wave <= kWaveformCount; ++wave)
      NormalizePeak(tables_[band][wave], kWavetableSize);
}

// The pointer leads into the bank's own storage, so the caller must hold the bank for as long as
// it reads the table. An out-of-range wave is clamped to the nearest slot.
const float* WavetableBank::BankTable(int bandNote, int wave) const {
  wave = std::clamp(wave, 0, kWaveSlotCount - 1);
  return tables_[BandIndexOfNote(bandNote)][wave];
}

// A band's table is the sum of the waveform's harmonics below the band's limit, and the limits
// fall as the bands rise. So one running sum, taken in rising order of harmonic, is copied out to
// each band as the next harmonic reaches that band's limit, from the highest band down: each
// harmonic is added once, not once per band, and every table holds the same sum, term by term
// in the same order, as adding into each band on its own would give.
void WavetableBank::SumWaveform(const float* harmonics, int wave, std::vector<Harmonic> list) {
  if (!(rate_ > 10000.0f)) return;
  // The copying below relies on rising harmonic numbers. Stability keeps equal numbers in recipe
  // order, so the float additions run in a fixed order.
  std::stable_sort(list.begin(), list.end(),
                   [](const Harmonic& a, const Harmonic& b) { return a.number < b.number; });
  float sum[kWavetableSize] = {};
  int band = kBandCount - 1;
  for (const Harmonic& harmonic : list) {
    if (harmonic.number < 1) continue;
    // The limit is exclusive, so the copy comes before the harmonic is added. With a limit of 3,
    // band 20 is copied when harmonic 3 arrives and holds 1 and 2. A gap in the list can finish
    // several bands at once.
    for (; band >= 0 && limits_[band] <= harmonic.number; --band)
      std::memcpy(tables_[band][wave], sum, sizeof sum);
    // Past this point the harmonic is below the limit of some band and hence below limits_[0], the
    // largest; with the table-count check that follows, its source table is sure to exist.
    if (band < 0) return;
    if (harmonic.number >= kHarmonicTableCount) continue;
    const float* source = harmonics + harmonic.number * kWavetableSize;
    for (int i = 0; i < kWavetableSize; ++i) sum[i] += harmonic.amplitude * source[i];
  }
  // Bands whose limit lies above the last harmonic get the complete sum.
  for (; band >= 0; --band) std::memcpy(tables_[band][wave], sum, sizeof sum);
}

void WavetableBank::NormalizePeak(float* table, int count) {
  float high = 0.0f;
  float low = 0.0f;
  for (int i = 0; i < count; ++i) {
    high = std::max(high, table[i]);
    low = std::min(low, table[i]);
  }
  // A side without any sample gets 1000, so the other side decides. With a high of 0.5 and a low
  // of -0.8 the gains are 2 and 1.25; the smaller one brings the low to -1.0 without pushing the
  // high past 1.0.
  const float a = high > 0.0f ? 1.0f / high : 1000.0f;
  const float b = low < 0.0f ? -1.0f / low : 1000.0f;
  const float gain = std::min(a, b);
  for (int i = 0; i < count; ++i) table[i] *= gain;
}

// The 30 waveforms as sums of harmonics: amplitude 1/divisor, a negative divisor inverts.
void WavetableBank::AddWaveforms(const float* hs) {
  std::vector<Harmonic> lists[kWaveformCount];
  // Recipes give divisors, so a smaller d means a louder harmonic.
  auto add = [&lists](int wave, int h, float d) {
    lists[std::clamp(wave, 0, kWaveformCount - 1)].push_back({h, SafeDivide(1.0f, d)});
  };
  auto f = [](double v) { return static_cast<float>(v); };

  add(0, 1, 1.0f);  // Sine
  for (int h = 1; h <= 255; h += 2)  // Triangle
    add(1, h, f(h % 4 == 1 ? h * h : -(h * h)));
  for (int h = 1; h <= 255; ++h) add(2, h, f(h));  // Sawtooth
  for (int h = 1; h <= 253; h += 2) add(3, h, f(h));  // Square1
  // Each group of four skips its second harmonic: b = 3 adds 1, 3 and 4 with divisors 1, 3 and 3.
  for (int b = 3; b <= 251; b += 4) {  // Square2
    add(4, b - 2, f(b - 2));
    add(4, b, f(b));
    add(4, b + 1, f(b));
  }
  for (int h = 1; h <= 253; h += 2) add(5, h, f(std::sqrt(static_cast<double>(h))));  // Square3
  for (int h = 2; h <= 252; h += 2) add(6, h, f(std::sqrt(static_cast<double>(h))));  // Organ1..3
  for (int h = 2; h <= 252; h += 2) add(7, h, f(h * h));
  for (int h = 2; h <= 252; h += 2) add(8, h, f(h));
  for (int h = 1; h <= 255; ++h) {  // Spectra1
    float d = f(h);
    // A factor below 1 on the divisor boosts: harmonic 3 gets 0.3 in place of 3 and is ten times
    // louder than in the sawtooth.
    if (h == 3 || h == 10) d = 0.1f * h;
    if (h == 5 || h == 6) d = 0.3f * h;
    if (h == 7 || h == 9) d = 0.5f * h;
    add(9, h, d);
  }
  for (int h = 1; h <= 255; ++h) {  // Spectra2
    float d = f(h);
    if (h == 2) d = 0.5f * h;
    if (h == 4) d = 0.3f * h;
    if (h == 6) d = 2.0f * h;
    if (h == 7) d = 2.5f * h;
    if (h == 9) d = 1.5f * h;
    add(10, h, d);
  }
  for (int h = 1; h <= 255; ++h) {  // Spectra3
    float d = f(h);
    if (h == 3 || h == 10) d = 0.3f * h;
    if (h == 5 || h == 6) d = 0.5f * h;
    if (h == 7 || h == 9) d = 0.7f * h;
    add(11, h, d);
  }
  // The first group, harmonics 1 to 4, has divisors 1, 5, 6 and 6.
  for (int b = 1; b <= 249; b += 4) {  // Spectra4
    add(12, b, f(b));
    add(12, b + 1, f(b + 4));
    add(12, b + 2, f(b + 5));
    add(12, b + 3, f(b + 5));
  }
  for (int h = 1; h <= 255; ++h) add(13, h, f(std::sqrt(static_cast<double>(h))));  // RichSaw1
  const float rich2[6] = {1.1f, 1.2f, 1.1f, 0.9f, 0.7f, 0.5f};
  const float rich3[6] = {1.2f, 1.4f, 1.2f, 0.8f, 0.4f, 0.2f};
  // The six harmonics of a group scale the group's first number, not their own: from b = 7,
  // harmonic 7 has divisor 7.7 and harmonic 12 has 3.5, so levels rise within a group.
  for (int b = 1; b <= 247; b += 6)  // RichSaw2
    for (int j = 0; j < 6; ++j) add(14, b + j, rich2[j] * b);
  for (int b = 1; b <= 247; b += 6)  // RichSaw3
    for (int j = 0; j < 6; ++j) add(15, b + j, rich3[j] * b);
  // Above 31 the divisor depends on the distance from harmonic 40, giving a second peak there: 36
  // at harmonic 32, 4 at harmonic 40, then rising again.
  for (int h = 1; h <= 255; ++h)  // RichSaw4
    add(16, h, h <= 31 ? f(h) : f(4 * (std::abs(40 - h) + 1)));
  for (int h = 1; h <= 255; ++h)  // SawSpec1
    add(17, h, h <= 31 ? f(h) : f(static_cast<double>(1.8f) * (std::abs(50 - h) + 1)));
  for (int h = 1; h <= 255; ++h) {  // SawSpec2
    const int m = h % 8;
    float d = f(h);
    if (m == 1 || m == 3) d = 0.7f * h;
    if (m == 5 || m == 7) d = 1.4f * h;
    add(18, h, d);
  }
  for (int h = 1; h <= 255; ++h) add(19, h, f(h % 2 ? h : h * h));  // VintSaw1
  for (int h = 1; h <= 255; ++h)  // VintSaw2
    add(20, h, f(h * std::pow(static_cast<double>(h), 0.25)));
  for (int h = 1; h <= 256; ++h) add(21, h, f(h * h));  // VintSaw3
  for (int h = 1; h <= 255; ++h) add(22, h, f(h % 2 ? h * h : h));  // SawBass1
  for (int h = 1; h <= 255; ++h) add(23, h, f(2 * h * h));  // SawBass2
  // The largest cube, 255^3 = 16581375, fits an int and is still exact as a float.
  for (int h = 1; h <= 255; ++h) add(24, h, f(h * h * h));  // SawBass3
  for (int h = 1; h <= 255; ++h) add(25, h, f(h <= 9 ? h : h * h));  // SawBass4
  for (int h = 1; h <= 255; ++h) add(26, h, f(h <= 3 ? h : h * h));  // SawBass5
  for (int h = 1; h <= 8; ++h) add(27, h, f(h));  // SawBass6
  for (int h = 1; h <= 4; ++h) add(28, h, f(h));  // SawBass7
  for (int h = 1; h <= 2; ++h) add(29, h, f(h));  // SawBass8

  // Each list is used once, so it is moved into the by-value parameter that SumWaveform sorts.
  for (int wave = 0; wave < kWaveformCount; ++wave) SumWaveform(hs, wave, std::move(lists[wave]));
}
