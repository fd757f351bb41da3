// Natively there is no registry: the settings store keeps its values in memory.
#include "base/settings_store.h"

const SettingsRegistry* PlatformSettingsRegistry() { return MemorySettingsRegistry(); }
