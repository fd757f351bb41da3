// Parts of the mixer that are not built yet: each does the safe nothing.
#include "mixer/mixer_windows.h"
#include "mixer/note_settings.h"
#include "mixer/song_mixer.h"

// ---- Song model neighbours ------------------------------------------------------------------
int16_t NoteSettingsTrack = -1;
int16_t SelectedNote = 0;

// ---- Application shell neighbours ---------------------------------------------------------
void OpenMp3Emulator() {}

// ---- Engine neighbours: the selection advance while playing -------------------------------------
void InsertBarsAtSelection() {}

// ---- Edit menu neighbours ------------------------------------------------------------------------
bool IsMp3EmulatorOpen() { return false; }
void DeleteSelectedBars() {}

// ---- Plug-in automation recording neighbours ---------------------------------------------------
// Without the mixer's insertion no automation track is made: recording keeps to existing tracks.
int InsertAutomationTrack(int16_t, int, int, int, int) { return -1; }
void RecordLiveStepValue(int16_t, int) {}
