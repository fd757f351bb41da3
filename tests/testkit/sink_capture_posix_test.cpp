/*
 * Records what a PulseAudio sink plays and compares the recording with the tone that was sent
 * there. The session tests are skipped when SinkCapture::Available reports a reason. Otherwise the
 * recorder runs before pacat plays a generated sine from a child process, and the raw file is read
 * back only once recording has ended. The tone is described twice, when it is written for pacat
 * and when the expected signal is made, so both places must change together. The other tests check
 * the error texts for calls out of order, an unwritable path and an unset PULSE_SERVER.
 */
#include "testkit/capture/sink_capture.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testkit/pcmcompare/pcm_compare.h"
#include "tests/support/test_support.h"

namespace corvina_testkit {
namespace {

// Runs a program and waits at most timeout_ms for it; its exit status, or -1 (then killed).
int RunBounded(std::vector<std::string> args, int timeout_ms, const char* sink = nullptr) {
  // The pointers refer to the strings in args, which is taken by value so that they are writable
  // and live until execvp; the closing nullptr marks the end of the list.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Set after the fork, so the test process keeps its own environment.
    if (sink) setenv("PULSE_SINK", sink, 1);
    execvp(argv[0], argv.data());
    // Reached only when execvp fails. _exit ends the child without running the parent's exit
    // handlers or flushing its copied stdio buffers.
    _exit(127);
  }
  int status = 0;
  // Time is counted in sleeps, not by a clock: 20000 ms means up to 1000 polls, and the real wait
  // is somewhat longer.
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid, SIGKILL);
  // SIGKILL cannot be caught, so this wait ends soon and leaves no zombie.
  waitpid(pid, &status, 0);
  return -1;
}

// A 0.5 s 660 Hz tone as a raw file, played into a sink with pacat.
std::vector<std::string> PlayTone(const corvina_test::TempFolder& tmp, const std::string& device) {
  std::string error;
  // EXPECT, because ASSERT returns without a value and does not compile in a function that returns
  // one.
  EXPECT_TRUE(SaveRawPcm(tmp.File("tone.pcm"), MakeSine(660.0, 0.5, -12.0), &error)) << error;
  std::vector<std::string> cmd = {"pacat", "--playback", "--raw", "--format=s16le", "--rate=44100", "--channels=2"};
  if (!device.empty()) cmd.push_back("--device=" + device);
  cmd.push_back(tmp.File("tone.pcm"));
  return cmd;
}

void ExpectRecordedTone(const std::string& path) {
  PcmSignal rec;
  std::string error;
  ASSERT_TRUE(LoadRawPcm(path, 44100, 2, &rec, &error)) << error;
  // What is checked is the recorder, not the player: an underrun of a busy machine may pass.
  PcmTolerance tol;
  tol.dropout_seconds = 0.5;
  const PcmComparison r = ComparePcm(rec, MakeSine(660.0, 0.5, -12.0), tol);
  EXPECT_TRUE(r.matched) << r.report;
}

class SinkCaptureSession : public testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!SinkCapture::Available(&why)) GTEST_SKIP() << why;
  }
  corvina_test::TempFolder tmp_;
};

TEST_F(SinkCaptureSession, RecordsWhatIsPlayedIntoTheSessionSinkAndAPrivateOne) {
  for (bool private_sink : {false, true}) {
    SCOPED_TRACE(private_sink ? "private sink" : "session sink");
    const std::string out = tmp_.File(private_sink ? "private.pcm" : "shared.pcm");
    SinkCapture cap;
    ASSERT_TRUE(cap.Start(out, private_sink)) << cap.error();
    EXPECT_TRUE(cap.running());
    EXPECT_EQ(cap.sink().empty(), !private_sink) << cap.sink();
    const char* session_sink = std::getenv("CORVINA_PULSE_SINK");
    const std::string device = private_sink ? cap.sink() : (session_sink ? session_sink : "corvina_null");
    EXPECT_EQ(RunBounded(PlayTone(tmp_, device), 20000), 0);
    ASSERT_TRUE(cap.Stop()) << cap.error();
    EXPECT_FALSE(cap.running());
    ExpectRecordedTone(out);
  }
}

TEST_F(SinkCaptureSession, ShellRunGivesTheCommandItsPrivateSink) {
  // pacat without --device plays into PULSE_SINK, which "run --private-sink" sets.
  std::vector<std::string> cmd = {"/bin/bash", corvina_test::SourcePath("testkit/capture/sink-capture"), "run",
                                  tmp_.File("run.pcm"), "--private-sink", "--"};
  for (const std::string& a : PlayTone(tmp_, "")) cmd.push_back(a);
  ASSERT_EQ(RunBounded(cmd, 30000), 0);
  ExpectRecordedTone(tmp_.File("run.pcm"));
}

TEST_F(SinkCaptureSession, MisuseIsRefusedWithAReason) {
  SinkCapture cap;
  EXPECT_FALSE(cap.Stop());
  EXPECT_EQ(cap.error(), "no recording is running");

  EXPECT_FALSE(cap.Start(tmp_.File("no/such/folder/out.pcm")));
  EXPECT_NE(cap.error().find("cannot write"), std::string::npos) << cap.error();
  EXPECT_FALSE(cap.running());

  ASSERT_TRUE(cap.Start(tmp_.File("a.pcm"))) << cap.error();
  EXPECT_FALSE(cap.Start(tmp_.File("b.pcm")));
  EXPECT_EQ(cap.error(), "a recording is already running");
  EXPECT_TRUE(cap.Stop(0.0)) << cap.error();
}

TEST(SinkCapture, WithoutASoundServerItSaysSo) {
  const char* saved = std::getenv("PULSE_SERVER");
  // Copied because changing the environment may invalidate the pointer from getenv; later saved
  // only tells whether the variable was set.
  const std::string keep = saved ? saved : "";
  unsetenv("PULSE_SERVER");
  corvina_test::TempFolder tmp;
  SinkCapture cap;
  std::string why;
  EXPECT_FALSE(SinkCapture::Available(&why));
  EXPECT_FALSE(cap.Start(tmp.File("x.pcm")));
  EXPECT_NE(cap.error().find("PULSE_SERVER is not set"), std::string::npos) << cap.error();
  if (saved) setenv("PULSE_SERVER", keep.c_str(), 1);
}

}  // namespace
}  // namespace corvina_testkit
