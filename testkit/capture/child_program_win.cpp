/*
 * Starts a process from a command line and turns its end, or its failure to start or finish, into
 * one result.
 */
#include <windows.h>

#include "testkit/capture/child_program.h"

namespace corvina_testkit {

int RunChildProgram(const std::string& command_line, int timeout_ms, std::string* error) {
  // CreateProcessA takes a command line that is not const, hence the copy.
  std::string command = command_line;
  STARTUPINFOA si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    *error = "cannot start " + command_line + " (error " + std::to_string(GetLastError()) + ")";
    return -1;
  }
  CloseHandle(pi.hThread);
  int result = -1;
  if (WaitForSingleObject(pi.hProcess, static_cast<DWORD>(timeout_ms)) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    result = static_cast<int>(code);
  } else {
    TerminateProcess(pi.hProcess, 1);
    // Termination is asynchronous; this gives the process up to 5 s to be gone.
    WaitForSingleObject(pi.hProcess, 5000);
    *error = command_line + " did not finish within " + std::to_string(timeout_ms) + " ms";
  }
  CloseHandle(pi.hProcess);
  return result;
}

}  // namespace corvina_testkit
