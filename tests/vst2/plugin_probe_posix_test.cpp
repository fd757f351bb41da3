// Checks our interface declarations against VST 2 plug-ins built by others: Debian's native
// plug-in packages, which scripts/setup installs. Each plug-in is loaded and driven by the probe
// host in a forked child, so that a fault inside a plug-in is reported as that plug-in's.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>

#include "testkit/vstprobe/vst_probe.h"
#include "vst2/vst2.h"

namespace {

using vstprobe::ChildOutcome;
using vstprobe::EventLayout;
using vstprobe::ProbeReport;
using vstprobe::StructAnswer;

enum Role { kSynth, kEffect };

struct PluginCase {
  const char* name;
  const char* path;
  Role role;
  const char* uniqueID;  // the four-character code the plug-in publishes
  intptr_t category;     // its effGetPlugCategory answer
  bool makesSound;       // with our stimulus (a sampler with no samples loaded stays silent)
};

const PluginCase kPlugins[] = {
    {"amsynth", "/usr/lib/vst/amsynth_vst.so", kSynth, "amsy", kPlugCategSynth, true},
    {"Nekobi", "/usr/lib/vst/Nekobi-vst.so", kSynth, "DNek", kPlugCategSynth, true},
    {"Kars", "/usr/lib/vst/Kars-vst.so", kSynth, "DKrs", kPlugCategSynth, true},
    {"MVerb", "/usr/lib/vst/MVerb-vst.so", kEffect, "MVrb", kPlugCategEffect, true},
    {"MaFreeverb", "/usr/lib/vst/MaFreeverb-vst.so", kEffect, "DMfv", kPlugCategEffect, true},
    {"ThreeBandEQ", "/usr/lib/vst/3BandEQ-vst.so", kEffect, "D3EQ", kPlugCategEffect, true},
    {"LspCompressorStereo", "/usr/lib/vst/lsp-plugins/compressor-stereo.so", kEffect, "unsc",
     kPlugCategMastering, true},
    {"LspParaEqualizerMono", "/usr/lib/vst/lsp-plugins/para-equalizer-x16-mono.so", kEffect,
     "dh3y", kPlugCategEffect, true},
    // 2 inputs and 98 outputs: nothing may assume a stereo pair.
    {"LspMultiSamplerDirectOut", "/usr/lib/vst/lsp-plugins/multisampler-x48-do.so", kSynth,
     "blyi", kPlugCategSynth, false},
};

void PrintTo(const PluginCase& c, std::ostream* os) { *os << c.name; }

const int32_t kBlocks = 24;
const int kTimeoutMs = 60000;

bool file_exists(const char* path) {
  struct stat st;
  return ::stat(path, &st) == 0;
}

ChildOutcome probe(const PluginCase& c, EventLayout layout) {
  vstprobe::ProbeOptions options;
  options.blocks = kBlocks;
  options.stimulus = c.role == kSynth ? vstprobe::kStimulusNote : vstprobe::kStimulusSignal;
  options.eventLayout = layout;
  return vstprobe::probe_plugin_in_child(c.path, options, kTimeoutMs);
}

// Loads and probes the plug-in; false when there is nothing to check, with the test failed or
// with *skip saying why the plug-in cannot run here.
bool probe_or_explain(const PluginCase& c, EventLayout layout, ChildOutcome* out,
                      std::string* skip) {
  if (!file_exists(c.path)) {
    ADD_FAILURE() << c.path << " is missing. scripts/setup installs amsynth, dpf-plugins-vst "
                  << "and lsp-plugins-vst, so the setup of this machine is broken.";
    return false;
  }
  *out = probe(c, layout);
  if (vstprobe::wanted_a_display(*out)) {
    *skip = std::string(c.path) + " needs an X display to load and none is set (DISPLAY)";
    return false;
  }
  const std::string why = vstprobe::describe_child_failure(*out);
  if (!why.empty()) {
    ADD_FAILURE() << why << "\n" << vstprobe::format_report(out->report)
                  << "--- the probe child's output ---\n"
                  << out->output;
    return false;
  }
  return true;
}

int32_t read_int32(const ProbeReport& r, size_t offset) {
  int32_t v;
  std::memcpy(&v, r.effectBytes + offset, sizeof v);
  return v;
}

class PluginProbe : public testing::TestWithParam<PluginCase> {};

TEST_P(PluginProbe, ReadsDrivesAndClosesThePlugIn) {
  const PluginCase& c = GetParam();
  ChildOutcome o;
  std::string skip;
  if (!probe_or_explain(c, vstprobe::kEventsAsDeclared, &o, &skip)) {
    if (!skip.empty()) GTEST_SKIP() << skip;
    return;
  }
  const ProbeReport& r = o.report;
  SCOPED_TRACE(vstprobe::format_report(r));

  // The AEffect as our declarations read it.
  EXPECT_EQ(r.magic, kEffectMagic);
  EXPECT_EQ(vstprobe::four_cc(r.uniqueID), c.uniqueID);
  EXPECT_EQ(r.version, r.vendorVersion) << "AEffect::version disagrees with effGetVendorVersion";
  EXPECT_TRUE(r.dispatcherIsCode);
  EXPECT_TRUE(r.processReplacingIsCode);
  EXPECT_TRUE(r.setParameterIsCode);
  EXPECT_TRUE(r.getParameterIsCode);
  EXPECT_GE(r.numInputs, 0);
  EXPECT_GE(r.numOutputs, 1);
  EXPECT_LE(r.numInputs + r.numOutputs, int32_t{vstprobe::kProbeMaxChannels});
  EXPECT_GT(r.numParams, 0);
  EXPECT_LT(r.numParams, 5000);
  EXPECT_GE(r.numPrograms, 0);
  EXPECT_LT(r.numPrograms, 100000);
  EXPECT_GE(r.initialDelay, 0);

  // Flags agree with the dispatcher's answers and the role.
  EXPECT_TRUE(r.flags & effFlagsCanReplacing);
  EXPECT_EQ((r.flags & effFlagsIsSynth) != 0, c.role == kSynth);
  EXPECT_EQ(r.plugCategory, c.category);
  if (c.role == kSynth) {
    EXPECT_EQ(r.canDoReceiveVstMidiEvent, 1);
  }

  // Strings.
  EXPECT_NE(r.effectName[0], '\0');
  EXPECT_NE(r.vendorString[0], '\0');
  EXPECT_NE(r.productString[0], '\0');
  EXPECT_EQ(r.paramNameCount, std::min<int32_t>(4, r.numParams));
  for (int32_t i = 0; i < r.paramNameCount; ++i) EXPECT_NE(r.paramNames[i][0], '\0') << i;

  // Structures the plug-in filled stayed inside our declared sizes, their text where declared.
  const StructAnswer* answers[] = {&r.inputPin, &r.outputPin, &r.paramProps, &r.midiKeyName,
                                   &r.midiProgramName};
  for (const StructAnswer* a : answers) {
    if (!a->asked) continue;
    EXPECT_TRUE(a->guardIntact) << "the plug-in wrote past a structure we declared";
    if (a->result) {
      EXPECT_TRUE(a->textTerminated);
    }
  }

  // Audio.
  EXPECT_EQ(r.blocksRun, kBlocks);
  EXPECT_TRUE(r.outputFinite);
  if (c.makesSound) {
    EXPECT_GT(r.outputPeak, vstprobe::kSoundThreshold);
    EXPECT_GE(r.soundingChannels, 1);
    EXPECT_GE(r.firstSoundingBlock, 0);
    EXPECT_LE(r.firstSoundingBlock, 4) << "the stimulus took too long to be heard";
  }
  if (r.leakCheckRan) {
    EXPECT_FALSE(r.leaksFound) << "leaks in the probe child (plug-ins' own leaks are listed in "
                                  "testkit/vstprobe/lsan.supp, which ctest passes on):\n"
                               << o.output;
  }

  // Only our AEffect layout reads the published ID and the version the dispatcher reports;
  // two wrong layouts of the 64-bit structure read something else from the same bytes.
  if (sizeof(void*) == 8) {
    const struct {
      const char* name;
      size_t uniqueID;
      size_t version;
      bool declared;
    } kLayouts[] = {
        {"declared", offsetof(AEffect, uniqueID), offsetof(AEffect, version), true},
        {"packed, no padding", 104, 108, false},
        {"4-byte pointers", 72, 76, false},
    };
    for (const auto& l : kLayouts) {
      const bool matches = vstprobe::four_cc(read_int32(r, l.uniqueID)) == c.uniqueID &&
                           read_int32(r, l.version) == r.vendorVersion;
      EXPECT_EQ(matches, l.declared) << l.name;
    }
  }
}

std::string plugin_name(const testing::TestParamInfo<PluginCase>& info) {
  return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(DebianPlugIns, PluginProbe, testing::ValuesIn(kPlugins), plugin_name);

// A synth hears the note only when the event list is laid out as declared: a list whose events[]
// sits one pointer early, or a note whose bytes sit before midiData, stays silent.
struct EventCase {
  const char* name;
  EventLayout layout;
  bool heard;
};

const EventCase kEventCases[] = {
    {"AsDeclared", vstprobe::kEventsAsDeclared, true},
    {"PointerOneSlotEarly", vstprobe::kEventsPointerOneSlotEarly, false},
    {"MidiBytesMisplaced", vstprobe::kEventsMidiBytesMisplaced, false},
};

void PrintTo(const EventCase& e, std::ostream* os) { *os << e.name; }

class SynthEventLayout
    : public testing::TestWithParam<std::tuple<PluginCase, EventCase>> {};

TEST_P(SynthEventLayout, OnlyTheDeclaredLayoutPlaysTheNote) {
  const PluginCase& c = std::get<0>(GetParam());
  const EventCase& e = std::get<1>(GetParam());
  ChildOutcome o;
  std::string skip;
  if (!probe_or_explain(c, e.layout, &o, &skip)) {
    if (!skip.empty()) GTEST_SKIP() << skip;
    return;
  }
  const ProbeReport& r = o.report;
  SCOPED_TRACE(vstprobe::format_report(r));
  EXPECT_TRUE(r.outputFinite);
  EXPECT_EQ(r.outputPeak > vstprobe::kSoundThreshold, e.heard) << "peak " << r.outputPeak;
}

std::string synth_event_name(
    const testing::TestParamInfo<std::tuple<PluginCase, EventCase>>& info) {
  return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

const PluginCase kSoundingSynths[] = {kPlugins[0], kPlugins[1], kPlugins[2]};

INSTANTIATE_TEST_SUITE_P(DebianSynths, SynthEventLayout,
                         testing::Combine(testing::ValuesIn(kSoundingSynths),
                                          testing::ValuesIn(kEventCases)),
                         synth_event_name);

}  // namespace
