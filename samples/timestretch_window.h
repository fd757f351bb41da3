// The time-stretch window (class "QXTS"): a small tool window that sets the two time-stretch
// settings of one sample track, or of the sound preview, Rhythm and Fade Time, each a drop-down
// list. Only one exists at a time; the settings are stored as soon as a list closes up and the
// track's sound is rendered again with them. User-interface thread only.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// The track the window edits: 0 or more a track, TimestretchPreview the sound preview,
// TimestretchNone while closed.
constexpr int TimestretchNone = -1000;
constexpr int TimestretchPreview = -1;
extern int TimestretchWindowTrack;

// Opens the window for a track (a negative track or one with bit 15 set is the preview), or
// closes it when it is open for that track already. With toggleOnly the track's time-stretch is
// switched on or off and no window opens; a track whose time-stretch is off is switched on first.
void OpenTimestretchWindow(int track, int toggleOnly);
// Closes the window: -1 always, -2 only when it edits the preview, else only when it edits that
// track.
void CloseTimestretchWindow(int track);
// When the window edits this track, shows the track's settings in both lists.
void RefreshTimestretchWindow(int track);
// What both platforms' opening does first: closes an open window and toggles time-stretch as
// asked; the track the window is to open for (TimestretchPreview for the preview), or
// TimestretchNone when no window is to open.
int PrepareTimestretchOpen(int track, int toggleOnly);
// The window is open and a close with this argument closes it.
bool TimestretchCloseMatches(int track);
// The window, null while closed (tests drive it).
WindowHandle TimestretchWindowHandle();

// The Rhythm list: "Tightest" "Tight" "Default" "Loose" "Loosest"; the Fade Time list: "Shortest"
// "Short" "Default" "Long". A list position is its level; stored it becomes 1 for 0, 2 for 1,
// 0 for 2 ("Default") and itself above, so that a stored 0 always means "Default".
constexpr int TimestretchRhythmCount = 5;
constexpr int TimestretchFadeCount = 4;
extern const char* const TimestretchRhythmNames[TimestretchRhythmCount];
extern const char* const TimestretchFadeNames[TimestretchFadeCount];
int16_t TimestretchStoredValue(int listPosition);
// Stores two list positions as the settings of a track (or of the preview) as one undo step when
// they change, and renders the sound again with them.
void ApplyTimestretchChoice(int track, int rhythmPosition, int fadePosition);
