// The plug-in base: turns the VST 2 record of plain functions into virtual operations. The host
// holds the embedded AEffect; its entry functions reach this object through the record's object
// field. Operations are declared in the interface's slot order.
#pragma once

#include <cstdint>

#include "instrument/relaxed_atomic.h"
#include "vst2/vst2.h"

class AEffEditor;

// Four characters packed with the first one in the most significant byte.
constexpr int32_t FourCharCode(char a, char b, char c, char d) {
  return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
                              (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) |
                              static_cast<uint32_t>(static_cast<unsigned char>(d)));
}

class AudioEffect {
 public:
  AudioEffect(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);
  virtual ~AudioEffect();
  AudioEffect(const AudioEffect&) = delete;
  AudioEffect& operator=(const AudioEffect&) = delete;

  virtual void setParameter(int32_t index, float value);
  virtual float getParameter(int32_t index);
  virtual void setParameterAutomated(int32_t index, float value);
  virtual void process(float** inputs, float** outputs, int32_t sampleFrames) = 0;
  virtual void processReplacing(float** inputs, float** outputs, int32_t sampleFrames);
  virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                              float opt);
  virtual void open();
  virtual void close();
  virtual int32_t getProgram();
  virtual void setProgram(int32_t program);
  virtual void setProgramName(char* name);
  virtual void getProgramName(char* name);
  virtual void getParameterLabel(int32_t index, char* label);
  virtual void getParameterDisplay(int32_t index, char* text);
  virtual void getParameterName(int32_t index, char* text);
  virtual float getVu();
  virtual int32_t getChunk(void** data, bool isPreset = false);
  virtual int32_t setChunk(void* data, int32_t byteSize, bool isPreset = false);
  virtual void setSampleRate(float sampleRate);
  virtual void setBlockSize(int32_t blockSize);
  virtual void suspend();
  virtual void resume();
  virtual void setUniqueID(int32_t id);
  virtual void setNumInputs(int32_t inputs);
  virtual void setNumOutputs(int32_t outputs);
  virtual void hasVu(bool state = true);
  virtual void hasClip(bool state = true);
  virtual void canMono(bool state = true);
  virtual void canProcessReplacing(bool state = true);
  virtual void programsAreChunks(bool state = true);
  virtual void setRealtimeQualities(int32_t qualities);
  virtual void setOfflineQualities(int32_t qualities);
  virtual void setInitialDelay(int32_t delay);
  virtual float getSampleRate();
  virtual int32_t getBlockSize();
  virtual int32_t getMasterVersion();
  virtual int32_t getCurrentUniqueId();
  virtual void masterIdle();
  virtual bool isInputConnected(int32_t input);
  virtual bool isOutputConnected(int32_t output);
  virtual void dB2string(float value, char* text);
  virtual void Hz2string(float samples, char* text);
  virtual void ms2string(float samples, char* text);
  virtual void float2string(float value, char* text);
  virtual void long2string(int32_t value, char* text);

  // Not part of the slot table.
  AEffect* getAeffect() { return &cEffect; }
  // Called by the editor base when it is built for this plug-in; sets or clears the editor flag.
  void setEditor(AEffEditor* newEditor);

 protected:
  // Sets or clears one AEffect flag.
  void SetEffectFlag(int32_t flag, bool state);
  // The host callback with this plug-in's record first; 0 without a callback.
  intptr_t CallHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                    float opt = 0.0f);

  // Read by the audio thread while the host's other threads change them.
  RelaxedAtomic<float> sampleRate;
  AEffEditor* editor;
  audioMasterCallback audioMaster;
  int32_t numPrograms;
  int32_t numParams;
  RelaxedAtomic<int32_t> curProgram;
  RelaxedAtomic<int32_t> blockSize;
  AEffect cEffect;
};

// A host's index into 0..count - 1: negative indices are refused, larger ones clamped to the
// last. False when there is nothing to address.
bool ClampHostIndex(intptr_t index, int32_t count, int32_t* clamped);

// The functions the AEffect record holds.
extern "C" {
intptr_t DispatchEffectEntry(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                             void* ptr, float opt);
void ProcessEntry(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
void ProcessReplacingEntry(AEffect* effect, float** inputs, float** outputs,
                           int32_t sampleFrames);
void SetParameterEntry(AEffect* effect, int32_t index, float value);
float GetParameterEntry(AEffect* effect, int32_t index);
}
