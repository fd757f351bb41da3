// The rendered-sample cache: the slot table, the render of a track's sound into a slot (with its
// pitch, time-stretch, key copies, multisample sets and sliced kits), the look-up the Mixer uses,
// and the operations that drop or rescale slots when what they were made from changes.
//
// A render works on a slot whose track is still -1 and stores the track number last (release
// order), so the Mixer, which loads it with acquire order, never sees a half-made slot. A render
// reads the track record but never writes the fields it borrows for a set's keys: each key's
// file, window, level and tempo travel in a record of the render's own, so a song saved while
// the File thread renders a set keeps the set's own settings.
#include "samples/sample_cache.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/breadcrumbs.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "app/transport.h"
#include "engine/memory_budget.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "samples/sample_convert.h"
#include "samples/sample_sets.h"
#include "samples/sample_stream.h"
#include "samples/timestretch.h"
#include "samples/track_settings.h"
#include "sequencer/note_lists.h"
#include "songview/song_view.h"

SampleCacheSlot SampleCache[SampleCacheSlotCount];

namespace {

constexpr size_t kPathSize = 256;

// The file each track stream was opened on, so that a set's keys reopen it only when it changes.
char g_stream_file[TrackStreamCount][kPathSize];

void Crumb(uint32_t stage) { SetBreadcrumb(BreadcrumbFileThread, stage); }


bool ValidTrack(int track) { return TrackTable && track >= 0 && track < SongHead.TrackCount && track < TrackStreamCount; }

void ClearKeys(SampleCacheSlot& slot) {
  for (int k = 0; k < CacheKeyCount; ++k) {
    slot.KeyOffsets[k] = -1;
    slot.KeyLengths[k] = 0;
  }
}

static_assert(CacheTrackCount == MaxTrackCount && CacheTrackCount == TrackStreamCount,
              "a share of slots for every track the song holds");

struct SlotTableInit {
  SlotTableInit() {
    for (SampleCacheSlot& slot : SampleCache) {
      slot.Segment = SampleSegment{nullptr, 0, 0, -1, 0, 0};
      slot.Track.store(-1);
      ClearKeys(slot);
    }
  }
} g_slot_table_init;

}  // namespace

// ---- Look-up ----------------------------------------------------------------------------------

int FindCacheSlot(int16_t track, int16_t variant, int row) {
  if (!ValidTrack(track)) return -1;
  if (Track(track).Steps <= 32) variant = 1;
  const uint16_t tempo = GetTempoAtBar(row);
  const int first = FirstCacheSlotOfTrack(track);
  for (int i = first; i < first + CacheSlotsPerTrack; ++i) {
    const SampleCacheSlot& slot = SampleCache[i];
    if (slot.Track.load(std::memory_order_acquire) != track) continue;
    if (slot.Segment.Variant == variant && slot.TempoKey == tempo) return i;
  }
  return -1;
}

const SampleCacheSlot* CacheSlotAt(int slot) {
  if (slot < 0 || slot >= SampleCacheSlotCount) return nullptr;
  if (SampleCache[slot].Track.load(std::memory_order_acquire) < 0) return nullptr;
  return &SampleCache[slot];
}

const float* CacheSlotKeyFrames(const SampleCacheSlot& slot, int key, int32_t* frames) {
  if (frames) *frames = 0;
  if (key < 0 || key >= CacheKeyCount || !slot.Segment.Buffer) return nullptr;
  const int32_t offset = slot.KeyOffsets[key], length = slot.KeyLengths[key];
  if (offset < 0 || length <= 0) return nullptr;
  if (frames) *frames = length;
  return static_cast<const float*>(slot.Segment.Buffer) + 2 * static_cast<int64_t>(offset);
}

int IsKeyCached(int16_t track, int key) {
  if (track < 0 || key < 0 || key >= CacheKeyCount) return 0;
  bool any = false;
  for (const SampleCacheSlot& slot : SampleCache) {
    if (slot.Track.load(std::memory_order_acquire) != track) continue;
    any = true;
    if (slot.KeyOffsets[key] < 0 || slot.KeyLengths[key] <= 0) return 0;
  }
  return any ? 1 : 0;
}

bool GetCacheSlotSummary(int slot, CacheSlotSummary* summary) {
  if (slot < 0 || slot >= SampleCacheSlotCount || !summary) return false;
  const SampleCacheSlot& s = SampleCache[slot];
  const int16_t track = s.Track.load(std::memory_order_acquire);
  summary->track = track;
  summary->variant = track >= 0 ? s.Segment.Variant : -1;
  summary->tempoKey = track >= 0 ? s.TempoKey : 0;
  summary->frames = track >= 0 && s.Segment.Buffer ? s.Segment.AllocatedBytes / 8 : 0;
  return true;
}

// ---- Freeing ----------------------------------------------------------------------------------

void FreeCacheSlot(int slot) {
  if (slot < 0 || slot >= SampleCacheSlotCount) return;
  SampleCacheSlot& s = SampleCache[slot];
  // The slot leaves the readers' view before its buffer goes.
  s.Track.store(-1, std::memory_order_release);
  if (s.Segment.Buffer) HeapFreeNull(SampleHeap, &s.Segment.Buffer);
  s.Segment.Buffer = nullptr;
  s.Segment.Length = 0;
  s.Segment.AllocatedBytes = 0;
  s.Segment.Variant = -1;
  s.Segment.SourceStart = 0;
  s.TempoKey = 0;
}

void FreeAllCacheSlots() {
  for (int i = 0; i < SampleCacheSlotCount; ++i) FreeCacheSlot(i);
}

namespace {

void FreeTrackSlots(int16_t track) {
  const int first = FirstCacheSlotOfTrack(track);
  if (first < 0) return;
  for (int i = first; i < first + CacheSlotsPerTrack; ++i)
    if (SampleCache[i].Track.load(std::memory_order_acquire) == track) FreeCacheSlot(i);
}

}  // namespace

void DropTrackFromCache(int16_t track) {
  if (track < 0) return;
  LockMixerForTrack(track);
  FreeTrackSlots(track);
  UnlockMixerForTrack(track);
}

void DropSectionFromCache(int16_t track) {
  if (!TrackTable || track < 0) return;
  int16_t last = static_cast<int16_t>(SongHead.TrackCount - 1);
  for (int t = track + 1; t < SongHead.TrackCount; ++t)
    if (IsSectionTrack(t)) {
      last = static_cast<int16_t>(t - 1);
      break;
    }
  for (int i = 0; i < SampleCacheSlotCount; ++i) {
    const int16_t owner = SampleCache[i].Track.load(std::memory_order_acquire);
    if (owner >= track && owner <= last) FreeCacheSlot(i);
  }
}

void DropGrooveTracksFromCache() {
  if (!TrackTable) return;
  for (int t = 0; t < SongHead.TrackCount && t < TrackStreamCount; ++t)
    if (IsSampleTrack(t) && Track(t).Steps > 32 && Track(t).Groove != 0) DropTrackFromCache(static_cast<int16_t>(t));
}

void DropRelevelledSlots() {
  for (int i = 0; i < SampleCacheSlotCount; ++i)
    if (SampleCache[i].Track.load(std::memory_order_acquire) >= 0 && SampleCache[i].Relevelled) FreeCacheSlot(i);
}

void RenumberCacheTracks(int16_t first, int16_t count) {
  if (count <= 0 || first < 0 || first >= TrackStreamCount) return;
  // The names of the streams' files move with the streams.
  for (int t = TrackStreamCount - 1; t >= first; --t) {
    if (t - count >= first)
      std::memcpy(g_stream_file[t], g_stream_file[t - count], kPathSize);
    else
      g_stream_file[t][0] = 0;
  }
  // Each moved track's share goes to the share of its new number, from the last track down, so
  // that every share taken is empty by then (the Mixer and File threads are held).
  for (int t = CacheTrackCount - 1; t >= first; --t) {
    const int from = FirstCacheSlotOfTrack(t);
    if (t + count >= CacheTrackCount) {
      for (int j = 0; j < CacheSlotsPerTrack; ++j) FreeCacheSlot(from + j);  // pushed past the last track
      continue;
    }
    const int to = FirstCacheSlotOfTrack(t + count);
    for (int j = 0; j < CacheSlotsPerTrack; ++j) {
      SampleCacheSlot& src = SampleCache[from + j];
      SampleCacheSlot& dst = SampleCache[to + j];
      FreeCacheSlot(to + j);
      const int16_t owner = src.Track.load(std::memory_order_acquire);
      if (owner < 0) continue;
      dst.Segment = src.Segment;
      dst.LevelAtRender = src.LevelAtRender;
      dst.Relevelled = src.Relevelled;
      dst.TempoKey = src.TempoKey;
      dst.LongestNote = src.LongestNote;
      std::memcpy(dst.KeyOffsets, src.KeyOffsets, sizeof dst.KeyOffsets);
      std::memcpy(dst.KeyLengths, src.KeyLengths, sizeof dst.KeyLengths);
      dst.Track.store(static_cast<int16_t>(owner + count), std::memory_order_release);
      // The buffer now belongs to the moved slot.
      src.Track.store(-1, std::memory_order_release);
      src.Segment = SampleSegment{nullptr, 0, 0, -1, 0, 0};
      src.TempoKey = 0;
    }
  }
}

void RelevelTrackCache(int16_t track) {
  if (!ValidTrack(track) || !IsSampleTrack(track)) return;
  if (!IsPlaying || Track(track).Steps > 32) {
    DropTrackFromCache(track);
    return;
  }
  const int volume = Track(track).Volume;
  for (int i = 0; i < SampleCacheSlotCount; ++i) {
    SampleCacheSlot& slot = SampleCache[i];
    if (slot.Track.load(std::memory_order_acquire) != track || !slot.Segment.Buffer) continue;
    void* fresh = nullptr;
    if (volume != 0 && slot.LevelAtRender != 0 && slot.Segment.AllocatedBytes > 0)
      fresh = HeapAllocRaw(SampleHeap, static_cast<size_t>(slot.Segment.AllocatedBytes));
    if (!fresh) {
      LockMixerForTrack(track);
      FreeCacheSlot(i);
      UnlockMixerForTrack(track);
      continue;
    }
    const float scale = GainToLevel(static_cast<float>(volume)) / GainToLevel(static_cast<float>(slot.LevelAtRender));
    const float* from = static_cast<const float*>(slot.Segment.Buffer);
    float* to = static_cast<float*>(fresh);
    const size_t values = static_cast<size_t>(slot.Segment.AllocatedBytes) / sizeof(float);
    for (size_t v = 0; v < values; ++v) to[v] = from[v] * scale;
    LockMixerForTrack(track);
    void* old = slot.Segment.Buffer;
    slot.Segment.Buffer = fresh;
    slot.LevelAtRender = static_cast<int16_t>(volume);
    slot.Relevelled = 1;
    UnlockMixerForTrack(track);
    HeapFreeNull(SampleHeap, &old);
  }
}

void SetTrackItemLength(int16_t track, int note, int16_t length) {
  if (!ValidTrack(track)) return;
  NoteEvent* notes = BlocksOfTrack(track).Notes;
  if (!notes || note < 0 || note >= Track(track).NoteCount) return;
  bool outgrown = false;
  if (IsSampleTrack(track) && IsSimpleTriggerTrack(track))
    for (const SampleCacheSlot& slot : SampleCache)
      if (slot.Track.load(std::memory_order_acquire) == track && slot.LongestNote != 0 && slot.LongestNote < length)
        outgrown = true;
  if (!outgrown) {
    notes[note].triggerLength = length;
    return;
  }
  LockMixerForTrack(track);
  LockFileThreadForTrack(track);
  FreeTrackSlots(track);
  notes[note].triggerLength = length;
  ReprepareTrackAhead(track);
  UnlockFileThreadForTrack(track);
  UnlockMixerForTrack(track);
}

// ---- Groove -------------------------------------------------------------------------------------

namespace {

// The groove offset of a slice, in 1/4096 of the segment: the song's groove source gives none.
int GrooveOffset(int16_t, int) { return 0; }

}  // namespace

void GrooveRetimeSegment(int16_t track, SampleCacheSlot* slot) {
  if (!slot || !slot->Segment.Buffer || !ValidTrack(track)) return;
  if (SongSettings.MixerCombinationMode == 0 || Track(track).Groove == 0) return;
  const int32_t L = slot->Segment.Length;
  if (L <= 0) return;
  void* scratchBlock = HeapAllocZero(GeneralHeap, sizeof(float) * 2 * static_cast<size_t>(L));
  if (!scratchBlock) return;
  float* scratch = static_cast<float*>(scratchBlock);
  const float* seg = static_cast<const float*>(slot->Segment.Buffer);
  int offsets[32];
  for (int k = 0; k < 32; ++k) offsets[k] = static_cast<int>(static_cast<int64_t>(L) * GrooveOffset(track, k) / 4096);
  for (int k = 0; k < 32; ++k) {
    const int32_t from = static_cast<int32_t>(static_cast<int64_t>(k) * L / 32);
    const int32_t len = k == 31 ? L - from : L / 32;
    int32_t at = from + offsets[k];
    int32_t skip = 0;
    if (at < 0) {
      skip = -at;
      at = 0;
    }
    const bool fadeIn = len > 50 && k > 0 && offsets[k] != offsets[k - 1];
    const bool fadeOut = len > 50 && offsets[k] != offsets[(k + 1) % 32];
    for (int32_t i = skip; i < len && at + (i - skip) < L; ++i) {
      float w = 1.0f;
      if (fadeIn && i < 100) w *= (i + 1) / 100.0f;
      if (fadeOut && i >= len - 100) w *= static_cast<float>(len - 1 - i) / 100.0f;
      for (int c = 0; c < 2; ++c) {
        float& d = scratch[2 * static_cast<int64_t>(at + i - skip) + c];
        d = std::clamp(d + seg[2 * static_cast<int64_t>(from + i) + c] * w, -32767.0f, 32767.0f);
      }
    }
  }
  std::memcpy(slot->Segment.Buffer, scratch, sizeof(float) * 2 * static_cast<size_t>(L));
  HeapFreeNull(GeneralHeap, &scratchBlock);
}

// ---- Rendering ----------------------------------------------------------------------------------

namespace {

// What one render reads of its sound: the track's own settings, or a set key's.
struct SoundSource {
  char file[kPathSize];
  int32_t windowStart, windowEnd, loopFrame, loopLength;
  int volume;
  int soundTempo;  // hundredths of a BPM, 0 none
  bool stretch;    // S: the render is time-stretched
};

void ReportOpenError(int16_t track, const char* text) {
  Track(track).Enabled = 0;
  DrawTrackRow(nullptr, track, 1);
  ShowAppMessage(nullptr, text, "Error opening File", MessageOk | MessageIconExclamation);
}

// Opens the track's stream on the sound's file unless it is open on it already.
bool OpenTrackStream(int16_t track, const SoundSource& sound, const char* songPath, bool isSet) {
  TrackStream* stream = &TrackStreams[track];
  if (stream->File && !SamePathIgnoringCase(g_stream_file[track], sound.file)) CloseStream(stream);
  if (stream->File) {
    if (isSet) SetStreamWindow(stream, sound.windowStart, sound.windowEnd, sound.loopFrame, sound.loopLength);
    return true;
  }
  char path[kPathSize];
  std::memcpy(path, sound.file, kPathSize);
  path[kPathSize - 1] = 0;
  const int16_t allowed = SampleSearchAllowed, mode = SampleErrorMode, owner = SampleErrorTrack;
  SampleSearchAllowed = 1;
  if (isSet) {
    SampleErrorMode = 1;
    SampleErrorTrack = track;
  }
  // Memory refused while opening is reported by the render's caller, not as the file's fault.
  const bool quiet = SetOpenMemoryQuiet(true);
  const int opened = OpenSampleFile(path, stream, 1, 0, songPath, track, 0, sound.windowStart, sound.windowEnd,
                                    sound.loopFrame, sound.loopLength, 1, 1);
  SetOpenMemoryQuiet(quiet);
  SampleSearchAllowed = allowed;
  SampleErrorMode = mode;
  SampleErrorTrack = owner;
  if (opened != 1) return false;
  std::memcpy(g_stream_file[track], sound.file, kPathSize);
  g_stream_file[track][kPathSize - 1] = 0;
  return true;
}

// The longest trigger length of a track's notes, at least 60.
int32_t LongestTriggerLength(int16_t track) {
  int32_t longest = 60;
  const NoteEvent* notes = BlocksOfTrack(track).Notes;
  const int count = Track(track).NoteCount;
  for (int n = 0; notes && n < count; ++n) longest = std::max<int32_t>(longest, notes[n].triggerLength);
  return longest;
}

// A copy made by one render of one sound: where it lies in the render's segment and its length.
struct RenderedSound {
  SampleSegment segment{};
  int copies = 0;                        // copies laid one after the other, each segment.Length
  int32_t produced[CacheKeyCount] = {};  // frames each key's copy really holds
  uint8_t keys[CacheKeyCount] = {};      // the keys rendered, one copy each in ascending order
};

void FreeRendered(RenderedSound& r) {
  if (r.segment.Buffer) HeapFreeNull(SampleHeap, &r.segment.Buffer);
}

// Steps 10 to 15 of a render: one sound (a plain track's, or one file of a set or kit) into
// `out`. `keys` marks the keys to render (the note map, or a set file's roots).
bool RenderOneSound(int16_t track, int16_t variant, int row, const SoundSource& sound, int32_t slotLength,
                    const uint8_t* keys, bool haveKeys, bool isSet, bool isKit, RenderedSound* out) {
  const TrackRecord& rec = Track(track);
  const int64_t F = SamplesPerBar(row);
  const uint16_t tempoAtBar = GetTempoAtBar(row);
  const bool drum = rec.OnePitch != 0;
  const int pitch = rec.Pitch;
  const bool S = sound.stretch;
  TrackStream* stream = &TrackStreams[track];

  Crumb(1020);
  float left = 1.0f, right = 1.0f;
  GetTrackGains(track, &left, &right, 0);
  if (sound.volume != rec.Volume) {
    // A set key's level scales the track volume through the same law.
    const float own = rec.Volume == 127 ? 128.0f : GainToLevel(static_cast<float>(rec.Volume));
    const float key = sound.volume == 127 ? 128.0f : GainToLevel(static_cast<float>(sound.volume));
    const float ratio = own > 0.0f ? key / own : 0.0f;
    left *= ratio;
    right *= ratio;
  }

  Crumb(1021);
  double Ts = S || sound.soundTempo == 0 ? tempoAtBar : sound.soundTempo;
  if (pitch != 0) Ts *= std::pow(2.0, -pitch / 120.0);
  int64_t sourceStart = 0;
  if (variant > 1) {
    const int n = variant - 1;
    if (S) {
      const double base = sound.soundTempo ? sound.soundTempo : tempoAtBar;
      sourceStart = static_cast<int64_t>(n * static_cast<double>(F) * Ts / base);
      if (pitch != 0) sourceStart = static_cast<int64_t>(sourceStart * std::pow(2.0, pitch / 120.0));
    } else if (sound.soundTempo) {
      sourceStart = static_cast<int64_t>(static_cast<double>(tempoAtBar) * n * F / Ts);
    } else if (rec.SingleBarEdit != 0) {
      sourceStart = static_cast<int64_t>(n) * F;
    } else {
      int64_t sum = 0;
      for (int k = row - n; k < row; ++k)
        sum = static_cast<int64_t>(SamplesPerBar(std::max(k, 0)) * static_cast<double>(tempoAtBar) / Ts + sum);
      sourceStart = sum;
    }
  }

  Crumb(1022);
  int32_t length = slotLength;
  if (S) length = static_cast<int32_t>(slotLength * Ts / (sound.soundTempo ? sound.soundTempo : tempoAtBar));
  const int32_t sourceFrames = static_cast<int32_t>(static_cast<double>(tempoAtBar) * length / Ts);
  stream->ReadOffset = 0;

  Crumb(1023);
  SampleRenderRequest request{};
  request.Stream = stream;
  request.Segment = &out->segment;
  request.Bar = row;
  // With a stretch the render makes the sound at its own pitch once; the stretch makes the keys.
  // A sound over bars has no key map: it is rendered at its own pitch.
  request.KeyMode = static_cast<int16_t>(haveKeys && !S && (isSet || !drum));
  if (haveKeys) std::memcpy(request.KeyMap, keys, CacheKeyCount);
  request.LeftGain = left;
  request.RightGain = right;
  request.LengthCode = static_cast<int16_t>(rec.Steps);
  request.Attack = static_cast<int16_t>(isKit && rec.Attack == 0 ? -1 : rec.Attack);
  request.Decay = static_cast<int16_t>(rec.Steps <= 33 ? rec.Decay : 0);
  request.Sustain = static_cast<int16_t>(rec.Steps <= 33 ? rec.Sustain : 0);
  request.Release = rec.Release;
  request.SlotLength = length;
  request.Treatment = rec.Treatment;
  request.Bass = rec.Bass;
  request.Treble = rec.Treble;
  request.KeyLengthsOut = out->produced;
  out->segment = SampleSegment{nullptr, length, 0, variant, static_cast<int32_t>(sourceStart), sourceFrames};
  ScaleRegionToFileRate(stream, &out->segment.SourceStart, &out->segment.SourceFrames);
  WaitFileThreadIdle();
  const int rendered = RenderTrackSampleForFile(request);
  WaitFileThreadIdle();
  if (!rendered) return false;

  // Which copies the segment holds.
  if (request.KeyMode && haveKeys) {
    int used = 0;
    for (int k = 0; k < CacheKeyCount; ++k)
      if (keys[k]) {
        out->keys[k] = 1;
        ++used;
      }
    out->copies = used;
  } else {
    out->copies = 1;
    out->keys[RenderOwnPitchKey] = 1;
    out->produced[RenderOwnPitchKey] = out->segment.Length;
  }

  Crumb(1025);
  if (rec.Steps > 32 && sound.soundTempo) {
    SampleCacheSlot groove;
    groove.Segment = out->segment;
    GrooveRetimeSegment(track, &groove);
  }

  Crumb(1026);
  if (S && out->segment.Buffer) {
    int copies = 0;
    if (drum && !isSet && !isKit)
      copies = 1;
    else if (haveKeys)
      for (int k = 0; k < CacheKeyCount; ++k) copies += keys[k] ? 1 : 0;
    if (copies) {
      int32_t target = static_cast<int32_t>(out->segment.Length * static_cast<double>(sound.soundTempo ? sound.soundTempo : tempoAtBar) / Ts);
      if (target == F - 1 || target == F - 2) target = static_cast<int32_t>(F);
      const bool keyFlag = isSet || isKit || !drum;
      SampleCacheSlot work;
      work.Segment = out->segment;
      if (!TimestretchSegment(track, &work, target, keyFlag ? 1 : 0, copies, keys)) {
        FreeRendered(*out);
        return false;
      }
      out->segment = work.Segment;
      if (keyFlag && haveKeys) {
        std::memset(out->keys, 0, sizeof out->keys);
        int used = 0;
        for (int k = 0; k < CacheKeyCount; ++k)
          if (keys[k]) {
            out->keys[k] = 1;
            out->produced[k] = out->segment.Length;
            ++used;
          }
        out->copies = used;
      } else {
        out->produced[RenderOwnPitchKey] = out->segment.Length;
      }
    }
  }
  return true;
}

// Lays a render's copies into the slot's key tables: each wanted key k takes the copy of
// copyKey(k). `base` is the frame offset of the render's first copy in the slot's buffer.
template <class CopyKeyFn>
void PlaceKeys(SampleCacheSlot& slot, const RenderedSound& r, int32_t base, const uint8_t* wanted, CopyKeyFn copyKey) {
  int place[CacheKeyCount];
  int n = 0;
  for (int k = 0; k < CacheKeyCount; ++k) place[k] = r.keys[k] ? n++ : -1;
  for (int k = 0; k < CacheKeyCount; ++k) {
    if (!wanted[k]) continue;
    int c = copyKey(k);
    // A render at the sound's own pitch alone serves every key it was made for.
    if ((c < 0 || c >= CacheKeyCount || place[c] < 0) && r.copies == 1) c = RenderOwnPitchKey;
    if (c < 0 || c >= CacheKeyCount || place[c] < 0) continue;
    slot.KeyOffsets[k] = base + place[c] * r.segment.Length;
    slot.KeyLengths[k] = std::min(r.segment.Length, std::max(r.produced[c], 0));
  }
}

void CurrentSongFile(char* out) {
  out[0] = 0;
  if (OpenSongTable && CurrentSongIndex >= 0 && CurrentSongIndex < OpenSongCount) {
    std::memcpy(out, OpenSongTable[CurrentSongIndex].songPath, kPathSize);
    out[kPathSize - 1] = 0;
  }
}

}  // namespace

int RenderSampleToCache(int16_t track, int16_t variant, int row) {
  Crumb(1011);
  if (!ValidTrack(track)) return 0;
  TrackRecord& rec = Track(track);
  if (variant > 1 && rec.Steps <= 32) variant = 1;
  if (FindCacheSlot(track, variant, row) >= 0) return 1;

  Crumb(1012);
  const int64_t F = SamplesPerBar(row);
  const uint16_t tempoAtBar = GetTempoAtBar(row);
  const bool drum = rec.OnePitch != 0;
  const bool S = rec.TimeStretch != 0 &&
                 (rec.Pitch != 0 || (rec.SampleTempo != 0 && rec.SampleTempo != tempoAtBar) || (rec.Steps < 33 && !drum));

  Crumb(1013);
  int index = -1;
  const int share = FirstCacheSlotOfTrack(track);
  for (int pass = 0; pass < 2 && index < 0; ++pass) {
    for (int i = share; i < share + CacheSlotsPerTrack; ++i)
      if (SampleCache[i].Track.load(std::memory_order_acquire) < 0) {
        index = i;
        break;
      }
    // A full share makes room by the budget's own rule: a sound the bars prepared still need stays.
    if (index < 0 && pass == 0) EvictTrackSound(track);
  }
  if (index < 0) {
    Crumb(1024);
    return 0;
  }
  SampleCacheSlot& slot = SampleCache[index];
  FreeCacheSlot(index);

  Crumb(1014);
  ClearKeys(slot);
  slot.LevelAtRender = rec.Volume;
  slot.Relevelled = 0;
  slot.LongestNote = 0;
  if (rec.LengthInBars == 0) rec.LengthInBars = 1;

  Crumb(1015);
  const int code = rec.Steps;
  int64_t slotLength = code == 1 ? rec.NoteLengthInSteps * F : (code <= 32 && code > 0 ? F / code : F);
  if (IsSimpleTriggerTrack(track)) {
    slot.LongestNote = LongestTriggerLength(track);
    slotLength = slot.LongestNote * F / 1920;
  }
  bool useKeyMap = code < 33;
  if (drum) {
    if (code >= 33)
      useKeyMap = false;
    else if (!rec.StepCut)
      slotLength = F;
  }

  Crumb(1016);
  uint8_t noteMap[CacheKeyCount] = {};
  if (useKeyMap) {
    if (drum) {
      noteMap[RenderOwnPitchKey] = 1;
    } else {
      const NoteEvent* notes = BlocksOfTrack(track).Notes;
      for (int n = 0; notes && n < rec.NoteCount; ++n)
        if (notes[n].key >= 0 && notes[n].key < CacheKeyCount) noteMap[notes[n].key] = 1;
    }
  }

  char songPath[kPathSize];
  CurrentSongFile(songPath);
  SoundSource own{};
  std::memcpy(own.file, rec.FileName, kPathSize);
  own.file[kPathSize - 1] = 0;
  own.windowStart = rec.WindowStart;
  own.windowEnd = rec.WindowEnd;
  own.loopFrame = rec.LoopFrame;
  own.loopLength = rec.LoopLength;
  own.volume = rec.Volume;
  own.soundTempo = rec.SampleTempo;
  own.stretch = S;

  const bool isKit = rec.SliceLevel != 0;
  const bool isSet = !isKit && rec.MultisampleSet != 0;
  slot.Segment.Variant = variant;
  slot.TempoKey = tempoAtBar;

  if (!isSet && !isKit) {
    // A plain track: one render of its own file.
    Crumb(1017);
    const uint32_t refusedBefore = HeapRefusalsOfThisThread();
    if (!OpenTrackStream(track, own, songPath, false)) {
      // A file that cannot be opened switches its track off; memory refused while opening it
      // is not the file's fault, and the track stays as the user set it.
      if (HeapRefusalsOfThisThread() == refusedBefore) {
        Track(track).Enabled = 0;
        DrawTrackRow(nullptr, track, 1);
      }
      return 0;
    }
    Crumb(1018);
    const TrackStream& stream = TrackStreams[track];
    const uint8_t stereo = stream.Format.Channels == 2 ? 1 : 0;
    if (stereo != rec.Stereo || static_cast<int32_t>(stream.Format.SampleRate) != rec.SampleRate) {
      rec.Stereo = stereo;
      rec.SampleRate = static_cast<int32_t>(stream.Format.SampleRate);
    }
    const float factor = SampleLengthFactor(&stream);
    if (factor != rec.LengthFactor) {
      rec.LengthFactor = factor;
      UpdateTrackLength(track);
    }
    RenderedSound r;
    if (!RenderOneSound(track, variant, row, own, static_cast<int32_t>(slotLength), noteMap, useKeyMap, false, false,
                        &r)) {
      slot.Segment.Variant = -1;
      return 0;
    }
    if (useKeyMap) {
      PlaceKeys(slot, r, 0, noteMap, [](int k) { return k; });
    } else {
      slot.KeyOffsets[RenderOwnPitchKey] = 0;
      slot.KeyLengths[RenderOwnPitchKey] = r.segment.Length;
    }
    slot.Segment = r.segment;
    slot.Segment.Variant = variant;
    slot.TempoKey = tempoAtBar;
    Crumb(1028);
    slot.Track.store(track, std::memory_order_release);
    return 1;
  }

  // A multisample set or sliced kit: every file its used keys need, rendered once per file.
  Crumb(1017);
  char setPath[kPathSize];
  std::memcpy(setPath, rec.FileName, kPathSize);
  setPath[kPathSize - 1] = 0;
  // The render reads its own copy of the key tables, taken as they were built: the interface
  // thread may build them again for another track meanwhile.
  static KeyMapCopy keyMap;  // File thread only (or the interface thread with it held)
  int loaded = 0;
  {
    std::lock_guard<std::recursive_mutex> hold(KeyMapLock());
    const int16_t setOwner = MultisampleTrack;
    MultisampleTrack = track;
    loaded = isKit ? BuildKitKeyMap(track) : LoadMultisample(setPath, MultisampleModeSet, 1, 0);
    MultisampleTrack = setOwner;
    if (loaded) CopyKeyMap(&keyMap);
  }
  if (!loaded) {
    ReportOpenError(track, rec.FileName);
    return 0;
  }
  const char* memberSongPath = isSet ? setPath : songPath;
  static RenderedSound parts[CacheKeyCount];  // File thread only (or the interface thread with it held)
  static uint8_t wantedKeys[CacheKeyCount][CacheKeyCount];
  int partCount = 0;
  bool ok = true, openFailed = false;
  for (int j = 0; j < CacheKeyCount && ok; ++j) {
    Crumb(1019);
    WaitFileThreadIdle();
    if (keyMap.rangePosition[j] != 0) continue;
    const int last = j + keyMap.RangeAbove(j);
    uint8_t roots[CacheKeyCount] = {}, wanted[CacheKeyCount] = {};
    bool any = false;
    for (int m = j; m <= last && m < CacheKeyCount; ++m)
      if (noteMap[m]) {
        const int root = keyMap.RootNote(m);
        if (root >= 0 && root < CacheKeyCount) {
          roots[root] = 1;
          wanted[m] = 1;
          any = true;
        }
      }
    if (!any) continue;
    const MultisampleKey& key = keyMap.keys[j];
    if (key.SampleFile[0] == 0) continue;  // no sound: the keys keep no copy
    SoundSource sound = own;
    std::memcpy(sound.file, key.SampleFile, kPathSize);
    sound.file[kPathSize - 1] = 0;
    sound.windowStart = key.WindowStart;
    sound.windowEnd = key.WindowEnd;
    if (isSet) {
      sound.volume = key.Level * rec.Volume / 127;
      sound.soundTempo = key.Tempo;
      sound.stretch = key.Tempo != 0;
    }
    const uint32_t refusedBefore = HeapRefusalsOfThisThread();
    if (!OpenTrackStream(track, sound, memberSongPath, isSet)) {
      ok = false;
      // As for a plain track: only a file that cannot be opened switches the track off.
      openFailed = HeapRefusalsOfThisThread() == refusedBefore;
      break;
    }
    RenderedSound& r = parts[partCount];
    r = RenderedSound{};
    if (!RenderOneSound(track, variant, row, sound, static_cast<int32_t>(slotLength), roots, true, isSet, isKit, &r)) {
      ok = false;
      break;
    }
    std::memcpy(wantedKeys[partCount], wanted, CacheKeyCount);
    ++partCount;
  }
  CloseTrackStream(track);
  if (!ok) {
    for (int p = 0; p < partCount; ++p) FreeRendered(parts[p]);
    slot.Segment.Variant = -1;
    if (openFailed) {
      Track(track).Enabled = 0;
      DrawTrackRow(nullptr, track, 1);
    }
    return 0;
  }
  // The copies of every file, one after the other.
  int64_t total = 0;
  for (int p = 0; p < partCount; ++p) total += static_cast<int64_t>(parts[p].segment.Length) * parts[p].copies;
  void* combined = AllocateSampleMemory(static_cast<size_t>(std::max<int64_t>(total, 1)) * 8);
  if (!combined) {
    for (int p = 0; p < partCount; ++p) FreeRendered(parts[p]);
    slot.Segment.Variant = -1;
    return 0;
  }
  int32_t running = 0, longest = 0;
  for (int p = 0; p < partCount; ++p) {
    longest = std::max(longest, parts[p].segment.Length);
    const RenderedSound& r = parts[p];
    const size_t frames = static_cast<size_t>(r.segment.Length) * r.copies;
    if (frames) std::memcpy(static_cast<float*>(combined) + 2 * static_cast<int64_t>(running), r.segment.Buffer, frames * 8);
    PlaceKeys(slot, r, running, wantedKeys[p], [&](int k) { return keyMap.RootNote(k); });
    running += static_cast<int32_t>(frames);
    FreeRendered(parts[p]);
  }
  slot.Segment.Buffer = combined;
  slot.Segment.Length = longest;
  slot.Segment.AllocatedBytes = static_cast<int32_t>(std::min<int64_t>(std::max<int64_t>(total, 1) * 8, 0x7fffffff));
  slot.Segment.Variant = variant;
  slot.Segment.SourceStart = 0;
  slot.TempoKey = tempoAtBar;
  Crumb(1028);
  slot.Track.store(track, std::memory_order_release);
  return 1;
}
