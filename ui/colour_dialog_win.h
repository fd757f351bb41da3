// The system colour dialog as both colour choosers run it: one hook titles and places it, for an
// element field (ChooserTarget negative) or a track (ChooserTarget 0 and above).
#pragma once

#include <windows.h>

#include "ui/colours.h"

// The title and place of a track's dialog, given by the song window (x, y: the dialog's place).
using TrackColourPlacement = void (*)(int track, char* title, int size, int* x, int* y);
void SetTrackColourPlacement(TrackColourPlacement placement);

// The hook procedure of both dialogs.
UINT_PTR CALLBACK ColourDialogHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// Runs the dialog from *colour with its 16 custom colours (kept by the caller); true with *colour
// when a colour was picked.
bool RunColourDialog(HWND owner, ColourValue* colour, ColourValue custom[16], bool fullOpen);
