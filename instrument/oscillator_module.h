// The oscillator module: mixes two waveforms of the wavetable bank ("Wave 1" and "Wave 2", each
// with its footage, blended by "Balance") into 21 composed band tables of its own, which the
// voices' tuning modules read while they render.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "instrument/module.h"
#include "instrument/wavetable_bank.h"

// One sample of a composed table. The tables are recomposed in place while voices read them, so
// every sample is a relaxed atomic word (a plain load and store on the targets we build for).
using WaveSample = std::atomic<float>;
static_assert(sizeof(WaveSample) == sizeof(float), "composed tables are plain float arrays");

class OscillatorModule : public Module {
 public:
  enum { kVersion, kWave1, kRange1, kWave2, kRange2, kBalance, kParamCount };

  OscillatorModule();

  uint32_t GetTypeCode() override { return FourCharCode("MT01"); }
  void DefineParameters(ParamSetSlot* shared) override;
  // Whatever the index, recomposes the tables from the instance's parameters.
  void ParamChanged(int32_t instance, int32_t index) override;
  // A new rate takes that rate's bank and recomposes.
  void SetModuleSampleRate(float rate) override;

  // The band table that serves a note (one octave above the sounding pitch is the caller's
  // business) and the footage factor 2^m of the lower range m. False without records.
  bool OscillatorPitch(int32_t instance, int32_t note, const WaveSample** table, float* factor);
  const WaveSample* ModuleBandTable(int32_t instance, int32_t bandNote) const;
  // weight belongs to wave 1.
  void ComposeOscillatorTables(int32_t instance, int32_t wave1, int32_t range1, float weight,
                               int32_t wave2, int32_t range2);
  // The rate of the bank the tables are composed from.
  float BankRate() const;

 private:
  mutable std::mutex composeLock_;  // composers are the host and editor threads, never the renderer
  std::shared_ptr<const WavetableBank> bank_;
  WaveSample composed_[kBandCount][kWavetableSize];
  float scratch_[kWavetableSize];
  const WaveSample* noteBandTable_[128];
};
