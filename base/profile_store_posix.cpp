// Natively there is no Windows folder: profile files live in the in-memory store.
#include "base/profile_store.h"

const ProfileStore* PlatformProfileStore() { return MemoryProfileStore(); }
