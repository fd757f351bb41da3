/*
 * Routes profile reads and writes to the installed store, or to the platform's own when none is
 * installed. It also holds the in-memory store, a map from folded file, section and key to text,
 * whose reads, writes and clearing share one mutex.
 */
#include "base/profile_store.h"

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

std::string Folded(const char* text) {
  std::string s = text ? text : "";
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The newlines keep the parts apart, so section "ab" with key "c" does not collide with "a" and
// "bc".
std::string MemoryKey(const char* file, const char* section, const char* key) {
  return Folded(file) + '\n' + Folded(section) + '\n' + Folded(key);
}

// A function-local static is built on first use, so initialisers in other files can already call
// the store.
std::mutex& MemoryLock() {
  static std::mutex m;
  return m;
}

std::map<std::string, std::string>& MemoryValues() {
  static std::map<std::string, std::string> values;
  return values;
}

int CopyOut(const char* text, char* out, int size) {
  if (!out || size <= 0) return 0;
  size_t n = std::strlen(text);
  // One byte is kept for the terminator: "hello" with size 4 gives "hel" and returns 3.
  if (n > static_cast<size_t>(size - 1)) n = static_cast<size_t>(size - 1);
  std::memcpy(out, text, n);
  out[n] = 0;
  return static_cast<int>(n);
}

int MemoryRead(const char* file, const char* section, const char* key, const char* def,
               char* out, int size) {
  std::lock_guard<std::mutex> hold(MemoryLock());
  auto it = MemoryValues().find(MemoryKey(file, section, key));
  if (it == MemoryValues().end()) return CopyOut(def ? def : "", out, size);
  return CopyOut(it->second.c_str(), out, size);
}

int MemoryWrite(const char* file, const char* section, const char* key, const char* value) {
  if (!section || !key) return 0;
  std::lock_guard<std::mutex> hold(MemoryLock());
  // A null value deletes the key, as the Windows profile functions do, and still reports 1 if it
  // was absent.
  if (!value)
    MemoryValues().erase(MemoryKey(file, section, key));
  else
    MemoryValues()[MemoryKey(file, section, key)] = value;
  return 1;
}

const ProfileStore g_memory_store = {MemoryRead, MemoryWrite};
const ProfileStore* g_store = nullptr;

const ProfileStore* CurrentStore() { return g_store ? g_store : PlatformProfileStore(); }

}  // namespace

const ProfileStore* MemoryProfileStore() { return &g_memory_store; }

void ClearMemoryProfileStore() {
  std::lock_guard<std::mutex> hold(MemoryLock());
  MemoryValues().clear();
}

// Only the pointer is kept, so the store must outlive its use.
void SetProfileStore(const ProfileStore* store) { g_store = store; }

int ReadProfileText(const char* file, const char* section, const char* key, const char* def,
                    char* out, int size) {
  return CurrentStore()->read(file, section, key, def, out, size);
}

int WriteProfileText(const char* file, const char* section, const char* key, const char* value) {
  return CurrentStore()->write(file, section, key, value);
}
