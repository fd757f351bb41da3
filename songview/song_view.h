// The arrangement view as the rest of the sequencer sees it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "song/song_model.h"
#include "songview/arrangement_layout.h"

// Per track, the control code of the cell whose pop-up list is open (-1 none): the cell painters
// draw that cell pressed. A new song clears it.
extern int16_t TrackPopupCode[999];

extern int16_t FirstVisibleTrack;  // track shown in the top row
extern int16_t FirstVisibleBar;    // bar shown in the first grid column
// Height of the main window's top band, which holds the menu bar; set by the layout (20).
extern int ToolbarHeight;

// Sets the first visible track and bar, remembers them as the last full repaint's origin and
// clears the bar selection.
void SetViewOrigin(int firstTrack, int firstBar);
// Resets the overview's scroll ranges from the bar and track counts.
void UpdateOverviewScrollRanges();
// 1 when no track of the song is in use.
bool IsSongEmpty();

// While a grid drag edits a copy of one track's column, sound placement on that track works on
// the copy (one cell per bar, capacity cells); track -1 when there is none.
struct LiveEditRowState {
  int16_t* cells;
  int16_t track;
  int32_t capacity;
};
extern LiveEditRowState LiveEditRow;

// Paints one track-list cell through the busy guard (hdc null for the window's own).
void DrawTrackCellGuarded(void* hdc, int track, TrackColumn column, int highlighted);
// Paints one grid cell (hdc is the device context, null for the window's own).
void DrawGridCell(int bar, int track, void* hdc);

// Selects the bars first .. first + count - 1 and repaints them.
void SelectBars(int first, int count);

// Repaints one track row (full: the whole row with its header; hdc null for the window's own).
void DrawTrackRow(void* hdc, int track, int full);
// Creates the arrangement view's scroll bars and lists.
void CreateSongWindowControls();
// Lays the main window out: 0 after a resize, 1 repaint everything, 2 details toggled, 3 split moved.
void LayoutMainWindow(int kind);
// Shows or hides the detail columns of the track list.
void ToggleTrackDetails();
// Moves the split between the rows and the open lower pane to a y while it is dragged.
void DragPaneSplit(int y);
// Paints the main window's panes inside a paint rectangle (a RECT).
void PaintMainWindow(const void* paintRect, void* hdc);
// Repaints the title line above the open lower pane.
void RedrawLowerPaneTitle();
// Closes the time-stretch window and the value-list pop-up of a track (-1 any).
void CloseTrackPopups(int track);
// Destroys the song overview window.
void CloseSongOverview();

// The arrangement view's share of the 50 ms timer.
void SongWindowTick();
// A track row of the arrangement view is being drawn.
extern int16_t TrackRowDrawing;
// A song file from the browser is auditioned in the song slot.
extern int16_t SongFileAudition;

// The arrangement view's hit test: a control code, -1 none.
int ControlAtPoint(int x, int y);
// The focus left the main window: a gesture still held ends as a lost capture ends it.
void ClearSongWindowPressMode();
// The mouse capture went elsewhere while a button was held (Alt+Tab in a drag): the gesture ends
// where the pointer last was, as its release would end it; a press still waiting for its release
// is forgotten.
void EndLostPointerGesture();
// Mouse input of the arrangement view.
void HoverSongWindow(int x, int y, int leftDown, int rightDown);
void SongWindowLeftDown(int x, int y);
void SongWindowRightClick(int x, int y);
// Clears the hover highlight of a track-header control.
void ClearHoverHighlight(int value);
// Scrolling of the bars and tracks.
void ScrollBarsLeft();
void ScrollBarsRight();
void ScrollBarsPageLeft();
void ScrollBarsPageRight();
void ScrollToBar(int bar);
void ScrollTracksUp();
void ScrollTracksDown();
void ScrollTracksPageUp();
void ScrollTracksPageDown();
void ScrollToShownRow(int row);
// The track reached by stepping row shown rows from a track.
int16_t TrackAtShownRow(int row, int fromTrack);
// Ends an audition of a song file from the browser.
void EndSongFileAudition();
// Plays a song file from the browser in the song slot; an empty path ends the audition and
// returns to the remembered song.
void AuditionSongFile(const char* path);
// The open song an audition returns to.
extern int16_t AuditionReturnSong;
// The keep-track-selection flag: the previous press was on the track-number column, so the next
// one there adds or removes a track instead of selecting it alone. A press elsewhere and the edit
// commands clear it.
extern int16_t KeepTrackSelection;

// Draws the level column's track meters ("Meters") from a mix buffer's level block.
void DrawTrackLevelMeter(int buffer, int point, int mode);

// ---- Song file neighbours -------------------------------------------------------------------
// Copies 32 bytes of text into the bookmark cells of a bar.
void SetBarBookmark(int bar, const char* text);
// The track's stored length in bars when above 1, else 1 when it holds notes or control
// events, else 0.
int16_t TrackContentBars(int16_t track);

// ---- Track activation neighbours ----------------------------------------------------------------
// The track row of the current press; activating a track makes it that track.
extern int16_t PressedTrack;
// Repaints the song overview and refills the open navigator dialogs.
void RefreshOverviewAndNavigators();
// These belong to the browser, the effect chain, note recording, the note window and the MIDI
// instruments; they stand here until those are built and then move to their owners' headers.
// Shows the docked browser for a track's sound choice, or for general use with -1.
void ShowFileBrowser(int track, int force);
// Sets up the preset path of a track's effect.
void GetEffectPresetPath(int16_t track);
// Ends note recording when the track is the recording track and can no longer record.
void EndRecordingOnTrackChange(int16_t track);
// Re-sets the note window's caption when it shows the track, and the pattern editors'.
void UpdateNoteWindowCaption(int16_t track);

// ---- Grid edit neighbours -------------------------------------------------------------------
// The per-track shown flags (a track under a collapsed section is hidden).
extern uint8_t TrackShownFlags[999];
// What the last press selected: 1 the bar header, 2 the track-number column, 0 other.
extern int16_t LastSelectionPress;
// 0 above 998; 1 for a negative index or one at or beyond the track count; else the flag.
bool IsTrackShown(int track);
// A shown track's own selection flag, else that of the section or owner track that hides it.
bool IsTrackSelected(int track);
int16_t CountSelectedTracks();
int16_t CountSelectedShownTracks();
void RecomputeShownTracks();
// Copies a track's selection flag to the tracks that belong to it.
// 1 when a mode of the selected tracks is on and the change matters to the mix.
int PropagateTrackSelection(void* hdc, int track, int flag);
// Repaints: the grid and selection, the bar selection, a track's number cell, rows of a group
// (-2 and -1 the used tracks, -3 all).
void RedrawGrid(int flag, void* hdc);
void DrawBarSelection(int scrolled, void* hdc);
void DrawTrackSelectCell(int track, void* hdc);
void RefreshTrackGroup(int track);
// Moves the first visible track so that the track is shown; 0 when it is hidden.
int ScrollTrackIntoView(int track);
void RefreshHoverAfterScroll();
// The kind of list the cell value pop-up shows, 0 while it is closed.
extern int16_t ValueListKind;
// Closes the cell value pop-up list of a track (-1 any).
void CloseTrackCellPicker(int track);
// Opens the cell value pop-up list of a kind for a track (keepOpen: it stays after a choice).
enum : int { TrackPickerMidiFileChannels = 16 };
void OpenTrackCellPicker(int kind, int track, int keepOpen);

// ---- Right-button neighbours ----------------------------------------------------------------------
// Opens one track (count 1) below a sound or section track, an effect track for the mix-column
// value of kind: 0 its volume, 1 its pan, 2 its bass, 3 its treble; recorded as a track insert.
// 1 when it was inserted; 0 when there was no room (the user is told).
int InsertTrackAt(int track, int count, int kind);

// ---- Edit menu neighbours ------------------------------------------------------------------------
// Opens the name editor for a track name (bar -1) or, with track -1, a bar's bookmark.
void OpenNameEditor(int track, int bar);

// ---- Plug-in automation recording neighbours ---------------------------------------------------
// The track takes live automation values as steps (the controller input, plug-in editors).
bool AcceptsLiveAutomation(int16_t track);
