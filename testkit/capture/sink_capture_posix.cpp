/*
 * Starts the recorder with fork and execv and gives the caller the child's pid, which goes back to
 * ReapScript later. Paths are Unix paths already, so converting one is a copy. A successful launch
 * only means that fork worked: a script that cannot be executed shows up as a child that exits
 * with 127.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "testkit/capture/sink_capture_platform.h"

namespace corvina_testkit {
namespace capture_platform {

bool UnixPath(const std::string& path, std::string* unix_path, std::string*) {
  *unix_path = path;
  return true;
}

bool LaunchScript(const std::vector<std::string>& args, long* child, std::string* error) {
  std::vector<std::string> all = {"/bin/bash", CORVINA_CAPTURE_SCRIPT};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of all, which must stay unchanged until execv.
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    *error = std::string("fork failed: ") + std::strerror(errno);
    return false;
  }
  if (pid == 0) {
    // Its own session, so that signals meant for the test's group leave the recorder alone.
    setsid();
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  *child = pid;
  return true;
}

void ReapScript(long child, int timeout_ms) {
  if (child <= 0) return;
  const pid_t pid = static_cast<pid_t>(child);
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    // Zero means still running; a pid or an error ends the wait.
    if (waitpid(pid, nullptr, WNOHANG) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

}  // namespace capture_platform
}  // namespace corvina_testkit
