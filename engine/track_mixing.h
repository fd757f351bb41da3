// Track mixing as the rest of the sequencer sees it.
#pragma once

#include <atomic>
#include <cstdint>

// Set by the note and pattern editors while they render a bar offline.
extern std::atomic<int16_t> BarRenderActive;
// Fine parts still to be taken from a pre-render: for the whole mix and for single tracks.
extern std::atomic<int16_t> PreRenderPartsLeft;
extern std::atomic<int16_t> PreRenderTrackPartsLeft;
// Frees the pre-render area and the per-track render buffers (with the playback buffers).
void FreeTrackRenderBuffers();
