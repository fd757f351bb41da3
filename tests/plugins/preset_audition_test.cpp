// The preset audition and the preview's instrument render: preview-note slots become note-ons and
// note-offs on the preview track's channel and pitch, the plug-in is run in calls of at most its
// block size, its outputs go into the 16-bit buffer by the output rules, an audition starts on a
// preset file's plug-in (or borrows a track's instance, which the mix then leaves alone) and ends
// with its notes released, and a failure leaves nothing behind. orielsynth plays a preset's sound
// through the preview path.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/heaps.h"
#include "song/song_model.h"
#include "engine/device_config.h"
#include "engine/memory_budget.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "plugins/host_callback.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_track_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "plugins/preset_audition.h"
#include "plugins/preset_files.h"
#include "plugins/vst_loader.h"
#include "samples/track_settings.h"
#include "tests/plugins/host_fixture.h"

namespace preset_audition_test {

// A small instrument of the test's own: it records its processing calls and the events it gets,
// and each output sounds a constant level of its own.
struct PreviewPlugin {
  AEffect effect;
  std::vector<int32_t> calls;
  std::vector<std::vector<uint8_t>> events;  // status, key, velocity
  std::vector<float> levels;                 // per output
};
PreviewPlugin* g_preview = nullptr;

intptr_t PreviewDispatch(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
  if (opcode == effProcessEvents) {
    const VstEvents* list = static_cast<const VstEvents*>(ptr);
    for (int32_t i = 0; i < list->numEvents; ++i) {
      const VstMidiEvent* e = reinterpret_cast<const VstMidiEvent*>(EventAt(*list, i));
      g_preview->events.push_back({static_cast<uint8_t>(e->midiData[0]), static_cast<uint8_t>(e->midiData[1]),
                                   static_cast<uint8_t>(e->midiData[2])});
    }
    return 1;
  }
  return 0;
}

void PreviewProcess(AEffect* e, float**, float** out, int32_t frames) {
  g_preview->calls.push_back(frames);
  for (int c = 0; c < e->numOutputs; ++c)
    for (int32_t i = 0; i < frames; ++i) out[c][i] = g_preview->levels[static_cast<size_t>(c)];
}

class PreviewRenderTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    plugin_ = PreviewPlugin{};
    g_preview = &plugin_;
    ASSERT_TRUE(GrowTrackTable(4, false));
    ASSERT_TRUE(ResizeBarGrid(4, false));
    UseOutputs({0.25f, -0.5f});
  }
  void TearDown() override {
    for (PreviewNoteSlot& s : PreviewNoteSlots) s.State.store(0);
    PresetAuditionMode.store(AuditionOff);
    PresetAuditionTrack.store(-1);
    PreviewNoteTimeout.store(0);
    PreviewInstance = {-1, -1, 0};
    ForgetMemoryInstance(in_);
    g_preview = nullptr;
    HostFixture::TearDown();
  }
  void UseOutputs(const std::vector<float>& levels) {
    if (in_) ForgetMemoryInstance(in_);
    plugin_.levels = levels;
    AEffect& e = plugin_.effect;
    std::memset(&e, 0, sizeof e);
    e.magic = kEffectMagic;
    e.numOutputs = static_cast<int32_t>(levels.size());
    e.flags = effFlagsCanReplacing | effFlagsIsSynth;
    e.dispatcher = PreviewDispatch;
    e.processReplacing = PreviewProcess;
    in_ = UseMemoryInstance(&e, PluginKindVstInstrument, 0, -1);
    in_->BlockSize = 64;
    PreviewInstance = {0, 0, 0};
  }
  // A track the preview plays with: its channel, gains and outputs.
  void UseTrack(int16_t t, int channel) {
    TrackRecord& r = Track(t);
    r.Kind = 2;
    r.Enabled = 1;
    r.MidiChannel = static_cast<int8_t>(channel);
    r.Volume = 127;  // unity gain on both sides
    r.Pan = 0;
    PresetAuditionTrack.store(t);
  }
  void Sound(int key, int velocity) {
    PreviewNoteSlots[key - PreviewNoteFirstKey].Velocity.store(static_cast<int16_t>(velocity));
    PreviewNoteSlots[key - PreviewNoteFirstKey].State.store(1);
  }
  std::vector<int16_t> Render(int32_t frames, int16_t fill = 0) {
    std::vector<int16_t> buffer(2 * static_cast<size_t>(frames), fill);
    RenderPreviewInstrument(buffer.data(), frames);
    return buffer;
  }
  PreviewPlugin plugin_;
  PluginInstance* in_ = nullptr;
};

// A plug-in that takes longer than the sound it makes: the render sleeps past its duration.
void SlowPreviewProcess(AEffect* e, float** in, float** out, int32_t frames) {
  PreviewProcess(e, in, out, frames);
  const uint32_t rate = GetPlaybackRate() ? GetPlaybackRate() : 44100;
  std::this_thread::sleep_for(std::chrono::microseconds(2000 + 1000000LL * frames / rate));
}

// The audition's render is the host's share of the engine load: a plug-in that cannot keep up
// shows a full load on the engine meter while it is auditioned, and the share goes with the
// audition.
TEST_F(PreviewRenderTest, TheAuditionsRenderTimeIsTheHostsShareOfTheEngineLoad) {
  plugin_.effect.processReplacing = SlowPreviewProcess;
  PluginHostLoadShare.store(0);
  Render(441);
  EXPECT_EQ(PluginHostLoadShare.load(), 100);
  PresetAuditionMode.store(AuditionRunning);
  EXPECT_EQ(UpdateEngineLoad(), 100);
  EndPresetAudition();
  EXPECT_EQ(PluginHostLoadShare.load(), 0);
  EXPECT_EQ(UpdateEngineLoad(), 0);
}

TEST(HostLoadShareTest, TheShareRisesAtOnceAndFallsByOneAPass) {
  const struct {
    int16_t was;
    double elapsed, rendered;
    int16_t share;
  } cases[] = {
      {0, 5.0, 9.5, 50},      // 5 ms for 9.5 ms of sound: half the time
      {20, 5.0, 9.5, 50},     // up at once
      {60, 5.0, 9.5, 59},     // down by one
      {0, 30.0, 10.0, 100},   // at most 100
      {0, 0.0, 10.0, 0},      // nothing below 0
      {100, 0.0, 10.0, 99},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NextHostLoadShare(c.was, c.elapsed, c.rendered), c.share) << c.was << " " << c.elapsed;
}

TEST_F(PreviewRenderTest, NoteSlotsBecomeNotesOnThePreviewTracksChannelAndPitch) {
  UseTrack(1, 4);
  Track(1).Pitch = 120;  // tenths of a semitone: an octave up
  Sound(60, 90);
  Render(32);
  ASSERT_EQ(plugin_.events.size(), 1u);
  EXPECT_EQ(plugin_.events[0], (std::vector<uint8_t>{0x94, 72, 90}));
  EXPECT_EQ(in_->HeldNotes[4][72], 1);
  // Held and still sounding: nothing new. A pending slot is not sounding: its note ends.
  Render(32);
  EXPECT_EQ(plugin_.events.size(), 1u);
  PreviewNoteSlots[60 - PreviewNoteFirstKey].State.store(-1);
  EXPECT_EQ(AnyPreviewNoteActive(), -1);
  Render(32);
  ASSERT_EQ(plugin_.events.size(), 2u);
  EXPECT_EQ(plugin_.events[1][0], 0x84);
  EXPECT_EQ(plugin_.events[1][1], 72);
  EXPECT_EQ(in_->HeldNotes[4][72], 0);

  // A drum track is not moved by its pitch; before the time-out no note starts.
  Track(1).MidiChannel = 9;
  Track(1).OnePitch = 0;
  ASSERT_TRUE(IsDrumInstrumentTrack(1));
  PreviewNoteTimeout.store(EngineMilliseconds() + 60000);
  Sound(36, 100);
  EXPECT_EQ(AnyPreviewNoteActive(), 1);
  Render(32);
  EXPECT_EQ(plugin_.events.size(), 2u);
  PreviewNoteTimeout.store(0);
  Render(32);
  ASSERT_EQ(plugin_.events.size(), 3u);
  EXPECT_EQ(plugin_.events[2], (std::vector<uint8_t>{0x99, 36, 100}));
}

TEST_F(PreviewRenderTest, TheBufferIsRenderedInCallsOfTheBlockSize) {
  Render(1000);
  int32_t total = 0;
  for (int32_t n : plugin_.calls) {
    EXPECT_LE(n, 64);
    total += n;
  }
  EXPECT_EQ(total, 1000);
  EXPECT_EQ(plugin_.calls.size(), 16u);
  EXPECT_EQ(in_->SamplePosition, 1000.0);
}

struct OutputCase {
  const char* what;
  std::vector<float> levels;
  int outputChoice;
  int mono;
  int16_t fill;
  int16_t left;
  int16_t right;
};

TEST_F(PreviewRenderTest, OutputsGoIntoTheBufferByTheOutputRules) {
  // Gains of 1 on both sides (volume at its reference, pan centred) give the x 32000 scale.
  const std::vector<OutputCase> cases = {
      {"one output sets both sides", {0.25f}, 0, 0, 1000, 8000, 8000},
      {"a pair adds left and right", {0.25f, -0.5f}, 0, 0, 1000, 9000, -15000},
      {"only the pairs up to the track's choice", {0.25f, -0.5f, 0.125f, 0.125f}, 0, 0, 0, 8000, -16000},
      {"two pairs", {0.25f, -0.5f, 0.125f, 0.125f}, 1, 0, 0, 12000, -12000},
      {"mono: both outputs to both sides", {0.25f, 0.125f}, 0, 1, 0, 12000, 12000},
      {"each output limited to full scale first", {3.0f, -2.0f}, 0, 0, 0, 32000, -32000},
      {"a sum past the 16-bit range is held at its end", {1.0f, -1.0f}, 0, 0, 30000, 32767, -2000},
      {"and at the other end", {1.0f, -1.0f}, 0, 0, -30000, 2000, -32768},
  };
  UseTrack(1, 0);
  float left = 0, right = 0;
  GetTrackGains(1, &left, &right, 0);
  ASSERT_FLOAT_EQ(left, 1.0f);
  ASSERT_FLOAT_EQ(right, 1.0f);
  for (const OutputCase& c : cases) {
    SCOPED_TRACE(c.what);
    UseOutputs(c.levels);
    PresetAuditionTrack.store(1);
    Track(1).PluginOutputs = static_cast<int16_t>(c.outputChoice);
    Track(1).SingleOutputs = static_cast<int16_t>(c.mono);
    const std::vector<int16_t> b = Render(100, c.fill);
    for (int i : {0, 63, 64, 99}) {
      EXPECT_NEAR(b[2 * i], c.left, 1) << i;
      EXPECT_NEAR(b[2 * i + 1], c.right, 1) << i;
    }
  }
  // The track's gains scale the sound: half the volume, panned hard left.
  UseOutputs({0.5f, 0.5f});
  PresetAuditionTrack.store(1);
  Track(1).PluginOutputs = 0;
  Track(1).SingleOutputs = 0;
  Track(1).Volume = 64;
  Track(1).Pan = -127;
  GetTrackGains(1, &left, &right, 0);
  const std::vector<int16_t> b = Render(10);
  EXPECT_NEAR(b[0], 0.5f * left * 32000.0f, 1);
  EXPECT_NEAR(b[1], 0.5f * right * 32000.0f, 1);
  EXPECT_GT(b[0], 10 * b[1]);
}

TEST_F(PreviewRenderTest, NoteSlotsAreResetOnlyWhileTheAuditionRuns) {
  Sound(50, 100);
  ResetPreviewNoteSlots();
  EXPECT_EQ(AnyPreviewNoteActive(), 1);
  PresetAuditionMode.store(AuditionRunning);
  ResetPreviewNoteSlots();
  EXPECT_EQ(AnyPreviewNoteActive(), 0);
}

// ---- The audition on real libraries ------------------------------------------------------------

void PutInt(std::string& s, int32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}

class PresetAuditionTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    library_ = host_test::TestPluginPath("synth4");
    UseTable({library_}, PluginKindVstInstrument);
    ASSERT_TRUE(GrowTrackTable(4, false));
    ASSERT_TRUE(ResizeBarGrid(4, false));
  }
  void TearDown() override {
    EndPresetAudition();
    for (PreviewNoteSlot& s : PreviewNoteSlots) s.State.store(0);
    PresetAuditionMode.store(AuditionOff);
    PreviewInstance = {-1, -1, 0};
    HostFixture::TearDown();
  }
  // A preset of the test synth: 4 programs of 2 parameters, opening on program 2.
  std::string SynthPreset(const std::string& name, float gain) {
    std::string s(252, '\0');
    std::memcpy(&s[0], library_.data(), library_.size());
    PutInt(s, 4);
    PutInt(s, 2);
    PutInt(s, 2);
    PutInt(s, 0);
    for (int i = 0; i < 8; ++i) {
      const float v = i == 4 ? gain : -1.0f;
      s.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    for (int p = 0; p < 4; ++p) {
      std::string field(40, '\0');
      field.replace(0, 4, "Prog");
      s += field;
    }
    const std::string path = folder_.File(name);
    EXPECT_TRUE(corvina_test::WriteWholeFile(path, s));
    return path;
  }
  static PluginInstance* Preview() {
    PluginInstance* in = nullptr;
    FindTrackPluginInstance(-1, nullptr, &in, nullptr);
    return in;
  }
  static double Rms(const std::vector<int16_t>& b, size_t from) {
    double sum = 0;
    for (size_t i = from; i < b.size(); i += 2) sum += static_cast<double>(b[i]) * b[i];
    return std::sqrt(sum / static_cast<double>((b.size() - from) / 2));
  }
  std::string library_;
};

TEST_F(PresetAuditionTest, APresetIsAuditionedOnItsPluginAndEndsWithItsNotesReleased) {
  const std::string path = SynthPreset("Soft.qxs", 0.375f);
  ASSERT_EQ(StartPresetAudition(path.c_str(), -1, 1, 1), 1);
  EXPECT_EQ(PresetAuditionMode.load(), AuditionRunning);
  EXPECT_TRUE(IsPresetAuditionRunning());
  EXPECT_FALSE(ReconcilingPlugins);
  PluginInstance* in = Preview();
  ASSERT_NE(in, nullptr) << "the preview instance is live";
  EXPECT_EQ(in->OwnerTrack, -1);
  EXPECT_EQ(in->CurrentProgram, 2) << "the file's program";
  EXPECT_FLOAT_EQ(in->Effect->getParameter(in->Effect, 0), 0.375f) << "the file's value";
  EXPECT_TRUE(in->ProcessingStarted);
  EXPECT_GT(PreviewNoteTimeout.load(), 0u);

  // A note played through the preview path sounds.
  PreviewNoteTimeout.store(0);
  PreviewNoteSlots[69 - PreviewNoteFirstKey].Velocity.store(127);
  PreviewNoteSlots[69 - PreviewNoteFirstKey].State.store(1);
  std::vector<int16_t> buffer(2 * 4410, 0);
  RenderPreviewInstrument(buffer.data(), 4410);
  EXPECT_GT(Rms(buffer, 0), 1000.0);
  EXPECT_EQ(in->HeldNotes[0][69], 1);

  EndPresetAudition();
  EXPECT_EQ(PresetAuditionMode.load(), AuditionOff);
  EXPECT_EQ(in->HeldNotes[0][69], 0);
  EXPECT_EQ(in->ChannelHeld[0], 0);
  EXPECT_EQ(in->TailCount, 10);
  EXPECT_EQ(PreviewInstance.Plugin, -1);
  EXPECT_EQ(Preview(), nullptr);
  EXPECT_EQ(WorkerThreads[PreviewThread].active.load(), 0);
}

TEST_F(PresetAuditionTest, AnAuditionThatCannotStartLeavesNothingBehind) {
  const std::string path = SynthPreset("Soft.qxs", 0.375f);
  // Without the keep-output flag the preview output must open; here the first output slot names
  // a device the system does not have (the device layer says so).
  const int32_t device = AudioDevices.DeviceOut[0];
  AudioDevices.DeviceOut[0] = 40;
  EXPECT_EQ(StartPresetAudition(path.c_str(), -1, 0, 1), 0);
  AudioDevices.DeviceOut[0] = device;
  EXPECT_EQ(PresetAuditionMode.load(), AuditionOff);
  EXPECT_EQ(PreviewInstance.Plugin, -1);
  EXPECT_FALSE(AnyInstanceInUse(&PluginTable[0])) << "the preview's instance went again";
  Messages().clear();

  // A damaged file or another plug-in's preset: told, and nothing starts.
  std::string damaged = corvina_test::ReadWholeFile(path);
  damaged.resize(280);  // the values cut short
  const std::string bad = folder_.File("Damaged.qxs");
  ASSERT_TRUE(corvina_test::WriteWholeFile(bad, damaged));
  EXPECT_EQ(StartPresetAudition(bad.c_str(), -1, 1, 1), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].substr(0, 8), "Damaged|");
  EXPECT_EQ(StartPresetAudition(folder_.File("Absent.qxs").c_str(), -1, 1, 1), 0);
  EXPECT_EQ(StartPresetAudition(folder_.File("Song.trk").c_str(), -1, 1, 1), 0);
  EXPECT_EQ(PresetAuditionMode.load(), AuditionOff);
  EXPECT_FALSE(AnyInstanceInUse(&PluginTable[0]));
}

TEST_F(PresetAuditionTest, ABorrowedTrackInstanceIsLeftToThePreviewByTheMix) {
  TrackRecord& r = Track(0);
  r.Kind = 2;
  r.Enabled = 1;
  r.PluginIndex = 0;
  r.InstanceIndex = -1;
  ReconcilePluginInstances();
  PluginInstance* own = nullptr;
  ASSERT_TRUE(FindTrackPluginInstance(0, nullptr, &own, nullptr));
  // An automation track of the plug-in belongs to it; a track after another kind does not.
  TrackRecord& a = Track(1);
  a.Kind = 3;
  a.SubKind = 98;
  a.AutomationTarget = 2;
  a.PluginItem = 0;
  a.Enabled = 1;
  Track(2).Kind = 1;
  Track(2).Enabled = 1;
  Track(3).Kind = 3;
  Track(3).SubKind = 98;
  Track(3).AutomationTarget = 2;
  Track(3).Enabled = 1;

  const std::string path = SynthPreset("Soft.qxs", 0.375f);
  ASSERT_EQ(StartPresetAudition(path.c_str(), 0, 1, 1), 1);
  EXPECT_EQ(Preview(), own) << "the track's own instance";
  EXPECT_TRUE(PreviewInstance.Borrowed);
  EXPECT_EQ(own->OwnerTrack, 0);
  EXPECT_EQ(PreviewedPluginTrack(), 0);
  EXPECT_TRUE(IsPreviewPluginTrack(0));
  EXPECT_TRUE(IsPreviewPluginTrack(1));
  EXPECT_FALSE(IsPreviewPluginTrack(2));
  EXPECT_FALSE(IsPreviewPluginTrack(3));
  EXPECT_FLOAT_EQ(own->Effect->getParameter(own->Effect, 0), 0.375f);

  // The mix leaves the instance to the "Preview" thread: not a frame is rendered there.
  const double before = own->SamplePosition;
  std::vector<float> mix(2 * 1024, 0.0f);
  EXPECT_TRUE(RenderInstrumentTrack(0, mix.data(), 1024, 1, 0, 0));
  EXPECT_EQ(own->SamplePosition, before);

  EndPresetAudition();
  EXPECT_FALSE(IsPreviewPluginTrack(0));
  EXPECT_EQ(PreviewedPluginTrack(), -1);
  PluginInstance* still = nullptr;
  EXPECT_TRUE(FindTrackPluginInstance(0, nullptr, &still, nullptr));
  EXPECT_EQ(still, own) << "the track keeps its instance";
  EXPECT_TRUE(RenderInstrumentTrack(0, mix.data(), 1024, 1, 0, 0));
  EXPECT_GT(own->SamplePosition, before);
}

TEST_F(PresetAuditionTest, AnEffectTracksInstanceInSlotZeroIsBorrowedNotDuplicated) {
  TrackRecord& r = Track(0);
  r.Kind = 3;
  r.SubKind = 99;  // a plug-in effect: slot 0
  r.Enabled = 1;
  r.PluginIndex = 0;
  r.InstanceIndex = -1;
  ReconcilePluginInstances();
  PluginInstance* own = nullptr;
  ASSERT_TRUE(FindTrackPluginInstance(0, nullptr, &own, nullptr));
  ASSERT_EQ(static_cast<int16_t>(r.InstanceIndex), 0);
  const std::string path = SynthPreset("Soft.qxs", 0.375f);
  ASSERT_EQ(StartPresetAudition(path.c_str(), 0, 1, 1), 1);
  EXPECT_EQ(Preview(), own);
  EXPECT_EQ(PreviewInstance.Slot, 0);
  for (int s = 1; s < PluginInstanceSlots; ++s) EXPECT_EQ(PluginTable[0].Instances[s].State, InstanceFree) << s;
  EndPresetAudition();
}

// A plug-in that reports each value it is sent back to the host (as the test synth does) still
// gets the next preset's value for the same parameter.
TEST_F(PresetAuditionTest, TheNextPresetReachesAPluginThatReportsItsValuesBack) {
  const std::string soft = SynthPreset("Soft.qxs", 0.375f);
  const std::string hard = SynthPreset("Hard.qxs", 0.125f);
  ASSERT_EQ(StartPresetAudition(soft.c_str(), -1, 1, 1), 1);
  PluginInstance* in = Preview();
  ASSERT_NE(in, nullptr);
  EXPECT_FLOAT_EQ(in->Effect->getParameter(in->Effect, 0), 0.375f);
  for (int start : {1, 0}) {
    SCOPED_TRACE(start);
    ASSERT_EQ(StartPresetAudition(start ? hard.c_str() : soft.c_str(), -1, 1, start), 1);
    EXPECT_EQ(Preview(), in) << "the same preview instance";
    EXPECT_FLOAT_EQ(in->Effect->getParameter(in->Effect, 0), start ? 0.125f : 0.375f);
  }
}

// An instance made again in a slot is not in the middle of the drag the user made on the slot's
// last instance: the host's values reach it (an audition's preset among them).
TEST_F(PresetAuditionTest, AReleasedInstanceLeavesNoDragBehind) {
  ASSERT_EQ(CreatePluginInstance(&PluginTable[0], 0, 6), 1);  // keeps the block of instances
  ASSERT_EQ(CreatePluginInstance(&PluginTable[0], 0, 5), 1);
  LastTouchedInstance = InstanceAt(&PluginTable[0], 5);
  LastTouchedParam = 0;
  ReleasePluginInstance(&PluginTable[0], 5);
  ASSERT_EQ(CreatePluginInstance(&PluginTable[0], 0, 5), 1);
  PluginInstance* in = InstanceAt(&PluginTable[0], 5);
  SetPluginParameter(in, 0, 0.125f);
  EXPECT_FLOAT_EQ(in->Effect->getParameter(in->Effect, 0), 0.125f);
  ReleasePluginInstance(&PluginTable[0], 5);
  ReleasePluginInstance(&PluginTable[0], 6);
}

#ifdef ORIEL_PLUGIN_PATH

// orielsynth, as any host loads it: a preset with the sustain lowered, auditioned through the
// preview path, sounds quieter than one at the instrument's own values.
class OrielAuditionTest : public PresetAuditionTest {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    std::string path = ORIEL_PLUGIN_PATH;
#if defined(_WIN32)
    for (char& c : path)
      if (c == '/') c = '\\';
#endif
    library_ = path;
    UseTable({path}, PluginKindVstInstrument);
    ASSERT_TRUE(GrowTrackTable(4, false));
    ASSERT_TRUE(ResizeBarGrid(4, false));
  }
  // The sound of key 57 through the preview path, after its attack.
  double Audition(const std::string& preset) {
    EXPECT_EQ(StartPresetAudition(preset.c_str(), -1, 1, 1), 1);
    PreviewNoteTimeout.store(0);
    PreviewNoteSlots[57 - PreviewNoteFirstKey].Velocity.store(110);
    PreviewNoteSlots[57 - PreviewNoteFirstKey].State.store(1);
    std::vector<int16_t> buffer(2 * 16384, 0);
    for (int32_t at = 0; at < 16384; at += 512) RenderPreviewInstrument(buffer.data() + 2 * at, 512);
    PreviewNoteSlots[57 - PreviewNoteFirstKey].State.store(0);
    EndPresetAudition();
    return Rms(buffer, 2 * 8192);
  }
};

TEST_F(OrielAuditionTest, APresetsSoundIsHeardThroughThePreview) {
  constexpr int kSustain = 19;  // "Amp-Env Sustain"
  // The instrument's state as a preset file, once as it is and once with the sustain lowered.
  PluginInfo* info = &PluginTable[0];
  ASSERT_EQ(CreatePluginInstance(info, 0, 5), 1) << "orielsynth did not load";
  PluginInstance* in = InstanceAt(info, 5);
  const int32_t params = in->Effect->numParams;
  std::vector<float> values(static_cast<size_t>(params), -1.0f);
  void* chunk = nullptr;
  LockPluginInstance(in);
  const intptr_t chunkSize = DispatchPlugin(in, effGetChunk, 0, 0, &chunk, 0.0f);
  UnlockPluginInstance(in);
  ASSERT_GT(chunkSize, 0);
  std::string block(reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float));
  block.append(static_cast<const char*>(chunk), static_cast<size_t>(chunkSize));
  const std::string plain = folder_.File("Plain.qxs");
  ASSERT_TRUE(WritePluginPresetFile(plain.c_str(), library_.c_str(), 1, 0, params, static_cast<int32_t>(chunkSize),
                                    block.data(), static_cast<uint32_t>(block.size()), nullptr, 0));
  const float low = 0.05f;
  std::memcpy(&block[kSustain * sizeof(float)], &low, sizeof low);
  const std::string dark = folder_.File("Dark.qxs");
  ASSERT_TRUE(WritePluginPresetFile(dark.c_str(), library_.c_str(), 1, 0, params, static_cast<int32_t>(chunkSize),
                                    block.data(), static_cast<uint32_t>(block.size()), nullptr, 0));
  ReleasePluginInstance(info, 5);

  const double plainLevel = Audition(plain);
  const double darkLevel = Audition(dark);
  EXPECT_GT(plainLevel, 300.0) << "the preview is heard";
  EXPECT_LT(darkLevel, plainLevel * 0.5) << "the preset's sustain is heard";
  EXPECT_GT(darkLevel, 0.0);
}

#endif

}  // namespace preset_audition_test
