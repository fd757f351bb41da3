// Recording playback, metronome and preview rendering as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

// The "Preview" thread's work: renders the preview, metronome and recording-playback buffers and
// returns the next sleep in ms.
uint32_t RenderPreviewBuffer();
