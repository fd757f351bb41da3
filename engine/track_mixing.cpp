/*
 * Mixes the song one buffer at a time, a buffer being an equal share of a bar: tracks are rendered
 * into a float area with one stereo block per output device, then levelled and converted to PCM.
 * PickMixBuffer finds a free buffer and FillMixBuffer fills it, calling RenderTracksIntoMix for
 * the tracks and ApplyMasterStage for the final level. Effects whose span is longer than a buffer
 * are rendered ahead by PrepareNextBuffer, which has to run before the buffer of the same position
 * is filled. The two share the pre-render areas and the counters of parts left, which each filled
 * buffer counts down. AllocateTrackRenderBuffers has to succeed before any of this.
 */
#include "engine/track_mixing.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/heaps.h"
#include "base/preferences.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "engine/bar_engine.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/memory_budget.h"
#include "engine/mix_kernels.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/track_render.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_output.h"
#include "plugins/plugin_tracks.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "samples/effect_kernels.h"
#include "samples/effect_state.h"
#include "songview/grid_cells.h"
#include "songview/track_grouping.h"

#include <chrono>
#include <thread>

std::atomic<int16_t> BarRenderActive{0};
// Buffers still to be copied out of g_preRenderArea. PrepareNextBuffer sets it and FillMixBuffer
// counts it down: 16 buffers to the bar and a coarse division of 4 give 4.
std::atomic<int16_t> PreRenderPartsLeft{0};
// The same count for the areas of single tracks; FillMixBuffer lowers it once per buffer.
std::atomic<int16_t> PreRenderTrackPartsLeft{0};
std::atomic<int16_t> SomethingRendered{0};
// Milliseconds of the last pre-render shared out over the buffers it serves.
std::atomic<int32_t> PreRenderTime{0};

namespace {

// The mixing's own areas (heap 0), made with the playback buffers.
float* g_group = nullptr;          // one section group: a bar at the slowest tempo, stereo
// Capacity of g_group in frames; no group is opened for a longer request.
int64_t g_groupFrames = 0;
float* g_preRenderArea = nullptr;  // a bar x devices, stereo
// One stereo bar for each note track that owns a reversing or pitch-shifting effect, null for the
// others.
float* g_trackPreRender[MixTrackCount] = {};
int64_t g_preRenderFrames = 0;
uint8_t g_preRenderTrackFlags[MixTrackCount];   // which tracks a coarse render covers
uint8_t g_preRenderContributed[MixTrackCount];  // the pre-render's track-flag block
uint8_t g_preRenderLevels[TrackLevelBytesPerBar];
int16_t g_preRenderDivision = 0;  // the division the running pre-render was made at
// The pre-render keeps a bar's 96 meter points per track; its span starts at this point.
int g_preRenderMeterBase = 0;

// Kept to at least 1, so that there is always a block for device 0, where sections with an
// unusable device end up.
int Devices() {
  int d = OutputSlotsInUse;
  if (d < 1) d = 1;
  if (d > MaxOutputDevices) d = MaxOutputDevices;
  return d;
}

int MixedTrackCount() {
  int count = SongHead.TrackCount;
  return count > MixTrackCount ? MixTrackCount : count;
}

// The buffer's contribution flags and meter points, or the pre-render's for buffer -1.
uint8_t* FlagsOf(int buffer) {
  if (buffer < 0 || buffer >= MixBufferCount) return g_preRenderContributed;
  return MixBuffers[buffer].trackFlags;
}
uint8_t* LevelsOf(int buffer) {
  if (buffer < 0 || buffer >= MixBufferCount) return g_preRenderLevels;
  return MixBuffers[buffer].trackLevels;
}

// The flag does more than report: RecordTrackMeter drops the measurement of a track whose flag is
// still clear in its second phase.
void MarkContributing(int buffer, int track) {
  uint8_t* flags = FlagsOf(buffer);
  if (flags && track >= 0 && track < MixTrackCount) flags[track] = 1;
}

// A section track opens a group of the tracks below it.
bool OpensGroup(int section, int songBar) {
  // An enabled section needs a group for its own tone, its own device, or an audible track
  // directly beneath it, before the next note or section track. Without a group the tracks below
  // are mixed straight into the output.
  const TrackRecord& r = Track(section);
  if (r.Enabled) {
    if (r.Bass || r.Treble) return true;
    if (GetTrackOutputDevice(static_cast<int16_t>(section), songBar) > 0) return true;
    for (int t = section + 1; t < SongHead.TrackCount; ++t) {
      if (IsNoteTrack(t) || IsSectionTrack(t)) break;
      if (IsTrackUsed(t) && IsTrackAudibleInPlayback(static_cast<int16_t>(t))) return true;
    }
  }
  return IsUngroupedSection(section) && MixColumnMode == 4;
}

bool Aborted() { return MixAbortRequested.load() != 0; }

#if defined(__SSE2__)
// The left samples of four stereo frames.
inline __m128 LeftOfFourFrames(const float* frames) {
  // Two loads hold L0 R0 L1 R1 and L2 R2 L3 R3; lanes 0 and 2 of each give L0 L1 L2 L3.
  return _mm_shuffle_ps(_mm_loadu_ps(frames), _mm_loadu_ps(frames + 4), _MM_SHUFFLE(2, 0, 2, 0));
}
#endif

// The meter height rises with the magnitude in 64 steps and stays at its top from 32768 on: the
// magnitude where each step starts, found once, makes each meter point a search of a small table
// in place of a logarithm.
constexpr int MeterSteps = 64;
constexpr int MeterTop = 32768;
int g_meterStepStarts[MeterSteps];  // [v]: the least magnitude whose height is v or more
std::atomic<bool> g_meterStepsReady{false};

// Finds each start by bisection, which relies on MeterValue never falling as the magnitude rises.
// A height that is not reached by 32768 gets the start 32769. The release store at the end
// publishes the finished table to readers that load the mark with acquire.
void FindMeterSteps() {
  if (g_meterStepsReady.load(std::memory_order_acquire)) return;
  for (int v = 0; v < MeterSteps; ++v) {
    int low = 0, high = MeterTop + 1;
    while (low < high) {
      const int mid = low + (high - low) / 2;
      if (MeterValue(mid) >= v) high = mid;
      else low = mid + 1;
    }
    g_meterStepStarts[v] = low;
  }
  g_meterStepsReady.store(true, std::memory_order_release);
}

}  // namespace

// Searches for the first step that starts above the magnitude and returns the one before it:
// between the starts of steps 10 and 11, low ends at 11 and the height is 10. Magnitudes outside
// the table, or a table not yet made, go to MeterValue itself.
int TrackMeterValue(int magnitude) {
  if (magnitude < 0 || magnitude > MeterTop || !g_meterStepsReady.load(std::memory_order_acquire))
    return MeterValue(magnitude);
  int low = 1, high = MeterSteps;  // the height is the number of steps started at magnitude
  while (low < high) {
    const int mid = (low + high) / 2;
    if (g_meterStepStarts[mid] <= magnitude) low = mid + 1;
    else high = mid;
  }
  return low - 1;
}

// Starts by freeing, so it can be called again for another song or tempo. On failure it returns 0
// and keeps what was already made; FreeTrackRenderBuffers gives that back.
int AllocateTrackRenderBuffers() {
  FreeTrackRenderBuffers();
  FindMeterSteps();
  // The slowest tempo has the longest bar, so areas of this size hold a bar at the other tempos
  // too.
  const int64_t bar = SamplesPerBarAtTempo(GetMinimumTempo());
  if (bar <= 0) return 0;
  g_groupFrames = bar;
  // A stereo frame is two floats, 8 bytes.
  g_group = static_cast<float*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(bar) * 8));
  if (!g_group) return 0;
  // The coarse pre-render is only ever asked for by reversing and pitch-shifting effects: its
  // areas are made for the songs that have them.
  bool whole = false;
  bool any = false;
  int pitchRange = -1;
  for (int t = 0; t < MixedTrackCount(); ++t) {
    if (!IsEffectTrack(t)) continue;
    const int code = Track(t).SubKind;
    // DecideCoarseRender looks for the same two codes; a code added there needs its areas made
    // here.
    if (code != 4 && code != 127) continue;
    any = true;
    if (code == EffectPitchShift) pitchRange = std::max<int>(pitchRange, Track(t).Pitch);
    int16_t owner = FindOwnerTrack(static_cast<int16_t>(t));
    // An effect that does not belong to a note track works on a mix of tracks, so it needs the
    // area for the whole mix.
    if (owner < 0 || !IsNoteTrack(owner)) {
      whole = true;
      continue;
    }
    // Several such effects on one note track share its area.
    if (!g_trackPreRender[owner]) {
      g_trackPreRender[owner] =
          static_cast<float*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(bar) * 8));
      if (!g_trackPreRender[owner]) return 0;
    }
  }
  if (any) {
    g_preRenderFrames = bar;
    if (whole) {
      // 16 bytes per frame and device is twice a stereo frame: the lower half keeps the finished
      // bar of each device, the upper half is the scratch PrepareNextBuffer renders into.
      g_preRenderArea = static_cast<float*>(
          HeapAllocZero(GeneralHeap, static_cast<size_t>(bar) * 16 * MaxOutputDevices));
      if (!g_preRenderArea) return 0;
    }
  }
  // The pitch shift's work area, for the songs that have one, at the largest range among them.
  if (pitchRange >= 0 && !PreparePitchShiftWork(static_cast<int32_t>(bar), pitchRange)) return 0;
  return AllocateTrackWorkAreas(bar);
}

// The mix uses these areas without taking a lock here, so it has to be stopped first. The counters
// go to 0 so that no later buffer is taken from a pre-render that is gone.
void FreeTrackRenderBuffers() {
  HeapFreeNull(GeneralHeap, &g_group);
  HeapFreeNull(GeneralHeap, &g_preRenderArea);
  for (float*& b : g_trackPreRender) HeapFreeNull(GeneralHeap, &b);
  g_groupFrames = 0;
  g_preRenderFrames = 0;
  PreRenderPartsLeft = 0;
  PreRenderTrackPartsLeft = 0;
  FreePitchShiftWork();
  FreeTrackWorkAreas();
}

// ---- Meters -------------------------------------------------------------------------------------

void RecordTrackMeter(int track, int buffer, const float* samples, int64_t frames, int phase,
                      float* work) {
  // Measures one track inside a buffer that many tracks share, by being called on both sides of
  // its addition. Phase 0 saves the first left samples of each meter point in work, and phase 1
  // takes the largest change from them. There is one work area, so the two calls for a track must
  // not enclose those of another. It holds 50 floats per point. With 4 buffers to the bar there
  // are 24 points, and 12000 frames give each 500, of which 50 are examined.
  if (!samples || !work || frames <= 0 || track < 0 || track >= MixTrackCount) return;
  const int division = BuffersPerBar() ? BuffersPerBar() : 1;
  const int points = 96 / division;
  if (points <= 0) return;
  const int64_t each = frames / points;
  const int64_t examined = each < 50 ? each : 50;
  if (examined <= 0) return;
  if (phase == 0) {
    for (int p = 0; p < points; ++p) {
      const float* from = samples + p * each * 2;
      float* to = work + p * 50;
      int64_t i = 0;
#if defined(__SSE2__)
      for (; i + 4 <= examined; i += 4)
        _mm_storeu_ps(to + i, LeftOfFourFrames(from + i * 2));
#endif
      for (; i < examined; ++i) to[i] = from[i * 2];
    }
    return;
  }
  uint8_t* flags = FlagsOf(buffer);
  uint8_t* levels = LevelsOf(buffer);
  // A track that contributed nothing leaves its cells alone.
  if (!flags || !levels || !flags[track]) return;
  for (int p = 0; p < points; ++p) {
    const float* from = samples + p * each * 2;
    const float* before = work + p * 50;
    float largest = 0.0f;
    int64_t i = 0;
#if defined(__SSE2__)
    // Four frames at a time: the largest rise of each lane, then of the lanes. A rise that is not
    // a number is passed over in both (the maximum keeps its second operand), and maxima are
    // exact in any order.
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    __m128 lanes = _mm_setzero_ps();
    for (; i + 4 <= examined; i += 4) {
      const __m128 rise = _mm_sub_ps(LeftOfFourFrames(from + i * 2), _mm_loadu_ps(before + i));
      lanes = _mm_max_ps(_mm_and_ps(rise, magnitude), lanes);
    }
    float each4[4];
    _mm_storeu_ps(each4, lanes);
    for (float e : each4)
      if (e > largest) largest = e;
#endif
    for (; i < examined; ++i) {
      float rise = from[i * 2] - before[i];
      if (rise < 0) rise = -rise;
      if (rise > largest) largest = rise;
    }
    // A mix buffer keeps only its own points per track, the pre-render all 96 of the bar. With 24
    // points, track 2 and point 5 are cell 53; in a pre-render that starts at point 24 they are 2
    // * 96 + 29 = 221.
    const size_t at = levels == g_preRenderLevels
                          ? static_cast<size_t>(track) * 96 + static_cast<size_t>(g_preRenderMeterBase + p)
                          : static_cast<size_t>(track) * points + p;
    // Going on past point 95 would write into the next track's row.
    if (levels == g_preRenderLevels && g_preRenderMeterBase + p >= 96) break;
    uint8_t& cell = levels[at];
    // Heights add up in the cell and stop at 255 instead of wrapping round to a low value.
    int value = cell + TrackMeterValue(static_cast<int>(largest));
    cell = static_cast<uint8_t>(value > 255 ? 255 : value);
  }
}

void RecordPreviewMeter(int buffer, const int16_t* samples, int64_t frames, int64_t position) {
  if (buffer < 0 || buffer >= MixBufferCount || !samples || frames <= 0) return;
  int16_t track = PreviewedPluginTrack();
  if (track < 0 || track >= MixTrackCount || !MixBuffers[buffer].trackLevels) return;
  int largest = 0;
  // Looks at the left sample of every eighth frame, 50 at most, so only the first 400 frames
  // count.
  for (int64_t i = 0, n = 0; i < frames * 2 && n < 50; i += 16, ++n) {
    int v = samples[i] < 0 ? -samples[i] : samples[i];
    if (v > largest) largest = v;
  }
  const int division = BuffersPerBar() ? BuffersPerBar() : 1;
  const int points = 96 / division;
  const int64_t bar = SamplesPerBar(MapSongBar(0));
  if (points <= 0 || bar <= 0) return;
  // Turns the position into one of the bar's 96 points, then into a point of this buffer: 30000 in
  // a bar of 96000 is point 30, which is point 6 of 24.
  const int point = static_cast<int>(position * 96 / bar % points);
  uint8_t& cell = MixBuffers[buffer].trackLevels[static_cast<size_t>(track) * points + point];
  int value = MeterValue(largest);
  // During playback the preview adds to what the mix measured; when stopped it replaces the cell,
  // so the meter can fall again.
  if (IsPlaying) value += cell;
  cell = static_cast<uint8_t>(value > 255 ? 255 : value);
}

// ---- Mixing -------------------------------------------------------------------------------------

int RenderTracksIntoMix(int32_t position, float* out, int64_t frames, int buffer, int onlyTrack) {
  // Walks the tracks from top to bottom, adding each to the output or to the open section group. A
  // position counts buffers from the song's start: with 16 to the bar, 37 is bar 2, part 5.
  // BuffersPerBar() gives the coarse division during a pre-render, so positions must be counted in
  // that division then. With onlyTrack at 0 or more, one track is rendered alone, without meters,
  // mix effects or device blocks.
  const int division = BuffersPerBar() ? BuffersPerBar() : 1;
  const int songBar = position / division, part = position % division;
  float* work = reinterpret_cast<float*>(MixWorkBlock);
  if (MixWorkBlock) std::memset(MixWorkBlock, 0, MixWorkBlockBytes);
  for (auto& flag : TrackTimedFlags) flag.store(0, std::memory_order_relaxed);
  const bool all = onlyTrack < 0;
  const int count = MixedTrackCount();
  const int devices = Devices();
  int owner = -1;          // the section track whose group is open
  bool groupOpen = false;
  bool ok = true;
  // The extra pass at count has no track; it closes a group that is still open after the last one.
  for (int t = 0; t <= count && ok; ++t) {
    if (!all && t != onlyTrack && t != count) continue;
    if (t < count && MixerTrackHolds[t].load(std::memory_order_relaxed)) continue;
    if (Aborted()) {
      ok = false;
      break;
    }
    // A group ends at the next section track, so it has to be closed before that section may open
    // its own.
    if ((t == count || IsSectionTrack(t)) && groupOpen) {
      // Close the open group: its effects and tone, then into its device's block.
      if (!ApplyTrackEffects(static_cast<int16_t>(owner), g_group, songBar, part,
                             static_cast<int32_t>(frames), 1)) {
        ok = false;
        break;
      }
      SetBreadcrumb(BreadcrumbMixerThread, 1120);
      const TrackRecord& r = Track(owner);
      ApplyBassTreble(g_group, static_cast<int32_t>(frames), static_cast<int8_t>(r.Bass),
                      static_cast<int8_t>(r.Treble));
      float* destination = out;
      if (all) {
        // A device that is not in use falls back to device 0; its block would lie outside the
        // output.
        int device = GetTrackOutputDevice(static_cast<int16_t>(owner), songBar);
        if (device < 0 || device >= devices) device = 0;
        destination = out + static_cast<size_t>(device) * frames * 2;
        RecordTrackMeter(owner, buffer, destination, frames, 0, work);
      }
      AddStereoFrames(destination, g_group, static_cast<int32_t>(frames));
      if (all) RecordTrackMeter(owner, buffer, destination, frames, 1, work);
      std::memset(g_group, 0, static_cast<size_t>(frames) * 8);
      groupOpen = false;
    }
    if (t == count) break;
    if (IsSectionTrack(t)) {
      // If the buffer is longer than the group area, the section goes without a group and its
      // tracks go straight to the output.
      if (OpensGroup(t, songBar) && g_group && frames <= g_groupFrames) {
        owner = t;
        groupOpen = true;
        std::memset(g_group, 0, static_cast<size_t>(frames) * 8);
      }
      continue;
    }
    const TrackRecord& r = Track(t);
    if (r.Kind != 0 && r.Kind != 2) continue;
    if (IsSampleSetMidiTrack(static_cast<int16_t>(t)) ||
        IsPluginInstrumentTrack(static_cast<int16_t>(t)))
      continue;
    // A track that is not audible is still rendered while TrackHasSoundNear reports sound for it.
    if (!IsTrackAudibleInPlayback(static_cast<int16_t>(t)) && !TrackHasSoundNear(t, -1)) continue;
    SomethingRendered = 1;
    float* destination = groupOpen ? g_group : out;
    // The section's own meter is read when the group closes and needs this flag by then.
    if (groupOpen) MarkContributing(buffer, owner);
    if (all) RecordTrackMeter(t, buffer, destination, frames, 0, work);
    // Only a full mix into a real buffer takes from the track's area; the pre-render's own passes
    // come with buffer -1 and have to render.
    if (all && buffer >= 0 && PreRenderTrackPartsLeft.load() > 0 && g_preRenderTrackFlags[t] &&
        g_trackPreRender[t]) {
      const int64_t first = FramesInPart(g_preRenderFrames, 0, division);
      AddStereoFrames(destination, g_trackPreRender[t] + static_cast<size_t>(part * first) * 2,
                      static_cast<int32_t>(frames));
      // No render runs for the track here, so its flag is set by hand to let the second meter
      // phase through.
      MarkContributing(buffer, t);
    } else if (!RenderTrackIntoBuffer(songBar, part, buffer, t, destination, frames)) {
      ok = false;
      break;
    }
    if (all) RecordTrackMeter(t, buffer, destination, frames, 1, work);
  }
  SetBreadcrumb(BreadcrumbMixerThread, 1017);
  if (ok && all) {
    // Track -1 stands for the whole mix: its effects come after the last group is closed and cover
    // the blocks of all devices at once.
    if (!ApplyTrackEffects(-1, out, songBar, part, static_cast<int32_t>(frames), devices)) ok = false;
    SetBreadcrumb(BreadcrumbMixerThread, 1131);
    const int row = MapSongBar(songBar);
    if (ok && IsEffectActiveAtBar(-1, 0, row, 0)) {
      TrackLevelPanRequest request{};
      request.track = -1;
      request.source = out;
      request.destination = out;
      request.frames = static_cast<int32_t>(frames);
      request.addMode = 0;
      // The part's first of the bar's 96 points: part 5 of 16 starts at 30.
      request.meterPosition = part * 96 / division;
      request.gainReference = 256;
      request.songBar = songBar;
      request.bufferFrames = static_cast<int32_t>(frames);
      request.devices = devices;
      request.evaluate = 1;
      ok = ApplyTrackLevelAndPan(request);
    }
  }
  // At the start of a bar, tracks that were not timed in this walk get a load of zero.
  if (part == 0)
    for (int t = 0; t < count; ++t)
      if (!TrackTimedFlags[t].load(std::memory_order_relaxed)) RecordTrackLoadTime(t, 0, 0);
  return ok ? 1 : 0;
}

// Works in two passes because the peak has to be known over all enabled devices before any is
// levelled; they all get the same peak and gain. Volume 255 is a gain of 1, 51 a gain of 0.2. An
// abort can leave devices unlevelled, so FillMixBuffer tests for it again afterwards. Returns true
// when any device clipped.
bool ApplyMasterStage(float* area, int64_t frames, int devices, int masterVolume) {
  float peak = 0.0f;
  for (int d = 0; d < devices; ++d)
    if (IsOutputDeviceEnabled(d)) {
      float p = PeakOfSamples(area + static_cast<size_t>(d) * frames * 2, static_cast<size_t>(frames) * 2);
      if (p > peak) peak = p;
    }
  const float gain = static_cast<float>(masterVolume) / 255.0f;
  bool clipped = false;
  for (int d = 0; d < devices && !Aborted(); ++d)
    if (IsOutputDeviceEnabled(d))
      clipped |= ApplyMasterLevel(area + static_cast<size_t>(d) * frames * 2,
                                  static_cast<size_t>(frames) * 2, peak, gain);
  return clipped;
}

// Goes by the playback's own division, MixBuffersPerBar, and never by the coarse one.
void FillMixBuffer(int32_t position, int buffer) {
  MixBuffer& b = MixBuffers[buffer];
  const int division = MixBuffersPerBar.load() ? MixBuffersPerBar.load() : 1;
  const int row = MapSongBar(position / division), part = position % division;
  SetBreadcrumb(BreadcrumbMixerThread, 1015);
  const int64_t frames = SamplesInBufferOfBar(row, part);
  const int devices = Devices();
  // Cleared first and set again only at the end, so each early return leaves the buffer marked as
  // holding no data.
  b.dataFlag = 0;
  b.clipFlag = 0;
  if (!FloatMixArea || !b.pcm || frames <= 0 || frames > MaxFramesPerMixBuffer()) return;
  std::memset(FloatMixArea, 0, static_cast<size_t>(frames) * devices * 8);
  if (b.trackFlags) std::memset(b.trackFlags, 0, MixTrackCount);
  if (b.trackLevels) std::memset(b.trackLevels, 0, TrackLevelBlockBytes(division));
  SetBreadcrumb(BreadcrumbMixerThread, 1016);
  bool ok = true;
  if (PreRenderPartsLeft.load() > 0 && g_preRenderArea) {
    const int64_t barFrames = g_preRenderFrames;
    const int64_t first = FramesInPart(SamplesPerBar(row), 0, division);
    const int64_t bar = SamplesPerBar(row);
    for (int d = 0; d < devices; ++d)
      if (IsOutputDeviceEnabled(d) && (d * bar + part * first + frames) <= barFrames * MaxOutputDevices)
        std::memcpy(FloatMixArea + static_cast<size_t>(d) * frames * 2,
                    g_preRenderArea + static_cast<size_t>(d * bar + part * first) * 2,
                    static_cast<size_t>(frames) * 8);
    PreRenderPartsLeft.fetch_sub(1);
    // The tracks were not rendered for this buffer, so their flags and the part's slice of the
    // meter points come from the pre-render too: of 16 parts, part 5 takes points 30 to 35.
    if (b.trackFlags) std::memcpy(b.trackFlags, g_preRenderContributed, MixTrackCount);
    const int points = 96 / division;
    if (b.trackLevels)
      for (int t = 0; t < MixTrackCount; ++t)
        if (g_preRenderContributed[t])
          std::memcpy(b.trackLevels + static_cast<size_t>(t) * points,
                      g_preRenderLevels + static_cast<size_t>(t) * 96 + part * points, points);
  } else if (!RenderTracksIntoMix(position, FloatMixArea, frames, buffer, -1)) {
    // After a failed render the parts left no longer match the position, so both pre-renders are
    // dropped.
    ok = false;
    PreRenderPartsLeft = 0;
    PreRenderTrackPartsLeft = 0;
  }
  if (PreRenderTrackPartsLeft.load() > 0) PreRenderTrackPartsLeft.fetch_sub(1);
  if (ok) {
    SetBreadcrumb(BreadcrumbMixerThread, 1019);
    if (ApplyMasterStage(FloatMixArea, frames, devices, SongSettings.MasterVolume)) b.clipFlag = 1;
    SetBreadcrumb(BreadcrumbMixerThread, 1020);
    const int bits = OutputBits > 0 ? OutputBits : 16;
    // Two channels of bits / 8 bytes make bits / 4 per frame: 1000 frames of 16 bits take 4000
    // bytes.
    const size_t blockBytes = static_cast<size_t>(frames) * bits / 4;
    for (int d = 0; d < devices && !Aborted(); ++d) {
      uint8_t* pcm = b.pcm + blockBytes * d;
      // A disabled device still gets its block, filled with silence, which is 128 for 8-bit
      // samples because they are unsigned.
      if (IsOutputDeviceEnabled(d))
        ConvertSamplesToPcm(FloatMixArea + static_cast<size_t>(d) * frames * 2,
                            static_cast<size_t>(frames) * 2, pcm, bits, FloatPlayback != 0);
      else
        std::memset(pcm, bits == 8 ? 128 : 0, blockBytes);
    }
    // An abort may have left blocks unconverted, so the buffer must not count as filled.
    if (Aborted()) ok = false;
  }
  SetBreadcrumb(BreadcrumbMixerThread, 1021);
  b.frames = static_cast<int32_t>(frames);
  // Set last, when the samples and the frame count are in place.
  b.dataFlag = ok ? 1 : 0;
  SetBreadcrumb(BreadcrumbMixerThread, 1022);
}

// Returns the index of the filled buffer, or -1 both when none is free and when filling failed;
// after a failure no second buffer is tried.
int PickMixBuffer(int32_t position) {
  const int division = MixBuffersPerBar.load() ? MixBuffersPerBar.load() : 1;
  if (position % division == 0) MarkTrackCurvesDirty();
  SetBreadcrumb(BreadcrumbMixerThread, 1012);
  // The curve cache serves the bar being mixed: from its start, and again after an edit.
  const int songBar = position / division;
  if (MixPickerBar.load() != songBar) {
    MixPickerBar.store(songBar);
    SetEffectCurveCacheBar(songBar);
  }
  int count = MixBuffersInUse;
  if (count > MixBufferCount) count = MixBufferCount;
  for (int i = 0; i < count; ++i) {
    // A buffer with a use count is still being held and must not be overwritten.
    if (MixBuffers[i].useCount.load() != 0) continue;
    FillMixBuffer(position, i);
    return MixBuffers[i].dataFlag.load() ? i : -1;
  }
  return -1;
}

// ---- The coarse pre-render ------------------------------------------------------------------------

int DecideCoarseRender(int songBar, uint8_t* flags, int* division) {
  // Returns 0 for no pre-render, 1 when single note tracks need one, marked in flags, and 2 when
  // the whole mix does. The division given back is the smallest span count met, 16 at most, so
  // that the longest span fits into one part.
  int d = 16;
  if (division) *division = d;
  // With one buffer to the bar no span can be longer than a buffer.
  if (MixBuffersPerBar.load() <= 1) return 0;
  const int row = MapSongBar(songBar);
  if (row < 0) return 0;
  int result = 0;
  float curve[384];
  for (int t = 0; t < MixedTrackCount(); ++t) {
    if (!IsEffectTrack(t) || !IsTrackAudibleInPlayback(static_cast<int16_t>(t))) continue;
    const TrackRecord& r = Track(t);
    if (r.SubKind != 4 && r.SubKind != 127) continue;
    const int16_t owner = FindOwnerTrack(static_cast<int16_t>(t));
    if (owner >= 0) {
      if (IsMidiTrack(owner) || IsSampleSetMidiTrack(owner)) continue;
      if (!IsTrackAudibleInPlayback(owner)) continue;
      if (IsNoteTrack(owner)) {
        // The cell of the bar before counts as well as the one in this bar.
        bool cell = GetGridCell(row, owner) != 0 ||
                    (songBar > 0 && MapSongBar(songBar - 1) >= 0 &&
                     GetGridCell(MapSongBar(songBar - 1), owner) != 0);
        if (!cell) continue;
      }
    }
    if (r.TrackParameter != 0) continue;
    // Spans in a bar of 384 curve points: a Delay of 8 gives 16, 32 gives 4 and 0 gives one for
    // the whole bar. Above 128 the result is 0 and the effect is passed over.
    const int spans = r.Delay == 0 ? 1 : 384 / (3 * r.Delay);
    if (spans <= 0) continue;
    if (!GetEffectCurve(static_cast<int16_t>(t), songBar, curve, -1)) continue;
    if (spans < d) d = spans;
    if (division) *division = d;
    // One effect on a mix of tracks is enough to need the whole mix, so the search ends here.
    if (owner < 0 || !IsNoteTrack(owner)) return 2;
    if (flags) flags[owner] = 1;
    result = 1;
  }
  return result;
}

// Decides for the buffer at this position whether a longer stretch has to be rendered first, and
// renders it. When it returns without one, the counters are 0 and FillMixBuffer renders as usual.
void PrepareNextBuffer(int32_t position) {
  const int division = MixBuffersPerBar.load() ? MixBuffersPerBar.load() : 1;
  const int songBar = position / division, part = position % division;
  // A running pre-render is used up first, but the start of a bar always decides afresh.
  if (part != 0 && (PreRenderPartsLeft.load() > 0 || PreRenderTrackPartsLeft.load() > 0)) return;
  std::memset(g_preRenderTrackFlags, 0, sizeof g_preRenderTrackFlags);
  int coarse = 16;
  const int mode = DecideCoarseRender(songBar, g_preRenderTrackFlags, &coarse);
  PreRenderPartsLeft = 0;
  PreRenderTrackPartsLeft = 0;
  PreRenderTime = 0;
  // Buffers at least as long as the span need no pre-render.
  if ((mode != 1 && mode != 2) || coarse >= division || coarse <= 0) return;
  // A stretch can only begin where a coarse part begins: with 16 buffers and a coarse division of
  // 4, at parts 0, 4, 8 and 12.
  if (part % (division / coarse) != 0) return;
  if (mode == 2 && !g_preRenderArea) return;
  const int coarsePart = part * coarse / division;
  std::memset(g_preRenderContributed, 0, sizeof g_preRenderContributed);
  std::memset(g_preRenderLevels, 0, sizeof g_preRenderLevels);
  // Changes the division with the preview threads locked out and after waiting for the mix buffer
  // mutex to come free. The wait is at most 1000 sleeps of a millisecond; then it is reported
  // under the given code and the change goes ahead.
  auto switchDivision = [&](int code, bool on) {
    LockPreviewThreads(0);
    for (int i = 0; i < 1000 && IsSharedMutexHeld(MixBufferMutex) && TestMode != 1; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (IsSharedMutexHeld(MixBufferMutex)) ReportSleepTimeout(code);
    // The render reads the coarse division through BuffersPerBar(); the playback's own division
    // (MixBuffersPerBar), which the position display and the buffers go by, stays as it is.
    BuffersPerBarOverride = on ? static_cast<uint16_t>(coarse) : 0;
    UnlockPreviewThreads(0);
  };
  const uint32_t start = EngineMilliseconds();
  switchDivision(7, true);
  g_preRenderDivision = static_cast<int16_t>(coarse);
  // Coarse part 2 of 4 starts at meter point 48.
  g_preRenderMeterBase = coarsePart * (96 / coarse);
  const int row = MapSongBar(songBar);
  const int64_t bar = SamplesPerBar(row);
  const int64_t spanFrames = FramesInPart(bar, coarsePart, coarse);
  const int64_t offset = FramesInPart(bar, 0, coarse) * coarsePart;
  // The same place counted in coarse parts, since RenderTracksIntoMix splits it by the override:
  // bar 10, part 2 of 4 is 42.
  const int32_t coarsePosition = songBar * coarse + coarsePart;
  // A bar longer than the areas is not pre-rendered.
  bool ok = bar <= g_preRenderFrames;
  if (ok && mode == 2) {
    PreRenderPartsLeft = static_cast<int16_t>(division / coarse);
    std::memset(g_preRenderArea, 0, static_cast<size_t>(g_preRenderFrames) * 8 * MaxOutputDevices);
    // The span is rendered into the scratch half, then each device's block goes to its bar, which
    // lies at d x bar frames of the area.
    float* scratch = g_preRenderArea + static_cast<size_t>(g_preRenderFrames) * 2 * MaxOutputDevices;
    std::memset(scratch, 0, static_cast<size_t>(spanFrames) * 8 * Devices());
    // Buffer -1 sends the flags and meter points to the pre-render's own blocks, from where
    // FillMixBuffer copies them.
    ok = RenderTracksIntoMix(coarsePosition, scratch, spanFrames, -1, -1) != 0;
    for (int d = 0; ok && d < Devices(); ++d)
      std::memcpy(g_preRenderArea + static_cast<size_t>(d * bar + offset) * 2,
                  scratch + static_cast<size_t>(d) * spanFrames * 2, static_cast<size_t>(spanFrames) * 8);
  } else if (ok) {
    PreRenderTrackPartsLeft = static_cast<int16_t>(division / coarse);
    for (int t = 0; t < MixedTrackCount() && ok; ++t) {
      // A marked track without an area is left to the ordinary render, which tests for the area
      // too.
      if (!g_preRenderTrackFlags[t] || !g_trackPreRender[t]) continue;
      std::memset(g_trackPreRender[t], 0, static_cast<size_t>(g_preRenderFrames) * 8);
      ok = RenderTracksIntoMix(coarsePosition, g_trackPreRender[t] + offset * 2, spanFrames, -1, t) != 0;
    }
  }
  // Has to run after a failed render as well, or BuffersPerBar() would stay at the coarse
  // division.
  switchDivision(8, false);
  if (!ok) {
    PreRenderPartsLeft = 0;
    PreRenderTrackPartsLeft = 0;
    PreRenderTime = 0;
    return;
  }
  // Shared out per buffer: 40 ms for a coarse division of 4 at 16 buffers to the bar count as 10.
  PreRenderTime = static_cast<int32_t>((EngineMilliseconds() - start) * coarse / division);
}
