// What the wave editor's markers do to the song: a sample track on a file with one click in it is
// mixed to a WAV through the real rendered-sample cache before and after the markers are dragged;
// the click moves forward by the frames the start was dragged, the sound ends where the end marker
// was left, and undo brings the whole sample back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "app/note_preview.h"
#include "base/preferences.h"
#include "engine/transport_timing.h"
#include "samples/mixdown.h"
#include "samples/sample_cache.h"
#include "samples/sample_stream.h"
#include "samples/wav_writer.h"
#include "samples/wave_editor.h"
#include "song/undo_history.h"
#include "songview/arrangement_layout.h"
#include "tests/engine/play_fixture.h"
#include "tests/samples/stream_fixture.h"
#include "tests/support/test_support.h"

namespace {

// The editor's window, as these tests of its model need it: a handle that is no window.
int MixWindowStandIn = 0;
WindowHandle MakeMixWindowStandIn(int, int, int, int) { return &MixWindowStandIn; }

using corvina_test::PlayFixture;
using corvina_test::ReadWholeFile;
using corvina_test::TempFolder;
using corvina_test::TestCache;

constexpr int kClickFrame = 6000;
constexpr int kFileFrames = 12000;
constexpr int16_t kClick = 20000;
constexpr int16_t kBed = 300;  // a low level under the click, so that the sound's end shows

class WaveEditorMixTest : public PlayFixture {
 protected:
  void SetUp() override {
    PlayFixture::SetUp();
    TestCache::Remove();
    FreeAllCacheSlots();
    ExportOutputChoice = 0;
    ExportTrackIndex = -1;
    ExportBitsIndex = 1;
    ExportChannelsIndex = 0;
    ExportWholeBars = 1;
    ExportLoop = 0;
    VisibleBars = 8;
    SongSettings.BarWidth = 64;
    RowsAbovePanes = 24;
    ShownRows = 24;
    WaveView.timeUnit = 0;
    SetWaveEditorWindowMaker(MakeMixWindowStandIn);
    stream_test::WavShape shape;
    shape.rate = GetPlaybackRate();
    std::vector<int16_t> v(kFileFrames, kBed);
    v[kClickFrame] = kClick;
    shape.data.assign(reinterpret_cast<const char*>(v.data()), v.size() * 2);
    file_ = folder_.File("click.wav");
    ASSERT_TRUE(corvina_test::WriteWholeFile(file_, stream_test::MakeWav(shape)));
    TrackRecord& r = MakeSampleTrack(0, 16);
    std::snprintf(r.FileName, sizeof r.FileName, "%s", file_.c_str());
    r.OnePitch = 1;
    SetNotes(0, {{0, 36}});
    SetCell(0, 0, 1);
  }
  void TearDown() override {
    CloseWaveEditor();
    SetWaveEditorWindowMaker(nullptr);
    CloseAllSampleStreams();
    FreeAllCacheSlots();
    ExportWholeBars = 0;
    PlayFixture::TearDown();
  }
  // The left channel of the mixdown's first bar.
  std::vector<int> Mix(const std::string& name) {
    CloseAllSampleStreams();
    FreeAllCacheSlots();
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", folder_.File(name).c_str());
    std::vector<int> left;
    if (MixdownToFile(buffer, 0) != 1) return left;
    const std::string b = ReadWholeFile(buffer);
    for (size_t at = WavHeaderBytes; at + 4 <= b.size(); at += 4) {
      int16_t v;
      std::memcpy(&v, b.data() + at, 2);
      left.push_back(v);
    }
    return left;
  }
  // The frame of the click and the last frame that sounds.
  static void Measure(const std::vector<int>& left, int* click, int* last) {
    *click = *last = -1;
    for (size_t f = 0; f < left.size(); ++f) {
      if (*click < 0 && left[f] > kClick / 2) *click = static_cast<int>(f);
      if (left[f] != 0) *last = static_cast<int>(f);
    }
  }
  int XOfFrame(int32_t frame) const {
    return WaveLeftMargin + static_cast<int>((static_cast<int64_t>(frame) * WaveView.width + WaveView.viewLength - 1) /
                                             WaveView.viewLength);
  }
  // A drag of the marker nearest `from` to `to`, as the window's mouse messages make it.
  void Drag(int32_t from, int32_t to) {
    BeginUndoableChange(0, 86);
    DragWaveMarker(XOfFrame(from), 40, false);
    DragWaveMarker(XOfFrame(to), 40, true);
    EndWaveMarkerDrag();
  }
  TempFolder folder_;
  std::string file_;
};

TEST_F(WaveEditorMixTest, TheSongPlaysExactlyThePartTheMarkersWereDraggedTo) {
  int click, last;
  Measure(Mix("whole.wav"), &click, &last);
  ASSERT_EQ(click, kClickFrame);
  // The sound's last frame fades to nothing.
  ASSERT_NEAR(last, kFileFrames - 1, 2);

  OpenWaveEditor(0);
  ASSERT_TRUE(WaveEditorIsOpen());
  ASSERT_EQ(WaveView.viewLength, kFileFrames);
  Drag(0, 2000);
  const int32_t start = Track(0).WindowStart;
  ASSERT_GT(start, 1900);
  Drag(kFileFrames, 9000);
  const int32_t end = Track(0).WindowEnd;
  ASSERT_GT(end, 8900);
  ASSERT_LT(end, 9100);
  Measure(Mix("trimmed.wav"), &click, &last);
  EXPECT_EQ(click, kClickFrame - start);
  EXPECT_NEAR(last, end - start - 1, 2);

  // Undo takes the end drag back, then the start drag.
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).WindowStart, start);
  EXPECT_EQ(Track(0).WindowEnd, kFileFrames);
  EXPECT_EQ(WaveView.endMarker, kFileFrames);  // the editor shows what the track holds again
  ApplyUndoStep(0);
  EXPECT_EQ(Track(0).WindowStart, 0);
  Measure(Mix("undone.wav"), &click, &last);
  EXPECT_EQ(click, kClickFrame);
}

}  // namespace
