// The output layer against Wine's real waveOut and DirectSound devices (the test session's sound
// server): open, feed, hear the position advance, recycle and close; the errors of an open that
// fails; the fade at a stop.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/app_state.h"
#include "core/message_dialog.h"
#include "core/song_model.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "tests/engine/engine_fixture.h"

namespace corvina_test {
namespace {

class OutputDevicesWinTest : public EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    LoadDirectSound();
    SetOutputPositionSource({ReadDirectSoundPlayCursor, nullptr, ReadMmeOutputBytes});
    ConfigureAudioDevices(1);
    MixBuffersPerBar = 8;
    OutputSlotsInUse = 1;
  }
  void TearDown() override {
    CloseOutputDevices(0);
    FreePlaybackBuffers();
    UnloadDirectSound();
    AudioDevices.DeviceOut[0] = 0;
    EngineSongTest::TearDown();
  }

  // Binds mix buffer `index` to a parity as the bar engine does and hands it to the devices.
  static void Queue(int parity, int index, int position, int16_t value) {
    MixBuffer& b = MixBuffers[index];
    const int32_t frames = 11025;
    b.frames = frames;
    int16_t* pcm = reinterpret_cast<int16_t*>(b.pcm);
    for (int i = 0; i < frames * 2; ++i) pcm[i] = value;
    OutputSlots[0][parity].bufferIndex = index;
    OutputSlots[0][parity].position = position;
    b.useCount.fetch_add(1);
    WriteOutputBuffer(static_cast<int16_t>(parity), frames, 16);
  }
  static int FindOutput(const char* name) {
    for (int i = 0; i < DeviceNameCount; ++i)
      if (std::strcmp(AudioDevices.outputNames[i], name) == 0) return i;
    return -1;
  }
  // Polls (generously) until the device has played a buffer's worth and both parities are free.
  static bool PlaysAndRecycles() {
    for (int i = 0; i < 400; ++i) {
      Sleep(10);
      ReadOutputPosition(0);
      const int32_t heard = CurrentPlayBuffer();
      RecycleOutputSlots(heard + 5);
      if (OutputSlots[0][0].bufferIndex == -1 && OutputSlots[0][1].bufferIndex == -1) return true;
    }
    return false;
  }
};

TEST_F(OutputDevicesWinTest, DirectSoundComesFromTheSystemFolder) {
  ASSERT_TRUE(DirectSoundAvailable());
  HMODULE loaded = GetModuleHandleA("dsound.dll");
  ASSERT_NE(loaded, nullptr);
  char path[MAX_PATH] = "", system[MAX_PATH] = "";
  GetModuleFileNameA(loaded, path, MAX_PATH);
  GetSystemDirectoryA(system, MAX_PATH);
  EXPECT_EQ(std::string(path), std::string(system) + "\\dsound.dll");
  // Its devices follow the MME names, each behind "DirectX ".
  ASSERT_GT(AudioDevices.firstAsioOutput, AudioDevices.mmeOutputCount);
  EXPECT_EQ(std::string(AudioDevices.outputNames[AudioDevices.mmeOutputCount]).rfind("DirectX ", 0), 0u);
}

TEST_F(OutputDevicesWinTest, AnMmeOutputPlaysWhatItIsHandedAndGivesItBack) {
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  AudioDevices.DeviceOut[0] = 0;
  ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
  ASSERT_EQ(OpenAudioDevices(16, 44100, 0), 1);
  EXPECT_EQ(OutputRunning.load(), 0);  // opened paused
  ClearPlayLayout();
  for (int bar = 0; bar < 4; ++bar) {
    PlayOrder[bar] = static_cast<int16_t>(bar);
    BarStarts[bar] = bar * 88200;
  }
  Queue(0, 0, 0, 0);
  Queue(1, 1, 1, 0);
  ResumeOutputDevices();
  EXPECT_EQ(OutputRunning.load(), 1);
  uint32_t later = 0;
  EXPECT_TRUE(PlaysAndRecycles());
  ASSERT_TRUE(ReadMmeOutputBytes(&later));
  EXPECT_GE(later, 2u * 11025 * 4);  // both buffers were played through
  EXPECT_EQ(MixBuffers[0].useCount.load(), 0);
  EXPECT_EQ(MixBuffers[1].useCount.load(), 0);
  CloseOutputDevices(0);
  EXPECT_FALSE(ReadMmeOutputBytes(&later));
}

TEST_F(OutputDevicesWinTest, ADirectSoundOutputAdvancesItsPlayCursor) {
  ASSERT_TRUE(DirectSoundAvailable());
  const int device = AudioDevices.mmeOutputCount + 1 < AudioDevices.firstAsioOutput
                         ? AudioDevices.mmeOutputCount + 1
                         : AudioDevices.mmeOutputCount;
  AudioDevices.DeviceOut[0] = device;
  ASSERT_TRUE(IsDirectSoundOutput(0));
  ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
  ASSERT_EQ(OpenAudioDevices(16, 44100, 0), 1);
  ClearPlayLayout();
  for (int bar = 0; bar < 4; ++bar) {
    PlayOrder[bar] = static_cast<int16_t>(bar);
    BarStarts[bar] = bar * 88200;
  }
  Queue(0, 0, 0, 100);
  Queue(1, 1, 1, 100);
  EXPECT_EQ(MixBuffers[1].directSoundOffset.load(), 11025 * 4);
  ResumeOutputDevices();
  uint32_t cursor = 0, size = 0;
  ASSERT_TRUE(ReadDirectSoundPlayCursor(&cursor, &size));
  EXPECT_EQ(size, static_cast<uint32_t>(MaxFramesPerMixBuffer() * 2 * 4));
  EXPECT_TRUE(PlaysAndRecycles());
  ASSERT_TRUE(ReadDirectSoundPlayCursor(&cursor, &size));
  EXPECT_GE(cursor, 11025u * 4);
  CloseOutputDevices(0);
}

std::string g_message;
int Record(const char* text, const char* title, unsigned) {
  g_message = std::string(title) + ": " + text;
  return AnswerOk;
}

// A device that cannot be opened says why, titled with its name, and leaves nothing open.
TEST_F(OutputDevicesWinTest, AnOpenThatFailsSaysWhy) {
  SetMessageAnswerHook(Record);
  g_message.clear();
  AudioDevices.DeviceOut[0] = 40;  // no such waveOut device
  std::snprintf(AudioDevices.outputNames[40], DeviceNameSize, "Gone Card");
  ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
  EXPECT_EQ(OpenAudioDevices(16, 44100, 0), 0);
  EXPECT_EQ(g_message, "Gone Card: Specified Device ID is out of range.");
  uint32_t bytes = 0;
  EXPECT_FALSE(ReadMmeOutputBytes(&bytes));
  // The start-up test of the first output reports it the same way.
  g_message.clear();
  TestFirstOutputDevice();
  EXPECT_EQ(g_message, "Gone Card: Specified Device ID is out of range.");
  AudioDevices.outputNames[40][0] = '\0';
  SetMessageAnswerHook(nullptr);
}

// The fade at a stop works on the two parity records whatever the division of the bar: the heard
// buffer 5 of a bar in 8 is parity 1.
int64_t g_heard = 0;
bool HeardBytes(uint32_t* bytes) {
  *bytes = static_cast<uint32_t>(g_heard * 4);
  return true;
}

TEST_F(OutputDevicesWinTest, TheFadeAtStopFindsTheHeardBufferByItsParity) {
  DeviceLatencyMs = 0;
  ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
  ClearPlayLayout();
  for (int bar = 0; bar < 4; ++bar) {
    PlayOrder[bar] = static_cast<int16_t>(bar);
    BarStarts[bar] = bar * 88200;
  }
  MixBuffer& b = MixBuffers[1];
  b.frames = 11025;
  int16_t* pcm = reinterpret_cast<int16_t*>(b.pcm);
  for (int i = 0; i < 11025 * 2; ++i) pcm[i] = 10000;
  OutputSlots[0][1].bufferIndex = 1;
  OutputSlots[0][1].position = 5;
  OutputSlots[0][0].bufferIndex = -1;
  g_heard = 5 * 11025 + 1000;  // 1000 frames into buffer 5
  SetOutputPositionSource({nullptr, nullptr, HeardBytes});
  OutputRunning = 1;
  ResetPositionBookkeeping();
  FadeOutAtStop(2);
  OutputRunning = 0;
  int faded = 0;
  while (faded < 11025 && pcm[faded * 2] == 10000) ++faded;
  EXPECT_GE(faded, 1000);  // from the heard frame on (the clock moves a little meanwhile)
  EXPECT_LT(faded, 1200);
  EXPECT_GT(pcm[faded * 2], 9900);
  EXPECT_EQ(pcm[(faded + 500) * 2], 0);
  EXPECT_EQ(pcm[11024 * 2], 0);  // and what follows it is silent
  DeviceLatencyMs = 50;
}

}  // namespace
}  // namespace corvina_test
