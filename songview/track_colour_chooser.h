// A track's own colour, chosen in the system colour dialog: the colour the dialog opens with and
// what a pick or a cancel does to the track. The track list, the grid, the section bands, the
// overview and the mixer then use it instead of the scheme colour.
#pragma once

#include "ui/colours.h"

// The custom colours of the track chooser, kept for the whole run.
extern ColourValue TrackCustomColours[16];

// The colour a track has without one of its own, by kind.
ColourValue TrackDefaultColour(int track);
// The dialog's title for a track: "Track %d Section Colour" or "Track %d Colour".
void TrackColourTitle(int track, char* out, int size);
// After the dialog: picked (the colour chosen) or cancelled. 1 when the track changed.
int ApplyTrackColourChoice(int track, bool picked, ColourValue colour);
// Lets the user pick or reset a track's colour.
void ChooseTrackColour(int track);

// ---- Platform side ----------------------------------------------------------------------------
// Runs the system colour dialog from a colour: true with *colour when a colour was picked.
bool RunTrackColourDialog(int track, ColourValue* colour);
// Tests answer the dialog through this hook: 1 picked (colour set), 0 cancelled.
using TrackColourAnswerHook = int (*)(int track, ColourValue* colour);
void SetTrackColourAnswerHook(TrackColourAnswerHook hook);
