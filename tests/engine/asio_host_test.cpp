// The ASIO driver host against drivers of our own: the search and its log, the drivers a musician
// has not enabled, a driver that fails while it is probed, opened or playing, the rates a card
// refuses, the buffer switch playing the engine's mix buffers (silence first, buffers split over
// switches, drivers of different latencies), resets and the bounded stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/transport.h"
#include "base/app_state.h"
#include "base/settings_file.h"
#include "engine/asio_driver_host.h"
#include "engine/asio_host.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "song/song_model.h"
#include "songview/track_grouping.h"
#include "tests/engine/asio_fixture.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::EngineSongTest;

// Inputs default to 0, so a card made without the third argument adds no input pair to the list.
FakeAsioSetup Card(const char* description, int outputs, int inputs = 0) { return FakeAsioCard(description, outputs, inputs); }

// Each test starts with no fake drivers and one output slot. The usual course is Search to list
// the drivers, UseAsioPair to route a slot, then open, start and switch; Play does the routing and
// starting in one go. The switches run only when a test calls Switch on a fake driver, which is
// what makes the captured samples exact.
class AsioHostTest : public AsioMixTest {
 protected:
  void SetUp() override {
    AsioMixTest::SetUp();
    InstallFakeAsioDrivers({});
    OutputSlotsInUse = 1;
    OutputDeviceCount = 1;
    // Only slot 0 holds a device at the start, so a slot joins in an ASIO test only once the test
    // routes it.
    for (int n = 0; n < DeviceSlotCount; ++n) AudioDevices.DeviceOut[n] = n == 0 ? 0 : NoDeviceIndex;
  }
  void TearDown() override {
    RemoveFakeAsioDrivers();
    // These globals outlive a test. A reset level left at 2, as MessagesAndResetRequests leaves
    // it, would swallow the next test's request, because only a rising level posts a message.
    AsioResetLevel.store(0);
    AsioReferenceLatency.store(0);
    AsioControlPanelOpen.store(0);
    ConfigureAudioDevices(1);
    AsioMixTest::TearDown();
  }

  // Clearing AsioSearchDone is what forces a new probe; with it set, ConfigureAudioDevices would
  // keep the drivers of the previous search.
  static void Search(const std::vector<FakeAsioSetup>& drivers) {
    FakeAsioSetups() = drivers;
    AsioSearchDone = 0;
    ConfigureAudioDevices(1);
  }
  static std::string Log() { return corvina_test::ReadWholeFile(FakeAsioProgramFile("asio_log.txt")); }
  // Output slot n plays the k-th listed ASIO pair.
  static void UseAsioPair(int slot, int k) {
    // The ASIO pairs stand one after another in the output list from firstAsioOutput on, so k
    // counts across all drivers: with a six-output card first, k = 3 is the first pair of the next
    // driver. The base is set by the search, so Search must come first.
    AudioDevices.DeviceOut[slot] = AudioDevices.firstAsioOutput + k;
    // Both counts only grow here: routing slot 1 raises them to 2, and routing slot 0 afterwards
    // leaves them at 2.
    if (slot + 1 > OutputDeviceCount) OutputDeviceCount = static_cast<int16_t>(slot + 1);
    if (slot + 1 > OutputSlotsInUse) OutputSlotsInUse = static_cast<int16_t>(slot + 1);
    OutputSlotUse[slot] = 1;
  }

  // Output slot n plays listed pair pairs[n]; the drivers are opened, started and running.
  void Play(const std::vector<int>& pairs, int32_t mixFrames) {
    for (size_t n = 0; n < pairs.size(); ++n) UseAsioPair(static_cast<int>(n), pairs[n]);
    OutputSlotsInUse = static_cast<int16_t>(pairs.size());
    // The mix buffers are bound before the drivers start, so that the first playing switch finds
    // them.
    BindMixBuffers(mixFrames, static_cast<int>(pairs.size()));
    // A failed ASSERT leaves only this helper, not the test that called it. That is why the
    // callers check HasFatalFailure before they touch the drivers.
    ASSERT_EQ(OpenAsioDrivers(44100, 0, nullptr), 0);
    ASSERT_EQ(StartAsioDrivers(0), 0);
    // A started driver still has its output paused and plays silence; each slot needs its own
    // StartAsioOutput before its mix is heard.
    for (size_t n = 0; n < pairs.size(); ++n) StartAsioOutput(static_cast<int>(n));
    OutputRunning = 1;
  }

  // The 16-bit samples a fake driver's description d received.
  static std::vector<int16_t> Captured(FakeAsioDriver* driver, int d) {
    // The capture is raw bytes, two for each sample, so this reading holds only for cards with a
    // 16-bit sample type.
    std::vector<int16_t> out(driver->capture[static_cast<size_t>(d)].size() / 2);
    std::memcpy(out.data(), driver->capture[static_cast<size_t>(d)].data(), out.size() * 2);
    return out;
  }

};

TEST_F(AsioHostTest, TheSearchListsPairsLogsAndStopsAtEightDrivers) {
  std::vector<FakeAsioSetup> drivers = {Card("Six", 6), Card("Two", 2, 2), Card("One", 1)};
  FakeAsioSetup gone = Card("Gone", 2);
  gone.fileMissing = true;
  drivers.push_back(gone);
  FakeAsioSetup off = Card("Off", 2);
  off.enabled = false;
  drivers.push_back(off);
  Search(drivers);
  EXPECT_EQ(AsioDriverCount(), 4);  // the missing file is not counted
  // Six gives three pairs and Two gives one. The single output of One makes no pair and Off is not
  // probed, so 3 + 0 + 1 = 4.
  ASSERT_EQ(AudioDevices.asioOutputPairs, 4);
  const int first = AudioDevices.firstAsioOutput;
  EXPECT_STREQ(AudioDevices.outputNames[first], "Six 1/2");
  EXPECT_STREQ(AudioDevices.outputNames[first + 2], "Six 5/6");
  // A driver with just one pair is listed by its bare name, without channel numbers.
  EXPECT_STREQ(AudioDevices.outputNames[first + 3], "Two");
  EXPECT_EQ(AudioDevices.asioInputPairs, 1);
  EXPECT_FALSE(IsAsioDriverEnabled(3));  // "Off": listed without channels
  EXPECT_EQ(AsioDrivers[3].outputs, 0);
  // Every probed driver was released again.
  for (int n : {0, 1, 2}) {
    ASSERT_NE(FakeAsioCreated(n), nullptr);
    EXPECT_EQ(FakeAsioCreated(n)->released.load(), 1);
  }
  // The fakes are numbered by their place in the setup list, where Gone takes number 3. Off is
  // therefore 4 here but 3 in AsioDrivers, and it was never created at all.
  EXPECT_EQ(FakeAsioCreated(4), nullptr);
  const std::string log = Log();
  const char* order[] = {"asio search started\r\n",
                         "\r\nfound registry entry for Six\r\n",
                         "driver file = C:\\drivers\\driver0.dll\r\n",
                         "create driver ok\r\n",
                         "initialise driver ok\r\n",
                         "found 6 outputs and 0 inputs (type 16)\r\n",
                         "\r\nfound registry entry for Gone\r\n",
                         "missing driver file\r\n",
                         "\r\nfound registry entry for Off\r\n",
                         "driver disabled\r\n",
                         "found 0 outputs and 0 inputs (type 0)\r\n",
                         "\r\nasio search completed\r\n"};
  size_t at = 0;
  for (const char* line : order) {
    // Each line is looked for behind the end of the one before, so a line in the wrong order fails
    // like a missing one. Lines of other drivers in between, such as those of Two and One, are
    // passed over.
    const size_t found = log.find(line, at);
    ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nlog:\n" << log;
    at = found + std::strlen(line);
  }

  // Ten drivers: only the first eight count.
  std::vector<FakeAsioSetup> ten;
  for (int i = 0; i < 10; ++i) ten.push_back(Card(("Card " + std::to_string(i)).c_str(), 2));
  Search(ten);
  EXPECT_EQ(AsioDriverCount(), 8);
  EXPECT_EQ(AudioDevices.asioOutputPairs, 8);
}

TEST_F(AsioHostTest, ARepeatedSearchReusesTheProbe) {
  Search({Card("Card", 4)});
  // The count is taken after the first search, so the test does not depend on how many instances
  // one probe creates.
  const int made = FakeAsioCreateCount();
  ConfigureAudioDevices(1);  // the search has completed: no new probe, same names
  EXPECT_EQ(FakeAsioCreateCount(), made);
  EXPECT_EQ(AudioDevices.asioOutputPairs, 2);
}

TEST_F(AsioHostTest, ADriverThatFailsWhileProbedIsDisabledAndKeepsItsMarker) {
  FakeAsioSetup bad = Card("Bad Card", 2);
  // The fake throws in the call named here, so each failure test picks the stage at which its
  // driver breaks.
  bad.throwsIn = "init";
  Search({Card("Good Card", 2), bad});
  const std::vector<std::string> shown = Messages();
  ASSERT_FALSE(shown.empty());
  EXPECT_NE(shown[0].find("Bad Card has caused an unexpected memory error."), std::string::npos) << shown[0];
  EXPECT_NE(Log().find("exception error initialising driver"), std::string::npos);
  // The failure of one driver must not cost the others: Good Card stays enabled and keeps its
  // pair.
  EXPECT_TRUE(IsAsioDriverEnabled(0));
  EXPECT_FALSE(IsAsioDriverEnabled(1));
  EXPECT_EQ(AudioDevices.asioOutputPairs, 1);
  EXPECT_STREQ(AudioDevices.outputNames[AudioDevices.firstAsioOutput], "Good Card");
  char key[800];
  // The disabled mark is stored under the driver's encoded file path, not under its name. The
  // default of -1 tells a missing entry from a stored 0.
  EncodeSettingsKey(FakeAsioPath(1).c_str(), key, sizeof key);
  EXPECT_EQ(ReadIniInt("ASIO Disabled", key, -1, SettingsFilePath), 1);
  // The crash marker stays for the next start.
  EXPECT_FALSE(corvina_test::ReadWholeFile(FakeAsioProgramFile("asioerr.dat")).empty());
}

TEST_F(AsioHostTest, ARefusedRateIsReportedOnceWithTheRate) {
  FakeAsioSetup card = Card("Card", 2);
  card.refuseRates = true;
  Search({card});
  UseAsioPair(0, 0);
  EXPECT_EQ(OpenAsioDrivers(96000, 0, nullptr), 1);
  const std::vector<std::string> shown = Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("96000Hz playback is not available for this device."), std::string::npos) << shown[0];
  char text[200];
  // The user has already seen the message with the rate, so the text for code 1 is empty and the
  // caller has nothing to report a second time.
  DeviceErrorText(1, text, sizeof text);
  EXPECT_STREQ(text, "");
  // The same card still opens at 44100, so a refused rate neither disables the driver nor leaves
  // it half open.
  EXPECT_EQ(OpenAsioDrivers(44100, 0, nullptr), 0);
}

TEST_F(AsioHostTest, AnUnknownSampleTypeIsRefusedWithAMessage) {
  FakeAsioSetup card = Card("Odd Card", 2);
  card.type = static_cast<AsioSampleType>(5);
  Search({card});
  UseAsioPair(0, 0);
  // Opening does not look at the sample type. The refusal comes from StartAsioDrivers, before the
  // driver runs.
  ASSERT_EQ(OpenAsioDrivers(44100, 0, nullptr), 0);
  EXPECT_EQ(StartAsioDrivers(0), 1);
  const std::vector<std::string> shown = Messages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Odd Card uses a sample format (type 5)"), std::string::npos) << shown[0];
  EXPECT_FALSE(FakeAsioCreated(0)->running.load());
}

TEST_F(AsioHostTest, TheSwitchPlaysSilenceFirstThenTheMixAcrossBufferEnds) {
  FakeAsioSetup card = Card("Card", 2);
  card.preferred = 512;
  Search({card});
  Play({0}, 1100);  // the first buffer ends 76 frames into the third playing switch
  ASSERT_FALSE(HasFatalFailure());
  FakeAsioDriver* driver = FakeAsioCreated(0);
  ASSERT_NE(driver, nullptr);
  ASSERT_TRUE(driver->running.load());
  // Six switches of 512 frames: two silent ones, then four that play mix frames 0 to 2047.
  for (int i = 0; i < 6; ++i) driver->Switch(i % 2 == 0);
  const std::vector<int16_t> left = Captured(driver, 0), right = Captured(driver, 1);
  ASSERT_EQ(left.size(), 6u * 512);
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(left[i], 0) << "switch " << i / 512 << " is not silent";
  // The samples from frame 1100 on come from the second bound buffer. The third playing switch
  // covers frames 1024 to 1535, so it takes 76 frames from the first buffer and 436 from the
  // second; a slip at the seam would show at frame 1100.
  for (int i = 0; i < 4 * 512 && i < 2200; ++i) {
    ASSERT_EQ(left[1024 + i], MixLeft(0, i)) << "frame " << i;
    ASSERT_EQ(right[1024 + i], -MixLeft(0, i)) << "frame " << i;
  }
  // The first buffer was used up in the switches that played it.
  EXPECT_TRUE(HeaderDone(0, 0));
  // Only frames taken from the mix count: 4 * 512 = 2048, without the 1024 silent ones of the
  // start.
  EXPECT_EQ(AsioDriverSlots[0].framesPlayed.load(), 4 * 512);
  EXPECT_EQ(GetAsioOutputLatencyFrames(), 1024);
  StopAsioDrivers();
  EXPECT_EQ(driver->disposed.load(), 1);
}

TEST_F(AsioHostTest, APausedOrStoppedOutputPlaysSilenceNeverStaleSamples) {
  Search({Card("Card", 2)});
  // The steps of Play are written out here because Play would also call StartAsioOutput, and this
  // test needs the output to stay paused.
  UseAsioPair(0, 0);
  BindMixBuffers(4000, 1);
  ASSERT_EQ(OpenAsioDrivers(44100, 0, nullptr), 0);
  ASSERT_EQ(StartAsioDrivers(0), 0);
  FakeAsioDriver* driver = FakeAsioCreated(0);
  OutputRunning = 1;  // running, but the driver's output is still paused
  for (int i = 0; i < 4; ++i) driver->Switch();
  for (int16_t v : Captured(driver, 0)) ASSERT_EQ(v, 0);
  // Paused switches use up no mix, so playing can later begin at frame 0.
  EXPECT_EQ(AsioDriverSlots[0].framesPlayed.load(), 0);
  StopAsioDrivers();
}

TEST_F(AsioHostTest, ASecondDriverPlaysAheadByItsExtraLatency) {
  FakeAsioSetup a = Card("First", 2), b = Card("Second", 2);
  // The second card is 1024 - 512 = 512 frames later than the first. Its samples are taken 512
  // frames further into the mix, so that both are heard together.
  a.outputLatency = 512;
  b.outputLatency = 1024;
  Search({a, b});
  Play({0, 1}, 4000);
  ASSERT_FALSE(HasFatalFailure());
  FakeAsioDriver* first = FakeAsioCreated(0);
  FakeAsioDriver* second = FakeAsioCreated(1);
  for (int i = 0; i < 3; ++i) {
    first->Switch();
    second->Switch();
  }
  const std::vector<int16_t> one = Captured(first, 0), two = Captured(second, 0);
  // Two silent switches of 256 frames come first, so index 512 is the first sample from the mix:
  // frame 0 for the first driver, frame 512 of its own slot's mix for the second.
  EXPECT_EQ(one[512], MixLeft(0, 0));
  EXPECT_EQ(two[512], MixLeft(1, 512));
  StopAsioDrivers();
}

TEST_F(AsioHostTest, ADriverThatFailsInItsSwitchIsReportedOnceSilencedAndDisabled) {
  FakeAsioSetup bad = Card("Bad", 2), good = Card("Good", 2);
  bad.throwsIn = "outputReady";
  Search({bad, good});
  // The list gives pair numbers by slot: slot index 0 plays pair 1, the Good card, and slot index
  // 1 plays pair 0, the Bad one.
  Play({1, 0}, 8000);  // the good driver on slot 1
  ASSERT_FALSE(HasFatalFailure());
  FakeAsioDriver* failing = FakeAsioCreated(0);
  FakeAsioDriver* playing = FakeAsioCreated(1);
  for (int i = 0; i < 5; ++i) {
    failing->Switch();
    playing->Switch();
  }
  const std::vector<std::string> shown = Messages();
  ASSERT_EQ(shown.size(), 1u) << "reported once";
  EXPECT_NE(shown[0].find("in ASIO handler"), std::string::npos) << shown[0];
  const std::vector<int16_t> silent = Captured(failing, 0), heard = Captured(playing, 0);
  for (size_t i = 256; i < silent.size(); ++i) ASSERT_EQ(silent[i], 0) << i;
  // The neighbour's failure must not disturb this driver. Of its five switches of 256 frames two
  // are silent, and the other three hold mix frames 0 to 767 without a gap.
  for (int i = 0; i < 3 * 256; ++i) ASSERT_EQ(heard[512 + i], MixLeft(0, i)) << i;
  StopAsioDrivers();
  // These indexes are places in the driver list, not output slots: Bad is driver 0 although it
  // plays on slot index 1.
  EXPECT_FALSE(IsAsioDriverEnabled(0));
  EXPECT_TRUE(IsAsioDriverEnabled(1));
}

TEST_F(AsioHostTest, ADriverThatFailsInCreateBuffersIsReportedAndDisabled) {
  FakeAsioSetup bad = Card("Bad", 2);
  bad.throwsIn = "createBuffers";
  Search({Card("Good", 2), bad});
  // Good goes on the earlier slot, so that it is already started when Bad fails. The last check of
  // the test depends on this order.
  UseAsioPair(0, 0);
  UseAsioPair(1, 1);
  OutputSlotsInUse = 2;
  // The drivers' buffers are created in StartAsioDrivers, so the open still succeeds and the start
  // is what fails.
  ASSERT_EQ(OpenAsioDrivers(44100, 0, nullptr), 0);
  EXPECT_EQ(StartAsioDrivers(0), 1);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("in ASIO handler"), std::string::npos);
  EXPECT_FALSE(IsAsioDriverEnabled(1));
  // The driver started before the failing one does not run on behind the failed open.
  ASSERT_NE(FakeAsioCreated(0), nullptr);
  EXPECT_FALSE(FakeAsioCreated(0)->running.load());
}

TEST_F(AsioHostTest, StopWaitsForTheRunningSwitchBeforeDisposing) {
  Search({Card("Card", 2)});
  Play({0}, 4000);
  ASSERT_FALSE(HasFatalFailure());
  FakeAsioDriver* driver = FakeAsioCreated(0);
  // A switch on the driver's thread that is still running when the stop begins.
  std::atomic<bool> inside{false}, leave{false};
  // The busy count is raised before the thread exists, so the stop cannot find it at zero by being
  // quicker than the thread.
  AsioDriverSlots[0].busy.fetch_add(1);
  std::thread callback([&] {
    inside = true;
    while (!leave) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    AsioDriverSlots[0].busy.fetch_sub(1);
  });
  while (!inside) std::this_thread::yield();
  // This thread checks that nothing was disposed while the switch was busy, and only then lets the
  // switch end.
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    EXPECT_EQ(driver->disposed.load(), 0) << "disposed while a switch ran";
    leave = true;
  });
  const auto begun = std::chrono::steady_clock::now();
  StopAsioDrivers();
  const auto took = std::chrono::steady_clock::now() - begun;
  callback.join();
  release.join();
  EXPECT_EQ(driver->disposed.load(), 1);
  // The 60 ms sleep may begin shortly before the clock is read, so the lower bound is 50.
  EXPECT_GE(took, std::chrono::milliseconds(50));
  // The stop gives up waiting after 2000 ms at the earliest, as the next test shows. A shorter
  // time proves that it ended because the busy count fell, not because it ran out of patience.
  EXPECT_LT(took, std::chrono::milliseconds(2000));
}

TEST_F(AsioHostTest, AStopNeverDisposesUnderASwitchThatDoesNotEnd) {
  Search({Card("Card", 2)});
  Play({0}, 4000);
  ASSERT_FALSE(HasFatalFailure());
  FakeAsioDriver* driver = FakeAsioCreated(0);
  AsioDriverSlots[0].busy.fetch_add(1);  // a switch stuck inside the driver's thread
  const auto begun = std::chrono::steady_clock::now();
  StopAsioDrivers();
  const auto took = std::chrono::steady_clock::now() - begun;
  EXPECT_GE(took, std::chrono::milliseconds(2000));
  EXPECT_LT(took, std::chrono::milliseconds(8000)) << "the stop's wait is bounded";
  EXPECT_FALSE(driver->running.load()) << "the driver is stopped anyway";
  EXPECT_EQ(driver->disposed.load(), 0) << "the buffers stay with the driver while the switch runs";
  // The driver slots are global, so the count is taken back; left raised, it would make later
  // stops wait in vain.
  AsioDriverSlots[0].busy.fetch_sub(1);
}

TEST_F(AsioHostTest, MessagesAndResetRequests) {
  Search({Card("Card", 2)});
  struct Case {
    // One message to the host: the selector, its value, and the answer the driver must get.
    int32_t selector, value, answer;
  };
  // With AsioSelectorSupported the value is itself a selector, and the answer says whether the
  // host handles it. AsioBufferSizeChange is refused both when asked about and when sent, so the
  // two answers agree. 4711 and 99 stand for unknown selectors, which get 0.
  const Case table[] = {{AsioSelectorSupported, AsioEngineVersion, 1}, {AsioSelectorSupported, AsioMmcCommand, 1},
                        {AsioSelectorSupported, AsioBufferSizeChange, 0}, {AsioSelectorSupported, 4711, 0},
                        {AsioEngineVersion, 0, 2}, {AsioBufferSizeChange, 0, 0}, {AsioResyncRequest, 0, 1},
                        {AsioLatenciesChanged, 0, 1}, {AsioSupportsTimeInfo, 0, 1}, {AsioSupportsTimeCode, 0, 0},
                        {99, 0, 0}};
  for (const Case& c : table)
    EXPECT_EQ(AsioMessageCallback(0, c.selector, c.value, nullptr, nullptr), c.answer) << c.selector << "/" << c.value;
  // None of the messages in the table may start a reset, not even a resync or a change of
  // latencies.
  EXPECT_EQ(FakeAsioResetPosts(), 0);
  // A reset while the control panel is open waits for it to close.
  AsioControlPanelOpen.store(1);
  // The request is accepted with 1 although it is put off; the flag goes from 1 to 2 to remember
  // that a reset is due once the panel closes.
  EXPECT_EQ(AsioMessageCallback(0, AsioResetRequest, 0, nullptr, nullptr), 1);
  EXPECT_EQ(FakeAsioResetPosts(), 0);
  EXPECT_EQ(AsioControlPanelOpen.load(), 2);
  AsioControlPanelOpen.store(0);
  // One message per rising level.
  RequestAsioReset(0, 1);
  // Asking again at level 1 posts nothing, while level 2 is a rise and posts a second message.
  RequestAsioReset(0, 1);
  EXPECT_EQ(FakeAsioResetPosts(), 1);
  RequestAsioReset(0, 2);
  EXPECT_EQ(FakeAsioResetPosts(), 2);
  EXPECT_EQ(AsioResetLevel.load(), 2);
}

TEST_F(AsioHostTest, ASwitchThatFindsAChangedConfigurationAsksForAReset) {
  Search({Card("Card", 2)});
  UseAsioPair(0, 0);
  BindMixBuffers(4000, 1);
  ASSERT_EQ(OpenAsioDrivers(44100, 0, nullptr), 0);
  ASSERT_EQ(StartAsioDrivers(0), 0);
  FakeAsioDriver* driver = FakeAsioCreated(0);
  // The driver's buffers were made for the earlier size, so its setup no longer matches what the
  // host started with. The host notices this in the next switch.
  driver->setup_.preferred = 128;  // the musician changed the buffer size in the driver's panel
  driver->Switch();
  EXPECT_EQ(AsioResetLevel.load(), 1);
  EXPECT_EQ(FakeAsioResetPosts(), 1);
  driver->Switch();  // nothing more until the reset is handled
  EXPECT_EQ(FakeAsioResetPosts(), 1);
  AsioResetLevel.store(0);
  StopAsioDrivers();
}

TEST_F(AsioHostTest, APluginRoutedToAnAsioPairRunsAtTheDriversBufferSize) {
  FakeAsioSetup card = Card("Card", 2);
  card.preferred = 128;
  Search({card});
  UseAsioPair(0, 0);
  // The driver is opened but not started; its buffer size is already known at this point.
  ASSERT_EQ(OpenAsioDrivers(44100, 0, nullptr), 0);
  MakeTrack(0, 3).AudioRouting = 1;   // straight to output slot 1, the driver's pair
  MakeTrack(1, 3).AudioRouting = 2;   // output slot 2 holds no device
  MakeTrack(2, 3).AudioRouting = 0;   // the mix
  // AudioRouting counts output slots from 1, and 0 is the mix. Only a route to a slot with an ASIO
  // pair gives the driver's 128 frames; the mix, an empty slot and the track number -1 all give
  // back the size passed in.
  EXPECT_EQ(GetRoutingBufferSize(0, 1024), 128);
  EXPECT_EQ(GetRoutingBufferSize(1, 1024), 1024);
  EXPECT_EQ(GetRoutingBufferSize(2, 1024), 1024);
  EXPECT_EQ(GetRoutingBufferSize(-1, 1024), 1024);
  ReleaseUnusedAsioDrivers();
}

TEST_F(AsioHostTest, ThePreviewOutputsPluginTracksAreTheEffectTracksRoutedToIt) {
  EXPECT_EQ(HasAsioPreviewPlugin(), 0) << "an empty song";
  // Routing 99 is the preview output; smaller numbers above 0 are output slots.
  MakeTrack(0, 3).AudioRouting = 99;
  // The scan is bounded by the last used track, so that bound must be brought up to date after
  // tracks are made.
  UpdateLastUsedTrack();
  EXPECT_EQ(HasAsioPreviewPlugin(), 1);
  HoldTrackFromAsio(0);
  EXPECT_EQ(HasAsioPreviewPlugin(), 0) << "a held track is left out";
  ReleaseTrackToAsio(0);
  EXPECT_EQ(HasAsioPreviewPlugin(), 1);
  Track(0).AudioRouting = 1;
  EXPECT_EQ(HasAsioPreviewPlugin(), 0) << "routed to an output slot, not the preview";
  // The scan ends at the first used track of another kind.
  MakeTrack(0, 0, "kick.wav");
  // Track 1 alone would qualify, but the sample track in front of it ends the scan before it is
  // reached.
  MakeTrack(1, 3).AudioRouting = 99;
  UpdateLastUsedTrack();
  EXPECT_EQ(HasAsioPreviewPlugin(), 0);
  // Without a candidate the pass leaves the buffer alone and is over when it returns.
  std::vector<int16_t> buffer(512, 77);
  // The buffer holds 256 stereo frames filled with 77, so even a pass that merely cleared it would
  // be noticed.
  RenderAsioPreviewPlugins(buffer.data(), 256, 0, 0);
  EXPECT_EQ(buffer, std::vector<int16_t>(512, 77));
  EXPECT_EQ(AsioPluginPassCount.load(), 0);
}

TEST_F(AsioHostTest, AHoldWaitsForTheRunningPluginPass) {
  // A pass that runs on the driver's thread while the interface thread edits a track.
  AsioPluginPassCount.fetch_add(1);
  std::atomic<bool> passDone{false};
  std::thread pass([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    // The flag is set before the count falls, so a hold that returns on a count of zero must find
    // it set.
    passDone = true;
    AsioPluginPassCount.fetch_sub(1);
  });
  HoldTrackFromAsio(3);
  EXPECT_TRUE(passDone.load()) << "the hold returned while the pass still ran";
  ReleaseTrackToAsio(3);
  ReleaseTrackToAsio(3);  // never below zero
  pass.join();
}

TEST_F(AsioHostTest, SwitchesUnderLoadNeverTearABuffer) {
  // The driver's thread switches as fast as it can while the interface thread holds and releases
  // tracks and pauses and resumes the output: every half the driver receives is whole silence or
  // whole mix.
  FakeAsioSetup card = Card("Card", 2);
  card.preferred = 64;
  Search({card});
  // Two buffers of 64000 frames last for 2000 switches of 64. The 1500 switches below cannot use
  // them up, so silence can only come from the start or a pause.
  Play({0}, 64 * 1000);
  ASSERT_FALSE(HasFatalFailure());
  FakeAsioDriver* driver = FakeAsioCreated(0);
  std::atomic<bool> stop{false};
  std::thread callback([&] {
    for (int i = 0; i < 1500 && !stop; ++i) driver->Switch();
  });
  for (int i = 0; i < 200; ++i) {
    HoldTrackFromAsio(static_cast<int16_t>(i % 5));
    if (i % 2) MarkAsioOutputPaused(0);
    else StartAsioOutput(0);
    ReleaseTrackToAsio(static_cast<int16_t>(i % 5));
  }
  // The capture is read only after the driver's thread has ended, since that thread writes it.
  callback.join();
  const std::vector<int16_t> left = Captured(driver, 0);
  // This is the place in the mix. A silent half leaves it alone, so after a pause the mix must go
  // on at the very frame where it stopped.
  int64_t played = 0;
  for (size_t at = 0; at + 64 <= left.size(); at += 64) {
    bool silent = true;
    for (int i = 0; i < 64; ++i) silent = silent && left[at + i] == 0;
    if (silent) continue;
    for (int i = 0; i < 64; ++i) ASSERT_EQ(left[at + i], MixLeft(0, played + i)) << "half at " << at;
    played += 64;
  }
  // The host's own count must agree, which shows that no frames were skipped or counted twice
  // around a pause.
  EXPECT_EQ(played, AsioDriverSlots[0].framesPlayed.load());
  StopAsioDrivers();
  EXPECT_EQ(AsioSwitchCount.load(), 0);
}

}  // namespace
