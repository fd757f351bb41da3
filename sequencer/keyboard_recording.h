// Keyboard recording: what is played on the keyboard window, the computer keyboard or a MIDI
// keyboard while the keyboard window is the note input target goes into the keyboard's track (or
// a new track) in one of four record modes: 0 "Loop Recording" over the selected bars (each pass
// replaces the one before), 1 "Realtime Recording", 2 "Step Recording" (each note moves a step
// cursor on by the chosen step size) and 3 "Realtime Preview" (plays along, records nothing).
#pragma once

#include <cstdint>

#include "song/track_events.h"

// The record flag (0 off, 1 recording, 2 previewing) and the record mode (0..3, above).
extern int16_t KeyboardRecordFlag;
extern int16_t KeyboardRecordMode;
// The step cursor of step recording, in steps of the take's grid.
extern int16_t KeyboardStepCursor;
// The keyboard's track (-1: a take goes into a new track) and the sound the keyboard plays,
// copied when recording starts.
extern int16_t KeyboardTrack;
extern char KeyboardSoundPath[256];

// The take beside the note recording's buffer (whose notes and count it shares): per note its
// step position before any folding into the loop and the time it was held in milliseconds (-1
// while held).
struct KeyboardTakeRecord {
  int32_t absolute[MaxTrackNotes];
  int32_t held[MaxTrackNotes];
  uint32_t rowOnTime[KeyRows];
  uint32_t lastOnTime;
  int32_t origin;         // the take's first mix buffer, -1 before its first note
  int16_t startOffset;    // the current bar less the first selected bar when the take started
  int16_t startBar;       // the current bar when the take started
  int16_t songWasPlaying;
};
extern KeyboardTakeRecord KeyboardTake;

// Step lengths of the step sizes "16 bars" .. "1/16" in steps of their grid.
int KeyboardStepLength(int stepIndex);
// The grid of a take: 24 steps per bar for "1/12" (the step size in step recording, the
// quantise otherwise), else 32.
int KeyboardTakeStepsPerBar();

// A note-on of a key row 0..72 (velocity 0 the default); row -1 a rest in step recording.
void RecordKeyboardNote(int row, int velocity);
// The key row is let go: its held time goes to its latest recorded note (-1: the last note).
void RecordKeyboardNoteOff(int row);
// Turns the take into the track's notes (or a new track's); nothing without notes.
void CommitKeyboardRecording();
// Forgets the recorded notes (X while recording).
void DiscardKeyboardRecording();
// A release on record button 11 + mode.
void KeyboardRecordButton(int mode);
// Whether a record button answers at the moment (the panel's rules).
bool KeyboardRecordButtonAnswers(int mode);

// Where realtime recording reads the heard position (frames); tests put their own in place, null
// restores the engine's interpolated position.
using KeyboardPositionFn = int64_t (*)();
void SetKeyboardPositionSource(KeyboardPositionFn source);
// The input routing's direct flag: no record delay is added.
extern int16_t KeyboardDirectInput;
