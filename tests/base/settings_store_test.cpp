/*
 * Tests the settings calls on the in-memory registry and ini files that SettingsFixture empties
 * before each test. A read asks the registry, then the ini file, then takes the caller's default,
 * while a write goes to the registry as long as that is available. The tests seed the ini file
 * directly with SetIni and look into it with Ini, which shows where a value really went. Integer
 * reads and the encoding of keys made from paths are covered too.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/settings_file.h"
#include "base/settings_store.h"
#include "tests/base/settings_fixture.h"

namespace {

using corvina_test::SettingsFixture;

class SettingsStoreTest : public SettingsFixture {};

TEST_F(SettingsStoreTest, ReadsTheRegistryFirstAndTheIniFileWhenTheValueIsMissing) {
  SetIni("MRU Files", "MRU1", "c:\\from\\ini.trk");
  SetIni("MRU Files", "MRU2", "c:\\ini\\only.trk");
  ASSERT_TRUE(WriteSetting("MRU Files", "MRU1", "c:\\from\\registry.trk", SettingsFilePath));

  char out[64];
  EXPECT_EQ(ReadSetting("MRU Files", "MRU1", "", out, sizeof out, SettingsFilePath), 20);
  EXPECT_STREQ(out, "c:\\from\\registry.trk");
  // Names compare without regard to case, as the registry's do.
  EXPECT_EQ(Setting("mru files", "mru1"), "c:\\from\\registry.trk");
  // A value the registry does not hold comes from the ini file, then from the default.
  EXPECT_EQ(Setting("MRU Files", "MRU2"), "c:\\ini\\only.trk");
  EXPECT_EQ(Setting("MRU Files", "MRU3", "none"), "none");
  // The write went to the registry, not to the ini file.
  EXPECT_EQ(Ini("MRU Files", "MRU1"), "c:\\from\\ini.trk");
}

TEST_F(SettingsStoreTest, WithoutTheRegistryEverythingGoesThroughTheIniFile) {
  SetIni("MRU Files", "MRU1", "c:\\songs\\old.trk");
  ASSERT_TRUE(WriteSetting("MRU Files", "MRU1", "c:\\songs\\kept.trk", SettingsFilePath));
  // Switching the registry off hides its values without erasing them: kept.trk answers again once
  // it is back on.
  SetMemorySettingsRegistryAvailable(false);

  EXPECT_EQ(Setting("MRU Files", "MRU1"), "c:\\songs\\old.trk");
  ASSERT_TRUE(WriteSetting("Startup", "OK", "1", SettingsFilePath));
  EXPECT_EQ(Ini("Startup", "OK"), "1");

  SetMemorySettingsRegistryAvailable(true);
  EXPECT_EQ(Setting("MRU Files", "MRU1"), "c:\\songs\\kept.trk");
  EXPECT_EQ(Setting("Startup", "OK"), "1");  // the registry lacks it: the ini file answers
}

TEST_F(SettingsStoreTest, ALongValueIsCutToTheBuffer) {
  ASSERT_TRUE(WriteSetting("MRU Files", "MRU1", "c:\\a\\long\\path.trk", SettingsFilePath));
  char out[8] = "";
  // Eight bytes take seven characters and the terminator, and the result is the cut length, not
  // the full one.
  EXPECT_EQ(ReadSetting("MRU Files", "MRU1", "", out, sizeof out, SettingsFilePath), 7);
  EXPECT_STREQ(out, "c:\\a\\lo");
}

TEST_F(SettingsStoreTest, DeletingTheTreeRemovesEverySectionAndNothingElse) {
  ASSERT_TRUE(WriteSetting("MRU Files", "MRU1", "a", SettingsFilePath));
  ASSERT_TRUE(WriteSetting("Startup", "Entries", "001", SettingsFilePath));
  ASSERT_TRUE(WriteSetting("Startup\\Deeper", "x", "1", SettingsFilePath));
  // A neighbour whose name merely begins with the program's.
  std::string saved = SettingsRegistryKey;
  // The prefix comes from the saved copy because snprintf may not read from the buffer it writes
  // to.
  std::snprintf(SettingsRegistryKey, sizeof SettingsRegistryKey, "%s2", saved.c_str());
  ASSERT_TRUE(WriteSetting("Startup", "Entries", "keep", SettingsFilePath));
  std::snprintf(SettingsRegistryKey, sizeof SettingsRegistryKey, "%s", saved.c_str());

  ASSERT_TRUE(DeleteSettingsTree());
  EXPECT_EQ(Setting("MRU Files", "MRU1"), "<none>");
  EXPECT_EQ(Setting("Startup", "Entries"), "<none>");
  EXPECT_EQ(Setting("Startup\\Deeper", "x"), "<none>");
  std::snprintf(SettingsRegistryKey, sizeof SettingsRegistryKey, "%s2", saved.c_str());
  EXPECT_EQ(Setting("Startup", "Entries"), "keep");
}

TEST_F(SettingsStoreTest, IntegersReadAsTheProfileFunctionsReadThem) {
  // A missing or empty value gives the default, 42. Otherwise blanks and a sign may come first and
  // the digits count up to the first other character, so "12abc" is 12. Text without digits gives
  // 0, not the default, and numbers too large for an int stop at its limits.
  struct Case {
    const char* stored;  // null: the key is missing
    int expected;
  } cases[] = {
      {nullptr, 42}, {"", 42},       {"12", 12},    {"-1", -1},   {"  7", 7},
      {"+5", 5},     {"12abc", 12},  {"abc", 0},    {"-", 0},     {"99999999999", 2147483647},
      {"-99999999999", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    if (c.stored) SetIni("Defaults", "Number", c.stored);
    EXPECT_EQ(ReadIniInt("Defaults", "Number", 42, SettingsFilePath), c.expected)
        << (c.stored ? c.stored : "(missing)");
    // Emptying the store after each case lets the missing-key case hold wherever it stands in the
    // table.
    ClearMemoryProfileStore();
  }
}

TEST_F(SettingsStoreTest, KeysBuiltFromPathsSurviveAnEqualsSign) {
  // "=" becomes %3D. A percent sign becomes %25 only in the path that also holds "=", so "100%"
  // stays as it is and "50%=half" turns into "50%25%3Dhalf".
  struct Case {
    const char* path;
    const char* key;
  } cases[] = {
      {"c:\\songs\\a.trk", "c:\\songs\\a.trk"},          // unchanged, so older entries still match
      {"c:\\100%\\a.trk", "c:\\100%\\a.trk"},
      {"c:\\x=y\\a.trk", "c:\\x%3Dy\\a.trk"},
      {"c:\\50%=half\\b.trk", "c:\\50%25%3Dhalf\\b.trk"},
  };
  for (const Case& c : cases) {
    char key[64];
    EncodeSettingsKey(c.path, key, sizeof key);
    EXPECT_STREQ(key, c.key);
  }
  // An ini line splits at its first "=", so the raw path would read back as the key "c:\x". The
  // second write uses just that path to prove that the two entries stay apart.
  ASSERT_TRUE(WritePathKeyedSetting("LastCopyName", "c:\\x=y\\a.trk", "c:\\out\\a.wav",
                                    SettingsFilePath));
  ASSERT_TRUE(WritePathKeyedSetting("LastCopyName", "c:\\x", "c:\\other.wav", SettingsFilePath));
  char out[64];
  ReadPathKeyedSetting("LastCopyName", "c:\\x=y\\a.trk", "", out, sizeof out, SettingsFilePath);
  EXPECT_STREQ(out, "c:\\out\\a.wav");
  ReadPathKeyedSetting("LastCopyName", "c:\\x", "", out, sizeof out, SettingsFilePath);
  EXPECT_STREQ(out, "c:\\other.wav");
  // An encoded key never cuts into the middle of an escape.
  char small[5];
  // Four characters fit. After "ab" the escape %3D would need three more, so the key ends there,
  // and "cd" is not moved up into the free space.
  EncodeSettingsKey("ab=cd", small, sizeof small);
  EXPECT_STREQ(small, "ab");
}

}  // namespace
