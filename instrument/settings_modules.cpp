/*
 * Defines the parameters of four modules, maps MIDI controllers to parameters and keeps the system
 * settings in the registry. Each DefineParameters attaches a parameter set, describes the records
 * of its first instance and then replicates them, so the replication must come last. A controller
 * message becomes a key in MakeControllerKey, which remembers the last number in two variables
 * shared by the whole process, so messages must arrive in their original order. LearnController
 * stores that key beside a target, and LookupControllerAssignment finds it again and has
 * ControllerStep derive a step from the time between messages. System settings are saved on every
 * change except while they are being loaded.
 */
#include "instrument/settings_modules.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "instrument/support_utils.h"

namespace {

// The controller-number memory of MakeControllerKey, shared by every use (one MIDI stream).
std::atomic<int32_t> g_lastNumber{0};
// Once set it stays set: from the first 98 or 99 on, increments use the remembered number and no
// longer their own value.
std::atomic<bool> g_nrpnSeen{false};

// A steady clock does not jump when the system time is changed, so the differences taken in
// ControllerStep are real elapsed time.
int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

// ControllerAssignModule

ControllerAssignModule::ControllerAssignModule() = default;

void ControllerAssignModule::DefineParameters(ParamSetSlot* shared) {
  if (Parameter* p = AttachParamSet(shared, kParamCount)) {
    p[kVersion].DefineNumberParam("Version", nullptr, 0.0f, 200, 9900, 2, 200, 0);
    p[kOnOff].DefineSwitchParam("On/Off", 0);
    // Each pair is a controller key followed by its target, and -1 marks a free one. The highest
    // key LearnController can produce, channel 15 with number 65535, is 1048575 and so is not
    // clamped.
    for (int i = 0; i < kPairs; ++i) {
      p[kFirstPair + 2 * i].DefineNumberParam("Ch+Ctrl", nullptr, 0.0f, -1, 1600127, 0, -1, 0);
      p[kFirstPair + 2 * i + 1].DefineNumberParam("Ins+Edit", nullptr, 0.0f, -1, 992047, 0, -1, 0);
    }
    paramSet_->ReplicateFirstInstance();
  }
}

// The key is channel * 65536 + number, so controller 7 on channel 1 gives 65543. Controllers 99
// and 98 only select an NRPN number and return kKindNone; 96 and 97 are the increment and
// decrement acting on the number selected.
int32_t ControllerAssignModule::MakeControllerKey(int32_t channel, int32_t controller, int32_t value,
                                                  int32_t* kind) {
  int32_t number = controller;
  int32_t k = kKindAbsolute;
  switch (controller) {
    case 96:
    case 97:
      k = controller == 96 ? kKindIncrement : kKindDecrement;
      if (g_nrpnSeen.load()) {
        number = g_lastNumber.load();
      } else {
        g_lastNumber = value;
        number = value;
      }
      break;
    case 98:
      // Replaces the low 7 bits and keeps the high part, while 99 does the reverse, so the two may
      // come in either order: 99 with 3 and 98 with 5 give 3 * 128 + 5 = 389.
      g_lastNumber = (g_lastNumber.load() & 0xFF80) + value;
      g_nrpnSeen = true;
      k = kKindNone;
      number = g_lastNumber.load();
      break;
    case 99:
      g_lastNumber = (g_lastNumber.load() & 127) + value * 128;
      g_nrpnSeen = true;
      k = kKindNone;
      number = g_lastNumber.load();
      break;
    default:
      // An ordinary controller replaces the remembered number too, so a following 96 or 97 refers
      // to that controller.
      g_lastNumber = controller;
      break;
  }
  if (kind) *kind = k;
  return channel * 65536 + number;
}

// A *learnIndex of 0 or more means that this parameter is waiting for a controller; it is set to
// -1 once one has been taken.
void ControllerAssignModule::LearnController(int32_t channel, int32_t controller, int32_t value,
                                             int32_t instance, int32_t* learnIndex) {
  Parameter* p = GetParamRecords(0);
  if (!p || !learnIndex || *learnIndex < 0 || !p[kOnOff].IsOn()) return;
  if (channel < 0 || channel > 15 || controller < 0 || controller > 65535 || instance != 0) return;
  int32_t kind = 0;
  const int32_t key = MakeControllerKey(channel, controller, value, &kind);
  // Selecting an NRPN is not yet a movement, so learning goes on waiting for the message that
  // follows.
  if (kind == kKindNone) return;
  AssignController(key, instance, *learnIndex);
  *learnIndex = -1;
}

void ControllerAssignModule::AssignController(int32_t key, int32_t instance, int32_t editIndex) {
  Parameter* p = GetParamRecords(0);
  if (!p) return;
  for (int i = 0; i < kPairs; ++i) {
    Parameter& k = p[kFirstPair + 2 * i];
    // Taking the first free pair cannot create a second entry for a key further down, because
    // RemoveControllerAssignment leaves no gaps. A known key gets its new target in place; with
    // all pairs taken nothing is stored.
    if (k.GetValue() == -1 || k.GetValue() == key) {
      k.SetParamClamped(key);
      p[kFirstPair + 2 * i + 1].SetParamClamped(instance * 65536 + editIndex);
      return;
    }
  }
}

bool ControllerAssignModule::RemoveControllerAssignment(int32_t instance, int32_t editIndex) {
  Parameter* p = GetParamRecords(0);
  if (!p || !p[kOnOff].IsOn()) return false;
  for (int i = 0; i < kPairs; ++i) {
    const int32_t target = p[kFirstPair + 2 * i + 1].GetValue();
    // The free mark is tested first, because -1 / 65536 is 0 and would pass for instance 0. The
    // low 16 bits are read as a signed number.
    if (target == -1 || target / 65536 != instance || static_cast<int16_t>(target & 0xFFFF) != editIndex)
      continue;
    // Moves the later pairs down by one to close the gap that AssignController relies on not
    // finding, then frees the last pair. Only the first match goes in each call.
    for (int j = i; j + 1 < kPairs; ++j) {
      p[kFirstPair + 2 * j].SetParamClamped(p[kFirstPair + 2 * (j + 1)].GetValue());
      p[kFirstPair + 2 * j + 1].SetParamClamped(p[kFirstPair + 2 * (j + 1) + 1].GetValue());
    }
    p[kFirstPair + 2 * (kPairs - 1)].SetParamClamped(-1);
    p[kFirstPair + 2 * (kPairs - 1) + 1].SetParamClamped(-1);
    return true;
  }
  return false;
}

// Every output pointer may be null. Without a match only kind is written, but the remembered
// controller number has still been updated.
bool ControllerAssignModule::LookupControllerAssignment(int32_t channel, int32_t controller,
                                                        int32_t value, int32_t* instance,
                                                        int32_t* editIndex, int32_t* kind, float* step) {
  Parameter* p = GetParamRecords(0);
  if (!p) return false;
  int32_t k = 0;
  const int32_t key = MakeControllerKey(channel, controller, value, &k);
  if (kind) *kind = k;
  if (k == kKindNone) return false;
  for (int i = 0; i < kPairs; ++i) {
    if (p[kFirstPair + 2 * i].GetValue() != key) continue;
    const int32_t target = p[kFirstPair + 2 * i + 1].GetValue();
    const int32_t inst = target / 65536;
    const int32_t edit = static_cast<int16_t>(target & 0xFFFF);
    if (instance) *instance = inst;
    if (editIndex) *editIndex = edit;
    const float s = ControllerStep(k, inst, edit);
    if (step) *step = s;
    return true;
  }
  return false;
}

// Turns the speed of increments into a step from 0 to 1. Messages 25 ms apart or closer give 1, 50
// ms gives about 0.47 squared, or 0.22, and 500 ms or more gives 0.
float ControllerAssignModule::ControllerStep(int32_t kind, int32_t instance, int32_t editIndex) {
  if (kind != kKindIncrement && kind != kKindDecrement) return 0.0f;
  const int64_t now = clock_ ? clock_() : SteadyMilliseconds();
  // The lower limit of 1 prevents a division by zero when two messages share a millisecond.
  const int64_t dt = std::clamp<int64_t>(now - lastTime_, 1, 999999999);
  float step = 0.0f;
  // The first message for another parameter gives 0, as the time since the last one says nothing
  // about how fast this one is turned.
  if (instance == lastInstance_ && editIndex == lastEditIndex_) {
    const float x = std::clamp((25.0f / static_cast<float>(dt) - 0.05f) * 1.0526316f, 0.0f, 1.0f);
    step = x * x;
  }
  lastEditIndex_ = editIndex;
  lastInstance_ = instance;
  lastTime_ = now;
  return step;
}

// GlobalSettingsModule

void GlobalSettingsModule::DefineParameters(ParamSetSlot* shared) {
  if (Parameter* p = AttachParamSet(shared, kParamCount)) {
    p[kVersion].DefineNumberParam("Version", nullptr, 0.0f, 200, 9900, 2, 200, 0);
    // ReadBankChunk reads this value after a load to choose the edit channel.
    p[kEditInstance].DefineNumberParam("Edit Ins", nullptr, 0.0f, 0, 0, 0, 0, 0);
    p[kUndoRedo].DefineSwitchParam("Undo/Redo", 0);
    p[kGlobalTune].DefineNumberParam("Glo Tune", nullptr, 0.0f, 4153, 4662, 1, 4400, 0);
    p[kCcAssignActive].DefineSwitchParam("CCAssignActive", 0);
    p[kNoteDisplayType].DefineSwitchParam("NoteDisplayType", 0);
    p[kCpuLoad].DefineNumberParam("CPU Load", "%", 0.0f, 0, 1000, 1, 0, 0);
    p[kSrFactor].DefineNumberParam("SRFactor", nullptr, 0.0f, 10, 100, 2, 100, 0);
    p[kVelocityCurve].DefineNumberParam("VelCurve", nullptr, 0.0f, 0, 9, 0, 5, 0);
    p[kAutomatik].DefineSwitchParam("Automatik 1", 0);
    p[kKeyboard].DefineNumberParam("keyboard", nullptr, 0.0f, 0, 1000000, 0, 0, 0);
    // A bank load does not change these two output counts: setChunk saves them beforehand and puts
    // them back.
    p[kStereoOuts].DefineNumberParam("Stereo Outs", nullptr, 0.0f, 0, 1, 0, 1, 0);
    p[kMonoOuts].DefineNumberParam("Mono Outs", nullptr, 0.0f, 0, 1, 0, 0, 0);
    // List entries are cut from one string by a fixed width, here 5, so "Pan  LevelTune " holds
    // three and the padding blanks are needed.
    p[kRmInsMpd].DefineListParam("RM Ins MPD", nullptr, 0, 2, 5, 0, "Pan  LevelTune ", nullptr);
    p[kKnobMovement].DefineListParam("Cir/Lin Knob Movement", nullptr, 0, 1, 8, 0, "Circular Linear ", nullptr);
    p[kNotePoly].DefineSwitchParam("NotePoly", 0);
    p[kGenerationRange].DefineNumberParam("Generation Range", "%", 4.0f, 0, 10000, 2, 500, 0);
    p[kEcsSavePath].DefineTextParam("ECS Save Path", true);
    p[kEcsLoadPath].DefineTextParam("ECS Load Path", true);
    paramSet_->ReplicateFirstInstance();
  }
}

// ChannelModule

void ChannelModule::DefineParameters(ParamSetSlot* shared) {
  if (Parameter* p = AttachParamSet(shared, kParamCount)) {
    p[kVersion].DefineNumberParam("Version", nullptr, 0.0f, 200, 9900, 2, 200, 0);
    p[kProgram].DefineNumberParam("Program", nullptr, 0.0f, 0, 0, 0, 0, 0);
    p[kUnused2].DefineSwitchParam("Unused", 1);
    p[kOutput].DefineNumberParam("Output", nullptr, 0.0f, 0, 0, 0, 0, 0);
    p[kMute].DefineSwitchParam("Mute", 0);
    p[kSolo].DefineSwitchParam("Solo", 0);
    // Set back to 0 by setChunk after a program or bank has been loaded.
    p[kNotesOn].DefineNumberParam("NotesOn", nullptr, 0.0f, 0, 8, 0, 0, 0);
    p[kChoke].DefineListParam("Choke", nullptr, 0, 7, 1, 0, "0XPN1234", nullptr);
    p[kMidiChannel].DefineChannelParam("InsChIdx", 0, 16, kAnyChannel);
    p[kEdited].DefineSwitchParam("Edited", 0);
    p[kLegato].DefineSwitchParam("Legato", 0);
    p[kPitchBendAmount].DefineNumberParam("Pitch Bend Amount", "semitones", 0.0f, 1, 24, 0, 2, 0);
    p[kUnused13].DefineListParam("Unused", nullptr, 1, 9, 3, 9, " 1  2  3  4  5  6  7  8 all", nullptr);
    paramSet_->ReplicateFirstInstance();
  }
}

// SystemSettingsModule

SystemSettingsModule::SystemSettingsModule(const char* productName) {
  valueName_[0] = '\0';
  // The 6 is the length of "SysGlo", and < leaves room for the terminator. A null or overlong name
  // leaves valueName_ empty, which turns loading and saving off.
  if (productName && std::strlen(productName) + 6 < sizeof valueName_) {
    std::strcpy(valueName_, productName);
    std::strcat(valueName_, "SysGlo");
  }
}

void SystemSettingsModule::DefineParameters(ParamSetSlot* shared) {
  if (Parameter* p = AttachParamSet(shared, kParamCount)) {
    p[kVersion].DefineNumberParam("Version", nullptr, 0.0f, 200, 9900, 2, 200, 0);
    p[kKnobMovement].DefineListParam("Cir/Lin Knob Movement", nullptr, 0, 1, 8, 1, "Circular Linear ", nullptr);
    paramSet_->ReplicateFirstInstance();
  }
}

void SystemSettingsModule::ParamChanged(int32_t, int32_t) {
  // Each change writes the whole set. Without the flag, reading the stored values could write them
  // straight back while only half of them are in place.
  if (!loading_) SaveSystemSettings();
}

// Tells whether settings have ever been loaded, not whether this call did it: a failed read after
// an earlier success still returns true.
bool SystemSettingsModule::LoadSystemSettings() {
  if (!paramSet_ || !valueName_[0]) return loaded_ != 0;
  std::vector<uint8_t> bytes;
  // A block has at least its 12-byte header; a value outside 12 to 65535 bytes is ignored and the
  // current settings stay.
  if (Utility::ReadRegistryBlob(this, valueName_, &bytes) && bytes.size() >= 12 &&
      bytes.size() < 65536) {
    loading_ = 1;
    paramSet_->ReadParamSetChunk(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
    loading_ = 0;
    loaded_ = 1;
  }
  return loaded_ != 0;
}

void SystemSettingsModule::SaveSystemSettings() {
  if (!paramSet_ || !valueName_[0]) return;
  const int32_t size = paramSet_->GetParamSetChunkSize(0);
  if (size <= 0) return;
  std::vector<uint8_t> block(static_cast<size_t>(size));
  // Unless exactly the announced size was written, the registry keeps its previous value.
  if (paramSet_->WriteParamSetChunk(block.data(), size, 0) != size) return;
  Utility::WriteRegistryBlob(this, valueName_, block.data(), size);
}
