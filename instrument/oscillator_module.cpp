/*
 * Mixes two waveforms of the bank into one set of tables, so that a voice reads a single table per
 * note. Parameter changes and new sample rates both end in ParamChanged, which hands the current
 * settings to ComposeOscillatorTables to rewrite the bands in place. Readers get their table and
 * pitch factor from OscillatorPitch without a lock, while composers take turns on composeLock_.
 * ParamChanged composes nothing until a parameter set is attached, so the tables start out as
 * zeros.
 */
#include "instrument/oscillator_module.h"

#include <algorithm>
#include <cmath>

namespace {

const char kWaveCells[] =
    "Sine    Triangle"
    "SawtoothSquare1 Square2 Square3 "
    "Organ1  Organ2  Organ3  "
    "Spectra1Spectra2Spectra3Spectra4"
    "RichSaw1RichSaw2RichSaw3RichSaw4"
    "SawSpec1SawSpec2"
    "VintSaw1VintSaw2VintSaw3"
    "SawBass1SawBass2SawBass3SawBass4SawBass5SawBass6SawBass7SawBass8";
static_assert(sizeof kWaveCells == 30 * 8 + 1, "30 cells of 8 characters");

// Cell i belongs to range i - 2, so range 0 shows cell 2, the 8" one.
const char kFootageCells[] = "32\"16\" 8\" 4\" 2\"";
static_assert(sizeof kFootageCells == 5 * 3 + 1, "5 cells of 3 characters");

}  // namespace

OscillatorModule::OscillatorModule() {
  for (auto& band : composed_)
    for (WaveSample& s : band) s.store(0.0f, std::memory_order_relaxed);
  std::fill(std::begin(scratch_), std::end(scratch_), 0.0f);
  // Notes up to 53 use the lowest band; each later band serves the three notes up to its own.
  for (int note = 0; note < 128; ++note) {
    // For example, notes 54 to 56 give band 1 and note 57 gives (4 + 2) / 3 = 2.
    const int band = note <= kFirstBandNote ? 0 : std::min(kBandCount - 1, (note - kFirstBandNote + 2) / 3);
    noteBandTable_[note] = composed_[band];
  }
  SetModuleSampleRate(44100.0f);
}

void OscillatorModule::DefineParameters(ParamSetSlot* shared) {
  if (Parameter* p = AttachParamSet(shared, kParamCount)) {
    p[kVersion].DefineNumberParam("Version", nullptr, 0.0f, 200, 9900, 2, 300, 0);
    p[kWave1].DefineListParam("Wave 1", nullptr, 0, kWaveformCount - 1, 8, 0, kWaveCells, nullptr);
    p[kRange1].DefineListParam("Range 1", nullptr, -2, 2, 3, 0, kFootageCells, nullptr);
    p[kWave2].DefineListParam("Wave 2", nullptr, 0, kWaveformCount - 1, 8, 0, kWaveCells, nullptr);
    p[kRange2].DefineListParam("Range 2", nullptr, -2, 2, 3, 0, kFootageCells, nullptr);
    p[kBalance].DefineNumberParam("Balance", "0..100", 0.0f, 0, 100, 0, 50, 0);
    paramSet_->ReplicateFirstInstance();
  }
  // Needed even when another module already defined the shared set, because the composed tables
  // belong to this module alone.
  ParamChanged(0, -1);
}

void OscillatorModule::ParamChanged(int32_t instance, int32_t index) {
  (void)index;
  const Parameter* p = GetParamRecords(instance);
  if (!p) return;
  // Balance 25 gives wave 1 a weight of 0.75 and wave 2 the remaining 0.25.
  ComposeOscillatorTables(instance, p[kWave1].GetValue(), p[kRange1].GetValue(),
                          1.0f - p[kBalance].GetNormalizedValue(), p[kWave2].GetValue(),
                          p[kRange2].GetValue());
}

void OscillatorModule::SetModuleSampleRate(float rate) {
  Module::SetModuleSampleRate(rate);
  if (!(rate > 10000.0f)) return;  // too low to build: keep what we have
  {
    // The lock must end with this block: ParamChanged below takes the same non-recursive mutex
    // again.
    std::lock_guard<std::mutex> hold(composeLock_);
    if (bank_ && bank_->Rate() == rate) return;
  }
  std::shared_ptr<const WavetableBank> bank = WavetableBank::ForRate(rate);
  if (!bank) return;
  {
    std::lock_guard<std::mutex> hold(composeLock_);
    bank_.swap(bank);
  }
  ParamChanged(0, -1);
  // The previous bank is released here, after the tables stopped reading it.
}

float OscillatorModule::BankRate() const {
  std::lock_guard<std::mutex> hold(composeLock_);
  return bank_ ? bank_->Rate() : 0.0f;
}

bool OscillatorModule::OscillatorPitch(int32_t instance, int32_t note, const WaveSample** table,
                                       float* factor) {
  const Parameter* p = GetParamRecords(instance);
  if (!p) return false;
  // Only the lower range counts here, as the higher one is already built into the tables. Ranges 1
  // and 2 at note 60 give factor 2 and index 72, which is band 7.
  const int32_t m = std::clamp(std::min(p[kRange1].GetValue(), p[kRange2].GetValue()), -2, 2);
  if (factor) *factor = std::ldexp(1.0f, m);
  const int64_t index = std::clamp<int64_t>(static_cast<int64_t>(note) + 12 * m, 12, 115);
  if (table) *table = noteBandTable_[index];
  return true;
}

const WaveSample* OscillatorModule::ModuleBandTable(int32_t instance, int32_t bandNote) const {
  (void)instance;  // one instance
  return composed_[BandIndexOfNote(bandNote)];
}

void OscillatorModule::ComposeOscillatorTables(int32_t instance, int32_t wave1, int32_t range1,
                                               float weight, int32_t wave2, int32_t range2) {
  (void)instance;
  // The lower range must come first so that the step below is at least 1; the weight is flipped to
  // stay with its wave.
  if (range1 > range2) {
    std::swap(wave1, wave2);
    std::swap(range1, range2);
    weight = 1.0f - weight;
  }
  const int64_t d = static_cast<int64_t>(range2) - range1;
  // Ranges -1 and 1 give d = 2, so the higher wave is read at every 4th sample from the band 24
  // notes up, and the mask wraps its four cycles into one table.
  const int step = static_cast<int>(std::clamp<double>(std::pow(2.0, std::min<int64_t>(d, 8)) + 0.5, 1, 16));
  const int shift = static_cast<int>(std::clamp<int64_t>(12 * d, 0, 48));
  std::lock_guard<std::mutex> hold(composeLock_);
  if (!bank_) return;
  for (int band = 0; band < kBandCount; ++band) {
    const int n = BandNote(band);
    const float* high = bank_->BankTable(n + shift, wave2);
    const float* low = bank_->BankTable(n, wave1);
    for (int i = 0; i < kWavetableSize; ++i)
      scratch_[i] = (1.0f - weight) * high[(i * step) & kWavetableMask] + weight * low[i];
    WaveSample* out = composed_[band];
    for (int i = 0; i < kWavetableSize; ++i) out[i].store(scratch_[i], std::memory_order_relaxed);
  }
}
