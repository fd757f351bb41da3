// MIDI in a test: a recording port in place of the MIDI output devices, a millisecond clock the
// test sets, a data folder of the test's own and a song played through the bar engine.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "midi/midi_instruments.h"
#include "samples/effect_curves.h"
#include "tests/engine/play_fixture.h"
#include "tests/support/test_support.h"

namespace corvina_test {

// One message the recording port received: the device, the packed message and the MIDI clock's
// time when it arrived.
struct MidiEvent {
  int device;
  uint32_t message;
  uint32_t time;
  int status() const { return static_cast<int>(message & 0xFF); }
  int data1() const { return static_cast<int>((message >> 8) & 0x7F); }
  int data2() const { return static_cast<int>((message >> 16) & 0x7F); }
};

// One system-exclusive message the recording port received, whole.
struct LongMidiEvent {
  int device;
  std::vector<uint8_t> bytes;
  uint32_t time;
};

// The recording port: every device open, close and message is kept (from any thread).
class RecordingMidiPort {
 public:
  // Puts the port in place of the device layer with `devices` devices named "Recording Port %d".
  static void Install(int devices);
  static void Remove();
  static void Clear();
  static std::vector<MidiEvent> Events();
  // The messages of one device whose status byte is in [low, high].
  static std::vector<MidiEvent> Events(int device, int low, int high);
  static std::vector<LongMidiEvent> LongMessages();
  static int Opens();
  static int Closes();
  // Makes the next opens of a device fail (-1: none).
  static void RefuseDevice(int device);
};

// The MIDI clock of the test (on: the value below; off: the platform's).
void UseMidiTestClock(bool on);
void SetMidiTestClock(uint32_t ms);
uint32_t MidiTestClock();
// Runs the output tick once per millisecond of the test clock, up to and including `until`.
void TickMidiUntil(uint32_t until);

// A format 0 file, 96 ticks a quarter: two bars at 120 BPM (2,000 ms each), then two at 60 BPM
// (4,000 ms); a note on every beat (keys 60..75), each an eighth long.
std::string TempoChangeMidiFile();
// The keys of the note-ons waiting in a port's queue (read on the thread that queues them).
std::vector<int> QueuedNoteOnKeys(int port);

class MidiFixture : public PlayFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The data folder (the program folder of the test), with its trailing separator.
  std::string Data() const { return data_; }
  // A path below the data folder; '/' in relative becomes the platform's separator.
  std::string DataPath(const std::string& relative) const;
  // A sound file written by the test.
  void WriteSound(const std::string& relative, const std::string& line) const;
  // Instrument slot i named name on output device `device`, notes on 1-16 but 10, drums on 10.
  static MidiInstrument& MakeInstrument(int i, const char* name, int device);
  // A used, enabled MIDI track playing a sound file (its sound assigned as a load assigns it).
  TrackRecord& MakeMidiTrack(int t, const std::string& relative);
  // An effect track that drives the instrument's effect entry `code`, with the values (0..127)
  // of the bars given.
  static TrackRecord& MakeEffectCurveTrack(int t, int code, std::initializer_list<std::pair<int, int>> values) {
    TrackRecord& r = MakeTrack(t, TrackKindEffect);
    r.SubKind = static_cast<uint8_t>(code);
    r.Steps = 33;
    r.PatternResolution = 384;
    for (auto [bar, value] : values) SetCell(bar, t, static_cast<int16_t>(EffectCellValueBase + value));
    return r;
  }

 private:
  TempFolder folder_;
  std::string data_;
  char savedProgramFolder_[260] = {};
};

}  // namespace corvina_test
