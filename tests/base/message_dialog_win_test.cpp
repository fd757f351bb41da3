// The real message dialog under Wine: a driver thread finds the dialog, reads where its buttons
// were placed and presses one through the button itself.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "base/exception_report.h"
#include "base/message_dialog.h"
#include "base/shell_services.h"
#include "resources/resource_ids.h"

namespace {

const int kButtonIds[] = {IDC_MESSAGE_OK, IDC_MESSAGE_CANCEL, IDC_MESSAGE_YES,
                          IDC_MESSAGE_NO, IDC_MESSAGE_OK_TO_ALL, IDC_MESSAGE_NO_TO_ALL};

LRESULT CALLBACK TestMainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == DeferredMessageBoxMessage) {
    ShowDeferredMessage();
    return 0;
  }
  if (message == ErrorReportMessage) {
    ShowExceptionReport();
    return 0;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// Ends every dialog of this thread that is still open: a safety net so that a test whose driver
// missed its dialog fails instead of hanging.
BOOL CALLBACK EndStrayDialog(HWND window, LPARAM) {
  char cls[16];
  if (GetClassNameA(window, cls, sizeof cls) && std::string(cls) == "#32770")
    EndDialog(window, -1);
  return TRUE;
}
void CALLBACK MessageSafetyTimer(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), EndStrayDialog, 0);
}

struct Placed {
  bool visible = false;
  RECT rect{};  // in the dialog's client coordinates
  std::string label;
};

struct Seen {
  bool found = false;
  RECT window{};
  RECT client{};
  Placed buttons[6];
  int focusId = -1;
  bool mainEnabled = true;
  bool closeGreyed = false;
  std::string text;
};

Placed& ButtonOf(Seen& seen, int id) {
  for (int i = 0; i < 6; ++i)
    if (kButtonIds[i] == id) return seen.buttons[i];
  return seen.buttons[0];
}

// Waits on its own thread for a visible dialog with the given caption, records it, then acts.
class DialogDriver {
 public:
  DialogDriver(const char* title, std::function<void(HWND)> act) {
    uiThread_ = GetCurrentThreadId();
    thread_ = std::thread([this, t = std::string(title), act] { Run(t, act); });
  }
  ~DialogDriver() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  Seen seen;

 private:
  void Run(const std::string& title, const std::function<void(HWND)>& act) {
    HWND dialog = nullptr;
    for (int i = 0; i < 1000 && !dialog; ++i) {
      HWND w = FindWindowA("#32770", title.c_str());
      if (w && IsWindowVisible(w)) dialog = w;
      else Sleep(10);
    }
    if (!dialog) return;
    Sleep(50);  // let the dialog finish its first paint
    seen.found = true;
    GetWindowRect(dialog, &seen.window);
    GetClientRect(dialog, &seen.client);
    for (int i = 0; i < 6; ++i) {
      HWND b = GetDlgItem(dialog, kButtonIds[i]);
      if (!b) continue;
      seen.buttons[i].visible = IsWindowVisible(b) != 0;
      GetWindowRect(b, &seen.buttons[i].rect);
      MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&seen.buttons[i].rect), 2);
      char label[64] = "";
      GetWindowTextA(b, label, sizeof label);
      seen.buttons[i].label = label;
    }
    // Under Wine the dialog can be shown before its activation has reached the thread (the X
    // server's focus events come later on a busy machine): the focus is read once it is on one of
    // the dialog's controls, or after ten seconds (two were seen to run out with every Wine test
    // of the suite running beside it).
    for (int i = 0; i < 1000 && seen.focusId < 0; ++i) {
      GUITHREADINFO info{};
      info.cbSize = sizeof info;
      if (GetGUIThreadInfo(uiThread_, &info) && info.hwndFocus && GetParent(info.hwndFocus) == dialog)
        seen.focusId = GetDlgCtrlID(info.hwndFocus);
      else
        Sleep(10);
    }
    seen.mainEnabled = IsWindowEnabled(static_cast<HWND>(MainWindow)) != 0;
    UINT state = GetMenuState(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND);
    seen.closeGreyed = state != static_cast<UINT>(-1) && (state & MF_GRAYED);
    char text[1024] = "";
    GetDlgItemTextA(dialog, IDC_MESSAGE_TEXT, text, sizeof text);
    seen.text = text;
    act(dialog);
  }
  DWORD uiThread_;
  std::thread thread_;
};

void Click(HWND dialog, int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }

class MessageDialogWinTest : public testing::Test {
 protected:
  // One main window for the whole suite: without a window manager Wine waits two seconds for
  // every visible top-level window it takes down.
  static void SetUpTestSuite() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = TestMainProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "CorvinaDialogTestMain";
    RegisterClassA(&wc);
    main_ = CreateWindowA("CorvinaDialogTestMain", "Corvina", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                          10, 10, 400, 300, nullptr, nullptr, wc.hInstance, nullptr);
  }
  static void TearDownTestSuite() {
    DestroyWindow(main_);
    main_ = nullptr;
  }
  void SetUp() override {
    ASSERT_NE(main_, nullptr);
    EnableWindow(main_, TRUE);
    MainWindow = main_;
    UiThreadId.store(CurrentThreadId());
    AppRunning = 1;
    SetMessageAnswerHook(nullptr);
    ResetExceptionReportState();
    safety_ = SetTimer(nullptr, 0, 20000, MessageSafetyTimer);
  }
  void TearDown() override {
    KillTimer(nullptr, safety_);
    SetMessageAnswerHook(nullptr);
    AppRunning = 0;
    UiThreadId.store(0);
    MainWindow = nullptr;
    ResetExceptionReportState();
    for (int16_t slot = 0; slot < BreadcrumbSlotCount; ++slot) SetBreadcrumb(slot, 0);
  }
  // Runs this thread's messages until done() holds, for at most two seconds.
  static void PumpUntil(const std::function<bool()>& done) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done() && std::chrono::steady_clock::now() < until) {
      MSG msg;
      while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
      }
      Sleep(5);
    }
  }
  static int LineHeight() {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(GetMessageFont()));
    RECT r{0, 0, 400, 0};
    DrawTextA(dc, "One line", -1, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return r.bottom - r.top;
  }
  static HWND main_;
  UINT_PTR safety_ = 0;
};

HWND MessageDialogWinTest::main_ = nullptr;

TEST_F(MessageDialogWinTest, YesNoQuestionIsAnsweredThroughItsRealButton) {
  DialogDriver driver("Replace Sample", [](HWND d) { Click(d, IDC_MESSAGE_NO); });
  int answer = ShowMessageDialog(MainWindow, "Replace the sample of this track with the dropped file?",
                                 "Replace Sample", MessageYesNo | MessageIconQuestion);
  driver.Join();
  ASSERT_TRUE(driver.seen.found);
  EXPECT_EQ(answer, AnswerNo);

  Seen& s = driver.seen;
  for (int id : kButtonIds)
    EXPECT_EQ(ButtonOf(s, id).visible, id == IDC_MESSAGE_YES || id == IDC_MESSAGE_NO) << id;
  const RECT& yes = ButtonOf(s, IDC_MESSAGE_YES).rect;
  const RECT& no = ButtonOf(s, IDC_MESSAGE_NO).rect;
  int buttonHeight = yes.bottom - yes.top;
  int centre = s.client.right / 2;
  EXPECT_EQ(yes.left, centre - 96);
  EXPECT_EQ(no.left, centre + 16);
  EXPECT_EQ(yes.right - yes.left, 80);
  EXPECT_EQ(no.right - no.left, 80);
  EXPECT_EQ(yes.top, no.top);
  // client height = text + 10 + 2 buttons, button row = text + 10 + button - 13
  EXPECT_EQ(yes.top, s.client.bottom - buttonHeight - 13);
  EXPECT_GE(s.window.right - s.window.left, 320);
  EXPECT_EQ(s.focusId, IDC_MESSAGE_YES);
  EXPECT_TRUE(s.closeGreyed);
  EXPECT_FALSE(s.mainEnabled);
  EXPECT_TRUE(IsWindowEnabled(main_));
}

TEST_F(MessageDialogWinTest, OneLineMessageGetsThreeLinesOfRoomAndOkAnswersOne) {
  DialogDriver driver("Notice", [](HWND d) { Click(d, IDC_MESSAGE_OK); });
  int answer = ShowMessageDialog(MainWindow, "One line", "Notice", MessageOk | MessageIconInformation);
  driver.Join();
  ASSERT_TRUE(driver.seen.found);
  EXPECT_EQ(answer, AnswerOk);
  Seen& s = driver.seen;
  const RECT& ok = ButtonOf(s, IDC_MESSAGE_OK).rect;
  int buttonHeight = ok.bottom - ok.top;
  EXPECT_EQ(s.client.bottom, 3 * LineHeight() + 10 + 2 * buttonHeight);
  EXPECT_EQ(ok.left, s.client.right / 2 - 40);
  EXPECT_EQ(s.window.right - s.window.left, 320);
  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  EXPECT_EQ(s.window.left, (desktop.right - 320) / 2);
  EXPECT_FALSE(s.closeGreyed);
  EXPECT_EQ(s.focusId, IDC_MESSAGE_OK);
  EXPECT_EQ(s.text, "One line");
}

TEST_F(MessageDialogWinTest, SaveQuestionEnterPressesTheFocusedButton) {
  DialogDriver driver("Save Song", [](HWND d) { SendMessageA(d, WM_COMMAND, IDOK, 0); });
  int answer = ShowMessageDialog(MainWindow, "Save changes to the song?", "Save Song",
                                 MessageYesNoCancel | MessageIconQuestion | MessageDefaultButton2);
  driver.Join();
  ASSERT_TRUE(driver.seen.found);
  EXPECT_EQ(answer, AnswerNo);
  Seen& s = driver.seen;
  EXPECT_EQ(ButtonOf(s, IDC_MESSAGE_YES).label, "&Save");
  EXPECT_EQ(ButtonOf(s, IDC_MESSAGE_NO).label, "&Don't Save");
  EXPECT_EQ(ButtonOf(s, IDC_MESSAGE_CANCEL).label, "&Cancel");
  EXPECT_EQ(s.focusId, IDC_MESSAGE_NO);
  EXPECT_TRUE(s.closeGreyed);
  EXPECT_EQ(ButtonOf(s, IDC_MESSAGE_YES).rect.left, s.client.right / 2 - 140);
}

int g_inner_answer = -1;
void CALLBACK OpenInnerDialog(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  g_inner_answer = ShowMessageDialog(MainWindow, "Inner message", "Inner Dialog", MessageOk);
}

TEST_F(MessageDialogWinTest, NestedDialogsEachReEnableWhatTheyDisabled) {
  g_inner_answer = -1;
  std::atomic<bool> outerDisabledDuringInner{false}, outerEnabledAfterInner{false};
  std::atomic<bool> innerAnswered{false};
  DialogDriver inner("Inner Dialog", [&](HWND d) {
    HWND outer = FindWindowA("#32770", "Outer Dialog");
    outerDisabledDuringInner = outer && !IsWindowEnabled(outer);
    Click(d, IDC_MESSAGE_OK);
    innerAnswered = true;
  });
  DialogDriver outer("Outer Dialog", [&](HWND d) {
    for (int i = 0; i < 1000 && !innerAnswered; ++i) Sleep(10);
    // The inner dialog's close re-enables the outer one a moment after its window goes.
    for (int i = 0; i < 200 && !IsWindowEnabled(d); ++i) Sleep(10);
    outerEnabledAfterInner = IsWindowEnabled(d) != 0;
    Click(d, IDC_MESSAGE_CANCEL);
  });
  SetTimer(nullptr, 0, 100, OpenInnerDialog);
  int answer = ShowMessageDialog(MainWindow, "Outer message", "Outer Dialog", MessageOkCancel);
  inner.Join();
  outer.Join();
  EXPECT_EQ(g_inner_answer, AnswerOk);
  EXPECT_EQ(answer, AnswerCancel);
  EXPECT_TRUE(outerDisabledDuringInner);
  EXPECT_TRUE(outerEnabledAfterInner);
  EXPECT_TRUE(IsWindowEnabled(main_));
}

TEST_F(MessageDialogWinTest, PictureMarkerMakesRoomForThePicture) {
  DialogDriver driver("About Picture", [](HWND d) { Click(d, IDC_MESSAGE_OK); });
  ShowMessageDialog(MainWindow, "Corvina\n{sc_about}Version 5.42", "About Picture", MessageOk);
  driver.Join();
  ASSERT_TRUE(driver.seen.found);
  // The picture is 56 high: four line breaks stand in for it.
  EXPECT_EQ(driver.seen.text, "Corvina\n\r\n\r\n\r\n\r\nVersion 5.42");
}

std::atomic<int> g_hook_calls{0};
std::string g_hook_text;
int CountingHook(const char* text, const char*, unsigned) {
  if (g_hook_calls++ == 0) g_hook_text = text;
  return AnswerOk;
}

TEST_F(MessageDialogWinTest, WorkerNoticeWaitsForTheInterfaceThreadAndASecondIsDropped) {
  g_hook_calls = 0;
  g_hook_text.clear();
  SetMessageAnswerHook(CountingHook);
  int first = -1, second = -1;
  std::thread worker([&] {
    first = ShowMessageDialog(nullptr, "first notice", "Corvina", MessageOk);
    second = ShowMessageDialog(nullptr, "second notice", "Corvina", MessageOk);
  });
  worker.join();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(g_hook_calls, 0);  // nothing shown on the worker
  PumpUntil([] { return g_hook_calls > 0; });
  EXPECT_EQ(g_hook_calls, 1);
  EXPECT_EQ(g_hook_text, "first notice");
  EXPECT_EQ(DeferredMessagePending.load(), 0);
}

int* volatile g_null = nullptr;
void Fault(void*) { *g_null = 3; }

// The machine's own mail program stays out of it: with one registered, the report's question
// about mailing it would follow unanswered until the safety timer ends it.
bool NoMailProgramHere(char*, size_t) { return false; }

TEST_F(MessageDialogWinTest, WorkerExceptionReportIsShownInTheRealDialog) {
  SetMailCommandSource(NoMailProgramHere);
  // The services' tests have no engine: its hooks give the report one output device.
  const ExceptionReportHooks savedHooks = CurrentExceptionReportHooks();
  SetExceptionReportHooks({[](unsigned* inEffect, unsigned* perBar, int* devices) {
                             *inEffect = 4;
                             *perBar = 4;
                             *devices = 1;
                           },
                           nullptr});
  struct MailSourceBack {
    ExceptionReportHooks hooks;
    ~MailSourceBack() {
      SetMailCommandSource(nullptr);
      SetExceptionReportHooks(hooks);
    }
  } mailSourceBack{savedHooks};
  SetBreadcrumb(BreadcrumbUiThread, 40002);
  std::atomic<bool> caught{false};
  std::thread worker([&] { caught = RunGuarded("Exception error in Mixer Thread", 'I', Fault, nullptr); });
  worker.join();
  ASSERT_TRUE(caught);
  DialogDriver driver("Application Error", [](HWND d) { Click(d, IDC_MESSAGE_OK); });
  PumpUntil([] { return ReportInProgress.load() == 0; });
  driver.Join();
  ASSERT_TRUE(driver.seen.found);
  EXPECT_NE(driver.seen.text.find("Access Violation Exception error in Mixer Thread.\n\n"
                                  "Error Code:  I9C42 - S1542"),
            std::string::npos)
      << driver.seen.text;
  EXPECT_EQ(ReportInProgress.load(), 0);
  EXPECT_TRUE(IsWindowEnabled(main_));
}

}  // namespace

// A load, a save or a long command shows the system's busy cursor and then the arrow, as often
// as it runs.
TEST(BusyCursor, BusyThenArrowAreTheSystemCursorsEveryTime) {
  const HCURSOR busy = LoadCursorA(nullptr, MAKEINTRESOURCEA(32650));  // IDC_APPSTARTING
  const HCURSOR arrow = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  ASSERT_TRUE(busy && arrow);
  ASSERT_NE(busy, arrow);
  for (int round = 0; round < 2; ++round) {
    ShowBusyCursor();
    EXPECT_EQ(GetCursor(), busy) << "round " << round;
    ShowArrowCursor();
    EXPECT_EQ(GetCursor(), arrow) << "round " << round;
  }
}
