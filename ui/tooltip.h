// The hover tooltip: a small popup of class "QXSTATUS" that names the control under a resting
// pointer, or shows its value, one second after the pointer stopped. One exists at a time; every
// window procedure closes it on input and the main timer opens it when its time has come.
#pragma once

#include <cstdint>

#include "base/app_state.h"

constexpr int ToolTipTextSize = 256;
// The pointer must rest this long (milliseconds) before the popup opens.
constexpr uint32_t ToolTipDelayMs = 1000;

struct ToolTipStateRecord {
  WindowHandle popup = nullptr;       // null: no tooltip shown
  WindowHandle owner = nullptr;       // the hover point is in this window's client coordinates
  WindowHandle mainOwner = nullptr;   // the same, kept for the test against the main window
  int16_t x = 0, y = 0;               // the hover point
  int16_t kind = 0;                   // which text builder applies
  uint32_t armTime = 0;               // timeGetTime when the point was set; 0 = not armed
  char text[ToolTipTextSize] = "";
  // Screen rectangle of the popup; before it exists right and bottom hold the text size.
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
extern ToolTipStateRecord ToolTip;

// Records a hover point and kind for an owner window; the popup shows after a second without
// movement. Arming the same point and kind again changes nothing.
void ArmToolTip(WindowHandle owner, int kind, int x, int y);
// Closes the tooltip popup and forgets the hover point; also clears the menu bar's hot item.
void CloseToolTip();
// The same without touching the menu bar.
void DismissToolTip();
// The window the tooltip belongs to, null when none.
WindowHandle ToolTipOwner();
// The popup window while one is shown, else null.
WindowHandle ToolTipWindow();
// Removes the hover highlight from the toolbar.
void ClearToolbarHighlight(int value);
// The main timer's two steps: closes a tooltip the pointer has left, and opens the popup when its
// time has come.
void CheckToolTipHover();
void BuildToolTipText();

// ---- Texts (Windows-free) -------------------------------------------------------------------
// The text of a song-window control code on a track (-1 none) at a bar (-1 none), x the point's
// column (for the toolbar); empty when the code has none. tipsOn is the "ToolTips" option:
// without it only the texts that always show.
void SongControlToolTip(int code, int track, int bar, int x, int tipsOn, char* out, int size);
// The text of the song window at a client point (kind 0).
void SongWindowToolTipText(int x, int y, char* out, int size);
// The button strips of the effects toolbox (3), the pattern editor (4, by its track's kind),
// mixer slot 3 (5) and mixer slot 0 (6, specialPage: it shows one of its two special pages).
void ButtonStripToolTip(int kind, int x, int y, int trackKind, int specialPage, char* out, int size);
// The note window's controls (kind 1): control 0..21 with the facts its texts depend on.
struct NoteWindowTipFacts {
  int recording = 0;     // note recording runs
  int stepRecording = 0; // ... in step mode
  int stepMode = 0;      // the window shows the step (pattern) mode
  int instrumentTrack = 0;
  int timeSelection = 0;
  int playingWithoutAudition = 0;
};
void NoteWindowToolTip(int control, const NoteWindowTipFacts& facts, char* out, int size);
// The keyboard window's buttons (kind 7) by the note input mode: 0 keyboard window, 1 note-window
// step entry, 2 MultiSample Editor.
void KeyboardButtonToolTip(int button, int inputMode, char* out, int size);
// The kind of the track of the window that armed the tooltip (the pattern editor's strip).
extern int16_t ToolTipTrackKind;
// The text of a kind at the armed point (kind 0 the song window, the others by their owners).
void ToolTipTextOfKind(int kind, int x, int y, char* out, int size);

// ---- Platform side ----------------------------------------------------------------------------
// Sizes, places, creates and shows the popup for ToolTip.text.
void ShowToolTipPopup(WindowHandle owner);
// Clears the menu bar's hot item.
void ClearToolTipMenuHotItem();
// Destroys the popup window.
void DestroyToolTipPopup(WindowHandle popup);
// The multimedia timer's milliseconds.
uint32_t ToolTipClock();
// The popup's place: the text size, the hover point in screen coordinates and the bounding
// rectangle give its top left (kept 14 pixels inside the right and 6 inside the bottom).
struct ToolTipPlace {
  int32_t left, top;
};
ToolTipPlace PlaceToolTip(int screenX, int screenY, int width, int height, int boundRight, int boundBottom);
// The widest line of a text split at every character below 32 (CR LF counting once), measured by
// a width function.
int ToolTipTextWidth(const char* text, int (*measure)(const char* line, void* context), void* context);
