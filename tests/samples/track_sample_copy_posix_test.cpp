// The wave editor's "Save Selection": the track's sample window rendered into a new WAV file at
// the dialog's rate, depth and channels (checked with sox, which reads the file as any program
// would), the dialog preset from the sample, the question that offers the copy to the track, and
// the track's own file replaced through a temporary file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/transport.h"
#include "base/message_dialog.h"
#include "browser/dialog_options.h"
#include "browser/file_dialog.h"
#include "engine/transport_timing.h"
#include "samples/mp3_encoder.h"
#include "samples/mp3_reader.h"
#include "samples/sample_stream.h"
#include "samples/track_sample_copy.h"
#include "samples/wave_editor.h"
#include "song/song_model.h"
#include "tests/samples/mp3_encoder_fixture.h"
#include "tests/samples/mp3_fixture.h"
#include "tests/samples/sox_check.h"
#include "tests/samples/stream_fixture.h"
#include "tests/support/song_fixture.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::ReadWholeFile;
using corvina_test::Soxi;
using corvina_test::WriteWholeFile;

// The 16-bit samples sox decodes from a file (without the dither it adds to deeper files), all
// channels interleaved.
std::vector<int16_t> SoxSamples(const std::string& path) {
  std::vector<int16_t> values;
  FILE* pipe = popen(("sox -D '" + path + "' -t raw -e signed -b 16 -L - 2>/dev/null").c_str(), "r");
  int16_t v;
  while (pipe && std::fread(&v, 2, 1, pipe) == 1) values.push_back(v);
  if (pipe) pclose(pipe);
  return values;
}

struct CopyNotice {
  std::string text, title;
  unsigned type;
};
std::vector<CopyNotice> g_copyShown;
int g_copyAnswer = AnswerYes;
int AnswerCopyQuestion(const char* text, const char* title, unsigned type) {
  g_copyShown.push_back({text, title, type});
  return (type & 0xF) == MessageOk ? AnswerOk : g_copyAnswer;
}

std::string g_copyChosen;       // the file the dialog answers with, "" cancels
std::string g_copyDialogTitle;  // the title the dialog was given
int g_copyDialogs = 0;
int16_t g_copyRateChoice = -1;  // a rate entry the user picks in the dialog, -1 the preset
int AnswerTrackFileDialog(const FileDialogPlan& plan, char* buffer, size_t size) {
  ++g_copyDialogs;
  g_copyDialogTitle = plan.title;
  if (g_copyChosen.empty()) return 0;
  if (g_copyRateChoice >= 0) TrackFileRateIndex = g_copyRateChoice;
  std::snprintf(buffer, size, "%s", g_copyChosen.c_str());
  return 1;
}

// The track file dialog's options as the program starts with them.
void ResetTrackFileOptions() {
  TrackFileRateIndex = 3;
  TrackFileBitsIndex = 1;
  TrackFileChannelsIndex = 0;
  TrackFileMp3RateIndex = 15;
  TrackFileMp3ModeIndex = 1;
  TrackFileFormatIndex = 1;
}

class TrackSampleCopyTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    g_copyShown.clear();
    g_copyAnswer = AnswerYes;
    g_copyChosen.clear();
    g_copyDialogTitle.clear();
    g_copyDialogs = 0;
    g_copyRateChoice = -1;
    SetMessageAnswerHook(AnswerCopyQuestion);
    SetFileDialogAnswerHook(AnswerTrackFileDialog);
    setenv("TMPDIR", temp_.path().c_str(), 1);
    ASSERT_TRUE(ResizeBarGrid(4, false));
  }
  void TearDown() override {
    WaveEditorTrack = -1;
    WaveEditorRecord = nullptr;
    SetFileDialogAnswerHook(nullptr);
    SetMessageAnswerHook(nullptr);
    CloseAllSampleStreams();
    unsetenv("TMPDIR");
    PlaybackRateIndex = DefaultRateIndex;
    ResetTrackFileOptions();
    SongFixture::TearDown();
  }

  // A sample file whose frame f, channel c holds f x 2 + c + 100 (16-bit), or 24-bit values of
  // that x 256; the track 0 plays it over [start, end) and the wave editor shows track 0.
  std::string SampleTrack(const std::string& name, int frames, int channels, uint32_t rate, int bits,
                          int32_t start, int32_t end) {
    stream_test::WavShape shape;
    shape.channels = static_cast<uint16_t>(channels);
    shape.rate = rate;
    shape.bits = static_cast<uint16_t>(bits);
    const std::string ramp = stream_test::Ramp16(frames, channels);
    if (bits == 16) {
      shape.data = ramp;
    } else {
      for (size_t i = 0; i + 1 < ramp.size(); i += 2) shape.data += std::string{'\0', ramp[i], ramp[i + 1]};
    }
    const std::string path = folder_.File(name);
    EXPECT_TRUE(WriteWholeFile(path, stream_test::MakeWav(shape)));
    TrackRecord& r = MakeTrack(0, 0, path.c_str());
    r.Steps = 40;
    r.Volume = 127;
    r.Stereo = channels == 2 ? 1 : 0;
    r.SampleRate = static_cast<int32_t>(rate);
    r.BitsPerSample = static_cast<uint8_t>(bits);
    r.WindowStart = start;
    r.WindowEnd = end;
    WaveEditorTrack = 0;
    WaveEditorRecord = &Track(0);
    return path;
  }
  int Questions() const {
    int n = 0;
    for (const CopyNotice& s : g_copyShown) n += (s.type & 0xF) == MessageYesNo ? 1 : 0;
    return n;
  }

  corvina_test::TempFolder folder_, temp_;
};

// The window of a mono file goes to a new WAV file at the sample's own rate, depth and channels;
// the track takes the copy when the user says yes, as its whole sound, with its treatment gone.
TEST_F(TrackSampleCopyTest, TheWindowGoesToANewFileThatTheTrackTakesWhenAsked) {
  SampleTrack("take.wav", 20000, 1, 44100, 16, 1000, 9000);
  Track(0).Treatment = 3;  // inverted
  g_copyChosen = folder_.File("copy.wav");
  CopyTrackSampleToNewFile();
  EXPECT_EQ(g_copyDialogs, 1);
  EXPECT_EQ(g_copyDialogTitle, "Save track 1 file selection");
  EXPECT_EQ(Soxi("-s", g_copyChosen), "8000");
  EXPECT_EQ(Soxi("-r", g_copyChosen), "44100");
  EXPECT_EQ(Soxi("-c", g_copyChosen), "1");
  EXPECT_EQ(Soxi("-b", g_copyChosen), "16");
  // The frames are the window's, inverted by the treatment; the sound's end fades out over its
  // last 400 frames as every rendered sound's does.
  const std::vector<int16_t> heard = SoxSamples(g_copyChosen);
  ASSERT_EQ(heard.size(), 8000u);
  for (int f : {0, 1, 4000, 7599}) EXPECT_EQ(heard[f], -((1000 + f) * 2 + 100)) << f;
  EXPECT_GT(heard[7999], -((1000 + 7999) * 2 + 100) / 10);
  ASSERT_EQ(Questions(), 1);
  EXPECT_EQ(g_copyShown.back().text, "Load saved file into track 1?");
  EXPECT_EQ(g_copyShown.back().title, "Copy track file.");
  EXPECT_EQ(g_copyShown.back().type & 0xF0, static_cast<unsigned>(MessageIconQuestion));
  EXPECT_STREQ(Track(0).FileName, g_copyChosen.c_str());
  EXPECT_EQ(Track(0).WindowStart, 0);
  EXPECT_EQ(Track(0).WindowEnd, 0);
  EXPECT_EQ(Track(0).Treatment, 0);
}

// A window of several bars is rendered bar by bar and joined without a seam.
TEST_F(TrackSampleCopyTest, AWindowOfSeveralBarsIsCopiedWholeWithoutASeam) {
  SampleTrack("long.wav", 240000, 1, 44100, 16, 10000, 230000);
  g_copyChosen = folder_.File("copy.wav");
  g_copyAnswer = AnswerNo;
  CopyTrackSampleToNewFile();
  const int64_t bar = SamplesPerBar(CurrentBar);
  ASSERT_LT(2 * bar, 220000);
  EXPECT_EQ(Soxi("-s", g_copyChosen), "220000");
  const std::vector<int16_t> heard = SoxSamples(g_copyChosen);
  ASSERT_EQ(heard.size(), 220000u);
  for (int64_t f : {int64_t{0}, bar - 1, bar, 2 * bar - 1, 2 * bar, int64_t{219000}})
    EXPECT_EQ(heard[f], static_cast<int16_t>((10000 + f) * 2 + 100)) << f;
}

// Answered no, the track keeps its file and window; the copy is written all the same.
TEST_F(TrackSampleCopyTest, ANoKeepsTheTracksOwnFileAndWindow) {
  const std::string take = SampleTrack("take.wav", 20000, 1, 44100, 16, 1000, 9000);
  g_copyAnswer = AnswerNo;
  g_copyChosen = folder_.File("copy.wav");
  CopyTrackSampleToNewFile();
  EXPECT_EQ(Soxi("-s", g_copyChosen), "8000");
  EXPECT_EQ(Questions(), 1);
  EXPECT_STREQ(Track(0).FileName, take.c_str());
  EXPECT_EQ(Track(0).WindowStart, 1000);
  EXPECT_EQ(Track(0).WindowEnd, 9000);
}

// The dialog is preset from the sample (a stereo 24-bit file at 48 kHz gives those entries), and
// a rate the user picks there resamples the window to it.
TEST_F(TrackSampleCopyTest, TheDialogFollowsTheSampleAndAnotherRateResamplesTheWindow) {
  TrackFileRateIndex = 3;
  TrackFileBitsIndex = 1;
  TrackFileChannelsIndex = 1;
  SampleTrack("wide.wav", 12000, 2, 48000, 24, 2000, 6000);
  g_copyChosen = folder_.File("copy.wav");
  CopyTrackSampleToNewFile();
  EXPECT_EQ(TrackFileRateIndex, 4);
  EXPECT_EQ(TrackFileBitsIndex, 2);
  EXPECT_EQ(TrackFileChannelsIndex, 0);
  EXPECT_EQ(TrackFileFormatIndex, 1);
  EXPECT_EQ(Soxi("-s", g_copyChosen), "4000");
  EXPECT_EQ(Soxi("-r", g_copyChosen), "48000");
  EXPECT_EQ(Soxi("-c", g_copyChosen), "2");
  EXPECT_EQ(Soxi("-b", g_copyChosen), "24");
  const std::vector<int16_t> heard = SoxSamples(g_copyChosen);
  ASSERT_EQ(heard.size(), 8000u);
  EXPECT_EQ(heard[0], 2000 * 2 + 100);
  EXPECT_EQ(heard[1], 2000 * 2 + 101);

  // At 96 kHz the window's 4000 frames become 8000.
  g_copyShown.clear();
  SampleTrack("wide.wav", 12000, 2, 48000, 24, 2000, 6000);
  g_copyRateChoice = 6;
  g_copyChosen = folder_.File("double.wav");
  CopyTrackSampleToNewFile();
  EXPECT_EQ(Soxi("-r", g_copyChosen), "96000");
  EXPECT_EQ(Soxi("-s", g_copyChosen), "8000");
}

// Chosen as the copy's name, the track's own file is replaced by its window at once, without a
// question; no temporary file stays behind.
TEST_F(TrackSampleCopyTest, TheTracksOwnFileIsReplacedByItsWindowWithoutAQuestion) {
  const std::string take = SampleTrack("take.wav", 20000, 1, 44100, 16, 500, 3500);
  g_copyChosen = take;
  CopyTrackSampleToNewFile();
  EXPECT_EQ(Questions(), 0);
  EXPECT_EQ(Soxi("-s", take), "3000");
  EXPECT_EQ(SoxSamples(take)[0], 500 * 2 + 100);
  EXPECT_STREQ(Track(0).FileName, take.c_str());
  EXPECT_EQ(Track(0).WindowStart, 0);
  EXPECT_EQ(Track(0).WindowEnd, 0);
  FILE* list = popen(("ls -A '" + temp_.path() + "'").c_str(), "r");
  char name[256];
  std::string left;
  while (list && std::fgets(name, sizeof name, list)) left += name;
  if (list) pclose(list);
  EXPECT_EQ(left, "");
}

// A track on MP3 data presets an MP3 copy at the bit rate of that data; the copy holds the
// window (with the encoder's delay and padding) and the track's tempo in its tag.
TEST_F(TrackSampleCopyTest, AnMp3TracksWindowGoesToAnMp3FileAtItsBitRate) {
  ASSERT_TRUE(corvina_test::LoadBuildEncoder());
  const std::string take = folder_.File("take.mp3");
  ASSERT_TRUE(WriteWholeFile(take, corvina_test::GetMp3Fixtures().cbrShort));
  TrackRecord& r = MakeTrack(0, 0, take.c_str());
  r.Steps = 40;
  r.Volume = 127;
  r.Stereo = 1;
  r.SampleRate = 44100;
  r.SampleTempo = 12300;
  r.WindowStart = 44100;
  r.WindowEnd = 88200;
  WaveEditorTrack = 0;
  WaveEditorRecord = &Track(0);
  TrackFileMp3RateIndex = 0;
  TrackFileMp3ModeIndex = 0;
  g_copyChosen = folder_.File("copy.mp3");
  g_copyAnswer = AnswerNo;
  CopyTrackSampleToNewFile();
  UnloadMp3Encoder();
  EXPECT_EQ(TrackFileFormatIndex, 2);
  EXPECT_EQ(TrackFileMp3RateIndex, 11);  // 128 kb/s
  ASSERT_EQ(Questions(), 1);
  const std::string bytes = ReadWholeFile(g_copyChosen);
  ASSERT_FALSE(bytes.empty());
  corvina_test::MemoryMp3File file;
  Mp3Stream stream{};
  ASSERT_EQ(corvina_test::OpenMemoryMp3(&stream, &file, bytes, g_copyChosen.c_str()), 1);
  const int32_t tempo = stream.tag ? stream.tag->tempo : 0;
  const int32_t bitRate = stream.lastBitRate;
  const int channels = stream.format.channels;
  const std::vector<uint8_t> pcm = corvina_test::ReadAllPcm(&stream, 65536);
  CloseMp3Stream(&stream);
  EXPECT_EQ(tempo, 12300);
  EXPECT_EQ(bitRate, 128000);
  EXPECT_EQ(channels, 2);
  const int64_t frames = static_cast<int64_t>(pcm.size() / 4);
  EXPECT_GE(frames, 44100);
  EXPECT_LT(frames, 44100 + 3 * 1152);
}

// Cancelled, or without a wave editor track or a file, nothing is written and nothing changes.
TEST_F(TrackSampleCopyTest, ACancelOrNoTrackWritesNothing) {
  const std::string take = SampleTrack("take.wav", 4000, 1, 44100, 16, 0, 0);
  CopyTrackSampleToNewFile();  // the dialog cancelled
  EXPECT_EQ(g_copyDialogs, 1);
  g_copyChosen = folder_.File("copy.wav");
  WaveEditorTrack = -1;
  CopyTrackSampleToNewFile();
  Track(0).FileName[0] = 0;
  WaveEditorTrack = 0;
  CopyTrackSampleToNewFile();
  EXPECT_EQ(g_copyDialogs, 1);
  EXPECT_TRUE(ReadWholeFile(g_copyChosen).empty());
  EXPECT_TRUE(g_copyShown.empty());
}

// The preset of MP3 data: the MP3 format at the bit rate last read, the mono mode for a mono
// sample; WAV data keeps the bit rate last chosen. Rates outside the list leave the rate entry.
TEST(TrackFilePresetTest, TheDialogIsPresetFromTheSample) {
  struct Case {
    const char* what;
    TrackSampleFacts facts;
    int16_t format, rate, bits, channels, mp3Rate, mp3Mode;
  } cases[] = {
      {"mp3 at 128 kb/s, mono", {22050, 16, false, false, true, 128000}, 2, 2, 1, 1, 11, 3},
      {"wav 8-bit stereo at 11025 Hz", {11025, 8, false, true, false, 0}, 1, 1, 0, 0, 5, 1},
      {"wav float at 96 kHz", {96000, 32, true, true, false, 0}, 1, 6, 4, 0, 5, 1},
      {"wav 32-bit integer at 44.1 kHz", {44100, 32, false, true, false, 0}, 1, 3, 3, 0, 5, 1},
      {"a rate off the list", {32000, 16, false, true, false, 0}, 1, 7, 1, 0, 5, 1},
  };
  for (const Case& c : cases) {
    TrackFileRateIndex = 7;
    TrackFileMp3RateIndex = 5;
    TrackFileMp3ModeIndex = 1;
    PresetTrackFileOptions(c.facts);
    EXPECT_EQ(TrackFileFormatIndex, c.format) << c.what;
    EXPECT_EQ(TrackFileRateIndex, c.rate) << c.what;
    EXPECT_EQ(TrackFileBitsIndex, c.bits) << c.what;
    EXPECT_EQ(TrackFileChannelsIndex, c.channels) << c.what;
    EXPECT_EQ(TrackFileMp3RateIndex, c.mp3Rate) << c.what;
    EXPECT_EQ(TrackFileMp3ModeIndex, c.mp3Mode) << c.what;
  }
  ResetTrackFileOptions();
}

}  // namespace
