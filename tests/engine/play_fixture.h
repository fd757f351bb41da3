// Playing a song through the bar engine in a test: a cache of known sounds in place of the
// rendered-sample cache, an output that records every buffer it is handed and plays it at once,
// a clock the test moves, and a recorder of the transport messages.
#pragma once

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "tests/engine/engine_fixture.h"

namespace corvina_test {

// Sounds the test puts into the cache: per track and variant (the sound's bar, 1 for sounds played
// by steps) float stereo frames in the 16-bit scale; a step track's sound can have a copy per key.
class TestCache {
 public:
  static void Install();
  static void Remove();
  static void Clear();
  // A sound for a track and variant (every key's copy is this sound), in place of one set before.
  static void SetSound(int track, int variant, std::vector<float> frames);
  // Every render of a track's sound (a variant) fails from now on, as a refused allocation
  // would make it; -1 renders all again (as Clear does).
  static void RefuseRender(int track, int variant);
  // How many renders were asked for.
  static int RenderCalls();
};

// A sound of n frames whose left channel is value at frame 0 and 0 elsewhere (right channel 0).
std::vector<float> Impulse(int64_t frames, float left, float right = 0.0f);
// A sound of n frames of one constant value on both channels.
std::vector<float> Constant(int64_t frames, float value);
// A sound of n frames whose frame i holds i on both channels (capped at 32000).
std::vector<float> Ramp(int64_t frames);

// What the recording output was handed.
struct RecordedOutput {
  std::vector<int16_t> samples;     // device 0, 16-bit stereo, in play order
  std::vector<int32_t> positions;   // the engine position of each written buffer
  int writes = 0;
  bool open = false;
  int closes = 0;
  int smooths = 0;
};

// Called by the recording output after each buffer it was handed, on the thread that mixed it
// (the "Mixer" thread when the worker threads play), with the number of buffers so far.
using OutputWriteHook = void (*)(int writes);

class PlayFixture : public EngineSongTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A used, enabled sample track at unity level: a sound of bars bars (length code 32 + bars) or,
  // with steps, a step sequence of that length code.
  static TrackRecord& MakeSampleTrack(int t, int lengthCode);
  // Sets a grid cell (growing the grid).
  static void SetCell(int row, int track, int16_t value);

  // Starts the engine and drives the "Mixer" and "File" steps as their threads would, the output
  // playing each buffer at once, until the song ends (1026 or 1027 posted) or maxSteps steps.
  // Returns true when the engine started.
  bool Play(int maxSteps = 100000);
  // Starts the engine only (IsPlaying set from the result).
  bool Start();
  // One step of both threads with the clock moved on.
  void Step();
  // The clock moved on and the output position read, as the Mixer thread does between steps.
  static void ReadPosition();
  void Stop();

  static RecordedOutput& Output();
  // The recording output in place of other output calls a test set (it is set at SetUp).
  static void UseRecordingOutput();
  static std::vector<unsigned>& Posted();
  // How many transport messages were posted (safe to poll from another thread).
  static int PostedCount();
  // The test's clock in place of the platform's (on by default).
  static void UseTestClock(bool on);
  // The left or right sample of a frame of the recorded output (0 past its end).
  static int Left(int64_t frame);
  static int Right(int64_t frame);
  static int64_t RecordedFrames();
  static void SetOutputWriteHook(OutputWriteHook hook);
};

}  // namespace corvina_test
