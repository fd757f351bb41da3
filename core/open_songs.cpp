/*
 * Holds the open-songs table, empty at start, and the untitled-name test.
 */
#include "core/open_songs.h"

#include <cctype>
#include <cstring>

OpenSong* OpenSongTable = nullptr;
int16_t OpenSongCount = 0;
int16_t CurrentSongIndex = -1;

bool IsUntitledSong(const char* name) {
  static const char kUntitled[] = "Untitled Song";
  if (!name) return false;
  // A shorter name fails at its terminator, so nothing behind it is read.
  for (size_t i = 0; i < sizeof kUntitled - 1; ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) !=
        std::tolower(static_cast<unsigned char>(kUntitled[i])))
      return false;
  return true;
}
