// Step-note timing: which bar struck a sounding note, where a later note cuts one, the key a
// slide glides from, the glide and repeat arithmetic.
#include "engine/step_timing.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "song/song_model.h"
#include "song/track_events.h"
#include "engine/bar_engine.h"
#include "engine/transport_timing.h"
#include "songview/grid_cells.h"
#include "tests/engine/play_fixture.h"

namespace {

using corvina_test::PlayFixture;

class StepTimingTest : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    UseVariableTempo(16);
    LayOutRows({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  }
  // A step-sequenced sample track.
  static TrackRecord& StepTrack(int t, int lengthCode) {
    TrackRecord& r = MakeSampleTrack(t, lengthCode);
    r.LengthInBars = 4;
    return r;
  }
  std::vector<int32_t> Matrix(int t, std::vector<uint8_t>* keys = nullptr) {
    std::vector<int32_t> m(static_cast<size_t>(StepMatrixKeys) * 64);
    std::vector<uint8_t> k(StepMatrixKeys);
    FillStepStarts(t, k.data(), m.data(), static_cast<int>(m.size()));
    if (keys) *keys = k;
    return m;
  }
};

TEST_F(StepTimingTest, ATwoBarNoteIsFoundOneBarOnButNotTwo) {
  TrackRecord& r = StepTrack(0, 1);
  r.NoteLengthInSteps = 2;  // one step per bar, two bars long
  SetNotes(0, {{0, 36}});   // pattern 0, step 0
  for (int row = 4; row <= 6; ++row) SetGridCell(row, 0, static_cast<int16_t>(row - 3));
  std::vector<int32_t> m = Matrix(0);
  EXPECT_EQ(FindNoteForKeyStep(0, 36, 0, 4, m.data(), 64), 0);
  EXPECT_EQ(FindNoteForKeyStep(0, 36, 0, 5, m.data(), 64), 1);
  EXPECT_EQ(FindNoteForKeyStep(0, 36, 0, 6, m.data(), 64), -1);
  EXPECT_EQ(FindNoteForKeyStep(0, 37, 0, 4, m.data(), 64), -1);
  // An empty bar between ends the search.
  SetGridCell(5, 0, 0);
  EXPECT_EQ(FindNoteForKeyStep(0, 36, 0, 5, m.data(), 64), -1);
}

TEST_F(StepTimingTest, ALaterNoteOfTheKeyCutsTheNote) {
  StepTrack(0, 16);
  SetNotes(0, {{0, 36}, {3, 36}});
  SetGridCell(0, 0, 1);
  std::vector<uint8_t> keys;
  std::vector<int32_t> m = Matrix(0, &keys);
  const int64_t bar = SamplesPerBar(0);
  int64_t frames = bar;
  int key = 36;
  EXPECT_EQ(NextNoteCutoff(0, &frames, 0, &key, 0, -1, keys.data()), 1);
  EXPECT_EQ(frames, 3 * (bar / 32));
  EXPECT_EQ(key, 36);
  // The last note keeps its frames.
  frames = bar;
  EXPECT_EQ(NextNoteCutoff(0, &frames, 3, &key, 0, -1, keys.data()), 0);
  EXPECT_EQ(frames, bar);
  // A stop cell in the next bar cuts at that bar's start.
  frames = 4 * bar;
  SetGridCell(1, 0, -2);
  EXPECT_EQ(NextNoteCutoff(0, &frames, 3, &key, 0, -1, keys.data()), 1);
  EXPECT_EQ(frames, 29 * (bar / 32));
}

TEST_F(StepTimingTest, AMultisampleKeyRangeCutsOnlyInsideTheRange) {
  TrackRecord& r = StepTrack(0, 16);
  r.MultisampleSet = 1;
  r.KeySampleFlags[40] = 1;  // keys 40..44 are one range
  SetGridCell(0, 0, 1);
  const int64_t bar = SamplesPerBar(0);
  struct Case {
    int ringing;
    bool cut;
  } cases[] = {{41, true}, {39, false}};
  for (const Case& c : cases) {
    SetNotes(0, {{0, c.ringing}, {2, 42}});
    std::vector<uint8_t> keys;
    std::vector<int32_t> m = Matrix(0, &keys);
    int64_t frames = bar;
    int key = c.ringing;
    EXPECT_EQ(NextNoteCutoff(0, &frames, 0, &key, 0, -1, keys.data()), c.cut ? 1 : 0) << c.ringing;
    if (c.cut) {
      EXPECT_EQ(frames, 2 * (bar / 32));
      EXPECT_EQ(key, 42);
    }
  }
}

TEST_F(StepTimingTest, NoteLengthLimitsTheFrames) {
  TrackRecord& r = StepTrack(0, 16);  // 16 steps of 32: a note sounds 2 steps by default
  NoteEvent note{};
  int64_t frames = 88200;
  NoteLengthLimit(0, &note, &frames, 88200);
  EXPECT_EQ(frames, 88200 * 3 / 32);  // (d + 1) steps
  note.length = 60;                    // 1/32 of a bar: one step
  frames = 88200;
  NoteLengthLimit(0, &note, &frames, 88200);
  EXPECT_EQ(frames, 88200 * 2 / 32);
  r.OnePitch = 1;  // drum tracks are not limited here
  frames = 88200;
  NoteLengthLimit(0, &note, &frames, 88200);
  EXPECT_EQ(frames, 88200);
}

TEST_F(StepTimingTest, MarkedNoteStartsBeforeTheBarLine) {
  TrackRecord& r = StepTrack(0, 16);
  SetGridCell(2, 0, 1);
  SetNotes(0, {{0, 30}});
  EXPECT_EQ(TrackBarHasMarkedNote(0, 2), 0);
  Notes(0)[0].fine = -10;
  EXPECT_EQ(TrackBarHasMarkedNote(0, 2), 1);
  EXPECT_EQ(TrackBarHasMarkedNote(0, 3), 0);  // an empty cell
  Notes(0)[0].fine = 0;
  r.PitchSettings[30][0] = static_cast<uint8_t>(-5);
  EXPECT_EQ(TrackBarHasMarkedNote(0, 2), 1);
  r.PitchSettings[30][0] = 0;
  r.BeatSettings[0][0] = static_cast<uint8_t>(-1);
  EXPECT_EQ(TrackBarHasMarkedNote(0, 3), 1);
  r.Steps = 40;  // a sound over bars has no steps
  EXPECT_EQ(TrackBarHasMarkedNote(0, 2), 0);
}

TEST_F(StepTimingTest, SlideGlidesFromTheNoteBefore) {
  StepTrack(0, 16);
  SetGridCell(0, 0, 1);
  SetGridCell(1, 0, 2);
  SetNotes(0, {{4, 30}, {28, 33}, {32 + 2, 40}});
  int key = -1;
  EXPECT_EQ(PreviousNoteKey(0, 1000, 2, &key, 0, 1), 1);  // bar 1 step 2: the note of bar 0 step 28
  EXPECT_EQ(key, 33);
  EXPECT_EQ(PreviousNoteKey(0, 1000, 10, &key, 0, 0), 1);
  EXPECT_EQ(key, 30);
  EXPECT_EQ(PreviousNoteKey(0, 1000, 4, &key, 0, 0), 0);  // nothing before the first note
  EXPECT_EQ(PreviousNoteKey(0, 0, 10, &key, 0, 0), 0);    // no frames
  EXPECT_EQ(NearestNoteBefore(0, 0, 31, &key), 3);
  EXPECT_EQ(key, 33);
  EXPECT_EQ(NearestNoteBefore(0, 5, 27, &key), -1);
}

// A sliced kit (slices of 8 steps at slice level 3) joins neighbouring slices without fades: a note
// that ends where the next starts, with the next key as many slices on as the time between them
// (keys from 36 up count forwards, below 36 backwards). A note of length 0 lasts the track's
// default length (8 grid steps of 16 here: 16 steps of the bar).
TEST_F(StepTimingTest, SlicedKitNotesJoinWithoutFadesWhereTheyFollowSliceBySlice) {
  TrackRecord& r = StepTrack(0, 16);
  r.SliceLevel = 3;
  r.NoteLengthInSteps = 8;
  const int16_t slice = 1920 / 32 * 8;  // 8 steps in 1/1920 of a bar
  struct Note {
    uint16_t time;
    int16_t key, fine, length;
  };
  struct Case {
    const char* name;
    std::vector<Note> notes;
    int16_t keyLayout;
    std::vector<std::pair<bool, bool>> fades;  // fade-in, fade-out of each note
  };
  const Case cases[] = {
      {"up from 36", {{0, 36, 0, slice}, {8, 37, 0, slice}, {16, 40, 0, slice}}, 0,
       {{true, false}, {false, true}, {true, true}}},
      {"down below 36", {{0, 35, 0, slice}, {8, 34, 0, slice}, {16, 35, 0, slice}}, 0,
       {{true, false}, {false, true}, {true, true}}},
      {"a gap", {{0, 36, 0, slice}, {16, 38, 0, slice}}, 0, {{true, true}, {true, true}}},
      {"the default length", {{0, 36, 0, 0}, {8, 39, 0, slice}, {16, 38, 0, slice}}, 0,
       {{true, false}, {true, true}, {false, true}}},
      {"a fine offset", {{0, 36, 0, slice}, {8, 37, 5, slice}}, 0, {{true, true}, {true, true}}},
      {"a part of a step", {{0, 36, 0, slice + 10}, {8, 37, 0, slice}}, 0, {{true, true}, {true, true}}},
      {"key layout 1", {{0, 36, 0, slice}, {8, 37, 0, slice}}, 1, {{true, true}, {true, true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    r.KeyLayout = c.keyLayout;
    ASSERT_TRUE(ReserveTrackNotes(0, static_cast<int>(c.notes.size())));
    for (size_t i = 0; i < c.notes.size(); ++i) {
      NoteEvent& n = Notes(0)[i];
      n = NoteEvent{};
      n.time = c.notes[i].time;
      n.key = c.notes[i].key;
      n.fine = c.notes[i].fine;
      n.length = c.notes[i].length;
    }
    r.NoteCount = static_cast<int16_t>(c.notes.size());
    for (size_t i = 0; i < c.notes.size(); ++i) {
      bool fadeIn = false, fadeOut = false;
      LegatoState(0, &Notes(0)[i], &fadeIn, &fadeOut);
      EXPECT_EQ(fadeIn, c.fades[i].first) << "note " << i;
      EXPECT_EQ(fadeOut, c.fades[i].second) << "note " << i;
    }
  }
}

TEST(GlideAndRepeats, Arithmetic) {
  int difference = 0;
  EXPECT_EQ(GlideOffset(64, 48, 60, &difference, 88200), 11025);
  EXPECT_EQ(difference, 12);
  EXPECT_EQ(GlideOffset(64, 60, 48, &difference, 88200), 11025);
  EXPECT_EQ(difference, -12);
  const int16_t counts[8] = {2, 3, 0, 0, 0, 0, 0, 0};
  struct Case {
    int lane, entry, repeat;
  } cases[] = {{1, 0, 1}, {2, 0, 2}, {3, 1, 1}, {5, 1, 3}};
  for (const Case& c : cases) {
    int entry = -1, repeat = -1;
    SplitAcrossLanes(c.lane, counts, &entry, &repeat);
    EXPECT_EQ(entry, c.entry) << c.lane;
    EXPECT_EQ(repeat, c.repeat) << c.lane;
  }
}

}  // namespace
