/*
 * Adds the extended VST 2 operations to the base plug-in, in both directions. Opcodes from the
 * host are unpacked from the generic index, value, pointer and float arguments into typed virtual
 * calls, and those not listed go on to AudioEffect::dispatcher. The defaults mostly decline, so a
 * plug-in overrides just what it supports. Requests to the host pack their arguments the same way
 * and go through CallHost; without a callback they yield 0, null or false, except updateSampleRate
 * and updateBlockSize, which return the stored setting.
 */
#include "instrument/audio_effect_x.h"

#include "instrument/aeff_editor.h"

namespace {

intptr_t FromBool(bool b) { return b ? 1 : 0; }

}  // namespace

AudioEffectX::AudioEffectX(audioMasterCallback host, int32_t programs, int32_t params)
    : AudioEffect(host, programs, params) {}

AudioEffectX::~AudioEffectX() = default;

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt) {
  int32_t clamped = 0;
  switch (opcode) {
    case effProcessEvents:
      return processEvents(static_cast<VstEvents*>(ptr));
    case effCanBeAutomated:
      // With 8 parameters, index 20 asks about parameter 7, while -1 answers 0 without calling the
      // plug-in.
      return ClampHostIndex(index, numParams, &clamped) ? FromBool(canParameterBeAutomated(clamped))
                                                        : 0;
    case effString2Parameter:
      // The text pointer is passed on unchecked, so an override has to handle null itself.
      return ClampHostIndex(index, numParams, &clamped)
                 ? FromBool(string2parameter(clamped, static_cast<char*>(ptr)))
                 : 0;
    case effGetNumProgramCategories:
      return getNumCategories();
    case effGetProgramNameIndexed:
      // The program number arrives in index and the category in value, but the method takes the
      // category first. Only the program is range checked.
      return ClampHostIndex(index, numPrograms, &clamped)
                 ? FromBool(getProgramNameIndexed(static_cast<int32_t>(value), clamped,
                                                  static_cast<char*>(ptr)))
                 : 0;
    case effCopyProgram:
      return ClampHostIndex(index, numPrograms, &clamped) ? FromBool(copyProgram(clamped)) : 0;
    case effConnectInput:
      // Pin numbers are passed on as they came, without clamping, and the host gets 1 whatever the
      // plug-in does with the news.
      inputConnected(index, value != 0);
      return 1;
    case effConnectOutput:
      outputConnected(index, value != 0);
      return 1;
    case effGetInputProperties:
      // Neither the pin index nor the pointer is checked here; an override must test both before
      // it fills the record.
      return FromBool(getInputProperties(index, static_cast<VstPinProperties*>(ptr)));
    case effGetOutputProperties:
      return FromBool(getOutputProperties(index, static_cast<VstPinProperties*>(ptr)));
    case effGetPlugCategory:
      return getPlugCategory();
    case effGetCurrentPosition:
      return reportCurrentPosition();
    case effGetDestinationBuffer:
      // The buffer address travels as an integer, so the null default reaches the host as 0.
      return reinterpret_cast<intptr_t>(reportDestinationBuffer());
    case effOfflineNotify:
      // FromBool gives 0 or 1, so the mask leaves the answer unchanged here and in the next two
      // cases.
      return FromBool(offlineNotify(static_cast<VstAudioFile*>(ptr), static_cast<int32_t>(value),
                                    index != 0)) & 0xFF;
    case effOfflinePrepare:
      return FromBool(offlinePrepare(static_cast<VstOfflineTask*>(ptr),
                                     static_cast<int32_t>(value))) & 0xFF;
    case effOfflineRun:
      return FromBool(offlineRun(static_cast<VstOfflineTask*>(ptr),
                                 static_cast<int32_t>(value))) & 0xFF;
    case effProcessVarIo:
      return FromBool(processVariableIo(static_cast<VstVariableIo*>(ptr)));
    case effSetSpeakerArrangement:
      // Two pointers have to fit in one call: the input arrangement travels in value as an
      // integer, the output arrangement in ptr.
      return FromBool(setSpeakerArrangement(reinterpret_cast<VstSpeakerArrangement*>(value),
                                            static_cast<VstSpeakerArrangement*>(ptr)));
    case effSetBlockSizeAndSampleRate:
      // The size comes in value and the rate in the float argument, so both change within one
      // call.
      setBlockSizeAndSampleRate(static_cast<int32_t>(value), opt);
      return 1;
    case effSetBypass:
      return FromBool(setBypass(value != 0));
    case effGetEffectName:
      // The text opcodes hand over the host's buffer with no size, so an override has to keep
      // within the lengths the VST interface allows. False tells the host that no text was
      // supplied.
      return FromBool(getEffectName(static_cast<char*>(ptr)));
    case effGetErrorText:
      return FromBool(getErrorText(static_cast<char*>(ptr)));
    case effGetVendorString:
      return FromBool(getVendorString(static_cast<char*>(ptr)));
    case effGetProductString:
      return FromBool(getProductString(static_cast<char*>(ptr)));
    case effGetVendorVersion:
      return getVendorVersion();
    case effVendorSpecific:
      // All four arguments pass through untouched, and the result keeps its full pointer width.
      return vendorSpecific(index, value, ptr, opt);
    case effCanDo:
      return canDo(static_cast<char*>(ptr));
    case effGetTailSize:
      return getGetTailSize();
    case effIdle:
      return fxIdle();
    case effGetIcon:
      return reinterpret_cast<intptr_t>(getIcon());
    case effSetViewPosition:
      return FromBool(setViewPosition(index, static_cast<int32_t>(value)));
    case effGetParameterProperties:
      return ClampHostIndex(index, numParams, &clamped)
                 ? FromBool(getParameterProperties(clamped,
                                                   static_cast<VstParameterProperties*>(ptr)))
                 : 0;
    case effKeysRequired:
      // The answer is reversed: 0 means keys are needed, 1 means they are not. The default
      // keysRequired therefore reports 1.
      return keysRequired() ? 0 : 1;
    case effGetVstVersion:
      return getVstVersion();
    case effEditKeyDown:
    case effEditKeyUp: {
      // Without an editor the key counts as not handled, which leaves the host free to use it.
      if (!editor) return 0;
      VstKeyCode keyCode;
      keyCode.character = index;
      // Only the low byte is kept: a value of 0x141 gives 0x41.
      keyCode.virt = static_cast<unsigned char>(value & 0xFF);
      // Modifier bits arrive as a float. Going through int32_t first keeps the narrowing defined
      // for numbers above 255: 6.0 gives 6, and 260.0 wraps to 4.
      keyCode.modifiers = static_cast<unsigned char>(static_cast<int32_t>(opt));
      return opcode == effEditKeyDown ? editor->onKeyDown(keyCode) : editor->onKeyUp(keyCode);
    }
    case effSetEditKnobMode:
      return editor ? FromBool(editor->setKnobMode(static_cast<int32_t>(value))) : 0;
    case effGetMidiProgramName:
      // In the MIDI name opcodes index goes through unchecked, and the record pointer may carry
      // both the question and the answer, so an override validates both.
      return getMidiProgramName(index, static_cast<MidiProgramName*>(ptr));
    case effGetCurrentMidiProgram:
      return getCurrentMidiProgram(index, static_cast<MidiProgramName*>(ptr));
    case effGetMidiProgramCategory:
      return getMidiProgramCategory(index, static_cast<MidiProgramCategory*>(ptr));
    case effHasMidiProgramsChanged:
      return FromBool(hasMidiProgramsChanged(index));
    case effGetMidiKeyName:
      return FromBool(getMidiKeyName(index, static_cast<MidiKeyName*>(ptr)));
    case effBeginSetProgram:
      return FromBool(beginSetProgram());
    case effEndSetProgram:
      return FromBool(endSetProgram());
    default:
      // The base handles open, close, programs, chunks, audio settings and the editor window. A
      // plug-in that overrides dispatcher must pass its unhandled opcodes on in the same way, or
      // these stop working.
      return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
  }
}

// Plug-in side defaults.

AEffEditor* AudioEffectX::getEditor() { return editor; }

int32_t AudioEffectX::processEvents(VstEvents*) { return 0; }

// Permissive, unlike most defaults here: a plug-in overrides this to keep a parameter out of
// automation.
bool AudioEffectX::canParameterBeAutomated(int32_t) { return true; }

bool AudioEffectX::string2parameter(int32_t, char*) { return false; }

float AudioEffectX::getChannelParameter(int32_t, int32_t) { return 0.0f; }

int32_t AudioEffectX::getNumCategories() { return 1; }

bool AudioEffectX::getProgramNameIndexed(int32_t, int32_t, char*) { return false; }

bool AudioEffectX::copyProgram(int32_t) { return false; }

void AudioEffectX::inputConnected(int32_t, bool) {}

void AudioEffectX::outputConnected(int32_t, bool) {}

bool AudioEffectX::getInputProperties(int32_t, VstPinProperties*) { return false; }

bool AudioEffectX::getOutputProperties(int32_t, VstPinProperties*) { return false; }

int32_t AudioEffectX::getPlugCategory() {
  // Derived from the flag that isSynth sets, so a synth has to call isSynth before the host asks
  // for its category.
  return (cEffect.flags & effFlagsIsSynth) ? kPlugCategSynth : kPlugCategUnknown;
}

void AudioEffectX::wantAsyncOperation(bool state) { SetEffectFlag(effFlagsExtIsAsync, state); }

void AudioEffectX::hasExternalBuffer(bool state) { SetEffectFlag(effFlagsExtHasBuffer, state); }

int32_t AudioEffectX::reportCurrentPosition() { return 0; }

float* AudioEffectX::reportDestinationBuffer() { return nullptr; }

bool AudioEffectX::offlineNotify(VstAudioFile*, int32_t, bool) { return false; }

bool AudioEffectX::offlinePrepare(VstOfflineTask*, int32_t) { return false; }

bool AudioEffectX::offlineRun(VstOfflineTask*, int32_t) { return false; }

int32_t AudioEffectX::offlineGetNumPasses() { return 0; }

int32_t AudioEffectX::offlineGetNumMetaPasses() { return 0; }

void AudioEffectX::isSynth(bool state) { SetEffectFlag(effFlagsIsSynth, state); }

void AudioEffectX::noTail(bool state) { SetEffectFlag(effFlagsNoSoundInStop, state); }

bool AudioEffectX::processVariableIo(VstVariableIo*) { return false; }

bool AudioEffectX::setSpeakerArrangement(VstSpeakerArrangement*, VstSpeakerArrangement*) {
  return false;
}

// Stores the fields directly and does not call setBlockSize or setSampleRate. A plug-in that
// recomputes state in those setters must override this method too. The two stores are separate, so
// an audio thread may briefly see the new size with the old rate.
void AudioEffectX::setBlockSizeAndSampleRate(int32_t size, float rate) {
  blockSize = size;
  sampleRate = rate;
}

bool AudioEffectX::setBypass(bool) { return false; }

bool AudioEffectX::getEffectName(char*) { return false; }

bool AudioEffectX::getErrorText(char*) { return false; }

bool AudioEffectX::getVendorString(char*) { return false; }

bool AudioEffectX::getProductString(char*) { return false; }

int32_t AudioEffectX::getVendorVersion() { return 0; }

intptr_t AudioEffectX::vendorSpecific(int32_t, intptr_t, void*, float) { return 0; }

int32_t AudioEffectX::canDo(char*) { return 0; }

void* AudioEffectX::getIcon() { return nullptr; }

bool AudioEffectX::setViewPosition(int32_t, int32_t) { return false; }

int32_t AudioEffectX::getGetTailSize() { return 0; }

int32_t AudioEffectX::fxIdle() { return 0; }

bool AudioEffectX::getParameterProperties(int32_t, VstParameterProperties*) { return false; }

bool AudioEffectX::keysRequired() { return false; }

int32_t AudioEffectX::getVstVersion() { return 2100; }

int32_t AudioEffectX::getMidiProgramName(int32_t, MidiProgramName*) { return 0; }

// -1 rather than 0, since 0 could be taken for the first program.
int32_t AudioEffectX::getCurrentMidiProgram(int32_t, MidiProgramName*) { return -1; }

int32_t AudioEffectX::getMidiProgramCategory(int32_t, MidiProgramCategory*) { return 0; }

bool AudioEffectX::hasMidiProgramsChanged(int32_t) { return false; }

bool AudioEffectX::getMidiKeyName(int32_t, MidiKeyName*) { return false; }

bool AudioEffectX::beginSetProgram() { return false; }

bool AudioEffectX::endSetProgram() { return false; }

// Host-side wrappers: each asks the host through its callback.

int32_t AudioEffectX::wantEvents(int32_t filter) {
  return static_cast<int32_t>(CallHost(audioMasterWantMidi, 0, filter));
}

// The record belongs to the host, and the result is null when there is no callback or the host has
// no time to give, so callers test it before reading. The filter says which fields are wanted.
VstTimeInfo* AudioEffectX::getTimeInfo(int32_t filter) {
  return reinterpret_cast<VstTimeInfo*>(CallHost(audioMasterGetTime, 0, filter));
}

int32_t AudioEffectX::tempoAt(int32_t pos) {
  return static_cast<int32_t>(CallHost(audioMasterTempoAt, 0, pos));
}

bool AudioEffectX::sendVstEventsToHost(VstEvents* events) {
  // Only an answer of exactly 1 counts as delivered; most other yes-or-no requests here accept any
  // positive number.
  return CallHost(audioMasterProcessEvents, 0, 0, events) == 1;
}

int32_t AudioEffectX::getNumAutomatableParameters() {
  return static_cast<int32_t>(CallHost(audioMasterGetNumAutomatableParameters));
}

int32_t AudioEffectX::getParameterQuantization() {
  return static_cast<int32_t>(CallHost(audioMasterGetParameterQuantization));
}

bool AudioEffectX::ioChanged() { return CallHost(audioMasterIOChanged) > 0; }

bool AudioEffectX::needIdle() { return CallHost(audioMasterNeedIdle) > 0; }

bool AudioEffectX::sizeWindow(int32_t width, int32_t height) {
  // Width goes in the index argument and height in value. False means the host did not resize, so
  // the editor should keep its present layout.
  return CallHost(audioMasterSizeWindow, width, height) > 0;
}

// The host's direct reply is not used. The result changes only if the host responds by calling
// back with effSetSampleRate, which updates the field before it is read here; otherwise the
// earlier rate comes back, 44100 at the start.
double AudioEffectX::updateSampleRate() {
  CallHost(audioMasterGetSampleRate);
  return sampleRate;
}

// Works like updateSampleRate: the returned size is the stored one, 1024 until the host sets
// another through effSetBlockSize or the combined opcode.
int32_t AudioEffectX::updateBlockSize() {
  CallHost(audioMasterGetBlockSize);
  return blockSize;
}

int32_t AudioEffectX::getInputLatency() {
  return static_cast<int32_t>(CallHost(audioMasterGetInputLatency));
}

int32_t AudioEffectX::getOutputLatency() {
  return static_cast<int32_t>(CallHost(audioMasterGetOutputLatency));
}

AEffect* AudioEffectX::getPreviousPlug(int32_t) {
  return reinterpret_cast<AEffect*>(CallHost(audioMasterGetPreviousPlug));
}

AEffect* AudioEffectX::getNextPlug(int32_t) {
  return reinterpret_cast<AEffect*>(CallHost(audioMasterGetNextPlug));
}

int32_t AudioEffectX::willProcessReplacing() {
  return static_cast<int32_t>(CallHost(audioMasterWillReplaceOrAccumulate));
}

int32_t AudioEffectX::getCurrentProcessLevel() {
  return static_cast<int32_t>(CallHost(audioMasterGetCurrentProcessLevel));
}

int32_t AudioEffectX::getAutomationState() {
  return static_cast<int32_t>(CallHost(audioMasterGetAutomationState));
}

// The source flag takes the index argument, and option goes in value.
bool AudioEffectX::offlineRead(VstOfflineTask* offline, int32_t option, bool readSource) {
  return CallHost(audioMasterOfflineRead, readSource ? 1 : 0, option, offline) > 0;
}

bool AudioEffectX::offlineWrite(VstOfflineTask* offline, int32_t option) {
  return CallHost(audioMasterOfflineWrite, 0, option, offline) > 0;
}

bool AudioEffectX::offlineStart(VstAudioFile* files, int32_t numAudioFiles,
                                int32_t numNewAudioFiles) {
  // The counts swap places on the way out: for 3 files of which 1 is new, index carries 1 and
  // value carries 3.
  return CallHost(audioMasterOfflineStart, numNewAudioFiles, numAudioFiles, files) > 0;
}

bool AudioEffectX::offlineGetCurrentPass() {
  return CallHost(audioMasterOfflineGetCurrentPass) > 0;
}

bool AudioEffectX::offlineGetCurrentMetaPass() {
  return CallHost(audioMasterOfflineGetCurrentMetaPass) > 0;
}

int32_t AudioEffectX::setOutputSamplerate(float rate) {
  // The rate travels in the float argument, so the integer and pointer arguments are only fillers.
  return static_cast<int32_t>(CallHost(audioMasterSetOutputSampleRate, 0, 0, nullptr, rate));
}

bool AudioEffectX::getSpeakerArrangement(VstSpeakerArrangement** pluginInput,
                                         VstSpeakerArrangement** pluginOutput) {
  // Packed like effSetSpeakerArrangement, input in value and output in ptr, but here both are
  // addresses of pointers for the host to fill. Their contents count only when the result is true.
  return CallHost(audioMasterGetOutputSpeakerArrangement, 0,
                  reinterpret_cast<intptr_t>(pluginInput), pluginOutput) > 0;
}

// No length is sent, so the caller must supply a buffer large enough for the longest text the
// interface permits, and use it only on true.
bool AudioEffectX::getHostVendorString(char* text) {
  return CallHost(audioMasterGetVendorString, 0, 0, text) > 0;
}

bool AudioEffectX::getHostProductString(char* text) {
  return CallHost(audioMasterGetProductString, 0, 0, text) > 0;
}

int32_t AudioEffectX::getHostVendorVersion() {
  return static_cast<int32_t>(CallHost(audioMasterGetVendorVersion));
}

intptr_t AudioEffectX::hostVendorSpecific(int32_t arg1, intptr_t arg2, void* ptr, float arg3) {
  return CallHost(audioMasterVendorSpecific, arg1, arg2, ptr, arg3);
}

// A host may answer with a negative number for a definite no and 0 for not knowing; both become
// false here.
bool AudioEffectX::canHostDo(char* text) { return CallHost(audioMasterCanDo, 0, 0, text) > 0; }

int32_t AudioEffectX::getHostLanguage() {
  return static_cast<int32_t>(CallHost(audioMasterGetLanguage));
}

// The returned handle is the host's, null on failure; closeWindow takes the same VstWindow record
// to end it.
void* AudioEffectX::openWindow(VstWindow* window) {
  return reinterpret_cast<void*>(CallHost(audioMasterOpenWindow, 0, 0, window));
}

bool AudioEffectX::closeWindow(VstWindow* window) {
  return CallHost(audioMasterCloseWindow, 0, 0, window) > 0;
}

void* AudioEffectX::getDirectory() {
  return reinterpret_cast<void*>(CallHost(audioMasterGetDirectory));
}

// Any non-zero answer counts as yes here and in the edit and file selector calls below, even a
// negative one, which the > 0 tests above would reject.
bool AudioEffectX::updateDisplay() { return CallHost(audioMasterUpdateDisplay) != 0; }

// Opens an edit gesture on one parameter. The setParameterAutomated calls for it follow, and
// endEdit with the same index closes it, so the host can record the movement as one.
bool AudioEffectX::beginEdit(int32_t index) { return CallHost(audioMasterBeginEdit, index) != 0; }

bool AudioEffectX::endEdit(int32_t index) { return CallHost(audioMasterEndEdit, index) != 0; }

bool AudioEffectX::openFileSelector(VstFileSelect* select) {
  // A null record is refused before the host is asked, so the callback does not have to cope with
  // one.
  return select && CallHost(audioMasterOpenFileSelector, 0, 0, select) != 0;
}

// Takes the record that openFileSelector was given, so that the host can release what it allocated
// for the selection; call it after a successful open, once the paths have been read.
bool AudioEffectX::closeFileSelector(VstFileSelect* select) {
  return select && CallHost(audioMasterCloseFileSelector, 0, 0, select) != 0;
}
