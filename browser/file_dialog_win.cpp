// The common open and save dialogs in Explorer style, with the program's template below the
// standard controls and one hook for every kind: it fills the template from the option globals,
// writes every change back and decides whether a chosen name is taken.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/file_browser.h"
#include "browser/file_browser_hook.h"
#include "browser/dialog_options.h"
#include "browser/export_options.h"
#include "browser/file_dialog.h"
#include "browser/file_list_win.h"
#include "base/app_state.h"
#include "base/breadcrumbs.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "base/shell_services.h"
#include "song/song_file.h"
#include "midi/sound_library.h"
#include "app/main_timer.h"
#include "app/note_preview.h"
#include "songview/song_view.h"
#include "browser/playlist.h"
#include "song/song_model.h"
#include "engine/worker_threads.h"
#include "samples/mp3_encoder.h"
#include "ui/value_edit.h"
#include "ui/colour_scheme_file.h"
#include "engine/device_config.h"
#include "samples/mixdown.h"
#include "base/preferences.h"

WindowHandle DialogWindow = nullptr;
WindowHandle TemplateWindow = nullptr;

namespace {

// Controls of the common dialog and of the templates.
constexpr int kFileNameEdit = 1152;
constexpr int kDialogTypeLabel = 1089;
constexpr int kDialogTypeCombo = 1136;
// "MDFEDIT": program, bank MSB, bank LSB and drum note.
constexpr int kMdfFields[] = {1006, 1094, 1005, 1007};
constexpr int kTemplateCheckA = 1024;  // "Preview Songs", "Write Protect"
constexpr int kTemplateCheckB = 1026;  // "Copy Samples to Song Folder"
constexpr int kTemplateLabelA = 1092;  // the label beside 1026 ("SONGOPEN") or 1024 ("TRACKOPEN")
constexpr int kTemplateLabelB = 1095;  // the label beside 1024 ("SONGOPEN")
constexpr int kMidiExportChannel = 1283;  // "MIDIEXPORT": the channel and program combo boxes
constexpr int kMidiExportProgram = 1284;
constexpr int kExportMp3Rate = 1245;  // "WAVOPEN1": the MP3 bit rate and channel mode
constexpr int kExportMp3Mode = 1244;
constexpr int kExportWavChoices[] = {1174, 1007, 1005};  // the WAV choices in the same place

// Breadcrumbs of the hook's steps.
constexpr uint32_t kHookMessageStage = 6000;
constexpr uint32_t kHookInitStage = 6002;
constexpr uint32_t kHookFileOkStage = 6010;

bool Checked(HWND window, int id) { return IsDlgButtonChecked(window, id) == BST_CHECKED; }

void SetCheck(HWND window, int id, bool on) {
  CheckDlgButton(window, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// A click on a template label ticks its box, as a box's own text would.
int BoxOfLabel(int label) {
  if (FileDialogMode == FileDialogModeSaveSong)
    return label == kTemplateLabelB ? kTemplateCheckA : label == kTemplateLabelA ? kTemplateCheckB : 0;
  if (FileDialogMode == FileDialogModeOpenSong || FileDialogMode == FileDialogModeColourScheme ||
      FileDialogMode == FileDialogModeMultisample)
    return label == kTemplateLabelA ? kTemplateCheckA : 0;
  if (FileDialogMode == FileDialogModeTrackTool)
    return label == kTemplateLabelB ? kTemplateCheckA : label == kTemplateLabelA ? kTemplateCheckB : 0;
  return 0;
}

// The MIDI export dialog's program list for its channel, with the selection of the moment.
void FillMidiExportPrograms(HWND hook) {
  HWND combo = GetDlgItem(hook, kMidiExportProgram);
  if (!combo) return;
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  const bool drums = MidiExportDrumNames != 0;
  const int count = MidiExportProgramCount(MidiExportChannel, drums);
  char text[64];
  for (int i = 0; i < count && MidiExportProgramText(MidiExportChannel, drums, i, text, sizeof text); ++i)
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  if (MidiExportProgram < 0 || MidiExportProgram >= count) MidiExportProgram = 0;
  SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(MidiExportProgram), 0);
}

void InitMidiExport(HWND hook) {
  HWND channel = GetDlgItem(hook, kMidiExportChannel);
  if (!channel) return;
  SendMessageA(channel, CB_RESETCONTENT, 0, 0);
  char text[32];
  for (int c = 1; c <= 16; ++c) {
    std::snprintf(text, sizeof text, "Channel %d", c);
    SendMessageA(channel, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  if (MidiExportChannel < 0 || MidiExportChannel > 15) MidiExportChannel = 0;
  SendMessageA(channel, CB_SETCURSEL, static_cast<WPARAM>(MidiExportChannel), 0);
  FillMidiExportPrograms(hook);
  SetDlgItemTextA(GetParent(hook), IDOK, "OK");
}

// A combo box of the MIDI export dialog took a new selection.
void StoreMidiExportChoice(HWND hook, int id) {
  const LRESULT selected = SendMessageA(GetDlgItem(hook, id), CB_GETCURSEL, 0, 0);
  if (selected == CB_ERR) return;
  if (id == kMidiExportChannel) {
    const int16_t channel = static_cast<int16_t>(selected);
    if (channel == MidiExportChannel) return;
    // To or from channel 10 the list changes its meaning: it starts again from its first entry.
    if ((channel == 9) != (MidiExportChannel == 9)) MidiExportProgram = 0;
    MidiExportChannel = channel;
    FillMidiExportPrograms(hook);
  } else if (id == kMidiExportProgram) {
    MidiExportProgram = static_cast<int16_t>(selected);
  }
}

// The kind of file the dialog's chosen type names, by its filter's pattern: 1 WAV, 2 MP3, 3 MIDI
// (the type list leaves MP3 out without the encoder, so its position alone does not say).
int16_t ExportFormatOfFilter(const OPENFILENAMEA* ofn) {
  if (!ofn || !ofn->lpstrFilter || ofn->nFilterIndex == 0) return 1;
  const char* entry = ofn->lpstrFilter;
  // Pairs of texts (description, pattern), the list ending in an empty text.
  for (DWORD i = 1; *entry; ++i) {
    const char* pattern = entry + std::strlen(entry) + 1;
    if (i == ofn->nFilterIndex) {
      if (std::strstr(pattern, "*.mp3")) return Mp3EncoderLoaded() ? 2 : 1;
      if (std::strstr(pattern, "*.mid")) return 3;
      return 1;
    }
    entry = pattern + std::strlen(pattern) + 1;
  }
  return 1;
}

// The kind of file the export dialog shows now (see ExportFormatOfFilter).
int16_t g_shownFormat = 1;

// ---- The audio export dialogs ("WAVOPEN1" for the song, "WAVOPEN" for a track) -------------------

constexpr int kExportSaveMix = 1024, kExportLoop = 1025, kExportWholeBars = 1026;
constexpr int kFormatCombos[] = {ExportRateCombo, ExportBitsCombo, ExportChannelsCombo, ExportMp3RateCombo,
                                 ExportMp3ModeCombo};

// The selection globals of the five format combos, for the export (5) or the track file (6).
int16_t* FormatIndexOf(int control, bool exportMode) {
  switch (control) {
    case ExportRateCombo: return exportMode ? &ExportRateIndex : &TrackFileRateIndex;
    case ExportBitsCombo: return exportMode ? &ExportBitsIndex : &TrackFileBitsIndex;
    case ExportChannelsCombo: return exportMode ? &ExportChannelsIndex : &TrackFileChannelsIndex;
    case ExportMp3RateCombo: return exportMode ? &ExportMp3RateIndex : &TrackFileMp3RateIndex;
    case ExportMp3ModeCombo: return exportMode ? &ExportMp3ModeIndex : &TrackFileMp3ModeIndex;
    default: return nullptr;
  }
}


void ShowFormatCombos(HWND hook, bool exportMode) {
  (void)exportMode;
  const int format = g_shownFormat;
  for (int id : kFormatCombos)
    if (HWND c = GetDlgItem(hook, id)) ShowWindow(c, ExportComboShown(id, format) ? SW_SHOW : SW_HIDE);
}

// The export dialog's height when it was laid out; the MIDI format takes the format band away.
int g_exportDialogHeight = 0;

void FitExportHeight(HWND hook) {
  HWND dialog = GetParent(hook);
  RECT r{};
  if (!GetWindowRect(dialog, &r)) return;
  if (!g_exportDialogHeight) g_exportDialogHeight = r.bottom - r.top;
  const int height = g_exportDialogHeight - (g_shownFormat == 3 ? 12 * 1 + 74 : 0);
  SetWindowPos(dialog, nullptr, 0, 0, r.right - r.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void InitExportTemplate(HWND hook, bool exportMode, const OPENFILENAMEA* ofn) {
  g_shownFormat = ExportFormatOfFilter(ofn);
  for (int id : kFormatCombos) {
    HWND combo = GetDlgItem(hook, id);
    if (!combo) continue;
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    const char* const* entries = ExportComboEntries(id);
    for (int i = 0; entries && entries[i]; ++i) SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entries[i]));
    int16_t* index = FormatIndexOf(id, exportMode);
    if (*index < 0 || *index >= ExportComboCount(id)) *index = 0;
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(*index), 0);
  }
  ShowFormatCombos(hook, exportMode);
  if (!exportMode) return;
  if (!ExportWholeBars) ExportLoop = 0;
  if (ExportTrackIndex < 0) {
    SetCheck(hook, kExportSaveMix, ExportSaveMix != 0);
    SetCheck(hook, kExportWholeBars, ExportWholeBars != 0);
    SetCheck(hook, kExportLoop, ExportLoop != 0);
    EnableWindow(GetDlgItem(hook, kExportLoop), ExportWholeBars ? TRUE : FALSE);
  } else {
    // One dialog per track: Cancel goes on to the next one.
    for (int id : {kExportSaveMix, kExportLoop, kExportWholeBars})
      if (HWND c = GetDlgItem(hook, id)) ShowWindow(c, SW_HIDE);
    SetDlgItemTextA(GetParent(hook), IDCANCEL, "S&kip");
  }
  if (HWND output = GetDlgItem(hook, ExportOutputCombo)) {
    SendMessageA(output, CB_RESETCONTENT, 0, 0);
    const int devices = OutputDeviceCount;
    const char* names[DeviceSlotCount] = {};
    bool shared[DeviceSlotCount] = {};
    for (int d = 0; d < DeviceSlotCount; ++d) {
      const int32_t slot = AudioDevices.DeviceOut[d];
      shared[d] = slot == SharedDeviceIndex;
      names[d] = slot >= 0 && slot < DeviceNameCount ? AudioDevices.outputNames[slot] : "";
    }
    char text[DeviceNameSize + 32];
    for (int i = 0; ExportOutputEntry(i, devices, names, shared, text, sizeof text); ++i)
      SendMessageA(output, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageA(output, CB_SETCURSEL, 0, 0);
    ExportOutputChoice = 0;
    if (devices < 2) ShowWindow(output, SW_HIDE);
  }
  g_exportDialogHeight = 0;
}

// A control of the export dialogs changed: the combo boxes store their selection when their
// list closes, the check boxes on every click.
bool StoreExportCommand(HWND hook, int id, int code, bool exportMode) {
  if (code == CBN_CLOSEUP || code == CBN_SELCHANGE) {
    const LRESULT selected = SendMessageA(GetDlgItem(hook, id), CB_GETCURSEL, 0, 0);
    if (selected == CB_ERR) return false;
    if (id == ExportOutputCombo && exportMode) {
      ExportOutputChoice = static_cast<int16_t>(selected);
      return true;
    }
    if (int16_t* index = FormatIndexOf(id, exportMode)) {
      *index = static_cast<int16_t>(selected);
      return true;
    }
    return false;
  }
  if (code != BN_CLICKED || !exportMode) return false;
  switch (id) {
    case kExportSaveMix:
      ExportSaveMix = Checked(hook, id) ? 1 : 0;
      return true;
    case kExportLoop:
      ExportLoop = Checked(hook, id) ? 1 : 0;
      return true;
    case kExportWholeBars:
      ExportWholeBars = Checked(hook, id) ? 1 : 0;
      if (!ExportWholeBars) {
        ExportLoop = 0;
        SetCheck(hook, kExportLoop, false);
      }
      EnableWindow(GetDlgItem(hook, kExportLoop), ExportWholeBars ? TRUE : FALSE);
      return true;
    default:
      return false;
  }
}

// The folder "Open Song File" shows, to tell a move from a refresh.
char g_songPreviewFolder[BrowserPathSize] = "";

void InitTemplate(HWND hook, const OPENFILENAMEA* ofn) {
  HWND dialog = GetParent(hook);
  SetWindowLongPtrA(dialog, GWL_EXSTYLE,
                    GetWindowLongPtrA(dialog, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_CONTEXTHELP));
  SetBreadcrumb(BreadcrumbUiThread, kHookInitStage);
  switch (FileDialogMode) {
    case FileDialogModeSaveSong:
      SetCheck(hook, kTemplateCheckA, SongSettings.WriteProtect != 0);
      SetCheck(hook, kTemplateCheckB, false);
      break;
    case FileDialogModeOpenSong:
      SongPreviewOn = 0;
      LastPreviewedPath[0] = '\0';
      g_songPreviewFolder[0] = '\0';
      SetCheck(hook, kTemplateCheckA, false);
      break;
    case FileDialogModeMidiExport:
      InitMidiExport(hook);
      break;
    case FileDialogModeExport:
      InitExportTemplate(hook, true, ofn);
      break;
    case FileDialogModeTrackFiles:
      InitExportTemplate(hook, false, ofn);
      break;
    case FileDialogModeColourScheme:
      SetDlgItemTextA(hook, kTemplateLabelA, "Save default colours");
      SaveDefaultColoursChecked = 1;
      SetCheck(hook, kTemplateCheckA, true);
      break;
    case FileDialogModeMultisample:
      CopySamplesToSubfolder = 0;
      SetDlgItemTextA(hook, kTemplateLabelA, "Copy Samples to subfolder");
      SetCheck(hook, kTemplateCheckA, false);
      break;
    case FileDialogModeTrackTool:
      SetDlgItemTextA(hook, kTemplateLabelB, "Always on Top");
      SetDlgItemTextA(hook, kTemplateLabelA, "Wave Editor");
      SetCheck(hook, kTemplateCheckA, TrackToolAlwaysOnTop != 0);
      SetCheck(hook, kTemplateCheckB, TrackToolWaveEditor != 0);
      SetDlgItemTextA(GetParent(hook), IDOK, "OK");
      break;
    case FileDialogModeSoundPreview:
      SetDlgItemTextA(GetParent(hook), IDOK, "OK");
      break;
    case FileDialogModeMidiSoundFile:
      // The sound editor: OK applies the four fields to the named file and the dialog stays.
      for (int id : {kDialogTypeLabel, kDialogTypeCombo, static_cast<int>(IDCANCEL)})
        if (HWND c = GetDlgItem(GetParent(hook), id)) ShowWindow(c, SW_HIDE);
      SetDlgItemTextA(GetParent(hook), IDOK, "&Apply");
      MdfFieldsEdited = 0;
      break;
    default:
      break;
  }
}

void StoreCommand(HWND hook, int id, int code) {
  if (FileDialogMode == FileDialogModeMidiExport && (id == kMidiExportChannel || id == kMidiExportProgram)) {
    if (code == CBN_CLOSEUP || code == CBN_SELCHANGE) StoreMidiExportChoice(hook, id);
    return;
  }
  if (FileDialogMode == FileDialogModeExport && (id == kExportMp3Rate || id == kExportMp3Mode)) {
    const LRESULT selected = SendMessageA(GetDlgItem(hook, id), CB_GETCURSEL, 0, 0);
    if ((code == CBN_CLOSEUP || code == CBN_SELCHANGE) && selected != CB_ERR)
      (id == kExportMp3Rate ? ExportMp3RateIndex : ExportMp3ModeIndex) = static_cast<int16_t>(selected);
    return;
  }
  if (code == STN_CLICKED && (id == kTemplateLabelA || id == kTemplateLabelB)) {
    int box = BoxOfLabel(id);
    if (box && IsWindowEnabled(GetDlgItem(hook, box))) {
      SetCheck(hook, box, !Checked(hook, box));
      id = box;
      code = BN_CLICKED;
    }
  }
  if (FileDialogMode == FileDialogModeExport || FileDialogMode == FileDialogModeTrackFiles) {
    if (StoreExportCommand(hook, id, code, FileDialogMode == FileDialogModeExport)) return;
  }
  if (code != BN_CLICKED) return;
  switch (FileDialogMode) {
    case FileDialogModeColourScheme:
      if (id == kTemplateCheckA) SaveDefaultColoursChecked = Checked(hook, id) ? 1 : 0;
      break;
    case FileDialogModeMultisample:
      if (id == kTemplateCheckA) CopySamplesToSubfolder = Checked(hook, id) ? 1 : 0;
      break;
    case FileDialogModeTrackTool:
      if (id == kTemplateCheckA) TrackToolAlwaysOnTop = Checked(hook, id) ? 1 : 0;
      if (id == kTemplateCheckB) TrackToolWaveEditor = Checked(hook, id) ? 1 : 0;
      break;
    case FileDialogModeSaveSong:
      if (id == kTemplateCheckA) SongSettings.WriteProtect = Checked(hook, id) ? 1 : 0;
      if (id == kTemplateCheckB) CopySamplesToSongFolder = Checked(hook, id) ? 1 : 0;
      break;
    case FileDialogModeOpenSong:
      if (id == kTemplateCheckA) SongPreviewOn = Checked(hook, id) ? 1 : 0;
      break;
    default:
      break;
  }
}

void ChosenPathOf(HWND dialog, const OFNOTIFYA* note, char* out, size_t size);

// ---- The MIDI sound file editor ("MDFEDIT") ------------------------------------------------------------

// A field's number, -1 when it holds none.
int MdfField(HWND hook, int id) {
  char text[16] = "";
  GetDlgItemTextA(hook, id, text, sizeof text);
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  return text[0] && end && *end == '\0' && v >= 0 && v <= 16383 ? static_cast<int>(v) : -1;
}

void ShowMdfField(HWND hook, int id, int value) {
  char text[16] = "";
  if (value >= 0) std::snprintf(text, sizeof text, "%d", value);
  SetDlgItemTextA(hook, id, text);
}

// A selected sound file shows its four numbers (empty for none) and its name.
void ShowSelectedMidiSound(HWND hook) {
  HWND dialog = GetParent(hook);
  for (int id : kMdfFields) SetDlgItemTextA(hook, id, "");
  char path[ChosenFilePathSize] = "";
  const LRESULT n = SendMessageA(dialog, CDM_GETFILEPATH, sizeof path, reinterpret_cast<LPARAM>(path));
  if (n <= 0 || static_cast<size_t>(n) > sizeof path || !HasExtension(path, "mdf")) return;
  MidiSoundValues sound{};
  if (!ReadMidiSoundFile(path, &sound)) return;
  ShowMdfField(hook, kMdfFields[0], sound.program);
  ShowMdfField(hook, kMdfFields[1], sound.bankMsb);
  ShowMdfField(hook, kMdfFields[2], sound.bankLsb);
  ShowMdfField(hook, kMdfFields[3], sound.drumKey);
  const char* name = LastPathSeparator(path);
  SendMessageA(dialog, CDM_SETCONTROLTEXT, kFileNameEdit, reinterpret_cast<LPARAM>(name ? name + 1 : path));
}

// "&Apply": the fields go into the named sound file (".mdf" added when missing); the dialog stays.
void ApplyMidiSoundFields(HWND hook, const OFNOTIFYA* note) {
  char path[ChosenFilePathSize];
  ChosenPathOf(GetParent(hook), note, path, sizeof path);
  if (!path[0]) return;
  if (!HasExtension(path, "mdf")) {
    const size_t len = std::strlen(path);
    if (len + 4 >= sizeof path) return;
    std::memcpy(path + len, ".mdf", 5);
  }
  const MidiSoundValues sound{MdfField(hook, kMdfFields[0]), MdfField(hook, kMdfFields[1]),
                              MdfField(hook, kMdfFields[2]), MdfField(hook, kMdfFields[3])};
  WriteMidiSoundFile(path, sound);
  DelayedPreviewTime = TimerNow() + 20;
}

// ---- "Open Song File" with "Preview Songs" ---------------------------------------------------------

// The dialog's selected file, empty when none.
void DialogSelection(HWND dialog, char* out, size_t size) {
  out[0] = '\0';
  const LRESULT n = SendMessageA(dialog, CDM_GETFILEPATH, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(out));
  if (n <= 0 || static_cast<size_t>(n) > size) out[0] = '\0';
  out[size - 1] = '\0';
}

bool RightButtonHeld() { return GetAsyncKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_LBUTTON : VK_RBUTTON) < 0; }

// A new selection auditions the selected song while "Preview Songs" is on.
void PreviewSelectedSong(HWND dialog, bool rightButton) {
  char path[BrowserPathSize];
  DialogSelection(dialog, path, sizeof path);
  const SongPreviewStep step = SongPreviewOnSelection(path, LastPreviewedPath, rightButton, SongPreviewOn != 0);
  if (step == SongPreviewStep::Keep) return;
  std::snprintf(LastPreviewedPath, sizeof LastPreviewedPath, "%s", path);
  if (step == SongPreviewStep::Audition && FileExists(path))
    AuditionSongFile(path);
  else
    EndSongFileAudition();
}

// The right button pressed in the list of "Open Song File" stops the song auditioned.
LRESULT CALLBACK SongListProc(HWND list, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR) {
  if (message == WM_RBUTTONDOWN && FileDialogMode == FileDialogModeOpenSong) EndSongFileAudition();
  if (message == WM_NCDESTROY) RemoveWindowSubclass(list, SongListProc, id);
  return DefSubclassProc(list, message, wParam, lParam);
}

// The shell makes a new list for each folder it shows.
void WatchSongList(HWND dialog) {
  if (HWND list = static_cast<HWND>(FindDialogList(dialog))) SetWindowSubclass(list, SongListProc, 1, 0);
}

// The "Preview Songs" box: off stops the audition; on closes the playlist, gives the list the
// keys and auditions the selected song at once.
void ToggleSongPreview(HWND hook) {
  HWND dialog = GetParent(hook);
  if (SongPreviewOn) {
    SongPreviewOn = 0;
    SetCheck(hook, kTemplateCheckA, false);
    EndSongFileAudition();
    return;
  }
  ClosePlaylistWindow();
  SongPreviewOn = 1;
  SetCheck(hook, kTemplateCheckA, true);
  if (HWND list = FindWindowExA(FindWindowExA(dialog, nullptr, "SHELLDLL_DefView", nullptr), nullptr, "SysListView32", nullptr))
    SetFocus(list);
  LastPreviewedPath[0] = '\0';
  PreviewSelectedSong(dialog, false);
}

void CentreOnDesktop(HWND dialog) {
  RECT work{}, r{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0) || !GetWindowRect(dialog, &r)) return;
  int w = r.right - r.left, h = r.bottom - r.top;
  int x = work.left + ((work.right - work.left) - w) / 2;
  int y = work.top + ((work.bottom - work.top) - h) / 2;
  SetWindowPos(dialog, nullptr, x < work.left ? work.left : x, y < work.top ? work.top : y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The name the dialog would take: its file buffer (with the default extension added), or what
// the dialog reports when the buffer is still empty.
void ChosenPathOf(HWND dialog, const OFNOTIFYA* note, char* out, size_t size) {
  out[0] = '\0';
  if (note->lpOFN && note->lpOFN->lpstrFile)
    std::snprintf(out, size, "%s", note->lpOFN->lpstrFile);
  if (!out[0]) {
    LRESULT n = SendMessageA(dialog, CDM_GETFILEPATH, static_cast<WPARAM>(size),
                             reinterpret_cast<LPARAM>(out));
    if (n <= 0) out[0] = '\0';
  }
}

// CDN_FILEOK: true when the name is refused and the dialog stays open.
bool RefuseChosenFile(HWND hook, const OFNOTIFYA* note) {
  HWND dialog = GetParent(hook);
  char path[ChosenFilePathSize];
  ChosenPathOf(dialog, note, path, sizeof path);
  SetBreadcrumb(BreadcrumbUiThread, kHookFileOkStage);
  ChosenFileFacts facts{};
  facts.mode = FileDialogMode;
  facts.trackExport = FileDialogMode == FileDialogModeExport && ExportTrackIndex >= 0;
  facts.fileExists = path[0] && FileExists(path);
  facts.openInAnotherSong = IsPathOpenInAnotherSong(path);
  char text[ChosenFilePathSize + 300];
  switch (CheckChosenFile(facts)) {
    case ChosenFileVerdict::Accept:
      return false;
    case ChosenFileVerdict::RefuseAlreadyOpen:
      FormatAlreadyOpenMessage(text, sizeof text, path, ProductName);
      ShowMessageDialog(dialog, text, "Save Song File", MessageOk | MessageIconExclamation);
      return true;
    case ChosenFileVerdict::AskReplace: {
      UpdateWindow(dialog);
      char caption[256] = "";
      GetWindowTextA(dialog, caption, sizeof caption);
      FormatReplaceQuestion(text, sizeof text, path);
      return ShowMessageDialog(dialog, text, caption, MessageYesNo | MessageIconExclamation) !=
             AnswerYes;
    }
  }
  return false;
}

// The installation's own folders never show in a dialog's list.
void RemoveDialogSpecialFolders(HWND dialog) {
  char folder[BrowserPathSize] = "";
  if (SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder)) <= 0) return;
  folder[sizeof folder - 1] = '\0';
  RemoveSpecialFolders(FindDialogList(dialog), folder, FileDialogMode);
}

void Notify(HWND hook, const OFNOTIFYA* note) {
  HWND dialog = GetParent(hook);
  switch (note->hdr.code) {
    case CDN_INITDONE:
      YieldToAudioEngine();
      if (FileDialogMode != FileDialogModeBrowser) CentreOnDesktop(dialog);
      if (FileDialogMode == FileDialogModeExport && ExportTrackIndex < 0) {
        g_exportDialogHeight = 0;
        FitExportHeight(hook);
      }
      break;
    case CDN_FOLDERCHANGE:
      RemoveDialogSpecialFolders(dialog);
      if (FileDialogMode != FileDialogModeBrowser && !ModeChecksChosenName(FileDialogMode))
        SendMessageA(dialog, CDM_SETCONTROLTEXT, kFileNameEdit, reinterpret_cast<LPARAM>(""));
      break;
    case CDN_TYPECHANGE: {
      // The list was filled again for the new type.
      RemoveDialogSpecialFolders(dialog);
      if (FileDialogMode == FileDialogModeExport || FileDialogMode == FileDialogModeTrackFiles) {
        const bool exportMode = FileDialogMode == FileDialogModeExport;
        const int16_t format = note->lpOFN ? static_cast<int16_t>(note->lpOFN->nFilterIndex) : 1;
        (exportMode ? ExportFormatIndex : TrackFileFormatIndex) = format;
        g_shownFormat = ExportFormatOfFilter(note->lpOFN);
        if (exportMode && ExportTrackIndex < 0) FitExportHeight(hook);
        ShowFormatCombos(hook, exportMode);
        InvalidateRect(hook, nullptr, TRUE);
      }
      char typed[ChosenFilePathSize] = "", name[ChosenFilePathSize];
      if (SendMessageA(dialog, CDM_GETSPEC, sizeof typed, reinterpret_cast<LPARAM>(typed)) <= 0)
        break;
      GetFileNamePart(name, typed, 0, sizeof name);
      SendMessageA(dialog, CDM_SETCONTROLTEXT, kFileNameEdit, reinterpret_cast<LPARAM>(name));
      break;
    }
    default:
      break;
  }
}

// ---- The subclass of every file dialog but the browser's -------------------------------------------

WNDPROC g_commonDialogProc = nullptr;

LRESULT CALLBACK CommonDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc = g_commonDialogProc;
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK && HIWORD(wParam) == BN_CLICKED) {
        // The buttons are drawn by us, so Enter on Cancel arrives as the default OK: it cancels.
        HWND cancel = GetDlgItem(dialog, IDCANCEL);
        if (cancel && GetFocus() == cancel) {
          wParam = MAKEWPARAM(IDCANCEL, BN_CLICKED);
          lParam = reinterpret_cast<LPARAM>(cancel);
        } else if (FileDialogMode == FileDialogModeMidiSoundFile) {
          MdfFieldsEdited = 1;
        }
      }
      break;
    case WM_CLOSE:
      // Closing a track's export dialog ends the whole track-by-track export, where Skip goes on.
      if (FileDialogMode == FileDialogModeExport) ExportTrackIndex = -1;
      break;
    case WM_NCRBUTTONDOWN:
      // A right click on the title bar closes the dialog (the press, since the system's own
      // handling of it would keep the release for the window menu).
      if (wParam == HTCAPTION) {
        PostMessageA(dialog, WM_CLOSE, 0, 0);
        return 0;
      }
      break;
    case WM_NCRBUTTONUP:
      if (wParam == HTCAPTION) return 0;
      break;
    case WM_HELP:
      ShowHelpTopic(static_cast<uint16_t>(DialogHelpTopic), 0, false);
      return TRUE;
    case WM_NCDESTROY:
      SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
      g_commonDialogProc = nullptr;
      break;
    default:
      break;
  }
  return CallWindowProcA(proc, dialog, message, wParam, lParam);
}

void SubclassCommonDialog(HWND dialog) {
  if (!dialog || g_commonDialogProc) return;
  g_commonDialogProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CommonDialogProc)));
}

UINT_PTR CALLBACK FileDialogHook(HWND hook, UINT message, WPARAM wParam, LPARAM lParam) {
  DialogWindow = GetParent(hook);
  TemplateWindow = hook;
  SetBreadcrumb(BreadcrumbUiThread, kHookMessageStage);
  switch (message) {
    case WM_CREATE:
    case WM_MOVE:
    case WM_SIZE:
    case WM_SETTEXT:
    case WM_CLOSE:
    case WM_SHOWWINDOW:
    case WM_NCCREATE:
      YieldToAudioEngine();
      break;
    default:
      break;
  }
  if (message != WM_INITDIALOG && !BrowserDocked) EndValueEdit();
  UINT_PTR result = 0;
  if (FileDialogMode == FileDialogModeBrowser) {
    // The browser's dialog is served by the browser.
    switch (message) {
      case WM_INITDIALOG:
        InitTemplate(hook, reinterpret_cast<const OPENFILENAMEA*>(lParam));
        BrowserHookInit(hook);
        break;
      case WM_COMMAND:
        BrowserHookCommand(hook, LOWORD(wParam), HIWORD(wParam));
        break;
      case WM_DRAWITEM:
        result = BrowserHookDrawItem(hook, reinterpret_cast<const void*>(lParam)) ? 1 : 0;
        break;
      case WM_CTLCOLORDLG:
      case WM_CTLCOLORSTATIC:
      case WM_CTLCOLORBTN:
        result = static_cast<UINT_PTR>(BrowserHookColour(hook, message, static_cast<uintptr_t>(wParam)));
        break;
      case BrowserFocusBackMessage:
        BrowserHookFocusBack();
        break;
      case WM_NOTIFY:
        if (BrowserHookNotify(hook, reinterpret_cast<const void*>(lParam))) {
          SetWindowLongPtrA(hook, DWLP_MSGRESULT, 1);
          result = 1;
        }
        break;
      default:
        break;
    }
    SetBreadcrumb(BreadcrumbUiThread, 0);
    return result;
  }
  switch (message) {
    case WM_INITDIALOG:
      InitTemplate(hook, reinterpret_cast<const OPENFILENAMEA*>(lParam));
      SubclassCommonDialog(GetParent(hook));
      break;
    case WM_COMMAND:
      if (FileDialogMode == FileDialogModeOpenSong) {
        int id = LOWORD(wParam), code = HIWORD(wParam);
        if (code == STN_CLICKED && id == kTemplateLabelA) id = kTemplateCheckA, code = BN_CLICKED;
        // A click on the box toggles the preview; any other button stops the audition.
        if (id == kTemplateCheckA && code == BN_CLICKED)
          ToggleSongPreview(hook);
        else if (code == BN_CLICKED)
          EndSongFileAudition();
        break;
      }
      StoreCommand(hook, LOWORD(wParam), HIWORD(wParam));
      break;
    case WM_DESTROY:
      // The song chosen (or none) is opened by the caller: the audition ends with the dialog.
      if (FileDialogMode == FileDialogModeOpenSong) EndSongFileAudition();
      break;
    case WM_NOTIFY: {
      const auto* note = reinterpret_cast<const OFNOTIFYA*>(lParam);
      if (FileDialogMode == FileDialogModeOpenSong && note->hdr.code == CDN_SELCHANGE)
        PreviewSelectedSong(GetParent(hook), RightButtonHeld());
      if (FileDialogMode == FileDialogModeOpenSong && note->hdr.code == CDN_FOLDERCHANGE) {
        WatchSongList(GetParent(hook));
        // The list also reports its own refreshes (a song loaded or saved in the folder) as a
        // folder change: only another folder stops the audition.
        char folder[BrowserPathSize] = "";
        SendMessageA(GetParent(hook), CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
        folder[sizeof folder - 1] = '\0';
        if (lstrcmpiA(folder, g_songPreviewFolder) != 0) {
          std::snprintf(g_songPreviewFolder, sizeof g_songPreviewFolder, "%s", folder);
          EndSongFileAudition();
          DialogSelection(GetParent(hook), LastPreviewedPath, sizeof LastPreviewedPath);
        }
      }
      if (note->hdr.code == CDN_FILEOK && FileDialogMode == FileDialogModeMidiSoundFile) {
        ApplyMidiSoundFields(hook, note);
        SetWindowLongPtrA(hook, DWLP_MSGRESULT, 1);
        result = 1;
      } else if (note->hdr.code == CDN_SELCHANGE && FileDialogMode == FileDialogModeMidiSoundFile) {
        ShowSelectedMidiSound(hook);
      } else if (note->hdr.code == CDN_FILEOK) {
        if (RefuseChosenFile(hook, note)) {
          SetWindowLongPtrA(hook, DWLP_MSGRESULT, 1);
          result = 1;
        }
      } else {
        Notify(hook, note);
      }
      break;
    }
    default:
      break;
  }
  SetBreadcrumb(BreadcrumbUiThread, 0);
  return result;
}

}  // namespace

int ShowCommonFileDialog(FileDialogPlan& plan, char* buffer, size_t size) {
  char filter[1024];
  if (!SplitFilterText(plan.setup.filter, filter, sizeof filter)) filter[0] = filter[1] = '\0';
  char fileTitle[256] = "";
  bool multi = (plan.setup.flags & DialogFlagAllowMultiSelect) != 0;
  OPENFILENAMEA ofn{};
  // The description without the later extension fields, as every version of the dialog takes.
  ofn.lStructSize = OPENFILENAME_SIZE_VERSION_400A;
  ofn.hwndOwner = static_cast<HWND>(plan.owner);
  ofn.hInstance = GetModuleHandleA(nullptr);
  ofn.lpstrFilter = filter[0] ? filter : nullptr;
  ofn.nFilterIndex = static_cast<DWORD>(plan.filterIndex);
  ofn.lpstrFile = buffer;
  ofn.nMaxFile = static_cast<DWORD>(multi ? size : (size < ChosenFilePathSize ? size : ChosenFilePathSize));
  ofn.lpstrFileTitle = fileTitle;
  ofn.nMaxFileTitle = sizeof fileTitle;
  ofn.lpstrInitialDir = plan.folder[0] ? plan.folder : nullptr;
  ofn.lpstrTitle = plan.title[0] ? plan.title : nullptr;
  ofn.Flags = plan.setup.flags;
  ofn.lpstrDefExt = plan.setup.defaultExtension;
  ofn.lpfnHook = FileDialogHook;
  ofn.lpTemplateName = plan.setup.templateName;
  BOOL chosen = plan.setup.open ? GetOpenFileNameA(&ofn) : GetSaveFileNameA(&ofn);
  DialogWindow = nullptr;
  TemplateWindow = nullptr;
  plan.filterIndex = static_cast<int>(ofn.nFilterIndex);
  // An error of the dialog itself counts as a cancel.
  return chosen ? 1 : 0;
}

void SetMainWindowAcceptsDrops(bool accept) {
  if (MainWindow) DragAcceptFiles(static_cast<HWND>(MainWindow), accept ? TRUE : FALSE);
}

void UpdateMainWindowNow() {
  if (MainWindow) UpdateWindow(static_cast<HWND>(MainWindow));
}
