// Program entry, start-up and shut-down: the order in which the sequencer brings its subsystems up
// and takes them down again, and the special modes of the command line.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/app_state.h"
#include "app/command_line.h"

// Start-up and shut-down stage numbers, recorded in breadcrumb slot 0 so that an exception report
// shows how far the program got.
enum : uint32_t {
  StageEntered = 1000,      // the start-up guard is set up
  StageSwitchesRead = 1001,
  StageSwitchesDone = 1002,
  StageClassesRegistered = 1003,
  StageMainWindowCreated = 1005,
  StageFilesAccepted = 1006,
  StageAppearanceLoaded = 1007,
  StageMenuBarBuilt = 1008,
  StageArrangementCreated = 1009,
  StageSongMemory = 1010,
  StageFirstSong = 1011,
  StageDirectSound = 1012,
  StageRecentFiles = 1013,
  StageAudioDevices = 1014,
  StageMidiInstruments = 1015,
  StageMidiInput = 1016,
  StageThreadsAndTimer = 1017,
  StageStartupDone = 2005,
  // File > Exit: each recorded before its step.
  StageExitStopPlay = 1081,
  StageExitTrackWindows = 1082,
  StageExitSongs = 1083,
  StageExitHoldEngine = 1084,
  StageExitPreviews = 1085,
  StageExitDestroy = 1086,
  StageExitKeyboard = 1097,
  StageExitMixers = 1098,
  StageExitMidiMonitor = 1099,
  // WM_DESTROY of the main window.
  StageDestroyTimer = 1087,
  StageDestroyThreads = 1088,
  StageDestroyNoteBuffer = 1089,
  StageDestroyShutdown = 1090,
  StageDestroyFileThreads = 1091,
  StageDestroySongMemory = 1092,
  StageDestroyHeaps = 1093,
};

// Records a stage in breadcrumb slot 0 (and, for a test run, in the test folder's stage log).
void RecordStage(uint32_t stage);
// Appends a line to the test folder's event log (test runs only): the menu commands and transport
// requests that a test driving the program from outside checks.
void RecordTestEvent(const char* text);
// In a test run, the menu command whose handling faults on purpose inside the main window's
// handler (CORVINA_TEST_FAULT_COMMAND), so that a test sees the report and the program carry on;
// 0 none.
extern int TestFaultCommand;
// In a test run, the start-up stage at which the program faults on purpose
// (CORVINA_TEST_FAULT_STAGE), so that a test sees the start-up guard report it; 0 none.
extern uint32_t TestFaultStage;

// The exit code of a plug-in scan child that failed (or was cancelled).
constexpr int PluginScanFailedCode = 2;

// Fills ProductName's companions: SettingsFilePath and PluginListFileName. With a test folder the
// settings file lies in it. Returns 1.
int SetAppNames();
// Reads CORVINA_TEST_FOLDER into TestFolder (empty when unset or too long) and, with a test
// folder, CORVINA_TEST_FAULT_COMMAND into TestFaultCommand and CORVINA_TEST_FAULT_STAGE into
// TestFaultStage.
void ReadTestFolder();

// Applies the switches of the command line to the process-wide modes.
void ApplySwitches(const CommandLineSwitches& switches);

// Finds the stored name of a folder: for a path prefix (no trailing separator) writes the name of
// its last component as the file system stores it and returns true, or returns false when the
// prefix names no folder.
using FolderNameLookup = bool (*)(const char* prefix, char* name, size_t nameSize);

// Rewrites a folder path with the letter case of each folder as the file system stores it. The
// rebuilt path replaces the given one only when the two are equal ignoring case.
void NormaliseFolderCase(char* path, size_t size, FolderNameLookup lookup);

// The main window's rectangle at start-up from the stored position and size (width -1 or 0: none
// stored), fitted to a desktop of the given size.
struct StartRectangle {
  int x, y, width, height;
};
StartRectangle FitMainWindowRectangle(int storedX, int storedY, int storedWidth, int storedHeight,
                                      int desktopRight, int desktopBottom);

// Platform parts of start-up (Windows only).
// Registers every window class of the program; non-zero on success.
int RegisterWindowClasses();
// Brings every subsystem up and shows the main window; 1 on success, 0 when the main window could
// not be created.
int CreateMainWindow(InstanceHandle instance, int showState, const char* fileArgument);
// The whole program: the entry's work from the command line to the end of the message loop.
int RunProgram(InstanceHandle instance, const char* commandLine, int showState);
// Releases the application-wide resources (nothing unless the appearance is loaded).
void ShutdownApplication();
// The File > Exit sequence; returns without closing when a save prompt was cancelled.
void RunExitSequence();
// The main window's WM_DESTROY sequence, ending with WM_QUIT.
void RunDestroySequence();
// Re-parents the playlist and recording windows (none when the main window is minimised).
void SetFloatingWindowsOwner(WindowHandle owner);
// The uninstall clean-up: shortcuts, settings, the program's data folders and the settings store.
void RemoveInstallation();
