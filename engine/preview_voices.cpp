// The sound preview voices: a sound heard without playing the song. The interface thread loads
// the sound and starts voices; the "File Preview" thread renders each playing voice's coming
// buffer into its ring of queued 16-bit buffers; the "Preview" thread mixes the queued buffers of
// every voice into the preview output. An entry's buffer is exchanged only with the "Preview"
// thread held, and the "Preview" thread consumes entries in sequence order, so a buffer is never
// freed while it is being mixed.
//
// Windows-free: the output devices are reached through the device layer's calls.
#include "engine/preview_voices.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/transport.h"
#include "base/breadcrumbs.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "base/preferences.h"
#include "engine/bar_mapping.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_instruments.h"
#include "plugins/plugin_host.h"
#include "plugins/preset_audition.h"
#include "samples/sample_convert.h"
#include "samples/sample_render.h"
#include "samples/sample_sets.h"
#include "samples/sample_stream.h"
#include "samples/timestretch.h"
#include "samples/track_settings.h"
#include "browser/file_browser.h"
#include "browser/track_length.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "sequencer/recording_playback.h"
#include "song/open_songs.h"
#include "song/song_model.h"

std::atomic<int16_t> PreviewState{0};
std::atomic<int16_t> PreviewOutputOpen{0};
PreviewVoice PreviewVoices[PreviewVoiceCount];
TrackStream PreviewStreams[PreviewVoiceCount];
int16_t PreviewVoiceStream[PreviewVoiceCount];
int16_t PreviewRootOffset[PreviewVoiceCount];
int16_t PreviewKeyLevel[PreviewVoiceCount];
int16_t PreviewTrack = -1;
std::atomic<int16_t> PreviewLoadShare{0};
std::atomic<int64_t> PreviewStartPosition{-1};
std::atomic<int16_t> PreviewStartState{PreviewStartNone};

namespace {

PreviewRenderFn g_previewRender = nullptr;
// Set while the "File Preview" thread's pass (or a first render for a starting voice) runs.
std::atomic<int> g_renderGuard{0};
// The block ScalePreviewSamples writes into, kept from call to call.
int16_t* g_scaleBlock = nullptr;
int32_t g_scaleFrames = 0;
// The preview output: the parity to fill next and the buffers written so far.
int g_nextOutputSlot = 0;
int32_t g_outputBuffersWritten = 0;
// A set is loaded: every voice reads the slot of its key.
bool g_setLoaded = false;
// The pitch factor of the previewed track's tuning (1 without a track).
double g_trackTuning = 1.0;
// The sound is time-stretched to the song's tempo: frames of the sound (at its own pitch) per
// frame heard, from its own tempo; the track whose stretch settings apply; effects on the track.
bool g_tempoSynced = false;
double g_syncStretch = 1.0;
int16_t g_stretchTrack = PreviewTrackBit;
bool g_trackEffects = false;
// Each voice's part of its slot's sound: its first source frame (from the slot's window start)
// and its length in engine frames at the sound's own pitch, -1 the slot's whole window. The keys
// of a sliced track read their slices of one opened file this way.
int32_t g_voiceStart[PreviewVoiceCount];
int64_t g_voiceLength[PreviewVoiceCount];
// Each voice in time with the song: frames of its sound (at its own pitch) per frame heard, 0
// when it plays as it is. A single sound's voices share the sound's; a set key has its own tempo.
double g_voiceStretch[PreviewVoiceCount];
// The note editor's current voice, -1 none.
std::atomic<int16_t> g_currentVoice{-1};
// The last part the "Preview" thread asked PreviewPartStarts about, -1 none since the load.
std::atomic<int64_t> g_lastStartPart{-1};

// A 16-bit value of a sum, as the mix clamps it.
int16_t ClampSample(int32_t v) { return static_cast<int16_t>(v > 32767 ? 32767 : v < -32767 ? -32767 : v); }

bool ValidVoice(int voice) { return voice >= 0 && voice < PreviewVoiceCount; }

TrackStream* VoiceStream(int voice) {
  const int slot = ValidVoice(voice) ? PreviewVoiceStream[voice] : -1;
  if (slot < 0 || slot >= PreviewVoiceCount) return nullptr;
  TrackStream* s = &PreviewStreams[slot];
  return s->File || s->EngineLength > 0 ? s : nullptr;
}

// The voice's sound length in engine frames at the sound's own pitch.
int64_t VoiceSoundLength(int voice, const TrackStream& s) {
  return g_voiceLength[voice] >= 0 ? g_voiceLength[voice] : s.EngineLength;
}

// The pitch factor of a voice: voice - 36 semitones from its root, times the track's tuning.
double VoicePitch(int voice) {
  const int semitones = voice - PreviewRootVoice - PreviewRootOffset[voice];
  return std::pow(2.0, semitones / 12.0) * g_trackTuning;
}

// Source frames per engine frame of a stream (its rate against the engine's).
double SourcePerEngineFrame(const TrackStream& s) {
  const int32_t frameBytes = StreamBytesPerFrame(&s);
  if (frameBytes <= 0 || s.EngineLength <= 0) return 1.0;
  const double fileFrames = static_cast<double>(s.ReadLength) / frameBytes;
  return fileFrames > 0 ? fileFrames / s.EngineLength : 1.0;
}

void ResetEntry(PreviewQueueEntry& e) {
  e.buffer = nullptr;
  e.frames = 0;
  e.noMoreAudio.store(0);
  e.sequence.store(-1);
}

// Frees an entry's owned buffer.
void FreeEntryBuffer(PreviewQueueEntry& e) {
  if (e.buffer && !e.noMoreAudio.load()) {
    void* block = e.buffer;
    HeapFreeNull(PlaybackHeap, &block);
  }
  e.buffer = nullptr;
}

void FreeVoiceQueues() {
  for (PreviewVoice& v : PreviewVoices)
    for (PreviewQueueEntry& e : v.entries) {
      FreeEntryBuffer(e);
      ResetEntry(e);
    }
}

// Marks an entry as the end of the voice's sound; its old buffer is freed with "Preview" held.
void MarkNoMoreAudio(PreviewQueueEntry& e, int16_t sequence) {
  LockPreviewThreads(1);
  FreeEntryBuffer(e);
  e.frames = 0;
  e.noMoreAudio.store(1);
  e.sequence.store(sequence);
  UnlockPreviewThreads(1);
}

// The scaling block holds at least frames frames; it grows only when a longer entry comes than
// any before (the load reserves a bar, so that the mix does not allocate).
bool ReserveScaleBlock(int32_t frames) {
  if (frames <= g_scaleFrames) return g_scaleBlock != nullptr;
  void* block = g_scaleBlock;
  HeapFreeNull(GeneralHeap, &block);
  g_scaleBlock = static_cast<int16_t*>(HeapAllocRaw(GeneralHeap, static_cast<size_t>(frames) * 4));
  g_scaleFrames = g_scaleBlock ? frames : 0;
  return g_scaleBlock != nullptr;
}

bool AuditionRuns() { return PresetAuditionMode.load() != AuditionOff; }

bool IsPreviewTrack(int16_t track) { return TrackTable && track >= 0 && track < SongHead.TrackCount; }

// The stretch that plays a sound of a tempo (hundredths of a BPM) in time with the song: frames
// of the sound's own bar per frame of the song's; 0 when either bar is unknown.
double InTimeStretch(int tempo) {
  const int64_t songBar = SamplesPerBar(-1);
  const int64_t soundBar = tempo > 0 ? SamplesPerBarAtTempo(static_cast<uint32_t>(tempo)) : 0;
  return songBar > 0 && soundBar > 0 ? static_cast<double>(soundBar) / static_cast<double>(songBar) : 0.0;
}

// The autocue is under way: it waits for the sound's end or, while the song plays, keeps the
// sound going in time until its next file.
bool AutoCueFollows() { return PreviewToolboxPlaying(); }

// A voice's sound has run out. While the autocue runs and the song plays the voice starts again
// from its beginning at the next bar start; while the song is stopped the autocue is told.
void VoiceEnded(PreviewVoice& v) {
  v.state.store(VoiceIdle);
  if (!AutoCueFollows() || PreviewStartState.load() != PreviewStartRunning) return;
  if (IsPlaying.load()) {
    v.framesLeft = 0;
    v.sequence.store(0);
    v.state.store(VoicePlaying);
    PreviewStartState.store(PreviewStartRestart);
  } else {
    PreviewStartState.store(PreviewStartEnded);
  }
}

}  // namespace

void SetPreviewRenderer(PreviewRenderFn render) { g_previewRender = render; }

bool PreviewPartStarts(int64_t part, int64_t partsPerBar) {
  const int64_t previous = g_lastStartPart.exchange(part);
  const int16_t state = PreviewStartState.load();
  if (state != PreviewStartWaiting && state != PreviewStartRestart) return true;
  if (!AutoCueFollows() && !(g_tempoSynced && FileWindowLoopSetting)) return true;
  // The first part of a bar, or the first rendered in a new bar when the thread fell behind and
  // went past its first (a start a little late rather than a bar later).
  const bool barStart = partsPerBar > 0 && (part % partsPerBar == 0 || (previous >= 0 && part / partsPerBar > previous / partsPerBar));
  if (!barStart) return false;
  PreviewStartState.store(PreviewStartRunning);
  return true;
}

// ---- Multisample sets ------------------------------------------------------------------------------

namespace {

// Opens a sound file into a preview slot with a window, quietly (the preview of a file that
// cannot be opened is simply not heard); 1 opened.
int OpenPreviewMember(char* file, int slot, int32_t start, int32_t end) {
  // A name relative to the song (a track's sample beside it) is found as the song finds it.
  char songPath[sizeof OpenSongTable[0].songPath] = "";
  if (OpenSongTable && CurrentSongIndex >= 0 && CurrentSongIndex < OpenSongCount)
    std::snprintf(songPath, sizeof songPath, "%.*s", static_cast<int>(sizeof songPath - 1),
                  OpenSongTable[CurrentSongIndex].songPath);
  const int16_t quiet = SampleErrorMode;
  SampleErrorMode = -1;
  const int opened = OpenSampleFile(file, &PreviewStreams[slot], 1, 0, songPath[0] ? songPath : nullptr,
                                    static_cast<int16_t>(0x8000), 0, start, end, 0, 0, 0, 0);
  SampleErrorMode = quiet;
  return opened;
}

// Gives every key of a key map its sound: each file is opened once, whole, into the slot of the
// first key naming it, and every key reads its own window of it at the key's pitch in its range
// (keys of one file with other windows share the opened stream). A set key's window end 0 reads
// to the file's end; a slice that holds nothing is silent. False when no key has a sound.
bool MapPreviewKeys(const KeyMapCopy& keys, bool slices) {
  g_setLoaded = true;
  bool any = false;
  // The slot each key's file was opened into, -1 not yet, -2 it did not open (not tried again).
  int16_t fileSlot[KeyMapKeyCount];
  for (int16_t& slot : fileSlot) slot = -1;
  for (int k = 0; k < KeyMapKeyCount; ++k) {
    const MultisampleKey& key = keys.keys[k];
    if (!key.SampleFile[0]) continue;
    for (int j = 0; j < k && fileSlot[k] == -1; ++j)
      if (fileSlot[j] != -1 && SamePathIgnoringCase(keys.keys[j].SampleFile, key.SampleFile)) fileSlot[k] = fileSlot[j];
    if (fileSlot[k] == -1) {
      char member[sizeof key.SampleFile + 1];
      std::snprintf(member, sizeof member, "%.*s", static_cast<int>(sizeof key.SampleFile), key.SampleFile);
      fileSlot[k] = static_cast<int16_t>(OpenPreviewMember(member, k, 0, 0) == 1 ? k : -2);
    }
    const int slot = fileSlot[k];
    if (slot < 0) continue;
    const TrackStream& s = PreviewStreams[slot];
    const int32_t frameBytes = StreamBytesPerFrame(&s);
    const int64_t fileFrames = frameBytes > 0 ? s.ReadLength / frameBytes : 0;
    const int64_t from = std::clamp<int64_t>(key.WindowStart, 0, fileFrames);
    const int64_t to = key.WindowEnd > 0 || slices ? std::clamp<int64_t>(key.WindowEnd, 0, fileFrames) : fileFrames;
    if (to <= from) continue;
    PreviewVoiceStream[k] = static_cast<int16_t>(slot);
    g_voiceStart[k] = static_cast<int32_t>(from);
    g_voiceLength[k] = static_cast<int64_t>(static_cast<double>(to - from) / SourcePerEngineFrame(s) + 0.01);
    // The voice sounds voice - 36 - offset semitones: the key's pitch in its range.
    PreviewRootOffset[k] = static_cast<int16_t>(k - PreviewRootVoice - keys.rootOffset[k]);
    any = true;
  }
  if (!any) ClosePreviewStreams();
  return any;
}

// Loads a set or kit: each key plays its member at its pitch in its range, at its level, and a
// key with a tempo of its own in time with the song, as the song plays it. False when the set
// cannot be read or no member opens.
bool LoadPreviewSet(char* file) {
  static KeyMapCopy keys;
  {
    std::lock_guard<std::recursive_mutex> lock(KeyMapLock());
    if (!LoadMultisample(file, MultisampleModeSet, 1, 0)) return false;
    CopyKeyMap(&keys);
  }
  if (!MapPreviewKeys(keys, false)) return false;
  for (int k = 0; k < KeyMapKeyCount; ++k) {
    if (PreviewVoiceStream[k] < 0) continue;
    PreviewKeyLevel[k] = keys.keys[k].Level;
    g_voiceStretch[k] = InTimeStretch(keys.keys[k].Tempo);
  }
  return true;
}

// Loads a sliced track: each key reads its slice of the track's file (the window the track's key
// map gives it) at the key's pitch, as the song plays the slices. False when the map cannot be
// built or the file cannot be opened.
bool LoadPreviewSlices(int16_t track) {
  static KeyMapCopy keys;
  {
    std::lock_guard<std::recursive_mutex> lock(KeyMapLock());
    if (!BuildKitKeyMap(track)) return false;
    CopyKeyMap(&keys);
  }
  return MapPreviewKeys(keys, true);
}

}  // namespace

// ---- Tempo sync ----------------------------------------------------------------------------------

int PreviewFileTempo = 0;
double PreviewTempoLength = 0.0;

double PreviewLengthInSongBars(int64_t soundFrames, int fileTempo, int songTempo, int barTempo) {
  if (soundFrames <= 0 || fileTempo <= 0 || songTempo <= 0 || barTempo <= 0) return 0.0;
  const int64_t fileBar = SamplesPerBarAtTempo(static_cast<uint32_t>(fileTempo));
  if (fileBar <= 0) return 0.0;
  return static_cast<double>(soundFrames) / static_cast<double>(fileBar) * songTempo / barTempo;
}

namespace {

// Whether the sound just opened plays in time with the song, and at what stretch. A track's sound
// follows its time-stretch switch, at its own tempo (none: the song's). A file of no track follows
// the time-stretch option once its tempo is known (remembered for the file). Every voice of the
// sound (the keys of a sliced track too) plays at that stretch.
void ChoosePreviewTempoSync(const char* path, int16_t track) {
  const TrackStream& s = PreviewStreams[0];
  int tempo = 0;
  bool synced = false;
  if (IsPreviewTrack(track)) {
    const TrackRecord& r = Track(track);
    synced = r.TimeStretch != 0;
    tempo = r.SampleTempo > 0 ? static_cast<int>(r.SampleTempo) : SongSettings.SongTempo;
  } else {
    tempo = LoadFileTempo(path);
    const int barTempo = GetTempoAtBar(SelectionFirstBar >= 0 ? SelectionFirstBar : 0);
    PreviewTempoLength = PreviewLengthInSongBars(s.EngineLength, tempo, SongSettings.SongTempo, barTempo);
    synced = FileWindowLoopSetting != 0 && tempo > 0 && PreviewTempoLength > 0.0;
  }
  PreviewFileTempo = tempo;
  g_syncStretch = synced ? InTimeStretch(tempo) : 0.0;
  g_tempoSynced = g_syncStretch > 0.0;
  if (!g_tempoSynced) g_syncStretch = 1.0;
  for (double& stretch : g_voiceStretch) stretch = g_tempoSynced ? g_syncStretch : 0.0;
}

}  // namespace

// ---- Arithmetic ------------------------------------------------------------------------------------

int16_t PreviewRingSize(bool tempoSynced, int previewSpeed, int rhythmLevel, bool autocue, bool effects,
                        bool firstAtOnce) {
  if (effects || firstAtOnce) return 1;
  if (!tempoSynced) return 16;
  int speed = previewSpeed;
  if (rhythmLevel == 3 && speed > 1) speed = 1;
  if (rhythmLevel == 4) speed = 0;
  if (autocue) speed = 0;
  switch (speed) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 4;
    case 3: return 8;
    default: return 16;
  }
}

int VoiceRingIndex(int voice, int sequence) {
  if (!ValidVoice(voice) || sequence < 0) return 0;
  const int n = PreviewVoices[voice].ringSize.load();
  if (n <= 0) return 0;
  if (sequence < n) return sequence;
  return sequence % (n == 1 ? 2 : n);
}

const int16_t* ScalePreviewSamples(const int16_t* samples, int32_t frames, int level) {
  if (level == PreviewUnityLevel || !samples || frames <= 0) return samples;
  if (!ReserveScaleBlock(frames)) return samples;
  const int factor = ScaleControllerExp(level);
  const int64_t count = static_cast<int64_t>(frames) * 2;
  for (int64_t i = 0; i < count; ++i) {
    const int32_t v = samples[i] * factor / 64;
    g_scaleBlock[i] = level > PreviewUnityLevel ? ClampSample(v) : static_cast<int16_t>(v);
  }
  return g_scaleBlock;
}

void FreePreviewScaleBlock() {
  void* block = g_scaleBlock;
  HeapFreeNull(GeneralHeap, &block);
  g_scaleBlock = nullptr;
  g_scaleFrames = 0;
}

// ---- Rendering ----------------------------------------------------------------------------------

void PreviewRenderGains(int voice, float* left, float* right) {
  float l = 0.0f, r = 0.0f;
  if (IsPreviewTrack(PreviewTrack)) {
    GetTrackGains(PreviewTrack, &l, &r, 2);
  } else {
    // Read once each: the interface thread moves the sliders while this thread renders.
    const int volume = std::clamp<int>(MainVolume, 0, 127);
    const int master = std::clamp<int>(SongSettings.MasterVolume, 0, 255);
    l = r = GainToLevel(static_cast<float>(volume)) / 127.0f * static_cast<float>(master) / 255.0f;
  }
  if (ValidVoice(voice) && PreviewKeyLevel[voice] > 0) {
    const float key = PreviewKeyLevel[voice] / 128.0f;
    l *= key;
    r *= key;
  }
  if (left) *left = l;
  if (right) *right = r;
}

int RenderVoiceBuffer(int voice, int sequence) {
  if (!ValidVoice(voice) || sequence < 0) return 0;
  PreviewVoice& v = PreviewVoices[voice];
  TrackStream* stream = VoiceStream(voice);
  const double stretch = g_voiceStretch[voice];
  const bool synced = stretch > 0.0;
  if (v.ringSize.load() == 0) {
    int rhythm = 0, fade = 0;
    if (synced) GetTimestretchSettings(g_stretchTrack, &rhythm, &fade);
    v.ringSize.store(PreviewRingSize(synced, PreviewSpeedSetting, rhythm, PreviewToolboxPlaying(), g_trackEffects, false));
  }
  PreviewQueueEntry& e = v.entries[VoiceRingIndex(voice, sequence)];
  if (!stream) {
    MarkNoMoreAudio(e, static_cast<int16_t>(sequence));
    return 0;
  }
  // The entry's frames heard: a share of the bar, shortened to what is left of the sound at the
  // voice's pitch. A sound in time with the song takes a share of its own bar (at its tempo)
  // whatever the key's pitch, as the song's stretched keys do: it reads that share at the key's
  // pitch and is stretched to the share heard, so the pitch stays and the length follows the song.
  const double pitch = VoicePitch(voice);
  const int64_t bar = SamplesPerBar(-1);
  const int64_t share = bar / v.ringSize.load();
  const int64_t shareRead = synced ? static_cast<int64_t>(std::llround(share * stretch / pitch)) : share;
  const int64_t soundFrames = static_cast<int64_t>(VoiceSoundLength(voice, *stream) / pitch);
  const int64_t start = static_cast<int64_t>(sequence) * shareRead;
  int64_t frames = soundFrames - start < shareRead ? soundFrames - start : shareRead;
  const int64_t heard = !synced ? frames
                        : frames == shareRead ? share
                                              : static_cast<int64_t>(std::llround(frames * pitch / stretch));
  if (frames <= 16 || heard <= 16) {
    MarkNoMoreAudio(e, static_cast<int16_t>(sequence));
    return 0;
  }
  if (e.sequence.load() == sequence && !e.noMoreAudio.load() && e.buffer) return 1;

  // Each voice reads its own span of the sound: the read position follows from the sequence, so
  // voices that share one stream never share a decoder position.
  const double perFrame = pitch * SourcePerEngineFrame(*stream);
  SampleSegment segment{nullptr, static_cast<int32_t>(frames), 0, 0,
                        g_voiceStart[voice] + static_cast<int32_t>(static_cast<double>(start) * perFrame),
                        static_cast<int32_t>(static_cast<double>(frames) * perFrame)};
  if (segment.SourceFrames < 1) segment.SourceFrames = 1;
  SampleRenderRequest r{};
  r.Stream = stream;
  r.Segment = &segment;
  r.Bar = -1;
  PreviewRenderGains(voice, &r.LeftGain, &r.RightGain);
  r.LengthCode = 40;
  r.Attack = -1;
  r.SlotLength = static_cast<int32_t>(frames);
  int ok = (g_previewRender ? g_previewRender : RenderTrackSampleForPlay)(r);
  if (ok && segment.Buffer && synced && segment.Length != heard) {
    YieldToFilePreview();
    ok = TimestretchSegment16(g_stretchTrack, &segment, static_cast<int32_t>(heard), 0, 1, nullptr);
    YieldToFilePreview();
  }
  if (!ok || !segment.Buffer || segment.Length <= 0) {
    if (segment.Buffer) HeapFreeNull(PlaybackHeap, &segment.Buffer);
    MarkNoMoreAudio(e, static_cast<int16_t>(sequence));
    return 0;
  }
  LockPreviewThreads(1);
  FreeEntryBuffer(e);
  e.buffer = static_cast<int16_t*>(segment.Buffer);
  e.frames = segment.Length;
  e.noMoreAudio.store(0);
  e.sequence.store(static_cast<int16_t>(sequence));
  UnlockPreviewThreads(1);
  return 2;
}

void RenderPreviewVoices() {
  if (PreviewState.load() != 1 || g_renderGuard.exchange(1)) return;
  for (int voice = 0; voice < PreviewVoiceCount; ++voice) {
    PreviewVoice& v = PreviewVoices[voice];
    if (v.state.load() == VoiceIdle) continue;
    YieldToFilePreview();
    const int sequence = v.sequence.load();
    const PreviewQueueEntry& e = v.entries[VoiceRingIndex(voice, sequence)];
    if (e.sequence.load() != sequence || (!e.buffer && !e.noMoreAudio.load())) RenderVoiceBuffer(voice, sequence);
  }
  g_renderGuard.store(0);
}

void MixPreviewVoices(int16_t* out, int32_t frames) {
  if (!out || frames <= 0) return;
  for (int voice = 0; voice < PreviewVoiceCount; ++voice) {
    PreviewVoice& v = PreviewVoices[voice];
    int32_t done = 0;
    while (done < frames && v.state.load() != VoiceIdle) {
      if (v.framesLeft <= 0) {
        const int sequence = v.sequence.load();
        PreviewQueueEntry& next = v.entries[VoiceRingIndex(voice, sequence)];
        if (next.sequence.load() != sequence) break;  // not rendered yet
        if (next.noMoreAudio.load() || !next.buffer) {
          VoiceEnded(v);
          break;
        }
        if (PreviewStartPosition.load() == -2) PreviewStartPosition.store(GetInterpolatedOutputPosition());
        v.entryFrames = next.frames;
        v.framesLeft = next.frames;
        v.sequence.store(static_cast<int16_t>(sequence + 1));
      }
      const PreviewQueueEntry& e = v.entries[VoiceRingIndex(voice, v.sequence.load() - 1)];
      if (!e.buffer) {
        VoiceEnded(v);
        break;
      }
      const int32_t n = frames - done < v.framesLeft ? frames - done : v.framesLeft;
      const int16_t* from = e.buffer + static_cast<size_t>(v.entryFrames - v.framesLeft) * 2;
      const int16_t* scaled = ScalePreviewSamples(from, n, v.level);
      int16_t* to = out + static_cast<size_t>(done) * 2;
      const int16_t state = v.state.load();
      if ((state == VoiceStopping || state == VoiceRestart) && n > 49) {
        // 250 samples (125 frames) fade out; nothing of the voice after them. The kernel's ramp
        // takes min(ramp, frames) samples: frames is given in samples here, at most 2n.
        MixPcmIntoBuffer(scaled, to, 2 * n < 250 ? 2 * n : 250, 16, 250, 0);
        v.framesLeft = 0;
        if (state == VoiceStopping) {
          v.state.store(VoiceIdle);
        } else {
          v.sequence.store(0);
          v.state.store(VoicePlaying);
        }
        break;
      }
      MixPcmIntoBuffer(scaled, to, n, 16, 0, 0);
      v.framesLeft -= n;
      done += n;
    }
  }
}

// ---- Starting and stopping voices -------------------------------------------------------------

void StartPreviewVoice(int voice, int level) {
  if (PreviewState.load() != 1 || !ValidVoice(voice) || !VoiceStream(voice)) return;
  PreviewVoice& v = PreviewVoices[voice];
  LockPreviewThreads(2);
  g_renderGuard.store(1);
  const int rendered = RenderVoiceBuffer(voice, 0);
  g_renderGuard.store(0);
  UnlockPreviewThreads(2);
  if (!rendered) return;
  if (v.state.load() == VoiceStopping) {
    v.state.store(VoiceRestart);
    return;
  }
  v.framesLeft = 0;
  v.level = static_cast<int16_t>(level);
  v.sequence.store(0);
  v.state.store(VoicePlaying);
  PreviewStartPosition.store(-1);
}

int PreviewTrackSound(int16_t track) {
  if (!TrackTable || track < 0 || track >= SongHead.TrackCount) return 0;
  const TrackRecord& r = Track(track);
  char path[sizeof r.FileName + 1];
  std::snprintf(path, sizeof path, "%.*s", static_cast<int>(sizeof r.FileName), r.FileName);
  if (!path[0]) return 0;
  LockPreviewThreads(0);
  const int loaded = LoadPreviewSound(path, track, 1);
  if (loaded)
    for (int key = 0; key < KeyboardKeyCount; ++key) RenderVoiceBuffer(key, 0);
  UnlockPreviewThreads(0);
  return loaded;
}

bool NoteEditorPreviewVoiceMode() {
  return PreviewState.load() == 1 && NoteWindowTrack >= 0 && PreviewTrack == NoteWindowTrack && !IsPlaying.load();
}

void MarkPreviewVoiceStart(int row, int velocity) {
  if (!ValidVoice(row)) return;
  const int current = g_currentVoice.load();
  if (current != row && ValidVoice(current) && PreviewVoices[current].state.load() != VoiceIdle)
    PreviewVoices[current].state.store(VoiceStopping);
  StartPreviewVoice(row, velocity);
  g_currentVoice.store(static_cast<int16_t>(PreviewVoices[row].state.load() != VoiceIdle ? row : -1));
}

void ClearCurrentPreviewVoice() { g_currentVoice.store(-1); }

int CurrentPreviewVoice() { return g_currentVoice.load(); }

void ReleasePreviewVoices() {
  for (PreviewVoice& v : PreviewVoices)
    if (v.state.load() != VoiceIdle) v.state.store(VoiceStopping);
}

void FlushPreviewVoices(int track) {
  if (PreviewState.load() != 1 || (track >= 0 && track != PreviewTrack)) return;
  PreviewState.store(2);
  LockPreviewThreads(0);
  FreeVoiceQueues();
  PreviewState.store(1);
  UnlockPreviewThreads(0);
}

void ClosePreviewStreams() {
  if (g_setLoaded) {
    for (TrackStream& s : PreviewStreams)
      if (s.File) CloseStream(&s);
  } else if (PreviewStreams[0].File) {
    CloseStream(&PreviewStreams[0]);
  }
  for (TrackStream& s : PreviewStreams) s = TrackStream{};
  g_setLoaded = false;
}

bool IsPreviewSoundCurrent(const TrackStream* stream) { return stream == &PreviewStreams[0] && stream->File; }

void StopSoundPreview(int16_t fade) {
  if (PreviewState.load() == 0) return;
  PreviewState.store(2);
  LockPreviewThreads(0);
  ClosePreviewStreams();
  PreviewState.store(0);
  PreviewStartState.store(PreviewStartNone);
  PreviewLoadShare.store(0);
  PluginHostLoadShare.store(0);
  if (!IsPlaying.load() && !NoteRecordingActive) {
    if (IsDirectSoundOutput(0) || RestartPreviewSetting) {
      ClosePreviewOutput(fade);
    } else if (PreviewOutputOpen.load()) {
      FadeOutAtStop(0);
      PauseOutputDevices();
    }
  }
  DisablePreviewThreads();
  // The "Preview" thread's count of parts belongs to this preview: the next one counts from the
  // heard position again (with the output kept open it would otherwise wait until the heard
  // position passed the parts this one had mixed ahead, and start late).
  ForgetPreviewParts();
  FreeVoiceQueues();
  for (PreviewVoice& v : PreviewVoices) {
    v.state.store(VoiceIdle);
    v.framesLeft = 0;
  }
  UnlockPreviewThreads(0);
}

void MovePreviewTrack(int16_t from, int16_t to) {
  const int16_t track = TrackNumberAfterMove(PreviewTrack, from, to);
  if (track == PreviewTrack) return;
  if (track < 0) {
    // Its settings would be read from another track's record.
    StopSoundPreview(0);
    PreviewTrack = -1;
    g_stretchTrack = PreviewTrackBit;
    return;
  }
  LockPreviewThreads(0);
  if (g_stretchTrack == PreviewTrack) g_stretchTrack = track;
  PreviewTrack = track;
  UnlockPreviewThreads(0);
}

void StopAllPreviews() {
  if (AuditionRuns()) EndPresetAudition();
  StopSoundPreview(0);
  ClosePreviewOutput(0);
}

namespace {

// Renders the first buffer of every voice that has a sound.
void RenderFirstBuffers() {
  g_renderGuard.store(1);
  for (int voice = 0; voice < PreviewVoiceCount; ++voice)
    if (VoiceStream(voice)) RenderVoiceBuffer(voice, 0);
  g_renderGuard.store(0);
}

}  // namespace

int LoadPreviewSound(const char* path, int16_t track, int keepOutput) {
  SetBreadcrumb(BreadcrumbUiThread, 3051);
  StopSoundPreview(0);
  if (AuditionRuns()) EndPresetAudition();
  for (int i = 0; i < PreviewVoiceCount; ++i) {
    PreviewVoice& v = PreviewVoices[i];
    v.state.store(VoiceIdle);
    v.ringSize.store(0);
    v.framesLeft = 0;
    v.sequence.store(0);
    for (PreviewQueueEntry& e : v.entries) ResetEntry(e);
    PreviewVoiceStream[i] = -1;
    PreviewRootOffset[i] = 0;
    PreviewKeyLevel[i] = 0;
    g_voiceStart[i] = 0;
    g_voiceLength[i] = -1;
    g_voiceStretch[i] = 0.0;
  }
  PreviewLoadShare.store(0);
  g_trackTuning = 1.0;
  g_tempoSynced = false;
  g_syncStretch = 1.0;
  g_stretchTrack = PreviewTrackBit;
  g_trackEffects = false;
  PreviewFileTempo = 0;
  PreviewTempoLength = 0.0;
  if (!path || !path[0]) return 0;
  SetBreadcrumb(BreadcrumbUiThread, 3052);
  char file[256];
  std::snprintf(file, sizeof file, "%s", path);
  int32_t start = 0, end = 0;
  if (IsPreviewTrack(track)) {
    const TrackRecord& r = Track(track);
    start = r.WindowStart;
    end = r.WindowEnd;
    g_stretchTrack = track;
    g_trackEffects = r.Attack || r.Release || (r.Steps >= 1 && r.Steps <= 32 && (r.Sustain || r.Decay));
  }
  // A sliced track's keys play its slices; a set or kit (of a track or not) plays each key's
  // member; anything else is a single sound.
  const bool sliced = IsPreviewTrack(track) && Track(track).SliceLevel != 0;
  const bool keyed = sliced || HasExtension(file, "set") || HasExtension(file, "kit");
  if (sliced) {
    if (!LoadPreviewSlices(track)) return 0;
  } else if (keyed) {
    if (!LoadPreviewSet(file)) return 0;
  } else {
    if (OpenPreviewMember(file, 0, start, end) != 1) return 0;
    // A single sound: every voice reads slot 0 at its own position.
    for (int16_t& slot : PreviewVoiceStream) slot = 0;
  }
  SetBreadcrumb(BreadcrumbUiThread, 3053);
  PreviewTrack = track;
  // The slices of a track play at the track's stretch; a set's keys have theirs.
  if (!keyed || sliced) ChoosePreviewTempoSync(file, track);
  // The track's tuning in tenths of a semitone.
  g_trackTuning = IsPreviewTrack(track) && Track(track).Pitch != 0 ? std::pow(2.0, Track(track).Pitch / 120.0) : 1.0;
  // Room for the level scaling of a whole bar, so that the mix never allocates.
  ReserveScaleBlock(static_cast<int32_t>(SamplesPerBar(-1)));
  // The keys of a set, kit or sliced track have their first buffer at once: a key played then
  // sounds with the next buffer mixed, without waiting for its render.
  if (keyed) RenderFirstBuffers();
  SetBreadcrumb(BreadcrumbUiThread, 3054);
  if (!IsPlaying.load() && !keepOutput && !OpenPreviewOutput()) {
    FreeVoiceQueues();
    ClosePreviewStreams();
    return 0;
  }
  SetBreadcrumb(BreadcrumbUiThread, 3055);
  // While the song plays the autocue's sound, or one in time with the song, starts at a bar.
  const bool inTime = AutoCueFollows() || (g_tempoSynced && FileWindowLoopSetting);
  PreviewStartState.store(IsPlaying.load() && inTime ? PreviewStartWaiting : PreviewStartRunning);
  g_lastStartPart.store(-1);
  EnablePreviewThreads();
  PreviewState.store(1);
  return 1;
}

// ---- The preview output --------------------------------------------------------------------------

bool IsPreviewOutputRunning() { return PreviewOutputOpen.load() != 0 && (PreviewState.load() == 1 || AuditionRuns()); }

bool OpenPreviewOutput() {
  if (PreviewOutputOpen.load()) {
    OutputRunning.store(0);
    ResumeOutputDevices();
    return true;
  }
  SetBarLoopMapping(0, 0, 0, 0, 0);
  ApplyBufferSpeed(0, 1);
  if (!AllocatePlaybackBuffers(2, 16)) return false;
  if (!OpenAudioDevices(16, static_cast<int32_t>(GetPlaybackRate()), 0)) {
    FreePlaybackBuffers();
    return false;
  }
  SetBarLoopMapping(1, SamplesPerBar(-1), 0, 0, 0);
  for (int parity = 0; parity < 2; ++parity) OutputSlots[0][parity].bufferIndex.store(-1);
  g_nextOutputSlot = 0;
  g_outputBuffersWritten = 0;
  PreviewOutputOpen.store(1);
  return true;
}

void FeedPreviewOutput() {
  if (!PreviewOutputOpen.load() || IsPlaying.load() || NoteRecordingActive) return;
  if (PreviewState.load() != 1 && !AuditionRuns()) return;
  LockPreviewThreads(1);
  if (!IsDirectSoundOutput(0)) RecycleOutputSlots(INT32_MAX);
  OutputSlot& slot = OutputSlots[0][g_nextOutputSlot];
  if (slot.bufferIndex.load() < 0) {
    MixBuffer& buffer = MixBuffers[g_nextOutputSlot];
    const int64_t frames = SamplesPerBar(g_outputBuffersWritten);
    if (buffer.pcm && frames > 0) {
      std::memset(buffer.pcm, 0, static_cast<size_t>(frames) * 4);
      if (buffer.trackLevels) std::memset(buffer.trackLevels, 0, TrackLevelBlockBytes(1));
      buffer.frames.store(static_cast<int32_t>(frames));
      buffer.useCount.store(1);
      slot.position.store(g_outputBuffersWritten);
      slot.bufferIndex.store(g_nextOutputSlot);
      WriteOutputBuffer(static_cast<int16_t>(g_nextOutputSlot), static_cast<int32_t>(frames), 16);
      if (g_outputBuffersWritten == 0) ResumeOutputDevices();
      g_nextOutputSlot ^= 1;
      ++g_outputBuffersWritten;
    }
  }
  UnlockPreviewThreads(1);
}

void ClosePreviewOutput(int16_t fade) {
  if (!PreviewOutputOpen.load() || PreviewState.load() != 0 || AuditionRuns()) return;
  LockPreviewThreads(0);
  LockMidiThread();
  CloseOutputDevices(fade);
  FreePlaybackBuffers();
  PreviewOutputOpen.store(0);
  UnlockMidiThread();
  UnlockPreviewThreads(0);
}

void ClosePreviewOutputIfIdle() { ClosePreviewOutput(0); }
