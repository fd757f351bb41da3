// Step-note timing: where a note of a step-sequenced track starts and ends in time. Which earlier
// bar struck a note that still sounds at a step, how long a note may sound (its own length, the
// next note that cuts it), the key a slide glides from, whether the slices of a sliced kit join
// without fades, and whether a bar has a note that starts before its bar line. Also the glide and
// repeat arithmetic and the effect-activity test of the track render.
//
// Bars here are song bars unless said otherwise; a pattern is a bar of the track's own sequence
// (the grid cell minus 1, or the run's last bar in an intro bar). Step matrices hold, per pattern,
// one 32-bit word per key whose bit 31 - s is set when a note of that key starts at step s.
#pragma once

#include <cstdint>

struct NoteEvent;

constexpr int StepMatrixKeys = 73;

// How many bars back (0 = this bar) a note of key was struck at this same step so that it still
// sounds here, or -1. matrix holds patternCount patterns of 73 words.
int FindNoteForKeyStep(int track, int key, int step, int bar, const int32_t* matrix,
                       int patternCount);

// 1 when the pattern at a grid row has a note on its first step that starts before the bar line
// (a negative fine offset or offset adjustment), else 0.
int TrackBarHasMarkedNote(int track, int row);

// Limits a note's frames to its own length (step sequences without the one-pitch flag).
void NoteLengthLimit(int track, const NoteEvent* note, int64_t* frames, int64_t barFrames);

// Shortens a note to the nearest later note that cuts it; 1 when it shortened it, else 0. The key
// is the note's key on entry and the cutting note's key when one was found. keyList marks the keys
// the track's step matrix uses (73 bytes). With barIsPattern the bar argument is the pattern
// itself (the MIDI output's pattern mode) rather than a song bar. The track render passes -1 as
// bar frames.
int NextNoteCutoff(int track, int64_t* frames, int step, int* key, int bar, int64_t barFrames,
                   const uint8_t* keyList, bool barIsPattern = false);

// to - the time of the nearest note at or before `to` (not before `from`), its key in *key; -1
// when there is none. Times in steps of the track's sequence.
int NearestNoteBefore(int track, int from, int to, int* key);

// 1 when a slide has a key to glide from, which it writes to *key.
int PreviousNoteKey(int track, int64_t frames, int step, int* key, int barsBack, int songBar);

// The two fade switches of a note of a sliced drum kit: both set unless neighbouring slices join.
void LegatoState(int track, const NoteEvent* note, bool* fadeIn, bool* fadeOut);

// The glide length in frames: bar frames x |toKey - fromKey| x slide / 6144; *difference =
// toKey - fromKey.
int64_t GlideOffset(int slide, int fromKey, int toKey, int* difference, int64_t barFrames);

// Which of the eight note-effect entries, and which repeat of it (from 1), a repeat lane is.
void SplitAcrossLanes(int lane, const int16_t counts[8], int* entry, int* repeat);

// Whether an effect code acts on the track in the bars from bar to bar + count.
int IsEffectCodeActiveForTrack(int track, int code, int bar, int positiveOnly, int which,
                               int count);

// 24 when the delay and intro values count in 1/96 of a bar (TrackRecord offset 199), else 32.
int StepsPerBarByTriplet(int track);

// Fills a step matrix of the track's note starts into matrix (capacity words), marking the keys
// used in keyList (73 bytes). Returns the pattern count filled (the sequence length + 1, as much
// as fits), 0 when nothing fits. With a null matrix only the key list is made (of every pattern).
// Allocates nothing.
int FillStepStarts(int track, uint8_t* keyList, int32_t* matrix, int capacityWords);

// The steps at which FindNoteForKeyStep can find a note of key in a song bar: the key's start
// bits (bit 31 - s for step s) over the patterns of the bars a note can still sound from. A
// superset, so that the render asks only at those steps.
uint32_t StepsWithNotesNear(int track, int key, int bar, const int32_t* matrix, int patternCount);
