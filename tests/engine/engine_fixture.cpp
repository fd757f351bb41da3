/*
 * Puts the engine's shared globals back to a known start around a test and diverts message dialogs
 * into a list the test can read. SetUp runs the song fixture first, then installs the recorder,
 * then resets the engine; TearDown undoes these steps in reverse. The list and the hook are
 * process-wide, so a test starts with an empty list only because RecordEngineMessages clears it.
 */
#include "tests/engine/engine_fixture.h"

#include <mutex>

#include "base/message_dialog.h"
#include "engine/asio_host.h"
#include "engine/bar_mapping.h"
#include "engine/output_devices.h"
#include "engine/transport_timing.h"

namespace corvina_test {

namespace {

// Guards g_messages, as the hook may run on another thread while the test reads the list.
std::mutex g_lock;
std::vector<std::string> g_messages;

int RecordMessage(const char* text, const char*, unsigned) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_messages.emplace_back(text);
  return AnswerOk;
}

void ResetEngineState() {
  PlaybackRateIndex = DefaultRateIndex;
  RecordRateIndex = DefaultRateIndex;
  MixBuffersPerBar = 1;
  BuffersPerBarOverride = 0;
  LatencyTestActive = 0;
  OutputRunning = 0;
  OutputBits = 16;
  NextMixPosition = 0;
  PreparedEnd = 0;
  SetBarLoopMapping(0, 0, 0, 0, 0);
  ClearPlayLayout();
  SetOutputPositionSource(OutputPositionSource{});
  SetEngineClock(nullptr);
  ResetPositionBookkeeping();
}

}  // namespace

void RecordEngineMessages() {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_messages.clear();
  }
  SetMessageAnswerHook(RecordMessage);
}

std::vector<std::string> RecordedEngineMessages() {
  // The copy is made under the lock, so the caller can walk it while further messages arrive.
  std::lock_guard<std::mutex> hold(g_lock);
  return g_messages;
}

void StopRecordingEngineMessages() { SetMessageAnswerHook(nullptr); }

void EngineSongTest::SetUp() {
  SongFixture::SetUp();
  RecordEngineMessages();
  ResetEngineState();
}

void EngineSongTest::TearDown() {
  ResetEngineState();
  StopRecordingEngineMessages();
  SongFixture::TearDown();
}

void EngineSongTest::UseVariableTempo(int bars) {
  SongSettings.SongTempo = 12000;
  SongHead.FixedTempoFlag = 0;  // a new song has one fixed tempo: this one changes
  ASSERT_TRUE(ResizeBarGrid(bars, false));
}

void EngineSongTest::SetTempoCell(int row, uint16_t tempo) {
  if (row >= SongHead.BarCount) {
    ASSERT_TRUE(ResizeBarGrid(row + 1, false));
  }
  // The cell is signed but keeps the tempo's bits: 40000 is stored as -25536.
  GridRow(row)[GridTempoCell] = static_cast<int16_t>(tempo);
}

void ReleaseAllAsioHolds() {
  for (int i = 0; i < 256; ++i) ReleaseTrackToAsio(-1);
}

}  // namespace corvina_test
