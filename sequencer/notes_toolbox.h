// The Notes Toolbox: the keyboard window beside the note window with a root, a chord or scale, a
// way of spreading notes, a rhythm and a note length. Its keys are marked by the chord chosen or
// by playing them; the marked keys name the chord they form, and fill or merge the note window's
// selection (note_generation.h).
#pragma once

#include <cstdint>

// Rows of the keyboard and of the note window.
constexpr int NotesToolboxRows = 73;

// The combos of the toolbox, in the keyboard window's panel.
enum NotesToolboxCombo : int {
  NotesComboRoot = 0,
  NotesComboType = 1,
  NotesComboNotes = 2,
  NotesComboRhythm = 3,
  NotesComboLength = 4,
  NotesComboCount = 5
};

// Chord or scale types (the type combo's order).
enum NotesChordType : int {
  ChordSinglePitch = 0, ChordOctaves, ChordSemitones, ChordDiatonic, ChordMajScale, ChordMinScale,
  ChordMaj3rd, ChordMin3rd, ChordAug5th, ChordDim5th, ChordMaj6th, ChordMin6th, ChordDom7th,
  ChordMaj7th, ChordMin7th, ChordSus4th, ChordSus2nd, ChordBluesScale, ChordTypeCount
};

// Ways of spreading notes (the notes combo's order) and rhythms (the rhythm combo's order).
enum NotesSpread : int {
  SpreadSingleNotes = 0, Spread2NoteChords, Spread3NoteChords, SpreadRandomChords, SpreadFullChords,
  SpreadArpeggioUp, SpreadArpeggioDown, SpreadArpeggioUpDown, SpreadCount
};
enum NotesRhythm : int {
  RhythmAllOn = 0, RhythmOnBeat, RhythmOffBeat, RhythmRandom, RhythmRandom75, RhythmRandom50,
  RhythmRandom25, RhythmCurrent, RhythmCount
};
constexpr int NoteLengthChoiceCount = 11;

struct NotesToolboxStateRecord {
  int16_t active;                   // the toolbox is wanted beside the note window
  uint8_t down[NotesToolboxRows];     // the key is held
  uint8_t pressed[NotesToolboxRows];  // the key was pressed in the gesture in progress
  int16_t root;                     // index in the root list (pitch class (12 - i) mod 12), -1 none
  int16_t type;                     // chord or scale type, -1 none
  int16_t notesMode;                // NotesSpread
  int16_t rhythm;                   // NotesRhythm
  int16_t lengthIndex;              // note length choice 0..10
  int16_t notesComboShown;          // the notes combo is shown
};
extern NotesToolboxStateRecord NotesToolbox;
// The key marks, one per row: 0 unmarked, 1 marked, 2 marked by the key press in progress.
extern int32_t MarkedKeys[NotesToolboxRows];

// ---- The lists -------------------------------------------------------------------------------
// The items of a combo, in index order; the length list names its last item "1/24" on a 24-step
// track. The root list's items are note names, written into the buffer given.
int NotesToolboxItemCount(int combo);
const char* NotesToolboxItem(int combo, int index, bool triplet, char* buffer, int size);
// The pitch classes of a type relative to the root (none for "Single Pitch"); their count.
int ChordPitchClasses(int type, int* classes);
// The pitch class of a root index.
inline int RootPitchClass(int root) { return (12 - root) % 12; }

// ---- What the toolbox does -------------------------------------------------------------------
// Takes the remembered rhythm, length and notes choices and empties root, type and marks.
void ResetNotesToolbox();
// Marks the keys of the chosen root and type over the note window's key range.
void MarkChordKeys();
// Names the chord of the marked keys: sets root, type and the notes combo's visibility.
void DetectMarkedChord();
// A combo's list closed on an item.
void NotesToolboxComboChosen(int combo, int index);
// A key played while the toolbox is active.
void NotesToolboxKey(int row, int down);
// Buttons 6 "Update Notes" (merge 0) and 7 "Merge Notes" (merge 1).
void NotesToolboxApply(int merge);
// The keyboard window entered mode 2: the toolbox flag, the remembered choices, the selection's
// keys marked and their chord named.
void EnterNotesToolbox();
// Clears the marks, the held keys and the toolbox flag (the keyboard window closed or left mode 2).
void LeaveNotesToolbox();
// The length combo is shown (hidden while the rhythm is "Current").
inline bool NotesLengthComboShown() { return NotesToolbox.rhythm != RhythmCurrent; }

// ---- The panel's buttons --------------------------------------------------------------------
// Buttons 6 "Update Notes" (x 504-544) and 7 "Merge Notes" (x 550-590) of the keyboard window's
// panel (y 4-22): the code at a point, -1 elsewhere or while no marked key lies in the rows.
int NotesToolboxButtonAt(int x, int y);
// Draws both (the pressed one down), or their background while they are not shown.
class DrawSurface;
void DrawNotesToolboxButtons(DrawSurface& s, int pressed);

// ---- What the toolbox asks of its window (notes_toolbox_win.cpp, natively _posix.cpp) --------
// The combos show the state's choices and visibility again.
void SyncNotesToolboxCombos();
