// Loading and unloading VST plug-ins: our own test plug-ins, natively and under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/app_state.h"
#include "base/heaps.h"
#include "song/song_model.h"
#include "base/exception_report.h"
#include "engine/transport_timing.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "plugins/host_callback.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_editor.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_tracks.h"
#include "plugins/vst_loader.h"
#include "sequencer/note_recording.h"
#include "tests/plugins/host_fixture.h"

namespace {

using host_test::TestPluginPath;

// Tests built on this fixture fill PluginTable with UseTable, bring rows to life with Load, then
// drive either the host functions or the plug-in's own entry points and compare the instance's
// fields. UseTable has to come first, because Load indexes the table.
class VstLoaderTest : public host_test::HostFixture {
 protected:
  // A failed creation is only recorded here and the test runs on, so callers assert the returned
  // pointer before using it. With probe 1 the instance gets no value tables.
  PluginInstance* Load(int plugin, int slot, int probe = 0) {
    EXPECT_EQ(CreatePluginInstance(&PluginTable[plugin], probe, slot), 1) << PluginTable[plugin].DllPath;
    return InstanceAt(&PluginTable[plugin], slot);
  }
  // Asks the plug-in directly, past the host. The test plug-ins answer indexes from 100 up with
  // counts of what was called on them, far above their real parameters.
  static float Counter(PluginInstance* in, int index) { return in->Effect->getParameter(in->Effect, index); }
};

// Either the synth flag or the synth category is enough for an instrument. Two plug-in names
// override both and become effects, but only when the version is not 0.
TEST(VstLoadRules, KindFromFlagsAndCategory) {
  struct Case {
    int32_t flags;
    intptr_t category;
    int version;
    const char* name;
    int16_t kind;
  };
  const Case cases[] = {
      {0, kPlugCategUnknown, 2400, "Delay", PluginKindVstEffect},  // category 0 is an effect, never kind 1
      {0, kPlugCategUnknown, 0, "Old Filter", PluginKindVstEffect},  // a plug-in of the first version
      {0, kPlugCategEffect, 2400, "Reverb", PluginKindVstEffect},
      {0, kPlugCategMastering, 2400, "Compressor", PluginKindVstEffect},
      {0, kPlugCategSynth, 2400, "Pad", PluginKindVstInstrument},  // the synth category without the flag
      {effFlagsIsSynth, kPlugCategUnknown, 2400, "Lead", PluginKindVstInstrument},
      {effFlagsIsSynth, kPlugCategSynth, 2400, "MicroGater", PluginKindVstEffect},
      {effFlagsIsSynth, kPlugCategSynth, 2400, "WOW!", PluginKindVstEffect},
      {effFlagsIsSynth, kPlugCategSynth, 0, "wow!", PluginKindVstInstrument},  // first version: no exception
  };
  for (const Case& c : cases) EXPECT_EQ(VstKindFor(c.flags, c.category, c.version, c.name), c.kind) << c.name;
}

// An answered name is kept unless it is empty or starts like "Container - Shell" in any letter
// case. Then the file name counts, without folder and extension, for both kinds of slash. The bare
// word "container" is kept: its path would have given "c".
TEST(VstLoadRules, NameFromTheAnswerOrTheLibrary) {
  struct Case {
    const char* answered;
    const char* path;
    const char* name;
  };
  const Case cases[] = {
      {"Fat Synth", "C:\\Vst\\fat.dll", "Fat Synth"},
      {"", "C:\\Vst\\Fat Synth 2.dll", "Fat Synth 2"},
      {"Container - Shell", "C:\\Vst\\shell.dll", "shell"},
      {"CONTAINER - x", "/usr/lib/vst/shell.so", "shell"},
      {"container", "C:\\Vst\\c.dll", "container"},
  };
  for (const Case& c : cases) {
    char out[PluginNameSize];
    VstNameFor(c.answered, c.path, out, sizeof out);
    EXPECT_STREQ(out, c.name) << c.answered;
  }
}

TEST_F(VstLoaderTest, ProbeRefusesALibraryWhoseBytesNeverSayMain) {
  const std::string none = folder_.File("none.dll");
  const std::string lower = folder_.File("lower.dll");
  const std::string upper = folder_.File("upper.dll");
  const std::string split = folder_.File("split.dll");
  // The explicit lengths keep the embedded zeros, at which a plain literal would end. None of the
  // three near misses counts: "main" without a zero after it, "main" split by a zero, and "MAIN"
  // in capitals.
  ASSERT_TRUE(corvina_test::WriteWholeFile(none, std::string("xxmainxx mai\0n MAIN\0", 20)));
  // The doubled m checks that the search starts again at the second m after the first one fails to
  // match.
  ASSERT_TRUE(corvina_test::WriteWholeFile(lower, std::string("...mmain\0...", 12)));
  ASSERT_TRUE(corvina_test::WriteWholeFile(upper, std::string("VSTPluginMain\0", 14)));
  // The match runs across the 16,384-byte reads.
  std::string across(16382, 'x');
  // With 16,382 bytes before it, "ma" ends the first read and "in" with its zero begins the
  // second.
  across += std::string("main\0", 5);
  ASSERT_TRUE(corvina_test::WriteWholeFile(split, across));
  EXPECT_FALSE(LibraryMentionsMain(none.c_str()));
  EXPECT_TRUE(LibraryMentionsMain(lower.c_str()));
  EXPECT_TRUE(LibraryMentionsMain(upper.c_str()));
  EXPECT_TRUE(LibraryMentionsMain(split.c_str()));
  EXPECT_FALSE(LibraryMentionsMain(folder_.File("missing.dll").c_str()));

  UseTable({none});
  // The counter runs on across tests in the process, so only its change means anything.
  const int32_t loadedBefore = LibrariesLoaded;
  EXPECT_EQ(CreatePluginInstance(&PluginTable[0], 1, 0), 0);
  EXPECT_EQ(LibrariesLoaded, loadedBefore);  // never loaded
  EXPECT_EQ(PluginTable[0].Instances, nullptr);
}

TEST_F(VstLoaderTest, EntryPointPrefersVstPluginMainAndTakesMainAlone) {
  UseTable({TestPluginPath("effect"), TestPluginPath("synth4")});
  PluginInstance* both = Load(0, 0);
  PluginInstance* mainOnly = Load(1, 1);
  ASSERT_TRUE(both && both->Effect && mainOnly && mainOnly->Effect);
  // Index 102 reads 1 when the library was entered through VSTPluginMain and 0 when through main.
  EXPECT_EQ(Counter(both, 102), 1.0f);
  EXPECT_EQ(Counter(mainOnly, 102), 0.0f);
}

TEST_F(VstLoaderTest, TableRowsAndInstanceOfOurPlugins) {
  UseTable({TestPluginPath("effect"), TestPluginPath("synth4"), TestPluginPath("synthplain")});
  struct Row {
    const char* name;
    int16_t kind;
    int32_t outputs;
    bool chunks;
  };
  const Row rows[] = {
      {"Corvina Test Effect", PluginKindVstEffect, 2, false},
      {"Corvina Test Synth 4", PluginKindVstInstrument, 8, true},
      {"Corvina Test Synth Plain", PluginKindVstInstrument, 2, false},
  };
  for (int p = 0; p < 3; ++p) {
    PluginInstance* in = Load(p, 1);
    ASSERT_TRUE(in && in->Effect);
    EXPECT_STREQ(PluginTable[p].EffectName, rows[p].name);
    EXPECT_EQ(+PluginTable[p].Kind, rows[p].kind);
    // The unary plus hands the macro a copy of the field instead of a reference to it. For p = 0
    // the expected id is 0x43540178.
    EXPECT_EQ(+PluginTable[p].UniqueId, 0x43540000 | ((p + 1) << 8) | 'x');
    EXPECT_EQ(in->Effect->numOutputs, rows[p].outputs);
    EXPECT_EQ((in->Effect->flags & effFlagsProgramChunks) != 0, rows[p].chunks);
    EXPECT_EQ(in->State, InstanceLive);
    EXPECT_EQ(in->VstVersion, 2400);
    EXPECT_EQ(in->SampleRate, 44100.0);
    EXPECT_EQ(in->BlockSize, 1024);
    // One value per parameter of each program: the synth with 4 programs of 2 parameters has 8.
    EXPECT_EQ(in->ValueCount, in->Effect->numPrograms * in->Effect->numParams);
    // Looking at the last entry catches a fill that stops short. -1 lies outside the 0 to 1 of
    // real parameter values, so it cannot be mistaken for one.
    EXPECT_EQ(in->AutomationValues[in->ValueCount - 1], -1.0f);
    EXPECT_EQ(in->ControllersValid, rows[p].kind == PluginKindVstInstrument ? 1 : 0);
    EXPECT_EQ(FindInstanceByEffect(in->Effect), in);
  }
}

TEST_F(VstLoaderTest, ASecondInstanceKeepsTheFirstOnesRecord) {
  UseTable({TestPluginPath("effect")});
  ASSERT_TRUE(Load(0, 0));
  // Name and id are changed after the first load, so a second load that wrote the record again
  // would show.
  CopyText(PluginTable[0].EffectName, sizeof PluginTable[0].EffectName, "Renamed By User");
  PluginTable[0].UniqueId = 77;
  PluginInstance* second = Load(0, 3);
  ASSERT_TRUE(second);
  EXPECT_STREQ(PluginTable[0].EffectName, "Renamed By User");
  EXPECT_EQ(+PluginTable[0].UniqueId, 77);
  // Three results are told apart: 1 for a live instance, 0 for a refused library, -1 for an
  // occupied slot.
  EXPECT_EQ(CreatePluginInstance(&PluginTable[0], 0, 3), -1);  // the slot is taken
  ReleasePluginInstance(&PluginTable[0], 0);
  EXPECT_NE(PluginTable[0].Instances, nullptr);  // slot 3 still lives
  // The last live slot takes the whole instance array with it, so pointers into it, such as
  // second, are dead from here on.
  ReleasePluginInstance(&PluginTable[0], 3);
  EXPECT_EQ(PluginTable[0].Instances, nullptr);
}

TEST_F(VstLoaderTest, UnloadFreesTheLibrary) {
  UseTable({TestPluginPath("synthplain")});
  const int32_t freedBefore = LibrariesFreed;
  PluginInstance* in = Load(0, 1);
  ASSERT_TRUE(in);
  // Kept because in is not valid after the release. Afterwards the pointer serves only as a search
  // key and is never followed.
  AEffect* effect = in->Effect;
  ReleasePluginInstance(&PluginTable[0], 1);
  EXPECT_EQ(LibrariesFreed, freedBefore + 1);
  EXPECT_EQ(FindInstanceByEffect(effect), nullptr);
  UnloadVstPlugin(&PluginTable[0], 1, 0);  // nothing is left to unload
  EXPECT_EQ(LibrariesFreed, freedBefore + 1);
}

TEST_F(VstLoaderTest, BlockSizeFollowsThePlaybackRate) {
  // 1024 frames up to 44.1 kHz; above, as many as 1024 frames are at 48 kHz, rounded down.
  const struct {
    uint32_t rate;
    int32_t block;
  } cases[] = {{8000, 1024},  {11025, 1024}, {22050, 1024}, {44100, 1024},
               {48000, 1024}, {88200, 1881}, {96000, 2048}, {192000, 4096}};
  // The cases are matched to RateTable by index, so a rate added there needs a row here.
  ASSERT_EQ(RateTableSize, static_cast<int>(sizeof cases / sizeof cases[0]));
  const int16_t saved = PlaybackRateIndex;
  for (int i = 0; i < RateTableSize; ++i) {
    PlaybackRateIndex = static_cast<int16_t>(i);
    ASSERT_EQ(RateTable[i], cases[i].rate);
    // For 88,200 Hz, 88200 * 1024 / 48000 is 1881.6, which becomes 1881.
    EXPECT_EQ(PluginBlockSize(nullptr), cases[i].block) << cases[i].rate;
  }
  PlaybackRateIndex = saved;
}

TEST_F(VstLoaderTest, ProbeLearnsNameKindAndIdWithoutTables) {
  UseTable({TestPluginPath("synth4")});
  PluginInstance* in = Load(0, 0, 1);
  ASSERT_TRUE(in);
  EXPECT_STREQ(PluginTable[0].EffectName, "Corvina Test Synth 4");
  EXPECT_EQ(+PluginTable[0].Kind, PluginKindVstInstrument);
  // A probed instance has no value tables and no sample rate, so it is not ready to render.
  EXPECT_EQ(in->Values, nullptr);
  EXPECT_EQ(in->SampleRate, 0.0);
}

TEST_F(VstLoaderTest, BusyLockIsTakenAfterItsBoundedWait) {
  UseTable({TestPluginPath("effect")});
  PluginInstance* in = Load(0, 0);
  ASSERT_TRUE(in);
  LockPluginInstance(in);
  EXPECT_STREQ(ActivePluginName, "Corvina Test Effect");
  // Another thread finds it busy: waits its 100 ms and takes it anyway.
  const int32_t sleeps = HostSleepCount.load();
  std::thread other([in] {
    LockPluginInstance(in);
    EXPECT_EQ(PluginTable[0].Busy, 1);
    UnlockPluginInstance(in);
  });
  other.join();
  EXPECT_GE(HostSleepCount.load() - sleeps, 100);
  // Busy is a flag and not a count of threads: the other thread's unlock clears it although this
  // thread has not unlocked yet. The late unlock below must therefore be harmless.
  EXPECT_EQ(PluginTable[0].Busy, 0);
  EXPECT_STREQ(ActivePluginName, "");
  UnlockPluginInstance(in);
}

TEST_F(VstLoaderTest, ALoadHoldsItsBusyLockThroughoutWithoutWaitingOnItself) {
  UseTable({TestPluginPath("synth4")}, PluginKindVstInstrument);
  // A load that waited for the lock it holds itself would show up as sleeps here.
  const int32_t sleeps = HostSleepCount.load();
  PluginInstance* in = Load(0, 0);
  ASSERT_TRUE(in);
  // With a single program the nested locking during the load might go untested, so the plug-in
  // must have more.
  ASSERT_GT(in->Effect->numPrograms, 1) << "the program names are read during the load";
  EXPECT_EQ(HostSleepCount.load() - sleeps, 0);
  EXPECT_EQ(PluginTable[0].Busy, 0);
  // A nested lock of the same thread keeps it held until the outer unlock.
  LockPluginInstance(in);
  LockPluginInstance(in);
  UnlockPluginInstance(in);
  EXPECT_EQ(PluginTable[0].Busy, 1);
  UnlockPluginInstance(in);
  EXPECT_EQ(PluginTable[0].Busy, 0);
}

TEST_F(VstLoaderTest, AutomationFromThePluginIsStoredInTheValueTable) {
  UseTable({TestPluginPath("synth4")});
  PluginInstance* in = Load(0, 1);
  ASSERT_TRUE(in);
  // The place in Values depends on the program: program * numParams + parameter, here 0 * 2 + 1 =
  // 1.
  in->CurrentProgram = 0;
  in->Effect->setParameter(in->Effect, 1, 0.75f);  // the plug-in reports it back
  EXPECT_EQ(in->Values[1], 0.75f);
  EXPECT_EQ(LastTouchedParam, 1);
  in->Effect->setParameter(in->Effect, 99, 0.5f);  // beyond numParams: ignored
  EXPECT_EQ(LastTouchedParam, 1);
}

TEST_F(VstLoaderTest, GuardedProcessingRendersTheSynthsOutputPairs) {
  UseTable({TestPluginPath("synth4")});
  PluginInstance* in = Load(0, 1);
  ASSERT_TRUE(in);
  VstMidiEvent note{};
  note.type = kVstMidiType;
  note.byteSize = sizeof note;
  // A note-on for channel 1, key 69, at full velocity. The cast is needed because midiData holds
  // plain chars and 0x90 does not fit a signed one.
  note.midiData[0] = static_cast<char>(0x90);
  note.midiData[1] = 69;
  note.midiData[2] = 127;
  VstEvents events{};
  events.numEvents = 1;
  EventAt(events, 0) = reinterpret_cast<VstEvent*>(&note);
  // The events go in before the block they are meant to sound in. note and events are locals that
  // must outlive the call, since the list holds only a pointer to the note.
  ASSERT_TRUE(SendPluginEvents(in, &events));
  float buffers[8][256];
  float* outs[8];
  // The synth has 8 outputs and needs a valid buffer for each, even where the test reads only the
  // first and the last.
  for (int c = 0; c < 8; ++c) outs[c] = buffers[c];
  ASSERT_TRUE(ProcessPluginBlock(in, nullptr, outs, 256));
  float peaks[8] = {};
  for (int c = 0; c < 8; ++c)
    for (float v : buffers[c]) peaks[c] = std::max(peaks[c], v < 0 ? -v : v);
  EXPECT_GT(peaks[0], 0.2f);
  EXPECT_GT(peaks[7], 0.05f);
  EXPECT_GT(peaks[0], peaks[7] * 2);  // each pair its own level: the four pairs are really there
  // The position started at 0 and moved on by the 256 frames of the block.
  EXPECT_EQ(in->SamplePosition, 256.0);
}

TEST_F(VstLoaderTest, IdlePassCallsWhatEachInstanceNeeds) {
  UseTable({TestPluginPath("effect")});
  PluginInstance* in = Load(0, 0);
  ASSERT_TRUE(in);
  in->NeedsIdle = 1;
  int frame = 0;
  // The pointer leads to a local, so it is cleared at the end of the test, before the instance is
  // torn down.
  in->EditorFrame = &frame;  // a closed editor window: idled every eighth tick
  for (int tick = 0; tick < 16; ++tick) IdleOpenPlugins();
  EXPECT_EQ(Counter(in, 100), 16.0f);
  EXPECT_EQ(Counter(in, 101), 2.0f);
  in->EditorOpen = 1;  // open: every tick
  for (int tick = 0; tick < 4; ++tick) IdleOpenPlugins();
  // Two calls from the closed window plus one for each of the 4 ticks.
  EXPECT_EQ(Counter(in, 101), 6.0f);
  // Rendering on another thread: skipped, not waited for.
  PluginTable[0].Busy = 1;
  IdleOpenPlugins();
  PluginTable[0].Busy = 0;
  // 16 + 4 ticks; the busy one added nothing.
  EXPECT_EQ(Counter(in, 100), 20.0f);
  in->EditorFrame = nullptr;
  in->EditorOpen = 0;
}

// Between the engine's buffers the idle pass lets an effect's tail ring out, except while
// something may still use it.
TEST_F(VstLoaderTest, IdlePassDrainsATailOnlyWhenNothingRendersIt) {
  UseTable({TestPluginPath("effect")});
  PluginInstance* in = Load(0, 0);
  ASSERT_TRUE(in);
  struct Case {
    const char* name;
    std::atomic<int16_t>* flag;
    bool drains;
  };
  const Case cases[] = {
      {"idle", nullptr, true},
      {"a file mixdown between its bars", &OfflineRenderActive, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Refilled for each case, because an earlier case may have drained it. The test asks only
    // whether the count fell, not by how much.
    in->TailCount = 10;
    if (c.flag) c.flag->store(1);
    IdleOpenPlugins();
    if (c.flag) c.flag->store(0);
    EXPECT_EQ(in->TailCount < 10, c.drains);
  }
  in->TailCount = 10;
  IsPlaying.store(1);
  IdleOpenPlugins();
  IsPlaying.store(0);
  EXPECT_EQ(in->TailCount, 10) << "while playing";
}

// The other times a tail is left alone: the notes being recorded, the preview's own instance, and
// an instrument that still holds a note.
TEST_F(VstLoaderTest, IdlePassLeavesTheTailsOfWhatStillPlays) {
  UseTable({TestPluginPath("effect")});
  PluginInstance* in = Load(0, 0);
  ASSERT_TRUE(in);
  const PreviewInstanceRef preview = PreviewInstance;
  // Each call starts from a full tail, so the checks below do not depend on their order.
  const auto drains = [&] {
    in->TailCount = 10;
    IdleOpenPlugins();
    return in->TailCount < 10;
  };
  NoteRecordingActive = 1;
  EXPECT_FALSE(drains()) << "while notes are recorded";
  NoteRecordingActive = 0;
  // Row 0, slot 0 is the instance loaded above.
  PreviewInstance.Plugin = 0;
  PreviewInstance.Slot = 0;
  EXPECT_FALSE(drains()) << "the preview's instance";
  PreviewInstance = preview;
  // Held notes matter only for instruments, so the effect's row is relabelled for these two checks
  // and set back afterwards.
  PluginTable[0].Kind = PluginKindVstInstrument;
  // The channel's count and the key's own entry are set together, and cleared together, so that
  // they never contradict each other.
  in->ChannelHeld[2] = 1;
  in->HeldNotes[2][64] = 1;
  EXPECT_FALSE(drains()) << "an instrument holding a note";
  in->ChannelHeld[2] = 0;
  in->HeldNotes[2][64] = 0;
  EXPECT_TRUE(drains()) << "an instrument holding none";
  PluginTable[0].Kind = PluginKindVstEffect;
  EXPECT_TRUE(drains());
}

}  // namespace

namespace {

class StoredValueTest : public VstLoaderTest {};

// The values the editor reports go into the track's stored state at the entry of the program
// and parameter, never past the block the song file gave the track.
TEST_F(StoredValueTest, EditorChangesWriteTheTracksBlockOnlyInsideIt) {
  UseTable({TestPluginPath("synth4")});  // 4 programs x 2 parameters
  // The table has to reach track 2 before Track(2) is taken.
  GrowTrackTable(2, false);
  TrackRecord& r = Track(2);
  r.Kind = 2;
  r.Enabled = 1;
  r.PluginIndex = 0;
  r.InstanceIndex = 1;
  // A block that holds the values of the first two programs only (4 floats), then 8 bytes more.
  const size_t bytes = 4 * sizeof(float) + 8;
  uint8_t* block = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, bytes));
  // The pattern makes a stray write into the last 8 bytes visible.
  std::memset(block + 16, 0x5A, 8);
  // The track owns the block from here; FreeTrackPluginState releases it at the end.
  BlocksOfTrack(2).PluginState = block;
  r.PluginStateLength = static_cast<int32_t>(bytes);
  // This leaves (24 - 8) / 4 = 4 stored values, so entries 0 to 3 are valid.
  r.PluginDataLength = 8;  // the plug-in's chunk after the values
  PluginInstance* in = Load(0, 1);
  ASSERT_TRUE(in);
  in->OwnerTrack = 2;
  ActiveEditorTrack = 2;
  in->AutomationMode = 0;

  // The program is set on both sides by hand: the direct dispatcher call tells only the plug-in,
  // while the host works out the entry from CurrentProgram.
  in->CurrentProgram = 1;
  in->Effect->dispatcher(in->Effect, effSetProgram, 0, 1, nullptr, 0.0f);
  in->Effect->setParameter(in->Effect, 1, 0.625f);  // k = 3: the last value of the block
  float stored;
  // Entry 3 starts at byte 12. The copy avoids reading a float through a byte pointer.
  std::memcpy(&stored, block + 12, sizeof stored);
  EXPECT_EQ(stored, 0.625f);
  EXPECT_EQ(in->SentValues[3], 0.625f);

  in->CurrentProgram = 2;
  in->Effect->dispatcher(in->Effect, effSetProgram, 0, 2, nullptr, 0.0f);
  in->Effect->setParameter(in->Effect, 1, 0.375f);  // k = 5: in the chunk, beyond the block's values
  // The instance's own table has all 8 entries and takes the value although the track's block
  // cannot.
  EXPECT_EQ(in->SentValues[5], 0.375f);
  for (int i = 16; i < 24; ++i) EXPECT_EQ(block[i], 0x5A) << "byte " << i;  // the chunk is untouched
  float value;
  EXPECT_FALSE(ReadStoredPluginValue(2, 6, &value));
  // Entry 4 is the first one past the values; it would land on the chunk's first bytes.
  EXPECT_FALSE(WriteStoredPluginValue(2, 4, 1.0f));
  EXPECT_FALSE(WriteStoredPluginValue(2, -1, 1.0f));
  EXPECT_TRUE(ReadStoredPluginValue(2, 3, &value));
  // A record that claims a chunk larger than its block is read as values only.
  r.PluginDataLength = 1000;
  EXPECT_TRUE(ReadStoredPluginValue(2, 5, &value));
  EXPECT_FALSE(ReadStoredPluginValue(2, 6, &value));
  ActiveEditorTrack = -1;
  ReleasePluginInstance(&PluginTable[0], 1);
  // Pointer and length are cleared along with the block, which is what makes the second call below
  // harmless.
  FreeTrackPluginState(2);
  EXPECT_EQ(r.PluginStateLength, 0);
  EXPECT_EQ(BlocksOfTrack(2).PluginState, nullptr);
  FreeTrackPluginState(2);  // a track without state: nothing happens
}

}  // namespace
