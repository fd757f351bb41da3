// An audio file dropped on the note window's level view becomes the track's level sequence: one
// step entry per tick, each the peak of its slice of the bar, bar by bar as far as the file
// reaches (120 BPM at 44100 Hz: 88,200 frames a bar).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "samples/sample_stream.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_panel.h"
#include "sequencer/sample_levels.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/test_support.h"

namespace {

// A mono 16-bit WAV at 44100 Hz of square waves: each part is (frames, peak).
std::string SquareWav(const std::vector<std::pair<int, int>>& parts) {
  std::string data;
  for (auto [frames, peak] : parts)
    for (int i = 0; i < frames; ++i) {
      const int v = (i / 50) % 2 ? -peak : peak;
      data.push_back(static_cast<char>(v & 0xFF));
      data.push_back(static_cast<char>((v >> 8) & 0xFF));
    }
  std::string w = "RIFF";
  auto u32 = [&w](uint32_t v) {
    for (int k = 0; k < 4; ++k) w.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  };
  auto u16 = [&w](uint32_t v) {
    for (int k = 0; k < 2; ++k) w.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
  };
  u32(static_cast<uint32_t>(36 + data.size()));
  w += "WAVEfmt ";
  u32(16);
  u16(1);
  u16(1);
  u32(44100);
  u32(88200);
  u16(2);
  u16(16);
  w += "data";
  u32(static_cast<uint32_t>(data.size()));
  return w + data;
}

class SampleLevelsTest : public corvina_test::EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    SetSampleProbeHook(nullptr);  // the real probe reads the file's length
    ClearUndoHistory();
    TrackRecord& r = MakeTrack(0, 3);
    r.SubKind = 1;
    r.PatternSource = 2;
    r.PatternResolution = 384;
    SongHead.HighestUsedTrack = 0;
    LayNoteView(0, 2, false);
  }
  void TearDown() override {
    NoteWindowTrack = -1;
    ClearUndoHistory();
    EngineSongTest::TearDown();
  }
  std::vector<int> Levels() {
    std::vector<int> out;
    for (int i = 0; i < Track(0).ControlCount; ++i) {
      EXPECT_EQ(BlocksOfTrack(0).Controls[i].position, i);
      out.push_back(BlocksOfTrack(0).Controls[i].value);
    }
    return out;
  }
  // Two and a half bars: half level, full scale, a quarter; and the levels they give.
  std::string ThreePartWav() {
    const std::string path = folder_.File("levels.wav");
    EXPECT_TRUE(corvina_test::WriteWholeFile(path, SquareWav({{88200, 16384}, {88200, 32767}, {44100, 8192}})));
    return path;
  }
  static std::vector<int> ThreePartLevels() {
    std::vector<int> want(384, 63);
    want.insert(want.end(), 384, 127);
    want.insert(want.end(), 192, 31);
    return want;
  }
  corvina_test::TempFolder folder_;
};

TEST_F(SampleLevelsTest, EachBarsSlicesTakeThePeakOfTheFile) {
  const std::string path = ThreePartWav();
  SetStepEntry(0, 5000, 99, 0);  // replaced by the import
  ConvertSampleToSequence(path.c_str());
  EXPECT_EQ(Levels(), ThreePartLevels());
  EXPECT_EQ(Track(0).LengthInBars, 3);
  // One undoable step.
  ApplyUndoStep(0);
  ASSERT_EQ(Track(0).ControlCount, 1);
  EXPECT_EQ(BlocksOfTrack(0).Controls[0].position, 5000);
}

TEST_F(SampleLevelsTest, ASilentFileGivesLevelZeroAndAMissingOneChangesNothing) {
  const std::string path = folder_.File("silence.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, SquareWav({{88200, 0}})));
  ConvertSampleToSequence(path.c_str());
  EXPECT_EQ(Levels(), std::vector<int>(384, 0));
  ConvertSampleToSequence(folder_.File("none.wav").c_str());
  EXPECT_EQ(Levels(), std::vector<int>(384, 0));
}

// The same file dropped on the note window's level view gives the same levels.
TEST_F(SampleLevelsTest, AWavDroppedOnTheLevelViewBecomesItsLevels) {
  const std::string wav = ThreePartWav();
  ASSERT_EQ(NoteWindowFileDropped(wav.c_str()), 1);
  EXPECT_EQ(Levels(), ThreePartLevels());
}

#ifndef _WIN32
// An MP3 of the same file (encoded by this machine's MP3 encoder, a program run natively) gives
// nearly the same levels, bar by bar to its end.
TEST_F(SampleLevelsTest, AnMp3DroppedOnTheLevelViewBecomesItsLevels) {
  const std::string wav = ThreePartWav();
  const std::vector<int> want = ThreePartLevels();
  const std::string mp3 = folder_.File("levels.mp3");
  const std::string command = "lame --quiet -b 192 '" + wav + "' '" + mp3 + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  ASSERT_EQ(NoteWindowFileDropped(mp3.c_str()), 1);
  const std::vector<int> got = Levels();
  // The encoder's delay and padding move the edges between the parts by a few slices.
  ASSERT_GE(got.size(), 384u * 2 + 192);
  ASSERT_LE(got.size(), 384u * 3);
  EXPECT_EQ(Track(0).LengthInBars, 3);
  int near = 0;
  for (size_t k = 0; k < got.size(); ++k) {
    const size_t at = std::min(k, want.size() - 1);
    if (std::abs(got[k] - want[at]) <= 12) ++near;
  }
  EXPECT_GE(near, static_cast<int>(got.size()) - 24) << "the levels follow the file's loudness";
}
#endif

}  // namespace
