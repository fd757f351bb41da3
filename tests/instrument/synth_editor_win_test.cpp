// orielsynth's editor in a host window of the test's own, the plug-in loaded as a host loads it:
// the editor opens at its page size with its controls drawn at their places, the mouse drags,
// clicks, chooses and types as a user does (posted to the editor's window), host automation
// moves the controls, the pages switch, and opening and closing while the host automates and
// renders leaks nothing.
#include <windows.h>

#include <psapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vst2/vst2.h"

namespace {

std::string EditorWinePath(const char* path) {
  std::string p = path;
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

std::atomic<int> g_sizeRequests{0};
std::atomic<int> g_sizeWidth{0};
std::atomic<int> g_sizeHeight{0};
std::atomic<int> g_automated{0};

intptr_t EditorHostCallback(AEffect*, int32_t opcode, int32_t index, intptr_t value, void*, float) {
  switch (opcode) {
    case audioMasterVersion:
      return 2400;
    case audioMasterSizeWindow:
      g_sizeRequests++;
      g_sizeWidth = index;
      g_sizeHeight = static_cast<int>(value);
      return 1;
    case audioMasterAutomate:
      g_automated++;
      return 0;
    default:
      return 0;
  }
}

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

// A picture of a bitmap resource of the plug-in library, 0x00RRGGBB top row first.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

Picture ReadDc(HDC dc, HBITMAP bitmap, int width, int height) {
  Picture p;
  p.width = width;
  p.height = height;
  p.pixels.resize(static_cast<size_t>(width) * height);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  GetDIBits(dc, bitmap, 0, height, p.pixels.data(), &info, DIB_RGB_COLORS);
  for (uint32_t& v : p.pixels) v &= 0xFFFFFF;
  return p;
}

class SynthEditorWin : public ::testing::Test {
 protected:
  void SetUp() override {
    module_ = LoadLibraryA(EditorWinePath(ORIEL_PLUGIN_PATH).c_str());
    ASSERT_NE(module_, nullptr);
    auto entry = reinterpret_cast<VstPluginMainProc>(reinterpret_cast<void*>(GetProcAddress(module_, "main")));
    ASSERT_NE(entry, nullptr);
    effect_ = entry(EditorHostCallback);
    ASSERT_NE(effect_, nullptr);
    Dispatch(effOpen);
    Dispatch(effSetSampleRate, 0, 0, nullptr, 44100.0f);
    Dispatch(effSetBlockSize, 0, 512);
    Dispatch(effMainsChanged, 0, 1);
    WNDCLASSA wc{};
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "EditorTestHost";
    RegisterClassA(&wc);
    host_ = CreateWindowExA(0, "EditorTestHost", "orielsynth", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 800, 360,
                            nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(host_, nullptr);
    g_sizeRequests = 0;
  }
  void TearDown() override {
    if (effect_) {
      if (frame_) Dispatch(effEditClose);
      Dispatch(effMainsChanged, 0, 0);
      Dispatch(effClose);
    }
    if (host_) DestroyWindow(host_);
    Pump();
    if (module_) FreeLibrary(module_);
  }
  intptr_t Dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
    return effect_->dispatcher(effect_, opcode, index, value, ptr, opt);
  }
  void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  void OpenEditor() {
    ASSERT_EQ(Dispatch(effEditOpen, 0, 0, host_), 1);
    frame_ = FindWindowExA(host_, nullptr, "OrielEditorFrame", nullptr);
    ASSERT_NE(frame_, nullptr);
    Idle();
  }
  void CloseEditor() {
    Dispatch(effEditClose);
    frame_ = nullptr;
  }
  void Idle() {
    Pump();
    Dispatch(effEditIdle);
    Pump();
  }
  // What the editor's window shows now.
  Picture Screen() {
    RECT rc;
    GetClientRect(frame_, &rc);
    HDC screen = GetDC(frame_);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, rc.right, rc.bottom);
    HGDIOBJ old = SelectObject(dc, bitmap);
    SendMessageA(frame_, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    SelectObject(dc, old);
    Picture p = ReadDc(dc, bitmap, rc.right, rc.bottom);
    DeleteObject(bitmap);
    DeleteDC(dc);
    ReleaseDC(frame_, screen);
    return p;
  }
  Picture Resource(int id) {
    HBITMAP b = static_cast<HBITMAP>(LoadImageA(module_, MAKEINTRESOURCEA(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    Picture p;
    if (!b) return p;
    BITMAP info;
    GetObjectA(b, sizeof info, &info);
    HDC dc = CreateCompatibleDC(nullptr);
    p = ReadDc(dc, b, info.bmWidth, info.bmHeight);
    DeleteDC(dc);
    DeleteObject(b);
    return p;
  }
  // The pixels of the screen at (x, y) that differ from the bitmap's part at (sx, sy) of w x h,
  // magenta (left out by transparent copies) not counted.
  static int Differences(const Picture& screen, int x, int y, const Picture& bitmap, int sx, int sy, int w, int h) {
    int n = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const uint32_t b = bitmap.At(sx + i, sy + j);
        if (b != 0xFF00FF && screen.At(x + i, y + j) != b) ++n;
      }
    return n;
  }
  // The mouse as a user's hand gives it: press at a point, move through points, release.
  void Drag(POINT from, const std::vector<POINT>& through, WPARAM button = MK_LBUTTON) {
    const UINT down = button == MK_RBUTTON ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    const UINT up = button == MK_RBUTTON ? WM_RBUTTONUP : WM_LBUTTONUP;
    PostMessageA(frame_, down, button, MAKELPARAM(from.x, from.y));
    for (POINT p : through) PostMessageA(frame_, WM_MOUSEMOVE, button, MAKELPARAM(p.x, p.y));
    const POINT last = through.empty() ? from : through.back();
    PostMessageA(frame_, up, 0, MAKELPARAM(last.x, last.y));
    Pump();
    Idle();
  }
  void Click(int x, int y, WPARAM button = MK_LBUTTON) { Drag(POINT{x, y}, {}, button); }
  std::string Display(int index) {
    char text[256] = {};
    Dispatch(effGetParamDisplay, index, 0, text);
    return text;
  }
  // The RMS of a held note of key 57 after its attack.
  double RenderNote() {
    VstMidiEvent on{};
    on.type = kVstMidiType;
    on.byteSize = sizeof on;
    on.midiData[0] = static_cast<char>(0x90);
    on.midiData[1] = 57;
    on.midiData[2] = 100;
    char storage[sizeof(VstEvents) + 2 * sizeof(VstEvent*)];
    auto* list = reinterpret_cast<VstEvents*>(storage);
    list->numEvents = 1;
    EventAt(*list, 0) = reinterpret_cast<VstEvent*>(&on);
    Dispatch(effProcessEvents, 0, 0, list);
    std::vector<float> left(512), right(512);
    double sum = 0.0;
    int count = 0;
    for (int b = 0; b < 24; ++b) {
      float* outs[2] = {left.data(), right.data()};
      effect_->processReplacing(effect_, nullptr, outs, 512);
      if (b < 8) continue;
      for (float v : left) sum += static_cast<double>(v) * v;
      count += 512;
    }
    on.midiData[0] = static_cast<char>(0x80);
    Dispatch(effProcessEvents, 0, 0, list);
    for (int b = 0; b < 60; ++b) {
      float* outs[2] = {left.data(), right.data()};
      effect_->processReplacing(effect_, nullptr, outs, 512);
    }
    return std::sqrt(sum / count);
  }

  HMODULE module_ = nullptr;
  AEffect* effect_ = nullptr;
  HWND host_ = nullptr;
  HWND frame_ = nullptr;
};

struct KnobPlace {
  int param, x, y, strip;
};
// The knobs of the main page and their strips (styles 0 to 3: 221, 312, 313, 314).
const KnobPlace kKnobPlaces[] = {
    {8, 162, 25, 221},  {9, 162, 89, 221},  {49, 214, 88, 312}, {50, 214, 24, 312}, {11, 62, 153, 221},
    {12, 112, 153, 312}, {13, 162, 153, 312}, {15, 262, 25, 312}, {17, 312, 25, 313}, {19, 362, 25, 313},
    {21, 412, 25, 314}, {23, 462, 25, 314}, {16, 262, 153, 312}, {18, 312, 153, 313}, {20, 362, 153, 313},
    {22, 412, 153, 314}, {24, 462, 153, 314}, {25, 637, 24, 314}, {31, 587, 24, 314}, {45, 587, 89, 314},
    {44, 512, 153, 314}, {54, 312, 220, 313}, {55, 362, 220, 313}, {56, 412, 220, 314}};

int KnobFrame(float v) { return static_cast<int>(std::trunc(v * 54 + 0.001)); }

TEST_F(SynthEditorWin, OpensAtItsPageSizeWithEveryControlAtItsPlace) {
  ASSERT_TRUE(effect_->flags & effFlagsHasEditor);
  ERect* rect = nullptr;
  ASSERT_EQ(Dispatch(effEditGetRect, 0, 0, &rect), 1);
  ASSERT_NE(rect, nullptr);
  EXPECT_EQ(rect->right - rect->left, 724);
  EXPECT_EQ(rect->bottom - rect->top, 266);
  OpenEditor();
  RECT rc;
  GetClientRect(frame_, &rc);
  EXPECT_EQ(rc.right, 724);
  EXPECT_EQ(rc.bottom, 266);
  const Picture screen = Screen();
  ASSERT_EQ(screen.width, 724);
  for (const KnobPlace& k : kKnobPlaces) {
    const Picture strip = Resource(k.strip);
    ASSERT_EQ(strip.width, 125) << k.strip;
    const int f = KnobFrame(effect_->getParameter(effect_, k.param));
    EXPECT_EQ(Differences(screen, k.x, k.y, strip, (f / 11) * 25, (f % 11) * 25, 25, 25), 0) << "knob " << k.param;
  }
  // Switches: the frame of their value at their place.
  // (The value field of "Glide Bend" at (510, 99) covers the glide mode switch's lowest rows.)
  struct SwitchPlace {
    int param, x, y, bitmap, states, rows;
  };
  for (const SwitchPlace& s : {SwitchPlace{14, 209, 164, 227, 2, 12}, SwitchPlace{46, 525, 82, 285, 4, 17},
                               SwitchPlace{62, 633, 165, 193, 2, 12}, SwitchPlace{93, 306, 213, 310, 2, 7}}) {
    const Picture b = Resource(s.bitmap);
    ASSERT_GT(b.width, 0) << s.bitmap;
    const int h = b.height / s.states;
    // The lamp shows whether "Chorus Wet" is on (the host sees the first 58 rows only).
    const float v = effect_->getParameter(effect_, s.param == 93 ? 54 : s.param);
    const int frame = s.bitmap == 310 ? (v > 0.00001f ? 1 : 0) : static_cast<int>(std::trunc((s.states - 1) * v + 0.001));
    EXPECT_EQ(Differences(screen, s.x, s.y, b, 0, frame * h, b.width, s.rows), 0)
        << "switch " << s.param << " at value " << v;
  }
  EXPECT_EQ(Resource(285).height, 96) << "the glide mode switch has a frame for each of its four values";
  // The filter-type grid: its plain upper half, the chosen cell from the lower half.
  const Picture grid = Resource(274);
  const int cell = static_cast<int>(std::trunc(effect_->getParameter(effect_, 10) * 4 * 0.99));
  for (int c = 0; c < 4; ++c)
    EXPECT_EQ(Differences(screen, 60 + 31 * c, 195, grid, 31 * c, c == cell ? 12 : 0, 31, 12), 0) << "cell " << c;
  // Option menus: their background's frame at their place, as wide as the bitmap.
  struct MenuPlace {
    int x, y, bitmap;
  };
  for (const MenuPlace& m : {MenuPlace{72, 19, 317}, MenuPlace{122, 19, 315}, MenuPlace{534, 19, 316},
                             MenuPlace{259, 82, 282}, MenuPlace{391, 112, 282}, MenuPlace{630, 100, 316}}) {
    const Picture b = Resource(m.bitmap);
    for (int x = 0; x < b.width; ++x) {
      EXPECT_EQ(screen.At(m.x + x, m.y), b.At(x, 0)) << "menu " << m.bitmap << " at " << m.x;
      EXPECT_EQ(screen.At(m.x + x, m.y + b.height - 1), b.At(x, b.height - 1)) << "menu " << m.bitmap;
    }
  }
}

TEST_F(SynthEditorWin, DraggingAKnobChangesTheParameterAndTheSound) {
  OpenEditor();
  ASSERT_EQ(Dispatch(effSetEditKnobMode, 0, 2), 1);  // linear: up is more
  effect_->setParameter(effect_, 44, 0.8f);
  Idle();
  const double loud = RenderNote();
  ASSERT_GT(loud, 0.001);
  const int before = g_automated;
  // "Main Volume" at (512, 153): dragged down by 180 pixels.
  Drag(POINT{524, 165}, {POINT{524, 200}, POINT{524, 260}, POINT{524, 345}});
  EXPECT_LT(effect_->getParameter(effect_, 44), 0.1f);
  EXPECT_GT(g_automated, before) << "the host hears the edit as automation";
  EXPECT_LT(RenderNote(), loud * 0.5);
  // The knob shows its new frame.
  const Picture strip = Resource(314);
  const int f = KnobFrame(effect_->getParameter(effect_, 44));
  EXPECT_EQ(Differences(Screen(), 512, 153, strip, (f / 11) * 25, (f % 11) * 25, 25, 25), 0);
  Dispatch(effSetEditKnobMode, 0, 0);  // the stored movement mode back to circular
}

TEST_F(SynthEditorWin, ClickingASwitchStepsIt) {
  OpenEditor();
  effect_->setParameter(effect_, 14, 0.0f);
  Idle();
  Click(215, 170);
  EXPECT_EQ(effect_->getParameter(effect_, 14), 1.0f) << "the left button goes from the first state to the last";
  Click(215, 170, MK_RBUTTON);
  EXPECT_EQ(effect_->getParameter(effect_, 14), 0.0f) << "the right button goes past the last back to the first";
}

TEST_F(SynthEditorWin, HostAutomationMovesTheControl) {
  OpenEditor();
  const Picture strip = Resource(314);
  for (float v : {0.0f, 0.5f, 1.0f}) {
    effect_->setParameter(effect_, 44, v);
    Idle();
    const int f = KnobFrame(effect_->getParameter(effect_, 44));
    EXPECT_EQ(Differences(Screen(), 512, 153, strip, (f / 11) * 25, (f % 11) * 25, 25, 25), 0) << v;
  }
  // A change of "Chorus Wet" lights or darkens its lamp too.
  const Picture lamp = Resource(310);
  effect_->setParameter(effect_, 54, 0.0f);
  Idle();
  EXPECT_EQ(Differences(Screen(), 306, 213, lamp, 0, 0, 7, 7), 0);
  effect_->setParameter(effect_, 54, 0.7f);
  Idle();
  EXPECT_EQ(Differences(Screen(), 306, 213, lamp, 0, 7, 7, 7), 0);
}

TEST_F(SynthEditorWin, BothPagesSwitchAndTheLastShownComesBack) {
  OpenEditor();
  ASSERT_EQ(Dispatch(effSetEditKnobMode, 0, 0), 1);  // circular: the switch's first frame
  Click(500, 250);  // the page hot spot of the main page
  EXPECT_EQ(g_sizeRequests.load(), 1);
  EXPECT_EQ(g_sizeWidth.load(), 724);
  EXPECT_EQ(g_sizeHeight.load(), 266);
  // The second page: its knob-movement switch at (444, 100).
  const Picture knobMode = Resource(240);
  const int frame = 0;
  EXPECT_EQ(Differences(Screen(), 444, 100, knobMode, 0, 12 * frame, 30, 12), 0);
  // Closed on the second page and opened again, it shows the second page.
  CloseEditor();
  OpenEditor();
  EXPECT_EQ(Differences(Screen(), 444, 100, knobMode, 0, 12 * frame, 30, 12), 0);
  Click(300, 20);  // the second page's hot spot
  const Picture strip = Resource(314);
  const int f = KnobFrame(effect_->getParameter(effect_, 44));
  EXPECT_EQ(Differences(Screen(), 512, 153, strip, (f / 11) * 25, (f % 11) * 25, 25, 25), 0) << "main page again";
}

// Finds the pop-up menu or the text entry the editor opened and acts on it as a user's keys do.
struct KeyPlan {
  HWND frame = nullptr;
  int downs = 0;
  const char* text = nullptr;
  bool done = false;
};
KeyPlan g_plan;

void CALLBACK ActOnPopup(HWND, UINT, UINT_PTR id, DWORD) {
  if (g_plan.done) return;
  if (g_plan.text) {
    HWND edit = FindWindowExA(g_plan.frame, nullptr, "EDIT", nullptr);
    if (!edit) return;
    SetWindowTextA(edit, g_plan.text);
    PostMessageA(edit, WM_KEYDOWN, VK_RETURN, 0);
  } else {
    HWND menu = FindWindowA("#32768", nullptr);
    if (!menu) return;
    for (int i = 0; i < g_plan.downs; ++i) PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
  }
  g_plan.done = true;
  KillTimer(nullptr, id);
}

TEST_F(SynthEditorWin, ChoosingFromAMenuAndTypingANameReachThePlugin) {
  OpenEditor();
  // "LFO 1 Wave" at (534, 19): the third entry.
  g_plan = KeyPlan{frame_, 3, nullptr, false};
  SetTimer(nullptr, 0, 200, ActOnPopup);
  const std::string before = Display(28);
  Click(545, 24);
  EXPECT_TRUE(g_plan.done) << "no pop-up menu opened";
  char expected[64] = {};
  effect_->dispatcher(effect_, effGetParamDisplay, 28, 0, expected, 0.0f);
  EXPECT_NE(Display(28), before);
  EXPECT_NEAR(effect_->getParameter(effect_, 28), 2.0f / 5.0f, 0.2f);
  // The program name at (509, 208).
  g_plan = KeyPlan{frame_, 0, "Glass Bells", false};
  SetTimer(nullptr, 0, 200, ActOnPopup);
  Click(530, 213);
  EXPECT_TRUE(g_plan.done) << "no text entry opened";
  char name[kVstMaxProgNameLen * 4] = {};
  Dispatch(effGetProgramName, 0, 0, name);
  EXPECT_STREQ(name, "Glass Bells");
}

TEST_F(SynthEditorWin, OpeningAndClosingWhileTheHostAutomatesAndRendersIsSafe) {
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    std::vector<float> left(256), right(256);
    int i = 0;
    while (!stop) {
      float* outs[2] = {left.data(), right.data()};
      effect_->processReplacing(effect_, nullptr, outs, 256);
      effect_->setParameter(effect_, 76 + (i % 4), static_cast<float>(i % 13) / 12.0f);
      effect_->setParameter(effect_, 54, static_cast<float>(i % 7) / 6.0f);
      effect_->setParameter(effect_, 44, static_cast<float>(i % 11) / 10.0f);
      ++i;
    }
  });
  // The surfaces of an open editor hold megabytes: a round that leaked them would show.
  auto committed = [] {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<double>(counters.PagefileUsage) / (1024.0 * 1024.0);
  };
  ASSERT_EQ(Dispatch(effEditOpen, 0, 0, host_), 1);
  Idle();
  CloseEditor();
  const double before = committed();
  ASSERT_GT(before, 0.0);
  const HWND noWindow = nullptr;
  for (int round = 0; round < 100; ++round) {
    ASSERT_EQ(Dispatch(effEditOpen, 0, 0, host_), 1);
    frame_ = FindWindowExA(host_, nullptr, "OrielEditorFrame", nullptr);
    Idle();
    Idle();
    CloseEditor();
  }
  stop = true;
  audio.join();
  EXPECT_EQ(FindWindowExA(host_, nullptr, "OrielEditorFrame", nullptr), noWindow);
  EXPECT_LT(committed() - before, 16.0) << "megabytes more after 100 rounds";
}

}  // namespace
