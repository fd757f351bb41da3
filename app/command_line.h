// The program's command line: one switch or a file to open. The program entry reads the switches
// with ParseCommandLine and acts on what it found; the parser itself changes no global.
#pragma once

#include <cstddef>
#include <cstdint>

// What the process is started for.
enum class StartupMode {
  Normal,       // the sequencer, with or without a file to open
  PluginSetup,  // "-pluginsetup": the plug-in scan child
  Uninstall,    // "-uninstall"
  Autorun,      // "/autorun"
};

constexpr size_t CommandFileArgumentSize = 1024;

struct CommandLineSwitches {
  StartupMode mode = StartupMode::Normal;
  int testMode = 0;              // "-test" N (stored whatever its value)
  int debugLevel = 0;            // "-debug" N (stored whatever its value)
  bool showTestModeMessage = false;  // "-test" with N in 1..6: "Running test mode %d"
  bool vista = false;            // "-vista"
  bool pluginIds = false;        // "-pluginid"
  bool noLoadError = false;      // "-noloaderror"
  bool noBufferGuard = false;    // "-nobufferguard"
  // "-pluginsetup": the parent main window's handle and the scan's flags number.
  uint32_t pluginSetupParent = 0;
  int pluginSetupFlags = 0;
  // The file to open; empty when the text was a switch or there was none.
  char fileArgument[CommandFileArgumentSize] = {};
};

// Reads the argument text of the program (the command line without the program's own path).
// A launcher that passes the program's path first is recognised by ".exe ": the arguments then
// start after it. Only the first switch that matches acts, and a switch counts only when the whole
// text is that switch ("-test", "-debug" and "-pluginsetup" are followed by their values); any
// other text is the path of a file to open. A path given between double quotes loses them.
void ParseCommandLine(const char* text, CommandLineSwitches* out);

// Makes the file to open an absolute path against the current folder, so that a song given
// relative to where the program was started finds the files beside it; '/' counts as a separator
// as '\\' does. An absolute path keeps its place; one that would not fit is left as it was.
void MakeFileArgumentAbsolute(CommandLineSwitches* switches);
