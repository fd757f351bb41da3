/*
 * Follows an exception from its code to the finished error report. The plain tests give ready
 * facts to the functions that name a code, form the mode mark and build the text and mail body.
 * The fixture tests set breadcrumbs and global state, call ReportException and look at Shown(),
 * ReportText and ReportMailBody. Whether a report is shown, dropped, logged or only kept as text
 * depends on shared state such as UiThreadId, AppClosing and a report already on screen, so these
 * tests rely on the fixture's SetUp to reset it.
 */
#include "base/exception_report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/message_dialog.h"
#include "tests/base/exception_report_fixture.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::ReportTest;

// Stands between the body and the closing line when the second field of the facts is 0. It belongs
// to the shown text only, not to the mail body.
const char kContinue[] =
    "Program execution should continue as normal but you are advised to save a separate copy of "
    "the song in case of further problems.\n\n";

TEST(ExceptionNames, KnownCodesHaveTheirNamesAndOthersNone) {
  const struct {
    uint32_t code;
    const char* name;
  } cases[] = {
      {0xC0000005u, "Access Violation"},       {0xC0000094u, "Integer Divide by Zero"},
      {0xC000008Eu, "FP Divide by Zero"},      {0xC00000FDu, "Stack Overflow"},
      {0x80000001u, "Guard Page Error"},       {0xC0000096u, "Priviliged Instruction"},
      {0xC0000025u, "Non continuable Exception"}, {0x80000003u, "Breakpoint Encountered"},
      {0x80000004u, "Single Step Error"},      {0xE06D7363u, "C++ Exception"},
  };
  for (const auto& c : cases) {
    ASSERT_NE(ExceptionName(c.code), nullptr) << std::hex << c.code;
    EXPECT_STREQ(ExceptionName(c.code), c.name);
  }
  EXPECT_EQ(ExceptionName(0), nullptr);
  // A code without a name gives null, and the report then falls back on the number itself, as in
  // "Exception error 12345678".
  EXPECT_EQ(ExceptionName(0xC0000007u), nullptr);
}

TEST(ExceptionReportMode, MarksADivisionThatDiffersFromTheSetting) {
  const struct {
    unsigned inEffect, setting;
    int outputs;
    const char* expected;
  } cases[] = {{1, 1, 1, "S1"}, {8, 8, 3, "S3"}, {1, 8, 2, "W2"}, {16, 4, 1, "W1"}};
  // The letter is S when the division in effect equals the setting and W when it differs, whether
  // smaller (1 against 8) or larger (16 against 4). The number of outputs follows, so 1, 8 and 2
  // give "W2".
  for (const auto& c : cases) {
    char mode[16];
    FormatReportMode(mode, sizeof mode, c.inEffect, c.setting, c.outputs);
    EXPECT_STREQ(mode, c.expected);
  }
}

TEST(ExceptionReportText, ExceptionCarryingOnWithActivePlugin) {
  char text[ReportTextSize], body[ReportTextSize];
  ExceptionReportFacts facts{"in plugin handler", 0,    'E',          0xC0000005u,
                             "9C42 - 1:0001",     "S1", "Test Synth", "help@example.org"};
  // One size is passed for both buffers, so they must be equally large.
  BuildExceptionReportText(facts, text, body, sizeof text);
  // The error code is put together from the area letter, the breadcrumb text and the mode mark
  // followed by 542: 'E', "9C42 - 1:0001" and "S1" give "E9C42 - 1:0001 - S1542". The plug-in line
  // ends with \r\n pairs, while the rest uses a plain \n.
  const std::string expectedBody =
      "The following error has occurred:\n\nAccess Violation in plugin handler.\n\n"
      "Error Code:  E9C42 - 1:0001 - S1542\n\nCurrently active plugin:  Test Synth\r\n\r\n";
  EXPECT_EQ(std::string(body), expectedBody);
  EXPECT_EQ(std::string(text),
            expectedBody + kContinue +
                "If this error occurs repeatedly, please forward the above error code to "
                "help@example.org.");
}

TEST(ExceptionReportText, ReportWithoutExceptionAndUnknownCodes) {
  char text[ReportTextSize], body[ReportTextSize];
  // With exception code 0 there is no name to put in front, so the caller's words stand alone and
  // get no full stop. The empty plug-in name leaves out the plug-in line.
  ExceptionReportFacts timeout{"Timeout in Mixer Thread", 1, 'I', 0, "0000", "W2", "", "a@b"};
  BuildExceptionReportText(timeout, text, body, sizeof text);
  EXPECT_EQ(std::string(text),
            "The following error has occurred:\n\nTimeout in Mixer Thread\n\n"
            "Error Code:  I0000 - W2542\n\n"
            "If this error occurs repeatedly, please forward the above error code to a@b.");
  EXPECT_EQ(std::string(body),
            "The following error has occurred:\n\nTimeout in Mixer Thread\n\n"
            "Error Code:  I0000 - W2542\n\n");

  // A null plug-in name is accepted just like an empty one.
  ExceptionReportFacts unknown{"during timer handler", 1, 'J', 0x12345678u, "0000", "S1",
                               nullptr, "a@b"};
  BuildExceptionReportText(unknown, text, body, sizeof text);
  EXPECT_NE(std::string(text).find("Exception error 12345678 during timer handler.\n\n"),
            std::string::npos);
}

TEST(ExceptionReportText, OverlongPartsAreCutAndTerminated) {
  // Either long part alone is far more than the 256 bytes of a buffer, so the cut already falls
  // inside the first one.
  std::string huge(3000, 'x');
  char text[256], body[256];
  // Filled with non-zero bytes so that a missing terminator cannot be hidden by a zero that
  // happened to be there.
  std::memset(text, 'z', sizeof text);
  ExceptionReportFacts facts{huge.c_str(), 0, 'D', 0xC0000005u, "0000", "S1", huge.c_str(), "a"};
  BuildExceptionReportText(facts, text, body, sizeof text);
  // A length of 255 in 256 bytes means the buffer is used to the full and the last byte holds the
  // terminator.
  EXPECT_EQ(std::strlen(text), sizeof text - 1);
  EXPECT_EQ(std::strlen(body), sizeof body - 1);
}

// The services alone have no engine: the report reads its mode mark through the engine hook,
// here a stand-in with one output device and the division as set.
int g_engine_halts = 0;
// Number of messages already shown when the engine was halted; -1 means no halt took place, which
// 0 could not tell apart from a halt before the first message.
int g_messages_at_halt = -1;

class ExceptionReportTest : public ReportTest {
 protected:
  void SetUp() override {
    // Must come first: the base saves the hooks then in place, and its TearDown puts them back.
    // Called after the hooks below were set, it would save these instead and leave them installed
    // for later tests.
    ReportTest::SetUp();
    g_engine_halts = 0;
    g_messages_at_halt = -1;
    SetExceptionReportHooks({[](unsigned* inEffect, unsigned* perBar, int* devices) {
                               *inEffect = 4;
                               *perBar = 4;
                               *devices = 1;
                             },
                             [] {
                               ++g_engine_halts;
                               g_messages_at_halt = static_cast<int>(Shown().size());
                             }});
  }
  void TearDown() override { ReportTest::TearDown(); }
};

TEST_F(ExceptionReportTest, TheEngineHooksGiveTheModeMarkAndHaltTheEngineBeforeTheReport) {
  // Replaces the hooks from SetUp with ones where 8 is in effect against a setting of 4, on two
  // devices, so the mark must read W2.
  SetExceptionReportHooks({[](unsigned* inEffect, unsigned* perBar, int* devices) {
                             *inEffect = 8;
                             *perBar = 4;
                             *devices = 2;
                           },
                           [] {
                             ++g_engine_halts;
                             g_messages_at_halt = static_cast<int>(Shown().size());
                           }});
  ReportException("during timer handler", 0, 'J', 0xC0000005u);
  auto shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find(" - W2"), std::string::npos) << shown[0].text;
  EXPECT_EQ(g_engine_halts, 1);
  EXPECT_EQ(g_messages_at_halt, 0);  // halted before the report was shown
  // Without the hooks (a program of the services alone) the mark reads "S0" and nothing halts.
  SetExceptionReportHooks({});
  ReportException("during timer handler", 0, 'J', 0xC0000005u);
  ASSERT_EQ(Shown().size(), 2u);
  EXPECT_NE(Shown()[1].text.find(" - S0"), std::string::npos) << Shown()[1].text;
  EXPECT_EQ(g_engine_halts, 1);
}

TEST_F(ExceptionReportTest, AContainedFaultIsReportedWithoutHaltingTheEngine) {
  // The text still tells the user that the program should continue; only the halt of the engine is
  // left out.
  ReportContainedException("in plugin handler", 'E', 0xC0000005u);
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_NE(Shown()[0].text.find("Access Violation in plugin handler."), std::string::npos) << Shown()[0].text;
  EXPECT_NE(Shown()[0].text.find("Program execution should continue"), std::string::npos);
  EXPECT_EQ(g_engine_halts, 0);
  // The next report of a fault nobody contained halts as before.
  ReportException("Exception error in Mixer Thread", 0, 'I', 0xC0000005u);
  ASSERT_EQ(Shown().size(), 2u);
  EXPECT_EQ(g_engine_halts, 1);
}

TEST_F(ExceptionReportTest, MainWindowCommandGivesTheDocumentedErrorCode) {
  // 40002 is 0x9C42, which follows the area letter 'D' as D9C42.
  SetBreadcrumb(BreadcrumbUiThread, 40002);
  ReportException("during main message handler", 0, 'D', 0xC0000005u);
  auto shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Application Error");
  EXPECT_EQ(shown[0].type, MessageOk | MessageIconStop);
  EXPECT_NE(shown[0].text.find("Access Violation during main message handler.\n\n"
                               "Error Code:  D9C42 - S1542\n\n"),
            std::string::npos)
      << shown[0].text;
  // The dialog gets the same text that stays behind in the global ReportText.
  EXPECT_EQ(shown[0].text, ReportText);
  // Released as soon as the message is answered; left at 1, it would make the next report look
  // like a second one at the same time.
  EXPECT_EQ(ReportInProgress.load(), 0);
  EXPECT_EQ(ContinueReportShown.load(), 1);
}

TEST_F(ExceptionReportTest, OnlyOneReportAtATime) {
  // Exceptions while the first report is on screen, on another thread and on the interface
  // thread itself (a handler the dialog's own loop ran), are dropped: neither is shown nor
  // takes the place of the report on screen.
  OnShow([] {
    std::thread other([] { ReportException("processing track 3 audio buffer", 0, 'S', 0xC0000094u); });
    // Waiting here makes sure the other thread's attempt falls while the first report is still on
    // screen. It also means that a dropped report has to return at once: if it waited for the
    // dialog to close, the two threads would block each other.
    other.join();
    ReportException("during keypad message handler", 0, 'A', 0xC0000094u);
  });
  ReportException("during timer handler", 0, 'J', 0xC0000005u);
  // Taken out before the next report, which would otherwise start the two nested ones again from
  // inside the hook.
  OnShow(nullptr);
  auto shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].text.find("during timer handler"), std::string::npos);
  EXPECT_NE(std::string(ReportText).find("during timer handler"), std::string::npos) << ReportText;
  // Once closed, the next report shows again.
  ReportException("during Start Play", 0, 'B', 0xC0000094u);
  EXPECT_EQ(Shown().size(), 2u);
}

TEST_F(ExceptionReportTest, NoSecondReportDuringExitAfterOneWasShown) {
  // Set before the first report. Outside of closing, a second report is shown once the first is
  // gone; here it must be dropped.
  AppClosing.store(1);
  ReportException("during application exit", 0, 'D', 0xC0000005u);
  ASSERT_EQ(Shown().size(), 1u);  // the first one during Exit is still shown
  ReportException("during application exit", 0, 'D', 0xC0000005u);
  EXPECT_EQ(Shown().size(), 1u);
}

TEST_F(ExceptionReportTest, OffThreadReportWithoutMainWindowLeavesRoomForTheNext) {
  // SetUp stored the test's own thread as the interface thread, so this worker may build the text
  // but not show it.
  std::thread worker([] { ReportException("Exception error in File Thread", 0, 'I', 0xC0000005u); });
  worker.join();
  EXPECT_TRUE(Shown().empty());  // only the user-interface thread shows reports
  // The report must give up its place even though nobody showed it, or the one below would be
  // dropped.
  EXPECT_EQ(ReportInProgress.load(), 0);
  EXPECT_NE(std::string(ReportText).find("Exception error in File Thread"), std::string::npos);
  ReportException("during timer handler", 0, 'J', 0xC0000005u);
  EXPECT_EQ(Shown().size(), 1u);
}

// Before the interface thread's id is stored (early start-up, "-uninstall", "/autorun") no
// window would show a posted report: the thread that caught it shows it.
TEST_F(ExceptionReportTest, BeforeTheInterfaceThreadIsKnownTheReportIsShownAtOnce) {
  UiThreadId.store(0);
  // 1000 is 0x3E8 and is padded to four digits, which gives C03E8.
  SetBreadcrumb(BreadcrumbUiThread, 1000);
  ReportException("while loading program", 1, 'C', 0xC0000005u);
  auto shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Application Error");
  EXPECT_EQ(shown[0].type, MessageOk | MessageIconStop);
  EXPECT_NE(shown[0].text.find("Access Violation while loading program.\n\n"
                               "Error Code:  C03E8 - S1542\n\n"),
            std::string::npos)
      << shown[0].text;
  EXPECT_EQ(ReportInProgress.load(), 0);
  ReportException("while loading program", 1, 'C', 0xC0000094u);
  EXPECT_EQ(Shown().size(), 2u);
}

// The plug-in scan child has no interface thread and shows nothing of its own: its reports go to
// the setup log in the program folder, and the child is marked as failed.
TEST_F(ExceptionReportTest, ScanChildLogsItsReportsAndShowsNone) {
  corvina_test::TempFolder folder;
  // The file "x" serves only to get the folder with its separator at the end: without the last
  // character, ".../x" becomes ".../".
  const std::string file = folder.File("x");
  char savedFolder[sizeof ProgramFolder];
  std::memcpy(savedFolder, ProgramFolder, sizeof savedFolder);
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", file.substr(0, file.size() - 1).c_str());
  UiThreadId.store(0);
  // Together with the unknown interface thread this is the state of a scan child. With UiThreadId
  // at 0 alone the report would be shown at once.
  PluginScanChild = 1;
  ReportException("in plugin handler", 0, 'E', 0xC0000005u);
  EXPECT_EQ(ScanChildReported.load(), 1);
  ReportException("while loading program", 1, 'C', 0xE06D7363u);
  // Both globals are put back before the checks, so that later tests do not run as a scan child or
  // with a temporary program folder.
  PluginScanChild = 0;
  std::memcpy(ProgramFolder, savedFolder, sizeof savedFolder);

  EXPECT_TRUE(Shown().empty());
  EXPECT_EQ(ReportInProgress.load(), 0);
  // Both reports must be found, so the second is added to the log and does not replace the first.
  const std::string log = corvina_test::ReadWholeFile(folder.File("plugin_setup_log.txt"));
  EXPECT_NE(log.find("Access Violation in plugin handler."), std::string::npos) << log;
  EXPECT_NE(log.find("C++ Exception while loading program."), std::string::npos) << log;
}

TEST_F(ExceptionReportTest, ActivePluginNameEntersReportAndMailBody) {
  // The name is taken from this global and not passed by the caller, so it has to be set before
  // the report is made.
  std::strcpy(ActivePluginName, "Crashy Delay");
  ReportException("in VST callback handler", 0, 'E', 0xC000001Du);
  EXPECT_NE(std::string(ReportText).find("Illegal Instruction in VST callback handler."),
            std::string::npos);
  EXPECT_NE(std::string(ReportMailBody).find("Currently active plugin:  Crashy Delay\r\n\r\n"),
            std::string::npos);
  // The advice to save a copy is meant for the user at the screen, and the mail body goes without
  // it although the second argument is 0.
  EXPECT_EQ(std::string(ReportMailBody).find("Program execution"), std::string::npos);
}

}  // namespace
