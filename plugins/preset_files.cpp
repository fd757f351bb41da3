// Preset files of the host (".qxs", ".qx5", ".qx6", ".qxx"): read into tracks, written from a
// track's programs, listed per folder. A preset file is outside input: every count and size in
// it is checked against the file's bytes before anything is allocated or copied, and a damaged
// file changes nothing.
#include "plugins/preset_files.h"

#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_track_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "plugins/vst_loader.h"

namespace {

// Reads a little-endian value one byte at a time, so neither alignment nor the machine's byte
// order matters. Each byte is widened to unsigned first, because shifting a top byte of 0x80 or
// more as int would reach the sign bit. Bytes 2C 01 00 00 give 300; four FF bytes give -1, which
// is why parsers test for negative values.
int32_t ReadInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The inverse of ReadInt32. Shifting the unsigned copy keeps the bit pattern of negative values.
void PutInt32(uint8_t* p, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// The file name part of a path ('\\' or '/' separated).
const char* FileNamePart(const char* path) {
  // The result points into path, so it lives only as long as path does. A path ending in a
  // separator gives an empty string, which callers must expect.
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

// The file name without folder and extension (out holds size bytes).
void BareFileName(const char* path, char* out, size_t size) {
  // The folder is dropped before the dot is looked for, so a dot in a folder name cannot cut the
  // result. Only the last dot counts: "Pad.v2.qxs" becomes "Pad.v2".
  CopyText(out, size, FileNamePart(path));
  char* dot = std::strrchr(out, '.');
  if (dot) *dot = '\0';
}

// The range test comes first so that IsTrackUsed is asked only about indexes below TrackCount.
bool UsedTrack(int t) { return t >= 0 && t < SongHead.TrackCount && IsTrackUsed(t); }

// The stored state block of a track as a copy in heap 0 (null when it has none).
bool ReplaceTrackState(int16_t track, const uint8_t* block, uint32_t size) {
  TrackRecord& r = Track(track);
  TrackBlocks& blocks = BlocksOfTrack(track);
  // A block of exactly the new size is reused in place. Otherwise the old one is released before
  // the new one is allocated, so a failed allocation leaves the track with no block and length 0,
  // not with its earlier state.
  if (static_cast<uint32_t>(static_cast<int32_t>(r.PluginStateLength)) != size || !blocks.PluginState) {
    if (r.PluginStateLength != 0 || blocks.PluginState) {
      r.PluginStateLength = 0;
      HeapFreeNull(GeneralHeap, &blocks.PluginState);
    }
    blocks.PluginState = HeapAllocRaw(GeneralHeap, size);
    if (!blocks.PluginState) return false;
  }
  std::memcpy(blocks.PluginState, block, size);
  // The length is set only after the bytes are in place, so it never describes a block that could
  // not be allocated.
  r.PluginStateLength = static_cast<int32_t>(size);
  return true;
}

}  // namespace

// Loads the whole file into one block that the caller must free from GeneralHeap. The size stays 0
// on every failure, and size itself must not be null.
uint8_t* ReadPresetFileBytes(const char* path, uint32_t maxBytes, uint32_t* size) {
  *size = 0;
  if (!path || !*path) return nullptr;
  const FileHandle f = OpenFileHandle(path, FileModeRead, 0);
  if (f == InvalidFileHandle) return nullptr;
  // Seeking to the end yields the file's length. It is compared as 64 bits before being narrowed,
  // so a huge file cannot wrap round to a small size.
  const int64_t end = SeekFile(f, 0, SeekFromEnd);
  if (end < 0 || end > static_cast<int64_t>(maxBytes) || SeekFile(f, 0, SeekFromBegin) != 0) {
    CloseFileHandle(f);
    return nullptr;
  }
  const uint32_t n = static_cast<uint32_t>(end);
  // An empty file still gets a one-byte block, so the caller sees a non-null result with size 0
  // and can tell it from a failed read.
  uint8_t* bytes = static_cast<uint8_t*>(HeapAllocRaw(GeneralHeap, n > 0 ? n : 1));
  if (!bytes) {
    CloseFileHandle(f);
    return nullptr;
  }
  const uint32_t got = n > 0 ? ReadFileBytes(f, bytes, n) : 0;
  CloseFileHandle(f);
  // A short read counts as failure, since parsers trust size to be the number of valid bytes.
  if (got != n) {
    HeapFreeNull(GeneralHeap, &bytes);
    return nullptr;
  }
  *size = n;
  return bytes;
}

// ---- Reading ------------------------------------------------------------------------------------

bool ParsePluginPreset(const uint8_t* bytes, size_t size, bool withValues, PresetFileContents* out) {
  if (!out) return false;
  std::memset(out, 0, sizeof *out);
  if (!bytes || size < PresetHeaderSize) return false;
  std::memcpy(out->libraryPath, bytes, PresetPathFieldSize);
  // The path field may fill all its bytes without a terminator, so the last byte is forced to NUL
  // before the text is used as a string.
  out->libraryPath[PresetPathFieldSize - 1] = '\0';
  const int32_t programs = ReadInt32(bytes + 252);
  const int32_t current = ReadInt32(bytes + 256);
  const int32_t params = ReadInt32(bytes + 260);
  const int32_t chunk = ReadInt32(bytes + 264);
  // Counts and sizes from the file: none may be negative, and what they add up to must be there.
  if (programs < 0 || params < 0 || chunk < 0) return false;
  out->hasNames = programs != 0;
  // A stored 0 still stands for one program's values, so the size calculation below must use 1,
  // not the raw count.
  out->numPrograms = programs == 0 ? 1 : programs;
  out->numParams = params;
  out->chunkSize = chunk;
  // Only negative values are corrected. The index may lie beyond numPrograms, because a
  // one-program file can name the slot its values belong to in a larger plug-in.
  out->currentProgram = current < 0 ? 0 : current;
  const uint64_t available = size - PresetHeaderSize;
  // The factors are widened before multiplying. Even with both counts at 2147483647, four bytes
  // per float plus the largest chunk stays below 2^64, so the sum cannot wrap and pass the test
  // below.
  const uint64_t floats = static_cast<uint64_t>(out->numPrograms) * static_cast<uint64_t>(params);
  const uint64_t valueBytes = floats * sizeof(float) + static_cast<uint64_t>(chunk);
  if (valueBytes > available || valueBytes > 0x7FFFFFFF) return false;
  // Program names follow when the file counted programs; a file written without them ends here.
  const uint64_t nameBytes = static_cast<uint64_t>(out->numPrograms) * PresetProgramNameSize;
  // Missing or cut-off names do not make the file damaged; it is read as one without names. The
  // subtraction cannot underflow because valueBytes was checked against available above.
  if (out->hasNames && available - valueBytes < nameBytes) out->hasNames = false;
  // The sizes have been checked by now, so a caller that only wants the plug-in gets the same
  // verdict on the file without any allocation.
  if (!withValues) return true;
  if (valueBytes > 0) {
    out->values = static_cast<uint8_t*>(HeapAllocRaw(GeneralHeap, static_cast<size_t>(valueBytes)));
    if (!out->values) return false;
    std::memcpy(out->values, bytes + PresetHeaderSize, static_cast<size_t>(valueBytes));
    out->valuesSize = static_cast<uint32_t>(valueBytes);
  }
  if (out->hasNames) {
    out->names = static_cast<char*>(HeapAllocRaw(GeneralHeap, static_cast<size_t>(nameBytes)));
    if (!out->names) {
      // The value block is already allocated here and must be released, to keep the promise that a
      // failed parse leaves nothing to free.
      FreePresetFileContents(out);
      return false;
    }
    std::memcpy(out->names, bytes + PresetHeaderSize + valueBytes, static_cast<size_t>(nameBytes));
    // Each name is terminated in its own 40-byte field, so an unterminated one cannot run on into
    // the next.
    for (int32_t p = 0; p < out->numPrograms; ++p)
      out->names[static_cast<size_t>(p) * PresetProgramNameSize + PresetProgramNameSize - 1] = '\0';
  }
  return true;
}

// Releases the blocks but leaves the path and the counts readable. The struct must have been
// cleared or parsed before, since its pointers are used as they stand.
void FreePresetFileContents(PresetFileContents* c) {
  if (!c) return;
  HeapFreeNull(GeneralHeap, &c->values);
  HeapFreeNull(GeneralHeap, &c->names);
  c->valuesSize = 0;
}

int FindPresetPlugin(const char* libraryPath) {
  if (!libraryPath || !PluginTable) return -1;
  // Only the file name is compared, so a preset written where the plug-in was installed in another
  // folder still finds it.
  const char* wanted = FileNamePart(libraryPath);
  if (!*wanted) return -1;
  for (int p = 0; p < PluginCount; ++p) {
    const PluginInfo& info = PluginTable[p];
    if (info.Kind == PluginKindDirectX) continue;
    if (CompareNoCase(FileNamePart(info.DllPath), wanted) != 0) continue;
    // An entry whose library is gone does not end the search; a later entry with the same file
    // name may still be present.
    if (FileExists(info.DllPath)) return p;
  }
  return -1;
}

int ReadPluginPresetFile(const char* path, PresetFileContents* contents, bool withValues) {
  PresetFileContents local;
  PresetFileContents* c = contents ? contents : &local;
  // Clearing before the read means that contents is valid for FreePresetFileContents even when the
  // file cannot be opened. LoadPresetForAutomationTrack relies on this.
  std::memset(c, 0, sizeof *c);
  uint32_t size = 0;
  uint8_t* bytes = ReadPresetFileBytes(path, PresetFileMaxBytes, &size);
  if (!bytes) return -1;
  // Values are copied only when the caller supplied contents to own them, so the local struct
  // never receives blocks.
  const bool ok = ParsePluginPreset(bytes, size, withValues && contents, c);
  HeapFreeNull(GeneralHeap, &bytes);
  if (!ok) return -1;
  const int plugin = FindPresetPlugin(c->libraryPath);
  // A preset without an available plug-in gives its blocks back here, so a caller that gets -1 has
  // nothing to release.
  if (plugin < 0 || !contents) FreePresetFileContents(c);
  return plugin;
}

int ShowPresetPluginMissing(const char* path) {
  // Every -1 leads to the message below, whether the plug-in is missing or the file could not be
  // read or parsed.
  if (ReadPluginPresetFile(path, nullptr, false) >= 0) return 1;
  if (!SongLoadRunning) {
    char title[260];
    BareFileName(path ? path : "", title, sizeof title);
    ShowAppMessage(MainWindow,
                   "This file uses a VST Plugin which is disabled or not currently available on your system.\r\n\r\n"
                   "You can reconfigure your VST plugins by selecting the option from the Settings menu.",
                   title, 0x30);
  }
  return 0;
}

// ---- Writing ------------------------------------------------------------------------------------

bool WritePluginPresetFile(const char* path, const char* libraryPath, int32_t numPrograms, int32_t currentProgram,
                           int32_t numParams, int32_t chunkSize, const void* values, uint32_t valuesSize,
                           const void* names, uint32_t namesSize) {
  // The header is zeroed first, so the bytes after the path text are defined. The function does
  // not compare the counts with the data: the caller must pass valuesSize equal to numPrograms x
  // numParams x 4 + chunkSize, or ParsePluginPreset will refuse the file or take the wrong bytes
  // as names.
  uint8_t header[PresetHeaderSize];
  std::memset(header, 0, sizeof header);
  CopyText(reinterpret_cast<char*>(header), PresetPathFieldSize, libraryPath ? libraryPath : "");
  PutInt32(header + 252, numPrograms);
  PutInt32(header + 256, currentProgram);
  PutInt32(header + 260, numParams);
  PutInt32(header + 264, chunkSize);
  const FileHandle f = OpenFileHandle(path, FileModeCreate, 0);
  if (f == InvalidFileHandle) return false;
  // Each block is written only if the one before it was written in full, because the reader finds
  // the values and names by their position after the header.
  bool ok = WriteFileBytes(f, header, sizeof header) == sizeof header;
  if (ok && values && valuesSize > 0) ok = WriteFileBytes(f, values, valuesSize) == valuesSize;
  if (ok && names && namesSize > 0) ok = WriteFileBytes(f, names, namesSize) == namesSize;
  CloseFileHandle(f);
  return ok;
}

void MakeFileSafeName(char* name, int pathFlag) {
  if (!name) return;
  // This name would otherwise come out as "Sustain On Off". The replacement is shorter than the
  // text it overwrites, so it fits the same buffer.
  if (!pathFlag && CompareNoCase(name, "Sustain On/Off") == 0) {
    std::strcpy(name, "Sustain");
    return;
  }
  const size_t n = std::strlen(name);
  // With pathFlag the first three characters, such as "C:\", are skipped so that the drive colon
  // survives. A shorter name is left unchanged.
  const size_t from = pathFlag ? 3 : 0;
  for (size_t i = from; i < n; ++i) {
    char& c = name[i];
    // The backslash is kept only with pathFlag; a slash is replaced either way.
    if (std::strchr("*?:/\"|<>", c) || (!pathFlag && c == '\\')) c = ' ';
  }
  // This second pass must follow the first, since it also catches spaces made there: "?Lead"
  // becomes " Lead" and then "_Lead". Only a space at the start of the name or of a path component
  // is changed.
  for (size_t i = from; i < n; ++i)
    if (name[i] == ' ' && (i == 0 || name[i - 1] == '\\')) name[i] = '_';
}

// ---- Into tracks --------------------------------------------------------------------------------

bool LoadPresetIntoTrack(int16_t track, const char* path) {
  if (!UsedTrack(track)) return false;
  PresetFileContents c;
  const int plugin = ReadPluginPresetFile(path, &c, true);
  if (plugin < 0) return false;
  TrackRecord& r = Track(track);
  TrackBlocks& blocks = BlocksOfTrack(track);
  r.PluginIndex = static_cast<int16_t>(plugin);
  // The field holds 16 bits, so a larger index falls back to program 0; 40000 would otherwise turn
  // into -25536.
  r.PluginProgram = static_cast<int16_t>(c.currentProgram > 32767 ? 0 : c.currentProgram);
  r.PluginDataLength = c.chunkSize;
  if (c.values && c.valuesSize > 0) {
    // If the block could not be stored, the chunk length is cleared too, so it does not describe
    // bytes the track does not have.
    if (!ReplaceTrackState(track, c.values, c.valuesSize)) r.PluginDataLength = 0;
  } else {
    FreeTrackPluginState(track);
  }
  if (c.names) {
    const uint32_t want = static_cast<uint32_t>(c.numPrograms) * PresetProgramNameSize;
    // As with the state, a name block of the right size is reused and any other is replaced.
    if (static_cast<uint32_t>(static_cast<int32_t>(r.PluginExtraLength)) != want || !blocks.PluginExtra) {
      FreeTrackProgramNames(track);
      blocks.PluginExtra = HeapAllocRaw(GeneralHeap, want);
    }
    if (blocks.PluginExtra) {
      std::memcpy(blocks.PluginExtra, c.names, want);
      r.PluginExtraLength = static_cast<int32_t>(want);
    }
  } else {
    // Names left from the previous plug-in or preset must not be shown for the new one.
    FreeTrackProgramNames(track);
  }
  r.PluginStateChanged = 0;
  FreePresetFileContents(&c);
  return true;
}

namespace {

// The plug-in track an automation track belongs to: the nearest plug-in track above it.
int16_t PluginTrackAbove(int16_t track) {
  // The search starts one above the given track, so a track never counts as its own owner. It
  // returns -1 when no plug-in track lies above.
  for (int t = track - 1; t >= 0; --t)
    if (IsPluginTrack(static_cast<int16_t>(t), 0)) return static_cast<int16_t>(t);
  return -1;
}

const char* PresetExtensionFor(int16_t track) { return Track(track).Kind == 2 ? ".qxs" : ".qx5"; }

}  // namespace

// Builds the path from the owner track's folder, the name and the owner's extension, reads that
// file and stores its state in the automation track. The owner's plug-in must be loaded, because
// its live program and parameter counts decide whether the state has to be reshaped.
bool LoadPresetForAutomationTrack(int16_t automationTrack, const char* name) {
  if (!name || !IsProgramAutomationTrack(automationTrack)) return false;
  const int16_t owner = PluginTrackAbove(automationTrack);
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  int16_t plugin = -1;
  if (owner < 0 || !FindTrackPluginInstance(owner, &info, &in, &plugin) || !in->Effect) return false;
  char folder[PluginPathSize];
  FolderWithoutSeparator(Track(owner).FileName, folder, sizeof folder);
  char path[600];
  const int n = std::snprintf(path, sizeof path, "%s%c%s%s", folder, PathSeparator, name, PresetExtensionFor(owner));
  // A truncated path could name a different file, so it is refused.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof path) return false;
  PresetFileContents c;
  // The preset must belong to the very plug-in the owner track uses. A different valid index comes
  // back with blocks still allocated, hence the release here.
  if (ReadPluginPresetFile(path, &c, true) != plugin) {
    FreePresetFileContents(&c);
    return false;
  }
  const int32_t programs = in->Effect->numPrograms > 0 ? in->Effect->numPrograms : 1;
  const int32_t params = in->Effect->numParams > 0 ? in->Effect->numParams : 0;
  // block only borrows: it points to the file's values or to the reshaped copy. Both owners are
  // released at the end, after ReplaceTrackState has made the track's own copy.
  uint8_t* block = c.values;
  uint32_t size = c.valuesSize;
  int32_t chunk = c.chunkSize;
  uint8_t* spread = nullptr;
  if (c.numPrograms == 1 && programs > 1 && block) {
    // One program for a plug-in of more: its values go to that program, the others stay unset.
    spread = ReshapeStoredState(block, size, chunk, programs, params, c.currentProgram, &size);
    if (!spread) {
      FreePresetFileContents(&c);
      return false;
    }
    block = spread;
  }
  TrackRecord& r = Track(automationTrack);
  bool ok = true;
  if (block && size > 0) {
    ok = ReplaceTrackState(automationTrack, block, size);
  } else {
    r.PluginStateLength = 0;
    HeapFreeNull(GeneralHeap, &BlocksOfTrack(automationTrack).PluginState);
  }
  // The track's description changes only once the state is stored, so the name and program do not
  // refer to a preset whose bytes were not kept.
  if (ok) {
    r.PluginDataLength = chunk;
    r.PluginProgram = static_cast<int16_t>(c.currentProgram > 32767 ? 0 : c.currentProgram);
    r.PluginUniqueId = info->UniqueId;
    CopyText(r.FileName, sizeof r.FileName, name);
    // The instance may still name this track as its automation preset. Replacing that with -2,
    // which matches no track index, makes a later comparison with this track differ, so the new
    // state is not taken for the old one.
    if (in->AutomationPreset == automationTrack) in->AutomationPreset = -2;
  }
  HeapFreeNull(GeneralHeap, &spread);
  FreePresetFileContents(&c);
  return ok;
}

// ---- Exporting a track's programs ------------------------------------------------------------

int ExportProgramsAsPresets(int16_t track) {
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, &info, &in, nullptr) || !in->Effect || info->Kind == PluginKindDirectX) return 0;
  // The files are written from the track's stored blocks, so the running plug-in's state has to be
  // saved into them first.
  SaveTrackPluginState(track, 1);
  const bool instrument = info->Kind == PluginKindVstInstrument;
  const char sep = PathSeparator;
  // The plug-in's name becomes a folder: it comes from the plug-in, so it is made safe first.
  char effect[PluginNameSize];
  CopyText(effect, sizeof effect, info->EffectName);
  MakeFileSafeName(effect, 0);
  char start[700];
  if (instrument) {
    std::snprintf(start, sizeof start, "%sVST Instruments", ProgramFolder);
  } else {
    std::snprintf(start, sizeof start, "%sAudio Effects", ProgramFolder);
    // The parent folder is created before the one inside it, one level per call.
    CreateFolderIfMissing(start);
    std::snprintf(start, sizeof start, "%sAudio Effects%cVST Plugins", ProgramFolder, sep);
  }
  CreateFolderIfMissing(start);
  const size_t base = std::strlen(start);
  if (effect[0]) {
    std::snprintf(start + base, sizeof start - base, "%c%s", sep, effect);
    CreateFolderIfMissing(start);
  }
  char folder[260];
  // The two extra characters are the trailing separator and the terminator, so the start folder is
  // never cut when it is copied.
  if (std::strlen(start) + 2 > sizeof folder) return 0;
  std::snprintf(folder, sizeof folder, "%s%c", start, sep);
  if (!ChoosePresetsFolder(MainWindow, folder)) return 0;

  const TrackRecord& r = Track(track);
  const TrackBlocks& blocks = BlocksOfTrack(track);
  const int32_t programs = in->Effect->numPrograms;
  const int32_t params = in->Effect->numParams;
  const char* names = static_cast<const char*>(blocks.PluginExtra);
  const int32_t nameBytes = r.PluginExtraLength;
  // The name block goes into the files only when it covers exactly all programs, since the reader
  // expects numPrograms x 40 bytes. A block of another size still supplies file names in the loop
  // below.
  const bool namesFit = names && programs > 0 && static_cast<int64_t>(programs) * PresetProgramNameSize == nameBytes;
  const uint32_t stateSize = r.PluginStateLength > 0 && blocks.PluginState ? static_cast<uint32_t>(static_cast<int32_t>(r.PluginStateLength)) : 0;
  const char* extension = instrument ? ".qxs" : ".qx5";
  // The loop stops at the last complete 40-byte name: with 100 bytes stored, only programs 0 and 1
  // are exported.
  for (int32_t p = 0; names && p < programs && static_cast<int64_t>(p + 1) * PresetProgramNameSize <= nameBytes; ++p) {
    char name[PresetProgramNameSize];
    std::memcpy(name, names + static_cast<size_t>(p) * PresetProgramNameSize, PresetProgramNameSize);
    name[PresetProgramNameSize - 1] = '\0';
    // A program without a name has no file name to use and is skipped.
    if (!name[0]) continue;
    MakeFileSafeName(name, 0);
    char path[400];
    const int len = std::snprintf(path, sizeof path, "%s%s%s", folder, name, extension);
    if (len <= 0 || len >= 260) continue;  // a path the system cannot hold is skipped
    WritePluginPresetFile(path, info->DllPath, programs, p, params, r.PluginDataLength, blocks.PluginState, stateSize,
                          namesFit ? names : nullptr, namesFit ? static_cast<uint32_t>(nameBytes) : 0);
  }
  return 1;
}

namespace {
PresetsFolderHook g_presetsFolderHook = nullptr;
}  // namespace

void SetPresetsFolderHook(PresetsFolderHook hook) { g_presetsFolderHook = hook; }
PresetsFolderHook GetPresetsFolderHook() { return g_presetsFolderHook; }

// ---- The preset list of a folder --------------------------------------------------------------

char (*PresetFileNames)[PresetListNameSize] = nullptr;
int16_t PresetFileCount = 0;

namespace {

// FindPresetFileIndex compares this with the owner track to decide whether the list can be reused.
int16_t g_listTrack = -1;  // the track the list was built for

struct ListWalk {
  const char* folder;
};

// Called for each folder entry. Skipped entries return true so that the walk goes on; false asks
// it to stop once the list holds 1000 names, before a slot past the end would be written.
bool TakePresetName(void* context, const char* name, bool isFolder) {
  const ListWalk* walk = static_cast<const ListWalk*>(context);
  if (isFolder || name[0] == '.') return true;
  char path[600];
  std::snprintf(path, sizeof path, "%s%c%s", walk->folder, PathSeparator, name);
  if (IsHiddenOrSystemFile(path)) return true;
  const size_t n = std::strlen(name);
  // The last four characters are the extension, so a name must be longer than that to leave any
  // text. "Warm Pad.qxs" has 12 characters and is kept as the 8 of "Warm Pad".
  if (n <= 4) return true;
  char* slot = PresetFileNames[PresetFileCount];
  const size_t keep = n - 4 < PresetListNameSize - 1 ? n - 4 : PresetListNameSize - 1;
  std::memcpy(slot, name, keep);
  slot[keep] = '\0';
  ++PresetFileCount;
  return PresetFileCount < PresetListCapacity;
}

}  // namespace

void FreePresetFileList() {
  HeapFreeNull(GeneralHeap, &PresetFileNames);
  PresetFileCount = 0;
  // Forgetting the track together with the names forces the next FindPresetFileIndex to build the
  // list again.
  g_listTrack = -1;
}

void BuildPresetFileList(int16_t track) {
  FreePresetFileList();
  if (!UsedTrack(track)) return;
  PresetFileNames = static_cast<char(*)[PresetListNameSize]>(
      HeapAllocZero(GeneralHeap, static_cast<size_t>(PresetListCapacity) * PresetListNameSize));
  if (!PresetFileNames) return;
  // Set even if the folder turns out empty, so an empty result is remembered too. After a failed
  // allocation it stays -1.
  g_listTrack = track;
  char folder[PluginPathSize];
  FolderWithoutSeparator(Track(track).FileName, folder, sizeof folder);
  if (!folder[0]) return;
  ListWalk walk{folder};
  ListFolder(folder, PresetExtensionFor(track), TakePresetName, &walk);
}

int FindPresetFileIndex(int16_t automationTrack) {
  if (!UsedTrack(automationTrack)) return -1;
  const int16_t owner = PluginTrackAbove(automationTrack);
  PluginInfo* info = nullptr;
  if (owner < 0 || !FindTrackPluginInstance(owner, &info, nullptr, nullptr)) return -1;
  if (info->UniqueId != static_cast<int32_t>(Track(automationTrack).PluginUniqueId)) return -1;
  // The list is kept as long as the owner track is the same. Files added later, or a changed
  // folder of that track, show up only after BuildPresetFileList or FreePresetFileList is called.
  if (!PresetFileNames || g_listTrack != owner) BuildPresetFileList(owner);
  char wanted[sizeof Track(automationTrack).FileName];
  CopyText(wanted, sizeof wanted, Track(automationTrack).FileName);
  for (int i = 0; i < PresetFileCount; ++i)
    if (CompareNoCase(PresetFileNames[i], wanted) == 0) return i;
  return -1;
}

// ---- DirectX presets ----------------------------------------------------------------------------

bool ParseDxPreset(const uint8_t* bytes, size_t size, DxPresetContents* out) {
  if (!out) return false;
  std::memset(out, 0, sizeof *out);
  // The name field and the length take 132 bytes, and this test must come before the subtraction
  // below, which is unsigned.
  if (!bytes || size < DxPresetNameSize + 4) return false;
  std::memcpy(out->effectName, bytes, DxPresetNameSize);
  out->effectName[DxPresetNameSize - 1] = '\0';
  const int32_t n = ReadInt32(bytes + DxPresetNameSize);
  // A 200-byte file leaves room for 68 bytes of state, so a stored length of 69 is refused. Bytes
  // beyond the stated length are ignored.
  if (n < 0 || static_cast<uint64_t>(n) > size - DxPresetNameSize - 4) return false;
  if (n > 0) {
    out->state = static_cast<uint8_t*>(HeapAllocRaw(GeneralHeap, static_cast<size_t>(n)));
    if (!out->state) return false;
    std::memcpy(out->state, bytes + DxPresetNameSize + 4, static_cast<size_t>(n));
  }
  // A length of 0 is valid and gives a null state with size 0.
  out->stateSize = static_cast<uint32_t>(n);
  return true;
}

bool ReadDxPresetFile(const char* path, DxPresetContents* out) {
  if (!out) return false;
  // Cleared before the file is opened, so FreeDxPresetContents can be called after any failure.
  std::memset(out, 0, sizeof *out);
  uint32_t size = 0;
  uint8_t* bytes = ReadPresetFileBytes(path, PresetFileMaxBytes, &size);
  if (!bytes) return false;
  const bool ok = ParseDxPreset(bytes, size, out);
  HeapFreeNull(GeneralHeap, &bytes);
  return ok;
}

void FreeDxPresetContents(DxPresetContents* c) {
  if (!c) return;
  HeapFreeNull(GeneralHeap, &c->state);
  c->stateSize = 0;
}

bool WriteDxPresetFile(const char* path, const char* effectName, const void* state, uint32_t stateSize) {
  // The length is stored as a signed value and ParseDxPreset refuses negative ones, so a larger
  // state could not be read back.
  if (stateSize > 0x7FFFFFFF) return false;
  uint8_t header[DxPresetNameSize + 4];
  std::memset(header, 0, sizeof header);
  CopyText(reinterpret_cast<char*>(header), DxPresetNameSize, effectName ? effectName : "");
  // The length is written even when state is null, so a null state must come with stateSize 0.
  PutInt32(header + DxPresetNameSize, static_cast<int32_t>(stateSize));
  const FileHandle f = OpenFileHandle(path, FileModeCreate, 0);
  if (f == InvalidFileHandle) return false;
  bool ok = WriteFileBytes(f, header, sizeof header) == sizeof header;
  if (ok && state && stateSize > 0) ok = WriteFileBytes(f, state, stateSize) == stateSize;
  CloseFileHandle(f);
  return ok;
}

// ---- Finding a track's plug-in by name -----------------------------------------------------------

int16_t FindPluginForTrack(int16_t track) {
  if (!UsedTrack(track) || !PluginTable) return -1;
  const TrackRecord& r = Track(track);
  // The track's name field may be full without a terminator, so it is copied into a buffer one
  // byte larger.
  char name[sizeof r.Name + 1];
  std::memcpy(name, r.Name, sizeof r.Name);
  name[sizeof r.Name] = '\0';
  if (name[0]) {
    char library[PluginPathSize];
    // The passes run from the strictest match to the loosest: effect name and library name
    // together, effect name alone, then library name alone. This way an exact pair late in the
    // table beats a partial match near its start.
    for (int p = 0; p < PluginCount; ++p) {
      BareFileName(PluginTable[p].DllPath, library, sizeof library);
      if (CompareNoCase(PluginTable[p].EffectName, name) == 0 && CompareNoCase(library, name) == 0)
        return static_cast<int16_t>(p);
    }
    for (int p = 0; p < PluginCount; ++p)
      if (CompareNoCase(PluginTable[p].EffectName, name) == 0) return static_cast<int16_t>(p);
    for (int p = 0; p < PluginCount; ++p) {
      BareFileName(PluginTable[p].DllPath, library, sizeof library);
      if (CompareNoCase(library, name) == 0) return static_cast<int16_t>(p);
    }
  }
  // A preset kept in a folder named after its plug-in.
  char folder[sizeof r.FileName + 1];
  std::memcpy(folder, r.FileName, sizeof r.FileName);
  folder[sizeof r.FileName] = '\0';
  char* end = LastPathSeparator(folder);
  char* slash = std::strrchr(folder, '/');
  // The path may mix both separators, and the later one ends the folder part.
  if (slash > end) end = slash;
  if (!end) return -1;
  *end = '\0';
  // Folder paths shorter than 10 characters are not matched, so "C:\Synth" with its 8 gives -1.
  if (std::strlen(folder) < 10) return -1;
  const char* last = FileNamePart(folder);
  if (!*last) return -1;
  for (int p = 0; p < PluginCount; ++p)
    if (CompareNoCase(PluginTable[p].EffectName, last) == 0) return static_cast<int16_t>(p);
  return -1;
}
