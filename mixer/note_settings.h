// The note settings page of the mixer (slot 5): the seven performance values of a track's notes,
// or of its beat classes or pitches, and the toolbox that resets, randomises or steps them.
#pragma once

#include <cstdint>

extern int16_t NoteSettingsTrack;  // track shown, -1 none
extern int16_t SelectedNote;       // index of the selected note in that track's list
extern int16_t NoteSettingsPage;   // 0 notes, 1 beats, 2 pitches
extern int16_t SelectedBeatClass;  // 0..5
extern int16_t SelectedPitch;      // 0..72, -1 none

// The seven values, in row order: "Offset", "Length", "Velocity", "Stereo", "Attack",
// "Detune", "Slide". Rows 0, 2, 3 and 5 are signed, the others run from 0 to 127.
constexpr int NoteSettingRows = 7;
extern const char NoteSettingNames[NoteSettingRows][20];
constexpr int NoteBeatClassCount = 6;
constexpr int NotePitchCount = 73;
bool IsSignedNoteSetting(int row);
// The range every writer of a value keeps to: signed rows -64..63, the others 0..127 (a note's
// length on the notes page up to the track's longest).
constexpr int NoteSettingSignedMin = -64, NoteSettingSignedMax = 63;

// A fader position turned into a note value: row 1 becomes a length in 1/1920 of a bar, other
// rows return the position.
int SliderToNoteLength(int track, int row, int position);

// The stored value of a row for the current item of a page: the note (notes page, the selected
// note when it exists), the beat class or the pitch. False when there is no such item.
bool ReadNoteSetting(int track, int page, int item, int row, int* value);
bool WriteNoteSetting(int track, int page, int item, int row, int value);
// The number of items of a page: the track's notes, 6 beat classes or 73 pitches.
int NoteSettingItemCount(int track, int page);
// The current item of the page: SelectedNote (checked against the note count), SelectedBeatClass
// or SelectedPitch; -1 none.
int CurrentNoteSettingItem(int track, int page);

// ---- The toolbox -------------------------------------------------------------------------------
// Scope 0 all items, 1 the current one; column 0 every setting, else the setting + 1; actions
// 0 "Reset", 1 "Random 0-100%", 2 "Random 0-50%", 3 "Random 0-25%", 4 "Random 0-10%",
// 5 "Random +/-1", 6 "Increase", 7 "Decrease".
extern int16_t ToolboxScope, ToolboxColumn, ToolboxAction;
constexpr int ToolboxActionCount = 8;
extern const char* const ToolboxActionNames[ToolboxActionCount];

// A whole number from 0 to n - 1 from the run-time generator.
int RandomBelow(int n);
// The new value of one setting (column 0..6) for an action; track -1 keeps "Length" to 0..127,
// a track limits it to the track's longest note.
int NoteSettingValue(int value, int track, int action, int column);
// Applies an action to one or all settings of the current item or of all items of the page's
// track, as one undoable step.
void ApplyNoteSettingsTool(int track, int scope, int column, int action);

// ---- The page's faders ---------------------------------------------------------------------------
// The fader value of a note's row: the stored value, or for row 1 the length as the fader shows
// it (over set when a one-pitch track's note is longer than the fader reaches).
int GetNoteSettingValue(int track, int note, int row, bool* over);
// What a fader position 0..127 of a row writes into the current item of the page (a press with
// press set, the reset box with reset set); false when nothing was written.
bool WriteNoteSettingFromFader(int track, int row, int position, bool press, bool reset);
