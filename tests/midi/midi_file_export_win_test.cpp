// The one-track MIDI export under Wine: the real common save dialog with the MIDI export panel.
// A driver thread reads and sets its channel and program lists and presses OK while the writer
// runs the dialog on this thread; the file then holds what was chosen there.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "browser/file_dialog.h"
#include "song/song_model.h"
#include "midi/midi_file.h"
#include "midi/midi_file_writer.h"
#include "tests/browser/file_dialog_driver_win.h"
#include "tests/midi/midi_fixture.h"

namespace {

using namespace file_dialog_test;
using corvina_test::MidiFixture;
using corvina_test::ReadWholeFile;

constexpr int kChannelList = 1283;
constexpr int kProgramList = 1284;

int ShowForReal(const FileDialogPlan&, char*, size_t) { return -1; }

std::string ListText(HWND list, int index) {
  char text[128] = "";
  if (SendMessageA(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0) < static_cast<LRESULT>(sizeof text))
    SendMessageA(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
  return text;
}

// Picks an entry as the user does: the selection changes and the list tells its panel.
void Pick(HWND panel, int id, int index) {
  HWND list = GetDlgItem(panel, id);
  SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageA(panel, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
}

class MidiExportDialogWin : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    MakeInstrument(0, "General Midi", 0).defaultFlag = 1;
    WriteSound("General Midi/Bass/Fingered Bass.mdf", "33,-1,-1,-1\r\n");
    SetFileDialogAnswerHook(ShowForReal);
  }
  void TearDown() override {
    SetFileDialogAnswerHook(nullptr);
    MidiFixture::TearDown();
  }
};

TEST_F(MidiExportDialogWin, ThePanelOffersChannelsAndProgramsAndTheFileHoldsTheChoice) {
  MakeMidiTrack(0, "General Midi/Bass/Fingered Bass.mdf");
  SetNotes(0, {{0, 12}, {8, 15}});
  SetCell(0, 0, 1);
  const std::string path = DataPath("bass.mid");
  struct Seen {
    std::string channel, program, ok;
    int channels = 0, programs = 0, kitPrograms = 0;
    std::string kit;
  } seen;
  int result = -1;
  {
    DialogDriver driver("Track 1 Midi Export", [&](HWND dialog) {
      HWND panel = TemplateOf(dialog, kChannelList);
      if (!panel) return;
      HWND channels = GetDlgItem(panel, kChannelList), programs = GetDlgItem(panel, kProgramList);
      seen.channels = static_cast<int>(SendMessageA(channels, CB_GETCOUNT, 0, 0));
      seen.channel = ListText(channels, static_cast<int>(SendMessageA(channels, CB_GETCURSEL, 0, 0)));
      seen.programs = static_cast<int>(SendMessageA(programs, CB_GETCOUNT, 0, 0));
      seen.program = ListText(programs, static_cast<int>(SendMessageA(programs, CB_GETCURSEL, 0, 0)));
      seen.ok = ControlText(dialog, IDOK);
      // Channel 10 of a track that plays every pitch: no program, or the kit.
      Pick(panel, kChannelList, 9);
      seen.kitPrograms = static_cast<int>(SendMessageA(programs, CB_GETCOUNT, 0, 0));
      seen.kit = ListText(programs, 1);
      // Channel 3 with a violin.
      Pick(panel, kChannelList, 2);
      Pick(panel, kProgramList, 41);
      SetName(dialog, path);
      PressOk(dialog);
    });
    result = WriteMidiFile(0, 0, 0, 0, 72);
    EXPECT_TRUE(driver.found);
  }
  EXPECT_EQ(result, 1);
  EXPECT_EQ(seen.channels, 16);
  EXPECT_EQ(seen.channel, "Channel 1");
  EXPECT_EQ(seen.programs, 129);
  EXPECT_EQ(seen.program, "Fingered Bass");
  EXPECT_EQ(seen.ok, "OK");
  EXPECT_EQ(seen.kitPrograms, 2);
  EXPECT_EQ(seen.kit, "Standard Kit");
  EXPECT_EQ(MidiExportChannel, 2);
  EXPECT_EQ(MidiExportProgram, 41);

  // The file: the violin's program and both notes on channel 3.
  const std::string bytes = ReadWholeFile(path);
  MidiFileImage image{};
  ASSERT_EQ(ParseMidiFileImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image), MidiFileStatus::Ok);
  ASSERT_EQ(image.trackCount, 2);
  std::vector<uint32_t> messages;
  for (int i = 0; i < image.tracks[1].count; ++i) messages.push_back(image.tracks[1].events[i].message & 0xFFFF);
  FreeMidiFileData(&image);
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[0], 0xC2u | (40u << 8));
  EXPECT_EQ(messages[1], 0x92u | (36u << 8));
  int notesOnThree = 0;
  for (uint32_t m : messages) notesOnThree += (m & 0xFF) == 0x92 ? 1 : 0;
  EXPECT_EQ(notesOnThree, 2);
}

TEST_F(MidiExportDialogWin, CancellingTheDialogWritesNothing) {
  MakeMidiTrack(0, "General Midi/Bass/Fingered Bass.mdf");
  SetNotes(0, {{0, 12}});
  int result = -1;
  {
    DialogDriver driver("Track 1 Midi Export", [](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0); });
    result = WriteMidiFile(0, 0, 0, 0, 72);
    EXPECT_TRUE(driver.found);
  }
  EXPECT_EQ(result, 0);
}

}  // namespace
