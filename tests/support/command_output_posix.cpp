// Runs outside tools (the checkers and fixture makers of the native tests) and reads what they print.
#include <cstdio>
#include <string>

#include "tests/support/test_support.h"

namespace corvina_test {

std::string CommandOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

}  // namespace corvina_test
