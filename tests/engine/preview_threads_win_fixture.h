// Previews under Wine through the real worker threads and the first waveOut device into the
// session's sound sink: the threads started, the MME output configured with its position read
// from the device, and enough latency for the sound server.
#pragma once

#include <windows.h>

#include "base/app_state.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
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
};

}  // namespace corvina_test
