// Preset files (".qxs"/".qx5" and the DirectX ".qx6"/".qxx") over arbitrary bytes: the reader
// checks every count and size against the file, so nothing is read past the bytes, no block is
// allocated from a count the file cannot back, and a file loaded into a track leaves it sound.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/heaps.h"
#include "base/profile_store.h"
#include "song/song_model.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_values.h"
#include "plugins/preset_files.h"

namespace {
std::string g_path;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetProfileStore(MemoryProfileStore());
  AllocateSongMemory();
  ResetSongToDefaults(1);
  GrowTrackTable(2, false);
  // One plug-in whose library exists: a preset naming "exe" in any folder finds it.
  PluginTable = static_cast<PluginInfo*>(HeapAllocZero(GeneralHeap, sizeof(PluginInfo)));
  CopyText(PluginTable[0].DllPath, sizeof PluginTable[0].DllPath, "/proc/self/exe");
  PluginTable[0].Kind = PluginKindVstInstrument;
  PluginCount = 1;
  g_path = "/tmp/corvina_preset_fuzz_" + std::to_string(getpid()) + ".qxs";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  PresetFileContents c;
  if (ParsePluginPreset(data, size, true, &c)) {
    // The value block as the automation spread reshapes it for a plug-in of another shape.
    uint32_t bytes = 0;
    uint8_t* shaped = ReshapeStoredState(c.values, c.valuesSize, c.chunkSize, 3, 5, c.currentProgram, &bytes);
    HeapFreeNull(GeneralHeap, &shaped);
    if (c.names) {
      volatile size_t total = 0;
      for (int32_t p = 0; p < c.numPrograms; ++p) total = total + std::strlen(c.names + static_cast<size_t>(p) * 40);
    }
    FreePresetFileContents(&c);
  }
  ParsePluginPreset(data, size, false, &c);
  DxPresetContents dx;
  if (ParseDxPreset(data, size, &dx)) FreeDxPresetContents(&dx);

  // Through a file into a track.
  if (FILE* f = std::fopen(g_path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    TrackRecord& r = Track(1);
    r.Kind = 2;
    r.Enabled = 1;
    if (LoadPresetIntoTrack(1, g_path.c_str())) {
      const int32_t state = r.PluginStateLength;
      const int32_t names = r.PluginExtraLength;
      if ((state > 0) != (BlocksOfTrack(1).PluginState != nullptr)) __builtin_trap();
      if ((names > 0) != (BlocksOfTrack(1).PluginExtra != nullptr)) __builtin_trap();
      if (r.PluginDataLength < 0 || r.PluginDataLength > state) __builtin_trap();
    }
    FreeTrackPluginState(1);
    std::remove(g_path.c_str());
  }
  return 0;
}
