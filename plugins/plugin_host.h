// The plug-in host as the rest of the sequencer sees it.
#pragma once

#include <atomic>
#include <cstdint>

// The host's share of the engine load, 0..100: the time the "Preview" thread's render of the
// auditioned instrument takes against the sound it renders (rises at once, falls by one a pass).
extern std::atomic<int16_t> PluginHostLoadShare;
// A preset audition plays through the preview output.
bool IsPresetAuditionRunning();
// Frees the note slots of the preset audition (it acts only while one plays).
void ResetPreviewNoteSlots();
// The stop of playback: every note held on a plug-in instrument is released (note-offs and All
// Notes Off on the channels that played).
void SilenceAllInstruments();
// Runs a plug-in effect track on one block of the effect chain (slot: the output device); the
// levels are the track's effect curve. 0 stops the chain.
int16_t ApplyPluginEffect(int16_t track, float* buffer, const float* levels, int32_t blockPosition,
                          int32_t frames, int stepsPerBuffer, int firstStep, int slot);
#include "base/app_state.h"

// Initialises OLE and the interface tables.
void OpenComLibrary();
// Releases every plug-in instance and the plug-in table; ends OLE.
void CloseComLibrary();
// Reads the plug-in list into the plug-in table.
void LoadPluginTable();
// Reads and deletes the plug-in crash marker "plugerr.dat"; reports and disables the plug-in it
// names. True when one was reported.
bool CheckPluginCrashMarker();
// Reads and deletes the ASIO crash marker, disabling the driver it names.
void CheckAsioCrashMarker();
// Frees the saved plug-in state of every track.
void FreeAllTrackPluginStates();
// Runs the plug-in scan as the child process; returns its exit code (2 failed or cancelled, 3 none found, 4 done).
int RunPluginSetup(WindowHandle parent);

// The plug-in idle pass of the main timer.
void IdleOpenPlugins();
// Plug-in automation; mode 1 from the main timer.
void PluginAutomation(int mode);
// An undo or redo put a plug-in track's stored state back: the instance takes it (the step's
// mark 1: its values only, not its program and chunk) and the automation at the song position.
void RestorePluginStateAfterUndo(int16_t track, int16_t mark);

// The number of plug-ins in the plug-in table.
extern int16_t PluginCount;
// Stops and frees one of the 64 instance slots of a plug-in (song switching with "ReloadPlugins").
void ReleasePluginInstance(int plugin, int slot);

// Closes the editor windows of a track's plug-ins (0x8000: every track).
void ClosePluginEditors(int track);
// Lets the plug-in scan's message pump run once.
void PumpWhileSetupRuns();
// The plug-in scan and set-up from the menu.
void RunPluginSetupFromMenu();

// ---- Instrument tracks in the mix (the track render) -------------------------------------------
// Empties one of the host's event queues.
void ClearTrackEventQueue(int queue);
// Queues the notes of an instrument track's part of a bar for its instrument.
void QueueInstrumentTrackNotes(int16_t track, int songBar, int part);
// Renders one span of an instrument track into out (outputs stereo blocks of frames frames, end to
// end); false on failure.
bool RenderInstrumentTrack(int16_t track, float* out, int32_t frames, int outputs, int songBar,
                           int part);
// ---- Grid edit neighbours ---------------------------------------------------------------------
// Applies the plug-in automation at the current song position to a track's instance (-1: to
// every instance); force also takes editors that do not follow recorded automation.
void ApplyPluginAutomationNow(int16_t track, int force);

// ---- Edit menu neighbours ------------------------------------------------------------------------
// The track whose plug-in window owns a window, -1 none.
int16_t PluginWindowTrack(void* window);
// The number of programs of the track's loaded plug-in, 0 when none is loaded.
int PluginProgramCount(int16_t track);
// The plug-in host's menu commands (presets, programs, banks) for a track.
void HandlePluginMenuCommand(int command, int16_t track, int fromFrame, void* frame);

// ---- Song window neighbours ----------------------------------------------------------------------
// Opens or closes the editor window of a track's plug-in; false when it cannot be opened.
bool ToggleTrackPluginEditor(int16_t track);
