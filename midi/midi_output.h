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

// ---- Tracks' MIDI as the bar engine drives it ---------------------------------------------------
// The track velocity (TrackRecord offset 1281, 64 unchanged) plus a note's velocity offset,
// clamped to 1..127: the level a sample note plays with.
int ClampNoteVelocity(int velocity, int16_t track);
// Opens the MIDI output ports tracks use (track -1 every track); true when MIDI is used.
bool OpenMidiOutputs(int16_t track, int mode);
// Queues the MIDI of every track for a mix position.
void QueueMidiForPosition(int32_t position);
// Re-synchronises the ports' clocks to the output position.
void ResyncMidiPortClocks();
// Sends the SysEx messages whose time has come.
void SendDueSysEx();
