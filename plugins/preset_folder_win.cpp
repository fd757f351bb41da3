// The presets folder picker of the program export.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "plugins/folder_picker.h"
#include "plugins/preset_files.h"

// Asks the hook if one is set, otherwise the shell, and writes to folder only after a usable
// choice, so a cancelled call keeps the start folder.
int ChoosePresetsFolder(WindowHandle owner, char* folder) {
  if (!folder) return 0;
  char chosen[MAX_PATH] = "";
  if (PresetsFolderHook hook = GetPresetsFolderHook()) {
    if (!hook(folder, chosen, sizeof chosen)) return 0;
  } else {
    char lower[MAX_PATH];
    std::snprintf(lower, sizeof lower, "%s", folder);
    CharLowerA(lower);
    char prompt[MAX_PATH + 80];
    std::snprintf(prompt, sizeof prompt, "The currently selected folder for your preset files is %s", lower);
    // The picker selects a folder given without its trailing backslash.
    char start[MAX_PATH];
    std::snprintf(start, sizeof start, "%s", folder);
    const size_t n = std::strlen(start);
    // A root such as "C:\" keeps its backslash, because "C:" alone does not mean the root.
    if (n > 3 && start[n - 1] == '\\') start[n - 1] = '\0';
    if (!PickFolderWithShell(owner, "Presets Folder", prompt, start, chosen, sizeof chosen)) return 0;
  }
  const size_t n = std::strlen(chosen);
  // Leaves room for a backslash and the terminator: 258 characters pass, 259 are refused.
  if (n == 0 || n + 2 > 260) return 0;
  std::snprintf(folder, 260, "%s%s", chosen, chosen[n - 1] == '\\' ? "" : "\\");
  return 1;
}
