// Track-type, effect-setting and automation lists of the song window.
#pragma once

// The name of value index of an automation link's target; 1 when the entry exists, 0 when not
// (the text may then hold a "??" name). out holds at least 260 bytes.
int AutomationTargetName(int track, char* out, int index, int listFlag);
// The text the track list shows for a track under a column code (kind 5: the track's value).
void TrackValueText(int code, int track, char* out);
