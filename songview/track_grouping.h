// How tracks belong together: owners of effect and automation tracks, section groups, whether a
// track is heard, and the rescaling of a track's step data when its step setting changes.
#pragma once

#include <cstdint>

// The sound or section track a track belongs to, or -1.
int16_t FindOwnerTrack(int16_t track);
// The instrument track a plug-in instrument track plays on, or -1.
int16_t FindInstrumentOwner(int16_t track);
// The track an automation link or effect track acts on, or -1. Mode 0: any kind of target;
// 1: only a target of the link's own automation kind; 2: as 0, and also for an effect track
// that is not an automation link.
int16_t FindEffectTargetTrack(int16_t track, int mode);
// Recomputes HighestUsedTrack: the last track in use, 0 when none.
void UpdateLastUsedTrack();

// Enabled flags, sections, plug-in preview, automation targets and the selection modes.
bool IsTrackAudible(int16_t track, int flag);
// IsTrackAudible, or only the auditioned track while a single-track audition runs.
bool IsTrackAudibleInPlayback(int16_t track);
bool PassesSoloSelection(int16_t track);

// Rescales a track's notes before its step setting or pattern mode changes.
void ConvertTrackSteps(int16_t track, int oldSteps, int oldPatternMode, int newSteps,
                       int newPatternMode);

// Sets a track up after it received a new kind or content (a dropped file, an insert, a kind
// picked from a cell pop-up, a new automation track). kind 3 keeps an effect track's settings;
// kind 1 makes a sample or instrument track without a file a MIDI track. With select the track
// becomes the current one and its rows are repainted (2: not for a sample track).
void ActivateTrack(int16_t track, int select, int kind);
// Docks the browser for general use and runs its dialog for a track's sound: for when the
// browser's dialog is not running (not yet opened, or ended when another window took its pane).
void StartBrowserForTrack(int16_t track);

// Repaints of a group: the tracks of a section, a track with its effect and plug-in rows, the
// automation rows below a track (and the note window's caption of each), and every instrument
// and effect track after the plug-in table was reloaded.
void RedrawSectionGroup(void* hdc, int16_t section);
void RedrawTrackAndChildren(void* hdc, int16_t track);
void RedrawAutomationRows(void* hdc, int16_t track, int redraw);
void RedrawPluginTrackRows();
