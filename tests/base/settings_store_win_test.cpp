/*
 * Runs the settings code against the Windows registry and profile functions and checks the results
 * with direct API calls, so that a mistake shared by the reading and writing code would still
 * show. The code under test finds its key and file through the globals SettingsRegistryKey and
 * SettingsFilePath. The fixture points both at names made from the process id and the test's name,
 * and puts them back afterwards. The later tests use the same ini file for preferences and process
 * priority, and a temporary folder for the colour scheme settings.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/app_state.h"
#include "app/preferences_file.h"
#include "base/preferences.h"
#include "base/profile_store.h"
#include "base/settings_file.h"
#include "base/settings_store.h"
#include "engine/worker_threads.h"
#include "tests/support/test_support.h"
#include "ui/colours.h"

namespace {

// The real registry and profile functions, on a key and an ini file of this test's own: the key
// below the current user, the ini file by its bare name in the Windows folder.
class RealSettingsStore : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = std::string("corvina-test-") + std::to_string(GetCurrentProcessId()) + "-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    key_ = "Software\\" + name;
    ini_ = name + ".ini";
    std::snprintf(SettingsRegistryKey, sizeof SettingsRegistryKey, "%s", key_.c_str());
    std::snprintf(savedIni_, sizeof savedIni_, "%s", SettingsFilePath);
    std::snprintf(SettingsFilePath, sizeof SettingsFilePath, "%s", ini_.c_str());
    SetSettingsRegistry(nullptr);
    SetProfileStore(nullptr);
    // Must follow the redirection above, since DeleteSettingsTree deletes whatever tree
    // SettingsRegistryKey names at that moment. For the same reason TearDown calls it before
    // restoring the names.
    Remove();
  }
  void TearDown() override {
    Remove();
    ResetSettingsRegistryKey();
    std::snprintf(SettingsFilePath, sizeof SettingsFilePath, "%s", savedIni_);
  }
  // The profile functions look up a bare file name in the Windows folder, but DeleteFileA would
  // look in the current folder, so the full path is built here. Results are ignored because a test
  // need not have created either the key or the file.
  void Remove() {
    DeleteSettingsTree();
    char folder[MAX_PATH];
    GetWindowsDirectoryA(folder, sizeof folder);
    DeleteFileA((std::string(folder) + "\\" + ini_).c_str());
  }
  // Reads one value past the settings code. The marker texts tell a missing section key, a missing
  // value and a value that is not a string apart in a failure message.
  std::string RawValue(const char* section, const char* name) {
    HKEY key;
    std::string path = key_ + "\\" + section;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
      return "<no key>";
    char text[512] = "";
    DWORD size = sizeof text;
    DWORD type = 0;
    LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (r != ERROR_SUCCESS) return "<no value>";
    return type == REG_SZ ? text : "<not text>";
  }
  static std::string Setting(const char* section, const char* key) {
    char text[512];
    ReadSetting(section, key, "<none>", text, sizeof text, SettingsFilePath);
    return text;
  }
  std::string key_;
  std::string ini_;
  char savedIni_[260];
};

TEST_F(RealSettingsStore, ValuesGoToTheSectionKeysOfTheCurrentUser) {
  ASSERT_TRUE(WriteSetting("MRU Files", "MRU1", "c:\\songs\\a.trk", SettingsFilePath));
  ASSERT_TRUE(WriteSetting("Startup", "000", "12,1,c:\\songs\\a.trk", SettingsFilePath));
  EXPECT_EQ(RawValue("MRU Files", "MRU1"), "c:\\songs\\a.trk");
  EXPECT_EQ(RawValue("Startup", "000"), "12,1,c:\\songs\\a.trk");
  EXPECT_EQ(Setting("mru files", "mru1"), "c:\\songs\\a.trk");
  char small[6];
  // RegQueryValueExA reports ERROR_MORE_DATA when a value does not fit and promises no partial
  // text, so the cut to five characters is the work of the settings code.
  EXPECT_EQ(ReadSetting("MRU Files", "MRU1", "", small, sizeof small, SettingsFilePath), 5);
  EXPECT_STREQ(small, "c:\\so");
  // Nothing went into the ini file.
  char text[64];
  GetPrivateProfileStringA("MRU Files", "MRU1", "<none>", text, sizeof text, ini_.c_str());
  EXPECT_STREQ(text, "<none>");
}

TEST_F(RealSettingsStore, AMissingValueOrAValueOfAnotherTypeIsReadFromTheIniFile) {
  ASSERT_TRUE(WritePrivateProfileStringA("MRU Files", "MRU2", "c:\\ini\\b.trk", ini_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("MRU Files", "MRU3", "c:\\ini\\c.trk", ini_.c_str()));
  HKEY key;
  std::string path = key_ + "\\MRU Files";
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // MRU3 now exists in both places, as a number in the registry and as text in the ini file. The
  // text must win, so a value of the wrong type counts as missing.
  DWORD number = 5;
  RegSetValueExA(key, "MRU3", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
  RegCloseKey(key);
  EXPECT_EQ(Setting("MRU Files", "MRU2"), "c:\\ini\\b.trk");
  EXPECT_EQ(Setting("MRU Files", "MRU3"), "c:\\ini\\c.trk");
  EXPECT_EQ(Setting("MRU Files", "MRU4"), "<none>");
}

TEST_F(RealSettingsStore, DeletingTheTreeTakesNestedKeys) {
  ASSERT_TRUE(WriteSetting("MRU Files", "MRU1", "a", SettingsFilePath));
  // RegDeleteKeyA refuses a key that still has subkeys on Windows NT, so nested sections show that
  // the deletion works its way down.
  ASSERT_TRUE(WriteSetting("Startup\\One\\Two", "x", "1", SettingsFilePath));
  ASSERT_TRUE(DeleteSettingsTree());
  HKEY key;
  EXPECT_NE(RegOpenKeyExA(HKEY_CURRENT_USER, key_.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_TRUE(DeleteSettingsTree());  // nothing left is not a failure
}

TEST_F(RealSettingsStore, PreferencesGoThroughTheProfileFunctions) {
  ASSERT_TRUE(WritePrivateProfileStringA("Defaults", "GridSize", "20", ini_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Windowpos", "volume", "300", ini_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Windowpos", "mainx", "-12", ini_.c_str()));
  LoadPreferences();
  // Stored values are corrected on loading: grid size 20 becomes 25 and volume 300 becomes 127,
  // while the negative window position is kept.
  EXPECT_EQ(KeyboardGridSize, 25);
  EXPECT_EQ(MainVolume, 127);
  EXPECT_EQ(MainWindowX, -12);
  SavePreferences();
  // Saving writes the corrected value back over the 20 in the file.
  EXPECT_EQ(GetPrivateProfileIntA("Defaults", "GridSize", 0, ini_.c_str()), 25u);
  char text[32];
  GetPrivateProfileStringA("Windowpos", "mainx", "", text, sizeof text, ini_.c_str());
  EXPECT_STREQ(text, "-12");
  // Keys built from paths keep their "=" inside the real profile format.
  ASSERT_TRUE(WritePathKeyedSetting("LastCopyName", "c:\\a=b\\song.trk", "c:\\out.wav",
                                    SettingsFilePath));
  char out[64];
  ReadPathKeyedSetting("LastCopyName", "c:\\a=b\\song.trk", "", out, sizeof out,
                       SettingsFilePath);
  EXPECT_STREQ(out, "c:\\out.wav");
  // A raw key would have been split into "c:\a"; finding nothing under that name shows that the
  // whole path was the key.
  ReadPathKeyedSetting("LastCopyName", "c:\\a", "<none>", out, sizeof out, SettingsFilePath);
  EXPECT_STREQ(out, "<none>");
  LoadPreferences();  // leave the defaults behind
}

TEST_F(RealSettingsStore, ColourSettingsGoBesideTheProgram) {
  corvina_test::TempFolder folder;
  // The profile functions create a missing ini file but not a missing folder, so this has to exist
  // before SavePreferences.
  ASSERT_TRUE(CreateDirectoryA(folder.File("Colour Schemes").c_str(), nullptr));
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s\\", folder.path().c_str());
  std::snprintf(CurrentSchemeName, sizeof CurrentSchemeName, "Night");
  ColourElements[3].scolor = 0x00FF00;
  SavePreferences();
  std::string scheme = folder.File("Colour Schemes\\settings.ini");
  char text[64];
  GetPrivateProfileStringA("Defaults", "Colours", "", text, sizeof text, scheme.c_str());
  EXPECT_STREQ(text, "Night");
  EXPECT_EQ(GetPrivateProfileIntA("Appearance", "scolor43", 0, scheme.c_str()), 0x00FF00u);
  // TearDown restores only the registry key and the ini file name, so these globals are reset by
  // hand for the tests that follow.
  ColourElements[3].scolor = 0;
  CurrentSchemeName[0] = 0;
  ProgramFolder[0] = 0;
}

TEST_F(RealSettingsStore, ProcessPriorityFollowsTheSettings) {
  HANDLE process = GetCurrentProcess();
  ASSERT_TRUE(WritePrivateProfileStringA("Audio", "ForegroundPriority", "4", ini_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Audio", "BackgroundPriority", "0", ini_.c_str()));
  // The argument picks the setting, 1 for ForegroundPriority and 0 for BackgroundPriority. Level 4
  // means the high class whether there are five levels or three, and level 0 the idle class.
  ApplyProcessPriority(1);
  EXPECT_TRUE(PriorityClassLevels == 5 || PriorityClassLevels == 3);
  EXPECT_EQ(GetPriorityClass(process), static_cast<DWORD>(HIGH_PRIORITY_CLASS));
  // The engine's threads follow: one step lower in the high class where the finer classes exist.
  EXPECT_EQ(EngineBasePriority, PriorityClassLevels == 5 ? -1 : 0);
  ApplyProcessPriority(0);
  EXPECT_EQ(GetPriorityClass(process), static_cast<DWORD>(IDLE_PRIORITY_CLASS));
  EXPECT_EQ(EngineBasePriority, 0);
  // 7 is beyond the levels and gives the normal class rather than the nearest one, high. It also
  // leaves the test process itself at normal priority.
  ASSERT_TRUE(WritePrivateProfileStringA("Audio", "ForegroundPriority", "7", ini_.c_str()));
  ApplyProcessPriority(1);
  EXPECT_EQ(GetPriorityClass(process), static_cast<DWORD>(NORMAL_PRIORITY_CLASS));
}

}  // namespace
