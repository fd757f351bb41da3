// Audio recording as the rest of the sequencer sees it.
#pragma once

// Recording is armed and synchronised with playback (Song Sync).
bool IsSyncedRecordingArmed();

// The record inputs of a synced recording: opened at the start of playback (1 on success),
// stopped and closed when that fails or playback ends.
int OpenRecordInputs();
void StopRecordInputs();
void CloseRecordInputs();

// ---- Song window neighbours ----------------------------------------------------------------------
// Opens the recording window.
void OpenRecordingWindow();
