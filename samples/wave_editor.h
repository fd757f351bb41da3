// The wave editor window.
#pragma once

#include <cstdint>

#include "core/app_state.h"

struct TrackRecord;

// The track the wave editor edits (-1 none) and its record. The record moves with the track
// table: the table's growth takes it again.
extern int16_t WaveEditorTrack;
extern TrackRecord* WaveEditorRecord;

// Closes the wave editor when it is open.
void CloseWaveEditor();
// The wave editor window is open.
bool WaveEditorIsOpen();

// Moves the wave editor's play cursor.
void WaveEditorPlayCursorTick();
