// The Audio Settings dialog natively: there is no dialog to show.
#include "engine/audio_settings.h"

int OpenAudioSettings(void*, int16_t tab, int16_t) {
  if (tab >= 0) AudioSettingsTab = tab;
  return 0;
}
void CloseAudioSettings() {}
