/*
 * Connects a VST 2 host to the instrument's modules: parameters, one program, output layout and
 * start or stop. Modules are registered in groups, and each group shares one parameter slot. A
 * host parameter index goes through ResolveVstParam to a module and its parameter; setParameter
 * then stores the value, lets HandleParamChange update what depends on it and queues an editor
 * refresh. A program selection releases the voices, captures the current values, reads the
 * program's chunk and announces the change everywhere. resume makes sure that a folder and a
 * usable sample rate are set before it marks the instrument as running.
 */
#include "instrument/instrument_plugin.h"

#include "instrument/plugin_editor_base.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "instrument/safe_divide.h"

namespace {

// One handle for the whole process, shared by all instances. resume uses it to find the plug-in's
// folder, so it has to be set before the first resume.
void* g_moduleHandle = nullptr;

// The text cut to size - 1 characters and terminated.
void CopyText(char* out, size_t size, const char* text) {
  if (!out || size == 0) return;
  // A null text is treated as empty, so out is terminated whenever it has room for a character.
  if (!text) text = "";
  const size_t n = std::min(std::strlen(text), size - 1);
  std::memcpy(out, text, n);
  out[n] = '\0';
}

}  // namespace

void InstrumentPluginBase::SetModuleHandle(void* handle) { g_moduleHandle = handle; }

void* InstrumentPluginBase::ModuleHandle() { return g_moduleHandle; }

// The sample rate starts at -1, which CompleteGroup takes as "not known yet". A null or empty
// product ends the set-up early: both names stay empty and acceptEvents_ stays 0.
InstrumentPluginBase::InstrumentPluginBase(audioMasterCallback host, int32_t programs,
                                           int32_t rows, int32_t hostParams, const char* product)
    : AudioEffectX(host, programs, hostParams),
      systemSettings(product),
      sampleRateCopy_(-1.0f),
      patchModule_(nullptr),
      soloState_(-1),
      lastTempo_(-1.0f),
      sampleRateValid_(0),
      acceptEvents_(0),
      bankLoaded_(0),
      resumed_(0),
      queue_{},
      eventCount_(0),
      renderEvents_{},
      bankBuffer_(new uint8_t[65536]()),
      currentChannel_(0),
      guard_{},
      renderVoice_(0),
      globalTuneOffset_(0.0f),
      sharedBuffers_{},
      groupCount_(0),
      routes_{},
      routeCount_(0),
      links_{},
      linkCount_(0),
      lastAutomatedRow_(-1),
      rowCount_(rows),
      stereoPairs_(1),
      monoOutputs_(0),
      totalOutputs_(2),
      editorListener_(nullptr),
      outputsCounted_(0),
      outputPointers_{},
      sliceLeft_(nullptr),
      sliceRight_(nullptr),
      paramTable_(nullptr),
      voices_{},
      engines_{},
      pluginFolder_{},
      loadNote_{},
      hostKind_(kHostUnknown) {
  productName_[0] = effectName_[0] = '\0';
  int32_t group = 0;
  // These two calls take group indexes 0 and 1. The program name is later read from parameter 1 of
  // group 2, so the next group registered has to be the one that holds it.
  RegisterModuleGroup(&group, &globalSettings, sizeof(GlobalSettingsModule), 0, 1);
  RegisterModuleGroup(&group, &channelSettings, sizeof(ChannelModule), 0, 1);
  controllerAssign.DefineParameters(&ecsSlot_);
  systemSettings.SetOwner(this);
  systemSettings.DefineParameters(&systemSlot_);
  curProgram = 0;
  if (product && product[0]) {
    if (host) {
      programsAreChunks(true);
      canProcessReplacing(true);
      hasVu(false);
      hasClip(false);
      cEffect.numInputs = 0;
      isSynth(true);
    }
    acceptEvents_ = 1;
    hostKind_ = kHostUnknown;
    char hostName[256] = {};
    if (getHostProductString(hostName)) {
      // Ends the text by force, so the prefix comparison below cannot run past the buffer whatever
      // the host wrote.
      hostName[sizeof hostName - 1] = '\0';
      static const struct {
        const char* prefix;
        int32_t kind;
      } kKinds[] = {{"Fruity", kHostFruity}, {"Orion", kHostOrion}, {"Logic", kHostLogic},
                    {"Corvina", kHostCorvina}, {"MultitrackStudio", kHostMultitrack}};
      for (const auto& k : kKinds)
        if (std::strncmp(hostName, k.prefix, std::strlen(k.prefix)) == 0) hostKind_ = k.kind;
    }
    CopyText(productName_, sizeof productName_, "Error");
    CopyText(effectName_, sizeof effectName_, "Error");
    // The values alternate between -1e-7 on even and 1e-7 on odd frames, so each neighbouring pair
    // cancels and the signal carries no constant offset.
    for (int i = 0; i < kSliceFrames; ++i) guard_[i] = (i & 1) ? 1e-7f : -1e-7f;
    globalTuneOffset_ = 0.0f;
    dummyParam_.DefineSwitchParam("Dummy", 0);
  }
}

// Stores both output counts under names that begin with the product name, so products do not
// overwrite each other's counts. globalSettings is still alive here, since members are destroyed
// after this body.
InstrumentPluginBase::~InstrumentPluginBase() {
  char name[400];
  std::snprintf(name, sizeof name, "%sStereoOuts", productName_);
  Utility::WriteRegistryDword(this, name, globalSettings.GetParamValue(0, GlobalSettingsModule::kStereoOuts));
  std::snprintf(name, sizeof name, "%sMonoOuts", productName_);
  Utility::WriteRegistryDword(this, name, globalSettings.GetParamValue(0, GlobalSettingsModule::kMonoOuts));
}

ModuleGroup* InstrumentPluginBase::GetChannelEngine(int32_t channel) { return EngineOfChannel(channel); }

void InstrumentPluginBase::SetPluginFolder(const char* folder) {
  CopyText(pluginFolder_, sizeof pluginFolder_, folder);
}

void InstrumentPluginBase::SetOutputConfiguration(int32_t stereo, int32_t mono) {
  stereoPairs_ = std::clamp(stereo, 0, kMaxOutputs / 2);
  // The mono outputs get only what the pairs leave over, so the total cannot pass kMaxOutputs.
  // With pairs filling all but two outputs, a request for 5 mono outputs becomes 2.
  monoOutputs_ = std::clamp(mono, 0, kMaxOutputs - 2 * stereoPairs_);
  totalOutputs_ = monoOutputs_ + 2 * stereoPairs_;
}

// Registry

bool InstrumentPluginBase::IsWhole() const {
  // A list group that still waits for its last module also answers false here, because its slot is
  // filled only by CompleteGroup.
  if (!systemSlot_ || !systemSlot_->IsValid() || !ecsSlot_ || !ecsSlot_->IsValid() || !programChunks_[0]) return false;
  for (int32_t g = 0; g < groupCount_; ++g)
    if (!groups_[g].slot || !groups_[g].slot->IsValid()) return false;
  return true;
}

// Runs once the members of a group are in place. They all define their parameters into the same
// slot, which is how the instances of a group come to share one parameter set.
void InstrumentPluginBase::CompleteGroup(int32_t group) {
  GroupEntry& g = groups_[group];
  g.registered = 0;
  for (Module* m : g.members) {
    if (!m) continue;
    m->DefineParameters(&g.slot);
    m->SetOwner(this);
    // Before the first setSampleRate the copy is -1 and nothing is passed on; setSampleRate later
    // reaches every registered member itself.
    if (sampleRateCopy_ >= 1.0f) m->SetModuleSampleRate(sampleRateCopy_);
  }
}

// For modules that lie in one array, stride bytes apart. The stride must be the size of the
// concrete class, since stepping a Module pointer would use the base class size: with a stride of
// 200 the third member lies 400 bytes behind the first. The registry keeps plain pointers, so the
// modules must outlive their use here.
bool InstrumentPluginBase::RegisterModuleGroup(int32_t* group, Module* first, size_t stride,
                                               int32_t order, int32_t count) {
  if (!first || stride == 0 || count <= 0 || groupCount_ >= kMaxGroups) return false;
  const int32_t index = groupCount_++;
  GroupEntry& g = groups_[index];
  g.members.resize(static_cast<size_t>(count));
  for (int32_t i = 0; i < count; ++i)
    g.members[static_cast<size_t>(i)] =
        reinterpret_cast<Module*>(reinterpret_cast<char*>(first) + stride * static_cast<size_t>(i));
  g.typeCode = first->GetTypeCode();
  g.order = order;
  g.count = count;
  if (group) *group = index;
  CompleteGroup(index);
  return true;
}

// For modules that are separate objects. Only position 0 is filled here and the others stay null
// until SetGroupModule supplies them, so a list of more than one module is not completed yet.
bool InstrumentPluginBase::RegisterModuleList(int32_t* group, Module* module, int32_t order, int32_t count) {
  if (!module || count <= 0 || groupCount_ >= kMaxGroups) return false;
  const int32_t index = groupCount_++;
  GroupEntry& g = groups_[index];
  g.members.assign(static_cast<size_t>(count), nullptr);
  g.members[0] = module;
  g.typeCode = module->GetTypeCode();
  g.order = order;
  g.count = count;
  if (group) *group = index;
  if (count == 1) CompleteGroup(index);
  return true;
}

bool InstrumentPluginBase::SetGroupModule(int32_t group, int32_t position, Module* module) {
  if (group < 0 || group >= groupCount_ || !module) return false;
  GroupEntry& g = groups_[group];
  // Position 0 was taken by RegisterModuleList and cannot be replaced.
  if (position < 1 || position >= g.count) return false;
  g.members[static_cast<size_t>(position)] = module;
  // The last position triggers completion, not the number of modules supplied. For a count of 4,
  // positions 1 and 2 therefore have to be set before 3; a position still null at that moment is
  // skipped by CompleteGroup.
  if (position == g.count - 1) CompleteGroup(group);
  return true;
}

bool InstrumentPluginBase::AddModuleRoute(const char* name, int32_t group, int32_t slot, float* bus,
                                          int32_t selectorParam, int32_t selectorValue) {
  if (routeCount_ >= kMaxRoutes) return false;
  for (int32_t i = 0; i < routeCount_; ++i) {
    const RouteEntry& r = routes_[i];
    // Only an exact repeat is refused. The same group and slot may have several routes with
    // different selector values, which is how a patch parameter chooses among buses.
    if (r.group == group && r.slot == slot && r.bus == bus && r.selectorParam == selectorParam &&
        r.selectorValue == selectorValue)
      return false;
  }
  routes_[routeCount_++] = RouteEntry{name, group, slot, bus, selectorParam, selectorValue};
  ApplyRoutes(0);
  return true;
}

bool InstrumentPluginBase::AddOutputLink(float* bus, int32_t group, int32_t slot, bool refillPerVoice,
                                         const float* source) {
  // The group must already be registered, because its members are connected below and not at some
  // later time.
  if (!bus || !source || linkCount_ >= kMaxLinks || group < 0 || group >= groupCount_) return false;
  for (int32_t i = 0; i < linkCount_; ++i)
    if (links_[i].group == group && links_[i].slot == slot) return false;
  links_[linkCount_++] = LinkEntry{group, slot, static_cast<uint8_t>(refillPerVoice ? 1 : 0), source, bus};
  for (Module* m : groups_[group].members)
    if (m) m->SetModuleInput(slot, bus);
  return true;
}

void InstrumentPluginBase::ApplyRoutes(int32_t instance) {
  // Without a patch module there is no selector to read, so routes added earlier are only stored
  // and wait for a later call.
  if (!patchModule_) return;
  for (int32_t i = 0; i < routeCount_; ++i) {
    const RouteEntry& r = routes_[i];
    if (r.group < 0 || r.group >= groupCount_) continue;
    // A selector of -1 makes the route unconditional. Otherwise a route with parameter 5 and value
    // 2 applies only while parameter 5 holds 2. Routes are taken in the order they were added, so
    // among several matches for one slot the last is set last.
    if (r.selectorParam != -1 && patchModule_->GetParamValue(instance, r.selectorParam) != r.selectorValue)
      continue;
    for (Module* m : groups_[r.group].members)
      if (m) m->SetModuleOutput(instance, r.slot, r.bus);
  }
}

bool InstrumentPluginBase::FindGroupMember(Module** out, Module* module, int32_t instance) {
  if (!out) return false;
  // Instance 0 is the module itself and needs no registry entry. Other instances are found through
  // the group whose first member is this module.
  if (instance == 0) {
    *out = module;
    return module != nullptr;
  }
  for (int32_t g = 0; g < groupCount_; ++g) {
    const GroupEntry& e = groups_[g];
    if (!e.members.empty() && e.members[0] == module && instance < e.count) {
      *out = e.members[static_cast<size_t>(instance)];
      return *out != nullptr;
    }
  }
  return false;
}

// An index outside the registered groups answers 0 here, -1 for the order and null for the
// parameter set.
uint32_t InstrumentPluginBase::GroupTypeCode(int32_t group) const {
  return group >= 0 && group < groupCount_ ? groups_[group].typeCode : 0;
}

int32_t InstrumentPluginBase::GroupOrder(int32_t group) const {
  return group >= 0 && group < groupCount_ ? groups_[group].order : -1;
}

ParamSet* InstrumentPluginBase::GroupParamSet(int32_t group) const {
  return group >= 0 && group < groupCount_ ? groups_[group].slot.get() : nullptr;
}

// Parameters

bool InstrumentPluginBase::ResolveVstParam(int32_t index, Module** module, int32_t* parameter,
                                           int32_t* instance) {
  *module = nullptr;
  *parameter = -1;
  *instance = -1;
  // On false the outputs may still be partly filled, for instance with a module whose parameter is
  // negative, so callers must go by the result and not by the pointer.
  if (!paramTable_ || index < 0 || index >= rowCount_) return false;
  const ParamMapEntry& row = paramTable_[index];
  // The table is indexed directly, not searched, so each row has to stand at the position that its
  // own index names. A row out of place counts as absent.
  if (row.index != index) return false;
  *module = row.module;
  *parameter = row.moduleParameter;
  *instance = row.instance == -1 ? 0 : 0;  // one channel: every instance is 0
  return row.module != nullptr && row.moduleParameter >= 0;
}

float InstrumentPluginBase::getParameter(int32_t index) {
  Module* m;
  int32_t p, instance;
  if (!ResolveVstParam(index, &m, &p, &instance)) return 0.0f;
  return m->GetParamNormalized(instance, p);
}

void InstrumentPluginBase::setParameter(int32_t index, float value) {
  // Only the table's own rows: an index beyond it (the multi-instance form of other frameworks
  // included) addresses nothing here.
  if (index < 0 || index >= rowCount_) return;
  Module* m;
  int32_t p, instance;
  if (!ResolveVstParam(index, &m, &p, &instance)) return;
  // The preset paths act on files: only the editor's text entry sets them.
  if (patchModule_ && m == patchModule_ && (p == 79 || p == 80)) return;
  // A NaN would pass through std::clamp unchanged, so it has to be stopped before the value is
  // stored.
  if (!std::isfinite(value)) return;
  Module* member = m;
  if (!FindGroupMember(&member, m, instance)) return;
  member->SetParamNormalized(instance, p, std::clamp(value, 0.0f, 1.0f));
  // Runs after the value is stored, because the handler reads it back from the module to compute
  // what depends on it.
  HandleParamChange(instance, member, p);
  if (editorListener_) editorListener_->QueueParamRefresh(index);
}

void InstrumentPluginBase::setParameterAutomated(int32_t index, float value) {
  if (index < 0 || index >= rowCount_) return;
  // Remembered for command 42 in HandleCommand, which removes the controller assignment of this
  // row. The base class call then sets the parameter and reports it to the host.
  lastAutomatedRow_ = index;
  AudioEffectX::setParameterAutomated(index, value);
}

void InstrumentPluginBase::getParameterName(int32_t index, char* text) {
  if (!text || !paramTable_) return;
  if (index < 0 || index >= rowCount_) {
    text[0] = '\0';
    return;
  }
  const char* name = paramTable_[index].name;
  CopyText(text, kVstMaxParamStrLen * 4, name);
}

void InstrumentPluginBase::getParameterLabel(int32_t index, char* label) {
  if (!label) return;
  Module* m;
  int32_t p, instance;
  if (!ResolveVstParam(index, &m, &p, &instance)) {
    std::strcpy(label, "-");
    return;
  }
  // The module writes into a buffer of its own full size first; only the shorter cut text reaches
  // the host's buffer.
  char unit[kParamDisplaySize] = {};
  m->GetParamUnit(instance, p, unit);
  CopyText(label, kVstMaxParamStrLen * 4, unit);
}

void InstrumentPluginBase::getParameterDisplay(int32_t index, char* text) {
  if (!text) return;
  Module* m;
  int32_t p, instance;
  if (!ResolveVstParam(index, &m, &p, &instance)) {
    std::strcpy(text, "-");
    return;
  }
  char display[kParamDisplaySize] = {};
  m->GetParamDisplay(instance, p, display);
  CopyText(text, kVstMaxParamStrLen * 4, display);
}

int32_t InstrumentPluginBase::GetVstParamValue(int32_t index) {
  Module* m;
  int32_t p, instance;
  if (!ResolveVstParam(index, &m, &p, &instance)) return 0;
  return m->GetParamValue(instance, p);
}

// Stores the value without calling HandleParamChange or queueing a refresh, unlike
// SetVstParamText. A caller that needs either has to see to it.
void InstrumentPluginBase::SetVstParamValue(int32_t index, int32_t value) {
  Module* m;
  int32_t p, instance;
  if (!ResolveVstParam(index, &m, &p, &instance)) return;
  m->SetParamValue(instance, p, value);
}

void InstrumentPluginBase::SetVstParamText(int32_t index, const char* text) {
  Module* m;
  int32_t p, instance;
  if (!ResolveVstParam(index, &m, &p, &instance)) return;
  m->SetParamText(instance, p, text);
  if (editorListener_) editorListener_->QueueParamRefresh(index);
  HandleParamChange(instance, m, p);
}

// Answers the parameter's default, not its present value, which getParameter gives.
float InstrumentPluginBase::GetVstParamNormalized(int32_t index) {
  Module* m;
  int32_t p, instance;
  if (!ResolveVstParam(index, &m, &p, &instance)) return 0.0f;
  return m->GetParamDefaultNormalized(p);
}

bool InstrumentPluginBase::GetVstParamInfo(int32_t index, ParamInfo* info) {
  if (!info) return false;
  Module* m;
  int32_t p, instance;
  if (!ResolveVstParam(index, &m, &p, &instance)) {
    *info = dummyParam_.GetInfo();
    // A row that leads nowhere still succeeds with the dummy switch's description, so the caller
    // gets filled info; only a null info fails.
    return true;
  }
  return m->GetParamInfo(instance, p, info);
}

// Finds how far delta steps move the normalized value by trying them on the live parameter and
// putting the old value back. current has to be the present normalized value, since the step is
// measured from it.
float InstrumentPluginBase::MeasureParamStep(int32_t index, float current, int32_t delta) {
  Module* m;
  int32_t p, instance;
  if (!ResolveVstParam(index, &m, &p, &instance)) return 0.0f;
  Parameter* record = m->GetParamRecords(instance);
  if (!record) return 0.0f;
  Parameter& q = record[p];
  const int32_t old = q.GetValue();
  // The sum is formed in 64 bits and clamped, so a large delta cannot overflow the 32-bit value.
  q.SetParamClamped(static_cast<int32_t>(std::clamp<int64_t>(static_cast<int64_t>(old) + delta, INT32_MIN, INT32_MAX)));
  const float now = q.GetNormalizedValue();
  q.SetParamClamped(old);
  // The slight surplus keeps rounding from landing just short of the next value: a move from 0.5
  // to 0.6 is answered as 0.1001.
  return (now - current) * 1.001f;
}

void InstrumentPluginBase::StepVstParam(int32_t index, int32_t delta) {
  const float v = getParameter(index);
  // Goes through the automated path, so the host hears of the step and the row becomes the last
  // automated one.
  setParameterAutomated(index, std::clamp(v + MeasureParamStep(index, v, delta), 0.0f, 1.0f));
}

void InstrumentPluginBase::NotifyRows(Module* module, int32_t parameter, int32_t instance) {
  if (!editorListener_ || !paramTable_) return;
  // The whole table is scanned because several rows may show the same parameter. A row with
  // instance -1 stands for the channel being edited.
  for (int32_t i = 0; i < rowCount_; ++i) {
    const ParamMapEntry& r = paramTable_[i];
    if (r.module != module || r.moduleParameter != parameter) continue;
    if (r.instance == instance || (r.instance == -1 && instance == currentChannel_))
      editorListener_->QueueParamRefresh(i);
  }
}

// Programs

int32_t InstrumentPluginBase::ProgramOfChannel(int32_t channel) {
  return channelSettings.GetParamValue(channel, ChannelModule::kProgram);
}

void InstrumentPluginBase::setProgram(int32_t program) {
  if (program == curProgram) return;
  // Held until the method returns, so it covers the whole switch: capture, reading and
  // notification.
  RenderHold hold(renderGate_);
  SelectProgramForChannel(currentChannel_, program);
}

void InstrumentPluginBase::SelectProgramForChannel(int32_t channel, int32_t program) {
  channel = 0;
  if (program != 0) return;
  ReleaseChannelVoices(channel);
  // The capture has to come before kProgram changes and before the chunk is read, since reading
  // replaces the current values and edits not yet captured would be lost.
  CaptureProgramChunk(channel, ProgramOfChannel(channel));
  channelSettings.SetParamValue(channel, ChannelModule::kProgram, program);
  ReadProgramChunk(channel, program);
  if (channel == currentChannel_) curProgram = program;
  NotifyAllChanged(channel);
}

void InstrumentPluginBase::SelectProgramFromMidi(int32_t channel, int32_t program) {
  // The instrument holds one program, and selecting it first captures the sound as it is, so
  // reading it back changes no value: what the change does is end the notes, here at the event.
  // Nothing is left for later, so notes started after the event keep sounding.
  if (program != 0) return;
  ReleaseChannelVoices(channel);
}

void InstrumentPluginBase::getProgramName(char* name) {
  if (!name) return;
  std::strcpy(name, "- - -");
  // The dashes remain as the answer until the third group is registered and has its parameter set.
  if (ProgramOfChannel(currentChannel_) == curProgram && groupCount_ >= 3 && groups_[2].slot) {
    char text[kParamTextMax + 1] = {};
    if (Parameter* p = groups_[2].slot->GetParam(currentChannel_, 1)) p->GetTextValue(text, sizeof text);
    CopyText(name, kVstMaxProgNameLen, text);
  }
}

void InstrumentPluginBase::setProgramName(char* name) {
  if (!name || groupCount_ < 3 || groups_[2].members.empty()) return;
  char text[kVstMaxProgNameLen + 1];
  CopyText(text, sizeof text, name);
  Module* patch = groups_[2].members[0];
  if (Parameter* p = patch->GetParamRecords(currentChannel_)) p[1].SetParamTextValue(text);
  // The text went straight into the record, past setParameter, so the rows that show it have to be
  // refreshed here.
  NotifyRows(patch, 1, currentChannel_);
}

bool InstrumentPluginBase::getProgramNameIndexed(int32_t, int32_t index, char* text) {
  if (index != 0 || !text) return false;
  if (index == curProgram) {
    getProgramName(text);
    return true;
  }
  return false;
}

bool InstrumentPluginBase::copyProgram(int32_t destination) {
  if (destination != 0) return false;
  void* data = nullptr;
  const int32_t size = GetProgramChunk(curProgram, &data);
  if (size <= 0 || !data) return false;
  std::unique_ptr<ChunkBuffer> copy(new ChunkBuffer(size, nullptr));
  // The bytes are copied before programChunks_[0] is replaced, because the replacement frees the
  // buffer held there.
  copy->FillChunk(static_cast<const uint8_t*>(data), size);
  programChunks_[0] = std::move(copy);
  return true;
}

void InstrumentPluginBase::SetEditChannel(int32_t) {
  if (currentChannel_ == 0) return;
  // Set before the parameters below. A change of kEditInstance can lead back here through
  // HandleParamChange, and the test above then ends the second call at once.
  currentChannel_ = 0;
  globalSettings.SetParamValue(0, GlobalSettingsModule::kEditInstance, 0);
  curProgram = ProgramOfChannel(0);
  channelSettings.SetParamValue(0, ChannelModule::kEdited, 1);
  if (editorListener_) editorListener_->RefreshAll();
}

void InstrumentPluginBase::InitChannelDefaults() {
  channelSettings.SetParamValue(0, ChannelModule::kProgram, 0);
  channelSettings.SetParamValue(0, ChannelModule::kEdited, 1);
}

void InstrumentPluginBase::ResetInstrument() {
  // A host that has the instrument suspended keeps it so.
  const bool wasResumed = resumed_ != 0;
  suspend();
  InitAllParameters();
  // The defaults are written to the chunk first, so the selection below reads back those same
  // values and announces them to modules, editor and host.
  CaptureProgramChunk(0, 0);
  SelectProgramForChannel(0, 0);
  if (wasResumed) resume();
}

void InstrumentPluginBase::InitAllParameters() {
  // The output counts describe the layout shown to the host, not the sound, so they are saved here
  // and put back after the reset.
  const int32_t stereo = globalSettings.GetParamValue(0, GlobalSettingsModule::kStereoOuts);
  const int32_t mono = globalSettings.GetParamValue(0, GlobalSettingsModule::kMonoOuts);
  for (int32_t g = 0; g < groupCount_; ++g)
    if (groups_[g].slot && !groups_[g].members.empty() && groups_[g].members[0])
      groups_[g].members[0]->ResetModuleParams();
  globalSettings.SetParamValue(0, GlobalSettingsModule::kStereoOuts, stereo);
  globalSettings.SetParamValue(0, GlobalSettingsModule::kMonoOuts, mono);
  // Has to follow the loop, which also resets the channel settings as group 1.
  InitChannelDefaults();
  AfterLoad();
}

void InstrumentPluginBase::NotifyAllChanged(int32_t channel) {
  // The parameter -1 means "all of them" throughout this method. With a null module the handler
  // recomputes the tuning but leaves solo and the keyboard alone, so no note is started by a
  // refresh.
  HandleParamChange(0, nullptr, -1);
  globalSettings.ParamChanged(0, -1);
  channelSettings.ParamChanged(0, -1);
  if (patchModule_) {
    patchModule_->ParamChanged(0, -1);
    for (int32_t g = 0; g < groupCount_; ++g)
      if (!groups_[g].members.empty() && groups_[g].members[0]) groups_[g].members[0]->ParamChanged(0, -1);
  }
  if (voices_[0]) {
    voices_[0]->BroadcastParamsChanged(0);
    if (engines_[0]) engines_[0]->BroadcastParamsChanged(0);
  }
  ParamsChangedHook(0, 0, -1);
  (void)channel;
  ShowEditorRefresh();
  // Asks the host to read names and values again.
  updateDisplay();
}

void InstrumentPluginBase::ShowEditorRefresh() {
  if (editorListener_) editorListener_->RefreshAll();
}

// Identity

bool InstrumentPluginBase::getEffectName(char* name) {
  if (!name) return false;
  CopyText(name, kVstMaxEffectNameLen, effectName_);
  return true;
}

bool InstrumentPluginBase::getProductString(char* text) {
  if (!text) return false;
  CopyText(text, kVstMaxProductStrLen, productName_);
  return true;
}

bool InstrumentPluginBase::getVendorString(char* text) {
  if (!text) return false;
  CopyText(text, kVstMaxVendorStrLen, "Fennick Audio");
  return true;
}

int32_t InstrumentPluginBase::getVendorVersion() { return 1; }

// Accepts an id whose four bytes spell a listed name in either byte order: 0x464E4B51 reads "FNKQ"
// forward and 0x514B4E46 reads it in reverse. The shifts work on an unsigned copy, so an id with
// the top bit set is split correctly too.
bool InstrumentPluginBase::CheckPluginId(int32_t id) {
  static const char kIds[] = "FNKQ,FNKL";
  const uint32_t u = static_cast<uint32_t>(id);
  const char forward[4] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16),
                           static_cast<char>(u >> 8), static_cast<char>(u)};
  const char reverse[4] = {forward[3], forward[2], forward[1], forward[0]};
  const char* at = kIds;
  while (*at) {
    const char* end = std::strchr(at, ',');
    const size_t n = end ? static_cast<size_t>(end - at) : std::strlen(at);
    // An entry under four characters ends the search, because the comparison below reads four.
    if (n < 4) return false;
    if (std::memcmp(at, forward, 4) == 0 || std::memcmp(at, reverse, 4) == 0) return true;
    if (!end) break;
    at = end + 1;
  }
  return false;
}

int32_t InstrumentPluginBase::canDo(char* text) {
  if (!text) return -1;
  static const char* const kCanDo[] = {"receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents",
                                       "sendVstMidiEvent"};
  for (const char* c : kCanDo)
    if (std::strcmp(text, c) == 0) return 1;
  // In VST 2 an answer of -1 is a plain no, while 0 would mean "don't know".
  return -1;
}

bool InstrumentPluginBase::getOutputProperties(int32_t index, VstPinProperties* properties) {
  if (!properties || index < 0) return false;
  char prefix[4] = {};
  // Room for three characters of the effect name, which keeps the labels short.
  CopyText(prefix, sizeof prefix, effectName_);
  // Pairs come first and single outputs follow. With two pairs, index 3 is labelled R2 (1 + 3 / 2)
  // and index 4 is labelled M1 (1 + 4 - 4).
  if (index < 2 * stereoPairs_) {
    std::snprintf(properties->label, sizeof properties->label, "%s%c%d", prefix,
                  (index & 1) ? 'R' : 'L', 1 + index / 2);
    properties->flags = kVstPinIsActive | kVstPinIsStereo;
  } else {
    std::snprintf(properties->label, sizeof properties->label, "%sM%d", prefix, 1 + index - 2 * stereoPairs_);
    properties->flags = kVstPinIsActive;
  }
  return true;
}

// Commands and changes

int32_t InstrumentPluginBase::HandleCommand(int32_t command, int32_t instance, int32_t) {
  (void)instance;
  if (command == PluginEditorBase::kPageCommand) {
    if (auto* e = dynamic_cast<PluginEditorBase*>(editor)) e->TogglePage();
    return command;
  }
  // Answers 1 when an assignment was removed and 0 when there was none. Before any row has been
  // automated the command falls through and its own number comes back.
  if (command == 42 && lastAutomatedRow_ != -1)
    return controllerAssign.RemoveControllerAssignment(currentChannel_, lastAutomatedRow_) ? 1 : 0;
  return command;
}

void InstrumentPluginBase::HandleParamChange(int32_t instance, Module* module, int32_t parameter) {
  if (module == &globalSettings || module == nullptr) {
    if (parameter == GlobalSettingsModule::kEditInstance)
      SetEditChannel(globalSettings.GetParamValue(0, GlobalSettingsModule::kEditInstance));
    if (parameter == -1 || parameter == GlobalSettingsModule::kGlobalTune) {
      const float tune = static_cast<float>(globalSettings.GetParamValue(0, GlobalSettingsModule::kGlobalTune));
      // 4400 gives an offset of 0 and 8800 gives log2(2) / 4 = 0.25, so an octave is a quarter.
      globalTuneOffset_ = std::log2(tune / 4400.0f) / 4.0f;
    }
    if (module == &globalSettings && parameter == GlobalSettingsModule::kKeyboard) {
      const int32_t v = globalSettings.GetParamValue(0, GlobalSettingsModule::kKeyboard);
      // One number carries two values: 60100 splits into 60 and 100. From 200000 upwards nothing
      // is queued.
      if (v < 200000) QueueEditorNote(instance, std::clamp(v / 1000, 0, 127), std::clamp(v % 1000, 0, 127));
    }
  }
  if (module == &channelSettings && parameter == ChannelModule::kSolo) {
    const bool on = channelSettings.GetParamValue(instance, ChannelModule::kSolo) != 0;
    PolyEngine* engine = engines_[0];
    if (on) {
      // The mute state is saved only when solo goes from off to on. A repeated solo would
      // otherwise save the 0 written below, and the channel's own mute would be lost.
      const bool wasOff = soloState_ == -1;
      // Set before the parameters are written, so that a call coming back here sees solo as
      // already on.
      soloState_ = 0;
      if (engine && wasOff) {
        engine->mute = channelSettings.GetParamValue(instance, ChannelModule::kMute);
        channelSettings.SetParamValue(instance, ChannelModule::kSolo, 1);
        channelSettings.SetParamValue(instance, ChannelModule::kMute, 0);
        ShowEditorRefresh();
      }
    } else if (engine) {
      // Puts back the mute saved when solo began: a muted channel plays during solo and is muted
      // again afterwards.
      channelSettings.SetParamValue(instance, ChannelModule::kMute, engine->mute);
      soloState_ = -1;
      ShowEditorRefresh();
    }
  }
}

// Varies the parameters of a list of rows that ends with a negative number. A row that does not
// resolve is skipped, whereas a row of another instance ends the run.
void InstrumentPluginBase::RandomizeParameters(int32_t instance, const int32_t* rows) {
  if (!rows) return;
  // A setting of 10000 gives the full range 1.0, and 5000 gives 0.5.
  const float r = globalSettings.GetParamValue(0, GlobalSettingsModule::kGenerationRange) * 0.0001f;
  for (; *rows >= 0; ++rows) {
    Module* m;
    int32_t p, resolved;
    if (!ResolveVstParam(*rows, &m, &p, &resolved)) continue;
    if (resolved != instance) break;
    Parameter* records = m->GetParamRecords(resolved);
    if (!records) break;
    Parameter& q = records[p];
    const float u = utility.NextUnit();
    float v;
    // With r at 0.5 about a third of the rows get an entirely new value; the others are only moved
    // from where they are.
    if (r * 0.666f > u) {
      v = utility.NextUnit();
    } else {
      v = q.GetNormalizedValue();
      const float u2 = utility.NextUnit();
      // The move is a share of the room left on that side, so values near a limit move little
      // towards it. With r 0.5 and v 0.4, u2 at 0.25 gives 0.4 - 0.1 = 0.3, and u2 at 0.75 gives
      // 0.4 + 0.15 = 0.55.
      if (u2 < 0.5f) v -= 2.0f * r * (0.5f - u2) * v;
      else v += 2.0f * r * (u2 - 0.5f) * (1.0f - v);
    }
    q.SetFromNormalized(std::clamp(v, 0.0f, 1.0f));
    m->ParamChanged(resolved, p);
    // The same handler as any other change, so that values derived from this one follow.
    HandleParamChange(resolved, m, p);
  }
}

// Lifecycle

void InstrumentPluginBase::setSampleRate(float rate) {
  sampleRate = rate;
  sampleRateCopy_ = rate;
  // A rate below 1000 is still passed on if positive, but resume will replace it with 44100.
  sampleRateValid_ = rate >= 1000.0f;
  // Written as a negation so that NaN stops here as well as zero and negative rates.
  if (!(rate > 0.0f)) return;
  for (Voice* v : voices_)
    if (v) v->SetVoiceSampleRate(rate);
  if (engines_[0]) engines_[0]->BroadcastSampleRate(rate);
  for (int32_t g = 0; g < groupCount_; ++g)
    for (Module* m : groups_[g].members)
      if (m) m->SetModuleSampleRate(rate);
}

void InstrumentPluginBase::suspend() {
  // Cleared before the notes are reset; ResetInstrument therefore has to read it before it calls
  // suspend.
  resumed_ = 0;
  AllNotesReset();
}

void InstrumentPluginBase::resume() {
  // The folder is looked up only while none is set, so one given through SetPluginFolder is kept.
  if (!pluginFolder_[0]) {
    if (const char* folder = GetModuleFolder(ModuleHandle())) SetPluginFolder(folder);
  }
  if (!sampleRateValid_) setSampleRate(44100.0f);
  resumed_ = 1;
  systemSettings.LoadSystemSettings();
  AllNotesReset();
  channelSettings.SetParamValue(0, ChannelModule::kNotesOn, 0);
  // Tells a VST 2 host that the instrument wants MIDI events.
  wantEvents(1);
  // Notes queued before this point are dropped, so they do not sound when playing starts.
  noteInject.ClearInjectQueue();
}

void InstrumentPluginBase::CountConnectedOutputs() {
  // For an unknown host the configured counts stay as they are and the connections are not asked
  // for.
  if (hostKind_ == kHostUnknown) {
    outputsCounted_ = 1;
    return;
  }
  for (int32_t k = 0; k < stereoPairs_; ++k) {
    // A pair counts only when both of its sides are connected, and the first gap ends the count:
    // with outputs 0 to 3 connected and 4 not, two pairs remain.
    if (!isOutputConnected(2 * k) || !isOutputConnected(2 * k + 1)) {
      stereoPairs_ = k;
      break;
    }
  }
  for (int32_t m = 0; m < monoOutputs_; ++m) {
    if (!isOutputConnected(2 * stereoPairs_ + m)) {
      monoOutputs_ = m;
      break;
    }
  }
  // Keeps at least one stereo pair, even when the host reports nothing connected.
  if (2 * stereoPairs_ + monoOutputs_ < 2) stereoPairs_ = 1;
  globalSettings.SetParamValue(0, GlobalSettingsModule::kStereoOuts, stereoPairs_);
  globalSettings.SetParamValue(0, GlobalSettingsModule::kMonoOuts, monoOutputs_);
  totalOutputs_ = monoOutputs_ + 2 * stereoPairs_;
  HandleParamChange(0, &globalSettings, GlobalSettingsModule::kStereoOuts);
  // Pairs and single outputs are numbered in one sequence, so two pairs and one mono output allow
  // 0 to 2. A choice that no longer exists goes back to the first output.
  if (channelSettings.GetParamValue(0, ChannelModule::kOutput) >= stereoPairs_ + monoOutputs_)
    channelSettings.SetParamValue(0, ChannelModule::kOutput, 0);
  ShowEditorRefresh();
  outputsCounted_ = 1;
}

float InstrumentPluginBase::VelocityCurve() {
  return globalSettings.GetParamNormalized(0, GlobalSettingsModule::kVelocityCurve);
}

float InstrumentPluginBase::PitchBendSemitones() {
  return static_cast<float>(channelSettings.GetParamValue(0, ChannelModule::kPitchBendAmount));
}

Voice* InstrumentPluginBase::VoicePlayingNote(int32_t note) {
  // The allocator answers a negative slot when the note is not playing, and the caller then gets
  // null.
  const int32_t slot = allocator_.FindVoice(0, note);
  return slot >= 0 ? voices_[slot] : nullptr;
}
