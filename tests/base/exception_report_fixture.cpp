#include "tests/core/exception_report_fixture.h"

#include <mutex>

#include "core/app_state.h"
#include "core/breadcrumbs.h"
#include "core/exception_report.h"
#include "core/message_dialog.h"
#include "core/shell_services.h"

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
}

void ReportTest::TearDown() {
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
