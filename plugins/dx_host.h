// DirectX plug-in hosting, as the rest of the host calls it: COM and the shared filter graph, the
// creation and release of one DirectX instance, its blocks (an effect on an effect track, a soft
// synth on an instrument track), the draining of an effect's tail, its state through
// IPersistStream, its property page and the enumeration of the registered filters. The bodies are
// Windows-only (dx_host_win.cpp); natively COM never opens and every call does the safe nothing.
#pragma once

#include <cstdint>

#include "plugins/plugin_table.h"

// COM and OLE were opened and the filter graph can be made.
bool DxComOpen();
// Releases the filter graph and closes OLE (the shut-down, after every instance was released).
void CloseDxCom();

// Creation and release of a DirectX instance (the table's CreatePluginInstance and
// ReleasePluginInstance hand DirectX plug-ins here): 1 live (with probe: the filter answered
// the stream interface), 0 failed (the slot is free again).
int CreateDxInstance(PluginInfo* info, int probe, int slot);
void ReleaseDxInstance(PluginInfo* info, int slot);

// One mix buffer of a DirectX soft-synth track (interleaved stereo, 16-bit scale) added into
// buffer at the track's gains; 0 when COM is closed or the engine broke the mix off, else 1 (a
// block the plug-in fails in leaves the buffer as it was).
int16_t RenderDxSynthBlock(int16_t track, float* buffer, int songBar, int bufferIndex, int32_t frames);
// One block of a DirectX effect track over the chain's buffer, mixed by the track's levels (384 a
// bar, steps of them from firstStep belong to this buffer); 0 when COM is closed or the engine
// broke the mix off, else 1 (a failed block leaves the buffer dry and the next starts a new
// stream).
int16_t ApplyDxPluginEffect(int16_t track, float* buffer, const float* levels, int32_t blockPosition, int32_t frames,
                            int stepsPerBuffer, int firstStep, int slot);
// Forgets where every effect track's DirectX block chain stood (a new start of playback).
void ForgetDxEffectChains();

// The notes of a soft-synth track's bar, queued on this thread: Begin (false when the track does
// not play a DirectX soft synth) empties the instance's list and takes the bar's tick length;
// until End, QueueDxSynthNote appends a note given in milliseconds from the bar's start (false
// when no soft synth takes notes on this thread).
bool BeginDxSynthNotes(int16_t track, int songBar);
bool QueueDxSynthNote(int note, int velocity, int64_t timeMs, int64_t lengthMs);
void EndDxSynthNotes();

// State through the plug-in's IPersistStream: the size it asks for (-1 when it gives none), its
// state saved into size bytes, loaded from bytes, and whether it holds unsaved changes.
int32_t DxStateSize(PluginInstance* instance);
bool SaveDxState(PluginInstance* instance, uint8_t* buffer, uint32_t size);
bool LoadDxState(PluginInstance* instance, const uint8_t* bytes, uint32_t size);
bool DxStateDirty(PluginInstance* instance);

// The plug-in's own presets (its preset interface): how many (0 without the interface), the
// name of preset index narrowed into out, and choosing it.
int DxPresetCount(PluginInstance* instance);
bool DxPresetName(PluginInstance* instance, int index, char* out, int size);
bool SelectDxPreset(PluginInstance* instance, int index);

// The first property page of the plug-in, activated in the editor's child window; false when it
// cannot be shown (any failure leaves no page). width and height receive its size.
bool OpenDxPropertyPage(PluginInstance* instance, void* child, int* width, int* height);
void CloseDxPropertyPage(PluginInstance* instance);
// Set when loading a property page raised an exception.
extern int16_t PageLoadFailed;

// The registered DirectShow filters that take and give float audio, merit 0x100000 or more: found
// is called with each one's class identifier, its text, the name under "CLSID\{...}" and its
// server path, and answers false to stop. -1 when the filter mapper cannot be made.
using DxFilterFound = bool (*)(void* context, const uint8_t clsid[16], const char* classText, const char* name,
                               const char* serverPath);
int ListDxFilters(DxFilterFound found, void* context);
// The class has a usable in-process server (see the scan's rules).
bool FindDxPluginServer(const char* classText);
// The class is registered as a DirectX soft synth ("MfxSoftSynths\{...}").
bool IsDxSoftSynthClass(const char* classText);
