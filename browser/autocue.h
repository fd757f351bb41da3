// The browser's autocue preview.
#pragma once

// Stops a running autocue preview and forgets the browser's pending click.
void StopAutoCue();

// The autocue step of the main timer; posts AutoCueStepMessage when the next file is due.
void AutoCueTick();
// The autocue preview holds a track of the song: edits are then not recorded for undo.
bool AutoCueHoldsTrack();
