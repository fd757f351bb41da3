// The plug-in host as the rest of the sequencer sees it.
#pragma once

#include <atomic>
#include <cstdint>

// The host's share of the engine load, 0..100.
extern std::atomic<int16_t> PluginHostLoadShare;
// A preset audition plays through the preview output.
bool IsPresetAuditionRunning();
// Brings the plug-in automation of a track into line with the current song position.
void AlignTrackAutomation(int16_t track);
