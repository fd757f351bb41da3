// Note preview and the refresh after a track change.
#pragma once

#include <cstdint>

// Applies a changed track setting: commits the pending undo snapshot, marks the song modified
// and reloads or re-levels the track's sound.
void SelectTrack(int16_t track);
// After a track setting changed: recomputes the highest used track, marks the song modified and
// refreshes the track's mixer strip, effect and plug-in state.
void ApplyTrackChange(int16_t track);

// Stops the note preview.
void StopPreview();
// A note preview sounds.
bool NotePreviewRunning();
// The timer's note preview time-out and its delayed browser preview check.
void CheckPreviewTimeout();
void CheckDelayedPreview();
// The handler of DelayedPreviewMessage (1036): previews the browser selection.
void RunDelayedPreview();
