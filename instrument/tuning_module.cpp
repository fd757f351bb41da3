/*
 * Turns a played note into a wavetable and a phase increment, then renders it at half rate, one
 * table read for every two output samples. AttachOscillator supplies the oscillator and control
 * inputs, TrackKeyVelocity prepares pitch, table and phases, and RenderSingle or RenderSpread then
 * render one or several detuned copies through RenderCopy. Each copy keeps its own phase, last
 * value and band step between calls, while the table pointer and base increment are shared. Output
 * is added to the buffer, which is how the copies mix.
 */
#include "instrument/tuning_module.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

const double kCycle = static_cast<double>(kWavetableSize);

// Brings any phase into 0 <= phase < 1024 in one step, whatever the increment was.
inline double WrapPhase(double phase) {
  if (phase >= 0.0 && phase < kCycle) return phase;
  // An infinite or NaN phase restarts at 0, since floor could not bring it back into range.
  if (!std::isfinite(phase)) return 0.0;
  // Floor also handles negative phases: -1 becomes 1023.
  phase -= kCycle * std::floor(phase / kCycle);
  // A tiny negative phase can round up to exactly 1024 in the line above; it is sent to 0 to keep
  // the upper bound strict.
  return phase < kCycle && phase >= 0.0 ? phase : 0.0;
}

// Moves the joint of the cycle's two halves: sigma below 1 stretches the first half.
inline double Warp(double phase, double sigma) {
  // The halves meet at 512 x sigma and the cycle still ends at 1024. With sigma 0.5, phase 256
  // reads at 128, 512 at 256 and 768 at 640. The fixed 512 assumes a table of 1024 samples.
  return phase < 512.0 ? sigma * phase : (phase - 512.0) * (2.0 - sigma) + 512.0 * sigma;
}

// Linear interpolation into a table; the index and fraction come from the 16.16 fixed-point
// form of w, read from the low bits of w + 1.5 x 2^36.
inline float Lookup(const WaveSample* table, double w) {
  // At this magnitude a double's last bit is worth 1/65536, so the low 32 bits hold w in 16.16
  // form. For w = 3.25 they read 0x00034000: index 3, fraction 0.25.
  const double shifted = w + 103079215104.0;
  uint64_t bits;
  std::memcpy(&bits, &shifted, sizeof bits);
  const uint32_t fixed = static_cast<uint32_t>(bits);
  const uint32_t i = (fixed >> 16) & kWavetableMask;
  const float f = static_cast<float>(fixed & 0xFFFFu) * (1.0f / 65536.0f);
  const float a = table[i].load(std::memory_order_relaxed);
  // The mask lets the last sample blend into the first, so the cycle closes without a step.
  const float b = table[(i + 1) & kWavetableMask].load(std::memory_order_relaxed);
  return (1.0f - f) * a + f * b;
}

}  // namespace

// PitchModuleBase

float PitchModuleBase::SpreadFactor(int copy, float spread) {
  // Copies 0 and 1 go sharp, 3 and 4 flat, and copy 2 falls to the default and stays in tune. A
  // spread of 10 gives copy 0 a factor of 1.011 and copy 4 one of 0.9883.
  switch (copy) {
    case 0: return 1.0f + 0.0011f * spread;
    case 1: return 1.0f + 0.00056f * spread;
    case 3: return 1.0f - 0.0006f * spread;
    case 4: return 1.0f - 0.00117f * spread;
    default: return 1.0f;
  }
}

bool PitchModuleBase::RenderCopy(int32_t copy) {
  switch (renderMode_) {
    case 0: return RenderHalfRate(copy);
    case 1: return RenderModeOne(copy);
    case 2: return RenderModeTwo(copy);
    default: return false;
  }
}

// Uses the state of copy 0, the same slot that RenderSpread uses for its sharpest copy.
bool PitchModuleBase::RenderSingle(int32_t count) {
  renderCount_ = count;
  detuneFactor_ = 1.0f;
  return RenderCopy(0);
}

bool PitchModuleBase::RenderSpread(int32_t count, float spread) {
  renderCount_ = count;
  bool first = false;
  for (int copy = 0; copy < kCopies; ++copy) {
    detuneFactor_ = SpreadFactor(copy, spread);
    const bool result = RenderCopy(copy);
    if (copy == 0) first = result;
  }
  detuneFactor_ = 1.0f;
  return first;
}

// TuningModule

TuningModule::TuningModule() = default;

void TuningModule::DefineParameters(ParamSetSlot* shared) {
  if (Parameter* p = AttachParamSet(shared, kParamCount)) {
    p[kVersion].DefineNumberParam("Version", nullptr, 0.0f, 200, 9900, 2, 200, 0);
    p[kOnOff].DefineSwitchParam("S0 On/Off", 1);
    p[kCent].DefineNumberParam("Cent", "cent", 0.0f, -100, 100, 0, 0, 0);
    p[kOctave].DefineNumberParam("Octave", nullptr, 0.0f, -2, 7, 0, 0, 0);
    p[kSemitone].DefineNumberParam("Semitone", nullptr, 0.0f, -11, 11, 0, 0, 0);
    p[kTrack].DefineSwitchParam("Track", 1);
    paramSet_->ReplicateFirstInstance();
  }
}

// Keeps the pointers, not the values behind them, so the three buffers must stay valid for as long
// as this module renders.
void TuningModule::AttachOscillator(OscillatorModule* oscillator, const float* amplitude,
                                    const float* pitch, const float* symmetry) {
  oscillator_ = oscillator;
  amplitudeInput_ = amplitude;
  pitchInput_ = pitch;
  symmetryInput_ = symmetry;
  spareByte_ = oscillator != nullptr;
}

int32_t TuningModule::TuningNote(int32_t note) {
  const Parameter* p = records_ ? records_ : GetParamRecords(0);
  if (!p) return note;
  // With tracking off, every key plays from note 24. With it on, note 60 with octave -1 and
  // semitone 7 gives 55.
  float n = p[kTrack].IsOn() ? static_cast<float>(note) : 24.0f;
  n += 12.0f * p[kOctave].GetScaledValue() + p[kSemitone].GetScaledValue();
  return static_cast<int32_t>(n + 0.5f);
}

float TuningModule::TuningFrequency(int32_t note) {
  const Parameter* p = records_ ? records_ : GetParamRecords(0);
  const float cents = p ? p[kCent].GetScaledValue() : 0.0f;
  return GetNoteFrequency(static_cast<float>(TuningNote(note)) + cents * 0.01f);
}

// Approximates 2 to the power 4x: a cubic for 2 to the power x, squared twice. An input of 0.25 is
// thus an octave up and gives about 2.006.
float TuningModule::PitchFactor(float x) {
  const float p = 1.0f + x * (0.695218770961068f + x * (0.2480732860777168f + x * 0.05362607007876781f));
  const float p2 = p * p;
  return p2 * p2;
}

void TuningModule::TrackKeyVelocity(int32_t channel, int32_t note, int32_t velocity, int32_t a) {
  if (!IsReady()) return;
  Module::TrackKeyVelocity(channel, note, velocity, a);
  if (!records_) return;
  // Kept aside because note_ is overwritten below with the note used for choosing tables.
  const int32_t played = note_;
  // Table steps per output sample: 440 Hz at a rate of 44100 with 1024 samples gives about 10.2.
  baseIncrement_ = TuningFrequency(played) * inverseRate_ * static_cast<float>(kWavetableSize);
  note_ = TuningNote(played) + 12;  // tables one octave up: the render reads at half rate
  float footage = 1.0f;
  // Cleared first, so that if the oscillator supplies no table the render leaves the output
  // untouched instead of reading the previous note's.
  table_ = nullptr;
  oscillator_->OscillatorPitch(currentChannel_, note_, &table_, &footage);
  baseIncrement_ *= footage;
  for (int copy = 0; copy < kCopies; ++copy) {
    bandSteps_[copy] = 0;
    // A nonzero a keeps phase and last value, so the waveform runs on from the previous note
    // without a jump.
    if (!a) {
      phases_[copy] = 0.0;
      previous_[copy] = 0.0f;
    }
  }
}

bool TuningModule::RenderHalfRate(int32_t copy) {
  const int k = std::clamp(copy, 0, kCopies - 1);
  const int32_t n = renderCount_;
  float* out = currentOutputs_[0];
  if (n <= 0 || !out || !table_ || !oscillator_ || !amplitudeInput_ || !pitchInput_ ||
      !symmetryInput_)
    return false;

  double phase = phases_[k];
  float previous = previous_[k];
  int32_t step = bandSteps_[k];
  const float increment = baseIncrement_ * detuneFactor_;
  const float* amplitudeIn = amplitudeInput_;
  const float* pitchIn = pitchInput_;
  const float* symmetryIn = symmetryInput_;
  const WaveSample* table = table_;
  float amplitude = 0.0f;
  double pairIncrement = 0.0;
  double sigma = 1.0;

  // One control update: amplitude, pitch bend (with a new band table every three semitones)
  // and symmetry.
  auto update = [&]() {
    amplitude = *amplitudeIn;
    const float bend = *pitchIn;
    float steps = bend * 16.01f;
    // Written as negated comparisons so that NaN is caught too and becomes -64, which keeps the
    // conversion to an integer defined.
    if (!(steps >= -64.0f)) steps = -64.0f;
    if (!(steps <= 64.0f)) steps = 64.0f;
    const int32_t s = static_cast<int32_t>(steps);
    if (s != step) {
      step = s;
      // A bend of 0.25 makes step 4 and asks for the table 12 semitones up, matching PitchFactor's
      // octave. The null footage is fine because baseIncrement_ already includes it.
      oscillator_->OscillatorPitch(0, note_ + 3 * step, &table_, nullptr);
      table = table_;
    }
    pairIncrement = 2.0 * PitchFactor(bend) * increment;
    float sym = *symmetryIn;
    // Staying between 0.01 and 1.99 keeps both slopes in Warp positive, so the table is never read
    // backwards.
    if (!(sym >= 0.01f)) sym = 0.01f;
    if (!(sym <= 1.99f)) sym = 1.99f;
    sigma = sym;
  };

  const int32_t pairs = n / 2;
  // Controls are read once per eight pairs, that is 16 samples, and the inputs move on by two
  // values each time. For n = 40 there are three updates, from values 0, 2 and 4.
  for (int32_t pair = 0; pair < pairs;) {
    update();
    amplitudeIn += 2;
    pitchIn += 2;
    symmetryIn += 2;
    const int32_t end = std::min(pairs, pair + 8);
    for (; pair < end; ++pair) {
      phase = WrapPhase(phase);
      const double w = Warp(phase, sigma);
      phase += pairIncrement;
      const float value = Lookup(table, w) * amplitude;
      // The first sample of a pair is the midpoint between the last value and the new one, which
      // is why previous_ has to survive between calls.
      out[2 * pair] += (value + previous) * 0.5f;
      out[2 * pair + 1] += value;
      previous = value;
    }
  }
  // With a single sample the loop above never ran, so amplitude, increment and symmetry are still
  // at their starting values.
  if (n == 1) update();
  // For n = 3 the phase stands two increments on after the pair, steps back one, reads, then moves
  // on two, ending three increments from the start.
  if (n & 1) {
    // The last, unpaired sample: half a pair back, then on by a whole pair.
    phase = WrapPhase(phase - 0.5 * pairIncrement);
    const double w = Warp(phase, sigma);
    phase += pairIncrement;
    const float value = Lookup(table, w) * amplitude;
    out[n - 1] += value;
    previous = value;
  }
  // fmod turns an infinite phase into NaN and WrapPhase turns that into 0, so a bad pitch input
  // cannot spoil later blocks through the stored phase.
  phases_[k] = WrapPhase(std::fmod(phase, kCycle));
  previous_[k] = previous;
  bandSteps_[k] = step;
  return false;
}
