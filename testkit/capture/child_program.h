// Runs a program of the Windows build as a child of a Windows test, with a bounded wait.
// Defined for Windows builds only.
#pragma once

#include <string>

namespace corvina_testkit {

// Starts command_line (the program's path first, quoted where needed) and waits at most
// timeout_ms for it. Returns its exit code, or -1 with *error set when it could not start or was
// still running at the timeout (it is then terminated).
int RunChildProgram(const std::string& command_line, int timeout_ms, std::string* error);

}  // namespace corvina_testkit
