// The Midi Browser: for the MIDI sound chosen on a track or in the file browser, the equivalent
// sounds of every browser-enabled instrument and of the GM samples list (the same program for a
// note sound, the same drum key for a drum sound, every kit for a kit), in a small list; choosing
// one gives it to the track. Also the preview panel's sliders the song window draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/preferences.h"

// ---- The preview panel under the track rows ------------------------------------------------------
// Which of its six items the last selection of the file browser offers: 0-2 the preview modes,
// 3 the time-stretched preview, 4 the preview-volume slider, 5 the velocity slider.
extern uint8_t PreviewPanelItems[6];
// Which sliders the panel shows, as the song window draws them: the low byte the preview volume,
// the high byte the velocity (items 4 and 5).
extern int16_t PreviewSliderFlags;
// The kind of the selection: 0 other, 1 MIDI sound or drum kit, 2 plug-in preset, 3 MIDI file.
extern int16_t PreviewSelectionKind;
// The preview velocity of each selection kind (the preferences keep the four values).
inline int16_t* const PreviewVelocity = DefaultVelocities;
// The velocity of the current selection kind (64 = unchanged).
int16_t& CurrentPreviewVelocity();
// The key the default velocity of the current selection is kept under: the instrument of the
// MIDI sound loaded for audition (kind 1), the plug-in of the auditioned preset (kind 2); "" none.
void GetDefaultVelocityKey(char* out, size_t size);
// Keeps the current velocity under its key (section "DefaultVelocity" of the settings file).
void WriteDefaultVelocity();
// Takes the kept velocity of the current key (64 when none is kept); true when it changed.
bool ReadDefaultVelocity();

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
// A new selection in the file browser or on the track: the preview panel follows it and the
// open list shows its equivalents (or closes when it has none).
void SelectMidiBrowserSound(const char* path);
// What the open list does after TakeBrowserSelection.
enum class MidiBrowserRefill { Close, Reselect, Refill };
// The Windows-free steps of SelectMidiBrowserSound: the panel's items and the selection's kind,
// the panel repainted where it changed, the path taken as the current sound.
MidiBrowserRefill TakeBrowserSelection(const char* path);
// Choosing an item: the browser's track takes the sound; without a track the file browser goes to
// the file, and opens it when doubleClick is set and it serves no track either.
void ChooseMidiBrowserSound(const std::string& path, bool doubleClick);
// The list's window (null while closed, and natively).
void* MidiBrowserWindow();
