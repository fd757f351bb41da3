// XG effects sent as System Exclusive messages.
#pragma once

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
// Releases the part of one insertion block (0 or 1) that the channel held.
void ResetXgInsertionPart(int insertion, int channel, int port, int32_t tick);
