// The pattern editors: up to eight small step-grid windows, each on its own track, that show the
// track's note sequence as 16 rows of bars by columns of steps (a step is on when the track has
// a row-36 note at its position). Their layout, hit-testing, mouse edits, header buttons, edit
// commands and painting are plain code here; pattern_editor_win.cpp is the "QXPEDIT" window.
#pragma once

#include <cstdint>

#include "base/app_state.h"
#include "ui/draw_surface.h"

struct NoteEditState;

constexpr int PatternEditorSlots = 8;
constexpr int PatternRowsShown = 16;
constexpr int PatternGridLeft = 24, PatternGridWidth = 192;
constexpr int PatternClientWidth = 225, PatternClientHeight = 401;

struct PatternEditorTableRecord {
  WindowHandle window[PatternEditorSlots];  // 0: the slot is free
  int16_t track[PatternEditorSlots];
  int16_t firstBar[PatternEditorSlots];     // a multiple of 16
  int16_t rows[PatternEditorSlots];
  WindowHandle modeCombo[PatternEditorSlots];  // effect tracks: the retrigger list
};
extern PatternEditorTableRecord PatternEditorTable;

extern int16_t ActivePatternEditor;      // slot with the bar selection, -1 none
extern int16_t PatternSelFirst, PatternSelLast;  // selected bars of the active editor, -1 none
extern int16_t PatternPressedCode;       // header control held, -1 none
extern int16_t PatternDragState;         // -1 none, 0 erasing, 1 setting, 2 selecting bars
extern int16_t PatternPressSlot;         // the editor of the running press, -1 none
extern int16_t PatternAuditionAtPress;   // this track's audition ran when the press came

// ---- Life and queries --------------------------------------------------------------------------
// Opens an editor for a track (closing it instead when one shows the track).
void OpenPatternEditor(int track);
// Closes every editor of the track (-1 all).
void ClosePatternEditors(int16_t track);
void SetPatternEditorCaption(int16_t track);
// The caption text of an editor of the track.
void FormatPatternEditorCaption(int16_t track, char* out, int size);
void RedrawPatternEditors(int16_t track);
void RepaintSequenceCellAndNoteWindow(int16_t track);
void ScrollPatternEditorsToBar(int bar, int16_t track);
void ShowMixerNoteInEditors();
void FollowAuditionPosition(int bar);
// The shortcut keys: with one editor open, on to the next (previous) pattern track; with several,
// the focus to the next (previous) editor.
void StepPatternEditor(int forward, WindowHandle window);
bool IsPatternCapableTrack(int track);
WindowHandle FindPatternEditorWindow(int16_t track);
int16_t PatternEditorTrack(WindowHandle window);
int PatternEditorSlot(WindowHandle window);
int IsTrackInPatternEditor(int16_t track);
bool IsPatternEditorActive();
bool IsActiveEditorPatternTrack();
bool CanPastePatternSelection();
void DeactivatePatternEditor();
void InvalidatePatternEditors();
// What the Edit menus show while an editor is active.
NoteEditState PatternEditorEditState();
// The slot's track when the slot is open, else -1.
int16_t PatternSlotTrack(int slot);

// ---- Layout ------------------------------------------------------------------------------------
// Top of row r (0..15): 32 + 20r + 8 x (r div 4); rows are 14 pixels high.
int PatternRowTop(int row);
// The row under y, -1 in a gap or outside.
int PatternRowAtY(int y);
// The columns and their widths for a track's step setting; halves: each column holds an even
// (upper half) and an odd (lower half) step.
struct PatternColumns {
  int steps;   // steps per bar shown
  int count;   // columns
  int width;   // pixels per column
  bool halves;
};
PatternColumns PatternColumnsOf(int track);
// The note position of step j of bar b.
int32_t PatternStepPosition(int track, int bar, int step);
// The step under a point of the grid (-1 outside), with its row.
int PatternStepAtPoint(int slot, int x, int y, int* row);
// The header control under a point for the slot's track, -1 none.
int PatternControlAtPoint(int slot, int x, int y);

// ---- Input -------------------------------------------------------------------------------------
// A left press as the window procedure sees it (after an open pop-up menu took it): the steps
// before the press, then the press; false when the press ended there (no capture then).
bool PatternEditorLeftPress(int slot, int x, int y);
// Presses (kind 1 left, 2 right) and moves with the left button down (kind 0).
void PatternEditorMouse(int slot, int x, int y, int kind);
// The left button's release.
void PatternEditorRelease(int slot, int x, int y);
// The effect track's retrigger list took a choice.
void PatternEditorModeChosen(int slot, int entry);

// ---- Edit commands on the active editor --------------------------------------------------------
void CopyPatternSteps();
void PastePatternSteps();
void ClearPatternSteps();
void CutOrDeletePatternSteps(int cut);
void InsertPatternSpace();
void SelectAllPatternSteps();
void DoublePatternSpeed();
void HalvePatternSpeed();
void ShiftPatternSteps(int later, int16_t track);
void ExportPatternToMidiFile();
// The Edit menu's commands (40007 cut, 40008 copy, 40009 paste, 40010 clear, 40021 insert,
// 40026 delete, 40093 select all) and the context menu's (30005 double and 30006 half speed,
// 30011 MIDI file export) on the active editor.
void EditPatternStepsCommand(int command);
void PatternEditorMenuCommand(int command);

// ---- Painting ----------------------------------------------------------------------------------
// Parts of an editor to paint.
enum : int {
  PatternPaintHeader = 1,
  PatternPaintLabels = 2,
  PatternPaintRows = 4,
  PatternPaintPages = 8,
  PatternPaintAll = 15,
};
void DrawPatternEditor(DrawSurface& s, int slot, int parts);
// The colour a set step is filled with, and an empty step's.
ColourValue PatternStepColour(int track, int noteIndex, int position);
ColourValue PatternEmptyColour();

// ---- What the editors ask of their windows (pattern_editor_win.cpp, natively _posix.cpp) -------
WindowHandle CreatePatternEditorWindow(int slot, int x, int y);
void DestroyPatternEditorWindow(WindowHandle window);
void RepaintPatternEditor(int slot, int parts);
void SetPatternEditorWindowCaption(WindowHandle window, const char* text);
// Runs the edit context menu of an editor at a client point (96 pixels right, 24 up).
void RunPatternEditorMenu(int slot, int x, int y);
void FocusPatternEditor(int slot);
bool PatternEditorHasFocus(int slot);
// Repaints asked for since the count was last cleared (tests read it).
extern int32_t PatternEditorRepaints;
