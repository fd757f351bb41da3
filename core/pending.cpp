// Calls into parts of the core that are not built yet: each does the safe nothing.
#include <cstdint>

#include "core/preferences.h"
#include "core/song_load.h"
#include "core/transport.h"

void StopPlay(int) {}


int16_t SongLoadRunning = 0;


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
void MarkSongModified() {}
bool SaveSongCommand(int) { return false; }
void StopAndResetPlayback(int) {}
void SetCurrentBar(int bar) { CurrentBar = static_cast<int16_t>(bar); }
void SelectTrack(int16_t) {}
void ApplyTrackChange(int16_t) { UpdateLastUsedTrack(); }

namespace {

const char* const kKnownExtensions[20] = {"wav", "mp3", "mid", "set", "asx", "trk", "tkl",
                                          "mdf", "syx", "exe", "gms", "bmp", "mpl", "kit",
                                          "seq", "dll", "txt", "lnk", "fxp", "fxb"};

bool SameLetters(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

void CopyBounded(char* out, const char* from, size_t n, size_t outSize) {
  if (outSize == 0) return;
  if (n > outSize - 1) n = outSize - 1;
  std::memcpy(out, from, n);
  out[n] = 0;
}

}  // namespace

// The path helpers are plain text work; they live here until the song file code arrives.
void GetFileNamePart(char* out, const char* path, int keepExtension, size_t outSize) {
  if (!out || outSize == 0) return;
  out[0] = 0;
  if (!path) return;
  const char* slash = std::strrchr(path, '\\');
  const char* name = slash ? slash + 1 : path;
  size_t n = std::strlen(name);
  if (!keepExtension && n > 4 && name[n - 4] == '.') {
    const char* ext = name + n - 3;
    bool known = SameLetters(ext, "qx", 2);
    for (const char* k : kKnownExtensions) known = known || SameLetters(ext, k, 3);
    if (known) n -= 4;
  }
  CopyBounded(out, name, n, outSize);
}

void GetFolderPart(char* out, const char* path, size_t outSize) {
  if (!out || outSize == 0) return;
  out[0] = 0;
  if (!path) return;
  const char* slash = std::strrchr(path, '\\');
  if (!slash || slash == path) return;
  CopyBounded(out, path, static_cast<size_t>(slash - path) + 1, outSize);
}

// ---- Application shell neighbours ---------------------------------------------------------
#include "core/menu_bar.h"
#include "core/shortcuts.h"
#include "core/menu_state.h"
#include "core/settings_store.h"

void* BuildMenuBar() { return nullptr; }
int ClosePopupMenu() { return 0; }
int MenuBarKey(void*, WindowHandle, int, int) { return 0; }
int MenuBarMouse(void*, int, int, int, WindowHandle, int) { return 0; }
void ClearMenuBarHotItem(WindowHandle) {}
int MenuBarSysKey(void*, WindowHandle, int) { return 0; }
int PreFilterWindowMessage(WindowHandle, unsigned, uintptr_t, intptr_t, intptr_t* result) {
  *result = 0;
  return 1;
}
intptr_t PostFilterWindowMessage(WindowHandle, unsigned, uintptr_t, intptr_t, intptr_t handlerResult) {
  return handlerResult;
}
void UpdateMainMenu() {}

// ---- Application shell neighbours: settings, open songs, loading -------------------------
#include "core/recent_files.h"

void AddOpenSong(const char*, int) {}
void CloseSong(int) {}
bool CloseAllSongs(int) { return AskSaveModifiedSong() == 0; }
void RestoreOpenSongs() {}
bool FindOpenSong(const char*) { return false; }
void SwitchSong(int) {}
void SaveSongViewState(int, int) {}
void BuildWindowMenu() {}

bool LoadSongFile(const char*, int32_t, int, int) { return false; }

void StopPreview() {}
void CheckPreviewTimeout() {}
void CheckDelayedPreview() {}
void RunDelayedPreview() {}
void FollowPlayTick() {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "core/grid_edit.h"

void RunGridEditCommand(int) {}

bool SaveSongAsCommand() { return false; }
void OpenSongCommand() {}
int CopyToWavCommand() { return 0; }
void ExportAudioTracks() {}
void ApplyUndoStep(int16_t) {}
void StartPlay(int) {}

bool OpenRecentSong(int) { return false; }

// ---- Engine neighbours: the position display ---------------------------------------------------
std::atomic<int16_t> CueWaiting{0};
