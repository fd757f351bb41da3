// The module framework: every sound-producing or settings part of the instrument is a Module
// with a four-character type code and typed parameters in a ParamSet that the modules of one
// group share; a ModuleGroup forwards operations to up to 64 modules.
#pragma once

#include <cstdint>
#include <memory>

#include "instrument/parameter.h"
#include "instrument/support_utils.h"

class ModuleGroup;

// The type code of a four-character code: the first character in the most significant byte.
constexpr uint32_t FourCharCode(const char (&code)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(code[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(code[3]));
}

// What a module needs of the plug-in object that owns it.
class ModuleOwner {
 public:
  // The engine of a channel, null when there is none.
  virtual ModuleGroup* GetChannelEngine(int32_t channel) = 0;
  virtual const TuningTable* GetTuningTable() const = 0;

 protected:
  ~ModuleOwner() = default;
};

// The shared slot through which the modules of one group find their ParamSet; the plug-in
// keeps one per group and owns the set.
using ParamSetSlot = std::unique_ptr<ParamSet>;

// Quarter notes per cycle of a tempo-sync index -12..17; 1.0 outside.
float GetSyncBeats(int32_t index);

class Module {
 public:
  Module();
  virtual ~Module();
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  virtual void Hook0() {}
  virtual void Hook1() {}
  // Every instance back to its defaults, then ParamChanged(instance, -1) for each.
  virtual void ResetModuleParams();
  virtual void DefineParameters(ParamSetSlot* shared) { (void)shared; }
  virtual uint32_t GetTypeCode() { return 0; }
  virtual float GetModuleValue(int32_t index) {
    (void)index;
    return 0.0f;
  }
  // index -1 means every parameter.
  virtual void ParamChanged(int32_t channel, int32_t index) {
    (void)channel;
    (void)index;
  }
  virtual void StartModuleNote(int32_t channel, int32_t note, int32_t velocity, int32_t a, int32_t b);
  virtual void TrackKeyVelocity(int32_t channel, int32_t note, int32_t velocity, int32_t a);
  virtual void ReleaseModuleNote(int32_t channel, int32_t note, int32_t velocity);
  virtual void QuickRelease() {}
  virtual void SetOwner(ModuleOwner* owner) { owner_ = owner; }
  virtual void SetModuleSampleRate(float rate);
  virtual void SetTempo(float bpm) { tempo_ = bpm; }
  virtual void SetCentreKey(int32_t note);
  virtual void ApplyKeyScaling(float* value, float amount);
  virtual void ApplyVelocitySens(float* value, float sensitivity);
  virtual void SetModuleInput(int32_t index, float* buffer);
  virtual void SetModuleOutput(int32_t channel, int32_t index, float* buffer);
  virtual void SampleRateChanged() {}

  // Parameter access; the channel selects the instance. Getters give 0, 0.0 or null and setters
  // do nothing without a ParamSet or for a negative index.
  Parameter* GetParamRecords(int32_t channel);
  void SetParamNormalized(int32_t channel, int32_t index, float x);
  float GetParamNormalized(int32_t channel, int32_t index);
  void SetParamValue(int32_t channel, int32_t index, int32_t v);
  int32_t GetParamValue(int32_t channel, int32_t index);
  void SetParamText(int32_t channel, int32_t index, const char* text);
  int GetParamText(int32_t channel, int32_t index, char* buffer, int size);
  void SetParamMaximum(int32_t channel, int32_t index, int32_t v);
  float GetParamGain(int32_t channel, int32_t index);
  float GetParamDefaultNormalized(int32_t index);
  // Name, unit and value text into a buffer of kParamDisplaySize bytes.
  void GetParamName(int32_t channel, int32_t index, char* buffer);
  void GetParamUnit(int32_t channel, int32_t index, char* buffer);
  void GetParamDisplay(int32_t channel, int32_t index, char* buffer);
  bool GetParamInfo(int32_t channel, int32_t index, ParamInfo* info);
  // When changedIndex is -1 or sourceIndex, target's parameter takes this module's normalised
  // value of sourceIndex.
  void CopyParamValueLink(int32_t channel, int32_t changedIndex, int32_t sourceIndex, Module* target,
                          int32_t targetIndex);

  // The owner's tuning at a fractional note; 440 Hz without an owner.
  float GetNoteFrequency(float note) const;
  float SyncIndexToHz(int32_t index) const;
  float SyncIndexToSeconds(int32_t index) const;
  // A zeroed delay line of n floats (behind a 36-byte header); null on failure.
  static float* AllocSampleBuffer(int32_t n);
  static void FreeSampleBuffer(float* buffer);

  ParamSet* GetParamSet() const { return paramSet_; }
  ModuleOwner* Owner() const { return owner_; }
  ModuleGroup* Engine() const { return engine_; }
  Parameter* Records() const { return records_; }
  int32_t CurrentChannel() const { return currentChannel_; }
  int32_t Note() const { return note_; }
  int32_t Velocity() const { return velocity_; }
  bool Gate() const { return gate_ != 0; }
  float KeyFactor() const { return keyFactor_; }
  float VelocityFactor() const { return velocityFactor_; }
  float SampleRate() const { return sampleRate_; }
  float InverseRate() const { return inverseRate_; }
  float Tempo() const { return tempo_; }
  int32_t CentreKey() const { return centreKey_; }
  bool IsChannelEnabled(int32_t channel) const;
  void SetChannelEnabled(int32_t channel, bool on);
  float* CurrentOutput(int32_t index) const { return currentOutputs_[index & 1]; }
  float* Input(int32_t index) const { return inputs_[index & 1]; }
  bool MonoInput() const { return monoInput_ != 0; }
  bool SameOutputs() const { return sameOutputs_ != 0; }

 protected:
  // The first step of every DefineParameters: creates the group's set in an empty slot
  // (one instance, count parameters) and attaches to it. Returns instance 0's records when the
  // caller must now define them (and then call ReplicateFirstInstance), else null.
  Parameter* AttachParamSet(ParamSetSlot* shared, int32_t count);
  Parameter* Param(int32_t channel, int32_t index);

  uint8_t channelEnabled_[4];
  float* outputs_[2];
  float* inputs_[2];
  float* currentOutputs_[2];
  uint8_t monoInput_;
  uint8_t sameOutputs_;
  ParamSet* paramSet_;
  Parameter* records_;
  ModuleOwner* owner_;
  int32_t spare_;
  int32_t currentChannel_;
  ModuleGroup* engine_;
  int32_t note_;
  int32_t velocity_;
  float sampleRate_;
  float inverseRate_;
  float twiceInverseRate_;
  float tempo_;
  int32_t centreKey_;
  uint8_t spareByte_;
  uint8_t gate_;
  float keyFactor_;
  float velocityFactor_;
  Utility utility_;
};

// Up to 64 modules that receive the same operations; the engine and every voice are groups.
// The group owns none of its members.
class ModuleGroup {
 public:
  static const int kMaxMembers = 64;

  ModuleGroup();
  virtual ~ModuleGroup();
  ModuleGroup(const ModuleGroup&) = delete;
  ModuleGroup& operator=(const ModuleGroup&) = delete;

  virtual void BroadcastSampleRate(float rate);
  virtual void BroadcastTempo(float bpm);
  virtual void BroadcastHook0();
  virtual void BroadcastHook1();
  virtual void BroadcastReset();
  virtual void BroadcastParamsChanged(int32_t channel);
  virtual void BroadcastNoteOn(int32_t channel, int32_t note, int32_t velocity, int32_t a, int32_t b);
  virtual int32_t BroadcastNoteOff(int32_t channel, int32_t note, int32_t velocity);
  virtual void BroadcastQuickRelease(int32_t channel);

  // Stores into slot index clamped to 0..63.
  void SetGroupMember(int32_t index, Module* module);
  Module* GroupMember(int32_t index) const;
  ModuleOwner* Owner() const { return owner_; }

 protected:
  ModuleOwner* owner_;
  Utility utility_;
  Module* members_[kMaxMembers];
};
