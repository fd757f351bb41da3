// The keyboard tool window.
#pragma once

#include <cstdint>

#include "base/app_state.h"

// Closes the keyboard window; in MultiSample Editor mode asks to save first (when ask is set) and returns false when the user cancels.
bool CloseKeyboardWindow(int ask);
// The keyboard window captures the computer keyboard's keys as notes.
bool KeyboardWindowCapturesKeys();

// ---- What the note preview asks of the keyboard window -------------------------------------------
bool KeyboardWindowExists();
// Note input goes to the keyboard window.
bool NoteInputGoesToKeyboard();
// The keyboard window's octave setting, 0..4 (+2 octaves .. -2 octaves).
int KeyboardWindowOctave();
// Records a note played while the keyboard window captures keys (row counted from note 24).
void RecordKeyboardNote(int row, int velocity);

// The keyboard window's recording: its mode (-1 none, 0 loop, 1 real time, 2 step) and the
// record sub-mode of mode 1.
int KeyboardRecordingMode();
int KeyboardRecordSubMode();

// Repaints the keyboard window's keys and names and the track list (the MultiSample Editor's edits).
void RedrawKeyboardAndTracks();

// ---- Song window neighbours ----------------------------------------------------------------------
// Opens (show 1) or closes the keyboard window.
void OpenKeyboardWindow(int show);

// ---- Notes Toolbox neighbours -------------------------------------------------------------------
// Repaints the keyboard window's panel and keys (its marks).
void RedrawKeyboardWindow();
