// Time information for plug-ins.
#include "plugins/host_time.h"

#include <cstring>

#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_mapping.h"
#include "engine/transport_timing.h"
#include "plugins/plugin_table.h"
#include "sequencer/note_recording.h"

// Works out the song position and tempo that plug-ins receive. GatherHostTimeFacts reads the
// transport, the bar grid and the instance into a HostTimeFacts, and FillHostTimeInfo turns those
// facts alone into the interface's record. The audio side supplies the position through
// SetPluginMixPosition and then SetPluginBufferFrames. Tempos are in hundredths of a BPM and a bar
// has four beats, hence 24000 = 4 * 60 * 100: at 44100 Hz and 12000 a bar takes 88200 frames.
double FramesOfBarAt(double sampleRate, uint16_t tempo) {
  if (tempo == 0) return 0.0;
  return sampleRate * 24000.0 / tempo;
}

void FillHostTimeInfo(VstTimeInfo* t, int32_t request, const HostTimeFacts& f) {
  std::memset(t, 0, sizeof *t);
  t->sampleRate = f.sampleRate;
  const double songFrame = f.barStartFrame + f.framesIntoBar;
  t->samplePos = songFrame;
  int32_t flags = 0;
  if (f.transportChangedAsked) flags |= kVstTransportChanged;
  if (f.playing) flags |= kVstTransportPlaying;
  if (f.cycleActive) flags |= kVstTransportCycleActive;
  if (request & kVstNanosValid) {
    if (f.haveInstance) t->nanoSeconds = static_cast<double>(f.lastProcessMs) * 1000000.0;
    flags |= kVstNanosValid;
  }
  if (request & kVstPpqPosValid) {
    double inBar = f.barFrames > 0.0 ? f.framesIntoBar / f.barFrames : 0.0;
    // Positions count quarter notes, four to a bar: halfway through bar 3 is 4 * 3.5 = 14.
    t->ppqPos = 4.0 * (static_cast<double>(f.bar) + inBar);
    flags |= kVstPpqPosValid;
  }
  if (request & kVstTempoValid) {
    t->tempo = f.barTempo / 100.0;
    flags |= kVstTempoValid;
  }
  if (request & kVstBarsValid) {
    t->barStartPos = 4.0 * f.bar;
    flags |= kVstBarsValid;
  }
  if (request & kVstCyclePosValid) {
    if (f.selectionFirst >= 0 && f.selectionLast >= 0) {
      t->cycleStartPos = 4.0 * f.selectionFirst;
      // The last bar belongs to the cycle, so the end is the start of the bar after it: bars 2 to
      // 3 run from 8 to 16.
      t->cycleEndPos = 4.0 * f.selectionLast + 4.0;
    }
    flags |= kVstCyclePosValid;
  }
  if (request & kVstTimeSigValid) {
    t->timeSigNumerator = 4;
    t->timeSigDenominator = 4;
    flags |= kVstTimeSigValid;
  }
  if (request & kVstSmpteValid) {
    t->smpteFrameRate = 0;  // 24 frames per second
    // The offset counts eightieths of a frame, 24 * 80 = 1920 a second: song frame 22050 at 44100
    // Hz gives 960.
    t->smpteOffset = f.sampleRate > 0.0 ? static_cast<int32_t>(songFrame * 1920.0 / f.sampleRate) : 0;
    flags |= kVstSmpteValid;
  }
  t->flags = flags;
}

namespace {

// The tempo of each grid row in turn, walking forward once (the nearest tempo cell at or before
// a row, else the song tempo), so the frames before a bar cost one pass.
double FramesBeforeBar(int32_t bar, double rate) {
  const uint16_t songTempo = SongSettings.SongTempo;
  if (bar <= 0) return 0.0;
  if (SongHead.FixedTempoFlag || !BarGrid || SongHead.BarCount <= 0 || LatencyTestActive.load())
    return bar * FramesOfBarAt(rate, GetTempoAtBar(0));
  double frames = 0.0;
  uint16_t tempo = songTempo;
  // An empty tempo cell keeps the tempo before it, and so do bars past the grid's end. At 48000 Hz
  // with tempo 12000 and a cell of 6000 in row 2, bar 3 starts at 96000 + 96000 + 192000 = 384000.
  for (int32_t r = 0; r < bar; ++r) {
    if (r < SongHead.BarCount) {
      uint16_t cell = static_cast<uint16_t>(GridRow(r)[GridTempoCell]);
      if (cell) tempo = cell;
    }
    frames += FramesOfBarAt(rate, tempo);
  }
  return frames;
}

}  // namespace

void SetPluginMixPosition(PluginInstance* instance, int32_t position) {
  __atomic_store_n(&instance->MixPosition, position, __ATOMIC_RELAXED);
  // The offset belongs to the previous buffer and would be added to the new position, so
  // SetPluginBufferFrames has to come after this call.
  __atomic_store_n(&instance->FramesIntoBuffer, 0, __ATOMIC_RELAXED);
}

void SetPluginBufferFrames(PluginInstance* instance, int32_t frames) {
  __atomic_store_n(&instance->FramesIntoBuffer, frames, __ATOMIC_RELAXED);
}

void GatherHostTimeFacts(const PluginInstance* instance, int32_t request, HostTimeFacts* f) {
  std::memset(f, 0, sizeof *f);
  const double rate = static_cast<double>(GetPlaybackRate());
  f->sampleRate = rate;
  f->transportChangedAsked = (request & kVstTransportChanged) != 0;
  f->playing = IsPlaying.load() != 0 || NoteRecordingActive != 0;
  f->cycleActive = LoopButtonState != 0;
  f->selectionFirst = SelectionFirstBar >= 0 ? SelectionFirstBar : -1;
  f->selectionLast = SelectionFirstBar >= 0 ? SelectionLastBar : -1;
  f->haveInstance = instance != nullptr;
  f->lastProcessMs = instance ? instance->LastProcessTime : 0;

  int32_t bar;
  double into = 0.0;
  if (IsPlaying.load()) {
    const int32_t position =
        instance ? __atomic_load_n(&instance->MixPosition, __ATOMIC_RELAXED) : NextMixPosition.load();
    // At least 1, as it divides below. With 16 buffers to a bar, position 35 is part 3 of song bar
    // 2.
    const int division = BuffersPerBar() > 0 ? BuffersPerBar() : 1;
    const int32_t songBar = position >= 0 ? position / division : 0;
    const int part = position >= 0 ? position % division : 0;
    int row = MapSongBar(songBar);
    if (row < 0) row = songBar;  // a count-in bar or past the end: counted as the song bar
    bar = row;
    f->barTempo = GetTempoAtBar(row);
    f->barFrames = FramesOfBarAt(rate, f->barTempo);
    // The parts before this one are added one by one, as each length is asked for by its own
    // index.
    for (int p = 0; p < part; ++p)
      into += static_cast<double>(FramesInPart(static_cast<int64_t>(f->barFrames), p, division));
    if (instance) into += __atomic_load_n(&instance->FramesIntoBuffer, __ATOMIC_RELAXED);
  } else {
    bar = CurrentBar >= 0 ? CurrentBar : 0;
    f->barTempo = GetTempoAtBar(bar);
    f->barFrames = FramesOfBarAt(rate, f->barTempo);
    // Beats count from 1, and a value outside 1 to 4 is taken as the first: beat 3 lies half a bar
    // in.
    const int beat = CurrentBeat >= 1 && CurrentBeat <= 4 ? CurrentBeat : 1;
    into = f->barFrames * (beat - 1) / 4.0;
  }
  f->bar = bar;
  f->framesIntoBar = into;
  f->barStartFrame = FramesBeforeBar(bar, rate);
}
