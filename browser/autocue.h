// The browser's autocue preview and the preview toolbox that drives it: the toolbox sets how long
// each file is previewed, the note a sound is auditioned at and whether the autocue moves on to
// the next folder; the main timer's tick decides when the next file is due and the main window's
// step selects it, which previews it.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// The toolbox window (null while closed) and its settings.
extern WindowHandle PreviewToolboxWindow;
extern int16_t AutoCueOn;
extern int16_t ToolboxPressed;       // the control held by the mouse: -1 none, 9 the check box
extern int16_t PreviewLength;        // 0 "Auto", 1 "1 Bar", 2 "2 Bars", 3 "4 Bars", 4 "8 Bars"
extern int16_t PreviewNotePitch;     // index into the seven notes 72, 60, 48, 36, 24, 12, 0
extern int16_t AutoCueChangeFolders; // 0 "Off", 1 "On"
extern uint32_t AutoCueLastStep;     // when the current file's preview started
extern uint32_t AutoCueSelectTime;   // when the step last selected a file
extern int16_t AutoCueStepped;       // a step was posted since the autocue started
extern int16_t AutoCueButtonLit;

// Stops a running autocue: cancels the audition and commits the owning track's pending undo
// snapshot as one step when the autocue moved on.
void StopAutoCue();
// The autocue step of the main timer; posts AutoCueStepMessage when the next file is due.
void AutoCueTick();
// The autocue preview holds a track of the song: edits are then not recorded for undo.
bool AutoCueHoldsTrack();

// How long the current file sounds before the next is due, in milliseconds: a fixed length in
// bars (1, 2, 4 or 8); with "Auto" 2 bars while the song plays, and while it is stopped one
// second for a sound preview, one bar for anything else. While playing the wait is shortened so
// that the next file starts on time: by bar / max(4, buffers per bar) for a general-use browser
// with a sound preview loaded (by a whole bar when its sound has ended and waits to start again
// at the next bar, restartPending), else by a quarter bar.
uint32_t AutoCueWaitMs(int previewLength, bool playing, bool soundLoaded, bool generalUse, uint32_t barMs,
                       int buffersPerBar, bool restartPending = false);
// The autocue takes a file: a general-use browser only MIDI files (not while the song plays) and
// sounds (wav, mp3, mdf, qxx, qxs, set, kit); a track's browser every file.
bool AutoCueTakesFile(const char* path, bool generalUse, bool playing);
// The note of a toolbox pitch entry (72, 60, 48, 36, 24, 12, 0).
int PreviewToolboxNote(int index);

// Platform side of the toolbox (autocue_win.cpp).
// Cancels the running audition of the autocue.
void CancelAutoCueAudition();
// Redraws the toolbox's check box.
void RedrawAutoCueCheck();
