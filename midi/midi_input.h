// MIDI input as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Opens the chosen MIDI input device with the main window as its callback window.
void OpenMidiInput();
// Stops and closes the MIDI input device.
void CloseMidiInput();

// On activation decides whether the note input target must change.
void CheckInputTargetWindow(WindowHandle window);
// When a focus change is pending, re-chooses the note input target.
void RetargetInputAfterFocus();
// Chooses where keyboard notes go.
void UpdateInputTarget(int flag);
// The one entry of notes played on the MIDI keyboard, the keyboard window, the note window's key
// strip and the computer keyboard: note on (1) or off (0), velocity -1 the default, source 2 the
// MIDI input and the computer keyboard.
void DispatchNoteInput(int note, int on, int velocity, int source);
// Handles one short MIDI input message.
void HandleMidiInputMessage(uint32_t message);
// Handles the received system-exclusive buffers.
void OnMidiInLongData(int draining);
// Live MIDI play-through runs.
extern int16_t MidiPlayThroughActive;

struct TrackRecord;
// The play-through copy of the track whose MIDI sound plays live, or null.
TrackRecord* PlayThroughTarget();
