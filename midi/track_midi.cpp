// The MIDI of every track per mix buffer: sound changes at bar starts, the effect values of the
// sounding channels and the notes with their quantise, delay, length, velocity and repeats; and
// the one routine that turns a note into messages for playback, the MIDI file writer and plug-in
// instrument tracks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "browser/file_dialog.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/output_devices.h"
#include "engine/step_timing.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/live_quantise.h"
#include "midi/midi_browser.h"
#include "midi/midi_instruments.h"
#include "midi/midi_fields.h"
#include "midi/midi_output.h"
#include "midi/sound_assignment.h"
#include "midi/xg_effects.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "samples/effect_state.h"
#include "samples/sample_convert.h"
#include "sequencer/note_lists.h"
#include "songview/grid_cells.h"
#include "songview/track_grouping.h"

// Turns tracks and notes into timed MIDI messages. For each mix buffer QueueBufferMidi settles
// which track owns each port channel, queues that track's sound at a bar start, then the effect
// values, then offers the notes of the previous, current and next bar to QueueTrackNote, which
// keeps those starting in this buffer. QueueTrackNote works in ticks of 384 per bar for writer
// kinds 1 and 3, in milliseconds for 0 and 2. Each port's channelOwner and controllerCache
// remember what was last queued, so repeats are left out.
int16_t MidiWriterDrumKey = 0;

using namespace midi_fields;

namespace {



bool ValidTrack(int track) { return TrackTable && track >= 0 && track < SongHead.TrackCount; }

double RateFactor() { return GetOutputRateFactor(); }

// The 0.01 makes up for floating-point results just below a whole number: 499.9999 becomes 500,
// while 499.5 still becomes 499.
int64_t Trunc(double v) { return static_cast<int64_t>(v + 0.01); }

// Frames to ms at the playback rate (no rate factor).
int64_t Ms(int64_t frames) {
  const uint32_t rate = GetPlaybackRate();
  return rate ? Trunc(static_cast<double>(frames) * 1000.0 / rate) : 0;
}

// At least 1, because callers divide by it.
int Buffers() {
  const int z = BuffersPerBar();
  return z > 0 ? z : 1;
}


// 0 is an empty cell, and a row outside the song reads as one. A positive value is the track's
// block number plus one.
int16_t CellOf(int track, int row) {
  if (!BarGrid || row < 0 || row >= SongHead.BarCount) return 0;
  return GridRow(row)[track];
}

// Compares without regard to ASCII case. Two empty names do not count as the same sound, so such a
// change of owner sends the program again.
bool SameSoundFile(const TrackRecord& a, const TrackRecord& b) {
  const char* x = a.FileName;
  const char* y = b.FileName;
  for (; *x && *y; ++x, ++y) {
    char cx = *x >= 'A' && *x <= 'Z' ? static_cast<char>(*x + 32) : *x;
    char cy = *y >= 'A' && *y <= 'Z' ? static_cast<char>(*y + 32) : *y;
    if (cx != cy) return false;
  }
  return *x == *y && a.FileName[0] != 0;
}

// The key rows a track's notes use, for the note cut-off search.
void UsedKeyRows(int track, uint8_t rows[KeyRows]) {
  std::memset(rows, 0, KeyRows);
  const TrackRecord& r = Track(track);
  const NoteEvent* notes = BlocksOfTrack(track).Notes;
  if (!notes || r.NoteCount <= 0 || r.Steps > 32) return;
  // A single-pitch track uses row 36 only, the row QueueTrackNote assumes when it has no note.
  if (r.OnePitch) {
    rows[36] = 1;
    return;
  }
  for (int i = 0; i < r.NoteCount; ++i)
    if (notes[i].key >= 0 && notes[i].key < KeyRows) rows[notes[i].key] = 1;
}

// The default length of a note by the track's length code, in units of a bar of `bar`.
int64_t DefaultLength(const TrackRecord& r, int64_t bar) {
  // Codes 2 to 32 divide the bar, codes from 33 count whole bars. With a bar of 384, code 16 gives
  // 24 and code 34 gives 768.
  const int code = r.Steps;
  int64_t length;
  if (code <= 1)
    length = bar * (r.NoteLengthInSteps ? r.NoteLengthInSteps : 1);
  else if (code <= 32)
    length = bar / code;
  else
    length = bar * (code - 32);
  // Overrides the lengths above: a single-pitch sound rings for a full bar unless StepCut is set
  // or the code counts bars.
  if (r.OnePitch && code < 33 && !r.StepCut) length = bar;
  return length;
}

void QueueNoteMessages(int port, uint32_t on, int64_t time, int64_t length, int writerKind) {
  const uint32_t off = MakeNoteOffMessage(on);
  QueueMidiMessage(port, on, time);
  // Runs before this note's own off is queued, so that it deals only with the offs of earlier
  // notes.
  AdvanceOverlappedNoteOffs(port, off, time, time + length, writerKind);
  QueueMidiMessage(port, off, time + length);
}

}  // namespace

// ---- Velocity and controller curves ------------------------------------------------------------------

int ClampNoteVelocity(int velocity, int16_t track) {
  // Without a track a note takes the preview velocity of the browser's selection.
  const int base = ValidTrack(track) ? Track(track).Velocity : CurrentPreviewVelocity();
  int v = velocity + base;
  if (v > 127) v = 127;
  if (v < 0) v = 0;
  // In MIDI a note-on with velocity 0 is a note-off, so a sum that falls to 0 or below is raised
  // to 1: -40 on a base of 30 gives 1. Only the lowest note value, -64, may come out silent.
  if (v == 0 && velocity != -64) v = 1;
  return v;
}

int16_t ScaleControllerLog(int value) {
  if (value == 0) return 0;
  // The gain is taken relative to level 64, the centre. A ratio of 1 gives 0, 1.5 gives 32, and 2
  // gives 64, which is clamped to 63.
  const double g = LevelToGain(static_cast<float>(value + 64)) / LevelToGain(64.0f);
  int v = -64 - static_cast<int>(-64.0 * g);
  if (v > 63) v = 63;
  if (v < -63) v = -63;
  return static_cast<int16_t>(v);
}

int16_t ScaleControllerExp(int value) {
  // Here the centre is 64, not 0 as in ScaleControllerLog, and it is answered directly so that
  // rounding cannot move it.
  if (value == 64) return 64;
  const double g = GainToLevel(static_cast<float>(value)) / GainToLevel(64.0f);
  return static_cast<int16_t>(static_cast<int>(64.0 * g));
}

// ---- Sounds and effect values ---------------------------------------------------------------------

void QueueTrackSound(int track, int bar, int sendProgram) {
  if (!PlaysThroughMidiPorts(track) || !AreMidiOutputsOpen()) return;
  const TrackRecord& r = Track(track);
  const int port = Port(r);
  const int channel = Channel(r);
  const int program = Program(r);
  MidiOutPort* ports = MidiOutPorts.load(std::memory_order_acquire);
  if (!ports || port < 0 || channel < 0 || program < 0 || !ports[port].open) return;
  const int64_t t = Ms(BarStartSample(bar));
  if (sendProgram) {
    // The bank must precede the program change, which picks its sound from the bank in force. A
    // negative bank is left out and the device keeps its own.
    if (BankMsb(r) >= 0) QueueMidiMessage(port, Pack(0xB0 + channel, 0, BankMsb(r)), t);
    if (BankLsb(r) >= 0) QueueMidiMessage(port, Pack(0xB0 + channel, 32, BankLsb(r)), t);
    QueueMidiMessage(port, Pack(0xC0 + channel, program, 0), t);
  }
  MidiOutPort& p = ports[port];
  p.channelOwner[channel] = static_cast<int16_t>(track);
  // The track's pan is an offset from the centre: -64 gives 0 and 63 gives 127.
  int pan = 64 + GetTrackMidiPan(track);
  if (pan < 0) pan = 0;
  if (pan > 127) pan = 127;
  QueueMidiMessage(port, Pack(0xB0 + channel, 10, pan), t);
  QueueMidiMessage(port, Pack(0xB0 + channel, 7, GetTrackMidiVolume(track)), t);
  // 255 lies outside the 7-bit range, so no cached value matches and QueueMidiEffectValue sends
  // every effect value afresh for the new owner.
  std::memset(p.controllerCache[channel], 255, sizeof p.controllerCache[channel]);
}

void QueueMidiEffectValue(int instrument, int port, int channel, int entry, int bar, int tick,
                          int value, int writer) {
  if (channel < 0 || channel > 15) return;
  if (entry < 0 || entry >= MidiEffectEntryCount || !IsUsedMidiInstrument(instrument)) return;
  // An open output port, or the file writer's own.
  MidiOutPort* record = MidiPortRecord(port);
  if (!record) return;
  MidiOutPort& p = *record;
  // Masked before the comparison because the cache holds 7-bit values.
  value &= 0x7F;
  if (p.controllerCache[channel][entry] == value) return;
  int64_t time;
  if (writer) {
    time = tick + static_cast<int64_t>(bar) * 384;
  } else {
    // For a bar of 2,000 ms, tick 96 falls 96 * 2000 / 384 = 500 ms after the bar's start.
    const int64_t q = Ms(SamplesPerBar(MapSongBar(bar)));
    time = Ms(BarStartSample(bar)) + Trunc(static_cast<double>(tick) * q / 384.0);
  }
  const MidiEffectEntry& e = MidiInstruments[instrument].effects[entry];
  // An entry may have both controllers: the switch goes first, then the value itself.
  if (e.onOffController >= 0)
    QueueMidiMessage(port, Pack(0xB0 + channel, e.onOffController, value ? 127 : 0), time);
  // The value is the high byte of the bend and the low byte is 0, so 64 is the centre position.
  if (entry == MidiPitchBendEntry)
    QueueMidiMessage(port, Pack(0xE0 + channel, 0, value), time);
  else if (e.valueController >= 0)
    QueueMidiMessage(port, Pack(0xB0 + channel, e.valueController, value), time);
  p.controllerCache[channel][entry] = static_cast<uint8_t>(value);
}

// ---- One note --------------------------------------------------------------------------------------

void QueueTrackNote(int port, int track, int32_t position, int writerKind, const NoteEvent* note,
                    int barOffset) {
  if (port < 0 || !ValidTrack(track)) return;
  const TrackRecord& r = Track(track);
  const int S = StepsPerBar(track);
  // The position counts mix buffers for kinds 0 and 2 and whole bars for the others. With 8
  // buffers per bar, position 19 is buffer 3 of bar 2.
  const int Z = writerKind == 0 || writerKind == 2 ? Buffers() : 1;
  const int bar = position / Z;
  const int mb = MapSongBar(bar);
  const bool ticks = writerKind == 1 || writerKind == 3;

  // 1. The note, adjusted by the note settings in force.
  NoteEvent copy{};
  int row = 36, stepInBar = 0, quantise = 0, ownLength = 0, velocity;
  if (note) {
    if (CheckQuantiseCollision(track, note)) return;
    // The note settings change this copy; the stored note stays as it is.
    copy = *note;
    stepInBar = copy.time % S;
    FindNoteSettingsAtPosition(static_cast<int16_t>(track), stepInBar, bar, &copy, 1);
    row = copy.key;
    if (writerKind == 3) {
      // Kind 3 takes the note's own velocity around 64 and leaves the track's velocity out: -30
      // gives 34.
      velocity = copy.velocity + 64;
      if (velocity == 0) velocity = 1;
    } else {
      velocity = ClampNoteVelocity(copy.velocity, static_cast<int16_t>(track));
    }
    quantise = GetNoteQuantiseOffset(track, copy.fine, copy.time);
    ownLength = copy.length;
    // A length of 0 means the note has none of its own; if it stays 0, the track's default length
    // applies.
    if (ownLength == 0 && IsSimpleTriggerTrack(track)) ownLength = copy.triggerLength;
  } else {
    velocity = r.Velocity;
  }
  if (velocity > 127) velocity = 127;
  if (velocity < 0) velocity = 0;

  // 2. Repeat lanes of the "Delay" and "Harmoniser" effects.
  NoteRepeatEntries lanes{};
  bool repeats = false;
  // The repeat lanes are looked for only on a track that some note effect can act on.
  const int row999 = track < 999 ? track : 998;
  if (writerKind != 3 && (EffectPresenceMap.NoteSettings[row999] || EffectPresenceMap.Any[row999])) {
    repeats = CollectSoundingNotes(static_cast<int16_t>(track), stepInBar, bar, &lanes, 0) > 0;
    // A hit here silences the note and its repeats, since nothing has been queued yet.
    if (FindNoteStateAtPosition(static_cast<int16_t>(track), bar, stepInBar, row)) return;
  }

  // 3. The key.
  const int keyOffset = SongSettings.BaseNoteCode >= 1 && SongSettings.BaseNoteCode <= 11 ? SongSettings.BaseNoteCode : 0;
  int channel = writerKind == 3 ? MidiExportChannel : Channel(r);
  if (channel < 0) return;
  // Row 0 is key 24, so row 36 is middle C, key 60. Channel 9, counted from 0, is the General MIDI
  // drum channel, where a key selects a drum, so the kind 2 and kind 3 formulas leave the base
  // note out there.
  int key;
  if (writerKind == 3) {
    if (MidiExportChannel == 9 && r.OnePitch)
      key = MidiWriterDrumKey + 35;
    else
      key = row + 24 + (MidiExportChannel == 9 ? 0 : keyOffset);
  } else if (r.Kind == 0 && r.MultisampleSet) {
    key = row + 24;
  } else if (r.MidiSoundValue >= 0) {
    // A fixed key takes precedence over the note's row, so each note of such a track plays the
    // same key.
    key = r.MidiSoundValue;
  } else if (writerKind == 2) {
    key = (channel == 9 ? 24 : 24 + keyOffset) + row;
    if (!IsDrumInstrumentTrack(static_cast<int16_t>(track))) key += r.Pitch / 10;
  } else {
    // Ten units of Pitch make one key and the rest is dropped. Row 36 with offset 2 and Pitch 35
    // gives 60 + 2 + 3 = 65, or 53 at half speed.
    key = row + 24 + keyOffset + r.Pitch / 10 - (HalfSpeedPlayback ? 12 : 0);
  }
  if (key < 0) key = 0;
  if (key > 127) key = 127;
  const uint32_t on = Pack(0x90 + channel, key, velocity);

  // 4. Time and the default length.
  int64_t time, length, repeatStep[8] = {};
  int64_t offset;
  if (ticks) {
    // The quantise offset counts 128ths of a step. With 16 steps, 64 gives 64 * 384 / 2048 = 12
    // ticks, half of a 24-tick step.
    offset = Trunc(static_cast<double>(quantise) * 384.0 / (S * 128.0));
    time = static_cast<int64_t>(stepInBar) * 384 / S + offset + static_cast<int64_t>(bar) * 384;
    length = DefaultLength(r, 384);
    // A delay value of 1000 is a quarter bar: 96 ticks here, or 500 ms of a 2,000 ms bar in the
    // other branch. Without a positive delay the step stays 0 and the lane is skipped below.
    for (int i = 0; i < 8; ++i) repeatStep[i] = lanes.delays[i] > 0 ? 96000 / lanes.delays[i] : 0;
  } else {
    // Kind 2 times count from the start of the bar, not of the song.
    const int64_t barStart = writerKind == 2 ? 0 : Ms(BarStartSample(bar));
    const int64_t barFrames = SamplesPerBar(mb);
    const int64_t Q = Ms(barFrames);
    length = DefaultLength(r, Q);
    offset = Trunc(static_cast<double>(quantise) * Q / (S * 128.0));
    const int64_t stepMs = Trunc(static_cast<double>(stepInBar) * Q / S);
    int64_t t = Q * barOffset + offset + stepMs + r.TimingOffset;
    const int G = r.TripletDelay ? 24 : 32;
    const uint32_t rate = GetPlaybackRate();
    // Delay counts 32nds, or 24ths with TripletDelay, of a quarter bar. For a bar of 2,000 ms, a
    // Delay of 8 in 32nds adds 125 ms.
    if (rate) t = static_cast<int64_t>(t + static_cast<double>(barFrames) * r.Delay * 250.0 / (static_cast<double>(rate) * G));
    if (writerKind == 0) {
      const int k = position % Z;
      const int64_t part = Q / Z;
      const int64_t from = k * part;
      // The windows are half-open and the last one reaches to the bar's end, so a start time falls
      // into one buffer only. With 2,000 ms and 3 buffers they are 0 to 666, 666 to 1332 and 1332
      // to 2000.
      const int64_t to = k == Z - 1 ? Q : (k + 1) * part;
      // No buffer comes before the first, so a note pulled ahead of the song is moved to its start
      // instead of being lost.
      if (position == 0 && t < 0) t = 0;
      if (t < from || t >= to) return;
    }
    time = barStart + t;
    for (int i = 0; i < 8; ++i) repeatStep[i] = lanes.delays[i] > 0 ? Q * 250 / lanes.delays[i] : 0;
    // Done after the window test, which compares unscaled times.
    if (writerKind != 2) time = Trunc(static_cast<double>(time) / RateFactor());
    if (writerKind == 0 && time < 0) return;
  }
  // 5. The length.
  int64_t limit = length;
  int cutKey = row;
  uint8_t rows[KeyRows];
  UsedKeyRows(track, rows);
  const int64_t unitBar = ticks ? 384 : Ms(SamplesPerBar(mb));
  // The cut-off is searched from the note's step, but the note starts later by its quantise
  // offset. A cut after 96 ticks with an offset of 12 leaves 84.
  if (NextNoteCutoff(track, &limit, stepInBar, &cutKey, bar, unitBar, rows, writerKind == 3))
    limit -= offset;
  int64_t F = length;
  if (ownLength > 0) {
    // A note's own length counts 1920 to the bar: 480 gives 96 ticks.
    F = ticks ? static_cast<int64_t>(ownLength) * 384 / 1920 : unitBar * ownLength / 1920;
    if (F < 1) F = 1;
  }
  if (F > limit) F = limit;
  // Ending one unit early puts the note-off before a note that starts right at the end. The next
  // line keeps at least one unit even when the limit is 0 or negative.
  if (F > 1) F -= 1;
  if (F < 1) F = 1;

  // 6. Queue.
  if (writerKind == 2) {
    QueuePluginNote(static_cast<int16_t>(track), key, velocity, time, F, channel);
  } else {
    QueueNoteMessages(port, on, time, F, writerKind);
  }

  // 7. Repeats: key and velocity kept inside the MIDI range, or the repeat is dropped.
  if (!repeats) return;
  for (int lane = 0; lane < 8; ++lane) {
    const int A = lanes.levels[lane];
    const int count = lanes.counts[lane];
    if (A == 0 || count <= 0 || repeatStep[lane] <= 0) continue;
    int64_t t = time;
    int k = key;
    int v = velocity;
    for (int n = 1; n <= count; ++n) {
      t += repeatStep[lane];
      k += lanes.intervals[lane];
      // The change builds on the previous repeat: a velocity of 100 with level -64 gives 50, 25,
      // 13.
      v += v * A / 128;
      if (v > 127) v = 127;
      if (k < 0 || k > 127 || v < 1) continue;
      if (writerKind == 2) {
        QueuePluginNote(static_cast<int16_t>(track), key + n * lanes.intervals[lane], v, t, F - 1, channel);
      } else {
        QueueNoteMessages(port, Pack(0x90 + channel, k, v), t, F, writerKind);
      }
    }
  }
}

// ---- One mix buffer -----------------------------------------------------------------------------------

void QueueBufferMidi(int32_t position) {
  if (!AreMidiOutputsOpen() || !TrackTable) return;
  const int Z = Buffers();
  const int bar = position / Z;
  const int r = position % Z;
  const int m = MapSongBar(bar);
  if (m < 0) return;
  MidiOutPort* ports = MidiOutPorts.load(std::memory_order_acquire);
  if (!ports) return;
  ReleaseSentSysExHeaders();
  const int tracks = SongHead.TrackCount < MaxTrackCount ? SongHead.TrackCount : MaxTrackCount;

  for (int port = 0; port < MidiOutPortCount; ++port) {
    MidiOutPort& p = ports[port];
    if (!p.open) continue;
    // Rebuilt for each buffer, unlike channelOwner, which carries over from one buffer to the
    // next.
    std::memset(p.channelSounding, 0, sizeof p.channelSounding);
    // (a) The owner of each used channel for this bar, and whether the channel sounds.
    for (int channel = 0; channel < 16; ++channel) {
      if (!p.channelUsed[channel]) continue;
      int owner = -1, ownerBar = -1;
      for (int t = tracks - 1; t >= 0; --t) {
        const TrackRecord& tr = Track(t);
        if (tr.Kind != 1 && !(tr.Kind == 0 && tr.MultisampleSet && tr.KeysMappedToMidi)) continue;
        if (Channel(tr) != channel || Port(tr) != port) continue;
        // Comes before the program test: a track without a program makes the channel sound but
        // cannot own it.
        if (IsTrackAudibleInPlayback(static_cast<int16_t>(t))) p.channelSounding[channel] = 1;
        if (Program(tr) < 0) continue;
        // The latest filled bar up to now wins, and on a tie the higher track number, since later
        // rounds must beat ownerBar. If track 5 last plays in bar 3 and track 2 in bar 7, track 2
        // becomes the owner.
        for (int row = m; row >= 0 && row > ownerBar; --row) {
          if (CellOf(t, row) != 0 && CellOf(t, row) != -2) {
            owner = t;
            ownerBar = row;
            break;
          }
        }
      }
      if (owner < 0) continue;
      const int current = p.channelOwner[channel];
      if (owner == current) continue;
      const bool changed = !(current >= 0 && current < tracks && SameSoundFile(Track(current), Track(owner)));
      // A new owner found in mid-bar waits for the next bar start. When both tracks use the same
      // sound file, only pan and volume are queued and the program stays.
      if (r == 0) QueueTrackSound(owner, bar, changed ? 1 : 0);
    }
    // (b) Tracks that address an XG effect block sound on the XG instrument's first channel.
    if (XgInstrumentIndex >= 0 && MidiInstruments[XgInstrumentIndex].deviceIndex == port) {
      for (int t = 0; t < tracks; ++t) {
        if (GetXgEffectBlock(static_cast<int16_t>(t)) < 0) continue;
        const MidiInstrument& xg = MidiInstruments[XgInstrumentIndex];
        for (int c = 0; c < 16; ++c)
          if (xg.noteChannels[c] || xg.drumChannels[c]) {
            p.channelSounding[c] = 1;
            break;
          }
        // One such track is enough, as the marked channel is the same for all of them.
        break;
      }
    }
    // (c) and (d): the effect curves go stale at a bar start; the effect values of every sounding
    // channel are queued.
    if (r == 0) MarkEffectCurvesDirty();
    for (int channel = 0; channel < 16; ++channel)
      if (p.channelSounding[channel]) BuildMidiExportEvents(port, channel, 0, position);
  }

  // 3. The notes.
  for (int t = 0; t < tracks; ++t) {
    if (MixerTrackHolds[t].load()) continue;
    TrackRecord& tr = Track(t);
    if (!PlaysThroughMidiPorts(t) || !IsTrackAudibleInPlayback(static_cast<int16_t>(t))) continue;
    const int port = Port(tr);
    if (port < 0) {
      // A MIDI track without a port cannot play: it is switched off (the interface shows it
      // with its next repaint; this thread paints nothing).
      tr.Enabled = 0;
      continue;
    }
    const int S = StepsPerBar(t);
    // Delay, offset and quantise can push a note over a bar line, so late notes of the bar before
    // and early ones of the bar after are tried too.
    for (int barOffset = -1; barOffset <= 1; ++barOffset) {
      const int w = bar + barOffset;
      if (w < 0) continue;
      int leadSteps = 0;
      const int lead = TrackLeadInBeforeBar(t, w, &leadSteps);
      const int tail = TrackTailIntoNextBar(t, w);
      // The next bar is skipped when neither a lead-in, a negative track offset nor a marked note
      // could bring one of its notes forward.
      if (barOffset == 1 && !lead && tr.TimingOffset >= 0 &&
          !TrackBarHasMarkedNote(t, MapSongBar(bar + 1)))
        continue;
      const int c = MapSongBar(w);
      if (c < 0) continue;
      const int D = lead ? lead - 1 : CellOf(t, c) - 1;
      if (D < 0) continue;
      if (tr.Steps >= 33) {
        // A sound that spans whole bars is started only in the first bar of its block, without a
        // note record.
        if (D == 0) QueueTrackNote(port, t, position, 0, nullptr, barOffset);
        continue;
      }
      const NoteEvent* notes = BlocksOfTrack(t).Notes;
      if (!notes || tr.NoteCount <= 0) continue;
      // Note times run on through all the blocks of a track, and lead and tail count 32nds of a
      // bar. With 16 steps, block 2, a lead of 8 and a tail of 8, the range is 36 to 43 instead of
      // 32 to 47.
      int from = S * D + leadSteps * S / 32;
      int to = S * (D + 1) - tail * S / 32 - 1;
      // Only notes that can fall inside this buffer are worked out: those whose step lies
      // within a quarter bar (more than fine offsets and note settings move a note) and half the
      // quantise grid (what quantise can move it, up to half a bar) of the buffer's window,
      // after the track's own offset and delay.
      const int64_t Q = Ms(SamplesPerBar(m));
      if (Q > 0) {
        const int k = r;
        const int64_t winFrom = k * (Q / Z);
        const int64_t winTo = k == Z - 1 ? Q : (k + 1) * (Q / Z);
        const int G = tr.TripletDelay ? 24 : 32;
        // Must follow the same offset and delay sums as QueueTrackNote, or notes would be left out
        // before it sees them.
        const int64_t shift = Q * barOffset + tr.TimingOffset + Q * tr.Delay / (4 * G);
        const int64_t margin = Q / 4 + Q * GetQuantisePeriod(t) / (static_cast<int64_t>(S) * 256) + 2;
        // Turns the window into steps, with one step more on each side for rounding. For 1000 to
        // 1250 ms of a 2,000 ms bar, 16 steps, no shift and no quantise period, the margin is 502
        // ms and steps 2 to 15 remain.
        const int64_t lo = (winFrom - shift - margin) * S / Q - 1;
        const int64_t hi = (winTo - shift + margin) * S / Q + 1;
        if (hi < 0 || lo > S - 1) continue;
        if (lo > 0) from = std::max<int64_t>(from, S * D + lo);
        if (hi < S - 1) to = static_cast<int>(std::min<int64_t>(to, S * D + hi));
        if (position == 0 && barOffset == 0) from = S * D + leadSteps * S / 32;  // early notes start at 0
      }
      int first = 0, stop = 0;
      // Yields candidates only: the time window in QueueTrackNote decides which of them start in
      // this buffer.
      FindNoteRange(t, from, to, &first, &stop);
      for (int i = first; i < stop && i < tr.NoteCount; ++i)
        QueueTrackNote(port, t, position, 0, &notes[i], barOffset);
    }
  }
}
