// Loading and unloading VST 2 plug-ins, the busy lock around every call into plug-in code, and the
// small rules of a load: kind, name, block size, programs.
#include "plugins/vst_loader.h"

#include "plugins/plugin_process.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/exception_guard.h"
#include "base/exception_report.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "base/settings_file.h"
#include "song/song_model.h"
#include "engine/output_devices.h"
#include "engine/transport_timing.h"
#include "mixer/track_labels.h"
#include "plugins/host_callback.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_editor.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_render.h"
#include "samples/progress_dialog.h"

char LoadingPluginFolder[PluginPathSize] = "";
int16_t NeedIdleAtLoad = 0;
uint32_t LastPluginLoadFault = 0;

namespace {

const char kExceptionsSection[] = "Plugin Exceptions";
const char kVstTitle[] = "VST Plugins";
const int32_t kProbeBlockSize = 4096;
// The lock sleeps 1 ms per step, so a caller waits roughly 100 ms at the least before it goes
// ahead.
const uint32_t kBusyWaitSteps = 100;
// The unique id of the plug-in that is never asked its program, and whose outputs all count as
// connected.
const int32_t kNoProgramQueryId = 0x36683957;

void PluginExceptionKey(const char* path, char* out, int size) { EncodeSettingsKey(path, out, size); }

}  // namespace

// ---- Settings of disabled plug-ins -------------------------------------------------------------

void WritePluginException(const char* key, int value) {
  if (!key || !*key) return;
  // Room for three characters per byte of the path, plus the terminator.
  char encoded[PluginPathSize * 3 + 1];
  PluginExceptionKey(key, encoded, sizeof encoded);
  WriteIniInt(kExceptionsSection, encoded, value, SettingsFilePath);
}

int ReadPluginException(const char* key, int def) {
  if (!key || !*key) return def;
  char encoded[PluginPathSize * 3 + 1];
  PluginExceptionKey(key, encoded, sizeof encoded);
  return ReadIniInt(kExceptionsSection, encoded, def, SettingsFilePath);
}

// ---- Small rules -------------------------------------------------------------------------------

bool IsVst2OrLater(int version) { return version >= 2; }

int16_t VstKindFor(int32_t flags, intptr_t category, int vstVersion, const char* name) {
  // Category 0 (unknown) is what most effects and every plug-in of the first version answer: only
  // the synth flag or the synth category makes an instrument.
  int16_t kind = ((flags & effFlagsIsSynth) || category == kPlugCategSynth) ? PluginKindVstInstrument
                                                                             : PluginKindVstEffect;
  // The name only matters once the flag or category has made an instrument. With the synth flag,
  // version 2400 and the name "Wow!", the result is PluginKindVstEffect; a null name skips the
  // test.
  if (kind == PluginKindVstInstrument && IsVst2OrLater(vstVersion) && name &&
      (CompareNoCase(name, "microgater") == 0 || CompareNoCase(name, "wow!") == 0))
    kind = PluginKindVstEffect;
  return kind;
}

// "C:\Vst\Synth.dll" gives "C:\Vst". A path without any separator gives an empty string, and a
// folder that does not fit is cut to outSize - 1 characters.
void FolderWithoutSeparator(const char* path, char* out, size_t outSize) {
  if (!out || outSize == 0) return;
  out[0] = '\0';
  if (!path) return;
  const char* last = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') last = p;
  if (!last) return;
  size_t n = static_cast<size_t>(last - path);
  if (n >= outSize) n = outSize - 1;
  std::memcpy(out, path, n);
  out[n] = '\0';
}

void VstNameFor(const char* answered, const char* libraryPath, char* out, size_t outSize) {
  if (!out || outSize == 0) return;
  out[0] = '\0';
  if (answered && !StartsWithNoCase(answered, "container - ")) CopyText(out, outSize, answered);
  // The file name steps in for a null answer, an empty one and a dropped "container - " name
  // alike, since out is still empty in all three cases.
  if (out[0] || !libraryPath) return;
  // The library's file name without folder and extension.
  const char* name = libraryPath;
  for (const char* p = libraryPath; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  CopyText(out, outSize, name);
  // Only the last dot counts: "Bass.v2.dll" becomes "Bass.v2".
  if (char* dot = std::strrchr(out, '.')) *dot = '\0';
}

bool LibraryMentionsMain(const char* path) {
  FileHandle file = OpenFileHandle(path, FileModeRead, 0);
  if (file == InvalidFileHandle) return false;
  const uint32_t chunk = 16384;
  uint8_t* buffer = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, chunk));
  if (!buffer) {
    CloseFileHandle(file);
    return false;
  }
  static const char kWanted[5] = {'m', 'a', 'i', 'n', '\0'};
  // Kept outside the read loop, so a word split between two chunks is still found.
  int matched = 0;
  bool found = false;
  for (;;) {
    uint32_t n = ReadFileBytes(file, buffer, chunk);
    if (n == 0) break;
    for (uint32_t i = 0; i < n && !found; ++i) {
      const char c = static_cast<char>(buffer[i]);
      // Only the first letter may be in either case, and the fifth byte must be NUL, so "MAIN" and
      // "mainframe" do not count. In "mmain" plus NUL the second m fails as 'a' but starts a new
      // match, which then completes. Restarting this way misses nothing, because 'm' occurs only
      // at the start of the wanted word.
      const bool fits = matched == 0 ? (c == 'm' || c == 'M') : c == kWanted[matched];
      if (fits) {
        if (++matched == 5) found = true;
      } else {
        // A plain running match: start again, and this byte may begin a new one.
        matched = (c == 'm' || c == 'M') ? 1 : 0;
      }
    }
    // A short read is taken as the end of the file.
    if (found || n < chunk) break;
  }
  HeapFreeNull(GeneralHeap, &buffer);
  CloseFileHandle(file);
  return found;
}

// ---- The busy lock -----------------------------------------------------------------------------

namespace {

// The plug-ins whose busy lock this thread holds, with how often it took each: a call made while
// the lock is held (the program names read during a load, a plug-in's callback from inside a
// locked call) takes it again at once and leaves it held.
struct HeldLock {
  PluginInfo* info;
  int depth;
};
constexpr int kHeldLocks = 4;
// Being per thread, the table needs no lock of its own. An entry with depth 0 is free.
thread_local HeldLock t_held[kHeldLocks];

HeldLock* HeldBy(const PluginInfo* info) {
  for (HeldLock& h : t_held)
    if (h.info == info && h.depth > 0) return &h;
  return nullptr;
}

}  // namespace

// The busy flag sits in the owner, so all instances of one plug-in share one lock. Each call needs
// its UnlockPluginInstance on the same thread, because the depth is counted per thread.
void LockPluginInstance(PluginInstance* instance) {
  if (!instance || !instance->Owner) return;
  PluginInfo* info = instance->Owner;
  if (HeldLock* h = HeldBy(info)) {
    ++h->depth;
    return;
  }
  // One thread at a time: the lock is taken by exchanging 0 for 1.
  int16_t expected = 0;
  for (uint32_t i = 0; i < kBusyWaitSteps; ++i) {
    // A failed exchange writes the current value into expected, so it has to be set back to 0
    // before each try.
    expected = 0;
    if (__atomic_compare_exchange_n(&info->Busy, &expected, static_cast<int16_t>(1), false, __ATOMIC_ACQUIRE,
                                    __ATOMIC_RELAXED))
      break;
    SleepMilliseconds(1);
  }
  // Taken anyway after the wait: a plug-in that stays busy must not stall the caller.
  __atomic_store_n(&info->Busy, static_cast<int16_t>(1), __ATOMIC_RELEASE);
  for (HeldLock& h : t_held)
    if (h.depth <= 0) {
      h.info = info;
      h.depth = 1;
      break;
    }
  // Reached only by the outermost lock; a nested one returns earlier and leaves the name as it is.
  CopyText(ActivePluginName, ActivePluginNameSize, info->EffectName);
}

void UnlockPluginInstance(PluginInstance* instance) {
  if (!instance || !instance->Owner) return;
  if (HeldLock* h = HeldBy(instance->Owner)) {
    // Only the outermost unlock frees the plug-in: after two locks the first unlock brings the
    // depth to 1 and Busy stays set.
    if (--h->depth > 0) return;
    h->info = nullptr;
  }
  __atomic_store_n(&instance->Owner->Busy, static_cast<int16_t>(0), __ATOMIC_RELEASE);
  ActivePluginName[0] = '\0';
}

// ---- Calls ---------------------------------------------------------------------------------------

namespace {

// The guard runs a function with a single pointer argument, so the arguments and the result of a
// dispatcher call travel in this record.
struct DispatchCall {
  PluginInstance* instance;
  int32_t opcode;
  int32_t index;
  intptr_t value;
  void* ptr;
  float opt;
  intptr_t result;
};

void RunDispatch(void* arg) {
  DispatchCall* c = static_cast<DispatchCall*>(arg);
  AEffect* e = c->instance->Effect;
  // Plug-in code may change the floating-point state. Resetting it on both sides gives the plug-in
  // a known state and keeps its changes out of the host's own arithmetic.
  ResetFloatingPoint();
  c->result = e->dispatcher(e, c->opcode, c->index, c->value, c->ptr, c->opt);
  ResetFloatingPoint();
}

}  // namespace

intptr_t DispatchPlugin(PluginInstance* instance, int32_t opcode, int32_t index, intptr_t value,
                        void* ptr, float opt) {
  if (!instance || !instance->Effect || !instance->Effect->dispatcher) return 0;
  // The result starts at 0, so a call that faults under the guard below, before it has stored an
  // answer, returns 0.
  DispatchCall call{instance, opcode, index, value, ptr, opt, 0};
  // Inside a guarded step the step's own guard handles a fault; any other call is guarded here.
  if (InsidePluginGuard())
    RunDispatch(&call);
  else
    RunPluginGuarded(instance, RunDispatch, &call);
  return call.result;
}

void DispatchPluginString(PluginInstance* instance, int32_t opcode, int32_t index, char* out,
                          size_t outSize) {
  if (!out || outSize == 0) return;
  char buffer[PluginStringBufferSize];
  // A plug-in that ignores the opcode leaves the buffer zeroed, and the caller gets an empty
  // string.
  std::memset(buffer, 0, sizeof buffer);
  DispatchPlugin(instance, opcode, index, 0, buffer, 0.0f);
  buffer[sizeof buffer - 1] = '\0';
  CopyText(out, outSize, buffer);
}

int32_t PluginBlockSize(const PluginInstance* instance) {
  const uint32_t rate = GetPlaybackRate();
  // Scales the block with the rate so that it covers about the same time: 44100 and 48000 give
  // 1024, 88200 gives 1881 and 96000 gives 2048. The product is formed in 64 bits so that a high
  // rate can't overflow it.
  int32_t size = rate <= 44100 ? 1024 : static_cast<int32_t>(static_cast<int64_t>(rate) * 1024 / 48000);
  // On a track with effect routing, the routing's buffer size replaces the computed one, which is
  // passed in as a starting value.
  if (instance && instance->OwnerTrack >= 0 && HasEffectTrackRouting(instance->OwnerTrack))
    size = GetRoutingBufferSize(instance->OwnerTrack, size);
  return size;
}

int32_t GetPluginProgram(PluginInstance* instance) {
  if (!instance || !instance->Owner || instance->Owner->UniqueId == kNoProgramQueryId) return 0;
  return static_cast<int32_t>(DispatchPlugin(instance, effGetProgram, 0, 0, nullptr, 0.0f));
}

// The value tables hold one row of numParams entries per program, and this is where a program's
// row starts: with 20 parameters, program 3 starts at 60.
int32_t ProgramValueIndex(const PluginInstance* instance, int program) {
  if (!instance || !instance->Effect) return 0;
  return program * instance->Effect->numParams;
}

// The two directions mirror each other: switching on sends effMainsChanged and then
// effStartProcess, switching off sends effStopProcess before effMainsChanged. The start and stop
// opcodes came with VST 2.3, hence the version test.
void StartPluginProcessing(PluginInstance* instance, int on) {
  if (!instance || !instance->Effect) return;
  if (!on && instance->VstVersion >= 2300) DispatchPlugin(instance, effStopProcess, 0, 0, nullptr, 0.0f);
  DispatchPlugin(instance, effMainsChanged, 0, on ? 1 : 0, nullptr, 0.0f);
  if (on && instance->VstVersion >= 2300) DispatchPlugin(instance, effStartProcess, 0, 0, nullptr, 0.0f);
}

// ---- Loading -------------------------------------------------------------------------------------

namespace {

// Carries a load through the guard and tells LoadVstPlugin how far it got. result becomes 1 only
// in the last step, and first allows the steps to write the name, kind and unique id shared by all
// instances of the plug-in.
struct LoadJob {
  PluginInfo* info;
  PluginInstance* instance;
  bool probe;
  bool first;
  int32_t result;
  bool libraryLoaded;
};

// Clears Library as well, so the loader has to set it again afterwards. State and the value tables
// are left alone.
void ResetInstanceFields(PluginInstance* in) {
  in->Effect = nullptr;
  in->Library = nullptr;
  in->VstVersion = 0;
  in->SampleRate = 0.0;
  in->BlockSize = 0;
  in->ControllersValid = 0;
  in->NeedsIdle = 0;
  in->EditorFrame = nullptr;
  in->EditorOpen = 0;
  in->EditorChanged = 0;
  in->ProcessingStarted = 0;
  in->TailCount = 0;
  in->SamplePosition = 0.0;
  in->MixPosition = 0;
  in->FramesIntoBuffer = 0;
  in->CurrentProgram = 0;
  in->NamesMidiKeys = 0;
  in->Colour = -1;
  in->FaultReported = 0;
  in->CurrentProgramName[0] = '\0';
  std::memset(in->HeldNotes, 0, sizeof in->HeldNotes);
  std::memset(in->ChannelHeld, 0, sizeof in->ChannelHeld);
  // -1 rather than 0, because 0 is itself a valid controller value.
  for (auto& channel : in->ControllerValues)
    for (int16_t& v : channel) v = -1;
}

// Used on failed loads and on unload alike, so it must cope with tables that were only partly
// made.
void FreeValueTables(PluginInstance* in) {
  HeapFreeNull(GeneralHeap, &in->ProgramNames);
  HeapFreeNull(GeneralHeap, &in->Values);
  HeapFreeNull(GeneralHeap, &in->ValueFlags);
  HeapFreeNull(GeneralHeap, &in->SentValues);
  HeapFreeNull(GeneralHeap, &in->AutomationValues);
  in->ValueCount = 0;
}

// Runs as one guarded step under the plug-in's lock. Until in->Effect is set, a failing step frees
// the library here; after that it just returns with result 0, and LoadVstPlugin closes the plug-in
// and cleans up.
void RunLoadSteps(void* arg) {
  LoadJob* job = static_cast<LoadJob*>(arg);
  PluginInfo* info = job->info;
  PluginInstance* in = job->instance;
  job->result = 0;

  ResetFloatingPoint();
  void* library = LoadLibraryWrapper(info->DllPath);
  if (!library) return;
  job->libraryLoaded = true;
  in->Library = library;

  // VSTPluginMain is the entry name of newer VST 2 plug-ins; older ones export only "main".
  void* entry = FindLibraryEntry(library, "VSTPluginMain");
  if (!entry) entry = FindLibraryEntry(library, "main");
  if (!entry) {
    FreeLibraryWrapper(library);
    in->Library = nullptr;
    job->libraryLoaded = false;
    return;
  }

  // Cleared before the entry call, because the plug-in may already ask for idle calls from inside
  // it.
  NeedIdleAtLoad = 0;
  ResetInstanceFields(in);
  // The reset has just cleared it, and the cleanup after a fault needs it to free the library.
  in->Library = library;

  // Set only around the entry call, the time when the host callback has no instance to look up.
  FolderWithoutSeparator(info->DllPath, LoadingPluginFolder, sizeof LoadingPluginFolder);
  VstPluginMainProc main = reinterpret_cast<VstPluginMainProc>(entry);
  AEffect* effect = main(HostCallback);
  LoadingPluginFolder[0] = '\0';
  ResetFloatingPoint();

  if (!effect) {
    // Only a probe marks the path here; a normal load that gets no AEffect simply fails.
    if (job->probe) WritePluginException(info->DllPath, 1);
    FreeLibraryWrapper(library);
    in->Library = nullptr;
    job->libraryLoaded = false;
    return;
  }
  // Tested before in->Effect is set, so neither the next steps nor the cleanup call through a
  // structure that is not an AEffect.
  if (effect->magic != kEffectMagic) {
    FreeLibraryWrapper(library);
    in->Library = nullptr;
    job->libraryLoaded = false;
    return;
  }
  // DispatchPlugin answers 0 without an Effect, so this has to come before the first opcode.
  in->Effect = effect;
  if (job->first) info->UniqueId = effect->uniqueID;

  DispatchPlugin(in, effOpen, 0, 0, nullptr, 0.0f);
  in->VstVersion = static_cast<int16_t>(DispatchPlugin(in, effGetVstVersion, 0, 0, nullptr, 0.0f));

  if (job->first) {
    char answered[PluginNameSize];
    DispatchPluginString(in, effGetEffectName, 0, answered, sizeof answered);
    // The name is settled before the kind, because VstKindFor compares the name that is kept, not
    // the one answered.
    VstNameFor(answered, info->DllPath, info->EffectName, sizeof info->EffectName);
    const intptr_t category = DispatchPlugin(in, effGetPlugCategory, 0, 0, nullptr, 0.0f);
    info->Kind = VstKindFor(effect->flags, category, in->VstVersion, info->EffectName);
  }

  in->ControllersValid = 0;
  if (IsVst2OrLater(in->VstVersion)) {
    char canDo[] = "receiveVstEvents";
    // In VST 2, -1 is a definite no and 0 means "don't know", so a plug-in that gives no clear
    // answer still gets events.
    if (DispatchPlugin(in, effCanDo, 0, 0, canDo, 0.0f) != -1) in->ControllersValid = 1;
  }

  if (!job->probe) {
    const uint32_t rate = GetPlaybackRate();
    in->SampleRate = static_cast<double>(rate);
    DispatchPlugin(in, effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
  }
  // Every load announces 4096 first and then the size really used, so the second call is the one
  // that holds.
  DispatchPlugin(in, effSetBlockSize, 0, kProbeBlockSize, nullptr, 0.0f);
  in->BlockSize = PluginBlockSize(in);
  DispatchPlugin(in, effSetBlockSize, 0, in->BlockSize, nullptr, 0.0f);

  in->EditorOpen = 0;
  if (!job->probe && (effect->flags & effFlagsHasEditor)) {
    DisableOtherWindows(0, 5);
    in->EditorFrame = CreatePluginEditorWindow(in);
    DisableOtherWindows(1, 5);
  }
  if (!job->probe) {
    // The setting is one higher than the opcode's value: 0 leaves the plug-in's own mode, 1 sends
    // 0 and 2 sends 1.
    const int knobMode = ReadIniInt("Defaults", "VSTKnobMode", 0, SettingsFilePath);
    if (knobMode != 0 && in->VstVersion >= 2100)
      DispatchPlugin(in, effSetEditKnobMode, 0, knobMode - 1, nullptr, 0.0f);
  }

  std::memset(in->HeldNotes, 0, sizeof in->HeldNotes);
  std::memset(in->ChannelHeld, 0, sizeof in->ChannelHeld);
  for (auto& channel : in->ControllerValues)
    for (int16_t& v : channel) v = -1;

  // Takes over what the callback noted before the instance was known; a plug-in that asked gets
  // one idle call at once.
  in->NeedsIdle = NeedIdleAtLoad;
  if (in->NeedsIdle) DispatchPlugin(in, effIdle, 0, 0, nullptr, 0.0f);

  // A probe stops here, without program names or value tables. State is stored last and with
  // release order, so a thread that reads InstanceLive with acquire order also sees the fields
  // written before it.
  if (job->probe) {
    effect->user = in;
    __atomic_store_n(&in->State, InstanceLive, __ATOMIC_RELEASE);
    job->result = 1;
    return;
  }

  LoadProgramNames(in);
  // Negative counts are treated as 0, and the product is formed in 64 bits: 65536 programs of
  // 65536 parameters would wrap to 0 in 32 bits and pass the limit of 16777216 values.
  const int64_t programs = effect->numPrograms > 0 ? effect->numPrograms : 0;
  const int64_t params = effect->numParams > 0 ? effect->numParams : 0;
  const int64_t n = programs * params;
  // A plug-in that claims an absurd table is refused rather than trusted with the heap.
  if (n > (1 << 24)) return;
  in->ValueCount = static_cast<int32_t>(n);
  // At least one element is allocated, so a plug-in without parameters still gets real tables and
  // a null pointer below means that memory ran out.
  const size_t count = static_cast<size_t>(n > 0 ? n : 1);
  in->Values = static_cast<float*>(HeapAllocZero(GeneralHeap, count * sizeof(float)));
  in->ValueFlags = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, count));
  in->SentValues = static_cast<float*>(HeapAllocZero(GeneralHeap, count * sizeof(float)));
  in->AutomationValues = static_cast<float*>(HeapAllocZero(GeneralHeap, count * sizeof(float)));
  // The tables that were made are not freed here; LoadVstPlugin does that with FreeValueTables
  // once it sees result 0.
  if (!in->Values || !in->ValueFlags || !in->SentValues || !in->AutomationValues) {
    in->ValueCount = 0;
    return;
  }
  // VST parameters run from 0 to 1, so -1 can't be mistaken for a real value.
  for (int64_t i = 0; i < n; ++i) in->AutomationValues[i] = -1.0f;
  // Read a second time, since the plug-in may have asked for idle calls while its program names
  // were loaded.
  in->NeedsIdle = NeedIdleAtLoad;
  effect->user = in;
  __atomic_store_n(&in->State, InstanceLive, __ATOMIC_RELEASE);
  job->result = 1;
}

// Closes the plug-in after a failed normal load that got as far as an open AEffect; an editor
// frame made on the way goes with it.
void CloseHalfLoaded(PluginInstance* in) {
  // The editor goes first, while the plug-in is still open to answer effEditClose and before its
  // window is destroyed.
  if (in->EditorFrame) {
    if (in->Effect) DispatchPlugin(in, effEditClose, 0, 0, nullptr, 0.0f);
    DestroyPluginEditorWindow(in->EditorFrame);
    in->EditorFrame = nullptr;
    in->EditorChild = nullptr;
    in->EditorOpen = 0;
  }
  if (in->Effect) {
    DispatchPlugin(in, effClose, 0, 0, nullptr, 0.0f);
    in->Effect = nullptr;
  }
}

// Mode 0 is a fault in a probe, 1 one in a normal load or unload, and 2 one in an unload during
// the plug-in scan. Modes 0 and 2 send the user back to the plug-in settings, mode 1 advises a
// restart.
void ShowMemoryError(const char* path, int mode) {
  char text[PluginPathSize + 320];
  if (mode == 0)
    std::snprintf(text, sizeof text,
                  "%s has caused an unexpected memory error.\r\n\r\nPlease try re-running the plugin "
                  "settings option to configure any remaining plugins.",
                  path);
  else if (mode == 1)
    std::snprintf(text, sizeof text,
                  "%s has caused an unexpected memory error.\r\n\r\nYou should restart %s as soon as "
                  "possible to avoid any further problems.",
                  path, ProductName);
  else
    std::snprintf(text, sizeof text,
                  "%s has caused an unexpected memory error.\r\n\r\nYou should rerun the plugin "
                  "settings option to configure any remaining plugins.",
                  path);
  ShowAppMessage(MainWindow, text, kVstTitle, MessageOk | MessageIconStop);
}

}  // namespace

int32_t LoadVstPlugin(PluginInfo* info, int probe, int slot) {
  PluginInstance* in = InstanceAt(info, slot);
  if (!in) return 0;
  if (in->State != InstanceFree) return -1;
  LoadJob job{info, in, probe != 0, true, 0, false};
  // Asked before this slot goes live, so the instance being loaded does not count itself. A probe
  // always counts as a first load.
  if (!probe) job.first = !AnyInstanceInUse(info);
  // This reads the file only as data, so a probe turns down a library without the entry name
  // before any of its code runs.
  if (probe && !LibraryMentionsMain(info->DllPath)) return 0;

  // A first load names the plug-in after its file until it answers its own name, so that a fault
  // during its entry call is reported against something readable.
  if (job.first && !info->EffectName[0]) VstNameFor("", info->DllPath, info->EffectName, sizeof info->EffectName);
  // Lock and unlock stand outside the guarded step, so the lock is given back even when the step
  // ends in a fault.
  LockPluginInstance(in);
  const uint32_t fault = CallPluginStep(RunLoadSteps, &job);
  UnlockPluginInstance(in);
  // A fault in the entry call skips the line that clears this, so it is cleared here once more.
  LoadingPluginFolder[0] = '\0';
  LastPluginLoadFault = fault;
  // After a fault the plug-in is not called again, not even with effClose: its library and tables
  // are freed and its path is marked as disabled.
  if (fault != 0) {
    in->State = InstanceFree;
    if (job.libraryLoaded && in->Library) FreeLibraryWrapper(in->Library);
    in->Library = nullptr;
    in->Effect = nullptr;
    FreeValueTables(in);
    ShowMemoryError(info->DllPath, probe ? 0 : 1);
    WritePluginException(info->DllPath, 1);
    ProgressDialogState.Cancel.store(2);
    CloseProgressDialog();
    return 0;
  }
  if (job.result != 1) {
    // A normal load that failed after the plug-in was opened (its tables could not be made).
    if (in->Effect) {
      // The lock was released after the load steps, so closing takes it again. The step's fault
      // code is ignored, because the cleanup below has to run either way.
      LockPluginInstance(in);
      CallPluginStep([](void* p) { CloseHalfLoaded(static_cast<PluginInstance*>(p)); }, in);
      UnlockPluginInstance(in);
    }
    // Only after effClose, whose code lives in this library. Where the load steps freed the
    // library themselves, Library is null and nothing is freed twice.
    if (in->Library) FreeLibraryWrapper(in->Library);
    in->Library = nullptr;
    in->Effect = nullptr;
    FreeValueTables(in);
    in->State = InstanceFree;
    return 0;
  }
  return 1;
}

namespace {

struct UnloadJob {
  PluginInstance* instance;
  bool skipClose;
};

// Undoes the load from the outside in: processing stops, the editor closes while its window still
// exists, and effClose comes last.
void RunUnloadSteps(void* arg) {
  UnloadJob* job = static_cast<UnloadJob*>(arg);
  PluginInstance* in = job->instance;
  if (in->ProcessingStarted) {
    ResetFloatingPoint();
    StartPluginProcessing(in, 0);
    in->ProcessingStarted = 0;
  }
  if (in->EditorFrame) {
    ResetFloatingPoint();
    DispatchPlugin(in, effEditClose, 0, 0, nullptr, 0.0f);
    DestroyPluginEditorWindow(in->EditorFrame);
    in->EditorFrame = nullptr;
    in->EditorOpen = 0;
  }
  if (!job->skipClose) {
    ResetFloatingPoint();
    DispatchPlugin(in, effClose, 0, 0, nullptr, 0.0f);
  }
}

}  // namespace

void UnloadVstPlugin(PluginInfo* info, int slot, int fromSetup) {
  PluginInstance* in = InstanceAt(info, slot);
  // A slot that is already free is left alone, so a second unload does nothing.
  if (!in || in->State == InstanceFree) return;
  // The notes it holds end while it still takes events.
  if (fromSetup == 0) ReleaseHeldNotes(in);
  // Nobody calls the plug-in from now on.
  __atomic_store_n(&in->State, InstanceFree, __ATOMIC_RELEASE);
  // The user's last touched control belonged to this instance: a new instance in the slot is
  // not in the middle of that drag (its values would not be sent).
  if (LastTouchedInstance == in) {
    LastTouchedInstance = nullptr;
    LastTouchedParam = -1;
  }
  // A plug-in named "beatz", in any case, is unloaded without effClose; its processing and editor
  // are still shut down.
  UnloadJob job{in, CompareNoCase(info->EffectName, "beatz") == 0};
  // State already reads free, which keeps new callers out; taking the lock waits, within its
  // limit, for a call that is still running.
  LockPluginInstance(in);
  const uint32_t fault = in->Effect ? CallPluginStep(RunUnloadSteps, &job) : 0;
  UnlockPluginInstance(in);
  LastPluginLoadFault = fault;
  // A fault does not end the unload: the path is marked as disabled, and the library and tables
  // are still freed below.
  if (fault != 0) {
    CloseProgressDialog();
    ShowMemoryError(info->DllPath, fromSetup != 0 ? 2 : 1);
    WritePluginException(info->DllPath, 1);
    ProgressDialogState.Cancel.store(1);
  }
  // Cleared before the library is freed, because the AEffect and its dispatcher belong to that
  // library; from here DispatchPlugin answers 0 for this instance.
  in->Effect = nullptr;
  if (in->Library) FreeLibraryWrapper(in->Library);
  in->Library = nullptr;
  FreeValueTables(in);
}
