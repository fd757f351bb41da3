// The host callback every plug-in receives: the answers to its queries, the time information and
// the parameter changes it reports.
#pragma once

#include <cstdint>

#include "plugins/plugin_table.h"
#include "vst2/vst2.h"

constexpr int32_t HostVersion = 2300;
constexpr int32_t HostVendorVersion = 5420;
extern const char HostVendorString[];   // "Brindle Systems"
extern const char HostProductString[];  // "Corvina"

intptr_t HostCallback(AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                      float opt);

// Tests watch the conversation: while set, every answered request is handed to the observer.
using HostCallbackObserverFn = void (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                         void* ptr, intptr_t result);
extern HostCallbackObserverFn HostCallbackObserver;

// The canDo strings the host answers 1 to (compared without case).
bool HostCanDo(const char* text);

// The live instance whose AEffect this is, null when none matches.
PluginInstance* FindInstanceByEffect(const AEffect* effect);

// State of one recording gesture in a plug-in's editor (ended by the editor automation step).
constexpr int RecordedParamSlots = 4;
extern int32_t RecordedParams[RecordedParamSlots];   // -1 free; -2 in [0]: more than four touched
extern int32_t RecordedTracks[RecordedParamSlots];
extern float RecordedValues[RecordedParamSlots];
extern int32_t LastTouchedParam;
extern PluginInstance* LastTouchedInstance;
extern int16_t ParameterChangedFlag;
extern int16_t InEditGesture;
extern int16_t EditorRefreshState;
extern int16_t AutomationApplyDepth;
extern int16_t ProgramLoadMode;  // 0 normal, 1 the host sets a program, 2 the host restores values
// Clears the gesture state (all free, nothing touched).
void ResetRecordingGesture();

// The parameter value stored for a track at entry k of its state block (the values of all
// programs at the start of the block), bounds-checked against the block's size: false when the
// block is missing or k lies outside its values.
bool ReadStoredPluginValue(int16_t track, int32_t k, float* value);
bool WriteStoredPluginValue(int16_t track, int32_t k, float value);
// The same on a bare block: size in bytes, dataLength the plug-in's own data at its start (the
// chunk after the values, 0 when there is none), valueCount the entries the instance has.
bool StoredValueSlot(uint32_t blockSize, int32_t valueCount, int32_t k);
