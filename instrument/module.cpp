/*
 * Gives sound modules their shared behaviour: parameter access, per-note key and velocity factors,
 * buffer wiring, tempo-to-time conversion, and groups that pass calls to their members. A module
 * first attaches to a parameter set, which it may share through a slot, and needs an owner before
 * notes can take hold. A note-on then latches the engine, factors, parameter records and output
 * buffers that hold until the next note. Parameter setters store the value first and then call
 * ParamChanged, so a module recomputes from what is already in place. ModuleGroup walks its member
 * slots in order and skips the empty ones.
 */
#include "instrument/module.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "instrument/safe_divide.h"

namespace {

// Bytes kept in front of the pointer handed out. AllocSampleBuffer and FreeSampleBuffer must use
// the same figure. It is a multiple of four but not of 16, so floats are aligned while wider
// vector alignment can't be assumed.
const int kSampleBufferHeader = 36;

// Lengths in beats, in threes: dotted, plain, triplet. For example 1.5, 1.0 and 0.6666.
const float kSyncBeats[30] = {96.0f,   64.0f,  42.6666f, 48.0f,  32.0f,  21.3333f, 24.0f,  16.0f,
                              10.6666f, 12.0f, 8.0f,     5.3333f, 6.0f,  4.0f,     2.6666f, 3.0f,
                              2.0f,    1.3333f, 1.5f,    1.0f,   0.6666f, 0.75f,   0.5f,   0.3333f,
                              0.375f,  0.25f,  0.1666f,  0.1875f, 0.125f, 0.0833f};

int32_t ClampChannel(int32_t channel) {
  (void)channel;
  return 0;  // the instrument has one channel
}

}  // namespace

float GetSyncBeats(int32_t index) {
  // Valid indices run from -12 to 17, shifted by 12 into the 30 entries: index 7 reads entry 19,
  // which is 1 beat. Anything outside counts as one beat, so callers can divide by the result.
  if (index < -12 || index > 17) return 1.0f;
  return kSyncBeats[index + 12];
}

// The -1 values mark what has not been set yet. A tempo of -1 selects the fallback in the sync
// conversions, and a channel of -1 keeps SetModuleOutput from touching the current outputs before
// the first note.
Module::Module()
    : channelEnabled_{1, 0, 0, 0},
      outputs_{nullptr, nullptr},
      inputs_{nullptr, nullptr},
      currentOutputs_{nullptr, nullptr},
      monoInput_(1),
      sameOutputs_(1),
      paramSet_(nullptr),
      records_(nullptr),
      owner_(nullptr),
      spare_(0),
      currentChannel_(-1),
      engine_(nullptr),
      note_(-1),
      velocity_(-1),
      sampleRate_(-1.0f),
      inverseRate_(-1.0f),
      twiceInverseRate_(-1.0f),
      tempo_(-1.0f),
      centreKey_(60),
      spareByte_(0),
      gate_(0),
      keyFactor_(1.0f),
      velocityFactor_(1.0f) {}

Module::~Module() = default;

void Module::ResetModuleParams() {
  if (!paramSet_) return;
  for (int32_t instance = 0; instance < paramSet_->InstanceCount(); ++instance) {
    paramSet_->ResetInstanceParams(instance);
    // An index of -1 tells the module that the whole instance changed, not one parameter.
    ParamChanged(instance, -1);
  }
}

void Module::StartModuleNote(int32_t channel, int32_t note, int32_t velocity, int32_t a, int32_t b) {
  (void)b;
  TrackKeyVelocity(channel, note, velocity, a);
}

void Module::TrackKeyVelocity(int32_t channel, int32_t note, int32_t velocity, int32_t a) {
  (void)a;
  // Cleared before the checks, so a note that stops at an early return leaves null here instead of
  // the previous note's records.
  records_ = nullptr;
  note = std::clamp(note, 0, 127);
  velocity = std::clamp(velocity, 0, 127);
  channel = ClampChannel(channel);
  if (!paramSet_ || !owner_) return;
  currentChannel_ = channel;
  engine_ = owner_->GetChannelEngine(channel);
  if (!engine_) return;
  note_ = note;
  velocity_ = velocity;
  // Distance from the centre key in 96ths: note 72 with centre 60 gives 12 / 96 = 0.125.
  keyFactor_ = static_cast<float>(note - centreKey_) * 0.010416667f;
  // Maps velocity 0..127 to about -2..2, with zero near 63.5.
  const double x = velocity * 0.031496 - 2.0;
  const double p =
      1.0 + x * (0.173804692740267 + x * (0.0155045803798573 + x * x * 0.000837907344980747));
  // The fourth power makes this roughly 2 to the power x: about 0.28 at velocity 0, 1.01 at 64 and
  // 4.1 at 127.
  velocityFactor_ = static_cast<float>(p * p * p * p);
  records_ = paramSet_->GetInstanceRecords(channel);
  // Latches the wiring for this note; the flag records whether both sides write to one buffer.
  currentOutputs_[0] = outputs_[0];
  currentOutputs_[1] = outputs_[1];
  sameOutputs_ = currentOutputs_[0] == currentOutputs_[1];
  gate_ = 1;
}

void Module::ReleaseModuleNote(int32_t channel, int32_t note, int32_t velocity) {
  (void)channel;
  (void)note;
  (void)velocity;
  // Only the gate drops. Note, velocity, factors and records stay readable while the sound dies
  // away.
  gate_ = 0;
}

void Module::SetModuleSampleRate(float rate) {
  sampleRate_ = rate;
  inverseRate_ = SafeDivide(1.0f, rate);
  twiceInverseRate_ = SafeDivide(2.0f, rate);
  // Called last, so an override sees the new rate and both reciprocals.
  SampleRateChanged();
}

// Takes effect at the next note, since the key factor is computed only at note start.
void Module::SetCentreKey(int32_t note) { centreKey_ = std::clamp(note, 24, 96); }

// Multiplying the key factor by 8 turns 96ths into octaves, so an amount of 1 doubles the value
// per octave above the centre key: 0.125 * 8 = 1, and 2 to the 1 is 2.
void Module::ApplyKeyScaling(float* value, float amount) {
  *value *= std::exp2(amount * keyFactor_ * 8.0f);
}

void Module::ApplyVelocitySens(float* value, float sensitivity) {
  const float d = (velocityFactor_ - 1.0f) * sensitivity;
  // Positive sensitivity multiplies and negative divides, which makes the two mirror each other:
  // with a factor of 4.1, sensitivity 1 gives value * 4.1 and -1 gives value / 4.1. Zero leaves
  // the value as it was, apart from the clamp below.
  float v = sensitivity > 0.0f ? *value * (1.0f + d) : SafeDivide(*value, 1.0f - d);
  *value = std::clamp(v, 0.0f, 1e9f);
}

void Module::SetModuleInput(int32_t index, float* buffer) {
  inputs_[std::clamp(index, 0, 1)] = buffer;
  // Input counts as mono whenever the second slot is null, whichever slot was just set.
  monoInput_ = inputs_[1] == nullptr;
}

void Module::SetModuleOutput(int32_t channel, int32_t index, float* buffer) {
  channel = ClampChannel(channel);
  index = std::clamp(index, 0, 1);
  outputs_[index] = buffer;
  // Once a note has set the channel, rewiring reaches the current outputs at once; before that it
  // waits for the first note.
  if (channel == currentChannel_) {
    currentOutputs_[index] = buffer;
    sameOutputs_ = currentOutputs_[0] == currentOutputs_[1];
  }
}

// Takes the channel as given, unlike the group broadcasts, which fold it to 0 first; they
// therefore consult only the first flag.
bool Module::IsChannelEnabled(int32_t channel) const {
  return channel >= 0 && channel < 4 && channelEnabled_[channel] != 0;
}

void Module::SetChannelEnabled(int32_t channel, bool on) {
  if (channel >= 0 && channel < 4) channelEnabled_[channel] = on ? 1 : 0;
}

// Creates the set on first use and returns its records for the caller to define. Null means either
// that there is nothing to attach to or that the set is already defined; in the latter case the
// module is still attached and must not define it again.
Parameter* Module::AttachParamSet(ParamSetSlot* shared, int32_t count) {
  if (!shared) return nullptr;
  if (!*shared) shared->reset(new (std::nothrow) ParamSet(GetTypeCode(), 1, count));
  paramSet_ = shared->get();
  if (!paramSet_ || paramSet_->IsParamSetDefined()) return nullptr;
  return paramSet_->GetInstanceRecords(0);
}

Parameter* Module::Param(int32_t channel, int32_t index) {
  return paramSet_ ? paramSet_->GetParam(channel, index) : nullptr;
}

Parameter* Module::GetParamRecords(int32_t channel) {
  return paramSet_ ? paramSet_->GetInstanceRecords(channel) : nullptr;
}

void Module::SetParamNormalized(int32_t channel, int32_t index, float x) {
  Parameter* p = Param(channel, index);
  if (!p) return;
  p->SetFromNormalized(x);
  ParamChanged(channel, index);
}

float Module::GetParamNormalized(int32_t channel, int32_t index) {
  Parameter* p = Param(channel, index);
  return p ? p->GetNormalizedValue() : 0.0f;
}

void Module::SetParamValue(int32_t channel, int32_t index, int32_t v) {
  Parameter* p = Param(channel, index);
  if (!p) return;
  p->SetParamClamped(v);
  ParamChanged(channel, index);
}

int32_t Module::GetParamValue(int32_t channel, int32_t index) {
  Parameter* p = Param(channel, index);
  return p ? p->GetValue() : 0;
}

void Module::SetParamText(int32_t channel, int32_t index, const char* text) {
  Parameter* p = Param(channel, index);
  if (!p) return;
  p->SetParamTextValue(text);
  ParamChanged(channel, index);
}

int Module::GetParamText(int32_t channel, int32_t index, char* buffer, int size) {
  Parameter* p = Param(channel, index);
  if (!p) {
    // Leaves an empty string for a missing parameter, whereas the name, unit and display getters
    // below leave the buffer untouched and need room for kParamDisplaySize characters.
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  return p->GetTextValue(buffer, size);
}

void Module::SetParamMaximum(int32_t channel, int32_t index, int32_t v) {
  if (Parameter* p = Param(channel, index)) p->SetMaximum(v);
}

float Module::GetParamGain(int32_t channel, int32_t index) {
  Parameter* p = Param(channel, index);
  return p ? p->GetLevelGain() : 0.0f;
}

float Module::GetParamDefaultNormalized(int32_t index) {
  Parameter* p = Param(0, index);
  return p ? p->GetDefaultNormalized() : 0.0f;
}

void Module::GetParamName(int32_t channel, int32_t index, char* buffer) {
  if (Parameter* p = Param(channel, index)) p->CopyName(buffer, kParamDisplaySize);
}

void Module::GetParamUnit(int32_t channel, int32_t index, char* buffer) {
  if (Parameter* p = Param(channel, index)) p->CopyUnit(buffer, kParamDisplaySize);
}

void Module::GetParamDisplay(int32_t channel, int32_t index, char* buffer) {
  if (Parameter* p = Param(channel, index)) p->FormatParamValue(buffer, kParamDisplaySize);
}

bool Module::GetParamInfo(int32_t channel, int32_t index, ParamInfo* info) {
  Parameter* p = Param(channel, index);
  if (!p || !info) return false;
  *info = p->GetInfo();
  return true;
}

void Module::CopyParamValueLink(int32_t channel, int32_t changedIndex, int32_t sourceIndex,
                                Module* target, int32_t targetIndex) {
  if (!target || sourceIndex < 0) return;
  // Acts when the source parameter itself changed or when -1 reports a change of everything.
  if (changedIndex != -1 && changedIndex != sourceIndex) return;
  // The normalized position is copied, so ranges may differ: halfway in the source becomes halfway
  // in the target. The target's ParamChanged runs too, so links must not form a circle.
  target->SetParamNormalized(channel, targetIndex, GetParamNormalized(channel, sourceIndex));
}

float Module::GetNoteFrequency(float note) const {
  const TuningTable* tuning = owner_ ? owner_->GetTuningTable() : nullptr;
  return tuning ? tuning->TuningLookup(note) : 440.0f;
}

float Module::SyncIndexToHz(int32_t index) const {
  const float beats = GetSyncBeats(index);
  // At 120 bpm, index 7 (1 beat) gives 120 / 60 = 2 Hz. A tempo of 10 or less, including the
  // initial -1, falls back to the figures for 120 bpm.
  if (tempo_ > 10.0f) return tempo_ / (beats * 60.0f);
  return 2.0f / beats;
}

float Module::SyncIndexToSeconds(int32_t index) const {
  const float beats = GetSyncBeats(index);
  if (tempo_ > 10.0f) return beats * 60.0f / tempo_;
  return beats * 0.5f;
}

// Returns n zeroed floats, or null for a negative n or failed allocation. The pointer lies inside
// the block, so it must go back through FreeSampleBuffer, not plain free.
float* Module::AllocSampleBuffer(int32_t n) {
  if (n < 0) return nullptr;
  void* block = std::calloc(1, kSampleBufferHeader + static_cast<size_t>(n) * sizeof(float));
  return block ? reinterpret_cast<float*>(static_cast<char*>(block) + kSampleBufferHeader) : nullptr;
}

void Module::FreeSampleBuffer(float* buffer) {
  if (buffer) std::free(reinterpret_cast<char*>(buffer) - kSampleBufferHeader);
}

// ModuleGroup

ModuleGroup::ModuleGroup() : owner_(nullptr), members_{} {}

ModuleGroup::~ModuleGroup() = default;

void ModuleGroup::SetGroupMember(int32_t index, Module* module) {
  // An index out of range lands on the first or last slot and replaces its module, while
  // GroupMember answers null for one. The group doesn't own its modules.
  members_[std::clamp(index, 0, kMaxMembers - 1)] = module;
}

Module* ModuleGroup::GroupMember(int32_t index) const {
  return index >= 0 && index < kMaxMembers ? members_[index] : nullptr;
}

void ModuleGroup::BroadcastSampleRate(float rate) {
  // Written as a negated comparison so that NaN is turned away along with zero and negative rates.
  if (!(rate > 0.0f)) return;
  for (Module* m : members_)
    if (m) m->SetModuleSampleRate(rate);
}

void ModuleGroup::BroadcastTempo(float bpm) {
  for (Module* m : members_)
    if (m) m->SetTempo(bpm);
}

void ModuleGroup::BroadcastHook0() {
  for (Module* m : members_)
    if (m) m->Hook0();
}

void ModuleGroup::BroadcastHook1() {
  for (Module* m : members_)
    if (m) m->Hook1();
}

void ModuleGroup::BroadcastReset() {
  for (Module* m : members_)
    if (m) m->ResetModuleParams();
}

void ModuleGroup::BroadcastParamsChanged(int32_t channel) {
  channel = ClampChannel(channel);
  for (Module* m : members_)
    if (m) m->ParamChanged(channel, -1);
}

// Reaches only modules enabled for the channel, as do the two release broadcasts; rate, tempo,
// hook, reset and parameter broadcasts reach disabled modules as well.
void ModuleGroup::BroadcastNoteOn(int32_t channel, int32_t note, int32_t velocity, int32_t a, int32_t b) {
  channel = ClampChannel(channel);
  for (Module* m : members_)
    if (m && m->IsChannelEnabled(channel)) m->StartModuleNote(channel, note, velocity, a, b);
}

int32_t ModuleGroup::BroadcastNoteOff(int32_t channel, int32_t note, int32_t velocity) {
  channel = ClampChannel(channel);
  for (Module* m : members_)
    if (m && m->IsChannelEnabled(channel)) m->ReleaseModuleNote(channel, note, velocity);
  return 0;
}

void ModuleGroup::BroadcastQuickRelease(int32_t channel) {
  channel = ClampChannel(channel);
  for (Module* m : members_)
    if (m && m->IsChannelEnabled(channel)) m->QuickRelease();
}
