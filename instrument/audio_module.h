// Modules that process audio-rate buffers, and the per-voice filter: a state-variable filter with
// eight responses, whose cutoff, resonance and gain arrive from the voice at the control rate
// (one value per 8 samples). Renders read the module's input buffer and add into its output
// buffer; they never clear it.
#pragma once

#include <cstdint>

#include "instrument/module.h"

class AudioModule : public Module {
 public:
  AudioModule();

  // When active: renders and reports true. Otherwise keeps rendering for TailTime after the
  // last active call, reporting whether it rendered.
  virtual bool RenderWithTail(bool active, int32_t count);
  virtual void Render(int32_t count) { (void)count; }
  virtual float TailTime() { return 0.1f; }

  bool Sounding() const { return sounding_ != 0; }
  int32_t TailLeft() const { return tailSamples_; }

 protected:
  uint8_t sounding_;
  int32_t tailSamples_;
};

class FilterModule : public AudioModule {
 public:
  enum { kVersion, kOnOff, kType, kCutoff, kResonance, kRouteBalance, kKeyFollow, kParamCount };
  enum { kLp12 = 1, kLp24, kHp12, kHp24, kBp12, kBp24, kBr12, kBr24 };

  FilterModule();
  uint32_t GetTypeCode() override { return FourCharCode("VFS0"); }
  void DefineParameters(ParamSetSlot* shared) override;
  void SetModuleSampleRate(float rate) override;
  void TrackKeyVelocity(int32_t channel, int32_t note, int32_t velocity, int32_t stolen) override;
  // 0 the cutoff control value, 1 the resonance, 2 a gain of 1.
  float GetModuleValue(int32_t which) override;
  void Render(int32_t count) override;

  void SetFilterRouting(const float* cutoff, const float* resonance, const float* gain,
                        const float* fourth);
  bool IsReady() const { return spareByte_ != 0; }
  float CurrentGain() const { return gain_; }
  double Coefficient() const { return coefficient_; }
  float Damping() const { return 1.0f - resonanceValue_; }

 private:
  struct SvfStage {
    double lp;
    double hp;
    double bp;
    double spare;
  };
  void UpdateReady();
  void ControlStep(const float*& cutoff, const float*& resonance, const float*& gain);
  template <int kType>
  void RenderType(int32_t count);
  void RenderBypass(int32_t count);

  const float* cutoffInput_;
  const float* resonanceInput_;
  const float* gainInput_;
  const float* fourthInput_;
  float rateFactor_;
  float gain_;
  float gainStep_;
  float resonanceValue_;
  double coefficient_;
  SvfStage stage1_;
  SvfStage stage2_;
};
