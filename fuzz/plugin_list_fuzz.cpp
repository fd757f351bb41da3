// "plugins.dat" over arbitrary bytes: the parser never reads past its input, every record it
// gives has its texts terminated inside their fields and a kind the host knows, and every VST
// record names a library file. Also the crash marker's reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "plugins/crash_guard.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_table.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "plug-in list promise broken: %s\n", what);
  std::abort();
}

bool Terminated(const char* field, size_t size) { return std::memchr(field, 0, size) != nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static PluginListRecord records[PluginScanCapacity];
  PluginListHeader header;
  const int n = ParsePluginList(data, size, &header, records, PluginScanCapacity);
  Check(n >= 0 && n <= PluginScanCapacity, "count");
  Check(Terminated(header.programFolder, sizeof header.programFolder), "program folder");
  Check(Terminated(header.vstFolder, sizeof header.vstFolder), "VST folder");
  for (int i = 0; i < n; ++i) {
    const PluginListRecord& r = records[i];
    Check(Terminated(r.EffectName, sizeof r.EffectName), "name");
    Check(Terminated(r.DllPath, sizeof r.DllPath), "path");
    Check(Terminated(r.ClsidText, sizeof r.ClsidText), "class text");
    Check(r.Kind == PluginKindDirectX || r.Kind == PluginKindVstEffect || r.Kind == PluginKindVstInstrument, "kind");
    if (r.Kind != PluginKindDirectX) {
      const size_t len = std::strlen(r.DllPath);
      const size_t ext = std::strlen(PluginLibraryExtension);
      Check(len > ext, "library path");
      for (size_t c = 0; c < len; ++c) Check(static_cast<unsigned char>(r.DllPath[c]) >= 0x20, "control character");
    }
    // A record taken is taken again unchanged: sanitising is idempotent.
    PluginListRecord again = r;
    Check(SanitizePluginListRecord(&again) && std::memcmp(&again, &r, sizeof r) == 0, "sanitise twice");
  }
  char key[CrashMarkerFieldSize];
  char name[CrashMarkerFieldSize];
  if (ParseCrashMarker(data, size, key, name)) {
    Check(std::strlen(key) < CrashMarkerFieldSize && std::strlen(name) < CrashMarkerFieldSize, "marker fields");
  }
  return 0;
}
