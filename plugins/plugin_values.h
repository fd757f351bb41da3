// Parameter values of VST instances: the value tables kept in line with the plug-in, the
// automation tracks of a plug-in track (parameters, controller targets, programs, presets), the
// stored state of a track brought into an instance and read back from it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/plugin_table.h"
#include "vst2/vst2.h"

constexpr int ControllerSlotCount = MidiChannelCount * ControllerTargetCount;  // 1,200

// Sends a value (0..1) to a parameter of the plug-in's current program when it differs from the
// value the host believes the plug-in has; a parameter the user is moving in the editor is left
// to the user.
void SetPluginParameter(PluginInstance* instance, int32_t parameter, float value);
// Brings a parameter back to the value chosen outside automation (nothing while none is known).
void RestoreParameter(PluginInstance* instance, int32_t parameter);

// The automated parameters of a plug-in track: flags[parameter] set for each (flags holds size
// entries, cleared first); the count in *count; the highest automated parameter, -1 none.
int CollectParameterAutomation(uint8_t* flags, int16_t track, bool audibleOnly, int size, int* count);
bool HasParameterAutomation(int16_t track);
// The automated controller targets (flags[channel x 75 + target]); the highest index in use,
// counting targets that still hold a value; -1 when the plug-in takes no events.
int CollectControllerAutomation(PluginInstance* instance, uint8_t* flags, int16_t track, bool audibleOnly,
                                int* count);

// A controller target as a MIDI message: status, data 1 and data 2 for a value 0..127; false for
// a target outside 0..74.
bool ControllerTargetMessage(int index, int value, uint8_t* status, uint8_t* data1, uint8_t* data2);
// The default value a named target is reset to, -1 for the numbered ones.
int NamedTargetController(int target);

// Controller curves of one render, by controller index: curve(index) is the 384-tick curve, null
// when the index is not automated in the bar.
using ControllerCurveFn = const float* (*)(void* context, int index);
// Queues into queue the changed controller events at a tick (flagged indexes take their curve's
// value, the others go back to their default) and stores the values sent. The number queued.
int QueueControllerAutomation(PluginInstance* instance, const uint8_t* flags, int highest, ControllerCurveFn curve,
                              void* context, int tick, int queue);
// Brings every controller target to the given values (1,200 of them; null: every target back to
// its default), sending the changes to the plug-in with one block rendered after them.
void SendControllerValues(PluginInstance* instance, const int16_t* values);

// Program and preset automation of the instance's track at a song bar: 1 when one applies there.
// A preset whose state carries a chunk is handed to the interface thread when asked from any
// other thread (the audio threads never wait for a plug-in to take a chunk); it is applied by
// ApplyDeferredPresets.
int ApplyProgramAutomation(PluginInstance* instance, int songBar);
int ApplyPresetAutomation(PluginInstance* instance, int songBar);
// Applies the presets the audio threads handed over (the interface thread, from the main timer).
void ApplyDeferredPresets();
// Drops the waiting presets of an instance that goes away (null: of every instance).
void ForgetDeferredPresets(const PluginInstance* instance);
// Presets waiting for the interface thread (tests read it).
int DeferredPresetCount();

// Writes a program change into the track's program automation track.
void RecordProgramAutomation(int16_t track, PluginInstance* instance, int program);
// Applies the automation at the current position to the instances with open editors (track -1:
// all of them); only editor titles while playback runs.
void ApplyPluginAutomationNow(int16_t track, int force);

// Sends a chunk unless the plug-in holds the same one already. True when it was sent.
bool SetPluginChunk(PluginInstance* instance, const void* data, int32_t size);
// Merges a program's stored values (numParams floats, -1.0 unset) into the value tables.
void MergeStoredValues(PluginInstance* instance, const float* values, int program);
// The same with the values read from a stored state block of floats whole floats: parameter p's
// value is entry first + p when p < storedParams and the entry lies in the block, else unset.
void MergeStoredStateValues(PluginInstance* instance, const uint8_t* state, int64_t floats, int64_t first,
                            int32_t storedParams, int program);
// Applies a stored state: values (numPrograms x numParams floats) followed by chunkSize bytes of
// chunk, the program, and the stored values of that program. While ValuesOnlyRestore is set (the
// undo of a change that moved values only) the chunk and the program are left as they are.
extern bool ValuesOnlyRestore;
void ApplyStoredState(PluginInstance* instance, const uint8_t* state, int32_t chunkSize, int program,
                      int32_t numParams, int32_t numPrograms);

// The shape of a stored state as read from a song or a preset: how many floats it holds and
// where its chunk lies. False when the sizes do not fit the block (the chunk size is taken at
// most as large as the block).
struct StoredStateShape {
  int32_t floats;     // whole floats before the chunk
  int32_t chunkSize;  // bytes of chunk after them
};
StoredStateShape ShapeOfStoredState(uint32_t blockSize, int32_t chunkSize);
// Builds a block of numPrograms x numParams floats plus the chunk from a stored block of another
// shape: fewer floats than needed (but some) are placed from the program's first entry on, more
// are cut; unset entries are -1.0. Returns the new block (heap 0) and its size, null when out of
// memory. Never reads past size bytes of block.
uint8_t* ReshapeStoredState(const uint8_t* block, uint32_t size, int32_t chunkSize, int32_t numPrograms,
                            int32_t numParams, int program, uint32_t* newSize);
// Brings the track's stored state into the instance: reshaped to the plug-in, applied (with the
// apply flag), every parameter restored and the controllers reset.
void RestoreTrackPluginValues(int16_t track, PluginInstance* instance, int apply);
// Copies the plug-in's chunk and the values of the track's program into the track's stored state.
void CaptureAllPluginValues(int16_t track);
// Reads the plug-in's program, chunk and (with readParameters) the changed values into the track.
void ReadPluginValues(int16_t track, int readParameters);
