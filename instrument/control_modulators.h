// The voice's slow control signals: envelopes, LFOs and glide. They run at one eighth of the
// sample rate and describe their output as straight pieces: at the start of a piece a modulator
// writes the output, the increment per control step and the number of steps into three cells
// its voice owns; the voice adds the increment once per step and calls NextSegment when the count
// runs out.
#pragma once

#include <cstdint>

#include "instrument/module.h"

// The step count of a piece that never ends.
const int32_t kForeverSteps = 2147482623;

class ControlModulator : public Module {
 public:
  ControlModulator();

  // Nothing unless all three cells are given.
  virtual void BindOutputs(float* output, float* increment, int32_t* counter);
  virtual void NextSegment() {}
  // Fades the output to 0 in 5 ms.
  void QuickRelease() override;
  // Stores rate / 8: every time of a modulator counts control steps.
  void SetModuleSampleRate(float rate) override;

  float ControlRate() const { return sampleRate_; }
  bool Finished() const { return finished_ != 0; }
  bool Bound() const { return bound_ != 0; }
  int32_t Segment() const { return segment_; }
  float SpeedMod() const { return speedMod_; }
  void SetSpeedMod(float m) { speedMod_ = m; }

 protected:
  float Output() const { return outputCell_ ? *outputCell_ : 0.0f; }
  void WriteCells(float output, float increment, int32_t steps);
  void WritePiece(float increment, int32_t steps);

  float* outputCell_;
  float* incrementCell_;
  int32_t* counterCell_;
  uint8_t finished_;
  float speedMod_;
  float keyScale_;
  float velScale_;
  int32_t segment_;
  float target_;
  uint8_t bound_;
};

class SegmentModulator : public ControlModulator {
 public:
  static constexpr int kMaxPieces = 32;

 protected:
  struct Piece {
    float level;
    float increment;
    int32_t steps;
  };
  // Splits a segment of steps towards target into curved pieces; gives the first one.
  void BuildPieces(float target, int32_t steps, float curvature, float* increment,
                   int32_t* firstSteps);

  Piece pieces_[kMaxPieces] = {};
  int32_t pieceIndex_ = 0;
  int32_t pieceCount_ = 0;
};

class EnvelopeModule : public SegmentModulator {
 public:
  enum {
    kVersion, kAttack, kDecay, kSustain, kFade, kRelease, kPitchScale, kVelocityScale,
    kVelocityAttack, kLogDecay, kParamCount
  };
  enum { kSegmentAttack, kSegmentDecay, kSegmentFade, kSegmentRelease, kSegmentEnded,
         kSegmentQuickRelease = 99 };

  EnvelopeModule();
  uint32_t GetTypeCode() override { return FourCharCode("ME03"); }
  void DefineParameters(ParamSetSlot* shared) override;
  void StartModuleNote(int32_t channel, int32_t note, int32_t velocity, int32_t stolen,
                       int32_t flagB) override;
  void ReleaseModuleNote(int32_t channel, int32_t note, int32_t velocity) override;
  void NextSegment() override;
  void StartSegment(int32_t k);
  void EndEnvelope();
};

class SimpleLfoModule : public ControlModulator {
 public:
  enum {
    kVersion, kOnOff, kWaveform, kFrequency, kSync, kSyncFrequency, kDelay, kAttack, kDecay,
    kUnused9, kSymmetry, kPhase, kKeyTrack, kLfoParamCount
  };
  enum { kSine, kTriangle, kSawtooth, kSquare, kNoise, kSampleHold };
  static constexpr int kSimpleParamCount = 11;

  SimpleLfoModule();
  uint32_t GetTypeCode() override { return FourCharCode("ML02"); }
  void DefineParameters(ParamSetSlot* shared) override;
  void StartModuleNote(int32_t channel, int32_t note, int32_t velocity, int32_t stolen,
                       int32_t flagB) override;
  void NextSegment() override;
  void ParamChanged(int32_t channel, int32_t index) override;
  // Cycles per control step; 0 without records.
  virtual double GetLfoRate(int32_t channel);
  virtual void SetLfoPhase(double phase);

  struct WavePiece {
    int8_t weight;  // hundredths of a period
    int8_t level;   // fiftieths
    int8_t half;    // 0 first half, 1 second half
  };

 protected:
  float WaveHz() const;
  int32_t Waveform() const;
  double SpeedFactor() const;
  void NextWavePiece();
  void TablePiece(int32_t k);
  void NoisePiece(bool ramp);
  void PositionWave(double phase);
  float PieceDuration(int32_t k) const;
  void WriteWaveState();
  void ReadWaveState();

  const WavePiece* table_ = nullptr;
  int32_t tableCount_ = 0;
  uint8_t randomBytes_[256];
  int32_t noiseIndex_ = 0;
  int32_t waveSteps_ = 0;
  float waveValue_ = 0.0f;
  float waveIncrement_ = 0.0f;
};

class LfoModule : public SimpleLfoModule {
 public:
  LfoModule();
  uint32_t GetTypeCode() override { return FourCharCode("ML01"); }
  void DefineParameters(ParamSetSlot* shared) override;
  void StartModuleNote(int32_t channel, int32_t note, int32_t velocity, int32_t stolen,
                       int32_t flagB) override;
  void NextSegment() override;
  void SetLfoPhase(double phase) override;
  void ChangeLfoSpeed(float m);

  float Amplitude() const { return ampValue_; }

 private:
  void StartAmpSegment(int32_t k);
  void ComputeOutputPiece();

  float ampValue_ = 0.0f;
  int32_t ampSegment_ = 0;
  float ampTarget_ = 0.0f;
  float ampIncrement_ = 0.0f;
  int32_t ampSteps_ = 0;
};

class GlideModule : public ControlModulator {
 public:
  enum { kVersion, kMode, kBend, kTime, kConst, kParamCount };
  enum { kModeOff, kModeBend, kModeHeld, kModeOn };

  GlideModule();
  uint32_t GetTypeCode() override { return FourCharCode("MRG0"); }
  void DefineParameters(ParamSetSlot* shared) override;
  void StartModuleNote(int32_t channel, int32_t note, int32_t velocity, int32_t stolen,
                       int32_t flagB) override;
  void NextSegment() override;
  void SetGlideStart(int32_t channel, int32_t previousNote, bool legato);

 private:
  int32_t previousNote_ = -1;
  uint8_t legato_ = 0;
};
