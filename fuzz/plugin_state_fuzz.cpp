// A track's plug-in state block over arbitrary bytes, as a song file gives it: the sizes the
// record claims are outside input too. The stored-value reads and writes of the host callback
// stay inside the block whatever the sizes and the index say.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/heaps.h"
#include "base/profile_store.h"
#include "song/song_model.h"
#include "plugins/host_callback.h"
#include "plugins/plugin_state.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetProfileStore(MemoryProfileStore());
  AllocateSongMemory();
  ResetSongToDefaults(1);
  GrowTrackTable(1, false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 12) return 0;
  int32_t claimed;
  int32_t chunk;
  int32_t k;
  std::memcpy(&claimed, data, 4);
  std::memcpy(&chunk, data + 4, 4);
  std::memcpy(&k, data + 8, 4);
  data += 12;
  size -= 12;
  TrackRecord& r = Track(1);
  r.Kind = 2;
  r.Enabled = 1;
  // The block is exactly as long as the bytes; the record may claim anything up to that.
  void* block = HeapAllocRaw(GeneralHeap, size ? size : 1);
  if (!block) return 0;
  if (size) std::memcpy(block, data, size);
  BlocksOfTrack(1).PluginState = block;
  const int32_t length = static_cast<int32_t>(size);
  r.PluginStateLength = claimed >= 0 && claimed <= length ? claimed : length;
  r.PluginDataLength = chunk;
  float v = 0.0f;
  if (ReadStoredPluginValue(1, k, &v)) WriteStoredPluginValue(1, k, v + 1.0f);
  for (int32_t i = -2; i < 70; ++i) {
    if (ReadStoredPluginValue(1, i, &v)) WriteStoredPluginValue(1, i, -1.0f);
  }
  FreeTrackPluginState(1);
  return 0;
}
