// The probe host's own behaviour, driven with a plug-in of ours that misbehaves on request:
// what the host callback answers, and how a failure inside a plug-in is reported.
#include <dlfcn.h>
#include <gnu/lib-names.h>
#include <gtest/gtest.h>
#include <link.h>
#include <stdlib.h>

#include <string>

#include "testkit/vstprobe/vst_probe.h"
#include "tests/support/test_support.h"

namespace {

using vstprobe::ChildOutcome;

const int kProbeTimeoutMs = 60000;

ChildOutcome probe_fault(const char* fault, int timeoutMs) {
  if (fault[0]) {
    setenv("VSTPROBE_FAULT", fault, 1);
  } else {
    unsetenv("VSTPROBE_FAULT");
  }
  vstprobe::ProbeOptions options;
  options.stimulus = vstprobe::kStimulusSignal;
  options.blocks = 4;
  ChildOutcome o = vstprobe::probe_plugin_in_child(VSTPROBE_FAULT_PLUGIN, options, timeoutMs);
  unsetenv("VSTPROBE_FAULT");
  return o;
}

TEST(ProbeHost, AnswersThePlugInsQuestions) {
  ChildOutcome o = probe_fault("", kProbeTimeoutMs);
  ASSERT_EQ(vstprobe::describe_child_failure(o), "") << o.output;
  const vstprobe::ProbeReport& r = o.report;
  EXPECT_TRUE(r.completed);
  // Vendor, product, vendor version, sample rate, block size, canDo yes and no, current id,
  // tempo and time signature, as the plug-in heard them.
  EXPECT_STREQ(r.effectName, "Brindle Systems|Corvina|5420|44100|512|10|id|120|4/4");
  EXPECT_GE(r.callbacksWithNullEffect, 1);
  EXPECT_GE(r.callbacksDuringEntry, 1);
  EXPECT_TRUE(r.opcodesAsked & (uint64_t{1} << audioMasterVersion));
  EXPECT_EQ(r.canDoAskedCount, 2);
  EXPECT_EQ(r.blocksRun, 4);
  EXPECT_GT(r.outputPeak, vstprobe::kSoundThreshold);
  EXPECT_TRUE(r.outputPin.asked);
  EXPECT_TRUE(r.outputPin.guardIntact);
  EXPECT_FALSE(r.inputPin.asked) << "no inputs, nothing to ask";
}

TEST(ProbeHost, ReportsEachFaultAsThePlugIns) {
  const struct {
    const char* fault;
    int timeoutMs;
    const char* stage;
    const char* says;
    const char* alsoSays;
  } kCases[] = {
      {"null-effect", kProbeTimeoutMs, "entry point", "returned no AEffect", ""},
      {"bad-magic", kProbeTimeoutMs, "AEffect", "AEffect magic is XXXX, not VstP", ""},
      {"crash-in-open", kProbeTimeoutMs, "effOpen", "crashed", ""},
      {"hang-in-process", 1500, "processReplacing", "no answer within the time limit", ""},
#if defined(__SANITIZE_ADDRESS__)
      // The report names the plug-in's function, not only the intercepted memcpy.
      {"heap-overflow", kProbeTimeoutMs, "effOpen", "heap-buffer-overflow", "in dispatch"},
#endif
  };
  for (const auto& k : kCases) {
    SCOPED_TRACE(k.fault);
    ChildOutcome o = probe_fault(k.fault, k.timeoutMs);
    const std::string why = vstprobe::describe_child_failure(o);
    EXPECT_NE(why.find(VSTPROBE_FAULT_PLUGIN), std::string::npos) << why;
    EXPECT_NE(why.find(std::string("(at ") + k.stage + ")"), std::string::npos) << why;
    EXPECT_NE(why.find(k.says), std::string::npos) << why << "\n" << o.output;
    EXPECT_NE(why.find(k.alsoSays), std::string::npos) << why;
    EXPECT_FALSE(o.report.completed);
  }
}

TEST(ProbeHost, NoticesAStructureWrittenPastItsEnd) {
  ChildOutcome o = probe_fault("overrun-pin", kProbeTimeoutMs);
  ASSERT_EQ(vstprobe::describe_child_failure(o), "") << o.output;
  EXPECT_TRUE(o.report.outputPin.asked);
  EXPECT_FALSE(o.report.outputPin.guardIntact);
}

// A missing file, a file that is no library and a library that is no plug-in each end the probe
// with its own message naming the file, not with a crash in the child.
TEST(ProbeHost, FilesThatAreNoPlugInFailClearly) {
  corvina_test::TempFolder folder;
  const std::string notALibrary = folder.File("not-a-library.so");
  ASSERT_TRUE(corvina_test::WriteWholeFile(notALibrary, "this is text, not a shared object\n"));
  // The C library's file as the dynamic loader has it loaded. (The file holding a libc function's
  // address would not do: a sanitizer that intercepts the function puts the address in this
  // program, when its runtime is linked in statically.)
  void* libcHandle = dlopen(LIBC_SO, RTLD_LAZY | RTLD_NOLOAD);
  ASSERT_NE(libcHandle, nullptr) << dlerror();
  link_map* libcMap = nullptr;
  ASSERT_EQ(dlinfo(libcHandle, RTLD_DI_LINKMAP, &libcMap), 0) << dlerror();
  const std::string libc = libcMap->l_name;
  dlclose(libcHandle);
  ASSERT_NE(libc.find(LIBC_SO), std::string::npos) << libc;
  const struct {
    std::string path;
    const char* failure;
  } kCases[] = {
      {"/usr/lib/vst/no-such-plugin.so", "plug-in file not found"},
      {notALibrary, "dlopen failed"},
      {libc, "no VSTPluginMain or main entry point"},
  };
  for (const auto& k : kCases) {
    ChildOutcome o = vstprobe::probe_plugin_in_child(k.path.c_str(), {}, kProbeTimeoutMs);
    EXPECT_TRUE(o.exitedCleanly) << k.path;
    EXPECT_FALSE(o.report.completed) << k.path;
    EXPECT_NE(std::string(o.report.failure).find(k.failure), std::string::npos)
        << k.path << ": " << o.report.failure;
    const std::string why = vstprobe::describe_child_failure(o);
    EXPECT_NE(why.find(k.path), std::string::npos) << why;
  }
}

}  // namespace
