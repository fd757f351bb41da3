// The plug-in scan. It runs in the "-pluginsetup" child: the VST folder is walked for libraries,
// each new one is loaded once in probe mode to learn its name, kind and unique id, the user
// switches plug-ins on and off in the "Plugins" dialog, and "plugins.dat" is written. The parent
// only waits and reads the child's exit code.
#pragma once

#include <cstdint>

#include "base/app_state.h"
#include "plugins/plugin_table.h"

// Exit codes of the child.
enum : int {
  PluginSetupFailed = 2,  // cancelled or failed (also after an exception)
  PluginSetupNoneFound = 3,
  PluginSetupDone = 4,
};

// The body of the child.
int RunPluginSetup(WindowHandle owner);
// Number of plug-ins in the scan list, or -1 when the VST scan was cancelled.
int RunPluginScan(WindowHandle owner);
// DirectX filters are enumerated by the DirectX side of the host; without it the stored DirectX
// records are kept as they are.
int ScanDxPlugins(WindowHandle owner);
// 1, or 0 when cancelled.
int ScanVstPlugins(WindowHandle owner);
// Walks folder (depth first when recurse is set) for plug-in libraries; quiet scans log nothing.
void ScanVstFolder(const char* folder, const char* root, int recurse, int quiet);
// Takes one library into the scan list (a stored record when the list knows it, else a probe).
void ScanVstLibrary(const char* path);
// Counts a probed plug-in's named programs (the scan's rules).
int16_t CountNamedPrograms(PluginInstance* instance);
// The rule for one program name: does it count, and does counting stop after it.
bool ProgramNameCounts(const char* name, const char* previous, bool* stop);

// 1 chosen, 0 declined (platform: the folder picker on Windows).
int ChooseVstFolder(WindowHandle owner);
// Tests choose the folder through this hook: while one is set it is asked instead of the picker,
// with the folder the picker would show; it answers 0 to decline or writes the chosen folder.
using VstFolderChoiceHook = int (*)(const char* shown, char* chosen, int size);
void SetVstFolderChoiceHook(VstFolderChoiceHook hook);
// The part of the choice every platform shares: the folder to show, and taking the chosen one
// (a drive root keeps the previous folder; "VSTPath" and "LastVSTPath" are written).
void PrepareVstFolderChoice(char* shown, int size);
void TakeChosenVstFolder(const char* chosen);
VstFolderChoiceHook GetVstFolderChoiceHook();
// The "Plugins" dialog (platform).
void ShowPluginSetupDialog(WindowHandle owner);
// Appends text and "\r\n" to "plugin_setup_log.txt" in the program folder.
void LogPluginSetup(const char* text);
// After a setup or a change of rate or device: every instance is released and made again.
void ReloadPluginTable();
// The warning for a track whose plug-in effect cannot run; the track is switched off.
void WarnMissingPlugin(int16_t track, int warn);

// Set by the song loader while a song loads: the warning then offers "OK to &All", which sets
// MissingPluginWarningsOff for the rest of that load.
extern int16_t MissingPluginLoadActive;
extern int16_t MissingPluginWarningsOff;

// The scan's changed and rescan flags.
extern int16_t VstPluginsChanged;
extern int16_t DxPluginsChanged;
extern int16_t RescanVst;
extern int16_t RescanDx;
// The first list position the VST part of the running scan took.
extern int16_t VstScanStart;

// The default preset folders of the plug-ins in the scan list (kind 0, 2 or 3); ask 0 builds
// them without questions.
void BuildDefaultPresets(int16_t kind, int ask);

// The child's owner window as given on its command line, accepted only when it is a window.
WindowHandle CheckedOwnerWindow(WindowHandle given);
