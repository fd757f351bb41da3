// Calls into parts of the core that are not built yet: each does the safe nothing.
#include <cstdint>

#include "core/preferences.h"
#include "core/song_load.h"
#include "core/transport.h"

void StopPlay(int) {}




// ---- Song model neighbours: open songs, undo, song files, transport, refresh --------------
#include <cctype>
#include <cstring>

#include "core/main_window.h"
#include "core/message_dialog.h"
#include "core/note_preview.h"
#include "core/open_songs.h"
#include "core/song_file.h"
#include "core/song_model.h"
#include "core/undo_history.h"
#include "songview/track_grouping.h"


void ClearUndoHistory() {}
void BeginUndoableChange(int16_t, int16_t) {}
void StopAndResetPlayback(int) {}
void SetCurrentBar(int bar) { CurrentBar = static_cast<int16_t>(bar); }
void SelectTrack(int16_t) {}
void ApplyTrackChange(int16_t) { UpdateLastUsedTrack(); }


// ---- Song file neighbours -------------------------------------------------------------------
#include "core/track_clipboard.h"
#include "plugins/plugin_tracks.h"

// Plain reads of the model, whole here already.
uint32_t GetTrackPluginStateSize(int16_t track) {
  if (!IsTrackUsed(track)) return 0;
  const TrackRecord& r = Track(track);
  if (r.PluginStateLength <= 0 || !BlocksOfTrack(track).PluginState) return 0;
  bool keeps = r.Kind == 2 || (r.Kind == 3 && (r.SubKind == 99 || r.SubKind == 255)) ||
               IsProgramAutomationTrack(track);
  return keeps ? static_cast<uint32_t>(static_cast<int32_t>(r.PluginStateLength)) : 0;
}

uint32_t GetTrackPluginExtraSize(int16_t track) {
  if (GetTrackPluginStateSize(track) == 0) return 0;
  const TrackRecord& r = Track(track);
  if (r.PluginExtraLength <= 0 || !BlocksOfTrack(track).PluginExtra) return 0;
  return static_cast<uint32_t>(static_cast<int32_t>(r.PluginExtraLength));
}

// ---- Application shell neighbours ---------------------------------------------------------
#include "core/menu_bar.h"
#include "core/shortcuts.h"
#include "core/menu_state.h"
#include "core/settings_store.h"

void UpdateMainMenu() {}
bool UndoStepExists() { return false; }
bool RedoStepExists() { return false; }
bool NotePreviewRunning() { return false; }

// ---- Application shell neighbours: previews and follow-play --------------------------------

void StopPreview() {}
void CheckPreviewTimeout() {}
void CheckDelayedPreview() {}
void RunDelayedPreview() {}
void FollowPlayTick() {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "core/grid_edit.h"

void RunGridEditCommand(int) {}

int CopyToWavCommand() { return 0; }
void ExportAudioTracks() {}
void ApplyUndoStep(int16_t) {}
void StartPlay(int) {}

// ---- Engine neighbours: the position display ---------------------------------------------------
std::atomic<int16_t> CueWaiting{0};
int16_t KeyboardStart = 0;
