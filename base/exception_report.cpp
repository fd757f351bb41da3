/*
 * Turns a fault into one report text, held in fixed global buffers, and brings it to the user by
 * the way that fits the calling thread. A report first claims ReportInProgress, then gathers the
 * engine mode, the breadcrumbs and the plug-in name, builds the dialog text and the mail body, and
 * is shown directly, handled without an interface, or announced to the main window by a posted
 * message. The claim guards the shared buffers until the chosen way ends, so a second fault in
 * that time is dropped, not queued.
 */
#include "base/exception_report.h"

#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "base/shell_services.h"

std::atomic<int16_t> ReportInProgress{0};
std::atomic<int> ContinueReportShown{0};
int16_t MailDeclined = 0;
char ReportText[ReportTextSize];
char ReportMailBody[ReportTextSize];
char ActivePluginName[ActivePluginNameSize];
char SupportAddress[ReportAddressSize] = "support@corvina-music.example";
char ErrorReportAddress[ReportAddressSize] = "reports@corvina-music.example";

namespace {
// Both hooks are null until the shell installs them. The struct is copied without a lock, so
// installing belongs before other threads can report.
ExceptionReportHooks g_report_hooks{};
}  // namespace

void SetExceptionReportHooks(const ExceptionReportHooks& hooks) { g_report_hooks = hooks; }
const ExceptionReportHooks& CurrentExceptionReportHooks() { return g_report_hooks; }

namespace {

struct ExceptionNameEntry {
  uint32_t code;
  const char* name;
};

const ExceptionNameEntry kExceptionNames[] = {
    {0x80000001u, "Guard Page Error"},
    {0x80000002u, "Data Misalignment"},
    {0x80000003u, "Breakpoint Encountered"},
    {0x80000004u, "Single Step Error"},
    {0xC0000005u, "Access Violation"},
    {0xC0000006u, "Page Error"},
    {0xC0000008u, "Invalid Handle"},
    {0xC000001Du, "Illegal Instruction"},
    {0xC0000025u, "Non continuable Exception"},
    {0xC0000026u, "Invalid Disposition"},
    {0xC000008Cu, "Array Bounds Exceeded"},
    {0xC000008Du, "FP Denormal Operand"},
    {0xC000008Eu, "FP Divide by Zero"},
    {0xC000008Fu, "FP Inexact Result"},
    {0xC0000090u, "FP Invalid Operation"},
    {0xC0000091u, "Floating Point Overflow"},
    {0xC0000092u, "FP Stack Check error"},
    {0xC0000093u, "Floating Point Underflow"},
    {0xC0000094u, "Integer Divide by Zero"},
    {0xC0000095u, "Integer Overflow"},
    {0xC0000096u, "Priviliged Instruction"},
    {0xC00000FDu, "Stack Overflow"},
    {0xE06D7363u, "C++ Exception"},
};

// Appends formatted text at *used, never past size - 1; the buffer stays terminated.
template <class... Args>
void Append(char* out, size_t size, size_t* used, const char* format, Args... args) {
  // At least one character and the terminator must fit: with size 2048, a call at used 2047 adds
  // nothing.
  if (*used + 1 >= size) return;
  int n = std::snprintf(out + *used, size - *used, format, args...);
  if (n < 0) return;
  *used += static_cast<size_t>(n);
  // snprintf returns the length it wanted, not the length it wrote. With size 2048 and used 2000,
  // a text of 100 gives 2100, which is cut back to 2047, the place of the terminator.
  if (*used >= size) *used = size - 1;
}

// Passing null to %s is undefined, so missing facts print as nothing.
const char* OrEmpty(const char* text) { return text ? text : ""; }

// Appends the report to the plug-in setup log of the program folder, which the scan child keeps
// and its owner reads after the child's end.
void LogReportForSetup(const char* text) {
  char path[sizeof ProgramFolder + 32];
  std::snprintf(path, sizeof path, "%s%s", ProgramFolder, PluginSetupLogName);
  // The order of the two opens matters: FileModeWrite keeps the reports already logged, while
  // FileModeCreate would empty the log and so is tried only when the first open fails. The report
  // argument 0 keeps a failure from raising a message box.
  FileHandle log = OpenFileHandle(path, FileModeWrite, 0);
  if (log == InvalidFileHandle) log = OpenFileHandle(path, FileModeCreate, 0);
  if (log == InvalidFileHandle) return;
  // A fresh handle stands at position 0; without the seek the new report would overwrite the
  // oldest one.
  SeekFile(log, 0, SeekFromEnd);
  const char* lines[] = {"\r\n", text, "\r\n"};
  for (const char* line : lines)
    WriteFileBytes(log, line, static_cast<uint32_t>(std::strlen(line)));
  CloseFileHandle(log);
}

// Before the user-interface thread is known (early start-up, "-uninstall", "/autorun", the whole
// plug-in scan child) no main window would ever show a posted report, and the calling thread is
// the only one there is: the scan child, which shows nothing of its own, logs it and ends with
// its failure code; every other mode shows it at once.
void ReportWithoutInterface() {
  // The flag is set even when the log could not be opened, so the child's failure does not depend
  // on the log.
  if (PluginScanChild) {
    LogReportForSetup(ReportText);
    ScanChildReported.store(1);
  } else {
    ShowMessageDialog(nullptr, ReportText, "Application Error", MessageOk | MessageIconStop);
  }
  // ShowExceptionReport does not run on this way, so the claim is released here.
  ReportInProgress.store(0);
}

}  // namespace

std::atomic<int> ScanChildReported{0};

const char* ExceptionName(uint32_t code) {
  for (const ExceptionNameEntry& e : kExceptionNames)
    if (e.code == code) return e.name;
  return nullptr;
}

void FormatReportMode(char* out, size_t size, unsigned buffersInEffect, unsigned mixBuffersPerBar,
                      int outputDevices) {
  if (!out || size == 0) return;
  // For instance, 4 buffers in effect against a setting of 8 with 2 devices gives "W2"; 8 against
  // 8 gives "S2".
  std::snprintf(out, size, "%c%d", buffersInEffect != mixBuffersPerBar ? 'W' : 'S', outputDevices);
}

void BuildExceptionReportText(const ExceptionReportFacts& facts, char* text, char* body,
                              size_t size) {
  if (!text || !body || size == 0) return;
  size_t used = 0;
  text[0] = '\0';
  // Code 0 leaves out the exception name and gives the context a line of its own. The error code
  // line joins its parts: letter A, breadcrumbs "7", mode "S1" and version 310 read "A7 - S1310".
  // The version has at least three digits, so 95 would print as 095.
  if (facts.code != 0) {
    char unnamed[32];
    const char* name = ExceptionName(facts.code);
    if (!name) {
      // The longest result is 24 characters and the terminator, within the 32 bytes.
      std::snprintf(unnamed, sizeof unnamed, "Exception error %08X",
                    static_cast<unsigned>(facts.code));
      name = unnamed;
    }
    Append(text, size, &used,
           "The following error has occurred:\n\n%s %s.\n\nError Code:  %c%s - %s%03d\n\n", name,
           OrEmpty(facts.context), facts.letter, OrEmpty(facts.breadcrumbs), OrEmpty(facts.mode),
           ProgramVersion);
  } else {
    Append(text, size, &used,
           "The following error has occurred:\n\n%s\n\nError Code:  %c%s - %s%03d\n\n",
           OrEmpty(facts.context), facts.letter, OrEmpty(facts.breadcrumbs), OrEmpty(facts.mode),
           ProgramVersion);
  }
  if (facts.activePlugin && facts.activePlugin[0])
    Append(text, size, &used, "Currently active plugin:  %s\r\n\r\n", facts.activePlugin);
  // The body is copied at this point so that the advice and the support address, meant for the
  // dialog, stay out of the mail. Append keeps used at size - 1 or less, so the terminator below
  // is inside body.
  std::memcpy(body, text, used);
  body[used] = '\0';
  if (facts.kind == 0)
    Append(text, size, &used, "%s",
           "Program execution should continue as normal but you are advised to save a separate "
           "copy of the song in case of further problems.\n\n");
  Append(text, size, &used,
         "If this error occurs repeatedly, please forward the above error code to %s.",
         OrEmpty(facts.supportAddress));
}

namespace {

// Whether showing the report in progress halts the engine first.
std::atomic<int> g_reportHalts{1};

void BuildAndShowReport(const char* context, int kind, char letter, uint32_t code, int halts) {
  // Tested before the claim, so leaving here has nothing to release.
  if (ContinueReportShown.load() && AppClosing.load()) return;
  int16_t idle = 0;
  // Only the thread that changes 0 to 1 goes on; from here it is the sole writer of the report
  // buffers. A failed exchange overwrites idle, which is why that is a local.
  if (!ReportInProgress.compare_exchange_strong(idle, 1)) return;
  // Stored after the claim, so a refused report cannot change the choice of the one being shown.
  // It is kept in a global because the showing may happen later on another thread.
  g_reportHalts.store(halts);

  char mode[32];
  unsigned buffersInEffect = 0, mixBuffersPerBar = 0;
  int outputDevices = 0;
  if (g_report_hooks.readEngineMode)
    g_report_hooks.readEngineMode(&buffersInEffect, &mixBuffersPerBar, &outputDevices);
  FormatReportMode(mode, sizeof mode, buffersInEffect, mixBuffersPerBar, outputDevices);
  char crumbs[BreadcrumbTextSize];
  FormatBreadcrumbs(crumbs, sizeof crumbs);
  // The host may be changing the name on another thread: take a terminated copy.
  char plugin[ActivePluginNameSize];
  std::memcpy(plugin, ActivePluginName, sizeof plugin);
  plugin[sizeof plugin - 1] = '\0';

  ExceptionReportFacts facts{context, kind, letter, code, crumbs, mode, plugin, SupportAddress};
  // The facts point at locals and at the caller's context, which need to live only until this call
  // returns: a posted message carries no pointer, and the window reads ReportText.
  BuildExceptionReportText(facts, ReportText, ReportMailBody, ReportTextSize);
  if (kind == 0) ContinueReportShown.store(1);

  // Each way out gives the claim back: both showing functions at their end, a failed post at once.
  // After a successful post it stays taken until the user-interface thread has run
  // ShowExceptionReport.
  if (OnUiThread()) {
    ShowExceptionReport();
    return;
  }
  if (UiThreadId.load() == 0) {
    ReportWithoutInterface();
    return;
  }
  // Without a main window to show it nobody ever would: leave room for the next report.
  if (!PostToMainWindow(ErrorReportMessage)) ReportInProgress.store(0);
}

}  // namespace

void ReportException(const char* context, int kind, char letter, uint32_t code) {
  BuildAndShowReport(context, kind, letter, code, 1);
}

void ReportContainedException(const char* context, char letter, uint32_t code) {
  BuildAndShowReport(context, 0, letter, code, 0);
}

// Runs with ReportInProgress still 1, which keeps ReportText and ReportMailBody unchanged while
// the dialogs wait for the user. The engine is halted first, so it does not play on behind an open
// dialog.
void ShowExceptionReport() {
  if (g_reportHalts.load() && g_report_hooks.haltEngine) g_report_hooks.haltEngine();
  EnableMainWindow();
  ShowMessageDialog(MainWindow, ReportText, "Application Error", MessageOk | MessageIconStop);
  // After one No, neither the mail check nor the question is made again in this run. Yes, or an
  // answer that is neither, leaves the question open for the next report.
  if (!MailDeclined && IsMailAvailable(MessageIconSource)) {
    int answer = ShowMessageDialog(MainWindow, "Would you like to email details of this error?\n\n",
                                   ProductName, MessageYesNo | MessageIconUser);
    if (answer == AnswerYes) {
      char subject[128];
      std::snprintf(subject, sizeof subject, "%s v%d.%02d Exception Error", ProductName,
                    ProgramVersionMajor, ProgramVersionMinor);
      SendMail(ErrorReportAddress, "", subject, ReportMailBody);
    } else if (answer == AnswerNo) {
      MailDeclined = 1;
    }
  }
  // Must stay last: once it is 0 another thread may rewrite the buffers used above.
  ReportInProgress.store(0);
}

// The hooks and the two addresses are settings and stay. g_reportHalts needs no reset because each
// report stores its own value.
void ResetExceptionReportState() {
  ReportInProgress.store(0);
  ContinueReportShown.store(0);
  MailDeclined = 0;
  ScanChildReported.store(0);
  ReportText[0] = '\0';
  ReportMailBody[0] = '\0';
  ActivePluginName[0] = '\0';
}
