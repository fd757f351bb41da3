// The polyphonic side of the instrument: the engine that keeps a channel's controllers and turns
// MIDI into note starts and stops, the allocator of 24 voice slots with its stealing order, the
// voices themselves (modulators, oscillators, distortion and filter with the modulation matrix)
// and the queue that brings the editor's notes into the audio thread.
#pragma once

#include <cstdint>

#include "instrument/audio_module.h"
#include "instrument/chorus_distortion.h"
#include "instrument/control_modulators.h"
#include "instrument/module.h"
#include "instrument/oscillator_module.h"
#include "instrument/support_utils.h"
#include "instrument/tuning_module.h"

class InstrumentPluginBase;

const int kVoiceCount = 24;
const int kVoiceBufferFloats = 66;
const int kSharedVoiceBuffers = 11;

class PolyEngine : public ModuleGroup {
 public:
  PolyEngine();

  virtual void RenderOutputs(float* left, float* right, int32_t count) {
    (void)left;
    (void)right;
    (void)count;
  }
  virtual void AdvanceMonoLfoPhases(int32_t frames);
  virtual void ResetEngine();
  virtual void HandleMidiMessage(const uint8_t* midi);
  virtual void HandleEngineController(int32_t number, int32_t value);

  void SetEngineModules(InstrumentPluginBase* plugin, int32_t channel);
  void HoldSustainedNote(int32_t note);
  void ReleaseSustainedNotes();
  InstrumentPluginBase* Plugin() const;

  // Channel controllers.
  float channelAftertouch = 0.0f;
  float pitchWheel = 0.0f;
  float modWheel = 0.0f;
  float breath = 0.0f;
  float foot = 0.0f;
  float expression = 0.0f;
  float volume = 0.0f;
  float cc16 = 0.0f;
  float cc17 = 0.0f;
  float cc18 = 0.0f;
  float cc19 = 0.0f;
  int32_t soundingCount = 0;
  int32_t heldCount = 0;
  int32_t voiceLimit = kVoiceCount;
  uint8_t alwaysZero = 0;
  uint8_t firstHeld = 0;
  int32_t lastNote = -1;
  int32_t mute = 0;
  uint8_t sustain = 0;
  double monoPhases[4] = {};
  double monoRates[4] = {};
  int32_t channel = -1;
  int32_t sustainedCount = 0;
  int32_t sustainedNotes[48] = {};
};

struct VoiceSlot {
  enum State { kFree = 0, kPlaying = 1, kReleased = 2, kEnding = 3 };
  int32_t state = kFree;
  int32_t channel = -1;
  PolyEngine* engine = nullptr;
  int32_t note = -1;
  int32_t velocity = -1;
  uint8_t spare = 0;
  int32_t startTime = -1;
  int32_t releaseTime = -1;
};

class VoiceAllocator {
 public:
  VoiceAllocator();

  void ResetVoiceSlots();
  int32_t AllocateVoice(int32_t channel, PolyEngine* engine, int32_t limit, int32_t note,
                        int32_t velocity, bool* stolen);
  void StartSlot(int32_t channel, PolyEngine* engine, int32_t slot, int32_t note, int32_t velocity);
  int32_t ReleaseVoice(int32_t channel, int32_t note, int32_t velocity);
  void ReleaseSlot(int32_t slot, int32_t velocity);
  int32_t FreeSlot(int32_t slot);
  int32_t EndSlot(int32_t slot);
  int32_t FindVoice(int32_t channel, int32_t note) const;
  int32_t FindSlotForNote(int32_t channel, int32_t note) const;
  int32_t FindFreeSlot() const;
  bool GetVoiceNote(int32_t slot, int32_t* note) const;
  bool GetPlayingVoice(int32_t slot, int32_t* channel, int32_t* note) const;
  void SetVoiceState(int32_t slot, int32_t state);
  void StealSurplus(int32_t channel, int32_t count);
  int32_t ChooseVoiceToSteal(int32_t channel, int32_t note) const;

  const VoiceSlot& Slot(int32_t slot) const { return slots_[ClampSlot(slot)]; }

 private:
  static int32_t ClampSlot(int32_t slot);
  // The allocator's clock: a count that rises at every start and release, so that order is
  // exact even for notes that arrive within the same millisecond.
  int32_t Now() const { return clock_; }
  int32_t Tick() { return ++clock_; }
  // The earliest slot in the state, of the channel (or any with channel -1) and the note (or
  // any with note -1), by start or release time; -1 when none.
  int32_t Earliest(int32_t state, int32_t channel, int32_t note) const;

  Utility utility_;
  VoiceSlot slots_[kVoiceCount];
  int32_t clock_ = 0;
};

// Notes played in the editor, for the next block.
class NoteInjectQueue {
 public:
  static constexpr int kCapacity = 16;
  NoteInjectQueue();
  void ClearInjectQueue();
  // False when the queue was full or busy; the note is then dropped.
  bool InjectNote(int32_t channel, const uint8_t message[4]);
  // On the audio thread; never waits: a busy queue is flushed at the next block.
  void FlushInjectQueue(InstrumentPluginBase* plugin);
  int32_t Count() const { return count_; }

 private:
  struct Entry {
    int32_t channel;
    uint8_t message[4];
  };
  Entry entries_[kCapacity];
  SpinLock lock_;
  int32_t count_;
};

class VoiceBase : public ModuleGroup {
 public:
  static constexpr int kSources = 48;
  static constexpr int kRoutes = 25;

  VoiceBase();
  virtual void SetVoiceSampleRate(float rate);
  virtual void StartVoice(int32_t channel, int32_t note, int32_t velocity, int32_t stolen, int32_t flagB);
  virtual void AttachVoice(InstrumentPluginBase* plugin, Module* patchModule, float* backupBlock,
                           float* destinationBlock, int32_t blockBytes);
  virtual bool RenderVoice(int32_t frames);

  float noteLog = -1.0f;
  float noteLin = -1.0f;
  float velocitySource = -1.0f;
  float polyAftertouch = -1.0f;

  int32_t VoiceNote() const { return note_; }
  int32_t VoiceVelocity() const { return velocity_; }

 protected:
  struct Route {
    const float* source;
    const float* amount;
    float* destination;
  };
  void ApplyModMatrix(int32_t sourceBase, int32_t amountBase, int32_t destinationBase, int32_t depthBase);
  void ApplyBlockRoutes();
  void ApplyStepRoutes();

  float oneSource_ = 1.0f;
  float sinkDestination_ = 1.0f;
  int32_t channel_ = 0;
  PolyEngine* engine_ = nullptr;
  int32_t note_ = -1;
  int32_t velocity_ = -1;
  Parameter* patchRecords_ = nullptr;
  int32_t surplusSamples_ = 0;
  Route blockMultiply_[kRoutes] = {};
  Route blockAdd_[kRoutes] = {};
  Route stepMultiply_[kRoutes] = {};
  Route stepAdd_[kRoutes] = {};
  float amounts_[kRoutes] = {};
  const float* sourceTable_[kSources] = {};
  uint8_t sourceSlow_[kSources] = {};
  float* destinationTable_[kSources] = {};
  uint8_t destinationAdditive_[kSources] = {};
  int32_t stepIndex_ = 0;
  float bendRange_ = 0.0f;
  float slewRate_ = 0.0025f;
  float slewStep_ = 0.0f;
  float bendTarget_ = 0.0f;
  float bendCurrent_ = 0.0f;
  InstrumentPluginBase* plugin_ = nullptr;
  Module* patchModule_ = nullptr;
  float* backupBlock_ = nullptr;
  float* destinationBlock_ = nullptr;
  int32_t blockBytes_ = 0;
};

class Voice : public VoiceBase {
 public:
  // Indices of the shared per-step arrays.
  enum {
    kOsc1Amplitude, kOsc1Pitch, kOsc1Symmetry, kOsc2Amplitude, kOsc2Pitch, kOsc2Symmetry,
    kCutoff, kResonance, kAmplitude, kControlArrays
  };
  // Destinations.
  enum {
    kDestOsc1Amp, kDestOsc2Amp, kDestOsc1Pitch, kDestOsc2Pitch, kDestOsc1Symmetry,
    kDestOsc2Symmetry, kDestCutoff, kDestResonance, kDestMainAmp, kDestMainPitch,
    kDestUnused10, kDestUnused11, kDestLfo1Speed, kDestinations
  };

  Voice();
  // The eleven shared buffers of kVoiceBufferFloats floats.
  void SetSharedBuffers(float* const buffers[kSharedVoiceBuffers]);
  void WireVoice(InstrumentPluginBase* plugin, Module* patchModule, OscillatorModule* osc1,
                 OscillatorModule* osc2);
  void StartVoiceNote(int32_t channel, int32_t note, int32_t velocity, int32_t stolen, int32_t flagB);
  void PrepareVoiceBlock();
  void RenderControlSteps(int32_t n);
  bool RenderVoice(int32_t frames) override;

  LfoModule lfo1, lfo2, lfo3;
  EnvelopeModule ampEnvelope, filterEnvelope;
  GlideModule glide;
  TuningModule tuning1, tuning2;
  DistortionModule distortion;
  FilterModule filter;

  float Destination(int i) const { return destinations_[i]; }
  float AmpEnvelopeOutput() const { return ampOut_; }

 private:
  // Counters, outputs and increments of ampEnvelope, glide, filterEnvelope, lfo1, lfo2, lfo3.
  int32_t ampCount_ = kForeverSteps, glideCount_ = kForeverSteps, filterCount_ = kForeverSteps,
          lfo1Count_ = kForeverSteps, lfo2Count_ = kForeverSteps, lfo3Count_ = kForeverSteps;
  float ampOut_ = 0, glideOut_ = 0, filterOut_ = 0, lfo1Out_ = 0, lfo2Out_ = 0, lfo3Out_ = 0;
  float ampInc_ = 0, glideInc_ = 0, filterInc_ = 0, lfo1Inc_ = 0, lfo2Inc_ = 0, lfo3Inc_ = 0;
  float* control_[kSharedVoiceBuffers] = {};
  float backup_[kDestinations] = {};
  float destinations_[kDestinations] = {};
  float filterEnvTerm_ = 0.0f;
  float driftPitch_ = 0.0f, driftSymmetry_ = 0.0f, driftAmplitude_ = 1.0f, driftCutoff_ = 0.0f,
        driftResonance_ = 0.0f;
  float smoothedFilterValue_ = 0.0f;
  uint8_t filterEnvInvert_ = 0;
  float filterEnvDepth_ = 0.0f;
};
