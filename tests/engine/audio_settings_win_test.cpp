// The Audio Settings dialog under Wine, created with its real procedure and driven with the
// messages a user's clicks send: tabs chosen on the tab control, lists closed after a choice,
// text typed into the latency box, the dialog closed. Each setting must land in the preferences
// and the settings file and take effect.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "base/settings_file.h"
#include "engine/asio_devices.h"
#include "engine/audio_settings.h"
#include "engine/device_config.h"
#include "engine/memory_budget.h"
#include "engine/transport_timing.h"
#include "resources/resource_ids.h"
#include "song/undo_history.h"
#include "tests/support/dialog_colours_win.h"
#include "tests/engine/asio_fixture.h"
#include "tests/engine/engine_fixture.h"

namespace {

std::vector<std::string> g_questions;
int g_reply = AnswerNo;
int AnswerQuestion(const char* text, const char*, unsigned) {
  g_questions.emplace_back(text);
  return g_reply;
}

class AudioSettingsDialogTest : public corvina_test::EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    saved_ = AudioDevices;
    ConfigureAudioDevices(1);
    g_questions.clear();
    SetMessageAnswerHook(AnswerQuestion);
    AudioSettingsTab = AudioTabPlayback;
    dialog_ = static_cast<HWND>(CreateAudioSettingsForTest(nullptr));
    ASSERT_NE(dialog_, nullptr);
  }
  void TearDown() override {
    if (IsWindow(dialog_)) DestroyWindow(dialog_);
    AudioSettingsWindow = nullptr;
    SetMessageAnswerHook(nullptr);
    AudioDevices = saved_;
    EngineSongTest::TearDown();
  }

  // The user clicks a tab.
  void ChooseTab(int tab) {
    HWND tabs = GetDlgItem(dialog_, IDC_AUDIO_TABS);
    SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
    NMHDR header{tabs, IDC_AUDIO_TABS, static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageA(dialog_, WM_NOTIFY, IDC_AUDIO_TABS, reinterpret_cast<LPARAM>(&header));
  }
  // The user picks a row of a list and the list closes.
  void ChooseRow(int id, int row) {
    HWND list = GetDlgItem(dialog_, id);
    SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(id, CBN_CLOSEUP), reinterpret_cast<LPARAM>(list));
  }
  std::string RowText(int id, int row) {
    char text[128] = "";
    SendMessageA(GetDlgItem(dialog_, id), CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text));
    return text;
  }
  // The ASIO tab: a row of the driver list, choosing a driver, the "Enable this device" box.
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
    SendMessageA(box, BM_SETCHECK, Checked() ? BST_UNCHECKED : BST_CHECKED, 0);
    SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(IDC_AUDIO_CHECK, BN_CLICKED), reinterpret_cast<LPARAM>(box));
  }

  int Row(int id) { return static_cast<int>(SendMessageA(GetDlgItem(dialog_, id), CB_GETCURSEL, 0, 0)); }
  bool Visible(int id) { return (GetWindowLongA(GetDlgItem(dialog_, id), GWL_STYLE) & WS_VISIBLE) != 0; }
  static int Audio(const char* key) { return ReadIniInt("Audio", key, -1, SettingsFilePath); }

  HWND dialog_ = nullptr;
  AudioDeviceList saved_{};
};

TEST_F(AudioSettingsDialogTest, ThePlaybackTabListsTheDevicesAndTheFrequencyChoiceIsStored) {
  char title[64] = "";
  GetWindowTextA(dialog_, title, sizeof title);
  EXPECT_STREQ(title, "Audio Settings");
  EXPECT_EQ(SendMessageA(GetDlgItem(dialog_, IDC_AUDIO_TABS), TCM_GETITEMCOUNT, 0, 0), 4) << "no ASIO tab without drivers";
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  EXPECT_EQ(RowText(IDC_AUDIO_ROW1, 0), AudioDevices.outputNames[0]);
  // Slot 2 offers "<None>" and "<Share Device 1>" first; the device of slot 1 is left out.
  EXPECT_EQ(RowText(IDC_AUDIO_ROW1 + 1, 0), "<None>");
  EXPECT_EQ(RowText(IDC_AUDIO_ROW1 + 1, 1), "<Share Device 1>");
  for (int row = 0; row < 8; ++row) EXPECT_NE(RowText(IDC_AUDIO_ROW1 + 1, row), AudioDevices.outputNames[0]);
  EXPECT_TRUE(Visible(IDC_AUDIO_FREQ_LABEL));
  EXPECT_FALSE(Visible(IDC_AUDIO_LATENCY));
  EXPECT_EQ(Row(IDC_AUDIO_FREQUENCY), PlaybackRateIndex);
  ChooseRow(IDC_AUDIO_FREQUENCY, 4);
  EXPECT_EQ(PlaybackRateIndex, 4);
  EXPECT_EQ(Audio("PlaybackFreq"), 4);
  ChooseRow(IDC_AUDIO_WIDTH, 2);
  EXPECT_EQ(PlaybackBits, 24);
  EXPECT_EQ(Audio("PlaybackBits"), 24);
  PlaybackRateIndex = DefaultRateIndex;
  PlaybackBits = 16;
}

TEST_F(AudioSettingsDialogTest, PerformanceValuesAreWrittenWhenTheTabIsLeftAndTheBufferSpeedAtOnce) {
  ChooseTab(AudioTabPerformance);
  EXPECT_EQ(AudioSettingsTab, AudioTabPerformance);
  EXPECT_TRUE(Visible(IDC_AUDIO_LATENCY));
  EXPECT_FALSE(Visible(IDC_AUDIO_FREQUENCY));
  EXPECT_EQ(RowText(IDC_AUDIO_ROW1, 0), "Slowest");
  ChooseRow(IDC_AUDIO_ROW1, 1);
  EXPECT_EQ(BufferSpeedSetting, 1);
  EXPECT_EQ(Audio("BufferSpeed"), 1);
  // A typed latency and an unchecked "Leave preview output active" are written on leaving.
  SetDlgItemTextA(dialog_, IDC_AUDIO_LATENCY, "120");
  CheckDlgButton(dialog_, IDC_AUDIO_KEEP_PREVIEW, BST_UNCHECKED);
  ChooseTab(AudioTabSystem);
  EXPECT_EQ(DeviceLatencyMs, 120);
  char name[DeviceNameSize];
  ASSERT_TRUE(GetLatencyKey(name, sizeof name));
  EXPECT_EQ(ReadIniInt("Audio Latency", name, 0, SettingsFilePath), 120);
  EXPECT_EQ(RestartPreviewSetting, 1);
  EXPECT_EQ(Audio("RestartPreview"), 1);
  // Text that is no number is stored as 50.
  ChooseTab(AudioTabPerformance);
  SetDlgItemTextA(dialog_, IDC_AUDIO_LATENCY, "fast");
  SendMessageA(dialog_, WM_CLOSE, 0, 0);
  EXPECT_EQ(DeviceLatencyMs, 50);
  EXPECT_EQ(AudioSettingsWindow, nullptr);
  BufferSpeedSetting = 3;
}

TEST_F(AudioSettingsDialogTest, TheSystemTabsCacheAndUndoSizesReachTheMemoryBudget) {
  ChooseTab(AudioTabSystem);
  EXPECT_TRUE(Visible(IDC_AUDIO_UNDO));
  EXPECT_NE(RowText(IDC_AUDIO_ROW1 + 2, 0).find("Minimum - "), std::string::npos);
  ChooseRow(IDC_AUDIO_ROW1 + 2, 4);
  EXPECT_EQ(CacheSizeSetting, 4);
  EXPECT_EQ(Audio("CacheSize"), 4);
  MemoryStatus status{};
  ASSERT_TRUE(ReadMemoryStatus(&status));
  EXPECT_EQ(AudioMemoryBudget.load(), BudgetForMemory(status.totalPhysical, CacheSizeDivisor(4), status.addressSpace));
  ChooseRow(IDC_AUDIO_ROW1 + 3, 2);
  EXPECT_EQ(CacheLoadSetting, 2);
  EXPECT_EQ(Audio("CacheLoad"), 2);
  ChooseRow(IDC_AUDIO_UNDO, 3);
  EXPECT_EQ(Audio("UndoSize"), 3);
  EXPECT_EQ(UndoMemoryBudget, UndoBudgetForMemory(TotalMemoryMB, 3));
  EXPECT_NE(UndoBudgetForMemory(TotalMemoryMB, 3), UndoBudgetForMemory(TotalMemoryMB, 2));
  CacheSizeSetting = 2;
  CacheLoadSetting = 0;
}

TEST_F(AudioSettingsDialogTest, LeavingNormalPriorityAsksAndNoKeepsIt) {
  ForegroundPrioritySetting = 2;
  ChooseTab(AudioTabSystem);
  const int high = static_cast<int>(SendMessageA(GetDlgItem(dialog_, IDC_AUDIO_ROW1), CB_GETCOUNT, 0, 0)) - 1;
  EXPECT_EQ(RowText(IDC_AUDIO_ROW1, high), "High Priority");
  g_reply = AnswerNo;
  ChooseRow(IDC_AUDIO_ROW1, high);
  ASSERT_EQ(g_questions.size(), 1u);
  EXPECT_NE(g_questions[0].find("Do you want to continue anyway?"), std::string::npos);
  EXPECT_EQ(ForegroundPrioritySetting, 2);
  EXPECT_EQ(RowText(IDC_AUDIO_ROW1, Row(IDC_AUDIO_ROW1)), "Normal Priority");
  g_reply = AnswerYes;
  ChooseRow(IDC_AUDIO_ROW1, high);
  EXPECT_EQ(ForegroundPrioritySetting, 4);
  EXPECT_EQ(Audio("ForegroundPriority"), 4);
  ForegroundPrioritySetting = 2;
}

TEST_F(AudioSettingsDialogTest, TheAsioTabListsEachDriverAndEnablingOneListsItsPairs) {
  // Two drivers of our own, one enabled; the dialog opens on them.
  FakeAsioSetup on = FakeAsioCard("Studio Card", 4, 2), off = FakeAsioCard("Spare Card", 2);
  on.type = AsioInt24LSB;
  off.enabled = false;
  InstallFakeAsioDrivers({on, off});
  ConfigureAudioDevices(1);
  DestroyWindow(dialog_);
  dialog_ = static_cast<HWND>(CreateAudioSettingsForTest(nullptr));
  ASSERT_NE(dialog_, nullptr);
  ASSERT_EQ(SendMessageA(GetDlgItem(dialog_, IDC_AUDIO_TABS), TCM_GETITEMCOUNT, 0, 0), 5);
  ChooseTab(AudioTabAsio);
  ASSERT_EQ(SendMessageA(GetDlgItem(dialog_, IDC_AUDIO_DRIVERS), LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(Line(0), "Studio Card (driver0.dll) 24 bit PCM : 4 + 2");
  EXPECT_EQ(Line(1), "Spare Card (driver1.dll)");
  ChooseDriver(0);
  EXPECT_TRUE(Checked());
  ChooseDriver(1);
  EXPECT_FALSE(Checked());
  EXPECT_EQ(AudioDevices.asioOutputPairs, 2);

  ClickCheck();  // "Enable this device" for the spare card
  char key[800];
  EncodeSettingsKey(FakeAsioPath(1).c_str(), key, sizeof key);
  EXPECT_EQ(ReadIniInt("ASIO Disabled", key, -1, SettingsFilePath), 0);
  EXPECT_TRUE(IsAsioDriverEnabled(1));
  EXPECT_EQ(AudioDevices.asioOutputPairs, 3);
  EXPECT_STREQ(AudioDevices.outputNames[AudioDevices.firstAsioOutput + 2], "Spare Card");
  EXPECT_EQ(Line(1), "Spare Card (driver1.dll) 16 bit PCM : 2 + 0");
  EXPECT_TRUE(Checked());

  ChooseDriver(0);
  ClickCheck();  // and off again for the studio card
  EncodeSettingsKey(FakeAsioPath(0).c_str(), key, sizeof key);
  EXPECT_EQ(ReadIniInt("ASIO Disabled", key, -1, SettingsFilePath), 1);
  EXPECT_EQ(AudioDevices.asioOutputPairs, 1);
  DestroyWindow(dialog_);
  RemoveFakeAsioDrivers();
  ConfigureAudioDevices(1);
}

// The dialog and its tab control paint their background in colour element 6; its tabs, buttons,
// lists and combo rows are drawn by the program in the element's colours; its edit box takes the
// element's edit colour and its labels are transparent in its text colour.
TEST_F(AudioSettingsDialogTest, TheDialogIsPaintedInTheColourSchemeWithItsOwnerDrawnControls) {
  using corvina_test::DialogElementColours;
  DialogElementColours colours;
  corvina_test::MemoryCanvas canvas(80, 40);
  HDC dc = canvas.dc();
  HWND tabs = GetDlgItem(dialog_, IDC_AUDIO_TABS);
  for (HWND window : {dialog_, tabs}) {
    SCOPED_TRACE(window == dialog_ ? "dialog" : "tabs");
    canvas.Blacken();
    EXPECT_NE(SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 0);
    EXPECT_EQ(canvas.Pixel(5, 5), DialogElementColours::kBackground);
    EXPECT_EQ(canvas.Pixel(75, 35), DialogElementColours::kBackground);
  }
  // The controls the program draws itself.
  EXPECT_TRUE(GetWindowLongA(tabs, GWL_STYLE) & TCS_OWNERDRAWFIXED);
  for (int id : {IDC_AUDIO_ROW1, IDC_AUDIO_ROW1 + 3, IDC_AUDIO_UNDO, IDC_AUDIO_FREQUENCY, IDC_AUDIO_WIDTH})
    EXPECT_TRUE(GetWindowLongA(GetDlgItem(dialog_, id), GWL_STYLE) & CBS_OWNERDRAWFIXED) << id;
  for (int id : {IDC_AUDIO_VOLUME1, IDC_AUDIO_TEST, IDC_AUDIO_AUTO_SET, IDCANCEL})
    EXPECT_EQ(GetWindowLongA(GetDlgItem(dialog_, id), GWL_STYLE) & 0x0F, BS_OWNERDRAW) << id;
  EXPECT_TRUE(GetWindowLongA(GetDlgItem(dialog_, IDC_AUDIO_DRIVERS), GWL_STYLE) & LBS_OWNERDRAWFIXED);
  // A frequency row as its list draws it: the element's edit colour, its text in the text colour.
  HWND frequency = GetDlgItem(dialog_, IDC_AUDIO_FREQUENCY);
  ASSERT_GT(SendMessageA(frequency, CB_GETCOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(frequency, CB_GETITEMHEIGHT, 0, 0), 14);
  DRAWITEMSTRUCT row{};
  row.CtlType = ODT_COMBOBOX;
  row.CtlID = IDC_AUDIO_FREQUENCY;
  row.itemID = 3;  // "44100 Hz"
  row.itemAction = ODA_DRAWENTIRE;
  row.hwndItem = frequency;
  row.hDC = dc;
  row.rcItem = RECT{0, 0, 80, 14};
  canvas.Blacken();
  SendMessageA(dialog_, WM_DRAWITEM, IDC_AUDIO_FREQUENCY, reinterpret_cast<LPARAM>(&row));
  EXPECT_EQ(canvas.Pixel(78, 2), DialogElementColours::kEdit);
  int textPixels = 0;
  for (int x = 0; x < 80; ++x)
    for (int y = 0; y < 14; ++y) textPixels += canvas.Pixel(x, y) == DialogElementColours::kText;
  EXPECT_GT(textPixels, 10) << "the row's text";
  // A push button is drawn over the whole of its face.
  DRAWITEMSTRUCT button{};
  button.CtlType = ODT_BUTTON;
  button.CtlID = IDC_AUDIO_VOLUME1;
  button.itemAction = ODA_DRAWENTIRE;
  button.hwndItem = GetDlgItem(dialog_, IDC_AUDIO_VOLUME1);
  button.hDC = dc;
  button.rcItem = RECT{0, 0, 30, 20};
  canvas.Blacken();
  SendMessageA(dialog_, WM_DRAWITEM, IDC_AUDIO_VOLUME1, reinterpret_cast<LPARAM>(&button));
  EXPECT_NE(canvas.Pixel(15, 10), RGB(0, 0, 0));
  // The latency box and the labels, whose captions change with the tab.
  ChooseTab(AudioTabPerformance);
  EXPECT_EQ(corvina_test::EditBrushColour(dialog_, GetDlgItem(dialog_, IDC_AUDIO_LATENCY), dc), DialogElementColours::kEdit);
  COLORREF text = 0;
  EXPECT_TRUE(corvina_test::LabelIsTransparent(dialog_, GetDlgItem(dialog_, IDC_AUDIO_LABEL1), dc, &text));
  EXPECT_EQ(text, DialogElementColours::kText);
  char label[64] = "";
  GetDlgItemTextA(dialog_, IDC_AUDIO_LABEL1, label, sizeof label);
  EXPECT_STREQ(label, "Playback Mix Buffer");
}

}  // namespace

namespace {

// The check boxes of the Performance and Recording tabs as the screen shows them: the page they
// stand on and each box beside its mark are the scheme's panel colour, like the labels' page, with
// no pixel of a page of another colour (a visual style's white) or of the system's grey face, their
// captions in the panel's text colour; and they stay standard check boxes, whose state the dialog
// reads.
TEST_F(AudioSettingsDialogTest, TheCheckBoxesStandOnTheSchemesPanelColour) {
  corvina_test::DialogElementColours colours;
  struct Box {
    int tab, id;
  };
  const Box boxes[] = {{AudioTabPerformance, IDC_AUDIO_RELOAD_PLUGINS}, {AudioTabPerformance, IDC_AUDIO_WHOLE_BAR},
                       {AudioTabPerformance, IDC_AUDIO_KEEP_PREVIEW},   {AudioTabPerformance, IDC_AUDIO_FAST_MP3},
                       {AudioTabRecording, IDC_AUDIO_CHECK}};
  SetWindowPos(dialog_, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  for (const Box& b : boxes) {
    SCOPED_TRACE(testing::Message() << "tab " << b.tab << ", box " << b.id);
    ChooseTab(b.tab);
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    HWND box = GetDlgItem(dialog_, b.id);
    ASSERT_TRUE(IsWindowVisible(box));
    EXPECT_EQ(GetWindowLongA(box, GWL_STYLE) & 0x0F, BS_AUTOCHECKBOX);
    const corvina_test::ControlSurround seen = corvina_test::ReadControlSurround(box);
    EXPECT_EQ(seen.foreign, 0) << "of " << seen.total;
    EXPECT_GT(seen.background, seen.total * 3 / 4);
    if (seen.captioned) EXPECT_GT(seen.text, 10) << "the caption in the panel's text colour";
  }
}

}  // namespace
