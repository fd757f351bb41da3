// MIDI input as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Opens the chosen MIDI input device with the main window as its callback window.
void OpenMidiInput();
// Stops and closes the MIDI input device.
void CloseMidiInput();
// Asks the user to play a note on the MIDI keyboard and keeps it: mode 1 as the keyboard's centre
// note ([Defaults] "KeyboardOffset" = 60 - the note), mode 2 as the mixer input's start note.
void LearnCentreNote(int mode);

// On activation decides whether the note input target must change.
void CheckInputTargetWindow(WindowHandle window);
// When a focus change is pending, re-chooses the note input target.
void RetargetInputAfterFocus();
// Chooses where keyboard notes go.
void UpdateInputTarget(int flag);
// Handles one short MIDI input message.
void HandleMidiInputMessage(uint32_t message);
// Handles the received system-exclusive buffers.
void OnMidiInLongData(int draining);
// Live MIDI play-through runs.
extern int16_t MidiPlayThroughActive;

struct TrackRecord;
// The play-through copy of the track whose MIDI sound plays live, or null.
TrackRecord* PlayThroughTarget();
