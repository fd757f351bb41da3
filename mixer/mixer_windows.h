// The mixer windows as the rest of the sequencer sees them.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Closes every mixer window and the tool windows that go with them.
void CloseAllMixerWindows();

// Commits the tracks' pending mixer changes.
void CommitPendingTrackChanges();

// Opens the MP3 emulator.
void OpenMp3Emulator();

// ---- Edit menu neighbours ------------------------------------------------------------------------
// The MP3 emulator window is open.
bool IsMp3EmulatorOpen();

// ---- Plug-in automation recording neighbours ---------------------------------------------------
// Inserts an automation track below a track (kind 0 a plug-in parameter with the parameter index
// in value; the other kinds as the mixer's automation menu makes them); the new track or -1.
int InsertAutomationTrack(int16_t track, int kind, int convert, int value, int mode);
// Repaints a track's mixer strip.
void RefreshMixerTrack(int16_t track);
// Writes a step of a live-automation effect track at the playing position.
void RecordLiveStepValue(int16_t track, int value);

// ---- Song window neighbours ----------------------------------------------------------------------
// Lays the open mixer windows out again after tracks or the position changed.
void RelayoutMixerWindows();
// Mixer window slots: 0 track mixer, 3 song mixer, 4 track settings, 6 equaliser.
void OpenMixerWindow(int slot, int16_t track);
void CloseMixerWindow(int slot);
int16_t MixerWindowTrack(int slot);

// ---- Inside the mixer ----------------------------------------------------------------------------
// The window of a slot, null while it is closed.
WindowHandle MixerWindowHandle(int slot);
