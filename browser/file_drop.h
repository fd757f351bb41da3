// Files onto tracks by kind: what a file dropped from the shell, dragged from the browser's list or
// chosen in the browser does to the song. The extension decides the kind (sample, multisample set,
// MIDI sound, preset, effect file, Track Tool, sequence, MIDI file, colour scheme) and the target
// decides where it may go; everything that is refused is refused with a message and changes
// nothing.
//
// Entry points:
//  - a window's WM_DROPFILES: DispatchFileDrop (drop handle, track, target), or DropFileOnGrid for
//    the song window's rows (the caller releases the drop handle with DragFinish afterwards);
//  - the browser's drag, released over a window: the same two with the dragged path,
//    DispatchPathDrop and DropPathOnGrid;
//  - a file chosen in the browser (double click, Enter) or given to a track by another window:
//    LoadFileOntoTrack.
#pragma once

#include <cstddef>
#include <cstdint>

// Where a drop lands (the receiving window says so). Mixer windows 0 to 3 give their slot + 1 as
// the slot of a grid drop.
enum FileDropTarget : int16_t {
  DropOnSongGrid = 0,       // the song grid, a mixer strip, the keyboard window
  DropOnEffectLevels = 1,   // the note window's effect-sequence levels (audio becomes level steps)
  DropOnNoteTrack = 2,      // a pattern editor or a note window's track
  DropOnPluginWindow = 4,   // a plug-in editor window
  DropOnPlaylist = 5,       // the playlist window
};

// LoadFileOntoTrack modes: a file chosen in the browser (0), given by another window as its drop
// (1), or a take from the recording window (2, which always gets the free grid).
enum : int {
  LoadFileChosen = 0,
  LoadFileDropped = 1,
  LoadFileFromRecording = 2,
};

// The one file of a drop (an HDROP; null: none) and its point; 0 after a message when the drop
// holds several files or a name of 256 characters or more. The drop handle stays the caller's.
int ReadDroppedFile(void* drop, char* path, size_t size, int* x, int* y);

// The common WM_DROPFILES handler of the windows that take files: the drop's one file onto a track
// (-1 none) of a target. 1 when the file was taken.
int DispatchFileDrop(void* drop, int track, int target);
// The same for a path dragged from the browser; x and y are the drop point in the song window's
// client pixels (for the cell pop-up a MIDI file offers its channels in).
int DispatchPathDrop(const char* path, int track, int target, int x, int y);

// A drop on the song window's track rows: onto a track, or -1 for the row under the drop point.
// slot is a mixer window's slot + 1 (0 for the song window); the rules are the same for both. The
// caller releases the drop handle.
void DropFileOnGrid(void* drop, int track, int slot = 0);
// The same for a path dragged from the browser, dropped at x, y of the song window's client area.
// 1 when the file was taken.
int DropPathOnGrid(const char* path, int track, int x, int y, int slot = 0);

// Puts a file onto a track by its kind: track -1 is a new track after the last used one (it must
// be free: a full song refuses). mode: LoadFileChosen, LoadFileDropped or LoadFileFromRecording.
// Returns the track + 1, or 0 when refused.
int LoadFileOntoTrack(const char* path, int track, int mode);

// Readers of one kind of file onto a track: ".qx3" audio effect, ".qx4" MIDI effect, ".qx6"
// DirectX effect preset, ".qx5" VST effect preset, ".qxx" DirectX instrument preset, ".qxs" VST
// instrument preset. Non-zero on success; with activate the track is set up as a new effect or
// instrument track afterwards (ActivateTrack with kind 3).
int LoadAudioEffectFile(const char* path, int track, int activate);
int LoadMidiEffectFile(const char* path, int track, int activate);
int LoadDxEffectPreset(const char* path, int track, int activate);
int LoadVstEffectPreset(const char* path, int track, int activate);
int LoadDxiPresetOnTrack(const char* path, int track, int activate);
int LoadVstiPresetOnTrack(const char* path, int track, int activate);

// After a track's effect changed: the note window showing it is refreshed and its header repainted.
void RefreshTrackEffectDisplay(int track);

// The preferences the drops follow (kept with every preference): how a plain sound dropped on a
// track from the docked browser is laid out (0 free grid, 1 an 8-step grid, 2 a one-step
// trigger grid), whether it is timestretched to the song tempo, and whether a drop keeps the
// track's pattern (step grid and note length) as it is.
extern int16_t FileDropMode;
extern int16_t TimestretchOnDrop;
extern int16_t DropKeepsPattern;
