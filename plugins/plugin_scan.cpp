// The plug-in scan of the "-pluginsetup" child and the reload of the table in the parent.
#include "plugins/plugin_scan.h"

#include "plugins/plugin_process.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/exception_guard.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "plugins/crash_guard.h"
#include "plugins/dx_host.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_state.h"
#include "plugins/vst_loader.h"
#include "samples/effect_chain.h"
#include "samples/progress_dialog.h"
#include "samples/sample_stream.h"
#include "songview/song_view.h"

// Read after the setup dialog next to the rescan flags: a side gets its default presets built when
// either its rescan flag or its changed flag is set.
int16_t VstPluginsChanged = 0;
int16_t DxPluginsChanged = 0;
int16_t RescanVst = 0;
int16_t RescanDx = 0;
// Lets the duplicate check start behind the DirectX records, which are put into the same list
// first.
int16_t VstScanStart = 0;
int16_t MissingPluginLoadActive = 0;
int16_t MissingPluginWarningsOff = 0;

namespace {

const char kSettingsTitle[] = "Plugin Settings";
// While set, LogPluginSetup returns at once. ScanVstFolder sets it for its own walk and puts the
// previous value back.
bool g_quiet = false;

// Polled between entries and steps instead of interrupting a call. RunSetupSteps clears the flag
// before the scan, so an earlier cancel does not end a new run.
bool Cancelled() { return ProgressDialogState.Cancel.load() == 1; }

// ProgramFolder is joined without a separator, so it has to end with one.
void LogPath(const char* name, char* out, size_t size) {
  std::snprintf(out, size, "%splugin_setup_log.txt", ProgramFolder);
  (void)name;
}

// LogPluginSetup appends, so without this the log of the previous run would stay in front of the
// new one.
void DeleteLog() {
  char path[320];
  LogPath(nullptr, path, sizeof path);
  DeleteFileAt(path);
}

// The file name of a path without its folder and extension.
void StemOf(const char* path, char* out, size_t size) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  CopyText(out, size, name);
  // Cuts at the last dot, so "synth.v2.dll" gives "synth.v2".
  if (char* dot = std::strrchr(out, '.')) *dot = '\0';
}

// Two libraries count as the same when their stems match without case, whatever their folders:
// after "a\Synth.dll" is listed, "b\synth.dll" is passed over. The first one found wins.
bool AlreadyTaken(const char* path) {
  char stem[PluginPathSize];
  StemOf(path, stem, sizeof stem);
  for (int i = VstScanStart; i < PluginScanCount; ++i) {
    char other[PluginPathSize];
    StemOf(PluginScanList[i].DllPath, other, sizeof other);
    if (CompareNoCase(stem, other) == 0) return true;
  }
  return false;
}

// The context handed through ListFolder to OnFolderEntry. Its strings are borrowed from the
// ScanVstFolder call that made it and must outlive the listing.
struct FolderWalk {
  const char* folder;
  const char* root;
  bool recurse;
  bool folders;  // this pass takes the sub-folders, else the libraries
};

bool OnFolderEntry(void* context, const char* name, bool isFolder) {
  FolderWalk* walk = static_cast<FolderWalk*>(context);
  if (Cancelled()) return false;
  // Twice the list's size, so that an overlong path shows its length in the check below. In a
  // buffer of the list's size it would be cut to fit and pass as a different path.
  char path[PluginPathSize * 2];
  std::snprintf(path, sizeof path, "%s%c%s", walk->folder, PathSeparator, name);
  if (std::strlen(path) >= PluginPathSize) return true;  // a path the list cannot hold
  if (isFolder) {
    // Skipping names with a leading dot keeps "." and ".." out, which would recurse without end;
    // other dot folders are skipped with them. Passing g_quiet on carries the caller's choice down
    // the tree.
    if (walk->folders && name[0] != '.') ScanVstFolder(path, walk->root, 1, g_quiet);
    return true;
  }
  if (!walk->folders) ScanVstLibrary(path);
  // A full list ends the listing, since ScanVstLibrary would turn down every further library
  // anyway.
  return PluginScanCount < PluginScanCapacity;
}

}  // namespace

namespace {
VstFolderChoiceHook g_folderHook = nullptr;
}  // namespace

void SetVstFolderChoiceHook(VstFolderChoiceHook hook) { g_folderHook = hook; }
VstFolderChoiceHook GetVstFolderChoiceHook() { return g_folderHook; }

// A stored "LastVSTPath" wins over the current folder, and the host's own folder is used when no
// folder is set yet. RunSetupSteps empties that entry at its end, so a run that stopped earlier
// offers its folder again.
void PrepareVstFolderChoice(char* shown, int size) {
  if (!VstPluginFolder[0])
    OwnVstFolder(VstPluginFolder, sizeof VstPluginFolder);
  char last[PluginPathSize] = "";
  ReadProfileText(SettingsFilePath, "Defaults", "LastVSTPath", "", last, sizeof last);
  if (last[0]) CopyText(VstPluginFolder, sizeof VstPluginFolder, last);
  // Windows paths compare without case and the picker shows them lowered; native paths keep it.
  if (PathSeparator == '\\')
    for (char* p = VstPluginFolder; *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  CopyText(shown, static_cast<size_t>(size), VstPluginFolder);
}

void TakeChosenVstFolder(const char* chosen) {
  const size_t n = std::strlen(chosen);
  // A drive root ("c:\\") leaves the folder as it was.
  if (n > 3 && n + 1 < sizeof VstPluginFolder) {
    CopyText(VstPluginFolder, sizeof VstPluginFolder, chosen);
    if (chosen[n - 1] != '\\' && chosen[n - 1] != '/') {
      // The separator takes the place of the terminator, so a new one has to follow it.
      VstPluginFolder[n] = PathSeparator;
      VstPluginFolder[n + 1] = '\0';
    }
  }
  // Reached for a refused choice too: then the folder kept from before is written to both entries.
  WriteProfileText(SettingsFilePath, "Defaults", "VSTPath", VstPluginFolder);
  WriteProfileText(SettingsFilePath, "Defaults", "LastVSTPath", VstPluginFolder);
}

// The file is opened and closed for each line, so that no open handle or pending line is left when
// a plug-in faults between two calls.
void LogPluginSetup(const char* text) {
  if (g_quiet || !text) return;
  char path[320];
  LogPath(nullptr, path, sizeof path);
  FileHandle file = OpenFileHandle(path, FileModeReadWrite, 0);
  // Creating is the second try, because an existing log must be continued.
  if (file == InvalidFileHandle) file = OpenFileHandle(path, FileModeCreate, 0);
  if (file == InvalidFileHandle) return;
  SeekFile(file, 0, SeekFromEnd);
  WriteFileBytes(file, text, static_cast<uint32_t>(std::strlen(text)));
  WriteFileBytes(file, "\r\n", 2);
  CloseFileHandle(file);
}

// previous is the name directly before, so only repeats in a row are dropped: "A", "A", "B", "A"
// counts three. "default" sets stop and does not count itself.
bool ProgramNameCounts(const char* name, const char* previous, bool* stop) {
  *stop = CompareNoCase(name, "default") == 0;
  if (*stop) return false;
  if (CompareNoCase(name, previous) == 0) return false;
  if (std::strncmp(name, "--", 2) == 0) return false;
  if (StartsWithNoCase(name, "patch ")) return false;
  return true;
}

// The names "Init", "Init", "Patch 3", "Lead", "Default", "Pad" give 2: the repeat and "Patch 3"
// do not count, and "Default" ends the loop before "Pad". The plug-in is left on the last program
// visited.
int16_t CountNamedPrograms(PluginInstance* in) {
  if (!in || !in->Effect) return 0;
  const int32_t programs = in->Effect->numPrograms;
  int16_t named = 0;
  char previous[PluginNameSize] = "";
  // The second bound keeps the 16-bit count from overflowing.
  for (int32_t i = 0; i < programs && i < 32767; ++i) {
    // effGetProgramName answers for the current program, so each program has to be selected before
    // its name is asked.
    DispatchPlugin(in, effSetProgram, 0, i, nullptr, 0.0f);
    char name[PluginNameSize];
    DispatchPluginString(in, effGetProgramName, 0, name, sizeof name);
    bool stop = false;
    if (ProgramNameCounts(name, previous, &stop)) ++named;
    if (stop) break;
    // Names that did not count are remembered as well, so the comparison is with the true
    // neighbour.
    CopyText(previous, sizeof previous, name);
  }
  return named;
}

void ScanVstLibrary(const char* path) {
  if (PluginScanCount >= PluginScanCapacity || Cancelled()) return;
  if (!IsLoadablePluginName(path) || AlreadyTaken(path)) return;
  if (AskRetryFailedPlugin(path, path, 1)) return;
  // Written before the library is loaded and removed at the end of this function. If a fault ends
  // the scan in between, the marker stays and names the culprit, and RunPluginSetup then leaves
  // out its general error message.
  WritePluginCrashMarker(path, path);
  LogPluginSetup(path);
  PluginListRecord record;
  std::memset(&record, 0, sizeof record);
  CopyText(record.DllPath, sizeof record.DllPath, path);
  if (FindPluginListEntry(&record)) {
    LogPluginSetup("found match in existing file");
    PluginScanList[PluginScanCount++] = record;
  } else {
    // A probe instance of a scratch record: the table itself is not touched by a scan.
    PluginInfo info;
    std::memset(&info, 0, sizeof info);
    CopyText(info.DllPath, sizeof info.DllPath, path);
    info.Kind = PluginKindVstEffect;
    if (CreatePluginInstance(&info, 1, 0) == 1) {
      LogPluginSetup("loaded ok");
      CopyText(record.EffectName, sizeof record.EffectName, info.EffectName);
      record.Kind = info.Kind;
      record.UniqueId = info.UniqueId;
      PluginInstance* in = InstanceAt(&info, 0);
      // With one or two programs the counting is skipped and no program is switched.
      if (in && in->Effect && in->Effect->numPrograms > 2 && !record.Disabled) {
        LockPluginInstance(in);
        struct Count {
          PluginInstance* in;
          int16_t named;
        } count{in, 0};
        // The guarded step takes a plain function and one pointer, hence the struct. A fault while
        // counting leaves named at 0, because it is assigned after the count returns.
        CallPluginStep([](void* p) {
          Count* c = static_cast<Count*>(p);
          c->named = CountNamedPrograms(c->in);
        }, &count);
        UnlockPluginInstance(in);
        record.NamedPrograms = count.named;
      }
      // The library's side is taken down before its instance slot is released. The record is
      // listed afterwards, from values copied out of info.
      UnloadVstPlugin(&info, 0, 1);
      ReleasePluginInstance(&info, 0);
      PluginScanList[PluginScanCount++] = record;
    } else {
      LogPluginSetup("load error");
    }
    // info lives on the stack, so its instance array must be freed here, after a failed load too.
    HeapFreeNull(GeneralHeap, &info.Instances);
  }
  RemovePluginCrashMarker();
}

// Sub-folders are walked before the folder's own libraries. With the duplicate rule this means
// that a library in a sub-folder is taken and one of the same name in the parent is passed over.
void ScanVstFolder(const char* folder, const char* root, int recurse, int quiet) {
  const bool wasQuiet = g_quiet;
  g_quiet = quiet != 0;
  char base[PluginPathSize];
  CopyText(base, sizeof base, folder);
  // Trailing separators go, since OnFolderEntry adds its own; a lone "/" is kept.
  size_t n = std::strlen(base);
  while (n > 1 && (base[n - 1] == '\\' || base[n - 1] == '/')) base[--n] = '\0';
  if (recurse) {
    FolderWalk walk{base, root, true, true};
    ListFolder(base, PluginLibraryExtension, OnFolderEntry, &walk);
    // The progress text: the folder below the root, or the root's own last name.
    char rootBase[PluginPathSize];
    CopyText(rootBase, sizeof rootBase, root);
    size_t r = std::strlen(rootBase);
    while (r > 1 && (rootBase[r - 1] == '\\' || rootBase[r - 1] == '/')) rootBase[--r] = '\0';
    const char* shown = base;
    // For root "C:\vst\" the trimmed length r is 6, so "C:\vst\synths\a" is shown from position 7
    // as "synths\a". The root itself is not longer than r and takes the other branch.
    if (StartsWithNoCase(base, rootBase) && std::strlen(base) > r) {
      shown = base + r + 1;
    } else if (n > 4) {
      for (const char* p = base; *p; ++p)
        if (*p == '\\' || *p == '/') shown = p + 1;
    }
    UpdateProgressDialog(0, -1, shown, nullptr, 0);
  }
  if (!Cancelled()) {
    FolderWalk walk{base, root, recurse != 0, false};
    ListFolder(base, PluginLibraryExtension, OnFolderEntry, &walk);
  }
  g_quiet = wasQuiet;
}

namespace {

// Copies the stored records of "plugins.dat" of one side into the scan list: DirectX records as
// they are, VST records whose library still exists.
void KeepStoredRecords(bool vst) {
  PluginListRecord* stored = static_cast<PluginListRecord*>(
      HeapAllocZero(GeneralHeap, sizeof(PluginListRecord) * PluginScanCapacity));
  if (!stored) return;
  int count = 0;
  count = ReadStoredPluginRecords(stored, PluginScanCapacity);
  for (int i = 0; i < count && PluginScanCount < PluginScanCapacity; ++i) {
    const PluginListRecord& r = stored[i];
    // Skips the record when its side differs from the wanted one: with vst true a DirectX record
    // is skipped, with vst false every other kind.
    if (vst != (r.Kind != PluginKindDirectX)) continue;
    if (vst && !FileExists(r.DllPath)) continue;
    PluginScanList[PluginScanCount++] = r;
  }
  HeapFreeNull(GeneralHeap, &stored);
}

}  // namespace

namespace {

// One registered filter: kept when its server is usable and the crash guard lets it in.
bool TakeDxFilter(void*, const uint8_t clsid[16], const char* classText, const char* name, const char* server) {
  if (Cancelled()) return false;
  if (PluginScanCount >= PluginScanCapacity) return false;
  // True here means go on with the next filter; false ends the enumeration.
  if (!name || !name[0] || !FindDxPluginServer(classText)) return true;
  if (AskRetryFailedPlugin(classText, name, 0)) return !Cancelled();
  UpdateProgressDialog(0, -1, name, nullptr, 0);
  // The record is filled in place and the count raised last, so a return before that leaves the
  // list unchanged.
  PluginListRecord& r = PluginScanList[PluginScanCount];
  std::memset(&r, 0, sizeof r);
  std::memcpy(r.Clsid, clsid, sizeof r.Clsid);
  CopyText(r.EffectName, sizeof r.EffectName, name);
  CopyText(r.DllPath, sizeof r.DllPath, server ? server : "");
  CopyText(r.ClsidText, sizeof r.ClsidText, classText);
  r.Kind = PluginKindDirectX;
  r.SoftSynth = IsDxSoftSynthClass(classText) ? 1 : 0;
  r.Disabled = 0;
  ++PluginScanCount;
  return true;
}

}  // namespace

int ScanDxPlugins(WindowHandle owner) {
  RescanDx = 0;
  if (DxComOpen() &&
      ShowAppMessage(owner, "Reload DX plugin files?", kSettingsTitle, MessageYesNo | MessageIconQuestion) == AnswerYes)
    RescanDx = 1;
  if (RescanDx) {
    LogPluginSetup("\r\nscanning dx plugins\r\n");
    OpenProgressDialog(owner, "Searching for DX Plugins");
    UpdateProgressDialog(0, -1, "Initialising DX Filter Map...", nullptr, 0);
    // Marks where this scan's records begin, so the stored switches are applied to those alone.
    const int16_t first = PluginScanCount;
    if (ListDxFilters(TakeDxFilter, nullptr) < 0) {
      CloseProgressDialog();
      return 0;
    }
    LogPluginSetup("created filter map");
    // A plug-in the stored list knows keeps the user's switch.
    LogPluginSetup("checking for existing dx plugins");
    PluginListRecord* stored = static_cast<PluginListRecord*>(
        HeapAllocZero(GeneralHeap, sizeof(PluginListRecord) * PluginScanCapacity));
    if (stored) {
      const int count = ReadStoredPluginRecords(stored, PluginScanCapacity);
      for (int i = first; i < PluginScanCount; ++i)
        for (int k = 0; k < count; ++k)
          if (stored[k].Kind == PluginKindDirectX && CompareNoCase(stored[k].ClsidText, PluginScanList[i].ClsidText) == 0)
            PluginScanList[i].Disabled = stored[k].Disabled;
      HeapFreeNull(GeneralHeap, &stored);
    }
  } else {
    LogPluginSetup("checking for existing dx plugins");
    KeepStoredRecords(false);
  }
  LogPluginSetup("\r\nfinished scanning dx plugins\r\n");
  if (RescanDx) CloseProgressDialog();
  return PluginScanCount;
}

int ScanVstPlugins(WindowHandle owner) {
  RescanVst = 0;
  const int answer = ShowAppMessage(owner, "Reload VST plugin files?", kSettingsTitle, MessageYesNo | MessageIconQuestion);
  // The folder is asked for only after a yes. Declining it counts like a no: the stored records
  // are kept and the scan still reports success.
  if (answer == AnswerYes && ChooseVstFolder(owner) && VstPluginFolder[0]) RescanVst = 1;
  if (!RescanVst) {
    KeepStoredRecords(true);
    return 1;
  }
  LogPluginSetup("\r\nscanning vst plugins\r\n");
  OpenProgressDialog(owner, "Searching VST Plugins Folder...");
  VstScanStart = PluginScanCount;
  ScanVstFolder(VstPluginFolder, VstPluginFolder, 1, 0);
  char own[PluginPathSize];
  OwnVstFolder(own, sizeof own);
  // The host's own folder is searched as well unless it was the chosen one; libraries whose names
  // were already taken from the chosen folder are passed over.
  if (!Cancelled() && CompareNoCase(own, VstPluginFolder) != 0) ScanVstFolder(own, own, 1, 0);
  LogPluginSetup("\r\nfinished scanning vst plugins\r\n");
  CloseProgressDialog();
  return Cancelled() ? 0 : 1;
}

// DirectX goes first, because ScanVstPlugins takes the count at that point as VstScanStart. The
// result of the DirectX part is not looked at; a cancelled VST scan decides the -1.
int RunPluginScan(WindowHandle owner) {
  ShowBusyCursor();
  ResetRetryQuestions();
  PluginScanCount = 0;
  ScanDxPlugins(owner);
  const int vst = ScanVstPlugins(owner);
  ShowArrowCursor();
  return vst ? PluginScanCount : -1;
}

namespace {

struct SetupRun {
  WindowHandle owner;
  int result;
};

void RunSetupSteps(void* arg) {
  SetupRun* run = static_cast<SetupRun*>(arg);
  WindowHandle owner = run->owner;
  // Stands until a later step replaces it, so an early return reports failure.
  run->result = PluginSetupFailed;
  if (!AllocatePluginScanList()) return;
  DeleteLog();
  LogPluginSetup("plugin setup started\r\n");
  ProgressDialogState.Cancel.store(0);
  const int found = RunPluginScan(owner);
  // Both early exits leave before WritePluginList, so the stored list is not rewritten by them.
  if (found == 0) {
    LogPluginSetup("no plugins found");
    FreePluginScanList();
    run->result = PluginSetupNoneFound;
    return;
  }
  if (found < 0) {
    FreePluginScanList();
    run->result = PluginSetupFailed;
    return;
  }
  ShowPluginSetupDialog(owner);
  LogPluginSetup("\r\nupdating sound files\r\n");
  const bool vstChanged = RescanVst || VstPluginsChanged;
  if (!Cancelled() && vstChanged) BuildDefaultPresets(PluginKindVstInstrument, 1);
  if (!Cancelled() && (RescanDx || DxPluginsChanged)) BuildDefaultPresets(PluginKindDirectX, 1);
  if (!Cancelled() && vstChanged) BuildDefaultPresets(PluginKindVstEffect, 1);
  // Read once, so that writing the list and the closing log line follow the same answer.
  const bool cancelled = Cancelled();
  if (!cancelled) WritePluginList();
  CloseProgressDialog();
  FreePluginScanList();
  LogPluginSetup(cancelled ? "\r\nplugin setup cancelled" : "\r\nplugin setup completed");
  WriteProfileText(SettingsFilePath, "Defaults", "LastVSTPath", "");
  run->result = PluginSetupDone;
}

}  // namespace

int RunPluginSetup(WindowHandle owner) {
  SetupRun run{CheckedOwnerWindow(owner), PluginSetupFailed};
  const uint32_t fault = CallPluginStep(RunSetupSteps, &run);
  if (fault == 0) return run.result;
  // The ordinary exits free the list, so one still present belongs to a run cut short by a fault.
  // Writing it keeps the plug-ins found so far for the next run.
  if (PluginScanList) {
    WritePluginList();
    FreePluginScanList();
  }
  // A crash marker left behind names the plug-in: the parent reports it.
  if (!PluginCrashMarkerExists())
    ShowAppMessage(run.owner,
                   "There has been an unexpected memory error while configuring your plugins.\r\n\r\n"
                   "Please try re-running the plugin settings option to configure any remaining plugins.",
                   kSettingsTitle, MessageOk | MessageIconStop);
  LogPluginSetup("\r\nplugin setup failed");
  return PluginSetupFailed;
}

// The order matters: sample streams are closed and instances released while the old table still
// describes them, then the table is loaded, and track effects, their presets and the instances are
// rebuilt from the new one.
void ReloadPluginTable() {
  ShowBusyCursor();
  CloseAllSampleStreams();
  for (int p = 0; p < PluginCount && PluginTable; ++p)
    for (int s = 0; s < PluginInstanceSlots && PluginTable[p].Instances; ++s)
      ReleasePluginInstance(&PluginTable[p], s);
  LoadPluginTable();
  RebuildTrackEffects(-1, 0);
  LoadTrackEffectPresets(0);
  ReconcilePluginInstances();
  ShowArrowCursor();
}
