// The metronome's click sounds: an accent click for beat 1 and a normal click for beats 2 to 4,
// rendered from one sound file at the current tempo and mixed into mix buffers by the bar engine
// (while the metronome is on or a count-in runs) and by the recording playback.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// While [Defaults] "Metronome" names no file that exists, the clicks come from the shipped
// "Metronome.wav" in the program folder's "Examples".

// The clicks, 16-bit stereo: the accent click's frames followed by the normal click's.
struct MetronomeClickSounds {
  int16_t* block;
  int32_t accentFrames;
  int32_t normalFrames;
  bool loaded;
};
extern MetronomeClickSounds MetronomeClicks;

// Frees the metronome click sounds.
void FreeMetronomeSounds();

// Loads the click sounds for a count-in or the metronome (once; later calls find them loaded);
// false when they could not be loaded (recording and playback go on without clicks). With
// askForFile, when no click sound exists at all, playback stops and the open dialog asks for one,
// which "Metronome" then names.
bool LoadMetronomeSounds(bool askForFile = false);
// Mixes the clicks that fall into one mix buffer: part is the buffer's engine position (its place
// in its bar by the mix buffers per bar), dest its samples in the output format of bits.
void MixMetronomeClicks(int32_t part, void* dest, int32_t frames, int bits);
// Adds the clicks of a mix position into a mix buffer when the metronome is on or the position
// lies in a count-in bar.
void AddMetronomeClicks(int buffer, int32_t position);
