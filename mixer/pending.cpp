// Parts of the mixer that are not built yet: each does the safe nothing.
#include "mixer/note_settings.h"
#include "mixer/song_mixer.h"

// ---- Song model neighbours ------------------------------------------------------------------
int16_t SongMixerRecording = 0;
int16_t SongMixerView = -1;

// ---- Application shell neighbours ---------------------------------------------------------
#include "mixer/mixer_windows.h"

void CloseAllMixerWindows() {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "mixer/mixer_windows.h"

void CommitPendingTrackChanges() {}

// ---- Application shell neighbours ---------------------------------------------------------
#include "mixer/mixer_windows.h"

void OpenMp3Emulator() {}
// ---- Engine neighbours: the position display's meters -------------------------------------------
#include "mixer/song_mixer.h"

bool IsMixerWindowOpen(int) { return false; }
void RefreshMixerMeters(int, int, int, int) {}


// ---- Edit menu neighbours ------------------------------------------------------------------------
#include "mixer/mixer_windows.h"
bool IsMp3EmulatorOpen() { return false; }

// ---- Plug-in automation recording neighbours ---------------------------------------------------
#include "mixer/mixer_windows.h"
void RefreshMixerTrack(int16_t) {}
void RecordLiveStepValue(int16_t, int) {}

// ---- Song window neighbours ----------------------------------------------------------------------
#include "mixer/mixer_windows.h"

void RelayoutMixerWindows() {}
void OpenMixerWindow(int, int16_t) {}
void CloseMixerWindow(int) {}
int16_t MixerWindowTrack(int) { return -1; }

// ---- The note settings toolbox's owner -----------------------------------------------------------
WindowHandle MixerWindowHandle(int) { return nullptr; }
