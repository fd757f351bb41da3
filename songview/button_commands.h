// The song window's button commands: the press of each control code, the release that performs
// it, one-step value changes, the function-key commands and a few small commands used elsewhere.
#pragma once

#include <cstdint>

#include "ui/draw_surface.h"

// The arrow of the held spin button, taken by the press from the half of the band it hit: 1 up,
// 0 down, -1 none.
extern int16_t SpinDirection;
// The track tempo as it stood when a press on the BPM cell began its value edit.
extern uint16_t EditStartTrackTempo;
// Raised by one around a reload of the preview for a changed option (the preview reads it).
extern int16_t PreviewReloadCounter;
// Pitch texts include the pitch that follows from the track tempo (cleared only while the text
// of a pitch edit is built).
extern int16_t PitchTextWithTempo;
// The split between the rows and the lower pane is being dragged.
extern int16_t PaneSplitDrag;
// The on-screen keyboard window is wanted.
extern int16_t KeyboardShown;
// The docked browser's list mode (0..2) and its copy for general use.
extern int16_t BrowserListMode;
extern int16_t GeneralBrowserListMode;
// Set while the song window runs the browser's open dialog.
extern int16_t BrowserWindowFlag;

// One step up (up 1) or down of the value behind a column code; 1 when it changed (the song is
// then marked modified). s: the surface to repaint on, null for the window's own.
int StepTrackValue(DrawSurface* s, int track, int up, int code);
// The press of a control code: does nothing when a running value edit refuses to end.
void GridButtonPress(int track, int code, int repeat);
// The function keys F2 to F12 (commands 2 to 12) and the editing keys given as commands 5 to 9.
void RemoteTransportCommand(int command, int pressed, int option);
// A row chosen from a column-mode list of the header: which 1 the mix column, 0 the timing column.
// The column shows that mode from now on (and at the next start); the list is put away.
void ChooseColumnMode(int which, int mode);
// The keyboard window for a note track (a right press on its name).
void ToggleKeyboardForTrack(int track, int x, int y);
// Copies the docked browser's list mode to the remembered general-use mode.
void SyncBrowserListMode();
// Flips the time-stretch of a track, or the Timestretch option of the browser's preview (-1, or
// the preview bit 0x8000); toggle 0 only applies the current settings again.
void ToggleTimestretch(int track, int toggle);
// The docked browser's mouse preview ("On") is on a sound file: a change to how it sounds plays
// its default note again.
bool BrowserMousePreviewsSound();
// The text a value edit of a column code begins with (the pitch without its tempo part, an
// effect level without its "x", a pitch range without its "+/-").
void ValueEditStartText(int code, int track, char* out, int size);

// ---- Pointer input neighbours ---------------------------------------------------------------------
// The pointer input's share of the release: its first half (a deferred press runs, the held
// button and the drag states are reset) hands back the pressed control, cleared; then the release
// of the codes it and the selection own (0 grid cells, 9 the main volume, 10 the bar header, 62,
// 63 and 70 the preview sliders), 1 when the code was one of them.
int BeginSongWindowRelease();
int PointerControlRelease(int code);
// Forgets a press that waits for the release.
void ClearDeferredPress();
// A press on a mode button (58, 66) whose list is down puts the list away: true then.
bool HideShownColumnModeList(int code);
// The press of a point, as a click there does it.
void SongWindowPress(int x, int y);

// ---- The cell value lists (songview/cell_picker.cpp) ----------------------------------------------
// Opens the value list of a kind for a track's cell; value is the current value the caller hands
// in (the cutoff code of kind 12). False when no list opened.
bool OpenTrackValueList(int track, int kind, int code, int value);

