// Driving the recording playback from a Windows test as the main timer does: the upkeep keeps the
// output fed while the test waits for the output to reach a frame, and keys are played at frames
// of the output.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "engine/transport_timing.h"
#include "sequencer/note_recording.h"
#include "sequencer/recording_playback.h"

namespace corvina_test {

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
