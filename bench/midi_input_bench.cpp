// MIDI input to output through play-through: a note-on and its note-off arrive as the main
// window's MIM_DATA would hand them over and go out on the play-through port. The time from each
// arrival to its message leaving through the device layer is kept; the goal is within 1 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/app_state.h"
#include "base/file_io.h"
#include "plugins/host_platform.h"
#include <unistd.h>
#include "midi/midi_device.h"
#include "midi/midi_input.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"

namespace {

using Clock = std::chrono::steady_clock;
// Set just before each message is handed in; InShort subtracts whatever stamp is current, so a
// message leaving after the next stamp would be timed from the wrong arrival.
Clock::time_point g_arrival;
double g_worstUs = 0, g_totalUs = 0;
int64_t g_sends = 0;

int InCount() { return 1; }
bool InName(int, char* out, size_t size) {
  std::snprintf(out, size, "Bench Port");
  return true;
}
int InOpen(int, uintptr_t* h, char*, size_t) {
  *h = 1;
  return 0;
}
void InClose(uintptr_t) {}
// Each message leaving: the time since its arrival.
void InShort(uintptr_t, uint32_t) {
  const double us = std::chrono::duration<double, std::micro>(Clock::now() - g_arrival).count();
  g_worstUs = std::max(g_worstUs, us);
  g_totalUs += us;
  ++g_sends;
}
void InLong(uintptr_t, const uint8_t*, uint32_t) {}
const MidiOutDeviceCalls kTimedPort = {InCount, InName, InOpen, InClose, InShort, InLong, nullptr, nullptr, nullptr, nullptr};
// The time given to the output code stands still within an iteration and moves by one between
// iterations; latency is measured with steady_clock instead.
uint32_t g_clock = 5000;
uint32_t FakeClock() { return g_clock; }

void BM_MidiInputToPlayThrough(benchmark::State& state) {
  SetMidiOutDeviceCalls(&kTimedPort);
  SetMidiClock(FakeClock);
  RefreshMidiOutDeviceNames();
  // A writable array, because mkdtemp replaces the six X characters in place.
  char folder[] = "/tmp/corvina-input-benchXXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s/", folder);
  // The folder has the same name as instrument 0 below, and the sound file in it becomes the input
  // target's soundPath.
  const std::string instrumentFolder = std::string(folder) + "/Bench";
  CreateFolderIfMissing(instrumentFolder.c_str());
  const std::string sound = instrumentFolder + "/Piano.mdf";
  FileHandle f = OpenFileHandle(sound.c_str(), FileModeCreate, 0);
  // 12 counts the ten characters and the CR LF, without the terminating zero.
  WriteFileBytes(f, "0,-1,-1,-1\r\n", 12);
  CloseFileHandle(f);
  for (int i = 0; i < MidiInstrumentSlots; ++i) ClearMidiInstrument(i);
  std::snprintf(MidiInstruments[0].name, sizeof MidiInstruments[0].name, "Bench");
  MidiInstruments[0].deviceIndex = 0;
  SetDefaultInstrumentEffects(0);
  UpdateXgInstrument();
  RefreshMidiInstrumentPorts();
  InputTarget = InputTargetRecord{5, -1, nullptr, "", 1, -1, 0, 0, 0};
  std::snprintf(InputTarget.soundPath, sizeof InputTarget.soundPath, "%s", sound.c_str());
  if (!StartMidiPlayThrough()) {
    state.SkipWithError("no play-through");
    return;
  }
  // Cleared after play-through has started, so messages sent during setup don't count, and each
  // run of the function starts from zero.
  g_worstUs = g_totalUs = 0;
  g_sends = 0;
  int note = 48;
  for (auto _ : state) {
    g_arrival = Clock::now();
    // Status in the low byte, then note, then velocity: note 48 at velocity 100 gives 0x643090.
    HandleMidiInputMessage(0x90u | static_cast<uint32_t>(note) << 8 | 100u << 16);
    // Stamped again so that the note-off isn't charged with the note-on's handling time.
    g_arrival = Clock::now();
    HandleMidiInputMessage(0x80u | static_cast<uint32_t>(note) << 8);
    note = note == 72 ? 48 : note + 1;
    ++g_clock;
  }
  state.counters["worst_us"] = g_worstUs;
  // The mean is per message sent, not per iteration, and stays 0 if nothing was sent.
  state.counters["mean_us"] = g_sends ? g_totalUs / static_cast<double>(g_sends) : 0;
  state.SetItemsProcessed(state.iterations() * 2);
  StopMidiPlayThrough();
  CloseMidiOutputs(0);
  // rmdir removes only empty folders, so the file goes first, then the inner folder, then the
  // outer.
  std::remove(sound.c_str());
  rmdir(instrumentFolder.c_str());
  rmdir(folder);
}
BENCHMARK(BM_MidiInputToPlayThrough)->Unit(benchmark::kMicrosecond);

}  // namespace
