// The multisample set and kit reader over arbitrary bytes (both forms: the first two bytes pick
// one). Besides what the sanitizers catch, the reader's promises are checked: every path and
// label ends inside its field, a refused image leaves the table reset, and spreading keeps every
// key's root within the 36 semitones above its sample.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "samples/sample_sets.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "set reader promise broken: %s\n", what);
  std::abort();
}

bool IsReset(const MultisampleKey& key) {
  MultisampleKey fresh{};
  fresh.Level = 127;
  fresh.PitchSpread = -1;
  return std::memcmp(&key, &fresh, sizeof key) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MultisampleParseResult result = ParseMultisampleImage(data, size);
  for (const MultisampleKey& key : CurrentKeyMap) {
    Check(strnlen(key.SampleFile, sizeof key.SampleFile) < sizeof key.SampleFile, "path terminated");
    Check(strnlen(key.Label, sizeof key.Label) < sizeof key.Label, "label terminated");
    if (result != MultisampleParsed) Check(IsReset(key), "refused image leaves the table reset");
  }
  SpreadKeyMap();
  for (int k = 0; k < KeyMapKeyCount; ++k) {
    Check(KeyRangePosition[k] >= 0 && KeyRangePosition[k] <= k, "range position inside the table");
    if (KeyRangePosition[k] > 0) Check(KeyRootOffset[k] >= 0 && KeyRootOffset[k] <= 36, "spread root");
    Check(CountKeyRangeAbove(k) <= KeyMapKeyCount - 1 - k, "range count inside the table");
    // Member paths are joined to a folder the way the loader joins them.
    char joined[256];
    if (BuildSamplePath(joined, "C:\\sets\\", 8, CurrentKeyMap[k].SampleFile))
      Check(std::strlen(joined) < sizeof joined, "joined path fits");
  }
  return 0;
}
