// VST effects on effect tracks, and the renders of plug-in tracks routed to an ASIO output or to
// the preview output.
#pragma once

#include <cstdint>

#include "plugins/plugin_table.h"

// One block of a VST effect inside the effects chain: buffer holds frames stereo float pairs in
// 16-bit scale, levels the effect track's 384 level values of the bar (0..127, -1 counts as 0),
// of which steps from firstStep belong to this buffer; position the engine's mix position; slot
// the output the chain renders. 1 normally, 0 when the render was cut short.
int RenderPluginEffect(int16_t track, float* buffer, const float* levels, int32_t position, int32_t frames,
                       int steps, int firstStep, int slot);
// Forgets the levels the effect tracks ended their last buffers with (a new start of playback).
void ForgetEffectLevels();
// One driver buffer (interleaved float pairs, full scale 1.0) of a track routed to its own ASIO
// output or input monitor, mixed back by level 0..127.
int RenderRoutedPluginTrack(int16_t track, float* buffer, float level, int songBar, int32_t frames, int tick,
                            int automation);
// The same for the preview output's 16-bit stereo buffer.
int RenderPreviewPluginTrack(int16_t track, int16_t* buffer, float level, int songBar, int32_t frames, int tick,
                             int automation);
// Sends the playback rate to the plug-in when it differs from the one it runs at.
void UpdatePluginSampleRate(PluginInstance* instance);
