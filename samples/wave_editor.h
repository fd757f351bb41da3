// The wave editor window.
#pragma once

#include <cstdint>

#include "base/app_state.h"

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

// ---- Song window neighbours ----------------------------------------------------------------------
// Opens the wave editor pane on a track.
void OpenWaveEditor(int16_t track);
// Steps one of the wave editor's fields (71, 75, 77) once; 1 when it changed.
int NudgeWaveMarker(int code, int up);
// Opens the time-stretch window of a track.
void OpenTimestretchWindow(int track, int flag);
