/*
 * Keeps named settings in a mutex-guarded map and picks the store that the instrument's settings
 * go to. A read or write takes the lock, fails while the store is marked unreachable, then finds
 * the value by name; a name holds either a text or a number, whichever was written last.
 * InstrumentSettings returns the installed store, or the platform's while the installed pointer is
 * null.
 */
#include "instrument/settings_store.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<SettingsStore*> g_installedStore{nullptr};

// size must be at least 1, because size - 1 would wrap at 0; ReadText turns 0 away first. With
// size 4, "hello" becomes "hel".
void CopyCut(const std::string& text, char* buffer, size_t size) {
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

bool MemorySettingsStore::ReadText(const char* name, char* buffer, size_t size) {
  if (!name || !buffer || size == 0) return false;
  std::lock_guard<std::mutex> hold(mutex_);
  if (!reachable_) return false;
  auto it = values_.find(name);
  if (it == values_.end() || it->second.isNumber) return false;
  CopyCut(it->second.text, buffer, size);
  return true;
}

bool MemorySettingsStore::WriteText(const char* name, const char* text) {
  if (!name || !text) return false;
  std::lock_guard<std::mutex> hold(mutex_);
  if (!reachable_) return false;
  Value& v = values_[name];
  // An earlier number stays in v, but this flag hides it from ReadNumber.
  v.isNumber = false;
  v.text = text;
  return true;
}

bool MemorySettingsStore::ReadNumber(const char* name, uint32_t* value) {
  if (!name || !value) return false;
  std::lock_guard<std::mutex> hold(mutex_);
  if (!reachable_) return false;
  auto it = values_.find(name);
  *value = (it != values_.end() && it->second.isNumber) ? it->second.number : 0;
  return true;
}

bool MemorySettingsStore::WriteNumber(const char* name, uint32_t value) {
  if (!name) return false;
  std::lock_guard<std::mutex> hold(mutex_);
  if (!reachable_) return false;
  Value& v = values_[name];
  v.isNumber = true;
  v.text.clear();
  v.number = value;
  return true;
}

void MemorySettingsStore::SetReachable(bool reachable) {
  std::lock_guard<std::mutex> hold(mutex_);
  reachable_ = reachable;
}

void MemorySettingsStore::Clear() {
  std::lock_guard<std::mutex> hold(mutex_);
  values_.clear();
}

bool MemorySettingsStore::HasValue(const std::string& name) const {
  std::lock_guard<std::mutex> hold(mutex_);
  return values_.count(name) != 0;
}

SettingsStore& InstrumentSettings() {
  SettingsStore* store = g_installedStore.load(std::memory_order_acquire);
  return store ? *store : PlatformSettingsStore();
}

// Only the pointer is kept, so the store must outlive its use here.
void UseInstrumentSettings(SettingsStore* store) {
  g_installedStore.store(store, std::memory_order_release);
}
