// MIDI output: the 16 output ports with their timed queues, the per-channel state of each port,
// the immediate senders, the output tick of the "Midi" thread with MIDI clock and MTC, and the
// MIDI of every track per mix buffer.
//
// The queues take no lock. A writer (the "Mixer" thread, or the interface thread while the Mixer
// is held or stopped) stores a slot's messages and count before it publishes the slot's due value
// (release), and the tick reads the due value first (acquire). The tick claims a slot by sealing
// its count, so a message added to a slot at the moment it goes out is never lost: the writer
// sees the seal and puts the message into a fresh slot.
#pragma once

#include <atomic>
#include <cstdint>

struct NoteEvent;

constexpr int MidiOutPortCount = 16;
constexpr int MidiQueueSlotCount = 2048;
constexpr int MidiSlotMessages = 256;
// Due values of a slot: 0 free, this value sent (released by ResyncMidiPortTimes), else time + 1.
constexpr uint32_t MidiSlotSent = 0xF0000000u;
// Next-due values of a port: must be recomputed, and nothing queued.
constexpr uint32_t MidiDueRecompute = 0xF0000000u;
constexpr uint32_t MidiNothingDue = 0xEFFFFFFFu;
// The seal the tick puts on a slot's count while it sends it.
constexpr uint32_t MidiSlotSealed = 0x80000000u;

struct MidiQueueSlot {
  uint32_t* messages;            // 256 packed short messages, allocated at the slot's first use
  std::atomic<uint32_t> due;     // 0 free, MidiSlotSent, else due time + 1
  std::atomic<uint32_t> count;   // messages stored (with MidiSlotSealed while it goes out)
};

struct MidiOutPort {
  uintptr_t device;              // the device layer's handle
  MidiQueueSlot queue[MidiQueueSlotCount];
  int32_t mtcStartSeconds;       // whole seconds at the start of the play range, rounded up
  int32_t mtcPeriodBase;         // ms at which the current pass of the play range began
  int32_t mtcPeriod;             // length of the play range in ms (0: no wrap)
  uint32_t clockCount;           // clocks sent since the start
  uint32_t nextClockTime;        // ms; 0: Start (0xFA) not sent yet
  uint32_t quarterFrameCount;    // quarter frames sent in the current period
  uint32_t nextQuarterFrameTime; // ms
  int16_t clockMode;             // 0 none, 1 MIDI clock, 2 Start and Stop only
  int16_t mtcMode;               // 0 none, 1 24, 2 25, 3 30 frames/s
  std::atomic<uint32_t> nextDue; // smallest due value among the slots (or the two marks above)
  int16_t open;
  std::atomic<int16_t> highestSlot;
  uint8_t controllerCache[16][128];  // last value sent per channel and index, 255 none
  int32_t channelInitialised[16];
  int16_t channelOwner[16];      // track whose sound was last sent on the channel, -1 none
  int16_t channelUsed[16];       // some instrument on the port plays notes or drums on it
  int16_t notesOffOnStop[16];    // All Notes Off on the channel at stop
  uint8_t channelSounding[16];   // set per mix buffer: an audible track plays on the channel
};

// The port block while the outputs are open (null otherwise), and the state beside it.
extern std::atomic<MidiOutPort*> MidiOutPorts;
extern std::atomic<int16_t> MidiOutputsOpen;
// The wall-clock time (the MIDI clock's ms) at which song time 0 is heard on each port; 0: the
// tick skips the port.
extern std::atomic<uint32_t> MidiPortStartTimes[MidiOutPortCount];
extern int16_t NextDueSlot[MidiOutPortCount];

// ---- Devices and instruments as the rest of the sequencer sees them ------------------------------
constexpr int MidiDeviceNameSize = 32;
constexpr int MidiInstrumentCount = 24;
// The name of each output device (terminated, empty when the port has none).
extern char MidiOutputDeviceNames[MidiOutPortCount][MidiDeviceNameSize];
// Each device's start offset in milliseconds (stored in section "MidiStartOffset").
extern int32_t MidiDeviceStartOffsets[MidiOutPortCount];
// The output port of each MIDI instrument (0..23), -1 when it has none.
extern int16_t MidiInstrumentPorts[MidiInstrumentCount];

// A track plays through the ports: a MIDI track, or a sample track whose set maps its keys to
// MIDI sounds.
bool IsSampleSetMidiTrack(int16_t track);
bool PlaysThroughMidiPorts(int track);
// Set while a MIDI file is being exported (effect rows then match any port).
bool MidiFileExportRunning();
// 1 when the instrument is "Active" or some MIDI track plays on it.
int IsMidiInstrumentInUse(int instrument);

// ---- Ports and the queue ---------------------------------------------------------------------------

// Port -1 opens every port in use, else that port only; with initialise the queues are emptied,
// the channels' first sounds sent and MTC set up. 1, or 0 when the port block cannot be had.
int OpenMidiOutputs(int16_t port, int initialise);
// Closes every open port; keepQueues keeps the SysEx headers and the queue arrays.
void CloseMidiOutputs(int keepQueues);
// Disables the "Midi" thread, sends MIDI Stop on clock ports and the queued note-offs, drops the
// rest of the queues and sends All Notes Off on the channels flagged for it.
void StopMidiOutputs();
// The outputs are open / some port is open.
bool AreMidiOutputsOpen();
bool IsAnyMidiOutPortInUse();

// Appends a packed message due at time (ms, or ticks for the MIDI file writer). 1, or 0 when the
// port is invalid or closed, or no slot is free (the message is dropped).
int QueueMidiMessage(int port, uint32_t message, int64_t time);
// The slot for a time (allocated when asked), -1 when there is none.
int FindQueueSlot(int port, int64_t time, int allocate);
// Clears the first message queued at time whose status and first data byte equal message's.
int RemoveQueuedMessage(int port, uint32_t message, int64_t time);
// Moves an earlier note-off of the same note that would fall inside a new note to just before
// it (20 ms, or 1 tick for the file writer: writerMode 1 or 3).
void AdvanceOverlappedNoteOffs(int port, uint32_t noteOff, int64_t start, int64_t end,
                               int writerMode);
// 0x9n becomes 0x8n.
uint32_t MakeNoteOffMessage(uint32_t message);

// ---- Immediate senders -----------------------------------------------------------------------------
void SendTrackController(int track, int controller, int value);
void SendTrackProgram(int track);
void SendTrackVolume(int track);
void SendTrackPan(int track);
void UpdateLiveController(int track, int value);
int GetTrackMidiVolume(int track);
// The MIDI volume of a sound heard without a track of its own (the play-through of a sound, a
// MIDI file's preview): as GetTrackMidiVolume gives it for a track at the preview volume, the
// level a new track takes ([Windowpos] "volume").
int PreviewMidiVolume();
// A MIDI volume value of a previewed MIDI file scaled the same way: the value x the preview
// volume / 128 (an integer division) in place of the track's volume.
int PreviewMidiVolumeOf(int value);
int GetTrackMidiPan(int track);
void InitChannelEffects(int port, int channel, int flag);
// Sends one short message on a port at once (nothing when it is not open).
void SendMidiShortNow(int port, uint32_t message);

// ---- The output tick and the time base -------------------------------------------------------------

// The "Midi" thread's work: per open port MIDI clock, MTC, the next SysEx message and the next
// due slot of its queue.
void MidiOutputTick();
// Anchors every open port's time base to the heard output position and releases sent slots.
void ResyncMidiPortTimes();
// Releases the slots of a port's queue that have been sent.
void ReleaseSentMidiSlots(int port);
// The MTC period and start of a port for the play range.
void ComputeMtcStart(MidiOutPort& port);

// ---- Tracks' MIDI per mix buffer -------------------------------------------------------------------

// Queues what the MIDI tracks play inside one mix buffer (the "Mixer" thread).
void QueueBufferMidi(int32_t position);
// Turns one note (null: a default note) into messages. writerKind 0 playback (ms), 1 the song's
// MIDI file (ticks), 2 a plug-in instrument track (ms), 3 one sequence's MIDI file (ticks).
void QueueTrackNote(int port, int track, int32_t position, int writerKind, const NoteEvent* note,
                    int barOffset);
void QueueTrackSound(int track, int bar, int sendProgram);
void QueueMidiEffectValue(int instrument, int port, int channel, int entry, int bar, int tick,
                          int value, int writer);
// The track velocity plus a note's velocity offset, clamped to 0..127; a result of 0 becomes 1
// unless the offset was -64 (silent). For track -1 the Midi Browser's default velocity is used.
int ClampNoteVelocity(int velocity, int16_t track);
// The MIDI file writer's queue: a port record of its own, reached as port MidiWriterPort by the
// queue calls while it is set (the live ports are not touched).
constexpr int MidiWriterPort = MidiOutPortCount;
void SetMidiWriterPort(MidiOutPort* port);
// The device whose track the file writer is writing: its effect tracks and instrument are the
// ones the track's chunk carries (tracks of other devices may use the same channel).
void SetMidiWriterSourcePort(int port);
int MidiWriterSourcePort();
// The record of an open port, or of the writer's port while it is set; null otherwise.
MidiOutPort* MidiPortRecord(int port);
// The drum key (- 35) of the MIDI file writer for writer kind 3 on channel 10; its channel is the
// export dialog's MidiExportChannel.
extern int16_t MidiWriterDrumKey;

// The bar engine's names for the two calls it makes.
inline void QueueMidiForPosition(int32_t position) { QueueBufferMidi(position); }
inline void ResyncMidiPortClocks() { ResyncMidiPortTimes(); }
// Sends the XG SysEx messages of position 0 at the start of playback.
void SendDueSysEx();

// ---- What the note preview asks of the MIDI outputs --------------------------------------------
// Sends a short MIDI message on an output port now.
void SendMidiShortMessage(int port, uint32_t message);
// The port is in use by the song's tracks.
bool IsMidiOutPortInUse(int port);
