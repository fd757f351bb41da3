// Transport timing: rates, bar lengths and tempi.
#pragma once

#include <cstdint>

// Mix buffers per bar: 1, 2, 4, 8 or 16.
extern uint16_t MixBuffersPerBar;
// Set while the latency test runs.
extern int16_t LatencyTestActive;

// The playback frequency in Hz.
uint32_t GetPlaybackRate();
// The tempo in force at a grid row, in hundredths of a BPM (-1: the song tempo).
uint16_t GetTempoAtBar(int32_t row);
// Frames per bar of a grid row at the tempo in force there (-1: the song tempo).
uint32_t SamplesPerBar(int32_t row);
