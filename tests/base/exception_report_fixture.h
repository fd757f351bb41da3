// A test fixture that answers every message through the answer hook and records it, with the
// report state, the breadcrumbs and the user-interface thread id set up afresh.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvina_test {

struct ShownMessage {
  std::string text;
  std::string title;
  unsigned type;
};

class ReportTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The messages shown so far, in order (the hook is thread-safe).
  static std::vector<ShownMessage> Shown();
  // The answer the hook gives from now on.
  static void AnswerWith(int answer);
  // Runs inside the hook before it answers, on the thread that shows the message.
  static void OnShow(void (*action)());
};

}  // namespace corvina_test
