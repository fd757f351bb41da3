// Program and bank chunks from a host or a song: whatever the bytes, setChunk either takes them
// whole or changes nothing. The first byte chooses a program (even) or a bank (odd) chunk.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "instrument/synth_plugin.h"
#include "instrument/user_prompt.h"

namespace {

class SilentPrompt : public UserPrompt {
 public:
  void ShowMessage(const char*, const char*) override {}
  bool AskYesNo(const char*, const char*) override { return false; }
};

intptr_t Host(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
  return opcode == audioMasterVersion ? 2400 : 0;
}

std::vector<uint8_t> ProgramBytes(SynthPlugin* p) {
  void* data = nullptr;
  const int32_t n = p->getChunk(&data, true);
  const uint8_t* b = static_cast<const uint8_t*>(data);
  return n > 0 && b ? std::vector<uint8_t>(b, b + n) : std::vector<uint8_t>();
}

SynthPlugin* Plugin() {
  static SilentPrompt prompt;
  static SynthPlugin* plugin = [] {
    UseInstrumentPrompt(&prompt);
    SynthPlugin* p = static_cast<SynthPlugin*>(CreateSynthPlugin(Host)->object);
    p->setSampleRate(44100.0f);
    return p;
  }();
  return plugin;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 70000) return 0;
  SynthPlugin* p = Plugin();
  const bool program = (data[0] & 1) == 0;
  std::vector<uint8_t> bytes(data + 1, data + size);
  const std::vector<uint8_t> before = ProgramBytes(p);
  const int32_t result = p->setChunk(bytes.data(), static_cast<int32_t>(bytes.size()), program);
  if (result == 0 && ProgramBytes(p) != before) std::abort();  // refused, yet changed
  // Whatever was taken renders.
  float left[64], right[64];
  float* outs[2] = {left, right};
  p->processReplacing(nullptr, outs, 64);
  return 0;
}
