// Open songs: the table of songs the user keeps open; only the current one lives in the model.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct OpenSong {
  char swapPath[256];      // "%swindow%04d.dat"
  char songPath[256];      // the song file, or "Untitled Song" / "Untitled Song (%d)"
  int32_t modified;
  int32_t lengthSeconds;
  int32_t firstVisibleTrack;
  int32_t firstVisibleBar;
  uint8_t unused[120];
};
#pragma pack(pop)
static_assert(sizeof(OpenSong) == 648, "OpenSong is 648 bytes");

extern OpenSong* OpenSongTable;
extern int16_t OpenSongCount;
extern int16_t CurrentSongIndex;  // -1 while no song is current

// True when name begins with "Untitled Song", ignoring case.
bool IsUntitledSong(const char* name);
// Adds an open song for a path (empty: untitled) and makes it current, loading nothing.
void AddOpenSong(const char* path, int rememberView);
// Closes the current song and switches to next (-2: the one that takes its place).
void CloseSong(int next);
// Closes every open song with the save prompts: mode 0 everything, 1 the exit (also writes the
// open-songs list), 2 before a playlist is loaded. False when the user cancelled a prompt.
bool CloseAllSongs(int mode);
// At start-up reopens the songs of the last run.
void RestoreOpenSongs();
// True when the path is open already; it then becomes the current song.
bool FindOpenSong(const char* path);
// Makes another open song current.
void SwitchSong(int index);
// store 1 copies the view origin into the song's record, 0 clears it.
void SaveSongViewState(int index, int store);
// Refills the Window menu.
void BuildWindowMenu();
