// The preferences of base/preferences.h read from the settings file and written back to it, and
// the process priority the settings ask for.
#pragma once

// Reads every preference of the settings file into its variable, with its range checks.
void LoadPreferences();
// The preferences read while the first song is set up at start-up: MIDI input, the song
// window's edit options, the song-window and restore options, the audio formats.
void LoadStartupPreferences();
// Writes the colour scheme settings, then every preference LoadPreferences reads (except the
// two bold-font flags, which their dialogs write), then "TrackDetails".
void SavePreferences();
// Sets the process priority class for the foreground (1) or the background (0) from
// [Audio] "ForegroundPriority" or "BackgroundPriority" and gives the worker threads matching
// priorities (SetEnginePriorities). The first call finds out whether the system offers five classes or three.
void ApplyProcessPriority(int foreground);
// The platform's part of ApplyProcessPriority: tries a class (0 idle, 1 below normal, 2 normal,
// 3 above normal, 4 high) and answers whether the process now runs in it.
namespace priority_platform {
bool SetClass(int priorityClass);
}  // namespace priority_platform
