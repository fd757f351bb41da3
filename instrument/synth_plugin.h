// orielsynth: the instrument's own plug-in object. It holds two oscillators, the sound engine with
// its chorus, the patch module, 24 voices and the 94-row parameter table, and wires them into the
// framework's groups and buses.
#pragma once

#include <cstdint>

#include "instrument/instrument_plugin.h"
#include "instrument/oscillator_module.h"
#include "instrument/patch_module.h"
#include "instrument/voice.h"

class SynthPlugin : public InstrumentPluginBase {
 public:
  static constexpr int32_t kRows = 94;
  static constexpr int32_t kHostParams = 58;
  static constexpr int32_t kRandomizeCommand = 30;

  explicit SynthPlugin(audioMasterCallback audioMaster);
  ~SynthPlugin() override;

  void setSampleRate(float rate) override;
  void resume() override;
  void InitChannelDefaults() override {}
  void AfterLoad() override;
  int32_t HandleCommand(int32_t command, int32_t instance, int32_t extra) override;
  void HandleParamChange(int32_t instance, Module* module, int32_t parameter) override;

  const ParamMapEntry& Row(int32_t index) const { return table_[index]; }
  OscillatorModule oscillator1;
  OscillatorModule oscillator2;
  SoundEngine engine;
  PatchModule patch;
  Voice voices[kVoiceCount];

 private:
  void BuildTable();
  void Wire();
  double MonoLfoRate(int n);

  ParamMapEntry table_[kRows];
  float oscillatorBus_[kSliceFrames];
  float distortionBus_[kSliceFrames];
  float filterBus_[kSliceFrames];
};

// The entry point every host calls: null when the host answers 0 to the version question or the
// object cannot be made.
AEffect* CreateSynthPlugin(audioMasterCallback audioMaster);
