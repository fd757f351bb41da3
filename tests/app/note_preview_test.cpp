// The note preview's length: one step of the track's grid, a simple-trigger note's whole trigger
// length, the preview toolbox's bars without a step track, 2000 ms otherwise, never under 500 ms.
#include "app/note_preview.h"

#include <gtest/gtest.h>

#include "song/song_model.h"
#include "song/track_events.h"
#include "engine/transport_timing.h"
#include "tests/support/song_fixture.h"

namespace {

class NotePreviewLength : public corvina_test::SongFixture {
 protected:
  // The preview length of a part of a bar at the song tempo.
  static uint32_t Ms(double bars) {
    const double frames = static_cast<double>(SamplesPerBarAtTempo(SongSettings.SongTempo)) * bars;
    const uint32_t ms = static_cast<uint32_t>(frames * 1000.0 / GetPlaybackRate());
    return ms < 500 ? 500 : ms;
  }
};

TEST_F(NotePreviewLength, AStepOrATriggerNoteOrTheToolboxBars) {
  MakeTrack(0, 0, "a.wav");
  MakeTrack(1, 0, "b.wav");
  MakeTrack(2, 0, "c.wav");
  Track(0).Steps = 4;  // a quarter of a bar per step
  Track(1).Steps = 1;  // a simple-trigger track: one step a bar, notes sixteen steps long
  Track(1).NoteLengthInSteps = 16;
  Track(1).OnePitch = 0;
  Track(2).Steps = 40;  // a sound over bars has no steps
  for (int t : {0, 1}) {
    SetNotes(t, {{0, 36}});
    Notes(t)[0].length = 960;           // half a bar
    Notes(t)[0].triggerLength = 3840;   // two bars
  }
  struct Case {
    int16_t track;
    int column, toolbox;
    uint32_t ms;
  };
  const Case cases[] = {
      {0, -1, 0, Ms(0.25)},  // one step
      {0, 0, 0, Ms(0.25)},   // a step track's note previews one step, whatever its length
      {1, 0, 0, Ms(2.0)},    // a trigger note: its trigger length
      {1, -1, 0, Ms(1.0)},   // without a note: one step of one bar
      {2, -1, 3, Ms(4.0)},   // the toolbox's length 3: four bars
      {2, -1, 0, 2000},      {-1, -1, 1, Ms(1.0)}, {-1, -1, 5, 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "track " << c.track << " column " << c.column << " toolbox " << c.toolbox);
    EXPECT_EQ(PreviewLengthMs(c.track, c.column, c.toolbox), c.ms);
  }
  // Never under half a second.
  SongSettings.SongTempo = 30000;
  EXPECT_EQ(PreviewLengthMs(0, -1, 0), 500u);
}

}  // namespace
