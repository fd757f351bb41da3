// Calls into parts of the core that are not built yet: each does the safe nothing.
#include <cstdint>

#include "core/preferences.h"
#include "core/shell_services.h"
#include "core/song_load.h"
#include "core/transport.h"

std::atomic<int16_t> IsPlaying{0};
int16_t CurrentBar = 0;
void StopPlay(int) {}
void UpdateMainTitle(int) {}
std::atomic<int16_t> TimerBusy{0};
int IsTimerStalled() { return 0; }

int IsMailAvailable(char* programPath) {
  if (programPath) programPath[0] = '\0';
  return 0;
}
int SendMail(const char*, const char*, const char*, const char*) { return 0; }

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

int16_t AnsweringPowerQuery = 0;
void* MainMenuHandle = nullptr;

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
