// RunFileDialog and the plan of each dialog: the pending request, what the program closes and
// holds around a dialog, the proposed folder and name, and what is remembered afterwards.
#include "browser/file_dialog.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "browser/file_browser.h"
#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "app/note_preview.h"
#include "song/open_songs.h"
#include "song/song_model.h"
#include "engine/preview_voices.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "plugins/preset_name.h"
#include "plugins/plugin_tracks.h"
#include "samples/timestretch_window.h"
#include "samples/wave_editor.h"
#include "sequencer/keyboard_window.h"

char ChosenFilePath[ChosenFilePathSize] = "";
char MultiSelectBuffer[MultiSelectBufferSize] = "";
int16_t PendingDialogKind = -1;
int16_t PendingDialogValue = 0;
int32_t FileDialogRunning = 0;
uint8_t FileDialogMode = 0;
int16_t DialogHelpTopic = 0;
char BrowserStartFolder[BrowserPathSize] = "";
char PendingBrowserSelection[BrowserPathSize] = "";
int32_t PendingBrowserSelectionSet = 0;
int16_t SongPreviewOn = 0;
int16_t MdfFieldsEdited = 0;
int16_t CopySamplesToSongFolder = 0;
int16_t MidiExportChannel = 0;
int16_t MidiExportProgram = 0;
int16_t MidiExportDrumNames = 0;
char LastPreviewedPath[BrowserPathSize] = "";

namespace {

// The slot of DisableOtherWindows that file dialogs use.
constexpr int kDisableSlot = 1;
// Breadcrumb of the browser's end.
constexpr uint32_t kBrowserEndedStage = 3125;

FileDialogAnswerHook g_answerHook = nullptr;

void CopyText(char* out, size_t outSize, const char* from) {
  if (!out || outSize == 0) return;
  std::snprintf(out, outSize, "%s", from ? from : "");
}

bool SameTextIgnoringCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
    if (!*a) return true;
  }
}

// The path of an open song as a terminated text.
void SongPathOf(int index, char* out, size_t outSize) {
  out[0] = '\0';
  if (!OpenSongTable || index < 0 || index >= OpenSongCount) return;
  const char* path = OpenSongTable[index].songPath;
  size_t n = strnlen(path, sizeof OpenSongTable[index].songPath);
  if (n >= outSize) n = outSize - 1;
  std::memcpy(out, path, n);
  out[n] = '\0';
}

// A title format with "%d" takes the track number + 1; other titles are taken as they are.
void FormatTitle(const char* format, int value, char* out, size_t outSize) {
  if (std::strstr(format, "%d") && !std::strstr(format, "%s"))
    std::snprintf(out, outSize, format, value + 1);
  else if (std::strstr(format, "%s") && !std::strstr(format, "%d")) {
    char name[260] = "";
    std::snprintf(name, sizeof name, "Track %d", value + 1);
    std::snprintf(out, outSize, format, name);
  } else {
    CopyText(out, outSize, format);
  }
}

}  // namespace

void SetFileDialogAnswerHook(FileDialogAnswerHook hook) { g_answerHook = hook; }

void AddExtensionIfMissing(char* path, const char* extension, int size) {
  if (!path || !extension || HasExtension(path, extension)) return;
  size_t length = std::strlen(path);
  size_t add = std::strlen(extension) + 1;
  if (length + add + 1 > static_cast<size_t>(size)) return;
  path[length] = '.';
  std::memcpy(path + length + 1, extension, add);
}

bool IsPathOpenInAnotherSong(const char* path) {
  if (!path || !path[0]) return false;
  char other[sizeof OpenSong::songPath + 1];
  for (int i = 0; OpenSongTable && i < OpenSongCount; ++i) {
    if (i == CurrentSongIndex) continue;
    SongPathOf(i, other, sizeof other);
    if (SameTextIgnoringCase(other, path)) return true;
  }
  return false;
}

FileDialogPlan PlanFileDialog(int kind, int value, void* owner) {
  FileDialogPlan plan{};
  plan.setup = DescribeFileDialog(kind, value, SongWindowsMode != 0);
  plan.owner = kind == FileDialogBrowser ? MainWindow : owner;
  plan.shown = true;
  FormatTitle(plan.setup.title ? plan.setup.title : "", value, plan.title, sizeof plan.title);

  switch (kind) {
    case FileDialogBrowser:
      // The browser for a track's sound opens in that sound's folder with the sound selected.
      if (value >= 0 && value < SongHead.TrackCount) {
        char sound[BrowserPathSize];
        const size_t n = strnlen(Track(value).FileName, sizeof Track(value).FileName);
        if (n > 0 && n < sizeof sound) {
          std::memcpy(sound, Track(value).FileName, n);
          sound[n] = '\0';
          BrowserFolderOfPath(sound, plan.folder, sizeof plan.folder);
          CopyText(PendingBrowserSelection, sizeof PendingBrowserSelection, sound);
          PendingBrowserSelectionSet = 1;
        }
      }
      break;
    case FileDialogSongOpen:
    case FileDialogSoundFile:
    case FileDialogMidiSoundFile:
    case FileDialogGmSamples:
    case FileDialogMetronome:
    case FileDialogNewTrackTool:
    case FileDialogExportInstrument:
    case FileDialogImportInstrument:
    case FileDialogLoadMultisample:
    case FileDialogLoadColourScheme:
    case FileDialogSaveColourScheme:
    case FileDialogSaveSysEx:
    case FileDialogSendSysEx:
    case FileDialogElementBitmap:
    case FileDialogSavePlaylist:
    case FileDialogOpenPlaylist:
    case FileDialogExportMediaPlaylist:
    case FileDialogSaveMultisample:
      break;
    case FileDialogTrackMidiExport:
      // Channel 10 lists the drum sounds for a track that plays one pitch.
      if (value >= 0 && value < SongHead.TrackCount) MidiExportDrumNames = Track(value).OnePitch ? 1 : 0;
      break;
    case FileDialogLoadPluginProgram:
    case FileDialogSavePreset:
      // Programs and presets belong to a loaded plug-in instance.
      plan.shown = IsPluginTrack(static_cast<int16_t>(value), 1);
      if (kind == FileDialogSavePreset && plan.shown)
        ProposePresetSaveName(static_cast<int16_t>(value), plan.fileName, sizeof plan.fileName);
      break;
    default: {
      // The song save dialog, and every kind set up like it: the song's own folder and name.
      char path[sizeof OpenSong::songPath + 1];
      SongPathOf(CurrentSongIndex, path, sizeof path);
      ProposeSongSaveName(path, IsUntitledSong(path), false, plan.folder, sizeof plan.folder,
                          plan.fileName, sizeof plan.fileName);
      break;
    }
  }

  // The remembered folder of the kind, unless the kind proposed one.
  if (plan.setup.folderKind >= 0 && !plan.folder[0]) {
    if (plan.setup.folderKind == 0 && BrowserStartFolder[0])
      CopyText(plan.folder, sizeof plan.folder, BrowserStartFolder);
    else if (!GetFolderForKind(plan.setup.folderKind, plan.folder, sizeof plan.folder))
      plan.folder[0] = '\0';
  }
  return plan;
}

void FinishFileDialog(const FileDialogPlan& plan, const char* buffer, size_t size) {
  size_t n = strnlen(buffer, size);
  char path[ChosenFilePathSize];
  if (n >= sizeof path) n = sizeof path - 1;
  std::memcpy(path, buffer, n);
  path[n] = '\0';
  if (plan.setup.folderKind >= 0) {
    RememberFolderForKind(plan.setup.folderKind, path);
    if (plan.setup.folderKind == 3) BrowserFolderOfPath(path, BrowserStartFolder, sizeof BrowserStartFolder);
  }
  if (plan.setup.kind == FileDialogSongOpen) {
    // Up to the two zeros that end the list (or the end of the buffer).
    size_t used = 0;
    while (used + 1 < size && !(buffer[used] == '\0' && buffer[used + 1] == '\0')) ++used;
    size_t copy = used + 2 <= sizeof MultiSelectBuffer ? used + 2 : sizeof MultiSelectBuffer;
    if (copy > size) copy = size;
    std::memcpy(MultiSelectBuffer, buffer, copy);
    MultiSelectBuffer[sizeof MultiSelectBuffer - 1] = '\0';
    MultiSelectBuffer[sizeof MultiSelectBuffer - 2] = '\0';
  }
  std::memcpy(ChosenFilePath, path, n + 1);
}

int16_t SetupFileDialog(int kind, int value, void* owner, int disableOthers) {
  FileDialogMode = 0;
  PendingBrowserSelectionSet = 0;
  // The dialog's own file buffer, large enough for a multiple selection; a dialog asked for
  // from inside a running one has its own.
  char buffer[MultiSelectBufferSize] = "";
  FileDialogPlan plan = PlanFileDialog(kind, value, owner);
  if (!plan.shown) return 0;
  // The browser's dialog waits until it is closed: only the program's own main window has one.
  if (kind == FileDialogBrowser && !g_answerHook && !BrowserDialogCanRun()) return 0;
  FileDialogMode = plan.setup.mode;
  if (plan.setup.helpTopic >= 0) DialogHelpTopic = plan.setup.helpTopic;
  CopyText(buffer, ChosenFilePathSize, plan.fileName);
  SongPreviewOn = 0;
  CopySamplesToSongFolder = 0;
  LastPreviewedPath[0] = '\0';

  if (FileDialogMode == FileDialogModeSoundPreview) CloseKeyboardWindow(0);
  if (!BrowserDocked) SetMainWindowAcceptsDrops(false);
  if (kind == FileDialogSoundFile && value == -2) SetMainWindowAcceptsDrops(true);
  if (disableOthers) DisableOtherWindows(0, kDisableSlot);
  if (FileDialogMode != FileDialogModeBrowser) {
    UpdateInputTarget(0);
    ClosePreviewOutputIfIdle();
  } else {
    SetUiPriorityForPlayback(1);
  }
  YieldToAudioEngine();

  int chosen;
  if (g_answerHook) {
    chosen = g_answerHook(plan, buffer, sizeof buffer);
    if (chosen < 0) chosen = ShowCommonFileDialog(plan, buffer, sizeof buffer);
  } else if (GetMessageAnswerHook()) {
    chosen = 0;
  } else {
    chosen = ShowCommonFileDialog(plan, buffer, sizeof buffer);
  }

  if (disableOthers) DisableOtherWindows(1, kDisableSlot);
  ClosePreviewToolbox();
  CloseTimestretchWindow(-1);
  if (!AppClosing.load()) {
    SetMainWindowAcceptsDrops(true);
    UpdateMainWindowNow();
    if (kind == FileDialogBrowser) {
      BrowserDialogEnded();
      StopPreview();
      UpdateInputTarget(0);
      SetBreadcrumb(BreadcrumbUiThread, kBrowserEndedStage);
      return 0;
    }
  }
  if (chosen != 1) return 0;
  FinishFileDialog(plan, buffer, sizeof buffer);
  return 1;
}

int16_t RunFileDialog(int kind, int value, void* owner, int disableOthers) {
  PendingDialogKind = static_cast<int16_t>(kind);
  PendingDialogValue = static_cast<int16_t>(value);
  if (FileDialogRunning) {
    // Asked from inside a running dialog (the browser): the browser makes way, and the new
    // request runs at once inside the running one.
    CloseWaveEditor();
    HideFileBrowser(1);
    if (BrowserDocked && kind != FileDialogBrowser)
      CloseBrowserPanes();
    else
      HideFileBrowser(1);
  }
  int32_t outer = FileDialogRunning;
  FileDialogRunning = 1;
  int16_t result = 0;
  while (PendingDialogKind != -1) {
    int16_t k = PendingDialogKind;
    PendingDialogKind = -1;
    result = SetupFileDialog(k, PendingDialogValue, owner, disableOthers);
  }
  FileDialogRunning = outer;
  return result;
}
