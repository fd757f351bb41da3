// Programs and program names of plug-in instances, parameter texts, controller-target texts,
// MIDI key names and the mixer's parameter sliders.
#pragma once

#include <cstdint>

#include "plugins/plugin_table.h"

// Reads the program names of an instance into its ProgramNames block (40 bytes a program).
void LoadProgramNames(PluginInstance* instance);
// Brings the names of a track's programs in line with what the plug-in reports; with force the
// track's own name of the program wins and goes to the plug-in.
void SyncProgramNames(PluginInstance* instance, int program, int16_t track, int force);
// Gives the track a program-name block of the plug-in's shape (the instance's names).
void StoreProgramNamesInTrack(PluginInstance* instance, int16_t track);
// After a file was assigned to an instrument track: the file's name becomes the program's name
// while the program still carries the plug-in's own.
void RefreshTrackProgramName(int16_t track, const char* fileName);

// After a MIDI file was imported into an instrument track: the plug-in takes the program of each
// channel that the track's note tracks play, as program changes, then one block so that it acts
// on them; the track's stored values are read back.
void SendImportedProgramChanges(int16_t track);

// Selects a program (outside the plug-in's programs: 0) and reads its name; the controller values
// are forgotten.
void SetPluginProgram(PluginInstance* instance, int program);
// The same with the track's stored values of the program merged in and restored (set: the
// program's values are read anew).
void SetProgramWithValues(PluginInstance* instance, int program, int16_t track, int set);

// Ends the edit of a program's name in an editor frame's name box (Enter in the box, a press on
// the frame, the frame losing the focus): the box's text (at most 24 characters) is taken, the
// box hidden and the program list shown again; a text other than the track's stored name of the
// current program becomes that name (an undo step of its own), goes to the plug-in, and the track
// is selected. Nothing while no name is being edited.
void RenameProgramFromEditor();
// The track's name of a program; empty with untitled gives "<Untitled>". 0 when the program lies
// outside the plug-in's programs or the track has no name block.
int GetProgramName(PluginInstance* instance, int program, char* out, int16_t track, int untitled);
// The program a program automation track sets at a bar (out holds 64 bytes).
void GetProgramNameAtBar(int16_t automationTrack, int bar, char* out);

// Controller targets 0..74 as text (out holds 32 bytes): the name (short) or "Midi %s" (long);
// numbered targets "CC%d" / "Midi CC%d". 0 with an empty text outside the targets.
int GetControllerTargetName(int target, char* out, int longForm);
// "Midi Channel %d CC%d" and the like for a controller automation track (out 64 bytes).
int DescribeControllerTarget(int16_t track, char* out);
// The text an automation target of a plug-in track shows (kind 0 parameter, 1 controller,
// 2 preset, 3 program); out holds 64 bytes. 0 when the track has no live plug-in.
int GetAutomationTargetText(int16_t track, int target, char* out, int kind, int longForm);

// Key names (keys 24..96) of the keyboard window (mode 0) and the note window (mode 2).
constexpr int KeyNameFirstKey = 24;
constexpr int KeyNameCount = 73;
constexpr int KeyNameSize = 21;
extern char KeyboardKeyNames[KeyNameCount][KeyNameSize];
extern char NoteWindowKeyNameTable[KeyNameCount][KeyNameSize];
int GetPluginKeyName(int mode, int16_t track);
void RefreshKeyNames(PluginInstance* instance, int16_t track);

// The mixer's plug-in parameter page.
extern PluginInstance* MixerPluginInstance;
extern int32_t MixerAutomationTrack;
void SetParameterFromMixer(int32_t parameter, int value, int continuing);
int MixerPluginParamCount();
int GetMixerParameterInfo(int32_t parameter, char* name, int* minimum, int* maximum, int* value, char* display);
