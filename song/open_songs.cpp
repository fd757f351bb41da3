/*
 * Keeps a table of the open songs while the model holds just one, the record at CurrentSongIndex.
 * Leaving a modified song writes it to the swap file named in its record. Coming back loads that
 * swap file, or the song file if nothing was changed. Adding a record does not load it: callers
 * follow AddOpenSong with a reset or a switch. An index of -1 means the model belongs to no
 * record, so setting it before a switch forces a load and prevents a swap-out. The list is written
 * to the settings on closing and read back at start.
 */
#include "song/open_songs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/file_dialog.h"
#include "browser/playlist.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "app/main_window.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "app/recent_files.h"
#include "base/safe_replace.h"
#include "base/settings_store.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "engine/worker_threads.h"
#include "plugins/plugin_host.h"
#include "samples/wave_editor.h"
#include "sequencer/track_windows.h"
#include "songview/song_view.h"

// One heap block that can move whenever a song is added or closed, so a record pointer must be
// fetched again after such a call. Indexes shift too when a song before them is closed.
OpenSong* OpenSongTable = nullptr;
int16_t OpenSongCount = 0;
// The record whose song is in the model, or -1 for none.
int16_t CurrentSongIndex = -1;
// Number for the next swap file name. Closing a single song does not lower it, so a new record
// cannot get the name of one still open; CloseAllSongs starts it again at 0.
int16_t SwapFileCounter = 0;
int16_t UntitledSongCounter = 0;
int16_t SongSwitchRunning = 0;
int16_t RestoringOpenSongs = 0;
// While set, AddOpenSong leaves out the menu rebuild for each added song, so whoever sets it has
// to rebuild the menu afterwards.
int16_t ReadingPlaylist = 0;
char PlaylistName[PlaylistNameSize] = "";

namespace {

const char kStartup[] = "Startup";
constexpr int kPluginInstanceSlots = 64;
// The "%03d" keys of the open-songs list end at "999".
constexpr int kMostListedSongs = 1000;

// Copies text into a field of size bytes, cut to fit and always terminated.
void CopyBounded(char* out, size_t size, const char* text) {
  // size must be at least 1, since size - 1 would wrap at 0. With size 4, "abcdef" becomes "abc".
  size_t n = strnlen(text, size - 1);
  std::memcpy(out, text, n);
  out[n] = 0;
}

// A record's song path as a terminated text.
void SongPathOf(const OpenSong& song, char* out, size_t size) {
  // The path may fill its field with no terminator, so the length is bounded by the field. Callers
  // pass a buffer one byte larger than the field, which leaves room for the terminator without
  // cutting the path.
  size_t n = strnlen(song.songPath, sizeof song.songPath);
  if (n > size - 1) n = size - 1;
  std::memcpy(out, song.songPath, n);
  out[n] = 0;
}

// Clears the whole field before copying, so nothing of a longer earlier path stays behind the new
// one.
void SetSongPath(OpenSong& song, const char* path) {
  std::memset(song.songPath, 0, sizeof song.songPath);
  CopyBounded(song.songPath, sizeof song.songPath, path);
}

bool RecordIsUntitled(const OpenSong& song) {
  char path[sizeof song.songPath + 1];
  SongPathOf(song, path, sizeof path);
  return IsUntitledSong(path);
}

bool RecordIsMixFile(const OpenSong& song) {
  char path[sizeof song.songPath + 1];
  SongPathOf(song, path, sizeof path);
  return HasExtension(path, "tkl") != 0;
}

// Null when no song is current, which callers use as the test for a model that belongs to no
// record. The pointer is good only until the table is resized.
OpenSong* CurrentRecord() {
  if (!OpenSongTable || CurrentSongIndex < 0 || CurrentSongIndex >= OpenSongCount) return nullptr;
  return &OpenSongTable[CurrentSongIndex];
}

void RemoveSwapFile(const OpenSong& song) {
  if (song.swapPath[0]) replace_platform::Remove(song.swapPath);
}

// Goes through every slot of every plug-in, used or not, with the engine held for the whole sweep.
void ReleaseAllPluginInstances() {
  HoldEngine();
  for (int p = 0; p < PluginCount; ++p)
    for (int slot = 0; slot < kPluginInstanceSlots; ++slot) ReleasePluginInstance(p, slot);
  ReleaseEngine();
}

// Rounds down to the start of the page holding index: with 20 songs a page, index 47 gives 40.
void FollowPageAndRebuild(int index) {
  WindowMenuFirst = index / WindowMenuPageSize * WindowMenuPageSize;
  BuildWindowMenu();
}

// Loads the record that has just become current: a modified one from its swap file, an untitled
// one as a new song, any other from its song file.
bool LoadCurrentRecord() {
  OpenSong& song = OpenSongTable[CurrentSongIndex];
  // The modified test has to come before the untitled one: a changed untitled song exists only in
  // its swap file, and a reset would lose it.
  if (song.modified)
    return LoadSongFile(song.swapPath, 0, song.firstVisibleTrack, song.firstVisibleBar);
  if (RecordIsUntitled(song)) return ResetSongToDefaults(0) != 0;
  char path[sizeof song.songPath + 1];
  SongPathOf(song, path, sizeof path);
  return LoadSongFile(path, 0, song.firstVisibleTrack, song.firstVisibleBar);
}

// A new untitled song, current: the fallback that never leaves the user without a song.
void StartUntitledSong() {
  // With no current record, AddOpenSong skips its swap-out and cannot write the model into a
  // record it does not belong to.
  CurrentSongIndex = -1;
  AddOpenSong("", 0);
  ResetSongToDefaults(0);
}

// SwapFailed means the old song is still current with its changes in the model. LoadFailed also
// covers an index outside the table.
enum class Switched { Yes, SwapFailed, LoadFailed };

// Set while a failed switch closes the songs: a song that cannot be loaded then is passed over
// instead of starting another fallback.
bool g_closingAfterFailure = false;

// The switch behind SwitchSong. A quiet switch (made by the save prompts) leaves the plug-ins
// loaded.
Switched SwitchTo(int index, bool quiet) {
  if (!OpenSongTable || index < 0 || index >= OpenSongCount) return Switched::LoadFailed;
  // The current song is already in the model, so nothing is reloaded. A caller that needs a real
  // load sets CurrentSongIndex to -1 first.
  if (index == CurrentSongIndex) return Switched::Yes;
  // Must run while the old record is still current, because the swap path is taken from that
  // record. On failure the switch stops before anything has changed.
  if (!SwapOutCurrentSong()) return Switched::SwapFailed;
  const int before = CurrentSongIndex;
  bool retried = false;
  for (;;) {
    // The flag covers just the title, playlist, plug-in and load steps of one attempt, and stays
    // off while the songs are restored at start.
    if (!RestoringOpenSongs) SongSwitchRunning = 1;
    CurrentSongIndex = static_cast<int16_t>(index);
    UpdateMainTitle(-1);
    RefillPlaylist(0);
    ShowBusyCursor();
    if (ReloadPluginsSetting && !quiet) ReleaseAllPluginInstances();
    bool loaded = LoadCurrentRecord();
    ShowArrowCursor();
    SongSwitchRunning = 0;
    if (loaded) {
      ClearUndoHistory();
      FollowPageAndRebuild(CurrentSongIndex);
      UpdateMainTitle(-1);
      return Switched::Yes;
    }
    // The song could not be loaded; the model still holds the song that was there before.
    CurrentSongIndex = -1;
    if (g_closingAfterFailure) return Switched::LoadFailed;
    // Without song windows every song is closed and a new one started. CloseAllSongs may itself
    // switch songs for its save prompts, so the flag makes a failed load in there return at once
    // instead of entering this branch again.
    if (!SongWindowsMode) {
      g_closingAfterFailure = true;
      CloseAllSongs(0);
      g_closingAfterFailure = false;
      StartUntitledSong();
      FollowPageAndRebuild(CurrentSongIndex);
      return Switched::LoadFailed;
    }
    // The earlier song is tried once. A second failure, no earlier song, or an earlier song equal
    // to the one that failed leads to a new untitled song, so the loop runs at most twice.
    if (retried || before < 0 || before >= OpenSongCount || before == index) {
      StartUntitledSong();
      FollowPageAndRebuild(CurrentSongIndex);
      return Switched::LoadFailed;
    }
    retried = true;
    index = before;
  }
}

// Asks to save each modified song other than `skip`, making it current quietly first. False when
// the user cancelled or a song could not be put aside; a song that cannot be loaded any more is
// passed over.
bool AskEveryOtherModifiedSong(int skip) {
  // The table and count are tested afresh on each round because a switch or a prompt can change
  // both.
  for (int i = 0; OpenSongTable && i < OpenSongCount; ++i) {
    if (i == skip || !OpenSongTable[i].modified) continue;
    Switched s = SwitchTo(i, true);
    if (s == Switched::SwapFailed) return false;
    if (s == Switched::LoadFailed) continue;
    if (AskSaveModifiedSong() == 1) return false;
  }
  return true;
}

// The list of open songs for the next start, in section "Startup" of the settings store.
void WriteOpenSongsList(int current) {
  // Writing "0" also disables a list left by an earlier exit, whose entries stay in the settings.
  if (!RestoreStartSetting) {
    WriteSetting(kStartup, "OK", "0", SettingsFilePath);
    return;
  }
  WriteSetting(kStartup, "Playlist", PlaylistName, SettingsFilePath);
  int written = 0;
  for (int i = 0; OpenSongTable && i < OpenSongCount && written < kMostListedSongs; ++i) {
    const OpenSong& song = OpenSongTable[i];
    // An untitled song has no file to reopen. Keys are numbered by the entries written, not by
    // table index, so they stay without gaps: if record 1 of three is untitled, records 0 and 2
    // become "000" and "001".
    if (RecordIsUntitled(song)) continue;
    char path[sizeof song.songPath + 1];
    SongPathOf(song, path, sizeof path);
    char key[8];
    char value[sizeof path + 32];
    std::snprintf(key, sizeof key, "%03d", written);
    // A current song of 245 seconds gives "245,1,C:\Songs\Beat.trk". The path comes last so that
    // it may contain commas.
    std::snprintf(value, sizeof value, "%d,%d,%s", static_cast<int>(song.lengthSeconds),
                  i == current ? 1 : 0, path);
    WriteSetting(kStartup, key, value, SettingsFilePath);
    ++written;
  }
  char count[8];
  std::snprintf(count, sizeof count, "%03d", written);
  WriteSetting(kStartup, "Entries", count, SettingsFilePath);
  WriteSetting(kStartup, "OK", written > 0 ? "1" : "0", SettingsFilePath);
}

// One entry of the list: "length,current,path". False when it does not have that form.
bool ParseListEntry(const char* text, int* length, int* current, const char** path) {
  char* end = nullptr;
  // For "245,1,C:\Songs\A, B.trk" the two numbers are read up to their commas and the path is
  // everything after the second one. The returned path points into text and lives only as long as
  // that buffer. The outputs are set only on success.
  long l = std::strtol(text, &end, 10);
  if (end == text || *end != ',') return false;
  const char* second = end + 1;
  long c = std::strtol(second, &end, 10);
  if (end == second || *end != ',') return false;
  *length = static_cast<int>(l);
  *current = static_cast<int>(c);
  *path = end + 1;
  return true;
}

// The program folder as the example song is shown: lower case, with every letter that follows a
// character other than a letter raised.
void DisplayFolderCase(const char* folder, char* out, size_t size) {
  size_t n = 0;
  bool afterLetter = false;
  // "C:\PROGRAM FILES\X2Y\" becomes "C:\Program Files\X2Y\": the Y is raised because a digit comes
  // before it. The text is cut at size - 1 characters.
  for (const char* p = folder; *p && n + 1 < size; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    bool letter = std::isalpha(c) != 0;
    out[n++] = static_cast<char>(letter && !afterLetter ? std::toupper(c) : std::tolower(c));
    afterLetter = letter;
  }
  out[n] = 0;
}

// Puts the message about a song that could not go to its swap file.
void ReportSwapFailure(const OpenSong& song) {
  char path[sizeof song.songPath + 1];
  SongPathOf(song, path, sizeof path);
  char name[260];
  GetFileNamePart(name, path, 0, sizeof name);
  char swap[sizeof song.swapPath + 1];
  // The field need not be terminated, so it is copied whole into a buffer one byte longer and
  // closed there.
  std::memcpy(swap, song.swapPath, sizeof song.swapPath);
  swap[sizeof song.swapPath] = 0;
  char text[1400];
  std::snprintf(text, sizeof text,
                "The changes to %s could not be written to the swap file %s.\n\n%s stays the "
                "current song with all its changes. Save it, or make room on the disk, and try "
                "again.",
                name, swap, name);
  ShowAppMessage(MainWindow, text, "File Error", MessageOk | MessageIconStop);
}

// The text of a song's item in the Window menu.
void WindowMenuText(int index, char* out, size_t size) {
  char name[320];
  OpenSongListName(index, name, sizeof name);
  // The first nine songs get their digit as the menu's access key: index 0 gives "&1 name", index
  // 9 gives "10 name".
  std::snprintf(out, size, index < 9 ? "&%d %s" : "%d %s", index + 1, name);
}

}  // namespace

void OpenSongListName(int index, char* out, size_t size) {
  if (!out || !size) return;
  out[0] = 0;
  if (!OpenSongTable || index < 0 || index >= OpenSongCount) return;
  const OpenSong& song = OpenSongTable[index];
  char path[sizeof song.songPath + 1];
  SongPathOf(song, path, sizeof path);
  const bool untitled = IsUntitledSong(path);
  char name[300];
  if (untitled) {
    std::snprintf(name, sizeof name, "%s", path);
  } else {
    GetFileNamePart(name, path, 0, sizeof name);
    // One other song of the same name is enough to switch to the long form. C:\A\Beat.trk and
    // C:\B\Beat.trk are shown as C:\A\Beat and C:\B\Beat, the last four characters being taken as
    // the dot and extension.
    for (int j = 0; j < OpenSongCount; ++j) {
      if (j == index) continue;
      char other[sizeof song.songPath + 1];
      SongPathOf(OpenSongTable[j], other, sizeof other);
      char otherName[300];
      GetFileNamePart(otherName, other, 0, sizeof otherName);
      if (SamePath(name, otherName)) {
        // Two songs of one name: each is shown by its whole path less the extension.
        size_t n = std::strlen(path);
        std::snprintf(name, sizeof name, "%.*s", static_cast<int>(n > 4 ? n - 4 : 0), path);
        break;
      }
    }
  }
  // The star marks unsaved changes, but an untitled song never shows it.
  std::snprintf(out, size, "%s%s%s", song.modified && !untitled ? "*" : "", name,
                RecordIsMixFile(song) ? " [mix]" : "");
}

// Compares character by character without regard to case, and nothing more: two spellings of one
// location, such as a relative and a full path, count as different. It also serves for bare file
// names.
bool SamePath(const char* a, const char* b) {
  for (;; ++a, ++b) {
    int ca = std::tolower(static_cast<unsigned char>(*a));
    int cb = std::tolower(static_cast<unsigned char>(*b));
    if (ca != cb) return false;
    if (!ca) return true;
  }
}

// Compares only the first 13 characters, ignoring case, so "Untitled Song (2)" matches as well. A
// shorter name fails at its terminator, before anything beyond it is read.
bool IsUntitledSong(const char* name) {
  static const char kUntitled[] = "Untitled Song";
  if (!name) return false;
  for (size_t i = 0; i < sizeof kUntitled - 1; ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) !=
        std::tolower(static_cast<unsigned char>(kUntitled[i])))
      return false;
  return true;
}

void GetSwapFolder(char* out, size_t size) {
  // The program keeps its data in its own folder, so the swap files go there too.
  if (!out || size == 0) return;
  std::snprintf(out, size, "%s", ProgramFolder);
}

// Works on the current record, so the new record must be current before the call. Numbering
// restarts only when no other untitled song is open: the first is "Untitled Song", the next
// "Untitled Song (2)". If the first is then closed, the next is still "(3)", so no name in use is
// given twice.
void NameUntitledSong() {
  OpenSong* song = CurrentRecord();
  if (!song) return;
  bool anyUntitled = false;
  for (int i = 0; i < OpenSongCount; ++i)
    if (i != CurrentSongIndex && RecordIsUntitled(OpenSongTable[i])) anyUntitled = true;
  if (!anyUntitled) UntitledSongCounter = 0;
  char name[32];
  if (UntitledSongCounter == 0)
    std::snprintf(name, sizeof name, "Untitled Song");
  else
    std::snprintf(name, sizeof name, "Untitled Song (%d)", UntitledSongCounter + 1);
  ++UntitledSongCounter;
  SetSongPath(*song, name);
  ChosenFilePath[0] = 0;
}

void SaveSongViewState(int index, int store) {
  if (!OpenSongTable || index < 0 || index >= OpenSongCount) return;
  OpenSong& song = OpenSongTable[index];
  song.firstVisibleTrack = store ? FirstVisibleTrack : 0;
  song.firstVisibleBar = store ? FirstVisibleBar : 0;
}

// True also when there is nothing to put aside. On false the caller must leave CurrentSongIndex
// and the model alone, as the changes are nowhere else.
bool SwapOutCurrentSong() {
  OpenSong* song = CurrentRecord();
  if (!song || !song->modified) return true;
  char swap[sizeof song->swapPath + 1];
  std::memcpy(swap, song->swapPath, sizeof song->swapPath);
  swap[sizeof song->swapPath] = 0;
  if (swap[0] && SaveSongFile(swap, SaveModeSilent)) return true;
  // The swap file is the only place the changes could go: without it the song must stay here.
  ReportSwapFailure(*song);
  return false;
}

bool AddOpenSong(const char* path, int rememberView) {
  if (!path) path = "";
  // Tested before anything is touched, so a refused path leaves the current song and the table as
  // they were. A path must be shorter than the field to leave room for the terminator.
  if (std::strlen(path) >= sizeof OpenSong{}.songPath) {
    char text[400];
    std::snprintf(text, sizeof text, "Can't open %.300s as its path is too long.", path);
    ShowAppMessage(MainWindow, text, "Open Song File", MessageOk | MessageIconExclamation);
    return false;
  }
  if (CurrentRecord()) {
    if (rememberView) SaveSongViewState(CurrentSongIndex, 1);
    if (!SwapOutCurrentSong()) return false;
    const OpenSong& only = OpenSongTable[CurrentSongIndex];
    // A lone untouched untitled song is replaced by the new one rather than kept beside it.
    if (OpenSongCount == 1 && !only.modified && RecordIsUntitled(only)) FreeOpenSongTable();
  }
  // The table counts its songs in 16 bits.
  void* grown = OpenSongCount >= INT16_MAX
                    ? nullptr
                    : HeapReallocZero(GeneralHeap, OpenSongTable,
                                      sizeof(OpenSong) * static_cast<size_t>(OpenSongCount + 1));
  if (!grown) {
    ShowAppMessage(MainWindow, "Not enough memory to open another song.", "Out of Memory",
                   MessageOk | MessageIconStop);
    return false;
  }
  OpenSongTable = static_cast<OpenSong*>(grown);
  OpenSong& song = OpenSongTable[OpenSongCount];
  std::memset(&song, 0, sizeof song);
  // Set before naming, because NameUntitledSong names the current record and leaves it out when
  // looking for other untitled songs.
  CurrentSongIndex = OpenSongCount;
  ++OpenSongCount;
  if (path[0])
    SetSongPath(song, path);
  else
    NameUntitledSong();
  char folder[260];
  GetSwapFolder(folder, sizeof folder);
  char swap[sizeof folder + 32];
  // Nothing is put between folder and name, so the folder text must end in its separator. Counter
  // 7 gives "window0007.dat".
  std::snprintf(swap, sizeof swap, "%swindow%04d.dat", folder, SwapFileCounter);
  // A swap path the record cannot hold stays empty: putting the song aside then says so.
  if (std::strlen(swap) < sizeof song.swapPath) CopyBounded(song.swapPath, sizeof song.swapPath, swap);
  ++SwapFileCounter;
  song.modified = 0;
  if (!ReadingPlaylist) FollowPageAndRebuild(CurrentSongIndex);
  return true;
}

bool SwitchSong(int index) { return SwitchTo(index, false) == Switched::Yes; }

void FreeOpenSongTable() {
  HeapFreeNull(GeneralHeap, &OpenSongTable);
  OpenSongCount = 0;
  CurrentSongIndex = -1;
}

// Drops the current song without asking, so any save prompt must come first. A next of 0 or more
// is an index in the table after the removal; -2 means the song that moves into the freed place;
// other negative values mean the one before.
void CloseSong(int next) {
  OpenSong* song = CurrentRecord();
  if (!song) return;
  const int old = CurrentSongIndex;
  if (song->modified) RemoveSwapFile(*song);
  if (OpenSongCount == 1) {
    FreeOpenSongTable();
  } else {
    std::memmove(&OpenSongTable[old], &OpenSongTable[old + 1],
                 sizeof(OpenSong) * static_cast<size_t>(OpenSongCount - old - 1));
    --OpenSongCount;
    // Giving memory back cannot fail in a way that matters: the old block stays valid.
    void* shrunk = HeapReallocZero(GeneralHeap, OpenSongTable,
                                   sizeof(OpenSong) * static_cast<size_t>(OpenSongCount));
    if (shrunk) OpenSongTable = static_cast<OpenSong*>(shrunk);
    // The model still holds the closed song. With no current record the switch below cannot swap
    // it out into another record's file, and it loads the target even when that has the old index.
    CurrentSongIndex = -1;
  }
  if (OpenSongCount == 0) {
    UntitledSongCounter = 0;
    AddOpenSong("", 0);
    ResetSongToDefaults(0);
  }
  int target;
  // Closing index 2 of five songs with -2 gives 2, the former 3. Closing index 4 leaves four
  // songs, so -2 falls to the next case and gives 3.
  if (next == -2 && old < OpenSongCount)
    target = old;
  else if (next < 0)
    target = old <= 1 ? 0 : old - 1;
  else
    target = next;
  if (target >= OpenSongCount) target = OpenSongCount - 1;
  // When the last song was closed, the new untitled one is already current at index 0 and this
  // returns at once.
  SwitchSong(target);
  BuildWindowMenu();
  UpdateMainTitle(-1);
}

// The model already holds the kept song, so nothing is loaded. Nothing is asked either: unsaved
// changes of the other songs go with their swap files.
void KeepOnlyCurrentSong() {
  OpenSong* song = CurrentRecord();
  if (!song) return;
  // A copy by value, since slot 0 is overwritten and the block may move when it shrinks.
  const OpenSong kept = *song;
  for (int i = 0; i < OpenSongCount; ++i)
    if (i != CurrentSongIndex && OpenSongTable[i].modified) RemoveSwapFile(OpenSongTable[i]);
  OpenSongTable[0] = kept;
  OpenSongCount = 1;
  CurrentSongIndex = 0;
  void* shrunk = HeapReallocZero(GeneralHeap, OpenSongTable, sizeof(OpenSong));
  if (shrunk) OpenSongTable = static_cast<OpenSong*>(shrunk);
  BuildWindowMenu();
  UpdateMainTitle(-1);
}

bool AskSaveModifiedSongs() {
  const int current = CurrentSongIndex;
  OpenSong* song = CurrentRecord();
  // The current song is asked about first, since it is in the model and needs no switch. After a
  // cancel in the later prompts, another song than at the start may be current.
  if (song && song->modified && AskSaveModifiedSong() == 1) return false;
  return AskEveryOtherModifiedSong(current);
}

bool CloseAllSongs(int mode) {
  // Kept before the prompts, which make other songs current; the list written below marks this one
  // as the song to show.
  const int current = CurrentSongIndex;
  if (!AskSaveModifiedSongs()) return false;
  CurrentSongIndex = -1;
  // Swap files go only after every prompt has been answered, so a cancel loses no changes. A
  // record still modified here is one whose changes were not saved.
  for (int i = 0; OpenSongTable && i < OpenSongCount; ++i)
    if (OpenSongTable[i].modified) RemoveSwapFile(OpenSongTable[i]);
  // The list is read from the table, so it must be written before the table is freed.
  if (mode == 1) WriteOpenSongsList(current);
  FreeOpenSongTable();
  SwapFileCounter = 0;
  UntitledSongCounter = 0;
  // In the other cases no song is left open, and a caller that goes on working has to start one
  // itself.
  if (mode == 0 && SongWindowsMode) {
    AddOpenSong("", 0);
    ResetSongToDefaults(0);
  }
  BuildWindowMenu();
  return true;
}

void RestoreOpenSongs() {
  char text[300];
  int show = 0;
  bool added = false;
  ReadSetting(kStartup, "OK", "0", text, 80, SettingsFilePath);
  if (std::strcmp(text, "1") == 0) {
    ReadSetting(kStartup, "Playlist", "", text, PlaylistNameSize, SettingsFilePath);
    CopyBounded(PlaylistName, sizeof PlaylistName, text);
    ReadSetting(kStartup, "Entries", "0", text, 16, SettingsFilePath);
    int entries = std::atoi(text);
    if (entries > kMostListedSongs) entries = kMostListedSongs;
    RestoringOpenSongs = 1;
    for (int i = 0; i < entries; ++i) {
      char key[8];
      std::snprintf(key, sizeof key, "%03d", i);
      // Room for a whole path after the two numbers, so that no path comes back cut.
      ReadSetting(kStartup, key, "", text, sizeof text, SettingsFilePath);
      int length = 0;
      int current = 0;
      const char* path = nullptr;
      if (!text[0] || !ParseListEntry(text, &length, &current, &path)) continue;
      // A song whose file is gone or that cannot be added is passed over, and the rest of the list
      // still opens.
      if (!FileExists(path) || !AddOpenSong(path, 0)) continue;
      OpenSongTable[CurrentSongIndex].lengthSeconds =
          ReadSongFileLength(path, static_cast<uint16_t>(length));
      // Holds the table index, not the list number: if entry 0 is missing, entry 1 becomes record
      // 0 in an empty table.
      if (current) show = CurrentSongIndex;
      added = true;
    }
    RestoringOpenSongs = 0;
    // Consumed: a crash before the next clean exit does not bring the list back again.
    WriteSetting(kStartup, "OK", "0", SettingsFilePath);
  } else {
    char first[RecentPathSize];
    GetRecentFile(0, first, sizeof first);
    char example[400];
    std::snprintf(example, sizeof example, "%sExamples\\Example Song.trk", ProgramFolder);
    // The example song is offered only when no list was restored and the recent files are empty.
    if (!first[0] && FileExists(example)) {
      char folder[300];
      DisplayFolderCase(ProgramFolder, folder, sizeof folder);
      std::snprintf(example, sizeof example, "%sExamples\\Example Song.trk", folder);
      added = AddOpenSong(example, 0);
    }
  }
  if (!added) {
    if (OpenSongCount > 0) CurrentSongIndex = 0;
    return;
  }
  // The records are in place; now one of them is loaded.
  CurrentSongIndex = -1;
  RestoringOpenSongs = 1;
  bool shown = SwitchSong(show);
  RestoringOpenSongs = 0;
  if (!shown) {
    CloseAllSongs(0);
    if (!CurrentRecord()) StartUntitledSong();
  }
}

// True means the path belongs to an open song, even if switching to it failed, so the caller does
// not open it a second time.
bool FindOpenSong(const char* path) {
  if (!path || !path[0] || !OpenSongTable) return false;
  int found = -1;
  for (int i = 0; i < OpenSongCount && found < 0; ++i) {
    char other[sizeof OpenSongTable[i].songPath + 1];
    SongPathOf(OpenSongTable[i], other, sizeof other);
    if (!IsUntitledSong(other) && SamePath(other, path)) found = i;
  }
  if (found < 0) return false;
  if (SongFileAudition && found != CurrentSongIndex) {
    AuditionReturnSong = static_cast<int16_t>(found);
    AuditionSongFile("");
  }
  if (SwitchTo(found, true) != Switched::Yes) return true;
  OpenSong& song = OpenSongTable[CurrentSongIndex];
  if (song.modified && !RecordIsMixFile(song)) {
    bool keep = false;
    // An empty song is reloaded from its file without a question.
    if (!IsSongEmpty()) {
      char name[260];
      char whole[sizeof song.songPath + 1];
      SongPathOf(song, whole, sizeof whole);
      GetFileNamePart(name, whole, 0, sizeof name);
      char text[500];
      std::snprintf(text, sizeof text,
                    "%s has been modified but not saved, do you want to keep the changes you "
                    "have made to this song?",
                    name);
      keep = ShowAppMessage(MainWindow, text, "Warning", MessageYesNo | MessageIconQuestion) ==
             AnswerYes;
    }
    if (!keep) {
      // The swap file and the flag go first, so that if the load fails CloseSong treats the record
      // as unmodified.
      RemoveSwapFile(song);
      song.modified = 0;
      char whole[sizeof song.songPath + 1];
      SongPathOf(song, whole, sizeof whole);
      if (!LoadSongFile(whole, 0, 0, 0)) CloseSong(0);
    }
  }
  UpdateMainTitle(-1);
  return true;
}

bool FindBlankSong() {
  auto blank = [](const OpenSong& s) { return !s.modified && RecordIsUntitled(s); };
  OpenSong* song = CurrentRecord();
  // The current song is tested first, which avoids a switch when it is already blank.
  if (song && blank(*song)) return true;
  for (int i = 0; OpenSongTable && i < OpenSongCount; ++i)
    if (blank(OpenSongTable[i])) return SwitchSong(i);
  return false;
}

void NextOrPreviousSong(int forward) {
  if (OpenSongCount < 2) return;
  // Playback, track windows and the wave editor are closed down while the song they belong to is
  // still current.
  StopPlay(1);
  CloseTrackWindows(-1);
  CloseWaveEditor();
  int index = CurrentSongIndex;
  // Wraps at both ends: of three songs, forward from index 2 gives 0 and back from 0 gives 2.
  if (forward)
    index = index + 1 >= OpenSongCount ? 0 : index + 1;
  else
    index = index <= 0 ? OpenSongCount - 1 : index - 1;
  SwitchSong(index);
}

void MoveCurrentSong(int down) {
  if (!CurrentRecord()) return;
  int other = CurrentSongIndex + (down ? 1 : -1);
  if (other < 0 || other >= OpenSongCount) return;
  // Whole records change places, swap paths included, so each song keeps its own swap file. The
  // model still holds the same song, so only the index follows and nothing is loaded.
  OpenSong held = OpenSongTable[CurrentSongIndex];
  OpenSongTable[CurrentSongIndex] = OpenSongTable[other];
  OpenSongTable[other] = held;
  CurrentSongIndex = static_cast<int16_t>(other);
  FollowPageAndRebuild(CurrentSongIndex);
}

int PrepareWindowMenu(WindowMenuItem items[WindowMenuMostItems]) {
  int count = 0;
  if (!OpenSongTable || OpenSongCount <= 0) return 0;
  // Songs may have been closed since the page was set, so its start is brought back to the last
  // page that has songs.
  const int last = (OpenSongCount - 1) / WindowMenuPageSize * WindowMenuPageSize;
  if (WindowMenuFirst > last) WindowMenuFirst = last;
  if (WindowMenuFirst < 0) WindowMenuFirst = 0;
  const int p = WindowMenuFirst;
  // Appends at count without a bounds test; the array must have WindowMenuMostItems places.
  // Entries with command 0 and no text separate the page commands from the songs.
  auto add = [&](int command, bool checked) -> WindowMenuItem& {
    WindowMenuItem& item = items[count++];
    item.command = command;
    item.checked = checked;
    item.text[0] = 0;
    return item;
  };
  if (p > 0) {
    std::snprintf(add(WindowMenuPreviousPageCommand, false).text, sizeof items[0].text,
                  "%d to %d ...", p - 19, p);
    add(0, false);
  }
  int end = p + WindowMenuPageSize;  // one past the last song shown
  // With 20 songs a page and 21 open, the first page shows all 21 instead of a further page for
  // one song.
  if (end == OpenSongCount - 1) end = OpenSongCount;  // a lone last song joins the page
  if (end > OpenSongCount) end = OpenSongCount;
  for (int i = p; i < end; ++i) {
    WindowMenuItem& item = add(WindowMenuSongCommand + i, i == CurrentSongIndex);
    WindowMenuText(i, item.text, sizeof item.text);
  }
  if (end < OpenSongCount) {
    // With 45 songs and p = 20 the page shows 21 to 40, rest is 5 and the item reads "41 to 45
    // ...". A fuller next page is capped at 20.
    int rest = OpenSongCount - p - WindowMenuPageSize;
    add(0, false);
    std::snprintf(add(WindowMenuNextPageCommand, false).text, sizeof items[0].text,
                  "%d to %d ...", p + 21, p + 20 + (rest < 20 ? rest : 20));
  }
  return count;
}

void BuildWindowMenu() {
  // Without song windows neither the menu nor the playlist is refreshed here.
  if (!SongWindowsMode) return;
  WindowMenuItem items[WindowMenuMostItems];
  int count = PrepareWindowMenu(items);
  open_songs_platform::FillWindowMenu(items, count);
  RefillPlaylist(1);
}
