/*
 * Carries a note from MIDI bytes to rendered samples. PolyEngine scales controllers and passes
 * notes to the plugin, while VoiceAllocator picks slots and keeps the engine's sounding and held
 * counts in step with slot states. A Voice copies its modulation routes at note start, then per
 * block computes base destination values, applies the slow routes once and the fast ones at each
 * 8-sample control step, and fills the shared control arrays that the oscillators and filter read.
 * SetSharedBuffers must precede WireVoice, and WireVoice must precede StartVoiceNote.
 */
#include "instrument/voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "instrument/instrument_plugin.h"
#include "instrument/patch_module.h"
#include "instrument/safe_divide.h"
#include "instrument/settings_modules.h"

namespace {

// The negated comparisons are deliberate: a NaN fails v >= low and comes back as low instead of
// passing through.
float Clampf(float v, float low, float high) {
  if (!(v >= low)) return low;
  if (!(v <= high)) return high;
  return v;
}

}  // namespace

// PolyEngine

PolyEngine::PolyEngine() = default;

// The downcast relies on owner_ being an InstrumentPluginBase, which is what SetEngineModules
// stores.
InstrumentPluginBase* PolyEngine::Plugin() const {
  return owner_ ? static_cast<InstrumentPluginBase*>(owner_) : nullptr;
}

void PolyEngine::SetEngineModules(InstrumentPluginBase* plugin, int32_t channelIndex) {
  if (!plugin) return;
  channel = std::clamp(channelIndex, 0, 1);
  owner_ = plugin;
  ResetEngine();
}

// Zero is the centre of the two-sided controllers and, for volume, the top of its range: the gain
// is volume + 1, so a reset channel plays at full level.
void PolyEngine::ResetEngine() {
  channelAftertouch = pitchWheel = modWheel = breath = foot = expression = volume = 0.0f;
  cc16 = cc17 = cc18 = cc19 = 0.0f;
  soundingCount = 0;
  heldCount = 0;
  firstHeld = 0;
  lastNote = -1;
}

void PolyEngine::AdvanceMonoLfoPhases(int32_t frames) {
  for (int i = 0; i < 4; ++i) {
    monoPhases[i] += frames * monoRates[i];
    // NaN, infinity and huge phases fail this test and restart at 0, which also bounds the
    // subtraction loop below.
    if (!(monoPhases[i] < 1e6)) monoPhases[i] = 0.0;
    while (monoPhases[i] >= 1.0) monoPhases[i] -= 1.0;
  }
}

void PolyEngine::HoldSustainedNote(int32_t note) {
  if (sustainedCount < 48) sustainedNotes[sustainedCount++] = note;
}

void PolyEngine::ReleaseSustainedNotes() {
  InstrumentPluginBase* plugin = Plugin();
  const int32_t count = sustainedCount;
  // Emptied before the plugin is checked or called, so the list starts afresh whatever the
  // note-offs lead to.
  sustainedCount = 0;
  if (!plugin) return;
  for (int32_t i = 0; i < count; ++i) plugin->NoteOff(channel, sustainedNotes[i], 0);
}

// Reads three bytes and masks the data to 7 bits. Notes first pass the plugin's channel filter;
// the other messages act on this engine without that test.
void PolyEngine::HandleMidiMessage(const uint8_t* midi) {
  InstrumentPluginBase* plugin = Plugin();
  if (!plugin || !midi) return;
  const int32_t status = midi[0] & 0xF0;
  const int32_t data1 = midi[1] & 127;
  const int32_t data2 = midi[2] & 127;
  switch (status) {
    case 0x90:
    case 0x80:
      if (!plugin->FilterChannelEvent(channel, midi[0] & 15, data1, data2)) return;
      // A note-on with velocity 0 counts as a note-off. While the pedal is down, note-offs are
      // only recorded and reach the plugin when it is lifted.
      if (status == 0x90 && data2 > 0) {
        plugin->NoteOn(channel, data1, data2);
      } else if (sustain) {
        HoldSustainedNote(data1);
      } else {
        plugin->NoteOff(channel, data1, data2);
      }
      return;
    case 0xA0:
      // The factor is 2/127, so pressure 0 gives -1 and 127 gives 1.
      if (Voice* voice = plugin->VoicePlayingNote(data1)) voice->polyAftertouch = data2 * 0.015748031f - 1.0f;
      return;
    case 0xC0:
      plugin->SelectProgramFromMidi(channel, data1);
      return;
    case 0xD0:
      channelAftertouch = data1 * 0.015748031f - 1.0f;
      return;
    case 0xE0:
      // Joins two 7-bit halves into 0..16383 and divides by 8192: the rest position, 64 and 0,
      // gives 8192 and so exactly 0; the top gives just under 1.
      pitchWheel = static_cast<float>(data2 * 128 + data1) * 0.0001220703125f - 1.0f;
      return;
    case 0xB0:
      if (data1 >= 123) {
        plugin->ReleaseChannelVoices(channel);
        sustain = 0;
      } else {
        HandleEngineController(data1, data2);
      }
      return;
    default:
      return;
  }
}

// Scales a value to u in 0..1 or b in -1..1. Volume is stored as u - 1, in -1..0, because
// PrepareVoiceBlock adds 1 to get the gain.
void PolyEngine::HandleEngineController(int32_t number, int32_t value) {
  if (number < 1 || number > 64) return;
  const float u = value * 0.007874016f;
  const float b = 2.0f * u - 1.0f;
  switch (number) {
    case 1: modWheel = u; break;
    case 2: breath = b; break;
    case 4: foot = b; break;
    case 7: volume = u - 1.0f; break;
    case 11: expression = b; break;
    case 16: cc16 = b; break;
    case 17: cc17 = b; break;
    case 18: cc18 = b; break;
    case 19: cc19 = b; break;
    case 64: {
      const bool down = value >= 32;
      const bool was = sustain != 0;
      sustain = down ? 1 : 0;
      // Only the change from down to up releases the recorded notes; repeated pedal-up messages do
      // nothing.
      if (was && !down) ReleaseSustainedNotes();
      break;
    }
    default: break;
  }
}

// VoiceAllocator

VoiceAllocator::VoiceAllocator() { ResetVoiceSlots(); }

// Keeps every index inside the table, but also turns -1 into slot 0, so a failed search must be
// tested for before its result is used as a slot.
int32_t VoiceAllocator::ClampSlot(int32_t slot) { return std::clamp(slot, 0, kVoiceCount - 1); }

// Writes the slots directly, without SetVoiceState, so the engines' counts stay as they are;
// ResetEngine is what zeroes those.
void VoiceAllocator::ResetVoiceSlots() {
  for (VoiceSlot& s : slots_) {
    s.state = VoiceSlot::kFree;
    s.channel = -1;
    s.note = -1;
    s.velocity = -1;
    s.startTime = -1;
    s.releaseTime = -1;
  }
}

// The place where slot states and engine counts change together: soundingCount covers playing and
// released slots, heldCount playing ones alone. firstHeld is 1 only if the note just started is
// the sole held one; restarting a slot that is still playing clears it and leaves the counts.
void VoiceAllocator::SetVoiceState(int32_t slot, int32_t state) {
  VoiceSlot& s = slots_[ClampSlot(slot)];
  PolyEngine* e = s.engine;
  const int32_t from = s.state;
  if (e) {
    const bool fromFree = from == VoiceSlot::kFree || from == VoiceSlot::kEnding;
    const bool toGone = state == VoiceSlot::kFree || state == VoiceSlot::kEnding;
    if (state == VoiceSlot::kPlaying) {
      if (fromFree) {
        ++e->soundingCount;
        ++e->heldCount;
        e->firstHeld = e->heldCount == 1;
      } else if (from == VoiceSlot::kReleased) {
        ++e->heldCount;
        e->firstHeld = e->heldCount == 1;
      } else if (from == VoiceSlot::kPlaying) {
        e->firstHeld = 0;
      }
    } else if (from == VoiceSlot::kPlaying && state == VoiceSlot::kReleased) {
      --e->heldCount;
    } else if (from == VoiceSlot::kPlaying && toGone) {
      --e->soundingCount;
      --e->heldCount;
    } else if (from == VoiceSlot::kReleased && toGone) {
      --e->soundingCount;
    }
  }
  s.state = state;
}

// Brings the engine down to its limit, then takes a free slot if there is room or picks one to
// take over. With a single engine, limit 4 and 6 voices sounding, two are freed and a third is
// reused, so 4 sound afterwards. Returns -1 without an engine or when no slot is found.
int32_t VoiceAllocator::AllocateVoice(int32_t channel, PolyEngine* engine, int32_t limit,
                                      int32_t note, int32_t velocity, bool* stolen) {
  (void)channel;
  if (!engine) return -1;
  bool took = true;
  if (engine->soundingCount > limit) StealSurplus(0, engine->soundingCount - limit);
  int32_t slot;
  if (engine->soundingCount < limit) {
    slot = FindFreeSlot();
    took = false;
  } else {
    slot = ChooseVoiceToSteal(0, note);
  }
  if (stolen) *stolen = took;
  if (slot < 0) return slot;
  StartSlot(0, engine, slot, note, velocity);
  return slot;
}

void VoiceAllocator::StartSlot(int32_t, PolyEngine* engine, int32_t slot, int32_t note, int32_t velocity) {
  if (!engine) return;
  VoiceSlot& s = slots_[ClampSlot(slot)];
  if (s.engine != engine && s.state != VoiceSlot::kFree && s.state != VoiceSlot::kEnding) {
    // Taken from another engine: that engine loses the voice first.
    SetVoiceState(slot, VoiceSlot::kFree);
  }
  s.channel = 0;
  s.engine = engine;
  s.note = note;
  s.velocity = velocity;
  s.startTime = Tick();
  // Comes last because SetVoiceState credits the note to the engine stored in the slot. A slot
  // taken over from the same engine while playing is already counted and is not counted again.
  SetVoiceState(slot, VoiceSlot::kPlaying);
}

// Looks at playing slots only, so a repeated note-off skips voices already released. If two slots
// play the same note, one call releases the lower-numbered one.
int32_t VoiceAllocator::ReleaseVoice(int32_t, int32_t note, int32_t velocity) {
  for (int32_t i = 0; i < kVoiceCount; ++i) {
    if (slots_[i].state == VoiceSlot::kPlaying && slots_[i].channel == 0 && slots_[i].note == note) {
      ReleaseSlot(i, velocity);
      return i;
    }
  }
  return -1;
}

void VoiceAllocator::ReleaseSlot(int32_t slot, int32_t velocity) {
  VoiceSlot& s = slots_[ClampSlot(slot)];
  s.releaseTime = Tick();
  // From here the slot holds the release velocity in place of the one it was started with.
  s.velocity = velocity;
  SetVoiceState(slot, VoiceSlot::kReleased);
}

int32_t VoiceAllocator::FreeSlot(int32_t slot) {
  slot = ClampSlot(slot);
  SetVoiceState(slot, VoiceSlot::kFree);
  return slot;
}

// An ending slot leaves the engine's counts just as a freed one does, but FindFreeSlot passes over
// it and stealing ignores it, so it cannot be reused until FreeSlot is called.
int32_t VoiceAllocator::EndSlot(int32_t slot) {
  slot = ClampSlot(slot);
  SetVoiceState(slot, VoiceSlot::kEnding);
  return slot;
}

// Note 128, one above the MIDI range, matches any note. Ending slots are skipped here, while
// FindSlotForNote still finds them.
int32_t VoiceAllocator::FindVoice(int32_t channel, int32_t note) const {
  for (int32_t i = 0; i < kVoiceCount; ++i) {
    const VoiceSlot& s = slots_[i];
    if ((s.state == VoiceSlot::kPlaying || s.state == VoiceSlot::kReleased) && s.channel == channel &&
        (note == 128 || s.note == note))
      return i;
  }
  return -1;
}

int32_t VoiceAllocator::FindSlotForNote(int32_t channel, int32_t note) const {
  for (int32_t i = 0; i < kVoiceCount; ++i) {
    const VoiceSlot& s = slots_[i];
    if (s.state != VoiceSlot::kFree && s.channel == channel && s.note == note) return i;
  }
  return -1;
}

int32_t VoiceAllocator::FindFreeSlot() const {
  for (int32_t i = 0; i < kVoiceCount; ++i)
    if (slots_[i].state == VoiceSlot::kFree) return i;
  return -1;
}

// On false the caller's note is left untouched, whereas GetPlayingVoice sets its outputs to -1
// first.
bool VoiceAllocator::GetVoiceNote(int32_t slot, int32_t* note) const {
  const VoiceSlot& s = slots_[ClampSlot(slot)];
  if (s.state == VoiceSlot::kFree || s.channel != 0) return false;
  if (note) *note = s.note;
  return true;
}

bool VoiceAllocator::GetPlayingVoice(int32_t slot, int32_t* channel, int32_t* note) const {
  if (channel) *channel = -1;
  if (note) *note = -1;
  const VoiceSlot& s = slots_[ClampSlot(slot)];
  if (s.state != VoiceSlot::kPlaying) return false;
  if (channel) *channel = s.channel;
  if (note) *note = s.note;
  return true;
}

int32_t VoiceAllocator::Earliest(int32_t state, int32_t channel, int32_t note) const {
  int32_t best = -1;
  int32_t bestTime = 0;
  const int32_t limit = Now() + 1;
  for (int32_t i = 0; i < kVoiceCount; ++i) {
    const VoiceSlot& s = slots_[i];
    if (s.state != state) continue;
    if (channel >= 0 && s.channel != channel) continue;
    if (note >= 0 && s.note != note) continue;
    // Released slots are ranked by when they were let go, others by when they began. Each stamp
    // comes from a fresh tick, so two starts or releases do not tie.
    const int32_t t = state == VoiceSlot::kReleased ? s.releaseTime : s.startTime;
    if (!(t < limit)) continue;
    if (best < 0 || t < bestTime) {
      best = i;
      bestTime = t;
    }
  }
  return best;
}

// Frees released voices, oldest release first, before touching playing ones. The slots become free
// at once, without passing through the ending state.
void VoiceAllocator::StealSurplus(int32_t channel, int32_t count) {
  channel = 0;
  for (int32_t k = 0; k < count; ++k) {
    int32_t slot = Earliest(VoiceSlot::kReleased, channel, -1);
    if (slot < 0) slot = Earliest(VoiceSlot::kPlaying, channel, -1);
    if (slot >= 0) FreeSlot(slot);
  }
}

// Tries the least noticeable choice first: a released voice of the same note, then any released
// one, then a playing voice of the same note, then any playing one. For note 60, an older release
// of 64 loses to a release of 60 but wins over a playing 60. The slot is only chosen here;
// StartSlot takes it over.
int32_t VoiceAllocator::ChooseVoiceToSteal(int32_t channel, int32_t note) const {
  channel = 0;
  const int32_t order[6][3] = {
      {VoiceSlot::kReleased, channel, note}, {VoiceSlot::kReleased, channel, -1},
      {VoiceSlot::kPlaying, channel, note},  {VoiceSlot::kPlaying, channel, -1},
      {VoiceSlot::kReleased, -1, -1},        {VoiceSlot::kPlaying, -1, -1}};
  for (const auto& o : order) {
    const int32_t slot = Earliest(o[0], o[1], o[2]);
    if (slot >= 0) return slot;
  }
  return -1;
}

// NoteInjectQueue

NoteInjectQueue::NoteInjectQueue() : entries_{}, count_(0) {}

void NoteInjectQueue::ClearInjectQueue() {
  lock_.LockProducer();
  count_ = 0;
  lock_.UnlockProducer();
}

// Copies the four bytes, so the caller's buffer may be reused at once. With 16 notes waiting, the
// new one is refused and none of the stored ones is overwritten.
bool NoteInjectQueue::InjectNote(int32_t channel, const uint8_t message[4]) {
  lock_.LockProducer();
  const bool room = count_ < kCapacity;
  if (room) {
    entries_[count_].channel = channel;
    std::memcpy(entries_[count_].message, message, 4);
    ++count_;
  }
  lock_.UnlockProducer();
  return room;
}

// Replays the entries in the order they were added through HandleMidiMessage, so they meet the
// same channel filter and pedal handling as other notes. Entries whose channel has no engine are
// dropped.
void NoteInjectQueue::FlushInjectQueue(InstrumentPluginBase* plugin) {
  if (!plugin || count_ == 0) return;
  if (!lock_.TryLockConsumer()) return;
  for (int32_t i = 0; i < count_; ++i) {
    if (PolyEngine* engine = plugin->EngineOfChannel(entries_[i].channel))
      engine->HandleMidiMessage(entries_[i].message);
  }
  count_ = 0;
  lock_.UnlockConsumer();
}

// VoiceBase

VoiceBase::VoiceBase() {
  for (int i = 0; i < kSources; ++i) {
    sourceTable_[i] = &oneSource_;
    destinationTable_[i] = &sinkDestination_;
  }
}

void VoiceBase::SetVoiceSampleRate(float rate) {
  BroadcastSampleRate(rate);
  // The fraction of a bend covered per control step. At 44100 Hz it is 0.0025, so a bend takes 400
  // steps or 3200 samples, about 73 ms; the time is the same at other rates.
  slewRate_ = static_cast<float>(SafeDivideDouble(110.25, rate));
}

// Missing blocks are accepted only with a size of 0, and a refused call leaves the earlier wiring
// in place.
void VoiceBase::AttachVoice(InstrumentPluginBase* plugin, Module* patchModule, float* backupBlock,
                            float* destinationBlock, int32_t blockBytes) {
  if (!plugin || !patchModule) return;
  if ((!backupBlock || !destinationBlock) && blockBytes != 0) return;
  plugin_ = plugin;
  patchModule_ = patchModule;
  backupBlock_ = backupBlock;
  destinationBlock_ = destinationBlock;
  blockBytes_ = blockBytes;
}

void VoiceBase::StartVoice(int32_t channel, int32_t note, int32_t velocity, int32_t stolen, int32_t flagB) {
  channel_ = std::clamp(channel, 0, 1);
  engine_ = plugin_ ? plugin_->EngineOfChannel(channel_) : nullptr;
  note_ = note;
  velocity_ = velocity;
  patchRecords_ = patchModule_ ? patchModule_->GetParamRecords(channel_) : nullptr;
  const float n = note * 0.007874016f * 2.0f - 1.0f;
  noteLin = n;
  // Bends the linear value into a curve that is flat around the middle and clamps at the ends:
  // note 95 gives 0.496 linear and 0.492 here, while notes near 127 reach 1.
  noteLog = Clampf(2.0f * n * std::fabs(n), -1.0f, 1.0f);
  const float g = plugin_ ? plugin_->VelocityCurve() : 0.0f;
  polyAftertouch = 0.0f;
  // Blends a linear and an exponential velocity curve by g and maps the result from 0..1 to -1..1.
  // Both curves reach 1 at velocity 127, so g never changes the loudest note.
  velocitySource = 2.0f * (g * std::exp((velocity - 127) * 0.05f) + (1.0f - g) * velocity / 127.0f) - 1.0f;
  BroadcastNoteOn(channel_, note, velocity, stolen, flagB);
  surplusSamples_ = 0;
  // The factor is 1/48, as one pitch unit spans four octaves: a range of 2 semitones becomes about
  // 0.0417.
  bendRange_ = (plugin_ ? plugin_->PitchBendSemitones() : 2.0f) * 0.020833334f;
  // Target and current value start equal, so a new note begins at the wheel's position without
  // sliding to it.
  bendTarget_ = bendCurrent_ = bendRange_ * (engine_ ? engine_->pitchWheel : 0.0f);
}

bool VoiceBase::RenderVoice(int32_t) { return true; }

// Sorts the patch's 24 routes into four lists, by slow or per-step source and by multiplying or
// adding destination. Destinations depthBase to depthBase + 3 stand for the amounts of routes 0 to
// 3, so a route aimed at one gets a higher level and is listed earlier. If route 1 targets
// destination 10, it has level 1 and runs before route 0 within a list.
void VoiceBase::ApplyModMatrix(int32_t sourceBase, int32_t, int32_t destinationBase, int32_t depthBase) {
  if (!patchRecords_) return;
  int32_t source[24], destination[24], level[24] = {};
  for (int i = 0; i < 24; ++i) {
    source[i] = patchRecords_[sourceBase + i].GetValue();
    destination[i] = patchRecords_[destinationBase + i].GetValue();
  }
  // Levels spread one link per pass; the fixed number of passes also ends the search when routes
  // modulate each other in a circle.
  for (int pass = 0; pass < 16; ++pass)
    for (int i = 0; i < 24; ++i)
      if (destination[i] >= depthBase && destination[i] <= depthBase + 3)
        level[i] = level[destination[i] - depthBase] + 1;
  int32_t maxLevel = 0;
  for (int i = 0; i < 24; ++i) maxLevel = std::max(maxLevel, level[i]);
  int nbm = 0, nba = 0, nsm = 0, nsa = 0;
  for (int32_t l = maxLevel; l >= 0; --l) {
    for (int i = 0; i < 24; ++i) {
      if (level[i] != l) continue;
      const int32_t s = source[i], d = destination[i];
      if (s < 0 || d < 0 || s >= kSources || d >= kSources) continue;
      const Route r{sourceTable_[s], &amounts_[i], destinationTable_[d]};
      const bool slow = sourceSlow_[s] != 0, additive = destinationAdditive_[d] != 0;
      if (slow && additive) blockAdd_[nba++] = r;
      else if (slow) blockMultiply_[nbm++] = r;
      else if (additive) stepAdd_[nsa++] = r;
      else stepMultiply_[nsm++] = r;
    }
  }
  // The lists hold 25 records for at most 24 routes, so at least one empty record always remains
  // to stop the loops that run until a null source.
  for (int i = nbm; i < kRoutes; ++i) blockMultiply_[i] = Route{};
  for (int i = nba; i < kRoutes; ++i) blockAdd_[i] = Route{};
  for (int i = nsm; i < kRoutes; ++i) stepMultiply_[i] = Route{};
  for (int i = nsa; i < kRoutes; ++i) stepAdd_[i] = Route{};
}

// Runs once per block, then saves the result as the starting point for each control step.
void VoiceBase::ApplyBlockRoutes() {
  for (const Route* r = blockMultiply_; r->source; ++r) *r->destination = (*r->source * *r->amount + 1.0f) * *r->destination;
  for (const Route* r = blockAdd_; r->source; ++r) *r->destination += *r->source * *r->amount;
  if (backupBlock_ && destinationBlock_ && blockBytes_ > 0)
    std::memcpy(backupBlock_, destinationBlock_, static_cast<size_t>(blockBytes_));
}

void VoiceBase::ApplyStepRoutes() {
  // The routes below work in place, so without this restore their effect would pile up from step
  // to step. A multiplying route with source 0.5 and amount 0.4 scales by 1.2; a source of 0
  // changes nothing.
  if (backupBlock_ && destinationBlock_ && blockBytes_ > 0)
    std::memcpy(destinationBlock_, backupBlock_, static_cast<size_t>(blockBytes_));
  for (const Route* r = stepMultiply_; r->source; ++r) *r->destination = (*r->source * *r->amount + 1.0f) * *r->destination;
  for (const Route* r = stepAdd_; r->source; ++r) *r->destination += *r->source * *r->amount;
}

// Voice

Voice::Voice() {
  Module* members[10] = {&lfo1, &lfo2, &lfo3, &ampEnvelope, &filterEnvelope, &glide,
                         &tuning1, &tuning2, &distortion, &filter};
  for (int i = 0; i < 10; ++i) SetGroupMember(i, members[i]);
  sourceTable_[0] = &noteLog;
  sourceTable_[1] = &noteLin;
  sourceTable_[2] = &velocitySource;
  sourceTable_[3] = &polyAftertouch;
  sourceTable_[14] = &ampOut_;
  sourceTable_[15] = &filterOut_;
  sourceTable_[16] = &lfo1Out_;
  // Sources 0 to 13 are note values and controllers, which are applied once per block; the
  // envelopes and the LFO need every step.
  for (int i = 0; i <= 13; ++i) sourceSlow_[i] = 1;
  for (int d = 0; d < kDestinations; ++d) destinationTable_[d] = &destinations_[d];
  destinationTable_[10] = &amounts_[0];
  destinationTable_[11] = &amounts_[1];
  // Pitches, cutoff and LFO speed are added to because their base values can be 0, which
  // multiplying could never move.
  for (int d : {2, 3, 6, 9, 12}) destinationAdditive_[d] = 1;
  ampEnvelope.BindOutputs(&ampOut_, &ampInc_, &ampCount_);
  glide.BindOutputs(&glideOut_, &glideInc_, &glideCount_);
  filterEnvelope.BindOutputs(&filterOut_, &filterInc_, &filterCount_);
  lfo1.BindOutputs(&lfo1Out_, &lfo1Inc_, &lfo1Count_);
  lfo2.BindOutputs(&lfo2Out_, &lfo2Inc_, &lfo2Count_);
  lfo3.BindOutputs(&lfo3Out_, &lfo3Inc_, &lfo3Count_);
}

void Voice::SetSharedBuffers(float* const buffers[kSharedVoiceBuffers]) {
  for (int i = 0; i < kSharedVoiceBuffers; ++i) control_[i] = buffers[i];
}

// Passes on the control pointers as they are now, so buffers set later would not reach the
// oscillators and the filter.
void Voice::WireVoice(InstrumentPluginBase* plugin, Module* patchModule, OscillatorModule* osc1,
                      OscillatorModule* osc2) {
  AttachVoice(plugin, patchModule, backup_, destinations_, static_cast<int32_t>(sizeof destinations_));
  plugin_ = plugin;
  patchModule_ = patchModule;
  tuning1.AttachOscillator(osc1, control_[kOsc1Amplitude], control_[kOsc1Pitch], control_[kOsc1Symmetry]);
  tuning1.SetOwner(plugin);
  tuning2.AttachOscillator(osc2, control_[kOsc2Amplitude], control_[kOsc2Pitch], control_[kOsc2Symmetry]);
  filter.SetFilterRouting(control_[kCutoff], control_[kResonance], control_[kAmplitude], nullptr);
}

void Voice::StartVoiceNote(int32_t channel, int32_t note, int32_t velocity, int32_t stolen, int32_t flagB) {
  if (!plugin_ || !patchModule_) return;
  PolyEngine* engine = plugin_->EngineOfChannel(std::clamp(channel, 0, 1));
  if (!engine) return;
  // Set before StartVoice, which broadcasts the note-on. The last argument is true when other keys
  // are already held.
  glide.SetGlideStart(channel, engine->lastNote, !engine->firstHeld);
  StartVoice(channel, note, velocity, stolen, flagB);
  if (!patchRecords_) return;
  LfoModule* lfos[3] = {&lfo1, &lfo2, &lfo3};
  // Done after the note-on broadcast; a mono LFO takes its phase from the engine, so voices
  // started at different times run in step.
  for (int n = 0; n < 3; ++n)
    if (patchRecords_[PatchModule::kLfo1Mono + n].IsOn()) lfos[n]->SetLfoPhase(engine->monoPhases[n + 1]);
  const float* controllers[10] = {&engine->channelAftertouch, &engine->pitchWheel, &engine->modWheel,
                                  &engine->breath, &engine->foot, &engine->expression,
                                  &engine->cc16, &engine->cc17, &engine->cc18, &engine->cc19};
  // Stores addresses rather than values, so controller moves reach a sounding note at the next
  // block. ApplyModMatrix copies these pointers into its routes and therefore has to follow.
  for (int i = 0; i < 10; ++i) sourceTable_[4 + i] = controllers[i];
  ApplyModMatrix(PatchModule::kModSource, PatchModule::kModAmount, PatchModule::kModDestination, 10);
  // At full exactness r is 0 and all drift vanishes. With r = 0.1 and a random value of 0.5, pitch
  // shifts by 0.001, about 0.05 semitone.
  const float r = 1.0f - patchRecords_[PatchModule::kExactness].GetScaledValue();
  driftPitch_ = 0.02f * utility_.NextUnit() * r;
  driftSymmetry_ = utility_.NextUnit() * r;
  driftAmplitude_ = 1.0f - 2.5f * utility_.NextUnit() * r;
  driftCutoff_ = 0.6f * utility_.NextUnit() * r;
  driftResonance_ = utility_.NextUnit() * r;
  // Starts the smoothing at the current setting, so a note does not open with a filter sweep.
  smoothedFilterValue_ = filter.GetModuleValue(0);
  filterEnvInvert_ = patchRecords_[PatchModule::kFilterInvert].IsOn();
  filterEnvDepth_ = patchRecords_[PatchModule::kEnvDepth].GetScaledValue();
}

// Rebuilds the destinations from the patch at each block, because the routes change them in place.
// The first four amounts are re-read too, whereas a route's source and destination stay as they
// were at note start.
void Voice::PrepareVoiceBlock() {
  if (!patchRecords_ || !plugin_ || !engine_) return;
  const Parameter* p = patchRecords_;
  for (int i = 0; i < 4; ++i) amounts_[i] = p[PatchModule::kModAmount + i].GetScaledValue();
  const float bal = p[PatchModule::kOscBalance].GetScaledValue();
  destinations_[kDestOsc1Amp] = (1.0f - bal) * driftAmplitude_ * 0.5f;
  float osc2 = bal * driftAmplitude_ * 0.5f;
  // Spread renders five copies of the second oscillator, so each is turned down.
  if (p[PatchModule::kSpread].GetScaledValue() > 0.001f) osc2 *= 0.3f;
  destinations_[kDestOsc2Amp] = osc2;
  // A detune of 1 moves the oscillators 0.04 semitone each way, 0.08 apart.
  const float d = p[PatchModule::kDetune].GetScaledValue() * 0.00083333335f;
  destinations_[kDestOsc1Pitch] = d + driftPitch_;
  destinations_[kDestOsc2Pitch] = -driftPitch_ - d;
  destinations_[kDestCutoff] = driftCutoff_;
  destinations_[kDestOsc1Symmetry] = destinations_[kDestOsc2Symmetry] = 1.0f - driftSymmetry_;
  destinations_[kDestResonance] = filter.GetModuleValue(1) + driftResonance_;
  destinations_[kDestMainAmp] = p[PatchModule::kMainVolume].GetLevelGain() * 0.7f *
                                (engine_->volume + 1.0f) * (velocitySource + 1.0f);
  destinations_[kDestMainPitch] = plugin_->GlobalTuneOffset();
  destinations_[kDestLfo1Speed] = 0.0f;
  ApplyBlockRoutes();
}

// Advances n steps along the current straight segments. Modulator outputs move first, because the
// step routes read them through pointers; the loop also stops at the end of the arrays.
void Voice::RenderControlSteps(int32_t n) {
  float* osc1Amp = control_[kOsc1Amplitude];
  float* osc1Pitch = control_[kOsc1Pitch];
  float* osc1Sym = control_[kOsc1Symmetry];
  float* osc2Amp = control_[kOsc2Amplitude];
  float* osc2Pitch = control_[kOsc2Pitch];
  float* osc2Sym = control_[kOsc2Symmetry];
  float* cutoff = control_[kCutoff];
  float* resonance = control_[kResonance];
  float* amplitude = control_[kAmplitude];
  const float filterValue = filter.GetModuleValue(0);
  for (int32_t k = 0; k < n && stepIndex_ < kVoiceBufferFloats; ++k) {
    ampOut_ += ampInc_;
    glideOut_ += glideInc_;
    filterOut_ += filterInc_;
    lfo1Out_ += lfo1Inc_;
    ApplyStepRoutes();
    // A one-pole smoother with a time constant of about 500 steps, or 4000 samples, so knob moves
    // do not jump.
    smoothedFilterValue_ = 0.998f * smoothedFilterValue_ + 0.002f * filterValue;
    destinations_[kDestCutoff] += smoothedFilterValue_;
    const float c = destinations_[kDestCutoff];
    // Scales the envelope by the room left, above the cutoff or, when inverted, below it. With
    // cutoff 0.4 and depth 0.5, a full envelope gives 0.7, or 0.2 inverted, so it cannot overshoot
    // 0..1 from a cutoff in that range.
    filterEnvTerm_ = filterEnvInvert_ ? -c * filterEnvDepth_ : (1.0f - c) * filterEnvDepth_;
    if (bendCurrent_ < bendTarget_) {
      bendCurrent_ = std::min(bendTarget_, bendCurrent_ + slewStep_);
    } else if (bendCurrent_ > bendTarget_) {
      bendCurrent_ = std::max(bendTarget_, bendCurrent_ - slewStep_);
    }
    const float pitch = bendCurrent_ + glideOut_ + destinations_[kDestMainPitch];
    const int32_t i = stepIndex_;
    osc1Amp[i] = destinations_[kDestOsc1Amp];
    osc1Pitch[i] = pitch + destinations_[kDestOsc1Pitch];
    osc1Sym[i] = destinations_[kDestOsc1Symmetry];
    osc2Amp[i] = destinations_[kDestOsc2Amp];
    osc2Pitch[i] = pitch + destinations_[kDestOsc2Pitch];
    osc2Sym[i] = destinations_[kDestOsc2Symmetry];
    cutoff[i] = filterEnvTerm_ * filterOut_ + c;
    resonance[i] = destinations_[kDestResonance];
    amplitude[i] = ampOut_ * destinations_[kDestMainAmp];
    ++stepIndex_;
  }
}

// Renders one block and returns whether the amplitude envelope has finished. A call without frames
// or buffers renders nothing but still reports that.
bool Voice::RenderVoice(int32_t frames) {
  if (frames <= 0 || !control_[0]) return ampEnvelope.Finished();
  // At most 512 frames, which need 65 steps and so fit the 66 floats of each array.
  frames = std::min(frames, (kVoiceBufferFloats - 2) * 8);
  PrepareVoiceBlock();
  int32_t steps = frames / 8 + 1;
  stepIndex_ = 0;
  surplusSamples_ += steps * 8 - frames;
  // Each block runs 1 to 8 samples' worth of steps too many: 64 frames take 9 steps, or 72
  // samples. Once more than 8 have piled up, the running segments are stretched by one step with
  // the same total travel: 4 steps of 0.1 become 5 of 0.08. One correction per block is enough.
  if (surplusSamples_ > 8) {
    int32_t* counters[4] = {&ampCount_, &glideCount_, &filterCount_, &lfo1Count_};
    float* increments[4] = {&ampInc_, &glideInc_, &filterInc_, &lfo1Inc_};
    for (int k = 0; k < 4; ++k) {
      const int32_t c = *counters[k];
      if (c > 0 && c < kForeverSteps) {
        *increments[k] *= static_cast<float>(c) / static_cast<float>(c + 1);
        *counters[k] = c + 1;
      }
    }
    surplusSamples_ -= 8;
  }
  const float t = (engine_ ? engine_->pitchWheel : 0.0f) * bendRange_;
  if (t != bendTarget_) {
    bendTarget_ = t;
    // Fixed when the wheel moves, so small and large bends take equally long.
    slewStep_ = std::fabs(t - bendCurrent_) * slewRate_;
  }
  while (steps > 0) {
    // Runs up to the nearest segment end, so the increments stay constant within a call. With 9
    // steps left and 4 in the amplitude segment, 4 run before its next segment is set up. The
    // minimum of 1 keeps the loop moving if a counter is already at 0.
    int32_t n = std::min({steps, ampCount_, glideCount_, filterCount_, lfo1Count_});
    if (n < 1) n = 1;
    RenderControlSteps(n);
    ampCount_ -= n;
    glideCount_ -= n;
    filterCount_ -= n;
    lfo1Count_ -= n;
    if (ampCount_ <= 0) ampEnvelope.NextSegment();
    if (glideCount_ <= 0) glide.NextSegment();
    if (filterCount_ <= 0) filterEnvelope.NextSegment();
    // Read after the steps, as the routes have just computed it. A new segment starts with this
    // speed; a running one is adjusted only if the speed changed.
    const float speed = Clampf(destinations_[kDestLfo1Speed], -2.0f, 2.0f);
    if (lfo1Count_ <= 0) {
      lfo1.SetSpeedMod(speed);
      lfo1.NextSegment();
    } else if (lfo1.SpeedMod() != speed) {
      lfo1.ChangeLfoSpeed(speed);
    }
    steps -= n;
  }
  tuning1.RenderSingle(frames);
  const float spread = patchRecords_ ? patchRecords_[PatchModule::kSpread].GetScaledValue() : 0.0f;
  // The same threshold as in PrepareVoiceBlock, so the lowered level and the five copies switch
  // together.
  if (spread > 0.001f) tuning2.RenderSpread(frames, spread);
  else tuning2.RenderSingle(frames);
  distortion.Render(frames);
  filter.Render(frames);
  return ampEnvelope.Finished();
}
