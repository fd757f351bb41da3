// Track Tools and the default files of an installation. A Track Tool names an outside program;
// run on a track it gets the track's sound file as its one (quoted) argument. The program must be
// an existing ".exe", and a tool file that does not lie in the data folder's "Track Tools" (one
// dragged in from anywhere) is confirmed once before it starts anything.
#include "browser/track_tools.h"

#include "browser/dialog_options.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "browser/file_dialog.h"
#include "browser/file_dialog_kinds.h"
#include "browser/file_drop.h"
#include "browser/file_drop_rules.h"
#include "browser/folder_list.h"
#include "base/app_state.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "base/shell_services.h"
#include "app/transport.h"
#include "engine/recording_window.h"
#include "midi/midi_instruments.h"
#include "plugins/fx_transfer.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/preset_files.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_table.h"
#include "samples/effect_curves.h"
#include "samples/effect_files.h"
#include "samples/sample_stream.h"
#include "samples/wave_editor.h"
#include "song/open_songs.h"
#include "song/song_file.h"
#include "songview/arrangement_layout.h"
#include "songview/main_surface.h"
#include "ui/colours.h"
#include "ui/draw_surface.h"
#include "song/song_model.h"
#include "songview/song_view.h"
#include "songview/arrangement_refresh.h"
#include "songview/track_grouping.h"

namespace {

constexpr int kSectionKind = 4;

std::vector<std::string> ApprovedTools;  // tool files from elsewhere confirmed in this run

// Put together byte by byte, so the result does not depend on the machine's byte order or on
// alignment: 3, 0, 0, 0 reads as 3. The shifts are done unsigned so that a high top byte cannot
// overflow a signed value.
int32_t ToolLe32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                              static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The data folder's "Track Tools" folder, with its trailing separator.
std::string TrackToolsFolder() {
  char data[260];
  GetDataFolder(data);
  return std::string(data) + "Track Tools" + PathSeparator;
}

// Compares the whole folder part of the path, so a tool in a subfolder of "Track Tools" does not
// count as inside, nor does a bare file name.
bool InTrackToolsFolder(const char* path) {
  const std::string folder = TrackToolsFolder();
  const char* slash = LastPathSeparator(path);
  if (!slash) return false;
  const std::string own(path, static_cast<size_t>(slash - path + 1));
  // Both copies are brought to backslashes first, so that a path written with forward slashes
  // still matches.
  std::string a = own, b = folder;
  for (char& c : a)
    if (c == '/') c = '\\';
  for (char& c : b)
    if (c == '/') c = '\\';
  return SamePath(a.c_str(), b.c_str());
}

void ToolMessage(const char* text) { ShowAppMessage(MainWindow, text, "Track Tools", MessageOk | MessageIconExclamation); }

// The tool's file name from a program's name: one safe path component.
std::string FileSafeToolName(const char* name) {
  char safe[200];
  MakeSafePathComponent(name, safe, sizeof safe);
  return safe;
}

bool WriteToolBytes(const char* path, const void* bytes, uint32_t size, int report) {
  const FileHandle f = OpenFileHandle(path, FileModeCreate, report);
  if (f == InvalidFileHandle) return false;
  // A partly written file counts as a failure; the handle is closed either way before the result
  // is returned.
  const bool ok = WriteFileBytes(f, bytes, size) == size;
  CloseFileHandle(f);
  return ok;
}

// The eight-byte tool files: a section track (1, 1) or a cutoff sequence (1, 2).
void WriteSmallToolFile(const std::string& path, int32_t second) {
  // A file that is already there is left alone, whatever it holds.
  if (FileExists(path.c_str())) return;
  // Two little-endian 32-bit numbers, the first being 1. Only the low byte of second is stored, so
  // it must lie between 0 and 255.
  const uint8_t bytes[8] = {1, 0, 0, 0, static_cast<uint8_t>(second), 0, 0, 0};
  WriteToolBytes(path.c_str(), bytes, sizeof bytes, 0);
}

bool DefaultInstrumentIsXg() {
  // The first named instrument with the default flag decides; without one the answer is no.
  for (const MidiInstrument& m : MidiInstruments)
    if (m.name[0] && m.defaultFlag) return m.xgEffects != 0;
  return false;
}

// Accepts whatever it is given, because ToolFolderPresent only wants to know whether the folder
// can be listed, not what is in it.
bool NoFolderEntry(void*, const char*, bool) { return true; }

bool ToolFolderPresent(const std::string& folder) { return ListFolder(folder.c_str(), "", NoFolderEntry, nullptr); }

// Starts a tool's program on a sound file once nothing of ours holds the file open. The program
// goes to the system as the application name and, quoted, as the command line's first part; the
// sound file follows as one quoted argument, so neither can split into other words.
int StartTrackToolProgram(const char* program, const char* soundFile, int bringToFront) {
  StopPlay(1);
  CloseAllSampleStreams();
  CloseRecordingWindow();
  // Without a sound file the arguments stay empty, so the program is not handed a pair of empty
  // quotes.
  const std::string arguments = soundFile && soundFile[0] ? QuoteArgument(soundFile) : std::string();
  return RunProgramAndWait(program, arguments.c_str(), bringToFront);
}

}  // namespace

char LastTrackToolProgram[TrackToolProgramSize] = "";

// The kind is in bytes 0 to 3, the wave editor flag in 4 and 5, the on-top flag in 6 and 7, and
// the program's path from byte 8. The record is built aside and handed over only when all of it is
// valid, so out is unchanged after a refusal.
bool ParseTrackToolFile(const uint8_t* bytes, size_t size, TrackToolRecord* out) {
  if (!bytes || !out || size < static_cast<size_t>(TrackToolFileSize)) return false;
  TrackToolRecord t{};
  t.kind = ToolLe32(bytes);
  t.waveEditor = static_cast<uint16_t>(bytes[4] | bytes[5] << 8);
  t.onTop = static_cast<uint16_t>(bytes[6] | bytes[7] << 8);
  const char* program = reinterpret_cast<const char*>(bytes + 8);
  const size_t n = strnlen(program, TrackToolProgramSize);
  if (n == TrackToolProgramSize) return false;  // no terminator within the field
  std::memcpy(t.program, program, n);
  *out = t;
  return true;
}

// Kind 1 comes to the front whatever its flag says; for the other kinds the flag decides.
int TrackToolBringsToFront(const TrackToolRecord& tool) { return tool.kind == 1 || tool.onTop ? 1 : 0; }

// The flag matters only from kind 3 on, the kind CreateTrackToolFile writes; kinds up to 2 are
// shown regardless.
bool TrackToolShownInWaveEditor(const TrackToolRecord& tool) { return tool.kind <= 2 || tool.waveEditor != 0; }

void MakeTrackToolFile(const TrackToolRecord& tool, uint8_t out[TrackToolFileSize]) {
  // Clearing the whole image first also supplies the terminator: at most TrackToolProgramSize - 1
  // characters are copied, so the last byte of the program field stays zero and ParseTrackToolFile
  // accepts it.
  std::memset(out, 0, TrackToolFileSize);
  const uint32_t kind = static_cast<uint32_t>(tool.kind);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(kind >> (8 * i));
  out[4] = static_cast<uint8_t>(tool.waveEditor);
  out[5] = static_cast<uint8_t>(tool.waveEditor >> 8);
  out[6] = static_cast<uint8_t>(tool.onTop);
  out[7] = static_cast<uint8_t>(tool.onTop >> 8);
  std::memcpy(out + 8, tool.program, strnlen(tool.program, TrackToolProgramSize - 1));
}

int RunTrackToolFile(const char* toolPath, const char* soundFile) {
  if (!toolPath || !toolPath[0]) return 0;
  uint8_t bytes[TrackToolFileSize];
  const FileHandle f = OpenFileHandle(toolPath, FileModeRead, 1);
  if (f == InvalidFileHandle) return 0;
  // A short read needs no check of its own, as ParseTrackToolFile refuses fewer than
  // TrackToolFileSize bytes.
  const uint32_t n = ReadFileBytes(f, bytes, sizeof bytes);
  CloseFileHandle(f);
  TrackToolRecord tool;
  char text[900];
  if (!ParseTrackToolFile(bytes, n, &tool)) {
    std::snprintf(text, sizeof text, "%s\r\n\r\nThis file is not a Track Tool.", toolPath);
    ToolMessage(text);
    return 0;
  }
  // Tested on each run, because the program may have been moved or removed since the tool file was
  // made.
  if (!HasExtension(tool.program, "exe") || !FileExists(tool.program)) {
    std::snprintf(text, sizeof text, "%s\r\n\r\nThe program of this Track Tool cannot be found.", tool.program);
    ToolMessage(text);
    return 0;
  }
  if (!InTrackToolsFolder(toolPath)) {
    bool approved = false;
    // A yes holds for this tool path until the application ends. The list is kept in memory only,
    // so the question returns in the next run.
    for (const std::string& a : ApprovedTools) approved = approved || SamePath(a.c_str(), toolPath);
    if (!approved) {
      std::snprintf(text, sizeof text,
                    "%s\r\n\r\nThis Track Tool is not in your Track Tools folder. It starts the program\r\n%s\r\n\r\n"
                    "Do you want to run it?",
                    toolPath, tool.program);
      if (ShowAppMessage(MainWindow, text, "Track Tools", MessageYesNo | MessageIconQuestion) != AnswerYes) return 0;
      ApprovedTools.emplace_back(toolPath);
    }
  }
  return StartTrackToolProgram(tool.program, soundFile, TrackToolBringsToFront(tool));
}

// The program is taken from ChosenFilePath. With ask set the dialog is expected to fill it; with
// ask 0 the caller must have done so, as CreateDefaultFiles does, and no message confirms the
// result.
void CreateTrackToolFile(int ask) {
  // Both options are set before the dialog runs and read again when the record is filled, so
  // whatever they hold by then goes into the file.
  TrackToolAlwaysOnTop = 1;
  TrackToolWaveEditor = static_cast<int16_t>(ask ? 1 : 0);
  if (ask && RunFileDialog(FileDialogNewTrackTool, 0, MainWindow, 0) != 1) return;
  char program[TrackToolProgramSize];
  // Refused here because the copy below would silently cut the path, and a cut path could name
  // another program. One byte is needed for the terminator.
  if (std::strlen(ChosenFilePath) >= sizeof program) {
    ToolMessage("The program's path is too long for a Track Tool.");
    return;
  }
  std::snprintf(program, sizeof program, "%s", ChosenFilePath);
  if (!HasExtension(program, "exe")) {
    ToolMessage("Only programs (.exe) can be made into Track Tools.");
    return;
  }
  const std::string folder = TrackToolsFolder();
  CreateFolderIfMissing(folder.c_str());
  const char* slash = LastPathSeparator(program);
  const char* fileName = slash ? slash + 1 : program;
  char friendly[200];
  // The tool is named after the program's friendly name if it has one, otherwise after its file
  // title. Either may hold characters that a file name cannot, so both are made safe.
  const std::string name = ReadProgramFriendlyName(fileName, friendly, sizeof friendly)
                               ? FileSafeToolName(friendly)
                               : FileSafeToolName(FileTitleOf(program).c_str());
  const std::string path = folder + name + ".qx8";
  TrackToolRecord tool{};
  // Kind 3 leaves both flags in force; a lower kind would be shown in the wave editor whatever the
  // flag said.
  tool.kind = 3;
  tool.waveEditor = static_cast<uint16_t>(TrackToolWaveEditor);
  tool.onTop = static_cast<uint16_t>(TrackToolAlwaysOnTop);
  std::memcpy(tool.program, program, std::strlen(program));
  uint8_t bytes[TrackToolFileSize];
  MakeTrackToolFile(tool, bytes);
  if (!WriteToolBytes(path.c_str(), bytes, sizeof bytes, 1)) return;
  // The remembered program and the message belong to a choice the user made; the silent default
  // tool leaves both as they were.
  if (ask) {
    std::snprintf(LastTrackToolProgram, sizeof LastTrackToolProgram, "%s", program);
    char text[300];
    std::snprintf(text, sizeof text, "%s has been added to your Track Tools folder.", name.c_str());
    ShowAppMessage(MainWindow, text, "Track Tools", MessageOk | MessageIconInformation);
  }
  // An open wave editor shows the new tool in its strip at once.
  ReloadTrackToolIcons();
}

void CreateDefaultFiles(int mode) {
  // Mode 1 does the work at any time, other modes only on a first run. Mode 0 stops further down,
  // before the audio effect files.
  if (mode != 1 && !IsFirstRun()) return;
  char data[260];
  GetDataFolder(data);
  const std::string base(data);
  CreateFolderIfMissing((base + "VstPlugins").c_str());
  const std::string tools = TrackToolsFolder();
  const std::string effects = base + "Audio Effects" + PathSeparator;
  // Both folders must be looked for before they are created, or neither would ever count as new.
  // Being new is what adds the favourite and writes the starting tools, so tools deleted from an
  // existing folder do not come back.
  const bool toolsNew = !ToolFolderPresent(tools.c_str());
  const bool effectsNew = !ToolFolderPresent(effects.c_str());
  CreateFolderIfMissing(tools.c_str());
  CreateFolderIfMissing(effects.c_str());
  if (toolsNew) AddFavouriteFolder(tools.c_str());
  if (effectsNew) AddFavouriteFolder(effects.c_str());
  if (toolsNew) {
    WriteSmallToolFile(tools + "Section Track.qx1", 1);
    WriteSmallToolFile(tools + "Cutoff Sequence.qx2", 2);
    char player[300];
    if (ReadMediaPlayerPath(player, sizeof player)) {
      // The text is reduced in place to the program's path, so the existence and length tests
      // below apply to the path alone.
      ExtractProgramPath(player);
      if (FileExists(player) && std::strlen(player) < static_cast<size_t>(TrackToolProgramSize)) {
        // Hands the player over through ChosenFilePath, where CreateTrackToolFile(0) expects its
        // program.
        std::snprintf(ChosenFilePath, ChosenFilePathSize, "%s", player);
        CreateTrackToolFile(0);
      }
    }
  }
  if (mode == 0) return;
  const bool xg = DefaultInstrumentIsXg();
  for (int k = 0; k < EffectKindCount; ++k) {
    const std::string path = effects + EffectKindTable[k].name + ".qx3";
    // Effects from index 17 on are offered only when the default instrument has XG effects.
    // Otherwise their files are not only skipped but removed if present.
    if (k >= 17 && !xg) {
      if (FileExists(path.c_str())) DeleteFileAt(path.c_str());
      continue;
    }
    // An effect file that already exists keeps its contents, including anything the user saved in
    // it.
    if (FileExists(path.c_str())) continue;
    AudioEffectFile file;
    DefaultAudioEffectFile(k, &file);
    uint8_t bytes[AudioEffectFileSize];
    WriteAudioEffectFileImage(file, bytes);
    WriteToolBytes(path.c_str(), bytes, sizeof bytes, 0);
  }
}

void DefaultAudioEffectFile(int kindIndex, AudioEffectFile* out) {
  // Cleared first, so an index outside the table yields an all-zero record and the name copied
  // below is followed by zeros.
  std::memset(out, 0, sizeof *out);
  if (kindIndex < 0 || kindIndex >= EffectKindCount) return;
  const EffectKind& kind = EffectKindTable[kindIndex];
  const int type = kind.code;
  auto among = [type](std::initializer_list<int> codes) {
    for (int c : codes)
      if (c == type) return true;
    return false;
  };
  out->EffectType = type;
  std::memcpy(out->Name, kind.name, strnlen(kind.name, sizeof kind.name));
  // The lists hold effect codes, not table indices. An effect that is not listed gets 1.
  out->CurveMode = among({2, 7, 8, 10, 11, 15, 19, 20, 99, 125, 127}) ? 0 : 1;
  out->SecondMode = among({13, 18, 20}) ? 1 : 0;
  // Codes 13, 14 and 18 get 10, code 122 gets 50 and the others 250.
  out->Level = among({13, 14, 18}) ? 10 : type == 122 ? 50 : 250;
  // 0 means that the effect asks for no step count of its own: LoadAudioEffectFile then leaves the
  // track's steps alone. Code 8 asks for 24.
  out->StepResolution = among({19, 127}) ? 12 : type == 8 ? 24 : 0;
  out->Fade = among({21, 125}) ? 16 : 0;
  out->Maximum = 127;
  out->Minimum = 0;
}

void MakeSectionTrackPair(const char* name, int first, int last) {
  // The closing row must lie below the opening one, and both must fit in the largest track table.
  if (!TrackTable || first < 0 || last <= first || last >= MaxTrackCount) return;
  if (!GrowTrackTable(last + 1 < MaxTrackCount ? last + 1 : last, false)) return;
  const std::string title = FileTitleOf(name);
  ResetTrackRecord(static_cast<int16_t>(first));
  TrackRecord& open = Track(first);
  open.Kind = kSectionKind;
  open.Enabled = 1;
  std::snprintf(open.FileName, sizeof open.FileName, "%s", title.c_str());
  // The closing section track is made only when another row follows it. In a song of 10 tracks,
  // last = 9 leaves that row as it is and only the opening track is set up.
  if (last < SongHead.TrackCount - 1) {
    ResetTrackRecord(static_cast<int16_t>(last));
    Track(last).Kind = kSectionKind;
    Track(last).Enabled = 1;
    UpdateLastUsedTrack();
  }
  RedrawTrackRowsFrom(nullptr, first);
  ScrollTrackIntoView(first);
}

int SavePluginTrackPreset(int track, const char* folder) {
  if (!TrackTable || track < 0 || track >= SongHead.TrackCount || !folder) return 0;
  TrackRecord& r = Track(track);
  const int16_t plugin = ResolveTrackPlugin(static_cast<int16_t>(track), r.PluginIndex);
  // A track whose plug-in cannot be resolved has nothing to save.
  if (plugin < 0) return 0;
  const std::string file(r.FileName, strnlen(r.FileName, sizeof r.FileName));
  // The preset keeps the file name the track already has; only the folder is exchanged.
  const char* slash = LastPathSeparator(file.c_str());
  const std::string name = slash ? std::string(slash + 1) : file;
  if (name.empty()) return 0;
  std::string path(folder);
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += PathSeparator;
  path += name;
  // The new path must fit the track's FileName field together with its terminator. An existing
  // file is never replaced.
  if (path.size() >= sizeof r.FileName || FileExists(path.c_str())) return 0;
  bool written = false;
  if (IsDirectXPlugin(plugin)) {
    if (!HasExtension(path.c_str(), "qx6")) return 0;
    // A negative length counts as none, and the size passed on is also 0 when the track has no
    // state block.
    const uint32_t size = r.PluginStateLength > 0 ? static_cast<uint32_t>(static_cast<int32_t>(r.PluginStateLength)) : 0;
    written = WriteDxPresetFile(path.c_str(), PluginTable[plugin].EffectName, BlocksOfTrack(track).PluginState,
                                BlocksOfTrack(track).PluginState ? size : 0);
  } else {
    if (!HasExtension(path.c_str(), "qxs") && !HasExtension(path.c_str(), "qx5")) return 0;
    written = ExportTrackToFile(static_cast<int16_t>(track), 0, path.c_str()) != 0;
  }
  if (!written) return 0;
  // Only after a successful write does the track point to the new file. The field is cleared
  // first, so nothing of a longer old path remains behind the new one.
  std::memset(r.FileName, 0, sizeof r.FileName);
  std::memcpy(r.FileName, path.data(), path.size());
  return 1;
}

// ---- The wave editor's tools ---------------------------------------------------------------------

TrackToolEntry TrackToolTable[MaxTrackTools];

namespace {

// The entries below this count are the valid ones; the functions that take a tool number check it
// against this before they use the table.
int16_t LoadedToolCount = 0;
// When set, it replaces MakeTrackToolIcon, and its icons are not freed here.
TrackToolIconFn ToolIconMaker = nullptr;

struct ToolScan {
  std::string folder;
  int room;
};

// Gives false only when the table or the strip is full. A folder, an unreadable file, a tool not
// meant for the wave editor or one without its program or icon gives true, so that it is passed
// over without ending the scan.
bool AddToolFromFile(void* context, const char* name, bool isFolder) {
  ToolScan& scan = *static_cast<ToolScan*>(context);
  if (isFolder) return true;
  if (LoadedToolCount >= MaxTrackTools || LoadedToolCount >= scan.room) return false;
  const std::string path = scan.folder + PathSeparator + name;
  uint8_t bytes[TrackToolFileSize];
  const FileHandle f = OpenFileHandle(path.c_str(), FileModeRead, 0);
  if (f == InvalidFileHandle) return true;
  const uint32_t n = ReadFileBytes(f, bytes, sizeof bytes);
  CloseFileHandle(f);
  TrackToolRecord tool;
  if (!ParseTrackToolFile(bytes, n, &tool)) return true;
  if (!TrackToolShownInWaveEditor(tool) || !FileExists(tool.program)) return true;
  void* icon = ToolIconMaker ? ToolIconMaker(tool.program) : MakeTrackToolIcon(tool.program);
  if (!icon) return true;
  TrackToolEntry& e = TrackToolTable[LoadedToolCount];
  e.icon = icon;
  std::snprintf(e.program, sizeof e.program, "%s", tool.program);
  GetFileNamePart(e.name, path.c_str(), 0, sizeof e.name);
  e.onTop = static_cast<int16_t>(TrackToolBringsToFront(tool));
  // The count is raised last, after the entry is complete, so a half-filled entry is never
  // counted.
  ++LoadedToolCount;
  return true;
}

void RepaintToolStrip() {
  MainSurface s;
  if (s) DrawWaveMarkers(*s, 14);
}

}  // namespace

void SetTrackToolIconMaker(TrackToolIconFn maker) { ToolIconMaker = maker; }

int TrackToolCount() { return LoadedToolCount; }

int TrackToolsThatFit(int editorWidth) {
  // Each tool takes 24 of what the header leaves over. With HeaderSpread 0 a width of 704 gives
  // 120 / 24 = 5 tools; with HeaderSpread 1 it gives 104 / 24, rounded down to 4. A narrow editor
  // would go below zero and gets 0.
  const int room = (editorWidth - 16 * HeaderSpread - 584) / 24;
  return room < 0 ? 0 : room;
}

int LoadTrackTools() {
  // The scan appends from the current count, so the old entries have to go first or the tools
  // would be listed twice.
  FreeTrackToolIcons();
  // The trailing separator is taken off because AddToolFromFile puts its own between folder and
  // name.
  std::string folder = TrackToolsFolder();
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  ToolScan scan{folder, TrackToolsThatFit(WaveView.width + 14)};
  if (scan.room > 0) ListFolder(folder.c_str(), ".qx8", AddToolFromFile, &scan);
  WaveView.highlightedTool = -1;
  return LoadedToolCount;
}

void FreeTrackToolIcons() {
  for (int i = 0; i < LoadedToolCount; ++i) {
    // Icons go back through FreeTrackToolIcon only while no maker is set. The test looks at the
    // present maker, not the one that made the icon, so the maker should not be changed while
    // tools are loaded.
    if (TrackToolTable[i].icon && !ToolIconMaker) FreeTrackToolIcon(TrackToolTable[i].icon);
    TrackToolTable[i] = TrackToolEntry{};
  }
  LoadedToolCount = 0;
  WaveView.highlightedTool = -1;
}

void ReloadTrackToolIcons() {
  // With the editor closed there is no strip to update, and the table is left as it is.
  if (!WaveEditorIsOpen()) return;
  LoadTrackTools();
  RepaintToolStrip();
}

void GetTrackToolName(int n, char* out, int size) {
  if (!out || size <= 0) return;
  // The text is emptied before the number is checked, so an unknown tool gives an empty name and
  // not old contents.
  out[0] = 0;
  if (n < 0 || n >= LoadedToolCount) return;
  std::snprintf(out, static_cast<size_t>(size), "%s", TrackToolTable[n].name);
}

void HighlightTrackTool(int n) {
  if (!WaveEditorIsOpen() || n == WaveView.highlightedTool) return;
  // A number past the last tool turns the highlight off, which is what -1 stands for.
  if (n >= LoadedToolCount) n = -1;
  WaveView.highlightedTool = static_cast<int16_t>(n);
  RepaintToolStrip();
}

int RunTrackTool(int n) {
  if (n < 0 || n >= LoadedToolCount || !WaveEditorRecord || WaveEditorTrack < 0) return 0;
  // One byte longer than the record's field, so a file name that fills the field is still
  // terminated and loses nothing.
  char sound[sizeof WaveEditorRecord->FileName + 1];
  std::memcpy(sound, WaveEditorRecord->FileName, sizeof WaveEditorRecord->FileName);
  sound[sizeof sound - 1] = 0;
  return StartTrackToolProgram(TrackToolTable[n].program, sound, TrackToolTable[n].onTop);
}

void DrawTrackToolIcon(DrawSurface& s, int n, int x, int y, bool highlighted) {
  if (n < 0 || n >= LoadedToolCount) return;
  // The frame is 22 wide and 20 high and the icon 16 by 16, which leaves 3 free at each side and 2
  // above and below.
  const UiRect frame{x - 2, y, x + 20, y + 20};
  s.Rectangle(frame, highlighted ? GetHighlightColour(14) : GetBackgroundColour(14), NoColour);
  if (TrackToolTable[n].icon) s.CopyBitmap(TrackToolTable[n].icon, 0, 0, 16, 16, x + 1, y + 2);
}
