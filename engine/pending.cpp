// Calls into parts of the engine that are not built yet: each does the safe nothing.
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"

uint16_t MixBuffersPerBar = 1;
int16_t OutputSlotsInUse = 1;

void HaltWorkerThreadsForReport() {}
void StopAllPreviews() {}
uint16_t BuffersPerBar() { return MixBuffersPerBar; }
