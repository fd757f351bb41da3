/*
 * Drives an external recorder script through small files in a control folder. Start launches the
 * script and polls for "ready" or "failed"; Stop writes "stop" with the tail length and polls for
 * "stopped". Every wait has a limit, and both the failed start and the stop end by reaping the
 * child. The platform layer supplies the path conversion, the launch and the reaping.
 */
#include "testkit/capture/sink_capture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "testkit/capture/sink_capture_platform.h"

namespace corvina_testkit {

namespace {

namespace fs = std::filesystem;

constexpr int kPollMs = 20;
constexpr int kStartTimeoutMs = 15000;  // the script itself gives up after 10 s
constexpr int kStopTimeoutMs = 10000;   // tail (at most 2 s) and parec's exit (at most 2 s)

std::string ReadTrimmed(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  std::string s = ss.str();
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

// Writes a control file whole: the script polls for its name and must never read half of it.
bool PutFile(const fs::path& p, const std::string& text) {
  const fs::path tmp = p.string() + ".tmp";
  {
    // The inner block closes the stream before the rename, so that the text is written out by
    // then.
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << text << "\n";
    if (!out) return false;
  }
  std::error_code ec;
  fs::rename(tmp, p, ec);
  return !ec;
}

// Polls every 20 ms until one of the files exists; returns its index, or -1 after timeout_ms.
int WaitForAny(const std::vector<fs::path>& files, int timeout_ms) {
  // Looks before it checks the time, so the files are tested at least once even with a timeout of
  // 0. When several exist, the first in the list wins.
  for (int waited = 0;; waited += kPollMs) {
    for (size_t i = 0; i < files.size(); ++i) {
      std::error_code ec;
      if (fs::exists(files[i], ec)) return static_cast<int>(i);
    }
    if (waited >= timeout_ms) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
  }
}

}  // namespace

SinkCapture::~SinkCapture() {
  if (running_) Stop(0.0);
}

bool SinkCapture::Available(std::string* why) {
  const char* server = std::getenv("PULSE_SERVER");
  if (server && *server) return true;
  if (why) *why = "PULSE_SERVER is not set: no test session sound server to record (run inside scripts/test)";
  return false;
}

bool SinkCapture::Start(const std::string& pcm_path, bool private_sink, double max_seconds) {
  error_.clear();
  if (running_) {
    error_ = "a recording is already running";
    return false;
  }
  if (!Available(&error_)) return false;
  control_ = pcm_path + ".capture";
  const fs::path ctl(control_);
  std::error_code ec;
  // A folder left by an earlier recording is no error.
  fs::create_directory(ctl, ec);
  if (ec) {
    error_ = "cannot write " + pcm_path + ": cannot make " + control_ + " (" + ec.message() + ")";
    return false;
  }
  // An old answer in a reused folder would be taken for this recording's at the first poll.
  fs::remove(ctl / "ready", ec);
  fs::remove(ctl / "failed", ec);
  std::string unix_pcm, unix_ctl;
  if (!capture_platform::UnixPath(pcm_path, &unix_pcm, &error_) ||
      !capture_platform::UnixPath(control_, &unix_ctl, &error_)) {
    return false;
  }
  char max[32];
  // Whole seconds and at least 1: 300.0 becomes "300" and 0.4 becomes "1".
  std::snprintf(max, sizeof max, "%d", static_cast<int>(max_seconds > 1.0 ? max_seconds : 1.0));
  if (!capture_platform::LaunchScript({"supervise", unix_pcm, unix_ctl, max, private_sink ? "1" : "0"},
                                      &child_, &error_)) {
    return false;
  }
  const int which = WaitForAny({ctl / "ready", ctl / "failed"}, kStartTimeoutMs);
  if (which == 0) {
    // The name is read only after "ready" has appeared.
    sink_ = private_sink ? ReadTrimmed(ctl / "sink") : std::string();
    running_ = true;
    return true;
  }
  if (which == 1) {
    error_ = "the recording did not start: " + ReadTrimmed(ctl / "failed");
  } else {
    error_ = "the recording did not start within 15 s (see " + (ctl / "log").string() + ")";
    PutFile(ctl / "stop", "0");  // in case it comes up later
  }
  capture_platform::ReapScript(child_, kStopTimeoutMs);
  child_ = 0;
  return false;
}

bool SinkCapture::Stop(double tail_seconds) {
  error_.clear();
  if (!running_) {
    error_ = "no recording is running";
    return false;
  }
  // Cleared before anything can fail, so the destructor does not repeat a Stop that returned
  // false.
  running_ = false;
  const fs::path ctl(control_);
  char tail[32];
  // A negative tail counts as none; 0.2 is written as "0.200".
  std::snprintf(tail, sizeof tail, "%.3f", tail_seconds > 0.0 ? tail_seconds : 0.0);
  bool ok = PutFile(ctl / "stop", tail);
  if (!ok) error_ = "cannot write " + (ctl / "stop").string();
  if (ok && WaitForAny({ctl / "stopped"}, kStopTimeoutMs) < 0) {
    error_ = "the recorder did not stop within 10 s (see " + (ctl / "log").string() + ")";
    ok = false;
  }
  // Reaped after a failure too, and only then is child_ cleared for the next Start.
  capture_platform::ReapScript(child_, kStopTimeoutMs);
  child_ = 0;
  return ok;
}

}  // namespace corvina_testkit
