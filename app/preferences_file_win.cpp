// The process priority class.
#include <windows.h>

#include "app/preferences_file.h"

namespace priority_platform {

bool SetClass(int priorityClass) {
  // The order must match the class numbers 0 to 4 that ApplyProcessPriority uses.
  static const DWORD kClasses[5] = {IDLE_PRIORITY_CLASS, BELOW_NORMAL_PRIORITY_CLASS,
                                    NORMAL_PRIORITY_CLASS, ABOVE_NORMAL_PRIORITY_CLASS,
                                    HIGH_PRIORITY_CLASS};
  // Any other number counts as normal.
  if (priorityClass < 0 || priorityClass > 4) priorityClass = 2;
  HANDLE process = GetCurrentProcess();
  // Reading the class back proves that the process really has it.
  return SetPriorityClass(process, kClasses[priorityClass]) &&
         GetPriorityClass(process) == kClasses[priorityClass];
}

}  // namespace priority_platform
