// Process-wide names and modes of the sequencer. They are set during start-up by the program
// entry and read everywhere; window and instance handles are kept as opaque pointers so that the
// Windows-free code can carry them without including the Windows headers.
#pragma once

#include <atomic>
#include <cstdint>

using WindowHandle = void*;    // an HWND on Windows
using InstanceHandle = void*;  // an HINSTANCE on Windows

constexpr int ProgramVersionMajor = 5;
constexpr int ProgramVersionMinor = 42;
constexpr int ProgramVersion = 542;  // the version without its point

extern const char* ProductName;            // "Corvina"
extern InstanceHandle AppInstance;
extern char ProgramFolder[260];            // with its trailing separator
extern char SettingsFilePath[260];         // the ini file's bare name, "Corvina.ini"
extern WindowHandle MainWindow;
extern std::atomic<uint32_t> UiThreadId;   // 0 until start-up stores it
extern int StartupInProgress;
extern int SongWindowsMode;
extern std::atomic<int> AppClosing;
extern int TestMode;
extern int DebugLevel;
extern int AppRunning;                     // the appearance is loaded and windows may be drawn
extern char PluginListFileName[32];        // "plugins.dat"
extern int16_t StartupSongLoad;            // 1 while start-up creates and loads its first songs
extern int StopOnLoadError;                // 1; "-noloaderror" sets 0
extern int VistaMode;                      // "-vista"
extern int ShowPluginIds;                  // "-pluginid"
extern int PluginScanChild;                // the process runs as the "-pluginsetup" child
// The open plug-in set-up dialog, null when it is not open; it owns message boxes that name no
// owner, and its thread's windows are the ones a modal message disables.
extern WindowHandle PluginSetupDialog;
// Set while a song load runs; the engine and several editors skip work meanwhile, and the busy
// cursor comes back after each message.
extern int16_t SongLoadRunning;

// Tests give a run of the program a folder of its own through the environment variable
// CORVINA_TEST_FOLDER: the settings file is then that folder's "Corvina.ini" instead of the one in
// the Windows folder, and the start-up and shut-down stages are appended to its "stages.log", one
// number a line. Empty when the variable is not set.
extern char TestFolder[260];
// Appends a line to a log file of the test folder (test runs only).
void AppendTestLog(const char* name, const char* line);

// The id of the calling thread, as the Windows thread id on Windows.
uint32_t CurrentThreadId();
// 1 when the caller is the user-interface thread.
inline bool OnUiThread() {
  uint32_t ui = UiThreadId.load(std::memory_order_relaxed);
  return ui != 0 && ui == CurrentThreadId();
}
