// The output layer against Wine's real waveOut and DirectSound devices (the test session's sound
// server): open, feed, hear the position advance, recycle and close; the errors of an open that
// fails; the fade at a stop.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "song/song_model.h"
#include "engine/audio_settings.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "songview/grid_cells.h"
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
  // Four bars of 88200 frames in play order.
  static void FourBars() {
    ClearPlayLayout();
    for (int bar = 0; bar < 4; ++bar) {
      PlayOrder[bar] = static_cast<int16_t>(bar);
      BarStarts[bar] = bar * 88200;
    }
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

// The path of the loaded "dsound.dll" (empty when none is loaded) and the system's.
std::string LoadedDirectSoundPath() {
  char path[MAX_PATH] = "";
  if (HMODULE loaded = GetModuleHandleA("dsound.dll")) GetModuleFileNameA(loaded, path, MAX_PATH);
  return path;
}
std::string SystemDirectSoundPath() {
  char system[MAX_PATH] = "";
  GetSystemDirectoryA(system, MAX_PATH);
  return std::string(system) + "\\dsound.dll";
}

TEST_F(OutputDevicesWinTest, DirectSoundComesFromTheSystemFolder) {
  ASSERT_TRUE(DirectSoundAvailable());
  EXPECT_EQ(LoadedDirectSoundPath(), SystemDirectSoundPath());
  // Its devices follow the MME names, each behind "DirectX ".
  ASSERT_GT(AudioDevices.firstAsioOutput, AudioDevices.mmeOutputCount);
  EXPECT_EQ(std::string(AudioDevices.outputNames[AudioDevices.mmeOutputCount]).rfind("DirectX ", 0), 0u);
}

#ifdef CORVINA_DECOY_FOLDER
// The planted "dsound.dll" in the Windows form of its folder.
std::string DecoyFolder() {
  std::string folder = CORVINA_DECOY_FOLDER;
  for (char& c : folder)
    if (c == '/') c = '\\';
  return folder[0] == '\\' ? "Z:" + folder : folder;
}

// Runs this test program's probe below in a fresh process, in which no DirectSound was loaded yet,
// with the planted library's folder searched before the system folder; its exit code.
int RunDirectSoundProbe(const char* mode) {
  char exe[MAX_PATH] = "";
  GetModuleFileNameA(nullptr, exe, MAX_PATH);
  std::string command = std::string("\"") + exe + "\" --gtest_filter=DirectSoundProbe.*";
  SetEnvironmentVariableA("CORVINA_DSOUND_PROBE", mode);
  SetEnvironmentVariableA("CORVINA_DSOUND_DECOY", DecoyFolder().c_str());
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const BOOL started =
      CreateProcessA(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableA("CORVINA_DSOUND_PROBE", nullptr);
  SetEnvironmentVariableA("CORVINA_DSOUND_DECOY", nullptr);
  if (!started) return -1;
  DWORD code = 99;
  if (WaitForSingleObject(pi.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(pi.hProcess, &code);
  else TerminateProcess(pi.hProcess, 98);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return static_cast<int>(code);
}

// A "dsound.dll" planted where a bare name is searched first is passed by: loading DirectSound
// takes the system's library, and its devices are listed. The second probe shows that the plant
// is found by a bare name, so that the first could tell.
TEST_F(OutputDevicesWinTest, APlantedDirectSoundLibraryIsNeverLoaded) {
  ASSERT_EQ(GetFileAttributesA((DecoyFolder() + "\\dsound.dll").c_str()) != INVALID_FILE_ATTRIBUTES, true);
  EXPECT_EQ(RunDirectSoundProbe("program"), 0);
  EXPECT_EQ(RunDirectSoundProbe("bare"), 0);
}
#endif

// The child's half of the test above (it does nothing in a normal run).
TEST(DirectSoundProbe, LoadsAsAsked) {
  char mode[16] = "", folder[MAX_PATH] = "";
  if (!GetEnvironmentVariableA("CORVINA_DSOUND_PROBE", mode, sizeof mode) ||
      !GetEnvironmentVariableA("CORVINA_DSOUND_DECOY", folder, sizeof folder))
    GTEST_SKIP() << "run by APlantedDirectSoundLibraryIsNeverLoaded";
  ASSERT_TRUE(SetDllDirectoryA(folder));
  const std::string planted = std::string(folder) + "\\dsound.dll";
  if (std::string(mode) == "bare") {
    HMODULE bare = LoadLibraryA("dsound");
    ASSERT_NE(bare, nullptr);
    char path[MAX_PATH] = "";
    GetModuleFileNameA(bare, path, MAX_PATH);
    EXPECT_EQ(lstrcmpiA(path, planted.c_str()), 0) << path;
    return;
  }
  ConfigureAudioDevices(1);
  LoadDirectSound();
  EXPECT_EQ(GetModuleHandleA(planted.c_str()), nullptr);
  EXPECT_TRUE(DirectSoundAvailable());
  const std::string loaded = LoadedDirectSoundPath();
  EXPECT_EQ(lstrcmpiA(loaded.c_str(), SystemDirectSoundPath().c_str()), 0) << loaded;
  UnloadDirectSound();
}

TEST_F(OutputDevicesWinTest, AnMmeOutputPlaysWhatItIsHandedAndGivesItBack) {
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  AudioDevices.DeviceOut[0] = 0;
  ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
  ASSERT_EQ(OpenAudioDevices(16, 44100, 0), 1);
  EXPECT_EQ(OutputRunning.load(), 0);  // opened paused
  FourBars();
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
  FourBars();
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

// Waits (up to 10 s) for the Audio Settings dialog and closes it as its title bar's button does;
// 1 when it was shown.
DWORD WINAPI CloseAudioSettingsWhenShown(LPVOID) {
  for (int i = 0; i < 1000; ++i) {
    if (HWND dialog = FindWindowA(nullptr, "Audio Settings")) {
      PostMessageA(dialog, WM_CLOSE, 0, 0);
      return 1;
    }
    Sleep(10);
  }
  return 0;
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
  // The start-up test of the first output reports it the same way, then opens the Audio Settings
  // dialog, which the user closes.
  g_message.clear();
  HANDLE closer = CreateThread(nullptr, 0, CloseAudioSettingsWhenShown, nullptr, 0, nullptr);
  TestFirstOutputDevice();
  EXPECT_EQ(g_message, "Gone Card: Specified Device ID is out of range.");
  EXPECT_EQ(WaitForSingleObject(closer, 10000), WAIT_OBJECT_0);
  DWORD shown = 0;
  GetExitCodeThread(closer, &shown);
  CloseHandle(closer);
  EXPECT_EQ(shown, 1u) << "the Audio Settings dialog opened";
  EXPECT_EQ(AudioSettingsWindow, nullptr);
  AudioDevices.outputNames[40][0] = '\0';
  SetMessageAnswerHook(nullptr);
}

// A second output slot that shares the first device is summed into the first device's block as
// the buffer is handed over, while a section of the song plays to it; unused, it adds nothing.
TEST_F(OutputDevicesWinTest, ASharedSlotIsSummedIntoTheFirstDevicesBuffer) {
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  AudioDevices.DeviceOut[0] = 0;
  AudioDevices.DeviceOut[1] = SharedDeviceIndex;
  OutputSlotsInUse = 2;
  MakeTrack(0, 4, "");
  std::strncpy(Track(0).FileName, "Drums", sizeof Track(0).FileName);
  for (const bool routed : {true, false}) {
    SCOPED_TRACE(routed);
    SetGridCell(0, 0, static_cast<int16_t>(routed ? 2 : 0));  // the section plays to slot 2
    ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
    ASSERT_EQ(OpenAudioDevices(16, 44100, 0), 1);
    EXPECT_EQ(IsOutputDeviceEnabled(1), routed);
    FourBars();
    MixBuffer& b = MixBuffers[0];
    const int32_t frames = 11025;
    b.frames = frames;
    int16_t* pcm = reinterpret_cast<int16_t*>(b.pcm);
    for (int i = 0; i < frames * 2; ++i) {
      pcm[i] = 1000;               // the first device's block
      pcm[frames * 2 + i] = 500;   // the shared slot's
    }
    OutputSlots[0][0].bufferIndex = 0;
    OutputSlots[0][0].position = 0;
    b.useCount.fetch_add(1);
    WriteOutputBuffer(0, frames, 16);
    EXPECT_EQ(pcm[0], routed ? 1500 : 1000);
    EXPECT_EQ(pcm[frames * 2 - 1], routed ? 1500 : 1000);
    CloseOutputDevices(0);
    FreePlaybackBuffers();
  }
  OutputSlotsInUse = 1;
  AudioDevices.DeviceOut[1] = NoDeviceIndex;
}

// A device that refuses a buffer (its handle gone, as when it is pulled out while playing) says
// so, and the buffer is still given back, so that the Mixer can write that parity again and the
// song can end.
TEST_F(OutputDevicesWinTest, ABufferTheDeviceRefusesIsGivenBack) {
  SetMessageAnswerHook(Record);
  g_message.clear();
  ASSERT_GE(AudioDevices.mmeOutputCount, 1);
  AudioDevices.DeviceOut[0] = 0;
  ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
  ASSERT_EQ(OpenAudioDevices(16, 44100, 0), 1);
  HWAVEOUT out = static_cast<HWAVEOUT>(MmeOutputHandle(0));
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(waveOutClose(out), static_cast<MMRESULT>(MMSYSERR_NOERROR));
  FourBars();
  Queue(0, 0, 0, 100);
  EXPECT_EQ(g_message, std::string(ProductName) + ": Error 5 Preparing Header");  // MMSYSERR_INVALHANDLE
  EXPECT_EQ(RecycleOutputSlots(1), 0);
  EXPECT_EQ(OutputSlots[0][0].bufferIndex.load(), -1);
  EXPECT_EQ(MixBuffers[0].useCount.load(), 0);
  SetMessageAnswerHook(nullptr);
}

// The fade at a stop works on the two parity records whatever the mode and the division of the
// bar: the heard buffer 5 of a bar in 8 is parity 1, buffer 6 parity 0 (the other records of
// every device stay free, so a look past the two parities finds nothing to fade).
int64_t g_heard = 0;
bool HeardBytes(uint32_t* bytes) {
  *bytes = static_cast<uint32_t>(g_heard * 4);
  return true;
}

TEST_F(OutputDevicesWinTest, TheFadeAtStopFindsTheHeardBufferByItsParity) {
  struct Case {
    int16_t mode;
    int heard;  // the engine position being heard
  };
  const Case cases[] = {{2, 5}, {1, 5}, {0, 5}, {2, 6}, {1, 6}, {0, 6}};
  DeviceLatencyMs = 0;
  ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
  FourBars();
  SetOutputPositionSource({nullptr, nullptr, HeardBytes});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", heard buffer " << c.heard);
    const int parity = c.heard % 2;
    MixBuffer& b = MixBuffers[1];
    b.frames = 11025;
    int16_t* pcm = reinterpret_cast<int16_t*>(b.pcm);
    for (int i = 0; i < 11025 * 2; ++i) pcm[i] = 10000;
    OutputSlots[0][parity].bufferIndex = 1;
    OutputSlots[0][parity].position = c.heard;
    OutputSlots[0][1 - parity].bufferIndex = -1;
    g_heard = c.heard * 11025 + 1000;  // 1000 frames into the heard buffer
    OutputRunning = 1;
    ResetPositionBookkeeping();
    FadeOutAtStop(c.mode);
    OutputRunning = 0;
    int faded = 0;
    while (faded < 11025 && pcm[faded * 2] == 10000) ++faded;
    EXPECT_GE(faded, 1000);  // from the heard frame on (the clock moves a little meanwhile)
    EXPECT_LT(faded, 1200);
    EXPECT_GT(pcm[faded * 2], 9900);
    EXPECT_EQ(pcm[(faded + 500) * 2], 0);
    EXPECT_EQ(pcm[11024 * 2], 0);  // and what follows it is silent
    OutputSlots[0][parity].bufferIndex = -1;
  }
  DeviceLatencyMs = 50;
}

// A stop whose position (the heard frame and the device latency) lies past what is queued, in the
// buffer the Mixer has not handed over yet while the other record still holds the one before the
// queued buffer: the end of the newest queued buffer is faded out, and the old buffer is left
// alone (fading it, already played, left the sound to be cut off when the device stopped).
TEST_F(OutputDevicesWinTest, TheFadeAtStopFadesTheEndOfWhatIsQueuedWhenThePositionLiesPastIt) {
  DeviceLatencyMs = 0;
  ASSERT_EQ(AllocatePlaybackBuffers(2, 16), 1);
  FourBars();
  int16_t* pcm[2];
  for (int i = 0; i < 2; ++i) {
    MixBuffers[i].frames = 11025;
    pcm[i] = reinterpret_cast<int16_t*>(MixBuffers[i].pcm);
    for (int k = 0; k < 11025 * 2; ++k) pcm[i][k] = 10000;
  }
  OutputSlots[0][0].bufferIndex = 0;  // buffer 4, played, its record not yet given back
  OutputSlots[0][0].position = 4;
  OutputSlots[0][1].bufferIndex = 1;  // buffer 5, the newest queued
  OutputSlots[0][1].position = 5;
  g_heard = 6 * 11025 + 1000;  // the position lies in buffer 6
  SetOutputPositionSource({nullptr, nullptr, HeardBytes});
  OutputRunning = 1;
  ResetPositionBookkeeping();
  FadeOutAtStop(2);
  OutputRunning = 0;
  for (int k = 0; k < 11025 * 2; ++k) ASSERT_EQ(pcm[0][k], 10000) << k;
  EXPECT_EQ(pcm[1][(11025 - 501) * 2], 10000);
  EXPECT_GT(pcm[1][(11025 - 500) * 2], 9900);
  EXPECT_LT(pcm[1][(11025 - 250) * 2], 5100);
  EXPECT_EQ(pcm[1][(11025 - 1) * 2], 0);
  OutputSlots[0][0].bufferIndex = -1;
  OutputSlots[0][1].bufferIndex = -1;
  DeviceLatencyMs = 50;
}

}  // namespace
}  // namespace corvina_test
