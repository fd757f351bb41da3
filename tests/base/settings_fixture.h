// Settings for native tests: the in-memory ini files and the in-memory registry, both empty.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "base/app_state.h"
#include "base/profile_store.h"
#include "base/settings_store.h"

namespace corvina_test {

class SettingsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ClearMemoryProfileStore();
    SetProfileStore(MemoryProfileStore());
    ClearMemorySettingsRegistry();
    SetMemorySettingsRegistryAvailable(true);
    SetSettingsRegistry(MemorySettingsRegistry());
    ResetSettingsRegistryKey();
  }
  void TearDown() override {
    // A test may end with the registry switched off, so it is switched on again for the next one.
    SetMemorySettingsRegistryAvailable(true);
    ClearMemorySettingsRegistry();
    SetSettingsRegistry(nullptr);
    SetProfileStore(nullptr);
    ClearMemoryProfileStore();
  }

  static std::string Ini(const char* section, const char* key, const char* def = "<none>") {
    char text[600];
    ReadProfileText(SettingsFilePath, section, key, def, text, sizeof text);
    return text;
  }
  static void SetIni(const char* section, const char* key, const char* value) {
    WriteProfileText(SettingsFilePath, section, key, value);
  }
  // Reads through both stores: the registry first, then the ini file, then def.
  static std::string Setting(const char* section, const char* key, const char* def = "<none>") {
    char text[600];
    ReadSetting(section, key, def, text, sizeof text, SettingsFilePath);
    return text;
  }
};

}  // namespace corvina_test
