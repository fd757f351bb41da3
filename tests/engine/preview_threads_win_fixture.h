// Previews under Wine through the real worker threads and the first waveOut device into the
// session's sound sink: the threads started, the MME output configured with its position read
// from the device, and enough latency for the sound server.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "base/app_state.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "testkit/capture/sink_capture.h"
#include "tests/engine/engine_fixture.h"

namespace corvina_test {

class PreviewThreadsFixture : public EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    UiThreadId.store(CurrentThreadId());
    ResetWorkerSteps();
    StartWorkerThreads();
    ASSERT_EQ(WorkerThreadsStarted.load(), 1);
    ConfigureAudioDevices(1);
    SetOutputPositionSource({nullptr, nullptr, ReadMmeOutputBytes});
    // The sound server takes its time: parts are mixed far enough ahead of what it has taken.
    DeviceLatencyMs = 200;
  }
  void TearDown() override {
    StopAllPreviews();
    StopWorkerThreads();
    UiThreadId.store(0);
    EngineSongTest::TearDown();
  }

  // Records what the sink hears into pcm while a preview voice plays: start() sets the voice
  // going and gives its number (-1 none); the recording runs until the voice has ended (at most
  // four seconds) and settleMs more for what was mixed ahead to reach the sink, then stop() runs
  // and the recording ends 0.3 s later. False, with a failure added, when the sink could not be
  // recorded.
  template <class Start, class Stop>
  static bool RecordPreviewVoice(const std::string& pcm, Start start, Stop stop, DWORD settleMs) {
    corvina_testkit::SinkCapture capture;
    if (!capture.Start(pcm)) {
      ADD_FAILURE() << capture.error();
      return false;
    }
    const int voice = start();
    EXPECT_TRUE(voice >= 0 && voice < PreviewVoiceCount && PreviewVoices[voice].state.load() != VoiceIdle)
        << "no preview voice plays (" << voice << ")";
    for (int i = 0; i < 40 && voice >= 0 && voice < PreviewVoiceCount && PreviewVoices[voice].state.load() != VoiceIdle;
         ++i)
      Sleep(100);
    Sleep(settleMs);
    stop();
    if (!capture.Stop(0.3)) {
      ADD_FAILURE() << capture.error();
      return false;
    }
    return true;
  }
};

}  // namespace corvina_test
