/*
 * Feeds recordings from fake ASIO drivers with a signal that can be checked frame by frame. Tests
 * call Search to list the drivers and point the device slots at them, then RunSwitches to
 * alternate driver buffer switches with recording steps. The slots and monitor settings are
 * globals, so TearDown puts them back.
 */
#include "tests/engine/asio_recording_fixture.h"

#include <gtest/gtest.h>

#include "engine/asio_devices.h"
#include "engine/asio_host.h"
#include "engine/audio_recording.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/recording_window.h"

namespace corvina_test {

namespace {
uint32_t g_asioRecordClock = 1;
// The recording's clock moves on at every reading, so that input headers queued one after the
// other are told apart.
uint32_t TickingClock() { return ++g_asioRecordClock; }
}  // namespace

int16_t CountingInput(int64_t frame, int channel) {
  // The mask keeps the value in 0..32767, so its negative fits too: frame 10922 gives 32766, frame
  // 10923 wraps to 1.
  const int16_t v = static_cast<int16_t>(static_cast<uint16_t>((frame * 3) & 0x7FFF));
  return channel & 1 ? static_cast<int16_t>(-v) : v;
}

void AsioRecordingFixture::SetUp() {
  RecordingFixture::SetUp();
  SetRecordClock(TickingClock);
  InstallFakeAsioDrivers({});
}

void AsioRecordingFixture::TearDown() {
  StopAsioRecording();
  for (auto& device : AsioInputMonitor) device[0] = device[1] = 0;
  for (auto& device : AsioInputEffect) device[0] = device[1] = 0;
  RecordingFixture::TearDown();
  RemoveFakeAsioDrivers();
  SetRecordClock(nullptr);
  OutputDeviceCount = 1;
  OutputSlotsInUse = 1;
  ConfigureAudioDevices(1);
}

void AsioRecordingFixture::Search(const std::vector<FakeAsioSetup>& drivers, bool outputOnDriver) {
  FakeAsioSetups() = drivers;
  // Clearing this makes the next configuration search again with the new setups.
  AsioSearchDone = 0;
  ConfigureAudioDevices(1);
  ASSERT_GE(AudioDevices.asioInputPairs, 1);
  InputSlotsInUse = 1;
  // ASIO input pairs are listed after the MME inputs, so this index is the first of them.
  AudioDevices.DeviceIn[0] = AudioDevices.mmeInputCount;
  for (int d = 1; d < DeviceSlotCount; ++d) AudioDevices.DeviceIn[d] = NoDeviceIndex;
  OutputDeviceCount = 1;
  OutputSlotsInUse = 1;
  AudioDevices.DeviceOut[0] = outputOnDriver ? AudioDevices.firstAsioOutput : NoDeviceIndex;
  ASSERT_TRUE(IsAsioInput(0));
}

FakeAsioSetup AsioRecordingFixture::Card(AsioSampleType type) {
  FakeAsioSetup card = FakeAsioCard("Card", 2, 2);
  card.type = type;
  card.inputSignal = CountingInput;
  return card;
}

void AsioRecordingFixture::RunSwitches(FakeAsioDriver* driver, int64_t frames) {
  // Rounds up to whole buffers: 44100 frames at 256 a switch make 173 switches, 44288 frames.
  for (int64_t done = 0; done < frames; done += driver->setup_.preferred) {
    driver->Switch();
    RecordStepIfRunning();
  }
}

}  // namespace corvina_test
