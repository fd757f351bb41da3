// Effect tracks on MIDI tracks as MIDI: for one output port and channel and one mix buffer, the
// curves of the effect tracks that belong to the channel become controller values and pitch bend
// (through the MIDI output's QueueMidiEffectValue), XG part sends and XG effect-block parameters.
// The MIDI output calls it per mix buffer while the song plays (the "Mixer" thread) and per bar
// while a Standard MIDI File is written (the interface thread, with playback stopped).
//
// The working tables live in two fixed areas, one for playback and one for the file writer, so
// that the Mixer thread never reaches the heap here and the two callers never share one.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>

#include "song/song_model.h"
#include "engine/bar_mapping.h"
#include "engine/worker_threads.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "midi/sound_assignment.h"
#include "midi/xg_effects.h"
#include "samples/effect_curves.h"
#include "songview/grid_cells.h"
#include "songview/track_grouping.h"

namespace {

constexpr int kCodes = 128;
constexpr int kVolumeController = 7;
constexpr int kPanController = 10;
constexpr int kPartSendBlocks = 3;  // chorus, reverb and variation take part sends
constexpr int kParts = 16;

// One counting track of a call.
struct CountingTrack {
  int16_t track;
  int16_t code;      // the effect entry it drives, -1 none (cutoff tracks: the volume entry)
  int8_t cutoff;     // a level-cutoff track: its values count as 0
  int8_t topLevel;   // drives a part send of its own XG block
  int8_t xgPart;     // writes an XG parameter of its target's block
  int8_t block;      // its own XG block, -1 none
};

struct WorkArea {
  CountingTrack tracks[MaxTrackCount];
  int16_t xgValues[XgEffectBlockCount][EffectCurveTicks][XgEffectParameterCount];
  int16_t blockTrack[XgEffectBlockCount];
  int16_t blockRow[XgEffectBlockCount];
  int16_t sendTrack[kPartSendBlocks][kParts];
  float curve[EffectCurveTicks];
};

WorkArea g_areas[2];  // 0 playback, 1 the file writer
std::atomic<int32_t> g_lastPosition{-1};

int16_t CellAt(int row, int track) {
  if (!BarGrid || row < 0 || row >= SongHead.BarCount) return 0;
  return GetGridCell(row, track);
}

// The last non-zero cell of an effect track at or before the row is a value entry.
bool HasValueAt(int track, int row) {
  for (int n = row; n >= 0; --n) {
    const int cell = CellAt(n, track);
    if (cell == 0) continue;
    return cell >= EffectCellValueBase && cell <= EffectCellValueBase + 127;
  }
  return false;
}

int16_t* Curve16(int track) { return EffectCurveCache.Curves16 + static_cast<size_t>(track) * EffectCurveTicks; }

int Clamp127(int v) { return v < 0 ? 0 : v > 127 ? 127 : v; }

// The first effect entry of the instrument whose value controller is the given one, -1 none.
int EntryOfController(const MidiInstrument& m, int controller) {
  for (int e = 0; e < kCodes; ++e)
    if (m.effects[e].valueController == controller) return e;
  return -1;
}

}  // namespace

void BuildMidiExportEvents(int port, int channel, int source, int32_t position) {
  if (!TrackTable || channel < 0 || channel > 15 || position < 0) return;
  MidiOutPort* out = MidiPortRecord(port);
  if (!out) return;
  const bool writing = MidiFileExportRunning() || port == MidiWriterPort;
  const int lookupPort = writing ? MidiWriterSourcePort() : port;
  const int buffers = std::max<int>(1, BuffersPerBar());
  const int bar = position / buffers;
  const int part = position % buffers;
  const int row = MapSongBar(bar);
  if (row < 0) return;
  int xg = 1;
  const int instrument = FindInstrumentForChannel(lookupPort, channel, &xg, 0);
  if (instrument < 0 || instrument >= MidiInstrumentSlots) return;
  const MidiInstrument& inst = MidiInstruments[instrument];
  const bool usesXg = xg != 0;
  const int firstTick = part * EffectCurveTicks / buffers;
  const int endTick = part == buffers - 1 ? EffectCurveTicks : firstTick + EffectCurveTicks / buffers;
  const int32_t barTick = static_cast<int32_t>(bar) * EffectCurveTicks;
  WorkArea& a = g_areas[writing || source ? 1 : 0];

  // The 16-bit curves are recomputed once per port and channel after they went stale.
  const int staleIndex = lookupPort * 16 + channel;
  const bool stale = staleIndex >= 0 && staleIndex < 256 &&
                     EffectCurveCache.PortStale[staleIndex].exchange(0, std::memory_order_acq_rel) != 0;
  const int cachedTracks = EffectCurveCache.Curves16 ? EffectCurveCache.Tracks : 0;
  const int volumeEntry = EntryOfController(inst, kVolumeController);

  // 2. The tracks that count.
  int counted = 0;
  const int last = std::min<int>({SongHead.HighestUsedTrack, SongHead.TrackCount - 1, cachedTracks - 1});
  for (int t = 0; t <= last; ++t) {
    const TrackRecord& r = Track(t);
    const bool cutoff = r.Kind == TrackKindCutoff && r.SubKind == EffectVolume;
    if (r.Kind != TrackKindEffect && !cutoff) continue;
    const int16_t t16 = static_cast<int16_t>(t);
    if (MixerTrackHolds[t].load(std::memory_order_relaxed)) continue;
    const int16_t target = FindEffectTargetTrack(t16, 0);
    const bool xgPart = target >= 0 && GetXgEffectBlock(target) >= 0;
    bool topLevel = false;
    if (FindOwnerTrack(t16) < 0) {
      if (!usesXg) continue;
      topLevel = true;
    }
    // The channel test first: most effect tracks of a song belong to other channels.
    if (!topLevel && !xgPart) {
      if (r.SubKind > 127 || r.SubKind == EffectDelay) continue;
      if (!MatchesTrackGroup(t, port, channel)) continue;
    }
    if (GetTrackGroupNumber(t) == 0 && !xgPart) continue;
    if (!IsTrackAudibleInPlayback(t16)) continue;
    const int block = GetXgEffectBlock(t16);
    if (cutoff ? CellAt(row, t) <= 0 : !HasValueAt(t, row)) continue;
    int16_t* c16 = Curve16(t);
    if (stale) {
      if (GetEffectCurve(t16, bar, a.curve, -1)) {
        for (int i = 0; i < EffectCurveTicks; ++i)
          c16[i] = a.curve[i] < 0 ? -1 : static_cast<int16_t>(std::min(a.curve[i], 32767.0f));
      } else {
        std::fill(c16, c16 + EffectCurveTicks, static_cast<int16_t>(-1));
      }
    }
    CountingTrack& k = a.tracks[counted++];
    k.track = t16;
    k.cutoff = cutoff ? 1 : 0;
    k.code = static_cast<int16_t>(cutoff ? volumeEntry : r.SubKind);
    k.topLevel = topLevel ? 1 : 0;
    k.xgPart = xgPart ? 1 : 0;
    k.block = static_cast<int8_t>(block);
  }

  // 3. The XG blocks: the track of each, the part sends, the parameter table.
  bool anyBlock = false;
  std::fill(&a.blockTrack[0], &a.blockTrack[0] + XgEffectBlockCount, static_cast<int16_t>(-1));
  std::fill(&a.sendTrack[0][0], &a.sendTrack[0][0] + kPartSendBlocks * kParts, static_cast<int16_t>(-1));
  for (int i = 0; i < counted; ++i) {
    const CountingTrack& k = a.tracks[i];
    if (k.block < 0 || k.block >= XgEffectBlockCount) continue;
    if (!anyBlock) {
      std::fill(&a.xgValues[0][0][0], &a.xgValues[0][0][0] + sizeof a.xgValues / sizeof(int16_t),
                static_cast<int16_t>(-1));
      anyBlock = true;
    }
    const TrackRecord& r = Track(k.track);
    if (r.XgEffectType != 0) {
      // The latest start at or before the bar wins.
      int start = -1;
      for (int n = row; n >= 0 && start < 0; --n)
        if (CellAt(n, k.track) != 0) start = n;
      if (a.blockTrack[k.block] < 0 || start >= a.blockRow[k.block]) {
        a.blockTrack[k.block] = k.track;
        a.blockRow[k.block] = static_cast<int16_t>(start);
      }
    }
    if (k.topLevel && k.block < kPartSendBlocks) {
      const int p = r.OutputDevice >= 0 && r.OutputDevice < kParts ? r.OutputDevice : kParts - 1;
      a.sendTrack[k.block][p] = k.track;
    }
  }
  for (int i = 0; i < counted; ++i) {
    const CountingTrack& k = a.tracks[i];
    if (!k.xgPart) continue;
    const int block = GetXgEffectBlock(FindEffectTargetTrack(k.track, 0));
    const int parameter = Track(k.track).TrackParameter;
    if (block < 0 || block >= XgEffectBlockCount || parameter < 0 || parameter >= XgEffectParameterCount) continue;
    if (!anyBlock) {
      std::fill(&a.xgValues[0][0][0], &a.xgValues[0][0][0] + sizeof a.xgValues / sizeof(int16_t),
                static_cast<int16_t>(-1));
      anyBlock = true;
    }
    const int16_t* c16 = Curve16(k.track);
    for (int tick = 0; tick < EffectCurveTicks; ++tick) {
      int16_t& v = a.xgValues[block][tick][parameter];
      if (c16[tick] < 0) continue;
      v = v < 0 ? c16[tick] : static_cast<int16_t>((v + c16[tick]) / 2);
    }
  }

  // 4. The ticks of this buffer.
  const int owner = out->channelOwner[channel];
  const bool hasOwner = owner >= 0 && owner < SongHead.TrackCount;
  const int ownerVolume = hasOwner ? GetTrackMidiVolume(owner) : 127;
  const int ownerPan = hasOwner ? GetTrackMidiPan(owner) : 0;
  int sum[kCodes];
  int count[kCodes];
  bool changed[kCodes];
  for (int tick = firstTick; tick < endTick; ++tick) {
    const bool first = tick == firstTick;
    if (!first) {
      bool any = false;
      std::memset(changed, 0, sizeof changed);
      for (int i = 0; i < counted; ++i) {
        const CountingTrack& k = a.tracks[i];
        if (k.topLevel) continue;
        const int16_t* c16 = Curve16(k.track);
        if (c16[tick] == c16[tick - 1]) continue;
        any = true;
        if (k.code >= 0 && k.code < kCodes) changed[k.code] = true;
      }
      if (!any) continue;
    }
    const int32_t at = barTick + tick;
    if (usesXg) {
      for (int b = 0; b < kPartSendBlocks; ++b)
        for (int p = 0; p < kParts; ++p) {
          const int16_t t = a.sendTrack[b][p];
          if (t < 0) continue;
          const int16_t v = Curve16(t)[tick];
          SendXgPartEffectSend(b, v < 0 ? 0 : v, at, p);
        }
    }
    for (int b = 0; b < XgEffectBlockCount; ++b)
      if (a.blockTrack[b] >= 0)
        WriteXgEffectBlock(b, Track(a.blockTrack[b]).XgEffectType, at, a.blockTrack[b], a.xgValues[b][tick]);

    std::memset(sum, 0, sizeof sum);
    std::memset(count, 0, sizeof count);
    for (int i = 0; i < counted; ++i) {
      const CountingTrack& k = a.tracks[i];
      if (k.topLevel || k.xgPart || k.code < 0 || k.code >= kCodes) continue;
      const int16_t v = Curve16(k.track)[tick];
      if (v < 0) continue;
      sum[k.code] += k.cutoff ? 0 : v;
      ++count[k.code];
    }
    for (int code = 0; code < kCodes; ++code) {
      if (code == MidiDelayEntry || (!first && !changed[code])) continue;
      const MidiEffectEntry& e = inst.effects[code];
      int value;
      if (count[code] > 0) {
        int s = sum[code];
        if (e.valueController == kVolumeController) s = s * ownerVolume / 127;
        value = s / count[code];
      } else {
        if (!hasOwner) continue;
        if (tick == 0 && (code == 67 || code == 68)) ResetXgInsertionPart(code - 67, channel, port, barTick);
        if (code == MidiPitchBendEntry)
          value = 64;
        else if (e.valueController == kVolumeController)
          value = ownerVolume;
        else if (e.valueController == kPanController)
          value = ownerPan + 64;
        else if (e.name[0] && e.defaultLevel >= 0)
          value = e.defaultLevel;
        else if (e.name[0] && e.onOffController >= 0)
          value = 0;
        else
          continue;
      }
      QueueMidiEffectValue(instrument, port, channel, code, bar, tick, Clamp127(value), writing ? 1 : source);
    }
  }
  g_lastPosition.store(position, std::memory_order_relaxed);
}

int32_t LastMidiExportPosition() { return g_lastPosition.load(std::memory_order_relaxed); }
