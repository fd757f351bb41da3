// The user's song file commands (Save, Save As, Open), the modified mark, the song length read
// from a file on disk and the path helpers.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "browser/file_dialog.h"
#include "base/file_io.h"
#include "base/app_state.h"
#include "base/exception_report.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "base/profile_store.h"
#include "base/settings_file.h"
#include "base/shell_services.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "song/undo_history.h"

namespace {

const char* const kKnownExtensions[20] = {"wav", "mp3", "mid", "set", "asx", "trk", "tkl",
                                          "mdf", "syx", "exe", "gms", "bmp", "mpl", "kit",
                                          "seq", "dll", "txt", "lnk", "fxp", "fxb"};

bool SameLetters(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool SameTextIgnoringCase(const char* a, const char* b) {
  size_t n = std::strlen(a);
  return n == std::strlen(b) && SameLetters(a, b, n);
}

void CopyBounded(char* out, const char* from, size_t n, size_t outSize) {
  if (n > outSize - 1) n = outSize - 1;
  std::memcpy(out, from, n);
  out[n] = 0;
}

OpenSong* CurrentSong() {
  if (CurrentSongIndex < 0 || CurrentSongIndex >= OpenSongCount || !OpenSongTable) return nullptr;
  return &OpenSongTable[CurrentSongIndex];
}

// The current song's path as a terminated text.
void CurrentSongPath(char* out, size_t size) {
  OpenSong* song = CurrentSong();
  out[0] = 0;
  if (song) CopyBounded(out, song->songPath, strnlen(song->songPath, sizeof song->songPath), size);
}

}  // namespace

void GetFileNamePart(char* out, const char* path, int keepExtension, size_t outSize) {
  if (!out || outSize == 0) return;
  out[0] = 0;
  if (!path) return;
  const char* slash = LastPathSeparator(path);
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
  const char* slash = LastPathSeparator(path);
  if (!slash || slash == path) return;
  CopyBounded(out, path, static_cast<size_t>(slash - path) + 1, outSize);
}

void NoActiveSongError() {
  ShowAppMessage(MainWindow, "Error setting active window.", ProductName,
                 MessageOk | MessageIconStop);
}

void MarkSongModified() {
  // Without a current song there is nothing to mark. (Every edit calls this; an error box per
  // edit would only repeat itself.)
  OpenSong* song = CurrentSong();
  if (!song) return;
  char path[sizeof song->songPath + 1];
  CurrentSongPath(path, sizeof path);
  if (HasExtension(path, "tkl") && !IsUntitledSong(path)) return;
  if (!song->modified) {
    song->modified = 1;
    UpdateMainTitle(-1);
  }
}

bool SaveSongCommand(int ask) {
  OpenSong* song = CurrentSong();
  if (!song) return SaveSongAsCommand();
  char path[sizeof song->songPath + 1];
  CurrentSongPath(path, sizeof path);
  if ((ask && ContinueReportShown.load()) || IsUntitledSong(path) ||
      (ask && SongSettings.WriteProtect))
    return SaveSongAsCommand();
  // The save mode last chosen in the song save dialog: its "Copy Samples to Song Folder" box.
  // A failed save says so: the song stays modified and the caller (Exit, Close, Open) stops.
  return SaveSongFile(path, CopySamplesToSongFolder ? SaveModeCopySamples : SaveModePlain);
}

bool SaveSongAsCommand() {
  OpenSong* song = CurrentSong();
  if (!song) {
    NoActiveSongError();
    return true;
  }
  int16_t writeProtect = SongSettings.WriteProtect;
  if (RunFileDialog(FileDialogSongSave, 0, MainWindow, 1) <= 0) {
    SongSettings.WriteProtect = writeProtect;
    return false;
  }
  char path[ChosenFilePathSize];
  CopyBounded(path, ChosenFilePath, strnlen(ChosenFilePath, sizeof ChosenFilePath), sizeof path);
  AddExtensionIfMissing(path, "trk", sizeof path);
  if (std::strlen(path) >= sizeof song->songPath) {
    // A path the open-songs table cannot hold is not taken: the song keeps its name.
    ShowAppMessage(MainWindow,
                   "There was an error saving the song.\n\nMake sure there is sufficient space "
                   "on the destination disk and try again.",
                   "File Error", MessageIconStop);
    return false;
  }
  char current[sizeof song->songPath + 1];
  CurrentSongPath(current, sizeof current);
  if (!SameTextIgnoringCase(path, current))
    WritePathKeyedSetting("LastCopyName", path, "", SettingsFilePath);  // a path may hold "="
  std::memset(song->songPath, 0, sizeof song->songPath);
  std::memcpy(song->songPath, path, std::strlen(path));
  bool saved = SaveSongCommand(0);
  BuildWindowMenu();
  UpdateMainTitle(-1);
  return saved;
}

void OpenSongCommand() {
  if (!SongWindowsMode && AskSaveModifiedSong() == 1) return;
  ContinueReportShown.store(0);
  MultiSelectBuffer[0] = 0;
  if (RunFileDialog(FileDialogSongOpen, 0, MainWindow, 1) <= 0) return;
  StopPlay(1);
  // One full path, or a folder followed by names; the names are opened last to first.
  const char* first = MultiSelectBuffer[0] ? MultiSelectBuffer : ChosenFilePath;
  const char* names[256];
  int count = 0;
  const char* end = MultiSelectBuffer + MultiSelectBufferSize;
  if (MultiSelectBuffer[0]) {
    const char* p = first + strnlen(first, static_cast<size_t>(end - first)) + 1;
    while (p < end && *p && count < 256) {
      names[count++] = p;
      p += strnlen(p, static_cast<size_t>(end - p)) + 1;
    }
  }
  char path[ChosenFilePathSize];
  for (int i = count > 0 ? count - 1 : 0; i >= 0; --i) {
    // A path longer than a song's path is skipped, never opened cut.
    if (count > 0) {
      int n = std::snprintf(path, sizeof path, "%s\\%s", first, names[i]);
      if (n < 0 || n >= static_cast<int>(sizeof path)) continue;
      RememberFolderForKind(DescribeFileDialog(FileDialogSongOpen, 0, true).folderKind, path);
    } else {
      int n = std::snprintf(path, sizeof path, "%s", first);
      if (n < 0 || n >= static_cast<int>(sizeof path)) continue;
    }
    if (FindOpenSong(path)) continue;
    // When the current song cannot be put aside it stays, and nothing is loaded over it.
    if (!AddOpenSong(path, 0)) break;
    if (LoadSongFile(path, 0, 0, 0))
      OfferTutorial(path);
    else
      CloseSong(-2);
  }
  ClearUndoHistory();
}

char TutorialName[64] = "";

void OfferTutorial(const char* path) {
  if (!TutorialName[0]) return;
  char page[520];
  char song[520];
  int a = std::snprintf(page, sizeof page, "%sexamples\\%s.htm", ProgramFolder, TutorialName);
  int b = std::snprintf(song, sizeof song, "%sexamples\\%s.trk", ProgramFolder, TutorialName);
  if (a < 0 || b < 0 || a >= static_cast<int>(sizeof page) || b >= static_cast<int>(sizeof song))
    return;
  if (!FileExists(page) || !FileExists(song)) return;
  bool opening = !path || !path[0];
  if (!opening && !SameTextIgnoringCase(path, song)) return;
  if (ShowAppMessage(MainWindow, "Would you like to view the tutorial?", ProductName,
                     MessageYesNo | MessageIconQuestion) != AnswerYes)
    return;
  if (opening && !FindOpenSong(song)) {
    if (!AddOpenSong(song, 0)) return;
    if (!LoadSongFile(song, 0, 0, 0)) {
      CloseSong(-2);
      return;
    }
  }
  ShowBusyCursor();
  OpenWebPage(page);
  ShowArrowCursor();
}

uint16_t ReadSongFileLength(const char* path, uint16_t def) {
  FileHandle file = OpenFileHandle(path, FileModeRead, 0);
  if (file == InvalidFileHandle) return 0;
  SongHeader head;
  SongFolderBlock folder;
  SongSettingsBlock settings;
  bool ok = ReadFileBytes(file, &head, sizeof head) == sizeof head &&
            (std::memcmp(head.magic, "TNW-TRK", 8) == 0 ||
             std::memcmp(head.magic, "KRV-TRK", 8) == 0) &&
            head.TrackCount <= MaxStoredTracks &&
            (head.version < 303 || ReadFileBytes(file, &folder, sizeof folder) == sizeof folder) &&
            ReadFileBytes(file, &settings, sizeof settings) == sizeof settings;
  CloseFileHandle(file);
  if (!ok) return 0;
  return settings.SongLengthSeconds ? settings.SongLengthSeconds : def;
}
