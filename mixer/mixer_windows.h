// The mixer windows as the rest of the sequencer sees them.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Closes every mixer window and the tool windows that go with them.
void CloseAllMixerWindows();

// Commits the tracks' pending mixer changes (MIDI-driven edits), every timer tick.
void CommitPendingTrackChanges();

// ---- Plug-in automation recording neighbours ---------------------------------------------------
// Inserts an automation track below a track (kind 0 a plug-in parameter with the parameter index
// in value; the other kinds as the mixer's automation menu makes them); the new track or -1.
int InsertAutomationTrack(int16_t track, int kind, int convert, int value, int mode);
// Repaints a track's mixer strip.
void RefreshMixerTrack(int16_t track);

// ---- Song window neighbours ----------------------------------------------------------------------
// Lays the open mixer windows out again after tracks or the position changed.
void RelayoutMixerWindows();
// Mixer window slots: 0 track mixer, 3 song mixer, 4 track settings, 6 equaliser. Opening an
// open slot closes it.
void OpenMixerWindow(int slot, int16_t track);
void CloseMixerWindow(int slot);
int16_t MixerWindowTrack(int slot);

// ---- Inside the mixer ----------------------------------------------------------------------------
// Recounts and relays out one slot (or -1 all open of 0 to 4): mode 0 only when the item count
// changed, 1 always, 2 without moving or sizing the window.
void LayoutMixerWindow(int slot, int mode);
// Shows the Track Mixer's page (slot 0) or the Song Mixer's view (slot 3) as it is now in the
// open window: its combo, the strips laid out and repainted.
void ShowMixerChoiceInWindow(int slot);
// Sets the captions of slot 0, 3 or both (-1).
void SetMixerTitles(int slot);
// The caption of slot 0 or 3 as it should read now.
void BuildMixerTitle(int slot, char* out, int size);
// Invalidates and repaints a slot's window if open.
void RedrawMixerSlot(int slot);
// Repaints one track's strip of a slot in partial mode.
void RepaintMixerStrip(int slot, int track);
// A left-button release sent to a slot's window (the end of a key drag).
void SendMixerButtonUp(int slot);
// The slot of the active window when it is a mixer, else -1.
int ActiveMixerSlot();
// The slot of a window handle, -1 none.
int FindMixerSlot(WindowHandle window);
// Scrolls the strips of a slot by delta strips.
void ScrollMixerStrips(int delta, int slot);
// Draws the meters of slot 0 or 3 from a mix buffer on the interface thread.
void UpdateMixerMeters(int buffer, int point, int slot, int force);
// The window of a slot, null while it is closed.
WindowHandle MixerWindowHandle(int slot);
