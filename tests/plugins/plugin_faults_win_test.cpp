// Plug-ins that fault, throw or hang, under Wine: the guards keep the program going, report the
// plug-in once and disable it.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "base/exception_report.h"
#include "base/message_dialog.h"
#include "engine/worker_threads.h"
#include "plugins/crash_guard.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_scan.h"
#include "plugins/plugin_table.h"
#include "plugins/vst_loader.h"
#include "samples/progress_dialog.h"
#include "tests/plugins/host_fixture.h"

namespace {

using host_test::TestPluginPath;

// Fixture for plug-ins that fail inside a call. A test fills PluginTable through UseTable, drives
// the host, then looks at the traces a fault leaves: a message or ReportText for the user, and a
// "Plugin Exceptions" setting keyed by the library's path.
class PluginFaultTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // The report state and ReportText are globals that outlive a test. Without this reset, a
    // report from an earlier test could pass for one of this test's own.
    ResetExceptionReportState();
    ReportText[0] = '\0';
  }
  // A recorded message is the dialog's title, a bar and the text. Only the advice differs between
  // a fault while probing and one while loading a song's plug-in.
  std::string MemoryErrorFor(const std::string& path, const char* advice) {
    return "VST Plugins|" + path + " has caused an unexpected memory error.\r\n\r\n" + advice;
  }
};

TEST_F(PluginFaultTest, FaultInEffOpenDuringTheProbeDisablesThePlugin) {
  const std::string path = TestPluginPath("faultopen");
  UseTable({path});
  // The last two arguments choose the situation, and with it the advice shown: 1, 0 is the probe,
  // while 0, 1 further down is a song's plug-in.
  EXPECT_EQ(CreatePluginInstance(&PluginTable[0], 1, 0), 0);
  EXPECT_EQ(LastPluginLoadFault, static_cast<uint32_t>(EXCEPTION_ACCESS_VIOLATION));
  EXPECT_EQ(PluginTable[0].Instances, nullptr);
  EXPECT_EQ(Setting("Plugin Exceptions", path.c_str()), "1");
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], MemoryErrorFor(path, "Please try re-running the plugin settings option to configure any "
                                                "remaining plugins."));
  EXPECT_EQ(ProgressDialogState.Cancel.load(), 2);
}

TEST_F(PluginFaultTest, ACppExceptionThrownFromEffOpenIsCaughtAndDisablesThePlugin) {
  // The plug-in's own runtime throws and nothing inside the plug-in catches it: the guard ends
  // the call, the host names the plug-in once and the program goes on.
  const std::string path = TestPluginPath("thrower");
  UseTable({path, TestPluginPath("effect")});
  EXPECT_EQ(CreatePluginInstance(&PluginTable[0], 1, 0), 0);
  // Only a non-zero code is asked for, because the code of a C++ exception depends on the runtime
  // that raised it, here the plug-in's own.
  EXPECT_NE(LastPluginLoadFault, 0u);
  EXPECT_EQ(PluginTable[0].Instances, nullptr);
  EXPECT_EQ(Setting("Plugin Exceptions", path.c_str()), "1");
  ASSERT_EQ(Messages().size(), 1u);
  // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
  // advice open.
  EXPECT_EQ(Messages()[0].rfind("VST Plugins|" + path + " has caused", 0), 0u) << Messages()[0];
  // Another plug-in loads and runs after it on the same thread.
  ASSERT_EQ(CreatePluginInstance(&PluginTable[1], 0, 0), 1);
  float in[2][64], out[2][64];
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 64; ++i) in[c][i] = 0.5f;
  float* ins[2] = {in[0], in[1]};
  float* outs[2] = {out[0], out[1]};
  ASSERT_TRUE(ProcessPluginBlock(InstanceAt(&PluginTable[1], 0), ins, outs, 64));
  EXPECT_FLOAT_EQ(out[0][5], 0.5f);
}

TEST_F(PluginFaultTest, FaultInEffOpenOfASongsPluginAsksForARestart) {
  const std::string path = TestPluginPath("faultopen");
  UseTable({path});
  EXPECT_EQ(CreatePluginInstance(&PluginTable[0], 0, 1), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], MemoryErrorFor(path, "You should restart Corvina as soon as possible to avoid any "
                                                "further problems."));
}

TEST_F(PluginFaultTest, ScanGoesOnPastAPluginThatFaultsInEffOpen) {
  const std::string plugins = folder_.File("Plugins");
  std::filesystem::create_directories(plugins);
  for (const char* name : {"faultopen", "effect", "synth4"})
    std::filesystem::copy_file(TestPluginPath(name), plugins + "\\" + name + ".dll");
  // The hook's lambda captures nothing, so the folder has to reach it through a static. It is
  // assigned apart from its declaration because a static's initializer runs only once per process,
  // even if the test is repeated.
  static std::string chosen;
  chosen = plugins;
  SetVstFolderChoiceHook([](const char*, char* out, int size) {
    CopyText(out, static_cast<size_t>(size), chosen.c_str());
    return 1;
  });
  AnswerTitle("Plugin Settings", AnswerYes);
  EXPECT_EQ(RunPluginSetup(nullptr), PluginSetupDone);
  // The hook is global, so it is taken away before the first ASSERT that could leave the test
  // early.
  SetVstFolderChoiceHook(nullptr);

  const std::string faulty = plugins + "\\faultopen.dll";
  EXPECT_EQ(Setting("Plugin Exceptions", faulty.c_str()), "1");
  EXPECT_FALSE(PluginCrashMarkerExists());
  PluginListRecord records[8];
  // There is room for eight records, so a wrongly stored third one would show in the count.
  const int n = ReadStoredPluginRecords(records, 8);
  ASSERT_EQ(n, 2);
  for (int i = 0; i < n; ++i) EXPECT_NE(std::string(records[i].DllPath), faulty);
  bool named = false;
  for (const auto& m : Messages()) named = named || m.find(faulty + " has caused") != std::string::npos;
  EXPECT_TRUE(named);
}

TEST_F(PluginFaultTest, FaultInProcessingIsReportedOnceAndTheOtherPluginsPlayOn) {
  const std::string faulty = TestPluginPath("faultprocess");
  UseTable({faulty, TestPluginPath("effect")});
  ASSERT_EQ(CreatePluginInstance(&PluginTable[0], 0, 0), 1);
  ASSERT_EQ(CreatePluginInstance(&PluginTable[1], 0, 0), 1);
  PluginInstance* bad = InstanceAt(&PluginTable[0], 0);
  PluginInstance* good = InstanceAt(&PluginTable[1], 0);
  float in[2][128];
  float out[2][128];
  for (int c = 0; c < 2; ++c)
    for (int i = 0; i < 128; ++i) {
      in[c][i] = 0.5f;
      // Neither plug-in should leave 9, so a 0 proves that silence was written. From the second
      // block on, the buffer holds the effect's 0.5, and the failed call has to clear it again.
      out[c][i] = 9.0f;
    }
  float* ins[2] = {in[0], in[1]};
  float* outs[2] = {out[0], out[1]};
  for (int block = 0; block < 5; ++block) {
    // The call fails on all five blocks, not just on the one that faults.
    EXPECT_FALSE(ProcessPluginBlock(bad, ins, outs, 128));
    EXPECT_EQ(out[0][0], 0.0f);  // silence in place of what the plug-in did not write
    if (block == 0) {
      EXPECT_NE(std::string(ReportText).find("in plugin handler"), std::string::npos) << ReportText;
      EXPECT_NE(std::string(ReportText).find("Corvina Test Fault Process"), std::string::npos) << ReportText;
      // Clearing both the text and the report state after the first block lets a second report get
      // through and be seen. The empty text after the loop then proves there was none.
      ReportText[0] = '\0';
      ResetExceptionReportState();
    }
    ASSERT_TRUE(ProcessPluginBlock(good, ins, outs, 128));
    EXPECT_FLOAT_EQ(out[0][5], 0.5f);  // the effect's gain of 0.5 x 2
  }
  EXPECT_STREQ(ReportText, "");  // reported once
  EXPECT_EQ(bad->FaultReported, 1);
  EXPECT_EQ(Setting("Plugin Exceptions", faulty.c_str()), "1");
  EXPECT_STREQ(ActivePluginName, "");
}

TEST_F(PluginFaultTest, AHangingIdleCallHoldsOnlyItsOwnPlugin) {
  // Manual reset and initially signalled, so the zero-length waits below read the event's state
  // without changing it.
  if (!SharedMutexTable[PluginIdleEventSlot].handle)
    SharedMutexTable[PluginIdleEventSlot].handle = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  HANDLE idle = static_cast<HANDLE>(SharedMutexTable[PluginIdleEventSlot].handle);
  UseTable({TestPluginPath("slowidle")});
  ASSERT_EQ(CreatePluginInstance(&PluginTable[0], 0, 0), 1);
  PluginInstance* in = InstanceAt(&PluginTable[0], 0);
  ASSERT_EQ(in->NeedsIdle, 1);  // asked for during its entry call
  std::atomic<bool> done{false};
  std::thread pass([&] {
    IdleOpenPlugins();
    done.store(true);
  });
  // Wait until the idle call is inside the plug-in.
  for (int i = 0; i < 2000 && !__atomic_load_n(&PluginTable[0].Busy, __ATOMIC_ACQUIRE); ++i) Sleep(1);
  // The loop above also ends after 2000 sleeps, so Busy is read once more to tell success from
  // running out of time.
  ASSERT_TRUE(__atomic_load_n(&PluginTable[0].Busy, __ATOMIC_ACQUIRE));
  EXPECT_EQ(WaitForSingleObject(idle, 0), static_cast<DWORD>(WAIT_TIMEOUT));  // a hold would wait
  // A caller on another thread waits its bounded 100 ms and goes on.
  const DWORD before = GetTickCount();
  LockPluginInstance(in);
  // Unsigned subtraction stays right even if the tick counter wraps between the two readings.
  const DWORD waited = GetTickCount() - before;
  EXPECT_LT(waited, 2500u);
  // The idle pass is still running, so the lock call came back through its own time limit and not
  // because the plug-in had finished. The 2500 ms bound only leaves room for a slow machine.
  EXPECT_FALSE(done.load());
  // The thread uses locals of this test by reference, so it has to end before they do. The event's
  // final state is also read only after the pass is over.
  pass.join();
  UnlockPluginInstance(in);
  EXPECT_EQ(WaitForSingleObject(idle, 0), static_cast<DWORD>(WAIT_OBJECT_0));
}

}  // namespace
