// The record inputs on the native build: no input devices, so nothing opens; tests put their own
// input in place.
#include <chrono>
#include <thread>

#include "engine/audio_recording.h"

namespace {

int16_t OpenNone(int16_t) { return 0; }
void StartNone() {}
void StopNone(int) {}
void CloseNone() {}
bool QueueNone(int, RecordInputHeader*) { return false; }
bool CollectNone(int, RecordInputHeader*) { return false; }
void UnprepareNone(int, RecordInputHeader*) {}
bool PositionNone(int, uint32_t*) { return false; }

const RecordInputPlatform kNoInputs{OpenNone, StartNone, StopNone, CloseNone,
                                    QueueNone, CollectNone, UnprepareNone, PositionNone};

}  // namespace

const RecordInputPlatform* PlatformRecordInputs() { return &kNoInputs; }

void YieldRecording(uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
void RepaintTrackOfTake(int) {}
