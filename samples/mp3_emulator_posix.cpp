// Natively the MP3 emulator has no window: opening it only marks it open, so that the emulation
// can be tested without one.
#include "samples/mp3_emulator.h"
#include "samples/mp3_encoder.h"

bool IsMp3EmulatorOpen() { return Mp3EmulatorWindowOpen.load(); }

void OpenMp3Emulator() {
  if (!Mp3EncoderLoaded()) return;
  Mp3EmulatorWindowOpen.store(!Mp3EmulatorWindowOpen.load());
}

void CloseMp3Emulator() { Mp3EmulatorWindowOpen.store(false); }
