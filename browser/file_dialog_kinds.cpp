// The table of file dialog kinds, the filters, proposed names and the hook's name checks.
#include "browser/file_dialog_kinds.h"
#include "base/file_io.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "midi/midi_instruments.h"
#include "samples/mp3_encoder.h"

namespace DialogFilters {
// A filter is a run of label|patterns| pairs, with semicolons between the patterns of one pair,
// and its closing bar matters: SplitFilterText turns the bars into NULs and makes the last one
// part of the double NUL that ends the list. The order of the pairs is the order of the dialog's
// 1-based filter index, so here 1 is *.trk and 2 is *.tkl.
const char* const SongAndMix = "Song files (*.trk)|*.trk|Mix files (*.tkl)|*.tkl|";
const char* const Song = "Song files (*.trk)|*.trk|";
const char* const Sound =
    "Sound files (*.mp3,*.wav,*.set,*.mdf,*.mid,*.kit,*.seq,*.qxx,*.qxs,*.qxc,*.qx1,*.qx2,*.qx3,"
    "*.qx4,*.qx5,*.qx6,*.qx8)|*.mp3;*.wav;*.set;*.mdf;*.mid;*.kit;*.seq;*.qxx;*.qxs;*.qxc;*.qx1;"
    "*.qx2;*.qx3;*.qx4;*.qx5;*.qx6;*.qx8|";
const char* const Multisample = "Multisample files (*.wav,*.mp3)|*.wav;*.mp3|";
const char* const Wave = "Wave Audio files (*.wav)|*.wav|";
const char* const WaveMp3 = "Wave Audio files (*.wav)|*.wav|MP3 Audio files (*.mp3)|*.mp3|";
const char* const WaveMp3Midi =
    "Wave Audio files (*.wav)|*.wav|MP3 Audio files (*.mp3)|*.mp3|MIDI files (*.mid)|*.mid|";
const char* const WaveMidi = "Wave Audio files (*.wav)|*.wav|MIDI files (*.mid)|*.mid|";
const char* const GmSamples = "GM Audio samples (*.gms)|*.gms|";
const char* const SysEx = "System Exclusive Files (*.syx)|*.syx|";
const char* const InstrumentAndPatch =
    "Instrument Files (*.qxi)|*.qxi|CuBase Patch Files (*.txt)|*.txt|";
const char* const Instrument = "Instrument Files (*.qxi)|*.qxi|";
const char* const Program = "Program files (*.exe)|*.exe|";
const char* const VstInstrumentPreset = "VSTi Presets|*.qxs|";
const char* const DxInstrumentPreset = "DXi Presets|*.qxx|";
const char* const VstPreset = "VST Presets|*.qx5|";
const char* const DxPreset = "DX Presets|*.qx6|";
const char* const OwnPreset = "QX Presets|*.qx3|";
const char* const FxProgram = "Program files (*.fxp)|*.fxp|";
const char* const FxBank = "Bank files (*.fxb)|*.fxb|";
const char* const Bitmap = "Bitmap files (*.bmp)|*.bmp|";
const char* const ColourScheme = "Colour Schemes (*.qxc)|*.qxc|";
const char* const Playlist = "Playlist files (*.qxp)|*.qxp|";
const char* const MediaPlaylist = "Media Playlist files (*.asx)|*.asx|";
const char* const Midi = "MIDI files (*.mid)|*.mid|";
const char* const MultisampleSet = "MultiSample Files (*.set)|*.set|";
const char* const MidiSoundFile = "Midi sound files (*.mdf)|*.mdf|";
}  // namespace DialogFilters

namespace {

using namespace DialogFilters;

// One line of the kKinds table, copied by FromRow into the setup that DescribeFileDialog returns.
// The flags are not stored here, because they also depend on the value and are worked out last.
struct KindRow {
  int kind;
  bool open;
  // May hold one placeholder that FormatTitle fills from the value: with value 2, "Track %d Midi
  // Export" becomes "Track 3 Midi Export" and "Load %s Program" becomes "Load Track 3 Program".
  const char* title;
  const char* const* filter;
  const char* extension;
  // nullptr means no child dialog template, which also keeps DialogFlagEnableTemplate out of the
  // flags.
  const char* templateName;
  uint8_t mode;
  // Folder kind under which the last folder is remembered; it must stay signed, as -1 makes
  // PlanFileDialog look up no folder and FinishFileDialog store none.
  int8_t folder;
  // With -1, SetupFileDialog leaves DialogHelpTopic as the previous dialog set it.
  int16_t topic;
};

// The kinds whose setup depends on nothing but the kind. Kind 53 is set up by its value below.
const KindRow kKinds[] = {
    {50, true, "Open Song File", &SongAndMix, "trk", "TRACKOPEN", 2, 1, 130},
    {51, false, "Save Song File", &Song, "trk", "SONGOPEN", 7, 12, 132},
    {52, true, "", &Sound, "wav", "DRAGFILEOPEN", 1, 0, 5},
    {59, true, "Midi Sound Files", &MidiSoundFile, "mdf", "MDFEDIT", 8, -1, 95},
    {62, true, "GM Audio Samples", &GmSamples, "gms", nullptr, 0, -1, 97},
    {63, true, "Metronome Audio Sample", &Wave, "wav", nullptr, 4, -1, 152},
    {64, true, "New Track Tool", &Program, "exe", "SONGOPEN", 14, 13, 159},
    {65, false, "Export Midi Instrument", &Instrument, "qxi", nullptr, 99, 9, 94},
    {66, true, "Import Midi Instrument", &InstrumentAndPatch, "qxi", nullptr, 0, 9, 94},
    {68, true, "Load %s Program", &FxProgram, "fxp", nullptr, 0, 15, -1},
    {70, false, "Save MultiSample File", &MultisampleSet, "set", "TRACKOPEN", 10, 5, 196},
    {71, true, "Load MultiSample File", &MultisampleSet, "wav", nullptr, 0, 5, 196},
    {72, true, "Load Colour Scheme", &ColourScheme, "qxc", nullptr, 0, 8, 158},
    {73, false, "Save Colour Scheme", &ColourScheme, "qxc", "TRACKOPEN", 9, 8, 158},
    {76, false, "Save SysEx Data", &SysEx, "syx", nullptr, 99, 6, 95},
    {77, true, "Send SysEx Data", &SysEx, "syx", nullptr, 0, 6, 95},
    {78, true, "%s Window Bitmap", &Bitmap, "bmp", nullptr, 98, 7, 158},
    {79, false, "Save %s Program", &VstPreset, "qx5", nullptr, 99, -1, 187},
    {80, false, "Track %d Midi Export", &Midi, "mid", "MIDIEXPORT", 13, 10, 100},
    {82, false, "Save Playlist", &Playlist, "qxp", nullptr, 99, 11, 127},
    {83, true, "Open Playlist", &Playlist, "qxp", nullptr, 0, 11, 127},
    {84, false, "Export to Media Playlist", &MediaPlaylist, "asx", nullptr, 99, 11, 128},
};

// Takes the kind from the caller and not from the row, so a kind that borrows the fallback row
// still carries its own number in the setup. The flags stay 0 until DescribeFileDialog fills them
// in.
FileDialogSetup FromRow(const KindRow& r, int kind) {
  FileDialogSetup s{};
  s.kind = kind;
  s.open = r.open;
  s.title = r.title;
  s.filter = *r.filter;
  s.defaultExtension = r.extension;
  s.templateName = r.templateName;
  s.mode = r.mode;
  s.folderKind = r.folder;
  s.helpTopic = r.topic;
  return s;
}

// Save dialogs whose hook asks before replacing, or that never ask.
bool AsksThroughHook(int kind) {
  // FileDialogFlags leaves the overwrite prompt out for these kinds; otherwise a dialog whose hook
  // asks would put the question twice. A save kind not listed, such as 73, keeps the common
  // dialog's own prompt.
  switch (kind) {
    case 51: case 53: case 55: case 65: case 70: case 76: case 79: case 80: case 82: case 84:
      return true;
    default:
      return false;
  }
}

// Copies n characters from a text that need not be terminated there, cuts them to outSize - 1 and
// ends them with a NUL: n 10 into 4 bytes leaves 3 characters. The caller must make sure that n
// characters can be read.
void CopyText(char* out, size_t outSize, const char* from, size_t n) {
  if (!out || outSize == 0) return;
  if (n > outSize - 1) n = outSize - 1;
  if (n) std::memcpy(out, from, n);
  out[n] = '\0';
}

bool EndsWithIgnoringCase(const char* text, const char* tail) {
  size_t n = std::strlen(text), m = std::strlen(tail);
  // Without this test n - m would wrap around, being unsigned, and the loop would read outside the
  // text.
  if (m > n) return false;
  for (size_t i = 0; i < m; ++i)
    if (std::tolower(static_cast<unsigned char>(text[n - m + i])) !=
        std::tolower(static_cast<unsigned char>(tail[i])))
      return false;
  return true;
}

}  // namespace

uint32_t FileDialogFlags(int kind, bool open, bool withTemplate) {
  // The browser has a fixed set of flags; open and withTemplate play no part in it, and the file
  // need not exist.
  if (kind == FileDialogBrowser)
    return DialogFlagExplorer | DialogFlagShareAware | DialogFlagPathMustExist |
           DialogFlagEnableTemplate | DialogFlagEnableHook | DialogFlagHideReadOnly |
           DialogFlagOverwritePrompt;
  uint32_t flags = DialogFlagExplorer | DialogFlagPathMustExist | DialogFlagEnableHook |
                   DialogFlagHideReadOnly;
  if (!AsksThroughHook(kind)) flags |= DialogFlagOverwritePrompt;
  // The MIDI sound file dialog is an open dialog too, but it may return the name of a file that
  // does not exist yet.
  if (open && kind != FileDialogMidiSoundFile) flags |= DialogFlagFileMustExist;
  if (withTemplate) flags |= DialogFlagEnableTemplate;
  return flags;
}

// Kind 53 is built from its value: -2 the recording input, -1 the song export, otherwise a track.
// Other kinds come from kKinds with a few changes by value. The flags are computed after both
// branches because they depend on the final open and templateName.
FileDialogSetup DescribeFileDialog(int kind, int value, bool songWindows) {
  FileDialogSetup s{};
  if (kind == FileDialogSoundFile) {
    s.kind = kind;
    s.defaultExtension = "wav";
    // Folder kind 3 also makes FinishFileDialog move BrowserStartFolder to the chosen file's
    // folder; kind 2, for the recording input, leaves the browser's folder alone.
    s.folderKind = value == -2 ? 2 : 3;
    if (value == -2) {
      // A WAV file for the selected recording input; the title is the input device's name.
      s.open = true;
      s.title = "";
      s.filter = Wave;
      s.mode = FileDialogModeSoundPreview;
      s.helpTopic = 118;
    } else if (value == -1) {
      // The export of the mix, of selected bars or of tracks: the caller's export settings
      // choose the title and the template.
      s.title = "Export Song";
      // MP3 is offered only while the encoder library is there.
      s.filter = Mp3EncoderLoaded() ? WaveMp3Midi : WaveMidi;
      s.templateName = "WAVOPEN1";
      s.mode = FileDialogModeExport;
      s.helpTopic = 134;
    } else {
      // FormatTitle adds 1 to the value, so track 0 reads "Save track 1 file selection".
      s.title = "Save track %d file selection";
      s.filter = Mp3EncoderLoaded() ? WaveMp3 : Wave;
      s.templateName = "WAVOPEN";
      s.mode = FileDialogModeTrackFiles;
      s.helpTopic = 104;
    }
  } else {
    const KindRow* row = nullptr;
    // The loop variable must stay a reference: row keeps its address after the loop, and the
    // address of a copy would dangle.
    for (const KindRow& r : kKinds)
      if (r.kind == kind) row = &r;
    // The fallback is found by position, so kind 51 must remain the second row of kKinds.
    if (!row) row = &kKinds[1];  // any other kind is set up like kind 51
    s = FromRow(*row, kind);
    // A non-zero value turns the song save dialog into an open one, which also adds the
    // file-must-exist flag below. Kinds that merely borrow this row stay save dialogs.
    if (kind == FileDialogSongSave && value != 0) s.open = true;
    if (kind == FileDialogSaveMultisample && value >= 0) s.title = "Track %d MultiSample File";
  }
  s.flags = FileDialogFlags(kind, s.open, s.templateName != nullptr);
  // PlanFileDialog passes SongWindowsMode here; with the flag set, the buffer may come back as a
  // folder followed by several names, which is why FinishFileDialog copies it up to its double
  // NUL.
  if (kind == FileDialogSongOpen && songWindows) s.flags |= DialogFlagAllowMultiSelect;
  return s;
}

// Returns the bytes written including both closing NULs, or 0 with an empty out when they do not
// fit, so a filter is never cut short. "A|*.a|" has 6 characters and needs 7 bytes; without the
// last bar it has 5 and still needs 7. A null or empty filter gives two NULs and returns 2.
size_t SplitFilterText(const char* stored, char* out, size_t outSize) {
  if (!out || outSize == 0) return 0;
  out[0] = '\0';
  if (!stored) stored = "";
  size_t n = std::strlen(stored);
  // The dialog form ends in two NULs: the last "|" becomes the first of them.
  size_t need = n + 1 + (n && stored[n - 1] == '|' ? 0 : 1);
  if (need > outSize) return 0;
  for (size_t i = 0; i < n; ++i) out[i] = stored[i] == '|' ? '\0' : stored[i];
  out[n] = '\0';
  if (need > n + 1) out[n + 1] = '\0';
  return need;
}

// Splits "C:\Songs\a.trk" into the folder "C:\Songs\" and the name "a.trk". On false both outputs
// are empty, and PlanFileDialog then turns to the remembered folder. A path without a folder still
// returns true, with only the name filled.
bool ProposeSongSaveName(const char* songPath, bool untitled, bool backupCopy, char* folder,
                         size_t folderSize, char* name, size_t nameSize) {
  CopyText(folder, folderSize, "", 0);
  CopyText(name, nameSize, "", 0);
  // A mix path (.tkl) is not proposed, as the song save dialog's filter lists only *.trk.
  if (!songPath || !songPath[0] || untitled || EndsWithIgnoringCase(songPath, ".tkl")) return false;
  const char* slash = LastPathSeparator(songPath);
  const char* file = slash ? slash + 1 : songPath;
  if (!file[0]) return false;
  if (slash) CopyText(folder, folderSize, songPath, static_cast<size_t>(slash - songPath) + 1);
  if (backupCopy)
    std::snprintf(name, nameSize, "Backup copy of %s", file);
  else
    CopyText(name, nameSize, file, std::strlen(file));
  return true;
}

// Gate of CheckChosenFile: in a mode not listed here, a chosen name is accepted even when the file
// exists.
bool ModeChecksChosenName(uint8_t mode) {
  switch (mode) {
    case FileDialogModeExport:
    case FileDialogModeTrackFiles:
    case FileDialogModeSaveSong:
    case FileDialogModeMultisample:
    case FileDialogModeMidiExport:
    case FileDialogModeReplaceQuestion:
      return true;
    default:
      return false;
  }
}

// Decides from the given facts alone and touches no file. The open-song test must come before the
// replace question, or the user could agree to overwrite a file that another open song uses.
ChosenFileVerdict CheckChosenFile(const ChosenFileFacts& facts) {
  if (!ModeChecksChosenName(facts.mode)) return ChosenFileVerdict::Accept;
  if (facts.mode == FileDialogModeSaveSong && facts.openInAnotherSong)
    return ChosenFileVerdict::RefuseAlreadyOpen;
  // A track export in export mode is accepted without the question, even when the file exists.
  if (facts.fileExists && !(facts.mode == FileDialogModeExport && facts.trackExport))
    return ChosenFileVerdict::AskReplace;
  return ChosenFileVerdict::Accept;
}

void FormatAlreadyOpenMessage(char* out, size_t outSize, const char* path, const char* product) {
  std::snprintf(out, outSize,
                "%s has already been opened in this session of %s.\r\n\r\nPlease select a "
                "different name if you want to save this song, or close the existing song which "
                "uses this file.",
                path ? path : "", product ? product : "");
}

void FormatReplaceQuestion(char* out, size_t outSize, const char* path) {
  std::snprintf(out, outSize, "%s already exists.\r\nDo you want to replace it?", path ? path : "");
}

// Empties out before reading path, so the two must not overlap. A path without a separator leaves
// out empty.
void BrowserFolderOfPath(const char* path, char* out, size_t outSize) {
  CopyText(out, outSize, "", 0);
  if (!path) return;
  const char* slash = LastPathSeparator(path);
  if (!slash) return;
  size_t n = static_cast<size_t>(slash - path) + 1;  // with the backslash
  // "C:\a.wav" has its backslash at index 2 and gives "C:\"; "C:\Songs\a.wav" has it at index 8
  // and gives "C:\Songs". A bare "C:" would mean the drive's current folder, not its root.
  if (n - 1 > 3) --n;                                 // longer than a drive root: without it
  CopyText(out, outSize, path, n);
}

// Channels count from 0, so 9 is MIDI channel 10. Its two entries without drum names are "<No
// Program>" and "Standard Kit"; other channels have "<No Program>" and 128 programs.
int MidiExportProgramCount(int channel, bool drumNames) {
  if (channel == 9) return drumNames ? GmDrumNameCount : 2;
  return 129;
}

// Must agree with MidiExportProgramCount, whose range guards the name tables. The drum list has no
// "<No Program>" entry, so index 0 is already a sound there; on other channels index 1 is program
// 0 and index 128 is program 127. An index out of range returns false with out empty.
bool MidiExportProgramText(int channel, bool drumNames, int index, char* out, size_t size) {
  if (!out || !size) return false;
  out[0] = '\0';
  if (index < 0 || index >= MidiExportProgramCount(channel, drumNames)) return false;
  const char* text;
  if (channel == 9 && drumNames) {
    text = GmDrumNames[index];
  } else if (index == 0) {
    text = "<No Program>";
  } else if (channel == 9) {
    text = "Standard Kit";
  } else {
    // Each program without its category folder.
    const char* full = GmProgramNames[index - 1];
    const char* slash = LastPathSeparator(full);
    text = slash ? slash + 1 : full;
  }
  CopyText(out, size, text, std::strlen(text));
  return true;
}

namespace {
bool SamePathText(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  // The loop stops at the first end of either text, so this holds only when both end together:
  // "a.trk" and "a.trk2" differ.
  return *a == *b;
}
}  // namespace

// The comparison with the last path comes first, so selecting the same file again neither restarts
// nor stops its preview, even with the right button or with previews off. Two empty paths also
// count as the same and give Keep.
SongPreviewStep SongPreviewOnSelection(const char* path, const char* lastPreviewed, bool rightButton,
                                       bool previewOn) {
  if (!path) path = "";
  if (lastPreviewed && SamePathText(path, lastPreviewed)) return SongPreviewStep::Keep;
  // Four characters or fewer cannot hold a name before ".trk"; the shortest path that passes is
  // like "a.trk".
  if (rightButton || std::strlen(path) <= 4 || !previewOn) return SongPreviewStep::Stop;
  return HasExtension(path, "trk") || HasExtension(path, "tkl") ? SongPreviewStep::Audition : SongPreviewStep::Stop;
}
