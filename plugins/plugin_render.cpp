// Rendering VST instruments for the bar engine: the host's event queues, the notes of instrument
// tracks turned into timed MIDI events, the instrument run block by block with its held notes
// kept, and its outputs mixed into the engine's stereo sections.
//
// Nothing here allocates: the queues and the processing buffers are fixed areas, because the
// renders run on the "Mixer" thread inside the engine's no-heap path.
#include "plugins/plugin_render.h"
#include "plugins/dx_host.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "song/song_model.h"
#include "engine/bar_mapping.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "plugins/host_time.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_tracks.h"
#include "plugins/render_automation.h"
#include "plugins/vst_loader.h"
#include "samples/track_settings.h"

namespace {

struct EventQueue {
  int32_t count;
  VstMidiEvent events[EventQueueCapacity];
};

EventQueue g_queues[EventQueueCount_];

// The processing areas of one render: one zeroed input and the outputs of one sub-block.
float g_input[PluginRenderBlockFrames];
float g_outputs[PluginRenderMaxOutputs][PluginRenderBlockFrames];
std::atomic_flag g_areasBusy = ATOMIC_FLAG_INIT;
// Tails have areas of their own: a tail on another thread never makes a render skip its buffer.
float g_tailInput[PluginRenderBlockFrames];
float g_tailOutputs[PluginRenderMaxOutputs][PluginRenderBlockFrames];
std::atomic_flag g_tailAreasBusy = ATOMIC_FLAG_INIT;

bool ValidQueue(int queue) { return queue >= 0 && queue < EventQueueCount_; }

bool IsNoteOn(const VstMidiEvent& e) {
  return (static_cast<uint8_t>(e.midiData[0]) & 0xF0) == 0x90 && e.midiData[2] != 0;
}
bool IsNoteOff(const VstMidiEvent& e) {
  const uint8_t s = static_cast<uint8_t>(e.midiData[0]) & 0xF0;
  return s == 0x80 || (s == 0x90 && e.midiData[2] == 0);
}
int ChannelOf(const VstMidiEvent& e) { return static_cast<uint8_t>(e.midiData[0]) & 0x0F; }
int KeyOf(const VstMidiEvent& e) { return static_cast<uint8_t>(e.midiData[1]) & 0x7F; }

bool Aborted() { return MixAbortRequested.load(std::memory_order_relaxed) != 0; }

}  // namespace

// ---- Event queues -------------------------------------------------------------------------------

int EventQueueCount(int queue) { return ValidQueue(queue) ? g_queues[queue].count : 0; }

VstMidiEvent* EventQueueSlot(int queue, int index) {
  if (!ValidQueue(queue) || index < 0 || index >= EventQueueCapacity) return nullptr;
  return &g_queues[queue].events[index];
}

bool QueueMidiEvent(int status, int data1, int data2, int32_t deltaFrames, int32_t noteLength, int queue) {
  if (!ValidQueue(queue)) return false;
  EventQueue& q = g_queues[queue];
  if (q.count >= EventQueueCapacity) return false;  // a full queue drops the event
  VstMidiEvent& e = q.events[q.count++];
  std::memset(&e, 0, sizeof e);
  e.type = kVstMidiType;
  e.byteSize = static_cast<int32_t>(sizeof(VstMidiEvent));
  e.deltaFrames = deltaFrames;
  e.noteLength = noteLength;
  e.midiData[0] = static_cast<char>(status);
  e.midiData[1] = static_cast<char>(data1 & 0x7F);
  e.midiData[2] = static_cast<char>(data2 & 0x7F);
  return true;
}

void ClearTrackEventQueue(int queue) {
  if (ValidQueue(queue)) g_queues[queue].count = 0;
}

void QueuePluginNoteFrames(int key, int velocity, int64_t start, int64_t length, int channel) {
  if (channel < 0 || channel > 15) channel = 0;
  if (key < 0 || key > 127) return;
  if (length <= 0) length = 10;
  if (start + length < 0) return;
  if (start < INT32_MIN / 2 || start > INT32_MAX / 2 || length > INT32_MAX / 2) return;
  EventQueue& q = g_queues[0];
  // A later note-on of this key inside the note cuts it one frame before that start.
  for (int i = 0; i < q.count; ++i) {
    const VstMidiEvent& e = q.events[i];
    if (!IsNoteOn(e) || KeyOf(e) != key || ChannelOf(e) != channel) continue;
    if (e.deltaFrames > start && e.deltaFrames <= start + length) {
      const int64_t cut = e.deltaFrames - (start + 1);
      if (cut < length) length = cut < 1 ? 1 : cut;
    }
  }
  // A note goes in whole or not at all: a note-on whose note-off found no room would hold.
  if (q.count + 2 > EventQueueCapacity) return;
  if (!QueueMidiEvent(0x90 + channel, key, velocity, static_cast<int32_t>(start),
                      static_cast<int32_t>(length), 0))
    return;
  // An earlier note of this key still sounding at this start ends one frame before it, however
  // long it was meant to last: the plug-in never gets a second note-on of a key it holds.
  int64_t lastOn = INT64_MAX;
  for (int i = 0; i < q.count - 1; ++i) {
    VstMidiEvent& e = q.events[i];
    if (KeyOf(e) != key || ChannelOf(e) != channel) continue;
    if (IsNoteOn(e)) {
      lastOn = e.deltaFrames;
    } else if (IsNoteOff(e)) {
      if (lastOn < start && e.deltaFrames >= start) e.deltaFrames = static_cast<int32_t>(start - 1);
      lastOn = INT64_MAX;
    }
  }
  QueueMidiEvent(0x80 + channel, key, velocity, static_cast<int32_t>(start + length), 0, 0);
}

void QueuePluginNote(int16_t, int key, int velocity, int64_t time, int64_t length, int channel) {
  // A DirectX soft synth takes its notes with their durations, in ticks of its bar.
  if (QueueDxSynthNote(key, velocity, time, length)) return;
  const double rate = GetPlaybackRate();
  const int64_t start = static_cast<int64_t>(rate * static_cast<double>(time) * 0.001 + 0.01);
  const int64_t frames = static_cast<int64_t>(rate * static_cast<double>(length) * 0.001 + 0.01);
  QueuePluginNoteFrames(key, velocity, start, frames, channel);
}

// ---- Mixing the outputs ---------------------------------------------------------------------------

void MixPluginOutputs(const float* const* outputs, int numOutputs, int32_t frames, float* mix, int32_t sectionFrames,
                      int32_t offset, int layout, int mono, int outputChoice, float leftGain, float rightGain) {
  if (!outputs || !mix || numOutputs <= 0 || frames <= 0) return;
  if (layout < 1) layout = 1;
  if (numOutputs == 1) {
    const float* o = outputs[0];
    float* d = mix + 2 * offset;
    for (int32_t i = 0; i < frames; ++i) {
      d[2 * i] += o[i] * leftGain;
      d[2 * i + 1] += o[i] * rightGain;
    }
    return;
  }
  const int pairs = numOutputs / 2;
  for (int n = 0; n <= outputChoice && n < pairs; ++n) {
    const float* a = outputs[2 * n];
    const float* b = outputs[2 * n + 1];
    if (layout == 1) {
      float* d = mix + 2 * offset;
      if (mono) {
        for (int32_t i = 0; i < frames; ++i) {
          const float s = a[i] + b[i];
          d[2 * i] += s * leftGain;
          d[2 * i + 1] += s * rightGain;
        }
      } else {
        for (int32_t i = 0; i < frames; ++i) {
          d[2 * i] += a[i] * leftGain;
          d[2 * i + 1] += b[i] * rightGain;
        }
      }
      continue;
    }
    const int sections = mono ? 2 * n : n;
    if (sections >= layout) break;  // past the sections the caller gave
    float* d = mix + 2 * (static_cast<int64_t>(sections) * sectionFrames + offset);
    if (mono) {
      float* d2 = sections + 1 < layout ? d + 2 * static_cast<int64_t>(sectionFrames) : nullptr;
      for (int32_t i = 0; i < frames; ++i) {
        d[2 * i] += a[i] * leftGain;
        d[2 * i + 1] += a[i] * rightGain;
      }
      if (d2)
        for (int32_t i = 0; i < frames; ++i) {
          d2[2 * i] += b[i] * leftGain;
          d2[2 * i + 1] += b[i] * rightGain;
        }
    } else {
      for (int32_t i = 0; i < frames; ++i) {
        d[2 * i] += a[i] * leftGain;
        d[2 * i + 1] += b[i] * rightGain;
      }
    }
  }
}

// ---- One mix buffer of an instrument ------------------------------------------------------------

namespace {

struct EventList {
  int32_t numEvents;
  intptr_t reserved;
  VstEvent* events[ControllerSlotCount + EventQueueCapacity + 16 * 128];
};
EventList g_list;
// The queue's events in the order they go to the plug-in.
int32_t g_order[EventQueueCapacity];
VstMidiEvent g_releases[16 * 128];

}  // namespace

int RenderPluginBlock(PluginInstance* in, const PluginRenderRequest& request) {
  if (!in || !in->Effect || __atomic_load_n(&in->State, __ATOMIC_ACQUIRE) != InstanceLive) return 1;
  if (!request.mix || request.frames <= 0) return 1;
  if (g_areasBusy.test_and_set(std::memory_order_acquire)) return 1;  // one render at a time
  AEffect* e = in->Effect;
  // The processing areas give a plug-in at most PluginRenderMaxOutputs inputs and outputs.
  if (e->numOutputs > PluginRenderMaxOutputs || e->numInputs > PluginRenderMaxOutputs) {
    g_areasBusy.clear(std::memory_order_release);
    return 1;
  }
  EventQueue& q = g_queues[0];

  // The bar's automation: presets and programs first, then the curves the sub-blocks follow.
  RenderAutomation& automation = AutomationArea(RenderOnMixer);
  const bool automated = request.songBar >= 0 && request.track >= 0;
  if (automated) PrepareRenderAutomation(automation, in, request.track, request.row, request.songBar);
  const bool byTick = automated && automation.anyCurve && request.ticks > 0;

  // Events before the buffer only tell which notes still sound; the rest become buffer-relative.
  uint8_t soundingBefore[16][128];
  std::memset(soundingBefore, 0, sizeof soundingBefore);
  for (int i = 0; i < q.count; ++i) {
    VstMidiEvent& ev = q.events[i];
    if (ev.deltaFrames < request.firstFrame) {
      uint8_t& c = soundingBefore[ChannelOf(ev)][KeyOf(ev)];
      if (IsNoteOn(ev) && c < 255) ++c;
      else if (IsNoteOff(ev) && c > 0) --c;
    }
    ev.deltaFrames -= request.firstFrame;
  }
  // A key the plug-in holds that no earlier event of this pass still holds is released first.
  int releases = 0;
  for (int ch = 0; ch < 16; ++ch) {
    if (!in->ChannelHeld[ch]) continue;
    for (int k = 0; k < 128; ++k) {
      if (in->HeldNotes[ch][k] == 0 || soundingBefore[ch][k] != 0) continue;
      VstMidiEvent& r = g_releases[releases++];
      std::memset(&r, 0, sizeof r);
      r.type = kVstMidiType;
      r.byteSize = static_cast<int32_t>(sizeof r);
      r.midiData[0] = static_cast<char>(0x80 + ch);
      r.midiData[1] = static_cast<char>(k);
    }
  }
  // Order by deltaFrames, a stable sort (insertion; the queues are short and mostly in order).
  int ordered = 0;
  for (int i = 0; i < q.count; ++i) {
    if (q.events[i].deltaFrames < 0) continue;
    int j = ordered++;
    while (j > 0 && q.events[g_order[j - 1]].deltaFrames > q.events[i].deltaFrames) {
      g_order[j] = g_order[j - 1];
      --j;
    }
    g_order[j] = i;
  }

  const int outs = e->numOutputs < PluginRenderMaxOutputs ? e->numOutputs : PluginRenderMaxOutputs;
  float* inputs[PluginRenderMaxOutputs];
  float* outputs[PluginRenderMaxOutputs];
  for (int c = 0; c < PluginRenderMaxOutputs; ++c) {
    inputs[c] = g_input;
    outputs[c] = g_outputs[c];
  }
  int32_t block = request.subBlock > 0 ? request.subBlock : in->BlockSize;
  if (block <= 0 || block > PluginRenderBlockFrames) block = PluginRenderBlockFrames;
  int32_t limit = in->BlockSize > 0 && in->BlockSize < PluginRenderBlockFrames ? in->BlockSize : PluginRenderBlockFrames;
  if (block > limit) block = limit;
  // With curves the plug-in is run one tick at a time, so that its values follow them.
  if (byTick) {
    const int32_t tickFrames = request.frames / request.ticks;
    if (tickFrames > 0 && tickFrames < block) block = tickFrames;
  }
  int tick = request.firstTick;
  const int lastTick = request.firstTick + request.ticks - 1;

  int result = 1;
  int32_t done = 0;
  int next = 0;       // the next event of g_order
  int32_t base = 0;   // buffer frame where this sub-block starts
  while (done < request.frames) {
    if (Aborted() || (request.stillPlays && !request.stillPlays(request.track, in))) {
      result = 0;
      break;
    }
    int32_t n = block;
    const int32_t left = request.frames - done;
    if (left <= block + block / 4 && left <= limit) n = left;
    if (n > left) n = left;
    // The automated values of this tick, then the changed controllers ahead of the notes.
    int count = 0;
    if (automated) {
      ApplyParameterAutomation(automation, in, tick);
      const int controllers = QueueRenderControllers(automation, in, tick, 2);
      for (int c = 0; c < controllers; ++c)
        g_list.events[count++] = reinterpret_cast<VstEvent*>(EventQueueSlot(2, c));
      if (byTick && tick < lastTick) ++tick;
    }
    // The events of this sub-block; note-ons held, note-offs of keys not held dropped.
    if (done == 0)
      for (int r = 0; r < releases; ++r) {
        VstMidiEvent& ev = g_releases[r];
        const int ch = ChannelOf(ev), k = KeyOf(ev);
        in->HeldNotes[ch][k] = 0;
        g_list.events[count++] = reinterpret_cast<VstEvent*>(&ev);
      }
    while (next < ordered && q.events[g_order[next]].deltaFrames - base < n) {
      VstMidiEvent& ev = q.events[g_order[next++]];
      const int ch = ChannelOf(ev), k = KeyOf(ev);
      if (IsNoteOn(ev)) {
        if (in->HeldNotes[ch][k] < 255) ++in->HeldNotes[ch][k];
        in->ChannelHeld[ch] = 1;
      } else if (IsNoteOff(ev)) {
        if (in->HeldNotes[ch][k] == 0) continue;
        --in->HeldNotes[ch][k];
      }
      ev.deltaFrames -= base;
      g_list.events[count++] = reinterpret_cast<VstEvent*>(&ev);
    }
    if (count > 0) {
      g_list.numEvents = count;
      g_list.reserved = 0;
      SendPluginEvents(in, reinterpret_cast<VstEvents*>(&g_list));
    }
    std::memset(g_input, 0, sizeof(float) * static_cast<size_t>(n));
    in->LastProcessTime = EngineMilliseconds();
    SetPluginBufferFrames(in, done);
    const bool ok = ProcessPluginBlock(in, inputs, outputs, n);
    if (ok && request.mix)
      MixPluginOutputs(outputs, outs, n, request.mix, request.frames, done, request.layout, request.mono,
                       request.outputChoice, request.leftGain, request.rightGain);
    ClearTrackEventQueue(2);
    done += n;
    base += n;
  }
  // What is left in the queue is relative to the end of this buffer.
  for (int i = 0; i < q.count; ++i) q.events[i].deltaFrames -= base;
  g_areasBusy.clear(std::memory_order_release);
  return result;
}

// ---- The engine's entries ---------------------------------------------------------------------

namespace {

bool TrackStillPlays(int16_t track, PluginInstance* in) {
  PluginInstance* now = nullptr;
  return FindTrackPluginInstance(track, nullptr, &now, nullptr) && now == in;
}

}  // namespace

bool RenderInstrumentTrack(int16_t track, float* out, int32_t frames, int outputs, int songBar, int part) {
  // The preview plays this track's instance live: the "Preview" thread renders it, not the mix.
  if (IsPreviewPluginTrack(track)) return true;
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, &info, &in, nullptr) || !info) return true;
  if (info->Kind == PluginKindDirectX) {
    in->TailCount = 10;
    return RenderDxSynthBlock(track, out, songBar, part, frames) != 0;
  }
  in->TailCount = 10;
  const TrackRecord& r = Track(track);
  PluginRenderRequest request{};
  request.track = track;
  request.mix = out;
  request.frames = frames;
  request.layout = outputs;
  request.mono = r.SingleOutputs != 0;
  request.outputChoice = r.PluginOutputs;
  float left = 1.0f, right = 1.0f;
  GetTrackGains(track, &left, &right, 0);
  request.leftGain = left * 32000.0f;
  request.rightGain = right * 32000.0f;
  request.stillPlays = TrackStillPlays;
  const int row = MapSongBar(songBar);
  if (row >= 0 && part > 0) request.firstFrame = static_cast<int32_t>(SamplesInBufferOfBar(row, 0) * part);
  int perBar = BuffersPerBar();
  if (perBar < 1) perBar = 1;
  request.songBar = row >= 0 ? songBar : -1;
  request.row = row;
  request.ticks = 384 / perBar;
  request.firstTick = part * request.ticks;
  SetPluginMixPosition(in, songBar * perBar + part);
  return RenderPluginBlock(in, request) != 0;
}

// ---- Held notes and tails -------------------------------------------------------------------

void ReleaseHeldNotes(PluginInstance* in) {
  if (!in || !in->Effect || !in->Owner || in->Owner->Kind != PluginKindVstInstrument) return;
  struct {
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[16 * 129];
  } list{};
  static VstMidiEvent events[16 * 129];
  int count = 0;
  for (int ch = 0; ch < 16; ++ch) {
    if (!in->ChannelHeld[ch]) continue;
    for (int k = 0; k < 128; ++k) {
      if (in->HeldNotes[ch][k] == 0) continue;
      in->HeldNotes[ch][k] = 0;
      VstMidiEvent& ev = events[count];
      std::memset(&ev, 0, sizeof ev);
      ev.type = kVstMidiType;
      ev.byteSize = static_cast<int32_t>(sizeof ev);
      ev.midiData[0] = static_cast<char>(0x80 + ch);
      ev.midiData[1] = static_cast<char>(k);
      list.events[count] = reinterpret_cast<VstEvent*>(&ev);
      ++count;
    }
    VstMidiEvent& off = events[count];
    std::memset(&off, 0, sizeof off);
    off.type = kVstMidiType;
    off.byteSize = static_cast<int32_t>(sizeof off);
    off.midiData[0] = static_cast<char>(0xB0 + ch);
    off.midiData[1] = 123;
    list.events[count] = reinterpret_cast<VstEvent*>(&off);
    ++count;
    in->ChannelHeld[ch] = 0;
  }
  if (count == 0) return;
  list.numEvents = count;
  SendPluginEvents(in, reinterpret_cast<VstEvents*>(&list));
  RenderPluginTail(in, 0, -1);
}

void SilenceAllInstruments() {
  for (int p = 0; p < PluginCount && PluginTable; ++p) {
    PluginInfo& info = PluginTable[p];
    if (info.Kind != PluginKindVstInstrument || !info.Instances) continue;
    for (int s = 0; s < PluginInstanceSlots; ++s)
      if (__atomic_load_n(&info.Instances[s].State, __ATOMIC_ACQUIRE) == InstanceLive) ReleaseHeldNotes(&info.Instances[s]);
  }
}

void RenderPluginTail(PluginInstance* in, int withEvents, int mark) {
  if (!in || !in->Effect || __atomic_load_n(&in->State, __ATOMIC_ACQUIRE) != InstanceLive) {
    if (in) in->TailCount = 0;
    return;
  }
  int32_t block = in->BlockSize > 0 && in->BlockSize <= PluginRenderBlockFrames ? in->BlockSize : PluginRenderBlockFrames;
  int blocks = mark == -1 ? 1 : 10240 / block;
  if (blocks < 1) blocks = 1;
  // A tail waits for nothing: it skips while another tail runs.
  if (in->Effect->numOutputs > PluginRenderMaxOutputs || in->Effect->numInputs > PluginRenderMaxOutputs) {
    in->TailCount = 0;
    return;
  }
  if (g_tailAreasBusy.test_and_set(std::memory_order_acquire)) return;
  const int outs = in->Effect->numOutputs < PluginRenderMaxOutputs ? in->Effect->numOutputs : PluginRenderMaxOutputs;
  float* inputs[PluginRenderMaxOutputs];
  float* outputs[PluginRenderMaxOutputs];
  for (int c = 0; c < PluginRenderMaxOutputs; ++c) {
    inputs[c] = g_tailInput;
    outputs[c] = g_tailOutputs[c];
  }
  std::memset(g_tailInput, 0, sizeof(float) * static_cast<size_t>(block));
  for (int b = 0; b < blocks; ++b) {
    if (withEvents) {
      VstEvents empty{};
      SendPluginEvents(in, &empty);
    }
    in->LastProcessTime = EngineMilliseconds();
    if (!ProcessPluginBlock(in, inputs, outputs, block)) {
      in->TailCount = 0;
      break;
    }
    bool sounding = false;
    for (int c = 0; c < outs && !sounding; ++c)
      for (int32_t i = 0; i < block; ++i)
        if (std::fabs(g_tailOutputs[c][i]) > 0.00001f) {  // negative samples sound too
          sounding = true;
          break;
        }
    if (in->TailCount == 0 || !sounding) {
      in->TailCount = 0;
      break;
    }
  }
  if (in->TailCount > 0) --in->TailCount;
  g_tailAreasBusy.clear(std::memory_order_release);
}
