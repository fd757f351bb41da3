// The main window's top band: the file toolbar with its hover highlight, clicks and tips, the
// transport buttons, the position display and the output meters. Drawn on a drawing surface;
// the Windows side runs the commands through the hooks below.
#pragma once

#include <cstdint>

#include "ui/draw_surface.h"

// The x of the undo group.
constexpr int UndoGroupX = 228;
extern int16_t ToolbarHighlight;  // the highlighted button, -1 none
enum ToolbarButton : int {
  ToolbarNew = 0, ToolbarOpen = 1, ToolbarSave = 2, ToolbarCopyToWav = 3, ToolbarUndo = 4,
  ToolbarClose = 5, ToolbarRedo = 6,
};

// What the toolbar asks of the rest of the program; the Windows side sets them.
struct ToolbarHooks {
  bool (*copyToWavGreyed)() = nullptr;              // menu command 40011 is greyed
  void (*copyToWavText)(char* out, int size) = nullptr;  // its menu text
  void (*shortcut)(int key) = nullptr;              // Ctrl + key through the shortcut handler
  void (*menuCommand)(int id) = nullptr;
  void (*saveSong)() = nullptr;                     // ends the value edit and saves
  void (*resetTipKind)() = nullptr;                 // the tooltip kind becomes -1
};
extern ToolbarHooks ToolbarCalls;

// The button whose hit range holds x for spacing s, -1 none.
int ToolbarButtonAt(int x, int s);
// The hover rectangle of a button.
UiRect ToolbarHoverRect(int button, int s);
// The button may be highlighted (save not while write-protected, copy not while greyed, undo and
// redo only with a step).
bool ToolbarButtonEnabled(int button);
void HighlightToolbarButton(DrawSurface& s, int button, int mode);
void HoverToolbar(DrawSurface& s, int x);
void ClearToolbarHighlight(DrawSurface& s);
void ClickToolbar(DrawSurface& s, int x);
void GetToolbarTip(int x, char* out, int size);
// The same on the main window's own surface (the song window's pointer input calls these).
void ClickToolbarAt(int x);
void HoverToolbarAt(int x);

void DrawToolbarFileButtons(DrawSurface& s);
// The file buttons again on the main window, after the menu states changed.
void RefreshToolbar();
void DrawPlayButton(DrawSurface& s, int pressed);
void DrawStopButton(DrawSurface& s, int pressed);
void DrawRewindButton(DrawSurface& s, int pressed);
void DrawForwardButton(DrawSurface& s, int pressed);
void DrawLoopButton(DrawSurface& s);
void DrawMetronomeButton(DrawSurface& s);
void DrawSoloModeButton(DrawSurface& s);
void DrawMuteModeButton(DrawSurface& s);
void DrawToolbar(DrawSurface& s);
// The transport group alone (play, stop, rewind, forward released).
void DrawTransportGroup(DrawSurface& s);

// The position display: the text it shows now, and the painter (mode 1 always; 0 and 2 only when
// the text changed and no drawing runs; 2 also not while the engine is busy).
void TimeDisplayText(char* out, int size);
void DrawTimeDisplay(DrawSurface& s, int mode);
extern char LastTimeText[17];
extern int16_t MetronomeOn;     // the metronome button's state
extern int16_t PressedTransport;  // the transport button drawn pressed: 0 none, 1 play .. 4 forward

// The output meters: lit widths per device, the lamp and the small gauge.
void PaintLevelMeters(DrawSurface& s, int16_t* left, int16_t* right, int reset, int force,
                      int lampOn, int lampRed);
void DrawMainMeter(DrawSurface& s, int level, int force);
// The remembered state of the meters (tests reset it).
void ResetLevelMeterState();
