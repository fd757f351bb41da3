// What the song window's commands draw on the window's own surface, which natively stands for the
// main window: a function key draws its option button exactly as a click does, a play option
// changes and is redrawn with the Mixer holding its track, and a group refresh repaints the rows
// of its group.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/bar_engine.h"
#include "engine/worker_threads.h"
#include "sequencer/note_window.h"
#include "songview/arrangement_refresh.h"
#include "songview/button_commands.h"
#include "songview/song_scrolling.h"
#include "songview/track_rows.h"
#include "tests/songview/painting_fixture.h"
#include "ui/option_bar.h"
#include "ui/value_edit.h"

namespace {

constexpr int KeyF3 = 0x72;

class SongWindowCommands : public corvina_test::PaintingFixture {
 protected:
  void SetUp() override {
    PaintingFixture::SetUp();
    PressedControl = -1;
    PressedTrack = -1;
  }
  void TearDown() override {
    AuditionState = 0;
    PressedControl = -1;
    PaintingFixture::TearDown();
  }
};

// The draws of a gesture, for comparing a key with a click.
std::vector<std::string> DrawsOf(const RecordingSurface& s) {
  std::vector<std::string> out;
  for (const DrawOp& op : s.ops)
    out.push_back(std::to_string(op.kind) + ":" + std::to_string(op.rect.left) + "," + std::to_string(op.rect.top) +
                  ":" + std::to_string(op.brush) + ":" + op.text);
  return out;
}

TEST_F(SongWindowCommands, F3DoesExactlyWhatAClickOnTheTrackMixerButtonDoes) {
  MakeTrack(0, 0, "loop.wav");
  // F3 down and up, through the key handler every window calls.
  EXPECT_EQ(HandleCommonKeyDown(nullptr, KeyF3, 1, 1), 1);
  EXPECT_EQ(PressedControl, 48);
  const std::vector<std::string> keyDown = DrawsOf(surface);
  surface.ops.clear();
  EXPECT_EQ(HandleCommonKeyDown(nullptr, KeyF3, 0, 0), 1);
  EXPECT_EQ(PressedControl, -1);
  const std::vector<std::string> keyUp = DrawsOf(surface);
  // The same as a press and release on option button 1.
  surface.ops.clear();
  GridButtonPress(0, 48, 0);
  EXPECT_EQ(PressedControl, 48);
  EXPECT_EQ(DrawsOf(surface), keyDown);
  surface.ops.clear();
  SongWindowControlAction();
  EXPECT_EQ(PressedControl, -1);
  EXPECT_EQ(DrawsOf(surface), keyUp);
  EXPECT_FALSE(keyDown.empty());
}

TEST_F(SongWindowCommands, TheFunctionKeysAreTakenUnlessRepeatedOrAValueIsTyped) {
  struct Case {
    const char* what;
    int key;
    intptr_t keyData;
    bool typing;
    int taken, pressed;
  } cases[] = {
      {"F3", KeyF3, 1, false, 1, 48},
      {"F2 has no button", 0x71, 1, false, 1, -1},
      {"F12", 0x7B, 1, false, 1, 52},
      {"F3 repeated while held", KeyF3, 1 | (intptr_t(1) << 30), false, 0, -1},
      {"F3 while a value is typed", KeyF3, 1, true, 0, -1},
      {"F1 is the window's", 0x70, 1, false, 0, -1},
      {"a letter that plays no note", 'K', 1, false, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PressedControl = -1;
    ValueEdit.active = c.typing ? 1 : 0;
    EXPECT_EQ(HandleCommonKeyDown(nullptr, c.key, 1, c.keyData), c.taken);
    EXPECT_EQ(PressedControl, c.pressed);
    ValueEdit.active = 0;
    HandleCommonKeyDown(nullptr, c.key, 0, 0);
    EXPECT_EQ(PressedControl, -1);
  }
}

// A surface that notes whether the Mixer was held when the first cell was drawn on it.
class MixerWatchingSurface : public RecordingSurface {
 public:
  void YieldToEngine() override {
    if (firstFillHeld < 0) firstFillHeld = WorkerThreads[MixerThread].lockDepth.load() > 0 ? 1 : 0;
  }
  int firstFillHeld = -1;
};

TEST_F(SongWindowCommands, ThePlayOptionChangesWhileTheMixerHoldsTheTrack) {
  TrackRecord& fader = MakeTrack(0, 3);
  fader.SubKind = 2;
  fader.EffectMode = 0;
  SongHead.HighestUsedTrack = 0;
  RecomputeShownTracks();
  MixerWatchingSurface watched;
  NativeMainSurface = &watched;
  GridButtonPress(0, 46, 0);
  NativeMainSurface = &surface;
  EXPECT_EQ(Track(0).EffectMode, 96) << "the Auto Fader is on";
  EXPECT_EQ(watched.firstFillHeld, 1) << "the toggle and its cell's redraw happen with the Mixer held";
  EXPECT_EQ(WorkerThreads[MixerThread].lockDepth.load(), 0) << "and it is let go";
}

TEST_F(SongWindowCommands, AGroupRefreshRepaintsItsTracksWithoutFrames) {
  // Track 0 a sound with three effects; the second effect is off. Track 4 a sound of its own.
  MakeTrack(0, 0, "drums.wav");
  for (int t = 1; t <= 3; ++t) MakeTrack(t, 3).SubKind = 2;
  Track(2).Enabled = 0;
  MakeTrack(4, 0, "bass.wav");
  SongHead.HighestUsedTrack = 4;
  RecomputeShownTracks();
  auto numbers = [&] {
    // The track-number buttons (x 4 to 29) show which rows were painted.
    std::set<std::string> out;
    for (const DrawOp& op : surface.OpsOf(DrawOp::TextOp))
      if (op.rect.left == 4 && op.rect.right == 29) out.insert(op.text);
    return out;
  };
  RefreshTrackGroup(-1);
  EXPECT_EQ(numbers(), (std::set<std::string>{"1", "2", "3", "4", "5"}));
  EXPECT_EQ(FramelessRefresh, 0);
  // The group of track 1: the enabled tracks of its owner, track 0; not the effect that is off,
  // not the other sound.
  surface.ops.clear();
  RefreshTrackGroup(1);
  EXPECT_EQ(numbers(), (std::set<std::string>{"1", "2", "4"}));
  // While a single-track audition runs nothing is repainted.
  surface.ops.clear();
  AuditionState = 1;
  RefreshTrackGroup(-1);
  EXPECT_TRUE(surface.ops.empty());
}

}  // namespace
