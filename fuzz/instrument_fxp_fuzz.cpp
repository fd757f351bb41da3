// Program files (.fxp) the user opens: a damaged or foreign file is refused and the sound stays.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "instrument/synth_plugin.h"
#include "instrument/user_prompt.h"

namespace {

// Each input is written to a temporary file and judged twice: ParseFxpHeader reads the bytes in
// memory, and LoadFxpFile reads the file. The two verdicts and the program's chunk before and
// after loading are then compared, and a contradiction aborts. One plug-in serves all runs, so
// accepted programs carry over.
class SilentPrompt : public UserPrompt {
 public:
  void ShowMessage(const char*, const char*) override {}
  bool AskYesNo(const char*, const char*) override { return false; }
};

intptr_t Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

// Returns its own copy, so a later getChunk cannot alter the snapshot; an empty or null chunk
// gives an empty vector.
std::vector<uint8_t> ProgramBytes(SynthPlugin* p) {
  void* data = nullptr;
  const int32_t n = p->getChunk(&data, true);
  const uint8_t* b = static_cast<const uint8_t*>(data);
  return n > 0 && b ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 140000) return 0;
  static SilentPrompt prompt;
  static SynthPlugin* plugin = [] {
    UseInstrumentPrompt(&prompt);
    SynthPlugin* p = static_cast<SynthPlugin*>(CreateSynthPlugin(Host)->object);
    p->setSampleRate(44100.0f);
    return p;
  }();
  // The process id keeps parallel fuzzing processes off each other's file.
  static const std::string path =
      std::string(access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + "/oriel-fxp-fuzz-" + std::to_string(getpid()) + ".fxp";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  FxpHeader header;
  const bool parsed = ParseFxpHeader(data, size, &header);
  // With 100 bytes of input, a parsed chunkSize must be 1 to 40.
  if (parsed && (header.chunkSize < 1 || static_cast<size_t>(header.chunkSize) > size - 60)) std::abort();
  const std::vector<uint8_t> before = ProgramBytes(plugin);
  const bool loaded = plugin->LoadFxpFile(path.c_str());
  // A header may parse and the load still fail, but never the reverse.
  if (loaded && !parsed) std::abort();
  if (!loaded && ProgramBytes(plugin) != before) std::abort();
  std::remove(path.c_str());
  return 0;
}
