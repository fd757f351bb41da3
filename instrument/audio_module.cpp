/*
 * Keeps a module sounding for a short tail after its last active call, and runs a state-variable
 * filter over a voice's input buffer. Render adds nothing until the filter is ready and has
 * parameter records; it then picks the bypass or one of the responses. Both take fresh control
 * values every 8 samples through ControlStep, which leaves the coefficient, resonance and gain
 * slope for the sample loop. The gain and the state of the two stages live in the object, so the
 * sound runs on from one call to the next.
 */
#include "instrument/audio_module.h"

#include <algorithm>
#include <cmath>

#include "instrument/safe_divide.h"

// AudioModule

AudioModule::AudioModule() : sounding_(0), tailSamples_(0) {}

bool AudioModule::RenderWithTail(bool active, int32_t count) {
  if (active) {
    sounding_ = 1;
    Render(count);
    return true;
  }
  // The first inactive call after sound sets the tail length. With the default TailTime of 0.1 s
  // at 44100 Hz that is 4410 samples; at 512 per call it lasts 9 more calls, the last one rendered
  // whole.
  if (sounding_) tailSamples_ = static_cast<int32_t>(TailTime() * sampleRate_);
  sounding_ = 0;
  if (tailSamples_ > 0) {
    Render(count);
    tailSamples_ -= count;
    return true;
  }
  return false;
}

// FilterModule

FilterModule::FilterModule()
    : cutoffInput_(nullptr),
      resonanceInput_(nullptr),
      gainInput_(nullptr),
      fourthInput_(nullptr),
      rateFactor_(1.0f),
      gain_(0.0f),
      gainStep_(0.0f),
      resonanceValue_(0.0f),
      coefficient_(0.0),
      stage1_{},
      stage2_{} {}

void FilterModule::DefineParameters(ParamSetSlot* shared) {
  if (Parameter* p = AttachParamSet(shared, kParamCount)) {
    p[kVersion].DefineNumberParam("Version", nullptr, 0.0f, 200, 9900, 2, 200, 0);
    p[kOnOff].DefineSwitchParam("OffOn", 1);
    p[kType].DefineListParam("Type ", nullptr, 1, 8, 4, 1, "LP12LP24HP12HP24BP12BP24BR12BR24", nullptr);
    p[kCutoff].DefineNumberParam("Cutoff", nullptr, 4.0f, 40, 20000, 0, 20000, 0);
    p[kResonance].DefineNumberParam("Resonance", nullptr, 0.0f, 0, 100, 0, 0, 0);
    p[kRouteBalance].DefineNumberParam("RoutBal", nullptr, 0.0f, -100, 100, 2, 0, 0);
    p[kKeyFollow].DefineNumberParam("Cut KeyF", nullptr, 0.0f, 0, 100, 2, 0, 0);
    paramSet_->ReplicateFirstInstance();
  }
}

void FilterModule::UpdateReady() {
  spareByte_ = cutoffInput_ && resonanceInput_ && gainInput_ && sampleRate_ > 22000.0f;
}

void FilterModule::SetFilterRouting(const float* cutoff, const float* resonance, const float* gain,
                                    const float* fourth) {
  cutoffInput_ = cutoff;
  resonanceInput_ = resonance;
  gainInput_ = gain;
  fourthInput_ = fourth;
  UpdateReady();
}

void FilterModule::SetModuleSampleRate(float rate) {
  if (!(rate > 0.0f)) return;
  Module::SetModuleSampleRate(rate);
  // This is 1 at 44100 Hz and 0.5 at 88200 Hz, so a cutoff value keeps about the same frequency at
  // higher rates. Lower rates stay at 1.
  rateFactor_ = std::clamp(44100.0f * (1.0f / rate), 0.1f, 1.0f);
  UpdateReady();
}

void FilterModule::TrackKeyVelocity(int32_t channel, int32_t note, int32_t velocity, int32_t stolen) {
  Module::TrackKeyVelocity(channel, note, velocity, stolen);
  // A stolen voice keeps its stage memory and gain, since clearing them under a sounding voice
  // would click. A fresh one starts from silence and ramps up over its first 8 samples.
  if (records_ && !stolen) {
    stage1_ = SvfStage{};
    stage2_ = SvfStage{};
    gain_ = 0.0f;
  }
}

float FilterModule::GetModuleValue(int32_t which) {
  const Parameter* p = records_ ? records_ : GetParamRecords(0);
  if (!p) return 0.0f;
  switch (which) {
    case 0: {
      float c = p[kCutoff].GetScaledValue() * 0.00005f;
      if (c < 0.001f) c = 0.001f;
      const float key = note_ >= 0 ? static_cast<float>(note_ - centreKey_) / 96.0f : 0.0f;
      c *= std::exp2(p[kKeyFollow].GetScaledValue() * key * 8.0f);
      // The factor is 1 / (8 ln 2), so each octave is worth 1/8: without key follow, 20000 gives 1
      // and 10000 gives 0.875. The floor of 0.001 above keeps the logarithm finite.
      return 1.0f - std::log(1.0f / c) * 0.1803368777f;
    }
    case 1:
      return p[kResonance].GetScaledValue() * 0.01f;
    case 2:
      return 1.0f;
    default:
      return 0.0f;
  }
}

void FilterModule::ControlStep(const float*& cutoff, const float*& resonance, const float*& gain) {
  const float c = std::clamp(*cutoff++, 0.0f, 1.0f);
  const float x = 10.0f * c - 5.0f;
  // The cubic approximates 2^(x/4), so its fourth power over 32 approximates 2^x / 32: c = 0.5
  // gives x = 0 and g = 0.03125, and c = 1 gives about 0.99.
  const float p =
      1.0f + x * (0.174502948013078f + x * (0.0157739370387826f + x * 0.00082312050791077f));
  const float p2 = p * p;
  const float g = p2 * p2 * 0.03125f;
  const float r = std::clamp(*resonance++ * 0.9f, 0.0f, 0.9f);
  const float gScaled = rateFactor_ * g;
  resonanceValue_ = (2.0f - r) * r;
  coefficient_ = static_cast<double>(gScaled) * (2.0 - static_cast<double>(gScaled));
  gainStep_ = (*gain++ - gain_) * 0.125f;
}

template <int kType>
void FilterModule::RenderType(int32_t count) {
  const float* in = Input(0);
  float* out = CurrentOutput(0);
  if (!in || !out) return;
  const float* cutoff = cutoffInput_;
  const float* resonance = resonanceInput_;
  const float* gain = gainInput_;
  double lp = stage1_.lp, bp = stage1_.bp, hp = stage1_.hp;
  double lp2 = stage2_.lp, bp2 = stage2_.bp, hp2 = stage2_.hp;
  for (int32_t i = 0; i < count;) {
    ControlStep(cutoff, resonance, gain);
    const double f = coefficient_;
    const double damping = 1.0 - static_cast<double>(resonanceValue_);
    const float step = gainStep_;
    float g = gain_;
    const int32_t end = std::min(count, i + 8);
    for (; i < end; ++i) {
      g += step;
      const double x = in[i];
      // hp uses the lp and bp of the previous sample, while lp takes the bp just updated; changing
      // the order of these lines changes the response.
      hp = x - lp - damping * bp;
      bp += f * hp;
      lp += f * bp;
      double y;
      if (kType == kLp12) {
        y = lp;
      } else if (kType == kHp12) {
        y = hp;
      } else if (kType == kBp12) {
        y = bp;
      } else if (kType == kBr12) {
        y = lp + hp;
      } else {
        const double x2 = kType == kLp24 ? lp : kType == kHp24 ? hp : kType == kBp24 ? bp : lp + hp;
        // The second stage runs at a fixed damping of 1, so resonance shapes the first stage only.
        hp2 = x2 - lp2 - bp2;
        bp2 += f * hp2;
        lp2 += f * bp2;
        y = kType == kLp24 ? lp2 : kType == kHp24 ? hp2 : kType == kBp24 ? bp2 : lp2 + hp2;
      }
      out[i] += g * static_cast<float>(y);
    }
    // ControlStep measures the next slope from gain_, so it has to be current before the loop goes
    // round.
    gain_ = g;
  }
  stage1_.lp = lp;
  stage1_.bp = bp;
  stage1_.hp = hp;
  stage2_.lp = lp2;
  stage2_.bp = bp2;
  stage2_.hp = hp2;
}

void FilterModule::RenderBypass(int32_t count) {
  const float* in = Input(0);
  float* out = CurrentOutput(0);
  if (!in || !out) return;
  const float* cutoff = cutoffInput_;
  const float* resonance = resonanceInput_;
  const float* gain = gainInput_;
  for (int32_t i = 0; i < count;) {
    // Bypass still follows the gain control, while the memory of both stages stays as the last
    // filtered call left it.
    ControlStep(cutoff, resonance, gain);
    const int32_t end = std::min(count, i + 8);
    for (; i < end; ++i) {
      gain_ += gainStep_;
      out[i] += gain_ * in[i];
    }
  }
}

void FilterModule::Render(int32_t count) {
  if (!IsReady() || !records_ || count <= 0) return;
  if (!records_[kOnOff].IsOn()) {
    RenderBypass(count);
    return;
  }
  switch (records_[kType].GetValue()) {
    case kLp12: RenderType<kLp12>(count); break;
    case kLp24: RenderType<kLp24>(count); break;
    case kHp12: RenderType<kHp12>(count); break;
    case kHp24: RenderType<kHp24>(count); break;
    case kBp12: RenderType<kBp12>(count); break;
    case kBp24: RenderType<kBp24>(count); break;
    case kBr12: RenderType<kBr12>(count); break;
    case kBr24: RenderType<kBr24>(count); break;
    default: break;
  }
}
