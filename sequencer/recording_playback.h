// Recording playback, metronome and preview rendering as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

// The "Preview" thread's work: renders the preview, metronome and recording-playback buffers and
// returns the next sleep in ms.
uint32_t RenderPreviewBuffer();
// Parts the "Preview" thread cuts a bar into: 128, 256 or 512 x 12000 / tempo by [Audio]
// "PreviewBufferSpeed" 0, 1 or other, truncated to a multiple of 16.
int64_t PreviewPartsPerBar(int bufferSpeed, uint16_t tempo);
