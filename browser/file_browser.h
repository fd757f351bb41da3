// The docked file browser as the rest of the sequencer sees it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/app_state.h"
#include "browser/file_drop.h"

// Shows the running browser for a track's sound (track >= 0) or for general use (-1); with the
// same track and no force nothing happens. Without a running browser nothing happens either.
void ShowFileBrowser(int track, int force);
// The browser's current folder (with a backslash when longer than three characters), "" none.
void GetBrowserFolder(char* out, size_t size);
// The full path of the browser's selected file; 1 when one longer than three characters came.
int GetBrowserSelection(char* out, size_t size);
// Selects a file's item in the browser's list and scrolls it into view.
void SelectFileInList(const char* path, int flag);
// Shows a file in the browser: moves to its folder (the file selected there) or selects it; with
// typed, the path is typed into the name box and confirmed, so that the browser opens the file.
void ShowBrowserFolderFile(const char* path, int typed);
// The browser's dialog runs only beside the program's own main window (test programs that drive
// the song window have none, and nobody would close a dialog that waits there).
bool BrowserDialogCanRun();
// The browser's dialog ended: the browser forgets its window and its lower pane.
void BrowserDialogEnded();
// Opens or closes the preview toolbox.
void OpenPreviewToolbox();
// Puts a file onto a track by its kind (track -1: a new track after the last used one; mode 2: a
// file of the recording window); the track number + 1, or 0 when refused.
int LoadFileOntoTrack(const char* path, int track, int mode);

// Set at start-up when the Windows major version is above 5.
extern int NewShellDialog;
// Hides the file browser (force: also when it is docked; a floating one always).
void HideFileBrowser(int force);
// When docked, closes the wave editor and the MIDI browser and hides the browser.
void CloseBrowserPanes();

// The browser is docked in the main window.
extern int16_t BrowserDocked;
// The browser's dialog window while it exists (null otherwise).
extern WindowHandle FileBrowserDialog;
// Copies the stored browser pane setting into the current one.
void RestoreBrowserPaneSetting();
// Opens the file browser in its start-up mode.
void OpenStartupBrowser();
// Destroys the preview toolbox.
void ClosePreviewToolbox();
// The preview toolbox plays a file.
bool PreviewToolboxPlaying();
// While a file is dragged from the browser, moves the drag; false when none runs.
bool BrowserDragMove(int x, int y);
// Ends a browser file drag.
void EndBrowserDrag(int x, int y);
// Returns a track-serving browser to general use.
void ReleaseBrowserFromTrack(int track);
// The track the docked browser serves, -1 none.
int16_t BrowserTargetTrack();
// The track the running browser serves, docked or floating; -1 none.
int16_t BrowserOwningTrack();
// A track's record moved from one number to another: the browser serving it follows it. When
// another record moves over its own, it serves nothing at once and, on the interface thread, goes
// back to general use when docked or hides when floating. A record cleared in place (from -1)
// stays the row it serves.
void MoveBrowserTrack(int16_t from, int16_t to);
// A floating browser docks in the main window again and is shown for a track (-1 general use);
// false when no browser floats.
bool DockFloatingBrowser(int track);
// Clears the browser's selection.
void ClearBrowserSelection();
// Steps the browser's autocue.
void AutoCueStep();
// Creates a Track Tool file.
void CreateTrackToolFile(int ask);

// ---- What the note preview asks of the browser ------------------------------------------------------
// The preview toolbox is open; its length setting (0 none, 1..4: 1, 2, 4 or 8 bars) and octave.
bool PreviewToolboxOpen();
int PreviewToolboxLength();
int PreviewToolboxOctave();
// Gives the browser's selected sound to its track.
void SelectBrowserSoundForTrack();
// Sounds are previewed when they are selected (the option).
bool PreviewSoundsOnSelection();
// The selection is a ".mid" file, and its preview as a MIDI file.
bool BrowserSelectionIsMidiFile();
void PreviewBrowserMidiFile();

// The tooltip of the browser bar's button under the cursor ("Preview Toolbox", the favourites
// button's action, the folder "Left" or "Right" goes to); 0 when the cursor is over none.
int GetBrowserButtonTip(char* text, int size);
// While the browser's dialog exists and the cursor lies over one of its controls, arms the
// tooltip for it (the main timer's step).
void ArmBrowserToolTip();

// ---- Song window neighbours ----------------------------------------------------------------------
// The browser's selected file has equivalents the Midi Browser shows (the title line then offers
// it).
bool BrowserSelectionHasMidiSound();
