// The patch module holds what a program sets outside any single sound module (name, main volume,
// the modulation matrix, oscillator detune, balance and spread, the filter type, inversion and
// envelope depth, exactness, the mono switches of the LFOs, the voice limit and the preset paths).
// The sound engine is the polyphonic engine with the chorus that turns the voices' mix into the
// host's outputs.
#pragma once

#include <cstdint>

#include "instrument/chorus_distortion.h"
#include "instrument/module.h"
#include "instrument/voice.h"

class PatchModule : public Module {
 public:
  enum {
    kProgramName = 1,
    kMainVolume = 2,
    kScaleCentre = 3,
    kModSource = 4,        // 4..27
    kModAmount = 28,       // 28..51
    kModDestination = 52,  // 52..75
    kDmVolume = 76,
    kDmVelocity = 77,
    kDmWheel = 78,
    kPresetSavePath = 79,
    kPresetLoadPath = 80,
    kEnvDepth = 81,
    kDetune = 86,
    kOscBalance = 87,
    kExactness = 88,
    kFilterType = 89,
    kFilterInvert = 90,
    kSpread = 91,
    kLfo1Mono = 92,
    kLfo2Mono = 93,
    kLfo3Mono = 94,
    kVoices = 95,
    kParamCount = 96
  };

  PatchModule();
  uint32_t GetTypeCode() override { return FourCharCode("SYG2"); }
  void DefineParameters(ParamSetSlot* shared) override;
  // Keeps the engine's voice limit with "Voices".
  void ParamChanged(int32_t instance, int32_t index) override;
};

class SoundEngine : public PolyEngine {
 public:
  SoundEngine();
  ~SoundEngine() override;

  void AttachEngine(InstrumentPluginBase* plugin, int32_t channel, PatchModule* patch);
  // The chorus over the voices' mix into the two outputs.
  void RenderOutputs(float* left, float* right, int32_t count) override;

  ChorusModule chorus;
  ChorusModule* chorusPointer = &chorus;
  Parameter* patchRecords = nullptr;
  uint8_t active = 0;
};
