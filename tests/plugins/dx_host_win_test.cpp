// DirectX plug-ins under Wine, hosted in Wine's DirectShow graph: our two test plug-ins (a gain
// effect and a sine soft synth, one COM server registered in the prefix) found by the scan,
// created on tracks, run block by block, their state kept by the track, in a saved song and in
// preset files, a fault inside one caught, and the effect's property page in its editor frame.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/exception_report.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "engine/transport_timing.h"
#include "plugins/dx_blocks.h"
#include "plugins/dx_host.h"
#include "plugins/plugin_editor.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_scan.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_track_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/preset_files.h"
#include "plugins/default_presets.h"
#include "browser/file_drop.h"
#include "tests/plugins/host_fixture.h"

namespace {

using RegisterFn = HRESULT(STDAPICALLTYPE*)();

const char kGain[] = "Corvina Test Gain";
const char kSine[] = "Corvina Test Sine";
const char kGainClassText[] = "{C0A1D001-5E7A-4B7E-9D61-3A1F00C0FF01}";
constexpr int32_t kFrames = 11025;

std::string ServerPath() {
  std::string path = std::string(CORVINA_DX_PLUGINS) + "/corvina_dx_test_plugins.dll";
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

// The plug-ins' state: "DXTP", float level, int32 fault.
std::vector<uint8_t> State(float level, int32_t fault = 0) {
  std::vector<uint8_t> s(12);
  std::memcpy(s.data(), "DXTP", 4);
  std::memcpy(s.data() + 4, &level, 4);
  std::memcpy(s.data() + 8, &fault, 4);
  return s;
}

float LevelOf(const std::vector<uint8_t>& state) {
  float v = -1.0f;
  if (state.size() == 12) std::memcpy(&v, state.data() + 4, 4);
  return v;
}

std::vector<uint8_t> SavedState(PluginInstance* in) {
  const int32_t n = DxStateSize(in);
  if (n <= 0) return {};
  std::vector<uint8_t> s(static_cast<size_t>(n));
  return SaveDxState(in, s.data(), static_cast<uint32_t>(n)) ? s : std::vector<uint8_t>();
}

class DxHostTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    ResetExceptionReportState();
    OpenComLibrary();
    ASSERT_TRUE(DxComOpen());
    library_ = LoadLibraryA(ServerPath().c_str());
    ASSERT_NE(library_, nullptr) << ServerPath();
    RegisterFn reg =
        reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(library_, "DllRegisterServer")));
    ASSERT_NE(reg, nullptr);
    ASSERT_EQ(reg(), S_OK);
    // The scan, as the setup child runs it: the DirectX filters are enumerated again.
    ASSERT_TRUE(AllocatePluginScanList());
    AnswerTitle("Plugin Settings", AnswerYes);
    ScanDxPlugins(nullptr);
    for (int i = 0; i < PluginScanCount; ++i) scanned_.push_back(PluginScanList[i]);
    WritePluginList();
    FreePluginScanList();
    LoadPluginTable();
    gain_ = FindPlugin(kGain);
    sine_ = FindPlugin(kSine);
  }
  void TearDown() override {
    CloseComLibrary();
    RegisterFn unreg =
        library_ ? reinterpret_cast<RegisterFn>(reinterpret_cast<void*>(GetProcAddress(library_, "DllUnregisterServer")))
                 : nullptr;
    if (unreg) unreg();
    if (library_) FreeLibrary(library_);
    HostFixture::TearDown();
  }
  static int FindPlugin(const char* name) {
    for (int p = 0; p < PluginCount; ++p)
      if (std::strcmp(PluginTable[p].EffectName, name) == 0) return p;
    return -1;
  }
  // Track t an effect track (kind 3, code 99) or an instrument track on plug-in p.
  PluginInstance* OnTrack(int t, int p, bool effect) {
    if (!GrowTrackTable(t + 4, false) || p < 0) return nullptr;
    TrackRecord& r = Track(t);
    r.Kind = effect ? 3 : 2;
    r.SubKind = effect ? 99 : 0;
    r.Volume = 127;
    r.Enabled = 1;
    r.PluginIndex = static_cast<int16_t>(p);
    r.InstanceIndex = -1;
    if (t > SongHead.HighestUsedTrack) SongHead.HighestUsedTrack = static_cast<int16_t>(t);
    ReconcilePluginInstances();
    return TrackInstance(t);
  }
  static std::vector<float> Sine(double hz, float amplitude, int32_t frames) {
    std::vector<float> b(2 * static_cast<size_t>(frames));
    const double rate = GetPlaybackRate();
    for (int32_t i = 0; i < frames; ++i)
      b[2 * i] = b[2 * i + 1] = amplitude * static_cast<float>(std::sin(2 * 3.14159265358979 * hz * i / rate));
    return b;
  }
  static double Rms(const std::vector<float>& b, int32_t from, int32_t to) {
    double sum = 0.0;
    for (int32_t i = from; i < to; ++i) sum += static_cast<double>(b[2 * i]) * b[2 * i];
    return to > from ? std::sqrt(sum / (to - from)) : 0.0;
  }
  // One block of the effect track at level 127 over buffer.
  static int16_t Effect(int t, std::vector<float>& buffer, int32_t position, float level = 127.0f) {
    std::vector<float> levels(384, level);
    return ApplyPluginEffect(static_cast<int16_t>(t), buffer.data(), levels.data(), position,
                             static_cast<int32_t>(buffer.size() / 2), 384, 0, 0);
  }
  // The next block of the synth track (the bar after the last one rendered: the song goes on)
  // with the given notes (key, start ms, length ms) of its bar.
  std::vector<float> SynthBlock(int t, const std::vector<std::array<int, 3>>& notes, int16_t* result = nullptr,
                                int32_t frames = kFrames) {
    const int songBar = nextBar_++;
    std::vector<float> out(2 * static_cast<size_t>(frames), 0.0f);
    EXPECT_TRUE(BeginDxSynthNotes(static_cast<int16_t>(t), songBar));
    for (const auto& n : notes) QueuePluginNote(static_cast<int16_t>(t), n[0], 100, n[1], n[2], 0);
    EndDxSynthNotes();
    const int16_t r = RenderDxSynthBlock(static_cast<int16_t>(t), out.data(), songBar, 0, frames);
    if (result) *result = r;
    return out;
  }

  // The gain on track 1 given a faulting state: its block leaves the buffer dry, and the plug-in
  // is disabled for this session and the next start.
  void ExpectBlockFaultCaught(PluginInstance* in, int32_t fault) {
    const std::vector<uint8_t> faulty = State(1.0f, fault);
    ASSERT_TRUE(LoadDxState(in, faulty.data(), 12));
    const std::vector<float> dry = Sine(441.0, 8000.0f, 2048);
    std::vector<float> b = dry;
    EXPECT_EQ(Effect(1, b, 0), 1);  // the song plays on, dry
    EXPECT_EQ(b, dry);
    EXPECT_TRUE(PluginFaulted(in));
    EXPECT_EQ(Setting("Plugin Exceptions", kGainClassText), "1");
  }

  HMODULE library_ = nullptr;
  std::vector<PluginListRecord> scanned_;
  int gain_ = -1;
  int sine_ = -1;
  int nextBar_ = 0;
};

TEST_F(DxHostTest, TheScanFindsBothPluginsWithTheirKinds) {
  const PluginListRecord* gain = nullptr;
  const PluginListRecord* sine = nullptr;
  for (const PluginListRecord& r : scanned_) {
    if (std::strcmp(r.EffectName, kGain) == 0) gain = &r;
    if (std::strcmp(r.EffectName, kSine) == 0) sine = &r;
  }
  ASSERT_NE(gain, nullptr);
  ASSERT_NE(sine, nullptr);
  EXPECT_EQ(gain->Kind, PluginKindDirectX);
  EXPECT_EQ(gain->SoftSynth, 0);
  EXPECT_EQ(sine->SoftSynth, 1);
  EXPECT_STREQ(gain->ClsidText, kGainClassText);
  const std::string server = gain->DllPath;
  EXPECT_EQ(CompareNoCase(server.substr(server.size() - 28).c_str(), "\\corvina_dx_test_plugins.dll"), 0) << server;
  // The table built from the written list holds both.
  ASSERT_GE(gain_, 0);
  ASSERT_GE(sine_, 0);
  EXPECT_TRUE(IsDirectXPlugin(static_cast<int16_t>(gain_)));
  EXPECT_EQ(PluginTable[sine_].IsSoftSynth, 1);
  EXPECT_TRUE(FindDxPluginServer(kGainClassText));
  EXPECT_FALSE(FindDxPluginServer("{00000000-1111-2222-3333-444444444444}"));
}

TEST_F(DxHostTest, AnEffectTrackHearsTheGainAtItsLevel) {
  PluginInstance* in = OnTrack(1, gain_, true);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->State, InstanceLive);
  EXPECT_EQ(in->MonoInput, 0);
  EXPECT_EQ(in->MonoOutput, 0);
  const std::vector<uint8_t> half = State(0.5f);
  ASSERT_TRUE(LoadDxState(in, half.data(), 12));
  const std::vector<float> dry = Sine(441.0, 8000.0f, kFrames);
  std::vector<float> wet = dry;
  ASSERT_EQ(Effect(1, wet, 0), 1);
  // All wet: y x 127 x 256 with y = x / 32,768 x 0.5.
  const float scale = 0.5f * 127.0f * 256.0f / 32768.0f;
  for (int32_t i = 200; i < kFrames; i += 97) ASSERT_NEAR(wet[2 * i], dry[2 * i] * scale, 0.05f) << i;
  // The next block continues the stream at half level: half dry, half wet.
  std::vector<float> mixed = dry;
  ASSERT_EQ(Effect(1, mixed, 1, 63.5f), 1);
  for (int32_t i = 200; i < kFrames; i += 97)
    ASSERT_NEAR(mixed[2 * i], dry[2 * i] * (0.5f * 63.5f * 256.0f / 32768.0f + 0.5f), 0.05f) << i;
  EXPECT_EQ(in->TailCount, 10);
}

TEST_F(DxHostTest, ABlockOfASlowBarAtAHighRateGoesThroughInRounds) {
  PluginInstance* in = OnTrack(1, gain_, true);
  ASSERT_NE(in, nullptr);
  // More frames than eight pieces hold: the pieces are fed in rounds of the allocator's buffers.
  const int32_t frames = DxMaxPieceFrames * 10 + 123;
  std::vector<float> buffer(2 * static_cast<size_t>(frames), 3000.0f);
  ASSERT_EQ(Effect(1, buffer, 0), 1);
  const float expected = 3000.0f * 127.0f * 256.0f / 32768.0f;
  // (a new stream starts at level 0 and ramps to the track's level over 100 frames)
  EXPECT_NEAR(buffer[2 * 100], expected, 0.05f);
  EXPECT_NEAR(buffer[buffer.size() - 1], expected, 0.05f);
  EXPECT_NEAR(buffer[2 * static_cast<size_t>(DxMaxPieceFrames) * 9], expected, 0.05f);
}

TEST_F(DxHostTest, TheSoftSynthPlaysItsNotesAtTheirPitchesAndTimes) {
  PluginInstance* in = OnTrack(2, sine_, false);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(in->SoftSynth, nullptr);
  const double rate = GetPlaybackRate();
  // A1 (key 57, 220 Hz) from 0 to 100 ms; key 69 (440 Hz) from 150 ms on.
  int16_t result = 0;
  const std::vector<float> out = SynthBlock(2, {{57, 0, 100}, {69, 150, 400}}, &result);
  ASSERT_EQ(result, 1);
  const int32_t at100 = static_cast<int32_t>(rate * 0.1), at150 = static_cast<int32_t>(rate * 0.15);
  EXPECT_NEAR(host_test::DominantPitch(out, 200, at100 - 200, rate), 220.0, 3.0);
  EXPECT_LT(Rms(out, at100 + static_cast<int32_t>(rate * 0.025), at150), 1.0);
  EXPECT_NEAR(host_test::DominantPitch(out, at150 + 300, kFrames, rate), 440.0, 4.0);
  // 0.25 x 100/127 on a scale of 16,384: about 3,200 at the peak.
  EXPECT_GT(Rms(out, at150 + 300, kFrames), 1500.0);
  // The held note goes on sounding into the next block, without new notes.
  int16_t next = 0;
  const std::vector<float> later = SynthBlock(2, {}, &next);
  EXPECT_EQ(next, 1);
  EXPECT_GT(Rms(later, 0, kFrames / 4), 1500.0);
}

TEST_F(DxHostTest, TheSynthStillSoundsAfterAThousandNotes) {
  // Every block hands out its notes and starts with an empty list: more than the list's 1,000
  // events over the blocks of a song never silence it.
  ASSERT_NE(OnTrack(2, sine_, false), nullptr);
  std::vector<float> out;
  for (int block = 0; block < 1100; ++block) {
    int16_t result = 0;
    SynthBlock(2, {{69, 0, 1}}, &result, 256);
    ASSERT_EQ(result, 1);
  }
  out = SynthBlock(2, {{81, 0, 200}});
  EXPECT_NEAR(host_test::DominantPitch(out, 500, static_cast<int32_t>(GetPlaybackRate() * 0.19), GetPlaybackRate()),
              880.0, 8.0);
}

TEST_F(DxHostTest, TheTrackKeepsTheStateThroughASavedSongAndPresetFiles) {
  PluginInstance* in = OnTrack(1, gain_, true);
  ASSERT_NE(in, nullptr);
  const std::vector<uint8_t> quarter = State(0.25f);
  ASSERT_TRUE(LoadDxState(in, quarter.data(), 12));
  SaveTrackPluginState(1, 1);
  ASSERT_EQ(Track(1).PluginStateLength, 12);
  EXPECT_EQ(std::memcmp(BlocksOfTrack(1).PluginState, quarter.data(), 12), 0);

  const std::string song = folder_.path() + "\\dx.trk";
  ASSERT_TRUE(SaveSongFile(song.c_str(), SaveModeSilent));
  ReleasePluginInstance(&PluginTable[gain_], static_cast<int16_t>(Track(1).InstanceIndex));
  ASSERT_EQ(TrackInstance(1), nullptr);
  ASSERT_TRUE(LoadSongFile(song.c_str(), 0, 0, 0));
  PluginInstance* again = TrackInstance(1);
  ASSERT_NE(again, nullptr);
  EXPECT_FLOAT_EQ(LevelOf(SavedState(again)), 0.25f);
  std::vector<float> b(2 * 1024, 10000.0f);
  ASSERT_EQ(Effect(1, b, 0), 1);
  EXPECT_NEAR(b[100], 10000.0f * 0.25f * 127.0f * 256.0f / 32768.0f, 0.05f);

  // A ".qx6" of the effect and a ".qxx" of the synth carry the state into another instance.
  const std::string qx6 = folder_.path() + "\\gain.qx6";
  const std::vector<uint8_t> state = SavedState(again);
  ASSERT_TRUE(WriteDxPresetFile(qx6.c_str(), kGain, state.data(), static_cast<uint32_t>(state.size())));
  const std::vector<uint8_t> full = State(1.0f);
  ASSERT_TRUE(LoadDxState(again, full.data(), 12));
  DxPresetContents c{};
  ASSERT_TRUE(ReadDxPresetFile(qx6.c_str(), &c));
  EXPECT_STREQ(c.effectName, kGain);
  EXPECT_TRUE(RestoreDxPluginStream(again, c.state, c.stateSize));
  FreeDxPresetContents(&c);
  EXPECT_FLOAT_EQ(LevelOf(SavedState(again)), 0.25f);

  PluginInstance* synth = OnTrack(2, sine_, false);
  ASSERT_NE(synth, nullptr);
  const std::string qxx = folder_.path() + "\\sine.qxx";
  const std::vector<uint8_t> soft = State(0.4f);
  ASSERT_TRUE(WriteDxPresetFile(qxx.c_str(), kSine, soft.data(), 12));
  ASSERT_TRUE(ReadDxPresetFile(qxx.c_str(), &c));
  EXPECT_TRUE(RestoreDxPluginStream(synth, c.state, c.stateSize));
  FreeDxPresetContents(&c);
  EXPECT_FLOAT_EQ(LevelOf(SavedState(synth)), 0.4f);
  // A state of another size is not handed to the plug-in.
  const uint8_t shortState[4] = {'D', 'X', 'T', 'P'};
  EXPECT_FALSE(RestoreDxPluginStream(synth, shortState, 4));
}

TEST_F(DxHostTest, AStoredStateThePluginRefusesIsReplacedByItsOwn) {
  PluginInstance* in = OnTrack(1, gain_, true);
  ASSERT_NE(in, nullptr);
  // A damaged block of the right size: the plug-in refuses it, and the track takes its state.
  std::vector<uint8_t> bad = State(0.7f);
  bad[0] = 'X';
  FreeTrackPluginState(1);
  BlocksOfTrack(1).PluginState = HeapAllocZero(GeneralHeap, 12);
  std::memcpy(BlocksOfTrack(1).PluginState, bad.data(), 12);
  Track(1).PluginStateLength = 12;
  RestoreTrackPluginState(1, 1);
  ASSERT_EQ(Track(1).PluginStateLength, 12);
  EXPECT_EQ(std::memcmp(BlocksOfTrack(1).PluginState, State(1.0f).data(), 12), 0);
}

TEST_F(DxHostTest, AFaultWhileProcessingIsCaughtReportedAndThePluginDisabled) {
  PluginInstance* in = OnTrack(1, gain_, true);
  PluginInstance* synth = OnTrack(2, sine_, false);
  ASSERT_NE(in, nullptr);
  ASSERT_NE(synth, nullptr);
  ExpectBlockFaultCaught(in, 1);
  const std::vector<float> dry = Sine(441.0, 8000.0f, 2048);
  EXPECT_NE(std::string(ReportText).find("in plugin handler"), std::string::npos) << ReportText;
  // Called no more, and the song goes on: the synth of the same server still plays.
  std::vector<float> again = dry;
  Effect(1, again, 1);
  EXPECT_EQ(again, dry);
  EXPECT_FALSE(PluginFaulted(synth));
  const std::vector<float> notes = SynthBlock(2, {{69, 0, 200}});
  EXPECT_GT(Rms(notes, 500, 4000), 1500.0);
}

TEST_F(DxHostTest, TheTailOfAQuietEffectEndsAtOnce) {
  PluginInstance* in = OnTrack(1, gain_, true);
  ASSERT_NE(in, nullptr);
  std::vector<float> b = Sine(441.0, 8000.0f, 1024);
  ASSERT_EQ(Effect(1, b, 0), 1);
  ASSERT_EQ(in->TailCount, 10);
  // A gain has no tail: the first silent block finds it silent.
  DrainDxEffectTail(in);
  EXPECT_EQ(in->TailCount, 0);
}

TEST_F(DxHostTest, ThePropertyPageOpensInTheFrameAndItsChangeReachesTheSound) {
  PluginInstance* in = OnTrack(1, gain_, true);
  ASSERT_NE(in, nullptr);
  ASSERT_EQ(OpenTrackPluginEditor(1, 0), 1);
  ASSERT_NE(in->EditorFrame, nullptr);
  ASSERT_NE(in->PropertyPage, nullptr);
  HWND frame = static_cast<HWND>(in->EditorFrame);
  char cls[64] = "";
  GetClassNameA(frame, cls, sizeof cls);
  EXPECT_STREQ(cls, "QXPLUGIN");
  EXPECT_TRUE(IsWindowVisible(frame));
  // The page's scroll bar, inside the page inside the frame's child.
  HWND child = static_cast<HWND>(in->EditorChild);
  HWND page = GetWindow(child, GW_CHILD);
  ASSERT_NE(page, nullptr);
  HWND bar = FindWindowExA(page, nullptr, "SCROLLBAR", nullptr);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 100);
  // The user pages the scroll bar down five times: 1.00 -> 0.50.
  for (int i = 0; i < 5; ++i) SendMessageA(page, WM_HSCROLL, SB_PAGELEFT, reinterpret_cast<LPARAM>(bar));
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 50);
  std::vector<float> b(2 * 1024, 10000.0f);
  ASSERT_EQ(Effect(1, b, 0), 1);
  EXPECT_NEAR(b[100], 10000.0f * 0.5f * 127.0f * 256.0f / 32768.0f, 0.05f);
  // Closing the editor keeps the changed state in the track and destroys the frame.
  EXPECT_EQ(CloseInstanceEditor(in), 1);
  EXPECT_EQ(in->EditorFrame, nullptr);
  EXPECT_EQ(in->PropertyPage, nullptr);
  EXPECT_FALSE(IsWindow(frame));
  ASSERT_EQ(Track(1).PluginStateLength, 12);
  EXPECT_EQ(std::memcmp(BlocksOfTrack(1).PluginState, State(0.5f).data(), 12), 0);
}

}  // namespace

namespace {

TEST_F(DxHostTest, TheSetupWritesTheDefaultPresetOfEachDirectXEffect) {
  ASSERT_TRUE(AllocatePluginScanList());
  ScanDxPlugins(nullptr);
  BuildDefaultPresets(PluginKindDirectX, 0);
  FreePluginScanList();
  const std::string file = host_test::DataFile("Audio Effects\\DirectX Plugins\\Corvina Test Gain\\Corvina Test Gain.qx6");
  DxPresetContents c{};
  ASSERT_TRUE(ReadDxPresetFile(file.c_str(), &c)) << file;
  EXPECT_STREQ(c.effectName, kGain);
  ASSERT_EQ(c.stateSize, 12u);
  EXPECT_EQ(std::memcmp(c.state, State(1.0f).data(), 12), 0);
  FreeDxPresetContents(&c);
  // Soft synths have a group of their own, which the setup does not build.
  EXPECT_FALSE(std::filesystem::exists(host_test::DataFile("DirectX Instruments\\Corvina Test Sine")));
  EXPECT_FALSE(std::filesystem::exists(host_test::DataFile("Audio Effects\\DirectX Plugins\\Corvina Test Sine")));
}

}  // namespace

namespace {

TEST_F(DxHostTest, ACppExceptionThrownWhileProcessingIsCaughtToo) {
  PluginInstance* in = OnTrack(1, gain_, true);
  ASSERT_NE(in, nullptr);
  ExpectBlockFaultCaught(in, 2);
}

TEST_F(DxHostTest, AFaultWhileThePageOpensLeavesTheEditorClosed) {
  PluginInstance* in = OnTrack(1, gain_, true);
  ASSERT_NE(in, nullptr);
  const std::vector<uint8_t> pageFault = State(1.0f, 3);
  ASSERT_TRUE(LoadDxState(in, pageFault.data(), 12));
  PageLoadFailed = 0;
  EXPECT_EQ(OpenTrackPluginEditor(1, 0), 0);
  EXPECT_EQ(PageLoadFailed, 1);
  EXPECT_EQ(in->EditorFrame, nullptr);
  EXPECT_EQ(in->EditorOpen, 0);
  EXPECT_NE(std::string(ReportText).find("loading Property Page for Corvina Test Gain"), std::string::npos)
      << ReportText;
  // The plug-in itself plays on.
  std::vector<float> b(2 * 1024, 10000.0f);
  EXPECT_EQ(Effect(1, b, 0), 1);
  EXPECT_NEAR(b[200], 10000.0f * 127.0f * 256.0f / 32768.0f, 0.05f);
}

TEST_F(DxHostTest, APluginWhoseServerIsGoneIsReportedAndItsTrackSwitchedOff) {
  // A record of the list whose class nobody serves any more still enters the table.
  PluginInfo& info = PluginTable[gain_];
  info.Clsid[15] ^= 0xFF;
  Messages().clear();
  EXPECT_EQ(OnTrack(1, gain_, true), nullptr);
  EXPECT_EQ(Track(1).Enabled, 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].rfind(std::string(kGain) + "|Error locating dll filter\r\n\r\n", 0), 0u) << Messages()[0];
  EXPECT_NE(Messages()[0].find("Error Code: 80040154"), std::string::npos) << Messages()[0];
  EXPECT_EQ(info.Instances, nullptr);
}

TEST_F(DxHostTest, ARescanKeepsTheUsersSwitchAndNoRescanKeepsTheStoredRecords) {
  // The user switched the gain off in the list; a rescan finds it again, still off.
  ASSERT_TRUE(AllocatePluginScanList());
  for (const PluginListRecord& r : scanned_) PluginScanList[PluginScanCount++] = r;
  for (int i = 0; i < PluginScanCount; ++i)
    if (std::strcmp(PluginScanList[i].EffectName, kGain) == 0) PluginScanList[i].Disabled = 1;
  WritePluginList();
  PluginScanCount = 0;
  ScanDxPlugins(nullptr);
  int off = 0, found = 0;
  for (int i = 0; i < PluginScanCount; ++i) {
    if (std::strcmp(PluginScanList[i].EffectName, kGain) == 0) off = PluginScanList[i].Disabled, ++found;
    if (std::strcmp(PluginScanList[i].EffectName, kSine) == 0) ++found;
  }
  EXPECT_EQ(found, 2);
  EXPECT_EQ(off, 1);
  // Without a rescan the stored DirectX records are taken as they are.
  AnswerTitle("Plugin Settings", AnswerNo);
  PluginScanCount = 0;
  ScanDxPlugins(nullptr);
  EXPECT_EQ(PluginScanCount, static_cast<int16_t>(scanned_.size()));
  EXPECT_EQ(RescanDx, 0);
  FreePluginScanList();
  LoadPluginTable();
  EXPECT_LT(FindPlugin(kGain), 0);  // switched off: not in the table
  EXPECT_GE(FindPlugin(kSine), 0);
}

}  // namespace

namespace {

TEST_F(DxHostTest, APluginThatFaultsWhileItIsReleasedIsLetGo) {
  PluginInstance* in = OnTrack(1, gain_, true);
  ASSERT_NE(in, nullptr);
  const std::vector<uint8_t> faulty = State(1.0f, 5);
  ASSERT_TRUE(LoadDxState(in, faulty.data(), 12));
  ReleasePluginInstance(&PluginTable[gain_], static_cast<int16_t>(Track(1).InstanceIndex));
  EXPECT_EQ(PluginTable[gain_].Instances, nullptr);
  // The other plug-in of the same server is made and plays after it.
  ASSERT_NE(OnTrack(2, sine_, false), nullptr);
  EXPECT_GT(Rms(SynthBlock(2, {{69, 0, 200}}), 500, 4000), 1500.0);
}

}  // namespace

namespace {

TEST_F(DxHostTest, PresetFilesPutOntoTracksBringTheirStateIntoTheInstances) {
  // A ".qx6" put onto an empty track makes it an effect track on the gain at the file's level.
  const std::string qx6 = folder_.path() + "\\Quarter.qx6";
  const std::vector<uint8_t> quarter = State(0.25f);
  ASSERT_TRUE(WriteDxPresetFile(qx6.c_str(), kGain, quarter.data(), 12));
  ASSERT_TRUE(GrowTrackTable(6, false));
  ASSERT_EQ(LoadDxEffectPreset(qx6.c_str(), 1, 1), 1);
  EXPECT_EQ(Track(1).Kind, 3);
  EXPECT_EQ(Track(1).SubKind, 99);
  PluginInstance* in = TrackInstance(1);
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(in->Owner, &PluginTable[gain_]);
  EXPECT_FLOAT_EQ(LevelOf(SavedState(in)), 0.25f);
  std::vector<float> b(2 * 1024, 10000.0f);
  ASSERT_EQ(Effect(1, b, 0), 1);
  EXPECT_NEAR(b[400], 10000.0f * 0.25f * 127.0f * 256.0f / 32768.0f, 0.05f);
  // A ".qxx" makes an instrument track on the soft synth with the file's state.
  const std::string qxx = folder_.path() + "\\Soft.qxx";
  const std::vector<uint8_t> soft = State(0.6f);
  ASSERT_TRUE(WriteDxPresetFile(qxx.c_str(), kSine, soft.data(), 12));
  ASSERT_EQ(LoadDxiPresetOnTrack(qxx.c_str(), 3, 1), 1);
  EXPECT_EQ(Track(3).Kind, 2);
  PluginInstance* synth = TrackInstance(3);
  ASSERT_NE(synth, nullptr);
  EXPECT_EQ(synth->Owner, &PluginTable[sine_]);
  EXPECT_FLOAT_EQ(LevelOf(SavedState(synth)), 0.6f);
}

}  // namespace
