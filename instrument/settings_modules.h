// The settings the plug-in keeps beside its sound: controller assignments learnt from MIDI
// hardware, the global settings, the channel settings and the system settings (kept in the
// settings store rather than in programs).
#pragma once

#include <cstdint>

#include "instrument/module.h"

class ControllerAssignModule : public Module {
 public:
  enum { kVersion, kOnOff, kFirstPair };
  static constexpr int kPairs = 128;
  static constexpr int kParamCount = kFirstPair + 2 * kPairs;
  enum { kKindNone = 0, kKindAbsolute = 1, kKindIncrement = 2, kKindDecrement = 3 };

  ControllerAssignModule();
  uint32_t GetTypeCode() override { return FourCharCode("ECS1"); }
  void DefineParameters(ParamSetSlot* shared) override;

  // The key of a controller message, (channel x 65536) + controller or NRPN number, and its kind.
  static int32_t MakeControllerKey(int32_t channel, int32_t controller, int32_t value, int32_t* kind);
  // Learns the controller for the parameter row *learnIndex; sets it to -1 once learnt.
  void LearnController(int32_t channel, int32_t controller, int32_t value, int32_t instance,
                       int32_t* learnIndex);
  void AssignController(int32_t key, int32_t instance, int32_t editIndex);
  bool RemoveControllerAssignment(int32_t instance, int32_t editIndex);
  bool LookupControllerAssignment(int32_t channel, int32_t controller, int32_t value,
                                  int32_t* instance, int32_t* editIndex, int32_t* kind, float* step);
  // The step of an increment or decrement from the time since the last one for the same target.
  float ControllerStep(int32_t kind, int32_t instance, int32_t editIndex);
  // The clock the steps are measured with, in milliseconds (tests set their own).
  void SetClock(int64_t (*clock)()) { clock_ = clock; }

 private:
  int32_t lastEditIndex_ = -1;
  int32_t lastInstance_ = -1;
  int64_t lastTime_ = 0;
  int64_t (*clock_)() = nullptr;
};

class GlobalSettingsModule : public Module {
 public:
  enum {
    kVersion, kEditInstance, kUndoRedo, kGlobalTune, kCcAssignActive, kNoteDisplayType, kCpuLoad,
    kSrFactor, kVelocityCurve, kAutomatik, kKeyboard, kStereoOuts, kMonoOuts, kRmInsMpd,
    kKnobMovement, kNotePoly, kGenerationRange, kEcsSavePath, kEcsLoadPath, kParamCount
  };
  uint32_t GetTypeCode() override { return FourCharCode("SYG0"); }
  void DefineParameters(ParamSetSlot* shared) override;
};

class ChannelModule : public Module {
 public:
  enum {
    kVersion, kProgram, kUnused2, kOutput, kMute, kSolo, kNotesOn, kChoke, kMidiChannel,
    kUndefined9, kEdited, kLegato, kPitchBendAmount, kUnused13, kParamCount
  };
  static constexpr int32_t kAnyChannel = 16;
  uint32_t GetTypeCode() override { return FourCharCode("SYG1"); }
  void DefineParameters(ParamSetSlot* shared) override;
};

class SystemSettingsModule : public Module {
 public:
  enum { kVersion, kKnobMovement, kParamCount };
  explicit SystemSettingsModule(const char* productName);
  uint32_t GetTypeCode() override { return FourCharCode("SYPS"); }
  void DefineParameters(ParamSetSlot* shared) override;
  // Every change is saved.
  void ParamChanged(int32_t instance, int32_t index) override;
  bool LoadSystemSettings();
  void SaveSystemSettings();
  const char* ValueName() const { return valueName_; }
  bool Loaded() const { return loaded_ != 0; }

 private:
  char valueName_[320];
  uint8_t loaded_ = 0;
  uint8_t loading_ = 0;
};
