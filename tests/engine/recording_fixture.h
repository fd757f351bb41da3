// Recording in a test: a fake input device that fills the headers it is given from a signal the
// test chooses, as fast as the test asks, and a fixture that sets up one 44100 Hz 16-bit input,
// the recording window's state and a folder for the takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/engine/play_fixture.h"
#include "tests/support/test_support.h"

namespace corvina_test {

// A signal: the sample of a channel at a frame counted from the first frame the device delivered.
using RecordSignal = int16_t (*)(int64_t frame, int channel);

// The fake input device.
class FakeRecordInput {
 public:
  static void Install();
  static void Remove();
  // The signal each device delivers (a ramp by default).
  static void SetSignal(int device, RecordSignal signal);
  // Fills frames into the device's queued headers, oldest first; the frames that found no header
  // are dropped (counted in Dropped).
  static void Deliver(int device, int64_t frames);
  // Frames delivered so far and frames that found no header.
  static int64_t Delivered(int device);
  static int64_t Dropped(int device);
  // Headers queued now.
  static int Queued(int device);
  // The next open fails.
  static void RefuseOpen(bool refuse);
  // On start, every device delivers this many frames at once (for the level detection).
  static void DeliverOnStart(int64_t frames);
  // Calls to collect, and a hook run inside it (the step is then running).
  static int Collects();
  static void SetCollectHook(void (*hook)());
  static bool IsOpen();
  // The opens so far.
  static int Opens();
};

// A RIFF WAVE file as written: its format and sample bytes.
struct TakeFile {
  bool ok = false;
  uint16_t format = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t rate = 0;
  std::vector<uint8_t> data;
  int64_t Frames() const { return blockAlign ? static_cast<int64_t>(data.size()) / blockAlign : 0; }
  int16_t Sample16(int64_t frame, int channel) const;
};
TakeFile ReadTakeFile(const std::string& path);

// A ramp that never repeats within 60 s: left counts frames, right is its negative.
int16_t RampSignal(int64_t frame, int channel);

class RecordingFixture : public PlayFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The take folder with its separator, and a path in it.
  std::string Folder() const;
  std::string Path(const std::string& name) const;
  // Names device's side take (fresh: as just chosen in the dialog).
  void NameTake(int device, int side, const std::string& name, bool fresh = true);
  // One bar of input on every device, then the step, as the timer runs it.
  void RecordBars(int bars, int64_t framesPerBar = 44100);
  // The messages shown, joined "title: text".
  std::vector<std::string> Shown() const;

  TempFolder folder_;
};

}  // namespace corvina_test
