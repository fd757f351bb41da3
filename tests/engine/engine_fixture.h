// A song in memory for the engine's tests, with the engine's own state put back to its start:
// 44100 Hz, one mix buffer per bar, no loop mapping, an empty play layout, no device readers,
// and every message answered (and recorded) by the test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/song_fixture.h"

namespace corvina_test {

// Every message shown from now on is answered OK and recorded (from any thread).
void RecordEngineMessages();
// The texts recorded so far.
std::vector<std::string> RecordedEngineMessages();
// Messages are shown again.
void StopRecordingEngineMessages();

class EngineSongTest : public SongFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The texts of the messages shown so far.
  static std::vector<std::string> Messages() { return RecordedEngineMessages(); }
  // A song at 120 BPM whose tempo may change from bar to bar, with a grid of bars rows.
  static void UseVariableTempo(int bars);

  // Sets a tempo cell; grows the grid as needed.
  static void SetTempoCell(int row, uint16_t tempo);
};

// Lets go of every hold of the ASIO plug-in passes: a transport message posted to a test's
// recorder keeps the hold it was posted with (the main window's handler would release it), and
// a hold left raised keeps every plug-in out of the ASIO passes of the tests after it.
void ReleaseAllAsioHolds();

}  // namespace corvina_test
