// Growth, release and addressing of each track's note list and control list.
#pragma once

#include <cstdint>

// Makes room for n notes (capacity above n, in blocks of 16); 0 when n is 32,000 or more or no
// storage can be had, the list then unchanged.
int ReserveTrackNotes(int track, int n);
// The same for the control list, without a limit.
int ReserveTrackStepEntries(int track, int n);
// Frees a list's storage (capacity 0, pointer null); the count is left as it is.
void FreeTrackNotes(int track);
void FreeTrackStepEntries(int track);
void FreeAllTrackNotes();
void FreeAllStepEntries();

// Writes a control value at a position (-1 removes the entry there); with clearInside the
// finer entries inside the step that begins there go first.
void SetStepEntry(int track, int32_t position, int value, int clearInside);
// The value of the entry at exactly that position, -1 when there is none.
int16_t GetStepEntryValue(int track, int32_t position);
// Removes the entries strictly inside the step that begins at position.
void ClearStepEntriesWithin(int track, int32_t position);

// A note track whose note-length denominator is 1, without the one-pitch flag, whose
// note-length numerator is 16.
bool IsSimpleTriggerTrack(int track);
// Steps a note sounds by its own length and the track's default (before the next note cuts it);
// *shortened is set when the note's own length made it shorter than the default.
int NoteSoundingSteps(int track, int stepsPerBar, int length, int triggerLength, bool* shortened);

struct NoteEvent;
// Sets a note's trigger length to its length raised to the next value of the length ladder 60,
// 120, 240, 480, 960, 1920, 3840, 7680, 15360, 30720 (1/1920 bar; on a triplet grid 80, 160, 320,
// 640, then 1920 and up); above 15,360 gives 30,720; a length of 0 is left alone.
void SnapNoteLength(NoteEvent* note, bool triplet);
