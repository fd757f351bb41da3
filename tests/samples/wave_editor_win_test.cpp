// The wave editor under Wine on a real song window: the "QXLEVEL" child opens under the track rows
// of a sample track; the mouse messages its own window procedure gets drag the markers into the
// track's sample window, undo takes a drag back; clicks on the strip above it zoom, snap and step
// the time unit through the song window's own handlers; the waveform of a sine and of silence is
// painted into a memory device context and onto the window itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window_win.h"
#include "browser/file_dialog.h"
#include "base/app_state.h"
#include "engine/transport_timing.h"
#include "samples/beat_tapper.h"
#include "samples/wave_editor.h"
#include "samples/wave_editor_win.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "songview/arrangement_layout.h"
#include "songview/grid_cells.h"
#include "songview/hit_test.h"
#include "songview/scroll_bars.h"
#include "songview/song_view.h"
#include "songview/track_rows.h"
#include "tests/samples/stream_fixture.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/gdi_surface_win.h"
#include "ui/scheme_bitmaps.h"
#include "ui/option_bar.h"
#include "ui/value_edit.h"

namespace stream_test {
namespace {

constexpr int kTrack = 0;
constexpr int kFrames = 40000;

LRESULT CALLBACK WaveTestMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return 1;
  if ((message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) || message == WM_KEYDOWN || message == WM_KEYUP ||
      message == WM_CAPTURECHANGED)
    return MainWindowProc(window, message, wParam, lParam);
  if (message == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    PaintMainWindow(&ps.rcPaint, dc);
    EndPaint(window, &ps);
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<int16_t> SineThenSilence() {
  // A sine of period 8 (its peaks fall on whole frames) in the first half, silence after it.
  std::vector<int16_t> v(kFrames, 0);
  for (int f = 0; f < kFrames / 2; ++f) v[static_cast<size_t>(f)] = static_cast<int16_t>(16384 * std::sin(2 * 3.14159265358979 * f / 8));
  return v;
}

class WaveEditorWin : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    corvina_test::ClearElements();
    OpenLowerPane = PaneNone;
    CreateUiFonts();
    CreateSchemeObjects();
    LoadControlBitmaps();
    AppRunning = 1;
    WaveView.timeUnit = 0;
    WNDCLASSA wc{};
    wc.lpfnWndProc = WaveTestMainProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "CorvinaWaveEditorTest";
    RegisterClassA(&wc);
    WNDCLASSA level{};
    level.lpfnWndProc = WaveEditorWndProc;
    level.hInstance = wc.hInstance;
    level.lpszClassName = "QXLEVEL";
    RegisterClassA(&level);
    window_ = CreateWindowExA(0, "CorvinaWaveEditorTest", "Song window", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0,
                              0, 1100, 760, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_TRUE(window_);
    MainWindow = window_;
    WavShape shape;
    shape.rate = GetPlaybackRate();
    const std::vector<int16_t> v = SineThenSilence();
    shape.data.assign(reinterpret_cast<const char*>(v.data()), v.size() * 2);
    const std::string path = Write("songs\\wave.wav", MakeWav(shape));
    TrackRecord& r = MakeTrack(kTrack, 0, path.c_str());
    r.SoundLength = 1000;
    std::snprintf(r.Name, sizeof r.Name, "Sine");
    ResizeBarGrid(16, false);
    SetGridCell(0, kTrack, 1);
    RecomputeShownTracks();
    SetViewOrigin(0, 0);
    CreateSongWindowControls();
    LayoutMainWindow(0);
    OpenWaveEditor(kTrack);
    ASSERT_TRUE(WaveEditorIsOpen());
    level_ = FindWindowExA(window_, nullptr, "QXLEVEL", nullptr);
    ASSERT_TRUE(level_);
    Pump();
  }
  void TearDown() override {
    CloseWaveEditor();
    if (window_) DestroyWindow(window_);
    MainWindow = nullptr;
    MainHScrollBar = MainVScrollBar = HeaderListA = HeaderListB = nullptr;
    AppRunning = 0;
    UnregisterClassA("QXLEVEL", GetModuleHandleA(nullptr));
    FreeSchemeBitmaps();
    FreeSchemeObjects();
    ClearUndoHistory();
    StreamTest::TearDown();
  }
  static void Pump() {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
  }
  int XOfFrame(int32_t frame) const {
    return WaveLeftMargin + static_cast<int>((static_cast<int64_t>(frame) * WaveView.width + WaveView.viewLength - 1) /
                                             WaveView.viewLength);
  }
  // A press, a move with the button held and a release on the waveform, as the window gets them.
  void DragOnWave(int32_t from, int32_t to) {
    const int y = 40;
    SendMessageA(level_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(XOfFrame(from), y));
    SendMessageA(level_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM((XOfFrame(from) + XOfFrame(to)) / 2, y));
    SendMessageA(level_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(XOfFrame(to), y));
    SendMessageA(level_, WM_LBUTTONUP, 0, MAKELPARAM(XOfFrame(to), y));
  }
  // A click on the strip above the waveform, through the song window's own press and release.
  void ClickStrip(int x) {
    const int y = WaveEditorStripTop() + 5;
    SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  HWND window_ = nullptr;
  HWND level_ = nullptr;
};

TEST_F(WaveEditorWin, TheEditorOpensUnderTheTrackRowsOfASampleTrack) {
  EXPECT_EQ(GetParent(level_), window_);
  EXPECT_TRUE(IsWindowVisible(level_));
  RECT r;
  GetWindowRect(level_, &r);
  POINT p{r.left, r.top};
  ScreenToClient(window_, &p);
  EXPECT_EQ(p.x, 6);
  EXPECT_GT(p.y, WaveEditorStripTop());
  EXPECT_GE(WaveEditorStripTop(), static_cast<int>(GridTop + ShownRows * SongSettings.RowHeight));
  EXPECT_EQ(OpenLowerPane, PaneWaveEditor);
  EXPECT_EQ(PaneFacts.waveStripTop, WaveEditorStripTop());
  EXPECT_EQ(WaveView.viewLength, kFrames);
  // The track's kind button toggles it shut again.
  OpenWaveEditor(kTrack);
  EXPECT_FALSE(IsWindow(level_));
  EXPECT_EQ(OpenLowerPane, PaneNone);
  EXPECT_EQ(PaneFacts.waveStripTop, -1);
}

TEST_F(WaveEditorWin, DraggingWithTheMouseSetsTheTracksWindowAndUndoTakesItBack) {
  const int32_t slack = kFrames / WaveView.width + 1;
  DragOnWave(100, 8000);
  EXPECT_NEAR(Track(kTrack).WindowStart, 8000, slack);
  EXPECT_EQ(Track(kTrack).WindowEnd, kFrames);
  EXPECT_EQ(GetCapture(), nullptr);
  DragOnWave(kFrames, 30000);
  const int32_t start = Track(kTrack).WindowStart;
  EXPECT_NEAR(Track(kTrack).WindowEnd, 30000, slack);
  ApplyUndoStep(0);
  EXPECT_EQ(Track(kTrack).WindowStart, start);
  EXPECT_EQ(Track(kTrack).WindowEnd, kFrames);
  EXPECT_EQ(WaveView.endMarker, kFrames);
  ApplyUndoStep(0);
  EXPECT_EQ(Track(kTrack).WindowStart, 0);
  EXPECT_EQ(WaveView.startMarker, 0);
  ApplyUndoStep(1);  // and redo gives it again
  EXPECT_EQ(Track(kTrack).WindowStart, start);
}

TEST_F(WaveEditorWin, TheStripZoomsSnapsAndStepsTheUnit) {
  const int s = HeaderSpread;
  // "Zoom to Start": two frames a column round the start marker, and back.
  WaveView.startMarker = 10003;
  WaveView.endMarker = 30000;
  ApplyWaveformSelection();
  ClickStrip(8 * s + 96);
  EXPECT_EQ(WaveView.zoomMode, 2);
  EXPECT_EQ(WaveView.viewOffset, 10003 - WaveView.width);
  ClickStrip(8 * s + 96);
  EXPECT_EQ(WaveView.zoomMode, 0);
  EXPECT_EQ(WaveView.viewLength, kFrames);
  // "Zero End Points": the sine rises through zero every 8 frames.
  ClickStrip(21 * s + 550);
  EXPECT_EQ(Track(kTrack).WindowStart % 8, 0) << Track(kTrack).WindowStart;
  EXPECT_NEAR(Track(kTrack).WindowStart, 10003, 8);
  // The unit cell: Samples, then Seconds.
  const TrackColumn& unit = PaneFacts.waveFields[2];
  ClickStrip(unit.x + 14 * s + unit.width / 2);
  EXPECT_EQ(WaveView.timeUnit, 1);
  char text[32];
  WaveMarkerText(text, sizeof text, 2);
  EXPECT_STREQ(text, "Seconds");
}

std::string g_saveSelectionTo;
int AnswerSaveSelection(const FileDialogPlan& plan, char* buffer, size_t size) {
  if (plan.setup.kind != FileDialogSoundFile) return 0;
  std::snprintf(buffer, size, "%s", g_saveSelectionTo.c_str());
  return 1;
}

// "Save Selection" writes the selection to the file chosen in the track file dialog and, when the
// user says yes, the track plays that file whole.
TEST_F(WaveEditorWin, TheSaveSelectionButtonWritesTheSelectionForTheTrack) {
  WaveView.startMarker = 10000;
  WaveView.endMarker = 30000;
  ApplyWaveformSelection();
  ASSERT_EQ(Track(kTrack).WindowStart, 10000);
  g_saveSelectionTo = Path("songs\\selection.wav");
  SetFileDialogAnswerHook(AnswerSaveSelection);
  Messages.clear();
  Answers.push_back(AnswerYes);
  ClickStrip(20);
  SetFileDialogAnswerHook(nullptr);
  const std::string bytes = corvina_test::ReadWholeFile(g_saveSelectionTo);
  ASSERT_GT(bytes.size(), 46u);
  uint32_t dataBytes = 0;
  std::memcpy(&dataBytes, bytes.data() + 42, 4);
  EXPECT_EQ(dataBytes, 2u * 20000);  // the selection's frames, mono 16-bit as the sample is
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].text, "Load saved file into track 1?");
  EXPECT_STREQ(Track(kTrack).FileName, g_saveSelectionTo.c_str());
  EXPECT_EQ(Track(kTrack).WindowStart, 0);
  EXPECT_EQ(Track(kTrack).WindowEnd, 0);
  EXPECT_EQ(WaveView.viewLength, 20000);
}

// Saved over the track's own file, the selection replaces it (through a file of the Windows
// temporary folder) without a question, and the track plays it whole.
TEST_F(WaveEditorWin, TheSelectionSavedOverTheTracksOwnFileReplacesIt) {
  WaveView.startMarker = 5000;
  WaveView.endMarker = 15000;
  ApplyWaveformSelection();
  g_saveSelectionTo = Track(kTrack).FileName;
  SetFileDialogAnswerHook(AnswerSaveSelection);
  Messages.clear();
  ClickStrip(20);
  SetFileDialogAnswerHook(nullptr);
  EXPECT_TRUE(Messages.empty()) << Messages[0].title << ": " << Messages[0].text;
  const std::string bytes = corvina_test::ReadWholeFile(g_saveSelectionTo);
  ASSERT_GT(bytes.size(), 46u);
  uint32_t dataBytes = 0;
  std::memcpy(&dataBytes, bytes.data() + 42, 4);
  EXPECT_EQ(dataBytes, 2u * 10000);
  EXPECT_STREQ(Track(kTrack).FileName, g_saveSelectionTo.c_str());
  EXPECT_EQ(Track(kTrack).WindowStart, 0);
  EXPECT_EQ(WaveView.viewLength, 10000);
}

// "Input Gain Adjust" steps the track's treatment through "200%", "Auto" and "Invert" and back,
// and the waveform is read again with it: doubled at "200%".
TEST_F(WaveEditorWin, TheInputGainButtonStepsTheTreatmentAndRereadsTheWaveform) {
  int16_t highest = 0;
  for (int16_t v : WaveView.peaks.row[0]) highest = std::max(highest, v);
  ASSERT_GT(highest, 8000);
  const int x = 12 * HeaderSpread + 556, y = HeaderTop + RowsAbovePanes * SongSettings.RowHeight + 49 + 8;
  for (int step : {1, 2, 3, 0}) {
    SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    EXPECT_EQ(Track(kTrack).Treatment, step);
    EXPECT_EQ(OptionBar.waveGainMode, step);
    if (step == 1) {
      int16_t doubled = 0;
      for (int16_t v : WaveView.peaks.row[0]) doubled = std::max(doubled, v);
      EXPECT_GT(doubled, highest + highest / 2);
    }
  }
}

// The strip's "Beat Tapper" button starts the tapper on the editor's track, which says that a
// sound under 4 bars cannot be tapped along.
TEST_F(WaveEditorWin, TheBeatTapperButtonStartsTheTapper) {
  ASSERT_LT(kFrames, 4 * SamplesPerBar(-1));
  Messages.clear();
  ClickStrip(24 * HeaderSpread + 648);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].title, "Beat Tapper");
  EXPECT_EQ(Messages[0].text.find("The beat tapper can only be used with audio samples which are at least 4 bars long."), 0u)
      << Messages[0].text;
  EXPECT_EQ(BeatTapper.Active, 0);
}

TEST_F(WaveEditorWin, TheStartAndLengthCellsTakeTypedValues) {
  // A click on a value cell opens its entry; the typed digits are committed when it ends.
  auto type = [this](int field, int kind, const char* digits) {
    const TrackColumn& f = PaneFacts.waveFields[field];
    ClickStrip(f.x + 14 * HeaderSpread + f.width / 2);
    ASSERT_TRUE(ValueEditRunsOn(kind, -6));
    for (const char* c = digits; *c; ++c) ValueEditKey(*c);
    ASSERT_TRUE(EndValueEdit());
  };
  type(0, 71, "1234");
  EXPECT_EQ(Track(kTrack).WindowStart, 1234);
  EXPECT_EQ(WaveView.startMarker, 1234);
  // A length of 50 frames gives the least selection of 100.
  type(1, 75, "50");
  EXPECT_EQ(Track(kTrack).WindowEnd, 1334);
  char text[32];
  WaveMarkerText(text, sizeof text, 1);
  EXPECT_STREQ(text, "100");
}

TEST_F(WaveEditorWin, TheWaveformOfASineAndOfSilenceIsPaintedAsTheyAre) {
  WaveView.startMarker = 0;
  WaveView.endMarker = kFrames;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, WaveView.width + 20, WaveView.height + 20);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(memory, bitmap);
  {
    GdiSurface s(memory);
    s.FillRect(UiRect{0, 0, WaveView.width + 20, WaveView.height + 20}, 0x123456);
    DrawWaveform(s, 0, WaveView.width - 1, false);
  }
  const int h = WaveView.height, top = WaveTopMargin, centre = top + h / 2;
  const ColourValue wave = Rgb(0x70, 0x70, 0xC0), grid = GetGridColour(14);
  auto at = [&](int x, int y) { return static_cast<ColourValue>(GetPixel(memory, x, y) & 0xFFFFFF); };
  // Every sine column: grid above a quarter of the height, the line down to a quarter below.
  int wrong = 0;
  for (int c = 2; c < WaveView.width / 2 - 2; ++c) {
    const int x = WaveLeftMargin + c;
    for (int y = top; y < top + h; ++y) {
      const bool line = y >= centre - h / 4 && y <= centre + h / 4;
      if (std::abs(y - (centre - h / 4)) <= 1 || std::abs(y - (centre + h / 4)) <= 1) continue;
      if (at(x, y) != (line ? wave : grid)) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  // Every silent column: one pixel at the centre.
  wrong = 0;
  for (int c = WaveView.width / 2 + 2; c < WaveView.width - 2; ++c) {
    const int x = WaveLeftMargin + c;
    for (int y = top; y < top + h; ++y)
      if (at(x, y) != (y == centre ? wave : grid)) ++wrong;
  }
  EXPECT_EQ(wrong, 0);
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  // The window paints the same through its own procedure.
  RedrawWindow(level_, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  HDC dc = GetDC(level_);
  const int sineX = WaveLeftMargin + WaveView.width / 4, quietX = WaveLeftMargin + WaveView.width * 3 / 4;
  EXPECT_EQ(GetPixel(dc, sineX, centre - h / 8) & 0xFFFFFF, wave);
  EXPECT_EQ(GetPixel(dc, quietX, centre - h / 8) & 0xFFFFFF, grid);
  EXPECT_EQ(GetPixel(dc, quietX, centre) & 0xFFFFFF, wave);
  ReleaseDC(level_, dc);
}

}  // namespace
}  // namespace stream_test
