// Where the instrument keeps its settings: named text and 32-bit number values under the key
// "software\fennick". On Windows that is the registry (written for the current user, read back
// from the machine-wide key when the user has no value); natively an in-memory store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

class SettingsStore {
 public:
  virtual ~SettingsStore() = default;
  // The text value into buffer (cut to size - 1 characters and terminated). False when the key
  // cannot be opened, the value is missing or is not text; the buffer is then untouched.
  virtual bool ReadText(const char* name, char* buffer, size_t size) = 0;
  virtual bool WriteText(const char* name, const char* text) = 0;
  // value becomes 0 when the value is missing or not a number; false only when the key cannot be
  // opened, leaving value untouched.
  virtual bool ReadNumber(const char* name, uint32_t* value) = 0;
  virtual bool WriteNumber(const char* name, uint32_t value) = 0;
};

// Values in memory; "reachable" off behaves like a key that cannot be opened or written.
class MemorySettingsStore : public SettingsStore {
 public:
  bool ReadText(const char* name, char* buffer, size_t size) override;
  bool WriteText(const char* name, const char* text) override;
  bool ReadNumber(const char* name, uint32_t* value) override;
  bool WriteNumber(const char* name, uint32_t value) override;

  void SetReachable(bool reachable);
  void Clear();
  bool HasValue(const std::string& name) const;

 private:
  struct Value {
    bool isNumber = false;
    std::string text;
    uint32_t number = 0;
  };
  mutable std::mutex mutex_;
  std::map<std::string, Value> values_;
  bool reachable_ = true;
};

// The store the instrument uses: the platform's unless one was installed.
SettingsStore& InstrumentSettings();
// Installs a store (tests); null returns to the platform's.
void UseInstrumentSettings(SettingsStore* store);
// The platform's store: the registry on Windows, a process-wide memory store natively.
SettingsStore& PlatformSettingsStore();
