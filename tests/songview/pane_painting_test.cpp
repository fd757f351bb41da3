// The smaller painters of the main window on a recording surface: the output badge of effect
// tracks, the repaint of a track group, the title line of a lower pane, the preview sliders and
// the held spin button's cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "browser/file_browser.h"
#include "base/app_state.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "midi/midi_browser.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_paint.h"
#include "songview/main_surface.h"
#include "songview/song_view.h"
#include "songview/track_meters.h"
#include "songview/track_rows.h"
#include "songview/track_texts.h"
#include "tests/songview/painting_fixture.h"
#include "ui/meters.h"
#include "ui/recording_surface.h"
#include "ui/scheme_bitmaps.h"
#include "ui/toolbar.h"
#include "ui/value_edit.h"

namespace {

// Runs what on this thread (the interface's) while another (a worker's drawing) holds the
// display state for 30 ms; true when it ended only after the other let go.
bool WaitsForTheWorkersDrawing(const std::function<void()>& what) {
  std::atomic<bool> holding{false};
  std::atomic<int> order{0};
  int workerDone = 0;
  std::thread drawing([&] {
    DisplayStateHold hold;
    holding.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    workerDone = ++order;
  });
  while (!holding.load()) std::this_thread::yield();
  what();
  const int done = ++order;
  drawing.join();
  return workerDone < done;
}

class PanePainting : public corvina_test::PaintingFixture {
 protected:
  void TearDown() override {
    AuditionState = 0;
    BrowserDocked = 0;
    PreviewSliderFlags = 0;
    CurrentPreviewVelocity() = 64;
    PendingTempo = 0;
    if (meters_) {
      FreeDeviceBitmap(ControlBitmaps[CbTrackMeterOff].handle);
      FreeDeviceBitmap(ControlBitmaps[CbTrackMeterOn].handle);
      ControlBitmaps[CbTrackMeterOff] = savedOff_;
      ControlBitmaps[CbTrackMeterOn] = savedOn_;
      MixColumnMode = 0;
    }
    PaintingFixture::TearDown();
  }
  // The "Meters" mode with a sample track in the first row and 40-pixel one-colour meters.
  void MeterTrackWithPlainMeters() {
    MixColumnMode = 4;
    TrackRecord& r = MakeTrack(0, 0, "kick.wav");
    r.Steps = 16;
    SongHead.HighestUsedTrack = 0;
    RecomputeShownTracks();
    savedOff_ = ControlBitmaps[CbTrackMeterOff];
    savedOn_ = ControlBitmaps[CbTrackMeterOn];
    ControlBitmaps[CbTrackMeterOff] = corvina_test::SolidSchemeBitmap(40, 6, Rgb(0, 64, 0));
    ControlBitmaps[CbTrackMeterOn] = corvina_test::SolidSchemeBitmap(40, 6, Rgb(0, 255, 0));
    meters_ = true;
  }
  bool meters_ = false;
  SchemeBitmap savedOff_{}, savedOn_{};
  static std::string Badge(int t) {
    char text[16];
    GetTrackOutputBadgeText(t, text, sizeof text);
    return text;
  }
};

TEST_F(PanePainting, TheOutputBadgeNamesTheOutputOfAnInstrumentsEffect) {
  // An instrument with three stereo output pairs, its effect on the second pair.
  TrackRecord& instrument = MakeTrack(0, 2, "synth.dll");
  instrument.PluginOutputs = 2;
  TrackRecord& effect = MakeTrack(1, 3);
  effect.SubKind = 2;
  effect.OutputDevice = 2;
  SongHead.HighestUsedTrack = 1;
  EXPECT_EQ(Badge(1), "3/4");
  effect.OutputDevice = 0;
  EXPECT_EQ(Badge(1), "+");
  effect.OutputDevice = 4;
  EXPECT_EQ(Badge(1), "?");
  // Mono outputs count twice and are named one by one.
  instrument.SingleOutputs = 1;
  EXPECT_EQ(Badge(1), "4");

  // The row painter draws the badge with the details shown, and not with them hidden.
  effect.OutputDevice = 2;
  instrument.SingleOutputs = 0;
  RecordingSurface shown;
  DrawTrackRow(shown, 1, 0);
  EXPECT_TRUE(HasText(shown, "3/4"));
  TrackDetailsHidden = 1;
  RecordingSurface hidden;
  DrawTrackRow(hidden, 1, 0);
  EXPECT_FALSE(HasText(hidden, "3/4"));
}

TEST_F(PanePainting, AnOwnerlessEffectNamesItsDeviceOrItsUnknownRouting) {
  TrackRecord& effect = MakeTrack(0, 3);
  effect.SubKind = 2;
  SongHead.HighestUsedTrack = 0;
  const int16_t devices = OutputDeviceCount;
  OutputDeviceCount = 2;
  struct Case {
    int device;
    const char* text;
  };
  for (const Case& c : {Case{0, "+"}, Case{1, "1"}, Case{2, "2"}, Case{3, "?"}}) {
    effect.OutputDevice = static_cast<int8_t>(c.device);
    EXPECT_EQ(Badge(0), c.text) << c.device;
  }
  // A routing word on an effect that is no live stand-alone plug-in effect cannot be honoured.
  effect.AudioRouting = 99;
  EXPECT_EQ(Badge(0), "?");
  OutputDeviceCount = devices;
}

TEST_F(PanePainting, ThePaneTitleNamesWhatThePaneShows) {
  struct Case {
    const char* what;
    PaneTitleFacts facts;
    const char* title;
  };
  auto facts = [](auto set) {
    PaneTitleFacts f;
    set(f);
    return f;
  };
  const Case cases[] = {
      {"the overview names the song",
       facts([](PaneTitleFacts& f) {
         f.overviewOpen = true;
         f.browserDocked = true;
         f.songPath = "C:\\Songs\\Night Drive.trk";
       }),
       "Night Drive"},
      {"the browser for general use", facts([](PaneTitleFacts& f) { f.browserDocked = true; }), "Track files"},
      {"the browser for a track",
       facts([](PaneTitleFacts& f) {
         f.browserDocked = true;
         f.track = 4;
         f.trackUsed = true;
         f.displayName = "kick.wav";
       }),
       "Track 5 - kick.wav"},
      {"the browser for a track not in use",
       facts([](PaneTitleFacts& f) {
         f.browserDocked = true;
         f.track = 9;
       }),
       "Track 10 sound"},
      {"the wave editor on a WAV file",
       facts([](PaneTitleFacts& f) {
         f.waveEditorOpen = true;
         f.track = 0;
         f.fileName = "C:\\Samples\\loop.wav";
         f.sampleRate = 44100;
         f.bits = 16;
       }),
       "Track 1 - 44100 Hz 16 bit - loop.wav"},
      {"the wave editor on an MP3 file",
       facts([](PaneTitleFacts& f) {
         f.waveEditorOpen = true;
         f.track = 2;
         f.fileName = "C:\\Samples\\pad.mp3";
         f.mp3 = true;
         f.bitRate = 128000;
       }),
       "Track 3 - 128 Kb/s - pad.mp3"},
      {"the wave editor without a file", facts([](PaneTitleFacts& f) { f.waveEditorOpen = true; f.track = 6; }),
       "Track 7"},
      {"the MultiSample Editor without a key", facts([](PaneTitleFacts& f) { f.multiSampleEditor = true; }),
       "MultiSample files"},
      {"a named key",
       facts([](PaneTitleFacts& f) {
         f.multiSampleEditor = true;
         f.multiSampleKey = 12;
         f.multiSampleKeyName = "Low C";
       }),
       "MultiSample file - Low C"},
      {"a key without a name",
       facts([](PaneTitleFacts& f) {
         f.multiSampleEditor = true;
         f.multiSampleKey = 12;
         f.multiSampleKeyPath = "C:\\Sets\\c3.wav";
       }),
       "MultiSample file - c3.wav"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char title[300];
    BuildLowerPaneTitle(c.facts, title, sizeof title);
    EXPECT_STREQ(title, c.title);
  }
}

TEST_F(PanePainting, ThePreviewSlidersShowTheirValuesOnlyWhenThePanelHasThem) {
  BrowserDocked = 1;
  MainVolume = 100;
  PreviewSliderFlags = 0x0101;
  CurrentPreviewVelocity() = 64;
  RecordingSurface a, b;
  DrawPreviewSliderA(a);
  DrawPreviewSliderB(b);
  EXPECT_TRUE(HasText(a, "100  "));
  EXPECT_TRUE(HasText(b, "  0  "));  // the velocity's zero is 64
  CurrentPreviewVelocity() = 70;
  RecordingSurface raised;
  DrawPreviewSliderB(raised);
  EXPECT_TRUE(HasText(raised, "+6 "));
  // Without the panel's flags the places are only cleared.
  PreviewSliderFlags = 0;
  RecordingSurface cleared;
  DrawPreviewSliderA(cleared);
  DrawPreviewSliderB(cleared);
  EXPECT_TRUE(Texts(cleared).empty());
  EXPECT_FALSE(cleared.OpsOf(DrawOp::Fill).empty() && cleared.OpsOf(DrawOp::Rect).empty());
}

TEST_F(PanePainting, TheHeldTempoArrowStepsTheTempoAndShowsIt) {
  SongSettings.SongTempo = 12000;
  PendingTempo = 0;
  RecordingSurface s;
  RedrawHeldValueCell(s, -5, TrackColumn{7, 106, 48}, 1, 6);
  EXPECT_EQ(PendingTempo, 12100);
  EXPECT_TRUE(HasText(s, "121.00"));
  RecordingSurface down;
  RedrawHeldValueCell(down, -5, TrackColumn{7, 106, 48}, 0, 6);
  EXPECT_EQ(PendingTempo, 12000);
  EXPECT_TRUE(HasText(down, "120.00"));
  // Arrow -1 only repaints.
  RecordingSurface plain;
  RedrawHeldValueCell(plain, -5, TrackColumn{7, 106, 48}, -1, 6);
  EXPECT_EQ(PendingTempo, 12000);
}

TEST_F(PanePainting, TheCellUnderAValueEditShowsTheTypedText) {
  MakeTrack(0, 0, "loop.wav").Volume = 100;
  SongHead.HighestUsedTrack = 0;
  BeginValueEdit("100", UiRect{0, 0, 40, 14}, 4, 0, nullptr);
  RecordingSurface selected;
  DrawTrackCell(selected, 0, *FindColumn(4), 0);
  // The whole text is selected: drawn in white.
  bool white = false;
  for (const DrawOp& op : selected.OpsOf(DrawOp::TextOp)) white = white || (op.text == "100" && op.pen == Rgb(255, 255, 255));
  EXPECT_TRUE(white);
  ValueEditKey('7');
  RecordingSurface typed;
  DrawTrackCell(typed, 0, *FindColumn(4), 0);
  EXPECT_TRUE(HasText(typed, "7"));
  EXPECT_FALSE(HasText(typed, "100"));
  EndValueEdit();
  EXPECT_EQ(Track(0).Volume, 7);
  RecordingSurface after;
  DrawTrackCell(after, 0, *FindColumn(4), 0);
  EXPECT_TRUE(HasText(after, "7"));
}

TEST_F(PanePainting, AGridCellUnderItsValueEditShowsTheTypedNumber) {
  TrackRecord& r = MakeTrack(0, 0, "loop.wav");
  r.SingleBarEdit = 1;
  SongHead.HighestUsedTrack = 0;
  GridRow(2)[0] = 3;
  OpenGridCellValueEdit(0, 2, GridLeft + 2 * SongSettings.BarWidth, "3");
  ValueEditKey('5');
  RecordingSurface s;
  DrawGridCell(s, 2, 0);
  EXPECT_TRUE(HasText(s, "5"));
  EndValueEdit();
  EXPECT_EQ(GridRow(2)[0], 5);  // a sound's cell takes the number unchanged
}

TEST_F(PanePainting, ThePaintPassDrawsThePaneTitleOfTheDockedBrowser) {
  BrowserDocked = 1;
  OpenLowerPane = PaneBrowser;
  Lay(1);
  ASSERT_LT(ShownRows, RowsAbovePanes);
  RecordingSurface s;
  PaintMainWindow(s, UiRect{0, 0, 1272, 900});
  EXPECT_TRUE(HasText(s, "Track files"));
  // Without a lower pane there is no title line.
  BrowserDocked = 0;
  OpenLowerPane = PaneNone;
  Lay(1);
  RecordingSurface none;
  PaintMainWindow(none, UiRect{0, 0, 1272, 900});
  EXPECT_FALSE(HasText(none, "Track files"));
}

TEST_F(PanePainting, TrackMetersFallStepByStepAndGoOutAtTheStop) {
  MeterTrackWithPlainMeters();
  RecordingSurface s;
  BlitTrackMeter(s, 0, 30, 1);
  EXPECT_EQ(MeterLevels[0], 30);
  BlitTrackMeter(s, 0, 0, 0);
  EXPECT_EQ(MeterLevels[0], 26) << "a live level falls at most 4 pixels a step";
  IsPlaying = 0;
  DrawTrackLevelMeter(s, -1, 0, 0);
  EXPECT_EQ(MeterLevels[0], 0) << "the stop puts the meter out at once";
  const std::vector<DrawOp> copies = s.OpsOf(DrawOp::Copy);
  ASSERT_FALSE(copies.empty());
  EXPECT_EQ(copies.back().bitmap, ControlBitmaps[CbTrackMeterOff].handle);
  EXPECT_EQ(copies.back().rect.right - copies.back().rect.left, 26) << "the whole lit span is covered";
}

TEST_F(PanePainting, AWorkerLeavesTheMetersAndTheTimeToTheInterfaceWhileItDrawsThem) {
  MeterTrackWithPlainMeters();
  RecordingSurface s;
  BlitTrackMeter(s, 0, 30, 1);
  ASSERT_EQ(MeterLevels[0], 30);
  IsPlaying = 0;
  CurrentBar = 4;
  CurrentBeat = 2;
  std::snprintf(LastTimeText, sizeof LastTimeText, "1:1");
  // What a position update of the "Mixer" thread draws: the track meters put out, the master
  // meters, the time display.
  RecordingSurface worker;
  auto update = [&] {
    std::thread([&] {
      DrawTrackLevelMeter(worker, -1, 0, 0);
      int16_t left[4] = {20, 0, 0, 0}, right[4] = {20, 0, 0, 0};
      PaintLevelMeters(worker, left, right, 0, 0, 1, 0);
      DrawTimeDisplay(worker, 2);
    }).join();
  };
  {
    // While the interface draws them, the worker's update draws nothing and changes nothing.
    DisplayStateHold painting;
    ASSERT_TRUE(painting);
    update();
    EXPECT_TRUE(worker.ops.empty()) << worker.ops.size() << " drawings";
    EXPECT_EQ(MeterLevels[0], 30);
    EXPECT_STREQ(LastTimeText, "1:1");
  }
  // Afterwards it does.
  update();
  EXPECT_EQ(MeterLevels[0], 0);
  EXPECT_STREQ(LastTimeText, "5:2");
  EXPECT_FALSE(worker.ops.empty());

  // The interface waits for the worker's drawing to end before it draws the time display itself.
  RecordingSurface ui;
  EXPECT_TRUE(WaitsForTheWorkersDrawing([&] { DrawTimeDisplay(ui, 1); }));
  EXPECT_FALSE(ui.ops.empty()) << "the interface drew it";
}

TEST_F(PanePainting, TheRowsChangeOnlyBetweenTheWorkersMeterPasses) {
  // The worker's meter pass walks the shown rows: what changes them waits for its drawing.
  for (int t = 0; t < 60; ++t) MakeTrack(t, 0, "kick.wav");
  SongHead.HighestUsedTrack = 59;
  RecomputeShownTracks();
  const struct {
    const char* what;
    void (*change)();
  } changes[] = {
      {"the shown tracks", [] { RecomputeShownTracks(); }},
      {"the view's origin", [] { SetViewOrigin(3, 0); }},
      {"a scroll", [] { ScrollTracksDown(); }},
      {"the layout", [] { Lay(0); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(WaitsForTheWorkersDrawing(c.change));
  }
}

TEST_F(PanePainting, ThePositionViewsFollowTheBar) {
  // 120 BPM, 140 from bar 3.
  SongHead.FixedTempoFlag = 0;
  SongSettings.SongTempo = 12000;
  GridRow(2)[GridTempoCell] = 14000;
  MakeTrack(0, 0, "a.wav").Steps = 36;
  SongHead.HighestUsedTrack = 0;
  RecomputeShownTracks();
  PlayMarkerColumn = -1;
  std::snprintf(LastTimeText, sizeof LastTimeText, "-");
  auto markerColumns = [](const RecordingSurface& s) {
    std::vector<int> out;
    for (const DrawOp& op : s.OpsOf(DrawOp::Poly))
      if (op.points.size() == 3 && op.points[0].y == HeaderTop)
        out.push_back((op.points[0].x - 3 - GridLeft) / SongSettings.BarWidth);
    return out;
  };
  CurrentBar = 0;
  CurrentBeat = 1;
  RecordingSurface first;
  RefreshPositionViews(first, 1, 1, 1);
  EXPECT_EQ(markerColumns(first), std::vector<int>{0});
  EXPECT_TRUE(HasText(first, "120.00"));
  EXPECT_TRUE(HasText(first, "1:1"));
  // Bar 3: the marker moves and the tempo cell shows the new tempo.
  CurrentBar = 2;
  RecordingSurface third;
  RefreshPositionViews(third, 3, 1, 0);
  EXPECT_EQ(markerColumns(third), std::vector<int>{2});
  EXPECT_EQ(PlayMarkerColumn, 2);
  EXPECT_TRUE(HasText(third, "140.00"));
  EXPECT_TRUE(HasText(third, "3:1"));
  // The next beat of the same bar: only the position display.
  CurrentBeat = 2;
  RecordingSurface beat;
  RefreshPositionViews(beat, 3, 2, 0);
  EXPECT_TRUE(markerColumns(beat).empty());
  EXPECT_FALSE(HasText(beat, "140.00"));
  EXPECT_EQ(Texts(beat), std::vector<std::string>{"3:2"});
  CurrentBar = 0;
  CurrentBeat = 1;
}

TEST_F(PanePainting, ASectionOfItsOwnShowsItsMeterInTheMetersMode) {
  MeterTrackWithPlainMeters();
  TrackRecord& section = MakeTrack(0, 4, "verse.wav");
  std::snprintf(section.Name, sizeof section.Name, "Verse");
  MakeTrack(1, 0, "kick.wav").Steps = 16;
  SongHead.HighestUsedTrack = 1;
  RecomputeShownTracks();
  ASSERT_TRUE(IsUngroupedSection(0));
  ASSERT_LT(GetSectionGroup(0), 1);
  MeterLevels[0] = 12;
  auto meterCopies = [](const RecordingSurface& s) {
    int n = 0;
    for (const DrawOp& op : s.OpsOf(DrawOp::Copy))
      if (op.rect.top >= GridTop && op.rect.bottom <= GridTop + SongSettings.RowHeight &&
          (op.bitmap == ControlBitmaps[CbTrackMeterOff].handle || op.bitmap == ControlBitmaps[CbTrackMeterOn].handle))
        ++n;
    return n;
  };
  RecordingSurface meters;
  DrawTrackRow(meters, 0, 0);
  EXPECT_EQ(meterCopies(meters), 2) << "the dark meter and its lit 12 pixels";
  // In the "Volume/Pan" mode the section shows its mix cells, no meter.
  MixColumnMode = 0;
  RecordingSurface mix;
  DrawTrackRow(mix, 0, 0);
  EXPECT_EQ(meterCopies(mix), 0);
}

}  // namespace
