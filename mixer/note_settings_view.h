// The note settings page (mixer slot 5) as its window shows it: the list of a track's notes, beat
// classes or pitches with their seven values, the title, the header with Copy, Paste and the
// toolbox button, and one fader row per value; the press, drag and release of those rows and
// buttons. The values and their fader conversions are note_settings.h's.
#pragma once

#include <string>
#include <vector>

#include "mixer/mixer_strips.h"
#include "ui/draw_surface.h"

constexpr int NoteSettingsSlot = 5;

// The value rows shown for a track: three for MIDI tracks, MIDI sample sets and instrument
// tracks, six for one-pitch sample tracks, else seven.
int NoteSettingsRowCount(int track);
// The page combo's entries ("Beat Settings", "Pitch Settings", "Note Settings": entry page - 1,
// the notes page last) and the page of an entry.
extern const char* const NoteSettingsPageNames[3];
int NoteSettingsComboEntry(int page);
int NoteSettingsPageOfEntry(int entry);
// The beat class names of straight (32-step) and triplet (24-step) tracks.
const char* BeatClassName(int track, int beatClass);

// One line of the list: its text (tab-separated columns) and its item (a note index, a beat
// class or a pitch).
struct NoteSettingsLine {
  std::string text;
  int item;
};
// The lines of a page for a track: notes by position, from the highest pitch down within one
// (a second note of the same position and pitch marked "?"); the six beat classes; the pitches
// that have notes, from the highest down.
std::vector<NoteSettingsLine> NoteSettingsListLines(int track, int page);
// The line of the current item, 0 when it has none.
int NoteSettingsSelectedLine(const std::vector<NoteSettingsLine>& lines, int track, int page);
// "Track %d Notes - %d:%d:%d - %s", "Track %d Beats - %s" or "Track %d Pitches - %s".
void BuildNoteSettingsTitle(char* out, int size);
// A row's label and value text on the current page.
void NoteSettingsRowLabel(int track, int page, int row, char* out, int size);
void NoteSettingsValueText(int track, int page, int row, char* out, int size);

// ---- The note-length row of simple trigger tracks (notes page only) ----------------------------
// The row "Note Length" with its combo stands above the value rows, which move 26 pixels down.
bool NoteSettingsShowsLengthRow();
// The combo's choices for a track: "16 bars" to "1 bar", then "1/2" to "1/32" on straight tracks
// or "1/3" to "1/24" on triplet tracks, each a length in 1/1920 of a bar.
int TriggerNoteLengthChoiceCount(int track);
const char* NoteLengthChoiceName(int track, int choice);
int NoteLengthChoiceValue(int track, int choice);
// The choice of a note's length (its trigger length when its own is 0) rounded up to whole
// steps, -1 when none matches.
int NoteLengthChoiceOfNote(int track, int note);
// A choice made in the combo: the selected note's two length fields take its length, as one
// undo step (code 102); answers whether the note changed.
bool ChooseNoteLength(int choice);

// The page's client size for its rows.
MixerClientSize NoteSettingsClientSize();
// The client y of a value row's top.
int NoteSettingsRowTop(int row);

// Draws the header and the value rows (only >= 0: that row's fader and value alone).
void PaintNoteSettingsPage(DrawSurface& s, int only);

// The seven values copied from an item, valid once Copy was pressed.
extern int NoteCopyBuffer[7];
extern bool NoteCopyValid;

// A press (mode 0) or a move while pressed (mode 1) at a client point: header buttons are drawn
// pressed (their action comes on release); a row's fader or reset box writes the current item at
// once, the press taking the track's undo snapshot. Answers the row written, -1 none.
int DragNoteSettings(int x, int y, int mode);
// The release: a pressed header button acts (13 Copy, 14 Paste, 15 the toolbox); a drag commits
// its undo step and prepares the track's sound again.
void NoteSettingsButtonUp();

// Opens or closes the toolbox over the page's window (nothing natively).
void OpenNoteSettingsToolboxOfPage();
// Brings the open window in line with the page: its list (rebuilt, or only the current line),
// its title and its rows (nothing natively).
void RefreshNoteSettingsWindow(bool rebuild);
// Switches the page (-1 shows the current one again); an equal page does nothing. The new page
// starts from its first item with the copy buffer emptied, and the open window shows it (its
// combo, size, list and title; nothing natively, ShowNoteSettingsPageInWindow).
void SetNoteSettingsPage(int page);
void ShowNoteSettingsPageInWindow();

// A page chosen in the combo: the notes and pitches pages of a track without notes are refused
// with a message (false). `SetNoteSettingsPage` switches it.
bool ChooseNoteSettingsPage(int page);
// The page a fresh open shows: the current one while it has values, else the first of the others
// whose values are set, else the notes page when notes hold values, else the beats page.
int NoteSettingsOpeningPage(int track, int page);
