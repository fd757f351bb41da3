// The Pattern Toolbox: a small tool window that belongs to one pattern editor at a time and fills
// the bars selected there with one of its fill actions (all on, all off, invert, on and off beat,
// random choices). The fills themselves are plain code over the track's note list.
#pragma once

#include <cstdint>

#include "base/app_state.h"
#include "ui/draw_surface.h"

constexpr int PatternToolboxActionCount = 9;
// The list's texts in order: "All On", "All Off", "Invert", "On Beat", "Off Beat", "Random",
// "Random 75%", "Random 50%", "Random 25%".
extern const char* const PatternToolboxActionNames[PatternToolboxActionCount];

extern int16_t PatternToolboxAction;  // the chosen entry, kept while the program runs
extern int16_t PatternToolboxOwner;   // slot of the editor the toolbox belongs to, -1 none
extern int16_t PatternToolboxApplyPressed;

// The percentage of steps an action sets (100 for the plain actions; "Random" draws 25 to 99).
int PatternToolboxPercent(int action);

// Fills count bytes with 0 or 1: all 1 for percent 100 or for n at least count; else n positions
// (n 0: count x percent / 100 rounded) are drawn with RandomBelow, a position already set drawn
// again, at most count x 8 draws.
void PickRandomSteps(uint8_t* flags, int count, int percent, int n);

// Rewrites the steps of bars first .. last of a track with an action, as one undoable step; every
// note in the range goes first, whatever its row. Pattern steps are row-36 notes.
void FillPatternBars(int16_t track, int firstBar, int lastBar, int action);

// The toolbox's life. Opening records the owner slot; closing gives the focus back to the owner.
void OpenPatternToolbox(int slot);
void ClosePatternToolbox();
// Closes the toolbox when the slot does not own it; else shows it while its owner is the active
// editor with a bar selection and hides it otherwise.
void SyncPatternToolbox(int slot);
// Applies the chosen action to the owner editor's selection (nothing without an active owner).
void ApplyPatternToolboxAction();
// The Apply button pressed (by the mouse or Enter) and released: the release applies.
void PressPatternToolboxApply();
void ReleasePatternToolboxApply(int apply);
// The list took a new choice.
void ChoosePatternToolboxAction(int entry);
// The toolbox's painting: the Apply button at (110, 6)-(150, 23), pressed while held; with erase
// the background in colour element 13 first.
void DrawPatternToolbox(DrawSurface& s, int width, int height, int erase);
// The Apply button's hit area.
bool IsPatternToolboxApplyAt(int x, int y);
// The toolbox window, null while it is closed.
WindowHandle PatternToolboxWindow();

// ---- What the toolbox asks of its window (pattern_toolbox_win.cpp, natively _posix.cpp) ----
WindowHandle CreatePatternToolboxWindow(int slot);
void DestroyPatternToolboxWindow(WindowHandle window, WindowHandle focusTo);
void ShowPatternToolboxWindow(WindowHandle window, int show);
void RepaintPatternToolboxButton(WindowHandle window);
