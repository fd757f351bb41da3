// The scan's interface natively: there is no folder picker, set-up dialog or child process; the
// folder choice is made through the tests' hook.
#include "plugins/plugin_host.h"
#include "plugins/plugin_scan.h"

int ChooseVstFolder(WindowHandle) {
  char shown[PluginPathSize];
  PrepareVstFolderChoice(shown, sizeof shown);
  VstFolderChoiceHook hook = GetVstFolderChoiceHook();
  if (!hook) return 0;
  char chosen[PluginPathSize] = "";
  if (!hook(shown, chosen, sizeof chosen)) return 0;
  TakeChosenVstFolder(chosen);
  return 1;
}

void ShowPluginSetupDialog(WindowHandle) {}
WindowHandle CheckedOwnerWindow(WindowHandle) { return nullptr; }
void PumpWhileSetupRuns() {}
void RunPluginSetupFromMenu() {}
