/*
 * Saves the open songs as a list of paths and lengths, and opens such a list again. Saving runs
 * the save prompts first, then builds one heap image from OpenSongTable and passes it to the
 * safe-write calls. Opening reads the whole file into memory and checks it before CloseAllSongs
 * runs, adds the entries to the table without loading them, and lets SwitchSong load the first.
 * PlaylistName changes once the old songs are closed or the new file is written.
 */
#include "song/playlist_file.h"

#include <cstdio>
#include <cstring>

#include "browser/file_dialog.h"
#include "browser/playlist.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "base/safe_replace.h"
#include "song/song_file.h"
#include "song/song_model.h"

namespace {

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

void PutU16(uint8_t* p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value & 0xFF);
  p[1] = static_cast<uint8_t>(value >> 8);
}

// The playlist's name: the file-name part of its path without the extension.
void TakePlaylistName(const char* path) {
  char name[260];
  GetFileNamePart(name, path, 0, sizeof name);
  // Cuts the name at 127 characters, which leaves room in PlaylistName for the terminating zero.
  size_t n = strnlen(name, sizeof PlaylistName - 1);
  std::memcpy(PlaylistName, name, n);
  PlaylistName[n] = 0;
}

// The whole file in a heap block (caller frees); null when it cannot be read.
uint8_t* ReadWholeFile(const char* path, size_t* size) {
  *size = 0;
  FileHandle file = OpenFileHandle(path, FileModeRead, 0);
  if (file == InvalidFileHandle) return nullptr;
  int64_t end = SeekFile(file, 0, SeekFromEnd);
  // The largest playlist holds 65535 entries; a longer file is no playlist of ours.
  const int64_t most = static_cast<int64_t>(PlaylistHeaderBytes + 65535 * PlaylistEntryBytes);
  uint8_t* bytes = nullptr;
  if (end >= 0 && end <= most && SeekFile(file, 0, SeekFromBegin) == 0) {
    bytes = static_cast<uint8_t*>(HeapAllocRaw(GeneralHeap, static_cast<size_t>(end)));
    // A short read counts as a failed one: the block is freed and the size stays 0, so the caller
    // gets no half-filled image.
    if (bytes && ReadFileBytes(file, bytes, static_cast<uint32_t>(end)) != end)
      HeapFreeNull(GeneralHeap, &bytes);
  }
  CloseFileHandle(file);
  if (bytes) *size = static_cast<size_t>(end);
  return bytes;
}

void ReportDamagedPlaylist(const char* path) {
  char name[260];
  GetFileNamePart(name, path, 1, sizeof name);
  char text[400];
  std::snprintf(text, sizeof text,
                "Can't load %s as it's not recognised as a valid playlist (the file is shorter "
                "than its list of songs).",
                name);
  ShowAppMessage(MainWindow, text, "Open Playlist", MessageOk | MessageIconExclamation);
}

}  // namespace

PlaylistCheck CheckPlaylistImage(const uint8_t* bytes, size_t size, uint16_t* count) {
  if (count) *count = 0;
  if (!bytes || size < 2) return PlaylistCheck::Damaged;
  // Tested before the header size, so a file of two to five bytes with another version number is
  // passed over and not reported as damaged.
  if (ReadU16(bytes) != PlaylistFileVersion) return PlaylistCheck::OtherVersion;
  if (size < PlaylistHeaderBytes) return PlaylistCheck::Damaged;
  uint16_t n = ReadU16(bytes + 2);
  // Counts whole entries after the header; extra bytes at the end are accepted. A count of 3 needs
  // 6 + 3 * 258 = 780 bytes: with 779 the division gives 2 and the file is damaged.
  if ((size - PlaylistHeaderBytes) / PlaylistEntryBytes < n) return PlaylistCheck::Damaged;
  if (count) *count = n;
  return PlaylistCheck::Valid;
}

// Does no range check of its own: i must be below the count that CheckPlaylistImage gave for the
// same bytes.
void PlaylistImageEntry(const uint8_t* bytes, int i, char* path, uint16_t* length) {
  const uint8_t* entry = bytes + PlaylistHeaderBytes + static_cast<size_t>(i) * PlaylistEntryBytes;
  std::memcpy(path, entry, PlaylistPathBytes);
  path[PlaylistPathBytes - 1] = 0;  // a path that fills its field is cut, never left open
  *length = ReadU16(entry + PlaylistPathBytes);
}

bool WritePlaylistFile(const char* path) {
  size_t written = 0;
  // This pass sizes the image and the loop below fills it, so both must skip songs by the same
  // test, or the entries would run past the block or fall short of the stored count.
  for (int i = 0; OpenSongTable && i < OpenSongCount; ++i)
    if (!IsUntitledSong(OpenSongTable[i].songPath)) ++written;
  const size_t size = PlaylistHeaderBytes + written * PlaylistEntryBytes;
  uint8_t* image = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, size));
  bool ok = image != nullptr;
  if (ok) {
    PutU16(image, PlaylistFileVersion);
    PutU16(image + 2, static_cast<uint16_t>(written));
    PutU16(image + 4, static_cast<uint16_t>(CurrentSongIndex));
    uint8_t* entry = image + PlaylistHeaderBytes;
    for (int i = 0; OpenSongTable && i < OpenSongCount; ++i) {
      const OpenSong& song = OpenSongTable[i];
      if (IsUntitledSong(song.songPath)) continue;
      std::memcpy(entry, song.songPath, PlaylistPathBytes);
      PutU16(entry + PlaylistPathBytes, static_cast<uint16_t>(song.lengthSeconds & 0xFFFF));
      entry += PlaylistEntryBytes;
    }
    SafeFileWrite file;
    ok = BeginSafeFileWrite(&file, path);
    if (ok) {
      SafeWriteBytes(&file, image, static_cast<uint32_t>(size));
      // The results of the single steps are not looked at; the commit decides whether the save
      // succeeded.
      ok = CommitSafeFileWrite(&file);
    }
  }
  HeapFreeNull(GeneralHeap, &image);
  if (!ok)
    ShowAppMessage(MainWindow,
                   "There was an error saving the playlist.\n\nMake sure there is sufficient "
                   "space on the destination disk and try again.",
                   "File Error", MessageOk | MessageIconStop);
  return ok;
}

bool ReadPlaylistFile(const char* path) {
  size_t size = 0;
  uint8_t* bytes = ReadWholeFile(path, &size);
  if (!bytes) {
    OpenFileHandle(path, FileModeRead, 1);  // says which file could not be opened
    return false;
  }
  uint16_t count = 0;
  PlaylistCheck check = CheckPlaylistImage(bytes, size, &count);
  if (check != PlaylistCheck::Valid) {
    if (check == PlaylistCheck::Damaged) ReportDamagedPlaylist(path);
    HeapFreeNull(GeneralHeap, &bytes);
    return false;
  }
  // Closing can put up save prompts. A cancel ends the load here, before PlaylistName or the table
  // takes anything from the new list.
  if (!CloseAllSongs(2)) {
    HeapFreeNull(GeneralHeap, &bytes);
    return false;
  }
  TakePlaylistName(path);
  ReadingPlaylist = 1;
  for (int i = 0; i < count; ++i) {
    char song[PlaylistPathBytes];
    uint16_t length = 0;
    PlaylistImageEntry(bytes, i, song, &length);
    if (!song[0] || IsUntitledSong(song) || !FileExists(song)) continue;
    // On success the new song is the current one, so CurrentSongIndex on the next line is its
    // record. The table may have moved, which is why it is reached through OpenSongTable again.
    if (!AddOpenSong(song, 0)) continue;
    // The length in the song file wins over the one in the playlist, which is used when the song
    // file stores 0.
    OpenSongTable[CurrentSongIndex].lengthSeconds = ReadSongFileLength(song, length);
  }
  ReadingPlaylist = 0;
  HeapFreeNull(GeneralHeap, &bytes);
  // AddOpenSong made the last entry current without loading it, so the song model does not hold
  // that song. With no song current, the switch below has nothing to put aside.
  CurrentSongIndex = -1;
  if (OpenSongCount == 0) {
    // Not one song of the list is left on the disk: the user still gets a song to work on.
    AddOpenSong("", 0);
    // AddOpenSong loads nothing, so the song model has to be reset to match the new untitled song.
    ResetSongToDefaults(0);
    BuildWindowMenu();
    return false;
  }
  SwitchSong(0);
  return true;
}

void SavePlaylistFile() {
  if (RunFileDialog(FileDialogSavePlaylist, 0, MainWindow, 1) <= 0) return;
  char path[ChosenFilePathSize];
  // A copy of its own keeps the playlist's path apart from the further file dialogs that the save
  // prompts below can lead to.
  std::snprintf(path, sizeof path, "%s", ChosenFilePath);
  AddExtensionIfMissing(path, "qxp", sizeof path);
  // Runs before the list is written because WritePlaylistFile leaves out songs that are still
  // untitled. A cancel here means no playlist is written.
  if (!AskSaveModifiedSongs()) return;
  if (!WritePlaylistFile(path)) return;
  TakePlaylistName(path);
  RefillPlaylist(0);
}

void LoadPlaylistFile() {
  if (RunFileDialog(FileDialogOpenPlaylist, 0, MainWindow, 1) <= 0) return;
  char path[ChosenFilePathSize];
  std::snprintf(path, sizeof path, "%s", ChosenFilePath);
  AddExtensionIfMissing(path, "qxp", sizeof path);
  ReadPlaylistFile(path);
}
