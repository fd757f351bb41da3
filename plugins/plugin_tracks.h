// Plug-in track tests used across the sequencer.
#pragma once

#include <cstdint>

struct PluginInfo;
struct PluginInstance;

// The plug-in and live instance a track plays (a track number with its sign bit set stands for
// the preview); false without a live instance, and while the plug-in table is being reconciled.
bool FindTrackPluginInstance(int16_t track, PluginInfo** info, PluginInstance** instance,
                             int16_t* pluginIndex);
// A plug-in track with a live instance of a VST plug-in (a negative track answers false).
bool IsVstPluginTrack(int16_t track);
// A used instrument track on MIDI channel 10 whose drum flag is clear.
bool IsDrumInstrumentTrack(int16_t track);
// Creates the track's instance anew when the block size has changed.
void ResetPluginBlockSize(int16_t track);

// A used instrument track (kind 2) whose notes play on the plug-in of the instrument track above
// (its plug-in note-track flag is set).
bool IsPluginInstrumentTrack(int16_t track);
// A used instrument track, or an effect track with a plug-in effect; with needLive it must also
// have a live instance of a VST plug-in.
bool IsPluginTrack(int16_t track, int needLive);
// Automation link tracks (kind 3, effect code 98, automation kind 2) by their plug-in item:
// 0 a parameter, 1 a MIDI controller, 2 a preset, 3 a program number.
bool IsParameterAutomationTrack(int16_t track);
bool IsControllerAutomationTrack(int16_t track);
bool IsProgramAutomationTrack(int16_t track);
bool IsAutomationKindThreeTrack(int16_t track);
// While a plug-in track is previewed or monitored: that track, else -1.
int16_t PreviewedPluginTrack();
// Whether a track belongs to the running plug-in preview's own tracks.
bool IsPreviewPluginTrack(int16_t track);
// The plug-in of an automation link's target has its editor open and is not following
// recorded automation.
bool IsPluginEditorOverridingAutomation(int16_t track);
// The plug-in of a track has its editor open and live: automation curves give way to it.
bool IsPluginEditorLive(int16_t track);
// The MIDI channel group of the plug-in instrument above an automation track (0 none).
int GetInstrumentChannelAbove(int16_t track);
// The plug-in of the table that a track names, or -1.
int16_t FindPluginForTrack(int16_t track);
// A plug-in of the table is a DirectX plug-in (else a VST one).
bool IsDirectXPlugin(int16_t plugin);
// For a track whose effect or plug-in cannot run (effect code 255, or an instrument track
// without a plug-in) and that is not switched off by the user: switches it off, remembers that
// it was on, and, when warn is set, tells the user (once).
// The track's stored plug-in state is left as it is.
void WarnMissingPlugin(int16_t track, int warn);
// The same, remembering the effect code the track had before its effect was found missing.
void SwitchOffMissingPlugin(int16_t track, int previousCode, int warn);
// A track switched off for a missing plug-in whose plug-in is found again: switched on. Gives the
// effect code it had before, or -1 when the track was not switched off for that.
int ReviveMissingPluginTrack(int16_t track);
// Switches off, as a missing plug-in's, every track on whose plug-in a fault was contained in this
// session, and redraws it: the song window shows the plug-in bypassed, and the song writer stores
// the track as it was. A track the user switches on again stays on (its plug-in stays bypassed).
// Interface thread.
void SwitchOffFaultedPluginTracks();
// Around the plug-in set-up of a loaded song: the tracks' plug-ins are found again by name (a
// stored index names whatever plug-in has that place here), and the warnings of the tracks
// switched off meanwhile are shown at the end, offering "OK to &All".
void BeginSongLoadPlugins();
// The plug-in a track plays: the one its name names (FindPluginForTrack), else the stored index
// when the plug-in there is the one whose state the track holds (same unique identifier, or the
// track never learnt one); -1 when neither (the plug-in is missing here).
int16_t ResolveTrackPlugin(int16_t track, int16_t storedIndex);
// The plug-in table has been read (it may be empty): until then no plug-in is known missing.
bool PluginTableLoaded();
void EndSongLoadPlugins();
// Creates and releases plug-in instances so that they match the song's tracks.
void ReconcilePluginInstances();
// Controller targets of plug-in instruments (0..74): the name (0 past the last) and controller.
int GetControllerTargetName(int target, char* out, int longForm);
int TargetIndexToController(int target);
// The target of a MIDI controller number (127 and 128 pitch bend), -1 none.
int ControllerToTargetIndex(int controller);

// ---- Key names ---------------------------------------------------------------------------------
// Fills the key-name table of the keyboard window (mode 0) or the note window (mode 2) from an
// instrument track's plug-in; 1 when names were filled.
int GetPluginKeyName(int mode, int16_t track);
