// Insertion of automation tracks: effect tracks of code 98 below the track they act on, whose
// grid holds per-bar values. InsertAutomationTrack (declared in mixer_windows.h) serves the song
// window's menus, the plug-in automation recording and the plug-in automation code; the level
// tracks of the Track Mixer's Automation page are found, and made on demand, here.
#pragma once

#include <cstdint>

#include "mixer/mixer_windows.h"

// The kinds of InsertAutomationTrack: 0 a plug-in parameter (value: the parameter), 1 a track
// setting (the effect's mix level), 2 and 6 a MIDI controller, 3 a program number and 5 a preset
// (value: the sub-mode), 4 a cutoff track, 7 an instrument track bound to the owner's plug-in,
// 8 a level. Mode 1 and 2 mark program tracks that follow their track directly and preset tracks
// loaded with the owner's preset.

// The level value kinds of a level track: 0 Volume, 1 Pan, 2 Bass, 3 Treble.
// The level track of a track for a value kind, -1 none; with create one is inserted where level
// tracks stay in value-kind order after the other automation tracks ("Not enough room to insert
// track" when the table is full).
int FindLevelAutomationTrack(int16_t track, int create, int valueKind);
// The grid value in force at a bar on a track's level track for a value kind, 0 without one.
int GetTrackLevelAutomationValue(int16_t track, int bar, int valueKind);
