// The band-limited wavetable bank: 30 additive waveforms in 21 bands of three semitones, each band
// holding only the harmonics that stay below its limit at the bank's sample rate.
//
// One bank exists per sample rate in use. It is built once, under a lock, by the first module
// that asks for that rate, and it lives as long as some module holds it; a bank is never cleared
// or rebuilt in place, so instances at other rates never disturb the tables a voice is reading.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

const int kWavetableSize = 1024;
const int kWavetableMask = kWavetableSize - 1;
const int kBandCount = 21;
const int kFirstBandNote = 53;
const int kLastBandNote = 113;
const int kBandNoteStep = 3;
const int kWaveSlotCount = 32;
const int kWaveformCount = 30;
const int kHarmonicTableCount = 512;

// Band note of band k (0..20).
inline int BandNote(int band) { return kFirstBandNote + kBandNoteStep * band; }

// Band index of a band note; a note that is not one of 53, 56, ..., 110 gives the last band.
int BandIndexOfNote(int bandNote);

// Harmonics below this limit enter the band of bandNote at the given rate.
int BandLimit(int bandNote, float rate);

class WavetableBank {
 public:
  // The bank for this rate, built on first use and shared while anyone holds it. Null at
  // 10000 Hz or less, where nothing is built.
  static std::shared_ptr<const WavetableBank> ForRate(float rate);
  // How many banks have been built since the library was loaded.
  static int BuildCount();

  float Rate() const { return rate_; }
  const float* BankTable(int bandNote, int wave) const;

  // The largest magnitude of a table becomes 1.0; silent tables stay silent and no table is
  // scaled by more than 1000.
  static void NormalizePeak(float* table, int count);

  explicit WavetableBank(float rate);  // builds; use ForRate

 private:
  // One harmonic of a waveform as the recipes list it.
  struct Harmonic {
    int number;
    float amplitude;  // 1 / divisor: a negative divisor inverts
  };
  void AddWaveforms(const float* harmonics);
  // Sums a waveform's harmonics into its table in every band that holds them.
  void SumWaveform(const float* harmonics, int wave, std::vector<Harmonic> list);

  float rate_;
  int limits_[kBandCount];
  float tables_[kBandCount][kWaveSlotCount][kWavetableSize];
};
