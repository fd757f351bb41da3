// The rendered-sample cache: renders of real WAV files into slots for drum, note, set and
// stretched tracks, the key tables the Mixer reads, slots per tempo, relevelling and dropping,
// eviction by the memory budget, abandonment while a File-thread lock waits, and the renumbering
// of slots when tracks are inserted.
#include "samples/sample_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "browser/track_length.h"
#include "base/heaps.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "engine/memory_budget.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/sample_convert.h"
#include "samples/sample_sets.h"
#include "samples/sample_stream.h"
#include "samples/track_settings.h"
#include "sequencer/note_lists.h"
#include "tests/samples/stream_fixture.h"

namespace stream_test {
namespace {

constexpr double kPi = 3.14159265358979323846;

void Put16(std::string& s, int v) {
  const int16_t x = static_cast<int16_t>(v);
  s.append(reinterpret_cast<const char*>(&x), 2);
}

// 16-bit mono file values from a function of the frame.
template <class Fn>
std::string Mono16(int frames, Fn value) {
  std::string s;
  for (int f = 0; f < frames; ++f) Put16(s, value(f));
  return s;
}

// A record-form set file of one key: its file at full level, with a tempo of its own or none.
std::string OneKeySet(int16_t keyIndex, const std::string& file, int16_t tempo = 0) {
  std::string set;
  Put16(set, MultisampleSetVersion);
  Put16(set, keyIndex);
  MultisampleKey key{};
  std::strncpy(key.SampleFile, file.c_str(), sizeof key.SampleFile - 1);
  key.Level = 127;
  key.Tempo = tempo;
  set.append(reinterpret_cast<const char*>(&key), sizeof key);
  return set;
}

// The frequency with the most energy between lo and hi Hz (1 Hz steps) in a run of frames.
double DominantFrequency(const float* frames, int32_t count, double rate, double lo, double hi) {
  double best = 0, bestPower = -1;
  for (double f = lo; f <= hi; f += 1.0) {
    double re = 0, im = 0;
    for (int32_t i = 0; i < count; ++i) {
      const double w = 2 * kPi * f * i / rate;
      re += frames[2 * i] * std::cos(w);
      im += frames[2 * i] * std::sin(w);
    }
    const double power = re * re + im * im;
    if (power > bestPower) {
      bestPower = power;
      best = f;
    }
  }
  return best;
}

class CacheTest : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    FreeAllCacheSlots();
    FileLockWaiting.store(0);
    IsPlaying = 0;
    savedBudget_ = AudioMemoryBudget.load();
    AudioMemoryBudget.store(uint64_t{1} << 40);
    ClearPlayLayout();
    ASSERT_TRUE(ResizeBarGrid(40, false));
  }
  void TearDown() override {
    FreeAllCacheSlots();
    FileLockWaiting.store(0);
    IsPlaying = 0;
    NextMixPosition.store(0);
    PreparedEnd.store(0);
    AudioMemoryBudget.store(savedBudget_);
    ClearPlayLayout();
    StreamTest::TearDown();
  }

  // A sample track on a mono 16-bit file.
  TrackRecord& SampleTrack(int t, const std::string& file, int steps) {
    TrackRecord& r = MakeTrack(t, 0, file.c_str());
    r.Steps = static_cast<uint16_t>(steps);
    r.Volume = 127;
    r.Attack = 0;
    r.Release = 0;
    r.OnePitch = 0;  // played by notes unless a test makes it a drum track
    return r;
  }
  std::string WavFile(const std::string& name, const std::string& data, int channels = 1) {
    WavShape shape;
    shape.channels = static_cast<uint16_t>(channels);
    shape.data = data;
    return Write("songs\\" + name, MakeWav(shape));
  }
  static const SampleCacheSlot& SlotOf(int16_t track, int16_t variant, int row) {
    const int i = FindCacheSlot(track, variant, row);
    EXPECT_GE(i, 0);
    return SampleCache[i < 0 ? 0 : i];
  }
  static int SlotsOf(int16_t track) {
    int n = 0;
    for (const SampleCacheSlot& s : SampleCache) n += s.Track.load() == track ? 1 : 0;
    return n;
  }
  static void SetTempoCell(int row, uint16_t tempo) {
    SongHead.FixedTempoFlag = 0;
    if (row >= SongHead.BarCount) ResizeBarGrid(row + 2, false);
    GridRow(row)[GridTempoCell] = static_cast<int16_t>(tempo);
  }

  uint64_t savedBudget_ = 0;
};

TEST_F(CacheTest, DrumTrackRendersKey36AloneAtOffsetZero) {
  const int64_t F = SamplesPerBar(0);
  ASSERT_GT(F, 2000);
  // A file shorter than a bar: the copy holds what the file holds, not a whole bar of silence.
  SampleTrack(0, WavFile("kick.wav", Mono16(1000, [](int f) { return 1000 + f; })), 16).OnePitch = 1;
  ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
  const SampleCacheSlot& slot = SlotOf(0, 1, 0);
  EXPECT_EQ(slot.KeyOffsets[36], 0);
  EXPECT_EQ(slot.KeyLengths[36], 1000);
  for (int k = 0; k < CacheKeyCount; ++k) {
    if (k != 36) {
      EXPECT_EQ(slot.KeyOffsets[k], -1) << k;
    }
  }
  int32_t frames = 0;
  const float* sound = CacheSlotKeyFrames(slot, 36, &frames);
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(frames, 1000);
  EXPECT_FLOAT_EQ(sound[0], 1000.0f);
  EXPECT_FLOAT_EQ(sound[2 * 500 + 1], 1500.0f);
  // A second render of the same key finds the slot.
  ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
  EXPECT_EQ(SlotsOf(0), 1);
}

TEST_F(CacheTest, NotesOnTwoKeysGiveTwoCopiesAnOctaveApart) {
  const int64_t F = SamplesPerBar(0);
  const int32_t L = static_cast<int32_t>(F / 16);
  SampleTrack(0, WavFile("bass.wav", Mono16(static_cast<int>(4 * L), [](int f) { return f % 20000; })), 16);
  SetNotes(0, {{0, 24}, {4, 48}});
  ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
  const SampleCacheSlot& slot = SlotOf(0, 1, 0);
  EXPECT_EQ(slot.Segment.Length, L);
  EXPECT_EQ(slot.KeyOffsets[24], 0);
  EXPECT_EQ(slot.KeyOffsets[48], L);
  EXPECT_EQ(slot.KeyLengths[24], L);
  EXPECT_EQ(slot.KeyLengths[48], L);
  EXPECT_EQ(slot.KeyOffsets[36], -1);
  int32_t n = 0;
  const float* down = CacheSlotKeyFrames(slot, 24, &n);
  const float* up = CacheSlotKeyFrames(slot, 48, &n);
  ASSERT_TRUE(down && up);
  // An octave down reads every frame twice (half-way values between), an octave up every second.
  EXPECT_NEAR(down[2 * 100], 50.0f, 1.0f);
  EXPECT_NEAR(down[2 * 101], 50.5f, 1.0f);
  EXPECT_NEAR(up[2 * 100], 200.0f, 1.0f);
  EXPECT_EQ(IsKeyCached(0, 24), 1);
  EXPECT_EQ(IsKeyCached(0, 48), 1);
  EXPECT_EQ(IsKeyCached(0, 36), 0);
}

TEST_F(CacheTest, KeyLengthsAreTheFramesEachCopyHolds) {
  const int32_t L = static_cast<int32_t>(SamplesPerBar(0) / 16);
  // Keys 24 and 72: the render reads twice as far as the slot (the fastest key is held at twice
  // the speed), so the copy three octaves up runs out after a quarter of the slot.
  SampleTrack(0, WavFile("lead.wav", Mono16(8 * L, [](int f) { return 100 + f % 1000; })), 16);
  SetNotes(0, {{0, 24}, {4, 72}});
  ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
  const SampleCacheSlot& slot = SlotOf(0, 1, 0);
  EXPECT_EQ(slot.KeyLengths[24], L);
  EXPECT_LT(slot.KeyLengths[72], L / 4 + 2);
  EXPECT_GT(slot.KeyLengths[72], L / 4 - 2);
  int32_t n = 0;
  const float* high = CacheSlotKeyFrames(slot, 72, &n);
  ASSERT_NE(high, nullptr);
  EXPECT_NE(high[2 * (n - 2)], 0.0f);  // the copy holds sound up to the length given
}

TEST_F(CacheTest, ASetRendersTheFileOfAKeyRangeOnce) {
  const int32_t L = static_cast<int32_t>(SamplesPerBar(0) / 16);
  const std::string piano = WavFile("piano.wav", Mono16(4 * L, [](int f) { return f % 3000; }));
  // A record-form set: key 40 holds the file and spreads it over the keys above it.
  Write("songs\\piano.set", OneKeySet(40, piano));
  const std::string setFile = NativePath("songs\\piano.set");
  TrackRecord& r = SampleTrack(0, setFile, 16);
  r.MultisampleSet = 1;
  SetNotes(0, {{0, 40}, {2, 41}, {4, 43}});
  ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
  const SampleCacheSlot& slot = SlotOf(0, 1, 0);
  // One render of the file made the three copies the notes use, side by side in one buffer.
  EXPECT_EQ(slot.Segment.AllocatedBytes, 3 * L * 8);
  EXPECT_EQ(slot.KeyOffsets[40], 0);
  EXPECT_EQ(slot.KeyOffsets[41], L);
  EXPECT_EQ(slot.KeyOffsets[43], 2 * L);
  EXPECT_EQ(slot.KeyOffsets[42], -1);
  // Key 40 plays the file at its own pitch, key 43 three semitones up.
  int32_t n = 0;
  const float* own = CacheSlotKeyFrames(slot, 40, &n);
  const float* third = CacheSlotKeyFrames(slot, 43, &n);
  ASSERT_TRUE(own && third);
  EXPECT_NEAR(own[2 * 1000], 1000.0f, 1.0f);
  EXPECT_NEAR(third[2 * 1000], 1000.0 * std::pow(2.0, 3 / 12.0), 2.0);
  // The set's own settings stay the track's: the render borrowed nothing from the record.
  EXPECT_STREQ(Track(0).FileName, setFile.c_str());
  EXPECT_EQ(Track(0).Enabled, 1);
}

// A set key with a tempo of its own is stretched to the song's tempo, keeping its pitch: a key at
// 60 BPM in a song at 120 plays twice as much of its sound in a slot, at the pitch it has. Its
// sound is 300 Hz for a slot and a half, then 600 Hz.
TEST_F(CacheTest, ASetKeyWithATempoIsStretchedToTheSongsTempo) {
  SongSettings.SongTempo = 12000;
  const int32_t L = static_cast<int32_t>(SamplesPerBar(0) / 4);
  const std::string tone = WavFile("riff.wav", Mono16(4 * L, [L](int f) {
    const double hz = f < 3 * L / 2 ? 300 : 600;
    return static_cast<int>(8000 * std::sin(2 * kPi * hz * f / 44100));
  }));
  struct Case {
    int16_t tempo;
    double start, end;  // the dominant frequency of the copy's first and last eighths
  } cases[] = {{6000, 300, 600}, {0, 300, 300}};
  for (const Case& c : cases) {
    FreeAllCacheSlots();
    Write("songs\\riff.set", OneKeySet(40, tone, c.tempo));
    TrackRecord& r = SampleTrack(0, NativePath("songs\\riff.set"), 4);
    r.MultisampleSet = 1;
    SetNotes(0, {{0, 40}});
    ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
    int32_t n = 0;
    const float* copy = CacheSlotKeyFrames(SlotOf(0, 1, 0), 40, &n);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(n, L);
    EXPECT_NEAR(DominantFrequency(copy, L / 8, 44100, 200, 700), c.start, 5) << "tempo " << c.tempo;
    EXPECT_NEAR(DominantFrequency(copy + 2 * (L - L / 8), L / 8, 44100, 200, 700), c.end, 5) << "tempo " << c.tempo;
    EXPECT_EQ(r.SampleTempo, 0);  // the key's tempo stays the key's
    EXPECT_EQ(r.TimeStretch, 0);
  }
}

// The interface thread loads another set while the File thread renders this one: the render
// works from the key tables as its own set built them, so every render holds the same keys.
TEST_F(CacheTest, ASetRenderKeepsItsKeysWhileAnotherSetIsLoaded) {
  const int32_t L = static_cast<int32_t>(SamplesPerBar(0) / 16);
  const std::string piano = WavFile("piano.wav", Mono16(4 * L, [](int f) { return f % 3000; }));
  const std::string drum = WavFile("drum.wav", Mono16(L, [](int) { return 500; }));
  Write("songs\\piano.set", OneKeySet(40, piano));
  Write("songs\\drums.set", OneKeySet(20, drum));
  const std::string setFile = NativePath("songs\\piano.set");
  const std::string otherFile = NativePath("songs\\drums.set");
  TrackRecord& r = SampleTrack(0, setFile, 16);
  r.MultisampleSet = 1;
  SetNotes(0, {{0, 40}, {2, 41}, {4, 43}});
  std::atomic<bool> rendering{true};
  std::thread other([&] {
    char path[256];
    while (rendering.load()) {
      std::snprintf(path, sizeof path, "%s", otherFile.c_str());
      LoadMultisample(path, MultisampleModeSet, 1, 0);
    }
  });
  int wrong = 0;
  for (int round = 0; round < 40; ++round) {
    FreeAllCacheSlots();
    if (RenderSampleToCache(0, 1, 0) != 1) {
      ++wrong;
      continue;
    }
    const SampleCacheSlot& slot = SlotOf(0, 1, 0);
    if (slot.Segment.AllocatedBytes != 3 * L * 8 || slot.KeyOffsets[40] != 0 || slot.KeyOffsets[41] != L ||
        slot.KeyOffsets[43] != 2 * L || slot.KeyOffsets[20] != -1)
      ++wrong;
  }
  rendering.store(false);
  other.join();
  EXPECT_EQ(wrong, 0);
}

TEST_F(CacheTest, ATempoChangeGivesANewSlotAndLeavesTheOld) {
  SampleTrack(0, WavFile("loop.wav", Mono16(200000, [](int f) { return f % 5000; })), 4);
  SetNotes(0, {{0, 36}});
  SetTempoCell(4, 9000);
  ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
  ASSERT_EQ(RenderSampleToCache(0, 1, 4), 1);
  const int before = FindCacheSlot(0, 1, 0), after = FindCacheSlot(0, 1, 4);
  ASSERT_GE(before, 0);
  ASSERT_GE(after, 0);
  EXPECT_NE(before, after);
  EXPECT_EQ(SampleCache[after].TempoKey, 9000);
  EXPECT_EQ(SampleCache[before].TempoKey, GetTempoAtBar(0));
  // A quarter of the slower bar is longer.
  EXPECT_EQ(SampleCache[after].Segment.Length, SamplesPerBar(4) / 4);
  EXPECT_EQ(SlotsOf(0), 2);
}

TEST_F(CacheTest, AVolumeChangeRelevelsWhilePlayingAndDropsWhileStopped) {
  SampleTrack(0, WavFile("hat.wav", Mono16(20000, [](int) { return 10000; })), 8).Volume = 100;
  SetNotes(0, {{0, 36}});
  ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
  const int i = FindCacheSlot(0, 1, 0);
  ASSERT_GE(i, 0);
  const float before = static_cast<const float*>(SampleCache[i].Segment.Buffer)[2000];
  IsPlaying = 1;
  Track(0).Volume = 64;
  RelevelTrackCache(0);
  ASSERT_EQ(FindCacheSlot(0, 1, 0), i);
  const float after = static_cast<const float*>(SampleCache[i].Segment.Buffer)[2000];
  EXPECT_NEAR(after / before, GainToLevel(64) / GainToLevel(100), 1e-5);
  EXPECT_EQ(SampleCache[i].LevelAtRender, 64);
  EXPECT_EQ(SampleCache[i].Relevelled, 1);
  // Relevelled slots go when playback starts again.
  DropRelevelledSlots();
  EXPECT_EQ(FindCacheSlot(0, 1, 0), -1);

  ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
  IsPlaying = 0;
  Track(0).Volume = 90;
  RelevelTrackCache(0);
  EXPECT_EQ(FindCacheSlot(0, 1, 0), -1);
  EXPECT_EQ(SlotsOf(0), 0);
}

// Relevelling while playing needs a new buffer: when the sample heap refuses it, or the volume
// is 0, the slot is dropped (rendered again at the new level) rather than kept at the old one.
TEST_F(CacheTest, ARelevelThatGetsNoMemoryOrAVolumeOfZeroDropsTheSlot) {
  SampleTrack(0, WavFile("pad.wav", Mono16(20000, [](int) { return 10000; })), 8).Volume = 100;
  SetNotes(0, {{0, 36}});
  IsPlaying = 1;
  struct Case {
    int volume;
    bool refused;
  } cases[] = {{64, true}, {0, false}};
  for (const Case& c : cases) {
    ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
    Track(0).Volume = static_cast<uint8_t>(c.volume);
    if (c.refused) SetHeapFailureHook([](int heap, size_t) { return heap == SampleHeap; });
    RelevelTrackCache(0);
    SetHeapFailureHook(nullptr);
    EXPECT_EQ(FindCacheSlot(0, 1, 0), -1) << "volume " << c.volume;
    EXPECT_EQ(SlotsOf(0), 0) << "volume " << c.volume;
    Track(0).Volume = 100;
  }
  // Given the memory, the same change keeps the slot, relevelled.
  ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
  Track(0).Volume = 64;
  RelevelTrackCache(0);
  EXPECT_GE(FindCacheSlot(0, 1, 0), 0);
}

// A trigger track's slot is as long as its longest note: a note made longer than that drops the
// track's slots (the next render makes them long enough); a shorter one keeps them.
TEST_F(CacheTest, ATriggerNoteLongerThanItsSlotDropsTheSlots) {
  TrackRecord& r = SampleTrack(0, WavFile("hit.wav", Mono16(100000, [](int f) { return f % 300; })), 1);
  r.NoteLengthInSteps = 16;
  ASSERT_TRUE(IsSimpleTriggerTrack(0));
  SetNotes(0, {{0, 36}});
  Notes(0)[0].triggerLength = 480;
  ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
  ASSERT_EQ(SampleCache[FindCacheSlot(0, 1, 0)].LongestNote, 480);
  SetTrackItemLength(0, 0, 400);
  EXPECT_EQ(Notes(0)[0].triggerLength, 400);
  EXPECT_EQ(SlotsOf(0), 1);
  SetTrackItemLength(0, 0, 960);
  EXPECT_EQ(Notes(0)[0].triggerLength, 960);
  EXPECT_EQ(SlotsOf(0), 0);
  ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
  EXPECT_EQ(SampleCache[FindCacheSlot(0, 1, 0)].LongestNote, 960);
}

TEST_F(CacheTest, IsKeyCachedNeedsTheKeyInEverySlotOfTheTrack) {
  SampleTrack(0, WavFile("pad.wav", Mono16(200000, [](int f) { return f % 700; })), 8);
  SetNotes(0, {{0, 30}, {8, 40}});
  EXPECT_EQ(IsKeyCached(0, 30), 0);  // no slot yet
  SetTempoCell(2, 10000);
  ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
  ASSERT_EQ(RenderSampleToCache(0, 1, 2), 1);
  EXPECT_EQ(IsKeyCached(0, 30), 1);
  EXPECT_EQ(IsKeyCached(0, 40), 1);
  EXPECT_EQ(IsKeyCached(0, 35), 0);
  EXPECT_EQ(IsKeyCached(1, 30), 0);
  // One slot without the key is enough to miss it.
  SampleCache[FindCacheSlot(0, 1, 2)].KeyOffsets[40] = -1;
  EXPECT_EQ(IsKeyCached(0, 40), 0);
  EXPECT_EQ(IsKeyCached(0, 30), 1);
}

TEST_F(CacheTest, EvictionUnderTheBudgetKeepsTheSlotsOfTheNearestBars) {
  // A sound of 8 bars rendered bar by bar; the song plays its bars 1..8 in rows 0..7.
  const int64_t F = SamplesPerBar(0);
  SampleTrack(0, WavFile("long.wav", Mono16(static_cast<int>(9 * F), [](int f) { return f % 4000; })), 40);
  for (int row = 0; row < 8; ++row) {
    GridRow(row)[0] = static_cast<int16_t>(row + 1);
    PlayOrder[row] = static_cast<int16_t>(row);
  }
  for (int v = 1; v <= 6; ++v) ASSERT_EQ(RenderSampleToCache(0, static_cast<int16_t>(v), v - 1), 1) << v;
  // Playing bar 4 with bars prepared ahead; the budget holds what is cached now and no more.
  const int div = MixBuffersPerBar.load();
  IsPlaying = 1;
  NextMixPosition.store(4 * div);
  PreparedEnd.store(7 * div);
  AudioMemoryBudget.store(AudioMemoryInUse() - 1);
  ASSERT_EQ(RenderSampleToCache(0, 7, 6), 1);
  // Bars 0 and 1 are behind the two bars kept before the current one: their sounds went first.
  EXPECT_EQ(FindCacheSlot(0, 1, 0), -1);
  for (int v = 3; v <= 7; ++v) EXPECT_GE(FindCacheSlot(0, static_cast<int16_t>(v), v - 1), 0) << v;
}

// A sound over bars: the slot of its third bar (variant 3, rendered at row 2 after a tempo change
// at row 1) starts where that bar's part of the sound starts, by the track's stretch and tempo:
// the bars before it as they play, two bars of row 2 with the single-bar flag, the bars scaled
// from the sound's own tempo, or (stretched) the sound's frames that a bar of it holds.
TEST_F(CacheTest, EachBarOfALongSoundStartsWhereItsPartOfTheSoundStarts) {
  const std::string file = WavFile("long.wav", Mono16(1200000, [](int f) { return f % 30000; }));
  SetTempoCell(1, 9000);
  const int64_t bar0 = SamplesPerBar(0), bar1 = SamplesPerBar(1), F = SamplesPerBar(2);
  const uint16_t tempo = GetTempoAtBar(2);
  ASSERT_EQ(tempo, 9000);
  ASSERT_NE(bar0, bar1);
  struct Case {
    const char* what;
    int singleBar, soundTempo, stretch;
    int64_t start;
  } cases[] = {
      {"the bars before, as they play", 0, 0, 0, bar0 + bar1},
      {"two bars of its own", 1, 0, 0, 2 * F},
      {"scaled from the sound's tempo", 0, 6000, 0, static_cast<int64_t>(double(tempo) * 2 * F / 6000)},
      {"stretched from the sound's tempo", 0, 6000, 1, static_cast<int64_t>(2.0 * F * tempo / 6000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreeAllCacheSlots();
    TrackRecord& r = SampleTrack(0, file, 40);
    r.SingleBarEdit = static_cast<int16_t>(c.singleBar);
    r.SampleTempo = static_cast<int16_t>(c.soundTempo);
    r.TimeStretch = static_cast<int16_t>(c.stretch);
    ASSERT_EQ(RenderSampleToCache(0, 3, 2), 1);
    const SampleCacheSlot& slot = SlotOf(0, 3, 2);
    EXPECT_EQ(slot.Segment.SourceStart, c.start);
    ASSERT_NE(slot.Segment.Buffer, nullptr);
    EXPECT_FLOAT_EQ(static_cast<const float*>(slot.Segment.Buffer)[0], static_cast<float>(c.start % 30000));
    // The first bar starts at the sound's start.
    ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
    EXPECT_EQ(SlotOf(0, 1, 0).Segment.SourceStart, 0);
  }
}

// The groove re-times a slot only with the song's combination mode and the track's groove value
// both set; the groove source places every slice where it was, so the sound comes back as it was,
// held to the 16-bit range, with no fade at any slice's edge.
TEST_F(CacheTest, GrooveRetimingKeepsTheSlicesAndHoldsTheRange) {
  SampleTrack(0, WavFile("groove.wav", Mono16(100, [](int) { return 0; })), 40);
  const int32_t L = 3200;
  const size_t bytes = sizeof(float) * 2 * L;
  struct Case {
    int mode, groove;
    bool retimed;
  } cases[] = {{0, 0, false}, {1, 0, false}, {0, 5, false}, {1, 5, true}};
  for (const Case& c : cases) {
    SongSettings.MixerCombinationMode = static_cast<int16_t>(c.mode);
    Track(0).Groove = static_cast<int16_t>(c.groove);
    SampleCacheSlot slot;
    slot.Segment = SampleSegment{HeapAllocZero(GeneralHeap, bytes), L, static_cast<int32_t>(bytes), 1, 0, L};
    ASSERT_NE(slot.Segment.Buffer, nullptr);
    float* f = static_cast<float*>(slot.Segment.Buffer);
    for (int32_t i = 0; i < 2 * L; ++i) f[i] = static_cast<float>((i % 7 - 3) * 12000);  // up to 36000
    GrooveRetimeSegment(0, &slot);
    int wrong = 0;
    for (int32_t i = 0; i < 2 * L; ++i) {
      const float v = static_cast<float>((i % 7 - 3) * 12000);
      wrong += f[i] != (c.retimed ? std::clamp(v, -32767.0f, 32767.0f) : v) ? 1 : 0;
    }
    EXPECT_EQ(wrong, 0) << "mode " << c.mode << " groove " << c.groove;
    HeapFreeNull(GeneralHeap, &slot.Segment.Buffer);
  }
  SongSettings.MixerCombinationMode = 0;
}

TEST_F(CacheTest, ARenderGivesUpAtOnceWhileAFileLockWaitsAndLeavesTheSlotFree) {
  SampleTrack(0, WavFile("snare.wav", Mono16(30000, [](int f) { return f % 900; })), 16);
  SetNotes(0, {{0, 36}});
  FileLockWaiting.store(1);
  EXPECT_EQ(RenderSampleToCache(0, 1, 0), 0);
  EXPECT_EQ(SlotsOf(0), 0);
  for (const SampleCacheSlot& s : SampleCache) EXPECT_EQ(s.Track.load(), -1);
  // The next pass renders it.
  FileLockWaiting.store(0);
  EXPECT_EQ(RenderSampleToCache(0, 1, 0), 1);
  EXPECT_EQ(SlotsOf(0), 1);
}

TEST_F(CacheTest, AMissingFileDisablesTheTrackAndFails) {
  SampleTrack(0, Path("songs\\gone.wav"), 16);
  SetNotes(0, {{0, 36}});
  EXPECT_EQ(RenderSampleToCache(0, 1, 0), 0);
  EXPECT_EQ(Track(0).Enabled, 0);
  EXPECT_EQ(SlotsOf(0), 0);
  ASSERT_FALSE(Messages.empty());
  EXPECT_EQ(Messages.back().title, "Error locating File");
}

TEST_F(CacheTest, InsertedTracksRaiseTheTrackNumbersOfLaterSlots) {
  const std::string file = WavFile("tom.wav", Mono16(30000, [](int f) { return f % 600; }));
  for (int t = 0; t < 3; ++t) {
    SampleTrack(t, file, 16).OnePitch = 1;
    ASSERT_EQ(RenderSampleToCache(static_cast<int16_t>(t), 1, 0), 1);
  }
  const void* buffer1 = SampleCache[FindCacheSlot(1, 1, 0)].Segment.Buffer;
  ShiftTrackStreams(1, 2);
  EXPECT_EQ(SlotsOf(0), 1);
  EXPECT_EQ(SlotsOf(1), 0);
  EXPECT_EQ(SlotsOf(3), 1);
  EXPECT_EQ(SlotsOf(4), 1);
  int moved = -1;
  for (int i = 0; i < SampleCacheSlotCount; ++i)
    if (SampleCache[i].Track.load() == 3) moved = i;
  ASSERT_GE(moved, 0);
  EXPECT_EQ(SampleCache[moved].Segment.Buffer, buffer1);  // kept, not rendered again
  // Removing tracks (count 0) drops the renders from the first track on.
  ShiftTrackStreams(3, 0);
  EXPECT_EQ(SlotsOf(0), 1);
  EXPECT_EQ(SlotsOf(3), 0);
  EXPECT_EQ(SlotsOf(4), 0);
}

TEST_F(CacheTest, AStretchedTrackKeepsItsPitchAtTheSongTempo) {
  // A 440 Hz tone recorded at 96 BPM on a track of one step a bar at the song's 120 BPM: the
  // bar is stretched to the song's bar length and keeps its pitch.
  SongSettings.SongTempo = 12000;
  const int64_t F = SamplesPerBar(0);
  const double rate = GetPlaybackRate();
  TrackRecord& r = SampleTrack(0, WavFile("tone.wav", Mono16(static_cast<int>(2 * F), [&](int f) {
                                  return static_cast<int>(12000 * std::sin(2 * kPi * 440 * f / rate));
                                })),
                               1);
  r.NoteLengthInSteps = 1;
  r.SampleTempo = 9600;
  r.TimeStretch = 1;
  SetNotes(0, {{0, 36}});
  ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
  const SampleCacheSlot& slot = SlotOf(0, 1, 0);
  int32_t n = 0;
  const float* sound = CacheSlotKeyFrames(slot, 36, &n);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(n, F);  // the bar at the song tempo
  EXPECT_NEAR(DominantFrequency(sound + 2 * 2000, 8192, rate, 380, 500), 440.0, 3.0);
}

// ---- Assigning a file to a track ----------------------------------------------------------------

TEST_F(CacheTest, SetTrackSampleProbesEnablesAndForgetsTheOldRenders) {
  MainVolume = 90;
  SongSettings.SongTempo = 12000;
  const std::string first = WavFile("one.wav", Mono16(88200, [](int f) { return f % 100; }));
  TrackRecord& r = MakeTrack(0, 0, "");
  r.Enabled = 0;
  r.LengthFactor = 0.0f;
  r.WindowStart = 500;
  r.WindowEnd = 4000;
  std::strcpy(NewSamplePath, first.c_str());
  SetTrackSample(0);
  EXPECT_STREQ(r.FileName, first.c_str());
  EXPECT_EQ(r.Enabled, 1);
  EXPECT_EQ(r.Volume, 90);  // a first sound takes the preview volume
  EXPECT_EQ(r.WindowStart, 0);  // a new file forgets the old window
  EXPECT_EQ(r.WindowEnd, 0);
  EXPECT_GT(r.LengthFactor, 0.0f);
  EXPECT_EQ(r.SoundLength, TrackSoundLength(0));
  // Two seconds at 120 BPM: a sound of one bar (1000 thousandths).
  EXPECT_EQ(r.SoundLength, 1000);

  // Rendered, then given another file: the old renders go and the next render reads the new one.
  r.Steps = 16;
  r.OnePitch = 1;
  ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
  const std::string second = WavFile("two.wav", Mono16(44100, [](int) { return 7000; }));
  std::strcpy(NewSamplePath, second.c_str());
  SetTrackSample(0);
  EXPECT_EQ(SlotsOf(0), 0);
  ASSERT_EQ(RenderSampleToCache(0, 1, 0), 1);
  int32_t n = 0;
  const float* sound = CacheSlotKeyFrames(SlotOf(0, 1, 0), 36, &n);
  ASSERT_NE(sound, nullptr);
  EXPECT_NEAR(sound[2 * 100], 7000.0f * GainToLevel(90) / 128, 0.01);  // at the track's volume
}

TEST_F(CacheTest, SetTrackSampleOfAMissingFileLeavesTheTrackDisabled) {
  TrackRecord& r = MakeTrack(0, 0, "");
  r.Enabled = 0;
  std::strcpy(NewSamplePath, Path("songs\\nothing.wav").c_str());
  SetTrackSample(0);
  EXPECT_EQ(r.Enabled, 0);
  EXPECT_STREQ(r.FileName, NewSamplePath);
}

TEST_F(CacheTest, SetTrackSampleGivesALongSoundTheCodeOfItsBars) {
  // Five seconds at 120 BPM: two and a half bars, rounded up to three.
  SongSettings.SongTempo = 12000;
  const std::string file = WavFile("long.wav", Mono16(5 * 44100, [](int f) { return f % 100; }));
  TrackRecord& r = MakeTrack(0, 0, "old.wav");
  r.Steps = 40;
  std::strcpy(NewSamplePath, file.c_str());
  SetTrackSample(0);
  EXPECT_EQ(r.SoundLength, 2500);
  EXPECT_EQ(r.Steps, 35);
}

// A track's own name stays with a new file unless the old one was not a "wav" file (or had no
// length); a sample track drops its plug-in index; a first sound is placed at the selected bar; a
// track with a tempo of its own has it estimated again from the new sound's length.
TEST_F(CacheTest, SetTrackSampleKeepsOrClearsTheNamePlacesAFirstSoundAndEstimatesTheTempo) {
  SongSettings.SongTempo = 12000;
  const std::string bar = WavFile("bar.wav", Mono16(88200, [](int f) { return f % 100; }));  // a bar at 120
  struct Case {
    const char* oldFile;
    float oldFactor;
    bool keepsName;
  } cases[] = {{"old.wav", 1.0f, true}, {"old.mp3", 1.0f, false}, {"old.wav", 0.0f, false}};
  for (const Case& c : cases) {
    TrackRecord& r = MakeTrack(0, 0, c.oldFile);
    r.LengthFactor = c.oldFactor;
    std::strcpy(r.Name, "Lead");
    r.PluginIndex = 3;
    std::strcpy(NewSamplePath, bar.c_str());
    SetTrackSample(0);
    EXPECT_STREQ(r.Name, c.keepsName ? "Lead" : "") << c.oldFile << " " << c.oldFactor;
    EXPECT_EQ(r.PluginIndex, -1);
  }
  // A first sound on a track goes to the selected bar; a sound that replaces another does not.
  SelectionFirstBar = 3;
  MakeTrack(1, 0, "");
  std::strcpy(NewSamplePath, bar.c_str());
  SetTrackSample(1);
  EXPECT_EQ(GridRow(3)[1], 1);
  MakeTrack(2, 0, "old.wav");
  SetTrackSample(2);
  EXPECT_EQ(GridRow(3)[2], 0);
  SelectionFirstBar = -1;
  // A tempo of its own: the sound lasts a bar at 120 BPM.
  TrackRecord& t = MakeTrack(3, 0, "old.wav");
  t.SampleTempo = 9000;
  SetTrackSample(3);
  EXPECT_EQ(t.SampleTempo, 12000);
}


// The song's whole track table sounding in every bar, rendered bar by bar as the look-ahead does
// while playing, at the smallest memory budget: drum tracks of one hit (one slot each for every
// bar) and sounds over bars (a slot for each bar's variant). Every track's sound of every bar is
// cached; nothing is left out and nothing is reported.
bool FourGigabytes(MemoryStatus* status) {
  status->totalPhysical = uint64_t{4} << 30;
  status->addressSpace = uint64_t{1} << 46;
  return true;
}

TEST_F(CacheTest, EveryTrackOfAFullSongIsCachedInEveryBarAtTheSmallestBudget) {
  SongSettings.SongTempo = 48000;  // short bars keep the renders small
  const int64_t F = SamplesPerBar(0);
  const std::string hit = WavFile("hit.wav", Mono16(static_cast<int>(F / 16), [](int f) { return 900 - f % 7; }));
  const std::string phrase = WavFile("phrase.wav", Mono16(static_cast<int>(4 * F), [](int f) { return f % 3000; }));
  constexpr int kBars = 4;
  ASSERT_TRUE(ResizeBarGrid(kBars + 2, false));
  for (int t = 0; t < MaxTrackCount; ++t) {
    if (t % 2 == 0) {
      TrackRecord& r = SampleTrack(t, hit, 16);
      r.OnePitch = 1;
      r.StepCut = 1;
      SetNotes(t, {{0, 36}, {16, 36}});
    } else {
      SampleTrack(t, phrase, 32 + kBars);
    }
  }
  SongHead.HighestUsedTrack = MaxTrackCount - 1;
  for (int row = 0; row < kBars; ++row) {
    PlayOrder[row] = static_cast<int16_t>(row);
    for (int t = 0; t < MaxTrackCount; ++t) GridRow(row)[t] = static_cast<int16_t>(t % 2 == 0 ? 1 : row + 1);
  }
  PlayOrder[kBars] = PlayOrderEnd;
  SetMemoryStatusSource(FourGigabytes);
  const int16_t savedSize = CacheSizeSetting;
  CacheSizeSetting = 0;
  ComputeAudioMemoryBudget();
  EXPECT_EQ(AudioMemoryBudget.load(), uint64_t{128} << 20);
  const int div = MixBuffersPerBar.load();
  IsPlaying = 1;
  for (int bar = 0; bar < kBars; ++bar) {
    NextMixPosition.store(bar * div);
    PreparedEnd.store(bar * div);
    EXPECT_EQ(LoadBarSamples(bar, 0), 1) << "bar " << bar;
    int missing = 0;
    for (int t = 0; t < MaxTrackCount; ++t)
      missing += FindCacheSlot(static_cast<int16_t>(t), GridRow(bar)[t], bar) < 0 ? 1 : 0;
    EXPECT_EQ(missing, 0) << "bar " << bar;
  }
  int disabled = 0;
  for (int t = 0; t < MaxTrackCount; ++t) disabled += Track(t).Enabled ? 0 : 1;
  EXPECT_EQ(disabled, 0);
  EXPECT_TRUE(Messages.empty());
  IsPlaying = 0;
  CacheSizeSetting = savedSize;
  SetMemoryStatusSource(nullptr);
}

}  // namespace
}  // namespace stream_test
