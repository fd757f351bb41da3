// Calls into parts of the engine that are not built yet: each does the safe nothing.
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"

uint16_t MixBuffersPerBar = 1;
int16_t LatencyTestActive = 0;
int16_t OutputSlotsInUse = 1;

void HaltWorkerThreadsForReport() {}
void StopAllPreviews() {}
uint16_t BuffersPerBar() { return MixBuffersPerBar; }

// The default playback rate and tempo (44100 Hz, 120 BPM) until the engine is in.
uint32_t GetPlaybackRate() { return 44100; }
uint16_t GetTempoAtBar(int32_t) { return 12000; }
uint32_t SamplesPerBar(int32_t row) {
  uint16_t tempo = GetTempoAtBar(row);
  return tempo ? static_cast<uint32_t>(uint64_t{GetPlaybackRate()} * 24000 / tempo) : 0;
}
