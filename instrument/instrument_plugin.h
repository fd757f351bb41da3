// The framework between the VST base and the instrument: settings modules, the registry of
// module groups with the buses between them, the mapping of the flat parameter index onto
// modules, programs, banks and chunks, program files, the block renderer with its MIDI event
// queue, and the notes that reach the voice allocator.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "instrument/audio_effect_x.h"
#include "instrument/editor_listener.h"
#include "instrument/file_utils.h"
#include "instrument/module.h"
#include "instrument/parameter.h"
#include "instrument/settings_modules.h"
#include "instrument/support_utils.h"
#include "instrument/voice.h"
#include "vst2/vst2.h"

// One row of the parameter table.
struct ParamMapEntry {
  int32_t index;  // equals the row's position; a row whose index differs counts as absent
  const char* name;
  int32_t instance;  // -1 the current channel
  int32_t selector;  // 0, or 1..8 to add an offset from a selector parameter
  Module* module;    // null for a row without a module
  int32_t moduleParameter;
  uint32_t flags;
};

// The bytes of a chunk, owned or borrowed.
class ChunkBuffer {
 public:
  // A null data allocates size zeroed bytes that the buffer owns; otherwise wraps data.
  ChunkBuffer(int32_t size, const uint8_t* data);
  ~ChunkBuffer();
  ChunkBuffer(const ChunkBuffer&) = delete;
  ChunkBuffer& operator=(const ChunkBuffer&) = delete;

  uint8_t* Data() { return data_; }
  const uint8_t* Data() const { return data_; }
  int32_t Size() const { return size_; }
  bool Owns() const { return owns_ != 0; }
  void Clear();
  bool FillChunk(const uint8_t* source, int32_t n);
  // The address and value of a 32-bit word; false for a word outside the buffer.
  bool ChunkWordAddress(int32_t word, const uint8_t** address) const;
  bool ReadChunkWord(int32_t word, int32_t* value) const;

 private:
  uint8_t* data_;
  int32_t size_;
  uint8_t owns_;
};

// The FXP header fields as the published format places them (all big-endian).
struct FxpHeader {
  int32_t byteSize;
  int32_t version;
  int32_t fxId;
  int32_t fxVersion;
  int32_t numPrograms;
  char name[29];
  int32_t chunkSize;
};
// The size of an FXP header in bytes.
const int32_t kFxpHeaderSize = 60;
// The largest chunk the plug-in takes or gives.
const int32_t kMaxChunkBytes = 65535;
// Reads the header of an FXP file held in memory; false when it is not a program file with an
// opaque chunk that fits the bytes present (1 <= chunk size <= size - 60, below 65,536).
bool ParseFxpHeader(const uint8_t* data, size_t size, FxpHeader* header);

class InstrumentPluginBase : public AudioEffectX, public ModuleOwner {
 public:
  static constexpr int kMaxGroups = 128;
  static constexpr int kMaxRoutes = 128;
  static constexpr int kMaxLinks = 48;
  static constexpr int kQueueSize = 1024;
  static constexpr int kSliceFrames = 512;
  static constexpr int kMaxOutputs = 8;

  enum HostKind { kHostUnknown = 0, kHostLogic = 1, kHostOrion = 3, kHostFruity = 4,
                  kHostCorvina = 6, kHostMultitrack = 7 };

  InstrumentPluginBase(audioMasterCallback audioMaster, int32_t numPrograms, int32_t rowCount,
                       int32_t hostParams, const char* productName);
  ~InstrumentPluginBase() override;

  // The VST base.
  void setParameter(int32_t index, float value) override;
  float getParameter(int32_t index) override;
  void setParameterAutomated(int32_t index, float value) override;
  void process(float** inputs, float** outputs, int32_t sampleFrames) override;
  void processReplacing(float** inputs, float** outputs, int32_t sampleFrames) override;
  void setProgram(int32_t program) override;
  void setProgramName(char* name) override;
  void getProgramName(char* name) override;
  void getParameterLabel(int32_t index, char* label) override;
  void getParameterDisplay(int32_t index, char* text) override;
  void getParameterName(int32_t index, char* text) override;
  int32_t getChunk(void** data, bool isPreset = false) override;
  int32_t setChunk(void* data, int32_t byteSize, bool isPreset = false) override;
  void setSampleRate(float sampleRate) override;
  void suspend() override;
  void resume() override;
  int32_t processEvents(VstEvents* events) override;
  bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
  bool copyProgram(int32_t destination) override;
  bool getOutputProperties(int32_t index, VstPinProperties* properties) override;
  bool getEffectName(char* name) override;
  bool getVendorString(char* text) override;
  bool getProductString(char* text) override;
  int32_t getVendorVersion() override;
  int32_t canDo(char* text) override;

  // ModuleOwner.
  ModuleGroup* GetChannelEngine(int32_t channel) override;
  const TuningTable* GetTuningTable() const override { return &tuning; }

  // The framework's own operations.
  virtual void ResetInstrument();
  virtual void InitAllParameters();
  // The editor's key control pressed (velocity 1..127) or released (0); the instrument leaves it empty.
  virtual void KeyControlHook(int32_t param, int32_t velocity) {
    (void)param;
    (void)velocity;
  }
  virtual void StartAllocatedVoice(int32_t instance, int32_t slot, bool stolen);
  virtual bool CheckPluginId(int32_t id);
  virtual void InitChannelDefaults();
  virtual void AfterLoad() {}
  virtual bool RenderOneVoice(int32_t slot, int32_t frames);
  virtual bool ReadForeignBlock(uint32_t, int32_t, const uint8_t*, int32_t) { return false; }
  virtual void SelectProgramForChannel(int32_t channel, int32_t program);
  // True when the whole file was written; a file that cannot be created is passed over quietly,
  // one that fails while being written is reported.
  virtual bool WriteFxpFile(const char* path);
  // Without report a damaged file shows no message: it is noted for LoadNote instead.
  virtual bool LoadFxpFile(const char* path, bool report = true);
  virtual void LoadPresetFolder(const char* folderName, const char* const* list,
                                const char* registryValue);
  virtual void StepPresetFile(int32_t instance, int32_t row, int32_t direction, const char* path);
  virtual void StepDs3File(int32_t instance, int32_t row, int32_t direction, const char* path);
  virtual void SetEditChannel(int32_t channel);
  virtual int32_t HandleCommand(int32_t command, int32_t instance, int32_t extra);
  virtual void SetVstParamText(int32_t index, const char* text);
  virtual void NoteOn(int32_t instance, int32_t note, int32_t velocity);
  virtual void NoteOff(int32_t instance, int32_t note, int32_t velocity);
  virtual bool FilterChannelEvent(int32_t instance, int32_t midiChannel, int32_t note, int32_t velocity);
  virtual void HandleParamChange(int32_t instance, Module* module, int32_t parameter);
  virtual void ParamsChangedHook(int32_t, int32_t, int32_t) {}

  // Registry.
  bool RegisterModuleGroup(int32_t* group, Module* first, size_t stride, int32_t order, int32_t count);
  bool RegisterModuleList(int32_t* group, Module* module, int32_t order, int32_t count);
  bool SetGroupModule(int32_t group, int32_t position, Module* module);
  bool AddModuleRoute(const char* name, int32_t group, int32_t slot, float* bus,
                      int32_t selectorParam, int32_t selectorValue);
  bool AddOutputLink(float* bus, int32_t group, int32_t slot, bool refillPerVoice,
                     const float* source);
  void ApplyRoutes(int32_t instance);
  bool FindGroupMember(Module** out, Module* module, int32_t instance);
  int32_t GroupCount() const { return groupCount_; }
  int32_t RouteCount() const { return routeCount_; }
  int32_t LinkCount() const { return linkCount_; }
  uint32_t GroupTypeCode(int32_t group) const;
  // Whether every group and settings module got its parameters and the program its chunk: false
  // after an allocation that failed quietly while the instrument was made.
  bool IsWhole() const;
  int32_t GroupOrder(int32_t group) const;
  ParamSet* GroupParamSet(int32_t group) const;

  // Parameters through the table.
  bool ResolveVstParam(int32_t index, Module** module, int32_t* parameter, int32_t* instance);
  int32_t GetVstParamValue(int32_t index);
  void SetVstParamValue(int32_t index, int32_t value);
  float GetVstParamNormalized(int32_t index);
  bool GetVstParamInfo(int32_t index, ParamInfo* info);
  float MeasureParamStep(int32_t index, float current, int32_t delta);
  void StepVstParam(int32_t index, int32_t delta);
  void NotifyRows(Module* module, int32_t parameter, int32_t instance);
  int32_t RowCount() const { return rowCount_; }
  void RandomizeParameters(int32_t instance, const int32_t* rows);
  float NoteToFrequency(float note) const { return tuning.TuningLookup(note); }

  // Programs and chunks.
  int32_t ProgramOfChannel(int32_t channel);
  void NotifyAllChanged(int32_t channel);
  bool CaptureProgramChunk(int32_t channel, int32_t program);
  int32_t GetProgramChunk(int32_t program, void** data);
  // Checks the chunk whole first: a damaged chunk changes nothing and answers 0.
  int32_t StoreProgramChunk(int32_t program, const uint8_t* data, int32_t byteSize);
  void ReadProgramChunk(int32_t channel, int32_t program);
  int32_t ReadBankChunk(const uint8_t* data, int32_t byteSize);
  int32_t WriteBankChunk(void** data);
  // Whether the bytes are a program chunk (or bank chunk) the plug-in can read whole; shows the
  // message of the first fault when report is set.
  bool ValidateProgramChunk(const uint8_t* data, int32_t byteSize, bool report);
  bool ValidateBankChunk(const uint8_t* data, int32_t byteSize, bool report);
  const ChunkBuffer* ProgramChunk() const { return programChunks_[0].get(); }

  // Rendering, events and notes.
  bool InsertMidiEvent(const VstMidiEvent& event);
  void ClearOutputs(float** outputs, int32_t frames);
  void RenderBlock(float** outputs, int32_t frames);
  void RenderSlices(int32_t frames);
  void RenderSlice(int32_t frames);
  void FreeEndedVoice(int32_t slot);
  void HandleMidiEvent(const VstMidiEvent& event);
  void HandleController(int32_t instance, int32_t controller, int32_t value);
  void QueueEditorNote(int32_t instance, int32_t note, int32_t velocity);
  bool ChannelAcceptsEvent(int32_t midiChannel, int32_t instance);
  void UpdateTempoFromHost();
  void AllNotesReset();
  void ReleaseChannelVoices(int32_t instance);
  void CountConnectedOutputs();
  int32_t QueuedEvents() const { return eventCount_; }

  // What the voices and the engine read.
  PolyEngine* EngineOfChannel(int32_t channel) { return channel == 0 ? engines_[0] : nullptr; }
  Voice* VoicePlayingNote(int32_t note);
  float GlobalTuneOffset() const { return globalTuneOffset_; }
  float VelocityCurve();
  float PitchBendSemitones();
  // A MIDI program change, applied at its event on the audio thread: the voices are released.
  void SelectProgramFromMidi(int32_t channel, int32_t program);

  VoiceAllocator& Allocator() { return allocator_; }
  Voice* VoiceAt(int32_t slot) { return slot >= 0 && slot < kVoiceCount ? voices_[slot] : nullptr; }
  int32_t HostKind() const { return hostKind_; }
  void SetHostKind(int32_t kind) { hostKind_ = kind; }
  int32_t StereoPairs() const { return stereoPairs_; }
  int32_t MonoOutputs() const { return monoOutputs_; }
  int32_t TotalOutputs() const { return totalOutputs_; }
  void SetOutputConfiguration(int32_t stereo, int32_t mono);
  int32_t LastAutomatedRow() const { return lastAutomatedRow_; }
  void SetLastAutomatedRow(int32_t row) { lastAutomatedRow_ = row; }
  bool Resumed() const { return resumed_ != 0; }
  bool BankLoaded() const { return bankLoaded_ != 0; }
  const char* PluginFolder() const { return pluginFolder_; }
  // Why the last quiet load (the factory preset at a resume) was refused; empty when none was.
  const char* LoadNote() const { return loadNote_; }
  // Where the plug-in library lies (tests and hosts without module handles set it).
  void SetPluginFolder(const char* folder);
  // The module handle of the library, stored by the entry point.
  static void SetModuleHandle(void* handle);
  static void* ModuleHandle();
  void SetEditorListener(EditorListener* listener) { editorListener_ = listener; }

  SystemSettingsModule systemSettings;
  GlobalSettingsModule globalSettings;
  ChannelModule channelSettings;
  ControllerAssignModule controllerAssign;
  Utility utility;
  NoteInjectQueue noteInject;
  TuningTable tuning;
  PathHolder pathHolder;

 protected:
  struct GroupEntry {
    std::vector<Module*> members;
    int32_t registered = -1;
    uint32_t typeCode = 0x20202020u;
    int32_t order = -1;
    int32_t count = 0;
    ParamSetSlot slot;
  };
  struct RouteEntry {
    const char* name;
    int32_t group;
    int32_t slot;
    float* bus;
    int32_t selectorParam;
    int32_t selectorValue;
  };
  struct LinkEntry {
    int32_t group;
    int32_t slot;
    uint8_t refillPerVoice;
    const float* source;
    float* bus;
  };

  void CompleteGroup(int32_t group);
  void ShowEditorRefresh();
  bool ReadFileBytes(const char* path, std::vector<uint8_t>* bytes);
  void ClearTransientPaths();

  char productName_[320];
  char effectName_[320];
  float sampleRateCopy_;
  Module* patchModule_;
  int32_t soloState_;
  float lastTempo_;
  uint8_t sampleRateValid_;
  uint8_t acceptEvents_;
  uint8_t bankLoaded_;
  uint8_t resumed_;
  VstMidiEvent queue_[kQueueSize];
  SpinLock queueLock_;
  RenderGate renderGate_;
  int32_t eventCount_;
  VstMidiEvent renderEvents_[kQueueSize];
  ParamSetSlot systemSlot_;
  ParamSetSlot ecsSlot_;
  std::unique_ptr<ChunkBuffer> programChunks_[1];
  std::unique_ptr<uint8_t[]> bankBuffer_;
  int32_t currentChannel_;
  VoiceAllocator allocator_;
  float guard_[kSliceFrames];
  int32_t renderVoice_;
  float globalTuneOffset_;
  float sharedBuffers_[kSharedVoiceBuffers][kVoiceBufferFloats];
  GroupEntry groups_[kMaxGroups];
  int32_t groupCount_;
  RouteEntry routes_[kMaxRoutes];
  int32_t routeCount_;
  LinkEntry links_[kMaxLinks];
  int32_t linkCount_;
  int32_t lastAutomatedRow_;
  int32_t rowCount_;
  int32_t stereoPairs_;
  int32_t monoOutputs_;
  int32_t totalOutputs_;
  EditorListener* editorListener_;
  uint8_t outputsCounted_;
  float* outputPointers_[kMaxOutputs];
  Parameter dummyParam_;
  float* sliceLeft_;
  float* sliceRight_;
  const ParamMapEntry* paramTable_;
  Voice* voices_[kVoiceCount];
  PolyEngine* engines_[1];
  char pluginFolder_[kPathTextSize];
  char loadNote_[kPathTextSize + 64];
  int32_t hostKind_;
};
