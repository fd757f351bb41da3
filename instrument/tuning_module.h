// The tuning module turns a voice's note into a phase increment with its own octave, semitone
// and cent offsets and renders the oscillator: a wavetable read at half the output rate with
// linear interpolation, a symmetry warp of the phase, a pitch input that bends the increment and
// re-selects the band table every three semitones, and an amplitude input. It adds into the
// voice's oscillator buffer and never clears it.
#pragma once

#include <cstdint>

#include "instrument/module.h"
#include "instrument/oscillator_module.h"

// Base of the modules that render pitched copies.
class PitchModuleBase : public Module {
 public:
  virtual void SetRenderMode(int32_t mode) { renderMode_ = mode; }
  // Renders copy 0 with the current mode's render.
  virtual bool RenderSingle(int32_t count);
  // Renders five slightly detuned copies; reports copy 0's result.
  virtual bool RenderSpread(int32_t count, float spread);
  // The renders of one copy for modes 0, 2 and 1; the base renders nothing.
  virtual bool RenderHalfRate(int32_t copy) {
    (void)copy;
    return false;
  }
  virtual bool RenderModeTwo(int32_t copy) {
    (void)copy;
    return false;
  }
  virtual bool RenderModeOne(int32_t copy) {
    (void)copy;
    return false;
  }

  static const int kCopies = 5;
  // Increment factor of spread copy k (0..4) at the given spread.
  static float SpreadFactor(int copy, float spread);
  int32_t RenderMode() const { return renderMode_; }

 protected:
  bool RenderCopy(int32_t copy);

  int32_t renderCount_ = 0;
  int32_t renderMode_ = 0;
  float detuneFactor_ = 1.0f;
};

class TuningModule : public PitchModuleBase {
 public:
  enum { kVersion, kOnOff, kCent, kOctave, kSemitone, kTrack, kParamCount };

  TuningModule();

  uint32_t GetTypeCode() override { return FourCharCode("GOD2"); }
  void DefineParameters(ParamSetSlot* shared) override;
  // The note start: increment, band table and, unless the voice was taken over (a set), the
  // phases of every copy back to the start of the cycle.
  void TrackKeyVelocity(int32_t channel, int32_t note, int32_t velocity, int32_t a) override;
  bool RenderHalfRate(int32_t copy) override;

  // The oscillator and the voice's control-rate inputs (one value per 8 output samples).
  void AttachOscillator(OscillatorModule* oscillator, const float* amplitude, const float* pitch,
                        const float* symmetry);
  bool IsReady() const { return spareByte_ != 0; }

  int32_t TuningNote(int32_t note);
  float TuningFrequency(int32_t note);
  // About 2^(4x): the pitch input counts four octaves per unit.
  static float PitchFactor(float x);

  double Phase(int copy) const { return phases_[copy]; }
  int32_t BandStep(int copy) const { return bandSteps_[copy]; }
  float BaseIncrement() const { return baseIncrement_; }
  const WaveSample* CurrentBandTable() const { return table_; }

 private:
  const float* amplitudeInput_ = nullptr;
  const float* pitchInput_ = nullptr;
  const float* symmetryInput_ = nullptr;
  double phases_[kCopies] = {};
  float previous_[kCopies] = {};
  int32_t bandSteps_[kCopies] = {};
  float baseIncrement_ = 0.0f;
  const WaveSample* table_ = nullptr;
  OscillatorModule* oscillator_ = nullptr;
};
