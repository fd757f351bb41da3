// Mouse editing of the Track Mixer and the Song Mixer: one routine for presses, moves and the
// synthesised points of keyboard and MIDI control, and the commit on release.
#pragma once

#include <cstdint>

// mode 0 left press, 1 move, 2 right press; fromKey: keyboard or MIDI control.
void DragMixerControl(int x, int y, int slot, int mode, bool fromKey);
// The release of the button: the header button acts, a dragged strip commits one undo step.
void MixerButtonUp(int slot);
// A press as the window procedure makes it: the engine held around the drag.
void MixerButtonDown(int slot, int x, int y, int mode);
void MixerPointerMove(int slot, int x, int y);
// The Track Mixer's two header commands: reduce (0) or maximise (1) every volume.
void ScaleTrackMixerValues(int maximise);
