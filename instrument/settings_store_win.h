// The registry store (Windows builds only).
#pragma once

#include <string>

#include "instrument/settings_store.h"

// The instrument's key below the current user's and the machine's roots.
const char kInstrumentSettingsKey[] = "software\\fennick";

class RegistrySettingsStore : public SettingsStore {
 public:
  explicit RegistrySettingsStore(const char* keyPath);
  bool ReadText(const char* name, char* buffer, size_t size) override;
  bool WriteText(const char* name, const char* text) override;
  bool ReadNumber(const char* name, uint32_t* value) override;
  bool WriteNumber(const char* name, uint32_t value) override;

 private:
  std::string keyPath_;
};
