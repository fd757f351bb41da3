// Reads arbitrary bytes as a Standard MIDI File: any input gives a refusal, or an image whose
// every event lies within its track, whose ticks never go back and whose tables stay in range;
// and the grid positions of every event are decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "midi/midi_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static MidiFileImage image;
  const MidiFileStatus status = ParseMidiFileImage(data, size, &image);
  if (status != MidiFileStatus::Ok) {
    if (image.trackCount != 0) std::abort();
    return 0;
  }
  if (image.ticksPerBar <= 0 || image.trackCount > MidiFileMaxTracks) std::abort();
  for (int t = 0; t < image.trackCount; ++t) {
    const MidiFileTrackData& track = image.tracks[t];
    if (track.count < 0 || track.count > track.capacity) std::abort();
    int32_t last = 0;
    for (int i = 0; i < track.count; ++i) {
      const MidiFileEvent& e = track.events[i];
      if (e.tick < last || e.tick > image.highestTick) std::abort();
      last = e.tick;
      const uint32_t status = e.message & 0xFF;
      if (status < 0x80 || status >= 0xF0 || (e.message >> 24)) std::abort();
      if (((e.message >> 8) & 0x80) || ((e.message >> 16) & 0x80)) std::abort();
      ImportedEvent out{};
      if (!DecodeImportEvent(image, t, i, &out)) std::abort();
      if (out.fine < -64 || out.fine > 64 || out.tick384 < 0 || out.tick384 >= 384) std::abort();
    }
  }
  FreeMidiFileData(&image);
  return 0;
}
