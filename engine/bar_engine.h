// The bar engine as the rest of the sequencer sees it.
#pragma once

#include <atomic>
#include <cstdint>

// Bars the look-ahead keeps prepared (10; the whole play range during the preload at start).
extern std::atomic<int16_t> LookAheadBars;
// 1 while the engine start prepares (a mixdown sets it too), 2 while a note editor renders a bar.
extern std::atomic<int16_t> OfflineRenderActive;

// The "Mixer" thread's work: 1 when it queued a buffer.
int MixerStep();
// The "File" thread's work: non-zero when it prepared one more bar.
int LoadAheadStep();

// The single-track audition: 0 none, 1 playing, 2 ending; and the auditioned track.
extern int16_t AuditionState;
extern int16_t AuditionTrack;
// The bar engine as the main timer sees it.
#pragma once

#include <cstdint>

#include "core/app_state.h"

// While playing a looped selection, advances it near its end.
void AdvanceSelectionWhilePlaying();

// Moves the cursor after the song's end bar.
void SetCursorAfterEnd();
