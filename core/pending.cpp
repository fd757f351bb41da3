// Calls into parts of the core that are not built yet: each does the safe nothing.
#include <cstdint>

#include "core/preferences.h"
#include "core/shell_services.h"
#include "core/song_load.h"
#include "core/transport.h"

int16_t IsPlaying = 0;
int16_t CurrentBar = 0;
void StopPlay(int) {}
void UpdateMainTitle(int) {}

int IsMailAvailable(char* programPath) {
  if (programPath) programPath[0] = '\0';
  return 0;
}
int SendMail(const char*, const char*, const char*, const char*) { return 0; }

int16_t SongLoadRunning = 0;
int16_t MessageBold = 0;

// Until the song model is in: a new song's fixed-tempo flag and saving version. These become
// reads of the song header's fixed-tempo flag and the settings block's saving version.
int16_t CurrentSongFixedTempoFlag() { return 0; }
uint16_t CurrentSongSavedByVersion() { return 0; }
