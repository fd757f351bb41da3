// The plug-in idle pass of the main timer, the lookup from a track to its plug-in instance, and
// the small tests on plug-in and automation tracks.
#include <cstdint>

#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/worker_threads.h"
#include "engine/bar_engine.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_tracks.h"
#include "plugins/preset_audition.h"
#include "plugins/vst_loader.h"
#include "sequencer/note_recording.h"

// Gives live plug-ins their idle time on a timer tick and answers which instance, and which sort
// of plug-in, a track has. IdleOpenPlugins walks the table slot by slot, makes guarded calls
// through IdleCallInto, lets leftover tails run out while playback is stopped, and ends by
// switching off tracks whose plug-in has faulted. FindTrackPluginInstance is the gate from a track
// number to a live instance; the track tests use it or the kind fields alone. The engine hold
// count, the reconcile flag and the slot's State decide whether a plug-in may be entered.
uint32_t IdleTickCount = 0;

namespace {

bool UsedTrackOfKind(int16_t track, uint8_t kind) { return IsTrackUsed(track) && Track(track).Kind == kind; }

// The four public automation tests differ only in the PluginItem they ask for, so a track answers
// true to at most one of them.
bool IsAutomationOfItem(int16_t track, int item) {
  if (!UsedTrackOfKind(track, 3)) return false;
  const TrackRecord& r = Track(track);
  return r.SubKind == 98 && r.AutomationTarget == 2 && r.PluginItem == item;
}

bool EngineHeld() { return EngineHoldCount.load() != 0; }

// Carries two arguments through the single pointer that RunPluginGuarded hands on. It lives on
// IdleCallInto's stack, so it must not be kept beyond that call.
struct IdleCall {
  PluginInstance* instance;
  int32_t opcode;
};

void RunIdleCall(void* arg) {
  IdleCall* call = static_cast<IdleCall*>(arg);
  DispatchPlugin(call->instance, call->opcode, 0, 0, nullptr, 0.0f);
}

// One idle call into a plug-in: bracketed by the idle event, so that a hold of the engine waits
// until it has returned, and guarded like every call into plug-in code.
void IdleCallInto(PluginInstance* in, int32_t opcode) {
  // Tested before the idle event is cleared, so this early return leaves the event as it was.
  if (EngineHeld() || PluginFaulted(in)) return;
  SetPluginIdleEvent(false);
  IdleCall call{in, opcode};
  RunPluginGuarded(in, RunIdleCall, &call);
  SetPluginIdleEvent(true);
  YieldToAudioEngine();
}

bool HoldsAnyNote(const PluginInstance* in) {
  for (uint8_t held : in->ChannelHeld)
    if (held) return true;
  return false;
}

// A tail is drained here only while nothing else has a claim on the instance's sound: the
// preview's own slot, playback and note recording all rule it out. An instrument must also have no
// channel with a held note; effects skip that test.
bool TailMayDrain(const PluginInfo& info, const PluginInstance& in, int plugin, int slot) {
  if (in.TailCount <= 0) return false;
  if (plugin == PreviewInstance.Plugin && slot == PreviewInstance.Slot) return false;
  if (IsPlaying.load() || NoteRecordingActive) return false;
  // A file mixdown renders bar by bar on this thread: the tails belong to the file.
  if (OfflineRenderActive.load()) return false;
  if (info.Kind == PluginKindVstInstrument && HoldsAnyNote(&in)) return false;
  if (in.OwnerTrack >= 0 && IsPreviewPluginTrack(in.OwnerTrack)) return false;
  return true;
}

}  // namespace

void IdleOpenPlugins() {
  // A tick given up here does not advance the counter either.
  if (ReconcilingPlugins || IsPresetAuditionSettingUp()) return;
  ++IdleTickCount;
  SetBreadcrumb(0, 2030);
  // Counts 8, 16, 24 and so on also reach instances whose editor is closed. The unsigned wrap to 0
  // keeps the rhythm, because 2 to the power 32 is a multiple of 8.
  const bool everyEighth = IdleTickCount % 8 == 0;
  for (int p = 0; p < PluginCount && PluginTable; ++p) {
    // Tested again for each plug-in, since either state may have changed while plug-in code was
    // running.
    if (ReconcilingPlugins || EngineHeld()) break;
    PluginInfo& info = PluginTable[p];
    if (!info.Instances) continue;
    // A plug-in that is rendering on another thread is left for the next tick.
    if (__atomic_load_n(&info.Busy, __ATOMIC_ACQUIRE)) continue;
    for (int s = 0; s < PluginInstanceSlots && info.Instances; ++s) {
      PluginInstance& in = info.Instances[s];
      if (__atomic_load_n(&in.State, __ATOMIC_ACQUIRE) != InstanceLive) continue;
      const bool quiet = !in.EditorOpen && !everyEighth;
      if (info.Kind != PluginKindDirectX) {
        // The audition's instrument is held from the "Preview" thread for its idle calls.
        const bool previewHeld = IsPresetAuditionRunning() && p == PreviewInstance.Plugin &&
                                 info.Kind == PluginKindVstInstrument && (in.NeedsIdle || !quiet);
        // The decision stays in previewHeld, so the unlock below matches this lock even if the
        // audition ends during the calls.
        if (previewHeld) LockPreviewThreads(1);
        // An instance that asks for idle gets it on each tick its slot is reached; quiet holds
        // back only the editor call below.
        if (in.NeedsIdle) {
          SetBreadcrumb(0, 2032);
          IdleCallInto(&in, effIdle);
        }
        // State is read again because the instance may have stopped being live during the idle
        // call just made.
        if (in.EditorFrame && !quiet && in.State == InstanceLive) {
          SetBreadcrumb(0, 2034);
          IdleCallInto(&in, effEditIdle);
        }
        if (previewHeld) UnlockPreviewThreads(1);
      }
      if (in.State == InstanceLive && TailMayDrain(info, in, p, s) && !EngineHeld()) {
        SetBreadcrumb(0, 2036);
        SetPluginIdleEvent(false);
        if (info.Kind == PluginKindVstInstrument)
          RenderPluginTail(&in, 1, 9);
        else if (info.Kind == PluginKindVstEffect)
          RenderPluginTail(&in, 0, 10);
        else
          DrainDxEffectTail(&in);
        SetPluginIdleEvent(true);
      }
    }
  }
  // Also reached when the walk broke off early, so a plug-in that faulted in an idle call can lose
  // its track in the same tick.
  SwitchOffFaultedPluginTracks();
  SetBreadcrumb(0, 2038);
}

// The outputs are optional and are reset first, so a false return leaves null and -1 in those that
// were passed. A negative track stands for the preview's instance and is not an error.
bool FindTrackPluginInstance(int16_t track, PluginInfo** info, PluginInstance** instance, int16_t* pluginIndex) {
  if (info) *info = nullptr;
  if (instance) *instance = nullptr;
  if (pluginIndex) *pluginIndex = -1;
  if (ReconcilingPlugins || !PluginTable) return false;
  int plugin;
  int slot;
  if (track < 0) {
    plugin = PreviewInstance.Plugin;
    slot = PreviewInstance.Slot;
  } else {
    if (!IsTrackUsed(track)) return false;
    // The cast keeps a stored -1 negative whatever the field's signedness, so the range test below
    // turns away a track without a plug-in.
    plugin = static_cast<int16_t>(Track(track).PluginIndex);
    slot = static_cast<int16_t>(Track(track).InstanceIndex);
  }
  if (plugin < 0 || plugin >= PluginCount) return false;
  PluginInfo* p = &PluginTable[plugin];
  PluginInstance* in = InstanceAt(p, slot);
  if (!in || __atomic_load_n(&in->State, __ATOMIC_ACQUIRE) != InstanceLive) return false;
  if (info) *info = p;
  if (instance) *instance = in;
  if (pluginIndex) *pluginIndex = static_cast<int16_t>(plugin);
  return true;
}

bool IsPluginInstrumentTrack(int16_t track) {
  return UsedTrackOfKind(track, 2) && Track(track).PluginNoteTrack != 0;
}

// With needLive at 0 the kind fields alone decide, even if the plug-in is unavailable. Otherwise
// the track must also lead to a live instance that is not DirectX.
bool IsPluginTrack(int16_t track, int needLive) {
  const bool kind = UsedTrackOfKind(track, 2) || (UsedTrackOfKind(track, 3) && Track(track).SubKind == 99);
  if (!kind || !needLive) return kind;
  PluginInfo* info;
  return FindTrackPluginInstance(track, &info, nullptr, nullptr) && info->Kind != PluginKindDirectX;
}

bool IsVstPluginTrack(int16_t track) { return track >= 0 && IsPluginTrack(track, 1); }

bool IsParameterAutomationTrack(int16_t track) { return IsAutomationOfItem(track, 0); }
bool IsControllerAutomationTrack(int16_t track) { return IsAutomationOfItem(track, 1); }
bool IsProgramAutomationTrack(int16_t track) { return IsAutomationOfItem(track, 2); }
bool IsAutomationKindThreeTrack(int16_t track) { return IsAutomationOfItem(track, 3); }

bool IsDrumInstrumentTrack(int16_t track) {
  return UsedTrackOfKind(track, 2) && Track(track).MidiChannel == 9 && Track(track).OnePitch == 0;
}

// Reconciles twice when the block size no longer matches: with PluginIndex at -1 the first pass
// sees a track without a plug-in, and the second sees it wanting one again. The local copy is the
// only record of the index in between, so nothing may return early there. The engine stays held
// and the mixer locked throughout, and they are let go in reverse order.
void ResetPluginBlockSize(int16_t track) {
  PluginInstance* in;
  if (!FindTrackPluginInstance(track, nullptr, &in, nullptr)) return;
  if (PluginBlockSize(in) == in->BlockSize) return;
  HoldEngine();
  LockMixerForTrack(-1);
  TrackRecord& r = Track(track);
  const int16_t plugin = r.PluginIndex;
  r.PluginIndex = -1;
  ReconcilePluginInstances();
  r.PluginIndex = plugin;
  ReconcilePluginInstances();
  UnlockMixerForTrack(-1);
  ReleaseEngine();
}
