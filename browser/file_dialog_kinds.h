// The kinds of file dialog: for each its title, filter, default extension, template, hook mode,
// remembered folder, help topic and flags; the filters in their stored and dialog forms; the
// names a dialog proposes; and the checks the hook makes before it accepts a chosen name. All of
// it is plain work; the dialogs themselves are in file_dialog_win.cpp.
#pragma once

#include <cstddef>
#include <cstdint>

// `FileDialogKind`: the requests RunFileDialog takes.
enum : int {
  FileDialogSongOpen = 50,
  FileDialogSongSave = 51,
  FileDialogBrowser = 52,
  FileDialogSoundFile = 53,        // value -2 recording input, -1 export, else a track
  FileDialogMidiSoundFile = 59,
  FileDialogGmSamples = 62,
  FileDialogMetronome = 63,
  FileDialogNewTrackTool = 64,
  FileDialogExportInstrument = 65,
  FileDialogImportInstrument = 66,
  FileDialogLoadPluginProgram = 68,
  FileDialogSaveMultisample = 70,
  FileDialogLoadMultisample = 71,
  FileDialogLoadColourScheme = 72,
  FileDialogSaveColourScheme = 73,
  FileDialogSaveSysEx = 76,
  FileDialogSendSysEx = 77,
  FileDialogElementBitmap = 78,
  FileDialogSavePreset = 79,
  FileDialogTrackMidiExport = 80,
  FileDialogSavePlaylist = 82,
  FileDialogOpenPlaylist = 83,
  FileDialogExportMediaPlaylist = 84,
};

// `FileDialogMode`: which extra controls and checks of the hook apply.
enum : uint8_t {
  FileDialogModePlain = 0,
  FileDialogModeBrowser = 1,
  FileDialogModeOpenSong = 2,
  FileDialogModeSoundPreview = 4,
  FileDialogModeExport = 5,
  FileDialogModeTrackFiles = 6,
  FileDialogModeSaveSong = 7,
  FileDialogModeMidiSoundFile = 8,
  FileDialogModeColourScheme = 9,
  FileDialogModeMultisample = 10,
  FileDialogModeMidiExport = 13,
  FileDialogModeTrackTool = 14,
  FileDialogModeElementBitmap = 98,
  FileDialogModeReplaceQuestion = 99,
};

// The common dialog's flags, by their values.
enum : uint32_t {
  DialogFlagOverwritePrompt = 0x00000002,
  DialogFlagHideReadOnly = 0x00000004,
  DialogFlagEnableHook = 0x00000020,
  DialogFlagEnableTemplate = 0x00000040,
  DialogFlagAllowMultiSelect = 0x00000200,
  DialogFlagPathMustExist = 0x00000800,
  DialogFlagFileMustExist = 0x00001000,
  DialogFlagShareAware = 0x00004000,
  DialogFlagExplorer = 0x00080000,
};

// What a dialog of a kind looks like before the names of the moment are filled in.
struct FileDialogSetup {
  int kind;
  bool open;               // the open dialog (else the save dialog)
  const char* title;       // a fixed title or a format ("%d" the track number + 1, "%s" a name)
  const char* filter;      // the stored form, "|" between the parts and after the last
  const char* defaultExtension;
  const char* templateName;  // null: no template
  uint8_t mode;
  int8_t folderKind;       // the remembered folder, -1 none
  int16_t helpTopic;       // -1: the topic stays as it was
  uint32_t flags;
};

// Fills the setup of a kind with a value (its meaning depends on the kind). Kinds that are not
// in the table are set up like kind 51. songWindows: several songs can be open.
FileDialogSetup DescribeFileDialog(int kind, int value, bool songWindows);

// The flags of a kind: always explorer style, existing paths, the hook and no read-only box;
// the overwrite question for every kind but those whose hook asks instead (or never asks); the
// file must exist for open dialogs but kind 59; the template flag with a template. The browser
// (52) has a fixed set.
uint32_t FileDialogFlags(int kind, bool open, bool withTemplate);

// The filters in their stored form.
namespace DialogFilters {
extern const char* const SongAndMix;
extern const char* const Song;
extern const char* const Sound;
extern const char* const Multisample;
extern const char* const Wave;
extern const char* const WaveMp3;
extern const char* const WaveMp3Midi;
extern const char* const WaveMidi;
extern const char* const GmSamples;
extern const char* const SysEx;
extern const char* const InstrumentAndPatch;
extern const char* const Instrument;
extern const char* const Program;
extern const char* const VstInstrumentPreset;
extern const char* const DxInstrumentPreset;
extern const char* const VstPreset;
extern const char* const DxPreset;
extern const char* const OwnPreset;
extern const char* const FxProgram;
extern const char* const FxBank;
extern const char* const Bitmap;
extern const char* const ColourScheme;
extern const char* const Playlist;
extern const char* const MediaPlaylist;
extern const char* const Midi;
extern const char* const MultisampleSet;
extern const char* const MidiSoundFile;
}  // namespace DialogFilters

// Writes a stored filter in the dialog's form: every "|" becomes a NUL, ending in two NULs.
// Returns the bytes written with both NULs, 0 when the buffer is too small (then out is "").
size_t SplitFilterText(const char* stored, char* out, size_t outSize);

// The folder and file name a song save dialog proposes for the current song: its own folder and
// name with extension ("Backup copy of %s" for a backup copy), or nothing for an untitled song or
// a mix file (".tkl"). Returns true when a name is proposed; folder ends with its backslash.
bool ProposeSongSaveName(const char* songPath, bool untitled, bool backupCopy, char* folder,
                         size_t folderSize, char* name, size_t nameSize);

// What the hook says to the name chosen in a save dialog.
enum class ChosenFileVerdict : uint8_t {
  Accept,
  RefuseAlreadyOpen,  // another open song has this path: refused with a message
  AskReplace,         // the file exists: Yes accepts, No refuses
};
struct ChosenFileFacts {
  uint8_t mode;
  bool trackExport;           // mode 5 exporting track by track: never asks
  bool fileExists;
  bool openInAnotherSong;     // an open song other than the current one has the path
};
// The save modes whose hook checks the chosen name (5, 6, 7, 10, 13 and 99); their dialogs also
// keep a typed name when the user changes folder.
bool ModeChecksChosenName(uint8_t mode);
// The check of CDN_FILEOK in those modes; any other mode accepts.
ChosenFileVerdict CheckChosenFile(const ChosenFileFacts& facts);

// The messages of those checks, formatted into out.
void FormatAlreadyOpenMessage(char* out, size_t outSize, const char* path, const char* product);
void FormatReplaceQuestion(char* out, size_t outSize, const char* path);

// The program list of the MIDI export dialog for a channel (0..15): for channel 10 with drum
// names the 47 General MIDI drum sounds, for channel 10 without them "<No Program>" and
// "Standard Kit", for every other channel "<No Program>" and the 128 General MIDI programs.
int MidiExportProgramCount(int channel, bool drumNames);
// Entry index of that list into out; false past its end.
bool MidiExportProgramText(int channel, bool drumNames, int index, char* out, size_t size);

// The folder of a path for the browser's next start: without its trailing backslash when it is
// longer than three characters (a drive root keeps its backslash). Empty when the path has none.
void BrowserFolderOfPath(const char* path, char* out, size_t outSize);

// "Open Song File" with "Preview Songs": what a new selection does to the audition. A selection
// equal to the last one changes nothing; one made with the right button, a name of four
// characters or less, the preview off or a file that is no song or mix file (".trk", ".tkl")
// stops it; otherwise the song is auditioned.
enum class SongPreviewStep : uint8_t { Keep, Stop, Audition };
SongPreviewStep SongPreviewOnSelection(const char* path, const char* lastPreviewed, bool rightButton,
                                       bool previewOn);
