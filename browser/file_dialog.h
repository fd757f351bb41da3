// The open and save dialogs: one entry, RunFileDialog, for every kind of file the sequencer asks
// for. The plan of a dialog (title, filter, flags, proposed folder and name) and what happens
// around it are plain work here; file_dialog_win.cpp shows the common dialog and runs its hook.
#pragma once

#include <cstddef>
#include <cstdint>

#include "browser/file_dialog_kinds.h"
#include "base/app_state.h"

constexpr int ChosenFilePathSize = 4096;
// The path the last dialog chose.
extern char ChosenFilePath[ChosenFilePathSize];
// The folder and the names of a multiple selection: "folder\0name\0name\0\0", or one full
// path followed by two zeros.
constexpr int MultiSelectBufferSize = 32768;
extern char MultiSelectBuffer[MultiSelectBufferSize];

// The request the next run takes (kind -1: none) and the running flag.
extern int16_t PendingDialogKind;
extern int16_t PendingDialogValue;
extern int32_t FileDialogRunning;
// What the hook of the running dialog does, and the help topic F1 opens.
extern uint8_t FileDialogMode;
extern int16_t DialogHelpTopic;
// The folder the browser opens in, and a file it is to select when it opens.
constexpr int BrowserPathSize = 256;
extern char BrowserStartFolder[BrowserPathSize];
extern char PendingBrowserSelection[BrowserPathSize];
extern int32_t PendingBrowserSelectionSet;
// Options of the song dialogs: "Preview Songs" of the open dialog, "Copy Samples to Song
// Folder" of the save dialog (its "Write Protect" box is the song's own flag). Both are cleared
// each time a dialog opens.
extern int16_t SongPreviewOn;
// The MIDI sound file editor's fields were applied since its folder was shown.
extern int16_t MdfFieldsEdited;
extern int16_t CopySamplesToSongFolder;
// The MIDI export dialog (kind 80): the channel (0..15) and the program list's selection (for a
// drum track on channel 10 with drum names: the drum sound, key - 35; otherwise program + 1, 0
// none), and whether channel 10 lists drum names (the exported track plays one pitch).
extern int16_t MidiExportChannel;
extern int16_t MidiExportProgram;
extern int16_t MidiExportDrumNames;
// The file last auditioned or selected in the running dialog.
extern char LastPreviewedPath[BrowserPathSize];

// Runs the open or save dialog of a kind (value: a track, -1 none, -2 the recording input, or
// what the kind takes); owner the owner window; disableOthers disables the other top-level
// windows meanwhile. 1 when a file was chosen (ChosenFilePath holds it), 0 when the dialog was
// cancelled, refused or not shown. A call made while a dialog runs closes the browser and runs
// at once inside the running one.
int16_t RunFileDialog(int kind, int value, void* owner, int disableOthers);
// One run of a dialog; only RunFileDialog calls it.
int16_t SetupFileDialog(int kind, int value, void* owner, int disableOthers);

// Appends "." and the extension unless the path already ends in it (path holds size bytes).
void AddExtensionIfMissing(char* path, const char* extension, int size);
// The remembered folder of a folder kind (0 to 15): 1 and the folder with its backslash, else 0
// and out empty.
int GetFolderForKind(int kind, char* out, size_t outSize);
// Remembers the folder of a path as the last folder of a folder kind.
void RememberFolderForKind(int kind, const char* path);
// Copies or moves the song's samples to the folder chosen in the save dialog.
void CopyOrMoveSamples(int mode);

// Everything a dialog shows, worked out before it opens.
struct FileDialogPlan {
  FileDialogSetup setup;
  void* owner;
  bool shown;                  // false: the kind cannot be served now (0 without a dialog)
  char title[256];
  char folder[BrowserPathSize];  // the initial folder, "" for the dialog's own default
  char fileName[ChosenFilePathSize];  // the proposed name, "" none
  int filterIndex;             // 1-based, 0 the first
};
// Works out the dialog of a kind with a value from the program's state.
FileDialogPlan PlanFileDialog(int kind, int value, void* owner);
// After a dialog that chose a file: remembers its folder and leaves the path in ChosenFilePath
// (and, for the song open dialog, the whole buffer in MultiSelectBuffer). buffer is the
// dialog's file buffer of size bytes.
void FinishFileDialog(const FileDialogPlan& plan, const char* buffer, size_t size);
// True when an open song other than the current one has this path (ignoring case).
bool IsPathOpenInAnotherSong(const char* path);

// Tests answer the file dialogs through this hook: while one is set, a dialog is planned as for
// real and handed to the hook, which fills the file buffer and returns 1 (chosen) or 0
// (cancelled), or returns -1 to have the real dialog shown. While no hook is set but the
// program's messages are answered by a test (SetMessageAnswerHook), dialogs are cancelled, so
// that no dialog waits for a user who is not there.
using FileDialogAnswerHook = int (*)(const FileDialogPlan& plan, char* buffer, size_t size);
void SetFileDialogAnswerHook(FileDialogAnswerHook hook);

// Platform services of the dialog code.
// Shows the common dialog of a plan with its hook; 1 when a file was chosen into buffer. The
// filter index the user left the dialog with goes back into the plan.
int ShowCommonFileDialog(FileDialogPlan& plan, char* buffer, size_t size);
// The main window accepts dropped files, or stops accepting them.
void SetMainWindowAcceptsDrops(bool accept);
// Repaints the main window at once.
void UpdateMainWindowNow();

// The running dialog (the common dialog) and the hook's own child dialog inside it; null while
// no dialog runs.
extern WindowHandle DialogWindow;
extern WindowHandle TemplateWindow;
