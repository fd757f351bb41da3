// The names of an effect track's settings and of the values an automation link automates: the
// track list's target column and the effect-setting list of the cell pop-up word them alike.
#pragma once

#include <cstdint>

// The name of setting index of an effect track into out (at least 260 bytes): with listFlag 0
// the form the track list shows, with 1 the entries of the effect-setting list. 1 when the
// entry exists, 0 when not (the text may still hold a "??" name).
int EffectSettingName(int track, int index, char* out, int listFlag);
// Whether the timing column of a Reverse or Pitch Shift track (effect code 4 or 127) works in
// bar lengths.
bool EffectTimingApplies(int track, int effectCode);

// The text of entry index of the automation targets offered above a track (mode 0 the menu's
// long form, 1 the list's, 2 the captions' short form; filter -1 every entry, 0 parameters, 1
// MIDI controllers, 2 XG parameters, 3 mix levels); the target track, or -1 when there is none.
// out holds at least 260 bytes.
int AutomationTargetText(int track, char* out, int index, int mode, int filter);

// ---- Plug-in and XG neighbours -----------------------------------------------------------------
// The plug-in host's names of parameters, controllers, presets and programs are its own
// (plugins/plugin_programs.h); the two XG names are defined beside the XG type tables
// (midi/xg_types.cpp).
// The name of parameter index of the XG effect type a track sets; 1 when it exists.
int GetXgEffectParamName(int track, int index, char* out);
// The name of the XG effect type a track that addresses an XG block sets ("" for none).
void GetXgEffectTypeName(int track, char* out, int size);
