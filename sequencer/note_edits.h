// The note window's edit commands (Edit menu and context menu) and the note clipboard they share
// with the pattern editors.
#pragma once

#include <cstddef>
#include <cstdint>

// What the note clipboard holds: 1 notes, 2 step entries, 3 bar cells (0 nothing yet).
struct NoteClipboardState {
  int16_t kind;
  int32_t count;
  int32_t span;          // steps, ticks or bars of the copied range
  int32_t stepsPerBar;   // of the source at copy time (32 for bar cells)
  int16_t rowOrigin;     // first and last selected row of the copy, -1 without a row selection
  int16_t rowEnd;
};
extern NoteClipboardState NoteClipboard;

struct NoteEvent;
// Replaces the clipboard's records with count records of a kind (the caller then sets the span,
// steps per bar and rows); false when no storage could be had.
bool StoreNoteClipboard(int16_t kind, const void* data, int32_t count, size_t recordBytes);
// The clipboard's notes while it holds notes (kind 1), with their count; else null
// (NoteClipboardNotes, note_window.h).

// The range the commands work on, worked out from the note window's selection.
struct NoteEditRange {
  int32_t start, end;   // steps (notes), ticks (step entries) or bars (bar cells), both included
  int32_t columns;      // the selected columns, 0 without a column selection
  int rowLow, rowHigh;  // rows low .. high - 1
  bool rowsSelected;
  bool columnsSelected;
};
NoteEditRange NoteEditRangeNow();

void SelectAllNotes();
void InsertNoteSpace();
void ClearNotes(int withUndo);
void CopyNotes();
void PasteNotes();
void CutOrDeleteNotes(int cut);
void ReverseNotes();
void DoubleNoteSpeed();
void HalveNoteSpeed();
void ApplyTrackQuantise();
// Empties a track's note list as one undoable change and makes it current.
void ClearTrackSequence(int16_t track);
// The note window's clear button in the note mode: the held keys and the whole sequence go, the
// view returns to the start and the track's Sequence cell in the main window is repainted.
void ClearNoteWindowSequence();
// When the note window (re)lays out for a track: keeps the recording's quantise choice and the
// key-split length inside the shorter lists of a triplet track, sets the columns a bar and the
// scroll range of the mode and gives them to the scroll bars.
void SetNoteWindowScrollRange(int16_t track);
// Repaints the note window's track's Sequence cell in the main window, on a given device context
// (none: the window's own).
void RepaintSequenceCellFromNoteWindow(void* dc);
// After every command: in pattern-step mode a looped effect track without any bar cell gets one at
// the first selected bar, so that the edited steps are heard; the track becomes current.
void EnsureEffectTrackPlaced();
