// VST effects on effect tracks: the effect runs over the chain's stereo buffer in sub-blocks with
// its automation applied tick by tick, and the dry and wet signals are mixed by the effect
// track's level curve, continuing the level of the previous buffer without a jump. Also the
// renders of tracks routed to an ASIO output or to the preview output, and the preview's
// instrument. Fixed areas only: these run on the audio threads.
#include <atomic>
#include <cmath>
#include <cstring>

#include "song/song_model.h"
#include "engine/bar_mapping.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "mixer/track_labels.h"
#include "plugins/plugin_effect_render.h"
#include "plugins/dx_host.h"
#include "plugins/host_time.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_tracks.h"
#include "plugins/render_automation.h"
#include "plugins/vst_loader.h"
#include "samples/effect_chain.h"
#include "samples/mixdown.h"
#include "samples/track_settings.h"

namespace {

// One set of processing areas per rendering thread.
struct Areas {
  // Set while a render uses this set. A render that finds it set gives up instead of waiting.
  std::atomic_flag busy = ATOMIC_FLAG_INIT;
  float inputs[PluginRenderMaxOutputs][PluginRenderBlockFrames];
  float outputs[PluginRenderMaxOutputs][PluginRenderBlockFrames];
  float* in[PluginRenderMaxOutputs];
  float* out[PluginRenderMaxOutputs];
  // Laid out like VstEvents but with room for ControllerSlotCount pointers, so the list needs no
  // allocation and can be cast for the call.
  struct {
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[ControllerSlotCount];
  } list;
};
// Indexed by RenderContext: the mixer, the ASIO output and the preview output have a set apart and
// can render at the same time.
Areas g_areas[3];

// Returns null when the context's set is in use. After a success the caller must reach GiveAreas
// on its way out, or later renders of that context are refused.
Areas* TakeAreas(RenderContext context) {
  Areas& a = g_areas[context];
  if (a.busy.test_and_set(std::memory_order_acquire)) return nullptr;
  for (int c = 0; c < PluginRenderMaxOutputs; ++c) {
    a.in[c] = a.inputs[c];
    a.out[c] = a.outputs[c];
  }
  return &a;
}
// The release pairs with the acquire in TakeAreas, so the next user sees the finished state of the
// buffers.
void GiveAreas(Areas* a) { a->busy.clear(std::memory_order_release); }

// The level memory of effect tracks, per track and output slot.
struct LevelMemory {
  int32_t position;  // mix position rendered last
  float level;       // the level at its end; -2 after a render that was cut short
};
// One entry more than there are devices, because RenderPluginEffect accepts slots 0 to
// EffectDeviceCount inclusive.
LevelMemory g_levels[MaxTrackCount][EffectDeviceCount + 1];
// The routed and preview renders keep one each per track.
LevelMemory g_routedLevels[MaxTrackCount];

// The channel arrays have a fixed size; a plug-in with more inputs or outputs would be given
// pointers past their end.
bool Fits(const AEffect* e) { return e->numInputs <= PluginRenderMaxOutputs && e->numOutputs <= PluginRenderMaxOutputs; }

// The list holds pointers into the queue's own slots, not copies, so the queue may be cleared only
// after this returns.
void SendControllerList(Areas& a, PluginInstance* in, int queue) {
  const int n = EventQueueCount(queue);
  if (n <= 0) return;
  a.list.numEvents = 0;
  a.list.reserved = 0;
  for (int i = 0; i < n && i < ControllerSlotCount; ++i)
    a.list.events[a.list.numEvents++] = reinterpret_cast<VstEvent*>(EventQueueSlot(queue, i));
  SendPluginEvents(in, reinterpret_cast<VstEvents*>(&a.list));
}

// No curve means full level, 127. A curve value of -1 is raised to 0, which leaves the signal dry.
float LevelOf(const float* levels, int index) {
  const float v = levels ? levels[index] : 127.0f;
  return v < 0.0f ? 0.0f : v > 127.0f ? 127.0f : v;
}

}  // namespace

void UpdatePluginSampleRate(PluginInstance* in) {
  if (!in || !in->Effect) return;
  const double rate = static_cast<double>(GetPlaybackRate());
  if (rate <= 0 || rate == in->SampleRate) return;
  // The lock spans stop, rate change and restart, so no other holder of the lock meets the plug-in
  // half way. A plug-in that was not processing is not started here.
  LockPluginInstance(in);
  const bool started = in->ProcessingStarted != 0;
  if (started) StartPluginProcessing(in, 0);
  in->SampleRate = rate;
  DispatchPlugin(in, effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
  if (started) StartPluginProcessing(in, 1);
  UnlockPluginInstance(in);
}

// The level -2 does the forgetting: a render at position 0 does follow the stored position -1, but
// the negative level makes it start from its own curve.
void ForgetEffectLevels() {
  for (auto& track : g_levels)
    for (LevelMemory& m : track) m = {-1, -2.0f};
  for (LevelMemory& m : g_routedLevels) m = {-1, -2.0f};
  ForgetDxEffectChains();
}

// Works in place on the buffer. Each refusal before the loop returns 1 with the dry signal
// untouched, so the chain goes on; only an abort request gives 0.
int RenderPluginEffect(int16_t track, float* buffer, const float* levels, int32_t position, int32_t frames,
                       int steps, int firstStep, int slot) {
  if (!buffer || frames <= 0 || track < 0 || track >= MaxTrackCount) return 1;
  // A track with its own routing is left out here unless a mixdown bar is active.
  if (HasEffectTrackRouting(track) && MixdownBarActive.load() == 0) return 1;
  if (IsPreviewPluginTrack(track)) return 1;
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, nullptr, &in, nullptr) || !in->Effect || !Fits(in->Effect)) return 1;
  if (steps <= 0) steps = 1;
  if (firstStep < 0 || firstStep + steps > EffectCurveTicks) firstStep = 0;
  if (slot < 0 || slot > EffectDeviceCount) slot = 0;
  Areas* a = TakeAreas(RenderOnMixer);
  if (!a) return 1;
  AEffect* e = in->Effect;
  WaitAsioCallbackIdle();

  int perBar = BuffersPerBar();
  if (perBar < 1) perBar = 1;
  // With 8 buffers to a bar, position 19 lies in song bar 2. A negative position gives no bar and
  // so no automation.
  const int songBar = position >= 0 ? position / perBar : -1;
  const int row = songBar >= 0 ? MapSongBar(songBar) : -1;
  SetPluginMixPosition(in, position);
  RenderAutomation& automation = AutomationArea(RenderOnMixer);
  // The engine is held only while the bar's automation is gathered; the loop below then works from
  // the prepared area.
  HoldEngine();
  if (row >= 0) PrepareRenderAutomation(automation, in, track, row, songBar);
  ReleaseEngine();
  const bool automated = row >= 0;
  const bool byTick = automated && automation.anyCurve;
  UpdatePluginSampleRate(in);

  // A sub-block may exceed neither the block size set for the plug-in nor the length of the areas.
  int32_t limit = in->BlockSize > 0 && in->BlockSize < PluginRenderBlockFrames ? in->BlockSize : PluginRenderBlockFrames;
  int32_t block = limit;
  // With a curve in the bar, a sub-block lasts about one tick: 1000 frames in 24 steps give 41.
  // With fewer frames than steps the quotient is 0 and the larger block stays.
  if (byTick && frames / steps > 0 && frames / steps < block) block = frames / steps;
  // Rounded up so that it is at least 1 and the last frame stays inside the steps: for 1000 frames
  // and 24 steps it is 42, and frame 999 falls in step 23.
  const int32_t chunk = frames / steps + 1;  // frames of one level step
  LevelMemory& memory = g_levels[track][slot];
  // The level in force: the previous buffer's end when this one continues it.
  float current = memory.position == position - 1 && memory.level >= 0.0f ? memory.level : LevelOf(levels, firstStep);
  float rampFrom = current;
  const int32_t ramp = chunk < 100 ? chunk : 100;

  int result = 1;
  int tick = firstStep;
  int32_t done = 0;
  while (done < frames) {
    // Asked before each sub-block, so an abort leaves the earlier ones processed and the rest dry.
    if (MixAbortRequested.load(std::memory_order_relaxed) != 0) {
      result = 0;
      break;
    }
    const int32_t left = frames - done;
    int32_t n = block;
    // A short remainder joins the last sub-block when it still fits: with a block of 41, up to 51
    // remaining frames go in one call.
    if (left <= block + block / 4 && left <= limit) n = left;
    if (n > left) n = left;
    // The chain's buffer is in 16-bit scale; the plug-in gets full scale.
    const float* src = buffer + 2 * static_cast<size_t>(done);
    // A mono input gets the average of both sides, hence half the stereo factor.
    if (e->numInputs == 1) {
      for (int32_t i = 0; i < n; ++i) a->inputs[0][i] = (src[2 * i] + src[2 * i + 1]) * 0.0000125f;
    } else {
      for (int32_t i = 0; i < n; ++i) {
        // This divides by 40000, so 32767 becomes about 0.82. The wet signal is multiplied by
        // 40000 again, which keeps the overall gain at 1.
        a->inputs[0][i] = src[2 * i] * 0.000025f;
        a->inputs[1][i] = src[2 * i + 1] * 0.000025f;
      }
      // Inputs beyond the stereo pair would otherwise hold whatever an earlier render left there.
      for (int c = 2; c < e->numInputs; ++c) std::memset(a->inputs[c], 0, sizeof(float) * static_cast<size_t>(n));
    }
    if (automated) {
      ApplyParameterAutomation(automation, in, tick);
      // Queue 5 belongs to this render; the routed and preview renders use 3 and 4. It is emptied
      // after sending because the list points into it.
      if (QueueRenderControllers(automation, in, tick, 5) > 0) SendControllerList(*a, in, 5);
      ClearTrackEventQueue(5);
      // The tick stops at the buffer's last step: 1000 frames in blocks of 41 make 25 calls for 24
      // steps, and the last call repeats the last tick.
      if (byTick && tick < firstStep + steps - 1) ++tick;
    }
    in->LastProcessTime = EngineMilliseconds();
    SetPluginBufferFrames(in, done);
    const bool ok = ProcessPluginBlock(in, a->in, a->out, n);
    const float* wetL = a->outputs[0];
    // A plug-in with a single output is heard on both sides.
    const float* wetR = e->numOutputs > 1 ? a->outputs[1] : a->outputs[0];
    float* dst = buffer + 2 * static_cast<size_t>(done);
    for (int32_t i = 0; i < n; ++i) {
      const int32_t f = done + i;
      const int step = f / chunk;
      const int32_t into = f - step * chunk;
      // Steps are counted from the buffer's start, not the sub-block's, so a ramp carries on
      // across processing calls. At frame 0 it starts from the level remembered above.
      if (into == 0) {
        // A new level step: a change ramps over its first frames.
        rampFrom = current;
        current = LevelOf(levels, firstStep + (step < steps ? step : steps - 1));
      }
      const float v = rampFrom != current && into < ramp
                          ? rampFrom + (current - rampFrom) * static_cast<float>(into + 1) / static_cast<float>(ramp)
                          : current;
      // A failed call has left silence in the outputs, so mixing it in would mute the track. The
      // ramp state above still advances.
      if (v <= 0.0f || !ok) continue;  // the dry signal stays
      const float l = wetL[i] * 40000.0f, r = wetR[i] * 40000.0f;
      if (v >= 127.0f) {
        dst[2 * i] = l;
        dst[2 * i + 1] = r;
      } else {
        // A linear crossfade whose weights add up to 1: level 63.5 gives half dry and half wet.
        const float dry = (127.0f - v) / 127.0f, wet = v / 127.0f;
        dst[2 * i] = dst[2 * i] * dry + l * wet;
        dst[2 * i + 1] = dst[2 * i + 1] * dry + r * wet;
      }
    }
    done += n;
  }
  memory.position = position;
  // After an abort the end level is not trustworthy, so -2 makes the next buffer start from its
  // curve.
  memory.level = result ? current : -2.0f;
  in->TailCount = 10;
  GiveAreas(a);
  return result;
}

// The entry from the effects chain: picks the DirectX or the VST render by the plug-in's kind. A
// track without a plug-in returns 1 and passes through dry.
int16_t ApplyPluginEffect(int16_t track, float* buffer, const float* levels, int32_t blockPosition, int32_t frames,
                          int stepsPerBuffer, int firstStep, int slot) {
  PluginInfo* info = nullptr;
  if (!FindTrackPluginInstance(track, &info, nullptr, nullptr) || !info) return 1;
  if (info->Kind == PluginKindDirectX)
    return ApplyDxPluginEffect(track, buffer, levels, blockPosition, frames, stepsPerBuffer, firstStep, slot);
  return static_cast<int16_t>(RenderPluginEffect(track, buffer, levels, blockPosition, frames, stepsPerBuffer,
                                                 firstStep, slot));
}

// ---- Routed and preview renders -------------------------------------------------------------------

namespace {

// One render of a track in one call of at most the block size per call, from an input (scaled
// into full scale by inScale, mono plug-ins by monoScale) into the plug-in's outputs, then mixed
// back by the level. out: frames x 2 interleaved; asFloat picks the float (ASIO, full scale 1.0)
// or the 16-bit layout.
struct RoutedRender {
  int16_t track;
  int32_t frames;
  float level;
  int songBar;
  int tick;
  bool automation;
  // Each caller names a queue of its own, so renders on different threads do not mix their
  // controller events.
  int queue;
};

// Exactly one of floats and pcm is given; it is both the source and the target. It returns 1 in
// every case, and a refused render leaves the buffer as it was.
int RenderRouted(const RoutedRender& r, float* floats, int16_t* pcm, RenderContext context) {
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(r.track, nullptr, &in, nullptr) || !in->Effect || !Fits(in->Effect)) return 1;
  if (r.frames <= 0) return 1;
  Areas* a = TakeAreas(context);
  if (!a) return 1;
  AEffect* e = in->Effect;
  RenderAutomation& automation = AutomationArea(context);
  const int row = r.songBar >= 0 ? MapSongBar(r.songBar) : -1;
  if (r.automation && row >= 0) PrepareRenderAutomation(automation, in, r.track, row, r.songBar);
  if (r.songBar >= 0) {
    const int perBar = BuffersPerBar() > 0 ? BuffersPerBar() : 1;
    // Turns the tick into a buffer of the bar: with 384 ticks and 8 buffers, tick 100 lies in
    // buffer 2. The limit below keeps a late tick inside the bar.
    const int part = r.tick > 0 ? r.tick * perBar / EffectCurveTicks : 0;
    SetPluginMixPosition(in, r.songBar * perBar + (part < perBar ? part : perBar - 1));
  }
  UpdatePluginSampleRate(in);
  const bool isFloat = floats != nullptr;
  // Both layouts reach the plug-in equally loud: 32768 times 0.000025 is 0.8192, the factor for a
  // float of 1.0. The wet factors are the reciprocals.
  const float inScale = isFloat ? 0.8192f : 0.000025f;
  const float monoScale = isFloat ? 0.4096f : 0.0000125f;
  const float wetScale = isFloat ? 1.220703125f : 40000.0f;
  const float limit = isFloat ? 1.0f : 32767.0f;
  LevelMemory& memory = g_routedLevels[r.track];
  const float level = r.level < 0.0f ? 0.0f : r.level > 127.0f ? 127.0f : r.level;
  // Continues from the last routed render of this track without comparing positions; after
  // ForgetEffectLevels it starts at the new level without a ramp.
  float previous = memory.level >= 0.0f ? memory.level : level;
  // The plug-in announced its block size: longer buffers go in calls of at most that.
  int32_t block = in->BlockSize > 0 && in->BlockSize < PluginRenderBlockFrames ? in->BlockSize : PluginRenderBlockFrames;
  int32_t done = 0;
  // Automation is applied once for the whole buffer, at the caller's tick, not again for its
  // sub-blocks.
  if (r.automation && row >= 0) {
    ApplyParameterAutomation(automation, in, r.tick);
    if (QueueRenderControllers(automation, in, r.tick, r.queue) > 0) SendControllerList(*a, in, r.queue);
    ClearTrackEventQueue(r.queue);
  }
  while (done < r.frames) {
    const int32_t n = r.frames - done < block ? r.frames - done : block;
    for (int32_t i = 0; i < n; ++i) {
      const size_t f = 2 * static_cast<size_t>(done + i);
      const float left = isFloat ? floats[f] : pcm[f];
      const float right = isFloat ? floats[f + 1] : pcm[f + 1];
      if (e->numInputs == 1) {
        a->inputs[0][i] = (left + right) * monoScale;
      } else {
        a->inputs[0][i] = left * inScale;
        a->inputs[1][i] = right * inScale;
      }
    }
    in->LastProcessTime = EngineMilliseconds();
    SetPluginBufferFrames(in, done);
    const bool ok = ProcessPluginBlock(in, a->in, a->out, n);
    const float* wetL = a->outputs[0];
    const float* wetR = e->numOutputs > 1 ? a->outputs[1] : a->outputs[0];
    for (int32_t i = 0; i < n && ok; ++i) {
      const int32_t f = done + i;
      float v = level;
      const int32_t ramp = r.frames < 100 ? r.frames : 100;
      // The ramp counts from the buffer's start, so it also spans sub-blocks. From 0 to 127 over
      // 100 frames, the first frame gets 1.27 and the hundredth 127.
      if (previous != level && f < ramp) v = previous + (level - previous) * static_cast<float>(f + 1) / ramp;
      if (v <= 0.0f) continue;
      for (int side = 0; side < 2; ++side) {
        const size_t at = 2 * static_cast<size_t>(f) + side;
        const float dry = isFloat ? floats[at] : pcm[at];
        const float wet = (side ? wetR[i] : wetL[i]) * wetScale;
        float out = v >= 127.0f ? wet : dry * (127.0f - v) / 127.0f + wet * v / 127.0f;
        // Limited before the conversion: a value of 40000 does not fit into 16 bits and becomes
        // 32767.
        if (out > limit) out = limit;
        if (out < -limit) out = -limit;
        if (isFloat)
          floats[at] = out;
        else
          pcm[at] = static_cast<int16_t>(out);
      }
    }
    done += n;
  }
  memory.level = level;
  in->TailCount = 10;
  GiveAreas(a);
  return 1;
}

}  // namespace

// Takes only tracks that have an audio routing. Uses the ASIO areas and queue 3.
int RenderRoutedPluginTrack(int16_t track, float* buffer, float level, int songBar, int32_t frames, int tick,
                            int automation) {
  if (!buffer || track < 0 || track >= MaxTrackCount || !IsTrackUsed(track) || Track(track).AudioRouting == 0) return 1;
  RoutedRender r{track, frames, level, songBar, tick, automation != 0, 3};
  return RenderRouted(r, buffer, nullptr, RenderOnAsio);
}

// Uses the preview areas and queue 4, so it can overlap a routed render. Unlike that one it does
// not ask for an audio routing.
int RenderPreviewPluginTrack(int16_t track, int16_t* buffer, float level, int songBar, int32_t frames, int tick,
                             int automation) {
  if (!buffer || track < 0 || track >= MaxTrackCount || !IsTrackUsed(track)) return 1;
  RoutedRender r{track, frames, level, songBar, tick, automation != 0, 4};
  return RenderRouted(r, nullptr, buffer, RenderOnPreview);
}
