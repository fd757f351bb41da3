// A MIDI file imported into a plug-in instrument track: a file that python3-mido writes at test
// time becomes note tracks of the instrument (one per channel, on its channel, named by its
// program) with the controllers the plug-in has targets for as controller automation below them;
// the note tracks and controller automation the instrument had give way, the rest of its
// automation stays; the plug-in receives the file's programs. No default MIDI instrument is
// needed. A file without notes changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "song/song_model.h"
#include "song/track_events.h"
#include "engine/bar_mapping.h"
#include "midi/midi_file_import.h"
#include "midi/midi_instruments.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "samples/effect_curves.h"
#include "sequencer/note_lists.h"
#include "songview/grid_cells.h"
#include "songview/track_grouping.h"
#include "tests/plugins/host_fixture.h"

namespace {

struct ImportPlugin {
  AEffect effect;
  std::vector<std::vector<int>> events;  // status, data 1, data 2 of every event it was sent
  float values[2] = {0.5f, 0.5f};
};
ImportPlugin* g_importPlugin = nullptr;

intptr_t ImportDispatch(AEffect*, int32_t opcode, int32_t, intptr_t, void* ptr, float) {
  if (opcode != effProcessEvents || !ptr) return 0;
  const VstEvents* list = static_cast<const VstEvents*>(ptr);
  for (int32_t i = 0; i < list->numEvents; ++i) {
    const VstMidiEvent* e = reinterpret_cast<const VstMidiEvent*>(EventAt(*list, i));
    g_importPlugin->events.push_back({static_cast<uint8_t>(e->midiData[0]), static_cast<uint8_t>(e->midiData[1]),
                                      static_cast<uint8_t>(e->midiData[2])});
  }
  return 1;
}
void ImportSetParameter(AEffect*, int32_t index, float value) { g_importPlugin->values[index & 1] = value; }
float ImportGetParameter(AEffect*, int32_t index) { return g_importPlugin->values[index & 1]; }
void ImportProcess(AEffect*, float**, float** out, int32_t frames) {
  for (int c = 0; c < 2; ++c) std::memset(out[c], 0, sizeof(float) * static_cast<size_t>(frames));
}

std::string RunImportScript(const std::string& script) {
  return corvina_test::CommandOutput("/usr/bin/python3 '" + script + "' 2>&1");
}

class InstrumentImportTest : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    for (int i = 0; i < MidiInstrumentSlots; ++i) ClearMidiInstrument(i);  // no default instrument
    plugin_ = ImportPlugin{};
    g_importPlugin = &plugin_;
    AEffect& e = plugin_.effect;
    std::memset(&e, 0, sizeof e);
    e.magic = kEffectMagic;
    e.dispatcher = ImportDispatch;
    e.setParameter = ImportSetParameter;
    e.getParameter = ImportGetParameter;
    e.processReplacing = ImportProcess;
    e.numParams = 2;
    e.numPrograms = 1;
    e.numOutputs = 2;
    e.flags = effFlagsCanReplacing | effFlagsIsSynth;
    in_ = UseMemoryInstance(&e, PluginKindVstInstrument, 0, 0);
    in_->BlockSize = 256;
    in_->ControllersValid = 1;
    in_->ProcessingStarted = 1;
    in_->ValueCount = 2;
    in_->Values = values_;
    in_->SentValues = sent_;
    in_->AutomationValues = automation_;
    in_->ValueFlags = flags_;
    for (auto& channel : in_->ControllerValues)
      for (int16_t& v : channel) v = -1;
    for (int q = 0; q < EventQueueCount_; ++q) ClearTrackEventQueue(q);

    ASSERT_TRUE(GrowTrackTable(20, false));
    ASSERT_TRUE(ResizeBarGrid(16, false));
    TrackRecord& synth = Track(0);
    synth.Kind = 2;
    synth.Enabled = 1;
    synth.PluginIndex = 0;
    synth.InstanceIndex = 0;
    std::snprintf(synth.Name, sizeof synth.Name, "%s", "synth");
  }
  void TearDown() override {
    ForgetMemoryInstance(in_);
    g_importPlugin = nullptr;
    HostFixture::TearDown();
  }
  std::string Mido(const std::string& name, const std::string& script) {
    const std::string path = folder_.path() + "/" + name;
    const std::string py = path + ".py";
    FILE* f = std::fopen(py.c_str(), "w");
    EXPECT_NE(f, nullptr);
    if (!f) return path;
    const std::string text = "import mido\npath = '" + path + "'\n" + script;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    const std::string out = RunImportScript(py);
    EXPECT_EQ(out.find("Traceback"), std::string::npos) << out;
    return path;
  }
  // An automation track of the instrument above it: item 0 a parameter, 1 a MIDI controller.
  static void Automation(int t, int item, int parameter) {
    TrackRecord& r = Track(t);
    r.Kind = 3;
    r.Enabled = 1;
    r.SubKind = EffectAutomation;
    r.AutomationTarget = 2;
    r.PluginItem = static_cast<int16_t>(item);
    r.TrackParameter = static_cast<int16_t>(parameter);
    r.Steps = 33;
    SetGridCell(0, t, EffectCellValueBase + 100);
  }
  static std::vector<std::vector<int>> Notes(int t) {
    std::vector<std::vector<int>> out;
    for (int i = 0; i < Track(t).NoteCount; ++i) {
      const NoteEvent& n = BlocksOfTrack(t).Notes[i];
      out.push_back({n.time, n.key, n.velocity});
    }
    return out;
  }
  static std::vector<std::vector<int>> Steps(int t) {
    std::vector<std::vector<int>> out;
    for (int i = 0; i < Track(t).ControlCount; ++i) {
      const ControlEvent& e = BlocksOfTrack(t).Controls[i];
      out.push_back({e.position, e.value});
    }
    return out;
  }

  ImportPlugin plugin_;
  PluginInstance* in_ = nullptr;
  float values_[2] = {0.5f, 0.5f};
  float sent_[2] = {0.5f, 0.5f};
  float automation_[2] = {-1.0f, -1.0f};
  uint8_t flags_[2] = {};
};

TEST_F(InstrumentImportTest, TheFileBecomesNoteTracksAndControllerAutomationOfTheInstrument) {
  const std::string path = Mido("song.mid", R"(
f = mido.MidiFile(type=1, ticks_per_beat=480)
t0 = mido.MidiTrack(); f.tracks.append(t0)
t0.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t1 = mido.MidiTrack(); f.tracks.append(t1)
t1.append(mido.Message('program_change', channel=0, program=33, time=0))
t1.append(mido.Message('control_change', channel=0, control=7, value=100, time=0))
t1.append(mido.Message('control_change', channel=0, control=1, value=10, time=0))
t1.append(mido.Message('control_change', channel=0, control=100, value=5, time=0))
t1.append(mido.Message('pitchwheel', channel=0, pitch=2048, time=0))
t1.append(mido.Message('note_on', channel=0, note=40, velocity=100, time=0))
t1.append(mido.Message('note_off', channel=0, note=40, velocity=0, time=240))
t1.append(mido.Message('note_on', channel=0, note=43, velocity=64, time=240))
t1.append(mido.Message('note_off', channel=0, note=43, velocity=0, time=240))
t1.append(mido.Message('control_change', channel=0, control=1, value=50, time=1200))
t1.append(mido.Message('pitchwheel', channel=0, pitch=0, time=0))
t1.append(mido.Message('note_on', channel=0, note=40, velocity=90, time=0))
t1.append(mido.Message('note_off', channel=0, note=40, velocity=0, time=240))
t2 = mido.MidiTrack(); f.tracks.append(t2)
t2.append(mido.Message('note_on', channel=9, note=36, velocity=100, time=0))
t2.append(mido.Message('note_off', channel=9, note=36, velocity=0, time=120))
t2.append(mido.Message('note_on', channel=9, note=38, velocity=100, time=360))
t2.append(mido.Message('note_off', channel=9, note=38, velocity=0, time=120))
f.save(path)
)");
  // What the instrument had: a note track and a controller automation track (replaced), and a
  // parameter automation track (kept); a MIDI track of its own follows.
  TrackRecord& old = Track(1);
  old.Kind = 2;
  old.Enabled = 1;
  old.PluginNoteTrack = 1;
  old.MidiChannel = 3;
  ASSERT_TRUE(ReserveTrackNotes(1, 1));
  std::memset(&BlocksOfTrack(1).Notes[0], 0, sizeof(NoteEvent));
  BlocksOfTrack(1).Notes[0].key = 50;
  old.NoteCount = 1;
  Automation(2, 1, 9);
  Automation(3, 0, 1);
  TrackRecord& midi = Track(4);
  midi.Kind = 1;
  midi.Enabled = 1;
  std::snprintf(midi.FileName, sizeof midi.FileName, "%s", "own.mdf");
  UpdateLastUsedTrack();

  ASSERT_EQ(ImportMidiFile(path.c_str(), 0), 4) << (Messages().empty() ? "" : Messages()[0]);
  EXPECT_TRUE(Messages().empty()) << Messages()[0];

  // The kept parameter automation follows the instrument; then the file's tracks.
  EXPECT_TRUE(IsParameterAutomationTrack(1));
  EXPECT_EQ(Track(1).TrackParameter, 1);
  // Channel 1: its program by name, its constant volume, its notes on the step grid (32 steps a
  // bar, 480 ticks a beat), velocities around 64.
  const TrackRecord& bass = Track(2);
  EXPECT_TRUE(IsPluginInstrumentTrack(2));
  EXPECT_EQ(bass.MidiChannel, 0);
  EXPECT_EQ(bass.PluginProgram, 33);
  EXPECT_STREQ(bass.Name, "Fingered Bass");
  EXPECT_EQ(bass.Volume, 100);
  EXPECT_EQ(Notes(2), (std::vector<std::vector<int>>{{0, 16, 36}, {8, 19, 0}, {32, 16, 26}}));
  // Modulation and pitch bend as controller automation of their targets, with their values at
  // their places (1/384 bar); controller 100 has no target and is left out.
  EXPECT_TRUE(IsControllerAutomationTrack(3));
  EXPECT_EQ(Track(3).TrackParameter, ControllerToTargetIndex(1));
  EXPECT_EQ(Steps(3), (std::vector<std::vector<int>>{{0, 10}, {384, 50}}));
  EXPECT_TRUE(IsControllerAutomationTrack(4));
  EXPECT_EQ(Track(4).TrackParameter, ControllerToTargetIndex(128));
  EXPECT_EQ(Steps(4), (std::vector<std::vector<int>>{{0, 80}, {384, 64}}));
  EXPECT_EQ(GetInstrumentChannelAbove(3), 0);
  // Channel 10: one track of the drum kit, its notes at their keys.
  const TrackRecord& drums = Track(5);
  EXPECT_TRUE(IsPluginInstrumentTrack(5));
  EXPECT_EQ(drums.MidiChannel, 9);
  EXPECT_STREQ(drums.Name, "Standard Kit");
  EXPECT_TRUE(IsDrumInstrumentTrack(5));
  EXPECT_EQ(Notes(5), (std::vector<std::vector<int>>{{0, 12, 36}, {8, 14, 36}}));
  // The old note track and controller automation are gone; the MIDI track follows the block.
  for (int t = 1; t < 7; ++t) {
    EXPECT_NE(Track(t).MidiChannel, 3) << t;
    EXPECT_FALSE(IsControllerAutomationTrack(static_cast<int16_t>(t)) && Track(t).TrackParameter == 9) << t;
  }
  EXPECT_EQ(Track(6).Kind, 1);
  EXPECT_STREQ(Track(6).FileName, "own.mdf");

  // The host plays what the import made: the two automated targets on channel 1.
  uint8_t automated[ControllerSlotCount];
  int count = 0;
  CollectControllerAutomation(in_, automated, 0, false, &count);
  EXPECT_EQ(count, 2);
  EXPECT_TRUE(automated[0 * ControllerTargetCount + ControllerToTargetIndex(1)]);
  EXPECT_TRUE(automated[0 * ControllerTargetCount + ControllerToTargetIndex(128)]);
  // The first bar's notes of both note tracks go to the instrument, each on its channel.
  SetBarLoopMapping(1, 19200, 0, 0, 0);
  ClearTrackEventQueue(0);
  QueueInstrumentTrackNotes(0, 0, 0);
  std::vector<std::vector<int>> queued;
  for (int i = 0; i < EventQueueCount(0); ++i) {
    const VstMidiEvent* e = EventQueueSlot(0, i);
    if ((e->midiData[0] & 0xF0) == 0x90) queued.push_back({static_cast<uint8_t>(e->midiData[0]), e->midiData[1]});
  }
  std::sort(queued.begin(), queued.end());
  EXPECT_EQ(queued, (std::vector<std::vector<int>>{{0x90, 40}, {0x90, 43}, {0x99, 36}, {0x99, 38}}));
  ClearTrackEventQueue(0);
  // The plug-in took the programs of the file's channels.
  EXPECT_EQ(plugin_.events, (std::vector<std::vector<int>>{{0xC0, 33, 0}, {0xC9, 0, 0}}));
}

TEST_F(InstrumentImportTest, AFileWithoutNotesOrAnotherTrackChangesNothing) {
  const std::string path = Mido("empty.mid", R"(
f = mido.MidiFile(type=1, ticks_per_beat=96)
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.Message('control_change', channel=0, control=1, value=10, time=0))
f.save(path)
)");
  Automation(1, 1, 3);
  UpdateLastUsedTrack();
  EXPECT_EQ(ImportMidiFile(path.c_str(), 0), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_NE(Messages()[0].find("No midi data available for import"), std::string::npos) << Messages()[0];
  EXPECT_TRUE(IsControllerAutomationTrack(1));
  EXPECT_TRUE(plugin_.events.empty());
  // A used track that is no instrument track takes no file (and says nothing).
  Messages().clear();
  EXPECT_EQ(ImportMidiFile(path.c_str(), 1), 0);
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
