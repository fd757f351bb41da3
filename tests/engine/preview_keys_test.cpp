// The keys of a track's set, kit or sliced sample in the preview voices, without devices: each key
// reads its member or its slice of the file at its pitch, keys with a tempo of their own are
// stretched to the song's bar, and the load renders every key's first buffer. The render is the
// test's own: it records the span of the file each entry reads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "base/heaps.h"
#include "base/preferences.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "samples/sample_render.h"
#include "samples/sample_sets.h"
#include "samples/sample_stream.h"
#include "song/song_model.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/test_support.h"

namespace {

struct KeySpan {
  int32_t start, frames, length;
};
std::vector<KeySpan> g_keySpans;

// Records the span read and gives that many frames of a constant value.
int KeySpanRender(const SampleRenderRequest& r) {
  g_keySpans.push_back({r.Segment->SourceStart, r.Segment->SourceFrames, r.Segment->Length});
  const int32_t n = r.Segment->Length;
  auto* out = static_cast<int16_t*>(HeapAllocZero(PlaybackHeap, static_cast<size_t>(n) * 4));
  if (!out) return 0;
  for (int32_t i = 0; i < 2 * n; ++i) out[i] = 1000;
  r.Segment->Buffer = out;
  return 1;
}

// What a voice reads of its sound from its start to its end.
struct VoiceRead {
  int32_t firstSource = -1;  // the first source frame read
  int64_t sourceFrames = 0;  // source frames read in all
  int64_t heard = 0;         // frames its entries hold
  int entries = 0;
  int16_t ring = 0;
};

class PreviewKeysTest : public corvina_test::EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    g_keySpans.clear();
    SetPreviewRenderer(KeySpanRender);
    savedSpeed_ = PreviewSpeedSetting;
    SongSettings.SongTempo = 12000;
  }
  void TearDown() override {
    StopSoundPreview(0);
    ClosePreviewStreams();
    SetPreviewRenderer(nullptr);
    FreePreviewScaleBlock();
    PreviewSpeedSetting = savedSpeed_;
    EngineSongTest::TearDown();
  }

  // A 16-bit stereo WAV at the engine rate of frames frames.
  std::string Wav(const std::string& name, int64_t frames) {
    const std::string path = folder_.File(name);
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * 2, 1000);
    EXPECT_TRUE(corvina_test::WriteWholeFile(path, corvina_test::StereoWav16(pcm, static_cast<int>(GetPlaybackRate()))));
    return path;
  }

  // Renders a voice from its start to its end afresh and sums what it read.
  static VoiceRead ReadVoice(int voice) {
    FlushPreviewVoices();
    g_keySpans.clear();
    VoiceRead read;
    int sequence = 0;
    while (RenderVoiceBuffer(voice, sequence) == 2 && sequence < 1000) {
      read.heard += PreviewVoices[voice].entries[VoiceRingIndex(voice, sequence)].frames;
      ++sequence;
    }
    read.entries = sequence;
    read.ring = PreviewVoices[voice].ringSize.load();
    for (const KeySpan& span : g_keySpans) read.sourceFrames += span.frames;
    if (!g_keySpans.empty()) read.firstSource = g_keySpans[0].start;
    return read;
  }

  static int64_t Bar() { return SamplesPerBar(-1); }

  // The preview's sound slots that hold an opened file.
  static int OpenSlots() {
    int open = 0;
    for (const TrackStream& s : PreviewStreams) open += s.File ? 1 : 0;
    return open;
  }

  corvina_test::TempFolder folder_;
  int16_t savedSpeed_ = 0;
};

// A sliced one-bar loop in eighths (slice level 4, eighth windows): eight slices on keys 36 to 43,
// repeated above and mirrored below the root; each key reads its slice's window of the one file
// opened, at its own pitch (layouts 0 and 2) or pitched by its distance from key 36 (layout 1).
TEST_F(PreviewKeysTest, ASlicedTracksKeysReadTheirSliceWindowsOfOneFileAtTheirPitch) {
  const int64_t bar = Bar();
  const std::string loop = Wav("loop.wav", bar);
  struct Case {
    int16_t layout;
    int32_t windowStart;
    int key, slice;
    double pitch;
  } cases[] = {
      {0, 0, 36, 0, 1.0},    {0, 0, 37, 1, 1.0},    {0, 0, 43, 7, 1.0},
      {0, 0, 44, 0, 1.0},    // the slices repeat above the last
      {0, 0, 30, 6, 1.0},    // below the root the keys mirror those above it (30 plays 42)
      {0, 2000, 38, 2, 1.0},  // the track's window moves every slice
      {1, 0, 48, 4, 2.0},    {1, 0, 24, 4, 0.5},  // pitched by the distance from the root
      {2, 0, 0, 0, 1.0},     {2, 0, 9, 1, 1.0},   // from key 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "layout " << c.layout << " key " << c.key);
    TrackRecord& r = MakeTrack(0, 0, loop.c_str());
    r.SliceLevel = 4;
    r.KeyLayout = c.layout;
    r.SoundLength = 1000;  // a bar
    r.Steps = 8;
    r.SampleRate = static_cast<int32_t>(GetPlaybackRate());
    r.WindowStart = c.windowStart;
    r.WindowEnd = 0;
    ASSERT_EQ(LoadPreviewSound(loop.c_str(), 0, 1), 1);
    EXPECT_EQ(OpenSlots(), 1) << "the slices read one opened file";
    EXPECT_EQ(PreviewVoiceStream[c.key], 0);
    const VoiceRead read = ReadVoice(c.key);
    const int64_t window = bar / 8;
    EXPECT_EQ(read.firstSource, c.windowStart + c.slice * window);
    EXPECT_NEAR(static_cast<double>(read.sourceFrames), static_cast<double>(window), 2.0);
    EXPECT_NEAR(static_cast<double>(read.heard), window / c.pitch, 2.0);
    StopSoundPreview(0);
  }
  // A slice past the end of the file has nothing to play.
  TrackRecord& r = Track(0);
  r.KeyLayout = 0;
  r.WindowStart = static_cast<int32_t>(bar - bar / 16);
  ASSERT_EQ(LoadPreviewSound(loop.c_str(), 0, 1), 1);
  EXPECT_EQ(PreviewVoiceStream[36], 0);
  EXPECT_EQ(PreviewVoiceStream[37], -1) << "the second slice starts past the file's end";
  EXPECT_NEAR(static_cast<double>(ReadVoice(36).sourceFrames), static_cast<double>(bar / 16), 2.0);
}

// A ".kit" track plays each key's member: its own file or window, at the key's level; keys of
// one file read one opened stream; an empty key is silent. The keys' first buffers are there right after the load, so a key played sounds in the
// first buffer mixed without a render of its own.
TEST_F(PreviewKeysTest, AKitTracksKeysPlayTheirMembersWithTheirFirstBuffersRenderedAtTheLoad) {
  const std::string kick = Wav("kick.wav", 3000);
  const std::string snare = Wav("snare.wav", 7000);
  std::string image;
  auto put16 = [&image](int16_t v) { image.append(reinterpret_cast<const char*>(&v), 2); };
  auto key = [&](int16_t index, const std::string& file, int16_t level, int32_t from = 0, int32_t to = 0) {
    MultisampleKey k{};
    std::snprintf(k.SampleFile, sizeof k.SampleFile, "%s", file.c_str());
    k.Level = level;
    k.PitchSpread = -1;
    k.WindowStart = from;
    k.WindowEnd = to;
    put16(index);
    image.append(reinterpret_cast<const char*>(&k), sizeof k);
  };
  put16(MultisampleSetVersion);
  key(36, kick, 127);
  key(38, snare, 64);
  key(40, kick, 100, 1000, 2500);  // a part of the kick's file
  const std::string kit = folder_.File("drums.kit");
  ASSERT_TRUE(corvina_test::WriteWholeFile(kit, image));
  TrackRecord& r = MakeTrack(0, 0, kit.c_str());
  r.MultisampleSet = 1;
  ASSERT_EQ(LoadPreviewSound(kit.c_str(), 0, 1), 1);
  const size_t rendersAtLoad = g_keySpans.size();
  EXPECT_EQ(rendersAtLoad, 3u) << "one first buffer for each key with a member";
  EXPECT_EQ(PreviewVoiceStream[40], PreviewVoiceStream[36]) << "one opened stream of the kick's file";
  EXPECT_EQ(OpenSlots(), 2);
  struct Case {
    int key;
    int64_t frames;
    int16_t level;
  } cases[] = {{36, 3000, 127}, {38, 7000, 64}, {40, 1500, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const PreviewQueueEntry& first = PreviewVoices[c.key].entries[0];
    EXPECT_EQ(first.sequence.load(), 0);
    EXPECT_NE(first.buffer, nullptr);
    EXPECT_EQ(PreviewKeyLevel[c.key], c.level);
    StartPreviewVoice(c.key, PreviewUnityLevel);
    EXPECT_EQ(PreviewVoices[c.key].state.load(), VoicePlaying);
    EXPECT_EQ(g_keySpans.size(), rendersAtLoad) << "the start found its first buffer rendered";
    std::vector<int16_t> out(256 * 2, 0);
    MixPreviewVoices(out.data(), 256);
    EXPECT_NE(out[0], 0) << "heard in the first buffer mixed";
    ReleasePreviewVoices();
    MixPreviewVoices(out.data(), 256);
  }
  for (const Case& c : cases) {
    const VoiceRead read = ReadVoice(c.key);
    EXPECT_EQ(read.heard, c.frames) << c.key;
    EXPECT_EQ(read.firstSource, c.key == 40 ? 1000 : 0) << c.key;
  }
  EXPECT_EQ(PreviewVoiceStream[37], -1);
  EXPECT_EQ(PreviewVoices[37].entries[0].sequence.load(), -1);
  StartPreviewVoice(37, PreviewUnityLevel);
  EXPECT_EQ(PreviewVoices[37].state.load(), VoiceIdle) << "a key without a member is silent";
}

// A set's key with a tempo of its own (60 BPM in a song at 120) takes a share of its own bar in
// every entry, at every key it serves: an octave up it reads the same span at twice the speed and
// is stretched to the same share, so each key lasts as long in the song's bars. A key without a
// tempo plays as it is, sixteen entries to the bar. A time-stretched track's single sound keeps
// the song's time at every key too.
TEST_F(PreviewKeysTest, ASetKeysWithATempoAreStretchedToTheSongsBarAtEveryPitch) {
  PreviewSpeedSetting = 3;  // eight entries to the bar in time
  const std::string loop = Wav("slow.wav", 44100);
  const std::string plain = Wav("plain.wav", 44100);
  std::string image;
  auto put16 = [&image](int16_t v) { image.append(reinterpret_cast<const char*>(&v), 2); };
  auto key = [&](int16_t index, const std::string& file, int16_t spread, int16_t tempo) {
    MultisampleKey k{};
    std::snprintf(k.SampleFile, sizeof k.SampleFile, "%s", file.c_str());
    k.Level = 127;
    k.PitchSpread = spread;
    k.Tempo = tempo;
    put16(index);
    image.append(reinterpret_cast<const char*>(&k), sizeof k);
  };
  put16(MultisampleSetVersion);
  key(10, loop, 0, 6000);
  key(50, plain, -1, 0);
  const std::string set = folder_.File("tempo.set");
  ASSERT_TRUE(corvina_test::WriteWholeFile(set, image));
  MakeTrack(0, 0, set.c_str()).MultisampleSet = 1;
  ASSERT_EQ(LoadPreviewSound(set.c_str(), 0, 1), 1);
  const double stretch = static_cast<double>(SamplesPerBarAtTempo(6000)) / Bar();
  ASSERT_NEAR(stretch, 2.0, 1e-9);
  const int64_t soundHeard = std::llround(44100 / stretch);  // the member's length in the song
  struct Case {
    int key;
    int16_t ring;
    double sourcePerHeard;  // source frames read a frame heard
    int64_t heard;
  } cases[] = {
      {10, 8, 2.0, soundHeard},
      {22, 8, 2.0, soundHeard},  // an octave up: the same length in the song
      {17, 8, 2.0, soundHeard},  // a fifth up
      {50, 16, 1.0, 44100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const VoiceRead read = ReadVoice(c.key);
    EXPECT_EQ(read.ring, c.ring);
    EXPECT_NEAR(static_cast<double>(read.heard), static_cast<double>(c.heard), 16.0);
    EXPECT_NEAR(static_cast<double>(read.sourceFrames) / read.heard, c.sourcePerHeard, 0.01);
    // Every entry but the last holds its share of the bar.
    EXPECT_EQ(PreviewVoices[c.key].entries[0].frames, Bar() / c.ring);
  }
  // A time-stretched track's single sound keeps the song's time on every key the same way.
  TrackRecord& r = MakeTrack(1, 0, loop.c_str());
  r.TimeStretch = 1;
  r.SampleTempo = 6000;
  ASSERT_EQ(LoadPreviewSound(loop.c_str(), 1, 1), 1);
  for (int key : {36, 48, 41}) {
    const VoiceRead read = ReadVoice(key);
    EXPECT_NEAR(static_cast<double>(read.heard), static_cast<double>(soundHeard), 16.0) << key;
    EXPECT_NEAR(static_cast<double>(read.sourceFrames) / read.heard, 2.0, 0.01) << key;
  }
}

}  // namespace
