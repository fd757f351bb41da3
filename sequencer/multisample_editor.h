// The MultiSample Editor: the keyboard window in its set-editing mode. It edits a multisample set
// (".set") key by key: each of the 73 keys can hold a sample with a level, a transposition that
// lets it serve the empty keys above it, and a time-stretch tempo. Samples come from the file
// browser, dropped files, a folder search that reads note names out of file names, or a loaded
// set; the set is saved with an option to copy its samples into a folder beside it.
//
// The editing itself is Windows-free; the keyboard window draws the keys and the panel and hands
// its button releases, key clicks and combo changes to the functions below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "samples/track_settings.h"  // MultisampleKey, KeyMapKeyCount

constexpr int MultiSamplePathSize = 256;
constexpr int MultiSampleKeyNameSize = 21;  // at most 20 characters, terminated

// ---- The editor's state ------------------------------------------------------------------------
// The set being edited, keys 0..72.
extern MultisampleKey MultiSampleEditorKeys[KeyMapKeyCount];
// The editor is open (the keyboard window is in its MultiSample Editor mode).
bool MultiSampleEditorIsOpen();
// The selected key, -1 none.
extern int16_t MultiSampleSelectedKey;
// The set's path; "Untitled Set" for a new set.
extern char MultiSampleSetPath[MultiSamplePathSize];
// The set changed since it was loaded or saved.
extern int16_t MultiSampleModified;
// The track whose set is edited, -1 when the set came from the browser or is new.
extern int16_t MultiSampleEditedTrack;
// The keyboard window shows the General MIDI drum names on keys without a name.
extern int16_t MultiSampleGmDrumNames;
// The selected key's sample as the preview plays it: path, level and tempo.
extern char MultiSamplePreviewPath[MultiSamplePathSize];
extern int16_t MultiSamplePreviewLevel;
extern int16_t MultiSamplePreviewTempo;
// The preview's time-stretch option: a sample put on a key without its root flag takes its tempo.
extern int16_t MultiSampleStretchOption;
// The key names the keyboard window shows (BuildKeyNames of any kind but 2).
extern char MultiSampleKeyNames[KeyMapKeyCount][MultiSampleKeyNameSize];

// ---- The transpose combo -------------------------------------------------------------------------
constexpr int TransposeChoiceCount = 7;
// "+24", "+12", "0", "-12", "-24", "-36", "Off".
extern const char* const TransposeChoiceTexts[TransposeChoiceCount];
// The transposition of a choice (24, 12, 0, -12, -24, -36, -1); -1 outside the list.
int TransposeChoiceValue(int choice);
// The choice that shows a transposition; "Off" (6) for one that is not in the list.
int TransposeChoiceOf(int transposition);
// The combo's choice now: the selected key's transposition, "Off" without a selected sample.
int CurrentTransposeChoice();

// ---- Names and labels ----------------------------------------------------------------------------
// Fills key names (73 of at most 20 characters): kind 1 the editor's own keys into
// MultiSampleKeyNames; any other kind loads the set or kit of path and names its keys, kind 2 into
// the note window's drum names (DrumKeyNames), the others into MultiSampleKeyNames. Returns how
// many keys got a name (0 also when the file did not load).
int BuildKeyNames(int kind, const char* path);
// The label of a key as the panel's name box shows it: the sample's name with its shift, "< name
// + d >" for an empty key that a lower key serves, else "<No Sound>".
void FormatKeyLabel(int key, char* out, size_t size);
// The key a file name names ("<name>C#1.wav"), or -1.
int ParseSampleNoteName(const char* path);
// Some key holds a sample.
bool AnyMultiSampleKeyUsed();
// The window title: "MultiSample Editor - <set name>", or "MultiSample Editor" without a name.
void MultiSampleEditorTitle(char* out, size_t size);

// ---- Editing -------------------------------------------------------------------------------------
// Empties every key, names the set "Untitled Set" and clears the modified flag.
void NewMultiSampleSet();
// Empties one key as "Remove Sample" does: no path or name, tuning 0, level 127, no tempo,
// transposition -1.
void ClearMultiSampleKey(MultisampleKey& key);
// Puts a sample on a key (-1: the first empty key; nothing when every key holds one). With the
// root flag the sample plays at its own pitch there (transposition 0, no tempo); without it the
// key serves only itself and takes the sample's tempo when the stretch option is on.
void SetMultiSampleKey(const char* path, int key, int root);
// Selects a key (-1 deselects): its sample becomes the preview's, a first selection of an empty
// key takes the browser's selected ".wav", and the browser shows the key's sample.
void SelectMultiSampleKey(int key);
// Stops the audition and copies a key's path, level and tempo as the preview's.
void SelectKeySample(int key);
// Auditions the selected key: the nearest key at or below it with a sample, shifted by its
// transposition (only on its own key when that is -1).
void PreviewMultiSampleKey();
// The note (voice) the selected key auditions and the key whose sample plays; -1 when the key
// is silent.
int MultiSamplePreviewNote(int selectedKey, int* sampleKey);
// The selected key's transposition chosen in the combo; auditions again when the old or new
// value lies outside -1..0.
void ChooseMultiSampleTransposition(int choice);
// The level slider of the panel: while pressed, the selected key's level follows x.
int MultiSampleLevelAt(int x);
void DragMultiSampleLevel(int x);
// A panel button released (codes 1..9 of the keyboard window's tooltip).
void MultiSampleEditorButton(int code);
// A key of the keyboard released with the mouse: selects it, or deselects it when selected.
void ClickMultiSampleKey(int key);
// A note played on the MIDI or computer keyboard while the editor takes the input (row 0..72).
void MultiSampleEditorNoteInput(int row, int on);
// A file dropped on a key.
void DropFileOnMultiSampleKey(const char* path, int key);
// Fills keys from a folder's ".wav" files (and, without note names, its ".mp3" files after them):
// with note names each goes to the key its name gives at its own pitch; without, to the first
// empty key. Returns how many were placed. SearchSampleNotes does it on the browser's folder and
// tells the user when no file named a note.
int SearchSampleNotesIn(const char* folder, int noteNames);
void SearchSampleNotes(int noteNames);

// ---- Files ---------------------------------------------------------------------------------------
// Loads a set into the editor: the track's sound file, else path, else one chosen in the open
// dialog. 1 loaded; 0 cancelled, a ".kit" or a set that does not load.
int LoadMultiSampleSet(int track, const char* path);
// Saves the set through the save dialog (with its copy-samples option). 1 saved.
int SaveMultiSampleSet();
// Asks to save a modified set: 0 when the user cancelled (only offered with the cancel flag).
int ConfirmSaveMultiSampleSet(int cancelFlag);
// Writes the set file itself (version 301, then every key with a sample: its index and record).
// 0 when it cannot be created or a write falls short.
int WriteMultiSampleSetFile(const char* path);
// The copy of the samples into "<set name> samples" beside the set: each key's sample that exists
// and is not already there is listed with its destination and the key's path is moved there.
// Refuses (0, with a message, no key changed) a destination that does not fit a key's path.
// 1 done (or nothing to copy), 0 refused or failed.
int CopyMultiSampleSamples(const char* setPath);
// Forgets the edited track and repaints its header and the option bar.
void ClearMultiSampleTrackMark();

// ---- Opening and leaving -------------------------------------------------------------------------
// The song window's command: opens the editor for a track's set (-1: the browser's selection), or
// closes it when it is open for that track already.
void OpenMultiSampleEditor(int16_t track);
// The editor's flag (kept in the option bar's facts too).
void SetMultiSampleEditorOpen(bool open);
// Shows the docked browser for general use beside the editor (starts it when it is not running).
void OpenMultiSampleEditorBrowser();
// Brings the docked browser back for general use once no file dialog runs (it may have been
// closed by the save or open dialog).
void ScheduleMultiSampleBrowser();
