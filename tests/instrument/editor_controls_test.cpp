// The editor's controls and panels on a frame without a window, the mouse given as a script:
// the frames they draw, what a press, a drag, a Ctrl-click and an Alt-click send, the number
// texts, the panel's placing of its children, the curve mapping and the bitmap reader's checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "instrument/editor_controls.h"
#include "instrument/editor_kit.h"
#include "instrument/param_element.h"

namespace editor_controls_test {

// Records what the controls report.
struct Recorder : KitControlListener {
  // The step flags are read here, during the call, because they are cleared once a press is over.
  // The three vectors grow together, so index i in each of them belongs to the same report. The
  // cast needs the sender to be a ControlBase.
  void valueChanged(KitSurface*, KitControl* control) override {
    auto* c = static_cast<ControlBase*>(control);
    values.push_back(c->getValue());
    ups.push_back(c->stepUp());
    downs.push_back(c->stepDown());
  }
  std::vector<float> values;
  std::vector<bool> ups;
  std::vector<bool> downs;
};

// A strip of frames of w x h in five columns, frame f filled with the colour f + 1.
KitBitmap Strip(int32_t frames, int32_t w, int32_t h) {
  // Frames run down a column first: with 55 frames k is 11, so frame 54 lands in column 54 / 11 =
  // 4, row 54 % 11 = 10. The frame count must be a multiple of five and at least five: otherwise k
  // is 0, or f / k reaches a sixth column that the bitmap doesn't have.
  const int32_t k = frames / 5;
  KitBitmap b(5 * w, k * h);
  for (int32_t f = 0; f < frames; ++f)
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        b.Pixels()[static_cast<size_t>((f % k) * h + y) * b.Width() + (f / k) * w + x] = static_cast<uint32_t>(f + 1);
  return b;
}

// The frame number is the value times 54, the last index: 0.5 gives 27, which lies in column 27 /
// 11 = 2, row 27 % 11 = 5.
TEST(EditorControls, AFilmstripKnobOf55FramesShowsTheFrameOfItsValue) {
  KitFrame frame(100, 100, nullptr);
  const KitBitmap strip = Strip(55, 25, 25);
  FilmstripKnob knob(MakeRect(10, 10, 25, 25), nullptr, 0, nullptr, &strip, 55);
  struct Case {
    float value;
    int32_t frame, column, row;
  };
  for (const Case& c : {Case{1.0f, 54, 4, 10}, Case{0.5f, 27, 2, 5}, Case{0.0f, 0, 0, 0}}) {
    EXPECT_EQ(knob.FrameOf(c.value), c.frame) << c.value;
    const KitPoint o = knob.FrameOffset(c.frame);
    EXPECT_EQ(o.x, c.column * 25) << c.value;
    EXPECT_EQ(o.y, c.row * 25) << c.value;
    knob.setValue(c.value);
    // Setting a value marks the knob for redrawing and drawing clears the mark, so the two checks
    // must stand on either side of draw.
    EXPECT_TRUE(knob.isDirty());
    knob.draw(&frame.surface());
    EXPECT_FALSE(knob.isDirty());
    // Pixel (20, 20) is inside the knob's square, which starts at (10, 10). Since a frame has a
    // single colour, one pixel tells which frame was copied: value 0.5 shows colour 28.
    EXPECT_EQ(frame.surface().At(20, 20), static_cast<uint32_t>(c.frame + 1)) << c.value;
  }
}

// Four states lie at 0, 1/3, 2/3 and 1. The left button goes one state down and the right button
// one up, and both wrap round at the ends.
TEST(EditorControls, AStepSwitchOfFourStatesStepsByAThirdEachWay) {
  KitFrame frame(100, 100, nullptr);
  const KitBitmap bitmap(30, 48);
  Recorder r;
  auto* sw = new StepSwitch(MakeRect(0, 0, 30, 12), &r, 3, &bitmap, 4);
  frame.addView(sw);
  sw->setValue(0.0f);
  frame.SetScriptedMouse(kKitLeft, KitPoint{5, 5});
  sw->mouse(&frame.surface(), KitPoint{5, 5});
  frame.SetScriptedMouse(kKitRight, KitPoint{5, 5});
  sw->mouse(&frame.surface(), KitPoint{5, 5});
  // The second press is expected to send 1/3, one step above the 0 set at the start, although the
  // first press reported 1.0. A sent value is therefore not where the next press begins, and the
  // last state has to be set by hand here.
  sw->setValue(1.0f);
  sw->mouse(&frame.surface(), KitPoint{5, 5});
  ASSERT_EQ(r.values.size(), 3u);
  EXPECT_EQ(r.values[0], 1.0f) << "left at the first state goes to the last";
  EXPECT_FLOAT_EQ(r.values[1], 1.0f / 3.0f);
  EXPECT_EQ(r.values[2], 0.0f) << "right at the last state goes to the first";
  // Frames of the bitmap: state k at 12 k.
  EXPECT_EQ(sw->FrameOf(2.0f / 3.0f), 2);
  // One state leaves no step to take, as 1 / (states - 1) would divide by zero. The count staying
  // at 3 shows that nothing was reported.
  StepSwitch single(MakeRect(0, 0, 30, 12), &r, 3, &bitmap, 1);
  frame.SetScriptedMouse(kKitLeft, KitPoint{5, 5});
  single.mouse(&frame.surface(), KitPoint{5, 5});
  EXPECT_EQ(r.values.size(), 3u) << "a switch of one state ignores the mouse";
}

TEST(EditorControls, CtrlClickSendsTheDefaultAndADragSendsThePositions) {
  KitFrame frame(100, 300, nullptr);
  const KitBitmap strip = Strip(55, 25, 25);
  Recorder r;
  auto* knob = new FilmstripKnob(MakeRect(10, 10, 25, 25), &r, 0, nullptr, &strip, 55);
  frame.addView(knob);
  // Default and current value differ, so a report of 0.3 can't be the old value sent again.
  knob->setDefaultValue(0.3f);
  knob->setValue(0.8f);
  frame.SetScriptedMouse(kKitLeft | kKitControl, KitPoint{22, 22});
  frame.mouseDown(KitPoint{22, 22});
  ASSERT_EQ(r.values.size(), 1u);
  EXPECT_FLOAT_EQ(r.values[0], 0.3f);
  // Linear movement: 120 pixels down is half the range less.
  r.values.clear();
  // The records were cleared first because the drag also ends at 0.3: the value left by the
  // Ctrl-click would otherwise satisfy the last check without any drag.
  knob->SetKnobModeFlag(false);
  frame.SetScriptedMouse(kKitLeft, KitPoint{22, 22});
  // The state set above is the press itself, and the queued ones are what the knob sees next while
  // it follows the drag. No release is queued, so the drag ends with the script.
  frame.QueueScriptedMouse(kKitLeft, KitPoint{22, 82});
  frame.QueueScriptedMouse(kKitLeft, KitPoint{22, 142});
  frame.mouseDown(KitPoint{22, 22});
  ASSERT_FALSE(r.values.empty());
  // The pointer goes from y 22 to 142, which is 120 pixels, and 240 pixels make the full range:
  // 0.8 - 0.5 = 0.3. The start is the 0.8 set earlier and not the default just sent; from 0.3 the
  // same drag would fall below zero.
  EXPECT_NEAR(r.values.back(), 0.8f - 120.0f / 240.0f, 1e-4);
}

// The circle's two ends, 0 and 1, meet at the bottom, where a small movement of the pointer would
// flip the value from one end to the other. A jump that large is refused and the current value
// returned.
TEST(EditorControls, ACircularKnobDraggedAcrossItsGapKeepsItsValue) {
  const KitBitmap strip = Strip(55, 25, 25);
  FilmstripKnob knob(MakeRect(0, 0, 25, 25), nullptr, 0, nullptr, &strip, 55);
  knob.setValue(0.95f);
  // Just left of straight down is near 0: a jump of more than 0.7.
  EXPECT_FLOAT_EQ(knob.ValueAtPoint(KitPoint{10, 24}), 0.95f);
  // Straight up is the middle.
  knob.setValue(0.6f);
  // From 0.6 to about 0.5 is a jump of only 0.1, so the new value is taken. Starting from a value
  // near the middle keeps the gap rule out of this check.
  EXPECT_NEAR(knob.ValueAtPoint(KitPoint{12, 0}), 0.5f, 0.01f);
}

TEST(EditorControls, AltClickInTheUpperHalfStepsUpAndRepeatsWhileHeld) {
  KitFrame frame(100, 100, nullptr);
  Recorder r;
  // The 61 pixels are split into the text at 0 to 36, the down zone at 36 to 48 and the up zone at
  // 48 to 61; the up zone is passed before the down zone.
  auto* field = new TextButton(MakeRect(0, 0, 61, 15), &r, 47, MakeRect(0, 0, 36, 15), MakeRect(48, 0, 13, 15),
                               MakeRect(36, 0, 12, 15), nullptr, 4, KitColour{});
  frame.addView(field);
  // x 10 is in the text part, outside both step zones, so the step comes from the Alt key. y 2 is
  // above the middle of the 15 pixel height, which selects up.
  frame.SetScriptedMouse(kKitLeft | kKitAlt, KitPoint{10, 2});
  // The long queue keeps the button held for many polls, giving the repeat time to start. How many
  // steps come out is not fixed, so the check below asks for at least two.
  for (int i = 0; i < 60; ++i) frame.QueueScriptedMouse(kKitLeft | kKitAlt, KitPoint{10, 2});
  frame.mouseDown(KitPoint{10, 2});
  ASSERT_GE(r.ups.size(), 2u) << "the step repeats while the button is held";
  for (size_t i = 0; i < r.ups.size(); ++i) {
    EXPECT_TRUE(r.ups[i]);
    EXPECT_FALSE(r.downs[i]);
  }
  EXPECT_FALSE(field->stepUp()) << "the flags are cleared after the press";
}

TEST(EditorControls, TheUpAndDownZonesOfAValueFieldStep) {
  Recorder r;
  TextButton field(MakeRect(0, 0, 61, 15), &r, 47, MakeRect(0, 0, 36, 15), MakeRect(48, 0, 13, 15),
                   MakeRect(36, 0, 12, 15), nullptr, 4, KitColour{});
  // ValueAtPoint does more than return a value: a point in a step zone sets the matching flag,
  // which is why the result can be ignored here.
  field.ValueAtPoint(KitPoint{50, 5});
  EXPECT_TRUE(field.stepUp());
  EXPECT_FALSE(field.stepDown());
  // A second field is used so that the up flag set on the first one can't affect the check for
  // down.
  TextButton other(MakeRect(0, 0, 61, 15), &r, 47, MakeRect(0, 0, 36, 15), MakeRect(48, 0, 13, 15),
                   MakeRect(36, 0, 12, 15), nullptr, 4, KitColour{});
  other.ValueAtPoint(KitPoint{40, 5});
  EXPECT_TRUE(other.stepDown());
  // In the text part the height decides. y 7 is half a pixel above the middle at 7.5 and a pixel
  // is worth 1/150, which gives 0.5 + 0.5 / 150, about 0.5033.
  EXPECT_FLOAT_EQ(other.ValueAtPoint(KitPoint{10, 7}) + 0.0f, 0.5f + 0.5f / 150.0f);
}

TEST(EditorControls, ANumberDisplayWithARangeShowsWholesAndHundredths) {
  ParamInfo info{};
  info.minimum = -100;
  info.maximum = 100;
  info.decimals = 1;
  NumberDisplay d(MakeRect(0, 0, 32, 10), nullptr, 40, nullptr, info);
  char t[32];
  // 0.75 of the span from -100 to 100 is 50, and one decimal turns the whole number 50 into 5.0.
  d.FormatValue(0.75f, t, sizeof t);
  EXPECT_STREQ(t, "5.0") << "without a range: the parameter's number";
  // With a range, the parameter's number times the range gives hundredths: 100 x 12 = 1200, shown
  // as 12:00.
  d.SetRange(12);
  struct Case {
    float value;
    const char* text;
  };
  for (const Case& c : {Case{1.0f, "12:00"}, Case{0.0f, "-12:00"}, Case{0.5f, "0:00"}}) {
    d.FormatValue(c.value, t, sizeof t);
    EXPECT_STREQ(t, c.text) << c.value;
  }
  d.SetRange(24);
  d.FormatValue(1.0f, t, sizeof t);
  EXPECT_STREQ(t, "24:00");
  // This is the normalised value for -350 hundredths: -350 / 24 is about -14.58 on the parameter's
  // scale, or 0.427 of its span. The sign is written once, in front of the wholes, and the
  // hundredths stay positive.
  d.FormatValue(static_cast<float>((-350.0 / 24.0 + 100.0) / 200.0), t, sizeof t);
  EXPECT_STREQ(t, "-3:50");
  // With a range the display shows the range's text even when the parameter's own text is set.
  d.SetText("17 %");
  d.FormatValue(1.0f, t, sizeof t);
  EXPECT_STREQ(t, "24:00");
  // A range of 0 switches the range off, and the text set before comes into view. The order of
  // precedence is range, then set text, then the parameter's number.
  d.SetRange(0);
  d.FormatValue(1.0f, t, sizeof t);
  EXPECT_STREQ(t, "17 %");
}

TEST(EditorControls, AGridSelectorNumbersItsCellsAlongRows) {
  const KitBitmap bitmap(124, 24);
  GridSelector g(MakeRect(60, 195, 124, 12), nullptr, 10, 4, 1, true, &bitmap, false);
  // Points are in frame coordinates, so the control's left edge of 60 is part of x. The four cells
  // are 31 wide: x 127 is 67 from the edge, cell 2, and the value is the cell over the last index,
  // 2/3.
  EXPECT_FLOAT_EQ(g.ValueAtPoint(KitPoint{60 + 31 * 2 + 5, 200}), 2.0f / 3.0f);
  EXPECT_FLOAT_EQ(g.ValueAtPoint(KitPoint{183, 200}), 1.0f);
  // The factor 0.99 keeps the top value inside the grid: 1.0 x 4 x 0.99 = 3.96 gives cell 3, where
  // a plain 1.0 x 4 would give a cell 4 that doesn't exist.
  EXPECT_EQ(g.CellOf(1.0f), 3);
  EXPECT_EQ(g.CellOf(2.0f / 3.0f), 2) << "cells of a value: trunc(v x 4 x 0.99)";
}

TEST(EditorControls, APanelPlacesItsChildrenRelativeToItselfAndHandsThePressToTheFirst) {
  KitFrame frame(200, 200, nullptr);
  Panel panel(MakeRect(20, 30, 100, 100), &frame, nullptr, false);
  Recorder r;
  auto* a = new LabelControl(MakeRect(0, 0, 50, 50), &r, 1, nullptr, 4, KitColour{}, 0);
  auto* b = new LabelControl(MakeRect(10, 10, 50, 50), &r, 2, nullptr, 4, KitColour{}, 0);
  a->setMouseEnabled(true);
  b->setMouseEnabled(true);
  panel.addView(a);
  panel.addView(b);
  // Adding a child shifts it by the panel's corner (20, 30). Its mouse area moves as well: b, made
  // at left 10, answers from 30.
  EXPECT_EQ(a->size().left, 20);
  EXPECT_EQ(a->size().top, 30);
  EXPECT_EQ(b->mouseArea().left, 30);
  // The point lies in both children, as a covers 20 to 70 across and b covers 30 to 80. A single
  // report shows that the press stops at the child added first.
  panel.mouse(&frame.surface(), KitPoint{35, 45});
  ASSERT_EQ(r.values.size(), 1u);
  EXPECT_EQ(r.values[0], 1.0f) << "the first child holding the point toggles";
  // With false the panel gives the child up without deleting it, so it can still be read
  // afterwards and is deleted here by hand.
  panel.removeView(a, false);
  EXPECT_EQ(a->size().left, 0) << "taken out, the child is moved back";
  EXPECT_FALSE(panel.isChild(a));
  delete a;
  panel.removeAll(true);
  EXPECT_EQ(panel.ChildCount(), 0);
}

TEST(EditorControls, TheCurveMappingAndItsInverse) {
  // A curve this close to zero is treated as a straight line. The logarithmic formula would give
  // about 0.3005 here, and at exactly zero it would divide zero by zero.
  EXPECT_FLOAT_EQ(CurvePosition(0.3f, 0.005f), 0.3f);
  // Worked out: e^2 is about 7.389, so the logarithm is taken of 1 + 0.5 x 6.389 = 4.19, and half
  // of it is about 0.717.
  EXPECT_FLOAT_EQ(CurvePosition(0.5f, 2.0f), static_cast<float>(std::log(1.0 + 0.5 * (std::exp(2.0) - 1.0)) / 2.0));
  for (float v : {0.0f, 0.25f, 0.5f, 1.0f}) EXPECT_NEAR(CurveValue(CurvePosition(v, 2.0f), 2.0f), v, 1e-5) << v;
}

// A device-independent bitmap of w x h, 24-bit, bottom row first.
std::vector<uint8_t> Dib(int32_t w, int32_t h, const std::vector<uint32_t>& topDown) {
  // Rows are padded to a multiple of four bytes: three pixels take 9 bytes and a stride of 12.
  const size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
  std::vector<uint8_t> d(40 + stride * static_cast<size_t>(h), 0);
  // Numbers are written lowest byte first, as the header's fields require.
  auto put = [&d](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) d[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  // Header fields not written here stay zero, among them the compression at offset 16, where zero
  // means plain pixels. A positive height says that the bottom row comes first.
  put(0, 40, 4);
  put(4, static_cast<uint32_t>(w), 4);
  put(8, static_cast<uint32_t>(h), 4);
  put(12, 1, 2);
  put(14, 24, 2);
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = topDown[static_cast<size_t>(y) * w + x];
      // The top row goes last: for two rows of stride 12, row 0 starts at byte 52 and row 1 at
      // byte 40.
      const size_t at = 40 + stride * static_cast<size_t>(h - 1 - y) + static_cast<size_t>(x) * 3;
      // A pixel's bytes are stored as blue, green, red, while the 32-bit colour holds red highest.
      d[at] = static_cast<uint8_t>(p);
      d[at + 1] = static_cast<uint8_t>(p >> 8);
      d[at + 2] = static_cast<uint8_t>(p >> 16);
    }
  return d;
}

TEST(EditorControls, ABitmapIsReadOnlyWhenItsBytesHoldItWhole) {
  const std::vector<uint8_t> d = Dib(3, 2, {0x010203, 0x040506, 0x070809, 0x0A0B0C, 0x0D0E0F, 0x101112});
  auto b = KitBitmap::FromDib(d.data(), d.size());
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->Width(), 3);
  EXPECT_EQ(b->Height(), 2);
  EXPECT_EQ(b->At(0, 0), 0x010203u);
  EXPECT_EQ(b->At(2, 1), 0x101112u);
  // The whole bitmap is 40 + 2 x 12 = 64 bytes. The byte dropped is only padding of the last
  // stored row, so the size check counts full strides and not just pixels.
  EXPECT_EQ(KitBitmap::FromDib(d.data(), d.size() - 1), nullptr) << "a pixel row cut short";
  EXPECT_EQ(KitBitmap::FromDib(d.data(), 39), nullptr) << "a header cut short";
  std::vector<uint8_t> big = d;
  // The width is stored lowest byte first at offset 4, so 0x00 and 0x20 read as 0x2000. The bytes
  // that follow still hold rows of three pixels.
  big[4] = 0;
  big[5] = 0x20;  // 8192 wide
  EXPECT_EQ(KitBitmap::FromDib(big.data(), big.size()), nullptr);
  std::vector<uint8_t> packed = d;
  packed[16] = 1;  // compressed
  EXPECT_EQ(KitBitmap::FromDib(packed.data(), packed.size()), nullptr);
}

TEST(EditorControls, TransparentCopiesLeaveTheKeyColourOut) {
  KitSurface s(4, 1);
  s.SetFillColour(KitColour{1, 2, 3, 0});
  s.FillRect(MakeRect(0, 0, 4, 1));
  KitBitmap b(4, 1);
  b.Pixels()[0] = KitBitmap::kKeyColour;
  b.Pixels()[1] = 0x00ABCDEF;
  // Column 0 of the bitmap has the key colour, so the fill stays visible there; column 1 is copied
  // over it.
  s.CopyBitmap(b, MakeRect(0, 0, 4, 1), 0, 0, true);
  EXPECT_EQ(s.At(0, 0), 0x010203u);
  EXPECT_EQ(s.At(1, 0), 0x00ABCDEFu);
  s.CopyBitmap(b, MakeRect(-2, 0, 4, 1), 0, 0, false);  // clipped at the left edge
  // The copy starts two pixels left of the surface, so surface column 0 receives bitmap column 2,
  // which was never written and is 0. Had clipping not moved the source along, the key colour
  // would appear here.
  EXPECT_EQ(s.At(0, 0), 0u);
}

}  // namespace editor_controls_test

namespace editor_controls_test {

TEST(EditorControls, AFrameSwitchWithoutStatesSendsZero) {
  KitFrame frame(100, 100, nullptr);
  const KitBitmap bitmap(30, 24);
  Recorder r;
  FrameSwitch sw(MakeRect(0, 0, 30, 12), &r, 5, &bitmap, nullptr);
  // The switch is a local object that isn't added to the frame, so the frame is given to it
  // directly.
  sw.setFrame(&frame);
  sw.setValue(0.7f);
  frame.SetScriptedMouse(kKitLeft, KitPoint{3, 3});
  sw.mouse(&frame.surface(), KitPoint{3, 3});
  ASSERT_EQ(r.values.size(), 1u);
  EXPECT_EQ(r.values[0], 0.0f);
}

TEST(EditorControls, AToggleGridCountsItsCellsFromOne) {
  const KitBitmap bitmap(40, 40);
  // Two by two cells of 20 x 10 pixels, numbered along the rows from 1 and divided by 4: x 25, y 5
  // is cell 2 and gives 0.5. The grid selector above counts from 0 and divides by the last index
  // instead.
  ToggleGrid g(MakeRect(0, 0, 40, 20), nullptr, 0, 2, 2, true, &bitmap);
  EXPECT_FLOAT_EQ(g.ValueAtPoint(KitPoint{5, 5}), 0.25f);
  EXPECT_FLOAT_EQ(g.ValueAtPoint(KitPoint{35, 15}), 1.0f);
  EXPECT_FLOAT_EQ(g.ValueAtPoint(KitPoint{25, 5}), 0.5f);
}

TEST(EditorControls, AValueDisplayShowsMinusInfinityAtTheFootOfALevel) {
  ParamInfo level{};
  level.kind = 5;
  level.minimum = 0;
  level.maximum = 100;
  ValueDisplay d(MakeRect(0, 0, 30, 10), nullptr, 0, nullptr, level);
  char t[16];
  d.FormatValue(0.0f, t, sizeof t);
  EXPECT_STREQ(t, "-oo");
  // Half of 0 to 100 is 50 steps, and 50 x 0.2 dB = 10.
  d.FormatValue(0.5f, t, sizeof t);
  EXPECT_STREQ(t, "10") << "levels count 0.2 dB steps";
}

TEST(EditorControls, TheKeyboardFindsItsKeysAndSendsNoteAndVelocity) {
  KitFrame frame(700, 200, nullptr);
  const KitBitmap bitmap(648, 600);
  Recorder r;
  auto* keys = new KeyboardControl(MakeRect(0, 0, 648, 100), &r, 0, &bitmap);
  frame.addView(keys);
  const double octave = keys->OctaveWidth();
  EXPECT_EQ(keys->NoteAt(KitPoint{2, 80}), 36) << "the lowest white key is C2";
  // Low on the keyboard an octave has seven equal white keys, so 1.5 / 7 is the middle of the
  // second one, D. Higher up it has twelve equal slots, and 1.5 / 12 falls in the second, C sharp.
  EXPECT_EQ(keys->NoteAt(KitPoint{static_cast<int32_t>(octave * 1.5 / 7), 80}), 38);
  EXPECT_EQ(keys->NoteAt(KitPoint{static_cast<int32_t>(octave * 1.5 / 12), 20}), 37) << "a black key above";
  frame.SetScriptedMouse(kKitLeft, KitPoint{2, 61});
  frame.mouseDown(KitPoint{2, 61});
  ASSERT_EQ(r.values.size(), 2u);
  // Note and velocity travel in one number: 36 and 127 give 0.0361271. One velocity step is
  // 0.000001, so the tolerance of 1e-7 still tells neighbouring velocities apart.
  EXPECT_NEAR(r.values[0], 36 * 0.001 + 127 * 0.000001 + 0.0000001, 1e-7);
  EXPECT_NEAR(r.values[1], 36 * 0.001 + 0.0000001, 1e-7) << "released: velocity 0";
  keys->SetKeyboardNote(200, 300);
  EXPECT_EQ(keys->NoteVelocity(127), 127) << "note and velocity clamped";
}

TEST(EditorControls, AVerticalSliderGivesOneAtTheTopAndTheMeterItsSpan) {
  const KitBitmap handle(10, 10);
  Slider s(MakeRect(0, 0, 10, 200), nullptr, 0, MakeRect(0, 0, 10, 200), &handle, nullptr);
  // The handle is 10 high and its centre follows the pointer, so the usable travel is y 5 to 195
  // and not the full 200.
  EXPECT_FLOAT_EQ(s.ValueAtPoint(KitPoint{5, 5}), 1.0f);
  EXPECT_FLOAT_EQ(s.ValueAtPoint(KitPoint{5, 195}), 0.0f);
  MeterBar m(MakeRect(0, 0, 10, 110), nullptr, 0, 10, &handle, nullptr);
  EXPECT_FLOAT_EQ(m.ValueAtPoint(KitPoint{5, 55}), 0.5f);
}

TEST(EditorControls, ACurveDisplayDrawsItsSamplesAndDragsTheNearestMarker) {
  KitFrame frame(100, 40, nullptr);
  Recorder r;
  auto* curve = new CurveDisplay(MakeRect(0, 0, 100, 40), &r, 0, nullptr, 3);
  frame.addView(curve);
  std::vector<float> samples(200, 0.0f);
  // 200 samples share 100 columns, two to a column, which puts sample 100 at column 50.
  samples[100] = 2.0f;  // the largest: drawn to the top at column 50
  curve->SetCurvePoints(samples.data(), 200, 0);
  for (int i = 0; i < 3; ++i) {
    // The markers belong to parameters 10, 11 and 12 with values 0.2, 0.5 and 0.8, which puts them
    // near columns 20, 50 and 80.
    curve->SetLinkParam(i, 10 + i);
    curve->SetLinkPluginValue(10 + i, 0.2f + 0.3f * i);
  }
  curve->draw(&frame.surface());
  EXPECT_EQ(frame.surface().At(50, 1), 0x00F0FFu);
  EXPECT_EQ(frame.surface().At(static_cast<int32_t>(100 * 0.5f * 0.999), 30), 0xFFFF08u) << "the second marker";
  // x 52 is closest to the second marker, and the drag to x 60 of 100 makes its value 0.6.
  frame.SetScriptedMouse(kKitLeft, KitPoint{52, 20});
  frame.QueueScriptedMouse(kKitLeft, KitPoint{60, 20});
  frame.mouseDown(KitPoint{52, 20});
  ASSERT_FALSE(r.values.empty());
  int32_t param = -1;
  float value = 0.0f;
  ASSERT_TRUE(curve->TakeChangedLink(&param, &value));
  EXPECT_EQ(param, 11) << "the marker nearest the press";
  EXPECT_FLOAT_EQ(value, 0.6f);
}

}  // namespace editor_controls_test
