// The host callback. Plug-ins call it on any thread: from their entry point while they load, from
// the interface thread while their editor is used and from the audio threads while they process.
// It takes no lock of its own; the caller that entered the plug-in holds the plug-in's lock.
#include "plugins/host_callback.h"

#include <cctype>
#include <cstring>

#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "base/heaps.h"
#include "song/song_model.h"
#include "engine/transport_timing.h"
#include "plugins/host_automation.h"
#include "plugins/host_platform.h"
#include "plugins/host_time.h"
#include "plugins/plugin_editor.h"
#include "plugins/plugin_programs.h"
#include "plugins/vst_loader.h"
#include "sequencer/note_recording.h"

// Answers the requests that plug-ins send to the host and keeps the parameter values they report.
// HostCallback packs the arguments into a CallbackCall and runs Answer under an exception guard;
// Answer looks up the instance behind the AEffect, which may be null, and serves the opcode. A
// reported parameter goes through Automate, which updates the instance's value tables and then,
// for the plug-in of the active editor track, either records automation or updates the track's
// stored state block. The global gesture and refresh variables carry state from one request to the
// next.
const char HostVendorString[] = "Brindle Systems";
const char HostProductString[] = "Corvina";

int32_t RecordedParams[RecordedParamSlots] = {-1, -1, -1, -1};
int32_t RecordedTracks[RecordedParamSlots] = {-1, -1, -1, -1};
float RecordedValues[RecordedParamSlots] = {0, 0, 0, 0};
int32_t LastTouchedParam = -1;
PluginInstance* LastTouchedInstance = nullptr;
int16_t ParameterChangedFlag = 0;
int16_t InEditGesture = 0;
// 0 is the resting state, 1 follows a parameter change taken over by Automate, 2 is the first
// update request of the kSpecialId plug-in, and 3 is its second request or the first one of
// another plug-in.
int16_t EditorRefreshState = 0;
int16_t AutomationApplyDepth = 0;
int16_t ProgramLoadMode = 0;
HostCallbackObserverFn HostCallbackObserver = nullptr;

namespace {

// The plug-in that gets display state 2 on an update request and is never asked its program.
const int32_t kSpecialId = 0x36683957;
const int32_t kArpId = 0x35343920;

// What the host does: these are the requests it serves. (Changing inputs and outputs is not
// served: audioMasterIOChanged answers 0, so its capability is not claimed either.)
const char* const kCanDo[] = {
    "sendVstEvents",        "sendVstMidiEvent",    "sendVstTimeInfo",
    "receiveVstEvents",     "receiveVstMidiEvent", "receiveVstTimeInfo",
    "reportConnectionChanges", "supplyIdle",       "startstopProcess",
    "sizeWindow",
};

// One time record per thread: a record answered to one caller is never overwritten by a caller
// on another thread before the first has read it.
thread_local VstTimeInfo t_timeInfo;
thread_local char t_directory[PluginPathSize];

void CopyOut(void* ptr, const char* text) {
  if (!ptr) return;
  // The interface's vendor and product buffers hold 64 bytes.
  CopyText(static_cast<char*>(ptr), kVstMaxVendorStrLen, text);
}

struct CallbackCall {
  AEffect* effect;
  int32_t opcode;
  int32_t index;
  intptr_t value;
  void* ptr;
  float opt;
  intptr_t result;
};

void Automate(PluginInstance* in, int32_t index, float value);
intptr_t UpdateDisplay(PluginInstance* in);
intptr_t PinConnected(PluginInstance* in, int32_t index, intptr_t value);

void Answer(CallbackCall* c) {
  PluginInstance* in = FindInstanceByEffect(c->effect);
  switch (c->opcode) {
    case audioMasterAutomate:
      Automate(in, c->index, c->opt);
      c->result = 0;
      return;
    case audioMasterVersion:
      c->result = HostVersion;
      return;
    case audioMasterIdle:
      c->result = 0;
      // Idling the editor is left to the interface thread, so a request from another thread
      // returns at once. The short sleep keeps a plug-in that calls idle in a loop from using up
      // the processor.
      if (in && OnUiThread()) {
        if (in->EditorOpen) DispatchPlugin(in, effEditIdle, 0, 0, nullptr, 0.0f);
        SleepMilliseconds(5);
        PumpNoteInput();
      }
      return;
    case audioMasterPinConnected:
      c->result = PinConnected(in, c->index, c->value);
      return;
    case audioMasterWantMidi:
      c->result = 1;
      return;
    case audioMasterGetTime: {
      HostTimeFacts facts;
      GatherHostTimeFacts(in, static_cast<int32_t>(c->value), &facts);
      FillHostTimeInfo(&t_timeInfo, static_cast<int32_t>(c->value), facts);
      c->result = reinterpret_cast<intptr_t>(&t_timeInfo);
      return;
    }
    case audioMasterProcessEvents:
      c->result = 0;
      if (in && in->OwnerTrack >= 0 && in->OwnerTrack == ActiveEditorTrack && c->ptr &&
          in->CurrentProgram == GetPluginProgram(in))
        RecordControllerEvents(in, static_cast<const VstEvents*>(c->ptr));
      return;
    case audioMasterTempoAt:
      // SongTempo is in hundredths of a BPM and the interface expects ten-thousandths: 120 BPM is
      // held as 12000 and answered as 1200000.
      c->result = static_cast<intptr_t>(SongSettings.SongTempo) * 100;
      return;
    case audioMasterGetNumAutomatableParameters:
      c->result = c->effect ? c->effect->numParams : 0;
      return;
    case audioMasterGetParameterQuantization:
      c->result = 1;
      return;
    case audioMasterNeedIdle:
      // A plug-in may ask from its entry point, before its instance can be found; the wish is then
      // noted globally.
      if (in)
        in->NeedsIdle = 1;
      else
        NeedIdleAtLoad = 1;
      c->result = 0;
      return;
    case audioMasterGetSampleRate:
      c->result = static_cast<intptr_t>(GetPlaybackRate());
      return;
    case audioMasterGetBlockSize:
      c->result = in ? in->BlockSize : 1024;
      return;
    case audioMasterGetVendorString:
      CopyOut(c->ptr, HostVendorString);
      c->result = 1;
      return;
    case audioMasterGetProductString:
      CopyOut(c->ptr, HostProductString);
      c->result = 1;
      return;
    case audioMasterGetVendorVersion:
      c->result = HostVendorVersion;
      return;
    case audioMasterCanDo:
      c->result = HostCanDo(static_cast<const char*>(c->ptr)) ? 1 : 0;
      return;
    case audioMasterGetLanguage:
      c->result = 1;
      return;
    case audioMasterGetDirectory:
      // The folder of a load in progress comes first, because the instance may not be found yet,
      // then the folder of the plug-in's own library, then the general one. The thread-local
      // buffer keeps the returned pointer valid until this thread asks again.
      if (LoadingPluginFolder[0])
        CopyText(t_directory, sizeof t_directory, LoadingPluginFolder);
      else if (in && in->Owner)
        FolderWithoutSeparator(in->Owner->DllPath, t_directory, sizeof t_directory);
      else
        CopyText(t_directory, sizeof t_directory, VstPluginFolder);
      c->result = reinterpret_cast<intptr_t>(t_directory);
      return;
    case audioMasterUpdateDisplay:
      c->result = UpdateDisplay(in);
      return;
    case audioMasterSizeWindow:
      // The editor asks for another size: the frame is fitted around it.
      c->result = ResizePluginEditor(in, static_cast<int>(c->index), static_cast<int>(c->value)) ? 1 : 0;
      return;
    case audioMasterBeginEdit:
      InEditGesture = 1;
      c->result = 0;
      return;
    case audioMasterEndEdit:
      InEditGesture = 0;
      c->result = 0;
      return;
    default:
      c->result = 0;
      return;
  }
}

intptr_t PinConnected(PluginInstance* in, int32_t index, intptr_t value) {
  // In this request 0 means connected. Inputs (value 0), the first two outputs and effects without
  // an instance are all answered that way.
  if (!in || value == 0 || index < 2) return 0;
  if (in->Owner && in->Owner->UniqueId == kSpecialId) return 0;
  if (in->OwnerTrack < 0 || !IsTrackUsed(in->OwnerTrack)) return 1;
  // The count is of stereo pairs beyond the first. With 1 pair, pins 2 and 3 give 0 and 1, below
  // the limit of 2, and are connected; pin 4 gives 2 and is answered 1. A negative count is taken
  // as none.
  const int pair = static_cast<int16_t>(Track(in->OwnerTrack).PluginOutputs);
  return index - 2 >= 2 * (pair > 0 ? pair : 0) ? 1 : 0;
}

void Automate(PluginInstance* in, int32_t index, float value) {
  if (ProgramLoadMode == 2 || !in || !in->Effect || !in->Owner) return;
  const bool programChanged = in->CurrentProgram != GetPluginProgram(in);
  if (in->Owner->UniqueId == kArpId && StartsWithNoCase(in->Owner->EffectName, "arppe") &&
      ((index >= 25 && index <= 29) || index == 37))
    return;
  // The value 2 makes UpdateDisplay ignore further update requests, and a refresh already in state
  // 2 or 3 is dropped. This happens even when the index turns out to be out of range.
  if (in->EditorChanged) {
    in->EditorChanged = 2;
    if (EditorRefreshState >= 2) EditorRefreshState = 0;
  }
  if (index < 0 || index >= in->Effect->numParams) return;
  LastTouchedParam = index;
  LastTouchedInstance = in;
  const int32_t k = ProgramValueIndex(in, in->CurrentProgram) + index;
  // The value tables hold numPrograms x numParams entries: a program the plug-in reports outside
  // its own count has no entry.
  if (k < 0 || k >= in->ValueCount || !in->Values || !in->SentValues) return;
  // Values that arrive with a program change are not edits by the user: both tables take them, so
  // they agree, and nothing is recorded or flagged.
  if (ProgramLoadMode == 1 || programChanged) {
    in->Values[k] = value;
    in->SentValues[k] = value;
    return;
  }
  // A repeated value ends here and is not recorded twice, but it has already counted as the last
  // touched parameter.
  if (in->Values[k] == value) return;
  in->Values[k] = value;
  const int16_t owner = in->OwnerTrack;
  if (ActiveEditorTrack < 0 || owner != ActiveEditorTrack) return;
  NotePreviewDuringEdit(in);
  ParameterChangedFlag = 1;
  if (in->ValueFlags) in->ValueFlags[k] = 1;
  // On this path SentValues and the stored block keep their old value, and the last touched
  // parameter stays set.
  if (in->AutomationMode == 1) {
    RecordEditorParameter(in, index, value);
    return;
  }
  float stored;
  if (ReadStoredPluginValue(owner, k, &stored) && stored != value) WriteStoredPluginValue(owner, k, value);
  in->SentValues[k] = value;
  if (in->EditorChanged) EditorRefreshState = 1;
  // Without a begin request the change is complete in itself, so it is forgotten at once; inside a
  // gesture it stays known until later.
  if (!InEditGesture) {
    LastTouchedParam = -1;
    LastTouchedInstance = nullptr;
  }
}

// Only an open editor counts, and not while automation is being applied. With EditorChanged at 0
// the program names are synchronized and the answer is 0; at 1 the refresh state advances, and
// repeated requests in state 3 are still answered 1.
intptr_t UpdateDisplay(PluginInstance* in) {
  if (!in || !in->EditorOpen || AutomationApplyDepth != 0) return 0;
  if (in->EditorChanged == 0 && ProgramLoadMode == 0)
    SyncProgramNames(in, in->CurrentProgram, in->OwnerTrack, 0);
  if (in->EditorChanged != 1) return 0;
  if (EditorRefreshState == 0) {
    NotePreviewDuringEdit(in);
    ParameterChangedFlag = 1;
    EditorRefreshState = (in->Owner && in->Owner->UniqueId == kSpecialId) ? 2 : 3;
  } else if (EditorRefreshState == 2) {
    EditorRefreshState = 3;
  }
  return 1;
}

void RunAnswer(void* arg) { Answer(static_cast<CallbackCall*>(arg)); }

}  // namespace

bool HostCanDo(const char* text) {
  if (!text) return false;
  for (const char* s : kCanDo)
    if (CompareNoCase(text, s) == 0) return true;
  return false;
}

PluginInstance* FindInstanceByEffect(const AEffect* effect) {
  if (!effect || !PluginTable) return nullptr;
  // The host keeps its instance in the AEffect's user field; it is trusted only when it lies in
  // one of the table's instance blocks and names this AEffect back.
  const uintptr_t user = reinterpret_cast<uintptr_t>(effect->user);
  for (int p = 0; p < PluginCount; ++p) {
    PluginInstance* block = PluginTable[p].Instances;
    if (!block) continue;
    const uintptr_t first = reinterpret_cast<uintptr_t>(block);
    const uintptr_t end = reinterpret_cast<uintptr_t>(block + PluginInstanceSlots);
    // The pointer is followed only after these tests, since a plug-in may have put its own value
    // in the field. The remainder refuses addresses inside a slot: with slots of 100 bytes, offset
    // 200 is slot 2 and offset 250 fails.
    if (user >= first && user < end && (user - first) % sizeof(PluginInstance) == 0) {
      PluginInstance* in = reinterpret_cast<PluginInstance*>(user);
      if (in->Effect == effect && __atomic_load_n(&in->State, __ATOMIC_ACQUIRE) == InstanceLive)
        return in;
    }
  }
  for (int p = 0; p < PluginCount; ++p) {
    PluginInstance* block = PluginTable[p].Instances;
    if (!block) continue;
    for (int s = 0; s < PluginInstanceSlots; ++s)
      if (block[s].Effect == effect && __atomic_load_n(&block[s].State, __ATOMIC_ACQUIRE) == InstanceLive)
        return &block[s];
  }
  return nullptr;
}

intptr_t HostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                      float opt) {
  if (AppClosing.load()) return 0;
  SetBreadcrumb(2, static_cast<uint32_t>(opcode + 3000));
  CallbackCall call{effect, opcode, index, value, ptr, opt, 0};
  // When the guard reports a failure, Answer may have stopped halfway, so the plug-in gets 0, the
  // same answer as for an unknown opcode.
  if (RunGuarded("in VST callback handler", 'V', RunAnswer, &call)) call.result = 0;
  SetBreadcrumb(2, 0);
  if (HostCallbackObserver) HostCallbackObserver(effect, opcode, index, value, ptr, call.result);
  return call.result;
}

void ResetRecordingGesture() {
  for (int i = 0; i < RecordedParamSlots; ++i) {
    RecordedParams[i] = -1;
    RecordedTracks[i] = -1;
    RecordedValues[i] = 0.0f;
  }
}

// ---- The track's stored values ------------------------------------------------------------------

bool StoredValueSlot(uint32_t blockSize, int32_t valueCount, int32_t k) {
  // Being below valueCount, k can be raised by one without overflow. In a block of 40 bytes entry
  // 9 ends at byte 40 and fits, while entry 10 would need 44.
  if (k < 0 || valueCount <= 0 || k >= valueCount) return false;
  return static_cast<uint64_t>(k + 1) * sizeof(float) <= blockSize;
}

namespace {

// The values of a track's state block: its bytes and how many value entries it holds.
bool TrackValueBlock(int16_t track, uint8_t** block, uint32_t* valueBytes) {
  if (!IsTrackUsed(track)) return false;
  const TrackRecord& r = Track(track);
  const int32_t size = r.PluginStateLength;
  void* data = BlocksOfTrack(track).PluginState;
  if (size <= 0 || !data) return false;
  // A chunk length that is negative or larger than the block is taken as no chunk. A block of 1000
  // bytes with a 200-byte chunk leaves 800 bytes, so entries 0 to 199.
  int32_t chunk = r.PluginDataLength;
  if (chunk < 0 || chunk > size) chunk = 0;
  *block = static_cast<uint8_t*>(data);
  *valueBytes = static_cast<uint32_t>(size - chunk);
  return true;
}

}  // namespace

bool ReadStoredPluginValue(int16_t track, int32_t k, float* value) {
  uint8_t* block;
  uint32_t bytes;
  if (!TrackValueBlock(track, &block, &bytes)) return false;
  if (!StoredValueSlot(bytes, static_cast<int32_t>(bytes / sizeof(float)), k)) return false;
  // Copying bytes asks no float alignment of the block, and a remainder shorter than one float is
  // not an entry.
  std::memcpy(value, block + static_cast<size_t>(k) * sizeof(float), sizeof(float));
  return true;
}

// Overwrites the entry in place; the block is not enlarged, so an entry beyond its values is
// refused.
bool WriteStoredPluginValue(int16_t track, int32_t k, float value) {
  uint8_t* block;
  uint32_t bytes;
  if (!TrackValueBlock(track, &block, &bytes)) return false;
  if (!StoredValueSlot(bytes, static_cast<int32_t>(bytes / sizeof(float)), k)) return false;
  std::memcpy(block + static_cast<size_t>(k) * sizeof(float), &value, sizeof(float));
  return true;
}
