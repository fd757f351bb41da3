// The song grid's structural commands besides the clipboard ones: Clear, Insert, Select All,
// Tidy Up, the split of a track by key, the arrow-key stepping of the selected track, the
// selection queries and the engine hold around a grid edit.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// The Edit menu's commands on the bar or track selection (40007 to 40093, 40113).
void RunGridEditCommand(int command);

// bars 1 clears the selected bars; 0 the selected tracks (the bars when no track is selected).
void ClearSelection(int16_t bars);
// bars 1 opens as many empty bars as are selected at the first selected bar; 0 opens empty
// tracks at the selected tracks.
void InsertAtSelection(int16_t bars);
// bars 1 selects the used bars; 0 sets every used track's selection flag to on.
void SetSelectAll(int16_t bars, int16_t on);
void TidyUp();
// Moves the notes of every used key in fromKey .. toKey - 1 into a new track of its own.
// Returns the number of tracks made, 0 when nothing was done.
int SplitTrackByKey(int16_t track, int16_t fromKey, int16_t toKey);
// Moves the single selected track to the next (down 1) or previous shown track.
void StepTrackSelection(int16_t down);
// 1 when the selected tracks form one unbroken run or none is selected.
int16_t IsContiguousTrackSelection();
int16_t FirstSelectedTrack();
int16_t FirstSelectedShownTrack();
// begin 1 holds the "Mixer" and "File" threads for all tracks; 0 re-prepares the coming bars
// and releases them.
void LockEngineForEdit(int16_t begin);
