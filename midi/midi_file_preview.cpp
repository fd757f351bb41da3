// The MIDI file preview: a file played through the default MIDI instrument's port, queued one bar
// ahead from the main timer, each bar timed with the tempo the file's tempo map gives it.
#include "midi/midi_file_preview.h"

#include <cstring>
#include <vector>

#include "base/app_state.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "song/song_model.h"
#include "engine/worker_threads.h"
#include "midi/midi_device.h"
#include "midi/midi_fields.h"
#include "midi/midi_file.h"
#include "midi/midi_file_import.h"
#include "midi/midi_file_writer.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "samples/sample_convert.h"

namespace {

using namespace midi_fields;

// State of the single preview. `image` is set before `running`, so a file that is still loading,
// or that failed to load, has an image while `running` is false.
struct PreviewState {
  MidiFileImage* image = nullptr;
  int port = -1;
  uint32_t start = 0;
  // The bar line last queued for, in ticks; -1 matches no bar, so the first step after a start
  // queues.
  int64_t lastBarStart = -1;
  std::vector<int32_t> nextEvent;  // per file track: the first event not yet queued
  bool running = false;
};
PreviewState g_preview;

// The bars of the file in ms: each bar lasts 24,000,000 / its tempo, the tempo being the last
// one the map sets up to it (the file's first tempo, or the song's without one). Bars past the
// map keep the map's last tempo.
struct BarTimes {
  // One entry more than `length`: the last one is the end of the map, from which later bars are
  // extrapolated.
  double start[MidiFileTempoMapBars + 1];
  double length[MidiFileTempoMapBars];
};
BarTimes g_bars;

void ComputeBarTimes(const MidiFileImage& image) {
  uint16_t tempo = image.fileTempo ? image.fileTempo : SongSettings.SongTempo;
  if (!tempo) tempo = 12000;
  g_bars.start[0] = 0;
  for (int b = 0; b < MidiFileTempoMapBars; ++b) {
    // A zero entry sets nothing, so the bar keeps the tempo carried over from the one before.
    if (image.tempoChanges && image.tempoMap[b]) tempo = image.tempoMap[b];
    // A tempo of 12000 gives 24000000 / 12000 = 2000 ms.
    g_bars.length[b] = 24000000.0 / tempo;
    g_bars.start[b + 1] = g_bars.start[b] + g_bars.length[b];
  }
}

double BarMs(int64_t bar) { return g_bars.length[bar < MidiFileTempoMapBars ? bar : MidiFileTempoMapBars - 1]; }

double BarStartMs(int64_t bar) {
  if (bar <= MidiFileTempoMapBars) return g_bars.start[bar];
  return g_bars.start[MidiFileTempoMapBars] + static_cast<double>(bar - MidiFileTempoMapBars) * BarMs(bar);
}

// The ms of a tick from the file's start.
double TickMs(const MidiFileImage& image, int64_t tick) {
  // With 384 ticks per bar and 2000 ms bars, tick 480 is bar 1 plus 96 ticks: 2000 + 96 * 2000 /
  // 384 = 2500 ms.
  const int64_t B = image.ticksPerBar;
  const int64_t bar = tick / B;
  return BarStartMs(bar) + static_cast<double>(tick - bar * B) * BarMs(bar) / B;
}

// The tick heard at ms from the start.
int64_t MsTick(const MidiFileImage& image, double ms) {
  const int64_t B = image.ticksPerBar;
  int64_t bar;
  if (ms >= g_bars.start[MidiFileTempoMapBars]) {
    // Past the map all bars have the same length, so a division finds the bar; inside it the
    // lengths vary and the starts are searched.
    bar = MidiFileTempoMapBars + static_cast<int64_t>((ms - g_bars.start[MidiFileTempoMapBars]) / BarMs(MidiFileTempoMapBars));
  } else {
    bar = 0;
    while (bar + 1 < MidiFileTempoMapBars && g_bars.start[bar + 1] <= ms) ++bar;
  }
  return bar * B + static_cast<int64_t>((ms - BarStartMs(bar)) * B / BarMs(bar));
}

void Free() {
  if (g_preview.image) {
    // The data the image refers to goes first, while the image that leads to it still exists.
    FreeMidiFileData(g_preview.image);
    HeapFreeNull(GeneralHeap, &g_preview.image);
  }
  g_preview.nextEvent.clear();
  g_preview.running = false;
}

}  // namespace

bool MidiFilePreviewRunning() { return g_preview.running; }

int PreviewMidiFile(const char* path) {
  // Ends a running preview first, since `g_preview` holds only one image and one port.
  StopMidiFilePreview();
  const int def = FindDefaultMidiInstrument();
  if (def < 0) {
    ShowAppMessage(MainWindow, "You should select a default midi instrument before previewing midi files.",
                   "Midi file preview", MessageOk | MessageIconExclamation);
    return 0;
  }
  const int port = MidiInstruments[def].deviceIndex;
  if (port < 0 || port >= MidiOutPortCount) {
    ShowAppMessage(MainWindow, "You should select a default midi device before previewing midi files.",
                   "Midi file preview", MessageOk | MessageIconExclamation);
    return 0;
  }
  g_preview.image = static_cast<MidiFileImage*>(HeapAllocZero(GeneralHeap, sizeof(MidiFileImage)));
  if (!g_preview.image || !ReadMidiFile(path, g_preview.image)) {
    Free();
    return 0;
  }
  if (!OpenMidiOutputs(static_cast<int16_t>(port), 1) || !MidiOutPorts.load() || !MidiOutPorts.load()[port].open) {
    CloseMidiOutputs(0);
    Free();
    return 0;
  }
  const MidiInstrument& inst = MidiInstruments[def];
  if (inst.xgEffects) {
    // Bank select on channel 10 takes effect with the next program change, so it must precede the
    // loop below.
    QueueMidiMessage(port, Pack(0xB9, 0, 127), 0);
    QueueMidiMessage(port, Pack(0xB9, 32, 0), 0);
  }
  for (int c = 0; c < 16; ++c) {
    if (!inst.noteChannels[c] && !inst.drumChannels[c]) continue;
    QueueMidiMessage(port, Pack(0xC0 + c, 0, 0), 0);
    QueueMidiMessage(port, Pack(0xB0 + c, 7, PreviewMidiVolume()), 0);
  }
  ComputeBarTimes(*g_preview.image);
  // Held until the port's start time is stored, so that the cursors, the first messages and the
  // clock are set up as one change.
  LockMidiThread();
  g_preview.port = port;
  g_preview.nextEvent.assign(static_cast<size_t>(g_preview.image->trackCount), 0);
  g_preview.lastBarStart = -1;
  g_preview.running = true;
  g_preview.start = MidiNow();
  // Queues the opening bars against a provisional start. The start is then taken again, so the
  // time spent queueing does not make the first notes late.
  PreviewMidiStep();
  uint32_t start = MidiNow();
  if (!start) start = 1;
  MidiPortStartTimes[port].store(start);
  g_preview.start = start;
  EnableWorkerThread(MidiThread);
  UnlockMidiThread();
  return 1;
}

int PreviewMidiStep() {
  if (!g_preview.running || !AreMidiOutputsOpen()) return 0;
  MidiOutPort* ports = MidiOutPorts.load();
  if (!ports || !ports[g_preview.port].open) return 0;
  MidiOutPort& p = ports[g_preview.port];
  // Sent slots are released, as the resync does; is anything still waiting?
  bool inUse = false;
  int highest = 0;
  for (int i = 0; i <= p.highestSlot.load() && i < MidiQueueSlotCount; ++i) {
    MidiQueueSlot& s = p.queue[i];
    const uint32_t due = s.due.load();
    if (due == MidiSlotSent) {
      // The count is cleared before `due`, so a slot does not show as free while it still holds an
      // old count.
      s.count.store(0);
      s.due.store(0);
    } else if (due) {
      inUse = true;
      highest = i;
    }
  }
  p.highestSlot.store(static_cast<int16_t>(highest));
  const MidiFileImage& image = *g_preview.image;
  const int64_t B = image.ticksPerBar;
  // The signed difference survives a wrap of the 32-bit clock: a start of 0xFFFFFFF0 and a now of
  // 0x10 give 32 ms.
  const double elapsed = static_cast<double>(static_cast<int32_t>(MidiNow() - g_preview.start));
  const int64_t position = MsTick(image, elapsed > 0 ? elapsed : 0) + B;  // one bar ahead
  const int64_t barStart = position / B * B;
  bool pending = false;
  if (barStart != g_preview.lastBarStart) {
    g_preview.lastBarStart = barStart;
    for (int t = 0; t < image.trackCount; ++t) {
      const MidiFileTrackData& track = image.tracks[t];
      int32_t& next = g_preview.nextEvent[static_cast<size_t>(t)];
      // Reaches two bars past the tick being heard, which leaves a bar in hand when the next round
      // comes. The events of a track must be in tick order, as the first one beyond the reach ends
      // the loop.
      while (next < track.count && track.events[next].tick <= position + B) {
        uint32_t message = track.events[next].message;
        const int status = static_cast<int>(message & 0xFF);
        // The file's program changes and controllers on channel 10 are dropped, which keeps the
        // drum setup sent at the start.
        if (status == 0xC9 || status == 0xB9) {
          ++next;
          continue;
        }
        // Channel volume is scaled by the preview volume; only the third byte of the message is
        // replaced.
        if ((status & 0xF0) == 0xB0 && ((message >> 8) & 0x7F) == 7)
          message = (message & 0xFFFF) | (static_cast<uint32_t>(PreviewMidiVolumeOf(static_cast<int>((message >> 16) & 0x7F)) & 0x7F) << 16);
        // The 0.01 keeps a time that rounding left just under a whole millisecond, such as
        // 1999.9999, from being cut to 1999.
        const int64_t ms = static_cast<int64_t>(TickMs(image, track.events[next].tick) + 0.01);
        // A refused message leaves the cursor on it, so the track resumes there in the next bar's
        // round.
        if (!QueueMidiMessage(g_preview.port, message, ms)) break;
        inUse = true;  // what this round queued is still to go out
        ++next;
      }
    }
  }
  // Checked on every call, also between bar lines, because the preview may end only when no track
  // has events left and no slot is waiting.
  for (int t = 0; t < image.trackCount; ++t)
    if (g_preview.nextEvent[static_cast<size_t>(t)] < image.tracks[t].count) pending = true;
  if (pending || inUse) return 1;
  StopMidiFilePreview();
  return 0;
}

void PreviewMidiTick() { PreviewMidiStep(); }

void StopMidiFilePreview() {
  // Tests the image as well as `running`, so a second call does nothing.
  if (!g_preview.running && !g_preview.image) return;
  if (AreMidiOutputsOpen()) {
    LockMidiThread();
    StopMidiOutputs();
    CloseMidiOutputs(0);
    UnlockMidiThread();
  }
  // The image is freed only after the outputs are stopped and closed.
  Free();
}
