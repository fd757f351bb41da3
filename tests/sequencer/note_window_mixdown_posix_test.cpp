// What the note window makes the engine play: levels drawn in its effect modes reach what the
// song plays and what the mixdown writes (a Volume track under a constant sound, its bar levels
// in mode 2 or its step levels in mode 1 drawn with the mouse, the song mixed to a file and the
// file's levels read), and its Play button auditions the shown track alone.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/transport_timing.h"
#include "samples/effect_curves.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "samples/effect_chain.h"
#include "samples/mixdown.h"
#include "sequencer/effects_toolbox.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_panel.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/grid_cells.h"
#include "songview/track_grouping.h"
#include "tests/engine/play_fixture.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::Constant;
using corvina_test::PlayFixture;
using corvina_test::ReadWholeFile;
using corvina_test::TempFolder;
using corvina_test::TestCache;

class NoteLevelMixdownTest : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    ClearUndoHistory();
    bar = SamplesPerBar(0);
    MakeSampleTrack(0, 33);
    TestCache::SetSound(0, 1, Constant(bar, 1000.0f));
    SetCell(0, 0, 1);
    SetCell(1, 0, 1);
    TrackRecord& v = MakeTrack(1, 3, "");
    std::strncpy(v.Name, "Volume", sizeof v.Name - 1);
    v.SubKind = EffectVolume;
    v.Steps = 33;
    UpdateLastUsedTrack();
    AllocateEffectCurveCache();
    RebuildTrackEffects(-1, 0);
  }
  void TearDown() override {
    NoteWindowTrack = -1;
    ClearUndoHistory();
    FreeEffectCurveCache();
    PlayFixture::TearDown();
  }
  // A press and release on the Play button of the laid-out view, as the window hands them on.
  static void PressPlayButton() {
    const int x = NoteView.gridLeft - 31 + 50, y = NoteView.gridHeight + 4;
    ASSERT_EQ(NoteWindowControlAtPoint(x, y), 9);
    BeginNoteWindowPress();
    NoteWindowMouseEdit(x, y, 0, 0);
    NoteWindowRelease();
  }
  // The y of a level in the level area.
  static int LevelY(int level) { return NoteView.gridTop + 256 - 2 * (level + 1); }
  static int ColumnX(int column) {
    return NoteView.gridLeft + (column - NoteView.firstColumn) * NoteColumnWidth() + NoteColumnWidth() / 2;
  }
  // A press at one point, a drag to another and the release, as the window hands them on.
  static void DrawLine(int x0, int level0, int x1, int level1) {
    BeginUndoableChange(NoteWindowTrack, static_cast<int16_t>(102 + NoteView.mode));
    NoteWindowSelect(x0, LevelY(level0), 1);
    NoteWindowMouseEdit(x0, LevelY(level0), 0, 0);
    NoteWindowMouseEdit(x1, LevelY(level1), 1, 0);
    NoteWindowRelease();
  }
  // The mixdown's left sample at a frame (16-bit file).
  int MixedAt(const std::string& wav, int64_t frame) {
    int16_t v = 0;
    std::memcpy(&v, wav.data() + 44 + frame * 4, 2);
    return v;
  }
  std::string MixSong() {
    const std::string path = folder.File("mix.wav");
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
    if (MixdownToFile(buffer, 0) != 1) return "";
    return ReadWholeFile(path);
  }
  TempFolder folder;
  int64_t bar = 0;
};

TEST_F(NoteLevelMixdownTest, BarLevelsDrawnInModeTwoSetTheVolumeOfEachBar) {
  const std::string before = MixSong();
  ASSERT_GT(before.size(), 44u);
  const int plain = MixedAt(before, bar / 2);
  ASSERT_GT(plain, 100);
  LayNoteView(1, 3, false);
  DrawLine(ColumnX(0), 127, ColumnX(1), 31);
  ASSERT_EQ(GetEffectGridValue(1, 0, 0, false), EffectCellValueBase + 127);
  ASSERT_EQ(GetEffectGridValue(1, 1, 1, false), EffectCellValueBase + 31);
  const std::string wav = MixSong();
  ASSERT_GT(wav.size(), 44u);
  const int first = MixedAt(wav, bar / 2), second = MixedAt(wav, bar + bar / 2);
  // 127 is full volume; 31 about a quarter of it.
  EXPECT_NEAR(first, plain, plain / 20);
  EXPECT_NEAR(static_cast<double>(second) / first, 31.0 / 127.0, 0.05);
}

TEST_F(NoteLevelMixdownTest, StepLevelsDrawnInModeOneShapeTheVolumeInsideTheBar) {
  TrackRecord& v = Track(1);
  v.PatternSource = 2;
  v.LengthInBars = 1;
  v.PatternPositionMode = 1;
  v.PatternResolution = 32;
  SetCell(0, 1, EffectCellValueBase + 127);
  SetCell(1, 1, EffectCellValueBase + 127);
  LayNoteView(1, 2, false);
  DrawLine(ColumnX(0), 127, ColumnX(31), 31);
  const std::string wav = MixSong();
  ASSERT_GT(wav.size(), 44u);
  const int early = MixedAt(wav, bar / 64), late = MixedAt(wav, bar - bar / 64);
  ASSERT_GT(early, 100);
  EXPECT_NEAR(static_cast<double>(late) / early, 31.0 / 127.0, 0.08) << early << " " << late;
  const int middle = MixedAt(wav, bar / 2);
  EXPECT_GT(middle, late);
  EXPECT_LT(middle, early);
}

// The Play button: the shown track alone from the page's first bar to its sequence end, or over
// the selected bars; a second press ends the audition and gives the song its column back.
TEST_F(NoteLevelMixdownTest, ThePlayButtonAuditionsTheShownTrackAloneOverThePageOrTheSelection) {
  TrackRecord& drum = MakeSampleTrack(2, 16);
  drum.OnePitch = 1;
  drum.LengthInBars = 4;
  SetNotes(2, {{0, 36}, {2 * 32, 36}});
  TestCache::SetSound(2, 1, Constant(bar / 8, 700.0f));
  Track(1).Enabled = 0;
  UpdateLastUsedTrack();
  struct Case {
    int selFirst, selLast, startRow, endRow;
  };
  const Case cases[] = {{-1, -1, 0, 4}, {64, 95, 2, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selFirst);
    LayNoteView(2, 0, false);
    NoteView.selFirst = c.selFirst;
    NoteView.selLast = c.selLast;
    PressPlayButton();
    ASSERT_EQ(AuditionState, 1);
    EXPECT_EQ(AuditionTrack, 2);
    EXPECT_EQ(AuditionStartRow, c.startRow);
    EXPECT_EQ(AuditionEndRow, c.endRow);
    EXPECT_EQ(IsPlaying.load(), 1);
    for (int i = 0; i < 400 && RecordedFrames() < bar; ++i) Step();
    ASSERT_GE(RecordedFrames(), bar / 4);
    // The drum's hit alone: the sound track's 1000 of the song's first bar is not heard.
    EXPECT_EQ(Left(bar / 16), 700);
    EXPECT_EQ(Left(bar / 4), 0);
    PressPlayButton();
    EXPECT_EQ(AuditionState, 0);
    EXPECT_EQ(GetGridCell(0, 2), 0) << "the song's column is back as it was";
    Stop();
    Output().samples.clear();
    Output().positions.clear();
  }
}

// While the song itself plays, Play toggles the shown track's solo (the song plays on, and only
// the soloed track is heard); a second press gives the song every track back.
TEST_F(NoteLevelMixdownTest, ThePlayButtonTogglesTheTracksSoloWhileTheSongPlays) {
  TrackRecord& drum = MakeSampleTrack(2, 16);
  drum.OnePitch = 1;
  SetNotes(2, {{0, 36}});
  UpdateLastUsedTrack();
  LayNoteView(2, 0, false);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(IsTrackAudibleInPlayback(1));
  PressPlayButton();
  EXPECT_EQ(AuditionState, 0) << "no audition while the song plays";
  EXPECT_EQ(IsPlaying.load(), 1);
  EXPECT_EQ(SoloSelectedMode, 1);
  EXPECT_TRUE(IsTrackAudibleInPlayback(2));
  EXPECT_FALSE(IsTrackAudibleInPlayback(1)) << "the other track still plays";
  PressPlayButton();
  EXPECT_TRUE(IsTrackAudibleInPlayback(1));
  EXPECT_EQ(AuditionState, 0);
  Stop();
}

// The Effects Toolbox's shapes are levels like drawn ones: a square of two bars drawn into the
// bar levels turns the sound on and off bar by bar, a sawtooth drawn into the steps of a bar
// makes it rise through the bar.
TEST_F(NoteLevelMixdownTest, EffectsToolboxShapesInBarLevelsAndStepsArePlayed) {
  for (int b = 2; b < 4; ++b) SetCell(b, 0, 1);
  const int plain = MixedAt(MixSong(), bar / 2);
  ASSERT_GT(plain, 100);
  LayNoteView(1, 3, false);
  NoteView.selFirst = 0;
  NoteView.selLast = 3;
  EffectsBand = {0, 127, 0, 127};
  GenerateEffectShape(ShapeSquare, 10, 0, 127, 0, 127, 0);  // "2 bars": one bar up, one down
  std::string wav = MixSong();
  ASSERT_GT(wav.size(), 44u);
  for (int b = 0; b < 4; ++b) {
    const int level = MixedAt(wav, b * bar + bar / 2);
    if (b % 2 == 0) EXPECT_NEAR(level, plain, plain / 20) << "bar " << b;
    else EXPECT_LT(std::abs(level), plain / 50) << "bar " << b;
  }

  TrackRecord& v = Track(1);
  v.PatternSource = 2;
  v.LengthInBars = 1;
  v.PatternPositionMode = 1;
  v.PatternResolution = 32;
  for (int b = 0; b < 4; ++b) SetCell(b, 1, b == 0 ? EffectCellValueBase + 127 : 0);
  LayNoteView(1, 2, false);
  NoteView.selFirst = 0;
  NoteView.selLast = 31;
  GenerateEffectShape(ShapeSawtooth, 0, 0, 127, 0, 127, 0);
  wav = MixSong();
  ASSERT_GT(wav.size(), 44u);
  const int early = MixedAt(wav, bar / 8), middle = MixedAt(wav, bar / 2), late = MixedAt(wav, bar - bar / 16);
  EXPECT_LT(early, middle);
  EXPECT_LT(middle, late);
  EXPECT_NEAR(static_cast<double>(middle) / late, 0.5, 0.1) << early << " " << middle << " " << late;
  EffectsBand = {0, 127, 0, 127};
}

}  // namespace
