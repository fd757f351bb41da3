/*
 * Checks the functions that decide what a track's cells, owner-drawn list rows and dialog buttons
 * show, and where a window may stand. Most tests are tables: facts go into a choosing function and
 * its answer is compared with the expected text, face or icon, with the row's name printed on
 * failure. The helper lambdas set just the facts a row is about and leave the others at the
 * struct's defaults, so changing a default can move many rows at once. Two tests reach further:
 * one draws on a recording surface and inspects its operations and pixels, another fills the
 * global plug-in scan list and frees it again.
 */
#include <gtest/gtest.h>

#include <string>

#include "plugins/plugin_table.h"
#include "tests/ui/ui_fixture.h"
#include "ui/recording_surface.h"
#include "ui/track_cells.h"
#include "ui/window_clamp.h"

namespace {

using corvina_test::UiFixture;
class TrackCellsTest : public UiFixture {};

// Returns a std::string, so the table compares the characters; two char pointers would be compared
// by address.
std::string Badge(const OutputBadgeFacts& f) {
  char text[16];
  FormatOutputBadge(f, text, sizeof text);
  return text;
}

TEST_F(TrackCellsTest, OutputBadgeTexts) {
  struct Case {
    const char* what;
    OutputBadgeFacts facts;
    const char* text;
  };
  // The routing number carries the case. 99 gives P, 0 gives no text, a positive number shows
  // itself if the output is ASIO, and a negative one shows its magnitude if the input sits on the
  // output's driver. So -2 gives 2 with the last flag set and ? without it.
  auto routed = [](int16_t routing, bool asio, bool pair) {
    OutputBadgeFacts f;
    f.effectRouting = true;
    f.standaloneEffect = true;
    f.routing = routing;
    f.outputIsAsio = asio;
    f.inputOnOutputDriver = pair;
    return f;
  };
  // Pairs count from 1, so stereo pair 2 covers outputs 3 and 4 and reads 3/4, while a mono owner
  // shows a single number. Pair 5 lies beyond 4 outputs and gives ?, and 0 means that no pair is
  // chosen.
  auto owned = [](int d, int outputs, bool stereo) {
    OutputBadgeFacts f;
    f.pairByte = d;
    f.ownerOutputs = outputs;
    f.ownerStereo = stereo;
    return f;
  };
  // Here pairByte is a device number: 1 up to outputDeviceCount shows itself, a higher one gives
  // ?, and 0 gives +. The -1 row also sets the XG flag and reads In.
  auto unrouted = [](int d, bool xg, int devices) {
    OutputBadgeFacts f;
    f.unroutedEffect = true;
    f.pairByte = d;
    f.xgEffect = xg;
    f.outputDeviceCount = devices;
    return f;
  };
  // Same facts as the preview row except for this flag, so the change from P to ? comes from it
  // alone.
  OutputBadgeFacts notStandalone = routed(99, false, false);
  notStandalone.standaloneEffect = false;
  const Case cases[] = {
      {"preview output", routed(99, false, false), "P"},
      {"asio output", routed(3, true, false), "3"},
      {"mme output", routed(3, false, false), "?"},
      {"input pair", routed(-2, false, true), "2"},
      {"input elsewhere", routed(-2, false, false), "?"},
      {"none", routed(0, false, false), ""},
      {"not standalone", notStandalone, "?"},
      {"pair 2 stereo", owned(2, 4, true), "3/4"},
      {"pair 1 mono", owned(1, 4, false), "1"},
      {"pair past outputs", owned(5, 4, true), "?"},
      {"no pair", owned(0, 4, true), "+"},
      {"xg input", unrouted(-1, true, 2), "In"},
      {"unrouted none", unrouted(0, false, 2), "+"},
      {"unrouted device", unrouted(2, false, 2), "2"},
      {"unrouted past devices", unrouted(3, false, 2), "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(Badge(c.facts), c.text) << c.what;
}

TEST_F(TrackCellsTest, TypeButtonFacesByKind) {
  struct Case {
    const char* what;
    TypeButtonFacts facts;
    TypeButtonFace face;
  };
  auto kind = [](int k) {
    TypeButtonFacts f;
    f.kind = k;
    return f;
  };
  auto sound = [](int k, bool mp3, bool set) {
    TypeButtonFacts f;
    f.kind = k;
    f.soundTrack = true;
    f.mp3OrWav = mp3;
    f.holdsSampleSet = set;
    return f;
  };
  // The mp3 and sample-set facts each lead to another face in the rows below; setting them here
  // too pins that sampleSetMidi is decided before both.
  TypeButtonFacts midiSet = sound(0, true, true);
  midiSet.sampleSetMidi = true;
  TypeButtonFacts plugin = kind(2);
  plugin.pluginInstrument = true;
  // Kind 3 alone gives the level glyph; this flag has to override it.
  TypeButtonFacts automation = kind(3);
  automation.automationKindTwoOrThree = true;
  TypeButtonFacts unused = kind(0);
  unused.used = false;
  const Case cases[] = {
      {"sample-set midi", midiSet, TypeButtonFace::SampleSetMidiBitmap},
      {"plug-in instrument", plugin, TypeButtonFace::WhiteSwatch},
      {"automation", automation, TypeButtonFace::AutomationSwatch},
      {"mp3 sound", sound(0, true, false), TypeButtonFace::SoundFileSwatch},
      {"instrument sound", sound(2, false, false), TypeButtonFace::InstrumentBitmap},
      {"sample track", sound(0, false, false), TypeButtonFace::NoteGlyph},
      {"sample set", sound(0, false, true), TypeButtonFace::SampleSetSwatch},
      {"unused", unused, TypeButtonFace::EmptyButton},
      {"section", kind(4), TypeButtonFace::SectionSwatch},
      {"midi", kind(1), TypeButtonFace::MidiBitmap},
      {"effect", kind(3), TypeButtonFace::LevelGlyph},
      {"gate", kind(6), TypeButtonFace::GateSwatch},
      {"other", kind(5), TypeButtonFace::Nothing},
  };
  // The casts make a failure print both enum values as plain numbers.
  for (const Case& c : cases) EXPECT_EQ(static_cast<int>(ChooseTypeButtonFace(c.facts)), static_cast<int>(c.face)) << c.what;
  EXPECT_EQ(TypeButtonSwatchColour(TypeButtonFace::SectionSwatch), SystemColour(SysColourGreyText));
}

TEST_F(TrackCellsTest, SwatchAndLevelGlyphAreDrawnInTheirColours) {
  RecordingSurface s(40, 40, 0);
  DrawTypeButtonFace(s, 0, 0, TypeButtonFace::GateSwatch, 0, NoColour);
  bool swatch = false;
  // Searches all recorded rectangles, so the test depends neither on their order nor on what else
  // is drawn. It pins the brush and the left and right edges, not the height.
  for (const DrawOp& op : s.OpsOf(DrawOp::Rect))
    if (op.brush == Rgb(255, 128, 128) && op.rect.left == 5 && op.rect.right == 11) swatch = true;
  EXPECT_TRUE(swatch);
  RecordingSurface g(40, 40, 0);
  DrawTypeButtonFace(g, 0, 0, TypeButtonFace::LevelGlyph, 1, Rgb(1, 2, 3));
  EXPECT_EQ(g.PixelAt(5, 12), Rgb(1, 2, 3));  // first bar, bottom row y0 + 11 + 1
  // Eight rows ending at row 12 begin at 12 - 8 + 1 = 5, so this is the bar's top pixel.
  EXPECT_EQ(g.PixelAt(5, 5), Rgb(1, 2, 3));   // 8 high
  // Six rows with the same bottom begin at row 7, so row 6 is the first one above the second bar.
  EXPECT_NE(g.PixelAt(7, 6), Rgb(1, 2, 3));   // the second bar is 6 high
}

TEST_F(TrackCellsTest, WindowsAreKeptOnScreen) {
  int x = 700, y = 100;
  // The right edge would be 700 + 950 = 1650, so x becomes 1024 - 950 - 8 = 66. Vertically 100 +
  // 300 fits into 768 and y stays.
  ClampToLimit(&x, &y, 950, 300, 1, ScreenLimit{1024, 768});
  EXPECT_EQ(x, 66);
  EXPECT_EQ(y, 100);
  x = -40;
  y = 700;
  // With the flag 0 the passed size is ignored: y becomes 768 - 100 - 8 = 660. A negative x is
  // raised to the smallest position, 2.
  ClampToLimit(&x, &y, 950, 300, 0, ScreenLimit{1024, 768});
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 660);  // 100 x 100 without the size
  x = 0;
  y = 0;
  // A window larger than the screen shows that the lower bound has the last word: 1024 - 2000 - 8
  // is -984, and the result is still 2, which keeps the top left corner visible.
  ClampToLimit(&x, &y, 2000, 2000, 1, ScreenLimit{1024, 768});
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 2);
}

TEST_F(TrackCellsTest, SequenceIconsByTrack) {
  auto facts = [](auto change) {
    SequenceIconFacts f;
    change(f);
    return f;
  };
  // Some rows set competing facts to pin the order of the decisions. Automation wins over
  // noteTrack, and hidden details win over a long sound. A note track gives the pattern icon with
  // the default steps but the erase icon with 40, and pattern mode 1 turns it into a check box.
  struct Case {
    const char* what;
    SequenceIconFacts facts;
    SequenceIcon icon;
  } cases[] = {
      {"short note pattern", facts([](SequenceIconFacts& f) { f.noteTrack = true; }), SequenceIcon::Pattern172},
      {"note cutoff gate", facts([](SequenceIconFacts& f) { f.kind = 6; f.effectCode = 126; }), SequenceIcon::Pattern172},
      {"long sound, details hidden",
       facts([](SequenceIconFacts& f) { f.soundTrack = f.noteTrack = f.detailsHidden = true; f.steps = 40; }),
       SequenceIcon::Nothing},
      {"unused", facts([](SequenceIconFacts& f) { f.used = false; }), SequenceIcon::Erase},
      {"automation", facts([](SequenceIconFacts& f) { f.automationKindTwoOrThree = true; f.noteTrack = true; }),
       SequenceIcon::Erase},
      {"effect mode 96", facts([](SequenceIconFacts& f) { f.effectTrack = true; f.effectModeWord = 96; }), SequenceIcon::Effect203},
      {"effect mode 5", facts([](SequenceIconFacts& f) { f.effectTrack = true; f.effectModeWord = 5; }), SequenceIcon::Effect239},
      {"effect mode 0", facts([](SequenceIconFacts& f) { f.effectTrack = true; }), SequenceIcon::CheckOff},
      {"note track in step mode", facts([](SequenceIconFacts& f) { f.noteTrack = true; f.patternMode = 1; }), SequenceIcon::CheckOff},
      {"long note track", facts([](SequenceIconFacts& f) { f.noteTrack = true; f.steps = 40; }), SequenceIcon::Erase},
  };
  for (const Case& c : cases) EXPECT_EQ(static_cast<int>(ChooseSequenceIcon(c.facts)), static_cast<int>(c.icon)) << c.what;
}

TEST_F(TrackCellsTest, PlayModeButtonAndIndicatorCell) {
  PlayModeFacts p;
  p.kind = 3;
  EXPECT_TRUE(PlayModeButtonShown(p));
  // The same facts object is used again, so this link alone hides the button.
  p.mixLinkOfNoteTrack = true;
  EXPECT_FALSE(PlayModeButtonShown(p));
  PlayModeFacts section;
  section.kind = 4;
  EXPECT_FALSE(PlayModeButtonShown(section));

  auto facts = [](auto change) {
    IndicatorFacts f;
    change(f);
    return f;
  };
  // With details hidden the kind still matters: 1 leaves the cell alone, 2 empties it. Among
  // effects the code decides, and for 19 the owner as well: an instrument owner gives an empty
  // cell, any other owner a check box.
  struct Case {
    const char* what;
    IndicatorFacts facts;
    IndicatorCell cell;
  } cases[] = {
      {"unused", facts([](IndicatorFacts& f) { f.used = false; }), IndicatorCell::Empty},
      {"hidden midi", facts([](IndicatorFacts& f) { f.detailsShown = false; f.kind = 1; }), IndicatorCell::Nothing},
      {"hidden instrument", facts([](IndicatorFacts& f) { f.detailsShown = false; f.kind = 2; }), IndicatorCell::Empty},
      {"automation link", facts([](IndicatorFacts& f) { f.effectTrack = true; f.kind = 3; f.effectCode = 98; }), IndicatorCell::Nothing},
      {"grouped", facts([](IndicatorFacts& f) { f.grouped = true; }), IndicatorCell::Empty},
      {"plain effect", facts([](IndicatorFacts& f) { f.effectTrack = true; f.kind = 3; f.effectCode = 4; }), IndicatorCell::Empty},
      {"effect 19 of instrument",
       facts([](IndicatorFacts& f) { f.effectTrack = true; f.kind = 3; f.effectCode = 19; f.ownerIsInstrument = true; }),
       IndicatorCell::Empty},
      {"effect 19", facts([](IndicatorFacts& f) { f.effectTrack = true; f.kind = 3; f.effectCode = 19; }), IndicatorCell::CheckOff},
      {"plug-in effect", facts([](IndicatorFacts& f) { f.effectTrack = true; f.kind = 3; f.effectCode = 99; }), IndicatorCell::Fill},
      {"sample set", facts([](IndicatorFacts& f) { f.soundTrack = true; f.holdsSampleSet = true; }), IndicatorCell::Blank},
      {"indicator set", facts([](IndicatorFacts& f) { f.soundTrack = true; f.indicatorWord = true; }), IndicatorCell::Image193},
      {"sound", facts([](IndicatorFacts& f) { f.soundTrack = true; }), IndicatorCell::CheckOff},
      {"section", facts([](IndicatorFacts& f) { f.kind = 4; }), IndicatorCell::FillUnlessPainting},
      {"old kind 5", facts([](IndicatorFacts& f) { f.kind = 5; }), IndicatorCell::Blank},
  };
  for (const Case& c : cases) EXPECT_EQ(static_cast<int>(ChooseIndicatorCell(c.facts)), static_cast<int>(c.cell)) << c.what;
}

// The marks of owner-drawn lists: the plug-in lists cross a plug-in whose scan record (the item's
// data) is disabled; data outside the list, or a list of another kind, carries none.
TEST_F(TrackCellsTest, ListItemMarks) {
  // Must stop the test on failure, because the next lines write into the list.
  ASSERT_TRUE(AllocatePluginScanList());
  PluginScanCount = 3;
  PluginScanList[1].Disabled = 1;
  // Row and data differ on purpose: data 1 gives a cross even in row 0, while row 1 with data 0
  // gives none, so the data picks the record. -1 and 3 are the first values outside a list of
  // three.
  struct Case {
    int kind, row;
    intptr_t data;
    int mark;
  } cases[] = {
      {2, 0, 1, ListMarkCross}, {2, 1, 0, ListMarkNone}, {2, 5, 2, ListMarkNone},
      {2, 0, -1, ListMarkNone}, {2, 0, 3, ListMarkNone}, {0, 0, 1, ListMarkNone},
      {3, 0, 1, ListMarkNone},
      // The driver list asks the ASIO host by row; no driver is enabled here.
      {1, 0, 1, ListMarkNone},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ListItemMark(c.kind, c.row, c.data), c.mark) << c.kind << " " << c.data;
  FreePluginScanList();
  EXPECT_EQ(ListItemMark(2, 0, 1), ListMarkNone) << "no scan list: no record to read";
}

// The plain style of owner-drawn push buttons: unfocused buttons of dialogs that ask for it; in
// the browser's dialog the OK button only while Cancel has the focus.
TEST_F(TrackCellsTest, OwnerButtonsTakeThePlainDialogStyle) {
  // Ids 1 and 2 are the OK and Cancel buttons. The two browser rows for OK differ only in
  // cancelFocused; Cancel itself just has to be unfocused.
  struct Case {
    int defaultStyle, focused, browser, id, cancelFocused, plain;
  } cases[] = {
      {1, 0, 0, 1, 0, 1}, {1, 1, 0, 1, 0, 0}, {0, 0, 0, 1, 0, 0},
      {1, 0, 1, 1, 1, 1}, {1, 0, 1, 1, 0, 0}, {1, 0, 1, 2, 0, 1}, {1, 1, 1, 2, 1, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OwnerButtonDialogStyle(c.defaultStyle, c.focused, c.browser, c.id, c.cancelFocused), c.plain)
        << c.defaultStyle << c.focused << c.browser << c.id << c.cancelFocused;
}

}  // namespace
