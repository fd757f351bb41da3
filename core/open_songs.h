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
