// A plug-in's settings belong to the track that plays it: the track's stored state block moves
// into a new or reloaded instance and back, and the editor automation step turns what the user
// did in an open editor into automation values or a stored state.
#include "plugins/plugin_track_state.h"

#include <cstring>

#include "base/message_dialog.h"
#include "app/note_preview.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "app/transport.h"
#include "engine/worker_threads.h"
#include "base/heaps.h"
#include "plugins/dx_host.h"
#include "plugins/host_automation.h"
#include "plugins/host_callback.h"
#include "plugins/plugin_editor.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "plugins/vst_loader.h"

namespace {

bool WarningShown = false;

// The track's live instance, found also while the instances are being reconciled (which is when
// a new instance gets its track's state).
bool TrackInstance(int16_t track, PluginInfo** info, PluginInstance** instance) {
  *info = nullptr;
  *instance = nullptr;
  if (!PluginTable || track < 0 || track >= SongHead.TrackCount || !IsTrackUsed(track)) return false;
  const int plugin = static_cast<int16_t>(Track(track).PluginIndex);
  if (plugin < 0 || plugin >= PluginCount) return false;
  PluginInstance* in = InstanceAt(&PluginTable[plugin], static_cast<int16_t>(Track(track).InstanceIndex));
  if (!in || __atomic_load_n(&in->State, __ATOMIC_ACQUIRE) != InstanceLive) return false;
  *info = &PluginTable[plugin];
  *instance = in;
  return true;
}

bool HoldsAnyNote(const PluginInstance* in) {
  for (uint8_t held : in->ChannelHeld)
    if (held) return true;
  return false;
}

// The stored block of a DirectX track goes into the instance only when forced and of the size the
// plug-in asks for; a block it refuses is replaced by the plug-in's present state.
void RestoreDxTrackState(int16_t track, PluginInstance* in, int force) {
  const int32_t stored = Track(track).PluginStateLength;
  const uint8_t* bytes = static_cast<const uint8_t*>(BlocksOfTrack(track).PluginState);
  if (!force || !in->PersistStream || stored <= 0 || !bytes) return;
  LockPluginInstance(in);
  const int32_t size = DxStateSize(in);
  UnlockPluginInstance(in);
  if (size != stored) return;
  HoldEngine();
  LockPluginInstance(in);
  const bool loaded = LoadDxState(in, bytes, static_cast<uint32_t>(size));
  UnlockPluginInstance(in);
  ReleaseEngine();
  if (loaded) return;
  FreeTrackPluginState(track);
  SaveDxTrackState(track, in);
}

}  // namespace

void SaveDxTrackState(int16_t track, PluginInstance* in) {
  LockPluginInstance(in);
  const int32_t size = DxStateSize(in);
  UnlockPluginInstance(in);
  if (size <= 0) return;
  TrackRecord& r = Track(track);
  TrackBlocks& blocks = BlocksOfTrack(track);
  if (blocks.PluginState && r.PluginStateLength != size) FreeTrackPluginState(track);
  if (!blocks.PluginState) {
    blocks.PluginState = HeapAllocZero(GeneralHeap, static_cast<size_t>(size));
    if (!blocks.PluginState) return;
    r.PluginStateLength = size;
    r.PluginDataLength = size;
  }
  HoldEngine();
  LockPluginInstance(in);
  SaveDxState(in, static_cast<uint8_t*>(blocks.PluginState), static_cast<uint32_t>(size));
  UnlockPluginInstance(in);
  ReleaseEngine();
}

bool DxTrackStateChanged(int16_t track, PluginInstance* in) {
  const int32_t before = Track(track).PluginStateLength;
  uint8_t* kept = nullptr;
  if (before > 0 && BlocksOfTrack(track).PluginState) {
    kept = static_cast<uint8_t*>(HeapAllocRaw(GeneralHeap, static_cast<size_t>(before)));
    if (kept) std::memcpy(kept, BlocksOfTrack(track).PluginState, static_cast<size_t>(before));
  }
  SaveDxTrackState(track, in);
  const bool same = kept && Track(track).PluginStateLength == before &&
                    std::memcmp(kept, BlocksOfTrack(track).PluginState, static_cast<size_t>(before)) == 0;
  HeapFreeNull(GeneralHeap, &kept);
  return !same;
}

void RestoreTrackPluginState(int16_t track, int force) {
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!TrackInstance(track, &info, &in)) return;
  in->OwnerTrack = track;
  Track(track).PluginUniqueId = info->UniqueId;
  if (info->Kind == PluginKindDirectX) {
    RestoreDxTrackState(track, in, force);
    return;
  }
  HoldEngine();
  const int apply = in->AutomationPreset < 0 && in->AutomationProgram < 0 ? force : 1;
  RestoreTrackPluginValues(track, in, apply);
  ReleaseEngine();
}

void SaveTrackPluginState(int16_t track, int flag) {
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!TrackInstance(track, &info, &in)) return;
  if (info->Kind == PluginKindDirectX) {
    SaveDxTrackState(track, in);
    return;
  }
  HoldEngine();
  ReadPluginValues(track, flag);
  ReleaseEngine();
}

void RefreshSoundIfNoNotesHeld(PluginInstance* in, int16_t track) {
  if (!in || !ParameterChangedFlag || in->NamesMidiKeys) return;
  if (HoldsAnyNote(in)) return;
  RefreshTrackAfterEdit(track);
}

namespace {

// What the editor changed is kept as the track's undo step (the gesture's snapshot) and the song
// is marked changed: the track is selected. The undo kind hint says what the step changed (1 the
// plug-in's values only, 2 and 3 its display, 3 a program too), so that its undo puts back no
// more than that.
void KeepEditorChange(const PluginInstance* in, int16_t track, int mode, int hint) {
  if ((mode == 1 || mode == 2) && in->AutomationMode == 0) {
    UndoStepParam = hint;
    SelectTrack(track);
    UndoStepParam = 0;
  }
}

}  // namespace

void PluginAutomation(int mode) {
  if (mode == 1) ApplyDeferredPresets();
  if (WarningShown || ActiveEditorTrack < 0) return;
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  const int16_t track = ActiveEditorTrack;
  if (!FindTrackPluginInstance(track, &info, &in, nullptr) || !in->EditorFrame || !in->EditorChanged) return;
  // The gesture goes on while a button is held in the editor.
  if ((mode == 1 || mode == 2) && EditorMouseButtonsDown()) {
    if (HoldsAnyNote(in)) ParameterChangedFlag = 0;
    return;
  }
  if (InEditGesture) return;
  in->EditorChanged = 0;
  LastTouchedParam = -1;
  LastTouchedInstance = nullptr;
  if (info->Kind == PluginKindDirectX) {
    EditorRefreshState = 0;
    if (!DxStateDirty(in) || !DxTrackStateChanged(track, in)) return;
    // The editor changed the plug-in's state: the track keeps it as a changed preset.
    if (mode == 1 && !Track(track).PluginStateChanged) Track(track).PluginStateChanged = 1;
    KeepEditorChange(in, track, mode, 0);
    if (info->IsSoftSynth && !IsPlaying.load()) RefreshSoundIfNoNotesHeld(in, track);
    return;
  }
  const bool instrument = info->Kind == PluginKindVstInstrument;
  bool programChanged = false;
  LockPluginInstance(in);
  const int32_t program = GetPluginProgram(in);
  UnlockPluginInstance(in);
  if (program != in->CurrentProgram) {
    in->CurrentProgram = static_cast<int16_t>(program);
    programChanged = true;
    if (EditorRefreshState < 1) EditorRefreshState = 1;
    SetProgramWithValues(in, program, track, 0);
  }
  if (in->AutomationMode == 1 && (EditorRefreshState || RecordedParams[0] != -1)) {
    if (programChanged) {
      RecordProgramAutomation(track, in, program);
    } else if (!(EditorRefreshState == 2 && RecordedParams[0] == -1)) {
      if ((RecordedParams[0] == -1 && EditorRefreshState) || RecordedParams[0] == -2) {
        // Only single parameters follow the automation: the change is put back.
        HoldEngine();
        LockPreviewThreads(1);
        HoldTrackFromMixer(track);
        WarningShown = true;
        RestoreTrackPluginState(track, 1);
        LockPluginInstance(in);
        DispatchPlugin(in, effEditIdle, 0, 0, nullptr, 0.0f);
        UnlockPluginInstance(in);
        ApplyPluginAutomationNow(track, 0);
        ReleaseTrackToMixer(track);
        ShowAppMessage(nullptr,
                       "Only single parameters can be changed while updating Automation settings.\r\n\r\n"
                       "Select Track Settings to change additional settings or programs for this plugin.",
                       "Plugin Automation", 0x30);
        WarningShown = false;
        UnlockPreviewThreads(1);
        ReleaseEngine();
      } else {
        HoldEngine();
        for (int i = 0; i < RecordedParamSlots; ++i)
          if (RecordedParams[i] >= 0) RecordAutomationValue(track, RecordedParams[i], RecordedValues[i], 0, -1);
        if (instrument && !IsPlaying.load()) RefreshSoundIfNoNotesHeld(in, track);
        ReleaseEngine();
      }
    }
    for (int32_t& p : RecordedParams) p = -1;
  }
  if (in->AutomationMode == 1) EditorRefreshState = 0;
  for (int32_t& t : RecordedTracks) t = -1;
  // A control of the editor still dragged keeps the gesture open for the next step.
  if (EditorMouseCaptured()) in->EditorChanged = 1;
  SyncProgramNames(in, in->CurrentProgram, track, 0);
  if (EditorRefreshState == 0) return;
  if (EditorRefreshState >= 2)
    SaveTrackPluginState(track, 1);
  else if (programChanged)
    SaveTrackPluginState(track, 0);
  if (mode == 1 && !Track(track).PluginStateChanged) Track(track).PluginStateChanged = 1;
  KeepEditorChange(in, track, mode, programChanged ? 3 : EditorRefreshState);
  if (instrument && !IsPlaying.load()) RefreshSoundIfNoNotesHeld(in, track);
  EditorRefreshState = 0;
}

void RestorePluginStateAfterUndo(int16_t track, int16_t mark) {
  if (!IsPluginTrack(track, 1)) return;
  HoldEngine();
  // What the instance reports while its state goes back is no automation of the user's.
  ++AutomationApplyDepth;
  ValuesOnlyRestore = mark == 1;
  RestoreTrackPluginState(track, 1);
  ValuesOnlyRestore = false;
  ApplyPluginAutomationNow(track, 1);
  ReleaseEngine();
  UpdatePluginWindowTitle(track, 1);
  --AutomationApplyDepth;
}
