// The note window as the rest of the sequencer sees it.
#pragma once

#include <cstdint>

#include "base/app_state.h"

struct NoteEvent;

extern int16_t NoteWindowTrack;        // track shown, -1 when closed (the current edit track)
extern int16_t NoteWindowKeyNames;     // named keys shown (drum or section names), 0 none
extern int16_t NoteWindowTriggerLength;  // default trigger length of new notes, 1/1920 bar
extern NoteEvent* NoteWindowWorkingCopy;  // the notes copy of a held repeat button, or null

// ---- MIDI sound file drum names ----------------------------------------------------------------
// Reads the drum names of a MIDI sound file into the key-name table (mode 2: the note window's);
// 1 when any name was read.
int LoadSoundFileDrumNames(int mode, const char* file);
// Resizes the note editor's item buffer (0 frees it).
void ResizeNoteClipboard(int bytes);

// The note or pattern editor plays on its own.
bool EditorsPlayOnTheirOwn();
// The note-recording upkeep (force 0 from the timer).
void RecordingUpkeep(int force);

// Note recording runs in the note window.
extern int16_t NoteRecordingActive;
// Removes the note window's hover mark.
void ClearNoteWindowHover();
// Ends note recording in the note window.
void StopNoteRecordingMode();
// Makes a bar visible in the note window and, when asked, in the pattern editors.
void ShowBarInSequencerWindows(int bar, int patternEditors);
// The key handler shared by the tool windows, for a key down (1) or up (0) with the message's key
// data (0 for a key up); 1 when it took the key. The function keys F2 to F12 run the song window's
// remote transport commands.
int HandleCommonKeyDown(WindowHandle window, int key, int down, intptr_t keyData);
// The handler of TrackSoundRefreshMessage: refreshes the remembered track's sound.
void RefreshTrackSound();
// What the Edit menu works on: 0 song bars, 1 notes, 2 effects sequence, 3 effect bar levels, 4 pattern editor.
int16_t GetNoteEditTarget();
// The note window's Edit commands (the pattern editor's are in pattern_editor.h).
void EditNotesCommand(int command);

// ---- Song file neighbours -------------------------------------------------------------------
// Recomputes a track's sequence length in bars from its last note or control event.
void UpdateSequenceLength(int16_t track);
// The note clipboard's notes while it holds notes, with their count; null otherwise. A whole-song
// undo step of action 9 stores them in place of the track's own.
const NoteEvent* NoteClipboardNotes(int* count);

// What the Edit menus show of the note window and the pattern editor.
struct NoteEditState {
  int16_t pasteState;         // 0 nothing to paste, 1 paste, above 1 the transposition shown
  int16_t notesSelected;      // notes (or pattern steps) are selected
  int16_t recordingView;      // the note-recording view is active
  int16_t gridMode;           // the note window's grid mode
  int16_t rangeWithoutNotes;  // the note window has a time range without selected notes
  int16_t patternTrack;       // the active pattern editor's track is a pattern track
  int16_t patternEditorOpen;  // a pattern editor is active
  int16_t patternTakesNotes;  // the active pattern editor's track takes notes
  int16_t rangeFlag;          // the note window's range flag
  int16_t trackTakesNotes;    // the note window's track takes notes
  int16_t fineResolution;     // the note window track's fine resolution
  int16_t tripletTrack;       // the note-length button's track is on a triplet grid
};
NoteEditState GetNoteEditState();
// The note window's own commands from its context menu (30005 double, 30006 half speed,
// 30009 track quantise, 30011 MIDI file export, 30012 reverse).
void NoteWindowMenuCommand(int command);
// The default length of new notes and of the note under the note-length menu, 1/1920 bar.
void SetNoteLengthChoice(int length);
// Refreshes the effects toolbox.
void RefreshEffectsToolbox();

// ---- Plug-in automation recording neighbours ---------------------------------------------------
// Repaints one bar's level cell of the note window's bar-level mode when it shows the track.
void UpdateNoteBarLevelCell(int16_t track, int bar);

// ---- Song window neighbours ----------------------------------------------------------------------
// Repaints the note window after tracks of the song window changed.
void RefreshNoteWindow();
// Redraws the note window's transport display (the song position moved).
void RedrawNoteWindowOnTransport();
// Opens the note window on a track in a mode (0 notes, 1 steps, 2 levels, 3 bar levels); closes it.
void OpenNoteWindow(int16_t track, int mode);
void CloseNoteWindow();
// The note window shows the track (in bar-level mode when barLevels is set).
bool NoteWindowShows(int16_t track, int barLevels);
// Opens the MultiSample Editor for a track (-1: the browser's selection).
void OpenMultiSampleEditor(int16_t track);
// Asks the note window to refresh a track's sound (a preview of its changed setting): while the
// song is stopped and live input, a preview mode or the beat tapper is on, remembers the track and
// posts TrackSoundRefreshMessage.
void RequestTrackSoundRefresh(int16_t track);
// The track remembered for TrackSoundRefreshMessage, -1 none.
extern int16_t TrackSoundRefreshTrack;
// Repaints the note window's key area, and its whole view, when it shows the track.
void RedrawNoteKeyArea(int16_t track);
void RedrawNoteWindowTrack(int16_t track);
