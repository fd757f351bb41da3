// Keyboard and MIDI control of the mixers' faders, MIDI learn of effect tracks, the mixer's poll
// of the main timer and the commit of MIDI-driven changes. MIDI input calls
// `MoveKeySelectedStrips` for every controller and pitch-bend message (pitch bend is controller
// 128), then `HandleMixerMidiController` when that did not take it, and `HandleMixerStripKey`
// for note-on and note-off.
#pragma once

#include <cstdint>

// The mixer of slots 0 to 3 that keys address, -1 none.
int FindKeyControlledMixer();
// A strip key (a letter, an arrow or a MIDI note) pressed or released; answers handled.
bool HandleMixerStripKey(int key, bool down, bool fromKeyboard, intptr_t flags);
// Moves the fader of the single key-selected strip by an arrow step or to a controller value.
bool MoveKeySelectedStrips(int key, int amount, bool fromArrow);
void EndKeyStripDrag();
void HandleMixerMidiController(int channel, int controller, int value);
// The learn button of a Song Mixer strip in the "Midi Learn" view.
void ToggleMidiLearn(int track);
void PollMixerInput();
// Writes a controller value (0..127) as a step of a live-automation effect track at the heard
// playing position, clearing the steps up to a bar ahead; nothing while stopped.
void RecordLiveStepValue(int16_t track, int value);
// A right press on a track's name (5), automation target (13) or quantise (39) cell of the song
// window: opens the Track Mixer on its "Quantise Levels" page, or the Song Mixer in its
// "Midi Learn" view with the track waiting for a controller; the same press again closes it.
void HandleMixerCommand(int track, int code);

// Virtual keys the strip keys take.
constexpr int MixerKeyLeft = 0x25, MixerKeyUp = 0x26, MixerKeyRight = 0x27, MixerKeyDown = 0x28;
