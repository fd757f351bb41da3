// XG effects sent as System Exclusive messages.
#pragma once

#include <atomic>
#include <cstdint>

// XG is on: an XG instrument exists.
bool XgEffectsInUse();
// The XG effect block an effect track addresses (0 chorus, 1 reverb, 2 variation, 3 and 4
// insertion), or -1.
int GetXgEffectBlock(int16_t track);

// ---- The XG state and SysEx queue as the MIDI output drives them -------------------------------
// Resets the XG state and sends the part assignments (at the open of the ports).
void ResetXgState();
void SendXgPartAssignments();
// Unprepares the SysEx headers of the slots in use and releases the XG state (at close).
void ReleaseXgSysEx();
// Releases the headers of SysEx slots that were sent (per mix buffer).
void ReleaseSentSysExHeaders();
// Sends the next queued SysEx message of a port whose time has come (the output tick).
void SendNextXgSysEx(int port, uint32_t elapsed);

// ---- What the effect tracks of MIDI tracks send to the XG blocks ------------------------------
// The XG blocks by number (GetXgEffectBlock): 0 chorus, 1 reverb, 2 variation, 3 and 4 the two
// insertion blocks.
constexpr int XgEffectBlockCount = 5;
constexpr int XgEffectParameterCount = 16;
// The send level of one part to the chorus, reverb or variation block at a tick (bar x 384 +
// tick of the song).
void SendXgPartEffectSend(int block, int value, int32_t tick, int part);
// The effect type and the 16 parameter values (-1 none) of one block at a tick.
void WriteXgEffectBlock(int block, int type, int32_t tick, const int16_t* values);
// The same for the effect track that drives the block: its own XG values fill the parameters
// that values leaves at -1, and an insertion block serves the part of its owning MIDI track.
void WriteXgEffectBlock(int block, int type, int32_t tick, int16_t track, const int16_t* values);
// Releases the part of one insertion block (0 or 1) that the channel held.
void ResetXgInsertionPart(int insertion, int channel, int port, int32_t tick);

// ---- The timed SysEx ring ------------------------------------------------------------------------
constexpr int SysExSlotCount = 256;
constexpr int SysExMessageSize = 50;
// The least time between two XG messages (ms).
constexpr uint32_t SysExSpacingMs = 20;

struct SysExSlot {
  uint8_t message[SysExMessageSize];
  uint8_t length;
  std::atomic<uint8_t> state;  // 0 free, 1 queued (header prepared), 2 sent
  int16_t port;
  int32_t songPosition;        // ticks (bar x 384 + tick) at which it was queued; 0 due at once
  int32_t dueTime;             // ms of song time
  alignas(8) uint8_t header[128];
};
extern SysExSlot SysExRing[SysExSlotCount];
extern std::atomic<uint8_t> SysExWriteIndex, SysExReadIndex;

// Queues a message at a song position in ticks (0: due at once); the slot's state when the ring
// is full (the message is dropped), else 0.
int QueueSysEx(int32_t time, const uint8_t* message, int length, int port);
// Sends a message: time -1 at once (the caller waits out the spacing), else queued.
void SendXgSysEx(int port, const uint8_t* message, int length, int32_t time);
// The MIDI file writer takes the queued messages before a tick (bar x 384 + tick), earliest
// position first: answers false when none is left. The slot is freed.
bool TakeQueuedSysEx(int32_t before, int32_t* position, uint8_t* message, int* length);
// The wait of immediate sends (tests replace it; null: the platform's sleep in 1 ms steps).
using SysExPauseFn = void (*)(uint32_t ms);
void SetSysExPause(SysExPauseFn pause);
// The wait itself: the test's, or the platform's sleep.
void PauseForSysEx(uint32_t ms);

// ---- The XG state ------------------------------------------------------------------------------
struct XgBlockState {
  int16_t type[XgEffectBlockCount];                            // the current type, -1 none
  int16_t values[XgEffectBlockCount][XgEffectParameterCount];  // last written, -2 none
  int16_t insertionPart[2];                                    // -1 none
  int16_t sendLevel[17][3];                                    // per audio-input part, -1 none
};
extern XgBlockState XgState;
// Forgets what was written (the next writes send everything again), without sending.
void ResetXgEffectCaches();
// The XG instrument's port, -1 without XG.
int XgPort();
// The XG bulk dump checksum of bytes (from the count's high byte to the last data byte).
uint8_t XgChecksum(const uint8_t* bytes, int count);
