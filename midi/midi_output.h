// MIDI output as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

// A sample track whose multisample set maps its keys to MIDI sounds (it plays as a MIDI track).
bool IsSampleSetMidiTrack(int16_t track);
// Set while a MIDI file is being exported (effect rows then match any port).
bool MidiFileExportRunning();

constexpr int MidiOutPortCount = 16;

// The per-port time bases.
extern uint32_t MidiPortStartTimes[MidiOutPortCount];

// The "Midi" thread's work: sends MIDI clock and every queued message whose time has come.
void MidiOutputTick();
// The MIDI outputs are open.
bool AreMidiOutputsOpen();
// Some MIDI output port is in use.
bool IsAnyMidiOutPortInUse();

// ---- Output devices and instruments as the track list's timing command uses them -------------
constexpr int MidiDeviceNameSize = 32;
constexpr int MidiInstrumentCount = 24;
// The name of each output device (terminated, empty when the port has none).
extern char MidiOutputDeviceNames[MidiOutPortCount][MidiDeviceNameSize];
// Each device's start offset in milliseconds (stored in section "MidiStartOffset").
extern int32_t MidiDeviceStartOffsets[MidiOutPortCount];
// The output port of each MIDI instrument (0..23), -1 when it has none.
extern int16_t MidiInstrumentPorts[MidiInstrumentCount];
