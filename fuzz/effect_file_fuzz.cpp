// Parses arbitrary bytes as a built-in effect preset (".qx3") and as an instrument effect file
// (".qx4"): any input must give a refusal or a record whose texts end inside their fields.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "samples/effect_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  AudioEffectFile audio;
  if (ParseAudioEffectFile(data, size, &audio) == EffectFileOk) {
    if (strnlen(audio.Name, sizeof audio.Name) == sizeof audio.Name) std::abort();
    // What is read writes back the same fields.
    uint8_t image[AudioEffectFileSize];
    WriteAudioEffectFileImage(audio, image);
    AudioEffectFile again;
    if (ParseAudioEffectFile(image, sizeof image, &again) != EffectFileOk) std::abort();
    if (again.EffectType != audio.EffectType || std::strcmp(again.Name, audio.Name) != 0) std::abort();
  }
  MidiEffectFile midi;
  if (ParseMidiEffectFile(data, size, &midi) == EffectFileOk &&
      strnlen(midi.Instrument, sizeof midi.Instrument) == sizeof midi.Instrument)
    std::abort();
  // Names from files become path components: none may leave its folder.
  char safe[300];
  char name[257];
  size_t n = size < 256 ? size : 256;
  std::memcpy(name, data, n);
  name[n] = 0;
  MakeSafePathComponent(name, safe, sizeof safe);
  if (std::strstr(safe, "..") || std::strpbrk(safe, "\\/:*?\"<>|")) std::abort();
  return 0;
}
