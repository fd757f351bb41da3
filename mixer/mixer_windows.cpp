// The parts of the mixer windows that need no window: the captions, the relayout after track
// changes and the meter refresh handed over by the engine's position step.
#include "mixer/mixer_windows.h"

#include <cstdio>

#include "base/app_state.h"
#include "mixer/mixer_strips.h"
#include "mixer/song_mixer.h"
#include "plugins/host_automation.h"
#include "song/undo_history.h"
#include "ui/toolbar.h"

int16_t SongMixerRecording = 0;
int16_t SongMixerView = 0;

void BuildMixerTitle(int slot, char* out, int size) {
  const size_t n = static_cast<size_t>(size);
  int first = 0, count = 1;
  GetAutomationRange(&first, &count);
  if (slot == TrackMixerSlot) {
    if (TrackMixerPage != 1) std::snprintf(out, n, "Track Mixer");
    else if (count < 2) std::snprintf(out, n, "Track Mixer - Bar %d", first + 1);
    else std::snprintf(out, n, "Track Mixer - Bars %d to %d", first + 1, first + count);
    return;
  }
  if (SongMixerView == 8) {
    std::snprintf(out, n, "Song Mixer");
    return;
  }
  if (SongMixerView == 2 && SelectionFirstBar < 0) {
    first -= first % 8;
    count = 8;
  }
  const char* word = SongMixerRecording ? "Recording" : "Song Mixer -";
  if (count < 2) std::snprintf(out, n, "%s Bar %d", word, first + 1);
  else std::snprintf(out, n, "%s Bars %d to %d", word, first + 1, first + count);
}

void RelayoutMixerWindows() { LayoutMixerWindow(-1, 0); }

void EndSongMixerRecording() {
  if (!SongMixerRecording) return;
  SongMixerRecording = 0;
  SetMixerTitles(SongMixerSlot);
  RedrawMixerSlot(SongMixerSlot);
  RefreshToolbar();
}

void RefreshMixerMeters(int buffer, int point, int slot, int mode) {
  // The worker threads update the position display themselves when the timer stalls; the mixer
  // windows belong to the interface thread and are drawn only from it.
  if (!OnUiThread()) return;
  UpdateMixerMeters(buffer, point, slot, mode);
}
