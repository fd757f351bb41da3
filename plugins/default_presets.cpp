// The default preset folders of the VST plug-ins and the instrument's preset pack. A plug-in's
// name becomes a folder name only after it was made safe (no separators, no "..", no dots or
// blanks at its edges), and a folder is created or deleted only as a direct child of its group
// folder; the pack's record names are checked before they become paths below the pack's folder.
#include "plugins/default_presets.h"

#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "browser/folder_list.h"
#include "plugins/crash_guard.h"
#include "plugins/dx_host.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_scan.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/preset_files.h"
#include "plugins/vst_loader.h"
#include "vst2/vst2.h"

namespace {

// Longest folder name in characters; the buffers add one for the terminator.
constexpr int kFolderNameMax = 130;
constexpr uint32_t kPackMaxBytes = 256u * 1024u * 1024u;
// A pack is a plain run of records without a header: a name field of this size, a 4-byte
// little-endian length, then that many bytes of contents.
constexpr size_t kPackNameSize = 256;

// Indexed by group number together with kGroupExtensions, so the rows of both tables must keep the
// same order. A null second part means that the group folder lies directly in the data folder.
const char* const kGroupFolders[4][2] = {
    {"Audio Effects", "DirectX Plugins"},
    {"Audio Effects", "VST Plugins"},
    {"VST Instruments", nullptr},
    {"DirectX Instruments", nullptr},
};
const char* const kGroupExtensions[4] = {".qx6", ".qx5", ".qxs", ".qxx"};

int32_t PackInt(const uint8_t* p) {
  // Put together byte by byte, so neither alignment nor the host's byte order matters: 00 01 00 00
  // gives 256. A set top bit gives a negative length, which CheckInstrumentPresetPack refuses.
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// A record name of the pack that may become a path below its folder: terminated, not empty,
// relative, without a drive or a step up.
bool SafePackName(const char* name) {
  // The length is measured within the field, so a name without a terminator is refused before
  // strchr and the loop below could run past it.
  const size_t n = strnlen(name, kPackNameSize);
  if (n == 0 || n == kPackNameSize) return false;
  if (name[0] == '\\' || name[0] == '/' || std::strchr(name, ':')) return false;
  for (const char* p = name; *p; ++p) {
    // Two dots count only as a whole path component: "a\..\b" is refused, while "a..b" and "..a"
    // pass. The reads of p[1] and p[2] stay inside the text because the tests stop at its
    // terminator.
    const bool start = p == name || p[-1] == '\\' || p[-1] == '/';
    if (start && p[0] == '.' && p[1] == '.' && (p[2] == '\0' || p[2] == '\\' || p[2] == '/')) return false;
  }
  return true;
}

}  // namespace

bool PresetGroupFolder(int group, char* out, size_t size) {
  if (group < 0 || group > 3 || !out) return false;
  char data[260];
  GetDataFolder(data);
  const char sep = PathSeparator;
  const char* const* parts = kGroupFolders[group];
  // The result ends in a separator. PluginPresetPaths appends names directly to it, and
  // IsDirectChildFolder needs it to tell a child from a sibling with a longer name.
  const int n = parts[1] ? std::snprintf(out, size, "%s%s%c%s%c", data, parts[0], sep, parts[1], sep)
                         : std::snprintf(out, size, "%s%s%c", data, parts[0], sep);
  // A path cut short by the buffer counts as a failure, since it would point to some other folder.
  return n > 0 && static_cast<size_t>(n) < size;
}

bool PresetFolderName(const char* effectName, char* out, size_t size) {
  if (!out || size == 0) return false;
  out[0] = '\0';
  if (!effectName) return false;
  char name[kFolderNameMax + 1];
  CopyText(name, sizeof name, effectName);
  // ".." anywhere goes; then dots and blanks at the edges; then what a file name cannot hold.
  char cleaned[sizeof name];
  size_t k = 0;
  for (size_t i = 0; name[i]; ++i) {
    // Drops a whole run of two or more dots: "A...B" becomes "AB", while the single dot in "v1.2"
    // stays. The characters on either side of a run are not dots, so removing it cannot form a new
    // pair.
    if (name[i] == '.' && name[i + 1] == '.') {
      while (name[i + 1] == '.') ++i;
      continue;
    }
    cleaned[k++] = name[i];
  }
  cleaned[k] = '\0';
  size_t from = 0;
  while (cleaned[from] == '.' || cleaned[from] == ' ') ++from;
  while (k > from && (cleaned[k - 1] == '.' || cleaned[k - 1] == ' ')) cleaned[--k] = '\0';
  // A name made only of dots and blanks has nothing left, and the plug-in then gets no folder.
  if (!cleaned[from]) return false;
  MakeFileSafeName(cleaned + from, 0);
  CopyText(out, size, cleaned + from);
  return true;
}

bool PluginPresetPaths(int group, const char* effectName, char* folder, size_t folderSize, char* defaultFile,
                       size_t fileSize) {
  char groupFolder[260];
  char name[kFolderNameMax + 1];
  if (!PresetGroupFolder(group, groupFolder, sizeof groupFolder) || !PresetFolderName(effectName, name, sizeof name))
    return false;
  // Folder and default file share the cleaned name: "Foo" in group 2 gives "VST Instruments\Foo"
  // and in it "Foo.qxs" on Windows, both below the data folder.
  const int a = std::snprintf(folder, folderSize, "%s%s", groupFolder, name);
  const int b = std::snprintf(defaultFile, fileSize, "%s%c%s%s", folder, PathSeparator, name, kGroupExtensions[group]);
  // Both paths must have fitted, and the folder is tested once more as a direct child, in case the
  // cleaned name still holds a separator.
  return a > 0 && static_cast<size_t>(a) < folderSize && b > 0 && static_cast<size_t>(b) < fileSize &&
         IsDirectChildFolder(groupFolder, folder);
}

bool IsDirectChildFolder(const char* group, const char* folder) {
  if (!group || !folder) return false;
  // The group must come with its closing separator. With "VST\" as group, "VST\Foo" passes,
  // "VST\Foo\Bar" fails on the separator in the rest, and "VST\" itself fails on an empty rest.
  // The comparison is case-sensitive.
  const size_t g = std::strlen(group);
  if (g == 0 || std::strncmp(group, folder, g) != 0) return false;
  const char* rest = folder + g;
  if (!*rest || std::strchr(rest, '\\') || std::strchr(rest, '/')) return false;
  return std::strcmp(rest, ".") != 0 && std::strcmp(rest, "..") != 0;
}

// ---- Building the folders ----------------------------------------------------------------------

namespace {

// The setup child logs what it does; the quiet first-run build writes no log.
bool g_logPresets = false;
void LogPresets(const char* text) {
  if (g_logPresets) LogPluginSetup(text);
}

// The library path a default file names (its first 252 bytes); empty when it cannot be read.
void DefaultFileLibrary(const char* file, char* out, size_t size) {
  out[0] = '\0';
  PresetFileContents c;
  uint32_t n = 0;
  uint8_t* bytes = ReadPresetFileBytes(file, PresetFileMaxBytes, &n);
  if (!bytes) return;
  if (ParsePluginPreset(bytes, n, false, &c)) CopyText(out, size, c.libraryPath);
  HeapFreeNull(GeneralHeap, &bytes);
}

void WriteDefaultVstFile(const char* folder, const char* name, int group, const PluginInstance* in, int program,
                         const void* chunk, int32_t chunkSize) {
  char safe[PresetProgramNameSize + 1];
  CopyText(safe, sizeof safe, name);
  MakeFileSafeName(safe, 0);
  char path[600];
  const int n = std::snprintf(path, sizeof path, "%s%c%s%s", folder, PathSeparator, safe, kGroupExtensions[group]);
  // Paths of 260 characters or more, the classic Windows limit, are skipped rather than cut.
  if (n <= 0 || n >= 260) return;
  const int32_t params = in->Effect->numParams > 0 ? in->Effect->numParams : 0;
  const uint32_t floats = static_cast<uint32_t>(params) * 4u;
  // The block holds one float for each parameter, then the chunk: 10 parameters and a 100-byte
  // chunk take 40 + 100 = 140 bytes.
  const uint32_t size = floats + static_cast<uint32_t>(chunkSize);
  uint8_t* block = static_cast<uint8_t*>(HeapAllocRaw(GeneralHeap, size > 0 ? size : 1));
  if (!block) return;
  // VST parameters run from 0 to 1, so -1 cannot be mistaken for a real value.
  const float unset = -1.0f;
  for (int32_t i = 0; i < params; ++i) std::memcpy(block + 4u * static_cast<uint32_t>(i), &unset, 4);
  if (chunkSize > 0) std::memcpy(block + floats, chunk, static_cast<size_t>(chunkSize));
  WritePluginPresetFile(path, in->Owner ? in->Owner->DllPath : "", 0, program, params, chunkSize, block, size, nullptr, 0);
  HeapFreeNull(GeneralHeap, &block);
}

// A plug-in of the scan list loaded on its own (probe mode) into slot 0 of info, and its presets
// folder made; null when it does not load (the record is switched off then).
PluginInstance* LoadForPresets(PluginListRecord* record, PluginInfo* info, int probe, const char* folder) {
  // Zeroed before anything can fail, because the callers free info.Instances even when no instance
  // was made.
  std::memset(info, 0, sizeof *info);
  std::memcpy(info->Clsid, record->Clsid, sizeof info->Clsid);
  CopyText(info->DllPath, sizeof info->DllPath, record->DllPath);
  CopyText(info->ClsidText, sizeof info->ClsidText, record->ClsidText);
  CopyText(info->EffectName, sizeof info->EffectName, record->EffectName);
  info->Kind = record->Kind;
  info->IsSoftSynth = record->SoftSynth;
  if (CreatePluginInstance(info, probe, 0) != 1) {
    LogPresets("load error");
    record->Disabled = 1;
    return nullptr;
  }
  LogPresets("loaded ok");
  // Made only after a successful load, so a plug-in that fails leaves no empty folder behind.
  CreateFolderIfMissing(folder);
  return InstanceAt(info, 0);
}

void BuildVstFolder(PluginListRecord* record, int group, const char* folder, const char* folderName) {
  // The marker stays until the plug-in is released, not just loaded, so a crash while its programs
  // are read or while it unloads also names it.
  WritePluginCrashMarker(record->DllPath, record->EffectName);
  PluginInfo info;
  if (PluginInstance* in = LoadForPresets(record, &info, 2, folder)) {
    const int32_t programs = in && in->Effect ? in->Effect->numPrograms : 0;
    // The programs get files of their own only when at least two have names and the record does
    // not rule browser presets out.
    const bool all = record->NamedPrograms >= 2 && !record->NoBrowserPresets;
    // Round -1 writes the default file, named like the folder. With three programs and all set, k
    // runs -1, 0, 1, 2; with all clear the bound is 0 and only round -1 takes place.
    for (int k = -1; in && in->Effect && k < (all ? programs : 0); ++k) {
      SetPluginProgram(in, k);
      void* chunk = nullptr;
      int32_t chunkSize = 0;
      if (in->Effect->flags & effFlagsProgramChunks) {
        LockPluginInstance(in);
        // Index 0 asks for the whole bank, not one program. The memory belongs to the plug-in, so
        // WriteDefaultVstFile copies it within the same round, before the next request can replace
        // it.
        const intptr_t got = DispatchPlugin(in, effGetChunk, 0, 0, &chunk, 0.0f);
        UnlockPluginInstance(in);
        // Without a usable chunk the size stays 0 and the file carries only the unset parameter
        // values.
        if (got > 0 && chunk && got < static_cast<intptr_t>(PresetFileMaxBytes)) chunkSize = static_cast<int32_t>(got);
      }
      char name[PresetProgramNameSize] = "";
      if (k < 0) {
        CopyText(name, sizeof name, folderName);
      } else {
        char raw[PresetProgramNameSize] = "";
        LockPluginInstance(in);
        DispatchPluginString(in, effGetProgramName, 0, raw, sizeof raw);
        UnlockPluginInstance(in);
        const char* p = raw;
        while (*p == ' ') ++p;
        CopyText(name, sizeof name, p);
      }
      // A program without a name, or with blanks only, gets no file.
      if (!name[0]) continue;
      LogPresets(name);
      WriteDefaultVstFile(folder, name, group, in, k, chunk, chunkSize);
    }
    UnloadVstPlugin(&info, 0, 2);
    ReleasePluginInstance(&info, 0);
  }
  // Runs after a failed load as well, since the instance table may have been allocated by then.
  HeapFreeNull(GeneralHeap, &info.Instances);
  RemovePluginCrashMarker();
}

// One DirectX preset file: the plug-in's present state under its name.
void WriteDefaultDxFile(const char* folder, const char* name, int group, PluginInstance* in, const char* effectName) {
  const int32_t size = DxStateSize(in);
  // A plug-in that reports no state, or one over the file limit, gets no file.
  if (size <= 0 || size > static_cast<int32_t>(PresetFileMaxBytes)) return;
  uint8_t* state = static_cast<uint8_t*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(size)));
  if (!state) return;
  char safe[PresetProgramNameSize + 8];
  CopyText(safe, sizeof safe, name);
  MakeFileSafeName(safe, 0);
  char path[700];
  const int n = std::snprintf(path, sizeof path, "%s%c%s%s", folder, PathSeparator, safe, kGroupExtensions[group]);
  // The file is written only after the state was fetched, so a failed save leaves no file of zero
  // bytes.
  if (n > 0 && n < 260 && SaveDxState(in, state, static_cast<uint32_t>(size)))
    WriteDxPresetFile(path, effectName, state, static_cast<uint32_t>(size));
  HeapFreeNull(GeneralHeap, &state);
}

void BuildDxFolder(PluginListRecord* record, int group, const char* folder, const char* folderName) {
  WritePluginCrashMarker(record->ClsidText, record->EffectName);
  PluginInfo info;
  if (PluginInstance* in = LoadForPresets(record, &info, 1, folder)) {
    // The plug-in's own presets (but preset 0) when it offers them, after its present state.
    const int count = record->NoBrowserPresets ? 0 : DxPresetCount(in);
    // Round -1 comes before any SelectDxPreset, so it stores the state the plug-in loaded with.
    // With a count of 4 the rounds are -1, 1, 2, 3; with 0 just the first one.
    for (int k = -1; in && k < count; ++k) {
      if (k == 0) continue;
      char name[PresetProgramNameSize] = "";
      if (k < 0) {
        CopyText(name, sizeof name, folderName);
      } else {
        DxPresetName(in, k, name, sizeof name);
        SelectDxPreset(in, k);
      }
      if (!name[0]) continue;
      LogPresets(name);
      WriteDefaultDxFile(folder, name, group, in, record->EffectName);
    }
    ReleasePluginInstance(&info, 0);
  }
  HeapFreeNull(GeneralHeap, &info.Instances);
  RemovePluginCrashMarker();
}

bool InPresetGroup(const PluginListRecord& r, int group) {
  switch (group) {
    case PresetGroupDxEffects: return r.Kind == PluginKindDirectX && !r.SoftSynth;
    case PresetGroupDxInstruments: return r.Kind == PluginKindDirectX && r.SoftSynth;
    case PresetGroupVstEffects: return r.Kind == PluginKindVstEffect;
    default: return r.Kind == PluginKindVstInstrument;
  }
}

}  // namespace

void BuildDefaultPresets(int16_t kind, int ask) {
  // The setup builds the DirectX effects' group; the DirectX instruments' group is reached by no
  // tab of the setup dialog.
  const int group = kind == PluginKindVstEffect ? PresetGroupVstEffects
                    : kind == PluginKindVstInstrument ? PresetGroupVstInstruments : PresetGroupDxEffects;
  if (!PluginScanList) return;
  bool any = false;
  // Looks for one enabled plug-in of the group first, so that no folders are created when there is
  // nothing to build.
  for (int i = 0; i < PluginScanCount && !any; ++i)
    any = InPresetGroup(PluginScanList[i], group) && !PluginScanList[i].Disabled;
  if (!any) return;
  char groupFolder[260];
  if (!PresetGroupFolder(group, groupFolder, sizeof groupFolder)) return;
  // The effect groups lie one level deeper than the instruments, so their shared parent folder is
  // created before the group folder.
  if (group == PresetGroupVstEffects || group == PresetGroupDxEffects) {
    char data[260], effects[300];
    GetDataFolder(data);
    std::snprintf(effects, sizeof effects, "%sAudio Effects", data);
    CreateFolderIfMissing(effects);
  }
  CreateFolderIfMissing(groupFolder);
  g_logPresets = ask != 0;
  LogPresets("");
  LogPresets(groupFolder);
  LogPresets("");
  for (int i = 0; i < PluginScanCount; ++i) {
    PluginListRecord* r = &PluginScanList[i];
    if (!InPresetGroup(*r, group) || r->Disabled) continue;
    LogPresets(r->EffectName);
    char folder[400], file[600];
    if (!PluginPresetPaths(group, r->EffectName, folder, sizeof folder, file, sizeof file)) continue;
    bool exists = FileExists(file) != 0;
    // For DirectX the default file alone settles it. A VST default file also has to name the right
    // library, which is tested further down.
    if (exists && kind == PluginKindDirectX) {
      LogPresets("found existing sounds folder");
      continue;
    }
    if (!exists && kind == PluginKindDirectX) {
      LogPresets("About to load");
      char dxName[kFolderNameMax + 1];
      PresetFolderName(r->EffectName, dxName, sizeof dxName);
      BuildDxFolder(r, group, folder, dxName);
      continue;
    }
    if (exists) {
      char library[PresetPathFieldSize];
      DefaultFileLibrary(file, library, sizeof library);
      // The default file belongs to another library. If an enabled plug-in earlier in the list has
      // that path, two plug-ins share one name and the earlier keeps the folder. Otherwise the
      // path is out of date, as after a plug-in was moved, and the folder is built again with the
      // present library.
      if (CompareNoCase(library, r->DllPath) != 0) {
        bool earlier = false;
        for (int j = 0; j < i && !earlier; ++j)
          earlier = PluginScanList[j].Kind == kind && !PluginScanList[j].Disabled &&
                    CompareNoCase(PluginScanList[j].DllPath, library) == 0;
        if (earlier) {
          LogPresets("Duplicate plugin name - sounds not updated!!");
          continue;
        }
        exists = false;
      }
    }
    LogPresets(exists ? "found existing sounds folder" : "About to load");
    char folderName[kFolderNameMax + 1];
    PresetFolderName(r->EffectName, folderName, sizeof folderName);
    if (!exists) BuildVstFolder(r, group, folder, folderName);
  }
  // Comes after the loop because InstallInstrumentPresets works only once the instrument's own
  // default file exists, and the loop is what writes it.
  if (group == PresetGroupVstInstruments) {
    InstallInstrumentPresets();
    // Cuts the closing separator that PresetGroupFolder adds, so the favourite is stored as a
    // plain folder path.
    groupFolder[std::strlen(groupFolder) - 1] = '\0';
    AddFavouriteFolder(groupFolder);
  }
}

// ---- The setup dialog's folder actions ---------------------------------------------------------

void ManagePresetFolder(const PluginListRecord* record, int tab, int action) {
  if (!record) return;
  // The tabs stand in another order than the groups, so a tab number must not be used as a group
  // number.
  static const int kGroupOfTab[4] = {PresetGroupDxEffects, PresetGroupVstInstruments, PresetGroupVstEffects,
                                     PresetGroupDxInstruments};
  if (tab < 0 || tab > 3) return;
  const int group = kGroupOfTab[tab];
  const bool vst = group == PresetGroupVstEffects || group == PresetGroupVstInstruments;
  char groupFolder[260], folder[400], file[600];
  if (!PresetGroupFolder(group, groupFolder, sizeof groupFolder) ||
      !PluginPresetPaths(group, record->EffectName, folder, sizeof folder, file, sizeof file))
    return;
  if (!FileExists(file)) {
    // The contents of a folder without its default file are offered only when it can be written.
    if (action != 2) return;
    // Creating the file and deleting it again tests whether the folder exists and can be written;
    // a missing folder fails here and ends the action.
    const FileHandle f = OpenFileHandle(file, FileModeCreate, 0);
    if (f == InvalidFileHandle) return;
    CloseFileHandle(f);
    DeleteFileAt(file);
  } else if (action != 2 && vst) {
    char library[PresetPathFieldSize];
    DefaultFileLibrary(file, library, sizeof library);
    if (CompareNoCase(library, record->DllPath) != 0) return;  // another plug-in of the same name
  }
  // Removes only the default file, without a question. The next BuildDefaultPresets then finds
  // none and builds the folder again.
  if (action == 0) {
    DeleteFileAt(file);
    return;
  }
  char text[400];
  std::snprintf(text, sizeof text,
                action == 1 ? "Do you want to delete the existing %s presets folder?"
                            : "Do you want to delete the contents of the existing %s presets folder?",
                record->EffectName);
  if (ShowAppMessage(MainWindow, text, record->EffectName, 0x24) != 6) return;
  // Tested again right before the whole tree goes, so that the group folder itself or anything
  // outside it cannot be deleted from here.
  if (IsDirectChildFolder(groupFolder, folder)) DeleteFolderTree(folder, 0);
}

// ---- The instrument's preset pack ----------------------------------------------------------

bool CheckInstrumentPresetPack(const uint8_t* bytes, size_t size, int* count) {
  // Walks all records without writing anything, so that a bad one near the end is found before the
  // first file is created. Empty input counts as a valid pack of 0 records, and count is left
  // alone on failure.
  int n = 0;
  size_t at = 0;
  while (bytes && at < size) {
    // Since at never passes size, the subtraction cannot wrap. Leftover bytes too few for a record
    // head make the whole pack invalid.
    if (size - at < kPackNameSize + 4) return false;
    char name[kPackNameSize];
    std::memcpy(name, bytes + at, kPackNameSize);
    const int32_t length = PackInt(bytes + at + kPackNameSize);
    at += kPackNameSize + 4;
    // The length is compared with what remains and not added to at first. In a pack of 300 bytes
    // the first head takes 260, so a length of 40 ends it exactly and 41 is refused.
    if (!SafePackName(name) || length < 0 || static_cast<uint64_t>(length) > size - at) return false;
    at += static_cast<size_t>(length);
    ++n;
  }
  if (count) *count = n;
  return true;
}

void InstallInstrumentPresets() {
  char plugin[600], pack[600], data[260], marker[600];
  std::snprintf(plugin, sizeof plugin, "%sVstPlugins%corielsynth.dll", ProgramFolder, PathSeparator);
  std::snprintf(pack, sizeof pack, "%sVstPlugins%corielsynth.dat", ProgramFolder, PathSeparator);
  GetDataFolder(data);
  const char sep = PathSeparator;
  std::snprintf(marker, sizeof marker, "%sVST Instruments%coriel%coriel.qxs", data, sep, sep);
  // Both the instrument and its default preset file must exist; until then the pack is left alone.
  if (!FileExists(plugin) || !FileExists(marker)) return;
  uint32_t size = 0;
  uint8_t* bytes = ReadPresetFileBytes(pack, kPackMaxBytes, &size);
  if (!bytes) return;
  // A pack with one unsafe record or size is not unpacked at all.
  if (!CheckInstrumentPresetPack(bytes, size, nullptr)) {
    HeapFreeNull(GeneralHeap, &bytes);
    return;
  }
  bool first = true;
  size_t at = 0;
  // Neither name nor length is tested again in this loop: it relies on CheckInstrumentPresetPack
  // having accepted these same bytes.
  while (at + kPackNameSize + 4 <= size) {
    const char* name = reinterpret_cast<const char*>(bytes + at);
    const int32_t length = PackInt(bytes + at + kPackNameSize);
    const uint8_t* contents = bytes + at + kPackNameSize + 4;
    at += kPackNameSize + 4 + static_cast<size_t>(length);
    if (length == 0) continue;
    char target[800];
    const int n = std::snprintf(target, sizeof target, "%sVST Instruments%coriel%c%s", data, sep, sep, name);
    if (n <= 0 || n >= 260) continue;
    // The names may use either separator, so both are turned into the platform's. The data
    // folder's own part of the path is left as it is.
    for (char* p = target + std::strlen(data); *p; ++p)
      if (*p == '\\' || *p == '/') *p = sep;
    // Only the first record with contents and a path that fits is looked up. If its file is there,
    // the pack counts as installed and no other record is written, so files the user changed or
    // deleted stay that way.
    if (first && FileExists(target)) break;  // unpacked before
    first = false;
    // A record in a subfolder gets its folder first.
    char folder[800];
    CopyText(folder, sizeof folder, target);
    // Ends the text at each separator in turn, so parents are created from the top down: for
    // "Bank\a.qxs" the two outer folders, then "Bank". The file name has no separator after it and
    // is not made into a folder.
    for (char* p = folder + std::strlen(data); *p; ++p)
      if (*p == sep) {
        *p = '\0';
        CreateFolderIfMissing(folder);
        *p = sep;
      }
    const FileHandle f = OpenFileHandle(target, FileModeCreate, 0);
    if (f == InvalidFileHandle) {
      // One file that cannot be created is reported by its path, and the remaining records are
      // still tried.
      ShowAppMessage(MainWindow, target, "Error Copying File", 0x30);
      continue;
    }
    WriteFileBytes(f, contents, static_cast<uint32_t>(length));
    CloseFileHandle(f);
  }
  HeapFreeNull(GeneralHeap, &bytes);
}
