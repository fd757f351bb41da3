/*
 * Holds the initial values of the program's shared modes, names and handles, and appends log lines
 * for test runs.
 */
#include "base/app_state.h"

#include <cstdio>

const char* ProductName = "Corvina";
InstanceHandle AppInstance = nullptr;
char ProgramFolder[260] = "";
char SettingsFilePath[260] = "Corvina.ini";
WindowHandle MainWindow = nullptr;
std::atomic<uint32_t> UiThreadId{0};
int StartupInProgress = 0;
int SongWindowsMode = 0;
std::atomic<int> AppClosing{0};
int TestMode = 0;
int DebugLevel = 0;
int AppRunning = 0;
char PluginListFileName[32] = "plugins.dat";
int16_t StartupSongLoad = 0;
int StopOnLoadError = 1;
int VistaMode = 0;
int ShowPluginIds = 0;
int PluginScanChild = 0;
char TestFolder[260] = "";
WindowHandle PluginSetupDialog = nullptr;
int16_t SongLoadRunning = 0;

void AppendTestLog(const char* name, const char* line) {
  if (!TestFolder[0]) return;
  char path[300];
  // With a 259-character folder and the backslash, 39 characters remain for the name; a longer
  // path is cut, not overrun.
  std::snprintf(path, sizeof path, "%s\\%s", TestFolder, name);
  // A failed open drops the line silently.
  if (FILE* log = std::fopen(path, "a")) {
    std::fprintf(log, "%s\n", line);
    std::fclose(log);
  }
}
