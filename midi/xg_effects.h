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
