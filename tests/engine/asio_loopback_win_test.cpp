// The ASIO host with a real driver under Wine: the loopback driver registered in the prefix,
// found in the registry, created through COM, and playing the engine's mix buffers from its own
// thread at the buffer period in each sample type a card may ask for; what the driver received
// must be the mix, after the two silent switches of the start.
#include <windows.h>

#include <objbase.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/app_state.h"
#include "base/settings_file.h"
#include "engine/asio_driver_host.h"
#include "engine/asio_formats.h"
#include "engine/asio_host.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "tests/engine/asio_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The loopback driver's registry entry below HKEY_LOCAL_MACHINE. The tests write its settings here
// and read its counters back from here.
constexpr const char* kKey = "software\\asio\\Corvina Loopback";
constexpr int32_t kBuffer = 256;

using RegisterFn = HRESULT(STDAPICALLTYPE*)();

// SetUp registers the driver library and writes its settings; PlayOnFirstPair then searches, opens
// and starts it. A setting must be written before that call to count for the run. The driver
// switches on its own thread, so the tests wait for its capture file to grow and stop the driver
// before they compare.
class AsioLoopbackTest : public AsioMixTest {
 protected:
  void SetUp() override {
    AsioMixTest::SetUp();
    // The host creates drivers through COM on this thread, so COM must be ready before the first
    // search. TearDown ends it only after the drivers are closed.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::snprintf(savedFolder_, sizeof savedFolder_, "%s", ProgramFolder);
    // The host writes asio_log.txt into ProgramFolder, so it is pointed at the test's own
    // temporary folder and restored in TearDown.
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", folder_.File("").c_str());
    const std::string dll = std::string(CORVINA_ASIO_DRIVERS) + "/corvina_asio_loopback.dll";
    library_ = LoadLibraryA(dll.c_str());
    ASSERT_NE(library_, nullptr) << dll;
    // The cast goes through void* because the compiler may warn about a direct cast between unlike
    // function pointer types.
    RegisterFn reg = reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(library_, "DllRegisterServer")));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
    char path[MAX_PATH];
    GetModuleFileNameA(library_, path, MAX_PATH);
    char key[3 * MAX_PATH];
    // The disabled mark hangs on the path of the loaded library. Writing 0 makes sure that a mark
    // from an earlier failed run does not keep the driver out of the search.
    EncodeSettingsKey(path, key, sizeof key);
    WriteIniInt("ASIO Disabled", key, 0, SettingsFilePath);
    capture_ = folder_.File("capture.raw");
    SetValue("Capture", capture_.c_str());
    SetNumber("Outputs", 4);
    SetNumber("Inputs", 2);
    SetNumber("BufferSize", kBuffer);
    OutputSlotsInUse = 1;
    OutputDeviceCount = 1;
  }
  void TearDown() override {
    // The drivers are closed before the library is unregistered and freed, because a driver thread
    // still running in unloaded code would crash.
    CloseAsioDrivers();
    OutputRunning = 0;
    // TearDown also runs when SetUp stopped at a failed assertion, so the library may be null
    // here.
    RegisterFn unreg =
        library_ ? reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(library_, "DllUnregisterServer")))
                 : nullptr;
    if (unreg) unreg();
    // With the entry gone, a fresh search takes the loopback driver out of the device list again.
    AsioSearchDone = 0;
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", savedFolder_);
    AudioDevices.DeviceOut[0] = 0;
    ConfigureAudioDevices(1);
    if (library_) FreeLibrary(library_);
    CoUninitialize();
    AsioMixTest::TearDown();
  }
  static void SetNumber(const char* name, DWORD value) {
    HKEY key = nullptr;
    // RegCreateKeyExA opens the key if it exists and creates it otherwise, so settings can be
    // written at any time.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
  static void SetValue(const char* name, const char* text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
    // The length of a REG_SZ value includes the closing zero, hence the + 1.
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(key);
  }

  // A new search; output slot 1 on "Corvina Loopback 1/2" playing two bound mix buffers of
  // bufferFrames each from the driver's own thread.
  void PlayOnFirstPair(int32_t bufferFrames) {
    // The search is repeated on every call, because a test may have changed the driver's settings
    // since the last one.
    AsioSearchDone = 0;
    ConfigureAudioDevices(1);
    // Four outputs make two pairs; the tests play on the first and leave the second unrouted.
    ASSERT_EQ(AudioDevices.asioOutputPairs, 2);
    AudioDevices.DeviceOut[0] = AudioDevices.firstAsioOutput;
    OutputSlotUse[0] = 1;
    BindMixBuffers(bufferFrames, 1);
    ASSERT_EQ(OpenAsioDrivers(44100, 0, nullptr), 0);
    ASSERT_EQ(StartAsioDrivers(0), 0);
    StartAsioOutput(0);
    OutputRunning = 1;
  }

  corvina_test::TempFolder folder_;
  char savedFolder_[260] = "";
  HMODULE library_ = nullptr;
  std::string capture_;
};

TEST_F(AsioLoopbackTest, TheDriverIsFoundInTheRegistryAndListsItsPairs) {
  AsioSearchDone = 0;
  ConfigureAudioDevices(1);
  ASSERT_GE(AsioDriverCount(), 1);
  const int first = AudioDevices.firstAsioOutput;
  ASSERT_EQ(AudioDevices.asioOutputPairs, 2);
  EXPECT_STREQ(AudioDevices.outputNames[first], "Corvina Loopback 1/2");
  EXPECT_STREQ(AudioDevices.outputNames[first + 1], "Corvina Loopback 3/4");
  EXPECT_EQ(AudioDevices.asioInputPairs, 1);
  char line[300];
  // The line gives the name, the library file, the sample type in words, and then outputs +
  // inputs.
  FormatAsioDriverLine(0, line, sizeof line);
  EXPECT_STREQ(line, "Corvina Loopback (corvina_asio_loopback.dll) 16 bit PCM : 4 + 2");
  const std::string log = corvina_test::ReadWholeFile(folder_.File("asio_log.txt"));
  EXPECT_NE(log.find("create driver ok\r\ninitialise driver ok\r\nfound 4 outputs and 2 inputs (type 16)"),
            std::string::npos)
      << log;
}

TEST_F(AsioLoopbackTest, TheDriverPlaysTheMixInEverySampleType) {
  const AsioSampleType types[] = {AsioInt16LSB, AsioInt24MSB, AsioInt32LSB, AsioInt32MSB20, AsioFloat32LSB,
                                  AsioFloat64MSB};
  for (AsioSampleType type : types) {
    SCOPED_TRACE(static_cast<int>(type));
    // The capture of the previous type is removed, or its bytes would count towards the length
    // waited for below.
    DeleteFileA(capture_.c_str());
    SetNumber("SampleType", static_cast<DWORD>(type));
    // 2 * 16 * 256 = 8192 frames, so each of the two buffers holds 4096.
    const int32_t mixFrames = 2 * 16 * kBuffer;  // two bound mix buffers of 16 switches each
    PlayOnFirstPair(mixFrames / 2);
    ASSERT_FALSE(HasFatalFailure());
    int32_t bytes = 0, kind = 0;
    ASSERT_TRUE(GetAsioSampleFormat(static_cast<uint32_t>(type), &bytes, &kind));
    // One switch writes a block for each of the two channels: 2 * 256 * 2 = 1024 bytes in 16 bits,
    // 1536 in 24 bits.
    const size_t perSwitch = 2u * kBuffer * static_cast<size_t>(bytes);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string raw;
    while (std::chrono::steady_clock::now() < until) {
      raw = corvina_test::ReadWholeFile(capture_);
      // The mix needs 32 switches and the start two silent ones. Waiting for 48 leaves room for a
      // few more silent ones and for the silence after the mix.
      if (raw.size() >= perSwitch * 48) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    StopAsioDrivers();
    ReleaseUnusedAsioDrivers();
    OutputRunning = 0;
    ASSERT_GE(raw.size(), perSwitch * 48) << "the driver's thread did not switch";
    // The left and right streams in 16 bits.
    std::vector<int16_t> left, right;
    std::vector<int16_t> pcm(2 * kBuffer);
    std::vector<uint32_t> work(kBuffer);
    // The file may have been read in the middle of a write, so an incomplete last switch is left
    // out.
    for (size_t at = 0; at + perSwitch <= raw.size(); at += perSwitch) {
      for (int c = 0; c < 2; ++c) {
        // The left block comes first and the right block starts at perSwitch / 2. Each call fills
        // one side of the interleaved stereo buffer, and c == 1 picks the right side.
        ASSERT_TRUE(ConvertAsioInput(raw.data() + at + c * perSwitch / 2, pcm.data(), static_cast<uint32_t>(type),
                                     kBuffer, 0, c == 1, AsioPcmFormat{16, false}, false, work.data()));
      }
      for (int i = 0; i < kBuffer; ++i) {
        left.push_back(pcm[2 * i]);
        right.push_back(pcm[2 * i + 1]);
      }
    }
    size_t start = 0;
    while (start < left.size() && left[start] == 0) ++start;
    // The driver is already switching before StartAsioOutput is called, so there may be more than
    // two silent switches but not fewer.
    EXPECT_GE(start, 2u * kBuffer) << "the first two switches must be silent";
    ASSERT_LE(start + mixFrames, left.size());
    for (int32_t i = 0; i < mixFrames; ++i) {
      ASSERT_EQ(left[start + i], MixLeft(0, i)) << "frame " << i;
      ASSERT_EQ(right[start + i], -MixLeft(0, i)) << "frame " << i;
    }
    // Once both buffers are used up the output must fall silent, not repeat old samples.
    for (size_t i = start + mixFrames; i < left.size(); ++i) ASSERT_EQ(left[i], 0) << "after the mix, frame " << i;
  }
}

TEST_F(AsioLoopbackTest, EachChannelPlaysInItsOwnSampleType) {
  // The left channel big-endian 24-bit, the right one float; the second pair others again.
  SetValue("ChannelTypes", "1,19,27,4");
  // 8 * 256 = 2048 frames in each buffer, so the whole mix of 4096 frames takes 16 switches.
  const int32_t half = 8 * kBuffer;
  PlayOnFirstPair(half);
  ASSERT_FALSE(HasFatalFailure());
  // The two channels differ in size: 768 bytes on the left and 1024 on the right make 1792 for
  // each switch. The right block therefore starts at leftBytes, not at the middle.
  const size_t leftBytes = 3u * kBuffer, rightBytes = 4u * kBuffer, perSwitch = leftBytes + rightBytes;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  std::string raw;
  // Two silent switches and 16 of the mix make 18, so 24 leave six to spare.
  while (std::chrono::steady_clock::now() < until && raw.size() < perSwitch * 24) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    raw = corvina_test::ReadWholeFile(capture_);
  }
  StopAsioDrivers();
  ReleaseUnusedAsioDrivers();
  OutputRunning = 0;
  ASSERT_GE(raw.size(), perSwitch * 24);
  std::vector<int16_t> left, right, pcm(2 * kBuffer);
  std::vector<uint32_t> work(kBuffer);
  for (size_t at = 0; at + perSwitch <= raw.size(); at += perSwitch) {
    ASSERT_TRUE(ConvertAsioInput(raw.data() + at, pcm.data(), AsioInt24MSB, kBuffer, 0, false, AsioPcmFormat{16, false},
                                 false, work.data()));
    ASSERT_TRUE(ConvertAsioInput(raw.data() + at + leftBytes, pcm.data(), AsioFloat32LSB, kBuffer, 0, true,
                                 AsioPcmFormat{16, false}, false, work.data()));
    for (int i = 0; i < kBuffer; ++i) {
      left.push_back(pcm[2 * i]);
      right.push_back(pcm[2 * i + 1]);
    }
  }
  size_t start = 0;
  while (start < left.size() && left[start] == 0) ++start;
  // This guards the loop below: a late start would otherwise read past the end of the captured
  // samples.
  ASSERT_LE(start + 2 * half, left.size());
  for (int32_t i = 0; i < 2 * half; ++i) {
    ASSERT_EQ(left[start + i], MixLeft(0, i)) << "frame " << i;
    ASSERT_EQ(right[start + i], -MixLeft(0, i)) << "frame " << i;
  }
}

// Not a test (disabled): the soak behind the figure of the lowest buffer size the loopback driver
// plays without a missed switch. CORVINA_ASIO_SOAK_SECONDS (default 600) and
// CORVINA_ASIO_SOAK_FRAMES (default 64) choose the run; the mix plays over and over.
TEST_F(AsioLoopbackTest, DISABLED_SoakWithoutMissedSwitches) {
  const char* seconds = std::getenv("CORVINA_ASIO_SOAK_SECONDS");
  const char* frames = std::getenv("CORVINA_ASIO_SOAK_FRAMES");
  // atoi gives 0 for text that is not a number, and a duration of 0 skips the loop below.
  const int duration = seconds ? std::atoi(seconds) : 600;
  const int32_t buffer = frames ? std::atoi(frames) : 64;
  SetNumber("BufferSize", static_cast<DWORD>(buffer));
  SetValue("Capture", "");
  // Ten seconds for each of the two buffers, 882000 frames in all.
  const int32_t mixFrames = 10 * 44100;
  PlayOnFirstPair(mixFrames);
  ASSERT_FALSE(HasFatalFailure());
  const int driver = 0;
  for (int s = 0; s < duration; ++s) {
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Setting the count back to 0 starts the mix over. The limit is 882000 - 88200 = 793800
    // frames, about 18 of the 20 seconds; as the check comes once a second, the two seconds in
    // hand keep the mix from running out first.
    if (AsioDriverSlots[driver].framesPlayed.load() > 2 * mixFrames - 2 * 44100) AsioDriverSlots[driver].framesPlayed.store(0);
  }
  StopAsioDrivers();
  ReleaseUnusedAsioDrivers();
  OutputRunning = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD switches = 0, missed = 0, size = sizeof switches;
  RegQueryValueExA(key, "Switches", nullptr, nullptr, reinterpret_cast<BYTE*>(&switches), &size);
  // The size is both input and output of RegQueryValueExA, so it is set again before the second
  // call.
  size = sizeof missed;
  RegQueryValueExA(key, "Missed", nullptr, nullptr, reinterpret_cast<BYTE*>(&missed), &size);
  RegCloseKey(key);
  std::printf("soak: %d s at %d frames: %lu switches, %lu missed, %d skipped by the host\n", duration,
              static_cast<int>(buffer), static_cast<unsigned long>(switches), static_cast<unsigned long>(missed),
              static_cast<int>(AsioSkippedSwitches.load()));
  // Only the driver's own count of missed switches decides the result; the switches the host
  // skipped are just printed.
  EXPECT_EQ(missed, 0u);
}

}  // namespace
