// Parameter values and automation of plug-in tracks against a small plug-in of the test's own that
// records what the host does to it: values sent only when they change, the user's drag left
// alone, tick-sized sub-blocks under automation curves, controller targets, programs and presets
// at a bar, chunks, and the stored state of a track reshaped and restored.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cfenv>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/app_state.h"
#include "base/heaps.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "app/transport.h"
#include "engine/bar_mapping.h"
#include "engine/transport_timing.h"
#include "plugins/host_callback.h"
#include "plugins/host_time.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_editor.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_track_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_values.h"
#include "plugins/vst_loader.h"
#include "samples/effect_curves.h"
#include "songview/grid_cells.h"
#include "songview/track_grouping.h"
#include "tests/plugins/host_fixture.h"

namespace {

constexpr int kValueParams = 4;
constexpr int kValuePrograms = 3;

struct SetCall {
  int32_t parameter;
  float value;
  int32_t frame;  // frames processed before the call
};

struct ValuePlugin {
  AEffect effect;
  float values[kValuePrograms][kValueParams];
  int program = 0;
  int32_t frame = 0;
  std::vector<SetCall> sets;
  std::vector<int32_t> calls;
  std::vector<std::vector<uint8_t>> events;  // status, data 1, data 2 of each event sent
  std::vector<int32_t> eventFrames;
  std::vector<std::vector<uint8_t>> chunksSet;
  std::vector<uint8_t> chunk{'C', 'H', 'N', 'K', 1, 2, 3, 4, 5, 6};
  bool indexedNames = true;
  std::vector<std::string> names{"Warm Pad", "Bright Lead", ""};
};
ValuePlugin* g_plugin = nullptr;

intptr_t ValuesDispatch(AEffect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float) {
  ValuePlugin& p = *g_plugin;
  switch (opcode) {
    case effSetProgram:
      if (value >= 0 && value < kValuePrograms) p.program = static_cast<int>(value);
      return 0;
    case effGetProgram:
      return p.program;
    case effGetProgramName:
      std::snprintf(static_cast<char*>(ptr), 64, "%s", p.names[p.program].c_str());
      return 0;
    case effSetProgramName:
      p.names[p.program] = static_cast<const char*>(ptr);
      return 0;
    case effGetProgramNameIndexed:
      if (!p.indexedNames || index < 0 || index >= kValuePrograms) return 0;
      std::snprintf(static_cast<char*>(ptr), 64, "%s", p.names[index].c_str());
      return 1;
    case effGetParamName:
      std::snprintf(static_cast<char*>(ptr), 32, index == 1 ? "" : "Cut\toff");
      return 0;
    case effGetChunk:
      *static_cast<void**>(ptr) = p.chunk.data();
      return static_cast<intptr_t>(p.chunk.size());
    case effSetChunk: {
      const uint8_t* b = static_cast<const uint8_t*>(ptr);
      p.chunksSet.emplace_back(b, b + value);
      return 0;
    }
    case effProcessEvents: {
      const VstEvents* list = static_cast<const VstEvents*>(ptr);
      for (int32_t i = 0; i < list->numEvents; ++i) {
        const VstMidiEvent* e = reinterpret_cast<const VstMidiEvent*>(EventAt(*list, i));
        p.events.push_back({static_cast<uint8_t>(e->midiData[0]), static_cast<uint8_t>(e->midiData[1]),
                            static_cast<uint8_t>(e->midiData[2])});
        p.eventFrames.push_back(p.frame + e->deltaFrames);
      }
      return 1;
    }
    default:
      return 0;
  }
}

void SetParameter(AEffect*, int32_t index, float value) {
  g_plugin->sets.push_back({index, value, g_plugin->frame});
  g_plugin->values[g_plugin->program][index] = value;
}
float GetParameter(AEffect*, int32_t index) { return g_plugin->values[g_plugin->program][index]; }

// Every output is the first parameter's value, so that the sound shows it.
void ValuesProcess(AEffect* e, float**, float** out, int32_t frames) {
  g_plugin->calls.push_back(frames);
  for (int c = 0; c < e->numOutputs; ++c)
    for (int32_t i = 0; i < frames; ++i) out[c][i] = g_plugin->values[g_plugin->program][0];
  g_plugin->frame += frames;
}

class PluginValuesTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    plugin_ = ValuePlugin{};
    g_plugin = &plugin_;
    for (auto& program : plugin_.values)
      for (float& v : program) v = 0.5f;
    AEffect& e = plugin_.effect;
    std::memset(&e, 0, sizeof e);
    e.magic = kEffectMagic;
    e.dispatcher = ValuesDispatch;
    e.setParameter = SetParameter;
    e.getParameter = GetParameter;
    e.processReplacing = ValuesProcess;
    e.numParams = kValueParams;
    e.numPrograms = kValuePrograms;
    e.numOutputs = 2;
    e.flags = effFlagsCanReplacing | effFlagsIsSynth | effFlagsProgramChunks;
    in_ = UseMemoryInstance(&e, PluginKindVstInstrument, 1, 0);
    PluginTable[0].UniqueId = 0x11223344;
    in_->BlockSize = 1024;
    in_->ControllersValid = 1;
    in_->ProcessingStarted = 1;
    in_->ValueCount = kValueParams * kValuePrograms;
    values_.assign(in_->ValueCount, 0.5f);
    sent_.assign(in_->ValueCount, 0.5f);
    automation_.assign(in_->ValueCount, -1.0f);
    flags_.assign(in_->ValueCount, 0);
    in_->Values = values_.data();
    in_->SentValues = sent_.data();
    in_->AutomationValues = automation_.data();
    in_->ValueFlags = flags_.data();
    for (auto& channel : in_->ControllerValues)
      for (int16_t& v : channel) v = -1;

    ASSERT_TRUE(GrowTrackTable(12, false));
    TrackRecord& owner = Track(0);
    owner.Kind = 2;
    owner.Enabled = 1;
    owner.PluginIndex = 0;
    owner.InstanceIndex = 1;
    owner.PluginUniqueId = 0x11223344;
    ASSERT_TRUE(ResizeBarGrid(16, false));
    SetGridCell(0, 0, 1);
    SetGridCell(1, 0, 1);
    for (int q = 0; q < EventQueueCount_; ++q) ClearTrackEventQueue(q);
    IsPlaying.store(0);
    ActiveEditorTrack = -1;
    LastTouchedInstance = nullptr;
    LastTouchedParam = -1;
    // Song bars play the grid's rows in order.
    SetBarLoopMapping(1, 19200, 0, 0, 0);
    MarkEffectCurvesDirty();
  }
  void TearDown() override {
    SetBarLoopMapping(0, 0, 0, 0, 0);
    // The instance was never loaded: nothing of it is unloaded.
    ForgetMemoryInstance(in_);
    UiThreadId.store(0);
    HostFixture::TearDown();
  }
  // An automation track of the plug-in at t: kind 0 a parameter, 1 a controller target, 2 a
  // preset, 3 a program.
  static void AutomationTrack(int t, int kind, int target) {
    host_test::MakePluginAutomationTrack(t, kind, target);
    MarkEffectCurvesDirty();
  }
  // A value 0..127 in a parameter or controller track's cell.
  static void Value(int bar, int t, int v) {
    SetGridCell(bar, t, static_cast<int16_t>(EffectCellValueBase + v));
    MarkEffectCurvesDirty();
  }
  // One mix buffer of the instrument track, the whole bar (1 buffer per bar) or a part of it.
  int Render(int songBar, int32_t frames, int firstTick = 0, int ticks = 384, std::vector<float>* mix = nullptr) {
    std::vector<float> own;
    if (!mix) mix = &own;
    mix->assign(static_cast<size_t>(frames) * 2, 0.0f);
    PluginRenderRequest r{};
    r.track = 0;
    r.mix = mix->data();
    r.frames = frames;
    r.layout = 1;
    r.leftGain = 1.0f;
    r.rightGain = 1.0f;
    r.songBar = songBar;
    r.row = MapSongBar(songBar);
    r.firstTick = firstTick;
    r.ticks = ticks;
    return RenderPluginBlock(in_, r);
  }
  int SetsOf(int32_t parameter) const {
    int n = 0;
    for (const SetCall& s : plugin_.sets) n += s.parameter == parameter;
    return n;
  }
  // A stored state for track t: floats then chunk.
  static void StoreState(int t, const std::vector<float>& floats, const std::vector<uint8_t>& chunk, int program) {
    TrackRecord& r = Track(t);
    const size_t bytes = floats.size() * sizeof(float) + chunk.size();
    uint8_t* block = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, bytes));
    std::memcpy(block, floats.data(), floats.size() * sizeof(float));
    if (!chunk.empty()) std::memcpy(block + floats.size() * sizeof(float), chunk.data(), chunk.size());
    HeapFreeNull(GeneralHeap, &BlocksOfTrack(t).PluginState);
    BlocksOfTrack(t).PluginState = block;
    r.PluginStateLength = static_cast<int32_t>(bytes);
    r.PluginDataLength = static_cast<int32_t>(chunk.size());
    r.PluginProgram = static_cast<int16_t>(program);
  }

  ValuePlugin plugin_;
  PluginInstance* in_ = nullptr;
  std::vector<float> values_, sent_, automation_;
  std::vector<uint8_t> flags_;
};

// ---- Sub-blocks and sending values --------------------------------------------------------------

TEST_F(PluginValuesTest, AutomationCurvesRunThePlugInOneTickAtATime) {
  // Without a curve the plug-in gets its block size.
  Render(0, 19200);
  EXPECT_EQ(plugin_.calls.front(), 1024);
  plugin_.calls.clear();
  // With a parameter curve in the bar: 384 ticks of 50 frames, one call each.
  AutomationTrack(1, 0, 2);
  Value(0, 1, 64);
  Render(0, 19200);
  ASSERT_EQ(plugin_.calls.size(), 384u);
  for (int32_t n : plugin_.calls) EXPECT_EQ(n, 50);
  // A buffer of a quarter bar takes its 96 ticks; the last sub-block takes the remainder.
  plugin_.calls.clear();
  Render(0, 4810, 96, 96);
  ASSERT_EQ(plugin_.calls.size(), 96u);
  EXPECT_EQ(plugin_.calls.front(), 50);
  EXPECT_EQ(plugin_.calls.back(), 60);
}

TEST_F(PluginValuesTest, AnAutomatedValueIsSentOnceAndOnlyWhenItChanges) {
  AutomationTrack(1, 0, 2);
  Value(0, 1, 127);
  Value(1, 1, 0);
  Render(0, 19200);
  Render(0, 19200);  // the same bar again: the plug-in has the value already
  ASSERT_EQ(SetsOf(2), 1);
  EXPECT_FLOAT_EQ(plugin_.sets[0].value, 1.0f);
  EXPECT_EQ(plugin_.sets[0].frame, 0);
  EXPECT_EQ(flags_[2], 1);  // departs from the chosen value
  Render(1, 19200);
  ASSERT_EQ(SetsOf(2), 2);
  EXPECT_FLOAT_EQ(plugin_.sets.back().value, 0.0f);
  // Unautomated parameters were at their chosen value already: nothing was sent for them.
  EXPECT_EQ(SetsOf(0) + SetsOf(1) + SetsOf(3), 0);
  // Once the automation track is gone the chosen value comes back.
  Track(1).Enabled = 0;
  MarkEffectCurvesDirty();
  Render(1, 19200);
  ASSERT_EQ(SetsOf(2), 3);
  EXPECT_FLOAT_EQ(plugin_.sets.back().value, 0.5f);
}

TEST_F(PluginValuesTest, AParameterTheUserDragsIsNotOverwrittenByAutomation) {
  AutomationTrack(1, 0, 2);
  AutomationTrack(2, 0, 3);
  Value(0, 1, 127);
  Value(0, 2, 127);
  LastTouchedInstance = in_;
  LastTouchedParam = 2;
  Render(0, 19200);
  EXPECT_EQ(SetsOf(2), 0);  // left to the user
  EXPECT_EQ(SetsOf(3), 1);  // the other one follows its curve
  // The host knows the automation wanted it: once the drag ends it is sent.
  LastTouchedInstance = nullptr;
  LastTouchedParam = -1;
  values_[2] = -1.0f;
  Render(0, 19200);
  EXPECT_EQ(SetsOf(2), 1);
}

TEST_F(PluginValuesTest, ControllerAutomationGoesAheadOfTheNotesAndResetsToTheDefault) {
  AutomationTrack(1, 1, 0);   // Volume
  AutomationTrack(2, 1, 20);  // a numbered target: CC19
  Value(0, 1, 90);
  Value(0, 2, 33);
  QueuePluginNoteFrames(60, 100, 0, 1000, 0);
  Render(0, 19200);
  ASSERT_GE(plugin_.events.size(), 3u);
  // Both controllers come first, in the same list as the note at frame 0.
  EXPECT_EQ(plugin_.events[0], (std::vector<uint8_t>{0xB0, 7, 90}));
  EXPECT_EQ(plugin_.events[1], (std::vector<uint8_t>{0xB0, 19, 33}));
  EXPECT_EQ(plugin_.events[2], (std::vector<uint8_t>{0x90, 60, 100}));
  // No change, no message: a second render of the bar sends the notes' events only.
  const size_t before = plugin_.events.size();
  ClearTrackEventQueue(0);
  Render(0, 19200);
  EXPECT_EQ(plugin_.events.size(), before);
  // Both tracks removed: Volume goes back to 127; the numbered target keeps its last value.
  Track(1).Enabled = 0;
  Track(2).Enabled = 0;
  MarkEffectCurvesDirty();
  Render(0, 19200);
  ASSERT_EQ(plugin_.events.size(), before + 1);
  EXPECT_EQ(plugin_.events.back(), (std::vector<uint8_t>{0xB0, 7, 127}));
}

// The automation step while stopped: a controller track's value goes to the target on its own
// channel only (the channel of the instrument note track above it).
TEST_F(PluginValuesTest, AutomationAppliedNowSendsEachControllerOnItsOwnChannel) {
  TrackRecord& notes = Track(1);
  notes.Kind = 2;
  notes.Enabled = 1;
  notes.PluginNoteTrack = 1;
  notes.MidiChannel = 3;
  SongHead.HighestUsedTrack = 1;
  AutomationTrack(2, 1, 0);  // Volume, on channel 4
  Value(0, 2, 90);
  in_->EditorOpen = 1;
  in_->AutomationMode = 1;
  plugin_.events.clear();
  ApplyPluginAutomationNow(0, 0);
  in_->EditorOpen = 0;
  EXPECT_EQ(plugin_.events, (std::vector<std::vector<uint8_t>>{{0xB3, 7, 90}}));
  EXPECT_EQ(in_->ControllerValues[3][0], 90);
  for (int channel = 0; channel < MidiChannelCount; ++channel)
    if (channel != 3) EXPECT_EQ(in_->ControllerValues[channel][0], -1) << channel;
}

// Without automation the step while stopped stores what the plug-in holds into the track, and
// sends no value of an automation track; with automation it sends them. Nothing while playing.
TEST_F(PluginValuesTest, AutomationAppliedNowStoresThePlugInOrSendsTheTracksValues) {
  AutomationTrack(1, 0, 2);  // parameter 2
  Value(0, 1, 127);
  in_->EditorOpen = 1;
  const struct {
    int16_t mode;
    int playing;
    bool stored;
    bool sent;
  } cases[] = {{0, 0, true, false}, {1, 0, false, true}, {1, 1, false, false}, {0, 1, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " playing " << c.playing);
    HeapFreeNull(GeneralHeap, &BlocksOfTrack(0).PluginState);
    Track(0).PluginStateLength = 0;
    Track(0).PluginDataLength = 0;
    plugin_.sets.clear();
    values_.assign(values_.size(), 0.5f);
    sent_.assign(sent_.size(), 0.5f);
    in_->AutomationMode = c.mode;
    IsPlaying.store(c.playing);
    ApplyPluginAutomationNow(0, 1);
    IsPlaying.store(0);
    EXPECT_EQ(Track(0).PluginStateLength == kValuePrograms * kValueParams * 4 + 10, c.stored);
    EXPECT_EQ(SetsOf(2) == 1, c.sent);
  }
  in_->EditorOpen = 0;
}

// An edit of an automation track's bars while stopped brings an open editor that follows the
// automation in line at once; while the song plays the render does it.
TEST_F(PluginValuesTest, ABarEditWhileStoppedBringsAnEditorFollowingAutomationInLine) {
  AutomationTrack(1, 0, 2);  // parameter 2
  in_->EditorOpen = 1;
  in_->AutomationMode = 1;
  CurrentBar = 0;
  SelectionFirstBar = SelectionLastBar = -1;
  Value(0, 1, 127);
  MoveTrackSoundRange(1, 0, 1);
  EXPECT_FLOAT_EQ(plugin_.values[0][2], 1.0f);
  Value(0, 1, 0);
  plugin_.sets.clear();
  IsPlaying.store(1);
  MoveTrackSoundRange(1, 0, 1);
  IsPlaying.store(0);
  EXPECT_EQ(SetsOf(2), 0);
  // An editor of the track's own settings is left as it is.
  in_->AutomationMode = 0;
  MoveTrackSoundRange(1, 0, 1);
  EXPECT_FLOAT_EQ(plugin_.values[0][2], 1.0f);
  in_->EditorOpen = 0;
}

TEST_F(PluginValuesTest, StoppingPlaybackReleasesEveryHeldNote) {
  QueuePluginNoteFrames(60, 100, 0, 100000, 2);
  QueuePluginNoteFrames(64, 100, 10, 100000, 2);
  Render(0, 19200);
  ASSERT_EQ(plugin_.events.size(), 2u);
  IsPlaying.store(1);
  StopPlay(0);
  EXPECT_EQ(IsPlaying.load(), 0);
  // A note-off for each held note and All Notes Off on the channel that played.
  ASSERT_EQ(plugin_.events.size(), 5u);
  EXPECT_EQ(plugin_.events[2], (std::vector<uint8_t>{0x82, 60, 0}));
  EXPECT_EQ(plugin_.events[3], (std::vector<uint8_t>{0x82, 64, 0}));
  EXPECT_EQ(plugin_.events[4], (std::vector<uint8_t>{0xB2, 123, 0}));
  EXPECT_EQ(in_->HeldNotes[2][60], 0);
  // Nothing is held any more: a second stop sends nothing.
  IsPlaying.store(1);
  StopPlay(0);
  EXPECT_EQ(plugin_.events.size(), 5u);
}

// ---- Programs and presets at a bar ---------------------------------------------------------------

TEST_F(PluginValuesTest, ProgramAutomationSetsTheLatestProgramAtOrBeforeTheBar) {
  AutomationTrack(1, 3, 0);
  SetGridCell(2, 1, 2);   // program 1 from bar 2
  SetGridCell(5, 1, -1);  // stopped at bar 5
  const struct {
    int row;
    int answer;
    int program;
  } cases[] = {{1, 0, 0}, {2, 1, 1}, {4, 1, 1}, {6, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(ApplyProgramAutomation(in_, c.row), c.answer);
    EXPECT_EQ(plugin_.program, c.program);
    EXPECT_EQ(in_->CurrentProgram, c.program);
  }
}

TEST_F(PluginValuesTest, APresetWithAChunkIsNeverSentFromAnAudioThread) {
  UiThreadId.store(CurrentThreadId());
  AutomationTrack(1, 2, 0);
  Track(1).PluginUniqueId = 0x11223344;
  StoreState(1, std::vector<float>(kValueParams * kValuePrograms, -1.0f), {'P', 'R', 'S', 'T', 9, 9, 9, 9, 9}, 1);
  SetGridCell(3, 1, 1);
  int answer = -1;
  std::thread mixer([&] { answer = ApplyPresetAutomation(in_, 3); });
  mixer.join();
  EXPECT_EQ(answer, 1);
  EXPECT_TRUE(plugin_.chunksSet.empty());
  EXPECT_EQ(plugin_.program, 0);
  EXPECT_EQ(DeferredPresetCount(), 1);
  // The same position again asks nothing more.
  std::thread again([&] { ApplyPresetAutomation(in_, 3); });
  again.join();
  EXPECT_EQ(DeferredPresetCount(), 1);
  // The interface thread takes it over: chunk first, then the preset's program.
  ApplyDeferredPresets();
  EXPECT_EQ(DeferredPresetCount(), 0);
  ASSERT_EQ(plugin_.chunksSet.size(), 1u);
  EXPECT_EQ(plugin_.chunksSet[0], (std::vector<uint8_t>{'P', 'R', 'S', 'T', 9, 9, 9, 9, 9}));
  EXPECT_EQ(plugin_.program, 1);
}

// The time information the plug-in asks for at the start of each process call while the song
// plays: quarter notes from the song start, the bar's start and the tempo.
struct TimeSeen {
  double ppq;
  double barStart;
  double tempo;
};
std::vector<TimeSeen> g_timesSeen;
void TimedProcess(AEffect* e, float** in, float** out, int32_t frames) {
  const auto* t = reinterpret_cast<const VstTimeInfo*>(
      HostCallback(e, audioMasterGetTime, 0, kVstPpqPosValid | kVstTempoValid | kVstBarsValid, nullptr, 0.0f));
  if (t) g_timesSeen.push_back({t->ppqPos, t->barStartPos, t->tempo});
  ValuesProcess(e, in, out, frames);
}

TEST_F(PluginValuesTest, APlayingPlugInIsToldTheSongPositionAndTempoBarByBar) {
  g_timesSeen.clear();
  plugin_.effect.processReplacing = TimedProcess;
  SongHead.FixedTempoFlag = 0;
  SongSettings.SongTempo = 12000;
  GridRow(2)[GridTempoCell] = 6000;  // from bar 2 on: 60 BPM
  const uint16_t perBar = MixBuffersPerBar.load();
  MixBuffersPerBar.store(2);
  IsPlaying.store(1);
  std::vector<float> out(2 * 1024);
  for (int bar = 0; bar < 4; ++bar)
    for (int part = 0; part < 2; ++part) {
      SCOPED_TRACE(testing::Message() << "bar " << bar << " part " << part);
      const size_t first = g_timesSeen.size();
      std::fill(out.begin(), out.end(), 0.0f);
      ASSERT_TRUE(RenderInstrumentTrack(0, out.data(), 1024, 1, bar, part));
      ASSERT_GT(g_timesSeen.size(), first);
      const TimeSeen& t = g_timesSeen[first];
      EXPECT_DOUBLE_EQ(t.barStart, 4.0 * bar);
      EXPECT_NEAR(t.ppq, 4.0 * bar + 2.0 * part, 0.01);
      EXPECT_DOUBLE_EQ(t.tempo, bar >= 2 ? 60.0 : 120.0);
      // Within the buffer the position moves on with the frames rendered.
      if (g_timesSeen.size() > first + 1) {
        EXPECT_GT(g_timesSeen[first + 1].ppq, t.ppq);
      }
    }
  IsPlaying.store(0);
  MixBuffersPerBar.store(perBar);
}

// A second instance of the plug-in, in slot 2, played by track 4; its own AEffect records the
// chunks it is given. Its tables are its own (heap), as a loaded instance's are.
std::vector<std::vector<uint8_t>> g_secondChunks;
intptr_t SecondDispatch(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  if (opcode == effSetChunk) {
    const uint8_t* b = static_cast<const uint8_t*>(ptr);
    g_secondChunks.emplace_back(b, b + value);
    return 0;
  }
  return ValuesDispatch(e, opcode, index, value, ptr, opt);
}

// The fixture with a second instance of the plug-in beside in_.
class SecondInstanceTest : public PluginValuesTest {
 protected:
  void SetUp() override {
    PluginValuesTest::SetUp();
    g_secondChunks.clear();
    UiThreadId.store(CurrentThreadId());
    second_ = plugin_.effect;
    second_.dispatcher = SecondDispatch;
    // Track 0 plays in_ with its preset track 1; track 4 plays the second with its preset track 5.
    AutomationTrack(1, 2, 0);
    Track(1).PluginUniqueId = 0x11223344;
    StoreState(1, std::vector<float>(kValueParams * kValuePrograms, -1.0f), {'A', 'A', 'A', 'A'}, 1);
    SetGridCell(3, 1, 1);
    TrackRecord& owner = Track(4);
    owner.Kind = 2;
    owner.Enabled = 1;
    owner.PluginIndex = 0;
    owner.InstanceIndex = 2;
    owner.PluginUniqueId = 0x11223344;
    AutomationTrack(5, 2, 0);
    Track(5).PluginUniqueId = 0x11223344;
    StoreState(5, std::vector<float>(kValueParams * kValuePrograms, -1.0f), {'B', 'B', 'B', 'B'}, 2);
    SetGridCell(3, 5, 1);
    SetGridCell(3, 4, 1);
    MakeSecond();
  }
  void MakeSecond() {
    b_ = &PluginTable[0].Instances[2];
    *b_ = *in_;
    b_->Effect = &second_;
    b_->OwnerTrack = 4;
    b_->ProgramNames = nullptr;
    const size_t n = static_cast<size_t>(in_->ValueCount);
    b_->Values = static_cast<float*>(HeapAllocZero(GeneralHeap, n * sizeof(float)));
    b_->SentValues = static_cast<float*>(HeapAllocZero(GeneralHeap, n * sizeof(float)));
    b_->AutomationValues = static_cast<float*>(HeapAllocZero(GeneralHeap, n * sizeof(float)));
    b_->ValueFlags = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, n));
  }
  void TearDown() override {
    HeapFreeNull(GeneralHeap, &b_->Values);
    HeapFreeNull(GeneralHeap, &b_->SentValues);
    HeapFreeNull(GeneralHeap, &b_->AutomationValues);
    HeapFreeNull(GeneralHeap, &b_->ValueFlags);
    std::memset(b_, 0, sizeof *b_);
    PluginValuesTest::TearDown();
  }
  static void FromTheMixer(PluginInstance* a, PluginInstance* b) {
    std::thread mixer([&] {
      if (a) ApplyPresetAutomation(a, 3);
      if (b) ApplyPresetAutomation(b, 3);
    });
    mixer.join();
  }
  AEffect second_{};
  PluginInstance* b_ = nullptr;

 public:
  int RenderFirst(std::vector<float>* mix) { return Render(-1, 256, 0, 384, mix); }
};

TEST_F(SecondInstanceTest, TwoInstancesDeferredInOneIntervalEachGetTheirOwnPreset) {
  FromTheMixer(in_, b_);
  EXPECT_EQ(DeferredPresetCount(), 2);
  ApplyDeferredPresets();
  EXPECT_EQ(DeferredPresetCount(), 0);
  EXPECT_EQ(plugin_.chunksSet, (std::vector<std::vector<uint8_t>>{{'A', 'A', 'A', 'A'}}));
  EXPECT_EQ(g_secondChunks, (std::vector<std::vector<uint8_t>>{{'B', 'B', 'B', 'B'}}));
}

TEST_F(SecondInstanceTest, UnloadingAnInstrumentEndsTheNotesItHolds) {
  b_->HeldNotes[3][60] = 1;
  b_->ChannelHeld[3] = 1;
  plugin_.events.clear();
  UnloadVstPlugin(&PluginTable[0], 2, 0);
  EXPECT_NE(std::find(plugin_.events.begin(), plugin_.events.end(), std::vector<uint8_t>{0x83, 60, 0}),
            plugin_.events.end())
      << "no note-off reached the plug-in";
}

int g_idleCalls = 0;
intptr_t FaultingIdleDispatch(AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) {
  if (opcode == effIdle) {
    ++g_idleCalls;
    throw std::runtime_error("idle");
  }
  return ValuesDispatch(e, opcode, index, value, ptr, opt);
}

// A plug-in that faults in its idle call is reported once and not called again.
TEST_F(SecondInstanceTest, APlugInFaultingInItsIdleCallIsCalledNoMore) {
  g_idleCalls = 0;
  second_.dispatcher = FaultingIdleDispatch;
  b_->NeedsIdle = 1;
  for (int tick = 0; tick < 5; ++tick) IdleOpenPlugins();
  EXPECT_EQ(g_idleCalls, 1);
  EXPECT_EQ(b_->FaultReported, 1);
}

SecondInstanceTest* g_tailTest = nullptr;
std::vector<float> g_renderedDuringTail;
int g_renderResult = -1;
// The second instance's tail, while it runs, lets the first render a mix buffer: as the Mixer
// does when the interface thread drains a tail in the middle of a step.
void RenderDuringTail(AEffect* e, float** in, float** out, int32_t frames) {
  for (int c = 0; c < e->numOutputs; ++c)
    for (int32_t i = 0; i < frames; ++i) out[c][i] = 0.25f;
  if (g_tailTest && g_renderResult < 0) g_renderResult = g_tailTest->RenderFirst(&g_renderedDuringTail);
  (void)in;
}

TEST_F(SecondInstanceTest, ATailOnAnotherThreadNeverMakesARenderSkipItsBuffer) {
  second_.processReplacing = RenderDuringTail;
  g_tailTest = this;
  g_renderResult = -1;
  b_->TailCount = 10;
  RenderPluginTail(b_, 0, 10);
  g_tailTest = nullptr;
  ASSERT_EQ(g_renderResult, 1);
  ASSERT_FALSE(plugin_.calls.empty()) << "the render skipped the plug-in";
  // The first instance's output, its first parameter's 0.5, is in the mix.
  EXPECT_NEAR(g_renderedDuringTail[0], 0.5f, 1e-6);
}

TEST_F(SecondInstanceTest, AReleasedInstanceLeavesNoPresetForTheOneThatTakesItsSlot) {
  FromTheMixer(nullptr, b_);
  ASSERT_EQ(DeferredPresetCount(), 1);
  // The track goes before the next timer tick; another instance is made in the same slot.
  b_->Library = nullptr;
  ReleasePluginInstance(&PluginTable[0], 2);
  EXPECT_EQ(DeferredPresetCount(), 0);
  MakeSecond();
  b_->State = InstanceLive;
  ApplyDeferredPresets();
  EXPECT_TRUE(g_secondChunks.empty());
}

TEST_F(SecondInstanceTest, AReleasedInstanceIsShownOnTheMixersPageNoMore) {
  MixerPluginInstance = in_;
  b_->Library = nullptr;
  ReleasePluginInstance(&PluginTable[0], 2);
  EXPECT_EQ(MixerPluginInstance, in_) << "another instance's release";
  MixerPluginInstance = b_;
  MakeSecond();
  b_->State = InstanceLive;
  b_->Library = nullptr;
  ReleasePluginInstance(&PluginTable[0], 2);
  EXPECT_EQ(MixerPluginInstance, nullptr);
  EXPECT_EQ(MixerPluginParamCount(), 0);
  MakeSecond();
}

TEST_F(PluginValuesTest, APresetWithoutAChunkAppliesInPlaceWithItsValues) {
  AutomationTrack(1, 2, 0);
  Track(1).PluginUniqueId = 0x11223344;
  std::vector<float> floats(kValueParams * kValuePrograms, -1.0f);
  floats[2 * kValueParams + 0] = 0.25f;  // program 2, parameter 0
  StoreState(1, floats, {}, 2);
  SetGridCell(0, 1, 1);
  std::thread mixer([&] { EXPECT_EQ(ApplyPresetAutomation(in_, 0), 1); });
  mixer.join();
  EXPECT_EQ(DeferredPresetCount(), 0);
  EXPECT_EQ(plugin_.program, 2);
  EXPECT_FLOAT_EQ(plugin_.values[2][0], 0.25f);
  // A preset of another plug-in is not this one's.
  in_->AutomationPreset = -1;
  Track(1).PluginUniqueId = 0x55;
  EXPECT_EQ(ApplyPresetAutomation(in_, 0), 0);
}

// ---- Chunks and stored states ---------------------------------------------------------------------

TEST_F(PluginValuesTest, AChunkThePlugInHoldsAlreadyIsNotSent) {
  const std::vector<uint8_t> same = plugin_.chunk;
  EXPECT_FALSE(SetPluginChunk(in_, same.data(), static_cast<int32_t>(same.size())));
  // Its first two words in the other byte order count as the same chunk.
  std::vector<uint8_t> swapped = {'K', 'N', 'H', 'C', 4, 3, 2, 1, 5, 6};
  EXPECT_FALSE(SetPluginChunk(in_, swapped.data(), static_cast<int32_t>(swapped.size())));
  std::vector<uint8_t> other = same;
  other.back() = 7;
  EXPECT_TRUE(SetPluginChunk(in_, other.data(), static_cast<int32_t>(other.size())));
  ASSERT_EQ(plugin_.chunksSet.size(), 1u);
  EXPECT_EQ(plugin_.chunksSet[0], other);
}

TEST(StoredStateReshape, TheTable) {
  const float u = -1.0f;
  const struct {
    const char* what;
    std::vector<float> stored;
    int32_t chunk;  // bytes of chunk after the stored floats (may lie, as a damaged file does)
    int32_t programs, params, program;
    std::vector<float> want;
    int32_t wantChunk;
  } cases[] = {
      {"same shape", {1, 2, 3, 4}, 0, 2, 2, 0, {1, 2, 3, 4}, 0},
      {"fewer: from the program's first entry", {7, 8}, 0, 3, 2, 1, {u, u, 7, 8, u, u}, 0},
      {"fewer, program past the end: from the start", {7, 8}, 0, 2, 2, 5, {7, 8, u, u}, 0},
      {"fewer, running past the end", {7, 8, 9}, 0, 2, 2, 1, {u, u, 7, 8}, 0},
      {"more: the first ones", {1, 2, 3, 4, 5, 6}, 0, 2, 2, 0, {1, 2, 3, 4}, 0},
      {"none: all unset", {}, 0, 2, 1, 0, {u, u}, 0},
      {"with a chunk", {1, 2}, 3, 1, 3, 0, {1, 2, u}, 3},
      {"a chunk size beyond the block", {1, 2}, 1000, 1, 2, 0, {u, u}, 8},
      {"a negative chunk size", {1, 2}, -5, 1, 2, 0, {1, 2}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The block: the stored floats and, for a real chunk, its bytes 'a', 'b', ...
    std::vector<uint8_t> block(c.stored.size() * sizeof(float));
    if (!block.empty()) std::memcpy(block.data(), c.stored.data(), block.size());
    const int real = c.chunk > 0 && c.chunk < 100 ? c.chunk : 0;
    for (int i = 0; i < real; ++i) block.push_back(static_cast<uint8_t>('a' + i));
    uint32_t size = 0;
    uint8_t* out = ReshapeStoredState(block.data(), static_cast<uint32_t>(block.size()), c.chunk, c.programs,
                                      c.params, c.program, &size);
    ASSERT_NE(out, nullptr);
    ASSERT_EQ(size, c.want.size() * sizeof(float) + static_cast<uint32_t>(c.wantChunk));
    std::vector<float> got(c.want.size());
    std::memcpy(got.data(), out, got.size() * sizeof(float));
    EXPECT_EQ(got, c.want);
    if (c.wantChunk > 0) {
      EXPECT_EQ(0, std::memcmp(out + got.size() * sizeof(float), block.data() + block.size() - c.wantChunk,
                               static_cast<size_t>(c.wantChunk)));
    }
    HeapFreeNull(GeneralHeap, &out);
  }
}

TEST_F(PluginValuesTest, RestoringATrackReshapesItsStateSendsItsChunkAndItsValues) {
  // A state written for a plug-in of 2 parameters: program 1's values and a chunk.
  StoreState(0, {0.75f, -1.0f}, {'S', 'A', 'V', 'E', 'D', '!', '!', '!', '!'}, 1);
  RestoreTrackPluginValues(0, in_, 1);
  TrackRecord& r = Track(0);
  // Reshaped to 3 programs x 4 parameters and the chunk behind them.
  ASSERT_EQ(static_cast<int32_t>(r.PluginStateLength), kValuePrograms * kValueParams * 4 + 9);
  EXPECT_EQ(static_cast<int32_t>(r.PluginDataLength), 9);
  float first;
  std::memcpy(&first, static_cast<uint8_t*>(BlocksOfTrack(0).PluginState) + kValueParams * 4, 4);
  EXPECT_FLOAT_EQ(first, 0.75f);
  ASSERT_EQ(plugin_.chunksSet.size(), 1u);
  EXPECT_EQ(plugin_.chunksSet[0], (std::vector<uint8_t>{'S', 'A', 'V', 'E', 'D', '!', '!', '!', '!'}));
  EXPECT_EQ(plugin_.program, 1);
  // The stored value is sent; the unset one falls back to the plug-in's own.
  EXPECT_FLOAT_EQ(plugin_.values[1][0], 0.75f);
  EXPECT_FLOAT_EQ(sent_[kValueParams + 0], 0.75f);
  EXPECT_FLOAT_EQ(sent_[kValueParams + 1], 0.5f);
  EXPECT_EQ(SetsOf(1), 0);
  // The track keeps the plug-in's program names, each terminated.
  ASSERT_EQ(static_cast<int32_t>(r.PluginExtraLength), kValuePrograms * ProgramNameSize);
  EXPECT_STREQ(static_cast<char*>(BlocksOfTrack(0).PluginExtra) + ProgramNameSize, "Bright Lead");
  // The controllers were brought to their defaults.
  EXPECT_EQ(in_->ControllerValues[0][0], -1);
}

bool RefuseTheReshapedState(int index, size_t bytes) {
  return index == GeneralHeap && bytes == kValuePrograms * kValueParams * sizeof(float) + 9;
}

TEST_F(PluginValuesTest, AStateThatCannotBeReshapedKeepsItsBlockAndSendsItsOwnChunk) {
  StoreState(0, {0.75f, -1.0f}, {'S', 'A', 'V', 'E', 'D', '!', '!', '!', '!'}, 1);
  const void* stored = BlocksOfTrack(0).PluginState;
  SetHeapFailureHook(RefuseTheReshapedState);
  RestoreTrackPluginValues(0, in_, 1);
  SetHeapFailureHook(nullptr);
  TrackRecord& r = Track(0);
  EXPECT_EQ(BlocksOfTrack(0).PluginState, stored);
  EXPECT_EQ(static_cast<int32_t>(r.PluginStateLength), 2 * 4 + 9);
  EXPECT_EQ(static_cast<int32_t>(r.PluginDataLength), 9);
  ASSERT_EQ(plugin_.chunksSet.size(), 1u);
  EXPECT_EQ(plugin_.chunksSet[0], (std::vector<uint8_t>{'S', 'A', 'V', 'E', 'D', '!', '!', '!', '!'}));
  EXPECT_EQ(plugin_.program, 1);
  // Values laid out for another plug-in's shape are not taken as this one's.
  EXPECT_EQ(SetsOf(0), 0);
}

TEST_F(PluginValuesTest, ReadingBackTakesTheProgramTheChunkAndTheChangedValues) {
  plugin_.program = 2;
  plugin_.values[2][3] = 0.125f;
  in_->CurrentProgram = 2;
  ReadPluginValues(0, 1);
  TrackRecord& r = Track(0);
  EXPECT_EQ(static_cast<int16_t>(r.PluginProgram), 2);
  ASSERT_EQ(static_cast<int32_t>(r.PluginStateLength), kValuePrograms * kValueParams * 4 + 10);
  EXPECT_EQ(static_cast<int32_t>(r.PluginDataLength), 10);
  const uint8_t* block = static_cast<const uint8_t*>(BlocksOfTrack(0).PluginState);
  float v;
  std::memcpy(&v, block + (2 * kValueParams + 3) * 4, 4);
  EXPECT_FLOAT_EQ(v, 0.125f);
  std::memcpy(&v, block + (2 * kValueParams + 0) * 4, 4);
  EXPECT_FLOAT_EQ(v, -1.0f);  // unchanged from the chosen value: not stored
  EXPECT_EQ(0, std::memcmp(block + kValuePrograms * kValueParams * 4, plugin_.chunk.data(), 10));
  EXPECT_EQ(static_cast<int32_t>(r.PluginUniqueId), 0x11223344);
}

TEST_F(PluginValuesTest, ABlockOfTheSameSizeButAnotherChunkSizeIsNotReadAsValues) {
  // 10 values and an 18-byte chunk: as many bytes as 12 values and the plug-in's 10-byte chunk.
  std::vector<float> floats(10, 0.25f);
  StoreState(0, floats, std::vector<uint8_t>(18, 0x7F), 0);
  ASSERT_EQ(static_cast<int32_t>(Track(0).PluginStateLength), kValuePrograms * kValueParams * 4 + 10);
  ReadPluginValues(0, 1);
  const uint8_t* block = static_cast<const uint8_t*>(BlocksOfTrack(0).PluginState);
  EXPECT_EQ(static_cast<int32_t>(Track(0).PluginDataLength), 10);
  float v;
  for (int j = 0; j < 10; ++j) {
    std::memcpy(&v, block + j * 4, 4);
    EXPECT_FLOAT_EQ(v, 0.25f) << j;
  }
  // Where the old chunk lay, the last program's values are unset, not the chunk's bytes.
  for (int j = 10; j < kValuePrograms * kValueParams; ++j) {
    std::memcpy(&v, block + j * 4, 4);
    EXPECT_FLOAT_EQ(v, -1.0f) << j;
  }
  EXPECT_EQ(0, std::memcmp(block + kValuePrograms * kValueParams * 4, plugin_.chunk.data(), 10));
}

// ---- The editor automation step -----------------------------------------------------------------

class EditorStepTest : public PluginValuesTest {
 protected:
  void SetUp() override {
    PluginValuesTest::SetUp();
    ActiveEditorTrack = 0;
    in_->EditorFrame = &frame_;
    in_->EditorChanged = 1;
    in_->AutomationMode = 1;
    CurrentBar = 2;
    SelectionFirstBar = -1;
    SelectionLastBar = -1;
    ResetRecordingGesture();
  }
  void TearDown() override {
    in_->EditorFrame = nullptr;
    ActiveEditorTrack = -1;
    ResetRecordingGesture();
    EditorRefreshState = 0;
    PluginValuesTest::TearDown();
  }
  int frame_ = 0;
};

TEST_F(EditorStepTest, TheTouchedParametersAreWrittenIntoTheirAutomationTracks) {
  AutomationTrack(1, 0, 2);
  AutomationTrack(2, 0, 3);
  RecordedParams[0] = 2;
  RecordedValues[0] = 1.0f;
  RecordedParams[1] = 3;
  RecordedValues[1] = 0.0f;
  PluginAutomation(2);
  EXPECT_EQ(GetGridCell(2, 1), EffectCellValueBase + 127);
  EXPECT_EQ(GetGridCell(2, 2), EffectCellValueBase + 0);
  EXPECT_EQ(RecordedParams[0], -1);
  EXPECT_EQ(in_->EditorChanged, 0);
  EXPECT_TRUE(Messages().empty());
  // While the user still holds the gesture nothing happens.
  in_->EditorChanged = 1;
  InEditGesture = 1;
  RecordedParams[0] = 2;
  RecordedValues[0] = 0.0f;
  PluginAutomation(2);
  EXPECT_EQ(GetGridCell(2, 1), EffectCellValueBase + 127);
  InEditGesture = 0;
}

TEST_F(EditorStepTest, MoreThanFourParametersInOneGestureArePutBack) {
  AutomationTrack(1, 0, 2);
  std::vector<float> stored(kValueParams * kValuePrograms, -1.0f);
  stored[1] = 0.5f;  // what the track holds for the parameter
  StoreState(0, stored, {}, 0);
  RecordedParams[0] = -2;
  plugin_.values[0][1] = 0.9f;  // moved in the editor, not written anywhere
  sent_[1] = 0.5f;
  values_[1] = 0.9f;
  PluginAutomation(2);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0],
            "Plugin Automation|Only single parameters can be changed while updating Automation settings.\r\n\r\n"
            "Select Track Settings to change additional settings or programs for this plugin.");
  // The track's state went back into the plug-in.
  EXPECT_FLOAT_EQ(plugin_.values[0][1], 0.5f);
  EXPECT_EQ(GetGridCell(2, 1), 0);
}

TEST_F(EditorStepTest, AProgramTheEditorChoseIsWrittenAsProgramAutomation) {
  AutomationTrack(1, 3, 0);
  plugin_.program = 2;
  PluginAutomation(2);
  EXPECT_EQ(in_->CurrentProgram, 2);
  EXPECT_EQ(GetGridCell(2, 1), 3);  // program + 1 at the cursor's bar
}

// An editor change kept as an undo step goes back into the plug-in when it is undone, as far as
// it reached: a move the plug-in reported as values puts back the values only (its chunk and
// program stay), a change the editor also redrew puts back the whole state.
TEST_F(EditorStepTest, AnUndoneEditorChangeGoesBackIntoThePluginAsFarAsItReached) {
  in_->AutomationMode = 0;
  in_->EditorOpen = 1;
  UndoMemoryBudget = 64u << 20;
  const std::vector<uint8_t> before = plugin_.chunk;
  std::vector<float> stored(kValueParams * kValuePrograms, -1.0f);
  stored[3] = 0.5f;
  for (const bool display : {false, true}) {
    SCOPED_TRACE(display ? "redrawn" : "values");
    StoreState(0, stored, before, 0);
    plugin_.chunk = before;
    plugin_.values[0][3] = values_[3] = sent_[3] = 0.5f;
    ClearUndoHistory();
    BeginEditorGesture(in_);
    // The user turns a knob: the plug-in reports it, and its chunk changes with it.
    plugin_.values[0][3] = 0.9f;
    plugin_.chunk[4] = 9;
    HostCallback(&plugin_.effect, audioMasterAutomate, 3, 0, nullptr, 0.9f);
    if (display) EditorRefreshState = 3;
    PluginAutomation(2);
    ASSERT_TRUE(UndoStepExists());
    EXPECT_EQ(UndoRing.slots[(UndoRing.next + UndoSlotCount - 1) % UndoSlotCount].param, display ? 3 : 1)
        << "the undo kind hint";
    plugin_.chunksSet.clear();
    ApplyUndoStep(0);
    EXPECT_FLOAT_EQ(plugin_.values[0][3], 0.5f) << "the value went back";
    EXPECT_EQ(plugin_.chunksSet.size(), display ? 1u : 0u);
  }
  in_->EditorOpen = 0;
}

TEST_F(EditorStepTest, WithoutAutomationAChangedSettingIsStoredInTheTrack) {
  in_->AutomationMode = 0;
  plugin_.values[0][3] = 0.75f;
  EditorRefreshState = 3;
  PluginAutomation(1);
  ASSERT_EQ(static_cast<int32_t>(Track(0).PluginStateLength), kValuePrograms * kValueParams * 4 + 10);
  float v;
  std::memcpy(&v, static_cast<uint8_t*>(BlocksOfTrack(0).PluginState) + 3 * 4, 4);
  EXPECT_FLOAT_EQ(v, 0.75f);
  EXPECT_EQ(static_cast<int16_t>(Track(0).PluginStateChanged), 1);  // the preset-modified mark
  EXPECT_EQ(EditorRefreshState, 0);
}

}  // namespace

// Every call into a plug-in starts with no floating-point flag raised and rounding to nearest,
// whatever the previous call left behind.
TEST(PluginFloatingPoint, EachCallStartsWithClearFlagsAndRoundingToNearest) {
  struct Case {
    const char* name;
    int raised;
    int rounding;
  };
  const Case cases[] = {
      {"nothing to mend", 0, FE_TONEAREST},
      {"flags raised", FE_INEXACT | FE_DIVBYZERO, FE_TONEAREST},
      {"rounding upward", 0, FE_UPWARD},
      {"both", FE_OVERFLOW, FE_TOWARDZERO},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(std::fesetround(c.rounding), 0);
    std::feclearexcept(FE_ALL_EXCEPT);
    if (c.raised) ASSERT_EQ(std::feraiseexcept(c.raised), 0);
    ResetFloatingPoint();
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
  }
  std::fesetround(FE_TONEAREST);
}
