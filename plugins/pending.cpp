// Calls into plug-in hosting that is not built yet: each does the safe nothing.
#include "plugins/plugin_setup.h"

WindowHandle PluginSetupDialog = nullptr;

#include "core/heaps.h"
#include "core/song_model.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_tracks.h"
// ---- Song model neighbours ------------------------------------------------------------------
// The track tests read only the record, so they are whole here already; a live instance never
// exists until the host is built.
namespace {

bool UsedTrackOfKind(int16_t track, uint8_t kind) {
  return IsTrackUsed(track) && Track(track).Kind == kind;
}

bool IsAutomationOfItem(int16_t track, int item) {
  if (!UsedTrackOfKind(track, 3)) return false;
  const TrackRecord& r = Track(track);
  return r.SubKind == 98 && r.AutomationTarget == 2 && r.PluginItem == item;
}

}  // namespace

bool IsPluginInstrumentTrack(int16_t track) {
  return UsedTrackOfKind(track, 2) && Track(track).PluginNoteTrack != 0;
}

bool IsPluginTrack(int16_t track, int needLive) {
  if (needLive) return false;
  return UsedTrackOfKind(track, 2) || (UsedTrackOfKind(track, 3) && Track(track).SubKind == 99);
}

bool IsParameterAutomationTrack(int16_t track) { return IsAutomationOfItem(track, 0); }
bool IsControllerAutomationTrack(int16_t track) { return IsAutomationOfItem(track, 1); }
bool IsProgramAutomationTrack(int16_t track) { return IsAutomationOfItem(track, 2); }
bool IsAutomationKindThreeTrack(int16_t track) { return IsAutomationOfItem(track, 3); }

int16_t PreviewedPluginTrack() { return -1; }
bool IsPreviewPluginTrack(int16_t) { return false; }
bool IsPluginEditorOverridingAutomation(int16_t) { return false; }

// Freeing the blocks is plain memory work, whole here already.
void FreeTrackPluginState(int16_t track) {
  if (track < 0 || track >= SongHead.TrackCount) return;
  TrackRecord& r = Track(track);
  TrackBlocks& blocks = BlocksOfTrack(track);
  if (r.PluginStateLength != 0 || blocks.PluginState) {
    r.PluginStateLength = 0;
    HeapFreeNull(GeneralHeap, &blocks.PluginState);
  }
  if (r.PluginExtraLength != 0 || blocks.PluginExtra) {
    r.PluginExtraLength = 0;
    HeapFreeNull(GeneralHeap, &blocks.PluginExtra);
  }
}

void MoveTrackPluginInstances(int16_t, int16_t) {}

// ---- Engine neighbours: the engine load -------------------------------------------------------
#include "plugins/plugin_host.h"

std::atomic<int16_t> PluginHostLoadShare{0};
bool IsPresetAuditionRunning() { return false; }
void AlignTrackAutomation(int16_t) {}

// ---- Key names ---------------------------------------------------------------------------------
int GetPluginKeyName(int, int16_t) { return 0; }
// ---- Application shell neighbours ---------------------------------------------------------
#include "plugins/plugin_host.h"

void OpenComLibrary() {}
void CloseComLibrary() {}
void LoadPluginTable() {}
void CheckAsioCrashMarker() {}
void FreeAllTrackPluginStates() {}
int RunPluginSetup(WindowHandle) { return 2; }

// ---- Application shell neighbours ---------------------------------------------------------
#include "plugins/plugin_host.h"

void IdleOpenPlugins() {}
void PluginAutomation(int) {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "plugins/plugin_host.h"

void ClosePluginEditors(int) {}
void PumpWhileSetupRuns() {}
void RunPluginSetupFromMenu() {}

// ---- Song file neighbours -------------------------------------------------------------------
#include <cstdio>

#include "core/app_state.h"
#include "plugins/plugin_state.h"

// The data folder is always the program folder; whole here already.
void GetDataFolder(char* out) { std::snprintf(out, 260, "%s", ProgramFolder); }

// ---- Open songs neighbours ------------------------------------------------------------------
#include "plugins/plugin_host.h"

int16_t PluginCount = 0;
void ReleasePluginInstance(int, int) {}

// ---- Effect chain neighbours: without a host there is no plug-in to find or run -------------
#include "plugins/plugin_host.h"

bool IsPluginEditorLive(int16_t) { return false; }
int GetInstrumentChannelAbove(int16_t) { return 0; }
int16_t FindPluginForTrack(int16_t) { return -1; }
bool IsDirectXPlugin(int16_t) { return false; }
void WarnMissingPlugin(int16_t, int) {}
void ReconcilePluginInstances() {}
int GetControllerTargetName(int, char* out, int) {
  if (out) out[0] = 0;
  return 0;
}
int TargetIndexToController(int) { return -1; }
// The buffer passes unchanged and the chain goes on.
int16_t ApplyPluginEffect(int16_t, float*, const float*, int32_t, int32_t, int, int, int) { return 1; }
