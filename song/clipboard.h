// The Windows clipboard as the track clipboard uses it: the private format "Corvina v5 Tracks"
// registered by name, so that any running copy of the program finds the same format.
#pragma once

#include <cstdint>

// The registered format number (0 until registered).
extern uint32_t TrackClipboardFormat;
void RegisterTrackClipboardFormat();

// Empties the clipboard (the main window owns it).
void EmptySystemClipboard();
// Empties the clipboard and puts the bytes on it in the private format; false on failure.
bool PutTrackClipboardData(const uint8_t* data, uint32_t size);
// A heap-0 copy of the private data on the clipboard with its size, or null when the clipboard
// holds none or cannot be read.
uint8_t* CopyTrackClipboardData(uint32_t* size);
// The first field of the private data (the number of tracks), 0 when there is none or the
// clipboard cannot be opened.
int CountClipboardTracks();
