// The native build of the plug-in library, loaded as outside hosts load it: our probe host,
// Ardour's scanner, and a small host of this test that plays notes through the library's
// entry point.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <initializer_list>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testkit/vstprobe/vst_probe.h"
#include "tests/instrument/spectrum_fixture.h"
#include "tests/support/test_support.h"
#include "vst2/vst2.h"

namespace {

// Returns what the command prints to standard output. The status is the raw value from pclose, not
// an exit code, so just 0 can be read directly as success; -1 also stands for a pipe that could
// not be opened.
std::string RunCommand(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    *status = -1;
    return out;
  }
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  *status = pclose(pipe);
  return out;
}

TEST(PluginLibrary, ProbeHostLoadsItAndHearsTheNote) {
  vstprobe::ProbeOptions options;
  options.blocks = 40;
  vstprobe::ChildOutcome o = vstprobe::probe_plugin_in_child(ORIEL_PLUGIN_PATH, options, 120000);
  // An empty description means the child finished normally. The loading happens in a child so that
  // a crashing plug-in fails this check instead of ending the test program.
  EXPECT_EQ(vstprobe::describe_child_failure(o), "") << o.output;
  const vstprobe::ProbeReport& r = o.report;
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(r.magic, kEffectMagic);
  EXPECT_EQ(vstprobe::four_cc(r.uniqueID), "FNKQ");
  EXPECT_EQ(r.numParams, 58);
  EXPECT_EQ(r.numPrograms, 1);
  EXPECT_EQ(r.numInputs, 0);
  EXPECT_EQ(r.numOutputs, 2);
  EXPECT_TRUE(r.flags & effFlagsIsSynth);
  EXPECT_TRUE(r.flags & effFlagsProgramChunks);
  EXPECT_GT(r.outputPeak, vstprobe::kSoundThreshold);
  EXPECT_TRUE(r.outputFinite);
  EXPECT_STREQ(r.effectName, "Oriel");
}

TEST(PluginLibrary, ArdoursScannerReadsItAsAnInstrument) {
  const char* scanner = "/usr/lib/ardour7/ardour-vst-scanner";
  ASSERT_EQ(access(scanner, X_OK), 0) << "scripts/setup installs Ardour's scanner";
  // A fresh home keeps the scanner's files out of the user's own and stops earlier results from
  // influencing this run.
  corvina_test::TempFolder home;
  int status = 0;
  // The time limit turns a hang into a non-zero status, and joining standard error to the output
  // lets the last check see error messages too.
  const std::string out = RunCommand("HOME=" + home.path() + " LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 " +
                                         scanner + " -f -v " + ORIEL_PLUGIN_PATH + " 2>&1",
                                     &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_NE(out.find("<VST2Info"), std::string::npos) << out;
  EXPECT_NE(out.find("name=\"Oriel\""), std::string::npos) << out;
  EXPECT_NE(out.find("is_instrument=\"1\""), std::string::npos) << out;
  EXPECT_NE(out.find("n_outputs=\"2\""), std::string::npos) << out;
  // Leaving out the first letter matches both "Error" and "error".
  EXPECT_EQ(out.find("rror"), std::string::npos) << out;
}

// A host of our own over dlopen: the call order of a sequencer, notes at frame 0 of a block.
class LibraryHost {
 public:
  // A failed step returns early and leaves the effect null, so a test has to check effect() before
  // it sends or plays. Sample rate and block size are set before the plug-in is switched on.
  explicit LibraryHost(const char* path) {
    handle_ = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return;
    auto entry = reinterpret_cast<VstPluginMainProc>(dlsym(handle_, "VSTPluginMain"));
    if (!entry) entry = reinterpret_cast<VstPluginMainProc>(dlsym(handle_, "main"));
    if (!entry) return;
    effect_ = entry(Callback);
    if (!effect_) return;
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    Dispatch(effSetBlockSize, 0, 256);
    Dispatch(effMainsChanged, 0, 1);
  }
  // Undoes the start in reverse: switch off first, then close. After the close the effect pointer
  // must not be used.
  ~LibraryHost() {
    if (effect_) {
      Dispatch(effMainsChanged, 0, 0);
      Dispatch(effClose);
    }
    // The library stays loaded, as hosts keep plug-ins whose threads may still run.
  }
  AEffect* effect() const { return effect_; }
  intptr_t Dispatch(int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return effect_->dispatcher(effect_, op, index, value, ptr, opt);
  }
  void Send(std::initializer_list<std::array<uint8_t, 3>> messages) {
    std::vector<VstMidiEvent> events;
    for (const auto& m : messages) {
      VstMidiEvent e{};
      e.type = kVstMidiType;
      e.byteSize = sizeof e;
      std::memcpy(e.midiData, m.data(), 3);
      events.push_back(e);
    }
    // Sized at run time because the list ends in an array of pointers, one for each event.
    std::vector<char> storage(sizeof(VstEvents) + events.size() * sizeof(VstEvent*));
    auto* list = reinterpret_cast<VstEvents*>(storage.data());
    list->numEvents = static_cast<int32_t>(events.size());
    // The addresses are taken once the vector is complete, as growing it would move the events.
    // Both buffers die when this method returns, so the plug-in can't keep pointers into them.
    for (size_t i = 0; i < events.size(); ++i) EventAt(*list, i) = reinterpret_cast<VstEvent*>(&events[i]);
    Dispatch(effProcessEvents, 0, 0, list);
  }
  // Renders whole blocks, so the result may be longer than asked: 44100 frames become 173 blocks,
  // or 44288 samples. The block length must match the one announced in the constructor. The left
  // channel alone is returned.
  std::vector<float> Play(int frames) {
    std::vector<float> left, right(256), block(256);
    for (int done = 0; done < frames; done += 256) {
      float* outs[2] = {block.data(), right.data()};
      effect_->processReplacing(effect_, nullptr, outs, 256);
      left.insert(left.end(), block.begin(), block.end());
    }
    return left;
  }

 private:
  // Static because the plug-in calls it through a plain function pointer, possibly while the entry
  // function is still running. It answers the version question and gives 0 otherwise.
  static intptr_t Callback(AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
  }
  void* handle_ = nullptr;
  AEffect* effect_ = nullptr;
};

float Peak(const std::vector<float>& x, size_t from = 0) {
  float p = 0.0f;
  for (size_t i = from; i < x.size(); ++i) p = std::max(p, std::fabs(x[i]));
  return p;
}

TEST(PluginLibrary, AHeldChordSoundsAndStopsAfterTheRelease) {
  LibraryHost host(ORIEL_PLUGIN_PATH);
  ASSERT_NE(host.effect(), nullptr) << dlerror();
  host.Send({{0x90, 60, 100}, {0x90, 64, 100}, {0x90, 67, 100}});
  std::vector<float> held = host.Play(44100);
  // Skips the first 4410 samples, a tenth of a second, so an initial click can't pass for a held
  // chord.
  EXPECT_GT(Peak(held, 4410), 0.05f);
  host.Send({{0x80, 60, 0}, {0x80, 64, 0}, {0x80, 67, 0}});
  // Half a second is rendered and dropped to let the release fade before silence is measured.
  host.Play(22050);
  EXPECT_LT(Peak(host.Play(8192)), 1e-4f);
}

TEST(PluginLibrary, ASingleNoteSoundsAtThePitchAsked) {
  LibraryHost host(ORIEL_PLUGIN_PATH);
  ASSERT_NE(host.effect(), nullptr);
  host.effect()->setParameter(host.effect(), 54, 0.0f);  // chorus dry
  host.Send({{0x90, 69, 100}});
  std::vector<float> x = host.Play(32768);
  // Drops the first 8192 samples, about 0.19 seconds, so the attack does not blur the spectrum.
  std::vector<float> tail(x.begin() + 8192, x.end());
  // Note 69 is A at 440 Hz. The search range leaves out its octaves at 220 and 880 Hz, so a strong
  // overtone can't be taken for the pitch.
  EXPECT_NEAR(oriel_test::PeakFrequency(tail, 44100.0, 300.0, 600.0), 440.0, 2.0);
}

}  // namespace
