// Note recording: notes played on a MIDI keyboard, the computer keyboard or the note window's key
// strip go into the note window's track, in one of four modes: 0 the selected bars loop with
// count-in and metronome and a new note drops the earlier passes' notes, 1 the same loop with the
// bar count running on from the first note, 2 step entry, 15 the loop plays and the keys only
// sound. The notes collect in the recording buffer and go into the track in one undoable step
// when the take is committed.
#pragma once

#include <cstdint>

#include "song/track_events.h"

extern int16_t NoteRecordingActive;  // note recording runs
extern int16_t NoteRecordingMode;    // 0, 1, 2 or 15; -1 none
extern int16_t NoteRecordingTrack;   // the track recorded into, -1 none
// Where the next step-entry note goes and where the last live note was placed, in steps of the
// track's sequence; -1 none.
extern int32_t RecordingPosition;
// The remembered choices of the note window's length list: [0] step entry (an index into "16
// Bars" .. "1/32"), [1] the live quantise step (an index into "Off", "1/2" .. "1/32").
extern int16_t RecordingChoice[2];
// The loop length in bars when no bars are selected (1 when none was set).
extern int16_t RecordingLoopLength;

// The take: at most the note limit of notes with the time of each note-on (-1 while its key is
// held), and the keys that occur in it.
constexpr int RecordingBufferCapacity = MaxTrackNotes;
struct RecordingBufferState {
  NoteEvent notes[RecordingBufferCapacity];
  int32_t noteOnTime[RecordingBufferCapacity];
  int32_t count;
  uint8_t keys[KeyRows];
};
extern RecordingBufferState RecordingBuffer;

void StartNoteRecordingMode(int mode);
// A new take: the buffer empty, no key down, no first recorded bar (the start of every recording).
void BeginRecordingTake();
void StopNoteRecordingMode();
void StopRecordingAndRefresh();
// A track's sound, kind or setting changed: recording into its owner ends.
void EndRecordingOnTrackChange(int16_t track);
// One key event for the recording track (velocity 0 a key up); keys outside 0..72 only sound.
void RecordNoteInput(int key, int velocity, int rawVelocity);
// Puts the take into the track as one undoable step; false when the track could not take it (the
// take is then kept and the user told).
bool CommitRecordedNotes();
void UndoLastTake();
void DiscardRecordedNotes();
void MarkRecordedKeys();
// The 1-based index of the buffered note of a key at a position, 0 none.
int RecordedNoteIndex(int position, int key);
void ClearRecordedNotes();
bool HasRecordedNotes();
// The sequence bar heard during recording with the song, which the note window's ruler shows.
int RecordingRulerBar();
// While recording with the song the note window shows the bar heard (its ruler that bar's
// number), moving on as the loop plays; called by the recording upkeep.
void FollowRecordingInNoteWindow();
// The note window's length list chose a recording choice for the running mode; in step entry a
// recording position that lies on a step of the old choice moves by the new step size instead.
void SetRecordingChoice(int value);
void ShowRecordingPosition();

// A release on a recording button of the note window (0 loop, 1 realtime, 2 step, 15 realtime
// preview): starts recording in that mode, stops the running one, or in a running recording
// commits the take (1), takes the last take back or empties it (2), or in step entry shows the
// recording position again (1) and enters a rest (0).
void NoteWindowRecordingButton(int code);

// Where the recorder reads the output position (frames heard); tests put their own in place, null
// restores the engine's interpolated position.
using RecordingPositionFn = int64_t (*)();
void SetRecordingPositionSource(RecordingPositionFn source);

// Handles the main window's waiting MIDI input and the note input's waiting keys (called while a
// plug-in waits in its idle request).
void PumpNoteInput();

// The note recorder keeps previews off the MIDI outputs.
bool NoteRecorderSuppressesMidi();
