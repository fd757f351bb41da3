// The preset audition and the preview's instrument rendering. The interface thread sets the
// audition up (mode 2, while the idle pass stands aside), the "Preview" thread renders the preview
// instance while the mode is 1, and every change to that instance from elsewhere holds the
// "Preview" thread first. The render itself waits for nothing and allocates nothing: its event
// list and processing areas are fixed and its own, apart from the Mixer's.
#include "plugins/preset_audition.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "base/breadcrumbs.h"
#include "base/heaps.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_track_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "plugins/preset_files.h"
#include "plugins/vst_loader.h"
#include "samples/track_settings.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_recording.h"
#include "sequencer/recording_playback.h"

std::atomic<int16_t> PresetAuditionMode{AuditionOff};
std::atomic<int16_t> PluginHostLoadShare{0};
std::atomic<int16_t> PresetAuditionTrack{-1};
std::atomic<uint32_t> PreviewNoteTimeout{0};
PreviewNoteSlot PreviewNoteSlots[PreviewNoteSlotCount];

namespace {

bool UsedTrack(int t) { return t >= 0 && t < SongHead.TrackCount && IsTrackUsed(t); }

void ClearNoteSlots() {
  for (PreviewNoteSlot& s : PreviewNoteSlots) s.State.store(0, std::memory_order_relaxed);
}

PluginInstance* PreviewInstanceRecord() {
  if (!PluginTable || PreviewInstance.Plugin < 0 || PreviewInstance.Plugin >= PluginCount) return nullptr;
  return InstanceAt(&PluginTable[PreviewInstance.Plugin], PreviewInstance.Slot);
}

bool IsLive(const PluginInstance* in) {
  return in && in->Effect && __atomic_load_n(&in->State, __ATOMIC_ACQUIRE) == InstanceLive;
}

bool HasExtensionNoCase(const char* path, const char* extension) {
  const size_t n = std::strlen(path), e = std::strlen(extension);
  return n > e && CompareNoCase(path + n - e, extension) == 0;
}

// The DirectX instrument a ".qxx" file is named after.
int FindDxSynthByFileName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  char bare[PluginNameSize];
  CopyText(bare, sizeof bare, name);
  if (char* dot = std::strrchr(bare, '.')) *dot = '\0';
  for (int p = 0; p < PluginCount && PluginTable; ++p)
    if (PluginTable[p].Kind == PluginKindDirectX && PluginTable[p].IsSoftSynth &&
        CompareNoCase(PluginTable[p].EffectName, bare) == 0)
      return p;
  return -1;
}

// Switching the preset of a running audition holds the "Preview" thread throughout: it must not
// render an instance that is being set up, or released.
struct PreviewThreadHold {
  explicit PreviewThreadHold(bool hold) : held(hold) {
    if (held) LockPreviewThreads(1);
  }
  ~PreviewThreadHold() {
    if (held) UnlockPreviewThreads(1);
  }
  PreviewThreadHold(const PreviewThreadHold&) = delete;
  PreviewThreadHold& operator=(const PreviewThreadHold&) = delete;
  const bool held;
};

// The shift of the keyboard window's transposition the render puts on every slot's key, unless
// the preview's track is a drum track.
int KeyboardShiftOfAudition(int16_t track) {
  if ((UsedTrack(track) && IsDrumInstrumentTrack(track)) || !KeyboardWindowExists()) return 0;
  return (2 - KeyboardWindowOctave()) * 12;
}

int FailAudition() {
  PresetAuditionMode.store(AuditionOff);
  return 0;
}

}  // namespace

// ---- The preview state as the rest of the sequencer asks for it ----------------------------------

bool IsPresetAuditionRunning() { return PresetAuditionMode.load() == AuditionRunning; }
bool IsPresetAuditionSettingUp() { return PresetAuditionMode.load() == AuditionSettingUp; }

void ResetPreviewNoteSlots() {
  if (PresetAuditionMode.load() == AuditionRunning) ClearNoteSlots();
}

int AnyPreviewNoteActive() {
  bool pending = false;
  for (const PreviewNoteSlot& s : PreviewNoteSlots) {
    const int16_t state = s.State.load(std::memory_order_relaxed);
    if (state > 0) return 1;
    if (state < 0) pending = true;
  }
  return pending ? -1 : 0;
}

void SetPresetAuditionKey(int key, int velocity) {
  if (PresetAuditionMode.load() != AuditionRunning) return;
  const int slot = key - PreviewNoteFirstKey - KeyboardShiftOfAudition(PresetAuditionTrack.load());
  if (slot < 0 || slot >= PreviewNoteSlotCount) return;
  const int level = velocity < 0 ? 0 : velocity > 127 ? 127 : velocity;
  PreviewNoteSlots[slot].Velocity.store(static_cast<int16_t>(level), std::memory_order_relaxed);
  PreviewNoteSlots[slot].State.store(static_cast<int16_t>(level > 0 ? 1 : 0), std::memory_order_release);
}

int16_t PreviewedPluginTrack() {
  if (PresetAuditionMode.load() != AuditionRunning || !PreviewInstance.Borrowed || PreviewInstance.Plugin < 0)
    return -1;
  const int16_t track = PresetAuditionTrack.load();
  return UsedTrack(track) ? track : -1;
}

bool IsPreviewPluginTrack(int16_t track) {
  const int16_t previewed = PreviewedPluginTrack();
  if (previewed < 0 || track < previewed) return false;
  // The previewed track and the tracks that belong to its plug-in: the automation tracks and
  // note tracks that follow it.
  for (int t = previewed + 1; t <= track; ++t) {
    const int16_t u = static_cast<int16_t>(t);
    if (!UsedTrack(t)) return false;
    if (!IsPluginInstrumentTrack(u) && !IsParameterAutomationTrack(u) && !IsControllerAutomationTrack(u) &&
        !IsProgramAutomationTrack(u) && !IsAutomationKindThreeTrack(u))
      return false;
  }
  return true;
}

// ---- Starting and ending -------------------------------------------------------------------------

int StartPresetAudition(const char* path, int16_t track, int keepOutput, int start) {
  SetBreadcrumb(BreadcrumbPreviewThread, 3041);
  if (!path || !PluginTable) return FailAudition();
  if (start) {
    EndPresetAudition();
    PresetAuditionMode.store(AuditionSettingUp);
  }
  const PreviewThreadHold hold(!start);
  ClearNoteSlots();
  PreviewInstance.Borrowed = 0;

  // The plug-in to play and what to play on it.
  const bool qxs = HasExtensionNoCase(path, ".qxs");
  const bool qxx = HasExtensionNoCase(path, ".qxx");
  PresetFileContents preset;
  std::memset(&preset, 0, sizeof preset);
  int filePlugin = -1;
  int plugin = -1;
  int slot = 0;
  SetBreadcrumb(BreadcrumbPreviewThread, 3042);
  if (track < 0 || !UsedTrack(track) || !Track(track).Enabled) {
    track = -1;
    if (qxs) {
      if (ShowPresetPluginMissing(path)) filePlugin = plugin = ReadPluginPresetFile(path, &preset, true);
    } else if (qxx) {
      plugin = FindDxSynthByFileName(path);
    }
  } else {
    plugin = static_cast<int16_t>(Track(track).PluginIndex);
    slot = static_cast<int16_t>(Track(track).InstanceIndex);
    if (plugin < 0 || plugin >= PluginCount || slot < 0 || slot >= PluginInstanceSlots) plugin = -1;
    else PreviewInstance.Borrowed = 1;
    if (plugin >= 0 && qxs) filePlugin = ReadPluginPresetFile(path, &preset, true);
  }
  if (plugin < 0) {
    FreePresetFileContents(&preset);
    PreviewInstance.Plugin = -1;
    PreviewInstance.Borrowed = 0;
    return FailAudition();
  }
  PreviewInstance.Plugin = static_cast<int16_t>(plugin);
  PreviewInstance.Slot = static_cast<int16_t>(slot);

  // The instance: the preview's own is created here; a borrowed one is the track's.
  SetBreadcrumb(BreadcrumbPreviewThread, 3043);
  ReconcilePluginInstances();
  PluginInstance* in = PreviewInstanceRecord();
  if (!IsLive(in) || PreviewInstance.Plugin < 0) {
    FreePresetFileContents(&preset);
    PreviewInstance.Plugin = -1;
    PreviewInstance.Borrowed = 0;
    return FailAudition();
  }
  PluginInfo* info = &PluginTable[PreviewInstance.Plugin];
  ReconcilingPlugins = 1;
  if (!start) ReleaseHeldNotes(in);

  SetBreadcrumb(BreadcrumbPreviewThread, 3044);
  if (PreviewInstance.Borrowed && !in->EditorOpen)
    SaveTrackPluginState(track, in->AutomationPreset != -1 || in->AutomationProgram != -1);

  // A ".qxs" file's state, only ever into the plug-in it was saved from: another plug-in's chunk
  // and values would be nonsense to it.
  if (qxs && filePlugin == PreviewInstance.Plugin && preset.values && info->Kind != PluginKindDirectX) {
    SetBreadcrumb(BreadcrumbPreviewThread, 3045);
    LockPreviewThreads(1);
    HoldEngine();
    const bool everyTrack = PreviewInstance.Slot == 0;
    if (everyTrack) LockMixerForTrack(-1);
    const int32_t programs = in->Effect->numPrograms > 0 ? in->Effect->numPrograms : 1;
    const int32_t params = in->Effect->numParams > 0 ? in->Effect->numParams : 0;
    uint8_t* block = preset.values;
    int32_t filePrograms = preset.numPrograms;
    int32_t fileParams = preset.numParams;
    uint8_t* spread = nullptr;
    if (preset.numPrograms == 1 && programs > 1) {
      uint32_t size = 0;
      spread = ReshapeStoredState(preset.values, preset.valuesSize, preset.chunkSize, programs, params,
                                  preset.currentProgram, &size);
      if (spread) {
        block = spread;
        filePrograms = programs;
        fileParams = params;
      }
    }
    ApplyStoredState(in, block, preset.chunkSize, preset.currentProgram, fileParams, filePrograms);
    const int32_t covered = preset.numParams < in->Effect->numParams ? preset.numParams : in->Effect->numParams;
    for (int32_t p = 0; p < covered; ++p) RestoreParameter(in, p);
    HeapFreeNull(GeneralHeap, &spread);
    if (everyTrack) UnlockMixerForTrack(-1);
    ReleaseEngine();
    UnlockPreviewThreads(1);
  }
  FreePresetFileContents(&preset);
  // A preset without values of its own plays the plug-in as it starts: it must process too.
  if (info->Kind != PluginKindDirectX && !in->ProcessingStarted) {
    LockPluginInstance(in);
    StartPluginProcessing(in, 1);
    UnlockPluginInstance(in);
    in->ProcessingStarted = 1;
  }

  if (qxx && info->Kind == PluginKindDirectX) {
    SetBreadcrumb(BreadcrumbPreviewThread, 3046);
    DxPresetContents dx;
    if (ReadDxPresetFile(path, &dx)) {
      if (in->PersistStream && dx.state) RestoreDxPluginStream(in, dx.state, dx.stateSize);
      FreeDxPresetContents(&dx);
    }
  }
  ReconcilingPlugins = 0;

  SetBreadcrumb(BreadcrumbPreviewThread, 3047);
  if (start && !IsPlaying.load() && !keepOutput && !OpenPreviewOutput()) {
    PreviewInstance.Plugin = -1;
    PreviewInstance.Borrowed = 0;
    // The preview's own instance goes again; a borrowed one stays with its track.
    ReconcilePluginInstances();
    return FailAudition();
  }
  uint32_t timeout = EngineMilliseconds() + 100;
  if (timeout == 0) timeout = 1;
  PreviewNoteTimeout.store(timeout);
  PresetAuditionTrack.store(track);
  if (start) EnablePreviewThreads();
  SetBreadcrumb(BreadcrumbPreviewThread, 3050);
  PresetAuditionMode.store(AuditionRunning);
  return 1;
}

int StartTrackInstrumentAudition(int16_t track, int keepOutput) {
  if (!UsedTrack(track)) return FailAudition();
  if (Track(track).Enabled) return StartPresetAudition("", track, keepOutput, 1);
  const TrackRecord& r = Track(track);
  char path[sizeof r.FileName + 1];
  std::snprintf(path, sizeof path, "%.*s", static_cast<int>(sizeof r.FileName), r.FileName);
  return StartPresetAudition(path, -1, keepOutput, 1);
}

void EndPresetAudition() {
  if (PresetAuditionMode.load() != AuditionRunning) return;
  LockPreviewThreads(0);
  PluginInstance* in = PreviewInstanceRecord();
  if (IsLive(in)) ReleaseHeldNotes(in);
  PresetAuditionMode.store(AuditionOff);
  if (!IsPlaying.load() && !NoteRecordingActive) ClosePreviewOutputIfIdle();
  DisablePreviewThreads();
  ForgetPreviewParts();
  PreviewInstance.Plugin = -1;
  PresetAuditionTrack.store(-1);
  if (in) in->TailCount = 10;
  PluginHostLoadShare.store(0);
  UnlockPreviewThreads(0);
}

// ---- The preview's rendering ----------------------------------------------------------------------

namespace {

float g_previewInput[PluginRenderBlockFrames];
float g_previewOutputs[PluginRenderMaxOutputs][PluginRenderBlockFrames];
struct PreviewEventList {
  int32_t numEvents;
  intptr_t reserved;
  VstEvent* events[2 * PreviewNoteSlotCount];
};
PreviewEventList g_previewEvents;

float Limited(float v) { return v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v; }

// A sum in 16-bit scale kept inside the 16-bit range (a wrap would be a loud click).
int16_t ToSample(float v) {
  if (v >= 32767.0f) return 32767;
  if (v <= -32768.0f) return -32768;
  return static_cast<int16_t>(v);
}

}  // namespace

int16_t NextHostLoadShare(int16_t was, double elapsedMs, double renderedMs) {
  double load = renderedMs >= 0 ? elapsedMs * 100.0 / (renderedMs + 0.5) : 100.0;
  if (load > 100.0) load = 100.0;
  if (load < 0.0) load = 0.0;
  const int16_t share = static_cast<int16_t>(load);
  if (share >= was) return share;
  return static_cast<int16_t>(was > 0 ? was - 1 : 0);
}

void RenderPreviewInstrument(int16_t* buffer, int32_t frames) {
  if (!buffer || frames <= 0) return;
  const auto began = std::chrono::steady_clock::now();
  SetBreadcrumb(BreadcrumbPreviewThread, 3083);
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(-1, &info, &in, nullptr) || !in->Effect || info->Kind == PluginKindDirectX) return;
  AEffect* e = in->Effect;
  if (e->numOutputs <= 0 || e->numOutputs > PluginRenderMaxOutputs || e->numInputs > PluginRenderMaxOutputs) return;
  const int16_t track = PresetAuditionTrack.load();
  const bool withTrack = UsedTrack(track);

  // The note slots against the keys the instance holds.
  SetBreadcrumb(BreadcrumbPreviewThread, 3084);
  ClearTrackEventQueue(1);
  const uint32_t timeout = PreviewNoteTimeout.load();
  if (timeout == 0 || static_cast<int32_t>(EngineMilliseconds() - timeout) >= 0) {
    int channel = withTrack ? Track(track).MidiChannel : 0;
    if (channel < 0 || channel >= MidiChannelCount) channel = 0;
    const bool drum = withTrack && IsDrumInstrumentTrack(track);
    int shift = KeyboardShiftOfAudition(track);
    if (!drum && withTrack) shift += static_cast<int16_t>(Track(track).Pitch) / 10;
    for (int n = 0; n < PreviewNoteSlotCount; ++n) {
      const int key = n + PreviewNoteFirstKey + shift;
      if (key < 0 || key > 127) continue;
      const bool sounding = PreviewNoteSlots[n].State.load(std::memory_order_relaxed) > 0;
      uint8_t& held = in->HeldNotes[channel][key];
      if (!sounding && held > 0) {
        if (QueueMidiEvent(0x80 + channel, key, 0, 0, 0, 1)) held = 0;
      } else if (sounding && held == 0) {
        const int velocity = PreviewNoteSlots[n].Velocity.load(std::memory_order_relaxed);
        if (QueueMidiEvent(0x90 + channel, key, velocity < 1 ? 1 : velocity > 127 ? 127 : velocity, 0, 0, 1)) {
          held = 1;
          in->ChannelHeld[channel] = 1;
        }
      }
    }
  }
  const int queued = EventQueueCount(1);
  if (queued > 0) {
    int count = 0;
    for (int i = 0; i < queued && count < 2 * PreviewNoteSlotCount; ++i)
      g_previewEvents.events[count++] = reinterpret_cast<VstEvent*>(EventQueueSlot(1, i));
    g_previewEvents.numEvents = count;
    g_previewEvents.reserved = 0;
    SetBreadcrumb(BreadcrumbPreviewThread, 3085);
    SendPluginEvents(in, reinterpret_cast<VstEvents*>(&g_previewEvents));
  }
  ClearTrackEventQueue(1);

  // The gains and outputs of the preview's track.
  float left = 1.0f, right = 1.0f;
  int outputChoice = 0;
  bool mono = false;
  if (withTrack) {
    GetTrackGains(track, &left, &right, 0);
    outputChoice = static_cast<int16_t>(Track(track).PluginOutputs);
    mono = Track(track).SingleOutputs != 0;
  }
  left *= 32000.0f;
  right *= 32000.0f;
  float* inputs[PluginRenderMaxOutputs];
  float* outputs[PluginRenderMaxOutputs];
  for (int c = 0; c < PluginRenderMaxOutputs; ++c) {
    inputs[c] = g_previewInput;
    outputs[c] = g_previewOutputs[c];
  }
  // Calls of at most the block size the plug-in was told.
  int32_t block = in->BlockSize > 0 && in->BlockSize < PluginRenderBlockFrames ? in->BlockSize : PluginRenderBlockFrames;
  const int outs = e->numOutputs;
  const int pairs = outs / 2;
  int32_t rendered = 0;
  for (int32_t done = 0; done < frames;) {
    const int32_t n = frames - done < block ? frames - done : block;
    std::memset(g_previewInput, 0, sizeof(float) * static_cast<size_t>(n));
    SetBreadcrumb(BreadcrumbPreviewThread, 3086);
    in->LastProcessTime = EngineMilliseconds();
    if (!ProcessPluginBlock(in, inputs, outputs, n)) break;
    SetBreadcrumb(BreadcrumbPreviewThread, 3088);
    int16_t* d = buffer + 2 * static_cast<int64_t>(done);
    if (outs == 1) {
      for (int32_t i = 0; i < n; ++i) {
        const float v = Limited(g_previewOutputs[0][i]);
        d[2 * i] = ToSample(v * left);
        d[2 * i + 1] = ToSample(v * right);
      }
    } else {
      for (int32_t i = 0; i < n; ++i) {
        float l = d[2 * i], r = d[2 * i + 1];
        for (int p = 0; p <= outputChoice && p < pairs; ++p) {
          const float a = Limited(g_previewOutputs[2 * p][i]);
          const float b = Limited(g_previewOutputs[2 * p + 1][i]);
          if (mono) {
            l += (a + b) * left;
            r += (a + b) * right;
          } else {
            l += a * left;
            r += b * right;
          }
        }
        d[2 * i] = ToSample(l);
        d[2 * i + 1] = ToSample(r);
      }
    }
    done += n;
    rendered = done;
  }
  // The engine load shows what the audition costs: the time this pass took against the sound it
  // made.
  const uint32_t rate = GetPlaybackRate();
  if (rendered > 0 && rate > 0) {
    const double elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    PluginHostLoadShare.store(NextHostLoadShare(PluginHostLoadShare.load(), elapsed, rendered * 1000.0 / rate));
  }
  SetBreadcrumb(BreadcrumbPreviewThread, 3090);
}
