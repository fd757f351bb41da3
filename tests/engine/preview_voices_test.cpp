// The preview voices without devices: a sound whose render the test makes (each rendered frame
// carries the source frame it came from), the ring of queued buffers, the voice states with the
// fade at a stop and the restart, and the mix into a 16-bit buffer that the test records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "base/heaps.h"
#include "base/preferences.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "sequencer/recording_playback.h"
#include "song/song_model.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "midi/midi_instruments.h"
#include "samples/sample_render.h"
#include "samples/sample_stream.h"
#include "samples/track_settings.h"
#include "song/grid_edit.h"
#include "song/track_clipboard.h"
#include "browser/autocue.h"
#include "samples/sample_sets.h"
#include "song/open_songs.h"
#include "browser/track_length.h"
#include "sequencer/note_window.h"
#include "songview/track_grouping.h"
#include "tests/engine/engine_fixture.h"
#include "tests/support/test_support.h"
#include "app/transport.h"

namespace {

using corvina_test::EngineSongTest;

int g_voiceRenders = 0;
int16_t g_voiceValue = 1000;

// A render of a constant sound: every output frame holds the value on both channels, and the
// first frame the source start, so that a test can see where each entry was read from.
int ConstantVoiceRender(const SampleRenderRequest& r) {
  ++g_voiceRenders;
  const int32_t n = r.Segment->Length;
  auto* out = static_cast<int16_t*>(HeapAllocZero(PlaybackHeap, static_cast<size_t>(n) * 4));
  if (!out) return 0;
  for (int32_t i = 0; i < n; ++i) out[2 * i] = out[2 * i + 1] = g_voiceValue;
  r.Segment->Buffer = out;
  return 1;
}

struct SourceSpan {
  int32_t start, frames, length;
};
std::vector<SourceSpan> g_spans;
int SpanRecordingRender(const SampleRenderRequest& r) {
  g_spans.push_back({r.Segment->SourceStart, r.Segment->SourceFrames, r.Segment->Length});
  return ConstantVoiceRender(r);
}

class PreviewVoicesTest : public EngineSongTest {
 protected:
  void SetUp() override {
    EngineSongTest::SetUp();
    g_voiceRenders = 0;
    g_voiceValue = 1000;
    g_spans.clear();
    SetPreviewRenderer(ConstantVoiceRender);
    LoadPreviewSound(nullptr, -1, 1);  // resets every voice
  }
  void TearDown() override {
    StopSoundPreview(0);
    SetPreviewRenderer(nullptr);
    FreePreviewScaleBlock();
    PreviewStreams[0] = TrackStream{};
    EngineSongTest::TearDown();
  }

  // A single sound of frames engine frames in slot 0 (44100 Hz stereo 16-bit), running.
  static void UseSound(int32_t frames) {
    TrackStream& s = PreviewStreams[0];
    s = TrackStream{};
    s.Format.Channels = 2;
    s.Format.BitsPerSample = 16;
    s.Format.SampleRate = 44100;
    s.Format.BlockAlign = 4;
    s.ReadLength = frames * 4;
    s.EngineLength = frames;
    for (int16_t& slot : PreviewVoiceStream) slot = 0;
    PreviewState.store(1);
  }

  // Runs the renderer until every voice has its next entry.
  static void RenderAhead() { RenderPreviewVoices(); }

  // Mixes frames into a silent buffer and gives it: in pieces of 256 frames with a pass of the
  // renderer before each and after the last, as the two preview threads take turns.
  static std::vector<int16_t> Mix(int32_t frames) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 0);
    for (int32_t at = 0; at < frames; at += 256) {
      RenderAhead();
      MixPreviewVoices(out.data() + static_cast<size_t>(at) * 2, frames - at < 256 ? frames - at : 256);
    }
    RenderAhead();
    return out;
  }
};

TEST(PreviewRingTest, RingSizesPerBar) {
  struct Case {
    bool synced;
    int speed, rhythm;
    bool autocue, effects, atOnce;
    int16_t ring;
  } cases[] = {
      {false, 3, 0, false, false, false, 16},  // not synced: 16 whatever the speed
      {true, 0, 0, false, false, false, 1},
      {true, 1, 0, false, false, false, 2},
      {true, 2, 0, false, false, false, 4},
      {true, 3, 0, false, false, false, 8},
      {true, 4, 0, false, false, false, 16},
      {true, 7, 0, false, false, false, 16},
      {true, 3, 3, false, false, false, 2},   // "Loose" limits the speed to 1
      {true, 0, 3, false, false, false, 1},
      {true, 4, 4, false, false, false, 1},   // "Loosest" to 0
      {true, 4, 0, true, false, false, 1},    // autocue
      {false, 3, 0, false, true, false, 1},   // effects on the track
      {true, 4, 0, false, false, true, 1},    // the first buffer wanted at once
  };
  for (const Case& c : cases)
    EXPECT_EQ(PreviewRingSize(c.synced, c.speed, c.rhythm, c.autocue, c.effects, c.atOnce), c.ring)
        << c.synced << " " << c.speed << " " << c.rhythm;
}

TEST_F(PreviewVoicesTest, RingIndexWrapsBySize) {
  PreviewVoices[5].ringSize.store(4);
  const int four[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 0}, {5, 1}, {9, 1}};
  for (const auto& c : four) EXPECT_EQ(VoiceRingIndex(5, c[0]), c[1]) << c[0];
  PreviewVoices[5].ringSize.store(1);
  const int one[][2] = {{0, 0}, {1, 1}, {2, 0}, {3, 1}};
  for (const auto& c : one) EXPECT_EQ(VoiceRingIndex(5, c[0]), c[1]) << c[0];
  PreviewVoices[5].ringSize.store(0);
  EXPECT_EQ(VoiceRingIndex(5, 7), 0);
}

TEST_F(PreviewVoicesTest, LevelSixtyFourIsUnityAndOthersScaleInOneBlock) {
  const int16_t samples[] = {1000, -1000, 32000, -32000};
  EXPECT_EQ(ScalePreviewSamples(samples, 2, 64), samples);
  const int16_t* quiet = ScalePreviewSamples(samples, 2, 32);
  ASSERT_NE(quiet, samples);
  const int f = ScaleControllerExp(32);
  EXPECT_EQ(quiet[0], 1000 * f / 64);
  EXPECT_EQ(quiet[1], -1000 * f / 64);
  // Above unity the results are clamped to +-32767.
  const int16_t* loud = ScalePreviewSamples(samples, 2, 127);
  EXPECT_EQ(loud, quiet) << "one block serves every call";
  EXPECT_EQ(loud[2], 32767);
  EXPECT_EQ(loud[3], -32767);
}

TEST_F(PreviewVoicesTest, AVoiceQueuesASixteenthOfTheBarAndPlaysIt) {
  const int64_t bar = SamplesPerBar(-1);
  UseSound(static_cast<int32_t>(bar));
  StartPreviewVoice(PreviewRootVoice, 64);
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].state.load(), VoicePlaying);
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].ringSize.load(), 16);
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].entries[0].frames, bar / 16);
  const std::vector<int16_t> out = Mix(static_cast<int32_t>(bar / 16) + 10);
  // The first entry, then the next one the renderer queued while the first one played.
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[out.size() - 1], 1000);
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].sequence.load(), 2);
}

TEST_F(PreviewVoicesTest, TheSoundEndsTheVoice) {
  // 100 frames: one entry of 100 frames, then nothing more.
  UseSound(100);
  StartPreviewVoice(PreviewRootVoice, 64);
  std::vector<int16_t> out = Mix(300);
  EXPECT_EQ(out[2 * 99], 1000);
  EXPECT_EQ(out[2 * 100], 0);
  out = Mix(10);
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].state.load(), VoiceIdle);
}

TEST_F(PreviewVoicesTest, AStopFadesOverOneHundredTwentyFiveFramesWhenMoreThanFortyNineAreMixed) {
  UseSound(static_cast<int32_t>(SamplesPerBar(-1)));
  StartPreviewVoice(PreviewRootVoice, 64);
  Mix(10);
  ReleasePreviewVoices();
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].state.load(), VoiceStopping);
  // 49 frames are added unfaded and the voice goes on stopping.
  std::vector<int16_t> out = Mix(49);
  EXPECT_EQ(out[0], 1000);
  EXPECT_EQ(out[2 * 48], 1000);
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].state.load(), VoiceStopping);
  // 200 frames: a fade over the first 250 samples, then nothing; the voice is idle.
  out = Mix(200);
  EXPECT_EQ(out[0], 1000 * 249 / 250);
  EXPECT_LT(out[200], 1000 * 60 / 100);
  EXPECT_EQ(out[250], 0);
  EXPECT_EQ(out[399], 0);
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].state.load(), VoiceIdle);
}

TEST_F(PreviewVoicesTest, ASecondStartDuringTheFadeRestartsFromTheBeginning) {
  UseSound(static_cast<int32_t>(SamplesPerBar(-1)));
  StartPreviewVoice(PreviewRootVoice, 64);
  Mix(5000);
  ReleasePreviewVoices();
  StartPreviewVoice(PreviewRootVoice, 64);
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].state.load(), VoiceRestart);
  std::vector<int16_t> out = Mix(200);
  EXPECT_EQ(out[0], 1000 * 249 / 250) << "the old sound fades";
  EXPECT_EQ(out[399], 0);
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].state.load(), VoicePlaying);
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].sequence.load(), 0);
  out = Mix(100);
  EXPECT_EQ(out[0], 1000) << "and plays again from its start";
}

TEST_F(PreviewVoicesTest, AVoiceAnOctaveUpReadsTwiceTheSourceAndVoicesKeepTheirOwnPositions) {
  SetPreviewRenderer(SpanRecordingRender);
  const int64_t bar = SamplesPerBar(-1);
  UseSound(static_cast<int32_t>(bar * 4));
  StartPreviewVoice(PreviewRootVoice, 64);
  StartPreviewVoice(PreviewRootVoice + 12, 64);
  ASSERT_EQ(g_spans.size(), 2u);
  const int32_t share = static_cast<int32_t>(bar / 16);
  EXPECT_EQ(g_spans[0].start, 0);
  EXPECT_EQ(g_spans[0].frames, share);
  EXPECT_EQ(g_spans[1].start, 0);
  EXPECT_EQ(g_spans[1].frames, 2 * share) << "key 48 plays 12 semitones up: factor 2";
  // Each voice's next entry starts where its own last one ended.
  g_spans.clear();
  Mix(10);
  ASSERT_EQ(g_spans.size(), 2u);
  EXPECT_EQ(g_spans[0].start, share);
  EXPECT_EQ(g_spans[1].start, 2 * share);
}

TEST_F(PreviewVoicesTest, VoicesAddUpAndClipAtSixteenBits) {
  UseSound(static_cast<int32_t>(SamplesPerBar(-1)));
  g_voiceValue = 20000;
  StartPreviewVoice(40, 64);
  StartPreviewVoice(41, 64);
  const std::vector<int16_t> out = Mix(10);
  EXPECT_EQ(out[0], 32767);
}

TEST_F(PreviewVoicesTest, AFlushDropsTheQueueAndTheVoiceRendersAgain) {
  UseSound(static_cast<int32_t>(SamplesPerBar(-1)));
  PreviewTrack = 3;
  StartPreviewVoice(PreviewRootVoice, 64);
  const int before = g_voiceRenders;
  FlushPreviewVoices(4);  // another track's flush leaves it
  EXPECT_NE(PreviewVoices[PreviewRootVoice].entries[0].buffer, nullptr);
  FlushPreviewVoices(3);
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].entries[0].buffer, nullptr);
  EXPECT_EQ(PreviewState.load(), 1);
  Mix(10);
  EXPECT_GT(g_voiceRenders, before);
}

TEST_F(PreviewVoicesTest, AStartWithoutARunningPreviewDoesNothing) {
  UseSound(1000);
  PreviewState.store(0);
  StartPreviewVoice(PreviewRootVoice, 64);
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].state.load(), VoiceIdle);
  EXPECT_EQ(g_voiceRenders, 0);
}



// ---- The "Preview" thread's parts over a preview output kept open --------------------------------

uint32_t g_outputBytes = 0;
bool ReportOutputBytes(uint32_t* bytes) {
  *bytes = g_outputBytes;
  return true;
}

class PreviewPartsTest : public PreviewVoicesTest {
 protected:
  void SetUp() override {
    PreviewVoicesTest::SetUp();
    savedRestart_ = RestartPreviewSetting;
    savedLatency_ = DeviceLatencyMs;
    savedPreviewBufferSpeed_ = PreviewBufferSpeedSetting;
    savedBuffersPerBar_ = MixBuffersPerBar.load();
    savedDevices_ = OutputDeviceCount;
    savedSlots_ = OutputSlotsInUse;
    RestartPreviewSetting = 0;  // "Leave preview output active"
    DeviceLatencyMs = 0;
    PreviewBufferSpeedSetting = 0;
    ApplyBufferSpeed(0, 1);
    ASSERT_TRUE(AllocatePlaybackBuffers(2, 16));
    bufferFrames_ = SamplesPerBar(-1);
    partFrames_ = bufferFrames_ / PreviewPartsPerBar(0, SongSettings.SongTempo);
    for (int parity = 0; parity < 2; ++parity) {
      MixBuffers[parity].frames.store(static_cast<int32_t>(bufferFrames_));
      OutputSlots[0][parity].position.store(parity);
      OutputSlots[0][parity].bufferIndex.store(parity);
    }
    SetOutputPositionSource({nullptr, nullptr, ReportOutputBytes});
    PreviewOutputOpen.store(1);
  }
  void TearDown() override {
    SetOutputPositionSource({nullptr, nullptr, nullptr});
    PreviewOutputOpen.store(0);
    OutputRunning.store(0);
    FreePlaybackBuffers();
    RestartPreviewSetting = savedRestart_;
    DeviceLatencyMs = savedLatency_;
    PreviewBufferSpeedSetting = savedPreviewBufferSpeed_;
    MixBuffersPerBar.store(savedBuffersPerBar_);
    OutputDeviceCount = savedDevices_;
    OutputSlotsInUse = savedSlots_;
    PreviewVoicesTest::TearDown();
  }
  // The device has played into the middle of a part; the position is read afresh.
  void HearPart(int64_t part) {
    g_outputBytes = static_cast<uint32_t>((part * partFrames_ + partFrames_ / 2) * 4);
    OutputRunning.store(1);
    ResetPositionBookkeeping();
    ReadOutputPosition(0);
  }
  // The first part of the first buffer the voices were mixed into, -1 none.
  int64_t FirstMixedPart() const {
    const auto* pcm = reinterpret_cast<const int16_t*>(MixBuffers[0].pcm);
    for (int64_t i = 0; i < bufferFrames_; ++i)
      if (pcm[2 * i] != 0) return i / partFrames_;
    return -1;
  }
  static void StartSound() {
    UseSound(200000);
    StartPreviewVoice(PreviewRootVoice, PreviewUnityLevel);
    ASSERT_EQ(PreviewVoices[PreviewRootVoice].state.load(), VoicePlaying);
  }
  int64_t bufferFrames_ = 0, partFrames_ = 0;
  int16_t savedRestart_ = 0, savedLatency_ = 0, savedPreviewBufferSpeed_ = 0, savedDevices_ = 1;
  uint16_t savedBuffersPerBar_ = 1;
  int16_t savedSlots_ = 1;
};

// The first part of a preview goes eight parts past the one heard; a preview after a stop that
// left the output open (paused) starts the same way from where the device stands, not after the
// parts the previous preview had got to.
TEST_F(PreviewPartsTest, APreviewAfterAStopWithTheOutputKeptOpenStartsEightPartsAheadOfTheHeardOne) {
  StartSound();
  HearPart(10);
  RenderPreviewBuffer();
  EXPECT_EQ(FirstMixedPart(), 18);
  // The preview plays on ahead of the device, then stops: the output is paused, not closed.
  HearPart(40);
  for (int i = 0; i < 40; ++i) RenderPreviewBuffer();
  StopSoundPreview(0);
  EXPECT_EQ(PreviewOutputOpen.load(), 1);
  std::memset(MixBuffers[0].pcm, 0, static_cast<size_t>(bufferFrames_) * 4);

  StartSound();
  HearPart(20);
  RenderPreviewBuffer();
  EXPECT_EQ(FirstMixedPart(), 28);
}

// ---- A track's sound and the note editor's voices ------------------------------------------------

class TrackPreviewTest : public PreviewVoicesTest {
 protected:
  void SetUp() override {
    PreviewVoicesTest::SetUp();
    std::vector<int16_t> frames(44100 * 2, 1000);
    wav_ = folder_.File("sound.wav");
    ASSERT_TRUE(corvina_test::WriteWholeFile(wav_, corvina_test::StereoWav16(frames, 44100)));
    MakeTrack(0, 0, wav_.c_str());
  }
  void TearDown() override {
    NoteWindowTrack = -1;
    ClosePreviewStreams();
    PreviewTrack = -1;  // no later test finds a track's sound previewed
    PreviewVoicesTest::TearDown();
  }
  corvina_test::TempFolder folder_;
  std::string wav_;
};

TEST_F(TrackPreviewTest, ATracksSoundIsLoadedWithTheFirstBufferOfEveryKeyRenderedAndItsTuning) {
  SetPreviewRenderer(SpanRecordingRender);
  Track(0).Pitch = 120;  // an octave up
  ASSERT_EQ(PreviewTrackSound(0), 1);
  EXPECT_EQ(PreviewTrack, 0);
  EXPECT_EQ(PreviewOutputOpen.load(), 0) << "the outputs are the caller's";
  ASSERT_EQ(g_spans.size(), 73u);
  for (int key = 0; key < 73; ++key) EXPECT_EQ(PreviewVoices[key].entries[0].sequence.load(), 0) << key;
  EXPECT_EQ(PreviewVoices[73].entries[0].sequence.load(), -1);
  // Key 36 is the root: the tuning alone, an octave up, reads two source frames a frame.
  const SourceSpan& root = g_spans[36];
  EXPECT_NEAR(static_cast<double>(root.frames) / root.length, 2.0, 0.01);
  // Without a sound file there is nothing to load.
  Track(0).FileName[0] = 0;
  EXPECT_EQ(PreviewTrackSound(0), 0);
  EXPECT_EQ(PreviewTrackSound(-1), 0);
}

// Track 2's sound is previewed (panned left, the other tracks right); tracks are then
// inserted or removed as the song window's Insert and Delete do. The preview follows the track
// under its new number and keeps reading its settings; when the track itself goes, it stops.
TEST_F(TrackPreviewTest, ATracksPreviewFollowsItsTrackWhenTracksAreInsertedOrRemoved) {
  struct Case {
    const char* what;
    bool insert;
    int at;          // the track selected for the command
    int16_t target;  // the previewed track after it, -1 gone
  };
  const Case cases[] = {
      {"a track inserted above", true, 0, 3},
      {"a track inserted at the previewed one", true, 2, 3},
      {"a track inserted below", true, 3, 2},
      {"a track removed above", false, 0, 1},
      {"a track removed below", false, 3, 2},
      {"the previewed track removed", false, 2, -1},
  };
  for (const Case& c : cases) {
    for (int t = 0; t < 5; ++t) {
      TrackRecord& r = MakeTrack(t, 0, wav_.c_str());
      r.Volume = 100;
      r.Pan = static_cast<int16_t>(t == 2 ? -64 : 64);
    }
    UpdateLastUsedTrack();
    std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
    ASSERT_EQ(PreviewTrackSound(2), 1) << c.what;

    TrackSelectFlags[c.at] = 1;
    if (c.insert) InsertAtSelection(0);
    else CutOrDeleteSelection(0, 0);
    EXPECT_EQ(PreviewTrack, c.target) << c.what;
    if (c.target >= 0) {
      EXPECT_EQ(PreviewState.load(), 1) << c.what;
      EXPECT_EQ(Track(c.target).Pan, -64) << c.what;
      float left = 0, right = 0, trackLeft = 0, trackRight = 0;
      PreviewRenderGains(PreviewRootVoice, &left, &right);
      GetTrackGains(c.target, &trackLeft, &trackRight, 2);
      EXPECT_FLOAT_EQ(left, trackLeft) << c.what;
      EXPECT_FLOAT_EQ(right, trackRight) << c.what;
      EXPECT_GT(left, 2 * right) << c.what << ": the preview reads another track's pan";
    } else {
      EXPECT_EQ(PreviewState.load(), 0) << c.what << ": a removed track's preview plays on";
    }
    StopSoundPreview(0);
    for (int t = 0; t < SongHead.TrackCount; ++t) ResetTrackRecord(static_cast<int16_t>(t));
    UpdateLastUsedTrack();
    std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
  }
}

// A track names its sample beside the song: the preview finds it as the song does.
TEST_F(TrackPreviewTest, ATracksSampleBesideTheSongIsFoundByItsRelativeName) {
  ASSERT_TRUE(AddOpenSong(folder_.File("song.trk").c_str(), 0));
  CurrentSongIndex = static_cast<int16_t>(OpenSongCount - 1);
  std::snprintf(Track(0).FileName, sizeof Track(0).FileName, "sound.wav");
  EXPECT_EQ(PreviewTrackSound(0), 1);
  EXPECT_EQ(PreviewStreams[0].EngineLength, 44100);
  FreeOpenSongTable();
}

TEST_F(TrackPreviewTest, TheNoteEditorsVoiceModeHoldsTheNoteWindowsTrackAndPlaysOneKeyAtATime) {
  ASSERT_EQ(LoadPreviewSound(wav_.c_str(), 0, 1), 1);
  EXPECT_FALSE(NoteEditorPreviewVoiceMode()) << "the note window is closed";
  NoteWindowTrack = 0;
  EXPECT_TRUE(NoteEditorPreviewVoiceMode());
  MarkPreviewVoiceStart(40, 64);
  EXPECT_EQ(PreviewVoices[40].state.load(), VoicePlaying);
  EXPECT_EQ(CurrentPreviewVoice(), 40);
  MarkPreviewVoiceStart(43, 80);
  EXPECT_EQ(PreviewVoices[40].state.load(), VoiceStopping);
  EXPECT_EQ(PreviewVoices[43].state.load(), VoicePlaying);
  EXPECT_EQ(PreviewVoices[43].level, 80);
  EXPECT_EQ(CurrentPreviewVoice(), 43);
  ClearCurrentPreviewVoice();
  EXPECT_EQ(CurrentPreviewVoice(), -1);
  // Another track's sound, or the song playing, is not the note editor's.
  MakeTrack(1, 0, wav_.c_str());
  NoteWindowTrack = 1;
  EXPECT_FALSE(NoteEditorPreviewVoiceMode());
  NoteWindowTrack = 0;
  IsPlaying.store(1);
  EXPECT_FALSE(NoteEditorPreviewVoiceMode());
  IsPlaying.store(0);
  StopSoundPreview(0);
  EXPECT_FALSE(NoteEditorPreviewVoiceMode());
}

// ---- Tempo sync ------------------------------------------------------------------------------------

TEST(PreviewTempoLengthTest, TheLengthInSongBarsFollowsTheSoundsTempoAndTheSongTempo) {
  const int64_t bar120 = SamplesPerBarAtTempo(12000);
  struct Case {
    int64_t frames;
    int fileTempo, songTempo, barTempo;
    double bars;
  } cases[] = {
      {bar120, 12000, 12000, 12000, 1.0},      // a bar at its own tempo
      {bar120, 6000, 12000, 12000, 0.5},       // half a bar of a sound at 60 BPM
      {bar120 * 2, 12000, 12000, 6000, 4.0},   // the selection's first bar runs at half the tempo
      {bar120, 12000, 9000, 12000, 0.75},
      {bar120, 0, 12000, 12000, 0.0},          // no tempo of its own: unknown
      {0, 12000, 12000, 12000, 0.0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(PreviewLengthInSongBars(c.frames, c.fileTempo, c.songTempo, c.barTempo), c.bars, 1e-6)
        << c.frames << " " << c.fileTempo << " " << c.songTempo << " " << c.barTempo;
}

// A track time-stretched at 60 BPM in a song at 120: each entry reads twice the frames it is heard
// for and is stretched to them, so that the sound keeps the song's time; the ring by
// "PreviewSpeed".
TEST_F(TrackPreviewTest, ATimeStretchedTracksSoundIsStretchedToTheSongsTempoInTheRingOfItsSpeed) {
  SetPreviewRenderer(SpanRecordingRender);
  SongSettings.SongTempo = 12000;
  const int16_t savedSpeed = PreviewSpeedSetting;
  struct Case {
    int16_t stretch, tempo, speed;
    int ring;
    double readPerHeard;
  } cases[] = {
      {1, 6000, 3, 8, 2.0},
      {1, 6000, 0, 1, 2.0},
      {1, 24000, 2, 4, 0.5},
      {1, 0, 3, 8, 1.0},    // no tempo of its own: the song's
      {0, 6000, 3, 16, 1.0},  // not time-stretched: played as it is, 16 to the bar
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stretch << " " << c.tempo << " " << c.speed);
    Track(0).TimeStretch = c.stretch;
    Track(0).SampleTempo = c.tempo;
    PreviewSpeedSetting = c.speed;
    g_spans.clear();
    ASSERT_EQ(LoadPreviewSound(wav_.c_str(), 0, 1), 1);
    StartPreviewVoice(PreviewRootVoice, PreviewUnityLevel);
    const PreviewVoice& v = PreviewVoices[PreviewRootVoice];
    EXPECT_EQ(v.ringSize.load(), c.ring);
    const int64_t share = SamplesPerBar(-1) / c.ring;
    const int64_t sound = PreviewStreams[0].EngineLength;
    ASSERT_EQ(g_spans.size(), 1u);
    const int64_t read = std::min<int64_t>(sound, std::llround(share * c.readPerHeard));
    EXPECT_EQ(g_spans[0].length, read);
    EXPECT_EQ(v.entries[0].frames, read == sound ? std::llround(sound / c.readPerHeard) : share);
    // The sound ends after as many entries as its length heard at the song's tempo takes (a rest
    // of 16 frames or fewer is not played).
    const int64_t heardLength = std::llround(sound / c.readPerHeard);
    int entries = 0;
    while (heardLength - entries * share > 16) ++entries;
    int rendered = 1;
    while (RenderVoiceBuffer(PreviewRootVoice, rendered) == 2) ++rendered;
    EXPECT_EQ(rendered, entries);
    StopSoundPreview(0);
  }
  PreviewSpeedSetting = savedSpeed;
}

TEST_F(TrackPreviewTest, AFileOfNoTrackIsInTimeWithTheSongOnlyWithTheTimestretchOptionAndItsTempoKnown) {
  SongSettings.SongTempo = 12000;
  const int16_t savedOption = FileWindowLoopSetting;
  FileWindowLoopSetting = 1;
  ASSERT_EQ(LoadPreviewSound(wav_.c_str(), -2, 1), 1);
  EXPECT_EQ(PreviewFileTempo, 0) << "no tempo remembered for the file";
  EXPECT_EQ(PreviewTempoLength, 0.0);
  StartPreviewVoice(PreviewRootVoice, PreviewUnityLevel);
  EXPECT_EQ(PreviewVoices[PreviewRootVoice].ringSize.load(), 16);
  SaveFileTempo(wav_.c_str(), 6000);
  for (int16_t option : {int16_t{1}, int16_t{0}}) {
    FileWindowLoopSetting = option;
    ASSERT_EQ(LoadPreviewSound(wav_.c_str(), -2, 1), 1);
    EXPECT_EQ(PreviewFileTempo, 6000);
    EXPECT_NEAR(PreviewTempoLength,
                PreviewLengthInSongBars(PreviewStreams[0].EngineLength, 6000, 12000, GetTempoAtBar(0)), 1e-9);
    StartPreviewVoice(PreviewRootVoice, PreviewUnityLevel);
    EXPECT_EQ(PreviewVoices[PreviewRootVoice].ringSize.load(), option ? 8 : 16) << option;
  }
  FileWindowLoopSetting = savedOption;
}

// ---- The autocue's sound ---------------------------------------------------------------------------

// The sound runs out: while the autocue runs and the song plays the voice starts again from its
// beginning, held until a bar start; while stopped the autocue is told the sound ended.
TEST_F(PreviewVoicesTest, TheAutocuesSoundStartsAgainAtTheNextBarWhilePlayingAndEndsItsWaitWhenStopped) {
  int toolbox = 0;
  PreviewToolboxWindow = &toolbox;
  AutoCueOn = 1;
  struct Case {
    bool autocue, playing;
    int16_t voiceState, startState;
  } cases[] = {
      {true, true, VoicePlaying, PreviewStartRestart},
      {true, false, VoiceIdle, PreviewStartEnded},
      {false, true, VoiceIdle, PreviewStartRunning},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.autocue << " " << c.playing);
    AutoCueOn = c.autocue ? 1 : 0;
    UseSound(1000);
    PreviewStartState.store(PreviewStartRunning);
    IsPlaying.store(c.playing ? 1 : 0);
    StartPreviewVoice(PreviewRootVoice, PreviewUnityLevel);
    Mix(1000);  // the whole sound
    std::vector<int16_t> after(20, 0);
    MixPreviewVoices(after.data(), 10);  // its end
    const PreviewVoice& v = PreviewVoices[PreviewRootVoice];
    EXPECT_EQ(v.state.load(), c.voiceState);
    EXPECT_EQ(PreviewStartState.load(), c.startState);
    if (c.voiceState == VoicePlaying) {
      EXPECT_EQ(v.sequence.load(), 0) << "from its beginning";
      EXPECT_FALSE(PreviewPartStarts(69, 64)) << "held within the bar";
      EXPECT_FALSE(PreviewPartStarts(100, 64));
      EXPECT_TRUE(PreviewPartStarts(128, 64)) << "the next bar's start";
      EXPECT_EQ(PreviewStartState.load(), PreviewStartRunning);
      EXPECT_TRUE(PreviewPartStarts(129, 64));
      // A thread that fell behind past a bar's first part lets the start go in the new bar.
      PreviewStartState.store(PreviewStartRestart);
      EXPECT_FALSE(PreviewPartStarts(190, 64));
      EXPECT_TRUE(PreviewPartStarts(195, 64));
      EXPECT_EQ(PreviewStartState.load(), PreviewStartRunning);
    }
    IsPlaying.store(0);
    StopSoundPreview(0);
  }
  AutoCueOn = 0;
  PreviewToolboxWindow = nullptr;
}

// ---- A multisample set -----------------------------------------------------------------------------

// A set image: the version, then each key's index and record.
std::string PreviewSetImage(std::initializer_list<std::pair<int16_t, MultisampleKey>> keys) {
  std::string image;
  auto put16 = [&image](int16_t v) { image.append(reinterpret_cast<const char*>(&v), 2); };
  put16(MultisampleSetVersion);
  for (const auto& [index, key] : keys) {
    put16(index);
    image.append(reinterpret_cast<const char*>(&key), sizeof key);
  }
  return image;
}

MultisampleKey PreviewSetKey(const std::string& file, int16_t spread, int16_t level) {
  MultisampleKey key{};
  std::snprintf(key.SampleFile, sizeof key.SampleFile, "%s", file.c_str());
  key.Level = level;
  key.PitchSpread = spread;
  return key;
}

// Each key of a set plays its member at its pitch: a key the sample of a lower key serves sounds
// it shifted by the keys between; keys of one file read one opened stream; an empty key is silent.
TEST_F(TrackPreviewTest, ASetPlaysEachKeysMemberAtItsPitchAndOpensASharedFileOnce) {
  SetPreviewRenderer(SpanRecordingRender);
  const std::string set = folder_.File("keys.set");
  ASSERT_TRUE(corvina_test::WriteWholeFile(
      set, PreviewSetImage({{10, PreviewSetKey(wav_, 0, 127)}, {50, PreviewSetKey(wav_, -1, 64)}})));
  ASSERT_EQ(LoadPreviewSound(set.c_str(), -2, 1), 1);
  EXPECT_EQ(PreviewVoiceStream[10], 10);
  EXPECT_EQ(PreviewVoiceStream[22], 10) << "the spread key reads its sample's stream";
  EXPECT_EQ(PreviewVoiceStream[50], 10) << "the same file and window is opened once";
  EXPECT_EQ(PreviewStreams[50].File, nullptr);
  EXPECT_EQ(PreviewVoiceStream[60], -1);
  // The load rendered the keys' first buffers; dropped here, each start below renders its own.
  FlushPreviewVoices();
  struct Case {
    int voice;
    double readPerHeard;
    int16_t keyLevel;
  } cases[] = {{10, 1.0, 127}, {22, 2.0, 127}, {46, 8.0, 127}, {50, 1.0, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.voice);
    g_spans.clear();
    StartPreviewVoice(c.voice, PreviewUnityLevel);
    EXPECT_EQ(PreviewVoices[c.voice].state.load(), VoicePlaying);
    ASSERT_EQ(g_spans.size(), 1u);
    EXPECT_NEAR(static_cast<double>(g_spans[0].frames) / g_spans[0].length, c.readPerHeard, 0.01);
    EXPECT_EQ(PreviewKeyLevel[c.voice], c.keyLevel);
  }
  StartPreviewVoice(60, PreviewUnityLevel);
  EXPECT_EQ(PreviewVoices[60].state.load(), VoiceIdle) << "a key without a member is silent";
  StopSoundPreview(0);
  // A damaged set is not heard.
  ASSERT_TRUE(corvina_test::WriteWholeFile(set, std::string("\x2d\x01\x63\x00", 4)));
  EXPECT_EQ(LoadPreviewSound(set.c_str(), -2, 1), 0);
  EXPECT_EQ(PreviewState.load(), 0);
}
// ---- The gains of a render -------------------------------------------------------------------------

float g_renderLeft = -1.0f, g_renderRight = -1.0f;
int GainRecordingRender(const SampleRenderRequest& r) {
  g_renderLeft = r.LeftGain;
  g_renderRight = r.RightGain;
  return ConstantVoiceRender(r);
}

// The sound is loaded once at the full preview volume; the slider then moves (its release drops
// the queued buffers) and each start renders at the gains of that moment: a sound of no track at
// the preview volume through the level law and the master volume, a track's sound at the track's
// own volume and pan whatever the preview volume, a set key further at its level / 128.
TEST_F(TrackPreviewTest, EachRenderTakesTheGainsOfThePreviewVolumeThenWithoutAReload) {
  SetPreviewRenderer(GainRecordingRender);
  const std::string set = folder_.File("keys.set");
  ASSERT_TRUE(corvina_test::WriteWholeFile(set, PreviewSetImage({{10, PreviewSetKey(wav_, 0, 64)}})));
  Track(0).Volume = 100;
  Track(0).Pan = 64;
  MakeTrack(1, 0, set.c_str());
  Track(1).Volume = 100;
  struct Case {
    const char* what;
    std::string path;
    int16_t track;
    int voice;
    int16_t master;
    float gains[3][2];  // left and right at preview volumes 127, 64 and 0
  };
  const float law64 = 0.243453f;  // the level law of 64, over 127
  const float track100 = 0.565455f;  // a sample track's volume 100 through the law, over 128
  const Case cases[] = {
      {"a file of no track", wav_, -1, PreviewRootVoice, 255, {{1.0f, 1.0f}, {law64, law64}, {0.0f, 0.0f}}},
      {"the browser's file, master at 128", wav_, -2, PreviewRootVoice, 128,
       {{0.501961f, 0.501961f}, {0.122204f, 0.122204f}, {0.0f, 0.0f}}},
      {"a track panned right", wav_, 0, PreviewRootVoice, 255,
       {{track100 / 2, track100 * 1.5f}, {track100 / 2, track100 * 1.5f}, {track100 / 2, track100 * 1.5f}}},
      {"a set key at level 64", set, -2, 10, 255,
       {{0.5f, 0.5f}, {law64 / 2, law64 / 2}, {0.0f, 0.0f}}},
      {"a set track's key at level 64", set, 1, 10, 255,
       {{track100 / 2, track100 / 2}, {track100 / 2, track100 / 2}, {track100 / 2, track100 / 2}}},
  };
  const int16_t volumes[3] = {127, 64, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SongSettings.MasterVolume = c.master;
    MainVolume = 127;
    ASSERT_EQ(LoadPreviewSound(c.path.c_str(), c.track, 1), 1);
    for (int i = 0; i < 3; ++i) {
      SCOPED_TRACE(volumes[i]);
      MainVolume = volumes[i];
      FlushPreviewVoices();
      g_renderLeft = g_renderRight = -1.0f;
      StartPreviewVoice(c.voice, PreviewUnityLevel);
      ASSERT_EQ(PreviewVoices[c.voice].state.load(), VoicePlaying);
      EXPECT_NEAR(g_renderLeft, c.gains[i][0], 1e-4);
      EXPECT_NEAR(g_renderRight, c.gains[i][1], 1e-4);
      ReleasePreviewVoices();
      PreviewVoices[c.voice].state.store(VoiceIdle);
    }
    StopSoundPreview(0);
  }
  MainVolume = 127;
  SongSettings.MasterVolume = 255;
}
}  // namespace
