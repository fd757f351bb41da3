// The real-time side of the plug-in: the MIDI event queue, blocks cut into slices of at most 512
// frames so that every event takes effect at its own frame, and notes reaching the voices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "instrument/instrument_plugin.h"
#include "instrument/patch_module.h"

namespace {

// How often the audio thread retries a lock that a producer holds for a few instructions before
// it leaves the events for the next block. It never sleeps.
const int kConsumerTries = 2000;
// processEvents does not retry an event that fails to get in, so the producer tries longer than
// the consumer, and it may yield.
const int kProducerTries = 20000;

}  // namespace

int32_t InstrumentPluginBase::processEvents(VstEvents* events) {
  if (!events || !acceptEvents_ || !resumed_) return 1;
  const int32_t n = std::max(0, events->numEvents);
  for (int32_t i = 0; i < n; ++i) {
    const VstEvent* e = EventAt(*events, i);
    if (!e || e->type != kVstMidiType) continue;
    InsertMidiEvent(*reinterpret_cast<const VstMidiEvent*>(e));
  }
  return 1;
}

bool InstrumentPluginBase::InsertMidiEvent(const VstMidiEvent& event) {
  bool locked = false;
  for (int i = 0; i < kProducerTries && !(locked = queueLock_.TryLockProducer()); ++i)
    if (i > 16) std::this_thread::yield();
  if (!locked) return false;
  bool inserted = false;
  if (eventCount_ < kQueueSize) {
    // Searching from the back and stopping at an equal frame keeps events of one frame in arrival
    // order. With 0, 64, 64 and 100 queued, a new 64 goes to index 3 and only the 100 moves up.
    int32_t at = eventCount_;
    while (at > 0 && queue_[at - 1].deltaFrames > event.deltaFrames) --at;
    std::memmove(&queue_[at + 1], &queue_[at], sizeof(VstMidiEvent) * static_cast<size_t>(eventCount_ - at));
    queue_[at] = event;
    ++eventCount_;
    inserted = true;
  }
  queueLock_.UnlockProducer();
  return inserted;
}

void InstrumentPluginBase::process(float**, float** outputs, int32_t frames) {
  if (!outputsCounted_) CountConnectedOutputs();
  if (sampleRateValid_ && outputs && frames > 0) RenderBlock(outputs, frames);
}

void InstrumentPluginBase::processReplacing(float**, float** outputs, int32_t frames) {
  if (!outputsCounted_) CountConnectedOutputs();
  if (!outputs || frames <= 0) return;
  // The outputs are filled before the sample rate is checked, so the host gets defined samples
  // even when nothing is rendered. process has no such step and adds to what the buffers already
  // hold.
  ClearOutputs(outputs, frames);
  if (sampleRateValid_) RenderBlock(outputs, frames);
}

void InstrumentPluginBase::ClearOutputs(float** outputs, int32_t frames) {
  for (int32_t o = 0; o < totalOutputs_; ++o) {
    float* out = outputs[o];
    if (!out || !isOutputConnected(o)) continue;
    // guard_ must hold at least kSliceFrames samples, since each pass copies from its start: 1200
    // frames go as 512, 512 and 176.
    for (int32_t at = 0; at < frames; at += kSliceFrames)
      std::memcpy(out + at, guard_, sizeof(float) * static_cast<size_t>(std::min(kSliceFrames, frames - at)));
  }
}

void InstrumentPluginBase::RenderBlock(float** outputs, int32_t frames) {
  // While a host thread changes the sound whole, this block adds nothing and its events wait
  // for the next.
  if (!renderGate_.TryEnterRender()) return;
  // RenderSlice moves these copies forward, so the host's own pointer array stays as it was.
  for (int32_t o = 0; o < totalOutputs_ && o < kMaxOutputs; ++o) outputPointers_[o] = outputs[o];
  noteInject.FlushInjectQueue(this);
  // Take the block's events out of the queue; the lock is held only for the copy, so the host's
  // event delivery never waits for a whole block.
  int32_t count = 0;
  for (int i = 0; i < kConsumerTries; ++i) {
    if (queueLock_.TryLockConsumer()) {
      count = eventCount_;
      std::memcpy(renderEvents_, queue_, sizeof(VstMidiEvent) * static_cast<size_t>(count));
      eventCount_ = 0;
      queueLock_.UnlockConsumer();
      break;
    }
  }
  int32_t position = 0;
  // The queue is sorted, so the clamped frames never step back. In a block of 256 with events at
  // 0, 100 and 300, the first acts at once, 100 frames are rendered, the second acts, 156 more
  // follow, and the third acts at the block's end.
  for (int32_t i = 0; i < count; ++i) {
    // An event's frame is held inside the block: the host's buffers end at frames.
    const int32_t at = std::clamp(renderEvents_[i].deltaFrames, 0, frames);
    if (at > position) {
      RenderSlices(at - position);
      position = at;
    }
    HandleMidiEvent(renderEvents_[i]);
  }
  if (position < frames) RenderSlices(frames - position);
  // Each path past TryEnterRender has to come through here; a return added in between would leave
  // the gate entered.
  renderGate_.LeaveRender();
}

void InstrumentPluginBase::RenderSlices(int32_t frames) {
  if (frames <= 0) return;
  // Subtracting 1 keeps the last slice between 1 and kSliceFrames long: 1024 gives 512 and 512
  // with no empty third, and 1300 gives 512, 512 and 276.
  const int32_t whole = (frames - 1) / kSliceFrames;
  for (int32_t i = 0; i < whole; ++i) RenderSlice(kSliceFrames);
  RenderSlice(frames - whole * kSliceFrames);
}

void InstrumentPluginBase::RenderSlice(int32_t frames) {
  // Links without refillPerVoice are filled once per slice. The others are filled again before
  // each sounding voice, so that it starts from the source and not from what the voice before left
  // on the bus.
  for (int32_t l = 0; l < linkCount_; ++l)
    if (!links_[l].refillPerVoice) std::memcpy(links_[l].bus, links_[l].source, sizeof(float) * static_cast<size_t>(frames));
  const Parameter* records = channelSettings.GetParamRecords(0);
  if (records && totalOutputs_ > 0) {
    const int32_t output = records[ChannelModule::kOutput].GetValue();
    // The setting counts stereo pairs first, then single outputs. With 2 pairs, 1 means pointers 2
    // and 3, while 2 means pointer 4 for both sides.
    if (output < stereoPairs_) {
      sliceLeft_ = outputPointers_[2 * output];
      sliceRight_ = outputPointers_[2 * output + 1];
    } else {
      sliceLeft_ = sliceRight_ = outputPointers_[std::min(stereoPairs_ + output, kMaxOutputs - 1)];
    }
    for (int32_t v = 0; v < kVoiceCount; ++v) {
      int32_t note;
      if (!allocator_.GetVoiceNote(v, &note)) continue;
      for (int32_t l = 0; l < linkCount_; ++l)
        if (links_[l].refillPerVoice)
          std::memcpy(links_[l].bus, links_[l].source, sizeof(float) * static_cast<size_t>(frames));
      renderVoice_ = v;
      // True means the voice has ended. A slot without a voice object also reports true, so it is
      // freed and does not keep its note.
      if (RenderOneVoice(v, frames)) FreeEndedVoice(v);
    }
    // These run once per slice, after the voices: advancing the LFO phases inside the voice loop
    // would speed them up with the number of notes.
    if (PolyEngine* engine = engines_[0]) {
      engine->RenderOutputs(sliceLeft_, sliceRight_, frames);
      engine->AdvanceMonoLfoPhases(frames);
    }
    if ((hostKind_ == kHostFruity || hostKind_ == kHostLogic) && stereoPairs_ == 0 && totalOutputs_ >= 2 &&
        outputPointers_[0] && outputPointers_[1]) {
      float* a = outputPointers_[0];
      float* b = outputPointers_[1];
      for (int32_t i = 0; i < frames; ++i) a[i] = b[i] = (a[i] + b[i]) * 0.5f;
    }
  }
  // The pointers move on even when no voice was rendered, so the next slice lands at its own
  // frame.
  for (int32_t o = 0; o < totalOutputs_ && o < kMaxOutputs; ++o)
    if (outputPointers_[o]) outputPointers_[o] += frames;
}

bool InstrumentPluginBase::RenderOneVoice(int32_t slot, int32_t frames) {
  Voice* voice = VoiceAt(slot);
  return voice ? voice->RenderVoice(frames) : true;
}

void InstrumentPluginBase::FreeEndedVoice(int32_t slot) {
  const int32_t s = allocator_.FreeSlot(slot);
  if (PolyEngine* engine = allocator_.Slot(s).engine)
    channelSettings.SetParamValue(0, ChannelModule::kNotesOn, engine->soundingCount);
}

void InstrumentPluginBase::HandleMidiEvent(const VstMidiEvent& event) {
  const uint8_t* midi = reinterpret_cast<const uint8_t*>(event.midiData);
  const int32_t status = midi[0];
  // The channel setting gates only what the engine receives; the controller assignments below act
  // on any channel.
  if (ChannelAcceptsEvent(status & 15, 0)) {
    PolyEngine* engine = engines_[0];
    if (!engine) return;
    if (status < 0xF0) engine->HandleMidiMessage(midi);
  }
  if ((status & 0xF0) == 0xB0) {
    // Learning comes before the lookup, so an assignment made from this message already applies to
    // it.
    if (lastAutomatedRow_ != -1)
      controllerAssign.LearnController(0, midi[1] & 127, midi[2] & 127, currentChannel_, &lastAutomatedRow_);
    HandleController(0, midi[1] & 127, midi[2] & 127);
  } else if (status == 0xFF) {
    AllNotesReset();
  }
}

void InstrumentPluginBase::HandleController(int32_t, int32_t controller, int32_t value) {
  int32_t instance = 0, row = -1, kind = 0;
  float step = 0.0f;
  if (!controllerAssign.LookupControllerAssignment(0, controller, value, &instance, &row, &kind, &step))
    return;
  if (kind == 0) return;
  Module* m;
  int32_t p, resolved;
  if (!ResolveVstParam(row, &m, &p, &resolved)) return;
  if (kind == ControllerAssignModule::kKindAbsolute) {
    setParameter(row, static_cast<float>(value) * (1.0f / 127.0f));
    return;
  }
  ParamInfo info{};
  GetVstParamInfo(row, &info);
  const int32_t count = std::clamp(info.maximum - info.minimum, 1, 512);
  // step blends from one unit of the parameter, 1 / count, at 0 to a twentieth of the range at 1:
  // with a count of 100 and a step of 0.5, d is 0.005 + 0.025 = 0.03. The factor just above 1
  // keeps rounding from making the move fall short of a unit.
  float d = (1.0f - step) * 1.00001f / count + step * 0.05f;
  d = std::clamp(d, 1.00001f / count, 1.0f);
  const float c = getParameter(row);
  const int32_t direction = kind == ControllerAssignModule::kKindIncrement ? 1 : -1;
  const float one = std::fabs(MeasureParamStep(row, c, direction));
  if (one > d) d = one;
  setParameter(row, std::clamp(c + direction * d, 0.0f, 1.0f));
}

void InstrumentPluginBase::QueueEditorNote(int32_t instance, int32_t note, int32_t velocity) {
  note = std::clamp(note, 0, 127);
  velocity = std::clamp(velocity, 0, 127);
  int32_t channel = channelSettings.GetParamValue(instance, ChannelModule::kMidiChannel);
  if (channel == ChannelModule::kAnyChannel) channel = 0;
  // Velocity 0 makes a note-off. With the channel value at 2, note 60 at velocity 100 becomes
  // 0x92, 60, 100.
  const uint8_t message[4] = {static_cast<uint8_t>((velocity > 0 ? 0x90 : 0x80) + (channel & 15)),
                              static_cast<uint8_t>(note), static_cast<uint8_t>(velocity), 0};
  noteInject.InjectNote(instance, message);
}

bool InstrumentPluginBase::ChannelAcceptsEvent(int32_t midiChannel, int32_t) {
  midiChannel = std::clamp(midiChannel, 0, 15);
  const int32_t accepted = channelSettings.GetParamValue(0, ChannelModule::kMidiChannel);
  return accepted == midiChannel || accepted == ChannelModule::kAnyChannel;
}

bool InstrumentPluginBase::FilterChannelEvent(int32_t instance, int32_t midiChannel, int32_t, int32_t) {
  return ChannelAcceptsEvent(midiChannel, instance);
}

void InstrumentPluginBase::UpdateTempoFromHost() {
  const VstTimeInfo* info = getTimeInfo(kVstTempoValid);
  if (!info || !(info->flags & kVstTempoValid)) return;
  const float tempo = static_cast<float>(info->tempo);
  // The negated test also rejects NaN. An unchanged tempo is not sent to the modules again,
  // although each unmuted note asks the host for it.
  if (!(tempo > 0.0f) || tempo == lastTempo_) return;
  lastTempo_ = tempo;
  for (int32_t g = 0; g < groupCount_; ++g)
    for (Module* m : groups_[g].members)
      if (m) m->SetTempo(tempo);
}

void InstrumentPluginBase::AllNotesReset() {
  // The notes are ended before the counts are cleared, so that their note-offs count nothing
  // below zero.
  ReleaseChannelVoices(0);
  if (engines_[0]) engines_[0]->ResetEngine();
  allocator_.ResetVoiceSlots();
}

void InstrumentPluginBase::ReleaseChannelVoices(int32_t instance) {
  for (int32_t v = 0; v < kVoiceCount; ++v) {
    int32_t channel, note;
    if (allocator_.GetPlayingVoice(v, &channel, &note)) NoteOff(instance, note, 0);
  }
}

void InstrumentPluginBase::NoteOn(int32_t instance, int32_t note, int32_t velocity) {
  PolyEngine* engine = engines_[0];
  if (!engine || channelSettings.GetParamValue(0, ChannelModule::kMute)) return;
  UpdateTempoFromHost();
  bool stolen = false;
  const int32_t slot = allocator_.AllocateVoice(0, engine, engine->voiceLimit, note, velocity, &stolen);
  if (slot < 0) return;
  channelSettings.SetParamValue(0, ChannelModule::kNotesOn, engine->soundingCount);
  if (editorListener_) editorListener_->ShowPlayedNote(note, velocity);
  // During StartAllocatedVoice lastNote still holds the previous note, and a note that has none
  // stands in as its own predecessor. Playing 60 and then 64, the second start sees 60.
  if (engine->lastNote == -1) engine->lastNote = note;
  StartAllocatedVoice(instance, slot, stolen);
  engine->lastNote = note;
}

void InstrumentPluginBase::StartAllocatedVoice(int32_t, int32_t slot, bool stolen) {
  Voice* voice = VoiceAt(slot);
  PolyEngine* engine = engines_[0];
  if (!voice || !engine) return;
  const VoiceSlot& s = allocator_.Slot(slot);
  voice->StartVoiceNote(0, s.note, s.velocity, stolen ? 1 : 0, (stolen && engine->alwaysZero) ? 1 : 0);
}

void InstrumentPluginBase::NoteOff(int32_t instance, int32_t note, int32_t velocity) {
  const int32_t slot = allocator_.ReleaseVoice(0, note, velocity);
  if (slot < 0) return;
  if (editorListener_) editorListener_->ShowPlayedNote(note, 0);
  // This does not free the slot: the voice goes on being rendered until RenderVoice reports its
  // end and RenderSlice frees it.
  if (Voice* voice = VoiceAt(slot)) voice->BroadcastNoteOff(instance, note, velocity);
}
