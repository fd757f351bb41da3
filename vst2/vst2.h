// Declarations of the published VST 2 plug-in interface, written for this project.
//
// This header is the only code the sequencer and the instrument share. Both sides pass these
// structures by pointer during a call, so their layouts must match what every other VST 2 host
// and plug-in compiled for the same platform uses: natural alignment, pointer-sized fields where
// the interface has pointers. The sizes and offsets are pinned below for 32-bit and 64-bit builds.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// Describes the binary contract through which a host drives a plug-in. The library's entry point
// takes the host's callback and returns an AEffect. From then on the host works through the
// function pointers in that structure, and the plug-in calls back through the callback it was
// given. Numbered opcodes select most operations, and the same index, value, ptr and opt arguments
// take a different meaning for each. The remaining structures are what ptr or a returned address
// refers to for particular opcodes, such as event lists, transport time and property records. The
// inline helpers index event lists, and compile-time checks stop a build whose layouts differ.
struct AEffect;

// The host callback every plug-in receives, and the dispatcher every plug-in exposes.
typedef intptr_t (*audioMasterCallback)(AEffect* effect, int32_t opcode, int32_t index,
                                        intptr_t value, void* ptr, float opt);
// Has the same shape as the host callback, but calls run the other way. The result is intptr_t so
// that one signature can return a number or an address; an int32_t would cut a 64-bit address in
// half. No calling convention is named, so the compiler's default applies, and on 32-bit x86 both
// sides need the same one.
typedef intptr_t (*AEffectDispatcherProc)(AEffect* effect, int32_t opcode, int32_t index,
                                          intptr_t value, void* ptr, float opt);
// Both arrays hold one pointer per channel, numInputs and numOutputs of them, and each pointer
// leads to a buffer of at least sampleFrames samples.
typedef void (*AEffectProcessProc)(AEffect* effect, float** inputs, float** outputs,
                                   int32_t sampleFrames);
typedef void (*AEffectProcessDoubleProc)(AEffect* effect, double** inputs, double** outputs,
                                         int32_t sampleFrames);
// Parameter values cross the interface normalised to 0.0 to 1.0; the plug-in maps them to its own
// units.
typedef void (*AEffectSetParameterProc)(AEffect* effect, int32_t index, float parameter);
typedef float (*AEffectGetParameterProc)(AEffect* effect, int32_t index);

// The entry points a plug-in library exports ("VSTPluginMain", older libraries "main").
typedef AEffect* (*VstPluginMainProc)(audioMasterCallback host);

// 'VstP'
const int32_t kEffectMagic = 0x56737450;

// Field order is part of the contract, because the other side was compiled separately and reads by
// offset. Inserting, removing or widening a field moves everything after it.
struct AEffect {
  // Holds kEffectMagic, so a host can check it before using the function pointers. On a 64-bit
  // build four bytes of padding follow.
  int32_t magic;
  AEffectDispatcherProc dispatcher;
  // Adds its result to what the output buffers already hold, whereas processReplacing overwrites
  // them. A caller that mixes up the two hears stale samples or loses a mix.
  AEffectProcessProc process;  // accumulating process, deprecated
  AEffectSetParameterProc setParameter;
  AEffectGetParameterProc getParameter;
  int32_t numPrograms;
  int32_t numParams;
  int32_t numInputs;
  int32_t numOutputs;
  int32_t flags;
  intptr_t resvd1;
  intptr_t resvd2;
  // The plug-in's latency in samples, which a host can use to line tracks up. At 44,100 Hz, 441
  // means 10 ms.
  int32_t initialDelay;
  int32_t realQualities;
  int32_t offQualities;
  float ioRatio;
  void* object;  // the plug-in's own object
  void* user;    // free for the host
  int32_t uniqueID;
  int32_t version;
  AEffectProcessProc processReplacing;
  // Meaningful only when effFlagsCanDoubleReplacing is set in flags, so test the bit before
  // calling through it.
  AEffectProcessDoubleProc processDoubleReplacing;
  // Keeps the structure at its published size; shrinking it would break the size checks below.
  char future[56];
};

// AEffect::flags
enum {
  effFlagsHasEditor = 1 << 0,
  effFlagsHasClip = 1 << 1,
  effFlagsHasVu = 1 << 2,
  effFlagsCanMono = 1 << 3,
  effFlagsCanReplacing = 1 << 4,
  effFlagsProgramChunks = 1 << 5,
  // Bits 6 and 7 are skipped, so this is 256, not 64. A synth that also has an editor and
  // replacing output carries 256 + 1 + 16 = 273.
  effFlagsIsSynth = 1 << 8,
  effFlagsNoSoundInStop = 1 << 9,
  effFlagsExtIsAsync = 1 << 10,
  effFlagsExtHasBuffer = 1 << 11,
  effFlagsCanDoubleReplacing = 1 << 12,
};

// Dispatcher opcodes (host to plug-in).
enum {
  // These numbers are what travels between separately built binaries, so they can't be renumbered
  // or reused. Open comes before the other dispatcher calls.
  effOpen = 0,
  // The plug-in frees itself here, so the AEffect pointer must not be used after this call.
  effClose = 1,
  effSetProgram = 2,
  effGetProgram = 3,
  effSetProgramName = 4,
  effGetProgramName = 5,
  effGetParamLabel = 6,
  effGetParamDisplay = 7,
  effGetParamName = 8,
  effGetVu = 9,
  // The rate travels in opt, the float argument, whereas effSetBlockSize passes its count in
  // value.
  effSetSampleRate = 10,
  effSetBlockSize = 11,
  // A value of 1 switches processing on and 0 switches it off. Rate and block size are set while
  // it is off, since plug-ins may size their buffers from them.
  effMainsChanged = 12,
  effEditGetRect = 13,
  effEditOpen = 14,
  effEditClose = 15,
  effEditDraw = 16,
  effEditMouse = 17,
  effEditKey = 18,
  effEditIdle = 19,
  effEditTop = 20,
  effEditSleep = 21,
  effIdentify = 22,
  // The plug-in stores the address of its own data through ptr and returns the byte count. The
  // memory stays the plug-in's, so a host copies it and doesn't free it.
  effGetChunk = 23,
  effSetChunk = 24,
  // Sent before the process call for the block its events belong to, since their deltaFrames count
  // from that block's start.
  effProcessEvents = 25,
  effCanBeAutomated = 26,
  effString2Parameter = 27,
  effGetNumProgramCategories = 28,
  effGetProgramNameIndexed = 29,
  effCopyProgram = 30,
  effConnectInput = 31,
  effConnectOutput = 32,
  effGetInputProperties = 33,
  effGetOutputProperties = 34,
  effGetPlugCategory = 35,
  effGetCurrentPosition = 36,
  effGetDestinationBuffer = 37,
  effOfflineNotify = 38,
  effOfflinePrepare = 39,
  effOfflineRun = 40,
  effProcessVarIo = 41,
  effSetSpeakerArrangement = 42,
  effSetBlockSizeAndSampleRate = 43,
  effSetBypass = 44,
  effGetEffectName = 45,
  effGetErrorText = 46,
  effGetVendorString = 47,
  effGetProductString = 48,
  effGetVendorVersion = 49,
  effVendorSpecific = 50,
  effCanDo = 51,
  effGetTailSize = 52,
  effIdle = 53,
  effGetIcon = 54,
  effSetViewPosition = 55,
  effGetParameterProperties = 56,
  effKeysRequired = 57,
  effGetVstVersion = 58,
  effEditKeyDown = 59,
  effEditKeyUp = 60,
  effSetEditKnobMode = 61,
  effGetMidiProgramName = 62,
  effGetCurrentMidiProgram = 63,
  effGetMidiProgramCategory = 64,
  effHasMidiProgramsChanged = 65,
  effGetMidiKeyName = 66,
  effBeginSetProgram = 67,
  effEndSetProgram = 68,
  effGetSpeakerArrangement = 69,
  effShellGetNextPlugin = 70,
  effStartProcess = 71,
  effStopProcess = 72,
  effSetTotalSampleToProcess = 73,
  effSetPanLaw = 74,
  effBeginLoadBank = 75,
  effBeginLoadProgram = 76,
  effSetProcessPrecision = 77,
  effGetNumMidiInputChannels = 78,
  effGetNumMidiOutputChannels = 79,
};

// Host callback opcodes (plug-in to host).
enum {
  audioMasterAutomate = 0,
  audioMasterVersion = 1,
  audioMasterCurrentId = 2,
  audioMasterIdle = 3,
  audioMasterPinConnected = 4,
  // Follows 4 directly in this list: the number 5 is left out on purpose of the numbering, so the
  // explicit values must stay.
  audioMasterWantMidi = 6,
  // The answer is the address of a VstTimeInfo cast to intptr_t, or 0 when the host has none to
  // give, so the caller checks it before reading.
  audioMasterGetTime = 7,
  audioMasterProcessEvents = 8,
  audioMasterSetTime = 9,
  audioMasterTempoAt = 10,
  audioMasterGetNumAutomatableParameters = 11,
  audioMasterGetParameterQuantization = 12,
  audioMasterIOChanged = 13,
  audioMasterNeedIdle = 14,
  audioMasterSizeWindow = 15,
  audioMasterGetSampleRate = 16,
  audioMasterGetBlockSize = 17,
  audioMasterGetInputLatency = 18,
  audioMasterGetOutputLatency = 19,
  audioMasterGetPreviousPlug = 20,
  audioMasterGetNextPlug = 21,
  audioMasterWillReplaceOrAccumulate = 22,
  audioMasterGetCurrentProcessLevel = 23,
  audioMasterGetAutomationState = 24,
  audioMasterOfflineStart = 25,
  audioMasterOfflineRead = 26,
  audioMasterOfflineWrite = 27,
  audioMasterOfflineGetCurrentPass = 28,
  audioMasterOfflineGetCurrentMetaPass = 29,
  audioMasterSetOutputSampleRate = 30,
  audioMasterGetOutputSpeakerArrangement = 31,
  audioMasterGetVendorString = 32,
  audioMasterGetProductString = 33,
  audioMasterGetVendorVersion = 34,
  audioMasterVendorSpecific = 35,
  audioMasterSetIcon = 36,
  audioMasterCanDo = 37,
  audioMasterGetLanguage = 38,
  audioMasterOpenWindow = 39,
  audioMasterCloseWindow = 40,
  audioMasterGetDirectory = 41,
  audioMasterUpdateDisplay = 42,
  audioMasterBeginEdit = 43,
  audioMasterEndEdit = 44,
  audioMasterOpenFileSelector = 45,
  audioMasterCloseFileSelector = 46,
  audioMasterEditFile = 47,
  audioMasterGetChunkFile = 48,
  audioMasterGetInputSpeakerArrangement = 49,
};

// effGetPlugCategory answers.
enum VstPlugCategory {
  kPlugCategUnknown = 0,
  kPlugCategEffect = 1,
  kPlugCategSynth = 2,
  kPlugCategAnalysis = 3,
  kPlugCategMastering = 4,
  kPlugCategSpacializer = 5,
  kPlugCategRoomFx = 6,
  kPlugSurroundFx = 7,
  kPlugCategRestoration = 8,
  kPlugCategOfflineProcess = 9,
  kPlugCategShell = 10,
  kPlugCategGenerator = 11,
  // A count, one more than the last category, and not a category itself.
  kPlugCategMaxCount = 12,
};

// Sizes of the string buffers the interface hands over, terminator included.
enum {
  kVstMaxProgNameLen = 24,
  // With the terminator included, 7 characters of text fit: "-12.345" fills the buffer exactly.
  kVstMaxParamStrLen = 8,
  kVstMaxVendorStrLen = 64,
  kVstMaxProductStrLen = 64,
  kVstMaxEffectNameLen = 32,
  kVstMaxNameLen = 64,
  kVstMaxLabelLen = 64,
  kVstMaxShortLabelLen = 8,
  kVstMaxCategLabelLen = 24,
  kVstMaxFileNameLen = 100,
};

// Events handed to effProcessEvents and audioMasterProcessEvents.
enum {
  kVstMidiType = 1,
  kVstSysExType = 6,
};

enum {
  kVstMidiEventIsRealtime = 1 << 0,
};

// The common head of the event types. A reader looks at type first and then casts the pointer to
// the matching structure, which works because type, byteSize, deltaFrames and flags sit at the
// same offsets in each.
struct VstEvent {
  int32_t type;
  // For a 32-byte VstMidiEvent this gives 32 - 8 = 24.
  int32_t byteSize;  // of the event after these first two fields
  // Offset in samples from the start of the current block; 0 is the block's first sample.
  int32_t deltaFrames;
  int32_t flags;
  char data[16];
};

struct VstMidiEvent {
  int32_t type;  // kVstMidiType
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  int32_t noteLength;
  int32_t noteOffset;
  // Raw MIDI bytes, status first. Char may be signed, so a note-on status of 0x90 can read as
  // -112; convert to unsigned char before comparing or shifting.
  char midiData[4];
  char detune;
  char noteOffVelocity;
  char reserved1;
  char reserved2;
};

// Larger than VstEvent on 64-bit builds, 48 bytes against 32. Copying one as a plain VstEvent
// would stop at offset 32, just where sysexDump begins.
struct VstMidiSysexEvent {
  int32_t type;  // kVstSysExType
  int32_t byteSize;
  int32_t deltaFrames;
  int32_t flags;
  int32_t dumpBytes;
  intptr_t resvd1;
  // Points to dumpBytes bytes held outside the event, so copying the structure copies only the
  // address.
  char* sysexDump;
  intptr_t resvd2;
};

// A list of events; the host allocates room for numEvents pointers.
struct VstEvents {
  int32_t numEvents;
  intptr_t reserved;
  // Two is only the declared length. A list of n events needs offsetof(VstEvents, events) plus n
  // pointers: for 5 events on a 64-bit build, 16 + 5 * 8 = 56 bytes.
  VstEvent* events[2];
};

// Returned by audioMasterGetTime.
struct VstTimeInfo {
  double samplePos;
  double sampleRate;
  double nanoSeconds;
  // Position in quarter notes, to be read only when kVstPpqPosValid is set. At 120 beats per
  // minute, one second of playback advances it by 2.0.
  double ppqPos;
  double tempo;
  double barStartPos;
  double cycleStartPos;
  double cycleEndPos;
  int32_t timeSigNumerator;
  int32_t timeSigDenominator;
  int32_t smpteOffset;
  int32_t smpteFrameRate;
  int32_t samplesToNextClock;
  int32_t flags;
};

// VstTimeInfo::flags, and the request mask of audioMasterGetTime.
enum {
  kVstTransportChanged = 1,
  kVstTransportPlaying = 1 << 1,
  kVstTransportCycleActive = 1 << 2,
  kVstTransportRecording = 1 << 3,
  // Bits 4 and 5 are skipped, so this is 64. The bits from kVstNanosValid upwards say which fields
  // of the structure hold usable values.
  kVstAutomationWriting = 1 << 6,
  kVstAutomationReading = 1 << 7,
  kVstNanosValid = 1 << 8,
  kVstPpqPosValid = 1 << 9,
  kVstTempoValid = 1 << 10,
  kVstBarsValid = 1 << 11,
  kVstCyclePosValid = 1 << 12,
  kVstTimeSigValid = 1 << 13,
  kVstSmpteValid = 1 << 14,
  kVstClockValid = 1 << 15,
};

// The editor's rectangle (effEditGetRect hands out a pointer to one).
struct ERect {
  // The order is top, left, bottom, right, unlike the Windows RECT, which starts with left. Edges
  // of 0, 0, 300, 400 describe an editor 400 wide and 300 high.
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
};

// effGetMidiKeyName.
struct MidiKeyName {
  int32_t thisProgramIndex;
  int32_t thisKeyNumber;
  char keyName[kVstMaxNameLen];
  int32_t reserved;
  int32_t flags;
};

// effGetMidiProgramName and effGetCurrentMidiProgram.
struct MidiProgramName {
  int32_t thisProgramIndex;
  char name[kVstMaxNameLen];
  char midiProgram;
  char midiBankMsb;
  char midiBankLsb;
  char reserved;
  int32_t parentCategoryIndex;
  int32_t flags;
};

// effGetInputProperties and effGetOutputProperties.
enum {
  kVstPinIsActive = 1 << 0,
  kVstPinIsStereo = 1 << 1,
  kVstPinUseSpeaker = 1 << 2,
};

struct VstPinProperties {
  char label[kVstMaxLabelLen];
  int32_t flags;
  int32_t arrangementType;
  char shortLabel[kVstMaxShortLabelLen];
  char future[48];
};

// effGetParameterProperties.
enum {
  kVstParameterIsSwitch = 1 << 0,
  kVstParameterUsesIntegerMinMax = 1 << 1,
  kVstParameterUsesFloatStep = 1 << 2,
  kVstParameterUsesIntStep = 1 << 3,
  kVstParameterSupportsDisplayIndex = 1 << 4,
  kVstParameterSupportsDisplayCategory = 1 << 5,
  kVstParameterCanRamp = 1 << 6,
};

// The flags decide which fields count: the float steps, the integer range, the integer steps and
// the display fields each have their own bit.
struct VstParameterProperties {
  float stepFloat;
  float smallStepFloat;
  float largeStepFloat;
  char label[kVstMaxLabelLen];
  int32_t flags;
  int32_t minInteger;
  int32_t maxInteger;
  int32_t stepInteger;
  int32_t largeStepInteger;
  char shortLabel[kVstMaxShortLabelLen];
  int16_t displayIndex;
  int16_t category;
  int16_t numParametersInCategory;
  int16_t reserved;
  char categoryLabel[kVstMaxCategLabelLen];
  char future[16];
};

// effEditKeyDown and effEditKeyUp.
struct VstKeyCode {
  int32_t character;
  unsigned char virt;
  // Two bytes of tail padding follow, which bring the structure to 8 bytes.
  unsigned char modifiers;
};

}  // extern "C"

// The event list's slot i. The host allocates room for numEvents pointers after the header, more
// than the two the structure declares, so the list is indexed through a pointer to its first slot,
// where the declared length does not apply.
inline VstEvent*& EventAt(VstEvents& list, int32_t i) {
  // Decays the array to a plain pointer. The function returns a reference to the slot, so a caller
  // can assign to it while filling a list. Nothing checks i, which must lie from 0 to numEvents -
  // 1 and inside the memory allocated.
  VstEvent** first = list.events;
  return first[i];
}
// Read-only form: it returns the slot's pointer by value, so the list can't be changed through it,
// though the event it points to still can. Two overloads of one name can't both have C linkage,
// which is why these helpers stand after the extern "C" block.
inline VstEvent* EventAt(const VstEvents& list, int32_t i) {
  VstEvent* const* first = list.events;
  return first[i];
}

// Layout checks: these are the sizes every other build of the interface uses.
#if INTPTR_MAX == INT64_MAX
static_assert(sizeof(AEffect) == 192, "AEffect layout");
static_assert(offsetof(AEffect, dispatcher) == 8, "AEffect layout");
static_assert(offsetof(AEffect, numPrograms) == 40, "AEffect layout");
static_assert(offsetof(AEffect, flags) == 56, "AEffect layout");
static_assert(offsetof(AEffect, resvd1) == 64, "AEffect layout");
static_assert(offsetof(AEffect, initialDelay) == 80, "AEffect layout");
static_assert(offsetof(AEffect, ioRatio) == 92, "AEffect layout");
static_assert(offsetof(AEffect, object) == 96, "AEffect layout");
static_assert(offsetof(AEffect, uniqueID) == 112, "AEffect layout");
static_assert(offsetof(AEffect, processReplacing) == 120, "AEffect layout");
static_assert(offsetof(AEffect, processDoubleReplacing) == 128, "AEffect layout");
static_assert(offsetof(AEffect, future) == 136, "AEffect layout");
static_assert(sizeof(VstEvents) == 32, "VstEvents layout");
static_assert(offsetof(VstEvents, events) == 16, "VstEvents layout");
static_assert(sizeof(VstMidiSysexEvent) == 48, "VstMidiSysexEvent layout");
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 32, "VstMidiSysexEvent layout");
#elif INTPTR_MAX == INT32_MAX
// With 4-byte pointers no padding is needed: 22 fields of 4 bytes make 88, and the 56 reserved
// bytes bring the total to 144.
static_assert(sizeof(AEffect) == 144, "AEffect layout");
static_assert(offsetof(AEffect, dispatcher) == 4, "AEffect layout");
static_assert(offsetof(AEffect, numPrograms) == 20, "AEffect layout");
static_assert(offsetof(AEffect, flags) == 36, "AEffect layout");
static_assert(offsetof(AEffect, resvd1) == 40, "AEffect layout");
static_assert(offsetof(AEffect, initialDelay) == 48, "AEffect layout");
static_assert(offsetof(AEffect, ioRatio) == 60, "AEffect layout");
static_assert(offsetof(AEffect, object) == 64, "AEffect layout");
static_assert(offsetof(AEffect, uniqueID) == 72, "AEffect layout");
static_assert(offsetof(AEffect, processReplacing) == 80, "AEffect layout");
static_assert(offsetof(AEffect, processDoubleReplacing) == 84, "AEffect layout");
static_assert(offsetof(AEffect, future) == 88, "AEffect layout");
static_assert(sizeof(VstEvents) == 16, "VstEvents layout");
static_assert(offsetof(VstEvents, events) == 8, "VstEvents layout");
static_assert(sizeof(VstMidiSysexEvent) == 32, "VstMidiSysexEvent layout");
static_assert(offsetof(VstMidiSysexEvent, sysexDump) == 24, "VstMidiSysexEvent layout");
#else
#error "unsupported pointer size"
#endif
// From here on the structures have no pointer-sized fields, so one set of numbers serves both
// builds.
static_assert(sizeof(VstEvent) == 32, "VstEvent layout");
static_assert(sizeof(VstMidiEvent) == 32, "VstMidiEvent layout");
static_assert(offsetof(VstMidiEvent, midiData) == 24, "VstMidiEvent layout");
static_assert(offsetof(VstMidiEvent, detune) == 28, "VstMidiEvent layout");
static_assert(sizeof(VstTimeInfo) == 88, "VstTimeInfo layout");
static_assert(offsetof(VstTimeInfo, timeSigNumerator) == 64, "VstTimeInfo layout");
static_assert(offsetof(VstTimeInfo, flags) == 84, "VstTimeInfo layout");
static_assert(sizeof(ERect) == 8, "ERect layout");
static_assert(sizeof(MidiKeyName) == 80, "MidiKeyName layout");
static_assert(offsetof(MidiKeyName, keyName) == 8, "MidiKeyName layout");
static_assert(sizeof(MidiProgramName) == 80, "MidiProgramName layout");
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties layout");
// Adds up as 12 for the float steps, 64 for the label, 20 for flags and integers, 8 for the short
// label, 8 for the 16-bit fields, 24 for the category label and 16 reserved, 152 in all.
static_assert(sizeof(VstParameterProperties) == 152, "VstParameterProperties layout");
static_assert(sizeof(VstKeyCode) == 8, "VstKeyCode layout");
