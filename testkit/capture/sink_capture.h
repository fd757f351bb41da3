// Records what tests play: the session's PulseAudio null sink (or a null sink of the recording's
// own) into a raw PCM file, s16le, 44100 Hz, stereo, through the sink-capture script beside this
// file. Start before the program under test plays, Stop after it has finished.
//
// Natively the script runs as a child process of the test. A Windows test under Wine cannot fork
// a Linux process, but Wine runs a Unix program (such as this script) handed to CreateProcess;
// it gives back no handle, so both sides drive the recorder through its control folder alone
// (files that say ready, failed, stop and stopped), always with bounded polls. A recorder whose
// test died stops by itself after max_seconds.
//
// Recording the shared session sink hears every test that plays at the time, so every ctest
// test that plays into it or records it carries RESOURCE_LOCK corvina_sound_sink. A private sink
// avoids the lock where the program under test is started from the Linux side with PULSE_SINK
// set to sink() (a native test, or "sink-capture run --private-sink" from a shell driver). A
// Windows test cannot route its Windows children that way: Wine gives a new Windows process the
// Unix environment of its parent, not the Windows environment block it was handed.
#pragma once

#include <string>

namespace corvina_testkit {

class SinkCapture {
 public:
  SinkCapture() = default;
  ~SinkCapture();
  SinkCapture(const SinkCapture&) = delete;
  SinkCapture& operator=(const SinkCapture&) = delete;

  // False, with the reason, when there is no session sound server to record (PULSE_SERVER unset).
  static bool Available(std::string* why);

  // Starts recording into pcm_path and returns once the recording is live. The control folder is
  // pcm_path + ".capture". False with error() set when it cannot start.
  bool Start(const std::string& pcm_path, bool private_sink = false, double max_seconds = 300.0);
  // Lets the recording run on for tail_seconds of further audio, so that what was played last has
  // arrived, then stops the recorder and waits for it.
  bool Stop(double tail_seconds = 0.2);

  bool running() const { return running_; }
  // The private sink's name for PULSE_SINK; empty when recording the session's sink.
  const std::string& sink() const { return sink_; }
  const std::string& error() const { return error_; }

 private:
  std::string control_;
  std::string sink_;
  std::string error_;
  bool running_ = false;
  long child_ = 0;
};

}  // namespace corvina_testkit
