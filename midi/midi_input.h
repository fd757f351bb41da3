// MIDI input as the rest of the sequencer sees it: the input device, the one note input target,
// the routing of notes, controllers and transport messages, and live play-through.
#pragma once

#include <atomic>
#include <cstdint>

#include "base/app_state.h"

struct TrackRecord;

// Opens the chosen MIDI input device with the main window as its callback window.
void OpenMidiInput();
// Stops and closes the MIDI input device.
void CloseMidiInput();
// An input device is chosen (the MIDI menu's choice).
bool MidiInputChosen();

struct MidiInputStateRecord {
  uintptr_t handle;    // the device layer's handle
  int16_t open;
  uint32_t retryTime;  // when a busy device is tried again, 0 none
};
extern MidiInputStateRecord MidiInputState;

// ---- The input target ----------------------------------------------------------------------------
constexpr int InputSoundPathSize = 256;
// Where keyboard notes go: -1 none, 0 note recording, 1 MultiSample Editor, 2 note window step
// entry, 3 plug-in editor, 4 Midi Browser, 5 note window or selected track, 6 keyboard window.
struct InputTargetRecord {
  int16_t mode;
  int16_t track;            // -1 none
  WindowHandle window;
  char soundPath[InputSoundPathSize];
  int16_t soundKind;        // -1 none, 1 MIDI sound (or a set played through MIDI), 2 plug-in, 3 other
  int16_t sourceTrack;      // the sound's track, -1 none
  int16_t refocusPending;
  int16_t pluginCapture;
  int16_t keysPlaySound;
};
extern InputTargetRecord InputTarget;

// On activation decides whether the note input target must change.
void CheckInputTargetWindow(WindowHandle window);
// When a focus change is pending, re-chooses the note input target.
void RetargetInputAfterFocus();
// Chooses where keyboard notes go (force: restart the audition even when the sound is the same).
// Only it changes InputTarget, under shared mutex 0; when that cannot be had the target stays as
// it is and the next call tries again.
void UpdateInputTarget(int force);
// The main timer's tick: an update skipped for want of mutex 0, or owed since the target's track
// went, is made.
void InputTargetTick();
// A track's record moved from one number to another (from -1: the record at `to` was cleared or
// overwritten): the target's track and its sound's track follow their record, so that the keys
// stay on the track they had. When the target's own track goes, the keys play nothing until the
// target is chosen again, at the next note, tick or choice.
void MoveInputTargetTrack(int16_t from, int16_t to);
// An update of the target is owed (for want of mutex 0, or since its track went).
bool InputTargetRetryPending();
// While locked, UpdateInputTarget changes nothing.
void LockInputTarget(int lock);
// The window whose plug-in instrument takes notes and its track, or null: while the main window
// or a mixer is active, the selected instrument track (not one the note window shows); else the
// one plug-in editor of an instrument track that is open, when exactly one is.
WindowHandle FindActivePluginEditor(int16_t* track);

// The note input follows the selected track (when it takes notes and has a sound file).
extern int16_t InputFollowsSelection;

// What decides the input target, gathered from the windows and the song.
struct InputTargetFacts {
  bool recording;             // note recording runs
  int16_t noteWindowTrack;    // the note window's track, -1 closed
  bool noteWindowTakesNotes;  // that track takes notes
  bool multiSampleEditor;     // the MultiSample Editor is open
  bool stepEntry;             // the note window shows notes with step entry on
  WindowHandle editor;        // FindActivePluginEditor's window and track
  int16_t editorTrack;
  bool keyboardSound;         // the keyboard window is open with a sound
  int16_t keyboardTrack;      // the track that sound belongs to, -1 none
  int16_t followTrack;        // the followed selected track, -1 none
  int16_t mixerKeyTrack;      // the instrument track the mixer's key input selects, -1 none
  bool browserMidiSound;      // the Midi Browser is open with a MIDI sound
};
// Where notes go for those facts: the mode, its track and window, and where the sound comes from
// (0 the track's sound file, 1 the keyboard window's file, 2 the Midi Browser's sound).
struct InputTargetChoice {
  int mode;
  int16_t track;
  WindowHandle window;
  int soundFrom;
};
InputTargetChoice ChooseInputTarget(const InputTargetFacts& facts, WindowHandle mainWindow);

// ---- Messages and notes --------------------------------------------------------------------------
// Handles one short MIDI input message (status in the low byte).
void HandleMidiInputMessage(uint32_t message);
// Handles the received system-exclusive buffers.
void OnMidiInLongData(int draining);
// The one entry of notes: from the MIDI input (source 2), the keyboard window (6), the note
// window and the computer keyboard. note is the MIDI note less 12 (row + 12), velocity -1 the
// default.
void DispatchNoteInput(int note, int on, int velocity, int source);

// Note recording's target: while the input target is note recording (mode 0, chosen whenever
// NoteRecordingActive is set), every note of every source reaches the recorder here as the key
// row of the note window (0..72), on or off, the velocity (-1 default) and the source. The
// recorder sets its sink when it starts and clears it (null) when it ends.
using NoteRecordingSink = void (*)(int row, int on, int velocity, int source);
void SetNoteRecordingSink(NoteRecordingSink sink);

// ---- Controller thinning and learning --------------------------------------------------------------
struct MidiThinningTables {
  uint8_t value[16][129];   // per channel: controllers 0..127, 128 pitch bend
  uint32_t time[16][129];
};
extern MidiThinningTables MidiThinning;
// Whether a controller value passes the thinning threshold (ControllerDriftSetting).
bool PassThinnedController(int channel, int controller, int value, uint32_t now);
// Learn mode: 0 none, 1 the keyboard's centre note, 2 the mixer input's start note.
extern int16_t MidiLearnMode;
extern int16_t MidiLearnDone;
// Runs the learning under the progress dialog until a C is played or the dialog is cancelled.
void LearnCentreNote(int mode);

// ---- Play-through ------------------------------------------------------------------------------------
// Live MIDI play-through runs.
extern int16_t MidiPlayThroughActive;
// Set while a note is dispatched whose instrument does not echo notes.
extern int16_t MidiNoEcho;
// The play-through copy of the track whose MIDI sound plays live, or null.
TrackRecord* PlayThroughTarget();
// Starts play-through of the target's sound (1), or shows why it cannot (0).
int StartMidiPlayThrough();
void StopMidiPlayThrough();
void ReleasePlayThroughNotes();
// After a track was selected or changed: follows its sound.
void RefreshPlayThroughTrack(int16_t track);
extern uint32_t HeldPlayThroughNotes[128];

// Per key row (74): held down, and the note-on last played for it.
constexpr int MidiInputKeyCount = 74;
struct MidiInputKey {
  uint8_t down;
  uint32_t lastNoteOn;
};
extern MidiInputKey MidiInputKeys[MidiInputKeyCount];

// ---- What the platform does ---------------------------------------------------------------------
// Presses OK in the "Cue on Song Start" prompt, only when that prompt's window exists.
bool PressCuePromptOk();
// The active top-level window of the program.
WindowHandle ActiveTopWindow();
// Waits up to ms for a message to arrive for the thread.
void WaitForInputMessages(uint32_t ms);
