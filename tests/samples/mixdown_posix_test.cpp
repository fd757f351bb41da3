// Mixdown to a WAV file: the bars the engine plays, converted and written, with the rules for
// the range, the trailing silence, cancelling and writing over a sample the song plays.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browser/file_dialog.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "song/song_file.h"
#include "song/open_songs.h"
#include "base/preferences.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "engine/transport_timing.h"
#include "samples/mixdown.h"
#include "samples/mp3_encoder.h"
#include "samples/mp3_reader.h"
#include "samples/progress_dialog_posix.h"
#include "samples/wav_writer.h"
#include "songview/main_surface.h"
#include "songview/track_rows.h"
#include "tests/engine/play_fixture.h"
#include "tests/samples/mp3_encoder_fixture.h"
#include "tests/samples/mp3_fixture.h"
#include "tests/samples/sox_check.h"
#include "tests/support/test_support.h"
#include "ui/recording_surface.h"

namespace {

using corvina_test::Constant;
using corvina_test::Impulse;
using corvina_test::PlayFixture;
using corvina_test::ReadWholeFile;
using corvina_test::TempFolder;
using corvina_test::TestCache;

// A WAV file as it lies on disk.
struct WavFile {
  bool ok = false;
  uint16_t tag = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0;
  std::string data;
  int64_t Frames() const { return blockAlign ? static_cast<int64_t>(data.size() / blockAlign) : 0; }
  int16_t Sample16(int64_t frame, int channel) const {
    int16_t v;
    std::memcpy(&v, data.data() + frame * blockAlign + channel * 2, 2);
    return v;
  }
};

WavFile ReadWav(const std::string& path) {
  WavFile w;
  const std::string b = ReadWholeFile(path);
  if (b.size() < WavHeaderBytes || b.compare(0, 4, "RIFF") || b.compare(8, 4, "WAVE")) return w;
  std::memcpy(&w.tag, b.data() + 20, 2);
  std::memcpy(&w.channels, b.data() + 22, 2);
  std::memcpy(&w.rate, b.data() + 24, 4);
  std::memcpy(&w.blockAlign, b.data() + 32, 2);
  std::memcpy(&w.bits, b.data() + 34, 2);
  uint32_t size;
  std::memcpy(&size, b.data() + 42, 4);
  if (b.compare(38, 4, "data") || WavHeaderBytes + size > b.size()) return w;
  w.data = b.substr(WavHeaderBytes, size);
  w.ok = true;
  return w;
}

using corvina_test::Soxi;

// The names in a folder.
std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  FILE* list = popen(("ls '" + folder + "'").c_str(), "r");
  char name[256];
  while (list && std::fgets(name, sizeof name, list)) names.push_back(name);
  if (list) pclose(list);
  return names;
}

class MixdownTest : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    ResetProgressView();
    SetProgressPumpHook(nullptr);
    ExportOutputChoice = 0;
    ExportTrackIndex = -1;
    ExportBitsIndex = 1;
    ExportChannelsIndex = 0;
    ExportWholeBars = 0;
    ExportLoop = 0;
    bar = SamplesPerBar(0);
  }
  void TearDown() override {
    SetProgressPumpHook(nullptr);
    ResetProgressView();
    ExportTrackIndex = -1;
    ExportBitsIndex = 1;
    ExportChannelsIndex = 0;
    ExportWholeBars = 0;
    ExportLoop = 0;
    PlayFixture::TearDown();
  }

  // A drum of one pitch on track t.
  TrackRecord& Drum(int t) {
    TrackRecord& r = MakeSampleTrack(t, 16);
    r.OnePitch = 1;
    return r;
  }

  // A song whose last used bar (bar 1) ends with a hit that rings on into the bar after it and
  // stops there about `silent` frames before that bar's end. The hit comes half a step late, so
  // that a sound of less than a bar reaches that far.
  void RingingSong(int64_t silent) {
    Drum(0);
    SetNotes(0, {{0, 36}, {31, 36}});
    Notes(0)[1].fine = 64;
    const int64_t start = 31 * bar / 32 + static_cast<int64_t>(64.0 * bar / (32 * 128.0));
    TestCache::SetSound(0, 1, Constant(bar - start + bar - silent, 1000.0f));
    SetCell(0, 0, 1);
    SetCell(1, 0, 1);
  }

  // Two one-bar sounds of constant values on tracks 0 and 1, both playing at a row.
  void TwoLoudTracks(float first, float second, int row) {
    MakeSampleTrack(0, 33);
    TestCache::SetSound(0, 1, Constant(bar, first));
    MakeSampleTrack(1, 33);
    TestCache::SetSound(1, 1, Constant(bar, second));
    SetCell(row, 0, 1);
    SetCell(row, 1, 1);
  }

  // A section track at `section` playing to output slot `slot` from bar 0, with a sample track
  // under it at `track` that sounds a constant level there.
  void SectionWithSound(int section, const char* name, int16_t slot, int track, float level) {
    TrackRecord& head = MakeTrack(section, 4, "");
    std::strncpy(head.FileName, name, sizeof head.FileName);
    MakeSampleTrack(track, 33);
    TestCache::SetSound(track, 1, Constant(bar, level));
    SetCell(0, section, slot);
    SetCell(0, track, 1);
  }

  int Mix(const std::string& path) {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
    return MixdownToFile(buffer, 0);
  }

  TempFolder folder;
  int64_t bar = 0;
};

TEST_F(MixdownTest, TheFileHoldsWhatPlaybackPlays) {
  Drum(0);
  SetNotes(0, {{0, 36}, {8, 36}, {16, 36}, {24, 36}});
  TestCache::SetSound(0, 1, Impulse(3000, 1000.0f, -700.0f));
  TrackRecord& pad = MakeSampleTrack(1, 33);
  (void)pad;
  TestCache::SetSound(1, 1, Constant(bar, 250.0f));
  for (int row = 0; row < 3; ++row) SetCell(row, 0, 1);
  SetCell(1, 1, 1);
  ASSERT_TRUE(Play());
  const int64_t played = RecordedFrames();
  ASSERT_EQ(played, 3 * bar);
  Stop();

  ExportWholeBars = 1;  // the silent bar after the song stays
  const std::string path = folder.File("mix.wav");
  ASSERT_EQ(Mix(path), 1);
  const WavFile w = ReadWav(path);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.tag, 1);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.bits, 16);
  EXPECT_EQ(w.rate, 44100u);
  ASSERT_EQ(w.Frames(), 4 * bar);  // the three bars and the bar after the last used one
  int differences = 0;
  for (int64_t f = 0; f < played; ++f)
    if (w.Sample16(f, 0) != Left(f) || w.Sample16(f, 1) != Right(f)) ++differences;
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(w.Sample16(bar + 8 * bar / 32, 0), 1250);
  for (int64_t f = played; f < w.Frames(); ++f) ASSERT_EQ(w.Sample16(f, 0), 0) << f;
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(ProgressView.opened, 1);
  EXPECT_EQ(ProgressView.closed, 1);
  EXPECT_STREQ(ProgressView.caption, "mix.wav");
}

TEST_F(MixdownTest, TrailingSilenceIsCutFromAWholeSongMixOnlyWhenLongerThan3000Frames) {
  struct Case {
    const char* name;
    int64_t silent;
    int bitsIndex;
    int wholeBars;
    int exportTrack;
    bool trimmed;
  } cases[] = {
      {"4000 silent frames", 4000, 1, 0, -1, true},
      {"2000 silent frames", 2000, 1, 0, -1, false},
      {"4000 with whole bars", 4000, 1, 1, -1, false},
      {"4000 of a single exported track", 4000, 1, 0, 0, false},
      {"4000 in 8 bits", 4000, 0, 0, -1, true},
      {"2000 in 8 bits", 2000, 0, 0, -1, false},
      {"4000 in 24 bits", 4000, 2, 0, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestCache::Clear();
    RingingSong(c.silent);
    ExportBitsIndex = static_cast<int16_t>(c.bitsIndex);
    // The mix as a whole: what the song gives with every bar written out.
    ExportWholeBars = 1;
    ExportTrackIndex = -1;
    const std::string whole = folder.File("whole.wav");
    ASSERT_EQ(Mix(whole), 1);
    const WavFile all = ReadWav(whole);
    ASSERT_TRUE(all.ok);
    ASSERT_EQ(all.Frames(), 3 * bar);
    // The silence the song really ends with.
    const uint8_t quiet = c.bitsIndex == 0 ? 128 : 0;
    int64_t zeros = 0;
    while (zeros < static_cast<int64_t>(all.data.size()) &&
           static_cast<uint8_t>(all.data[all.data.size() - 1 - zeros]) == quiet)
      ++zeros;
    const int64_t silent = zeros / all.blockAlign;
    ASSERT_NEAR(silent, c.silent, 5);

    ExportWholeBars = static_cast<int16_t>(c.wholeBars);
    ExportTrackIndex = static_cast<int16_t>(c.exportTrack);
    const std::string path = folder.File("cut.wav");
    ASSERT_EQ(Mix(path), 1);
    const WavFile cut = ReadWav(path);
    ASSERT_TRUE(cut.ok);
    EXPECT_EQ(cut.Frames(), c.trimmed ? 3 * bar - silent : 3 * bar);
    EXPECT_EQ(cut.data, all.data.substr(0, cut.data.size()));
  }
}

TEST_F(MixdownTest, ASelectionWritesExactlyItsBarsAndTheLoopOptionEndsABarEarlier) {
  UseVariableTempo(6);
  SetTempoCell(0, 12000);
  SetTempoCell(2, 9000);
  SetTempoCell(3, 15000);
  SetTempoCell(4, 12000);
  MakeSampleTrack(0, 33);
  TestCache::SetSound(0, 1, Constant(200000, 500.0f));
  for (int row = 0; row < 5; ++row) SetCell(row, 0, 1);
  ExportWholeBars = 1;
  // Bars 3 to 5 of the song (rows 2 to 4), each at its own tempo.
  SelectionFirstBar = 2;
  SelectionLastBar = 4;
  const std::string path = folder.File("sel.wav");
  ASSERT_EQ(Mix(path), 1);
  const int64_t want = SamplesPerBar(2) + SamplesPerBar(3) + SamplesPerBar(4);
  ASSERT_NE(SamplesPerBar(2), SamplesPerBar(3));
  EXPECT_EQ(ReadWav(path).Frames(), want);

  // The whole song runs to the bar after the last used one; with Loop that bar is left out.
  SelectionFirstBar = SelectionLastBar = -1;
  int64_t song = 0;
  for (int row = 0; row <= 5; ++row) song += SamplesPerBar(row);
  ASSERT_EQ(Mix(path), 1);
  EXPECT_EQ(ReadWav(path).Frames(), song);
  ExportLoop = 1;
  ASSERT_EQ(Mix(path), 1);
  EXPECT_EQ(ReadWav(path).Frames(), song - SamplesPerBar(5));
}

TEST_F(MixdownTest, CancelInTheProgressDialogLeavesNoFile) {
  MakeSampleTrack(0, 33);
  TestCache::SetSound(0, 1, Constant(bar, 500.0f));
  for (int row = 0; row < 4; ++row) SetCell(row, 0, 1);
  // Each update finds the throttle's time gone by; Cancel comes after one bar was written.
  static uint32_t clock;
  static int pumps;
  clock = 1000;
  pumps = 0;
  SetProgressClock([] { return clock += 300; });
  SetProgressPumpHook([] {
    if (++pumps == 4) ProgressDialogState.Cancel.store(1);
  });
  const std::string path = folder.File("cancelled.wav");
  EXPECT_EQ(Mix(path), 0);
  SetProgressClock(nullptr);
  EXPECT_EQ(pumps, 4);  // two updates a bar: it stopped before writing the second bar
  EXPECT_FALSE(FileExists(path.c_str()));
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(ProgressView.closed, 1);
  EXPECT_EQ(OfflineRenderActive.load(), 0);
  EXPECT_EQ(MixdownBarActive.load(), 0);
}

TEST_F(MixdownTest, WritingOverASampleTheSongPlaysReplacesItOnlyWhenTheMixIsComplete) {
  const std::string path = folder.File("loop.wav");
  const std::string original = "the sample as it was";
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, original));
  TrackRecord& r = MakeSampleTrack(0, 33);
  std::snprintf(r.FileName, sizeof r.FileName, "%s", path.c_str());
  TestCache::SetSound(0, 1, Constant(bar, 500.0f));
  SetCell(0, 0, 1);
  SetCell(1, 0, 1);
  // While the bars are mixed the sample is still there and the mix grows beside it.
  static std::string s_path, s_original, s_folder;
  static bool s_sampleKept, s_besideIt;
  s_path = path;
  s_original = original;
  s_folder = folder.path();
  s_sampleKept = true;
  s_besideIt = false;
  SetProgressPumpHook([] {
    if (ReadWholeFile(s_path) != s_original) s_sampleKept = false;
    for (const std::string& name : FilesIn(s_folder))
      if (name.find(".tmp") != std::string::npos) s_besideIt = true;
  });
  ASSERT_EQ(Mix(path), 1);
  EXPECT_TRUE(s_sampleKept);
  EXPECT_TRUE(s_besideIt);
  const WavFile w = ReadWav(path);
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.Sample16(10, 0), 500);
  EXPECT_EQ(w.Frames(), 2 * bar);  // the silent bar after the song is cut
  // Nothing is left beside it.
  EXPECT_EQ(FilesIn(folder.path()).size(), 1u);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(MixdownTest, ASampleThatCannotBeReplacedIsKeptAndTheFailureSaid) {
  const std::string path = folder.File("locked.wav");
  const std::string original = "the sample as it was";
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, original));
  ASSERT_EQ(chmod(path.c_str(), 0444), 0);  // read-only: it may not be replaced
  TrackRecord& r = MakeSampleTrack(0, 33);
  std::snprintf(r.FileName, sizeof r.FileName, "%s", path.c_str());
  TestCache::SetSound(0, 1, Constant(bar, 500.0f));
  SetCell(0, 0, 1);
  EXPECT_EQ(Mix(path), 0);
  EXPECT_EQ(ReadWholeFile(path), original);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Error writing to file");
  EXPECT_EQ(FilesIn(folder.path()).size(), 1u);
  chmod(path.c_str(), 0644);
}

TEST_F(MixdownTest, AFileThatCannotBeCreatedIsReportedAndNothingIsMixed) {
  MakeSampleTrack(0, 33);
  TestCache::SetSound(0, 1, Constant(bar, 500.0f));
  SetCell(0, 0, 1);
  ASSERT_TRUE(corvina_test::WriteWholeFile(folder.File("plain"), "x"));
  const std::string path = folder.File("plain") + "/mix.wav";
  EXPECT_EQ(Mix(path), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Error creating file");
  EXPECT_EQ(ProgressView.opened, 0);
}

// A sound that cannot be rendered before anything is written ends the job with a message, and
// no file is made.
TEST_F(MixdownTest, ASoundThatCannotBeRenderedFirstIsReportedAndNoFileIsMade) {
  MakeSampleTrack(0, 33);
  TestCache::SetSound(0, 1, Constant(bar, 500.0f));
  MakeSampleTrack(1, 33);
  TestCache::RefuseRender(1, 1);
  SetCell(0, 0, 1);
  SetCell(0, 1, 1);
  const std::string path = folder.File("refused.wav");
  EXPECT_EQ(Mix(path), 0);
  EXPECT_FALSE(FileExists(path.c_str()));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Error creating file buffer");
  EXPECT_EQ(ProgressView.opened, 0);
  EXPECT_EQ(OfflineRenderActive.load(), 0);
}

// A bar whose sounds cannot be rendered stops the mix there: the file is closed with the bars
// written before it, whole and readable, and the failure is said.
TEST_F(MixdownTest, ABarThatCannotBeRenderedStopsTheMixWithTheFileClosedAndTheFailureSaid) {
  MakeSampleTrack(0, 34);  // a sound over two bars
  TestCache::SetSound(0, 1, Constant(bar, 500.0f));
  TestCache::RefuseRender(0, 2);
  SetCell(0, 0, 1);
  SetCell(1, 0, 2);
  const std::string path = folder.File("stopped.wav");
  EXPECT_EQ(Mix(path), 0);
  const WavFile w = ReadWav(path);
  ASSERT_TRUE(w.ok);
  ASSERT_EQ(w.Frames(), bar);  // the first bar, as it was written
  EXPECT_EQ(w.Sample16(bar / 2, 0), 500);
  EXPECT_EQ(Soxi("-s", path), std::to_string(bar));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Error writing to file");
  EXPECT_EQ(ProgressView.closed, 1);
  EXPECT_EQ(OfflineRenderActive.load(), 0);
}

TEST_F(MixdownTest, EveryOutputFormatHoldsTheMixAtItsDepth) {
  // Left 1000, right -600 on every frame of one bar.
  MakeSampleTrack(0, 33);
  std::vector<float> sound = Constant(bar, 1000.0f);
  for (size_t i = 1; i < sound.size(); i += 2) sound[i] = -600.0f;
  TestCache::SetSound(0, 1, sound);
  SetCell(0, 0, 1);
  SetCell(1, 0, 1);
  ExportWholeBars = 1;
  struct Case {
    int bitsIndex, channelsIndex;
    uint16_t tag, channels, bits, blockAlign;
    std::vector<uint8_t> frame;  // the bytes of a frame in the middle of the bar
  } cases[] = {
      // 8 bits: trunc(v / 256 + 128).
      {0, 0, 1, 2, 8, 2, {131, 125}},
      {1, 0, 1, 2, 16, 4, {0xE8, 0x03, 0xA8, 0xFD}},
      // Mono: (1000 + -600) >> 1 = 200.
      {1, 1, 1, 1, 16, 2, {0xC8, 0x00}},
      {0, 1, 1, 1, 8, 1, {128}},
      {2, 0, 1, 2, 24, 6, {0x00, 0xE8, 0x03, 0x00, 0xA8, 0xFD}},
      {2, 1, 1, 1, 24, 3, {0x00, 0xC8, 0x00}},
      {3, 0, 1, 2, 32, 8, {0x00, 0x00, 0xE8, 0x03, 0x00, 0x00, 0xA8, 0xFD}},
      {4, 0, 3, 2, 32, 8, {}},
      {4, 1, 3, 1, 32, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bitsIndex) + "/" + std::to_string(c.channelsIndex));
    ExportBitsIndex = static_cast<int16_t>(c.bitsIndex);
    ExportChannelsIndex = static_cast<int16_t>(c.channelsIndex);
    const std::string path = folder.File("format.wav");
    ASSERT_EQ(Mix(path), 1);
    const WavFile w = ReadWav(path);
    ASSERT_TRUE(w.ok);
    EXPECT_EQ(w.tag, c.tag);
    EXPECT_EQ(w.channels, c.channels);
    EXPECT_EQ(w.bits, c.bits);
    EXPECT_EQ(w.blockAlign, c.blockAlign);
    ASSERT_EQ(w.Frames(), 3 * bar);
    // sox reads the mix as it was written.
    EXPECT_EQ(Soxi("-r", path), "44100");
    EXPECT_EQ(Soxi("-c", path), std::to_string(c.channels));
    EXPECT_EQ(Soxi("-b", path), std::to_string(c.bits));
    EXPECT_EQ(Soxi("-s", path), std::to_string(3 * bar));
    EXPECT_EQ(Soxi("-e", path), c.tag == 3 ? "Floating Point PCM" : c.bits == 8 ? "Unsigned Integer PCM" : "Signed Integer PCM");
    const std::string mid = w.data.substr(static_cast<size_t>(bar / 2) * c.blockAlign, c.blockAlign);
    if (c.tag == 3) {
      float left;
      std::memcpy(&left, mid.data(), 4);
      if (c.channels == 2) {
        float right;
        std::memcpy(&right, mid.data() + 4, 4);
        EXPECT_FLOAT_EQ(left, 1000.0f / 32768.0f);
        EXPECT_FLOAT_EQ(right, -600.0f / 32768.0f);
      } else {
        EXPECT_FLOAT_EQ(left, 200.0f / 32768.0f);
      }
    } else {
      EXPECT_EQ(std::vector<uint8_t>(mid.begin(), mid.end()), c.frame);
    }
  }
}

TEST_F(MixdownTest, TheMasterVolumeAndItsKneeApplyToTheFileAsToPlayback) {
  TwoLoudTracks(20000.0f, 20000.0f, 0);
  ExportWholeBars = 1;
  const std::string path = folder.File("loud.wav");
  // 40000 at full volume meets the knee at exactly full scale; at 128 it is scaled only.
  SongSettings.MasterVolume = 255;
  ASSERT_EQ(Mix(path), 1);
  EXPECT_EQ(ReadWav(path).Sample16(bar / 2, 0), 32767);
  SongSettings.MasterVolume = 128;
  ASSERT_EQ(Mix(path), 1);
  EXPECT_EQ(ReadWav(path).Sample16(bar / 2, 0), static_cast<int16_t>(40000.0f * (128.0f / 255.0f)));
}

TEST_F(MixdownTest, TheAudioOutputChoiceTakesOneDeviceOrAllOfThemMixed) {
  // Two output devices: a drum section routed to the second, another section on the first.
  OutputSlotsInUse = 2;
  OutputDeviceCount = 2;
  AudioDevices.DeviceOut[1] = 1;  // slot 2 holds a device
  SectionWithSound(0, "Drums", 2, 1, 1000.0f);  // the drum section plays to output slot 2
  SectionWithSound(2, "Rest", 1, 3, 700.0f);
  ExportWholeBars = 1;
  const std::string path = folder.File("outputs.wav");
  struct Case {
    int16_t choice;
    int16_t level;
  } cases[] = {{0, 1700}, {1, 700}, {2, 1000}, {3, 1700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    ExportOutputChoice = c.choice;
    ASSERT_EQ(Mix(path), 1);
    EXPECT_EQ(ReadWav(path).Sample16(bar / 2, 0), c.level);
  }
  ExportOutputChoice = 0;
  OutputSlotsInUse = 1;
  OutputDeviceCount = 1;
  AudioDevices.DeviceOut[1] = NoDeviceIndex;
}

TEST(MixdownRules, ConversionFoldsMonoAndTruncatesEverywhere) {
  struct Case {
    int bitsIndex, channelsIndex;
    float left, right;
    std::vector<uint8_t> want;
  } cases[] = {
      {0, 0, -32767.0f, 0.0f, {0, 128}},    // trunc(-127.99 + 128) = 0
      {0, 0, -256.5f, 255.5f, {126, 128}},  // trunc(v / 256 + 128), not trunc(v / 256) + 128
      {1, 1, -3.0f, 0.0f, {0xFE, 0xFF}},    // (-3 + 0) >> 1 = -2, an arithmetic shift
      {1, 1, -2.7f, -0.6f, {0xFF, 0xFF}},   // the 16-bit values -2 and 0 fold to -1
      {0, 1, -32767.0f, -32767.0f, {0}},
      {2, 1, 1.5f, 0.5f, {0x00, 0x01, 0x00}},  // 24 bits: the mean 1.0 x 256
      {2, 0, 1.5f, -1.5f, {0x80, 0x01, 0x00, 0x80, 0xFE, 0xFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.right));
    const MixdownFormat f = MixdownFormatFor(c.bitsIndex, c.channelsIndex, false);
    float bar[2] = {c.left, c.right};
    std::vector<uint8_t> pcm(static_cast<size_t>(f.blockAlign), 0xAA);
    ConvertMixdownBar(bar, 1, f, pcm.data());
    EXPECT_EQ(pcm, c.want);
  }
  // MP3 is always 16-bit stereo, whatever the WAV settings say.
  const MixdownFormat mp3 = MixdownFormatFor(4, 1, true);
  EXPECT_EQ(mp3.bits, 16);
  EXPECT_EQ(mp3.channels, 2);
  EXPECT_FALSE(mp3.isFloat);
}

TEST(MixdownRules, TrailingSilenceCountsWholeFramesOfSilentBytes) {
  const uint8_t stereo16[] = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(TrailingSilentFrames(stereo16, sizeof stereo16, 4, false), 2);  // 11 bytes, 2 frames
  const uint8_t eight[] = {128, 3, 128, 128, 128};
  EXPECT_EQ(TrailingSilentFrames(eight, sizeof eight, 1, true), 3);
  EXPECT_EQ(TrailingSilentFrames(eight, sizeof eight, 1, false), 0);
  const uint8_t allSilent[] = {0, 0, 0, 0};
  EXPECT_EQ(TrailingSilentFrames(allSilent, sizeof allSilent, 2, false), 2);
}

TEST(MixdownRules, TheMaximumLevelKeepsTheLoudestBarWithinFullScale) {
  EXPECT_EQ(MaximumVolumeForPeak(0.0f), 255);
  EXPECT_EQ(MaximumVolumeForPeak(20000.0f), 255);
  EXPECT_EQ(MaximumVolumeForPeak(32767.0f), 255);
  EXPECT_EQ(MaximumVolumeForPeak(40000.0f), 208);  // 32767 x 255 / 40000 = 208.9
  EXPECT_EQ(MaximumVolumeForPeak(1e9f), 0);
}

TEST_F(MixdownTest, SetMaximumLevelSetsAnEvenVolumeAndCancelPutsTheOldOneBack) {
  TwoLoudTracks(20000.0f, 21000.0f, 1);
  SongSettings.MasterVolume = 100;
  DetectMaximumLevel();
  // The loudest bar peaks at 41000: 32767 x 255 / 41000 = 203.8, made even.
  EXPECT_EQ(SongSettings.MasterVolume, 202);
  EXPECT_STREQ(ProgressView.caption, "Setting maximum level");
  EXPECT_EQ(ProgressView.closed, 1);

  SetProgressPumpHook([] { ProgressDialogState.Cancel.store(1); });
  SongSettings.MasterVolume = 100;
  DetectMaximumLevel();
  EXPECT_EQ(SongSettings.MasterVolume, 100);

  // A silent song keeps full volume.
  SetProgressPumpHook(nullptr);
  SetCell(1, 0, 0);
  SetCell(1, 1, 0);
  MakeSampleTrack(2, 33);
  SetCell(1, 2, 1);  // no sound: nothing plays
  DetectMaximumLevel();
  EXPECT_EQ(SongSettings.MasterVolume, 255);
}

// The song's cells are painted again with the volume found, as a paint of them would show it.
TEST_F(MixdownTest, SetMaximumLevelShowsTheNewVolumeInTheSongCells) {
  TwoLoudTracks(20000.0f, 21000.0f, 1);
  SongSettings.MasterVolume = 100;
  RecordingSurface window;
  NativeMainSurface = &window;
  DetectMaximumLevel();
  NativeMainSurface = nullptr;
  ASSERT_EQ(SongSettings.MasterVolume, 202);
  RecordingSurface cells;
  DrawSongInfoCells(cells);
  ASSERT_FALSE(cells.ops.empty());
  ASSERT_EQ(window.ops.size(), cells.ops.size());
  for (size_t i = 0; i < cells.ops.size(); ++i) {
    EXPECT_EQ(window.ops[i].kind, cells.ops[i].kind) << i;
    EXPECT_EQ(window.ops[i].rect.left, cells.ops[i].rect.left) << i;
    EXPECT_EQ(window.ops[i].rect.right, cells.ops[i].rect.right) << i;
    EXPECT_EQ(window.ops[i].text, cells.ops[i].text) << i;
  }
}

// With two output devices in the settings each device's block is measured apart: a section on
// the second device and the tracks on the first, each at 30000, leave full volume, where their sum
// (60000) would take it down to 138.
TEST_F(MixdownTest, SetMaximumLevelMeasuresEachOutputDeviceApart) {
  AudioDevices.DeviceOut[1] = 1;  // slot 2 holds a device
  OutputSlotsInUse = 1;           // as outside playback
  OutputDeviceCount = 1;
  MakeSampleTrack(0, 33);
  TestCache::SetSound(0, 1, Constant(bar, 30000.0f));
  SetCell(0, 0, 1);
  SectionWithSound(1, "Drums", 2, 2, 30000.0f);  // the section plays to output slot 2
  SongSettings.MasterVolume = 100;
  DetectMaximumLevel();
  EXPECT_EQ(SongSettings.MasterVolume, 255);
  EXPECT_EQ(OutputSlotsInUse, 1);  // one device again once it is done
  // Both on the first device, the sum sets the level.
  SetCell(0, 1, 1);
  DetectMaximumLevel();
  EXPECT_EQ(SongSettings.MasterVolume, 138);
  OutputDeviceCount = 1;
  AudioDevices.DeviceOut[1] = NoDeviceIndex;
}

// ---- The export commands -------------------------------------------------------------------------

std::string g_exportFolder;
std::vector<int> g_exportsAsked;
int g_cancelAfter = -1;  // dialogs answered before the next one is cancelled (-1: never)
int AnswerEachExport(const FileDialogPlan& plan, char* buffer, size_t size) {
  if (plan.setup.kind != FileDialogSoundFile) return 0;
  g_exportsAsked.push_back(ExportTrackIndex);
  if (g_cancelAfter >= 0 && static_cast<int>(g_exportsAsked.size()) > g_cancelAfter) return 0;
  std::snprintf(buffer, size, "%s/track%d.wav", g_exportFolder.c_str(), ExportTrackIndex);
  return 1;
}
int g_questions = 0;
int g_questionAnswer = AnswerOk;
int AnswerQuestion(const char* text, const char*, unsigned) {
  if (std::strstr(text, "export individual audio")) ++g_questions;
  return g_questionAnswer;
}

class ExportCommandTest : public MixdownTest {
 protected:
  void SetUp() override {
    MixdownTest::SetUp();
    OpenSongTable = nullptr;
    OpenSongCount = 0;
    CurrentSongIndex = -1;
    ASSERT_TRUE(AddOpenSong(folder.File("Tune.trk").c_str(), 0));
    g_exportFolder = folder.path();
    g_exportsAsked.clear();
    g_cancelAfter = -1;
    g_questions = 0;
    g_questionAnswer = AnswerOk;
    SetFileDialogAnswerHook(AnswerEachExport);
    SetMessageAnswerHook(AnswerQuestion);
    ExportWholeBars = 1;
    // Three sample tracks, each of its own constant level, and a MIDI track between them.
    const float levels[3] = {1000.0f, 2000.0f, 3000.0f};
    const int tracks[3] = {0, 1, 3};
    for (int i = 0; i < 3; ++i) {
      MakeSampleTrack(tracks[i], 33);
      TestCache::SetSound(tracks[i], 1, Constant(bar, levels[i]));
      SetCell(0, tracks[i], 1);
    }
    MakeTrack(2, 1, "piano.mdf");
    SetCell(0, 2, 1);
  }
  void TearDown() override {
    SetFileDialogAnswerHook(nullptr);
    SoloSelectedMode = 0;
    std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
    HeapFreeNull(GeneralHeap, &OpenSongTable);
    OpenSongCount = 0;
    CurrentSongIndex = -1;
    PlayingRateIndex(DefaultRateIndex);
    MixdownTest::TearDown();
  }
  static void PlayingRateIndex(int16_t index) { PlaybackRateIndex = index; }
  int16_t Level(int track) { return ReadWav(folder.File("track" + std::to_string(track) + ".wav")).Sample16(bar / 2, 0); }
};

TEST_F(ExportCommandTest, EachAudioTrackGoesToItsOwnFileAloneAndTheSoloModeIsGivenBack) {
  ExportAudioTracks();
  EXPECT_EQ(g_questions, 1);
  // The MIDI track heads no export.
  EXPECT_EQ(g_exportsAsked, (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(Level(0), 1000);
  EXPECT_EQ(Level(1), 2000);
  EXPECT_EQ(Level(3), 3000);
  EXPECT_EQ(SoloSelectedMode, 0);
  EXPECT_EQ(ExportTrackIndex, -1);
  for (int t = 0; t < 4; ++t) EXPECT_EQ(TrackSelectFlags[t], 0) << t;
}

TEST_F(ExportCommandTest, CancellingOneDialogEndsTheTrackExportsAndCancellingTheQuestionStartsNone) {
  g_cancelAfter = 1;
  ExportAudioTracks();
  EXPECT_EQ(g_exportsAsked, (std::vector<int>{0, 1}));
  EXPECT_TRUE(FileExists(folder.File("track0.wav").c_str()));
  EXPECT_FALSE(FileExists(folder.File("track1.wav").c_str()));
  EXPECT_EQ(ExportTrackIndex, -1);

  g_exportsAsked.clear();
  g_questionAnswer = AnswerCancel;
  ExportAudioTracks();
  EXPECT_TRUE(g_exportsAsked.empty());
}

TEST_F(ExportCommandTest, TheExportRunsAtTheExportRateAndGivesThePlaybackRateBack) {
  PlaybackRateIndex = DefaultRateIndex;  // 44100 Hz
  ExportRateIndex = 4;                   // 48000 Hz
  ExportTrackIndex = -1;
  ASSERT_EQ(CopyToWavCommand(), 1);
  const WavFile w = ReadWav(folder.File("track-1.wav"));
  ASSERT_TRUE(w.ok);
  EXPECT_EQ(w.rate, 48000u);
  EXPECT_EQ(w.Frames(), 2 * FramesPerBar(48000, 12000));  // the bar and the one after it
  EXPECT_EQ(PlaybackRateIndex, DefaultRateIndex);
  ExportRateIndex = DefaultRateIndex;
}

// The command exports over every output device the settings name, though outside playback one
// is in use: a section routed to the second device goes to its block, and the "Audio Output"
// choice takes that block alone, the first device's alone, or all of them mixed.
TEST_F(ExportCommandTest, TheAudioOutputChoiceOfTheCommandTakesOneDeviceOrAllOfThemMixed) {
  AudioDevices.DeviceOut[1] = 1;  // slot 2 holds a device
  OutputSlotsInUse = 1;
  OutputDeviceCount = 1;
  SectionWithSound(4, "Drums", 2, 5, 700.0f);  // the section plays to output slot 2
  ExportTrackIndex = -1;
  struct Case {
    int16_t choice;
    int16_t level;
  } cases[] = {{0, 6700}, {1, 6000}, {2, 700}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.choice);
    ExportOutputChoice = c.choice;
    ASSERT_EQ(CopyToWavCommand(), 1);
    EXPECT_EQ(ReadWav(folder.File("track-1.wav")).Sample16(bar / 2, 0), c.level);
    EXPECT_EQ(OutputSlotsInUse, 1);  // and one device again once the export is done
  }
  ExportOutputChoice = 0;
  OutputDeviceCount = 1;
  AudioDevices.DeviceOut[1] = NoDeviceIndex;
}

// The MP3 side of a mixdown: every bar goes to the encoder, the trailing silence too (an MP3 mix
// is never trimmed), and the file decodes to the song again.
TEST_F(MixdownTest, AnMp3MixIsNeverTrimmedAndDecodesToTheSong) {
  ASSERT_TRUE(corvina_test::LoadBuildEncoder());
  RingingSong(4000);
  ExportWholeBars = 0;
  const std::string path = folder.File("mix.mp3");
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, "%s", path.c_str());
  ASSERT_EQ(BeginMp3File(buffer, 192, 0, nullptr), 1);
  ASSERT_EQ(MixdownToFile(buffer, 1), 1);
  ASSERT_EQ(EndMp3File(), 1);
  UnloadMp3Encoder();
  EXPECT_TRUE(Messages().empty());

  const std::string bytes = ReadWholeFile(path);
  corvina_test::MemoryMp3File file;
  Mp3Stream stream{};
  ASSERT_EQ(corvina_test::OpenMemoryMp3(&stream, &file, bytes, buffer), 1);
  const std::vector<uint8_t> pcm = corvina_test::ReadAllPcm(&stream, 65536);
  CloseMp3Stream(&stream);
  const int64_t frames = static_cast<int64_t>(pcm.size() / 4);
  // The three bars whole (the WAV mix would leave the last 4000 frames out), the encoder's delay
  // and padding after them.
  EXPECT_GE(frames, 3 * bar);
  EXPECT_LE(frames, 3 * bar + 3 * 1152);
  // The constant level of the hit comes back, late by the encoder's delay.
  const auto* samples = reinterpret_cast<const int16_t*>(pcm.data());
  int level = 0;
  for (int64_t f = bar / 4; f < bar / 4 + 2000; ++f) level = std::max(level, std::abs(static_cast<int>(samples[2 * f])));
  EXPECT_NEAR(level, 1000, 150);
}

}  // namespace
