#include "engine/track_render.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "base/exception_report.h"
#include "base/heaps.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/memory_budget.h"
#include "engine/mix_kernels.h"
#include "engine/playback.h"
#include "engine/step_timing.h"
#include "engine/track_mixing.h"
#include "engine/track_render_adds.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/live_quantise.h"
#include "midi/midi_output.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "samples/effect_state.h"
#include "samples/sample_cache.h"
#include "samples/sample_convert.h"
#include "samples/sample_stream.h"
#include "samples/timestretch.h"
#include "sequencer/note_lists.h"
#include "songview/grid_cells.h"
#include "songview/track_grouping.h"

namespace {

// ---- Work areas -------------------------------------------------------------------------------------

constexpr int MaxOutputBlocks = 16;  // stereo blocks of a track's own work buffer
float* g_work = nullptr;             // frames x MaxOutputBlocks stereo
int64_t g_workFrames = 0;
// The processing of one note (step pitch, resampling or stretch, glide, reverse) works on the
// note's whole sound: three areas of ScratchBars bars each, so that the Mixer allocates nothing
// for any sound up to that length (a longer one takes its areas from the heap for the call).
constexpr int ScratchBars = 2;
float* g_scratch[3] = {nullptr, nullptr, nullptr};
int64_t g_scratchFrames = 0;
int32_t* g_matrix = nullptr;
int g_matrixWords = 0;

bool ValidTrack(int track) { return TrackTable && track >= 0 && track < SongHead.TrackCount; }

// What one track render shares between its sample renders: the note repeats, the step matrix
// and its key list, and the per-step effect activity. Kept per call, so that renders on several
// threads (the Mixer, a mixdown on the interface thread) never share it.
struct RenderContext {
  RepeatRenderState repeat;
  NoteRepeatEntries entries;
  uint8_t keyList[StepMatrixKeys];
  int patterns;
  bool matrixBuilt;
  bool forceLookup;
  int reverseActive;
  int pitchActive;
  int buffer;
  // The plain adds of the notes, made together when the track's notes are all in (or before
  // anything else touches the destination).
  GatheredAdds adds;
};

// The cell of a track at a song bar, an intro bar counting as the run length.
int CellWithIntro(int track, int songBar) {
  int lead = 0;
  int run = TrackLeadInBeforeBar(track, songBar, &lead);
  if (run > 0) return run;
  return SongBarCell(track, songBar);
}

// Set while a render uses the engine's processing areas.
std::atomic<bool> g_scratchInUse{false};

// The areas of one note's processing: the engine's own when they are large enough and no other
// render holds them (the Mixer's renders always have them), else from the heap for this call.
class NoteScratch {
 public:
  NoteScratch() = default;
  NoteScratch(const NoteScratch&) = delete;
  NoteScratch& operator=(const NoteScratch&) = delete;
  ~NoteScratch() {
    for (void*& block : own_) HeapFreeNull(GeneralHeap, &block);
    if (holds_) g_scratchInUse.store(false, std::memory_order_release);
  }
  // Area i (0..2) of at least frames frames; null when the heap refuses.
  float* Take(int i, int64_t frames) {
    if (!holds_ && !tried_) {
      tried_ = true;
      holds_ = !g_scratchInUse.exchange(true, std::memory_order_acquire);
    }
    if (holds_ && frames <= g_scratchFrames && g_scratch[i]) {
      frames_[i] = g_scratchFrames;
      return g_scratch[i];
    }
    HeapFreeNull(GeneralHeap, &own_[i]);
    own_[i] = HeapAllocRaw(GeneralHeap, static_cast<size_t>(frames < 1 ? 1 : frames) * 8);
    frames_[i] = own_[i] ? frames : 0;
    return static_cast<float*>(own_[i]);
  }
  int32_t Frames(int i) const { return static_cast<int32_t>(frames_[i]); }

 private:
  void* own_[3] = {nullptr, nullptr, nullptr};
  int64_t frames_[3] = {0, 0, 0};
  bool tried_ = false;
  bool holds_ = false;
};

int RenderSample(RenderContext& ctx, int track, int index, int key, int songBar, int part,
                 int barsBack, float* out, int64_t frames);

int RenderSampleBody(RenderContext& ctx, int track, int index, int key, int songBar, int part,
                     int barsBack, float* out, int64_t frames) {
  if (songBar == 0 && index < 0) return 1;
  SetBreadcrumb(BreadcrumbMixerThread, 1050);
  TrackRecord& r = Track(track);
  const int steps = StepsPerBar(track);
  const bool stepSequence = r.Steps < 33;
  const int division = BuffersPerBar() ? BuffersPerBar() : 1;
  int B, q;
  if (stepSequence) {
    if (index >= steps) B = songBar + 1, q = index - steps;
    else if (index < 0) B = songBar - 1, q = index + steps;
    else B = songBar, q = index;
  } else {
    B = songBar + index, q = 0;
  }
  int introStart = 0, tailCut = 0;
  if (!stepSequence) {
    int lead = 0;
    if (TrackLeadInBeforeBar(track, B, &lead) > 0) introStart = lead;
    tailCut = TrackTailIntoNextBar(track, B);
  }
  const int rowSong = MapSongBar(songBar);
  const int rowB = MapSongBar(B);
  const int rowNext = MapSongBar(songBar + 1);
  const int noteBar = B - barsBack;
  const int rowNote = MapSongBar(noteBar);
  const int cellB = CellWithIntro(track, B);
  const int cellNext = SongBarCell(track, songBar + 1);
  const int cellPrev = songBar > 0 ? SongBarCell(track, songBar - 1) : 0;
  const int cellCur = rowSong >= 0 ? SongBarCell(track, songBar) : 0;
  const int64_t t = SamplesPerBar(rowB);
  if (t <= 0) return 1;
  const int64_t w = q * SamplesPerBar(MapSongBar(B + 1)) / steps + t * (steps - q) / steps;
  int64_t e = 0;
  for (int k = 0; k < barsBack; ++k) {
    const int bar = noteBar + k;
    e += q * SamplesPerBar(MapSongBar(bar + 1)) / steps + SamplesPerBar(MapSongBar(bar)) * (steps - q) / steps;
  }
  if (MixAbortRequested.load()) return 0;
  SetBreadcrumb(BreadcrumbMixerThread, 1051);

  // The note.
  NoteEvent note{};
  // Where the level and pan last applied are remembered: the track record for a sound over bars
  // (its fields are unaligned, so they are copied through locals), the stored note's engine
  // fields for a note.
  int16_t trackLevel = r.EffectLevel, trackPan = r.EffectPan;
  int16_t* rememberedLevel = &trackLevel;
  int16_t* rememberedPan = &trackPan;
  int level;
  if (!stepSequence) {
    level = ClampNoteVelocity(0, static_cast<int16_t>(track));
  } else {
    const int p = CellWithIntro(track, noteBar);
    const int stored = CopyNoteAt(track, key, (p - 1) * steps + q, &note);
    if (stored < 0) return 1;
    if (CheckQuantiseCollision(track, &note)) return 1;
    FindNoteSettingsAtPosition(static_cast<int16_t>(track), index, songBar, &note, 1);
    level = ClampNoteVelocity(note.velocity, static_cast<int16_t>(track));
    NoteEvent& kept = BlocksOfTrack(track).Notes[stored];
    rememberedLevel = &kept.playMark;
    rememberedPan = &kept.playMark2;
  }
  SetBreadcrumb(BreadcrumbMixerThread, 1052);
  const bool mono = r.Stereo == 0 && r.Pan == 0;
  const bool inRepeat = ctx.repeat.lane > 0;
  const bool effect = inRepeat || IsEffectActiveAtBar(static_cast<int16_t>(track), index, rowSong, 1);
  const int64_t startOffset = TrackStartOffsetFrames(track, rowSong);

  // What does not reach this bar.
  if (!stepSequence && index < 0 && !effect && r.TimingOffset <= 0 && r.Delay == 0 &&
      !TrackBarHasMarkedNote(track, rowNext))
    return 1;
  if (FindNoteStateAtPosition(static_cast<int16_t>(track), B, index, key)) return 1;
  if (stepSequence && index < 0 && !effect && r.TimingOffset <= 0 && r.Delay == 0 &&
      (!r.OnePitch || r.StepCut) && !TrackBarHasMarkedNote(track, rowNext) &&
      steps / (r.Steps ? r.Steps : 1) + index + (TrackHasEffects(static_cast<int16_t>(track)) ? 1 : 0) < 0)
    return 1;

  // Where it starts in the song bar, and its meter point.
  int64_t d;
  int m;
  if (!stepSequence) {
    d = index * t;
    m = index * 96;
  } else {
    d = index < steps ? index * t / steps : t + (index - steps) * t / steps;
    m = steps == 32 ? index * 3 : index * 4;
  }
  SetBreadcrumb(BreadcrumbMixerThread, 1053);

  // Repeats.
  int repeatEntry = 0, repeatNumber = 0;
  if (!inRepeat) {
    ctx.repeat.total = 0;
    if (effect) {
      ctx.repeat.total = CollectSoundingNotes(static_cast<int16_t>(track), stepSequence ? index : index * steps,
                                              noteBar, &ctx.entries, 1);
    }
    if (ctx.repeat.total > 16) ctx.repeat.total = 16;
  } else {
    SplitAcrossLanes(ctx.repeat.lane, ctx.entries.counts, &repeatEntry, &repeatNumber);
  }
  SetBreadcrumb(BreadcrumbMixerThread, 1054);

  // The cached sound.
  const int slot = EngineCache->find(static_cast<int16_t>(track), static_cast<int16_t>(cellB), rowNote);
  if (slot < 0) {
    SomethingRendered = 0;
    return OfflineRenderActive.load() || inRepeat ? 0 : 1;
  }
  CacheSlotAudio audio{};
  if (!EngineCache->audio(slot, &audio)) return 1;
  int64_t L = audio.length;
  if (L < e) return 1;
  if (!audio.data) return 0;
  SetBreadcrumb(BreadcrumbMixerThread, 1055);
  const float* src = audio.data;
  if (key >= 0) {
    if (key >= StepMatrixKeys || !audio.keyOffsets || !audio.keyLengths) return 1;
    const int32_t offset = audio.keyOffsets[key];
    const int32_t length = audio.keyLengths[key];
    if (offset < 0 || length == 0) return 1;
    src += static_cast<int64_t>(offset) * 2;
    L = length;
  }

  // Lengths.
  if (introStart > 0) {
    const int64_t skip = introStart * t / 32;
    if (skip >= L) return 1;
    src += skip * 2;
    d += skip;
    L -= skip;
  }
  if (tailCut > 0) L -= tailCut * t / 32;
  if (L <= e) return 1;
  int64_t n = L;
  NoteLengthLimit(track, stepSequence ? &note : nullptr, &n, t);
  int cutKey = key;
  const bool cut = NextNoteCutoff(track, &n, index, &cutKey, songBar - barsBack, -1, ctx.keyList) != 0;
  n -= e;
  if (n > w) n = w;
  src += e * 2;
  const int64_t available = L - e;  // frames of the sound from here on
  const int64_t partStart = static_cast<int64_t>(part) * (SamplesPerBar(rowSong) / division);
  d += startOffset - partStart;
  SetBreadcrumb(BreadcrumbMixerThread, 1056);

  // A repeat of the note.
  int stereo = note.stereo;
  bool swapSides = false;
  double semitones = note.detune / 127.0;
  if (inRepeat) {
    if (ctx.entries.alternate[repeatEntry] && (repeatNumber & 1)) {
      swapSides = true;
      stereo = -stereo;
    }
    if (!ctx.entries.harmoniser[repeatEntry]) d += static_cast<int64_t>(repeatNumber) * ctx.entries.delays[repeatEntry];
    m += static_cast<int>(0.01 + 96.0 * repeatNumber * ctx.entries.delays[repeatEntry] / t);
    semitones += repeatNumber * ctx.entries.intervals[repeatEntry];
    ctx.forceLookup = true;
  }

  // Swing.
  if (stepSequence) {
    SetBreadcrumb(BreadcrumbMixerThread, 1057);
    const int sw = GetNoteQuantiseOffset(track, note.fine, note.time);
    const int64_t shift = static_cast<int64_t>(static_cast<double>(sw) * t / (steps * 128.0) + 0.01);
    d += shift;
    if (cut && shift != 0) {
      const int64_t before = n;
      n -= shift;
      const int64_t half = t / steps / 2;
      if (n <= 0 && before >= half) n = half;
    }
  }
  if (n > available) n = available;

  // Glide, and whether a "Reverse" or "Pitch Shift" acts on the note step by step.
  int glideKey = -1;
  const bool presence = TrackHasEffects(static_cast<int16_t>(track));
  if (presence || note.slide || note.attack) {
    SetBreadcrumb(BreadcrumbMixerThread, 1058);
    ctx.reverseActive = IsEffectCodeActiveForTrack(track, EffectReverse, songBar, 1, -1, barsBack);
    ctx.pitchActive = IsEffectCodeActiveForTrack(track, EffectPitchShift, songBar, 0, -1, barsBack);
    ctx.forceLookup = false;
    if (note.slide && !PreviousNoteKey(track, n, index, &glideKey, barsBack, songBar)) glideKey = -1;
  }
  if (!presence && !note.attack) ctx.reverseActive = ctx.pitchActive = 0;

  // The head that lies before this buffer.
  int64_t skipped = 0;
  if (d < 0) {
    skipped = -d;
    n -= skipped;
    d = 0;
  }
  const int64_t o = skipped + e;

  // Fades.
  const int attackLow = note.attack & 0xFF;
  const bool attack = attackLow != 0 && attackLow != 255;
  bool fadeIn = false, fadeOut = cut;
  if (part == 0 && !stepSequence && !attack && cellCur != 1 && (songBar == 0 || cellCur != cellPrev + 1))
    fadeIn = true;
  if (r.SliceLevel) LegatoState(track, &note, &fadeIn, &fadeOut);
  if (skipped) fadeIn = false;
  // The sound of song bar 0 whose early head was skipped fades in.
  if (part == 0 && songBar == 0 && index == 0 && !stepSequence && !attack && startOffset < 0)
    fadeIn = true;
  const bool lastPart = part == division - 1;
  const int64_t barPos = d + partStart;  // the start in the song bar
  if (barPos + n > t) {
    n = t - barPos;
    fadeOut = rowNext < 0 && lastPart;
  } else if (lastPart && barPos + n == t) {
    if (r.SingleBarEdit && cellCur == 0) fadeOut = true;
    if (rowNext >= 0) {
      if (!stepSequence && cellNext != cellCur + 1 && cellCur < r.Steps - 32) fadeOut = true;
      if (stepSequence && (r.Steps != 1 || barsBack >= r.NoteLengthInSteps - 1)) fadeOut = true;
    } else if (index >= 0) {
      fadeOut = true;
    }
  }
  if (d + n > frames) {
    const bool beyond = d + n > frames + 8;
    n = frames - d;
    if (beyond) fadeOut = false;
  }
  if (lastPart && cellNext == -2) fadeOut = true;

  // The attack ramp.
  int64_t rampA = 0, rampP = 0, ramp = 0;
  if (attack && barsBack == 0) {
    const int64_t A = stepSequence ? t * attackLow / ((r.Steps ? r.Steps : 1) * 128)
                                   : (r.Steps - 32) * t * attackLow / 128;
    const int64_t P = stepSequence ? o : static_cast<int64_t>(cellB - 1) * t;
    ramp = A - P;
    if (ramp > n) ramp = n;
    if (ramp < 0 || A <= 0) ramp = 0;
    rampA = A;
    rampP = P;
  }
  SetBreadcrumb(BreadcrumbMixerThread, 1059);
  SetBreadcrumb(BreadcrumbMixerThread, 1060);

  if (n > 8 && o >= 0) {
    SetBreadcrumb(BreadcrumbMixerThread, 1061);
    NoteScratch scratch;  // the processed span lives in it until it is mixed
    float* dst = out + d * 2;
    const float* span = src + skipped * 2;
    bool processed = false;  // span lies in the scratch areas, not in the cache
    int diff = 0;
    int64_t glide = 0;
    if (glideKey >= 0) glide = GlideOffset(note.slide, key, glideKey, &diff, t);
    if (ctx.reverseActive || ctx.pitchActive || semitones != 0.0 || glide > 0 || ramp > 0 || swapSides) {
      // The note is processed in frames of its sound from its start (the pitch counts from
      // there): the read window is the part of the note in this span, earlier by the glide from
      // a lower key, later by a glide from a higher one.
      SetBreadcrumb(BreadcrumbMixerThread, 0);
      const float* base = src - e * 2;
      int64_t start = o, end = o + n;
      if (glide > 0) {
        if (glideKey < key) start -= glide;
        end += glide;
      }
      if (start < 0) start = 0;
      if (end > L) end = L;
      const float* source = base;
      int64_t length = L;
      if (ctx.pitchActive) {
        // The step pitch of the effect first; the note's own pitch then reads from it.
        const double ratio = std::pow(2.0, semitones / 12.0);
        float* pitched = scratch.Take(0, L);
        if (!pitched) return 0;
        int64_t made = 0;
        int endFlag = 0;
        if (!ApplyStepPitchShift(static_cast<int16_t>(track), base, L, pitched, &made, m, noteBar, 0,
                                 static_cast<int64_t>(start * ratio) - frames / 4,
                                 static_cast<int64_t>(end * ratio) + frames / 2, &endFlag,
                                 static_cast<int64_t>(t * ratio / 96)))
          return 0;
        if (endFlag) fadeOut = true;
        source = pitched;
        length = made;
      }
      float* work = scratch.Take(1, L);
      if (!work) return 0;
      const bool stretch = inRepeat ? ctx.entries.stretch[repeatEntry] != 0 : r.TimeStretch != 0;
      int64_t produced;
      if (stretch && semitones != 0.0 && L >= SamplesPerBar(-1) / 64 && length > 0) {
        // Pitched but kept at its length: the sound's own time-stretch.
        float* stretchScratch =
            scratch.Take(2, TimestretchScratchFrames(static_cast<int32_t>(length), static_cast<float>(semitones)));
        if (!stretchScratch) return 0;
        int32_t in = static_cast<int32_t>(length);
        if (!TimestretchFrames(static_cast<int16_t>(track), source, static_cast<int32_t>(length), work,
                               static_cast<float>(semitones), &in, static_cast<int32_t>(start),
                               static_cast<int32_t>(end), stretchScratch, scratch.Frames(2)))
          return 0;
        produced = (in < end ? in : end) - o;
      } else {
        int32_t made = 0;
        int endFlag = 0;
        ResampleFramesFloat(source, static_cast<int32_t>(length), work, static_cast<int32_t>(L), semitones,
                            &made, mono ? 1 : 0, static_cast<int32_t>(start), static_cast<int32_t>(end),
                            &endFlag);
        produced = made - o;
        if (endFlag) fadeOut = true;
      }
      if (semitones < 0.0 && d + produced < frames) fadeOut = true;
      if (glide > 0) {
        // The glide reads the resampled window again: the first area is free by now.
        int32_t count = static_cast<int32_t>(end - start);
        int shortFlag = 0;
        float* copy = scratch.Take(0, count);
        if (!copy) return 0;
        GlideIntoPitch(work + start * 2, &count, diff, static_cast<int32_t>(glide), static_cast<int32_t>(start),
                       static_cast<int32_t>(o + n - start), &shortFlag, copy, scratch.Frames(0));
        produced = start + count - o;
        if (shortFlag) fadeOut = true;
      }
      if (produced < n) {
        n = produced < 0 ? 0 : produced;
        fadeOut = true;
      }
      float* span_ = work + o * 2;
      if (swapSides)
        for (int64_t i = 0; i < n; ++i) {
          const float left = span_[i * 2];
          span_[i * 2] = span_[i * 2 + 1];
          span_[i * 2 + 1] = left;
        }
      if (ramp > 0 && rampA > 0 && n > 0) {
        const int64_t count = ramp < n ? ramp : n;
        RampFramesGainLog(span_, static_cast<int32_t>(count), static_cast<float>(rampP) / rampA,
                          static_cast<float>(rampP + ramp) / rampA);
      }
      if (ctx.reverseActive && n > 0 &&
          !ApplyStepReverse(static_cast<int16_t>(track), span_, base, o, L, part * 96 / division, n, songBar, 0,
                            frames))
        return 0;
      span = span_;
      processed = true;
      SetBreadcrumb(BreadcrumbMixerThread, 1061);
    }
    SetBreadcrumb(BreadcrumbMixerThread, 1062);
    if (n > 8) {
      const bool levelPan = IsEffectActiveAtBar(static_cast<int16_t>(track), index, rowSong, 0) ||
                            stereo != 0 || level != 64 ||
                            (IsSimpleTriggerTrack(track) ? note.triggerLength : note.length) != 0;
      if (levelPan) {
        SetBreadcrumb(BreadcrumbMixerThread, 1063);
        FlushGatheredAdds(ctx.adds);
        // The remembered level and pan go through locals: the track record's fields are
        // unaligned.
        int16_t keptLevel = *rememberedLevel, keptPan = *rememberedPan;
        TrackLevelPanRequest request{};
        request.track = static_cast<int16_t>(track);
        request.source = span;
        request.destination = dst;
        request.frames = static_cast<int32_t>(n);
        request.addMode = 1;
        request.meterPosition = m + static_cast<int>(0.01 + 96.0 * (startOffset + skipped) / t);
        request.soundBar = cellB - 1;
        request.sourceOffset = o;
        request.gainReference = inRepeat ? 2 * ctx.entries.levels[repeatEntry] : 256;
        request.fadeIn = fadeIn;
        request.fadeOut = fadeOut;
        request.level = level;
        request.noteLength = IsSimpleTriggerTrack(track) ? note.triggerLength : note.length;
        request.stereo = stereo;
        request.key = key;
        request.songBar = songBar;
        request.bufferFrames = static_cast<int32_t>(frames);
        request.rememberedLevel = &keptLevel;
        request.rememberedPan = &keptPan;
        request.devices = 1;
        const bool ok = ApplyTrackLevelAndPan(request);
        *rememberedLevel = keptLevel;
        *rememberedPan = keptPan;
        if (!stepSequence) {
          r.EffectLevel = keptLevel;
          r.EffectPan = keptPan;
        }
        if (!ok) return 0;
      } else {
        SetBreadcrumb(BreadcrumbMixerThread, 1065);
        int64_t count = n;
        if (fadeOut) count = EndAtZeroCrossing(span, static_cast<int32_t>(n));
        float gain = 1.0f;
        int32_t rampFrames = 0;
        float rampFrom = 1.0f;
        if (inRepeat) {
          gain = ctx.entries.levels[repeatEntry] / 128.0f;
          // The entry's effect track ramps from the gain of its last repeat to this one.
          const int16_t owner = ctx.entries.tracks[repeatEntry];
          if (owner >= 0 && owner < MixTrackCount) {
            RepeatGainMemory& memory = RepeatGains[owner];
            if (memory.rendered && !stepSequence && !fadeIn) {
              rampFrom = memory.gain;
              rampFrames = 100;
            }
            memory.gain = gain;
            memory.songBar = songBar;
            memory.rendered = 1;
          }
        }
        if (gain != 0.0f || rampFrames > 0) {
          // The cached sound waits for the track's other notes; a processed span (its scratch
          // is used again by the next note) or a ramp is added now, after those gathered.
          if (!processed && rampFrames == 0) {
            GatherStereoAdd(ctx.adds, out, d, span, static_cast<int32_t>(count), fadeIn, fadeOut,
                            gain);
          } else {
            FlushGatheredAdds(ctx.adds);
            AddStereoFramesFaded(dst, span, static_cast<int32_t>(count), fadeIn, fadeOut, gain,
                                 rampFrames, rampFrom);
          }
        }
      }
    }
  }
  SetBreadcrumb(BreadcrumbMixerThread, 1066);

  // The repeats of the note, each a lane of its own.
  if (!inRepeat) {
    while (ctx.repeat.lane < ctx.repeat.total) {
      ++ctx.repeat.lane;
      int entry = 0, number = 0;
      SplitAcrossLanes(ctx.repeat.lane, ctx.entries.counts, &entry, &number);
      const int16_t saved = ctx.entries.levels[entry];
      if (number >= 2) ctx.entries.levels[entry] = static_cast<int16_t>(saved * saved / 128);
      const int ok = RenderSample(ctx, track, index, key, songBar, part, barsBack, out, frames);
      if (!ok) {
        ctx.repeat.lane = 0;
        return 0;
      }
    }
    ctx.repeat.lane = 0;
  }
  SetBreadcrumb(BreadcrumbMixerThread, 1067);
  return 1;
}

// An exception in a track's render, reported once; the text is made only when something went
// wrong.
void ReportRenderFault(int track, uint32_t code) {
  char context[48];
  std::snprintf(context, sizeof context, "processing track %d audio buffer", track + 1);
  ReportException(context, 0, 'S', code);
}

// The render of one stretch runs inside the exception guard: an exception is reported once and
// the mix goes on without that stretch.
int RenderSample(RenderContext& ctx, int track, int index, int key, int songBar, int part,
                 int barsBack, float* out, int64_t frames) {
  struct Call {
    RenderContext& ctx;
    int track, index, key, songBar, part, barsBack;
    float* out;
    int64_t frames;
    int result;
  } call{ctx, track, index, key, songBar, part, barsBack, out, frames, 1};
  const uint32_t code = CallGuarded(
      [](void* p) {
        Call& c = *static_cast<Call*>(p);
        c.result = RenderSampleBody(c.ctx, c.track, c.index, c.key, c.songBar, c.part, c.barsBack,
                                    c.out, c.frames);
      },
      &call);
  if (code == 0) return call.result;
  ReportRenderFault(track, code);
  return 1;
}

// The adds a render gathered, made inside the exception guard as the notes' own are.
void FlushAdds(RenderContext& ctx, int track) {
  if (ctx.adds.count == 0) return;
  const uint32_t code = CallGuarded(
      [](void* p) { FlushGatheredAdds(*static_cast<GatheredAdds*>(p)); }, &ctx.adds);
  if (code == 0) return;
  ctx.adds.count = 0;
  ReportRenderFault(track, code);
}

}  // namespace

RepeatGainMemory RepeatGains[MixTrackCount];

namespace {
// A slot of the cache as the render reads it.
bool SlotAudio(int index, CacheSlotAudio* audio) {
  const SampleCacheSlot* slot = CacheSlotAt(index);
  if (!slot || !audio) return false;
  audio->data = static_cast<const float*>(slot->Segment.Buffer);
  audio->length = slot->Segment.Length;
  audio->keyOffsets = slot->KeyOffsets;
  audio->keyLengths = slot->KeyLengths;
  return true;
}
const EngineCacheCalls kSampleCache = {FindCacheSlot, RenderSampleToCache, SlotAudio};
}  // namespace
const EngineCacheCalls* EngineCache = &kSampleCache;
void SetEngineCacheCalls(const EngineCacheCalls* calls) { EngineCache = calls ? calls : &kSampleCache; }

int AllocateTrackWorkAreas(int64_t frames) {
  FreeTrackWorkAreas();
  if (frames <= 0) return 0;
  g_workFrames = frames;
  // Both are written before they are read (the work buffer is cleared over the blocks a track
  // uses, a scratch area filled by the read it holds), so they are not cleared here: memory a
  // song never needs is then never touched.
  g_work = static_cast<float*>(
      HeapAllocRaw(GeneralHeap, static_cast<size_t>(frames) * 8 * MaxOutputBlocks));
  g_scratchFrames = frames * ScratchBars;
  for (float*& area : g_scratch)
    area = static_cast<float*>(HeapAllocRaw(GeneralHeap, static_cast<size_t>(g_scratchFrames) * 8));
  int patterns = 1;
  for (int t = 0; TrackTable && t < SongHead.TrackCount; ++t)
    if (Track(t).LengthInBars + 1 > patterns) patterns = Track(t).LengthInBars + 1;
  g_matrixWords = patterns * StepMatrixKeys;
  g_matrix = static_cast<int32_t*>(
      HeapAllocZero(GeneralHeap, sizeof(int32_t) * static_cast<size_t>(g_matrixWords)));
  std::memset(RepeatGains, 0, sizeof RepeatGains);
  return g_work && g_scratch[0] && g_scratch[1] && g_scratch[2] && g_matrix ? 1 : 0;
}

void FreeTrackWorkAreas() {
  HeapFreeNull(GeneralHeap, &g_work);
  for (float*& area : g_scratch) HeapFreeNull(GeneralHeap, &area);
  g_scratchFrames = 0;
  HeapFreeNull(GeneralHeap, &g_matrix);
  g_workFrames = 0;
  g_matrixWords = 0;
}

int ReturnZero() { return 0; }

bool TrackHasSoundNear(int track, int songBar) {
  if (!ValidTrack(track) || Track(track).Kind != 2 || !Track(track).Enabled) return false;
  for (int t = track + 1; t < SongHead.TrackCount; ++t) {
    if (!IsTrackUsed(t) || (IsEffectTrack(t) && Track(t).SubKind == 98)) continue;
    if (!IsPluginInstrumentTrack(static_cast<int16_t>(t))) break;
    if (!IsTrackAudibleInPlayback(static_cast<int16_t>(t))) continue;
    if (songBar < 0) {
      for (int row = 0; row < SongHead.BarCount; ++row)
        if (GetGridCell(row, t) > 0) return true;
      continue;
    }
    int lead = 0;
    for (int b = songBar - 1; b <= songBar + 1; ++b)
      if (TrackLeadInBeforeBar(t, b, &lead) > 0) return true;
    if (PreviousCellRun(t, songBar) > 0) return true;
    if (SongBarCell(t, songBar) > 0 || SongBarCell(t, songBar + 1) > 0) return true;
  }
  return false;
}

int RenderSampleAudio(int buffer, int track, int index, int key, int songBar, int part,
                      int barsBack, float* out, int64_t frames) {
  if (!ValidTrack(track) || !out) return 0;
  RenderContext ctx{};
  ctx.buffer = buffer;
  // One stretch needs the keys the sequence uses, not the step matrix of the track's render.
  if (Track(track).Steps < 33) ctx.patterns = FillStepStarts(track, ctx.keyList, nullptr, 0);
  const int ok = RenderSample(ctx, track, index, key, songBar, part, barsBack, out, frames);
  if (ok) FlushAdds(ctx, track);
  return ok;
}

int RenderTrackIntoBuffer(int songBar, int part, int buffer, int track, float* out, int64_t frames) {
  if (!ValidTrack(track) || !out || frames <= 0) return 0;
  TrackRecord& r = Track(track);
  const int steps = StepsPerBar(track);
  const int row = MapSongBar(songBar);
  const int previousRun = PreviousCellRun(track, songBar);
  const int nextRow = MapSongBar(songBar + 1);
  if (row < 0 || IsSampleSetMidiTrack(static_cast<int16_t>(track)) ||
      IsPluginInstrumentTrack(static_cast<int16_t>(track)))
    return 1;
  const bool instrument = r.Kind == 2;
  const int cur = GetGridCell(row, track) - 1;
  const int next = nextRow >= 0 ? GetGridCell(nextRow, track) - 1 : -1;
  SetBreadcrumb(BreadcrumbMixerThread, 1071);
  const int activity = TrackEffectsActivity(static_cast<int16_t>(track), songBar);
  int leads[3] = {0, 0, 0};
  int leadAt[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) leads[i] = TrackLeadInBeforeBar(track, songBar - 1 + i, &leadAt[i]);
  SetBreadcrumb(BreadcrumbMixerThread, 1072);
  const bool earlyNext = nextRow >= 0 && next >= 0 && TrackStartOffsetFrames(track, nextRow) < 0;
  const bool markedNext = nextRow >= 0 && TrackBarHasMarkedNote(track, nextRow);
  const bool nearSound = TrackHasSoundNear(track, songBar);
  if (!nearSound && !leads[0] && !leads[1] && !leads[2] && activity != 2 && cur < 0 &&
      previousRun <= 0 && !earlyNext && !markedNext && !(instrument && songBar == 0))
    return 1;
  SetBreadcrumb(BreadcrumbMixerThread, 1073);
  uint8_t* flags = buffer >= 0 && buffer < MixBufferCount ? MixBuffers[buffer].trackFlags : nullptr;
  if (flags && track < MixTrackCount) flags[track] = 1;
  if (activity == 2) {
    bool recent = earlyNext || markedNext;
    for (int b = songBar; b > songBar - 9 && b >= 0 && !recent; --b)
      if (SongBarCell(track, b) != 0) recent = true;
    if (!recent) return 1;
  }
  SetBreadcrumb(BreadcrumbMixerThread, 1075);
  int multiplier = 1;
  bool instrumentEffect = false;
  if (instrument) {
    instrumentEffect = IsEffectActiveAtBar(static_cast<int16_t>(track), 0, row, 0) || r.Bass || r.Treble;
    if (instrumentEffect || activity) {
      multiplier = r.PluginOutputs + 1;
      if (r.SingleOutputs && multiplier > 1) multiplier *= 2;
    }
  }
  if (multiplier < 1) multiplier = 1;
  if (multiplier > MaxOutputBlocks) multiplier = MaxOutputBlocks;
  uint32_t start = 0;
  if (part == 0) {
    SetBreadcrumb(BreadcrumbMixerThread, 1076);
    start = EngineMilliseconds();
  }
  float* target = out;
  const bool ownBuffer = activity != 0 || instrumentEffect;
  if (ownBuffer) {
    if (!g_work || frames > g_workFrames) return 0;
    target = g_work;
    std::memset(g_work, 0, static_cast<size_t>(frames) * 8 * multiplier);
  }
  SetBreadcrumb(BreadcrumbMixerThread, 1077);
  ClearTrackEventQueue(0);
  if (instrument) {
    QueueInstrumentTrackNotes(static_cast<int16_t>(track), songBar, part);
  } else {
    RenderContext ctx{};
    ctx.buffer = buffer;
    for (int index = -1; index <= 1; ++index) {
      int soundBar;
      if (leads[index + 1] > 0) soundBar = leads[index + 1] - 1;
      else if (index == 1) soundBar = next;
      else if (index == 0) soundBar = cur;
      else soundBar = previousRun - 1;
      if (index == 1 && !leads[2] && !earlyNext && !markedNext) continue;
      if (soundBar < 0) continue;
      ctx.forceLookup = true;
      if (r.Steps >= 33) {
        if (!RenderSample(ctx, track, index, -1, songBar, part, 0, target, frames)) return 0;
        continue;
      }
      if (!ctx.matrixBuilt) {
        ctx.patterns = FillStepStarts(track, ctx.keyList, g_matrix, g_matrixWords);
        ctx.matrixBuilt = true;
      }
      SetBreadcrumb(BreadcrumbMixerThread, 1037);
      for (int key = 0; key < StepMatrixKeys; ++key) {
        if (!ctx.keyList[key]) continue;
        const uint32_t near = StepsWithNotesNear(track, key, songBar + index, g_matrix, ctx.patterns);
        for (int step = 0; step < steps; ++step) {
          if (!(near & (0x80000000u >> step))) continue;
          const int back = FindNoteForKeyStep(track, key, step, songBar + index, g_matrix, ctx.patterns);
          if (back < 0) continue;
          SetBreadcrumb(BreadcrumbMixerThread, 1038);
          if (!RenderSample(ctx, track, step + steps * index, key, songBar, part, back, target, frames))
            return 0;
        }
      }
      SetBreadcrumb(BreadcrumbMixerThread, 1040);
    }
    FlushAdds(ctx, track);
  }
  SetBreadcrumb(BreadcrumbMixerThread, 1041);
  if (instrument) {
    HoldEngine();
    const bool ok = RenderInstrumentTrack(static_cast<int16_t>(track), target,
                                          static_cast<int32_t>(frames), multiplier, songBar, part);
    ReleaseEngine();
    if (!ok) return 0;
    ApplyBassTreble(target, static_cast<int32_t>(frames), static_cast<int8_t>(r.Bass),
                    static_cast<int8_t>(r.Treble));
    if (instrumentEffect) {
      int16_t keptLevel = r.EffectLevel, keptPan = r.EffectPan;
      TrackLevelPanRequest request{};
      request.track = static_cast<int16_t>(track);
      request.source = target;
      request.destination = target;
      request.frames = static_cast<int32_t>(frames);
      request.meterPosition = part * 96 / (BuffersPerBar() ? BuffersPerBar() : 1);
      request.gainReference = 256;
      request.level = 64;
      request.songBar = songBar;
      request.bufferFrames = static_cast<int32_t>(frames);
      request.rememberedLevel = &keptLevel;
      request.rememberedPan = &keptPan;
      request.devices = 1;
      request.evaluate = 1;
      ApplyTrackLevelAndPan(request);
      r.EffectLevel = keptLevel;
      r.EffectPan = keptPan;
    }
  }
  ClearTrackEventQueue(0);
  if (part == 0)
    RecordTrackLoadTime(static_cast<int16_t>(track), static_cast<int32_t>(EngineMilliseconds() - start), 0);
  SetBreadcrumb(BreadcrumbMixerThread, 3061);
  if (ownBuffer) {
    if (!ApplyTrackEffects(static_cast<int16_t>(track), g_work, songBar, part,
                           static_cast<int32_t>(frames), multiplier))
      return 0;
    SetBreadcrumb(BreadcrumbMixerThread, 1045);
    for (int block = 0; block < multiplier; ++block)
      AddStereoFrames(out, g_work + static_cast<size_t>(block) * frames * 2, static_cast<int32_t>(frames));
    SetBreadcrumb(BreadcrumbMixerThread, 1047);
  }
  return 1;
}

void TrackChangedWhilePlaying(int track) {
  MarkSongModified();
  if (IsPlaying.load()) ReprepareTrackAhead(static_cast<int16_t>(track));
}

float* RenderBarToBuffer(int track, int songBar, int64_t* framesOut) {
  if (framesOut) *framesOut = 0;
  const int row = MapSongBar(songBar);
  if (row < 0) return nullptr;
  ComputeAudioMemoryBudget();
  // The sounds of the bar into the cache, with the streams closed before a second attempt.
  bool loaded = false;
  for (int attempt = 0; attempt < 3 && !loaded; ++attempt) {
    if (attempt == 1) CloseAllSampleStreams();
    loaded = LoadBarSamples(songBar, 0) != 0;
    if (!loaded && OfflineRenderActive.load() == 2) break;
  }
  if (!loaded) return nullptr;
  const int64_t frames = SamplesPerBar(row);
  int devices = OutputSlotsInUse;
  if (devices < 1) devices = 1;
  if (devices > MaxOutputDevices) devices = MaxOutputDevices;
  float* buffer = static_cast<float*>(
      HeapAllocZero(GeneralHeap, static_cast<size_t>(frames) * 8 * static_cast<size_t>(devices)));
  if (!buffer) return nullptr;
  // The bar renders as one part; the render's own areas are made for it when playback has none.
  const bool ownAreas = !g_work;
  if (ownAreas && !AllocateTrackRenderBuffers()) {
    HeapFreeNull(GeneralHeap, &buffer);
    return nullptr;
  }
  const uint16_t savedOverride = BuffersPerBarOverride.load();
  BuffersPerBarOverride = 1;
  const int ok = frames <= g_workFrames && RenderTracksIntoMix(songBar, buffer, frames, -1, track);
  BuffersPerBarOverride = savedOverride;
  if (ownAreas) FreeTrackRenderBuffers();
  if (!ok) {
    HeapFreeNull(GeneralHeap, &buffer);
    return nullptr;
  }
  if (framesOut) *framesOut = frames;
  return buffer;
}
