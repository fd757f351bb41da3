/*
 * Exercises the registry-backed settings store against the real Windows registry. Each test works
 * on a key path of its own; the helpers reach the machine-wide copy of that path directly through
 * the Win32 API, while the store under test is created on the same path and does the reading and
 * writing. Together the tests fix the precedence: writes go to the user's root, and the machine's
 * values are read while the user has none. Seeding needs a process that may write to
 * HKEY_LOCAL_MACHINE.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "instrument/settings_store_win.h"

namespace {

// A private key below both roots, removed before and after each test.
class RegistryStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart and the test name keeps tests apart, as in
    // "software\fennick-test-1234-FallsBackToTheMachineKey".
    key_ = "software\\fennick-test-" + std::to_string(GetCurrentProcessId()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    Remove();
  }
  void TearDown() override { Remove(); }
  void Remove() {
    // The results are ignored because a key that was never created makes the call fail, which is
    // the usual case here.
    RegDeleteKeyA(HKEY_CURRENT_USER, key_.c_str());
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, key_.c_str());
  }
  bool SeedMachine(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
      return false;
    }
    // The result is held back so that the key handle is closed on failure too.
    const bool ok = RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size) ==
                    ERROR_SUCCESS;
    RegCloseKey(key);
    return ok;
  }
  bool MachineHas(const char* name) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key_.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) {
      return false;
    }
    // With null buffers the query only asks whether the value exists, whatever its type or size.
    const bool found = RegQueryValueExA(key, name, nullptr, nullptr, nullptr, nullptr) ==
                       ERROR_SUCCESS;
    RegCloseKey(key);
    return found;
  }
  std::string key_;
};

TEST_F(RegistryStore, WritesForTheUserAndReadsBack) {
  RegistrySettingsStore store(key_.c_str());
  char text[16] = "keep";
  uint32_t number = 5;
  // Neither key exists yet.
  EXPECT_FALSE(store.ReadText("OrielPresets", text, sizeof text));
  EXPECT_STREQ(text, "keep");
  EXPECT_FALSE(store.ReadNumber("OrielStereoOuts", &number));
  EXPECT_EQ(number, 5u);

  ASSERT_TRUE(store.WriteText("OrielPresets", "C:\\presets\\long name"));
  ASSERT_TRUE(store.WriteNumber("OrielStereoOuts", 3));
  EXPECT_FALSE(MachineHas("OrielPresets"));

  // The 16-byte buffer holds 15 characters and the terminator, so the 20-character path loses "
  // name" and the read still succeeds.
  ASSERT_TRUE(store.ReadText("OrielPresets", text, sizeof text));
  EXPECT_STREQ(text, "C:\\presets\\long");  // cut to the buffer
  ASSERT_TRUE(store.ReadNumber("OrielStereoOuts", &number));
  EXPECT_EQ(number, 3u);
  // The key is open but the value is missing: text fails, a number reads 0.
  EXPECT_FALSE(store.ReadText("Missing", text, sizeof text));
  ASSERT_TRUE(store.ReadNumber("Missing", &number));
  EXPECT_EQ(number, 0u);
  // A number is not text.
  EXPECT_FALSE(store.ReadText("OrielStereoOuts", text, sizeof text));
}

TEST_F(RegistryStore, FallsBackToTheMachineKey) {
  const char machineText[] = "from machine";
  const DWORD machineNumber = 2;
  ASSERT_TRUE(SeedMachine("OrielLoadPresetPath", REG_SZ, machineText, sizeof machineText));
  ASSERT_TRUE(SeedMachine("OrielMonoOuts", REG_DWORD, &machineNumber, sizeof machineNumber));

  RegistrySettingsStore store(key_.c_str());
  char text[64];
  uint32_t number = 0;
  ASSERT_TRUE(store.ReadText("OrielLoadPresetPath", text, sizeof text));
  EXPECT_STREQ(text, "from machine");
  ASSERT_TRUE(store.ReadNumber("OrielMonoOuts", &number));
  EXPECT_EQ(number, 2u);

  // The user's own value wins once written; the machine's stays as it was.
  ASSERT_TRUE(store.WriteText("OrielLoadPresetPath", "from user"));
  // Zero is a real value here: it must hide the machine's 2 and not count as missing.
  ASSERT_TRUE(store.WriteNumber("OrielMonoOuts", 0));
  ASSERT_TRUE(store.ReadText("OrielLoadPresetPath", text, sizeof text));
  EXPECT_STREQ(text, "from user");
  ASSERT_TRUE(store.ReadNumber("OrielMonoOuts", &number));
  EXPECT_EQ(number, 0u);
  EXPECT_TRUE(MachineHas("OrielLoadPresetPath"));
}

}  // namespace
