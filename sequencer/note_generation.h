// The notes the Notes Toolbox writes into the note window's selection: chords, arpeggios and
// single notes of the marked keys on a rhythm grid, and the two links between the note
// selection and the marked keys.
#pragma once

#include <cstdint>

// Fills the note window's time selection from the marked keys (withUndo: as one undo step with
// the bookkeeping after it; markedKeysOnly: only notes on marked rows are replaced). The caller
// holds the track from mixing.
void FillSelectionFromNotesToolbox(int withUndo, int markedKeysOnly);
// Marks the rows of the shown track's notes in the selected time range; without any, the
// remembered marks of the row range come back.
void MarkSelectionKeys();
// 1 when a marked key lies in the row range (selected rows, else the shown rows).
int AnyMarkedKeyInRows();

// The rhythm positions of one bar of N steps for D positions: grid flags and fine offsets in
// 1/128 step (negative when the step lies after the exact position).
void NotesRhythmGrid(int stepsPerBar, int positions, uint8_t* gridStep, int16_t* fine);
// The rhythm positions per bar of a note length choice (0..10) on a grid of N steps per bar.
int NotesPositionsPerBar(int lengthChoice, int stepsPerBar);
