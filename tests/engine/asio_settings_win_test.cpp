// The ASIO tab of the Audio Settings dialog with drivers of our own: one line per driver with its
// file, sample format and channel counts, and "Enable this device" turning a driver on for the
// next search, which then lists its pairs.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "base/app_state.h"
#include "base/settings_file.h"
#include "engine/asio_devices.h"
#include "engine/audio_settings.h"
#include "engine/device_config.h"
#include "resources/resource_ids.h"
#include "tests/engine/asio_fixture.h"
#include "tests/engine/engine_fixture.h"

namespace {

// Drives the real dialog through window messages. Setting a control's state by message doesn't
// notify its parent, so each helper also sends the notification that a user's click would cause.
class AsioSettingsTabTest : public corvina_test::EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    FakeAsioSpec on = FakeAsioCard("Studio Card", 4, 2), off = FakeAsioCard("Spare Card", 2);
    on.type = AsioInt24LSB;
    off.enabled = false;
    // The fakes must be listed before the dialog is created, as its driver list shows them.
    InstallFakeAsioDrivers({on, off});
    ConfigureAudioDevices(1);
    AudioSettingsTab = AudioTabPlayback;
    dialog_ = static_cast<HWND>(CreateAudioSettingsForTest(nullptr));
    ASSERT_NE(dialog_, nullptr);
  }
  void TearDown() override {
    // TearDown also runs when SetUp failed an assertion, so the handle may still be null.
    if (IsWindow(dialog_)) DestroyWindow(dialog_);
    AudioSettingsWindow = nullptr;
    AudioSettingsTab = AudioTabPlayback;
    RemoveFakeAsioDrivers();
    ConfigureAudioDevices(1);
    EngineSongTest::TearDown();
  }
  void ChooseTab(int tab) {
    HWND tabs = GetDlgItem(dialog_, IDC_AUDIO_TABS);
    SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so the dialog would not learn of the new tab without
    // this.
    NMHDR header{tabs, IDC_AUDIO_TABS, static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageA(dialog_, WM_NOTIFY, IDC_AUDIO_TABS, reinterpret_cast<LPARAM>(&header));
  }
  // A row that doesn't exist leaves the buffer empty, so the comparison in the test fails instead
  // of reading garbage.
  std::string Line(int row) {
    char text[400] = "";
    SendMessageA(GetDlgItem(dialog_, IDC_AUDIO_DRIVERS), LB_GETTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
    return text;
  }
  void ChooseDriver(int row) {
    HWND list = GetDlgItem(dialog_, IDC_AUDIO_DRIVERS);
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
    SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(IDC_AUDIO_DRIVERS, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
  }
  bool Checked() { return SendMessageA(GetDlgItem(dialog_, IDC_AUDIO_CHECK), BM_GETCHECK, 0, 0) == BST_CHECKED; }
  void ClickCheck() {
    HWND box = GetDlgItem(dialog_, IDC_AUDIO_CHECK);
    // BM_SETCHECK flips the box first, because the BN_CLICKED sent next carries no state of its
    // own.
    SendMessageA(box, BM_SETCHECK, Checked() ? BST_UNCHECKED : BST_CHECKED, 0);
    SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(IDC_AUDIO_CHECK, BN_CLICKED), reinterpret_cast<LPARAM>(box));
  }

  HWND dialog_ = nullptr;
};

TEST_F(AsioSettingsTabTest, TheDriverListShowsEachDriverAndEnablingOneListsItsPairs) {
  ASSERT_EQ(SendMessageA(GetDlgItem(dialog_, IDC_AUDIO_TABS), TCM_GETITEMCOUNT, 0, 0), 5);
  ChooseTab(AudioTabAsio);
  ASSERT_EQ(SendMessageA(GetDlgItem(dialog_, IDC_AUDIO_DRIVERS), LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(Line(0), "Studio Card (driver0.dll) 24 bit PCM : 4 + 2");
  // A disabled driver's line stops after the file name, without format or channel counts.
  EXPECT_EQ(Line(1), "Spare Card (driver1.dll)");
  ChooseDriver(0);
  EXPECT_TRUE(Checked());
  ChooseDriver(1);
  EXPECT_FALSE(Checked());
  // Only the studio card counts here: its 4 outputs make 2 pairs.
  EXPECT_EQ(AudioDevices.asioOutputPairs, 2);

  ClickCheck();  // "Enable this device" for the spare card
  char key[800];
  EncodeSettingsKey(FakeAsioPath(1).c_str(), key, sizeof key);
  // The stored flag means disabled, so enabling writes 0; the default of -1 tells a missing entry
  // from a written one.
  EXPECT_EQ(ReadIniInt("ASIO Disabled", key, -1, SettingsFilePath), 0);
  EXPECT_TRUE(IsAsioDriverEnabled(1));
  EXPECT_EQ(AudioDevices.asioOutputPairs, 3);
  // The studio card's pairs take offsets 0 and 1, so the spare card's single pair is at offset 2.
  EXPECT_STREQ(AudioDevices.outputNames[AudioDevices.firstAsioOutput + 2], "Spare Card");
  EXPECT_EQ(Line(1), "Spare Card (driver1.dll) 16 bit PCM : 2 + 0");
  EXPECT_TRUE(Checked());

  ChooseDriver(0);
  ClickCheck();  // and off again for the studio card
  EncodeSettingsKey(FakeAsioPath(0).c_str(), key, sizeof key);
  EXPECT_EQ(ReadIniInt("ASIO Disabled", key, -1, SettingsFilePath), 1);
  // Of the 3 pairs, the studio card's 2 are gone and the spare card's one remains.
  EXPECT_EQ(AudioDevices.asioOutputPairs, 1);
}

}  // namespace
