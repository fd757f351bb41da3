/*
 * Carries the host's plain function calls to a plug-in object and supplies neutral defaults for
 * the operations it does not override. The constructor fills the embedded record with the entry
 * functions; each of them finds the object through that record and calls a virtual method, with
 * opcodes going through the dispatcher's switch. Calls to the host take the opposite path, through
 * CallHost. effClose ends the object's life: the dispatch entry runs close, then deletes the
 * object together with the record inside it, so the host must not use the record afterwards.
 */
#include "instrument/audio_effect.h"

#include <cmath>
#include <cstring>

#include "instrument/aeff_editor.h"
#include "instrument/vst_strings.h"

namespace {

// Null for a missing record and also for one whose object field effClose has cleared, so the entry
// functions need only this one test.
AudioEffect* EffectObject(AEffect* effect) {
  return effect ? static_cast<AudioEffect*>(effect->object) : nullptr;
}

void WriteEmptyText(char* text) {
  if (text) text[0] = '\0';
}

// A meter value scaled into the host's integer range; values no float-to-integer conversion
// could hold are held at the ends.
intptr_t VuToHost(float vu) {
  // Full scale 1.0 becomes 32767 and 0.5 becomes 16383 after truncation. Larger readings are not
  // cut at 32767: 2.0 gives 65534.
  const double scaled = static_cast<double>(vu) * 32767.0;
  // The comparison is negated so that NaN, which fails every ordered comparison, also enters this
  // branch and becomes 0 instead of reaching the cast.
  if (!(scaled > -2147483647.0)) return std::isnan(scaled) ? 0 : -2147483647;
  if (scaled > 2147483647.0) return 2147483647;
  return static_cast<intptr_t>(scaled);
}

}  // namespace

// With a count of 3, index 1 stays 1, index 7 becomes 2 and index -1 is refused. On refusal the
// output is left unwritten, so callers test the result before using it.
bool ClampHostIndex(intptr_t index, int32_t count, int32_t* clamped) {
  if (index < 0 || count <= 0) return false;
  *clamped = index >= count ? count - 1 : static_cast<int32_t>(index);
  return true;
}

AudioEffect::AudioEffect(audioMasterCallback host, int32_t programs, int32_t params)
    : sampleRate(44100.0f),
      editor(nullptr),
      audioMaster(host),
      numPrograms(programs),
      numParams(params),
      curProgram(0),
      blockSize(1024) {
  // Clearing first gives every field not set below a zero value, including the quality and delay
  // fields that have their own setters.
  std::memset(&cEffect, 0, sizeof cEffect);
  cEffect.magic = kEffectMagic;
  cEffect.dispatcher = DispatchEffectEntry;
  cEffect.process = ProcessEntry;
  cEffect.setParameter = SetParameterEntry;
  cEffect.getParameter = GetParameterEntry;
  // The counts are kept twice: the dispatcher checks against the object's members, the parameter
  // entry functions against this record. A change to one has to be made in the other.
  cEffect.numPrograms = programs;
  cEffect.numParams = params;
  // One input and two outputs hold until a plug-in calls setNumInputs or setNumOutputs.
  cEffect.numInputs = 1;
  cEffect.numOutputs = 2;
  cEffect.flags = 0;
  cEffect.ioRatio = 1.0f;
  cEffect.object = this;
  cEffect.user = nullptr;
  cEffect.uniqueID = FourCharCode('N', 'o', 'E', 'f');
  cEffect.version = 1;
  cEffect.processReplacing = ProcessReplacingEntry;
}

// The derived plug-in's destructor has already run by now, so an editor's destructor must not rely
// on the plug-in's own members. The field is emptied before the delete, so anything that looks at
// it during the editor's teardown finds no editor.
AudioEffect::~AudioEffect() {
  AEffEditor* owned = editor;
  editor = nullptr;
  delete owned;
}

// An editor attached earlier is not deleted here; the destructor deletes only the one attached
// last. Null detaches the editor and clears the flag.
void AudioEffect::setEditor(AEffEditor* newEditor) {
  editor = newEditor;
  SetEffectFlag(effFlagsHasEditor, newEditor != nullptr);
}

void AudioEffect::SetEffectFlag(int32_t flag, bool state) {
  if (state) {
    cEffect.flags |= flag;
  } else {
    cEffect.flags &= ~flag;
  }
}

intptr_t AudioEffect::CallHost(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                               float opt) {
  return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

void AudioEffect::setParameter(int32_t, float) {}

float AudioEffect::getParameter(int32_t) { return 0.0f; }

// The plug-in takes the value before the host is told, so a host that reads the parameter back
// from inside the callback can already see the new one.
void AudioEffect::setParameterAutomated(int32_t index, float value) {
  setParameter(index, value);
  CallHost(audioMasterAutomate, index, 0, nullptr, value);
}

// Leaves the output buffers untouched; a plug-in that announces canProcessReplacing has to
// override this.
void AudioEffect::processReplacing(float**, float**, int32_t) {}

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                 float opt) {
  int32_t clamped = 0;
  switch (opcode) {
    case effOpen:
      open();
      return 0;
    case effClose:
      close();
      return 0;
    case effSetProgram:
      // With 4 programs, a request for 9 selects program 3, while -1 leaves the current program as
      // it is.
      if (ClampHostIndex(value, numPrograms, &clamped)) setProgram(clamped);
      return 0;
    case effGetProgram:
      return getProgram();
    case effSetProgramName:
      setProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetProgramName:
      getProgramName(static_cast<char*>(ptr));
      return 0;
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName: {
      char* text = static_cast<char*>(ptr);
      // A negative index, or a plug-in without parameters, still gets an empty string, so the host
      // does not show what its buffer held before. An index past the end describes the last
      // parameter.
      if (!ClampHostIndex(index, numParams, &clamped)) {
        WriteEmptyText(text);
        return 0;
      }
      if (opcode == effGetParamLabel) {
        getParameterLabel(clamped, text);
      } else if (opcode == effGetParamDisplay) {
        getParameterDisplay(clamped, text);
      } else {
        getParameterName(clamped, text);
      }
      return 0;
    }
    case effGetVu:
      return VuToHost(getVu());
    case effSetSampleRate:
      setSampleRate(opt);
      return 0;
    case effSetBlockSize:
      setBlockSize(static_cast<int32_t>(value));
      return 0;
    case effMainsChanged:
      // Zero switches processing off; any other value switches it on.
      if (value == 0) {
        suspend();
      } else {
        resume();
      }
      return 0;
    case effEditGetRect:
      // 1 means the rectangle pointer was written; 0 covers both a missing editor and an editor
      // that refused.
      return editor ? (editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0) : 0;
    case effEditOpen:
      return editor ? (editor->open(ptr) ? 1 : 0) : 0;
    case effEditClose:
      if (editor) editor->close();
      return 0;
    case effEditIdle:
      if (editor) editor->idle();
      return 0;
    case effIdentify:
      // A fixed reply, 0x4E764566, unrelated to the plug-in's uniqueID, which setUniqueID changes.
      return FourCharCode('N', 'v', 'E', 'f');
    case effGetChunk:
      // A non-zero index asks for the current program alone, zero for the whole bank. The return
      // value is the number of bytes behind the pointer handed out, so the default 0 means no
      // data.
      return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
      return setChunk(ptr, static_cast<int32_t>(value), index != 0);
    default:
      // effEditDraw, effEditMouse, effEditKey, effEditTop, effEditSleep and unknown opcodes.
      return 0;
  }
}

void AudioEffect::open() {}

void AudioEffect::close() {}

int32_t AudioEffect::getProgram() { return curProgram; }

void AudioEffect::setProgram(int32_t program) { curProgram = program; }

// The name is the host's input; it is not written to.
void AudioEffect::setProgramName(char*) {}

void AudioEffect::getProgramName(char* name) { WriteEmptyText(name); }

void AudioEffect::getParameterLabel(int32_t, char* label) { WriteEmptyText(label); }

void AudioEffect::getParameterDisplay(int32_t, char* text) { WriteEmptyText(text); }

void AudioEffect::getParameterName(int32_t, char* text) { WriteEmptyText(text); }

float AudioEffect::getVu() { return 0.0f; }

int32_t AudioEffect::getChunk(void**, bool) { return 0; }

int32_t AudioEffect::setChunk(void*, int32_t, bool) { return 0; }

void AudioEffect::setSampleRate(float rate) { sampleRate = rate; }

void AudioEffect::setBlockSize(int32_t size) { blockSize = size; }

void AudioEffect::suspend() {}

void AudioEffect::resume() {}

void AudioEffect::setUniqueID(int32_t id) { cEffect.uniqueID = id; }

// Writes to the record the host already holds but sends no notice; AudioEffectX::ioChanged does
// that.
void AudioEffect::setNumInputs(int32_t inputs) { cEffect.numInputs = inputs; }

void AudioEffect::setNumOutputs(int32_t outputs) { cEffect.numOutputs = outputs; }

void AudioEffect::hasVu(bool state) { SetEffectFlag(effFlagsHasVu, state); }

void AudioEffect::hasClip(bool state) { SetEffectFlag(effFlagsHasClip, state); }

void AudioEffect::canMono(bool state) { SetEffectFlag(effFlagsCanMono, state); }

void AudioEffect::canProcessReplacing(bool state) { SetEffectFlag(effFlagsCanReplacing, state); }

void AudioEffect::programsAreChunks(bool state) { SetEffectFlag(effFlagsProgramChunks, state); }

void AudioEffect::setRealtimeQualities(int32_t qualities) { cEffect.realQualities = qualities; }

void AudioEffect::setOfflineQualities(int32_t qualities) { cEffect.offQualities = qualities; }

void AudioEffect::setInitialDelay(int32_t delay) { cEffect.initialDelay = delay; }

float AudioEffect::getSampleRate() { return sampleRate; }

int32_t AudioEffect::getBlockSize() { return blockSize; }

int32_t AudioEffect::getMasterVersion() {
  const intptr_t version = CallHost(audioMasterVersion);
  // A missing callback and a host that answers 0 both count as version 1.
  return version == 0 ? 1 : static_cast<int32_t>(version);
}

int32_t AudioEffect::getCurrentUniqueId() {
  return static_cast<int32_t>(CallHost(audioMasterCurrentId));
}

void AudioEffect::masterIdle() { CallHost(audioMasterIdle); }

bool AudioEffect::isInputConnected(int32_t input) {
  // The host answers 0 for a connected pin, so the test is reversed and a plug-in without a
  // callback sees its pins as connected. The value argument tells inputs (0) from outputs (1).
  return CallHost(audioMasterPinConnected, input, 0) == 0;
}

bool AudioEffect::isOutputConnected(int32_t output) {
  return CallHost(audioMasterPinConnected, output, 1) == 0;
}

// The leading :: picks the free function. Without it the name would find this member again and the
// call would never end.
void AudioEffect::dB2string(float value, char* text) { ::dB2string(value, text); }

void AudioEffect::Hz2string(float samples, char* text) {
  ::Hz2string(samples, getSampleRate(), text);
}

void AudioEffect::ms2string(float samples, char* text) {
  ::ms2string(samples, getSampleRate(), text);
}

void AudioEffect::float2string(float value, char* text) { ::float2string(value, text); }

void AudioEffect::long2string(int32_t value, char* text) { ::long2string(value, text); }

extern "C" {

intptr_t DispatchEffectEntry(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                             void* ptr, float opt) {
  AudioEffect* object = EffectObject(effect);
  if (!object) return 0;
  // An operation that runs out of memory fails; nothing unwinds into the host.
  intptr_t result = 0;
  try {
    result = object->dispatcher(opcode, index, value, ptr, opt);
  } catch (...) {
    result = 0;
  }
  // The object goes even when close threw, because the catch above lets control reach this point.
  // The field must be cleared before the delete: the record is part of the object, and a call
  // arriving during destruction then finds null. The host gets 1 in place of the dispatcher's
  // result.
  if (opcode == effClose) {
    effect->object = nullptr;
    delete object;
    return 1;
  }
  return result;
}

void ProcessEntry(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames) {
  // With no object the call is dropped and the output buffers keep their contents.
  if (AudioEffect* object = EffectObject(effect)) object->process(inputs, outputs, sampleFrames);
}

void ProcessReplacingEntry(AEffect* effect, float** inputs, float** outputs,
                           int32_t sampleFrames) {
  if (AudioEffect* object = EffectObject(effect)) {
    object->processReplacing(inputs, outputs, sampleFrames);
  }
}

// A host's parameter index outside 0..numParams - 1 addresses nothing: moving it onto another
// parameter would change a value nobody asked to change.
void SetParameterEntry(AEffect* effect, int32_t index, float value) {
  AudioEffect* object = EffectObject(effect);
  if (object && index >= 0 && index < effect->numParams) object->setParameter(index, value);
}

float GetParameterEntry(AEffect* effect, int32_t index) {
  AudioEffect* object = EffectObject(effect);
  // An object can only come from a non-null record, so numParams is readable here. Unlike the text
  // opcodes, nothing is clamped: with 8 parameters, index 8 reads as 0.
  if (object && index >= 0 && index < effect->numParams) return object->getParameter(index);
  return 0.0f;
}

}  // extern "C"

