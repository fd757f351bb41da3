// The Midi Browser's window under Wine: opened from a MIDI track it lists the equivalents of the
// track's sound, a single click gives the track the chosen sound and a double click also closes
// the list; the same track's button again closes it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "midi/midi_browser.h"
#include "midi/midi_input.h"
#include "midi/midi_instruments.h"
#include "midi/sound_library.h"
#include "tests/midi/midi_fixture.h"

namespace {

class MidiBrowserWindowTest : public corvina_test::MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    for (int i = 0; i < 2; ++i) {
      const std::string name = i ? "Beta" : "Alpha";
      MakeInstrument(i, name.c_str(), -1).browserFlag = 1;
      WriteSound(name + "/Organ.mdf", "16,-1,-1,-1\r\n");
      BuildInstrumentSoundList(i, 2);
    }
  }
  void TearDown() override {
    CloseMidiBrowser();
    MidiFixture::TearDown();
  }
  static HWND List() { return GetDlgItem(static_cast<HWND>(MidiBrowserWindow()), 1011); }
  static void Click(int line, int code) {
    SendMessageA(List(), LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    SendMessageA(static_cast<HWND>(MidiBrowserWindow()), WM_COMMAND, MAKEWPARAM(1011, code),
                 reinterpret_cast<LPARAM>(List()));
  }
};

TEST_F(MidiBrowserWindowTest, AClickGivesTheTrackTheSoundAndADoubleClickClosesTheList) {
  MakeMidiTrack(0, "Alpha/Organ.mdf");
  OpenMidiBrowser(0);
  HWND window = static_cast<HWND>(MidiBrowserWindow());
  ASSERT_TRUE(window) << "the track's sound has equivalents";
  char title[64];
  GetWindowTextA(window, title, sizeof title);
  EXPECT_STREQ(title, "Midi Browser - Track 1");
  ASSERT_EQ(SendMessageA(List(), LB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(SendMessageA(List(), LB_GETCURSEL, 0, 0), 0) << "the track's own sound is selected";
  EXPECT_TRUE(IsMidiBrowserTrack(0));
  Click(1, LBN_SELCHANGE);
  EXPECT_NE(std::string(Track(0).FileName).find("Beta"), std::string::npos) << Track(0).FileName;
  EXPECT_TRUE(MidiBrowserWindow()) << "a single click keeps the list";
  Click(0, LBN_DBLCLK);
  EXPECT_NE(std::string(Track(0).FileName).find("Alpha"), std::string::npos) << Track(0).FileName;
  EXPECT_FALSE(MidiBrowserWindow());
  // Opened again, the same track's button closes it.
  OpenMidiBrowser(0);
  ASSERT_TRUE(MidiBrowserWindow());
  OpenMidiBrowser(0);
  EXPECT_FALSE(MidiBrowserWindow());
}

// The list's keys as a person presses them: Page Down and Page Up scroll it by a page without
// moving the selection, Esc closes the browser.
TEST_F(MidiBrowserWindowTest, PageKeysScrollTheListAndEscCloses) {
  MakeMidiTrack(0, "Alpha/Organ.mdf");
  OpenMidiBrowser(0);
  ASSERT_TRUE(MidiBrowserWindow());
  HWND list = List();
  for (int i = 0; i < 60; ++i) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("More \t Sound"));
  RECT c;
  GetClientRect(list, &c);
  const int page = c.bottom / static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
  ASSERT_GT(page, 1);
  const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
  SendMessageA(list, WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), page);
  SendMessageA(list, WM_KEYDOWN, VK_NEXT, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 2 * page);
  SendMessageA(list, WM_KEYDOWN, VK_PRIOR, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), page);
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), selected) << "scrolling keeps the chosen sound";
  EXPECT_NE(std::string(Track(0).FileName).find("Alpha"), std::string::npos) << "and the track's sound";

  SendMessageA(list, WM_KEYDOWN, VK_ESCAPE, 0);
  MSG m;
  for (int i = 0; i < 50 && MidiBrowserWindow(); ++i)
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  EXPECT_FALSE(MidiBrowserWindow()) << "Esc closes the browser";
}

// While the list is open on a MIDI sound the keys play that sound; closed, they play it no more.
TEST_F(MidiBrowserWindowTest, WhileOpenTheKeysPlayTheBrowsersSound) {
  MakeInstrument(2, "Gamma", 0).browserFlag = 1;
  WriteSound("Gamma/Organ.mdf", "16,-1,-1,-1\r\n");
  BuildInstrumentSoundList(2, 2);
  InputTarget = InputTargetRecord{-1, -1, nullptr, "", -1, -1, 0, 0, 0};
  OpenMidiBrowser(-1);
  ASSERT_TRUE(MidiBrowserWindow());
  const std::string sound = DataPath("Gamma/Organ.mdf");
  SelectMidiBrowserSound(sound.c_str());
  ASSERT_TRUE(MidiBrowserWindow());
  EXPECT_EQ(InputTarget.mode, 4);
  EXPECT_STREQ(InputTarget.soundPath, sound.c_str());
  ASSERT_EQ(MidiPlayThroughActive, 1);
  const TrackRecord* through = PlayThroughTarget();
  ASSERT_TRUE(through);
  const int channel = through->MidiChannel;
  corvina_test::RecordingMidiPort::Clear();
  DispatchNoteInput(60, 1, 100, 2);
  const auto on = corvina_test::RecordingMidiPort::Events(0, 0x90, 0x9F);
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].status(), 0x90 + channel);
  DispatchNoteInput(60, 0, 0, 2);
  CloseMidiBrowser();
  EXPECT_EQ(InputTarget.mode, -1);
  EXPECT_EQ(MidiPlayThroughActive, 0);
  StopMidiPlayThrough();
}

}  // namespace
