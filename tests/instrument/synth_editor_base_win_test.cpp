// The editor base inside the plug-in, open on a window of the test's own (the bitmaps are the
// plug-in library's): the refresh queue and its overflow, the knob movement mode, the
// modulation-amount displays refreshed only on the window thread, the view numbers, the element
// texts, the option menus' values and the preset buttons.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "instrument/synth_editor.h"
#include "tests/instrument/synth_fixture.h"

namespace oriel_test {
namespace {

// Runs a real editor inside a hidden host window and compares its state before and after Idle(),
// which dispatches the thread's waiting messages and then gives the editor one idle pass. The base
// fixture swaps the plug-in's editor for one that logs refreshes, so tests can check both what was
// refreshed and in which order. The file-button fixture adds a temporary folder and a timer that
// works the modal dialogs while a click is still being handled. The timer callback takes its
// orders from a global plan, which a test must fill before it clicks.
std::string BaseWinePath(const char* path) {
  std::string p = path;
  // An absolute Unix path gets the drive letter Wine maps to the file system root: "/a/b.dll"
  // becomes "Z:\a\b.dll". Other paths only have their slashes turned.
  if (!p.empty() && p[0] == '/') p = "Z:" + p;
  for (char& c : p)
    if (c == '/') c = '\\';
  return p;
}

// The instrument's editor, noting the elements it refreshes.
class RecordingEditor : public SynthEditor {
 public:
  using SynthEditor::SynthEditor;
  // The number is noted before the base class does its work, so the list keeps the order in which
  // the calls began.
  void RefreshElement(int32_t n) override {
    refreshed.push_back(n);
    SynthEditor::RefreshElement(n);
  }
  std::vector<int32_t> refreshed;
};

LRESULT CALLBACK BaseHostProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

class SynthEditorBaseTest : public SynthFixture {
 protected:
  // The library is loaded and set as the module before Start(), since the editor's bitmaps come
  // from it. A failed ASSERT leaves SetUp early but GoogleTest still runs TearDown, so the members
  // start as null and are checked there.
  void SetUp() override {
    SynthFixture::SetUp();
    library_ = LoadLibraryA(BaseWinePath(ORIEL_PLUGIN_PATH).c_str());
    ASSERT_NE(library_, nullptr);
    previous_ = InstrumentPluginBase::ModuleHandle();
    InstrumentPluginBase::SetModuleHandle(library_);
    ASSERT_NE(Start(), nullptr);
    plugin->SetEditorListener(nullptr);
    delete plugin->getEditor();
    editor = new RecordingEditor(plugin.get());  // registered as the plug-in's editor, which owns it
    WNDCLASSA wc{};
    wc.lpfnWndProc = BaseHostProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "EditorBaseHost";
    // The result is not checked: the class stays registered for the life of the process, so from
    // the second test on this call fails and the window is made from the existing class.
    RegisterClassA(&wc);
    host_ = CreateWindowExA(0, "EditorBaseHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 800, 360, nullptr, nullptr,
                            wc.hInstance, nullptr);
    ASSERT_NE(host_, nullptr);
    ASSERT_TRUE(editor->open(host_));
    Idle();
    // Refreshes caused by opening are dropped, so each test sees only those it caused itself.
    editor->refreshed.clear();
  }
  // Undoes SetUp from the inside out: the editor closes while its parent window still exists, the
  // plug-in goes with its editor while the library is still loaded, and the earlier module handle
  // is back before the library is freed.
  void TearDown() override {
    if (editor) editor->close();
    if (host_) DestroyWindow(host_);
    plugin.reset();
    InstrumentPluginBase::SetModuleHandle(previous_);
    if (library_) FreeLibrary(library_);
    SynthFixture::TearDown();
  }
  // The null window makes PeekMessage take messages for any window of this thread, and thread
  // timers too. Input posted by a test is therefore handled before editor->idle() runs.
  void Idle() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    editor->idle();
  }
  // The host's setParameter of a list row at one of its values.
  void SetListValue(int32_t row, int32_t value) {
    ParamInfo info{};
    plugin->GetVstParamInfo(row, &info);
    // Maps the row's own value onto the host's 0 to 1 scale: in a row running from 0 to 10, value
    // 6 is sent as 0.6. The next line checks that it comes back as the same whole number.
    plugin->setParameter(row, static_cast<float>(value - info.minimum) / static_cast<float>(info.maximum - info.minimum));
    ASSERT_EQ(plugin->GetVstParamValue(row), value);
  }
  // Slot 0 is element 40, whose destination is row 76; slot 1 is element 41 with row 77. The cast
  // is unchecked, so pass only slots whose control really is a NumberDisplay.
  NumberDisplay* AmountDisplay(int slot) { return static_cast<NumberDisplay*>(editor->Element(40 + slot).Control()); }

  RecordingEditor* editor = nullptr;
  HMODULE library_ = nullptr;
  void* previous_ = nullptr;
  HWND host_ = nullptr;
};

TEST_F(SynthEditorBaseTest, ThirtyTwoChangesRefreshTheQueuedLastFirstAndOneMoreRefreshesAll) {
  for (int32_t n = 0; n < 32; ++n) editor->QueueParamRefresh(n);
  EXPECT_TRUE(editor->refreshed.empty()) << "nothing is refreshed before the idle pass";
  Idle();
  std::vector<int32_t> expected;
  // The queue is emptied from its newest entry: 31 comes first and 0 last.
  for (int32_t n = 31; n >= 0; --n) expected.push_back(n);
  EXPECT_EQ(editor->refreshed, expected);
  editor->refreshed.clear();
  // The 33rd entry no longer fits. The overflow flag then stands for "refresh everything", and the
  // idle pass walks elements 0 to 93 in rising order, not newest first, and clears both flag and
  // queue.
  for (int32_t n = 0; n < 33; ++n) editor->QueueParamRefresh(n);
  EXPECT_TRUE(editor->QueueOverflow());
  Idle();
  expected.clear();
  for (int32_t n = 0; n < 94; ++n) expected.push_back(n);
  EXPECT_EQ(editor->refreshed, expected) << "every element once";
  EXPECT_FALSE(editor->QueueOverflow());
  EXPECT_EQ(editor->QueuedCount(), 0);
}

TEST_F(SynthEditorBaseTest, AKnobModeRequestIsClampedAndReachesEveryControl) {
  ControlBase* knob = editor->Element(44).Control();
  ASSERT_NE(knob, nullptr);
  // Requests are clamped to 0 to 2 and then stored in row 87, which has 0 for circular and 1 for
  // linear; a request of 5 becomes 2 and is stored as 1.
  EXPECT_TRUE(editor->setKnobMode(5));
  EXPECT_EQ(plugin->GetVstParamValue(87), 1) << "5 behaves as 2: linear";
  EXPECT_FALSE(knob->circular());
  EXPECT_TRUE(editor->setKnobMode(-1));
  EXPECT_EQ(plugin->GetVstParamValue(87), 0) << "-1 behaves as 0";
  EXPECT_TRUE(knob->circular());
  // A change of the mode's parameter on the window thread applies at once, before any idle.
  plugin->SetVstParamValue(87, 1);
  editor->QueueParamRefresh(87);
  EXPECT_FALSE(knob->circular());
  // From another thread it waits for the window thread's idle pass.
  std::thread other([this] {
    plugin->SetVstParamValue(87, 0);
    editor->QueueParamRefresh(87);
  });
  // Joining first means the other thread's queue call is over, so a knob that is still linear
  // shows the change was held back and not merely late.
  other.join();
  EXPECT_FALSE(knob->circular());
  Idle();
  EXPECT_TRUE(knob->circular());
}

TEST_F(SynthEditorBaseTest, AModulationDestinationFromTheHostsThreadChangesTheDisplayOnlyInIdle) {
  ASSERT_NE(AmountDisplay(0), nullptr);
  SetListValue(76, 6);  // "Cutoff Filter"
  Idle();
  EXPECT_EQ(AmountDisplay(0)->Range(), 0);
  // "Pitch Osc 1" chosen by automation on the host's thread.
  std::thread automation([this] { SetListValue(76, 2); });
  automation.join();
  EXPECT_EQ(AmountDisplay(0)->Range(), 0) << "no view work on the automation thread";
  Idle();
  EXPECT_EQ(AmountDisplay(0)->Range(), 24);
  char text[32];
  // The full amount of 1.0 over a range of 24 reads "24:00". A range of 0 marks a destination that
  // is not a pitch.
  AmountDisplay(0)->FormatValue(1.0f, text, sizeof text);
  EXPECT_STREQ(text, "24:00");
  SetListValue(77, 9);  // "Main Pitch": twelve
  Idle();
  EXPECT_EQ(AmountDisplay(1)->Range(), 12);
  SetListValue(76, 6);
  Idle();
  EXPECT_EQ(AmountDisplay(0)->Range(), 0);
  AmountDisplay(0)->FormatValue(0.5f, text, sizeof text);
  char own[64] = {};
  plugin->getParameterDisplay(40, own);
  EXPECT_STREQ(text, own) << "a non-pitch destination shows the amount's own text";
}

TEST_F(SynthEditorBaseTest, EveryOneOfThe94ParametersHasItsElementOrItsView) {
  int views = 0;
  for (int32_t n = 0; n < 94; ++n) {
    // A page switch is registered as a view and has no element to check, so the loop skips to the
    // next number.
    if (editor->View(n)) {
      ++views;
      EXPECT_EQ(editor->View(n)->kind(), ControlBase::kPageSwitch) << n;
      continue;
    }
    EXPECT_EQ(editor->Element(n).Param(), n) << n;
    EXPECT_TRUE(editor->Element(n).Shown()) << n;
  }
  EXPECT_EQ(views, 3) << "the three page hot spots 59, 85 and 86";
  // The main page holds its controls; the second page the knob movement, tuning and bend range.
  EXPECT_GT(editor->MainPanel()->ChildCount(), 60);
  EXPECT_EQ(editor->SecondPanel()->ChildCount(), 4);
}

TEST_F(SynthEditorBaseTest, AViewNumberAbove639LandsOn639) {
  auto* spot = new HotSpot(MakeRect(0, 0, 5, 5), nullptr, 0, plugin.get(), 30, 0, 0);
  editor->RegisterView(spot, 700, editor->MainPanel());
  EXPECT_EQ(editor->View(639), spot);
}

TEST_F(SynthEditorBaseTest, ElementsShowTheirTexts) {
  ParamElement unbound;
  unbound.ShowElementValueText(0.4f);
  EXPECT_STREQ(unbound.ValueText(), "- - -");
  char display[64] = {};
  plugin->getParameterDisplay(44, display);
  EXPECT_STREQ(editor->Element(44).ValueText(), display);
  // A text edit of light text gets the dark background.
  ParamElement edit;
  // The two fields lie one below the other on the same surface, rows 250 to 259 and 260 to 269.
  // The sampled points at x = 45 are near the right edge of each, inside the field, to read
  // background rather than text.
  edit.MakeTextEditElement(100, editor, plugin.get(), editor->MainPanel(), MakeRect(10, 250, 40, 10),
                           KitColour{200, 200, 200, 0}, nullptr);
  ASSERT_NE(edit.TextEdit(), nullptr);
  KitSurface s(100, 300);
  edit.TextEdit()->draw(&s);
  EXPECT_EQ(s.At(45, 255), 0x141428u);
  ParamElement dark;
  dark.MakeTextEditElement(101, editor, plugin.get(), editor->MainPanel(), MakeRect(10, 260, 40, 10),
                           KitColour{49, 60, 90, 0}, nullptr);
  dark.TextEdit()->draw(&s);
  EXPECT_EQ(s.At(45, 265), 0xF0F0FFu);
}

TEST_F(SynthEditorBaseTest, AnOptionMenuSendsItsEntriesEvenlyOverTheRange) {
  ParamElement& menu = editor->Element(28);  // "LFO 1 Wave"
  ASSERT_EQ(menu.kind(), ParamElement::kOptionMenu);
  const ParamInfo info = menu.Info();
  const int32_t span = info.maximum - info.minimum;
  // At least three entries are needed: with two, the ends alone would match and even spacing would
  // go untested. It also keeps the division below away from zero.
  ASSERT_GT(span, 1);
  ASSERT_EQ(menu.OptionMenu()->nbEntries(), span + 1);
  for (int32_t i = 0; i <= span; ++i) {
    menu.OptionMenu()->setCurrent(i);
    // The change is reported by hand, so no pop-up has to open. With a span of 5, entry 2 must
    // arrive as 0.4.
    menu.ElementValueChanged(nullptr, menu.OptionMenu());
    EXPECT_EQ(plugin->GetVstParamValue(28), info.minimum + i) << i;
    EXPECT_FLOAT_EQ(plugin->getParameter(28), static_cast<float>(i) / span) << i;
  }
}

TEST_F(SynthEditorBaseTest, ThePresetButtonsStepThroughTheFolderOfTheLastLoadedFile) {
  char folder[MAX_PATH];
  GetModuleFileNameA(library_, folder, sizeof folder);
  *std::strrchr(folder, '\\') = '\0';
  const std::string first = std::string(folder) + "\\FreeOrielFx\\01 Init.fxp";
  ASSERT_TRUE(plugin->LoadFxpFile(first.c_str()));
  // The buttons step from the path stored under this key, and a step stores the new file's path
  // there in turn.
  store.WriteText("OrielLoadPresetPath", first.c_str());
  char before[64] = {};
  plugin->getProgramName(before);
  HWND frame = FindWindowExA(host_, nullptr, "OrielEditorFrame", nullptr);
  ASSERT_NE(frame, nullptr);
  // The "next" button at (639, 207).
  PostMessageA(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(645, 213));
  // Posted messages wait in the queue until Idle() dispatches them, press before release. The
  // point lies 6 pixels inside the button's corner.
  PostMessageA(frame, WM_LBUTTONUP, 0, MAKELPARAM(645, 213));
  Idle();
  char after[64] = {};
  plugin->getProgramName(after);
  EXPECT_STRNE(after, before) << "the next preset file was loaded";
  char remembered[MAX_PATH] = {};
  ASSERT_TRUE(store.ReadText("OrielLoadPresetPath", remembered, sizeof remembered));
  EXPECT_NE(std::string(remembered), first);
  // "previous" at (609, 207) goes back.
  PostMessageA(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(615, 213));
  PostMessageA(frame, WM_LBUTTONUP, 0, MAKELPARAM(615, 213));
  Idle();
  char back[64] = {};
  plugin->getProgramName(back);
  EXPECT_STREQ(back, before);
}

}  // namespace
}  // namespace oriel_test

namespace oriel_test {
namespace {

// Acts on the dialogs the file buttons open, as a user does: names the file and presses OK, and
// answers the overwrite question.
struct DialogPlan {
  // Exact window title to look for; a null title would match any dialog.
  const char* title = nullptr;
  std::string file;
  int overwriteAnswer = IDNO;
  // Set once the name is entered and OK is posted. From then on the callback looks only for the
  // overwrite question.
  bool named = false;
  bool asked = false;
};
// Global because a timer callback receives no pointer of the caller's. It runs on the test's own
// thread, from message dispatch, so no lock is needed.
DialogPlan g_dialog;

// Called from the modal dialog's own message loop while the test is still inside ClickButton(). A
// tick that finds no dialog does nothing and the next one tries again.
void CALLBACK ActOnFileDialog(HWND, UINT, UINT_PTR, DWORD) {
  if (!g_dialog.named) {
    HWND dialog = FindWindowA("#32770", g_dialog.title);
    if (!dialog) return;
    // Both ids are filled, as setting the text of a control the dialog lacks simply fails.
    SetDlgItemTextA(dialog, 1152, g_dialog.file.c_str());  // the file name field
    SetDlgItemTextA(dialog, 1148, g_dialog.file.c_str());
    // Posted, not sent: OK may open the overwrite question, and a send would not return until that
    // was answered. "named" would still be false and later ticks would never reach the question.
    PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    g_dialog.named = true;
    return;
  }
  if (HWND box = FindWindowA("#32770", "Overwrite existing file")) {
    PostMessageA(box, WM_COMMAND, g_dialog.overwriteAnswer, 0);
    g_dialog.asked = true;
  }
}

class SynthEditorFilesTest : public SynthEditorBaseTest {
 protected:
  void SetUp() override {
    SynthEditorBaseTest::SetUp();
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    folder_ = std::string(temp) + "oriel_editor_files_" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
    // Without a window the system picks the timer's id, which must be kept for KillTimer.
    timer_ = SetTimer(nullptr, 0, 150, ActOnFileDialog);
  }
  void TearDown() override {
    KillTimer(nullptr, timer_);
    // The folder can be removed only when empty. Deleting a file the test never made fails
    // harmlessly.
    for (const char* name : {"\\made.fxp", "\\kept.fxp"}) DeleteFileA((folder_ + name).c_str());
    RemoveDirectoryA(folder_.c_str());
    SynthEditorBaseTest::TearDown();
  }
  // Returns after any dialog opened by the click has closed, because the dialog runs inside
  // Idle(). The plan's flags can be read straight afterwards.
  void ClickButton(int x) {
    HWND frame = FindWindowExA(host_, nullptr, "OrielEditorFrame", nullptr);
    PostMessageA(frame, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, 213));
    PostMessageA(frame, WM_LBUTTONUP, 0, MAKELPARAM(x, 213));
    Idle();
  }
  // A file that cannot be opened gives an empty string, the same as an empty file.
  static std::string Contents(const std::string& path) {
    std::string bytes;
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE) return bytes;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(f, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
    CloseHandle(f);
    return bytes;
  }
  std::string folder_;
  UINT_PTR timer_ = 0;
};

TEST_F(SynthEditorFilesTest, TheExportButtonWritesTheProgramAndRemembersItsFolderUnderFileDialog) {
  g_dialog = DialogPlan{"Export Sound Program", folder_ + "\\made.fxp", IDNO, false, false};
  // 659 is 5 pixels into the export button, which starts 45 to the right of "previous" at 609.
  ClickButton(609 + 45 + 5);
  ASSERT_TRUE(g_dialog.named) << "no save dialog opened";
  const std::string written = Contents(folder_ + "\\made.fxp");
  ASSERT_GT(written.size(), 60u);
  // "CcnK" is the mark an FXP file begins with.
  EXPECT_EQ(written.substr(0, 4), "CcnK");
  char remembered[MAX_PATH] = {};
  ASSERT_TRUE(store.ReadText("FileDialog", remembered, sizeof remembered));
  EXPECT_EQ(std::string(remembered), folder_);
  // Export leaves the import button's key alone: each button remembers its own folder.
  EXPECT_FALSE(store.HasValue("OrielPresets"));
}

TEST_F(SynthEditorFilesTest, SavingOverAFileAndAnsweringNoKeepsTheFile) {
  const std::string kept = folder_ + "\\kept.fxp";
  HANDLE f = CreateFileA(kept.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD n = 0;
  WriteFile(f, "mine", 4, &n, nullptr);
  // Opened without sharing, the file must be closed before the click or the plug-in could not open
  // it.
  CloseHandle(f);
  g_dialog = DialogPlan{"Export Sound Program", kept, IDNO, false, false};
  ClickButton(609 + 45 + 5);
  EXPECT_TRUE(g_dialog.asked) << "no overwrite question";
  EXPECT_EQ(Contents(kept), "mine");
  // A fresh plan clears both flags; with "named" left true, the second dialog would never be
  // filled in.
  g_dialog = DialogPlan{"Export Sound Program", kept, IDYES, false, false};
  ClickButton(609 + 45 + 5);
  EXPECT_TRUE(g_dialog.asked);
  EXPECT_EQ(Contents(kept).substr(0, 4), "CcnK") << "answered Yes, the program is written over it";
}

TEST_F(SynthEditorFilesTest, TheImportButtonLoadsTheChosenProgramAndRemembersItsFolderUnderOrielPresets) {
  char library[MAX_PATH];
  GetModuleFileNameA(library_, library, sizeof library);
  *std::strrchr(library, '\\') = '\0';
  const std::string presets = std::string(library) + "\\FreeOrielFx";
  char before[64] = {};
  plugin->getProgramName(before);
  g_dialog = DialogPlan{"Import Sound Program", presets + "\\03 Saw Lead.fxp", IDNO, false, false};
  ClickButton(609 + 15 + 5);
  ASSERT_TRUE(g_dialog.named) << "no open dialog opened";
  char after[64] = {};
  plugin->getProgramName(after);
  EXPECT_STRNE(after, before);
  char remembered[MAX_PATH] = {};
  ASSERT_TRUE(store.ReadText("OrielPresets", remembered, sizeof remembered));
  // The folder alone is stored, without the file name.
  EXPECT_EQ(std::string(remembered), presets);
}

}  // namespace
}  // namespace oriel_test
