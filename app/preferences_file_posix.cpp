// Natively the process keeps its priority; every class counts as kept.
#include "app/preferences_file.h"

namespace priority_platform {

bool SetClass(int) { return true; }

}  // namespace priority_platform
