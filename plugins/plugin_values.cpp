// Parameter values and automation of VST instances. The host keeps, per instance and program, the
// value the plug-in has (Values), the value chosen outside automation (SentValues), the plug-in's
// own value (AutomationValues) and whether the present value departs from the chosen one
// (ValueFlags); a value goes to the plug-in only when it differs from what the plug-in has.
#include "plugins/plugin_values.h"

#include <atomic>
#include <cstring>

#include "base/app_state.h"
#include "base/heaps.h"
#include "song/song_model.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "app/note_preview.h"
#include "engine/bar_mapping.h"
#include "engine/worker_threads.h"
#include "mixer/mixer_windows.h"
#include "plugins/host_automation.h"
#include "plugins/host_callback.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_track_state.h"
#include "plugins/plugin_render.h"
#include "plugins/plugin_tracks.h"
#include "plugins/vst_loader.h"
#include "samples/effect_curves.h"
#include "songview/track_grouping.h"

namespace {

// The value-table entry of a parameter of the current program, -1 outside the tables.
int32_t EntryOf(const PluginInstance* in, int32_t parameter) {
  // Two separate limits apply: numParams comes from the plug-in, ValueCount from the tables.
  // Neither test covers the other, so callers may index the tables with any result that is not
  // negative.
  if (!in || !in->Effect || parameter < 0 || parameter >= in->Effect->numParams) return -1;
  const int32_t k = ProgramValueIndex(in, in->CurrentProgram) + parameter;
  if (k < 0 || k >= in->ValueCount || !in->Values || !in->SentValues) return -1;
  return k;
}

// The range is tested before IsTrackUsed is asked, so callers may pass -1 or an owner track that
// is no longer in the song.
bool ValuesTrackUsed(int t) { return t >= 0 && t < SongHead.TrackCount && IsTrackUsed(t); }

// The automation tracks of a plug-in track, in order: the tracks after it up to the first one
// that is not an automation track (code 98); unused tracks and plug-in instruments are skipped,
// and with audibleOnly also the tracks that do not play.
template <class Visit>
void WalkPluginAutomation(int16_t track, bool audibleOnly, Visit visit) {
  if (!ValuesTrackUsed(track)) return;
  const int last = SongHead.TrackCount < MaxTrackCount ? SongHead.TrackCount : MaxTrackCount;
  for (int t = track + 1; t < last; ++t) {
    // This test comes before the kind test, so an unused track or a plug-in instrument in the
    // middle of the group does not end the walk.
    if (!IsTrackUsed(t) || IsPluginInstrumentTrack(static_cast<int16_t>(t))) continue;
    const TrackRecord& r = Track(t);
    // The first other track in use closes the group; automation tracks further down belong to
    // something else. A track with another AutomationTarget, below, is passed over without closing
    // it.
    if (r.Kind != 3 || r.SubKind != EffectAutomation) break;
    if (r.AutomationTarget != 2) continue;
    if (audibleOnly && !IsTrackAudibleInPlayback(static_cast<int16_t>(t))) continue;
    // The visitor steers the walk: true goes on to the next track, false ends it.
    if (!visit(t, r)) return;
  }
}

// A position outside the grid reads as 0, the same as an empty cell, so callers need no range test
// of their own.
int16_t CellAtRow(int t, int row) {
  if (!BarGrid || row < 0 || row >= SongHead.BarCount || t < 0 || t >= GridCellsPerBar) return 0;
  return GridRow(row)[t];
}

// Default values by target index, read by NamedTargetController. Targets from 15 on have no entry
// and so nothing to return to.
constexpr int8_t kTargetDefaults[15] = {127, 64, 64, 0, 100, 0, 0, 0, 64, 64, 64, 64, 0, 0, 0};

// Carries the arguments through the void pointer of a guarded call. The value is the input of a
// set and the result of a get.
struct ParameterCall {
  PluginInstance* in;
  int32_t parameter;
  float value;
};

// A parameter call into the plug-in, guarded unless a guarded step around it handles a fault.
void CallParameter(PluginInstance* in, GuardedCall fn, ParameterCall* call) {
  // In this branch the instance is locked here and the function called directly, so that a second
  // guard is not opened inside the first.
  if (InsidePluginGuard()) {
    LockPluginInstance(in);
    fn(call);
    UnlockPluginInstance(in);
  } else {
    RunPluginGuarded(in, fn, call);
  }
}

// The lambda captures nothing, so it converts to the plain function pointer that GuardedCall
// takes; everything it needs travels in the call record. The floating-point state is reset on both
// sides of the plug-in's code, so neither side works with what the other left behind.
void CallSetParameter(PluginInstance* in, int32_t parameter, float value) {
  if (!in->Effect->setParameter) return;
  ParameterCall call{in, parameter, value};
  CallParameter(in, [](void* p) {
    ParameterCall* c = static_cast<ParameterCall*>(p);
    ResetFloatingPoint();
    c->in->Effect->setParameter(c->in->Effect, c->parameter, c->value);
    ResetFloatingPoint();
  }, &call);
}

float CallGetParameter(PluginInstance* in, int32_t parameter) {
  if (!in->Effect->getParameter) return 0.0f;
  // The result starts at 0.0f, so a call that ends before the plug-in has answered gives the same
  // value as a plug-in without getParameter.
  ParameterCall call{in, parameter, 0.0f};
  CallParameter(in, [](void* p) {
    ParameterCall* c = static_cast<ParameterCall*>(p);
    ResetFloatingPoint();
    c->value = c->in->Effect->getParameter(c->in->Effect, c->parameter);
    ResetFloatingPoint();
  }, &call);
  return call.value;
}

// The events of one queue handed to the plug-in.
void SendQueue(PluginInstance* in, int queue) {
  const int n = EventQueueCount(queue);
  if (n <= 0) return;
  // Laid out like VstEvents, whose own declaration has room for two pointers only; this one holds
  // up to ControllerSlotCount. The entries point into the queue's slots, so the queue must stay
  // untouched while the plug-in may still read them.
  struct {
    int32_t numEvents;
    intptr_t reserved;
    VstEvent* events[ControllerSlotCount];
  } list{};
  for (int i = 0; i < n && i < ControllerSlotCount; ++i)
    list.events[list.numEvents++] = reinterpret_cast<VstEvent*>(EventQueueSlot(queue, i));
  SendPluginEvents(in, reinterpret_cast<VstEvents*>(&list));
}

// ---- Presets handed to the interface thread -----------------------------------------------------

// A slot is free, being written or read by one thread, or holds a request. Every change of a
// slot's instance or source happens while that one thread holds it, so a request never carries
// another request's source.
enum : int { kSlotFree = 0, kSlotBusy = 1, kSlotReady = 2 };
// The array below has static storage and so starts zeroed, which makes each slot kSlotFree without
// any set-up.
struct DeferredPreset {
  std::atomic<int> state;
  PluginInstance* instance;
  int16_t source;
};
constexpr int kDeferredSlots = 16;
DeferredPreset g_deferred[kDeferredSlots];

// Claims a slot for this thread if it is in the state asked for. The acquire here pairs with the
// release stores that give a slot back, so the instance and source written by the last holder are
// visible once the claim succeeds.
bool TakeSlot(DeferredPreset& d, int from) {
  int expected = from;
  return d.state.compare_exchange_strong(expected, kSlotBusy, std::memory_order_acquire);
}

// Makes two passes: first through the waiting requests, to change the source of one for the same
// instance, then through the free slots. Returns false when no slot could be taken.
bool DeferPreset(PluginInstance* in, int16_t source) {
  // A later request for the same instance replaces the earlier one.
  for (DeferredPreset& d : g_deferred) {
    // The instance may be read only while the slot is held, so each waiting slot is claimed,
    // compared and put back as ready, whether it matched or not.
    if (!TakeSlot(d, kSlotReady)) continue;
    const bool same = d.instance == in;
    if (same) d.source = source;
    d.state.store(kSlotReady, std::memory_order_release);
    if (same) return true;
  }
  for (DeferredPreset& d : g_deferred) {
    if (!TakeSlot(d, kSlotFree)) continue;
    d.instance = in;
    d.source = source;
    d.state.store(kSlotReady, std::memory_order_release);
    return true;
  }
  return false;
}

// The stored state of a preset source (an automation track of kind 2, or the plug-in track).
struct StateView {
  // Points into the track's own block, nothing is copied; a view must not outlive that block.
  const uint8_t* bytes;
  StoredStateShape shape;
  int16_t program;
};

bool StateOf(int16_t track, StateView* out) {
  if (!ValuesTrackUsed(track)) return false;
  const TrackRecord& r = Track(track);
  const int32_t size = r.PluginStateLength;
  const void* block = BlocksOfTrack(track).PluginState;
  // Both a length and a block are required; a track with only one of them counts as having no
  // state.
  if (size <= 0 || !block) return false;
  out->bytes = static_cast<const uint8_t*>(block);
  out->shape = ShapeOfStoredState(static_cast<uint32_t>(size), r.PluginDataLength);
  out->program = r.PluginProgram;
  return true;
}

// Applies a preset source's state to the instance (chunk first, then the program and the values).
void ApplyPresetSource(PluginInstance* in, int16_t source, bool withChunk) {
  StateView s;
  if (!StateOf(source, &s) || !in->Effect) return;
  const bool preview = IsPreviewPluginTrack(in->OwnerTrack);
  // The locks are taken in the order preview threads, then engine, and released in reverse.
  // ApplyProgramAutomation and RestoreTrackPluginValues use the same order, and it has to stay the
  // same in all three.
  if (preview) LockPreviewThreads(1);
  HoldEngine();
  ProgramLoadMode = 2;
  bool chunkSent = false;
  // The chunk lies behind the floats: with 30 floats it starts at byte 120. SetPluginChunk returns
  // false when the plug-in already holds this chunk, and then the wait at the end is skipped too.
  if (withChunk && s.shape.chunkSize > 0)
    chunkSent = SetPluginChunk(in, s.bytes + static_cast<size_t>(s.shape.floats) * sizeof(float), s.shape.chunkSize);
  const int program = s.program < 0 ? 0 : s.program;
  SetProgramWithValues(in, program, in->OwnerTrack, 1);
  // Forgets the program last set by automation, so the next ApplyProgramAutomation takes a program
  // cell as a change and sets it again after the preset.
  in->AutomationProgram = -1;
  const int32_t params = in->Effect->numParams;
  const int32_t first = ProgramValueIndex(in, program);
  for (int32_t p = 0; p < params; ++p) {
    const int32_t j = first + p;
    // -1.0 means unset. It stays when the state has no float for this parameter, for example when
    // the preset was stored with fewer values.
    float v = -1.0f;
    if (j >= 0 && j < s.shape.floats) std::memcpy(&v, s.bytes + static_cast<size_t>(j) * sizeof(float), sizeof v);
    const int32_t k = EntryOf(in, p);
    // A value the preset leaves unset falls back to the chosen one. If that is -1.0 as well, the
    // parameter is not sent and keeps what the chunk or the program gave it.
    if (v == -1.0f && k >= 0) v = in->SentValues[k];
    if (v >= 0.0f) SetPluginParameter(in, p, v);
  }
  ProgramLoadMode = 0;
  // The plug-in is given time to take a new chunk in (only ever on the interface thread).
  if (chunkSent && OnUiThread()) SleepMilliseconds(100);
  ReleaseEngine();
  if (preview) UnlockPreviewThreads(1);
}

}  // namespace

// ---- Values ---------------------------------------------------------------------------------------

void SetPluginParameter(PluginInstance* in, int32_t parameter, float value) {
  const int32_t k = EntryOf(in, parameter);
  if (k < 0 || in->Values[k] == value) return;
  // Stored before the plug-in is called: should the plug-in call back into the host and the same
  // value arrive here again, the comparison above ends it instead of starting a second call.
  in->Values[k] = value;
  if (in->ValueFlags) in->ValueFlags[k] = value != in->SentValues[k] ? 1 : 0;
  // The parameter touched last gets its new table entry and flag, but no call into the plug-in.
  if (in == LastTouchedInstance && parameter == LastTouchedParam) return;
  PluginInstance* const touched = LastTouchedInstance;
  const int32_t touchedParam = LastTouchedParam;
  CallSetParameter(in, parameter, value);
  // A plug-in that reports the value it was just sent back to the host has not been touched by
  // the user: without this the host would leave that parameter alone from now on.
  if (LastTouchedInstance == in && LastTouchedParam == parameter) {
    LastTouchedInstance = touched;
    LastTouchedParam = touchedParam;
  }
}

// Goes through SetPluginParameter, so a parameter that already has its chosen value costs no call.
// To force a resend, the entry in Values is set to -1.0 first, as ApplyPluginAutomationNow does.
void RestoreParameter(PluginInstance* in, int32_t parameter) {
  const int32_t k = EntryOf(in, parameter);
  if (k < 0) return;
  const float v = in->SentValues[k];
  if (v < 0.0f) return;  // nothing chosen yet: the plug-in keeps its own value
  SetPluginParameter(in, parameter, v);
}

// Marks each automated parameter below size and returns the highest, -1 for none. With tracks for
// parameters 2, 5 and 5 and a size of 8, flags 2 and 5 are set, the count is 2 and the result 5.
int CollectParameterAutomation(uint8_t* flags, int16_t track, bool audibleOnly, int size, int* count) {
  if (flags && size > 0) std::memset(flags, 0, static_cast<size_t>(size));
  if (count) *count = 0;
  int highest = -1;
  WalkPluginAutomation(track, audibleOnly, [&](int, const TrackRecord& r) {
    // Without a flags array the question is only whether there is any automation track for the
    // plug-in, whatever its PluginItem; the first one answers it with 1.
    if (!flags) {
      highest = 1;
      return false;
    }
    // PluginItem tells what a track drives: 0 a parameter, 1 a controller, 2 a preset, 3 the
    // program.
    if (r.PluginItem != 0) return true;
    const int target = static_cast<int16_t>(r.TrackParameter);
    if (target < 0 || target >= size) return true;
    if (!flags[target] && count) ++*count;
    flags[target] = 1;
    if (target > highest) highest = target;
    return true;
  });
  return highest;
}

bool HasParameterAutomation(int16_t track) { return CollectParameterAutomation(nullptr, track, false, 0, nullptr) == 1; }

// The flags array must hold ControllerSlotCount entries, one for each target on each MIDI channel.
// The result is the highest index QueueControllerAutomation has to look at, -1 for none.
int CollectControllerAutomation(PluginInstance* in, uint8_t* flags, int16_t track, bool audibleOnly, int* count) {
  if (flags) std::memset(flags, 0, ControllerSlotCount);
  if (count) *count = 0;
  if (!in || !in->ControllersValid) return -1;
  int highest = -1;
  // Slots that still hold a sent value count towards the highest index even without automation.
  // QueueControllerAutomation then reaches them, finds no flag and brings them back to their
  // default.
  for (int i = 0; i < ControllerSlotCount; ++i)
    if (in->ControllerValues[i / ControllerTargetCount][i % ControllerTargetCount] != -1) highest = i;
  // With a live editor the tracks are not read, so the flags stay 0 and the result covers only the
  // values still held.
  if (IsPluginEditorLive(track)) return highest;
  WalkPluginAutomation(track, audibleOnly, [&](int t, const TrackRecord& r) {
    if (r.PluginItem != 1) return true;
    const int target = static_cast<int16_t>(r.TrackParameter);
    if (target < 0 || target >= ControllerTargetCount) return true;
    int channel = GetInstrumentChannelAbove(static_cast<int16_t>(t));
    // A track without a usable instrument channel above it drives channel 0.
    if (channel < 0 || channel >= MidiChannelCount) channel = 0;
    // Channels follow one another in blocks of ControllerTargetCount: target 5 on channel 2 is 2 *
    // ControllerTargetCount + 5. The division and remainder in ControllerTargetMessage undo this.
    const int index = channel * ControllerTargetCount + target;
    if (flags) {
      if (!flags[index] && count) ++*count;
      flags[index] = 1;
    }
    if (index > highest) highest = index;
    return true;
  });
  return highest;
}

// ---- Controllers -------------------------------------------------------------------------------

int NamedTargetController(int target) {
  // 15 is the length of kTargetDefaults, and the two must change together. -1 tells
  // QueueControllerChange that there is no default.
  if (target < 0 || target >= 15) return -1;
  return kTargetDefaults[target];
}

bool ControllerTargetMessage(int index, int value, uint8_t* status, uint8_t* data1, uint8_t* data2) {
  if (index < 0 || index >= ControllerSlotCount) return false;
  const int channel = index / ControllerTargetCount;
  const int controller = TargetIndexToController(index % ControllerTargetCount);
  if (controller < 0) return false;
  // MIDI data bytes carry seven bits, so 200 is sent as 127 and -5 as 0.
  const uint8_t v = static_cast<uint8_t>(value < 0 ? 0 : value > 127 ? 127 : value);
  // 128 lies above the MIDI controller numbers and stands for pitch bend. The value becomes the
  // upper seven bits with the lower ones 0, so 64 gives 64 * 128 = 8192, the centre. Other numbers
  // go out as control changes: on channel 2 the status byte is 0xB2.
  if (controller == 128) {
    *status = static_cast<uint8_t>(0xE0 + channel);
    *data1 = 0;
    *data2 = v;
  } else {
    *status = static_cast<uint8_t>(0xB0 + channel);
    *data1 = static_cast<uint8_t>(controller);
    *data2 = v;
  }
  return true;
}

namespace {

// Queues the message that brings a controller index to value (-1: its default); false when the
// target has no default to go back to.
bool QueueControllerChange(PluginInstance* in, int index, int value, int queue) {
  // A reference, so the assignment further down changes the instance's own record. -1 there means
  // that the target is at its default or was never moved.
  int16_t& held = in->ControllerValues[index / ControllerTargetCount][index % ControllerTargetCount];
  if (value == held) return false;
  int send = value;
  if (value < 0) {
    send = NamedTargetController(index % ControllerTargetCount);
    if (send < 0) return false;  // a numbered target keeps its last value
  }
  uint8_t s, d1, d2;
  if (!ControllerTargetMessage(index, send, &s, &d1, &d2)) return false;
  // What is remembered is the value asked for, not the one sent. If target 1 holds 90 and -1 comes
  // in, 64 is sent and -1 kept, so the next -1 queues nothing.
  held = static_cast<int16_t>(value);
  return QueueMidiEvent(s, d1, d2, 0, 0, queue);
}

}  // namespace

int QueueControllerAutomation(PluginInstance* in, const uint8_t* flags, int highest, ControllerCurveFn curve,
                              void* context, int tick, int queue) {
  // Emptied before the checks, so that events of an earlier call are not left in the queue when
  // this one returns 0.
  ClearTrackEventQueue(queue);
  if (!in || highest < 0) return 0;
  if (highest >= ControllerSlotCount) highest = ControllerSlotCount - 1;
  if (tick < 0) tick = 0;
  if (tick >= EffectCurveTicks) tick = EffectCurveTicks - 1;
  for (int i = 0; i <= highest; ++i) {
    // Stays -1, a return to the default, when the target has no flag, no curve or no value at this
    // tick.
    int value = -1;
    if (flags && flags[i] && curve) {
      const float* c = curve(context, i);
      // The conversion cuts off the fraction: a curve value of 63.9 is sent as 63.
      if (c && c[tick] != EffectCurveNone) value = static_cast<int>(c[tick]);
    }
    // Called for each index up to the highest, but a value equal to the one held queues nothing,
    // so the queue receives changes only.
    QueueControllerChange(in, i, value, queue);
  }
  return EventQueueCount(queue);
}

// Brings all controller slots to the given values; a null table, like an entry of -1, stands for
// the defaults. Queue 6 serves as working space and is emptied before and after.
void SendControllerValues(PluginInstance* in, const int16_t* values) {
  if (!in || !in->Effect) return;
  ClearTrackEventQueue(6);
  for (int i = 0; i < ControllerSlotCount; ++i) QueueControllerChange(in, i, values ? values[i] : -1, 6);
  if (EventQueueCount(6) > 0) {
    SendQueue(in, 6);
    // Rendering comes before the queue is emptied, because the event list handed over points into
    // the queue's slots.
    RenderPluginTail(in, 0, -1);
  }
  ClearTrackEventQueue(6);
}

// ---- Programs and presets at a bar --------------------------------------------------------------

int ApplyProgramAutomation(PluginInstance* in, int row) {
  if (!in || !in->Effect || !ValuesTrackUsed(in->OwnerTrack)) return 0;
  const int16_t track = in->OwnerTrack;
  if (IsPluginEditorLive(track)) return 0;
  int bestRow = -1;
  int program = -1;
  WalkPluginAutomation(track, true, [&](int t, const TrackRecord& r) {
    if (r.PluginItem != 3) return true;
    // A program stays in force until another cell follows, so the search goes back from the bar to
    // the nearest filled cell. With row 12 and a 4 in bar 10 as the last filled cell, program 3 is
    // in force since bar 10.
    for (int b = row < SongHead.BarCount ? row : SongHead.BarCount - 1; b >= 0; --b) {
      const int16_t c = CellAtRow(t, b);
      // A negative cell ends the automation: this track then has no say, even if an earlier bar
      // names a program.
      if (c < 0) break;
      if (c == 0) continue;
      // Among several program tracks the most recent cell wins; for cells in the same bar it is
      // the later track, because equal rows are let through.
      if (b >= bestRow) {
        bestRow = b;
        program = c - 1;
      }
      break;
    }
    return true;
  });
  // AutomationProgram remembers the last result, so the locks are taken and the program set only
  // when the result changes, including the change to none (-1).
  if (program != in->AutomationProgram) {
    in->AutomationProgram = static_cast<int16_t>(program);
    int use = program;
    // When no program is in force, or the cell names one the plug-in does not have, the program
    // stored in the plug-in's track is used.
    if (use < 0 || use >= in->Effect->numPrograms) use = Track(track).PluginProgram;
    if (use < 0) use = 0;
    const bool preview = IsPreviewPluginTrack(track);
    if (preview) LockPreviewThreads(1);
    HoldEngine();
    SetProgramWithValues(in, use, track, 1);
    ReleaseEngine();
    if (preview) UnlockPreviewThreads(1);
  }
  return bestRow >= 0 && program >= 0 ? 1 : 0;
}

int ApplyPresetAutomation(PluginInstance* in, int row) {
  if (!in || !in->Effect || !ValuesTrackUsed(in->OwnerTrack)) return 0;
  const int16_t track = in->OwnerTrack;
  if (IsPluginEditorLive(track)) return 0;
  const int32_t id = Track(track).PluginUniqueId;
  int source = -1;
  WalkPluginAutomation(track, true, [&](int t, const TrackRecord& r) {
    // The preset must carry the unique id of this plug-in's track, since another plug-in's state
    // would not fit. Only a cell in this very bar counts, and the walk goes on to the end, so the
    // last matching track wins.
    if (r.PluginItem == 2 && static_cast<int32_t>(r.PluginUniqueId) == id && CellAtRow(t, row) != 0) source = t;
    return true;
  });
  // The same source as last time needs no work: a preset is applied when it comes into force, not
  // again for each bar it fills.
  if (source == in->AutomationPreset) return source >= 0 ? 1 : 0;
  in->AutomationPreset = static_cast<int16_t>(source);
  // When no preset is in force any more, the state stored in the plug-in's own track is applied
  // instead.
  const int16_t from = static_cast<int16_t>(source >= 0 ? source : track);
  StateView s;
  if (StateOf(from, &s)) {
    // Only a state with a chunk has to wait for the interface thread; one that holds just values
    // is applied at once on the calling thread.
    if (s.shape.chunkSize > 0 && !OnUiThread()) {
      // A chunk is never sent from an audio thread: the interface thread takes it over.
      DeferPreset(in, from);
    } else {
      ApplyPresetSource(in, from, true);
    }
  }
  return source >= 0 ? 1 : 0;
}

void ApplyDeferredPresets() {
  if (!OnUiThread()) return;
  for (DeferredPreset& d : g_deferred) {
    if (!TakeSlot(d, kSlotReady)) continue;
    PluginInstance* in = d.instance;
    const int16_t source = d.source;
    // The request is copied out and the slot freed before the preset is applied. Applying can
    // sleep for 100 milliseconds, and a slot held that long would make ForgetDeferredPresets spin
    // and would be missing for new requests.
    d.instance = nullptr;
    d.state.store(kSlotFree, std::memory_order_release);
    // The instance may have ended between the request and now; such a request is dropped.
    if (__atomic_load_n(&in->State, __ATOMIC_ACQUIRE) != InstanceLive) continue;
    ApplyPresetSource(in, source, true);
  }
}

// Withdraws the waiting requests of one instance, or of all when the argument is null.
void ForgetDeferredPresets(const PluginInstance* instance) {
  for (DeferredPreset& d : g_deferred) {
    // A slot another thread holds is written within a few instructions.
    bool held = false;
    // Tries again while the slot is busy, since it may turn into a request for this instance; a
    // free slot has nothing to withdraw and ends the loop. The limit keeps the caller from waiting
    // without end.
    for (int spins = 0; !held && spins < 100000; ++spins) {
      held = TakeSlot(d, kSlotReady);
      if (!held && d.state.load(std::memory_order_acquire) == kSlotFree) break;
    }
    if (!held) continue;
    const bool drop = !instance || d.instance == instance;
    if (drop) d.instance = nullptr;
    d.state.store(drop ? kSlotFree : kSlotReady, std::memory_order_release);
  }
}

int DeferredPresetCount() {
  int n = 0;
  // A snapshot: slots held by a thread at this moment are not counted, and the number may change
  // before the caller uses it.
  for (DeferredPreset& d : g_deferred) n += d.state.load(std::memory_order_acquire) == kSlotReady;
  return n;
}

void RecordProgramAutomation(int16_t track, PluginInstance* in, int program) {
  if (!ValuesTrackUsed(track) || !in) return;
  int t = -1;
  // Takes the first program track that plays; one is inserted further down only when there is
  // none.
  WalkPluginAutomation(track, true, [&](int candidate, const TrackRecord& r) {
    if (r.PluginItem != 3) return true;
    t = candidate;
    return false;
  });
  if (t < 0) {
    t = InsertAutomationTrack(track, 3, 0, 0, 0);
    if (t < 0) return;
  } else {
    // The undo step has to be opened before the cells are changed, so that it can record their old
    // content.
    BeginUndoableChange(static_cast<int16_t>(t), 230);
  }
  int first = 0, count = 1;
  GetAutomationRange(&first, &count);
  if (first < 0 || first >= SongHead.BarCount) return;
  // Finds the program in force at the first bar, looking back as ApplyProgramAutomation does. If
  // it is already the wanted one, no cell is written.
  int inForce = -1;
  for (int b = first; b >= 0; --b) {
    const int16_t c = CellAtRow(t, b);
    if (c == 0) continue;
    inForce = c < 0 ? -1 : c - 1;
    break;
  }
  if (inForce == program) return;
  // Cells hold the program plus one because 0 means empty: program 3 is written as 4.
  GridRow(first)[t] = static_cast<int16_t>(program + 1);
  // Later program cells in the range would end the new program early, so they are emptied;
  // negative cells, which end the automation, stay.
  for (int b = first + 1; b < first + count && b < SongHead.BarCount; ++b)
    if (GridRow(b)[t] > 0) GridRow(b)[t] = 0;
  MarkEffectCurvesDirty();
}

void ApplyPluginAutomationNow(int16_t track, int force) {
  // Waiting presets go first, so that they do not later overwrite the values set here. Away from
  // the interface thread this call does nothing.
  ApplyDeferredPresets();
  if (!PluginTable) return;
  if (track >= 0 && ValuesTrackUsed(track) && Track(track).Kind == 3 && Track(track).SubKind == EffectAutomation) {
    // An automation track stands for the plug-in track above it.
    int16_t owner = -1;
    for (int t = track - 1; t >= 0; --t)
      if (IsPluginTrack(static_cast<int16_t>(t), 0)) {
        owner = static_cast<int16_t>(t);
        break;
      }
    track = owner;
  }
  HoldEngine();
  bool mixerHeld = false;
  for (int p = 0; p < PluginCount; ++p) {
    PluginInfo& info = PluginTable[p];
    if (!info.Instances || info.Kind == PluginKindDirectX) continue;
    for (int s = 0; s < PluginInstanceSlots; ++s) {
      PluginInstance* in = &info.Instances[s];
      // State is read with acquire before the other fields, so that an instance is looked at only
      // once it is live.
      if (__atomic_load_n(&in->State, __ATOMIC_ACQUIRE) != InstanceLive || !in->EditorOpen || !in->Effect) continue;
      // A negative track selects every instance that has an owner; otherwise only the one
      // belonging to the given track.
      if (in->OwnerTrack < 0 || (track >= 0 && in->OwnerTrack != track)) continue;
      if (in->AutomationMode != 1 && !force) continue;
      if (IsPlaying.load()) continue;
      const int16_t owner = in->OwnerTrack;
      // The mixer is locked at the first instance that passes the tests and stays locked for the
      // rest, so a pass that finds none never takes it.
      if (!mixerHeld) {
        LockMixerForTrack(owner);
        mixerHeld = true;
      }
      ++AutomationApplyDepth;
      // Reached only with force. In this mode the plug-in's present state is saved to the track
      // and no automation is applied to it.
      if (in->AutomationMode == 0) {
        SaveTrackPluginState(owner, 0);
        LockPluginInstance(in);
        DispatchPlugin(in, effEditIdle, 0, 0, nullptr, 0.0f);
        UnlockPluginInstance(in);
      } else {
        int first = 0, count = 1;
        GetAutomationRange(&first, &count);
        const bool preset = ApplyPresetAutomation(in, first) != 0;
        // A preset brings its own program, so program cells are read only when no preset is in
        // force.
        if (!preset) ApplyProgramAutomation(in, first);
        const int32_t params = in->Effect->numParams;
        for (int32_t prm = 0; prm < params; ++prm) {
          const int at = FindPluginAutomationTrack(owner, 0, prm);
          const int32_t k = EntryOf(in, prm);
          if (k < 0) continue;
          const bool flagged = in->ValueFlags && in->ValueFlags[k];
          // With a preset in force, a parameter that has no track and does not depart from its
          // chosen value stays as the preset left it.
          if (!flagged && preset && at < 0) continue;
          if (flagged) {
            // -1.0 matches no real value, so SetPluginParameter sees a difference and sends the
            // value even if it equals the one the plug-in had.
            in->Values[k] = -1.0f;
            in->ValueFlags[k] = 0;
          }
          float v = in->SentValues[k];
          if (at >= 0) {
            const int cell = GetEffectGridValue(static_cast<int16_t>(at), first, first, false);
            // Cells from EffectCellValueBase on carry a value of 0 to 127, scaled to 0.0 to 1.0:
            // base + 127 gives 1.0, base + 64 about 0.504. Smaller cells carry no value, and the
            // chosen value is kept.
            if (cell >= EffectCellValueBase) {
              v = static_cast<float>(cell - EffectCellValueBase) / 127.0f;
            }
          }
          if (v >= 0.0f) SetPluginParameter(in, prm, v);
          // Worked out again here because SetPluginParameter returns before it reaches the flag
          // when the value is unchanged.
          if (at >= 0 && in->ValueFlags) in->ValueFlags[k] = in->Values[k] != in->SentValues[k];
        }
        if (in->ControllersValid) {
          static int16_t values[ControllerSlotCount];
          bool any = false;
          static uint8_t found[ControllerSlotCount];
          // The two arrays are static and still hold the last instance's content, so both are
          // reset for each instance. Being shared, they also require that calls do not overlap.
          for (int i = 0; i < ControllerSlotCount; ++i) values[i] = -1;
          std::memset(found, 0, sizeof found);
          // Each controller track gives its value to its own channel's target; the first one wins.
          WalkPluginAutomation(owner, false, [&](int t, const TrackRecord& r) {
            const int target = static_cast<int16_t>(r.TrackParameter);
            if (r.PluginItem != 1 || target < 0 || target >= ControllerTargetCount) return true;
            int channel = GetInstrumentChannelAbove(static_cast<int16_t>(t));
            if (channel < 0 || channel >= MidiChannelCount) channel = 0;
            const int i = channel * ControllerTargetCount + target;
            if (found[i]) return true;
            found[i] = 1;
            const int cell = GetEffectGridValue(static_cast<int16_t>(t), first, first, false);
            // A track without a value at this bar leaves -1, and because any is still set, its
            // controller goes back to the default.
            if (cell >= EffectCellValueBase) values[i] = static_cast<int16_t>(cell - EffectCellValueBase);
            any = true;
            return true;
          });
          // Without a controller track nothing is sent, and the controllers keep the values they
          // hold.
          if (any) SendControllerValues(in, values);
        }
        in->TailCount = 1;
      }
      --AutomationApplyDepth;
    }
  }
  ReleaseEngine();
  if (mixerHeld) UnlockMixerForTrack(-1);
}

// ---- Chunks and stored states -------------------------------------------------------------------

bool SetPluginChunk(PluginInstance* in, const void* data, int32_t size) {
  if (!in || !in->Effect || !data || size <= 0) return false;
  void* current = nullptr;
  LockPluginInstance(in);
  // The plug-in returns the size and points current at its own memory, which the host only reads
  // and does not free.
  const intptr_t have = DispatchPlugin(in, effGetChunk, 0, 0, &current, 0.0f);
  UnlockPluginInstance(in);
  if (current && have == size && std::memcmp(current, data, static_cast<size_t>(size)) == 0) return false;
  if (current && have == size && size > 8) {
    // The same chunk with its first two words stored in the other byte order.
    uint8_t a[8], b[8];
    std::memcpy(a, data, 8);
    std::memcpy(b, current, 8);
    // Each of the two words is compared back to front: stored bytes 1 2 3 4 match 4 3 2 1. Only
    // then is the rest compared, which must be equal byte for byte.
    bool swapped = true;
    for (int w = 0; w < 2 && swapped; ++w)
      for (int i = 0; i < 4; ++i)
        if (a[4 * w + i] != b[4 * w + 3 - i]) swapped = false;
    if (swapped && std::memcmp(static_cast<const uint8_t*>(data) + 8, static_cast<const uint8_t*>(current) + 8,
                               static_cast<size_t>(size) - 8) == 0)
      return false;
  }
  // The plug-in gets a copy, so it cannot alter the stored state through the pointer. The copy is
  // freed right after the call, so the plug-in has to take over what it needs during effSetChunk.
  void* copy = HeapAllocRaw(GeneralHeap, static_cast<size_t>(size));
  if (!copy) return false;
  std::memcpy(copy, data, static_cast<size_t>(size));
  LockPluginInstance(in);
  DispatchPlugin(in, effSetChunk, 0, size, copy, 0.0f);
  UnlockPluginInstance(in);
  HeapFreeNull(GeneralHeap, &copy);
  return true;
}

namespace {

// Merges a program's stored values into the value tables; value(p) is parameter p's stored value
// (-1.0 unset).
template <typename StoredValue>
void MergeValues(PluginInstance* in, int program, StoredValue value) {
  if (!in || !in->Effect || !in->Values || !in->SentValues || !in->AutomationValues) return;
  const int32_t params = in->Effect->numParams;
  const int32_t first = ProgramValueIndex(in, program);
  for (int32_t p = 0; p < params; ++p) {
    const int32_t j = first + p;
    // Entries rise with the parameter, so the first one outside the tables ends the loop.
    if (j < 0 || j >= in->ValueCount) break;
    // The old chosen value is kept in AutomationValues before SentValues is overwritten below.
    // Where nothing was chosen and nothing is known, the plug-in is asked.
    if (in->SentValues[j] != -1.0f) in->AutomationValues[j] = in->SentValues[j];
    if (in->AutomationValues[j] == -1.0f) in->AutomationValues[j] = CallGetParameter(in, p);
    const float stored = value(p);
    if (stored != -1.0f) {
      // Only the chosen value changes, nothing is sent: Values still shows what the plug-in has,
      // and a later RestoreParameter sends the difference. With 0.25 stored and 0.5 in the
      // plug-in, SentValues becomes 0.25, AutomationValues 0.5 and the flag 1.
      in->SentValues[j] = stored;
      if (in->ValueFlags) in->ValueFlags[j] = 1;
    } else {
      if (in->SentValues[j] == -1.0f) in->SentValues[j] = in->AutomationValues[j];
      // The flag is read here before the next line clears it. A set flag means that Values may
      // differ from the chosen value; leaving it alone lets RestoreParameter notice and send the
      // value.
      if (!in->ValueFlags || !in->ValueFlags[j]) in->Values[j] = in->SentValues[j];
      if (in->ValueFlags) in->ValueFlags[j] = 0;
    }
  }
}

}  // namespace

// Here values starts at the program's own first parameter and needs numParams entries; null counts
// as all unset.
void MergeStoredValues(PluginInstance* in, const float* values, int program) {
  MergeValues(in, program, [values](int32_t p) { return values ? values[p] : -1.0f; });
}

// Here state holds the values of all programs, and first is the float where the wanted program
// begins. The test against storedParams keeps a plug-in with more parameters than were stored from
// reading on into the next program's values.
void MergeStoredStateValues(PluginInstance* in, const uint8_t* state, int64_t floats, int64_t first,
                            int32_t storedParams, int program) {
  MergeValues(in, program, [=](int32_t p) {
    float v = -1.0f;
    const int64_t j = first + p;
    if (state && p < storedParams && j >= 0 && j < floats)
      std::memcpy(&v, state + static_cast<size_t>(j) * sizeof(float), sizeof v);
    return v;
  });
}

bool ValuesOnlyRestore = false;

void ApplyStoredState(PluginInstance* in, const uint8_t* state, int32_t chunkSize, int program, int32_t numParams,
                      int32_t numPrograms) {
  if (!in || !in->Effect) return;
  // -1 in both makes the next preset or program cell count as a change, so automation is applied
  // again on top of the restored state.
  in->AutomationPreset = -1;
  in->AutomationProgram = -1;
  // Cleared for all programs, so that no value of the earlier state survives. With Values at -1.0,
  // each chosen value differs and will be sent again.
  for (int32_t i = 0; i < in->ValueCount; ++i) {
    in->SentValues[i] = -1.0f;
    in->Values[i] = -1.0f;
  }
  if (numParams < 0) numParams = 0;
  if (numPrograms < 0) numPrograms = 0;
  // Number of floats in front of the chunk: 3 programs of 10 parameters are 30 floats, so the
  // chunk starts at byte 120.
  const size_t floats = static_cast<size_t>(numParams) * static_cast<size_t>(numPrograms);
  // An undo of a change that moved values only puts the values back: the plug-in keeps its
  // program and chunk.
  if (!ValuesOnlyRestore) {
    ProgramLoadMode = 1;
    // Processing is stopped around the change of chunk and program and started again afterwards,
    // but only if it was running; the flag is read up front to remember that.
    const bool started = in->ProcessingStarted != 0;
    if (started) {
      LockPluginInstance(in);
      StartPluginProcessing(in, 0);
      UnlockPluginInstance(in);
    }
    if (state && chunkSize > 0) SetPluginChunk(in, state + floats * sizeof(float), chunkSize);
    // The program is set after the chunk, since a chunk may bring a program of its own. The merge
    // at the end uses CurrentProgram, the program the instance really ended up with.
    SetPluginProgram(in, program);
    if (started) {
      RenderPluginTail(in, 0, -1);
      LockPluginInstance(in);
      StartPluginProcessing(in, 1);
      UnlockPluginInstance(in);
      RenderPluginTail(in, 0, -1);
    }
    ProgramLoadMode = 0;
  }
  // The program's stored values, straight from the state when it holds them.
  MergeStoredStateValues(in, state, static_cast<int64_t>(floats), ProgramValueIndex(in, in->CurrentProgram), numParams,
                         in->CurrentProgram);
}

StoredStateShape ShapeOfStoredState(uint32_t blockSize, int32_t chunkSize) {
  StoredStateShape s{};
  // The chunk size comes from a file: it is taken at most as large as the block.
  if (chunkSize < 0) chunkSize = 0;
  // A chunk size beyond the block turns the whole block into chunk with no floats, so the
  // subtraction below cannot wrap.
  if (static_cast<uint32_t>(chunkSize) > blockSize) chunkSize = static_cast<int32_t>(blockSize);
  s.chunkSize = chunkSize;
  // Bytes that do not fill a float are left out of the count: a block of 143 bytes with a chunk of
  // 20 gives 123 / 4 = 30 floats.
  s.floats = static_cast<int32_t>((blockSize - static_cast<uint32_t>(chunkSize)) / sizeof(float));
  return s;
}

// Builds a new block for the given numbers of programs and parameters and leaves the old one as it
// is. The caller owns the result and frees it from GeneralHeap; null, with a size of 0, means that
// there is nothing to store, too much, or no memory.
uint8_t* ReshapeStoredState(const uint8_t* block, uint32_t size, int32_t chunkSize, int32_t numPrograms,
                            int32_t numParams, int program, uint32_t* newSize) {
  if (newSize) *newSize = 0;
  if (numPrograms < 0) numPrograms = 0;
  if (numParams < 0) numParams = 0;
  const StoredStateShape have = block ? ShapeOfStoredState(size, chunkSize) : StoredStateShape{0, 0};
  const uint64_t need = static_cast<uint64_t>(numPrograms) * static_cast<uint64_t>(numParams);
  // Counted in 64 bits so that large counts cannot wrap, then limited to what the track's signed
  // 32-bit length can hold.
  const uint64_t bytes = need * sizeof(float) + static_cast<uint64_t>(have.chunkSize);
  if (bytes == 0 || bytes > 0x7FFFFFFF) return nullptr;
  uint8_t* out = static_cast<uint8_t*>(HeapAllocRaw(GeneralHeap, static_cast<size_t>(bytes)));
  if (!out) return nullptr;
  const float unset = -1.0f;
  for (uint64_t i = 0; i < need; ++i) std::memcpy(out + i * sizeof(float), &unset, sizeof unset);
  const uint64_t stored = static_cast<uint64_t>(have.floats);
  // With 4 programs of 10 parameters, 10 stored floats and program 2, the values go to entries 20
  // to 29 and the other 30 stay unset.
  if (stored > 0 && stored < need) {
    // Fewer values than the plug-in has: they are the track program's, from its first entry on.
    uint64_t start = program > 0 ? static_cast<uint64_t>(program) * static_cast<uint64_t>(numParams) : 0;
    if (start >= need) start = 0;
    // Cut off at the end of the table: 25 stored floats from entry 20 of 40 on leave room for 20.
    const uint64_t n = stored < need - start ? stored : need - start;
    std::memcpy(out + start * sizeof(float), block, static_cast<size_t>(n * sizeof(float)));
  } else if (stored > 0) {
    std::memcpy(out, block, static_cast<size_t>(need * sizeof(float)));
  }
  // The chunk moves with the boundary: it is read behind the floats that were stored and written
  // behind the floats now needed.
  if (have.chunkSize > 0)
    std::memcpy(out + need * sizeof(float), block + stored * sizeof(float), static_cast<size_t>(have.chunkSize));
  if (newSize) *newSize = static_cast<uint32_t>(bytes);
  return out;
}

void RestoreTrackPluginValues(int16_t track, PluginInstance* in, int apply) {
  if (!ValuesTrackUsed(track) || !in || !in->Effect) return;
  TrackRecord& r = Track(track);
  TrackBlocks& blocks = BlocksOfTrack(track);
  // A plug-in that reports no programs is treated as having one, so that its parameters still get
  // a place in the block.
  const int32_t numPrograms = in->Effect->numPrograms > 0 ? in->Effect->numPrograms : 1;
  const int32_t numParams = in->Effect->numParams > 0 ? in->Effect->numParams : 0;
  const uint64_t need = static_cast<uint64_t>(numPrograms) * static_cast<uint64_t>(numParams);
  const int32_t size = r.PluginStateLength;
  const uint8_t* block = static_cast<const uint8_t*>(blocks.PluginState);
  const StoredStateShape have =
      size > 0 && block ? ShapeOfStoredState(static_cast<uint32_t>(size), r.PluginDataLength) : StoredStateShape{0, 0};
  bool shaped = true;
  // The last test catches a stored chunk length that had to be limited to the block; the corrected
  // length is then written to the track along with the new block.
  if (static_cast<uint64_t>(have.floats) != need || !block || size <= 0 || have.chunkSize != r.PluginDataLength) {
    uint32_t bytes = 0;
    uint8_t* fresh = ReshapeStoredState(block, size > 0 ? static_cast<uint32_t>(size) : 0, r.PluginDataLength,
                                        numPrograms, numParams, r.PluginProgram, &bytes);
    if (fresh) {
      // The old block is freed only now, after its content went into the new one. From here on
      // block is no longer valid, and the code below reads blocks.PluginState instead.
      HeapFreeNull(GeneralHeap, &blocks.PluginState);
      blocks.PluginState = fresh;
      r.PluginStateLength = static_cast<int32_t>(bytes);
      r.PluginDataLength = have.chunkSize;
    } else {
      // A missing block is no obstacle: there is nothing in another shape. Only an existing block
      // that could not be rebuilt takes the other path below.
      shaped = !block || size <= 0;
    }
  }
  const bool preview = IsPreviewPluginTrack(track);
  if (preview) LockPreviewThreads(1);
  HoldEngine();
  if (apply) {
    const int program = r.PluginProgram < 0 ? 0 : static_cast<int16_t>(r.PluginProgram);
    if (shaped) {
      ApplyStoredState(in, static_cast<const uint8_t*>(blocks.PluginState), r.PluginDataLength, program, numParams,
                       numPrograms);
    } else {
      // The block keeps the shape it was stored in: its chunk is sent from where it lies, and its
      // values, laid out for other numbers of programs and parameters, are not read.
      ApplyStoredState(in, block + static_cast<size_t>(have.floats) * sizeof(float), have.chunkSize, program, 0,
                       numPrograms);
    }
    StoreProgramNamesInTrack(in, track);
    SyncProgramNames(in, program, track, 1);
  }
  // Sends the chosen values now that the tables are filled; parameters the plug-in already has
  // right cost no call. This also runs without apply, then with the tables as they were.
  for (int32_t p = 0; p < in->Effect->numParams; ++p) RestoreParameter(in, p);
  // Automation comes after the loop above, which would otherwise put the chosen values back over
  // it.
  if (apply && in->AutomationMode == 1 && in->EditorOpen) ApplyPluginAutomationNow(track, 0);
  ReleaseEngine();
  if (preview) UnlockPreviewThreads(1);
  if (!in->ProcessingStarted) {
    LockPluginInstance(in);
    StartPluginProcessing(in, 1);
    UnlockPluginInstance(in);
    in->ProcessingStarted = 1;
  }
  // The null table brings controllers back to their defaults. This may render the plug-in, so it
  // comes after processing has been started.
  SendControllerValues(in, nullptr);
}

namespace {

// The plug-in's chunk (when it keeps programs as chunks): pointer and size, 0 without one.
int32_t ReadChunk(PluginInstance* in, const void** data) {
  *data = nullptr;
  if (!(in->Effect->flags & effFlagsProgramChunks)) return 0;
  void* p = nullptr;
  LockPluginInstance(in);
  // Index 0 asks for the chunk of the whole bank. The pointer leads into the plug-in's own memory,
  // so callers copy the bytes into the track's block and do not free them.
  const intptr_t n = DispatchPlugin(in, effGetChunk, 0, 0, &p, 0.0f);
  UnlockPluginInstance(in);
  if (!p || n <= 0 || n > 0x40000000) return 0;
  *data = p;
  return static_cast<int32_t>(n);
}

// Makes the track's state block numPrograms x numParams floats plus chunk bytes; keepValues
// keeps the stored floats where the block only needs to grow. The values' base, null on failure.
uint8_t* ShapeTrackBlock(int16_t track, PluginInstance* in, int32_t chunk, bool keepValues) {
  TrackRecord& r = Track(track);
  TrackBlocks& blocks = BlocksOfTrack(track);
  const int32_t numPrograms = in->Effect->numPrograms > 0 ? in->Effect->numPrograms : 1;
  const int32_t numParams = in->Effect->numParams > 0 ? in->Effect->numParams : 0;
  const uint64_t floats = static_cast<uint64_t>(numPrograms) * static_cast<uint64_t>(numParams);
  const uint64_t bytes = floats * sizeof(float) + static_cast<uint64_t>(chunk);
  // A length of 0 also ends here: a plug-in with neither parameters nor a chunk gets no block.
  if (bytes == 0 || bytes > 0x7FFFFFFF) return nullptr;
  const int32_t old = r.PluginStateLength;
  uint8_t* block = static_cast<uint8_t*>(blocks.PluginState);
  // Reused only with the same split: another chunk size moves the boundary between values and chunk.
  if (block && old == static_cast<int32_t>(bytes) && r.PluginDataLength == chunk) return block;
  // Allocated before the old block is given up, so that a failure leaves the track's state as it
  // was.
  uint8_t* fresh = static_cast<uint8_t*>(HeapAllocRaw(GeneralHeap, static_cast<size_t>(bytes)));
  if (!fresh) return nullptr;
  const float unset = -1.0f;
  for (uint64_t i = 0; i < floats; ++i) std::memcpy(fresh + i * sizeof(float), &unset, sizeof unset);
  if (keepValues && block && old > 0) {
    // Needs the chunk length the old block was stored with, so callers write the new
    // PluginDataLength only after this function returns.
    const StoredStateShape have = ShapeOfStoredState(static_cast<uint32_t>(old), r.PluginDataLength);
    // More stored floats than the new table holds belong to another layout; they are dropped and
    // the entries stay unset.
    if (static_cast<uint64_t>(have.floats) <= floats)
      std::memcpy(fresh, block, static_cast<size_t>(have.floats) * sizeof(float));
  }
  HeapFreeNull(GeneralHeap, &blocks.PluginState);
  blocks.PluginState = fresh;
  // Only the total length is updated here. The caller must set PluginDataLength to the chunk size
  // and copy the chunk in, or the split between values and chunk is wrong.
  r.PluginStateLength = static_cast<int32_t>(bytes);
  return fresh;
}

}  // namespace

void CaptureAllPluginValues(int16_t track) {
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, nullptr, &in, nullptr) || !in->Effect) return;
  const bool preview = IsPreviewPluginTrack(track);
  if (preview) LockPreviewThreads(1);
  const void* chunk = nullptr;
  // The chunk is read first because its size decides the size of the block.
  const int32_t chunkSize = ReadChunk(in, &chunk);
  uint8_t* block = ShapeTrackBlock(track, in, chunkSize, false);
  if (block) {
    TrackRecord& r = Track(track);
    const int program = r.PluginProgram < 0 ? 0 : static_cast<int16_t>(r.PluginProgram);
    // Only the track's present program is read from the plug-in; entries of other programs keep
    // what the block had if it was reused, and are unset in a new one.
    const int32_t first = ProgramValueIndex(in, program);
    const int32_t floats = (r.PluginStateLength - chunkSize) / static_cast<int32_t>(sizeof(float));
    for (int32_t p = 0; p < in->Effect->numParams; ++p) {
      const int32_t j = first + p;
      if (j < 0 || j >= floats) break;
      const float v = CallGetParameter(in, p);
      std::memcpy(block + static_cast<size_t>(j) * sizeof(float), &v, sizeof v);
      if (j < in->ValueCount) {
        // Both tables take the value just read, so nothing counts as waiting to be sent to the
        // plug-in.
        in->Values[j] = v;
        in->SentValues[j] = v;
      }
    }
    if (chunkSize > 0) std::memcpy(block + static_cast<size_t>(floats) * sizeof(float), chunk, static_cast<size_t>(chunkSize));
    r.PluginDataLength = chunkSize;
    // ApplyPresetAutomation compares this id to decide whether a stored state belongs to the
    // plug-in.
    r.PluginUniqueId = in->Owner ? in->Owner->UniqueId : 0;
  }
  if (preview) UnlockPreviewThreads(1);
}

// Takes over what the plug-in has now: its program, its chunk and, with readParameters, the values
// that differ from the chosen ones. Unlike CaptureAllPluginValues it follows the plug-in's program
// and keeps stored floats when the block grows.
void ReadPluginValues(int16_t track, int readParameters) {
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, nullptr, &in, nullptr) || !in->Effect) return;
  const bool preview = IsPreviewPluginTrack(track);
  if (preview) LockPreviewThreads(1);
  LockPluginInstance(in);
  int32_t program = GetPluginProgram(in);
  UnlockPluginInstance(in);
  // A program outside the plug-in's own count becomes 0, so the track and the instance do not
  // carry an index without table entries.
  if (program < 0 || program >= in->Effect->numPrograms) program = 0;
  TrackRecord& r = Track(track);
  r.PluginProgram = static_cast<int16_t>(program);
  in->CurrentProgram = static_cast<int16_t>(program);
  const void* chunk = nullptr;
  const int32_t chunkSize = ReadChunk(in, &chunk);
  uint8_t* block = ShapeTrackBlock(track, in, chunkSize, true);
  if (block) {
    const int32_t floats = (r.PluginStateLength - chunkSize) / static_cast<int32_t>(sizeof(float));
    r.PluginDataLength = chunkSize;
    r.PluginUniqueId = in->Owner ? in->Owner->UniqueId : 0;
    if (readParameters) {
      const int32_t first = ProgramValueIndex(in, program);
      for (int32_t p = 0; p < in->Effect->numParams; ++p) {
        const int32_t j = first + p;
        // The block and the tables can differ in length, so an entry must lie in both.
        if (j < 0 || j >= floats || j >= in->ValueCount) break;
        const float v = CallGetParameter(in, p);
        // A value equal to the chosen one is left alone, so an entry that is unset in the block
        // stays unset there.
        if (v == in->SentValues[j]) continue;
        std::memcpy(block + static_cast<size_t>(j) * sizeof(float), &v, sizeof v);
        in->Values[j] = v;
        in->SentValues[j] = v;
      }
    }
    if (chunkSize > 0) std::memcpy(block + static_cast<size_t>(floats) * sizeof(float), chunk, static_cast<size_t>(chunkSize));
  }
  if (preview) UnlockPreviewThreads(1);
  RefreshKeyNames(in, track);
}
