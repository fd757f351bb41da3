/*
 * Both modules add into their output buffers instead of overwriting them. The distortion bends
 * each sample with one of three curves chosen by a parameter. The chorus writes its input into a
 * circular delay line and reads it back at fractional positions; once per block of up to eight
 * frames it steps its LFOs, derives tap targets and sets how fast each tap moves. Parameter
 * records have to be attached before Render does anything, and the chorus also needs a sample rate
 * above 1000.
 */
#include "instrument/chorus_distortion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// DistortionModule

DistortionModule::DistortionModule() : gainInput_(nullptr), intensityInput_(nullptr) {}

void DistortionModule::DefineParameters(ParamSetSlot* shared) {
  if (Parameter* p = AttachParamSet(shared, kParamCount)) {
    p[kVersion].DefineNumberParam("Version", nullptr, 0.0f, 200, 9900, 2, 200, 0);
    p[kOnOff].DefineSwitchParam("S0 On/Off", 1);
    p[kIntense].DefineNumberParam("Intense", nullptr, 0.0f, 0, 100, 2, 0, 0);
    p[kType].DefineListParam("Type ", nullptr, 0, 2, 6, 0, "Hard  Soft  Modula", nullptr);
    paramSet_->ReplicateFirstInstance();
  }
}

// The pointers are kept, not the values, so both arrays must still be valid when Render runs. It
// consumes one value of each per eight frames: 64 frames read 8.
void DistortionModule::SetControlInputs(const float* gain, const float* intensity) {
  gainInput_ = gain;
  intensityInput_ = intensity;
}

float DistortionModule::GetModuleValue(int32_t which) {
  if (!records_ || which != 0) return 0.0f;
  return records_[kIntense].GetScaledValue();
}

void DistortionModule::Render(int32_t count) {
  if (!records_ || count <= 0) return;
  const float* in = Input(0);
  float* out = CurrentOutput(0);
  if (!in || !out) return;
  const float intense = records_[kIntense].GetScaledValue();
  switch (records_[kType].GetValue()) {
    case kHard: {
      if (intense <= 0.0f) {
        for (int32_t i = 0; i < count; ++i) out[i] += in[i];
        return;
      }
      // The fourth root makes low settings bite early: an intensity of 0.0625 already gives k =
      // 0.5, a = 0.5, b = 0.19 and c = 0.501. At k = 1 the 0.001 left in c keeps the division
      // defined for a zero sample.
      const float k = std::pow(intense, 0.25f);
      const float a = 1.0f - k, b = 0.38f * k, c = 1.001f - k;
      for (int32_t i = 0; i < count; ++i) {
        const float x = in[i];
        out[i] += x * (a + b / (std::fabs(x) + c));
      }
      return;
    }
    case kSoft: {
      const float s = intense;
      for (int32_t i = 0; i < count; ++i) {
        const float x = in[i];
        // At s = 1 an input of 0.5 becomes 0.75 and an input of 1 becomes 0.5: the curve lifts
        // quiet samples and folds back beyond its peak at 0.625.
        out[i] += x * (1.0f - s) + 0.5f * s * x * (5.0f - 4.0f * std::fabs(x));
      }
      return;
    }
    case kModulated: {
      if (!gainInput_ || !intensityInput_) return;
      const float* g = gainInput_;
      const float* n = intensityInput_;
      for (int32_t i = 0; i < count;) {
        const float gain = *g++;
        const float k = std::clamp(std::pow(std::max(0.0f, *n++), 0.25f), 0.0f, 1.0f);
        const int32_t end = std::min(count, i + 8);
        for (; i < end; ++i) {
          const float x = in[i];
          out[i] += gain * (0.35f * k * x / (std::fabs(x) + 1.001f - k) + (1.0f - k) * x);
        }
      }
      return;
    }
    default:
      return;
  }
}

// ChorusModule

ChorusModule::ChorusModule()
    : lfoValue_{},
      lfoIncrement_{},
      lfoSteps_{},
      delays_{},
      wet_(0.0f),
      positions_{},
      increments_{},
      writeIndex_(100) {
  std::memset(line_, 0, sizeof line_);
  for (int i = 0; i < 3; ++i) lfos_[i].BindOutputs(&lfoValue_[i], &lfoIncrement_[i], &lfoSteps_[i]);
}

void ChorusModule::DefineParameters(ParamSetSlot* shared) {
  if (Parameter* p = AttachParamSet(shared, kParamCount)) {
    p[kVersion].DefineNumberParam("Version", nullptr, 0.0f, 200, 9900, 2, 200, 0);
    p[kOnOff].DefineSwitchParam("OffOn", 1);
    p[kTime].DefineNumberParam("Chorus Time", "ms", 4.0f, 1, 500, 2, 200, 0);
    p[kTimeSpread].DefineNumberParam("Chorus TimeSpread", "%", 0.0f, 0, 90, 2, 30, 0);
    p[kSpeed].DefineNumberParam("Chorus Speed", "Hz", 4.0f, 20, 4000, 3, 200, 0);
    p[kSpeedSpread].DefineNumberParam("Chorus SpeedSpread", "%", 0.0f, 0, 90, 2, 30, 0);
    p[kWet].DefineNumberParam("Chorus Wet", "%", 0.0f, 0, 100, 2, 60, 0);
    p[kMode].DefineNumberParam("Chorus Mode", nullptr, 0.0f, 0, 1, 0, 0, 0);
    p[kInvert].DefineSwitchParam("Invert Signal", 0);
    paramSet_->ReplicateFirstInstance();
  }
}

void ChorusModule::Hook1() {
  const int32_t channel = currentChannel_ < 0 ? 0 : currentChannel_;
  for (int i = 0; i < 3; ++i) {
    // The waveform goes in first because StartModuleNote picks the wave table from it.
    if (Parameter* p = lfos_[i].GetParamRecords(channel))
      p[SimpleLfoModule::kWaveform].SelectListEntryByText("Triang");
    lfos_[i].StartModuleNote(channel, 60, 127, 0, 0);
  }
  for (double& p : positions_) p = 0.0;
  for (double& d : increments_) d = 0.0;
  writeIndex_ = 100;
  std::memset(line_, 0, sizeof line_);
}

void ChorusModule::ParamChanged(int32_t instance, int32_t index) {
  Parameter* p = GetParamRecords(instance);
  if (!p) return;
  if (index == -1 || index == kSpeed || index == kSpeedSpread) {
    const float speed = p[kSpeed].GetScaledValue();
    const float spread = p[kSpeedSpread].GetScaledValue();
    // The second LFO runs slower and the third faster than the first: 2 Hz with a spread of 0.25
    // gives 2, 1.5 and 2.5 Hz.
    const float hz[3] = {speed, (1.0f - spread) * speed, (1.0f + spread) * speed};
    for (int i = 0; i < 3; ++i) {
      if (Parameter* q = lfos_[i].GetParamRecords(instance)) {
        q[SimpleLfoModule::kFrequency].SetParamClamped(static_cast<int32_t>(hz[i] * 100.0f));
        // This is the lowest sync entry, at which WaveHz ignores the tempo and follows the
        // frequency parameter.
        q[SimpleLfoModule::kSyncFrequency].SetParamClamped(-13);
      }
    }
  }
  // LFO speeds are stored for whichever instance changed, but delays and wet level exist once and
  // follow the current channel, a negative one counting as 0.
  if (instance != (currentChannel_ < 0 ? 0 : currentChannel_)) return;
  // Two-tap rendering leaves positions 2 and 3 standing still, so they restart from tap 0 instead
  // of a stale place.
  if (index == -1 || index == kMode) positions_[2] = positions_[3] = positions_[0];
  UpdateDelays(p);
  wet_ = p[kWet].GetScaledValue();
  if (p[kInvert].IsOn()) wet_ = -wet_;
}

void ChorusModule::SampleRateChanged() {
  if (const Parameter* p = GetParamRecords(currentChannel_ < 0 ? 0 : currentChannel_)) UpdateDelays(p);
}

void ChorusModule::UpdateDelays(const Parameter* p) {
  // Before the host names a rate, the rate the instrument starts with.
  const float rate = sampleRate_ > 0.0f ? sampleRate_ : 44100.0f;
  const float spread = p[kTimeSpread].GetScaledValue();
  // Time is in milliseconds: 2 ms at 44100 Hz is 88.2 samples. A spread of 0.2 then gives 110.25
  // and about 62.6 for the other two.
  delays_[0] = p[kTime].GetScaledValue() * rate * 0.001f;
  delays_[1] = (1.0f + 1.25f * spread) * delays_[0];
  delays_[2] = (1.0f - 1.45f * spread) * delays_[0];
}

template <bool kFourTaps, bool kStereoIn>
void ChorusModule::RenderTaps(int32_t count) {
  const float* inLeft = Input(0);
  const float* inRight = kStereoIn ? Input(1) : Input(0);
  float* outLeft = CurrentOutput(0);
  float* outRight = CurrentOutput(1);
  if (!inLeft || !inRight || !outLeft || !outRight) return;
  const float w = wet_;
  float dry;
  if (outLeft == outRight) {
    // Both channels add into one buffer here, so the gain is half that of the separate case below.
    dry = kFourTaps ? 0.5f - 0.3f * std::fabs(w) : 0.5f - 0.25f * std::fabs(w);
  } else {
    dry = kFourTaps ? 1.0f - 0.6f * std::fabs(w) : 1.0f - 0.5f * std::fabs(w);
  }
  const int lfos = kFourTaps ? 3 : 1;
  const int taps = kFourTaps ? 4 : 2;
  for (int32_t i = 0; i < count;) {
    for (int l = 0; l < lfos; ++l) {
      lfoValue_[l] += lfoIncrement_[l];
      if (--lfoSteps_[l] <= 0) lfos_[l].NextSegment();
    }
    const double writeAt = writeIndex_;
    // Taps 0 and 1 swing in opposite directions around the same delay, between about a third and
    // five thirds of it.
    const double m = 0.66666 * lfoValue_[0];
    double targets[4];
    targets[0] = writeAt - (1.0 + m) * delays_[0];
    targets[1] = writeAt - (1.0 - m) * delays_[0];
    targets[2] = writeAt - (1.0 - 0.75 * lfoValue_[1]) * delays_[1];
    targets[3] = writeAt - (1.0 + 0.75 * lfoValue_[2]) * delays_[2];
    // Each tap aims to reach its target in eight samples, but its speed is held within 0.8 to
    // 1.25, which bounds the pitch shift. A distance of 11.8 samples asks for 1.475 and gets 1.25.
    for (int t = 0; t < taps; ++t)
      increments_[t] = std::clamp((targets[t] - positions_[t]) * 0.125, 0.8, 1.25);
    const int32_t end = std::min(count, i + 8);
    for (; i < end; ++i) {
      const float left = inLeft[i];
      const float right = inRight[i];
      line_[writeIndex_ & (kLineLength - 1)] = kStereoIn ? (left + right) * 0.5f : left;
      ++writeIndex_;
      float tap[4];
      for (int t = 0; t < taps; ++t) {
        const double pos = positions_[t];
        const double fl = std::floor(pos);
        const int64_t idx = static_cast<int64_t>(fl);
        const float f = static_cast<float>(pos - fl);
        tap[t] = line_[idx & (kLineLength - 1)] * (1.0f - f) + line_[(idx + 1) & (kLineLength - 1)] * f;
        positions_[t] = pos + increments_[t];
      }
      if (kFourTaps) {
        outLeft[i] += (left + w * (tap[0] + tap[2])) * dry;
        outRight[i] += (right + w * (tap[1] + tap[3])) * dry;
      } else {
        outLeft[i] += (left + w * tap[0]) * dry;
        outRight[i] += (right + w * tap[1]) * dry;
      }
    }
  }
  if (writeIndex_ > 1000000) Rebase(taps);
}

// Moving the write index and the active taps by the same multiple of the line length changes
// neither their spacing nor the slots they address. Index 1000001 becomes 577 + 2048 = 2625, and a
// tap at 999901 becomes 2525. The index is stored last because the loop needs the old one.
void ChorusModule::Rebase(int taps) {
  const int32_t rebased = (writeIndex_ & (kLineLength - 1)) + kLineLength;
  for (int t = 0; t < taps; ++t) positions_[t] = rebased - (writeIndex_ - positions_[t]);
  writeIndex_ = rebased;
}

void ChorusModule::Render(int32_t count) {
  if (sampleRate_ <= 1000.0f || !records_ || count <= 0) return;
  const bool four = records_[kMode].GetValue() == 1;
  if (MonoInput()) {
    if (four) RenderTaps<true, false>(count);
    else RenderTaps<false, false>(count);
  } else {
    if (four) RenderTaps<true, true>(count);
    else RenderTaps<false, true>(count);
  }
}
