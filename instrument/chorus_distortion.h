// The per-voice distortion (first stage of every voice) and the engine-wide chorus: a 2048-sample
// delay line read by two or four taps that three LFOs move, added with the dry signal into the
// host's outputs.
#pragma once

#include <cstdint>

#include "instrument/audio_module.h"
#include "instrument/control_modulators.h"

class DistortionModule : public AudioModule {
 public:
  enum { kVersion, kOnOff, kIntense, kType, kParamCount };
  enum { kHard, kSoft, kModulated };

  DistortionModule();
  uint32_t GetTypeCode() override { return FourCharCode("VD01"); }
  void DefineParameters(ParamSetSlot* shared) override;
  float GetModuleValue(int32_t which) override;
  void Render(int32_t count) override;

  // The two control inputs that only the "Modula" type reads.
  void SetControlInputs(const float* gain, const float* intensity);

 private:
  const float* gainInput_;
  const float* intensityInput_;
};

class ChorusModule : public AudioModule {
 public:
  enum {
    kVersion, kOnOff, kTime, kTimeSpread, kSpeed, kSpeedSpread, kWet, kMode, kInvert, kParamCount
  };
  static constexpr int kLineLength = 2048;
  static constexpr int kLfoCount = 4;

  ChorusModule();
  uint32_t GetTypeCode() override { return FourCharCode("VCH0"); }
  void DefineParameters(ParamSetSlot* shared) override;
  // The reset: LFOs restarted as triangles, read positions and delay line cleared.
  void Hook1() override;
  void ResetChorus() { Hook1(); }
  void ParamChanged(int32_t instance, int32_t index) override;
  // The tap delays are held in samples, so a new rate recomputes them.
  void SampleRateChanged() override;
  void Render(int32_t count) override;

  SimpleLfoModule* Lfo(int i) { return &lfos_[i & 3]; }
  int32_t WriteIndex() const { return writeIndex_; }
  double Position(int tap) const { return positions_[tap & 3]; }
  float BaseDelay(int tap) const { return delays_[tap % 3]; }
  float WetLevel() const { return wet_; }

 private:
  template <bool kFourTaps, bool kStereoIn>
  void RenderTaps(int32_t count);
  void Rebase(int taps);
  void UpdateDelays(const Parameter* p);

  SimpleLfoModule lfos_[kLfoCount];
  float lfoValue_[3];
  float lfoIncrement_[3];
  int32_t lfoSteps_[3];
  float delays_[3];
  float wet_;
  double positions_[4];
  double increments_[4];
  int32_t writeIndex_;
  float line_[kLineLength];
};
