// Calls into parts of the MIDI subsystem that are not built yet: each does the safe nothing.
#include "midi/midi_output.h"
#include "midi/sound_files.h"


// ---- Application shell neighbours ---------------------------------------------------------

// ---- Song file neighbours -------------------------------------------------------------------
#include "midi/midi_instruments.h"

char GmSamplesListPath[GmSamplesPathSize] = "";


// ---- Song window neighbours: the preview panel of the Midi Browser ---------------------------
#include "midi/midi_browser.h"

int16_t PreviewSliderFlags = 0;
int16_t MidiBrowserVelocity = 64;
