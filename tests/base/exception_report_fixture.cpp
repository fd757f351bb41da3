#include "tests/base/exception_report_fixture.h"

#include <mutex>

#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/exception_report.h"
#include "base/message_dialog.h"
#include "base/shell_services.h"

namespace corvina_test {

namespace {
std::mutex g_lock;
std::vector<ShownMessage> g_shown;
int g_answer = AnswerOk;
void (*g_on_show)() = nullptr;

int RecordMessage(const char* text, const char* title, unsigned type) {
  void (*action)() = nullptr;
  int answer;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_shown.push_back({text, title, type});
    action = g_on_show;
    answer = g_answer;
  }
  if (action) action();
  return answer;
}

// The machine's own mail program stays out of the reports' questions.
bool NoMailProgram(char*, size_t) { return false; }

// In a program without the shell (the services' own tests) the report's engine hooks are a
// stand-in: one output device and the division as set, so the mode mark reads "S1".
void OneOutputDevice(unsigned* buffersInEffect, unsigned* mixBuffersPerBar, int* outputDevices) {
  *buffersInEffect = 4;
  *mixBuffersPerBar = 4;
  *outputDevices = 1;
}
ExceptionReportHooks g_saved_report_hooks{};
}  // namespace

void ReportTest::SetUp() {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    g_shown.clear();
    g_answer = AnswerOk;
    g_on_show = nullptr;
  }
  for (int16_t slot = 0; slot < BreadcrumbSlotCount; ++slot) SetBreadcrumb(slot, 0);
  ResetExceptionReportState();
  UiThreadId.store(CurrentThreadId());
  AppClosing.store(0);
  SetMessageAnswerHook(RecordMessage);
  SetMailCommandSource(NoMailProgram);
  g_saved_report_hooks = CurrentExceptionReportHooks();
  if (!g_saved_report_hooks.readEngineMode) SetExceptionReportHooks({&OneOutputDevice, nullptr});
}

void ReportTest::TearDown() {
  SetExceptionReportHooks(g_saved_report_hooks);
  SetMessageAnswerHook(nullptr);
  SetMailCommandSource(nullptr);
  UiThreadId.store(0);
  AppClosing.store(0);
  ResetExceptionReportState();
  for (int16_t slot = 0; slot < BreadcrumbSlotCount; ++slot) SetBreadcrumb(slot, 0);
}

std::vector<ShownMessage> ReportTest::Shown() {
  std::lock_guard<std::mutex> hold(g_lock);
  return g_shown;
}

void ReportTest::AnswerWith(int answer) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_answer = answer;
}

void ReportTest::OnShow(void (*action)()) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_on_show = action;
}

}  // namespace corvina_test
