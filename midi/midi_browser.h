// The Midi Browser: for the MIDI sound chosen on a track or in the file browser, the equivalent
// sounds of every browser-enabled instrument and of the GM samples list (the same program for a
// note sound, the same drum key for a drum sound, every kit for a kit), in a small list; choosing
// one gives it to the track. Also the preview panel's sliders the song window draws.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Which sliders the docked browser's preview panel shows: the low byte the preview volume, the
// high byte the default velocity.
extern int16_t PreviewSliderFlags;
// The default velocity of the current MIDI sound (64 = unchanged).
extern int16_t MidiBrowserVelocity;

// The browser's state: its track (-1: the file browser's general use), the current sound, its
// program and drum key (-1 a note sound or a kit), and whether it has equivalents to show.
extern int16_t MidiBrowserTrack;
extern std::string MidiBrowserSound;
extern int16_t MidiBrowserProgram, MidiBrowserDrumKey;
extern bool MidiBrowserCanBrowse;

// One line of the list: its text ("instrument \t sound") and the sound's path.
struct MidiBrowserItem {
  std::string text, path;
};
// The lines for the current sound: each browser-enabled instrument's sound list, then the GM
// samples list (".kit" and ".set" lines only for a kit; else the same program for a note sound,
// the same drum key for a drum sound).
std::vector<MidiBrowserItem> MidiBrowserItems();
// Takes a path as the current sound: sets the program, drum key and whether it can be browsed.
// Answers whether the program or the drum key changed.
bool TakeMidiBrowserSound(const char* path);
// "Midi Browser - Track %d", or "Midi Browser" without a track.
std::string MidiBrowserTitle();
// Gives the browser's track a sound file (the sound assignment and the track's sound refreshed).
void AssignBrowserSoundToTrack(const char* path);

// Opens the browser for a track (-1: for general use); a second call for the same track closes it.
void OpenMidiBrowser(int16_t track);
void CloseMidiBrowser();
bool IsMidiBrowserTrack(int16_t track);
// A new selection in the file browser or on the track.
void SelectMidiBrowserSound(const char* path);
// The list's window (null while closed, and natively).
void* MidiBrowserWindow();
