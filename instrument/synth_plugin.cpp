/*
 * Builds the instrument and keeps its derived state in step with its parameters. Construction
 * fills the parameter table first, then wires modules and voices into groups, and finally forces
 * the fixed values and captures program 0. Sound runs from the two tuning groups through one
 * shared bus to distortion, filter and chorus, each stage reading the bus the previous one fills.
 * Parameter changes arrive in HandleParamChange, which starts preset loading and saving,
 * recomputes the mono LFO rates held in the engine and selects the filter's response. Table rows
 * for voice modules point at voice 0, whose modules head the per-voice lists.
 */
#include "instrument/synth_plugin.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstring>
#include <memory>

#include "instrument/support_utils.h"
#include "instrument/synth_editor.h"

namespace {

// The rows the randomiser changes, in order.
const int32_t kRandomRows[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 15, 16, 17,
                               18, 19, 20, 21, 22, 23, 24, 25, 28, 31, 37, 26, 29, 32, 38, 27, 30,
                               33, 39, 40, 41, 42, 43, 49, 50, -1};

}  // namespace

AEffect* CreateSynthPlugin(audioMasterCallback audioMaster) {
  // A host that answers 0 to the version question gets no instrument. The null test comes first
  // because the question is itself a call through this pointer.
  if (!audioMaster || audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
  // Nothing may unwind into the host: a part that cannot be allocated makes no instrument.
  try {
    // Held by unique_ptr so that an instrument that is not whole is destroyed on return; release()
    // hands a whole one over to the host through its AEffect.
    std::unique_ptr<SynthPlugin> plugin(new SynthPlugin(audioMaster));
    return plugin->IsWhole() ? plugin.release()->getAeffect() : nullptr;
  } catch (...) {
    return nullptr;
  }
}

// The order of steps matters: the table is in place before the editor is created, and the groups
// and engine are wired before AfterLoad() passes values on to the chorus.
SynthPlugin::SynthPlugin(audioMasterCallback audioMaster)
    : InstrumentPluginBase(audioMaster, 1, kRows, kHostParams, "Oriel"),
      oscillatorBus_{},
      distortionBus_{},
      filterBus_{} {
  // Stores addresses of members, which exist by now because members are constructed before this
  // body runs.
  BuildTable();
  setUniqueID(FourCharCode('F', 'N', 'K', 'Q'));
  std::strcpy(productName_, "Oriel");
  std::strcpy(effectName_, "Oriel");
  paramTable_ = table_;
  patchModule_ = &patch;
  engines_[0] = &engine;
  SetOutputConfiguration(1, 0);
  globalSettings.SetParamValue(0, GlobalSettingsModule::kStereoOuts, 1);
  globalSettings.SetParamValue(0, GlobalSettingsModule::kMonoOuts, 0);
  if (audioMaster) setNumOutputs(TotalOutputs());
  // The editor registers itself as the plug-in's editor and its listener (none natively).
  CreateSynthEditor(this);
  Wire();
  // The initial patch gets the values every loaded program gets.
  AfterLoad();
  // Taken after AfterLoad(), so the stored program 0 already holds the forced values.
  CaptureProgramChunk(0, 0);
  suspend();
}

SynthPlugin::~SynthPlugin() {
  // The editor goes first, while everything it refers to is still there.
  AEffEditor* owned = getEditor();
  // Both references are dropped before the delete, so nothing can call into an editor that is
  // being destroyed. Natively the pointer is null and the delete does nothing.
  setEditor(nullptr);
  SetEditorListener(nullptr);
  delete owned;
}

// Maps each row number to a module and one of its parameters. The row numbers are shared with the
// editor's layout and with kRandomRows, so moving a row means changing those too.
void SynthPlugin::BuildTable() {
  std::memset(table_, 0, sizeof table_);
  auto row = [this](int32_t i, const char* name, Module* module, int32_t parameter, int32_t instance = -1,
                    uint32_t flags = 0) { table_[i] = ParamMapEntry{i, name, instance, 0, module, parameter, flags}; };
  // Voice parameters are mapped to voice 0 alone; Wire() lists the same modules of the other
  // voices behind it.
  Voice& v = voices[0];
  row(0, "Osc 1 Wave 1", &oscillator1, OscillatorModule::kWave1);
  row(1, "Osc 2 Wave 1", &oscillator2, OscillatorModule::kWave1);
  row(2, "Osc 1 Wave 2", &oscillator1, OscillatorModule::kWave2);
  row(3, "Osc 2 Wave 2", &oscillator2, OscillatorModule::kWave2);
  row(4, "Osc 1 Range 1", &oscillator1, OscillatorModule::kRange1);
  row(5, "Osc 2 Range 1", &oscillator2, OscillatorModule::kRange1);
  row(6, "Osc 1 Range 2", &oscillator1, OscillatorModule::kRange2);
  row(7, "Osc 2 Range 2", &oscillator2, OscillatorModule::kRange2);
  row(8, "Osc 1 Mix", &oscillator1, OscillatorModule::kBalance);
  row(9, "Osc 2 Mix", &oscillator2, OscillatorModule::kBalance);
  row(10, "Filter Type", &patch, PatchModule::kFilterType);
  row(11, "Filter Cutoff", &v.filter, FilterModule::kCutoff);
  row(12, "Filter Resonance", &v.filter, FilterModule::kResonance);
  row(13, "Filter Env-Depth", &patch, PatchModule::kEnvDepth);
  row(14, "Filter Env Mode", &patch, PatchModule::kFilterInvert);
  static const char* const kAmpNames[5] = {"Amp-Env Attack", "Amp-Env Decay", "Amp-Env Sustain",
                                           "Amp-Env Fade", "Amp-Env Release"};
  static const char* const kFilNames[5] = {"Fil-Env Attack", "Fil-Env Decay", "Fil-Env Sustain",
                                           "Fil-Env Fade", "Fil-Env Release"};
  for (int k = 0; k < 5; ++k) {
    // Attack, decay, sustain, fade and release are parameters 1 to 5 of an envelope. Amp rows are
    // odd and filter rows even: k = 2 gives amp sustain in row 19 and filter sustain in row 20.
    row(15 + 2 * k, kAmpNames[k], &v.ampEnvelope, 1 + k);
    row(16 + 2 * k, kFilNames[k], &v.filterEnvelope, 1 + k);
  }
  LfoModule* lfos[3] = {&v.lfo1, &v.lfo2, &v.lfo3};
  // Five blocks of three rows, one row per LFO in each block. For n = 1 the second LFO takes rows
  // 26, 29, 32, 35 and 38. LFOs 2 and 3 are fully mapped although their rows are named "reserved".
  for (int n = 0; n < 3; ++n) {
    row(25 + n, n == 0 ? "LFO 1 Attack" : "reserved", lfos[n], LfoModule::kAttack);
    row(28 + n, n == 0 ? "LFO 1 Wave" : "reserved", lfos[n], LfoModule::kWaveform);
    row(31 + n, n == 0 ? "LFO 1 Frequency" : "reserved", lfos[n], LfoModule::kFrequency);
    // The mono switches belong to the patch and not to the LFO, which is why MonoLfoRate() and
    // HandleParamChange() look for them there.
    row(34 + n, n == 0 ? "LFO 1 Mono" : "reserved", &patch, PatchModule::kLfo1Mono + n);
    row(37 + n, n == 0 ? "LFO 1 Sync" : "reserved", lfos[n], LfoModule::kSyncFrequency);
  }
  static const char* const kModNames[4] = {"Mod Amount 1", "Mod Amount 2", "Mod Amount 3", "Mod Amount 4"};
  for (int k = 0; k < 4; ++k) row(40 + k, kModNames[k], &patch, PatchModule::kModAmount + k);
  row(44, "Main Volume", &patch, PatchModule::kMainVolume);
  row(45, "Glide Time", &v.glide, GlideModule::kTime);
  row(46, "Glide Mode", &v.glide, GlideModule::kMode);
  row(47, "Glide Bend", &v.glide, GlideModule::kBend);
  row(48, "Glide Time/Rate", &v.glide, GlideModule::kConst);
  row(49, "Detune", &patch, PatchModule::kDetune);
  row(50, "Osc Balance", &patch, PatchModule::kOscBalance);
  row(51, "Precision", &patch, PatchModule::kExactness);
  row(52, "Voices", &patch, PatchModule::kVoices);
  row(53, "Spread", &patch, PatchModule::kSpread);
  row(54, "Chorus Wet", &engine.chorus, ChorusModule::kWet);
  row(55, "Chorus Time", &engine.chorus, ChorusModule::kTime);
  row(56, "Chorus Rate", &engine.chorus, ChorusModule::kSpeed);
  row(57, "Drive", &v.distortion, DistortionModule::kIntense);
  // Gives every remaining row an empty entry first. The calls below overwrite some of them, so
  // this loop has to stay ahead of those calls.
  for (int i = 58; i < kRows; ++i) row(i, "-", nullptr, -1);
  row(62, "-", &controllerAssign, ControllerAssignModule::kOnOff, 0);
  row(66, "-", &globalSettings, GlobalSettingsModule::kGlobalTune, 0);
  row(69, "-", &patch, PatchModule::kDmVolume);
  row(70, "-", &patch, PatchModule::kDmVelocity);
  row(71, "-", &patch, PatchModule::kDmWheel);
  for (int k = 0; k < 4; ++k) {
    row(72 + k, "-", &patch, PatchModule::kModSource + k);
    row(76 + k, "-", &patch, PatchModule::kModDestination + k);
  }
  row(80, "-", &patch, PatchModule::kProgramName);
  row(81, "-", &patch, PatchModule::kPresetLoadPath);
  row(82, "-", &patch, PatchModule::kPresetSavePath);
  row(87, "-", &systemSettings, SystemSettingsModule::kKnobMovement, 0);
  row(89, "-", &globalSettings, GlobalSettingsModule::kGenerationRange, 0);
  row(91, "-", &channelSettings, ChannelModule::kPitchBendAmount);
  // Rows 92 and 93 repeat the parameters of rows 53 and 54 with flag 1, giving the editor a second
  // control on the same value.
  row(92, "-", &patch, PatchModule::kSpread, -1, 1);
  row(93, "-", &engine.chorus, ChorusModule::kWet, -1, 1);
}

void SynthPlugin::Wire() {
  // Seeding from the clock gives instances different random sequences. The cast keeps the low 32
  // bits, the ones that change fastest.
  utility.SeedGenerator(static_cast<uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  // A single set of buffers serves all the voices, so what one voice leaves there does not survive
  // the rendering of the next.
  float* shared[kSharedVoiceBuffers];
  for (int i = 0; i < kSharedVoiceBuffers; ++i) shared[i] = sharedBuffers_[i];
  for (int i = 0; i < kVoiceCount; ++i) {
    voices[i].SetSharedBuffers(shared);
    voices[i].WireVoice(this, &patch, &oscillator1, &oscillator2);
    voices_[i] = &voices[i];
  }
  int32_t g = 0;
  RegisterModuleGroup(&g, &patch, sizeof patch, 0, 1);
  RegisterModuleGroup(&g, &oscillator1, sizeof oscillator1, 0, 1);
  RegisterModuleGroup(&g, &oscillator2, sizeof oscillator2, 1, 1);
  // Group numbers follow the count, so the chorus gets the current groupCount_ as its number. This
  // line must stay directly before the chorus registration, or filterBus_ would be linked to
  // another group.
  const int32_t chorusGroup = groupCount_;
  RegisterModuleGroup(&g, &engine.chorus, sizeof engine.chorus, 0, 1);
  for (int i = 0; i < 4; ++i) RegisterModuleGroup(&g, engine.chorus.Lfo(i), sizeof(SimpleLfoModule), 3 + i, 1);
  // Registers one module of every voice as a single group: voice 0 opens the list and the loop
  // fills slots 1 to kVoiceCount - 1. The returned group number is what the links and routes below
  // need.
  auto list = [this](Module* (*member)(Voice&), int32_t order) {
    int32_t group = 0;
    RegisterModuleList(&group, member(voices[0]), order, kVoiceCount);
    for (int i = 1; i < kVoiceCount; ++i) SetGroupModule(group, i, member(voices[i]));
    return group;
  };
  list([](Voice& v) -> Module* { return &v.lfo1; }, 0);
  list([](Voice& v) -> Module* { return &v.lfo2; }, 1);
  list([](Voice& v) -> Module* { return &v.lfo3; }, 2);
  list([](Voice& v) -> Module* { return &v.ampEnvelope; }, 0);
  list([](Voice& v) -> Module* { return &v.filterEnvelope; }, 1);
  list([](Voice& v) -> Module* { return &v.glide; }, 0);
  const int32_t tuning1 = list([](Voice& v) -> Module* { return &v.tuning1; }, 0);
  const int32_t tuning2 = list([](Voice& v) -> Module* { return &v.tuning2; }, 1);
  const int32_t distortion = list([](Voice& v) -> Module* { return &v.distortion; }, 0);
  const int32_t filter = list([](Voice& v) -> Module* { return &v.filter; }, 0);
  // Links name the group that reads a bus, routes the group that writes it. The groups therefore
  // have to be registered before either call.
  AddOutputLink(oscillatorBus_, distortion, 0, true, guard_);
  AddOutputLink(distortionBus_, filter, 0, true, guard_);
  AddOutputLink(filterBus_, chorusGroup, 0, false, guard_);
  // Both tuning groups write to oscillatorBus_, so the two oscillators are mixed there;
  // TuningModule's half-rate render adds to its output instead of replacing it.
  AddModuleRoute("Osc 0", tuning1, 0, oscillatorBus_, -1, 0);
  AddModuleRoute("Osc 1", tuning2, 0, oscillatorBus_, -1, 0);
  AddModuleRoute("Dist", distortion, 0, distortionBus_, -1, 0);
  AddModuleRoute("Fil 0", filter, 0, filterBus_, -1, 0);
  engine.AttachEngine(this, 0, &patch);
  SelectProgramForChannel(0, 0);
}

// n counts from 1 to 3, unlike the array, and other values would read outside it. A rate of 0
// means that the LFO's mono switch is off. Otherwise an LFO rate of 0.4 gives 0.05.
double SynthPlugin::MonoLfoRate(int n) {
  LfoModule* lfos[3] = {&voices[0].lfo1, &voices[0].lfo2, &voices[0].lfo3};
  if (!patch.GetParamValue(0, PatchModule::kLfo1Mono + n - 1)) return 0.0;
  return lfos[n - 1]->GetLfoRate(0) / 8.0;
}

void SynthPlugin::setSampleRate(float rate) {
  // The base class goes first so that the LFO rates below are computed from the new sample rate.
  InstrumentPluginBase::setSampleRate(rate);
  for (int n = 1; n <= 3; ++n) engine.monoRates[n] = MonoLfoRate(n);
}

void SynthPlugin::resume() {
  InstrumentPluginBase::resume();
  engine.chorus.ResetChorus();
  // Runs on each resume until a bank counts as loaded, so later resumes do not replace the
  // programs in use.
  if (!bankLoaded_) LoadPresetFolder("FreeOrielFx", nullptr, "FreeOrielLoadPresetPath");
}

// Overrides what a program may carry for settings this instrument keeps fixed: channel routing,
// the mono switches, the chorus setup and the distortion type. A module without parameter records
// is skipped.
void SynthPlugin::AfterLoad() {
  if (Parameter* c = channelSettings.GetParamRecords(0)) {
    c[ChannelModule::kMidiChannel].SetParamClamped(ChannelModule::kAnyChannel);
    c[ChannelModule::kProgram].SetParamClamped(0);
    c[ChannelModule::kOutput].SetParamClamped(0);
    c[ChannelModule::kMute].SetParamClamped(0);
    c[ChannelModule::kSolo].SetParamClamped(0);
  }
  if (Parameter* p = patch.GetParamRecords(0)) {
    p[PatchModule::kLfo1Mono].SetParamClamped(0);
    p[PatchModule::kLfo2Mono].SetParamClamped(0);
    p[PatchModule::kLfo3Mono].SetParamClamped(0);
  }
  if (Parameter* p = engine.chorus.GetParamRecords(0)) {
    p[ChorusModule::kOnOff].SetParamClamped(1);
    p[ChorusModule::kTimeSpread].SetParamClamped(30);
    p[ChorusModule::kSpeedSpread].SetParamClamped(30);
    p[ChorusModule::kMode].SetParamClamped(1);
    p[ChorusModule::kInvert].SetParamClamped(0);
  }
  voices[0].distortion.SetParamValue(0, DistortionModule::kType, DistortionModule::kHard);
  // The chorus values above were written straight into the records, so the module is told here
  // that everything changed; -1 stands for all parameters.
  engine.chorus.ParamChanged(0, -1);
}

// Commands handled here return their own number, even when there was nothing to do; the others
// return the base class's result. The editor, if there is one, is refreshed after either.
int32_t SynthPlugin::HandleCommand(int32_t command, int32_t instance, int32_t extra) {
  int32_t result = command;
  if (command == 5 || command == 6) {
    char path[kRegistryTextSize] = {};
    // Stepping starts from the last path stored by a preset load. If none has been stored yet, the
    // command does nothing.
    if (Utility::ReadRegistryValue(this, "OrielLoadPresetPath", path, sizeof path))
      StepPresetFile(instance, 81, command == 5 ? 1 : 0, path);
  } else if (command == kRandomizeCommand) {
    // The list ends at -1. It leaves out row 14, the mono switches 34 to 36, volume and glide in
    // 44 to 48, and rows 51 to 57.
    RandomizeParameters(0, kRandomRows);
  } else {
    result = InstrumentPluginBase::HandleCommand(command, instance, extra);
  }
  if (editorListener_) editorListener_->RefreshAll();
  return result;
}

// Reacts after the base class has handled the change. A parameter of -1 means that a whole set
// changed: LFO and filter state are then recomputed, but the save and load paths need an exact
// match, so reading a program never starts a file operation.
void SynthPlugin::HandleParamChange(int32_t instance, Module* module, int32_t parameter) {
  InstrumentPluginBase::HandleParamChange(instance, module, parameter);
  const bool all = parameter == -1;
  if (module == &patch && parameter == PatchModule::kPresetSavePath) {
    char path[kParamTextMax + 1] = {};
    patch.GetParamText(0, PatchModule::kPresetSavePath, path, sizeof path);
    // The path is copied out and cleared before the file is written, so the patch no longer holds
    // it while the program is being saved.
    if (Parameter* p = patch.GetParamRecords(0)) p[PatchModule::kPresetSavePath].SetParamTextValue("");
    WriteFxpFile(path);
  }
  if (module == &patch && parameter == PatchModule::kPresetLoadPath) {
    char path[kParamTextMax + 1] = {};
    patch.GetParamText(0, PatchModule::kPresetLoadPath, path, sizeof path);
    if (Parameter* p = patch.GetParamRecords(0)) p[PatchModule::kPresetLoadPath].SetParamTextValue("");
    if (path[0]) {
      // Remembered before loading, so even a file that fails to load becomes the starting point
      // for the next step command.
      Utility::WriteRegistryValue(this, "OrielLoadPresetPath", path);
      if (!LoadFxpFile(path))
        Utility::ShowMessage("Load Error", "This fxp file seems to be not valid for this instrument!");
    }
  }
  LfoModule* lfos[3] = {&voices[0].lfo1, &voices[0].lfo2, &voices[0].lfo3};
  for (int n = 1; n <= 3; ++n) {
    const bool monoChanged = all || (module == &patch && parameter == PatchModule::kLfo1Mono + n - 1);
    const bool rateChanged =
        all || (module == lfos[n - 1] && (parameter == LfoModule::kFrequency || parameter == LfoModule::kSyncFrequency));
    if (monoChanged || rateChanged) {
      // A synced LFO depends on the host's tempo, so that is brought up to date before the rate is
      // computed.
      UpdateTempoFromHost();
      // Switching mono restarts the LFO's phase, whereas a rate change alone leaves the phase
      // where it is and avoids a jump in the modulation.
      if (monoChanged) engine.monoPhases[n] = 0.0;
      engine.monoRates[n] = MonoLfoRate(n);
    }
  }
  if (all || (module == &patch && parameter == PatchModule::kFilterType)) {
    // "Fil Type" chooses among four of the filter's eight responses. A program carries the
    // filter's own type as well, so a whole program read keeps the four others (HP24, BP24, BR12,
    // BR24) that only a program can hold; a change of "Fil Type" itself always chooses.
    static const int32_t kTypes[4] = {FilterModule::kLp12, FilterModule::kLp24, FilterModule::kBp12,
                                      FilterModule::kHp12};
    const int32_t current = voices[0].filter.GetParamValue(0, FilterModule::kType);
    const bool chosenByFilType = std::find(std::begin(kTypes), std::end(kTypes), current) != std::end(kTypes);
    if (!all || chosenByFilType) {
      const int32_t t = patch.GetParamValue(0, PatchModule::kFilterType);
      // The mask keeps the index inside the table whatever the stored value: 1 selects LP24, and
      // so would 5.
      voices[0].filter.SetParamValue(0, FilterModule::kType, kTypes[t & 3]);
    }
  }
}
