// Calls into parts of the engine that are not built yet: each does the safe nothing.
#include "engine/device_config.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"

int16_t OutputSlotsInUse = 1;
int16_t OutputDeviceCount = 1;
int16_t DeviceLatencyMs = 50;
int16_t CacheSizeSetting = 2;
int16_t CacheLoadSetting = 0;
int16_t PreviewBufferSpeedSetting = 1;

void HaltWorkerThreadsForReport() {}
void StopAllPreviews() {}

// Until the song model's tempo is read: every bar at 120 BPM.
uint16_t GetTempoAtBar(int) { return 12000; }
int64_t SamplesPerBar(int row) { return SamplesPerBarAtTempo(GetTempoAtBar(row)); }
