// The output ports: opening and closing, the timed queue, the stop that flushes it and the
// immediate senders of controllers, programs, volume and pan.
#include "midi/midi_fields.h"
#include "midi/midi_output.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/worker_threads.h"
#include "midi/midi_device.h"
#include "midi/midi_instruments.h"
#include "midi/sound_assignment.h"
#include "midi/xg_effects.h"
#include "samples/effect_runs.h"
#include "samples/sample_convert.h"
#include "songview/track_grouping.h"

// Keeps the MIDI output ports and their timed queues, and sends messages either at once or by
// time. OpenMidiOutputs builds the port block privately, opens its devices and only then publishes
// it; from there queue calls and senders reach a port through OpenPort, which gives null for a
// closed port. Queued messages lie in slots, one due time per slot, shared with the tick without a
// lock, so the order of the atomic stores matters. Closing must first hold the "Midi" thread,
// because it frees the block the tick reads. The MIDI file writer uses the same queue calls on its
// own record.
std::atomic<MidiOutPort*> MidiOutPorts{nullptr};
std::atomic<int16_t> MidiOutputsOpen{0};
std::atomic<uint32_t> MidiPortStartTimes[MidiOutPortCount];
int16_t NextDueSlot[MidiOutPortCount];
char MidiOutputDeviceNames[MidiOutPortCount][MidiDeviceNameSize];
int32_t MidiDeviceStartOffsets[MidiOutPortCount];

using namespace midi_fields;

namespace {


std::atomic<int16_t> g_exporting{0};
std::atomic<int> g_writerSource{0};
MidiOutPort* g_writerPort = nullptr;

MidiOutPort* Ports() { return MidiOutPorts.load(std::memory_order_acquire); }

// The port record when the outputs are open and the port is, else null.
MidiOutPort* OpenPort(int port) {
  // The writer's number, 16, lies just past the live ports, so it is tested before the range
  // check, and it works with the outputs closed.
  if (port == MidiWriterPort) return g_writerPort;
  if (port < 0 || port >= MidiOutPortCount || !MidiOutputsOpen.load()) return nullptr;
  MidiOutPort* ports = Ports();
  if (!ports || !ports[port].open) return nullptr;
  return &ports[port];
}

bool ValidTrackIndex(int track) {
  return TrackTable && track >= 0 && track < SongHead.TrackCount;
}

// The track's MIDI fields as the output reads them (-1 for none).

void SendNow(MidiOutPort& p, uint32_t message) {
  // A removed message is left in the queue as 0, so 0 is skipped here.
  if (message) MidiOutDevices().shortMessage(p.device, message);
}

// A due value for a time: time + 1, kept clear of the marks (a time below 0 goes out at once).
uint32_t DueOf(int64_t time) {
  if (time < 0) time = 0;
  // Time 500 becomes 501, and -5 becomes 1. The upper limit gives 0xEFFFFFFE at most, one below
  // MidiNothingDue, so a real time cannot be taken for free, sent or nothing due.
  if (time >= static_cast<int64_t>(MidiNothingDue) - 1) time = MidiNothingDue - 2;
  return static_cast<uint32_t>(time) + 1;
}

void RaiseHighest(MidiOutPort& p, int slot) {
  int16_t highest = p.highestSlot.load();
  // A failed exchange reloads the current value, so the loop ends once the mark is at least this
  // slot, and it never lowers the mark.
  while (highest < slot &&
         !p.highestSlot.compare_exchange_weak(highest, static_cast<int16_t>(slot))) {
  }
}

void EmptyQueue(MidiOutPort& p) {
  for (MidiQueueSlot& s : p.queue) {
    s.due.store(0, std::memory_order_relaxed);
    s.count.store(0, std::memory_order_relaxed);
  }
  p.highestSlot.store(0);
  p.nextDue.store(MidiDueRecompute, std::memory_order_release);
}

void FreeQueueArrays(MidiOutPort& p) {
  for (MidiQueueSlot& s : p.queue) HeapFreeNull(GeneralHeap, &s.messages);
}

bool CellNonEmpty(int track, int row) {
  return BarGrid && row >= 0 && row < SongHead.BarCount && GridRow(row)[track] > 0;
}

// The track whose sound a used channel starts with: the candidate with a sound in the latest
// bar at or before the play range's first bar, else the lowest one with a sound later in it.
int ChooseStartingTrack(int port, int channel) {
  auto candidate = [&](int t) {
    const TrackRecord& r = Track(t);
    return r.Enabled && PlaysThroughMidiPorts(t) && Channel(r) == channel &&
           Program(r) >= 0 && Port(r) == port;
  };
  const int first = PlayStartRow.load();
  const int last = PlayEndRow.load();
  int chosen = -1;
  int chosenBar = -1;
  // Only a strictly later bar replaces the choice, and the walk runs from the highest track down,
  // so the higher track wins a tie. With a first bar of 8, track 3 last sounding in bar 5 loses to
  // track 1 in bar 7; both in bar 7 gives track 3.
  for (int t = SongHead.TrackCount - 1; t >= 0; --t) {
    if (!candidate(t)) continue;
    for (int bar = first < SongHead.BarCount ? first : SongHead.BarCount - 1; bar >= 0; --bar) {
      if (!CellNonEmpty(t, bar)) continue;
      if (bar > chosenBar) {
        chosen = t;
        chosenBar = bar;
      }
      break;
    }
  }
  if (chosen >= 0) return chosen;
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    if (!candidate(t)) continue;
    for (int bar = first + 1; bar <= last && bar < SongHead.BarCount; ++bar)
      if (CellNonEmpty(t, bar)) return t;
  }
  return -1;
}

void ReportOpenError(int port, const char* error) {
  char title[MidiDeviceNameSize + 1];
  std::memcpy(title, MidiOutputDeviceNames[port], MidiDeviceNameSize);
  title[MidiDeviceNameSize] = 0;
  char text[260];
  std::snprintf(text, sizeof text, "%s", error);
  ShowAppMessage(MainWindow, text, title[0] ? title : "Midi Output", MessageOk | MessageIconExclamation);
}

}  // namespace

// ---- Which tracks are MIDI ---------------------------------------------------------------------------

bool IsSampleSetMidiTrack(int16_t track) {
  if (!ValidTrackIndex(track)) return false;
  const TrackRecord& r = Track(track);
  return r.Kind == 0 && r.MultisampleSet && r.KeysMappedToMidi != 0;
}

bool PlaysThroughMidiPorts(int track) {
  if (!ValidTrackIndex(track)) return false;
  return Track(track).Kind == 1 || IsSampleSetMidiTrack(static_cast<int16_t>(track));
}

MidiOutPort* MidiPortRecord(int port) { return OpenPort(port); }

bool MidiFileExportRunning() { return g_exporting.load() != 0; }

void SetMidiWriterSourcePort(int port) { g_writerSource.store(port >= 0 && port < MidiOutPortCount ? port : 0); }

int MidiWriterSourcePort() { return g_writerSource.load(); }

void SetMidiWriterPort(MidiOutPort* port) {
  g_writerPort = port;
  g_exporting.store(port ? 1 : 0);
}

int IsMidiInstrumentInUse(int instrument) {
  if (instrument < 0 || instrument >= MidiInstrumentSlots) return 0;
  if (MidiInstruments[instrument].connectionType != 0) return 1;
  if (!TrackTable) return 0;
  for (int t = 0; t < SongHead.TrackCount; ++t)
    if (PlaysThroughMidiPorts(t) && Track(t).MidiInstrument == instrument) return 1;
  return 0;
}

bool AreMidiOutputsOpen() { return MidiOutputsOpen.load() != 0; }

bool IsAnyMidiOutPortInUse() {
  MidiOutPort* ports = Ports();
  if (!ports || !MidiOutputsOpen.load()) return false;
  for (int p = 0; p < MidiOutPortCount; ++p)
    if (ports[p].open) return true;
  return false;
}

// ---- Opening and closing ---------------------------------------------------------------------------

int OpenMidiOutputs(int16_t port, int initialise) {
  const bool single = port >= 0 && port < MidiOutPortCount;
  if (port >= MidiOutPortCount) return 1;
  // Devices are opened only when the outputs are closed. With the outputs already open, a call
  // reuses the block and goes on to reset channel state, so a port that was left closed stays
  // closed.
  if (!MidiOutputsOpen.load()) {
    auto* ports = static_cast<MidiOutPort*>(HeapAllocZero(GeneralHeap, sizeof(MidiOutPort) * MidiOutPortCount));
    if (!ports) return 0;
    UpdateXgInstrument();
    for (int i = 0; i < MidiInstrumentSlots; ++i) {
      MidiInstrument& inst = MidiInstruments[i];
      inst.playThrough = 0;
      if (!inst.name[0] || inst.deviceIndex < 0) continue;
      // For a single port the instrument need not be used by the song; the ports that were not
      // asked for are cleared again below, before any device is opened.
      if (!IsMidiInstrumentInUse(i) && !single) continue;
      // An instrument covers a run of ports: device 2 with one additional device takes ports 2 and
      // 3, cut off at the last port.
      for (int p = inst.deviceIndex; p <= inst.deviceIndex + inst.additionalDevices && p < MidiOutPortCount; ++p) {
        MidiOutPort& o = ports[p];
        o.open = 1;
        inst.playThrough = 1;
        // Sync 1 sends MIDI clock and 5 only Start and Stop; 2 to 4 become MTC modes 1 to 3, so 3
        // gives mode 2, 25 frames/s.
        if (inst.outputSync == 1) o.clockMode = 1;
        if (inst.outputSync == 5) o.clockMode = 2;
        if (inst.outputSync >= 2 && inst.outputSync <= 4) o.mtcMode = static_cast<int16_t>(inst.outputSync - 1);
        for (int c = 0; c < 16; ++c) {
          if (!inst.noteChannels[c] && !inst.drumChannels[c]) continue;
          o.channelUsed[c] = 1;
          // Instruments can share a channel; the last one in slot order decides.
          o.notesOffOnStop[c] = inst.resetNotes ? 1 : 0;
        }
      }
    }
    // This setting opens the XG instrument's first port even when no track uses the instrument.
    if (XgInstrumentIndex >= 0 && MidiInstruments[XgInstrumentIndex].xgEffects == 2) {
      const int p = MidiInstruments[XgInstrumentIndex].deviceIndex;
      if (p >= 0 && p < MidiOutPortCount) ports[p].open = 1;
    }
    if (single)
      for (int p = 0; p < MidiOutPortCount; ++p)
        if (p != port) ports[p].open = 0;
    for (int p = 0; p < MidiOutPortCount; ++p) {
      MidiOutPort& o = ports[p];
      o.highestSlot.store(0);
      o.nextDue.store(MidiDueRecompute);
      for (MidiQueueSlot& s : o.queue) {
        s.due.store(0);
        s.count.store(0);
      }
      if (!o.open) continue;
      char error[260] = {};
      uintptr_t handle = 0;
      // A device that fails to open is reported and its port marked closed, while the others go
      // on; the function still returns 1.
      if (MidiOutDevices().open(p, &handle, error, sizeof error) != 0) {
        o.open = 0;
        ReportOpenError(p, error);
        continue;
      }
      o.device = handle;
    }
    for (auto& start : MidiPortStartTimes) start.store(0);
    // Published with release after the device loop, so a thread that loads the pointer sees
    // finished ports.
    MidiOutPorts.store(ports, std::memory_order_release);
  }
  MidiOutputsOpen.store(1);
  MidiOutPort* ports = Ports();
  for (int p = 0; p < MidiOutPortCount; ++p) {
    MidiOutPort& o = ports[p];
    if (!o.open || (single && p != port)) continue;
    for (int c = 0; c < 16; ++c) {
      // No owner lets any track send on the channel, and 255 in the cache stands for no value
      // sent.
      o.channelInitialised[c] = 0;
      o.channelOwner[c] = -1;
    }
    std::memset(o.controllerCache, 255, sizeof o.controllerCache);
  }
  if (!initialise) return 1;
  const bool xgPort = single && XgInstrumentIndex >= 0 &&
                      MidiInstruments[XgInstrumentIndex].deviceIndex == port;
  if (!single || xgPort) {
    ResetXgState();
    SendXgPartAssignments();
  }
  for (int p = 0; p < MidiOutPortCount; ++p) {
    MidiOutPort& o = ports[p];
    if (!o.open || (single && p != port)) continue;
    // A start time of 0 makes the tick pass over the port while its queue and clock counters are
    // reset.
    MidiPortStartTimes[p].store(0);
    EmptyQueue(o);
    if (o.mtcMode) ComputeMtcStart(o);
    o.clockCount = 0;
    o.nextClockTime = 0;
    o.quarterFrameCount = 0;
  }
  if (!TrackTable) return 1;
  for (int p = 0; p < MidiOutPortCount; ++p) {
    MidiOutPort& o = ports[p];
    if (!o.open || (single && p != port)) continue;
    for (int c = 0; c < 16; ++c) {
      if (!o.channelUsed[c]) continue;
      const int t = ChooseStartingTrack(p, c);
      if (t < 0) continue;
      // The program goes first: it wipes the channel's controller cache, which InitChannelEffects
      // then fills with the effect defaults.
      SendTrackProgram(t);
      InitChannelEffects(p, c, 1);
    }
  }
  return 1;
}

void CloseMidiOutputs(int keepQueues) {
  if (!MidiOutputsOpen.load()) return;
  // keepQueues affects this call only; the queue arrays are freed below in either case.
  if (!keepQueues) ReleaseXgSysEx();
  // The "Midi" thread may be inside a tick: disable it and wait for it (the lock returns once the
  // thread is between ticks and keeps it there) before the block goes.
  DisableMidiThread();
  LockMidiThread();
  MidiOutputsOpen.store(0);
  MidiOutPort* ports = MidiOutPorts.exchange(nullptr);
  if (ports) {
    for (int p = 0; p < MidiOutPortCount; ++p) {
      MidiOutPort& o = ports[p];
      FreeQueueArrays(o);
      if (o.open) MidiOutDevices().close(o.device);
      o.open = 0;
    }
    HeapFreeNull(GeneralHeap, &ports);
  }
  for (auto& start : MidiPortStartTimes) start.store(0);
  UnlockMidiThread();
}

void StopMidiOutputs() {
  DisableMidiThread();
  if (!MidiOutputsOpen.load()) return;
  MidiOutPort* ports = Ports();
  if (!ports) return;
  for (int p = 0; p < MidiOutPortCount; ++p) {
    MidiOutPort& o = ports[p];
    if (!o.open) continue;
    if (o.clockMode) SendNow(o, 0xFC);
    const int highest = o.highestSlot.load();
    for (int i = 0; i <= highest && i < MidiQueueSlotCount; ++i) {
      MidiQueueSlot& s = o.queue[i];
      const uint32_t due = s.due.load(std::memory_order_acquire);
      const uint32_t count = s.count.load(std::memory_order_acquire) & ~MidiSlotSealed;
      if (due == 0 || due == MidiSlotSent) continue;
      s.due.store(0);
      s.count.store(0);
      if (!s.messages) continue;
      // Only the note-offs are sent, whatever their due time, so notes already sounding end; the
      // slot's other messages are dropped.
      for (uint32_t m = 0; m < count && m < MidiSlotMessages; ++m)
        if ((LoadMessage(&s.messages[m]) & 0xF0) == 0x80) SendNow(o, LoadMessage(&s.messages[m]));
    }
    o.highestSlot.store(0);
    o.nextDue.store(MidiDueRecompute);
    for (int c = 0; c < 16; ++c)
      if (o.notesOffOnStop[c]) SendNow(o, Pack(0xB0 + c, 123, 0));
  }
}

// ---- The queue ---------------------------------------------------------------------------------------

int FindQueueSlot(int port, int64_t time, int allocate) {
  MidiOutPort* p = OpenPort(port);
  if (!p) return -1;
  const uint32_t due = DueOf(time);
  const int highest = p->highestSlot.load();
  // Messages with the same due time share a slot until it holds 256 or is sealed; then a further
  // slot with the same due value is used.
  for (int i = 0; i <= highest && i < MidiQueueSlotCount; ++i) {
    const MidiQueueSlot& s = p->queue[i];
    if (s.due.load(std::memory_order_acquire) != due) continue;
    const uint32_t count = s.count.load(std::memory_order_acquire);
    if (!(count & MidiSlotSealed) && count < MidiSlotMessages) return i;
  }
  if (!allocate) return -1;
  for (int i = 0; i < MidiQueueSlotCount; ++i) {
    MidiQueueSlot& s = p->queue[i];
    // A free slot is returned without being reserved: its due value stays 0 until the caller
    // publishes it, so two writers must not run at once.
    if (s.due.load(std::memory_order_acquire) != 0) continue;
    if (!s.messages) {
      s.messages = static_cast<uint32_t*>(HeapAllocZero(GeneralHeap, sizeof(uint32_t) * MidiSlotMessages));
      if (!s.messages) return -1;
    }
    return i;
  }
  return -1;
}

int QueueMidiMessage(int port, uint32_t message, int64_t time) {
  MidiOutPort* p = OpenPort(port);
  if (!p) return 0;
  const uint32_t due = DueOf(time);
  // Two tries: the slot found may be sealed by the tick at that very moment.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int i = FindQueueSlot(port, time, 1);
    if (i < 0) return 0;
    MidiQueueSlot& s = p->queue[i];
    if (s.due.load(std::memory_order_acquire) == 0) {
      // A free slot: its message and count are complete before its due value publishes it.
      StoreMessage(&s.messages[0], message);
      s.count.store(1, std::memory_order_release);
      // The mark is raised before the slot is published, because searches stop at highestSlot and
      // would miss a slot beyond it.
      RaiseHighest(*p, i);
      s.due.store(due, std::memory_order_release);
      p->nextDue.store(MidiDueRecompute, std::memory_order_release);
      return 1;
    }
    uint32_t count = s.count.load(std::memory_order_acquire);
    if ((count & MidiSlotSealed) || count >= MidiSlotMessages) continue;
    // Written past the current count, where it does not yet count as stored. If the tick seals the
    // count before the exchange, the exchange fails and the second try looks for another slot.
    StoreMessage(&s.messages[count], message);
    if (s.count.compare_exchange_strong(count, count + 1, std::memory_order_acq_rel)) {
      p->nextDue.store(MidiDueRecompute, std::memory_order_release);
      return 1;
    }
  }
  return 0;
}

int RemoveQueuedMessage(int port, uint32_t message, int64_t time) {
  MidiOutPort* p = OpenPort(port);
  if (!p) return 0;
  const uint32_t due = DueOf(time);
  const int highest = p->highestSlot.load();
  for (int i = 0; i <= highest && i < MidiQueueSlotCount; ++i) {
    MidiQueueSlot& s = p->queue[i];
    if (s.due.load(std::memory_order_acquire) != due) continue;
    const uint32_t count = s.count.load(std::memory_order_acquire);
    if (count & MidiSlotSealed) continue;
    for (uint32_t m = 0; m < count && m < MidiSlotMessages; ++m) {
      const uint32_t queued = LoadMessage(&s.messages[m]);
      // Only the status and first data byte are compared: 0x00003C80 removes a queued 0x00403C80,
      // note 60 off on channel 1, whatever its velocity.
      if (queued && (queued & 0xFFFF) == (message & 0xFFFF)) {
        StoreMessage(&s.messages[m], 0);
        p->nextDue.store(MidiDueRecompute, std::memory_order_release);
        return 1;
      }
    }
  }
  return 0;
}

void AdvanceOverlappedNoteOffs(int port, uint32_t noteOff, int64_t start, int64_t end,
                               int writerMode) {
  MidiOutPort* p = OpenPort(port);
  if (!p) return;
  const int highest = p->highestSlot.load();
  const int64_t moved = start - ((writerMode == 1 || writerMode == 3) ? 1 : 20);
  for (int i = 0; i <= highest && i < MidiQueueSlotCount; ++i) {
    MidiQueueSlot& s = p->queue[i];
    const uint32_t due = s.due.load(std::memory_order_acquire);
    if (due == 0 || due == MidiSlotSent) continue;
    // Stored as time + 1: strictly between start and end.
    if (static_cast<int64_t>(due) <= start || static_cast<int64_t>(due) >= end) continue;
    if (RemoveQueuedMessage(port, noteOff, static_cast<int64_t>(due) - 1))
      QueueMidiMessage(port, noteOff, moved);
  }
}

// Expects a 0x9n status: 0x00643C90 becomes 0x00643C80, with channel, note and velocity kept.
uint32_t MakeNoteOffMessage(uint32_t message) { return message - 16; }

void SendMidiShortNow(int port, uint32_t message) {
  MidiOutPort* p = OpenPort(port);
  if (p) SendNow(*p, message);
}

// ---- Immediate senders -------------------------------------------------------------------------------

namespace {

// The song's master level / 2 through the level law: the factor of every MIDI volume sent.
float MasterMidiGain() { return LevelToGain(SongSettings.MasterVolume / 2.0f); }

int PreviewVolume() { return std::clamp<int>(MainVolume, 0, 127); }

}  // namespace

int PreviewMidiVolume() { return static_cast<int>(MasterMidiGain() * PreviewVolume() / 127.0f); }

int PreviewMidiVolumeOf(int value) {
  // Value 100 at preview volume 64 gives 100 * 64 / 128 = 50 before the gain is applied.
  return static_cast<int>(MasterMidiGain() * static_cast<float>(value * PreviewVolume() / 128) / 127.0f);
}

int GetTrackMidiVolume(int track) {
  if (!ValidTrackIndex(track)) return 0;
  int v = Track(track).Volume;
  const int16_t section = FindSectionTrackAbove(static_cast<int16_t>(track));
  // An enabled section track above scales the volume in whole numbers: 100 under a section at 64
  // gives 6400 / 127 = 50.
  if (section >= 0 && section != track && Track(section).Enabled) v = v * Track(section).Volume / 127;
  return static_cast<int>(MasterMidiGain() * v * (1.0f / 127.0f));
}

int GetTrackMidiPan(int track) {
  if (!ValidTrackIndex(track)) return 0;
  int p = Track(track).Pan / 2;
  const int16_t section = FindSectionTrackAbove(static_cast<int16_t>(track));
  // The two halved pans are averaged here, 60 and 20 giving (30 + 10) / 2 = 20, and no 64 is
  // added; SendTrackPan sums the pans instead.
  if (section >= 0 && section != track && Track(section).Enabled) p = (p + Track(section).Pan / 2) / 2;
  return p;
}

void SendTrackController(int track, int controller, int value) {
  if (!PlaysThroughMidiPorts(track) || controller < 0 || controller > 127) return;
  const TrackRecord& r = Track(track);
  const int channel = Channel(r);
  MidiOutPort* p = OpenPort(Port(r));
  if (!p || channel < 0) return;
  // A track may not change a channel whose sound belongs to another track; while there is no
  // owner, any track may.
  if (p->channelOwner[channel] >= 0 && p->channelOwner[channel] != track) return;
  p->controllerCache[channel][controller] = static_cast<uint8_t>(value & 0x7F);
  // Controller 127 stands for pitch bend here: the value goes into the high data byte and the low
  // one is 0.
  if (controller == 127)
    SendNow(*p, Pack(0xE0 + channel, 0, value));
  else
    SendNow(*p, Pack(0xB0 + channel, controller, value));
}

void SendTrackVolume(int track) { SendTrackController(track, 7, GetTrackMidiVolume(track)); }

void SendTrackPan(int track) {
  if (!ValidTrackIndex(track)) return;
  int pan = Track(track).Pan;
  const int16_t section = FindSectionTrackAbove(static_cast<int16_t>(track));
  if (section >= 0 && section != track && Track(section).Enabled) pan += Track(section).Pan;
  // MIDI pan is centred on 64: pans of 60 and 20 add up to 80 and give 104, and results outside
  // 0..127 are clamped.
  int value = pan / 2 + 64;
  if (value > 127) value = 127;
  if (value < 0) value = 0;
  SendTrackController(track, 10, value);
}

void SendTrackProgram(int track) {
  if (!PlaysThroughMidiPorts(track)) return;
  const TrackRecord& r = Track(track);
  const int channel = Channel(r);
  const int program = Program(r);
  const int port = Port(r);
  MidiOutPort* p = OpenPort(port);
  if (!p || channel < 0 || program < 0) return;
  if (BankMsb(r) >= 0) {
    // Ownership is taken before the bank is sent, since SendTrackController would drop it while
    // another track owns the channel. The bank precedes the program because a synthesizer applies
    // it at the next Program Change.
    p->channelOwner[channel] = static_cast<int16_t>(track);
    SendTrackController(track, 0, BankMsb(r));
  }
  if (BankLsb(r) >= 0) {
    p->channelOwner[channel] = static_cast<int16_t>(track);
    SendTrackController(track, 32, BankLsb(r));
  }
  // A queued Program Change of the channel would undo this one.
  const uint32_t status = 0xC0u + static_cast<uint32_t>(channel);
  midi_fields::ForEachQueuedMessage(*p, [&](uint32_t* m) {
    if ((LoadMessage(m) & 0xFF) == status) StoreMessage(m, 0);
  });
  SendNow(*p, Pack(static_cast<int>(status), program, 0));
  p->channelOwner[channel] = static_cast<int16_t>(track);
  std::memset(p->controllerCache[channel], 255, sizeof p->controllerCache[channel]);
  SendTrackVolume(track);
  SendTrackPan(track);
}

void UpdateLiveController(int track, int value) {
  if (!IsPlaying.load() || !ValidTrackIndex(track)) return;
  const TrackRecord& e = Track(track);
  if (e.PatternSource == 2) return;
  const int code = e.SubKind;
  // Codes 0 to 68 index the instrument's effect entries; 127 is pitch bend and needs no entry.
  if ((code < 0 || code > 68) && code != 127) return;
  const int16_t owner = FindOwnerTrack(static_cast<int16_t>(track));
  if (owner < 0 || !IsMidiTrack(owner)) return;
  const int instrument = Track(owner).MidiInstrument;
  if (!IsUsedMidiInstrument(instrument)) return;
  const int controller = code == 127 ? 127 : MidiInstruments[instrument].effects[code].valueController;
  if (controller < 0 || controller > 127) return;
  SendTrackController(owner, controller, value);
  MidiOutPort* p = OpenPort(Port(Track(owner)));
  const int channel = Channel(Track(owner));
  if (!p || channel < 0) return;
  // For the bend only the status byte is compared; for a controller also its number. Controller 7
  // on channel index 2 gives 0x07B2.
  const uint32_t match = controller == 127 ? (0xE0u + channel) : ((0xB0u + channel) | (static_cast<uint32_t>(controller) << 8));
  const uint32_t mask = controller == 127 ? 0xFFu : 0xFFFFu;
  // Values already queued are overwritten too, or they would undo the live change when they fall
  // due: with value 100, 0x002807B2 becomes 0x006407B2.
  midi_fields::ForEachQueuedMessage(*p, [&](uint32_t* m) {
    const uint32_t queued = LoadMessage(m);
    if (queued && (queued & mask) == match)
      StoreMessage(m, (queued & 0xFFFFu) | (static_cast<uint32_t>(value & 0x7F) << 16));
  });
}

void InitChannelEffects(int port, int channel, int flag) {
  if (channel < 0 || channel > 15) return;
  MidiOutPort* p = OpenPort(port);
  // Runs once per channel until OpenMidiOutputs clears the mark. If no used instrument is found
  // the mark stays clear, so a later call tries again.
  if (!p || p->channelInitialised[channel]) return;
  const int instrument = FindInstrumentForChannel(port, channel, &flag, 0);
  if (!IsUsedMidiInstrument(instrument)) return;
  const MidiInstrument& inst = MidiInstruments[instrument];
  for (int i = 0; i < MidiEffectEntryCount; ++i) {
    const MidiEffectEntry& e = inst.effects[i];
    if (!e.name[0]) continue;
    bool sent = false;
    // The switch goes first, then the level; if both are sent, the cache keeps the level. The
    // cache index here is the entry number, not the controller number.
    if (e.onOffController >= 0) {
      SendNow(*p, Pack(0xB0 + channel, e.onOffController, 0));
      p->controllerCache[channel][i] = 0;
      sent = true;
    }
    if (e.defaultLevel >= 0 && e.valueController >= 0) {
      SendNow(*p, Pack(0xB0 + channel, e.valueController, e.defaultLevel));
      p->controllerCache[channel][i] = static_cast<uint8_t>(e.defaultLevel);
      sent = true;
    }
    if (!sent) p->controllerCache[channel][i] = 255;
    if (i == MidiPitchBendEntry) {
      // High byte 0x40 and low byte 0 make 64 * 128 = 8192, the centre of the bend range.
      SendNow(*p, Pack(0xE0 + channel, 0x00, 0x40));
      p->controllerCache[channel][i] = 64;
    }
  }
  p->channelInitialised[channel] = 1;
}
