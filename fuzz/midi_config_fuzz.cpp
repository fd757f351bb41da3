// Reads arbitrary bytes as "midi.cfg" and as a MIDI sound file's line. A file of any other size
// than a whole one is refused; the bytes are also laid into a whole file (version 300, the bytes
// repeated over the 24 records) so that the record checks see every field. Whatever is taken must
// be safe to use: terminated texts, names that stay in their folder, ports, channels and
// controllers inside their ranges.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "midi/sound_assignment.h"

namespace {

void Check(const MidiInstrument* table) {
  for (int i = 0; i < MidiInstrumentSlots; ++i) {
    const MidiInstrument& r = table[i];
    if (strnlen(r.name, sizeof r.name) == sizeof r.name) std::abort();
    if (strnlen(r.deviceName, sizeof r.deviceName) == sizeof r.deviceName) std::abort();
    if (r.name[0] && (std::strstr(r.name, "..") || std::strpbrk(r.name, "\\/:*?\"<>|") ||
                      std::strcmp(r.name, ".") == 0))
      std::abort();
    if (r.deviceIndex < -1 || r.deviceIndex >= MidiOutPortCount) std::abort();
    if (r.additionalDevices < 0) std::abort();
    if (r.deviceIndex >= 0 && r.deviceIndex + r.additionalDevices >= MidiOutPortCount) std::abort();
    for (int c = 0; c < 16; ++c)
      if ((r.noteChannels[c] != 0 && r.noteChannels[c] != 1) || (r.drumChannels[c] != 0 && r.drumChannels[c] != 1))
        std::abort();
    if (r.outputSync < 0 || r.outputSync > 5 || r.xgEffects < 0 || r.xgEffects > 2) std::abort();
    for (const MidiEffectEntry& e : r.effects) {
      if (strnlen(e.name, sizeof e.name) == sizeof e.name) std::abort();
      if (e.onOffController < -2 || e.onOffController > 127) std::abort();
      if (e.valueController < -1 || e.valueController > 127) std::abort();
      if (e.defaultLevel < -1 || e.defaultLevel > 127) std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::vector<MidiInstrument> table(MidiInstrumentSlots);
  static std::vector<uint8_t> image(MidiConfigFileBytes);
  std::memset(table.data(), 0, MidiConfigTableBytes);
  const MidiConfigStatus status = ParseMidiConfig(data, size, table.data());
  if (size != MidiConfigFileBytes && status == MidiConfigStatus::Ok) std::abort();
  if (status == MidiConfigStatus::Ok) Check(table.data());
  if (size > 0) {
    image[0] = MidiConfigVersion & 0xFF;
    image[1] = MidiConfigVersion >> 8;
    for (size_t at = 2; at < image.size(); at += size) {
      const size_t n = image.size() - at < size ? image.size() - at : size;
      std::memcpy(image.data() + at, data, n);
    }
    if (ParseMidiConfig(image.data(), image.size(), table.data()) != MidiConfigStatus::Ok) std::abort();
    Check(table.data());
  }
  // A sound file's line: only values inside their ranges are taken.
  char line[128];
  const size_t n = size < sizeof line - 1 ? size : sizeof line - 1;
  std::memcpy(line, data, n);
  line[n] = 0;
  MidiSoundValues v{};
  if (ParseMidiSoundLine(line, &v) &&
      (v.program < 0 || v.program > 127 || v.bankMsb < -1 || v.bankMsb > 127 || v.bankLsb < -1 ||
       v.bankLsb > 127 || v.drumKey < -1 || v.drumKey > 127))
    std::abort();
  return 0;
}
