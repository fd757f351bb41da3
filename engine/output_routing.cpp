// Which output device a section's tracks play to: section tracks hold an output slot number
// (1 to 4) in their grid cells, in force from that bar on.
#include "song/song_model.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/playback.h"
#include "samples/effect_runs.h"

int GetTrackOutputDevice(int16_t track, int songBar) {
  if (OutputSlotsInUse <= 1 || !IsSectionTrack(track) || track < 0 || !BarGrid) return 0;
  int row = MapSongBar(songBar);
  if (row < 0) return 0;
  if (row >= SongHead.BarCount) row = SongHead.BarCount - 1;
  for (int r = row; r >= 0; --r) {
    const int16_t cell = GridRow(r)[track];
    if (cell == 0) continue;
    const int slot = cell - 1;
    return slot >= 0 && slot < MaxOutputDevices && OutputSlotHoldsDevice(slot) ? slot : 0;
  }
  return 0;
}

int GetPreviewOutputDevice(int16_t track, int songBar) {
  if (OutputSlotsInUse <= 1 || !BarGrid || track < 0) return 0;
  const int16_t section = FindSectionTrackAbove(track);
  if (section < 0) return 0;
  int row = songBar;
  if (row >= SongHead.BarCount) row = SongHead.BarCount - 1;
  for (int r = row; r >= 0; --r) {
    const int16_t cell = GridRow(r)[section];
    if (cell == 0) continue;
    const int slot = cell - 1;
    if (slot < 0 || slot >= MaxOutputDevices || !OutputSlotHoldsDevice(slot) || IsSharedOutputSlot(slot)) return 0;
    return slot;
  }
  return 0;
}
