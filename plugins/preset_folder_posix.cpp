// The presets folder choice natively: there is no shell picker; tests answer through the hook.
#include <cstdio>
#include <cstring>

#include "plugins/preset_files.h"

int ChoosePresetsFolder(WindowHandle, char* folder) {
  PresetsFolderHook hook = GetPresetsFolderHook();
  if (!folder || !hook) return 0;
  char chosen[260] = "";
  if (!hook(folder, chosen, sizeof chosen)) return 0;
  const size_t n = std::strlen(chosen);
  if (n == 0 || n + 2 > 260) return 0;
  std::snprintf(folder, 260, "%s%s", chosen, chosen[n - 1] == '/' ? "" : "/");
  return 1;
}
