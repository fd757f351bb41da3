// The plug-in table: one PluginInfo per known plug-in, each owning a block of 64 instance records
// created on first use, and the plug-in list file "plugins.dat" that the table is built from.
// Windows-free: library handles and the DirectX interfaces are carried as opaque pointers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vst2/vst2.h"

constexpr int PluginInstanceSlots = 64;
constexpr int PluginTableCapacity = 1000;   // records LoadPluginTable reads at most
constexpr int PluginScanCapacity = 1024;    // records of the scan list
constexpr int MidiChannelCount = 16;
constexpr int ControllerTargetCount = 75;
constexpr int ProgramNameSize = 40;
constexpr int PluginNameSize = 128;
constexpr int PluginPathSize = 256;
constexpr int PluginClsidTextSize = 40;

// Kinds of plug-in.
enum : int16_t {
  PluginKindDirectX = 0,
  PluginKindVstEffect = 2,
  PluginKindVstInstrument = 3,
};

// Instance states.
enum : int16_t {
  InstanceFree = 0,
  InstanceLive = 1,
  InstanceCreating = 2,
};

struct PluginInfo;

struct PluginInstance {
  // DirectX interfaces (the DirectX side of the host fills them).
  void* DxFilter;
  void* MediaFilter;
  void* PluginInputPin;
  void* PluginOutputPin;
  void* PluginInputMem;
  void* PersistStream;
  AEffect* Effect;
  void* SoftSynth;
  void* Library;
  double SampleRate;
  void* PropertyPage;
  float* Values;
  uint8_t* ValueFlags;
  char* ProgramNames;
  float* SentValues;
  float* AutomationValues;
  int32_t ValueCount;  // numPrograms x numParams entries of each value table
  void* EditorFrame;
  // The editor frame's child (the plug-in's editor lives in it) and the strip's controls.
  void* EditorChild;
  void* ModeCombo;
  void* ProgramCombo;
  void* OutputCombo;
  void* ProgramNameEdit;
  void* SwatchBrush;
  // The DirectX side's own block of the instance: the host's pin objects, the two allocators,
  // the media types, the samples received in a block, the block's tick range and the soft
  // synth's events (dx_host_win.cpp); null for VST instances.
  void* DxHost;
  uint8_t HeldNotes[MidiChannelCount][128];
  uint8_t ChannelHeld[MidiChannelCount];
  char CurrentProgramName[128];
  int16_t OwnerTrack;  // -1 for the preview instance
  int16_t State;
  int16_t AutomationPreset;
  int16_t AutomationProgram;
  int16_t VstVersion;
  int16_t NeedsIdle;
  int16_t MonoInput;
  int16_t MonoOutput;
  int16_t EditorOpen;
  int16_t NamesMidiKeys;
  int16_t AutomationMode;
  int16_t TailCount;
  int16_t CurrentProgram;
  int32_t Colour;
  int32_t EditorChanged;
  double SamplePosition;   // frames processed since the instance was started
  // Where in the song the block being processed starts: the engine position (song bar x mix
  // buffers per bar + part) and the frames already rendered into that mix buffer. The renderer
  // keeps them; the time information is derived from them.
  int32_t MixPosition;
  int32_t FramesIntoBuffer;
  uint32_t LastProcessTime;
  int32_t BlockSize;
  int32_t ProcessingStarted;
  int32_t ControllersValid;
  int16_t FaultReported;   // a fault inside the plug-in was reported: the instance is called no more
  PluginInfo* Owner;
  int16_t ControllerValues[MidiChannelCount][ControllerTargetCount];
};

struct PluginInfo {
  uint8_t Clsid[16];
  char DllPath[PluginPathSize];
  char ClsidText[PluginClsidTextSize];
  char EffectName[PluginNameSize];
  PluginInstance* Instances;
  int32_t UniqueId;
  int16_t Kind;
  int16_t IsSoftSynth;
  int16_t Busy;
  int16_t Faulted;  // one of its instances faulted in this session: none of them is called again
};

// The record of "plugins.dat" and of the scan list, byte for byte (little-endian).
#pragma pack(push, 1)
struct PluginListRecord {
  uint8_t Clsid[16];
  char EffectName[PluginNameSize];
  char DllPath[PluginPathSize];
  char ClsidText[PluginClsidTextSize];
  int16_t Disabled;
  int16_t Reserved442;
  int16_t Kind;
  int16_t NamedPrograms;
  int16_t SoftSynth;
  int32_t UniqueId;
  int16_t NoBrowserPresets;
  int16_t Reserved456;
};
#pragma pack(pop)
static_assert(sizeof(PluginListRecord) == 458, "plugins.dat record");
static_assert(offsetof(PluginListRecord, DllPath) == 144, "plugins.dat record");
static_assert(offsetof(PluginListRecord, Disabled) == 440, "plugins.dat record");
static_assert(offsetof(PluginListRecord, UniqueId) == 450, "plugins.dat record");

constexpr int PluginListHeaderSize = 526;
constexpr int16_t PluginListVersion = 500;

extern PluginInfo* PluginTable;
extern int16_t PluginCount;
extern char VstPluginFolder[PluginPathSize];

// The scan list: allocated only while a scan or the set-up dialog runs.
extern PluginListRecord* PluginScanList;
extern int16_t PluginScanCount;
bool AllocatePluginScanList();
void FreePluginScanList();

// The browser's preset-preview instance: plug-in index and slot, -1 none; Borrowed when it is a
// track's own instance.
struct PreviewInstanceRef {
  int16_t Plugin;
  int16_t Slot;
  int16_t Borrowed;
};
extern PreviewInstanceRef PreviewInstance;
// Set while ReconcilePluginInstances runs (the idle pass and the instance lookup stand aside).
extern int16_t ReconcilingPlugins;

// Builds the table from "plugins.dat" in the data folder (the first run scans the program's own
// "VstPlugins" folder first).
void LoadPluginTable();
// Frees the table (every instance must have been released).
void FreePluginTable();
// Writes "plugins.dat" from the scan list; silently skipped when the file cannot be created.
void WritePluginList();
// Looks record->DllPath up in "plugins.dat"; on a match copies the stored record over *record.
int FindPluginListEntry(PluginListRecord* record);

// Reads a list file's bytes into records: the header (when there is one) and every whole record.
// Every text of a record is terminated inside its field and a record whose library path is not a
// plausible path is dropped; the folders of a version-500 header are given back. Outside input:
// nothing in bytes is trusted. Returns the number of records written to out (at most capacity).
struct PluginListHeader {
  bool hasHeader;
  int16_t version;
  bool hasFolders;
  char programFolder[PluginPathSize];
  char vstFolder[PluginPathSize];
};
int ParsePluginList(const uint8_t* bytes, size_t size, PluginListHeader* header,
                    PluginListRecord* out, int capacity);
// Terminates every text field of a record inside its field; false when the record cannot be
// trusted (a VST record whose library path is empty or holds control characters).
bool SanitizePluginListRecord(PluginListRecord* record);

// The records of "plugins.dat" read as the table reads them (texts terminated, records checked,
// library paths rebased to the current folders); the count, 0 when the file cannot be read.
int ReadStoredPluginRecords(PluginListRecord* out, int capacity);

// Rebases path in place from oldFolder to newFolder (see the plug-in list's rules); with
// mustExist only when a file exists at the new path. path holds PluginPathSize bytes.
void ReplaceFolderPrefix(char* path, const char* oldFolder, const char* newFolder, int mustExist);

// Creates (1 live, -1 slot in use, 0 failed) and releases one instance.
int CreatePluginInstance(PluginInfo* info, int probe, int slot);
void ReleasePluginInstance(PluginInfo* info, int slot);
// Matches the live instances to the plug-in tracks of the song.
void ReconcilePluginInstances();

// The instance in slot, or null when the plug-in has no block or the slot is out of range.
PluginInstance* InstanceAt(PluginInfo* info, int slot);
// Any of the 64 slots of the plug-in is in use.
bool AnyInstanceInUse(const PluginInfo* info);
// The index of a plug-in record in the table, -1 when it is none of them.
int PluginIndexOf(const PluginInfo* info);

// The program's own plug-in folder, ProgramFolder + "VstPlugins" and a separator.
void OwnVstFolder(char* out, size_t size);

// Case-insensitive comparisons used by the table and the scan.
int CompareNoCase(const char* a, const char* b);
bool StartsWithNoCase(const char* text, const char* prefix);
// Copies at most size - 1 bytes and terminates.
void CopyText(char* out, size_t size, const char* text);
