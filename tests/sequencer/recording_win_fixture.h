// Note recording under Wine: a song at 240 BPM (a bar of 44,100 frames) played through the real
// worker threads and the first waveOut device, track 0 recorded over a loop of its first two
// bars; the recording playback driven as the main timer does (the upkeep keeps the output fed
// while the test waits for the output to reach a frame) and keys played at frames of the output.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/device_config.h"
#include "engine/transport_timing.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/recording_playback.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "tests/engine/preview_threads_win_fixture.h"

namespace corvina_test {

class RecordingWineFixture : public PreviewThreadsFixture {
 protected:
  void SetUp() override {
    PreviewThreadsFixture::SetUp();
    ASSERT_GE(AudioDevices.mmeOutputCount, 1);
    AudioDevices.DeviceOut[0] = 0;
    SongSettings.SongTempo = 24000;
    SongSettings.MasterVolume = 255;
    ASSERT_TRUE(ResizeBarGrid(8, false));
    ClearUndoHistory();
  }
  // Track 0 of a kind, with notes of 1/16 bar on a 32-step grid.
  static TrackRecord& RecordedTrack(int kind) {
    TrackRecord& r = MakeTrack(0, kind);
    r.Steps = 16;
    r.NoteLengthInSteps = 1;
    r.OnePitch = 0;
    SongHead.HighestUsedTrack = 0;
    return r;
  }
  // The loop: song bars 0 and 1 selected, playing the track's sequence bars 1 and 2, the note
  // window open on the track.
  static void LoopFirstTwoBars() {
    GridRow(0)[0] = 1;
    GridRow(1)[0] = 2;
    SelectionFirstBar = 0;
    SelectionLastBar = 1;
    LayNoteView(0, 0, false);
  }
};

// Keeps the recording playback fed (the main timer's upkeep) until the output has played up to a
// frame; false when it does not get there in time.
inline bool FeedRecordingUntil(int64_t frame) {
  for (int i = 0; i < 4000; ++i) {
    ReadOutputPosition(0);
    RecordingUpkeep(0);
    if (GetInterpolatedOutputPosition() >= frame) return true;
    Sleep(2);
  }
  return false;
}

// A key pressed once the output reaches one frame and released once it reaches another.
inline void HoldRecordedKey(int key, int64_t from, int64_t to) {
  ASSERT_TRUE(FeedRecordingUntil(from));
  RecordNoteInput(key, 100, 100);
  ASSERT_TRUE(FeedRecordingUntil(to));
  RecordNoteInput(key, 0, 0);
}

}  // namespace corvina_test
