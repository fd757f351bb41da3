/*
 * Defines the parameter records of the patch and joins a channel's polyphonic engine to its
 * chorus. DefineParameters attaches the shared set, fills the first instance's records and copies
 * them to the other instances. ParamChanged carries one of these values, the voice limit, over to
 * the engine of the changed instance. On the sound side, AttachEngine has to run before rendering,
 * because it starts the chorus that RenderOutputs drives into the host's two buffers.
 */
#include "instrument/patch_module.h"

#include "instrument/instrument_plugin.h"

namespace {

const char kModSourceCells[] =
    "      - - -     "
    "Note played (lg)"
    "Note played (ln)"
    "Velocity        "
    "Aftertouch(poly)"
    "Aftertouch(mono)"
    "Pitch Wheel     "
    "Modulation Wheel"
    "BreathController"
    "Foot Controller "
    "ExpressionContr "
    "CC16 Controller "
    "CC17 Controller "
    "CC18 Controller "
    "CC19 Controller "
    "Amp Envelope    "
    "Filter Envelope "
    "LFO 1           ";
// The literals join into one string with no separators, so a cell one character short would shift
// every entry after it. The extra 1 is the terminator.
static_assert(sizeof kModSourceCells == 18 * 16 + 1, "18 cells of 16 characters");

const char kModDestinationCells[] =
    "      - - -     "
    "Amplitude Osc 1 "
    "Amplitude Osc 2 "
    "Pitch Osc 1     "
    "Pitch Osc 2     "
    "Symmetry Osc 1  "
    "Symmetry Osc 2  "
    "Cutoff Filter   "
    "Resonance Filter"
    "Main Amplitude  "
    "Main Pitch      "
    "ModulationDepth1"
    "ModulationDepth2"
    "LFO 1 Speed     ";
// One cell for each value from -1 to 12, the range given to "Mod.Dest." below.
static_assert(sizeof kModDestinationCells == 14 * 16 + 1, "14 cells of 16 characters");

}  // namespace

PatchModule::PatchModule() = default;

void PatchModule::DefineParameters(ParamSetSlot* shared) {
  Parameter* p = AttachParamSet(shared, kParamCount);
  if (!p) return;
  p[kProgramName].DefineTextParam("PrgName", false);
  // The range is in dB but the default counts 0.2 dB steps, so -30 means -6 dB.
  p[kMainVolume].DefineLevelParam("Main Vol.", -18, 9, -30);
  p[kScaleCentre].DefineNoteParam("Scal.Centr", 24, 108, 0, 60);
  // The matrix is stored as three blocks of 24, not row by row: row 5 uses records 9, 33 and 57.
  for (int k = 0; k < 24; ++k) {
    p[kModSource + k].DefineListParam("Mod.Source", nullptr, -1, 16, 16, -1, kModSourceCells, nullptr);
    p[kModAmount + k].DefineNumberParam("Mod.Amount", nullptr, 0.0f, -10000, 10000, 4, 0, 5);
    p[kModDestination + k].DefineListParam("Mod.Dest.", nullptr, -1, 12, 16, -1, kModDestinationCells, nullptr);
  }
  p[kDmVolume].DefineSwitchParam("DMVol", 1);
  p[kDmVelocity].DefineSwitchParam("DMVel", 1);
  p[kDmWheel].DefineSwitchParam("DMWh ", 1);
  p[kPresetSavePath].DefineTextParam("Preset Save Path", true);
  p[kPresetLoadPath].DefineTextParam("Preset Load Path", true);
  p[kEnvDepth].DefineNumberParam("EnvDepth0", nullptr, 0.0f, 0, 100, 2, 100, 0);
  // Records 82 to 85 have no enumerator; they lie between kEnvDepth (81) and kDetune (86).
  p[82].DefineSwitchParam("PE to Osc 0 On", 0);
  p[83].DefineSwitchParam("PE to Osc 1 On", 0);
  p[84].DefineSwitchParam("Glide Retrig AmpEnv", 0);
  p[85].DefineSwitchParam("Glide Retrig FilEnv", 0);
  p[kDetune].DefineNumberParam("Detune", "cent", 5.0f, 0, 1000, 1, 0, 0);
  p[kOscBalance].DefineNumberParam("Osc Bal", nullptr, 0.0f, 0, 100, 2, 50, 0);
  p[kExactness].DefineNumberParam("Exactness", "%", 0.0f, 90, 100, 2, 100, 0);
  p[kFilterType].DefineListParam("Fil Type", nullptr, 0, 3, 4, 0, "LP12LP24BP12HP12", nullptr);
  p[kFilterInvert].DefineSwitchParam("Fil Inv", 0);
  p[kSpread].DefineNumberParam("Spread", "cent", 4.0f, 0, 2000, 2, 0, 0);
  p[kLfo1Mono].DefineSwitchParam("LFO 0 Mono ", 0);
  p[kLfo2Mono].DefineSwitchParam("LFO 1 Mono ", 0);
  p[kLfo3Mono].DefineSwitchParam("LFO 2 Mono ", 0);
  // Nine cells of three characters for the values 1 to 9; the last one, "all", is the default.
  p[kVoices].DefineListParam("Voices", nullptr, 1, 9, 3, 9, " 1  2  3  4  5  6  7  8 all", nullptr);
  p[kVoices].SetMaxIsOff(true);
  // Must stay last: a definition made after it would reach the first instance alone.
  paramSet_->ReplicateFirstInstance();
}

void PatchModule::ParamChanged(int32_t instance, int32_t index) {
  // Index -1 names no single parameter and refreshes the limit too.
  if (index != -1 && index != kVoices) return;
  if (!owner_) return;
  const Parameter* p = GetParamRecords(instance);
  PolyEngine* engine = static_cast<PolyEngine*>(owner_->GetChannelEngine(instance));
  if (!p || !engine) return;
  const Parameter& voices = p[kVoices];
  // The top entry means no limit: 5 gives 5 voices, 9 gives kVoiceCount.
  engine->voiceLimit = voices.GetValue() >= voices.Maximum() ? kVoiceCount : voices.GetValue();
}

// SoundEngine

SoundEngine::SoundEngine() { SetGroupMember(0, &chorus); }

SoundEngine::~SoundEngine() = default;

void SoundEngine::AttachEngine(InstrumentPluginBase* plugin, int32_t channelIndex, PatchModule* patch) {
  if (!plugin || !patch) return;
  SetEngineModules(plugin, channelIndex);
  patchRecords = patch->GetParamRecords(channel);
  chorus.StartModuleNote(channel, 60, 64, 0, 0);
  chorus.ResetChorus();
}

// The chorus gets one more active block after the voices stop: with sounding counts 2, 0, 0 it is
// told true, true, false, since the flag keeps the previous block's state.
void SoundEngine::RenderOutputs(float* left, float* right, int32_t count) {
  if (!left || !right) return;
  const bool sounding = soundingCount > 0;
  active = active || sounding;
  chorus.SetModuleOutput(channel < 0 ? 0 : channel, 0, left);
  chorus.SetModuleOutput(channel < 0 ? 0 : channel, 1, right);
  chorus.RenderWithTail(active != 0, count);
  active = sounding;
}
