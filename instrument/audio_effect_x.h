// The extended plug-in base: the dispatcher for the opcodes from processEvents to
// effEndSetProgram, wrappers for the host callback and the defaults of every operation, in the
// interface's slot order after AudioEffect's.
#pragma once

#include <cstdint>

#include "instrument/audio_effect.h"
#include "vst2/vst2.h"

// Records of the interface that the plug-in only passes on by pointer.
struct VstAudioFile;
struct VstOfflineTask;
struct VstSpeakerArrangement;
struct VstVariableIo;
struct VstWindow;
struct VstFileSelect;
struct MidiProgramCategory;

// Its virtuals run in two directions: some are operations the host calls through dispatcher and a
// subclass overrides, others carry a request from the plug-in to the host. Keep their order and
// add new ones only after openFileSelector, because inserting a virtual moves the slot of every
// one that follows it.
class AudioEffectX : public AudioEffect {
 public:
  AudioEffectX(audioMasterCallback audioMaster, int32_t numPrograms, int32_t numParams);
  ~AudioEffectX() override;

  // opcode decides what index, value, ptr and opt mean, so read an argument only under an opcode
  // that defines it. value and the result are pointer-sized and must not be narrowed to 32 bits.
  intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                      float opt) override;

  virtual AEffEditor* getEditor();
  virtual int32_t wantEvents(int32_t filter = 1);
  // filter is a mask of the time fields wanted. The host may return null or leave a field out, so
  // test the pointer and the matching bit in flags before reading, as UpdateTempoFromHost does.
  virtual VstTimeInfo* getTimeInfo(int32_t filter);
  // The interface gives this tempo as beats per minute times 10000, so 120 bpm arrives as 1200000.
  virtual int32_t tempoAt(int32_t pos);
  // Each event's deltaFrames counts from the start of the block rendered next. The records belong
  // to the host, so an override that needs them later must copy them, as InstrumentPluginBase does
  // into its queue.
  virtual int32_t processEvents(VstEvents* events);
  virtual int32_t getNumAutomatableParameters();
  virtual int32_t getParameterQuantization();
  virtual bool canParameterBeAutomated(int32_t index);
  virtual bool string2parameter(int32_t index, char* text);
  virtual float getChannelParameter(int32_t channel, int32_t index);
  virtual int32_t getNumCategories();
  virtual bool getProgramNameIndexed(int32_t category, int32_t index, char* text);
  virtual bool copyProgram(int32_t destination);
  virtual bool ioChanged();
  virtual bool needIdle();
  virtual bool sizeWindow(int32_t width, int32_t height);
  virtual double updateSampleRate();
  virtual int32_t updateBlockSize();
  virtual int32_t getInputLatency();
  virtual int32_t getOutputLatency();
  virtual AEffect* getPreviousPlug(int32_t input);
  virtual AEffect* getNextPlug(int32_t output);
  virtual void inputConnected(int32_t index, bool state);
  virtual void outputConnected(int32_t index, bool state);
  virtual bool getInputProperties(int32_t index, VstPinProperties* properties);
  virtual bool getOutputProperties(int32_t index, VstPinProperties* properties);
  virtual int32_t getPlugCategory();
  virtual int32_t willProcessReplacing();
  virtual int32_t getCurrentProcessLevel();
  virtual int32_t getAutomationState();
  virtual void wantAsyncOperation(bool state = true);
  virtual void hasExternalBuffer(bool state = true);
  virtual int32_t reportCurrentPosition();
  virtual float* reportDestinationBuffer();
  virtual bool offlineRead(VstOfflineTask* offline, int32_t option, bool readSource = true);
  virtual bool offlineWrite(VstOfflineTask* offline, int32_t option);
  virtual bool offlineStart(VstAudioFile* files, int32_t numAudioFiles, int32_t numNewAudioFiles);
  virtual bool offlineGetCurrentPass();
  virtual bool offlineGetCurrentMetaPass();
  virtual bool offlineNotify(VstAudioFile* files, int32_t numAudioFiles, bool start);
  virtual bool offlinePrepare(VstOfflineTask* offline, int32_t count);
  virtual bool offlineRun(VstOfflineTask* offline, int32_t count);
  virtual int32_t offlineGetNumPasses();
  virtual int32_t offlineGetNumMetaPasses();
  virtual int32_t setOutputSamplerate(float rate);
  // The plug-in points the host at its own records, so they must stay alive after the call
  // returns.
  virtual bool getSpeakerArrangement(VstSpeakerArrangement** pluginInput,
                                     VstSpeakerArrangement** pluginOutput);
  virtual bool getHostVendorString(char* text);
  virtual bool getHostProductString(char* text);
  virtual int32_t getHostVendorVersion();
  virtual intptr_t hostVendorSpecific(int32_t arg1, intptr_t arg2, void* ptr, float arg3);
  virtual bool canHostDo(char* text);
  virtual void isSynth(bool state = true);
  virtual void noTail(bool state = true);
  virtual int32_t getHostLanguage();
  virtual void* openWindow(VstWindow* window);
  virtual bool closeWindow(VstWindow* window);
  virtual void* getDirectory();
  virtual bool updateDisplay();
  virtual bool processVariableIo(VstVariableIo* varIo);
  virtual bool setSpeakerArrangement(VstSpeakerArrangement* pluginInput,
                                     VstSpeakerArrangement* pluginOutput);
  virtual void setBlockSizeAndSampleRate(int32_t size, float rate);
  virtual bool setBypass(bool onOff);
  // The host owns the buffer and passes no size. The interface allows 32 characters here and 64
  // for the vendor and product strings.
  virtual bool getEffectName(char* name);
  virtual bool getErrorText(char* text);
  virtual bool getVendorString(char* text);
  virtual bool getProductString(char* text);
  virtual int32_t getVendorVersion();
  virtual intptr_t vendorSpecific(int32_t arg1, intptr_t arg2, void* ptr, float arg3);
  // The answer has three values: 1 for yes, -1 for no and 0 for not known.
  virtual int32_t canDo(char* text);
  virtual void* getIcon();
  virtual bool setViewPosition(int32_t x, int32_t y);
  virtual int32_t getGetTailSize();
  virtual int32_t fxIdle();
  virtual bool getParameterProperties(int32_t index, VstParameterProperties* properties);
  virtual bool keysRequired();
  virtual int32_t getVstVersion();
  virtual int32_t getMidiProgramName(int32_t channel, MidiProgramName* name);
  virtual int32_t getCurrentMidiProgram(int32_t channel, MidiProgramName* current);
  virtual int32_t getMidiProgramCategory(int32_t channel, MidiProgramCategory* category);
  virtual bool hasMidiProgramsChanged(int32_t channel);
  virtual bool getMidiKeyName(int32_t channel, MidiKeyName* keyName);
  virtual bool beginSetProgram();
  virtual bool endSetProgram();
  // Call this when the user grabs a control, and endEdit with the same index on release, so that
  // the host can record the moves between them as one automation gesture.
  virtual bool beginEdit(int32_t index);
  virtual bool endEdit(int32_t index);
  virtual bool openFileSelector(VstFileSelect* select);

  // Not part of the slot table.
  bool sendVstEventsToHost(VstEvents* events);
  bool closeFileSelector(VstFileSelect* select);
};
