// The note window's panel actions that are not mouse edits: the held transpose and rotate
// buttons, Note Settings, the Notes Toolbox, help, tooltips and dropped files.
#pragma once

#include <cstdint>

struct NoteEvent;

// The key selection as low and high + 1, else 0 and 73 (whole: the visible rows).
void GetNoteKeyRange(int* low, int* high, bool whole);
// Moves the keys of the notes in a time range (first..last) and key range (low..high - 1) up or
// down by one, the end key wrapping to the other end; a range of one key changes nothing.
void RotateSelectedNotePitches(NoteEvent* notes, int count, int first, int last, int low, int high, bool up);
// Moves the notes of the ranges one step later or earlier; with a column selection (selected) a
// note at its end wraps to its other end; earlier, a note stays when its row is taken there.
void ShiftSelectedNoteTimes(NoteEvent* notes, int count, int first, int last, bool selected, int low, int high,
                            bool later);
// The start of every left press: a press while the shown track is auditioned ends the audition
// (and the Play button then starts none).
void BeginNoteWindowPress();
// The press of a transpose (4, 5) or rotate (19, 20) button takes its undo snapshot; while it is
// held the timer's step moves a copy of the notes every 300 ms (now in milliseconds); the
// release puts the copy into the track.
void PressRepeatButton(int code);
void NoteWindowRepeatTick(uint32_t now);
void ReleaseRepeatButton(int code);
// The first note in view (key in the rows, position in the columns), -1 none.
int FirstVisibleNote(int16_t track);
// Note Settings: the mixer's note settings page on the first note in view.
void OpenNoteSettingsForView();
// Notes Toolbox: closes the keyboard tool window when it is open, else opens it for the view,
// selecting the visible columns when nothing is selected.
void ToggleNotesToolbox();
// The help topic of F1 for the shown track and mode.
int NoteWindowHelpTopic();
// The tooltip text of the panel control at a point (the tooltip's kind 1).
void NoteWindowToolTipText(int x, int y, char* out, int size);
// A file dropped on the window at x, y of the main window's client area (where a MIDI file's
// channels are offered): sequence files load into the shown track, audio files become the levels
// of the level view (mode 1), and in the note view (mode 0) every other file is dropped on the
// shown track as on its row of the song grid. Bar levels (mode 2) take nothing. 1 when the file
// was taken.
int NoteWindowFileDropped(const char* path, int x = 0, int y = 0);
