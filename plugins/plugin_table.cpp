// The plug-in table, its instance blocks and the plug-in list file "plugins.dat".
#include "plugins/plugin_table.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "base/profile_store.h"
#include "base/settings_file.h"
#include "song/song_model.h"
#include "engine/worker_threads.h"
#include "plugins/dx_host.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_process.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_editor.h"
#include "plugins/plugin_scan.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_track_state.h"
#include "plugins/plugin_values.h"
#include "plugins/preset_audition.h"
#include "plugins/vst_loader.h"
#include "songview/song_view.h"

// Keeps the table of usable plug-ins and the instances that tracks and the preview play. A scan
// fills PluginScanList, WritePluginList stores it, and LoadPluginTable reads the file back, checks
// the records, moves their paths to the current folders and builds PluginTable from those enabled
// and present. Tracks name a plug-in by table index and an instance by slot, so both numbers have
// meaning only for the table now loaded. ReconcilePluginInstances then creates and releases
// instances until they match what the tracks and the preview claim. Instances must be released
// before the table is freed.
PluginInfo* PluginTable = nullptr;
int16_t PluginCount = 0;
char VstPluginFolder[PluginPathSize] = "";
// Null except while a scan list is allocated; WritePluginList then stores a header without
// records.
PluginListRecord* PluginScanList = nullptr;
int16_t PluginScanCount = 0;
// A Plugin of -1 means that there is no preview instance.
PreviewInstanceRef PreviewInstance = {-1, -1, 0};
// Is 1 while ReconcilePluginInstances works; both of its exits after that point set it back to 0.
int16_t ReconcilingPlugins = 0;

namespace {

// Eleven characters and the terminator fill the 12 bytes exactly, and the terminator is written to
// the file with them.
const char kListMagic[12] = "plugins.dat";
// The most of a list file that is ever read: the header and a full scan list.
const size_t kListReadLimit = PluginListHeaderSize + sizeof(PluginListRecord) * PluginScanCapacity;

// The folder already ends in a separator, so the name follows directly. An empty
// PluginListFileName falls back to the standard name.
void ListFilePath(char* out, size_t size) {
  char folder[260];
  GetDataFolder(folder);
  std::snprintf(out, size, "%s%s", folder, PluginListFileName[0] ? PluginListFileName : "plugins.dat");
}

// Reads at most kListReadLimit bytes of the list; null when it cannot be opened.
uint8_t* ReadListFile(size_t* size) {
  char path[PluginPathSize + 64];
  ListFilePath(path, sizeof path);
  *size = 0;
  FileHandle file = OpenFileHandle(path, FileModeRead, 0);
  if (file == InvalidFileHandle) return nullptr;
  // The caller frees this block from GeneralHeap. An empty file gives a block with size 0, which
  // counts as a list without records, unlike the null of a file that could not be opened.
  uint8_t* bytes = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, kListReadLimit));
  if (bytes) *size = ReadFileBytes(file, bytes, static_cast<uint32_t>(kListReadLimit));
  CloseFileHandle(file);
  return bytes;
}

void TerminateField(char* field, size_t size) {
  field[size - 1] = '\0';
  // Bytes after the terminator are left as they are (they are copied unchanged).
}

// The bytes are read as unsigned, so characters from 0x80 up, such as accented letters, pass; as
// signed values they would be negative and fall below 0x20.
bool HasControlCharacters(const char* text) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p)
    if (*p < 0x20 || *p == 0x7F) return true;
  return false;
}

// With "Synth.DLL" and ".dll" the lengths are 9 and 4, so the comparison starts at index 5. A text
// shorter than the suffix is refused before the subtraction could wrap.
bool EndsWithNoCase(const char* text, const char* suffix) {
  const size_t n = std::strlen(text);
  const size_t m = std::strlen(suffix);
  return n >= m && CompareNoCase(text + n - m, suffix) == 0;
}

void FolderForVersionlessList(char* out, size_t size) {
  // "VSTPaths" keyed by the program folder, else [Defaults] "VSTPath".
  out[0] = '\0';
  // The default is empty, so an empty result shows that the setting is missing or blank and the
  // second source is tried.
  ReadPathKeyedSetting("VSTPaths", ProgramFolder, "", out, static_cast<int>(size), SettingsFilePath);
  if (!out[0]) ReadProfileText(SettingsFilePath, "Defaults", "VSTPath", "", out, static_cast<int>(size));
}

}  // namespace

void OwnVstFolder(char* out, size_t size) {
  char path[sizeof ProgramFolder + 16];
  std::snprintf(path, sizeof path, "%sVstPlugins%c", ProgramFolder, PathSeparator);
  CopyText(out, size, path);
}

// ---- Texts ----------------------------------------------------------------------------------------

int CompareNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const int ca = std::tolower(static_cast<unsigned char>(*a));
    const int cb = std::tolower(static_cast<unsigned char>(*b));
    // A text that ends first sorts first, because its terminator is less than any character: "ab"
    // against "abc" gives -1.
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

// A text shorter than the prefix fails at its terminator, so nothing past its end is read. An
// empty prefix matches every text.
bool StartsWithNoCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

// Cuts a text that is too long and still terminates it; a null text gives an empty one. The move
// allows out and text to overlap.
void CopyText(char* out, size_t size, const char* text) {
  if (!out || size == 0) return;
  size_t n = text ? std::strlen(text) : 0;
  if (n >= size) n = size - 1;
  if (n) std::memmove(out, text, n);
  out[n] = '\0';
}

// ---- The list file --------------------------------------------------------------------------------

bool SanitizePluginListRecord(PluginListRecord* r) {
  // The fields come straight from a file and may lack a terminator, so they are closed before any
  // of the string tests below read them.
  TerminateField(r->EffectName, sizeof r->EffectName);
  TerminateField(r->DllPath, sizeof r->DllPath);
  TerminateField(r->ClsidText, sizeof r->ClsidText);
  if (r->Kind != PluginKindDirectX && r->Kind != PluginKindVstEffect && r->Kind != PluginKindVstInstrument)
    return false;
  if (HasControlCharacters(r->EffectName) || HasControlCharacters(r->ClsidText)) return false;
  if (r->Kind != PluginKindDirectX) {
    // The path is loaded as a library: only what the scan itself records is taken.
    // (a bare extension names no file).
    if (std::strlen(r->DllPath) <= std::strlen(PluginLibraryExtension) || HasControlCharacters(r->DllPath) ||
        !EndsWithNoCase(r->DllPath, PluginLibraryExtension))
      return false;
  } else if (HasControlCharacters(r->DllPath)) {
    return false;
  }
  // Any non-zero value counts as disabled and is stored as 1.
  if (r->Disabled != 0) r->Disabled = 1;
  return true;
}

// Reads three layouts. Without the magic text the records start at byte 0; with it and another
// version they start at byte 14; with PluginListVersion two folders come first and the records
// start at PluginListHeaderSize. Returns the number of records accepted, at most capacity.
int ParsePluginList(const uint8_t* bytes, size_t size, PluginListHeader* header, PluginListRecord* out,
                    int capacity) {
  std::memset(header, 0, sizeof *header);
  size_t offset = 0;
  if (size >= 12) {
    char magic[13];
    // The file's 12 bytes need not be terminated, so they are compared in a copy with one byte
    // more.
    std::memcpy(magic, bytes, 12);
    magic[12] = '\0';
    if (CompareNoCase(magic, kListMagic) == 0) {
      header->hasHeader = true;
      offset = 12;
      if (size >= 14) {
        int16_t version;
        std::memcpy(&version, bytes + 12, 2);
        header->version = version;
        offset = 14;
        if (version == PluginListVersion && size >= static_cast<size_t>(PluginListHeaderSize)) {
          header->hasFolders = true;
          std::memcpy(header->programFolder, bytes + 14, PluginPathSize);
          std::memcpy(header->vstFolder, bytes + 14 + PluginPathSize, PluginPathSize);
          header->programFolder[PluginPathSize - 1] = '\0';
          header->vstFolder[PluginPathSize - 1] = '\0';
          // A folder with control characters is emptied. ReplaceFolderPrefix ignores an empty old
          // folder, so such a folder moves no paths.
          if (HasControlCharacters(header->programFolder)) header->programFolder[0] = '\0';
          if (HasControlCharacters(header->vstFolder)) header->vstFolder[0] = '\0';
          offset = PluginListHeaderSize;
        } else if (version == PluginListVersion) {
          return 0;  // a header cut short: no records
        }
      }
    }
  }
  int count = 0;
  // An incomplete record at the end is left out, because the whole record must fit in what was
  // read.
  while (count < capacity && offset + sizeof(PluginListRecord) <= size) {
    PluginListRecord r;
    std::memcpy(&r, bytes + offset, sizeof r);
    offset += sizeof r;
    // A refused record leaves no gap: later ones move up, so a position in out can differ from the
    // position in the file.
    if (SanitizePluginListRecord(&r)) out[count++] = r;
  }
  return count;
}

void ReplaceFolderPrefix(char* path, const char* oldFolder, const char* newFolder, int mustExist) {
  if (!path || !path[0] || !oldFolder || !newFolder) return;
  if (CompareNoCase(oldFolder, newFolder) == 0) return;
  const size_t oldLength = std::strlen(oldFolder);
  // The path must be longer than the folder, so a path equal to the old folder is not moved. An
  // empty old folder would match everything and is refused.
  if (oldLength == 0 || std::strlen(path) <= oldLength || !StartsWithNoCase(path, oldFolder)) return;
  char rebased[PluginPathSize * 2];
  std::snprintf(rebased, sizeof rebased, "%s%s", newFolder, path + oldLength);
  // The buffer is twice the path size, so a result that does not fit is noticed here and dropped
  // rather than stored cut short.
  if (std::strlen(rebased) >= PluginPathSize) return;
  // With mustExist set, a file that was not moved along with its folder keeps its old path.
  if (mustExist && !FileExists(rebased)) return;
  CopyText(path, PluginPathSize, rebased);
}

// Calling this again while a list exists keeps its records. A new list starts at count 0, and
// false means that no memory was available.
bool AllocatePluginScanList() {
  if (PluginScanList) return true;
  PluginScanList = static_cast<PluginListRecord*>(
      HeapAllocZero(GeneralHeap, sizeof(PluginListRecord) * PluginScanCapacity));
  PluginScanCount = 0;
  return PluginScanList != nullptr;
}

void FreePluginScanList() {
  HeapFreeNull(GeneralHeap, &PluginScanList);
  PluginScanCount = 0;
}

// Writes the magic text at byte 0, the version at 12, the program folder at 14 and the VST folder
// after it, then the records as they lie in memory. ParsePluginList reads the same offsets, so the
// two must change together. A file that cannot be opened is passed over without a message.
void WritePluginList() {
  char folder[260];
  GetDataFolder(folder);
  CreateFolderIfMissing(folder);
  char path[PluginPathSize + 64];
  ListFilePath(path, sizeof path);
  FileHandle file = OpenFileHandle(path, FileModeCreate, 0);
  if (file == InvalidFileHandle) return;
  uint8_t header[PluginListHeaderSize] = {};
  std::memcpy(header, kListMagic, 12);
  const int16_t version = PluginListVersion;
  std::memcpy(header + 12, &version, 2);
  // Both folders are stored so that a later read can tell how far the program or its plug-ins have
  // moved.
  CopyText(reinterpret_cast<char*>(header + 14), PluginPathSize, ProgramFolder);
  CopyText(reinterpret_cast<char*>(header + 14 + PluginPathSize), PluginPathSize, VstPluginFolder);
  WriteFileBytes(file, header, sizeof header);
  if (PluginScanList && PluginScanCount > 0)
    WriteFileBytes(file, PluginScanList, static_cast<uint32_t>(sizeof(PluginListRecord) * PluginScanCount));
  CloseFileHandle(file);
}

namespace {

// The stored records of the list with their paths rebased to the current folders, and the VST
// folder they give; false when the list cannot be read. records holds PluginScanCapacity.
bool ReadStoredList(PluginListRecord* records, int* count, char* vstFolder, bool setCurrentFolder) {
  size_t size = 0;
  uint8_t* bytes = ReadListFile(&size);
  *count = 0;
  if (!bytes) return false;
  PluginListHeader header;
  *count = ParsePluginList(bytes, size, &header, records, PluginScanCapacity);
  // The parser has copied what it needs into header and records, so the raw bytes can go now.
  HeapFreeNull(GeneralHeap, &bytes);
  char oldFolder[PluginPathSize];
  char current[PluginPathSize];
  if (header.hasFolders) {
    CopyText(oldFolder, sizeof oldFolder, header.vstFolder);
    CopyText(current, sizeof current, header.vstFolder);
    ReplaceFolderPrefix(current, header.programFolder, ProgramFolder, 0);
  } else {
    FolderForVersionlessList(current, sizeof current);
    // Both folders are equal here, so the loop below leaves the paths as they are.
    CopyText(oldFolder, sizeof oldFolder, current);
  }
  if (setCurrentFolder) CopyText(VstPluginFolder, sizeof VstPluginFolder, current);
  if (vstFolder) CopyText(vstFolder, PluginPathSize, current);
  for (int i = 0; i < *count; ++i) ReplaceFolderPrefix(records[i].DllPath, oldFolder, current, 1);
  return true;
}

}  // namespace

// Copies up to capacity records and leaves VstPluginFolder alone. An unreadable list gives 0, as
// does a lack of memory.
int ReadStoredPluginRecords(PluginListRecord* out, int capacity) {
  // ReadStoredList may fill PluginScanCapacity records whatever the caller's capacity, so it gets
  // a block of that size and the result is cut afterwards.
  PluginListRecord* records = static_cast<PluginListRecord*>(
      HeapAllocZero(GeneralHeap, sizeof(PluginListRecord) * PluginScanCapacity));
  if (!records) return 0;
  int count = 0;
  ReadStoredList(records, &count, nullptr, false);
  if (count > capacity) count = capacity;
  for (int i = 0; i < count; ++i) out[i] = records[i];
  HeapFreeNull(GeneralHeap, &records);
  return count;
}

// Looks for a stored record with the same DllPath, ignoring case, and replaces the whole of
// *record with it. Returns 0 and leaves *record untouched when none is found.
int FindPluginListEntry(PluginListRecord* record) {
  PluginListRecord* records = static_cast<PluginListRecord*>(
      HeapAllocZero(GeneralHeap, sizeof(PluginListRecord) * PluginScanCapacity));
  if (!records) return 0;
  int count = 0;
  int found = 0;
  // Without version 500 the old VST folder is the current one.
  char saved[PluginPathSize];
  CopyText(saved, sizeof saved, VstPluginFolder);
  if (ReadStoredList(records, &count, nullptr, false)) {
    for (int i = 0; i < count; ++i) {
      const PluginListRecord& r = records[i];
      if (CompareNoCase(r.DllPath, record->DllPath) != 0) continue;
      // A VST record without an id does not count as a match; the search goes on to later records
      // with the same path.
      if (r.Kind != PluginKindDirectX && r.UniqueId == 0) continue;
      *record = r;
      found = 1;
      break;
    }
  }
  CopyText(VstPluginFolder, sizeof VstPluginFolder, saved);
  HeapFreeNull(GeneralHeap, &records);
  return found;
}

// Frees memory but unloads nothing: live instances must have gone through ReleasePluginInstance
// before, as CloseComLibrary does. The instance blocks are freed first because the table holds the
// pointers to them.
void FreePluginTable() {
  ForgetDeferredPresets(nullptr);
  if (PluginTable) {
    for (int p = 0; p < PluginCount; ++p) HeapFreeNull(GeneralHeap, &PluginTable[p].Instances);
  }
  HeapFreeNull(GeneralHeap, &PluginTable);
  PluginCount = 0;
}

// Replaces the whole table, so earlier PluginInfo pointers become invalid and an index may name
// another plug-in afterwards.
void LoadPluginTable() {
  FreePluginTable();
  char path[PluginPathSize + 64];
  ListFilePath(path, sizeof path);

  if (!FileExists(path) && IsFirstRun()) {
    // A fresh installation: the program's own plug-in folder is scanned in place, quietly.
    if (AllocatePluginScanList()) {
      // The file is created before the scan. If the scan does not finish, the next start finds the
      // file and does not scan again.
      WritePluginList();
      OwnVstFolder(VstPluginFolder, sizeof VstPluginFolder);
      VstScanStart = 0;
      ScanVstFolder(VstPluginFolder, VstPluginFolder, 0, 1);
      BuildDefaultPresets(PluginKindVstEffect, 0);
      BuildDefaultPresets(PluginKindVstInstrument, 0);
      // The second write stores the records found and the folder just set. The scan list can then
      // be freed, because the table below is built from the file.
      WritePluginList();
      FreePluginScanList();
    }
  }

  PluginListRecord* records = static_cast<PluginListRecord*>(
      HeapAllocZero(GeneralHeap, sizeof(PluginListRecord) * PluginScanCapacity));
  int count = 0;
  // This read also sets VstPluginFolder to the folder the list gives. If the list cannot be read,
  // the folder stays and count remains 0.
  if (records) ReadStoredList(records, &count, nullptr, true);
  int16_t kept = 0;
  // Room for at least one entry is asked for, so an empty list still gives a table with count 0
  // and a null table means a lack of memory.
  PluginInfo* table = static_cast<PluginInfo*>(HeapAllocZero(GeneralHeap, sizeof(PluginInfo) * (count > 0 ? count : 1)));
  if (table) {
    for (int i = 0; i < count && kept < PluginTableCapacity; ++i) {
      const PluginListRecord& r = records[i];
      if (r.Disabled) continue;
      // A VST whose file is gone is left out but stays in the list file. DirectX plug-ins are not
      // tested by path.
      if (r.Kind != PluginKindDirectX && !FileExists(r.DllPath)) continue;
      // Skipped records make the table index smaller than the list index: with record 0 disabled,
      // record 1 becomes entry 0.
      PluginInfo& info = table[kept++];
      std::memset(&info, 0, sizeof info);
      std::memcpy(info.Clsid, r.Clsid, sizeof info.Clsid);
      CopyText(info.DllPath, sizeof info.DllPath, r.DllPath);
      CopyText(info.ClsidText, sizeof info.ClsidText, r.ClsidText);
      CopyText(info.EffectName, sizeof info.EffectName, r.EffectName);
      info.UniqueId = r.UniqueId;
      info.Kind = r.Kind;
      info.IsSoftSynth = r.SoftSynth;
      // The key is taken from info, so this follows the filling of its fields.
      info.Faulted = PluginPathFaulted(PluginFaultKey(&info)) ? 1 : 0;
    }
  }
  HeapFreeNull(GeneralHeap, &records);
  PluginTable = table;
  PluginCount = table ? kept : 0;
}

// ---- Instances ------------------------------------------------------------------------------------

PluginInstance* InstanceAt(PluginInfo* info, int slot) {
  // Returns the slot even when its state is InstanceFree; null means that the block does not exist
  // or the slot is out of range.
  if (!info || !info->Instances || slot < 0 || slot >= PluginInstanceSlots) return nullptr;
  return &info->Instances[slot];
}

bool AnyInstanceInUse(const PluginInfo* info) {
  if (!info || !info->Instances) return false;
  for (int s = 0; s < PluginInstanceSlots; ++s)
    if (info->Instances[s].State != InstanceFree) return true;
  return false;
}

// Returns -1 for a null pointer or one outside the current table.
int PluginIndexOf(const PluginInfo* info) {
  if (!info || !PluginTable || info < PluginTable || info >= PluginTable + PluginCount) return -1;
  return static_cast<int>(info - PluginTable);
}

// Returns the loader's result, where 0 is failure. ReconcilePluginInstances tells the other values
// apart: after 1 it restores the track's state, while -1 by itself only brings the owner up to
// date.
int CreatePluginInstance(PluginInfo* info, int probe, int slot) {
  if (!info || slot < 0 || slot >= PluginInstanceSlots) return 0;
  if (!info->Instances) {
    info->Instances = static_cast<PluginInstance*>(
        HeapAllocZero(GeneralHeap, sizeof(PluginInstance) * PluginInstanceSlots));
    if (!info->Instances) return 0;
    // Zeroed memory would name track 0 as the owner, so the fields where -1 means none are set by
    // hand.
    for (int s = 0; s < PluginInstanceSlots; ++s) {
      info->Instances[s].Owner = info;
      info->Instances[s].OwnerTrack = -1;
      info->Instances[s].AutomationPreset = -1;
      info->Instances[s].AutomationProgram = -1;
    }
  }
  if (info->Kind != PluginKindDirectX) {
    const int result = LoadVstPlugin(info, probe, slot);
    // A failed load does not leave an empty block behind, but a block with other slots in use must
    // stay.
    if (result == 0 && !AnyInstanceInUse(info)) HeapFreeNull(GeneralHeap, &info->Instances);
    return result;
  }
  const int result = CreateDxInstance(info, probe, slot);
  if (result == 0 && !AnyInstanceInUse(info)) HeapFreeNull(GeneralHeap, &info->Instances);
  return result;
}

// Everything that refers to the instance lets go of it before the plug-in is unloaded. The block
// is freed with its last used slot, so after the call no pointer into it may be used and loops
// must test Instances again.
void ReleasePluginInstance(PluginInfo* info, int slot) {
  if (!info || !info->Instances) return;
  PluginInstance* in = InstanceAt(info, slot);
  // The preview plays this instance (a track's own, lent to it): it stops first, so that the
  // "Preview" thread never renders an instance that is going.
  if (in && IsPresetAuditionRunning() && PluginTable && PreviewInstance.Plugin == info - PluginTable &&
      PreviewInstance.Slot == slot)
    EndPresetAudition();
  // Presets still waiting for this instance are dropped while its pointer is valid.
  if (in) ForgetDeferredPresets(in);
  // The mixer's plug-in page shows this instance no more.
  if (in && MixerPluginInstance == in) MixerPluginInstance = nullptr;
  if (in && in->State != InstanceFree) {
    // The editor closes while the plug-in's code is still loaded.
    ClosePluginInstanceEditor(in);
    if (info->Kind != PluginKindDirectX)
      UnloadVstPlugin(info, slot, 0);
    else
      ReleaseDxInstance(info, slot);
    in->State = InstanceFree;
  }
  // Reached for a free or invalid slot too, so a block with nothing in use goes in any case.
  if (!AnyInstanceInUse(info)) HeapFreeNull(GeneralHeap, &info->Instances);
}

void ReleasePluginInstance(int plugin, int slot) {
  if (!PluginTable || plugin < 0 || plugin >= PluginCount) return;
  ReleasePluginInstance(&PluginTable[plugin], slot);
}

namespace {

bool IsPluginOwnerKind(const TrackRecord& r) { return r.Kind == 2 || (r.Kind == 3 && r.SubKind == 99); }

}  // namespace

// Works in passes: the preview and the tracks claim slots, unclaimed live instances are released,
// and claimed ones are created or given to their new owner. Releasing comes first, so a plug-in's
// unwanted instances are gone before new ones are loaded. Tracks whose instances change are held
// from the mixer until the end.
void ReconcilePluginInstances() {
  if (!PluginTable || PluginCount <= 0) return;
  ReconcilingPlugins = 1;
  // Both arrays have one cell for each plug-in and slot: wanted holds the owner after this call,
  // before the one the records named on entry.
  const size_t cells = static_cast<size_t>(PluginCount) * PluginInstanceSlots;
  int16_t* wanted = static_cast<int16_t*>(HeapAllocZero(GeneralHeap, cells * sizeof(int16_t)));
  int16_t* before = static_cast<int16_t*>(HeapAllocZero(GeneralHeap, cells * sizeof(int16_t)));
  uint8_t* held = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, MaxTrackCount));
  if (!wanted || !before || !held) {
    HeapFreeNull(GeneralHeap, &wanted);
    HeapFreeNull(GeneralHeap, &before);
    HeapFreeNull(GeneralHeap, &held);
    ReconcilingPlugins = 0;
    return;
  }
  // Cells hold a track number from 0 up or one of these two values. The preview's -1 is also the
  // OwnerTrack of an instance without a track, so it can be stored there directly.
  const int16_t kUnclaimed = -2;
  const int16_t kPreview = -1;
  for (size_t i = 0; i < cells; ++i) wanted[i] = before[i] = kUnclaimed;
  auto cell = [](int plugin, int slot) { return static_cast<size_t>(plugin) * PluginInstanceSlots + slot; };

  // The preview's instance, when it is its own and live.
  bool previewWasLive = false;
  const int pv = PreviewInstance.Plugin;
  if (pv >= 0 && pv < PluginCount && PreviewInstance.Slot >= 0 && PreviewInstance.Slot < PluginInstanceSlots &&
      !PreviewInstance.Borrowed && PluginTable[pv].Instances &&
      PluginTable[pv].Instances[PreviewInstance.Slot].State == InstanceLive) {
    // The preview claims first, so a track that names the same slot has to move to another.
    wanted[cell(pv, PreviewInstance.Slot)] = before[cell(pv, PreviewInstance.Slot)] = kPreview;
    previewWasLive = true;
  }

  // Claims of the tracks, in order.
  for (int t = 0; t < SongHead.TrackCount && t < MaxTrackCount; ++t) {
    if (!IsTrackUsed(t)) continue;
    TrackRecord& r = Track(t);
    if (!IsPluginOwnerKind(r)) continue;
    const int p = static_cast<int16_t>(r.PluginIndex);
    if (p < 0 || p >= PluginCount) continue;
    int slot = static_cast<int16_t>(r.InstanceIndex);
    if (slot >= 0 && slot < PluginInstanceSlots) {
      // The first track to name a slot keeps it. If tracks 4 and 7 both name plug-in 2, slot 1,
      // both cells get 4; track 7 then takes the next free slot, where before is not 7, so its
      // state is restored there.
      if (before[cell(p, slot)] == kUnclaimed) before[cell(p, slot)] = static_cast<int16_t>(t);
      if (wanted[cell(p, slot)] == kUnclaimed) {
        wanted[cell(p, slot)] = static_cast<int16_t>(t);
        continue;
      }
    }
    // Tracks of Kind 2 are not given slot 0 here, though they keep it if their record already
    // names it and it is unclaimed.
    for (int s = r.Kind == 2 ? 1 : 0; s < PluginInstanceSlots; ++s) {
      if (wanted[cell(p, s)] != kUnclaimed) continue;
      r.InstanceIndex = static_cast<int16_t>(s);
      wanted[cell(p, s)] = static_cast<int16_t>(t);
      break;
    }
  }

  // Held from here until the arrays are freed; there is no return in between that would leave the
  // engine held.
  HoldEngine();
  // A borrowed instance is its track's, claimed with the track above.
  if (pv >= 0 && pv < PluginCount && PreviewInstance.Slot >= 0 && PreviewInstance.Slot < PluginInstanceSlots &&
      !PreviewInstance.Borrowed) {
    // A preview that is not yet live gives up slot 0 when slot 1 is free.
    if (!previewWasLive && PreviewInstance.Slot == 0 && wanted[cell(pv, 1)] == kUnclaimed) PreviewInstance.Slot = 1;
    if (wanted[cell(pv, PreviewInstance.Slot)] == kUnclaimed) wanted[cell(pv, PreviewInstance.Slot)] = kPreview;
  }

  // The mark in held makes sure a track is held once at most, so the loop at the end releases it
  // exactly once.
  auto holdTrack = [&](int16_t t) {
    if (t < 0 || t >= MaxTrackCount || held[t]) return;
    held[t] = 1;
    HoldTrackFromMixer(t);
  };

  // Release what nobody wants.
  for (int p = 0; p < PluginCount; ++p) {
    // ReleasePluginInstance may free the block, so Instances is tested again before each slot.
    for (int s = 0; s < PluginInstanceSlots && PluginTable[p].Instances; ++s) {
      PluginInstance& in = PluginTable[p].Instances[s];
      if (wanted[cell(p, s)] != kUnclaimed || in.State != InstanceLive) continue;
      // The old owner is held before its instance goes, so the mixer is not using the track
      // meanwhile.
      if (in.OwnerTrack >= 0) holdTrack(in.OwnerTrack);
      ReleasePluginInstance(&PluginTable[p], s);
    }
  }

  // Create what is wanted.
  for (int p = 0; p < PluginCount; ++p) {
    for (int s = 0; s < PluginInstanceSlots; ++s) {
      const int16_t owner = wanted[cell(p, s)];
      if (owner == kUnclaimed) continue;
      if (owner >= 0) {
        // A disabled track keeps its claim, which protects a live instance from the release pass,
        // but nothing is created for it.
        if (!IsTrackUsed(owner) || !Track(owner).Enabled) continue;
        if (!PluginTable[p].Instances) holdTrack(owner);
      }
      const int result = CreatePluginInstance(&PluginTable[p], 0, s);
      PluginInstance* in = InstanceAt(&PluginTable[p], s);
      bool restore = false;
      if (result == 0) {
        if (p == PreviewInstance.Plugin && s == PreviewInstance.Slot) PreviewInstance.Plugin = -1;
        if (owner >= 0) {
          // The track is switched off, so the next pass skips it instead of trying the same
          // failing plug-in again.
          Track(owner).Enabled = 0;
          DrawTrackRow(nullptr, owner, 1);
        }
        continue;
      }
      // The slot passes to another track or is new to this one, so whatever settings the instance
      // has are not this track's.
      if (owner >= 0 && owner != before[cell(p, s)]) restore = true;
      // A result of 1 for an unchanged owner also needs the track's stored state put back, and an
      // editor still marked open is closed first.
      if (result == 1 && owner >= 0 && owner == before[cell(p, s)]) {
        if (in && in->EditorOpen) ClosePluginInstanceEditor(in);
        restore = true;
      }
      if ((result == -1 || owner == kPreview) && in && in->OwnerTrack != owner) {
        // An editor opened for a track closes when the instance passes to the preview.
        if (in->EditorOpen && in->OwnerTrack >= 0 && owner == kPreview) ClosePluginInstanceEditor(in);
        in->OwnerTrack = owner;
      }
      if (restore && in) {
        // Here owner is a track number, since both tests that set restore require 0 or more.
        holdTrack(owner);
        in->OwnerTrack = owner;
        RestoreTrackPluginState(owner, 1);
      }
    }
  }

  // The tracks go back to the mixer once all instances are settled, and before the engine runs on.
  for (int t = 0; t < MaxTrackCount; ++t)
    if (held[t]) ReleaseTrackToMixer(static_cast<int16_t>(t));
  HeapFreeNull(GeneralHeap, &wanted);
  HeapFreeNull(GeneralHeap, &before);
  HeapFreeNull(GeneralHeap, &held);
  ReleaseEngine();
  ReconcilingPlugins = 0;
}

// The order matters: instances are released while the engine is held, then the table is freed, and
// COM closes last because DirectX instances need it until they are released.
void CloseComLibrary() {
  HoldEngine();
  for (int p = 0; p < PluginCount && PluginTable; ++p)
    for (int s = 0; s < PluginInstanceSlots && PluginTable[p].Instances; ++s)
      ReleasePluginInstance(&PluginTable[p], s);
  FreePluginTable();
  ReleaseEngine();
  CloseDxCom();
}

// An index outside the table, or no table at all, gives false.
bool IsDirectXPlugin(int16_t plugin) {
  return PluginTable && plugin >= 0 && plugin < PluginCount && PluginTable[plugin].Kind == PluginKindDirectX;
}
