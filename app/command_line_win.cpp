// The file on the command line made absolute by the system's own rules for the current folder.
#include <windows.h>

#include <cstring>

#include "app/command_line.h"

void MakeFileArgumentAbsolute(CommandLineSwitches* switches) {
  if (!switches || !switches->fileArgument[0]) return;
  char full[CommandFileArgumentSize];
  const DWORD n = GetFullPathNameA(switches->fileArgument, sizeof full, full, nullptr);
  if (n == 0 || n >= sizeof full) return;
  std::memcpy(switches->fileArgument, full, n + 1);
}
