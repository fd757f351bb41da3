// A plug-in that faults in the middle of a song, on each path that renders plug-ins while it plays
// (the Mixer's mix, the preview output, the routed driver buffer): one report that leaves the song
// playing, the plug-in called no more for the rest of the session (not after a reload of its
// instance either), the other plug-in heard in every buffer, and the faulting track switched off
// in the song window at the next idle pass, stored as it was. The test plug-ins fault on their
// Nth processing call; natively the guard catches C++ exceptions only.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/exception_guard.h"
#include "base/exception_report.h"
#include "plugins/plugin_effect_render.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "song/song_model.h"
#include "tests/plugins/host_fixture.h"

namespace {

enum class RenderPath { Mixer, Preview, Routed };
constexpr int kBypassBuffers = 8;
constexpr int32_t kBypassFrames = 256;
constexpr int kFaultParam = 103;
constexpr int kFaultKindParam = 104;

int g_bypassHalts = 0;

// The exception reports among the messages shown (a mail program's question may follow each).
std::vector<std::string> ReportsIn(const std::vector<std::string>& messages) {
  std::vector<std::string> reports;
  for (const std::string& m : messages)
    if (m.rfind("Application Error|", 0) == 0) reports.push_back(m);
  return reports;
}

struct BypassCase {
  const char* plugin;
  bool instrument;
  int fault;  // 0 access violation, 1 C++ exception
  int faultAt;
  RenderPath path;
};

std::string Describe(const BypassCase& c) {
  static const char* const kPaths[] = {"Mixer", "Preview", "Routed"};
  char text[128];
  std::snprintf(text, sizeof text, "%s, %s, call %d, %s", c.plugin, c.fault ? "C++ exception" : "access violation",
                c.faultAt, kPaths[static_cast<int>(c.path)]);
  return text;
}

class PluginFaultBypassTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    ResetExceptionReportState();
    // The buffers are rendered on the interface thread, as a file mixdown renders them: the report
    // is shown at once, through the steps that would stop the song.
    UiThreadId.store(CurrentThreadId());
    g_bypassHalts = 0;
    SetExceptionReportHooks({nullptr, [] { ++g_bypassHalts; }});
  }
  void TearDown() override {
    SetExceptionReportHooks({});
    ResetExceptionReportState();
    UiThreadId.store(0);
    CloseComLibrary();
    HostFixture::TearDown();
  }
  // Track 0 plays the faulting plug-in, track 1 the good effect (its gain at full: twice its input).
  void MakeSong(const BypassCase& c) {
    UseTable({host_test::TestPluginPath(c.plugin), host_test::TestPluginPath("effect")});
    PluginTable[0].Kind = c.instrument ? PluginKindVstInstrument : PluginKindVstEffect;
    ASSERT_TRUE(ResizeBarGrid(4, false));
    for (int t = 0; t < 2; ++t) {
      ASSERT_EQ(CreatePluginInstance(&PluginTable[t], 0, 0), 1);
      PluginTrack(t, static_cast<int16_t>(t), 0);
      Track(t).AudioRouting = 1;
      PluginTable[t].Instances[0].OwnerTrack = static_cast<int16_t>(t);
    }
    AEffect* bad = Effect(0);
    bad->setParameter(bad, kFaultParam, static_cast<float>(c.faultAt));
    bad->setParameter(bad, kFaultKindParam, static_cast<float>(c.fault));
    Effect(1)->setParameter(Effect(1), 0, 1.0f);
  }
  static AEffect* Effect(int plugin) { return PluginTable[plugin].Instances[0].Effect; }
  static int ProcessCalls(AEffect* e) { return static_cast<int>(e->getParameter(e, kFaultParam)); }

  // One buffer of a track on the path; the input is 1000 in 16-bit scale (0.03 in float scale).
  static std::vector<float> RenderTrack(const BypassCase& c, int16_t track, int buffer) {
    std::vector<float> out(kBypassFrames * 2, c.path == RenderPath::Routed ? 0.03f : 1000.0f);
    if (c.path == RenderPath::Mixer) {
      if (track == 0 && c.instrument) {
        out.assign(out.size(), 0.0f);
        RenderInstrumentTrack(track, out.data(), kBypassFrames, 1, -1, 0);
      } else {
        std::vector<float> levels(384, 127.0f);
        RenderPluginEffect(track, out.data(), levels.data(), buffer, kBypassFrames, 1, 0, 0);
      }
    } else if (c.path == RenderPath::Preview) {
      std::vector<int16_t> pcm(out.size(), 1000);
      RenderPreviewPluginTrack(track, pcm.data(), 127.0f, -1, kBypassFrames, 0, 0);
      for (size_t i = 0; i < pcm.size(); ++i) out[i] = pcm[i];
    } else {
      RenderRoutedPluginTrack(track, out.data(), 127.0f, -1, kBypassFrames, 0, 0);
    }
    return out;
  }
};

TEST_F(PluginFaultBypassTest, AFaultMidSongIsReportedOnceAndThePlugInIsBypassedForTheSession) {
  std::vector<BypassCase> cases;
  const RenderPath paths[] = {RenderPath::Mixer, RenderPath::Preview, RenderPath::Routed};
  for (RenderPath path : paths)
    for (int fault = GuardRecovers() ? 0 : 1; fault <= 1; ++fault) {
      cases.push_back({"faultlater", false, fault, 3, path});
      cases.push_back({"faultlatersynth", true, fault, 3, path});
    }
  // Faulting from the first call on.
  cases.push_back({"faultlater", false, 1, 1, RenderPath::Mixer});
  cases.push_back({"faultlatersynth", true, 1, 1, RenderPath::Preview});
  for (const BypassCase& c : cases) {
    SCOPED_TRACE(Describe(c));
    ForgetPluginFaults();
    ResetExceptionReportState();
    Messages().clear();
    g_bypassHalts = 0;
    MakeSong(c);
    if (HasFailure()) return;
    AEffect* bad = Effect(0);
    std::vector<std::vector<float>> faulty, good;
    for (int b = 0; b < kBypassBuffers; ++b) {
      faulty.push_back(RenderTrack(c, 0, b));
      good.push_back(RenderTrack(c, 1, b));
    }
    // Called up to the faulting call and never again.
    EXPECT_EQ(ProcessCalls(bad), c.faultAt);
    EXPECT_TRUE(PluginFaulted(&PluginTable[0].Instances[0]));
    // One report, naming the plug-in; the song was not stopped for it.
    const std::vector<std::string> reports = ReportsIn(Messages());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("in plugin handler"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("Corvina Test Fault Later"), std::string::npos) << reports[0];
    EXPECT_EQ(g_bypassHalts, 0) << "the report stopped the song";
    EXPECT_EQ(Setting("Plugin Exceptions", PluginTable[0].DllPath), "1");
    // The other plug-in is heard in every buffer: twice its input (past the first level ramp).
    const float twice = c.path == RenderPath::Routed ? 0.06f : 2000.0f;
    for (int b = 0; b < kBypassBuffers; ++b) EXPECT_NEAR(good[b][300], twice, twice * 0.01f) << "buffer " << b;
    // After the fault the effect passes its input; the instrument is silent.
    const float dry = c.path == RenderPath::Routed ? 0.03f : 1000.0f;
    const float after = c.instrument && c.path == RenderPath::Mixer ? 0.0f : dry;
    for (int b = c.faultAt; b < kBypassBuffers; ++b) EXPECT_NEAR(faulty[b][300], after, 0.01f) << "buffer " << b;

    // A new instance of the plug-in (a reload, a block-size change) is bypassed as well.
    ReleasePluginInstance(&PluginTable[0], 0);
    ASSERT_EQ(CreatePluginInstance(&PluginTable[0], 0, 0), 1);
    AEffect* again = Effect(0);
    RenderTrack(c, 0, 0);
    EXPECT_EQ(ProcessCalls(again), 0);
    EXPECT_EQ(ReportsIn(Messages()).size(), 1u);

    // The song window shows the track switched off; the good track stays on.
    SwitchOffFaultedPluginTracks();
    EXPECT_EQ(Track(0).Enabled, 0);
    EXPECT_EQ(Track(0).MissingPluginOff, 3);
    EXPECT_EQ(Track(1).Enabled, 1);
    EXPECT_EQ(Track(1).MissingPluginOff, 0);
    CloseComLibrary();
  }
}

}  // namespace

namespace {

// A plug-in of the test's own that throws from every call the host makes after its set-up.
int g_throwingCalls = 0;
intptr_t ThrowingDispatch(AEffect*, int32_t, int32_t, intptr_t, void*, float) {
  ++g_throwingCalls;
  throw std::runtime_error("the plug-in fails");
}
void ThrowingSet(AEffect*, int32_t, float) {
  ++g_throwingCalls;
  throw std::runtime_error("the plug-in fails");
}

class PluginCallFaultTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    ResetExceptionReportState();
    UiThreadId.store(CurrentThreadId());
    std::memset(&effect_, 0, sizeof effect_);
    effect_.magic = kEffectMagic;
    effect_.dispatcher = ThrowingDispatch;
    effect_.setParameter = ThrowingSet;
    effect_.numParams = 2;
    effect_.numPrograms = 2;
    effect_.numOutputs = 2;
    effect_.flags = effFlagsProgramChunks;
    in_ = UseMemoryInstance(&effect_, PluginKindVstInstrument, 1, 0);
    std::snprintf(PluginTable[0].EffectName, sizeof PluginTable[0].EffectName, "Thrower In Calls");
    in_->NamesMidiKeys = 1;
    in_->ValueCount = 4;
    values_.assign(4, 0.5f);
    sent_.assign(4, 0.5f);
    automation_.assign(4, -1.0f);
    flags_.assign(4, 0);
    in_->Values = values_.data();
    in_->SentValues = sent_.data();
    in_->AutomationValues = automation_.data();
    in_->ValueFlags = flags_.data();
    PluginTrack(0, 0, 1);
  }
  void TearDown() override {
    ForgetMemoryInstance(in_);
    ResetExceptionReportState();
    UiThreadId.store(0);
    HostFixture::TearDown();
  }
  AEffect effect_;
  PluginInstance* in_ = nullptr;
  std::vector<float> values_, sent_, automation_;
  std::vector<uint8_t> flags_;
};

// Parameters, programs, chunks and key names: a fault in any call into the plug-in, on whatever
// thread, is contained as one in its processing is.
TEST_F(PluginCallFaultTest, AFaultInAnyCallIsReportedOnceAndThePlugInIsCalledNoMore) {
  const uint8_t chunk[4] = {1, 2, 3, 4};
  const struct {
    const char* call;
    void (*make)(PluginInstance*, const uint8_t*);
  } calls[] = {
      {"setParameter", [](PluginInstance* in, const uint8_t*) { SetPluginParameter(in, 0, 0.25f); }},
      {"effSetProgram", [](PluginInstance* in, const uint8_t*) { SetPluginProgram(in, 1); }},
      {"effSetChunk", [](PluginInstance* in, const uint8_t* c) { SetPluginChunk(in, c, 4); }},
      {"effGetMidiKeyName", [](PluginInstance*, const uint8_t*) { GetPluginKeyName(0, 0); }},
  };
  for (const auto& c : calls) {
    SCOPED_TRACE(c.call);
    ForgetPluginFaults();
    in_->FaultReported = 0;
    PluginTable[0].Faulted = 0;
    ResetExceptionReportState();
    Messages().clear();
    g_throwingCalls = 0;
    for (int again = 0; again < 3; ++again) {
      values_.assign(4, 0.5f);
      c.make(in_, chunk);
    }
    EXPECT_EQ(g_throwingCalls, 1);
    EXPECT_TRUE(PluginFaulted(in_));
    const std::vector<std::string> reports = ReportsIn(Messages());
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("in plugin handler"), std::string::npos) << reports[0];
    EXPECT_NE(reports[0].find("Thrower In Calls"), std::string::npos) << reports[0];
    EXPECT_EQ(Setting("Plugin Exceptions", "memory.dll"), "1");
  }
}

}  // namespace
