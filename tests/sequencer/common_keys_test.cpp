// The computer keyboard as a note keyboard: the keys of each layout and the rows they play, the
// chromatic keys of the step entry, auto-repeats that play nothing, and the keys left to the
// window.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "base/preferences.h"
#include "sequencer/common_keys.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "tests/support/song_fixture.h"

namespace {

std::vector<std::pair<int, int>> g_pcNotes;  // note, down

void CatchPcNote(int note, int down) { g_pcNotes.emplace_back(note, down); }

class CommonKeysTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    g_pcNotes.clear();
    SetPcNoteSink(CatchPcNote);
    PCKeyboardSetting = 0;
  }
  void TearDown() override {
    SetPcNoteSink(nullptr);
    PCKeyboardSetting = 0;
    PcKeyboardLayoutInUse = 1;
    NoteRecordingActive = 0;
    NoteRecordingMode = -1;
    SongFixture::TearDown();
  }
  // The row a key plays in a layout (down and up), -1 when the key is the window's.
  static int RowOf(int key) {
    g_pcNotes.clear();
    const int taken = HandleCommonKeyDown(nullptr, key, 1, 1);
    HandleCommonKeyDown(nullptr, key, 0, 0);
    if (!taken) return -1;
    EXPECT_EQ(g_pcNotes.size(), 2u);
    if (g_pcNotes.size() != 2) return -2;
    EXPECT_EQ(g_pcNotes[0].first, g_pcNotes[1].first);
    EXPECT_EQ(g_pcNotes[0].second, 1);
    EXPECT_EQ(g_pcNotes[1].second, 0);
    return g_pcNotes[0].first;
  }
};

TEST_F(CommonKeysTest, EachLayoutPlaysItsRows) {
  struct Case {
    int layout, key, row;
  };
  const Case cases[] = {
      {0, 'Q', 36}, {0, 'W', 37}, {0, 'P', 45}, {0, 0xDB, 46}, {0, 0xDD, 47}, {0, '1', 48}, {0, '0', 57},
      {0, 0xBD, 58}, {0, 0xBB, 59}, {0, 0xDE, 60}, {0, 0x08, 60}, {0, 'A', -1}, {0, 'K', -1},
      {1, 'Q', 36}, {1, 'W', 38}, {1, 'E', 40}, {1, 'R', 41}, {1, 'T', 43}, {1, 'Y', 45}, {1, 'U', 47},
      {1, '1', 48}, {1, '8', 60}, {1, 'I', -1}, {1, 0x08, -1}, {1, 0xDB, -1},
      {2, 'W', 38}, {2, 'E', 39}, {2, 'R', 41}, {2, 'T', 43}, {2, 'Y', 44}, {2, 'U', 46}, {2, '3', 51},
      {2, '8', 60}, {2, 'O', -1},
      {3, 'W', 39}, {3, 'E', 41}, {3, 'R', 42}, {3, 'T', 43}, {3, 'Y', 46}, {3, 'U', 47}, {3, '2', 51},
      {3, '5', 55}, {3, '6', 58}, {3, '8', 60}, {3, 'P', -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << " key " << c.key);
    PCKeyboardSetting = static_cast<int16_t>(c.layout);
    EXPECT_EQ(RowOf(c.key), c.row);
  }
}

TEST_F(CommonKeysTest, StepEntryAndTheInputTargetTakeTheChromaticKeys) {
  PCKeyboardSetting = 1;
  EXPECT_EQ(RowOf('W'), 38);
  NoteRecordingActive = 1;
  NoteRecordingMode = 2;
  EXPECT_EQ(RowOf('W'), 37);
  NoteRecordingActive = 0;
  NoteRecordingMode = -1;
  PcKeyboardLayoutInUse = 0;
  EXPECT_EQ(RowOf('W'), 37);
}

TEST_F(CommonKeysTest, AHeldKeysRepeatsPlayNothing) {
  EXPECT_EQ(HandleCommonKeyDown(nullptr, 'Q', 1, 1), 1);
  // Bit 30: the key was already down.
  EXPECT_EQ(HandleCommonKeyDown(nullptr, 'Q', 1, 1 | (intptr_t(1) << 30)), 0);
  EXPECT_EQ(HandleCommonKeyDown(nullptr, 'Q', 0, 0), 1);
  const std::vector<std::pair<int, int>> want = {{36, 1}, {36, 0}};
  EXPECT_EQ(g_pcNotes, want);
  // The plug-in host's pump swallows the repeat.
  EXPECT_EQ(CommonKeyAction('Q', 1, intptr_t(1) << 30, 1), 1);
  EXPECT_EQ(g_pcNotes.size(), 2u);
}

}  // namespace
