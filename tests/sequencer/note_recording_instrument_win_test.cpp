// Recording into a plug-in instrument track under Wine: the keys played while the loop runs are
// heard through the track's own instrument (orielsynth, loaded as any host loads it), rendered by
// the "Preview" thread into the recording playback and captured from the session's sound sink.
// Each key sounds while it is held, at its own pitch, and silence lies before the first key.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/heaps.h"
#include "base/preferences.h"
#include "engine/device_config.h"
#include "engine/transport_timing.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_tracks.h"
#include "plugins/preset_audition.h"
#include "sequencer/metronome.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/recording_playback.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "testkit/capture/sink_capture.h"
#include "tests/engine/preview_threads_win_fixture.h"
#include "tests/sequencer/recording_win_fixture.h"
#include "tests/support/test_support.h"
#include "ui/toolbar.h"

#ifdef ORIEL_PLUGIN_PATH

namespace {

constexpr int kInstrRate = 44100;
constexpr int64_t kInstrBar = 44100;  // 240 BPM

class InstrumentRecordingWine : public corvina_test::RecordingWineFixture {
 protected:
  void SetUp() override {
    RecordingWineFixture::SetUp();
    // The plug-in list holds orielsynth; track 0 plays it on an instance of its own.
    std::string path = ORIEL_PLUGIN_PATH;
    for (char& c : path)
      if (c == '/') c = '\\';
    FreePluginTable();
    PluginTable = static_cast<PluginInfo*>(HeapAllocZero(GeneralHeap, sizeof(PluginInfo) * 2));
    ASSERT_NE(PluginTable, nullptr);
    CopyText(PluginTable[0].DllPath, sizeof PluginTable[0].DllPath, path.c_str());
    PluginTable[0].Kind = PluginKindVstInstrument;
    PluginCount = 1;
    TrackRecord& r = RecordedTrack(2);
    r.Enabled = 1;
    r.MissingPluginOff = 0;
    r.PluginIndex = 0;
    r.InstanceIndex = -1;
    r.Volume = 100;
    r.Velocity = 64;
    ReconcilePluginInstances();
    ASSERT_GE(static_cast<int16_t>(Track(0).InstanceIndex), 0) << "orielsynth did not load";
    LoopFirstTwoBars();
    // No clicks and no count-in: what the sink hears is the instrument alone.
    MetronomeOn = 0;
    IntroSetting = 0;
    RecordingChoice[1] = 4;  // "1/16"
  }
  void TearDown() override {
    StopNoteRecordingMode();
    EndPresetAudition();
    if (PluginTable && static_cast<int16_t>(Track(0).InstanceIndex) >= 0)
      ReleasePluginInstance(&PluginTable[0], static_cast<int16_t>(Track(0).InstanceIndex));
    FreePluginTable();
    SelectionFirstBar = SelectionLastBar = -1;
    NoteWindowTrack = -1;
    RecordingChoice[1] = 0;
    ClearUndoHistory();
    RecordingWineFixture::TearDown();
  }
  corvina_test::TempFolder folder_;
};

// The stretches of sound in a capture (left channel): runs of samples above a level, split where
// 400 ms pass below it (the keys lie 700 ms apart; a part the busy machine left out inside a key
// does not split it).
struct Sounded {
  int64_t from, to;  // frames
  int64_t crossings;  // zero crossings inside
};
std::vector<Sounded> SoundedStretches(const std::string& bytes, int level) {
  std::vector<Sounded> out;
  auto sample = [&bytes](size_t f) {
    return static_cast<int16_t>(static_cast<uint8_t>(bytes[4 * f]) | (static_cast<uint8_t>(bytes[4 * f + 1]) << 8));
  };
  const size_t frames = bytes.size() / 4;
  int64_t lastLoud = -kInstrRate;
  for (size_t f = 0; f < frames; ++f) {
    if (std::abs(sample(f)) <= level) continue;
    const int64_t at = static_cast<int64_t>(f);
    if (out.empty() || at - lastLoud > 2 * kInstrRate / 5) out.push_back(Sounded{at, at, 0});
    out.back().to = at;
    lastLoud = at;
  }
  for (Sounded& s : out)
    for (int64_t f = s.from + 1; f <= s.to; ++f)
      if ((sample(static_cast<size_t>(f - 1)) < 0) != (sample(static_cast<size_t>(f)) < 0)) ++s.crossings;
  return out;
}

TEST_F(InstrumentRecordingWine, TheKeysRecordedAreHeardThroughTheTracksInstrument) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  const std::string pcm = folder_.File("instrument.pcm");
  corvina_testkit::SinkCapture capture;
  ASSERT_TRUE(capture.Start(pcm)) << capture.error();
  NoteWindowRecordingButton(0);  // loop recording, from the note window's button
  ASSERT_EQ(NoteRecordingActive, 1) << (Messages().empty() ? "" : Messages()[0]);
  ASSERT_EQ(RecordingPlayback.running.load(), 1);
  ASSERT_TRUE(IsPresetAuditionRunning()) << "the track's instrument is loaded for the recording";
  // Key 33 (note 57) for 0.3 s in the first bar, then key 45 (note 69, an octave up) in the second.
  corvina_test::HoldRecordedKey(33, kInstrBar / 2, kInstrBar / 2 + 3 * kInstrBar / 10);
  corvina_test::HoldRecordedKey(45, 3 * kInstrBar / 2, 3 * kInstrBar / 2 + 3 * kInstrBar / 10);
  ASSERT_TRUE(corvina_test::FeedRecordingUntil(3 * kInstrBar));
  EXPECT_EQ(RecordingBuffer.count, 2) << "both keys are recorded";
  StopNoteRecordingMode();
  ASSERT_TRUE(capture.Stop(0.3)) << capture.error();
  EXPECT_EQ(Track(0).NoteCount, 2);

  const std::string bytes = corvina_test::ReadWholeFile(pcm);
  const std::vector<Sounded> heard = SoundedStretches(bytes, 1000);
  ASSERT_EQ(heard.size(), 2u) << "each key is heard once, with silence before and between";
  // Each sounds for about as long as it was held (the instrument's release adds its tail; a busy
  // machine may cut a little off the start), and the second an octave above the first.
  for (const Sounded& s : heard) {
    EXPECT_GT(s.to - s.from, kInstrBar / 5);
    EXPECT_LT(s.to - s.from, kInstrBar);
  }
  EXPECT_GT(heard[1].from - heard[0].from, kInstrBar / 2) << "the second key came a bar later";
  const double rate0 = static_cast<double>(heard[0].crossings) / static_cast<double>(heard[0].to - heard[0].from);
  const double rate1 = static_cast<double>(heard[1].crossings) / static_cast<double>(heard[1].to - heard[1].from);
  EXPECT_GT(rate1 / rate0, 1.6);
  EXPECT_LT(rate1 / rate0, 2.5);
}

}  // namespace

#endif
