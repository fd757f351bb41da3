// The track list's painters on a recording surface: the busy guard of the cell painter (bounded
// on the interface thread, never sleeping on another), names cut to their cells, hidden rows
// never painted, and the paint pass over a whole window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "sequencer/multisample_editor.h"
#include "songview/arrangement_layout.h"
#include "songview/button_commands.h"
#include "songview/grid_cells.h"
#include "songview/grid_paint.h"
#include "songview/song_view.h"
#include "songview/track_rows.h"
#include "tests/support/song_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/drawing.h"
#include "ui/palette.h"
#include "ui/recording_surface.h"
#include "ui/value_edit.h"

namespace {

class TrackRows : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    corvina_test::ClearElements();
    UiThreadId = CurrentThreadId();
    GridTypeSetting = 1;
    TrackDetailsHidden = 0;
    MixColumnMode = 0;
    OpenLowerPane = PaneNone;
    LayoutMetrics m;
    m.desktopWidth = 1280;
    m.windowWidth = 1280;
    m.clientWidth = 1272;
    m.clientHeight = 900;
    ComputeLayout(m, 0);
    std::snprintf(MakeTrack(0, 1).Name, sizeof Track(0).Name, "Bass Line");
    SongHead.HighestUsedTrack = 0;
    RecomputeShownTracks();
    SetViewOrigin(0, 0);
    CellPaintBusy = 0;
    BackgroundPaintHold = 0;
  }
  void TearDown() override {
    CellPaintBusy = 0;
    BackgroundPaintHold = 0;
    UiThreadId = 0;
    SongFixture::TearDown();
  }
  static TrackColumn NameColumn() { return *FindColumn(5); }
  static std::vector<std::string> Texts(const RecordingSurface& s) {
    std::vector<std::string> out;
    for (const DrawOp& op : s.OpsOf(DrawOp::TextOp)) out.push_back(op.text);
    return out;
  }
};

TEST_F(TrackRows, TheCellPainterWaitsABoundedTimeOnTheInterfaceThread) {
  // A busy flag that nobody clears: the cell is painted after the bounded wait.
  CellPaintBusy = 1;
  RecordingSurface busy;
  EXPECT_TRUE(DrawTrackCellGuarded(busy, 0, NameColumn(), 0));
  EXPECT_EQ(Texts(busy), (std::vector<std::string>{"Bass Line"}));
  EXPECT_EQ(CellPaintBusy.load(), 0);
  // A background hold that stays set does not keep it waiting for ever either.
  BackgroundPaintHold = 1;
  RecordingSurface held;
  EXPECT_TRUE(DrawTrackCellGuarded(held, 0, NameColumn(), 0));
  EXPECT_EQ(Texts(held), (std::vector<std::string>{"Bass Line"}));
}

TEST_F(TrackRows, AnotherThreadNeverWaitsAndSkipsTheCellWhileTheFlagsAreSet) {
  struct Case {
    const char* what;
    int busy, hold;
    bool painted;
  } cases[] = {
      {"free", 0, 0, true},
      {"the interface paints a cell", 1, 0, false},
      {"the background is painted", 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CellPaintBusy = static_cast<int16_t>(c.busy);
    BackgroundPaintHold = c.hold;
    RecordingSurface s;
    bool painted = !c.painted;
    std::thread worker([&] { painted = DrawTrackCellGuarded(s, 0, NameColumn(), 0); });
    worker.join();
    EXPECT_EQ(painted, c.painted);
    EXPECT_EQ(!Texts(s).empty(), c.painted);
    EXPECT_EQ(CellPaintBusy.load(), c.busy) << "the flag is left as the other thread set it";
  }
}

TEST_F(TrackRows, LongNamesEndInTwoDots) {
  std::snprintf(Track(0).Name, sizeof Track(0).Name, "%s", "A very long name for a bass line that runs on");
  RecordingSurface s;  // six pixels a character
  DrawTrackCell(s, 0, NameColumn(), 0);
  const std::vector<std::string> texts = Texts(s);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].substr(texts[0].size() - 2), "..");
  EXPECT_LE(static_cast<int>(texts[0].size()) * 6, NameColumn().width + 19);
  EXPECT_EQ(texts[0].substr(0, 6), "A very");
}

TEST_F(TrackRows, AHiddenTracksRowIsNeverPainted) {
  TrackRecord& section = MakeTrack(0, 4, "Drums");
  section.Collapsed = 1;
  MakeTrack(1, 0, "kick.wav");
  SongHead.HighestUsedTrack = 1;
  RecomputeShownTracks();
  ASSERT_FALSE(IsTrackShown(1));
  RecordingSurface s;
  DrawTrackRow(s, 1, 1);
  DrawTrackCellGuarded(s, 1, NameColumn(), 0);
  DrawGridCell(s, 0, 1);
  EXPECT_TRUE(s.ops.empty());
}

TEST_F(TrackRows, AScrolledRowRedrawsOnlyTheCellsWhoseLookChanged) {
  // The row of track n showed track o before the scroll; both are alike but for what each case
  // changes in n. The cells drawn again are those whose text, marks or colour differ.
  struct Case {
    const char* what;
    int kind;
    void (*change)(TrackRecord&);
    int code;             // the cell that must be drawn again, 0 for none
    const char* text;     // with this text
    ColourValue colour;   // in this colour, NoColour for the usual text colour
  } cases[] = {
      // The timing column shows the offset: a delay is a hidden timing value.
      {"nothing differs", 1, [](TrackRecord&) {}, 0, "", NoColour},
      {"a hidden timing value turns the timing red", 1, [](TrackRecord& r) { r.Delay = 8; }, 39, "0", Rgb(255, 0, 0)},
      {"a set sound window turns Bars red", 0, [](TrackRecord& r) { r.WindowStart = 100; }, 6, "*??", Rgb(255, 0, 0)},
      {"an inverted sound gets the mark", 0, [](TrackRecord& r) { r.Treatment = 3; }, 5, "-Pad", NoColour},
      {"the pitch text differs", 1, [](TrackRecord& r) { r.Pitch = 20; }, 23, "+2", NoColour},
      {"a longer sequence shows its button", 1, [](TrackRecord& r) { r.LengthInBars = 3; }, 1, "3 bars", NoColour},
  };
  TimingColumnMode = 0;
  int t = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = t++, o = t++;
    for (int k : {n, o}) {
      TrackRecord& r = MakeTrack(k, c.kind, c.kind == 0 ? "pad.wav" : "");
      std::snprintf(r.Name, sizeof r.Name, "Pad");
      r.Steps = 16;
    }
    c.change(Track(n));
    SongHead.HighestUsedTrack = static_cast<int16_t>(o);
    RecomputeShownTracks();
    ASSERT_TRUE(IsTrackRowVisible(n));
    RecordingSurface s;
    RedrawRowDiff(s, n, o);
    const int top = TrackRowTop(n);
    // The texts drawn in the cells of the track list.
    std::vector<DrawOp> texts;
    for (const DrawOp& op : s.OpsOf(DrawOp::TextOp))
      if (op.rect.top >= top && op.rect.left >= 30 && op.rect.right <= GridLeft) texts.push_back(op);
    if (c.code == 0) {
      EXPECT_TRUE(texts.empty()) << texts.size() << " texts, the first " << (texts.empty() ? "" : texts[0].text);
      continue;
    }
    const TrackColumn col = *FindColumn(c.code);
    bool drawn = false;
    for (const DrawOp& op : texts)
      if (op.rect.left >= col.x && op.rect.left <= col.x + col.width && op.text == c.text &&
          (c.colour == NoColour || op.pen == c.colour))
        drawn = true;
    EXPECT_TRUE(drawn) << (texts.empty() ? "nothing" : texts[0].text) << " drawn";
    EXPECT_EQ(texts.size(), 1u) << "no other cell";
  }
}

TEST_F(TrackRows, PaintingTheTimingKeepsTheRepeatCountValidAndShowsIt) {
  // A Delay of its own (in no group), timed in bars: 20 repeats of 1/16 bar run past the bar,
  // 16 fit.
  TrackRecord& r = MakeTrack(0, 3);
  r.SubKind = 125;
  r.Delay = 8;
  r.EffectSetting = 20;
  // Below it another, with a count that fits.
  TrackRecord& other = MakeTrack(1, 3);
  other.SubKind = 125;
  other.Delay = 8;
  other.EffectSetting = 4;
  SongHead.HighestUsedTrack = 1;
  RecomputeShownTracks();
  ASSERT_EQ(GetTrackGroupNumber(0), 0);
  // Another row's repaint after a scroll words this track's cells, but only reads them.
  RecordingSurface scrolled;
  RedrawRowDiff(scrolled, 1, 0);
  EXPECT_EQ(r.EffectSetting, 20);
  // The timing cell's painter clamps the count and shows it in the mix column's first cell.
  RecordingSurface s;
  DrawTrackCell(s, 0, *FindColumn(39), 0);
  EXPECT_EQ(r.EffectSetting, 16);
  const TrackColumn mix = *FindColumn(4);
  bool shown = false;
  for (const DrawOp& op : s.OpsOf(DrawOp::TextOp))
    shown = shown || (op.text == "x 16" && op.rect.left >= mix.x && op.rect.right <= mix.x + mix.width + 1);
  EXPECT_TRUE(shown);
}

TEST_F(TrackRows, AThirtyTwoStepPatternDrawsSixteenColumnsOfTwoHalfSteps) {
  // A one-bar pattern of 32 steps on the MIDI track, notes of key 36 at steps 0 and 3, one of
  // another key at step 4.
  TrackRecord& r = Track(0);
  r.Steps = 32;
  r.PatternSource = 1;
  r.LengthInBars = 1;
  PButtonSetting = 0;
  SetNotes(0, {{0, 36}, {3, 36}, {4, 40}});
  RecordingSurface s;
  DrawTrackSequenceCell(s, 0);
  const TrackColumn seq = *FindColumn(1);
  const int y = TrackRowTop(0), hh = SongSettings.BarHeaderHeight, m = seq.width * 200 / 32;
  const ColourValue lit = Rgb(112, 112, 191), unlit = ElementBrushColour(11, ElementBrush::Grid);
  std::vector<DrawOp> steps, marks;
  for (const DrawOp& op : s.OpsOf(DrawOp::Rect)) {
    if (op.brush == lit || op.brush == unlit) steps.push_back(op);
    if (op.brush == LightGrey) marks.push_back(op);
  }
  ASSERT_EQ(steps.size(), 32u);
  // The tall beat marks stand in the upper half of positions 4, 8 and 12 (position 0 is lit).
  ASSERT_EQ(marks.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    const int position = 4 * (k + 1);
    EXPECT_EQ(marks[k].rect.left, seq.x + position * m / 100 + 2);
    EXPECT_EQ(marks[k].rect.right, seq.x + (position + 1) * m / 100 + 1);
    EXPECT_EQ(marks[k].rect.top, y + 2);
    EXPECT_EQ(marks[k].rect.bottom, y + (hh + 1) / 2);
  }
  for (int i = 0; i < 32; ++i) {
    SCOPED_TRACE(i);
    const int position = i / 2;
    EXPECT_EQ(steps[i].rect.left, seq.x + position * m / 100);
    EXPECT_EQ(steps[i].rect.right, seq.x + (position + 1) * m / 100 + 1);
    // Even steps in the upper half, odd ones in the lower.
    EXPECT_EQ(steps[i].rect.top, i % 2 == 0 ? y : y + (hh + 1) / 2);
    EXPECT_EQ(steps[i].rect.bottom, i % 2 == 0 ? y + (hh + 1) / 2 : y + hh + 1);
    EXPECT_EQ(steps[i].brush, i == 0 || i == 3 ? lit : unlit) << "only key 36 lights a step";
  }
  EXPECT_EQ(steps[31].rect.right, seq.x + seq.width + 1) << "the 16 columns fill the cell";
}

TEST_F(TrackRows, SixteenAndTwelveStepPatternsMarkTheirBeats) {
  // Unlit steps at every 4th (16 steps) or 3rd (12) position carry the short mark, from the top + 6
  // to the step's bottom - 4.
  const TrackColumn seq = *FindColumn(1);
  const int y = TrackRowTop(0), hh = SongSettings.BarHeaderHeight;
  for (int n : {16, 12}) {
    SCOPED_TRACE(n);
    TrackRecord& r = Track(0);
    r.Steps = static_cast<uint8_t>(n);
    r.PatternSource = 1;
    r.LengthInBars = 1;
    PButtonSetting = 0;
    SetNotes(0, {{0, 36}});
    RecordingSurface s;
    DrawTrackSequenceCell(s, 0);
    const int m = seq.width * 100 / n, every = n == 16 ? 4 : 3;
    std::vector<int> positions;
    for (const DrawOp& op : s.OpsOf(DrawOp::Rect)) {
      if (op.brush != LightGrey) continue;
      positions.push_back((op.rect.left - 2 - seq.x) * 100 / m);
      EXPECT_EQ(op.rect.top, y + 6);
      EXPECT_EQ(op.rect.bottom, y + hh + 1 - 4);
    }
    std::vector<int> expected;
    for (int i = every; i < n; i += every) expected.push_back(i);
    EXPECT_EQ(positions, expected) << "none on the lit first step";
  }
}

TEST_F(TrackRows, TheSequenceButtonStandsForLongerSequencesAndNamesTheirLength) {
  const struct {
    const char* what;
    int kind, patternSource, bars, pButton;
    bool notes;
    const char* text;  // the button's text, nullptr for a pattern
  } cases[] = {
      {"a one-bar pattern", 1, 1, 1, 0, true, nullptr},
      {"no pattern mode", 1, 0, 1, 0, true, "1 bar"},
      {"no pattern mode, no notes", 1, 0, 1, 0, false, "None"},
      {"a pattern of three bars", 1, 1, 3, 0, true, "3 bars"},
      {"the pattern-button option", 1, 1, 1, 1, true, "1 bar"},
      {"an effect track in pattern mode 2", 3, 2, 1, 0, false, "None"},
      {"an effect track in pattern mode 1", 3, 1, 1, 0, false, nullptr},
      {"an effect track in pattern mode 0", 3, 0, 1, 0, false, nullptr},
  };
  const TrackColumn seq = *FindColumn(1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TrackRecord& r = MakeTrack(1, c.kind);
    r.Steps = 16;
    r.PatternSource = static_cast<uint8_t>(c.patternSource);
    r.LengthInBars = static_cast<int16_t>(c.bars);
    PButtonSetting = static_cast<int16_t>(c.pButton);
    if (c.notes) SetNotes(1, {{0, 36}});
    else SetNotes(1, {});
    SongHead.HighestUsedTrack = 1;
    RecomputeShownTracks();
    RecordingSurface s;
    DrawTrackSequenceCell(s, 1);
    const std::vector<std::string> texts = Texts(s);
    if (!c.text) {
      EXPECT_TRUE(texts.empty()) << "a pattern has no text";
      EXPECT_GE(s.OpsOf(DrawOp::Rect).size(), 16u) << "but its steps";
    } else {
      ASSERT_EQ(texts.size(), 1u);
      EXPECT_EQ(texts[0], c.text);
      const DrawOp text = s.OpsOf(DrawOp::TextOp)[0];
      EXPECT_GE(text.rect.left, seq.x);
      EXPECT_LE(text.rect.right, seq.x + seq.width);
    }
  }
  // With the details hidden an effect track in pattern mode 0 gets nothing there.
  TrackDetailsHidden = 1;
  RecordingSurface hidden;
  DrawTrackSequenceCell(hidden, 1);
  EXPECT_TRUE(hidden.ops.empty());
  TrackDetailsHidden = 0;
  PButtonSetting = 0;
}

TEST_F(TrackRows, TheNameColumnsMarksAndTheRedValues) {
  // Track 1 of each case, below the MIDI track; the cell's text and colour. The song plays at
  // 120 BPM and the pitch texts follow the track tempo.
  TimingColumnMode = 0;
  SongSettings.SongTempo = 12000;
  PitchTextWithTempo = 1;
  const ColourValue red = Rgb(255, 0, 0);
  const struct {
    const char* what;
    int kind, subKind;
    void (*set)(TrackRecord&);
    int code;
    const char* text;
    bool isRed;
  } cases[] = {
      {"an inverted sound", 0, 0, [](TrackRecord& r) { r.Treatment = 3; }, 5, "-Pad", false},
      {"a changed plug-in state", 3, 99, [](TrackRecord& r) { r.PluginStateChanged = 1; }, 5, "*", false},
      {"pitch bend from a controller", 3, 6, [](TrackRecord& r) { r.MidiController = 128; r.EffectEntryController = 1; }, 5, "(PBC) ", false},
      {"a controller", 3, 6, [](TrackRecord& r) { r.MidiController = 7; r.EffectEntryController = 1; }, 5, "(CC07) ", false},
      {"a controller not entered", 3, 6, [](TrackRecord& r) { r.MidiController = 7; }, 5, "", false},
      {"a delay behind the offset", 1, 0, [](TrackRecord& r) { r.Delay = 8; }, 39, "0", true},
      {"an intro behind the offset", 1, 0, [](TrackRecord& r) { r.Intro = 8; }, 39, "0", true},
      {"only the shown offset", 1, 0, [](TrackRecord& r) { r.TimingOffset = 5; }, 39, "+5", false},
      {"a sound window", 0, 0, [](TrackRecord& r) { r.WindowEnd = 100; }, 6, "*??", true},
      {"a silent track's window", 0, 0, [](TrackRecord& r) { r.WindowEnd = 100; r.Enabled = 0; }, 6, "*??", false},
      {"the whole sound", 0, 0, [](TrackRecord&) {}, 6, "??", false},
      {"a pitch that follows the track's tempo", 0, 0, [](TrackRecord& r) { r.SampleTempo = 6000; }, 23, "+1", true},
      {"the song's own tempo", 0, 0, [](TrackRecord& r) { r.SampleTempo = 12000; }, 23, "0", false},
      {"a time-stretched track", 0, 0, [](TrackRecord& r) { r.SampleTempo = 6000; r.TimeStretch = 1; }, 23, "0", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TrackRecord& r = MakeTrack(1, c.kind, c.kind == 0 ? "pad.wav" : "");
    std::snprintf(r.Name, sizeof r.Name, "Pad");
    r.SubKind = static_cast<uint8_t>(c.subKind);
    r.Steps = 16;
    c.set(r);
    SongHead.HighestUsedTrack = 1;
    RecomputeShownTracks();
    RecordingSurface s;
    DrawTrackCell(s, 1, *FindColumn(c.code), 0);
    const std::vector<DrawOp> texts = s.OpsOf(DrawOp::TextOp);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text.rfind(c.text, 0), 0u) << texts[0].text;
    if (c.code == 5 && !c.text[0]) EXPECT_EQ(texts[0].text.find('('), std::string::npos) << texts[0].text;
    EXPECT_EQ(texts[0].pen == red, c.isRed);
    std::memset(&r, 0, sizeof r);
  }
  PitchTextWithTempo = 0;
}

TEST_F(TrackRows, TheColumnHeadersNameTheColumnModes) {
  const struct {
    int timing, mix;
    const char* timingLabel;
    const char* mixLabel;
  } cases[] = {{0, 0, "Offset", "Volume/Pan"}, {1, 1, "Delay", "Velocity"}, {3, 4, "Quantise", "Meters"}};
  for (const auto& c : cases) {
    TimingColumnMode = static_cast<int16_t>(c.timing);
    MixColumnMode = static_cast<int16_t>(c.mix);
    RecordingSurface s;
    DrawColumnHeaders(s, -1);
    const std::vector<std::string> texts = Texts(s);
    auto has = [&](const char* t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
    EXPECT_TRUE(has(c.timingLabel)) << c.timingLabel;
    EXPECT_TRUE(has(c.mixLabel)) << c.mixLabel;
    for (const char* t : {"Track Name", "Bars", "BPM", "Length", "Sequence", "Pitch"}) EXPECT_TRUE(has(t)) << t;
    // Only the timing button, then only the mix button.
    RecordingSurface timing, mix;
    DrawColumnHeaders(timing, 1);
    DrawColumnHeaders(mix, 2);
    const std::vector<std::string> a = Texts(timing), b = Texts(mix);
    EXPECT_NE(std::find(a.begin(), a.end(), c.timingLabel), a.end());
    EXPECT_EQ(std::find(a.begin(), a.end(), c.mixLabel), a.end());
    EXPECT_NE(std::find(b.begin(), b.end(), c.mixLabel), b.end());
    EXPECT_EQ(std::find(b.begin(), b.end(), c.timingLabel), b.end());
  }
  // With the details hidden only the name column is labelled.
  TrackDetailsHidden = 1;
  RecordingSurface hidden;
  DrawColumnHeaders(hidden, -1);
  EXPECT_EQ(Texts(hidden), std::vector<std::string>{"Track Name"});
  TrackDetailsHidden = 0;
  TimingColumnMode = 0;
  MixColumnMode = 0;
}

TEST_F(TrackRows, ThePaintPassDrawsNamesHeadersAndCells) {
  std::snprintf(MakeTrack(1, 0, "Kick.wav").Name, sizeof Track(1).Name, "Kick");
  SongHead.HighestUsedTrack = 1;
  RecomputeShownTracks();
  SetGridCell(0, 1, 1);
  SetGridCell(1, 1, 1);
  RowsAbovePanes = static_cast<int16_t>(ShownRows);
  GridCellsPainted = 0;
  RecordingSurface s;
  PaintMainWindow(s, UiRect{0, 0, 1272, 900});
  const std::vector<std::string> texts = Texts(s);
  auto has = [&](const std::string& t) { return std::find(texts.begin(), texts.end(), t) != texts.end(); };
  EXPECT_TRUE(has("Track Name"));
  EXPECT_TRUE(has("Sequence"));
  EXPECT_TRUE(has("Bass Line"));
  // The bar numbers 1, 5, 9 ... stand in the bar header over their columns (the number button of
  // track 1 also reads "1", but in the track list).
  auto barNumberAt = [&](int bar) {
    char number[8];
    std::snprintf(number, sizeof number, "%d", bar + 1);
    const int middle = GridLeft + bar * SongSettings.BarWidth + SongSettings.BarWidth / 2;
    for (const DrawOp& op : s.OpsOf(DrawOp::TextOp))
      if (op.text == number && op.rect.top >= HeaderTop && op.rect.bottom <= GridTop &&
          (op.rect.left + op.rect.right) / 2 == middle)
        return true;
    return false;
  };
  ASSERT_GT(VisibleBars, 8);
  EXPECT_TRUE(barNumberAt(0)) << "bar 1";
  EXPECT_TRUE(barNumberAt(4)) << "bar 5";
  EXPECT_TRUE(barNumberAt(8)) << "bar 9";
  EXPECT_FALSE(barNumberAt(1)) << "numbers every 4th bar only";
  EXPECT_TRUE(has("1:1")) << "the time display";
  // Both used tracks painted every visible cell.
  EXPECT_EQ(GridCellsPainted, 2 * VisibleBars);
  EXPECT_EQ(WindowPaintActive, 0);
  EXPECT_EQ(GridPaintBusy, 0);
  // A rectangle left of the grid paints no grid cells.
  GridCellsPainted = 0;
  RecordingSurface left;
  PaintMainWindow(left, UiRect{0, GridTop, GridLeft - 20, 900});
  EXPECT_EQ(GridCellsPainted, 0);
}
TEST_F(TrackRows, AnotherThreadLeavesTheCellsAloneWhileAValueIsTyped) {
  const TrackColumn tempo{7, 106, 48};
  auto paintedElsewhere = [&](RecordingSurface& s) {
    bool painted = false;
    std::thread worker([&] { painted = DrawTrackCellGuarded(s, -5, tempo, 0); });
    worker.join();
    return painted;
  };
  RecordingSurface plain;
  EXPECT_TRUE(paintedElsewhere(plain)) << "without an edit the tempo display is drawn";
  EXPECT_FALSE(Texts(plain).empty());
  BeginValueEdit("120.00", UiRect{106, 0, 154, 15}, 7, -1, nullptr);
  ASSERT_TRUE(ValueEdit.active);
  RecordingSurface typed;
  EXPECT_FALSE(paintedElsewhere(typed)) << "the edit belongs to the interface thread";
  EXPECT_TRUE(typed.OpsOf(DrawOp::TextOp).empty());
  EXPECT_EQ(CellPaintBusy.load(), 0);
  EndValueEdit();
  RecordingSurface after;
  EXPECT_TRUE(paintedElsewhere(after));
}

TEST_F(TrackRows, ASetTracksTypeButtonIsPressedWhileTheMultiSampleEditorEditsIt) {
  for (int t : {2, 3}) MakeTrack(t, 0, "Drums.set").MultisampleSet = 1;
  SongHead.HighestUsedTrack = 3;
  RecomputeShownTracks();
  // What the button's painter drew: each operation's kind, place and colours.
  const auto drawn = [](int t) {
    RecordingSurface s;
    DrawTrackCell(s, t, *FindColumn(36), 0);
    std::string out;
    const int top = TrackRowTop(t);
    for (const DrawOp& op : s.ops) {
      const UiPoint at = op.points.empty() ? UiPoint{op.rect.left, op.rect.top} : op.points[0];
      out += std::to_string(op.kind) + " " + std::to_string(at.x) + "," + std::to_string(at.y - top) + " " +
             std::to_string(op.pen) + " " + std::to_string(op.brush) + ";";
    }
    return out;
  };
  const std::string up = drawn(2);
  SetMultiSampleEditorOpen(true);
  MultiSampleEditedTrack = 2;
  EXPECT_NE(drawn(2), up) << "the edited track's button is drawn pressed";
  EXPECT_EQ(drawn(3), up) << "another set's track stays up";
  MultiSampleEditedTrack = -1;
  SetMultiSampleEditorOpen(false);
  EXPECT_EQ(drawn(2), up);
}

}  // namespace
