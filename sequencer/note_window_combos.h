// The note window's combo boxes and its next and previous track command.
#pragma once

#include <cstdint>

constexpr int NoteComboCount = 5;
constexpr int NoteComboMaxEntries = 10;

// What one combo box shows for the shown track in the current mode.
struct NoteComboList {
  int shown;                              // the box is shown
  const char* label;                      // its label, "" none
  int count;                              // entries
  const char* items[NoteComboMaxEntries];
  int values[NoteComboMaxEntries];        // the track field's value of each entry
  int selected;                           // the entry of the track's value, -1 none
};
void NoteWindowComboList(int combo, NoteComboList* list);
// The close-up of a combo box on an entry: the track field it sets, with its undo step.
void NoteWindowComboChosen(int combo, int entry);
// The track can be shown in a mode of the note window.
bool NoteWindowTrackQualifies(int16_t track, int mode);
// Moves the window to the next (forward) or previous track its mode can show, from a track or
// from the shown one (-2, then wrapping once); 1 when one was found.
int StepNoteWindowTrack(int from, bool forward);
// Fills, places and selects the combo boxes for the current mode (the window's side).
void RefillNoteWindowCombos();
