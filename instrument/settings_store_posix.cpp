/*
 * Serves one process-wide in-memory store, built at the first call.
 */
#include "instrument/settings_store.h"

SettingsStore& PlatformSettingsStore() {
  static MemorySettingsStore store;
  return store;
}
