// The wave editor's model without its window: the peaks folded from a real WAV file read bar by
// bar, the markers dragged, typed, stepped and snapped, what they write into the track, and the
// waveform painted onto a recording surface.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "samples/track_settings.h"
#include "samples/wave_editor.h"
#include "sequencer/track_windows.h"
#include "song/song_model.h"
#include "songview/arrangement_layout.h"
#include "tests/samples/stream_fixture.h"
#include "ui/colours.h"
#include "ui/recording_surface.h"

namespace stream_test {
namespace {

// The editor's window, as these tests of its model need it: a handle that is no window.
int WaveWindowStandIn = 0;
WindowHandle MakeWaveStandIn(int, int, int, int) { return &WaveWindowStandIn; }

constexpr int kTrack = 3;

// 16-bit mono frames as WAV data.
std::string MonoData(const std::vector<int16_t>& v) {
  return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 2);
}

std::vector<int16_t> Sine(int frames, double amplitude, double period) {
  std::vector<int16_t> v(static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f)
    v[static_cast<size_t>(f)] = static_cast<int16_t>(amplitude * std::sin(2 * 3.14159265358979323846 * f / period));
  return v;
}

class WaveEditorTest : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    VisibleBars = 8;
    SongSettings.BarWidth = 64;
    RowsAbovePanes = 24;
    ShownRows = 24;
    WaveView.timeUnit = 0;
    SetWaveEditorWindowMaker(MakeWaveStandIn);
    WaveView.loopMode = 0;
  }
  void TearDown() override {
    CloseWaveEditor();
    SetWaveEditorWindowMaker(nullptr);
    NativeWaveEditorSurface = nullptr;
    StreamTest::TearDown();
  }
  // A sample track on a mono 16-bit file at the engine's rate, with the editor open on it.
  void OpenOn(const std::vector<int16_t>& frames) {
    WavShape shape;
    shape.rate = GetPlaybackRate();
    shape.data = MonoData(frames);
    const std::string path = Write("songs\\wave.wav", MakeWav(shape));
    TrackRecord& r = MakeTrack(kTrack, 0, path.c_str());
    r.SoundLength = 1000;
    OpenWaveEditor(kTrack);
    ASSERT_TRUE(WaveEditorIsOpen());
  }
  int XOfFrame(int32_t frame) const {
    return WaveLeftMargin + static_cast<int>((static_cast<int64_t>(frame) * WaveView.width + WaveView.viewLength - 1) /
                                             WaveView.viewLength);
  }
  TrackRecord& Edited() { return Track(kTrack); }
};

TEST(WavePeaks, ABlockFoldsIntoItsColumnsWhetherReadWholeOrInPieces) {
  // 12 stereo frames over 4 columns: 3 frames a column.
  std::vector<int16_t> frames;
  const int16_t left[12] = {5, -2, 7, 0, 0, 0, -9, 4, 1, 3, 3, 3};
  for (int i = 0; i < 12; ++i) {
    frames.push_back(left[i]);
    frames.push_back(static_cast<int16_t>(-left[i]));
  }
  WavePeakRows whole, pieces;
  whole.Clear(4);
  pieces.Clear(4);
  FoldWavePeaks(whole, 4, frames.data(), 12, 0, 12, true);
  // A cut inside a column: the second piece widens what the first began.
  FoldWavePeaks(pieces, 4, frames.data(), 5, 0, 12, true);
  FoldWavePeaks(pieces, 4, frames.data() + 10, 7, 5, 12, true);
  const std::vector<int16_t> high = {7, 0, 4, 3}, low = {-2, 0, -9, 3};
  for (const WavePeakRows* rows : {&whole, &pieces}) {
    EXPECT_EQ(rows->row[0], high);
    EXPECT_EQ(rows->row[1], low);
    EXPECT_EQ(rows->row[2], (std::vector<int16_t>{2, 0, 9, -3}));
    EXPECT_EQ(rows->row[3], (std::vector<int16_t>{-7, 0, -4, -3}));
  }
  // Mono leaves the right rows as "no data".
  WavePeakRows mono;
  mono.Clear(4);
  FoldWavePeaks(mono, 4, frames.data(), 12, 0, 12, false);
  EXPECT_EQ(mono.row[0], high);
  EXPECT_EQ(mono.row[2], (std::vector<int16_t>{-1, -1, -1, -1}));
  EXPECT_EQ(mono.row[3], (std::vector<int16_t>{1, 1, 1, 1}));
}

TEST(WaveZeroCrossing, ForwardRisesAndBackwardFallsTakingTheFrameNearerZero) {
  struct Case {
    std::vector<int16_t> left;
    int32_t from;
    bool forward;
    int32_t want;
  };
  const Case cases[] = {
      {{5, 3, -4, -1, 2, 9}, 0, true, 3},     // past positives, then non-positives, then the rise: -1 is nearer 0
      {{5, 3, -4, -9, 1, 9}, 0, true, 4},     // 1 is nearer 0 than -9
      {{-3, -2, 8}, 0, true, 1},              // from a non-positive start
      {{4, 4, 4}, 0, true, -1},               // no crossing in the block
      {{-5, 6, 2, -3, -1}, 4, false, 0},      // backwards: past non-positives, then positives, to the rise
      {{-7, 1, 2, -3, -1}, 4, false, 1},      // 1 is nearer 0 than -7
      {{1, 2, 3}, 2, false, -1},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> stereo;
    for (int16_t v : c.left) {
      stereo.push_back(v);
      stereo.push_back(0);
    }
    EXPECT_EQ(FindZeroCrossing(stereo.data(), static_cast<int32_t>(c.left.size()), c.from, c.forward), c.want)
        << "from " << c.from << (c.forward ? " forward" : " backward");
  }
}

TEST_F(WaveEditorTest, OpeningReadsTheWholeFileIntoPeaksThatFollowTheSound) {
  const int frames = 20000;
  std::vector<int16_t> v = Sine(frames, 16000, 4);  // peaks at whole frames
  // The second half is silent.
  for (int f = frames / 2; f < frames; ++f) v[static_cast<size_t>(f)] = 0;
  OpenOn(v);
  EXPECT_EQ(WaveView.viewOffset, 0);
  EXPECT_EQ(WaveView.viewLength, frames);
  EXPECT_EQ(WaveView.fullLength, frames);
  EXPECT_EQ(WaveView.startMarker, 0);
  EXPECT_EQ(WaveView.endMarker, frames);
  EXPECT_FALSE(WaveView.stereo);
  ASSERT_GT(WaveView.width, 100);
  const int w = WaveView.width;
  for (int c : {1, w / 4, w / 2 - 2}) {
    EXPECT_NEAR(WaveView.peaks.row[0][static_cast<size_t>(c)], 16000, 30) << c;
    EXPECT_NEAR(WaveView.peaks.row[1][static_cast<size_t>(c)], -16000, 30) << c;
  }
  for (int c : {w / 2 + 2, w - 1}) {
    EXPECT_EQ(WaveView.peaks.row[0][static_cast<size_t>(c)], 0) << c;
    EXPECT_EQ(WaveView.peaks.row[1][static_cast<size_t>(c)], 0) << c;
  }
  // The same track again closes the editor.
  OpenWaveEditor(kTrack);
  EXPECT_FALSE(WaveEditorIsOpen());
  EXPECT_EQ(WaveEditorTrack, -1);
}

TEST_F(WaveEditorTest, DraggingTheMarkersSetsTheTracksWindowAndTheWholeSampleClearsIt) {
  OpenOn(Sine(20000, 8000, 50));
  // Press near the start marker, drag it to frame 4000.
  DragWaveMarker(XOfFrame(200), 40, false);
  EXPECT_EQ(WaveView.dragging, 1);
  DragWaveMarker(XOfFrame(4000), 40, true);
  EndWaveMarkerDrag();
  const int32_t start = Edited().WindowStart;
  EXPECT_NEAR(start, 4000, 20000 / WaveView.width + 1);
  EXPECT_EQ(Edited().WindowEnd, 20000);
  // The end marker, dragged to 15000.
  DragWaveMarker(XOfFrame(19900), 40, false);
  EXPECT_EQ(WaveView.dragging, 2);
  DragWaveMarker(XOfFrame(15000), 40, true);
  EndWaveMarkerDrag();
  EXPECT_EQ(Edited().WindowStart, start);
  EXPECT_NEAR(Edited().WindowEnd, 15000, 20000 / WaveView.width + 1);
  // Crossed over, the markers change roles.
  DragWaveMarker(XOfFrame(Edited().WindowEnd), 40, false);
  DragWaveMarker(XOfFrame(1000), 40, true);
  EXPECT_EQ(WaveView.dragging, 1);
  EndWaveMarkerDrag();
  EXPECT_NEAR(Edited().WindowStart, 1000, 20000 / WaveView.width + 1);
  EXPECT_EQ(Edited().WindowEnd, start);
  // A press in the top 7 pixels takes nothing.
  DragWaveMarker(XOfFrame(0), 3, false);
  EXPECT_EQ(WaveView.dragging, 0);
  // Both markers to the edges: the whole file plays, the window fields are cleared.
  WaveView.startMarker = 0;
  WaveView.endMarker = WaveView.viewLength;
  ApplyWaveformSelection();
  EXPECT_EQ(Edited().WindowStart, 0);
  EXPECT_EQ(Edited().WindowEnd, 0);
}

TEST_F(WaveEditorTest, TypedValuesKeepTheMinimumSelectionInsideTheView) {
  OpenOn(Sine(20000, 8000, 50));
  WaveView.startMarker = 1000;
  WaveView.endMarker = 5000;
  SetMarkerFromValue(50, 75);  // a length of 50 samples
  EXPECT_EQ(WaveView.endMarker - WaveView.startMarker, WaveMinimumSelection);
  EXPECT_EQ(Edited().WindowStart, 1000);
  EXPECT_EQ(Edited().WindowEnd, 1100);
  SetMarkerFromValue(8000, 71);  // a start beyond the end pushes the end
  EXPECT_EQ(WaveView.startMarker, 8000);
  EXPECT_EQ(WaveView.endMarker, 8100);
  SetMarkerFromValue(19950, 71);  // at the view's end: the last 101 frames
  EXPECT_EQ(WaveView.endMarker, 19999);
  EXPECT_EQ(WaveView.startMarker, 19999 - WaveMinimumSelection);
  // Seconds: one second is the engine rate's frames (the file plays at that rate).
  WaveView.timeUnit = 1;
  SetMarkerFromValue(0.1, 71);
  EXPECT_EQ(WaveView.startMarker, static_cast<int32_t>(GetPlaybackRate() / 10));
  char text[32];
  WaveMarkerText(text, sizeof text, 0);
  EXPECT_STREQ(text, "0.10");
}

TEST_F(WaveEditorTest, InLoopModeTheMarkersSetTheRepeatPointsInsideThePlayedPart) {
  OpenOn(Sine(20000, 8000, 50));
  WaveView.startMarker = 2000;
  WaveView.endMarker = 18000;
  ApplyWaveformSelection();
  ToggleWaveFieldMode();
  ASSERT_EQ(WaveView.loopMode, 1);
  char text[32];
  WaveMarkerText(text, sizeof text, 2);
  // The view is the played part; without a loop both markers stand at its end.
  EXPECT_EQ(WaveView.viewOffset, 2000);
  EXPECT_EQ(WaveView.viewLength, 16000);
  EXPECT_EQ(WaveView.startMarker, 16000);
  EXPECT_EQ(WaveView.endMarker, 16000);
  DragWaveMarker(XOfFrame(16000), 40, false);
  DragWaveMarker(XOfFrame(4000), 40, true);
  EndWaveMarkerDrag();
  const int32_t slack = 16000 / WaveView.width + 1;
  EXPECT_NEAR(Edited().LoopFrame, 6000, slack);
  EXPECT_EQ(Edited().LoopFrame + Edited().LoopLength, 18000);
  EXPECT_EQ(Edited().WindowStart, 2000);  // the played part stays
  EXPECT_EQ(Edited().WindowEnd, 18000);
  WaveMarkerText(text, sizeof text, 0);  // the loop start from the sample's start
  EXPECT_EQ(std::atoi(text), Edited().LoopFrame - 2000);
  const int32_t loopStart = Edited().LoopFrame;
  DragWaveMarker(XOfFrame(16000), 40, false);
  EXPECT_EQ(WaveView.dragging, 2);
  DragWaveMarker(XOfFrame(12000), 40, true);
  EndWaveMarkerDrag();
  EXPECT_EQ(Edited().LoopFrame, loopStart);
  EXPECT_NEAR(Edited().LoopFrame + Edited().LoopLength, 14000, slack);
  // "Reset Selection" takes the loop away.
  ResetWaveformSelection();
  EXPECT_EQ(Edited().LoopLength, 0);
  EXPECT_EQ(Edited().WindowStart, 2000);
}

TEST_F(WaveEditorTest, ANewSoundIsShownAndTheTracksOwnCommandsCloseTheEditor) {
  OpenOn(Sine(20000, 8000, 4));
  WaveView.startMarker = 1000;
  ApplyWaveformSelection();
  // Another file on the track: the editor reads it whole.
  WavShape shape;
  shape.rate = GetPlaybackRate();
  shape.data = MonoData(std::vector<int16_t>(8000, 0));
  const std::string quiet = Write("songs\\quiet.wav", MakeWav(shape));
  std::snprintf(NewSamplePath, sizeof NewSamplePath, "%s", quiet.c_str());
  SetTrackSample(kTrack);
  EXPECT_EQ(Edited().WindowStart, 0);
  EXPECT_EQ(WaveView.viewLength, 8000);
  EXPECT_EQ(WaveView.startMarker, 0);
  EXPECT_EQ(WaveView.peaks.row[0][3], 0);
  // Closing another track's windows leaves it; closing this track's closes it.
  CloseTrackWindows(kTrack + 1);
  EXPECT_TRUE(WaveEditorIsOpen());
  CloseTrackWindows(kTrack);
  EXPECT_FALSE(WaveEditorIsOpen());
}

TEST_F(WaveEditorTest, ThePlayCursorFollowsTheSoundingSelection) {
  OpenOn(Sine(40000, 8000, 4));
  WaveView.startMarker = 10000;
  WaveView.endMarker = 30000;
  const int16_t savedTrack = PreviewTrack;
  PreviewTrack = kTrack;
  PreviewState.store(1);
  PreviewStartPosition.store(GetInterpolatedOutputPosition() - 5000);
  WaveEditorPlayCursorTick();
  const int want = WaveColumnOfFrame(15000);
  EXPECT_GE(WaveView.playCursor, want);
  EXPECT_LE(WaveView.playCursor, want + 2);
  // Past the end marker it is not drawn; once the sound ends it goes.
  PreviewStartPosition.store(GetInterpolatedOutputPosition() - 25000);
  WaveEditorPlayCursorTick();
  EXPECT_EQ(WaveView.playCursor, -1);
  PreviewStartPosition.store(GetInterpolatedOutputPosition() - 100);
  WaveEditorPlayCursorTick();
  EXPECT_GE(WaveView.playCursor, 0);
  PreviewState.store(0);
  WaveEditorPlayCursorTick();
  EXPECT_EQ(WaveView.playCursor, -1);
  PreviewTrack = savedTrack;
  PreviewStartPosition.store(-1);
}

TEST_F(WaveEditorTest, TheUnitCellStepsThroughTheFourUnitsBothWays) {
  OpenOn(Sine(5000, 8000, 50));
  const char* forward[] = {"Seconds", "Bars", "1/16ths", "Samples"};
  char text[32];
  for (const char* want : forward) {
    EXPECT_EQ(NudgeWaveMarker(77, 1), 1);
    WaveMarkerText(text, sizeof text, 2);
    EXPECT_STREQ(text, want);
  }
  NudgeWaveMarker(77, 0);
  WaveMarkerText(text, sizeof text, 2);
  EXPECT_STREQ(text, "1/16ths");
  // The start cell in samples steps one frame.
  WaveView.timeUnit = 0;
  WaveView.startMarker = 10;
  EXPECT_EQ(NudgeWaveMarker(71, 1), 1);
  EXPECT_EQ(WaveView.startMarker, 11);
}

TEST_F(WaveEditorTest, ZoomToStartShowsOneFramePerColumnAndDragsOnlyTheStart) {
  OpenOn(Sine(40000, 8000, 50));
  WaveView.startMarker = 10000;
  WaveView.endMarker = 30000;
  ApplyWaveformSelection();
  ToggleWaveZoom(2);
  EXPECT_EQ(WaveView.zoomMode, 2);
  EXPECT_EQ(WaveView.viewOffset, 10000 - WaveView.width);
  EXPECT_EQ(WaveView.viewLength, 2 * WaveView.width);
  EXPECT_EQ(WaveView.startMarker, WaveView.width);
  // A press anywhere takes the start; the end of the track stays.
  DragWaveMarker(XOfFrame(WaveView.viewLength - 2), 40, false);
  EXPECT_EQ(WaveView.dragging, 1);
  DragWaveMarker(XOfFrame(WaveView.width + 20), 40, true);
  EndWaveMarkerDrag();
  EXPECT_NEAR(Edited().WindowStart, 10020, 2);  // two frames a column
  EXPECT_EQ(Edited().WindowEnd, 30000);
  ToggleWaveZoom(2);
  EXPECT_EQ(WaveView.zoomMode, 0);
  EXPECT_EQ(WaveView.viewLength, 40000);
}

TEST_F(WaveEditorTest, SnappingMovesTheMarkersToZeroCrossingsUnlessTheyWouldMeet) {
  // A sine of period 100 crosses upwards at multiples of 100.
  OpenOn(Sine(20000, 8000, 100));
  WaveView.startMarker = 1030;
  WaveView.endMarker = 5070;
  SnapWaveMarker();
  EXPECT_NEAR(WaveView.startMarker, 1100, 1);
  EXPECT_NEAR(WaveView.endMarker, 5000, 1);  // backwards, past the negative half, to the rise before it
  EXPECT_NEAR(Edited().WindowStart, 1100, 1);
  EXPECT_NEAR(Edited().WindowEnd, 5000, 1);
  // Markers that would come within 100 frames stay where they were.
  WaveView.startMarker = 3010;
  WaveView.endMarker = 3130;
  SnapWaveMarker();
  EXPECT_EQ(WaveView.startMarker, 3010);
  EXPECT_EQ(WaveView.endMarker, 3130);
}

TEST_F(WaveEditorTest, TheWaveformPaintsTheSoundInsideTheSelectionAndTheMarkersAsLines) {
  std::vector<int16_t> v = Sine(20000, 16384, 8);
  for (int f = 10000; f < 20000; ++f) v[static_cast<size_t>(f)] = 0;
  OpenOn(v);
  WaveView.startMarker = 0;
  WaveView.endMarker = 15000;
  RecordingSurface s(WaveView.width + 20, WaveView.height + 20, 0x123456);
  DrawWaveform(s, 0, WaveView.width - 1, false);
  const int h = WaveView.height, top = WaveTopMargin, centre = top + h / 2;
  const ColourValue wave = Rgb(0x70, 0x70, 0xC0), grid = GetGridColour(14);
  // A sound column: the line from a quarter of the height above the centre to a quarter below.
  const int x = WaveLeftMargin + WaveView.width / 4;
  EXPECT_EQ(s.PixelAt(x, top + 1), grid);
  EXPECT_EQ(s.PixelAt(x, centre - h / 4 + 1), wave);
  EXPECT_EQ(s.PixelAt(x, centre + h / 4 - 1), wave);
  EXPECT_EQ(s.PixelAt(x, top + h - 2), grid);
  // A silent column: one pixel at the centre.
  const int quiet = WaveLeftMargin + WaveView.width * 6 / 10;
  EXPECT_EQ(s.PixelAt(quiet, centre), wave);
  EXPECT_EQ(s.PixelAt(quiet, centre - 2), grid);
  EXPECT_EQ(s.PixelAt(quiet, centre + 2), grid);
  // Outside the selection the sound is in the shadow colour; the end marker is a line.
  const int after = WaveLeftMargin + WaveView.width * 9 / 10;
  EXPECT_EQ(s.PixelAt(after, centre), GetShadowColour(14));
  const int endX = WaveLeftMargin + WaveColumnOfFrame(15000);
  EXPECT_EQ(s.PixelAt(endX, top), GetTextColour(14));
  EXPECT_EQ(s.PixelAt(endX, top + h - 1), GetTextColour(14));
}

TEST_F(WaveEditorTest, TheLastViewsComeFromThePeakCache) {
  OpenOn(Sine(20000, 8000, 50));
  const std::vector<int16_t> whole = WaveView.peaks.row[0];
  ToggleWaveZoom(3);
  // The file changes on disk: a cached view does not read it again.
  WavShape shape;
  shape.rate = GetPlaybackRate();
  shape.data = MonoData(std::vector<int16_t>(20000, 0));
  Write("songs\\wave.wav", MakeWav(shape));
  ToggleWaveZoom(3);
  EXPECT_EQ(WaveView.peaks.row[0], whole);
  SetWaveEditorRange(1);  // a reset reads it again
  EXPECT_EQ(WaveView.peaks.row[0][5], 0);
}

}  // namespace
}  // namespace stream_test
