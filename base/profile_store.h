// Profile (ini) files, read and written by file, section and key. The Windows-free code reaches
// them only through these calls; the platform body sits behind them, and a store can be put in
// its place (tests install the in-memory store so that nothing touches the Windows folder).
#pragma once

struct ProfileStore {
  // Copies the value of key (or def when the key is missing) into out, at most size - 1
  // characters, always terminated; returns the number of characters copied.
  int (*read)(const char* file, const char* section, const char* key, const char* def, char* out,
              int size);
  // Writes value under key; returns 1 when it was stored.
  int (*write)(const char* file, const char* section, const char* key, const char* value);
};

int ReadProfileText(const char* file, const char* section, const char* key, const char* def,
                    char* out, int size);
int WriteProfileText(const char* file, const char* section, const char* key, const char* value);

// Replaces the store the two calls use; null puts the platform's own back.
void SetProfileStore(const ProfileStore* store);
// The platform's own store: the Windows profile functions, or the in-memory store natively.
const ProfileStore* PlatformProfileStore();
// A store kept in memory for the life of the process; names compare without regard to case.
const ProfileStore* MemoryProfileStore();
void ClearMemoryProfileStore();
