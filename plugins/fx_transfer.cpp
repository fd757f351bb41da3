// The plug-in menu's file commands: ".fxp" and ".fxb" files imported into a track's stored state
// (and through it into the instance), exported from it or from the plug-in, and the track's own
// preset saved. Import writes the track first and then brings the instance into line; a file
// that is not a VST record, or is damaged, changes nothing.
#include "plugins/fx_transfer.h"

#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/file_io.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "base/settings_store.h"
#include "browser/file_dialog.h"
#include "engine/worker_threads.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "plugins/fx_files.h"
#include "plugins/plugin_programs.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_track_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "plugins/preset_files.h"
#include "plugins/preset_name.h"
#include "plugins/vst_loader.h"
#include "vst2/vst2.h"

// ImportFxpFxb and ExportFxpFxb set this just before their dialog runs and leave it set
// afterwards. PresetExtension, BuildPresetFileName and ProposePresetSaveName all depend on it, so
// it has to be right before a name is proposed.
int16_t PresetDialogMode = 0;

namespace {

// Limits both the file read on import and the program chunk accepted from a plug-in on export.
// Staying below it also keeps header plus chunk size within 32 bits.
constexpr uint32_t FxFileMaxBytes = 256u * 1024u * 1024u;

// Returns a pointer into path, not a copy, so it lives as long as path does. Both separators
// count: "C:\Sets/Pad.fxp" gives "Pad.fxp", and a path ending in a separator gives an empty
// string.
const char* FxFileNamePart(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

// A live VST instance on the track, or false.
bool LiveVstTrack(int16_t track, PluginInfo** info, PluginInstance** in) {
  // The callers use Effect without testing it again, so a track whose instance has none is turned
  // away here.
  return FindTrackPluginInstance(track, info, in, nullptr) && (*in)->Effect && (*info)->Kind != PluginKindDirectX;
}

// The track's stored state in the plug-in's shape: numPrograms x numParams floats (-1.0 where none
// was stored) followed by the track's chunk. False when out of memory.
bool EnsureStoredState(int16_t track, const PluginInstance* in) {
  TrackRecord& r = Track(track);
  TrackBlocks& blocks = BlocksOfTrack(track);
  // A plug-in reporting no programs still gets one row, so the current program has a place. The
  // parameter count may be 0, which leaves a block with no floats.
  const int32_t programs = in->Effect->numPrograms > 0 ? in->Effect->numPrograms : 1;
  const int32_t params = in->Effect->numParams > 0 ? in->Effect->numParams : 0;
  const uint32_t floats = static_cast<uint32_t>(programs) * static_cast<uint32_t>(params);
  const StoredStateShape shape =
      ShapeOfStoredState(blocks.PluginState ? static_cast<uint32_t>(static_cast<int32_t>(r.PluginStateLength)) : 0,
                         r.PluginDataLength);
  // A block that already has the right number of floats is kept, values and all. For 16 programs
  // of 10 parameters that is 160 floats, or 640 bytes, before the chunk.
  if (blocks.PluginState && static_cast<uint32_t>(shape.floats) == floats) return true;
  uint32_t size = 0;
  // The new block is built from the old one, which is freed only once this has succeeded; when
  // memory runs out the track still has its former state.
  uint8_t* block = ReshapeStoredState(static_cast<const uint8_t*>(blocks.PluginState),
                                      blocks.PluginState ? static_cast<uint32_t>(static_cast<int32_t>(r.PluginStateLength)) : 0,
                                      shape.chunkSize, programs, params, in->CurrentProgram, &size);
  if (!block) return false;
  HeapFreeNull(GeneralHeap, &blocks.PluginState);
  blocks.PluginState = block;
  // Both lengths must change together with the block, because ShapeOfStoredState works out from
  // them where the floats end and the chunk begins.
  r.PluginStateLength = static_cast<int32_t>(size);
  r.PluginDataLength = shape.chunkSize;
  return true;
}

// The track's program-name block in the plug-in's shape (empty names where there were none).
bool EnsureProgramNames(int16_t track, const PluginInstance* in) {
  TrackRecord& r = Track(track);
  TrackBlocks& blocks = BlocksOfTrack(track);
  const int32_t programs = in->Effect->numPrograms > 0 ? in->Effect->numPrograms : 1;
  const uint32_t want = static_cast<uint32_t>(programs) * PresetProgramNameSize;
  if (blocks.PluginExtra && static_cast<uint32_t>(static_cast<int32_t>(r.PluginExtraLength)) == want) return true;
  // Zeroed memory makes each slot not filled by the copy below an empty name.
  char* names = static_cast<char*>(HeapAllocZero(GeneralHeap, want));
  if (!names) return false;
  if (blocks.PluginExtra && r.PluginExtraLength > 0) {
    const uint32_t have = static_cast<uint32_t>(static_cast<int32_t>(r.PluginExtraLength));
    // The shorter length is copied: a smaller shape drops the last names, a larger one leaves
    // empty slots at the end.
    std::memcpy(names, blocks.PluginExtra, have < want ? have : want);
  }
  // The old names go only after they have been copied, and the new pointer and length are set
  // after this call so that it cannot undo them.
  FreeTrackProgramNames(track);
  blocks.PluginExtra = names;
  r.PluginExtraLength = static_cast<int32_t>(want);
  return true;
}

// Writes one fixed-size slot of the block prepared by EnsureProgramNames. Without a block, or with
// a program outside it, nothing is written.
void SetTrackProgramName(int16_t track, int program, const char* name) {
  TrackRecord& r = Track(track);
  char* names = static_cast<char*>(BlocksOfTrack(track).PluginExtra);
  // The whole slot has to lie inside the block: program 3 needs room for four names.
  if (!names || program < 0 || static_cast<int64_t>(program + 1) * PresetProgramNameSize > r.PluginExtraLength) return;
  CopyText(names + static_cast<size_t>(program) * PresetProgramNameSize, PresetProgramNameSize, name);
}

// A record's floats into the track's stored state at a program (at most numParams of them).
void StoreProgramValues(int16_t track, const PluginInstance* in, int program, const uint8_t* values, int32_t count) {
  float* floats = static_cast<float*>(BlocksOfTrack(track).PluginState);
  const int32_t params = in->Effect->numParams;
  // A record with too many values is refused outright, since the surplus would run into the next
  // program's row.
  if (!floats || program < 0 || count > params) return;
  // Rows follow one another, so with 10 parameters value 3 of program 2 lands at float 23. When
  // count is smaller than the row, the remaining floats keep what they held.
  for (int32_t i = 0; i < count; ++i) floats[static_cast<size_t>(program) * params + i] = FxValueAt(values, i);
}

// effSetProgramName carries no program index and renames the program the plug-in is on, so this
// suits the current program only. The name is copied first because the call takes a writable
// buffer.
void SendProgramName(PluginInstance* in, const char* name) {
  char text[FxProgramNameSize + 1];
  CopyText(text, sizeof text, name);
  LockPluginInstance(in);
  DispatchPlugin(in, effSetProgramName, 0, 0, text, 0.0f);
  UnlockPluginInstance(in);
}

bool WriteWholeFile(const char* path, const uint8_t* bytes, uint32_t size) {
  const FileHandle f = OpenFileHandle(path, FileModeCreate, 1);
  if (f == InvalidFileHandle) return false;
  // A short write counts as failure, and the handle is closed in either case.
  const bool ok = WriteFileBytes(f, bytes, size) == size;
  CloseFileHandle(f);
  return ok;
}

}  // namespace

// ---- Save paths ------------------------------------------------------------------------------

void ReadSavePath(char* out, size_t size, const PluginInfo* plugin) {
  if (!out || size == 0) return;
  out[0] = '\0';
  if (!plugin) return;
  char value[260] = "";
  // The effect name is the key of the setting. Without a name, or with nothing stored under it,
  // the library's folder is used instead.
  if (plugin->EffectName[0] &&
      ReadSetting("Save Paths", plugin->EffectName, "", value, 257, SettingsFilePath) > 0 && value[0]) {
    CopyText(out, size, value);
    return;
  }
  char folder[PluginPathSize];
  FolderWithoutSeparator(plugin->DllPath, folder, sizeof folder);
  std::snprintf(out, size, "%s%c", folder, PathSeparator);
}

// Takes the path of a file and stores its folder, so "D:\Sets\Pad.fxp" is kept as "D:\Sets\". The
// separator is added here because ReadSavePath hands the stored text back unchanged.
void WriteSavePath(const char* path, const PluginInfo* plugin) {
  if (!path || !plugin || !plugin->EffectName[0]) return;
  char folder[ChosenFilePathSize];
  FolderWithoutSeparator(path, folder, sizeof folder);
  char value[ChosenFilePathSize + 2];
  std::snprintf(value, sizeof value, "%s%c", folder, PathSeparator);
  WriteSetting("Save Paths", plugin->EffectName, value, SettingsFilePath);
}

// ---- The message ----------------------------------------------------------------------------

void ShowFxpError(const char* text, int32_t fxID, const char* fileName, bool namePlugin) {
  const PluginInfo* named = nullptr;
  // Stops at the first VST entry with this ID. With namePlugin false the table is not searched and
  // the general hint is shown.
  for (int p = 0; namePlugin && PluginTable && p < PluginCount && !named; ++p)
    if (PluginTable[p].Kind != PluginKindDirectX && PluginTable[p].UniqueId == fxID) named = &PluginTable[p];
  char message[600];
  if (named)
    std::snprintf(message, sizeof message, "%s\r\n\r\nThis file was probably saved using the '%s' plugin.\r\n", text,
                  named->EffectName);
  else
    std::snprintf(message, sizeof message, "%s\r\n\r\nThis file may have been saved using a different plugin.\r\n",
                  text);
  ShowAppMessage(MainWindow, message, fileName ? FxFileNamePart(fileName) : "", 0x30);
}

// ---- Import ---------------------------------------------------------------------------------

int ImportFxFileIntoTrack(int16_t track, const char* path) {
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!LiveVstTrack(track, &info, &in) || !path) return 0;
  uint32_t size = 0;
  // From here to BeginUndoableChange the file is only checked, so a refused one leaves neither a
  // change nor an undo step. Each early return has to free bytes itself.
  uint8_t* bytes = ReadPresetFileBytes(path, FxFileMaxBytes, &size);
  if (!bytes) return 0;
  FxFileView view;
  const FxReadResult read = ReadFxFile(bytes, size, &view);
  if (read != FxReadOk) {
    // Not a VST record, or one of a kind we do not take: ignored. A damaged one is said so.
    if (read == FxDamaged) ShowFxpError("The file is damaged.", view.fxID, path, false);
    HeapFreeNull(GeneralHeap, &bytes);
    return 0;
  }
  if (view.fxID != info->UniqueId) {
    ShowFxpError("Incorrect ID Number.", view.fxID, path, true);
    HeapFreeNull(GeneralHeap, &bytes);
    return 0;
  }
  // These two flags steer the rest: bank selects the undo code and the chunk index, chunk decides
  // in which direction track and plug-in are matched at the end.
  const bool bank = view.fxMagic == FxBankMagic || view.fxMagic == FxChunkBankMagic;
  const bool chunk = view.fxMagic == FxChunkProgramMagic || view.fxMagic == FxChunkBankMagic;
  const int32_t programs = in->Effect->numPrograms;
  const int32_t params = in->Effect->numParams;
  // Fewer parameters than the plug-in has are accepted, and the others keep their stored values.
  // The count in a chunk file is not compared, as its values are not stored one by one.
  if (view.fxMagic == FxProgramMagic && view.count > params) {
    ShowFxpError("Incorrect Number of Parameters.", view.fxID, path, false);
    HeapFreeNull(GeneralHeap, &bytes);
    return 0;
  }
  if (view.fxMagic == FxBankMagic && view.count != programs) {
    ShowFxpError("Incorrect Number of Programs.", view.fxID, path, false);
    HeapFreeNull(GeneralHeap, &bytes);
    return 0;
  }
  // The undo step must open before the stored blocks are reshaped, or it would not hold the state
  // from before the import.
  BeginUndoableChange(track, static_cast<int16_t>(bank ? 215 : 214));
  LockMixerForTrack(track);
  LockPreviewThreads(0);
  int result = 1;
  // Both blocks need the plug-in's shape before anything is stored, because the store helpers
  // silently skip whatever does not fit.
  if (!EnsureStoredState(track, in) || !EnsureProgramNames(track, in)) {
    result = 0;
  } else if (view.fxMagic == FxProgramMagic) {
    SetTrackProgramName(track, in->CurrentProgram, view.name);
    StoreProgramValues(track, in, in->CurrentProgram, view.values, view.count);
  } else if (view.fxMagic == FxBankMagic) {
    uint32_t offset = view.programsOffset;
    for (int32_t p = 0; p < view.count; ++p) {
      FxFileView program;
      // Each successful read moves offset to the next record. A record that is cut short or of
      // another kind ends the loop, and the import still counts as done with the programs read so
      // far.
      if (!ReadFxBankProgram(bytes, size, &offset, &program)) break;
      // Each record carries its own parameter count, so the check on the bank header does not
      // cover it.
      if (program.count > params) {
        // The programs read so far stay; the undo step holds the state from before.
        UnlockPreviewThreads(0);
        UnlockMixerForTrack(track);
        ShowFxpError("Incorrect Number of Parameters.", view.fxID, path, false);
        // Both locks are taken again because the common exit below releases them.
        LockMixerForTrack(track);
        LockPreviewThreads(0);
        break;
      }
      SetTrackProgramName(track, p, program.name);
      // Only the current program's name can be sent now; the other names are kept in the track's
      // block.
      if (p == in->CurrentProgram) SendProgramName(in, program.name);
      StoreProgramValues(track, in, p, program.values, program.count);
    }
  } else {
    // A chunk goes to the plug-in: a program chunk (non-zero index) or the bank (index 0).
    LockPluginInstance(in);
    // Adding 1 keeps program 0 from being taken for the bank: program 0 is sent as index 1,
    // program 4 as index 5. The chunk still lies in the file buffer, which therefore must outlive
    // this call.
    DispatchPlugin(in, effSetChunk, bank ? 0 : in->CurrentProgram + 1, static_cast<intptr_t>(view.chunkSize),
                   const_cast<uint8_t*>(view.chunk), 0.0f);
    UnlockPluginInstance(in);
    if (bank) {
      // A bank chunk may rename every program and the file has no name list outside it, so the
      // stored names are dropped and fetched again from the plug-in.
      FreeTrackProgramNames(track);
      StoreProgramNamesInTrack(in, track);
    } else {
      // The name stands in the file's header, outside the chunk, so it is given to the track and
      // the plug-in separately.
      SetTrackProgramName(track, in->CurrentProgram, view.name);
      SendProgramName(in, view.name);
    }
  }
  HeapFreeNull(GeneralHeap, &bytes);
  if (result) {
    // After a chunk the plug-in holds the new values and the track reads them from it; after plain
    // floats the track holds them and the instance is set from the track. Swapping the two would
    // overwrite the import with old values.
    if (chunk)
      ReadPluginValues(track, 1);
    else
      RestoreTrackPluginValues(track, in, 1);
  }
  UnlockPreviewThreads(0);
  UnlockMixerForTrack(track);
  CommitUndoableChange(track);
  return result;
}

int ImportFxpFxb(int16_t track, int kind) {
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!LiveVstTrack(track, &info, &in)) return 0;
  // Must be set before the dialog, which reads it. The import itself goes by the kind found in the
  // file, so a bank chosen under kind 1 is still imported as a bank.
  PresetDialogMode = static_cast<int16_t>(kind);
  if (RunFileDialog(FileDialogLoadPluginProgram, track, MainWindow, 1) != 1) return 0;
  // The folder is remembered even when the import then refuses the file.
  WriteSavePath(ChosenFilePath, info);
  return ImportFxFileIntoTrack(track, ChosenFilePath);
}

// ---- Export ---------------------------------------------------------------------------------

int ExportTrackToFile(int16_t track, int kind, const char* path) {
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!LiveVstTrack(track, &info, &in) || !path) return 0;
  // Brings the stored blocks up to date before their pointers and lengths are read below.
  SaveTrackPluginState(track, 1);
  const TrackRecord& r = Track(track);
  const TrackBlocks& blocks = BlocksOfTrack(track);
  const int32_t programs = in->Effect->numPrograms;
  const int32_t params = in->Effect->numParams > 0 ? in->Effect->numParams : 0;
  const uint32_t stateSize =
      blocks.PluginState && r.PluginStateLength > 0 ? static_cast<uint32_t>(static_cast<int32_t>(r.PluginStateLength)) : 0;
  const StoredStateShape shape = ShapeOfStoredState(stateSize, r.PluginDataLength);
  const uint8_t* state = static_cast<const uint8_t*>(blocks.PluginState);
  if (kind == 1 || kind == 2) WriteSavePath(path, info);

  LockMixerForTrack(track);
  LockPreviewThreads(0);
  LockPluginInstance(in);
  // Refreshes the name that BuildPresetFileName later compares with the plug-in's program name.
  DispatchPluginString(in, effGetProgramName, 0, in->CurrentProgramName, sizeof in->CurrentProgramName);
  UnlockPluginInstance(in);

  // The program name of an ".fxp" is the file's name, cut to 27 characters.
  char programName[FxProgramNameSize];
  CopyText(programName, sizeof programName, FxFileNamePart(path));
  // Only the last dot counts, so "Bass.v2.fxp" becomes "Bass.v2".
  if (char* dot = std::strrchr(programName, '.')) *dot = '\0';

  bool ok = false;
  uint8_t* out = nullptr;
  uint32_t outSize = 0;
  if (kind == 0) {
    const char* names = static_cast<const char*>(blocks.PluginExtra);
    // Names are passed on only when the block has exactly one slot per program; otherwise the
    // preset is written without them.
    const bool namesFit = names && programs > 0 && static_cast<int64_t>(programs) * PresetProgramNameSize == r.PluginExtraLength;
    ok = WritePluginPresetFile(path, info->DllPath, programs, r.PluginProgram, params, shape.chunkSize, state, stateSize,
                               namesFit ? names : nullptr, namesFit ? static_cast<uint32_t>(r.PluginExtraLength) : 0);
  } else if (kind == 2 && shape.chunkSize > 0) {
    const uint32_t chunkSize = static_cast<uint32_t>(shape.chunkSize);
    out = static_cast<uint8_t*>(HeapAllocRaw(GeneralHeap, FxChunkBankFileSize(chunkSize)));
    // The chunk follows the floats: after 160 floats it starts at byte 640 of the state.
    if (out)
      outSize = PutFxChunkBank(out, info->UniqueId, programs, state + static_cast<size_t>(shape.floats) * 4, chunkSize);
  } else if (kind == 1 && shape.chunkSize > 0) {
    void* chunk = nullptr;
    LockPluginInstance(in);
    // The stored chunk is the one written for a whole bank, so a single program's chunk is asked
    // of the plug-in here.
    const intptr_t got = DispatchPlugin(in, effGetChunk, r.PluginProgram + 1, 0, &chunk, 0.0f);
    if (got > 0 && chunk && static_cast<uint64_t>(got) < FxFileMaxBytes) {
      out = static_cast<uint8_t*>(HeapAllocRaw(GeneralHeap, FxChunkProgramFileSize(static_cast<uint32_t>(got))));
      // The chunk belongs to the plug-in, so it is copied into the file image before the instance
      // is unlocked.
      if (out) outSize = PutFxChunkProgram(out, info->UniqueId, programName, params, chunk, static_cast<uint32_t>(got));
    }
    UnlockPluginInstance(in);
  } else if (kind == 1) {
    // The extra 4 bytes keep the request above zero for a plug-in without parameters.
    float* values = static_cast<float*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(params) * 4 + 4));
    out = static_cast<uint8_t*>(HeapAllocRaw(GeneralHeap, FxProgramRecordSize(params)));
    if (values && out) {
      const int32_t first = ProgramValueIndex(in, in->CurrentProgram);
      for (int32_t i = 0; i < params; ++i) {
        const int64_t k = static_cast<int64_t>(in->CurrentProgram) * params + i;
        // -1.0 marks a value that was not stored. The stored value comes first, then the one last
        // sent to the instance; if neither exists, -1.0 goes into the file.
        float v = -1.0f;
        if (state && k < shape.floats) std::memcpy(&v, state + k * 4, 4);
        if (v == -1.0f && in->SentValues && first + i >= 0 && first + i < in->ValueCount) v = in->SentValues[first + i];
        values[i] = v;
      }
      outSize = PutFxProgram(out, info->UniqueId, programName, params, values);
    }
    HeapFreeNull(GeneralHeap, &values);
  } else if (kind == 2) {
    const int32_t count = programs > 0 ? programs : 0;
    // For 2 programs of 3 parameters this is 156 + 2 * 68 = 292 bytes.
    out = static_cast<uint8_t*>(HeapAllocRaw(GeneralHeap, FxBankFileSize(count, params)));
    float* values = static_cast<float*>(HeapAllocZero(GeneralHeap, static_cast<size_t>(params) * 4 + 4));
    if (out && values) {
      outSize = PutFxBankHeader(out, info->UniqueId, count, params);
      for (int32_t p = 0; p < count; ++p) {
        // Each program is set once with its values; the plug-in is left on the last.
        SetProgramWithValues(in, p, track, 0);
        char name[FxProgramNameSize + 4] = "";
        LockPluginInstance(in);
        // Values and name are read back from the plug-in, so parameters the track has no stored
        // value for are exported too.
        for (int32_t i = 0; i < params; ++i) values[i] = in->Effect->getParameter(in->Effect, i);
        DispatchPluginString(in, effGetProgramName, 0, name, FxProgramNameSize);
        UnlockPluginInstance(in);
        // outSize is both the running total and the place of the next record: 156 after the
        // header, then 224 and 292 in the example of 2 programs with 3 parameters.
        outSize += PutFxProgram(out + outSize, info->UniqueId, name, params, values);
      }
    }
    HeapFreeNull(GeneralHeap, &values);
  }
  UnlockPreviewThreads(0);
  // For kind 0 out is still null and ok keeps the result of WritePluginPresetFile. For the others
  // a failed allocation or an unusable chunk leaves ok false.
  if (out && outSize) ok = WriteWholeFile(path, out, outSize);
  HeapFreeNull(GeneralHeap, &out);
  // Only the host's own preset becomes the track's file and clears its changed mark; ".fxp" and
  // ".fxb" are exports beside it.
  if (ok && kind == 0) {
    TrackRecord& w = Track(track);
    CopyText(w.FileName, sizeof w.FileName, path);
    w.PluginStateChanged = 0;
    MarkSongModified();
  }
  UnlockMixerForTrack(track);
  return ok ? 1 : 0;
}

int ExportFxpFxb(int16_t track, int kind) {
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!LiveVstTrack(track, &info, &in)) return 0;
  SaveTrackPluginState(track, 1);
  PresetDialogMode = static_cast<int16_t>(kind);
  if (RunFileDialog(FileDialogSavePreset, track, MainWindow, 1) != 1) return 0;
  // The format follows kind, whatever extension the chosen path has.
  return ExportTrackToFile(track, kind, ChosenFilePath);
}

// ---- The proposed preset file name -----------------------------------------------------------

namespace {

// The file-name part of a path without its extension; a name of more than 5 characters ending in
// a character and "(nn)" loses those five.
void PresetNameFromPath(const char* path, char* out, size_t size) {
  CopyText(out, size, FxFileNamePart(path));
  if (char* dot = std::strrchr(out, '.')) *dot = '\0';
  const size_t n = std::strlen(out);
  // "Lead (03)" has 9 characters, with '(' at 5 and ')' at 8, and is cut at 4 to "Lead". This
  // stops BuildPresetFileName from piling up numbers as in "Lead (03) (01)". Requiring more than 5
  // characters leaves at least one.
  if (n > 5 && out[n - 1] == ')' && out[n - 4] == '(') out[n - 5] = '\0';
}

const char* PresetExtension(const PluginInfo* info) {
  if (PresetDialogMode == 1) return ".fxp";
  if (PresetDialogMode == 2) return ".fxb";
  if (info->Kind == PluginKindDirectX) return ".qx6";
  return info->Kind == PluginKindVstInstrument ? ".qxs" : ".qx5";
}

}  // namespace

// Proposes a name without folder or extension that is still free in folder; out stays empty when
// there is none. The folder is joined to the name as it stands, so it must end with a separator.
void BuildPresetFileName(char* out, size_t size, int16_t track, const char* folder) {
  if (!out || size == 0) return;
  out[0] = '\0';
  PluginInfo* info = nullptr;
  PluginInstance* in = nullptr;
  if (!FindTrackPluginInstance(track, &info, &in, nullptr)) return;
  const TrackRecord& r = Track(track);
  char name[512] = "";
  // The program's name is tried first. A bank covers all programs, so mode 2 goes straight to the
  // name of the track's file.
  if (info->Kind != PluginKindDirectX && in->Effect && static_cast<int16_t>(r.PluginProgram) >= 0 &&
      PresetDialogMode != 2) {
    char program[ProgramNameSize + 1] = "";
    HoldEngine();
    LockPreviewThreads(0);
    LockPluginInstance(in);
    DispatchPluginString(in, effGetProgramName, 0, program, sizeof program);
    UnlockPluginInstance(in);
    UnlockPreviewThreads(0);
    ReleaseEngine();
    const char* from = program;
    while (*from == ' ') ++from;
    const bool ownPreset = PresetDialogMode != 1;
    // For the host's own preset, a program name equal to the remembered one is passed over, and
    // the name then comes from the track's file. An ".fxp" takes the program name regardless.
    if (!(ownPreset && CompareNoCase(from, in->CurrentProgramName) == 0)) CopyText(name, sizeof name, from);
  }
  if (!name[0]) PresetNameFromPath(r.FileName, name, sizeof name);
  if (!name[0]) return;
  MakeFileSafeName(name, 0);
  // Checked again because making the name fit for a file may leave nothing of it.
  if (!name[0]) return;
  const char* extension = PresetExtension(info);
  const char* base = folder ? folder : "";
  char path[2 * 512 + 16];
  std::snprintf(path, sizeof path, "%s%s%s", base, name, extension);
  if (!FileExists(path)) {
    CopyText(out, size, name);
    return;
  }
  // If "Lead" is taken, "Lead (01)" is tried next, up to "Lead (98)". When all are taken, out
  // remains empty.
  for (int n = 1; n <= 98; ++n) {
    char numbered[512 + 8];
    // Two digits give the "(nn)" form that PresetNameFromPath takes off again.
    std::snprintf(numbered, sizeof numbered, "%s (%02d)", name, n);
    std::snprintf(path, sizeof path, "%s%s%s", base, numbered, extension);
    if (!FileExists(path)) {
      CopyText(out, size, numbered);
      return;
    }
  }
}

void ProposePresetSaveName(int16_t track, char* out, size_t size) {
  if (!out || size == 0) return;
  out[0] = '\0';
  if (track < 0 || track >= SongHead.TrackCount) return;
  char folder[PluginPathSize] = "";
  if (PresetDialogMode != 0) {
    // The configured folder comes first, and the VST plug-in folder stands in when there is none.
    if (!GetFolderForKind(15, folder, sizeof folder)) CopyText(folder, sizeof folder, VstPluginFolder);
  } else {
    CopyText(folder, sizeof folder, Track(track).FileName);
    char* cut = folder;
    for (char* p = folder; *p; ++p)
      if (*p == '\\' || *p == '/') cut = p + 1;
    *cut = '\0';
  }
  BuildPresetFileName(out, size, track, folder);
}
