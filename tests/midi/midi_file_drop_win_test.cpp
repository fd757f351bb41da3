// A MIDI file dropped on the song window under Wine: the shell's drop handle as the main window
// gets it with WM_DROPFILES, read for its one file and routed to the import.
#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "browser/file_browser.h"
#include "song/song_model.h"
#include "tests/support/shell_drop_win.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiFixture;

using corvina_test::ShellDrop;

// A small file: one note on middle C, then D a beat later.
std::string TwoNotes() {
  const uint8_t track[] = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0x90, 62, 100,
                           0x60, 0x80, 62, 0,   0x00, 0xFF, 0x2F, 0x00};
  std::string f = std::string("MThd\0\0\0\6\0\0\0\1\0\x60MTrk\0\0\0", 21);
  f.push_back(static_cast<char>(sizeof track));
  f.append(reinterpret_cast<const char*>(track), sizeof track);
  return f;
}

class MidiDropWin : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    MakeInstrument(0, "General Midi", 0).defaultFlag = 1;
    WriteSound("General Midi/Piano/Acoustic Piano.mdf", "0,-1,-1,-1\r\n");
  }
};

TEST_F(MidiDropWin, AMidiFileDroppedOnAnEmptyRowBecomesASectionOfTracks) {
  const std::string path = DataPath("Two Notes.mid");
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, TwoNotes()));
  DropFileOnGrid(ShellDrop({path}, {40, 60}), 0);
  EXPECT_EQ(Track(0).Kind, 4);
  EXPECT_STREQ(Track(0).FileName, "Two Notes");
  EXPECT_EQ(Track(1).Kind, 1);
  EXPECT_EQ(Track(1).NoteCount, 2);
  EXPECT_EQ(Track(2).Kind, 4);
}

TEST_F(MidiDropWin, TwoFilesAtOnceAreRefusedWithAMessage) {
  const std::string path = DataPath("a.mid");
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, TwoNotes()));
  corvina_test::RecordEngineMessages();
  DropFileOnGrid(ShellDrop({path, path}, {40, 60}), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Only single files can be dragged onto this window.");
  for (int t = 0; t < SongHead.TrackCount; ++t) EXPECT_FALSE(IsTrackUsed(t)) << t;
}

}  // namespace
