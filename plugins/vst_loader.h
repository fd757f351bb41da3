// Loading a VST 2 plug-in library into one instance slot and taking it out again, and the small
// services every call into plug-in code goes through: the per-plug-in busy lock, guarded
// dispatcher calls, the processing switch, the block size and the program lookups.
#pragma once

#include <cstddef>
#include <cstdint>

#include "plugins/plugin_table.h"

// The folder of the library whose entry point runs right now (no trailing separator), else "".
extern char LoadingPluginFolder[PluginPathSize];
// Set by the host callback when a plug-in asks for idle calls before its instance is known.
extern int16_t NeedIdleAtLoad;

// 1 loaded, 0 failed, -1 the slot is in use. probe: only name, kind and unique id are learnt.
int32_t LoadVstPlugin(PluginInfo* info, int probe, int slot);
// fromSetup: 0 from ReleasePluginInstance, 1 or 2 from the plug-in scan.
void UnloadVstPlugin(PluginInfo* info, int slot, int fromSetup);
void StartPluginProcessing(PluginInstance* instance, int on);

void LockPluginInstance(PluginInstance* instance);
void UnlockPluginInstance(PluginInstance* instance);

int32_t PluginBlockSize(const PluginInstance* instance);
int32_t GetPluginProgram(PluginInstance* instance);
int32_t ProgramValueIndex(const PluginInstance* instance, int program);

// A dispatcher call into the plug-in, with the floating-point unit reset before and after.
// The caller holds the plug-in's lock and its exception guard.
intptr_t DispatchPlugin(PluginInstance* instance, int32_t opcode, int32_t index, intptr_t value,
                        void* ptr, float opt);
// A string opcode: the plug-in writes into a zeroed buffer far larger than the interface promises
// (plug-ins overrun the published sizes), which is then terminated and cut to outSize - 1 bytes.
constexpr size_t PluginStringBufferSize = 512;
void DispatchPluginString(PluginInstance* instance, int32_t opcode, int32_t index, char* out,
                          size_t outSize);

// The kind the load rules give: 3 with the synth flag or the synth category, else 2 (an effect);
// an instrument of version 2 or later named "microgater" or "wow!" is an effect.
int16_t VstKindFor(int32_t flags, intptr_t category, int vstVersion, const char* name);
// The name the load rules keep: "container - ..." names are dropped; an empty name becomes the
// library's file name without folder and extension.
void VstNameFor(const char* answered, const char* libraryPath, char* out, size_t outSize);
// The probe's file test: somewhere in the library's bytes "main" or "Main" followed by a NUL.
bool LibraryMentionsMain(const char* path);
// 1 when the VST version number counts as 2 or later (2, 2xxx and above).
bool IsVst2OrLater(int version);

// The plug-in's entry point answered no AEffect, or a faulty one: the load wrote the path into
// "Plugin Exceptions". The guard's code of the last fault caught during a load or unload, 0 none.
extern uint32_t LastPluginLoadFault;

// Marks a plug-in as disabled in "Plugin Exceptions" (value 1) or enabled again (0).
void WritePluginException(const char* key, int value);
// The value stored for a plug-in's key in "Plugin Exceptions", def when there is none.
int ReadPluginException(const char* key, int def);

// Folder part of a path without its final separator ('\\' or '/').
void FolderWithoutSeparator(const char* path, char* out, size_t outSize);
