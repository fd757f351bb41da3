// Audio recording as the rest of the sequencer sees it.
#pragma once

// Recording is armed and synchronised with playback (Song Sync).
bool IsSyncedRecordingArmed();
