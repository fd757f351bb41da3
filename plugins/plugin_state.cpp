// Track plug-in state blocks, the data folder and the first-run marker.
#include "plugins/plugin_state.h"

#include <cstdio>

#include "base/app_state.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "song/song_model.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_table.h"
#include "plugins/preset_audition.h"

void FreeTrackProgramNames(int16_t track) {
  if (track < 0 || track >= SongHead.TrackCount) return;
  TrackRecord& r = Track(track);
  TrackBlocks& blocks = BlocksOfTrack(track);
  if (r.PluginExtraLength != 0 || blocks.PluginExtra) {
    r.PluginExtraLength = 0;
    HeapFreeNull(GeneralHeap, &blocks.PluginExtra);
  }
}

void FreeTrackPluginState(int16_t track) {
  if (track < 0 || track >= SongHead.TrackCount) return;
  TrackRecord& r = Track(track);
  TrackBlocks& blocks = BlocksOfTrack(track);
  // A block is freed only while it exists; a track without state is left as it is.
  if (r.PluginStateLength != 0 || blocks.PluginState) {
    r.PluginStateLength = 0;
    HeapFreeNull(GeneralHeap, &blocks.PluginState);
  }
  FreeTrackProgramNames(track);
}

void FreeAllTrackPluginStates() {
  for (int t = 0; t < SongHead.TrackCount; ++t) FreeTrackPluginState(static_cast<int16_t>(t));
}

void MoveTrackPluginInstances(int16_t from, int16_t to) {
  if (!PluginTable || from == to) return;
  for (int p = 0; p < PluginCount; ++p) {
    PluginInstance* block = PluginTable[p].Instances;
    if (!block) continue;
    for (int s = 0; s < PluginInstanceSlots; ++s)
      if (block[s].State != InstanceFree && block[s].OwnerTrack == from) block[s].OwnerTrack = to;
  }
  // An audition of the track's instrument goes on with the track's settings.
  int16_t auditioned = from;
  PresetAuditionTrack.compare_exchange_strong(auditioned, to);
}

void GetDataFolder(char* out) { std::snprintf(out, 260, "%s", ProgramFolder); }

bool IsFirstRun() {
  char path[300];
  std::snprintf(path, sizeof path, "%ssetup.dat", ProgramFolder);
  return FileExists(path) != 0;
}
