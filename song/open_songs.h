// Open songs: the table of songs the user keeps open. Only the current song lives in the song
// model; every other one lives in its song file or, while it has unsaved changes, in its swap
// file (a song file written to "window%04d.dat" in the swap folder). This keeps the table, adds,
// switches, reorders and closes songs, names untitled songs, fills the Window menu and keeps the
// list of open songs in the settings store for the next start.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct OpenSong {
  char swapPath[256];      // "%swindow%04d.dat"
  char songPath[256];      // the song file, or "Untitled Song" / "Untitled Song (%d)"
  int32_t modified;        // while the song is not current, its content is in the swap file
  int32_t lengthSeconds;
  int32_t firstVisibleTrack;
  int32_t firstVisibleBar;
  uint8_t unused[120];
};
#pragma pack(pop)
static_assert(sizeof(OpenSong) == 648, "OpenSong is 648 bytes");

extern OpenSong* OpenSongTable;   // heap 0, reallocated on every add and remove
extern int16_t OpenSongCount;
extern int16_t CurrentSongIndex;  // -1 while no song is current
extern int16_t SwapFileCounter;   // numbers the swap files; 0 again when every song is closed
extern int16_t UntitledSongCounter;  // numbers untitled songs; 0 again when none is open

// Set while a switch loads the song that becomes current (not while start-up restores the songs
// of the last run): the loader then leaves the title and the shell's recent documents alone.
extern int16_t SongSwitchRunning;
// Set while start-up restores the songs of the last run, and while a playlist file is read.
extern int16_t RestoringOpenSongs;
extern int16_t ReadingPlaylist;

// The name of the last playlist file loaded or saved (its file-name part), "" for none.
constexpr int PlaylistNameSize = 128;
extern char PlaylistName[PlaylistNameSize];

// Window menu commands: 40326 + index makes an open song current; the page items move the page.
constexpr int WindowMenuSongCommand = 40326;
constexpr int WindowMenuNextPageCommand = 41347;
constexpr int WindowMenuPreviousPageCommand = 41348;
constexpr int WindowMenuPageSize = 20;

// True when two paths (or names) are the same text, ignoring case, as the file system compares
// them.
bool SamePath(const char* a, const char* b);
// The name an open song is listed by (Window menu, playlist): its file name without extension,
// or its whole path less the extension when another open song has the same file name; "*" in
// front when it is modified and not untitled, " [mix]" behind for a mix file.
void OpenSongListName(int index, char* out, size_t size);
// True when name begins with "Untitled Song", ignoring case.
bool IsUntitledSong(const char* name);
// Names the current record "Untitled Song" or "Untitled Song (%d)".
void NameUntitledSong();
// The folder the swap files go to, with its trailing separator.
void GetSwapFolder(char* out, size_t size);

// Adds an open song for a path (empty: an untitled one) and makes it current, loading nothing.
// The song that was current goes to its swap file first; when that write fails the user is told,
// nothing is added and false is returned, so the caller must not load over the current song.
bool AddOpenSong(const char* path, int rememberView);
// Makes another open song current (the handler of the Window menu's song items). False when the
// song asked for did not become current: the current song could not be written to its swap file
// (reported; it stays current), or the song could not be loaded (another one is current then).
bool SwitchSong(int index);
// Writes the current song to its swap file when it is modified; false (after a message) when the
// write failed.
bool SwapOutCurrentSong();
// Closes the current song and switches to next: -2 the song that takes its place (or the one
// before when it was the last), any other negative value the one before it.
void CloseSong(int next);
// Closes every open song with the save prompts: mode 0 everything (with song windows on a new
// untitled song follows), 1 the exit (also writes the list of open songs), 2 before a playlist is
// loaded. False when the user cancelled a prompt (or a song could not be put aside).
bool CloseAllSongs(int mode);
// Closes every open song but the current one, which becomes the first, without asking; the
// others' swap files are deleted (their unsaved changes are dropped).
void KeepOnlyCurrentSong();
// Asks to save the current song and then every other modified song, each made current first
// (without releasing plug-ins). False when the user cancelled or a song could not be put aside.
bool AskSaveModifiedSongs();
// At start-up reopens the songs of the last run, or else the example song for a first run.
void RestoreOpenSongs();
// True when the path is open already; it then becomes the current song, and a modified copy is
// offered to be reverted to the file.
bool FindOpenSong(const char* path);
// True when the current song, or another open song, is untitled and unchanged; that song is then
// current (menu command New with song windows on).
bool FindBlankSong();
// Makes the next (forward) or previous open song current, wrapping round.
void NextOrPreviousSong(int forward);
// Exchanges the current song with the next (down) or previous one in the table.
void MoveCurrentSong(int down);
// store 1 copies the view origin into the song's record, 0 clears it.
void SaveSongViewState(int index, int store);
// Empties the table without asking anything or touching swap files.
void FreeOpenSongTable();

// One item of the Window menu.
struct WindowMenuItem {
  int command;      // 0 for a separator
  bool checked;     // the current song
  char text[300];
};
constexpr int WindowMenuMostItems = WindowMenuPageSize + 5;
// The items of the Window menu's page (WindowMenuFirst, lowered to the last page when beyond it);
// returns how many there are.
int PrepareWindowMenu(WindowMenuItem items[WindowMenuMostItems]);
// Refills the Window menu (only with song windows on) and the playlist's list.
void BuildWindowMenu();

// The platform's part: the Window menu itself.
namespace open_songs_platform {
void FillWindowMenu(const WindowMenuItem* items, int count);
}  // namespace open_songs_platform
