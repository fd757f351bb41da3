// The keyboard tool window ("QXKEYBOARD"): an on-screen piano of 73 keys (six octaves and a top
// key) that plays and records notes in input mode 6, and the frame of the Notes Toolbox (mode 2)
// and the MultiSample Editor (mode 1).
#pragma once

#include <cstdint>

#include "base/app_state.h"

constexpr int KeyboardKeyCount = 73;
constexpr int KeyboardWhiteKeys = 43;
constexpr int KeyboardPanelHeight = 26;
constexpr int KeyboardNameAreaHeight = 198;

struct KeyboardWindowStateRecord {
  WindowHandle window;   // null when closed
  int16_t x, y;          // stored position, -1 before the first opening
  int16_t keyWidth;      // white-key width: 2 x the keyboard-size setting + 14
  // The key layout from the keyboard's first key: per key row whether it is black and the white
  // key it is (for a black key, the white key to its left).
  int8_t keyIsBlack[73];
  int8_t keyWhiteIndex[73];
  int16_t firstSemitone;  // the semitone (0..11) of the first key
  int16_t transpose;      // 0 "+24", 1 "+12", 2 "Off", 3 "-12", 4 "-24"
  int16_t pressedKey;     // -1 none
  int16_t pressedButton;  // a button code, 0 none
  int16_t wanted;         // the window is wanted open for itself
  // (The Notes Toolbox's flag is NotesToolbox.active, notes_toolbox.h.)
  int16_t shownMode;      // the input mode the window was laid out for
  int16_t keyNamesShown;
  int16_t marks[KeyboardKeyCount];  // keys marked by the toolbox or the editor
};
extern KeyboardWindowStateRecord KeyboardWindowState;
// The key names shown (keyNamesShown) are the plug-in key-name table KeyboardKeyNames
// (plugins/plugin_programs.h), filled from a kit's or set's labels or by the plug-in.

// ---- Geometry ------------------------------------------------------------------------------------
// Rebuilds the key layout tables from the song's base note: the keyboard starts at the base
// note, one semitone lower when that is a black key.
void BuildKeyboardLayout(int baseNote);
// The key row (0..72) under a point of the key area (y from its top), -1 none: black keys first,
// then white keys, ends included, so that the line between two white keys picks the left one.
int KeyboardKeyAt(int x, int y);
// The name a cell of the name area shows for a key: the MultiSample Editor's key names in its
// mode, else the sound's; an empty name of keys 11..40 while the editor's "GM Drum Names" flag is
// set becomes "[GM <drum>]".
void KeyboardCellName(int key, char* out, int size);
// The key of a point in the name area (y from its top), -1 none.
int KeyboardNameCellKey(int x, int y);
// A key's rectangle in the key area (top 0); false for a key outside 0..72.
bool KeyboardKeyRect(int key, int* left, int* top, int* right, int* bottom, bool* black);
// The client size for an input mode.
void KeyboardClientSize(int mode, int* width, int* height);
int KeyboardKeyAreaTop(int mode);
// The panel button under a point of the panel strip, 0 none: in input mode 6 the record buttons
// (codes 11..14), in mode 2 the Notes Toolbox's (6, 7), in mode 1 the MultiSample Editor's (1..9).
int KeyboardPanelButtonAt(int x, int y);
// The hover tooltip's text for a point of the panel (the record buttons of input mode 6).
void KeyboardWindowToolTipText(int x, int y, char* out, int size);
// The window's caption for the input mode (previous mode: the one it was laid out for).
void FormatKeyboardTitle(char* out, int size);
// The name cell of a key (0..71) in the name area (top 0); false for key 72, which has none.
bool KeyboardNameCellRect(int key, int* left, int* top, int* right, int* bottom);
// The top of the name area in the client area.
int KeyboardNameAreaTop(int mode);
// A key is drawn dimmed (no input mode, or outside what the note window shows).
bool KeyboardKeyDimmed(int key);

// ---- Operations ---------------------------------------------------------------------------------
// Opens (show 1) or, when neither the editor, the toolbox nor the wanted flag is set, closes the
// keyboard window.
void OpenKeyboardWindow(int show);
void DestroyKeyboardWindow();
// The window's close command.
void CloseKeyboardTools();
// Closes the keyboard window; in MultiSample Editor mode asks to save first (when ask is set) and
// returns false when the user cancels.
bool CloseKeyboardWindow(int ask);
// Ends a keyboard recording take: commits it, clears the record flag.
void EndKeyboardCapture(int repaint, int stop);
// Sets caption, size and controls from the input mode.
void UpdateKeyboardWindowTitle(int previousMode);
// A mouse press (down 1) or release (0) at a client point: plays or lets go of the key there,
// presses or releases a panel button.
void KeyboardMouse(int x, int y, int down);
// The mouse moved with the left button held (the MultiSample Editor's level slider follows it).
void KeyboardMouseDrag(int x, int y);
// Files dropped at a client point: in the MultiSample Editor the first goes to the key there.
void KeyboardFilesDropped(int x, int y, const char* firstPath);
// A right press (down 1) or release in the client area.
void KeyboardRightClick(int down);
// A key of the computer keyboard on the window; 1 when taken.
int KeyboardWindowKey(int key, int down, intptr_t keyData);
// The transpose or the quantise / step size combo closed on an entry.
void KeyboardComboChosen(int combo, int entry);
// What a combo holds now: its items, the selected one and whether it is shown.
struct KeyboardComboList {
  const char* items[10];
  int count;
  int selected;
  int shown;
};
// The sample transpose combo is the MultiSample Editor's (input mode 1); the Notes Toolbox's five
// combos (mode 2) are its own (notes_toolbox_win.h).
enum : int {
  KeyboardComboQuantise = 0,
  KeyboardComboTranspose = 1,
  KeyboardComboSampleTranspose = 2,
  KeyboardComboCount = 3
};
void KeyboardComboContents(int combo, KeyboardComboList* list);
// Repaints: 0 the whole window, -1 the panel without the keys, a button code that button.
void RedrawKeyboardWindow();
void RedrawKeyboardPanel(int part);

// The keyboard window captures the computer keyboard's keys as notes (a take records).
bool KeyboardWindowCapturesKeys();

// ---- What the note preview asks of the keyboard window -------------------------------------------
bool KeyboardWindowExists();
// Note input goes to the keyboard window.
bool NoteInputGoesToKeyboard();
// The keyboard window's transpose setting, 0..4 (+2 octaves .. -2 octaves); 2 while closed.
int KeyboardWindowOctave();
// The sound the keyboard plays: the browser's selected file, else the sound of the track the
// browser serves; false when there is none. *track gets that track (-1 none).
bool KeyboardWindowSound(char* path, int size, int16_t* track);
// Tests put their own sound source in place (null restores the browser).
using KeyboardSoundFn = bool (*)(char* path, int size, int16_t* track);
void SetKeyboardSoundSource(KeyboardSoundFn source);

// Records a note played while the keyboard window captures keys (row counted from note 24).
void RecordKeyboardNote(int row, int velocity);

// Keyboard recording runs: the record flag (1 recording, 2 previewing), -1 when no take runs;
// and the record mode of the take (0 loop, 1 realtime, 2 step, 3 realtime preview).
int KeyboardRecordingMode();
int KeyboardRecordSubMode();

// Repaints the keyboard window's keys and names and the track list (the MultiSample Editor's edits).
void RedrawKeyboardAndTracks();

// ---- What the platform does ------------------------------------------------------------------------
// Creates the window and its combos (hidden); false when it could not be made.
bool CreateKeyboardWindowPlatform();
void DestroyKeyboardWindowPlatform();
// Caption, outer size from the client size, and the combos' contents and visibility.
void LayoutKeyboardWindowPlatform(const char* caption, int clientWidth, int clientHeight);
void RepaintKeyboardWindowPlatform(int part);
void ShowKeyboardWindowPlatform();
// Whether the window takes dropped files (only the MultiSample Editor does).
void AcceptKeyboardDropsPlatform(bool accept);
// The keyboard window gets the focus.
void FocusKeyboardWindowPlatform();
// The Notes Toolbox's combos are filled for its mode (entering mode 2).
void FillNotesToolboxCombosPlatform();
// When the keyboard window has the focus, the note window gets it.
void KeyboardFocusToNoteWindow();
// When the keyboard window has the focus, the main window gets it.
void KeyboardFocusToMainWindow();
