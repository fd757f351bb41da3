// Parses arbitrary bytes as a Track Tool file (".qx8"): any input must give a refusal or a record
// whose program path ends inside its field and writes back to the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "browser/track_tools.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TrackToolRecord tool;
  if (!ParseTrackToolFile(data, size, &tool)) return 0;
  if (strnlen(tool.program, sizeof tool.program) == sizeof tool.program) std::abort();
  uint8_t image[TrackToolFileSize];
  MakeTrackToolFile(tool, image);
  TrackToolRecord again;
  if (!ParseTrackToolFile(image, sizeof image, &again)) std::abort();
  if (again.kind != tool.kind || again.waveEditor != tool.waveEditor || again.onTop != tool.onTop ||
      std::strcmp(again.program, tool.program) != 0)
    std::abort();
  return 0;
}
