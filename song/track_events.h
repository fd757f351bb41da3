// Each track's notes and control events: two arrays kept sorted by time so that the engine, the
// editors and the song file find the events of a bar by binary search. Insertion and deletion
// move entries only while the track is held from the "Mixer" thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "song/track_record.h"

// One note of a track; song files store its first 20 bytes.
struct NoteEvent {
  uint16_t time;          // steps from the start of the track's sequence
  int16_t key;            // row 0..72
  int16_t fine;           // offset in 1/128 of a step
  int16_t length;         // 1/1920 of a bar, 0 = the track's default
  int16_t velocity;       // signed offset (effect tracks: level - 64)
  int16_t stereo;
  int16_t attack;
  int16_t detune;
  int16_t slide;
  int16_t triggerLength;  // simple-trigger tracks: the full sound length, 1/1920 of a bar
  int16_t playMark;       // engine state, -1 at rest
  int16_t playMark2;      // engine state, -1 at rest
  int16_t playFlag;       // engine state, 0 at rest
};
static_assert(sizeof(NoteEvent) == 26, "NoteEvent is 26 bytes");
static_assert(offsetof(NoteEvent, triggerLength) == 18, "note layout");

// One step, controller or automation value of a track. Entries lie 6 bytes apart, so the
// position is kept as bytes (LeInt32) and never read through a misaligned pointer.
struct ControlEvent {
  LeInt32 position;  // bar x 384 + tick
  LeInt16 value;
};
static_assert(sizeof(ControlEvent) == 6, "ControlEvent is 6 bytes");

constexpr int NoteStoredBytes = 20;   // bytes of a note kept in song files
constexpr int KeyRows = 73;
constexpr int MaxTrackNotes = 31999;
constexpr int MaxNoteTime = 65535;    // note times are 16-bit
constexpr int TicksPerBar = 384;

// The held note: a copy of a picked-up note that the next insert on its track reuses.
struct HeldNoteState {
  NoteEvent note;
  int16_t track;
  int16_t valid;
};
extern HeldNoteState HeldNote;

// The used-rows table, one flag per key row (MarkUsedNoteRows, BuildStepMatrix).
extern uint8_t UsedNoteRows[KeyRows];

// Set while FindNextNoteForKey runs (the engine's note-state lookup reads it), and the engine's
// flag that skips the sounding-note test. The mixing threads use both.
extern std::atomic<int16_t> NoteSearchActive;
extern std::atomic<int16_t> SkipSoundingNoteTest;

int CompareNoteTimes(const void* a, const void* b);
int CompareControlPositions(const void* a, const void* b);
void SortTrackEvents(int track);
void SortNoteArray(NoteEvent* array, int track);

// [first, stop) are the notes with start <= time <= end, over the track's notes or over `array`
// (which then holds the track's note count of notes).
void FindNoteRange(int track, int start, int end, int* first, int* stop,
                   const NoteEvent* array = nullptr);
void FindControlEventRange(int track, int32_t start, int32_t end, int32_t* first, int32_t* stop);

int CopyNoteAt(int track, int key, int time, NoteEvent* out);
int PickUpNoteEvent(int track, int time, int key);
int InsertNoteEvent(int track, int time, int key, int insert);
void DeleteNoteEvent(int track, int index);
void DeleteControlEvent(int track, int index);
int FindNextNoteForKey(int track, int from, int to, int key, int* displacement, int state);
void MarkUsedNoteRows(int track);
int FindNoteAfter(int track, int time, int key);
int FindNoteInWindow(int track, int time, int key);
bool TrackHasNotesInBar(int track, int bar);
void FreeEventBuffer(void* block);

// Step masks: one 32-bit word per bar and key row (bar x 73 + key), bit 31 = step 0.
int BuildStepMatrix(int track, uint8_t* used, int firstBar, int barCount, int32_t** starts,
                    int32_t** tails, int32_t** held, int32_t** ends, uint8_t** values);
void ResortTrackNotes(int track, const int32_t* matrix, int useTrackSteps, int barCount);
