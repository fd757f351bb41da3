// The main window's procedure: the messages of the top-level window, the user messages that other
// threads post to it, and the dispatch of the menu commands.
#include <windows.h>

#include <mmsystem.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>

#include "browser/autocue.h"
#include "browser/file_browser.h"
#include "browser/options_dialog.h"
#include "browser/playlist.h"
#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "base/exception_report.h"
#include "song/grid_edit.h"
#include "app/info_boxes.h"
#include "app/main_timer.h"
#include "app/main_window.h"
#include "app/main_window_win.h"
#include "app/menu_bar.h"
#include "app/menu_state.h"
#include "base/message_dialog.h"
#include "app/note_preview.h"
#include "song/open_songs.h"
#include "app/preferences_file.h"
#include "base/preferences.h"
#include "app/recent_files.h"
#include "base/settings_file.h"
#include "base/shell_services.h"
#include "app/shortcuts.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "app/startup.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "engine/asio_host.h"
#include "engine/bar_engine.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/preview_voices.h"
#include "engine/recording_window.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "midi/midi_instruments.h"
#include "midi/midi_monitor.h"
#include "mixer/mixer_windows.h"
#include "samples/mp3_emulator.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_setup.h"
#include "samples/beat_tapper.h"
#include "samples/mixdown.h"
#include "samples/sample_stream.h"
#include "samples/wave_editor.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/note_window.h"
#include "sequencer/pattern_editor.h"
#include "sequencer/track_windows.h"
#include "songview/arrangement_refresh.h"
#include "songview/button_commands.h"
#include "songview/scroll_bars.h"
#include "songview/song_view.h"
#include "ui/appearance.h"
#include "ui/colour_editor.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/tooltip.h"
#include "ui/value_edit.h"

namespace {

// Set while the button's release gives the capture back, which is no lost capture.
bool ReleasingOwnCapture = false;

constexpr UINT kMidiInData = 0x3C3;
constexpr UINT kMidiInLongData = 0x3C4;
// Returned from WM_POWERBROADCAST to refuse a suspend query.
constexpr LRESULT kBroadcastQueryDeny = 0x424D5144;
// The Window menu's commands 40326 to 40454 reach this many open songs.
constexpr int kMostOpenSongs = 40454 - 40326 + 1;

bool Closing() { return AppClosing.load() != 0; }
// True between the end of startup and the start of closing; activation, device changes and MIDI
// input are ignored outside that span.
bool Ready() { return !Closing() && !StartupInProgress; }
// The halves are signed, since a captured pointer left of or above the client area has negative
// coordinates: 0xFFFB must read as -5, not 65531.
int LowX(LPARAM l) { return static_cast<short>(LOWORD(l)); }
int HighY(LPARAM l) { return static_cast<short>(HIWORD(l)); }

// Closing the keyboard window with its save question; false when the user cancelled.
bool CloseKeyboardAsking() { return CloseKeyboardWindow(1); }

void StopWithDisplay() { StopPlay(1); }

// The first steps of the song-replacing commands.
void CloseForSongChange() {
  CloseTrackPopups(-1);
  CloseTrackWindows(-1);
  CloseRecordingWindow();
}

void DockStartupBrowserWhenIdle() {
  if (CurrentSongIndex < 0 || !OpenSongTable) return;
  // The stored path may lack a terminator, so the copy is one byte longer and closed by hand.
  char path[sizeof OpenSongTable[0].songPath + 1];
  std::memcpy(path, OpenSongTable[CurrentSongIndex].songPath, sizeof OpenSongTable[0].songPath);
  path[sizeof path - 1] = '\0';
  if (IsUntitledSong(path) && !BrowserDocked) {
    // A floating browser that can be docked is enough; otherwise the browser is marked as docked
    // first and then opened.
    if (DockFloatingBrowser(-1)) return;
    BrowserDocked = 1;
    OpenStartupBrowser();
  }
}

// ---- Menu commands --------------------------------------------------------------------------

void NewSongCommand() {
  StopWithDisplay();
  EndValueEdit();
  CloseTrackPopups(-1);
  CloseTrackWindows(-1);
  CloseAllMixerWindows();
  CloseSongOverview();
  CloseWaveEditor();
  if (BrowserTargetTrack() >= 0) ReleaseBrowserFromTrack(BrowserTargetTrack());
  ClearBrowserSelection();
  // The user can still cancel here: windows have been closed by now, but no song has been closed
  // or added.
  if (!CloseKeyboardAsking()) return;
  UpdateInputTarget(0);
  // Without song windows the open songs are closed first, and a refusal there ends the command.
  if (!SongWindowsMode && !CloseAllSongs(0)) return;
  // A song beyond this count would have no command on the Window menu.
  if (OpenSongCount >= kMostOpenSongs) return;
  if (!AddOpenSong("", 0)) return;  // the current song could not be put aside: it stays
  if (!ResetSongToDefaults(0)) return;
  DockStartupBrowserWhenIdle();
}

void HelpCommand() {
  EndValueEdit();
  ShowHelpTopic(1001, 1, NoteRecordingActive != 0);
}

void ErrorReportCommand() {
  StopWithDisplay();
  EndValueEdit();
  char subject[128];
  std::snprintf(subject, sizeof subject, "%s v%d.%02d Error Report", ProductName,
                ProgramVersionMajor, ProgramVersionMinor);
  SendMail(ErrorReportAddress, "", subject, "");
}

// Carries out a menu command by its number. Two ranges carry an index in the number and are
// handled first: 103 to 110 are recent songs 0 to 7, and 40326 to 40454 are open songs 0 to 128.
// The rest go through the switch, where an unknown number does nothing. Many commands first stop
// playback and close editing windows, and break off when the user cancels the keyboard window's
// question.
void RunCommand(HWND window, int id) {
  if (id >= 103 && id <= 110) {
    StopWithDisplay();
    CloseTrackWindows(-1);
    CloseWaveEditor();
    CloseRecordingWindow();
    if (!CloseKeyboardAsking()) return;
    OpenRecentSong(id - 103);
    return;
  }
  if (id >= 40326 && id <= 40454) {
    // Read before the stop, which ends the very playback this test looks for.
    bool resume = IsPlaying && PlaylistPlayAll == 1;
    StopWithDisplay();
    CloseTrackWindows(-1);
    CloseWaveEditor();
    // Must come before SwitchSong, while CurrentSongIndex still names the song being left.
    SaveSongViewState(CurrentSongIndex, 1);
    SwitchSong(id - 40326);
    // Posted, so that playback starts from the message queue and not inside this command.
    if (resume) PostMessageA(window, PlaylistStartMessage, 0, 0);
    return;
  }
  switch (id) {
    case 40001:
      NewSongCommand();
      break;
    case 40002:
      StopWithDisplay();
      EndValueEdit();
      CloseForSongChange();
      if (!CloseKeyboardAsking()) break;
      CloseWaveEditor();
      OpenSongCommand();
      break;
    case 40003:
      EndValueEdit();
      SaveSongCommand(1);
      break;
    case 40004:
      EndValueEdit();
      CloseRecordingWindow();
      SaveSongAsCommand();
      break;
    case 40006:
      RunExitSequence();
      break;
    case 40007:
    case 40008:
    case 40009:
    case 40010:
    case 40021:
    case 40026:
    case 40093:
      EndValueEdit();
      // The same edit commands serve three places: target 4 is the pattern steps, another non-zero
      // target the notes, and 0 the arrangement grid.
      if (GetNoteEditTarget() == 4)
        EditPatternStepsCommand(id);
      else if (GetNoteEditTarget() != 0)
        EditNotesCommand(id);
      else
        RunGridEditCommand(id);
      if (id == 40026) KeepTrackSelection = 0;
      break;
    case 40011:
      StopWithDisplay();
      CloseAllSampleStreams();
      CloseForSongChange();
      ClearUndoHistory();
      if (!CloseKeyboardAsking()) break;
      CopyToWavCommand();
      break;
    case 40012:
      HelpCommand();
      break;
    case 40015:
      ShowAboutBox();
      break;
    case 40017:
      ErrorReportCommand();
      break;
    case 40095:
      StopWithDisplay();
      ClearUndoHistory();
      DetectMaximumLevel();
      break;
    case 40096:
      ClearUndoHistory();
      if (!CloseKeyboardAsking()) break;
      OpenAudioSettings(MainWindow, -1, 0);
      break;
    case 40111:
    case 40112:
      // The engine is held while the undo step changes the song, and each hold needs its release.
      // Command 40111 passes 1 to ApplyUndoStep and 40112 passes 0.
      HoldEngine();
      ApplyUndoStep(id == 40111 ? 1 : 0);
      ReleaseEngine();
      InvalidatePatternEditors();
      break;
    case 40113:
      StopWithDisplay();
      CloseAllSampleStreams();
      EndValueEdit();
      CloseTrackWindows(-1);
      RunGridEditCommand(id);
      break;
    case 40115:
      StopWithDisplay();
      EndValueEdit();
      ClearUndoHistory();
      CreateTrackToolFile(1);
      break;
    case 40141:
      StopWithDisplay();
      CloseAllSampleStreams();
      CloseForSongChange();
      ClearUndoHistory();
      if (!CloseKeyboardAsking()) break;
      ExportAudioTracks();
      break;
    case 40142:
      ShowBarTimes();
      break;
    case 40145:
      StopWithDisplay();
      EndValueEdit();
      ClearUndoHistory();
      CloseBrowserPanes();
      OpenHomePage();
      break;
    case 40147:
      StopWithDisplay();
      EndValueEdit();
      ClearUndoHistory();
      OpenMidiInstrumentsDialog();
      break;
    case 40162:
      ClearUndoHistory();
      ToggleColourSchemeEditor();
      break;
    case 40164:
      ClearUndoHistory();
      if (!CloseKeyboardAsking()) break;
      OpenOptionsDialog(window);
      break;
    case 40192:
      StopWithDisplay();
      EndValueEdit();
      ClearUndoHistory();
      ChooseSoundsFolder();
      break;
    case 40194:
      OpenMp3Emulator();
      break;
    case 40196:
      OpenMidiMonitor();
      break;
    case 40219:
      StopWithDisplay();
      EndValueEdit();
      // The hold spans the whole plug-in setup, so an early exit added between these calls would
      // also have to release the engine.
      HoldEngine();
      ClearUndoHistory();
      RunPluginSetupFromMenu();
      ReleaseEngine();
      break;
    case 41327:
      if (!SongWindowsMode) break;
      StopWithDisplay();
      EndValueEdit();
      CloseForSongChange();
      if (!CloseKeyboardAsking()) break;
      CloseWaveEditor();
      if (BrowserTargetTrack() >= 0) ReleaseBrowserFromTrack(BrowserTargetTrack());
      // The song is closed only on the answer 0; another answer leaves it open.
      if (AskSaveModifiedSong() == 0) CloseSong(-2);
      break;
    case 41328:
      // Without song windows the command just closes the playlist window and docks the startup
      // browser where needed.
      if (SongWindowsMode) {
        StopWithDisplay();
        CloseTrackPopups(-1);
        CloseTrackWindows(-1);
        CloseWaveEditor();
        CloseSongOverview();
        if (BrowserTargetTrack() >= 0) ReleaseBrowserFromTrack(BrowserTargetTrack());
        CloseAllPlaylistSongs();
      }
      ClosePlaylistWindow();
      DockStartupBrowserWhenIdle();
      break;
    case 30101:
      EndValueEdit();
      OpenPlaylistWindow();
      break;
    case 41347:
    case 41348:
      // The Window menu moves by 20 songs a page: from 0 the first command goes to 20, and the
      // second from there back to 0, below which the clamp holds it.
      WindowMenuFirst += id == 41347 ? 20 : -20;
      if (WindowMenuFirst < 0) WindowMenuFirst = 0;
      BuildWindowMenu();
      // The rebuilt menu is opened again through its key, so that the user can go on paging.
      MenuBarSysKey(MainMenuHandle, window, 'w');
      break;
    default:
      break;
  }
}

// The lists of the arrangement view's column-mode buttons: a row chosen sets the column's mode.
bool HandlePickerNotification(WPARAM wParam, LPARAM lParam) {
  // Menu commands arrive with a null lParam, while a control passes its window there and its
  // notification code in the high word. False hands the message on to the normal command path.
  if (HIWORD(wParam) != LBN_SELCHANGE || !lParam) return false;
  HWND list = reinterpret_cast<HWND>(lParam);
  int which = 0;
  if (list == static_cast<HWND>(HeaderListB))
    which = 0;
  else if (list == static_cast<HWND>(HeaderListA))
    which = 1;
  else
    return false;
  ChooseColumnMode(which, HeaderListChoice(list));
  return true;
}

// A test run's fault on purpose: a write through a pointer the compiler cannot know is null.
void FaultForTest() {
  volatile int* volatile target = nullptr;
  *target = 1;
}

void CommandMessage(HWND window, WPARAM wParam, LPARAM lParam) {
  RetargetInputAfterFocus();
  ClosePreviewOutputIfIdle();
  // The low word is the command number; the high word holds a notification code or an accelerator
  // mark.
  int id = LOWORD(wParam);
  SetBreadcrumb(BreadcrumbUiThread, static_cast<uint32_t>(id));
  // While the menu bar's own loop is active, the popup is left to that loop.
  if (!MenuLoopActive) ClosePopupMenu();
  // Must come before RunCommand, which would otherwise take the list's control number for a menu
  // command.
  if (HandlePickerNotification(wParam, lParam)) return;
  // With a test folder set, the command is recorded before it runs, so the record also shows a
  // command that then faults.
  if (TestFolder[0]) {
    char line[32];
    std::snprintf(line, sizeof line, "command %d", id);
    RecordTestEvent(line);
    if (TestFaultCommand && id == TestFaultCommand) FaultForTest();
  }
  RunCommand(window, id);
}

// ---- Hand-over of a song from a second start ------------------------------------------------

// The path carried by a copy-data record, or null when the record is not ours: our own dwData, a
// size within the limit and a terminator inside the data.
const char* CopyDataPath(const COPYDATASTRUCT* data) {
  if (!data || data->dwData != SongPathCopyDataId || !data->lpData) return nullptr;
  // Two bytes are the least that hold one character and its terminator.
  if (data->cbData < 2 || data->cbData > SongPathCopyDataLimit) return nullptr;
  const char* text = static_cast<const char*>(data->lpData);
  // The search stays within cbData, so text without a terminator is refused instead of being read
  // past its end. A terminator at the very start means an empty path and is refused too.
  const void* end = std::memchr(text, '\0', data->cbData);
  if (!end || end == text) return nullptr;
  return text;
}

// Brings the main window back for a song handed over: out of its minimised state when it is
// minimised (a maximised window stays maximised), and to the front.
void BringBackMainWindow(HWND window) {
  if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
  SetForegroundWindow(window);
}

// Returns 1 when the song is open at the end and 0 when it was refused or failed to load, which
// the sender gets as the result of its WM_COPYDATA.
LRESULT CopyDataMessage(HWND window, LPARAM lParam) {
  if (!SongWindowsMode) return 0;
  const char* received = CopyDataPath(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
  if (!received) return 0;
  char path[SongPathCopyDataLimit];
  // The received pointer is valid only while this message is handled. The copy always fits, as
  // CopyDataPath has limited the text to the same size, terminator included.
  std::snprintf(path, sizeof path, "%s", received);
  // A song that is already open is not added again; the window just comes to the front.
  if (FindOpenSong(path)) {
    BringBackMainWindow(window);
    return 1;
  }
  if (!AddOpenSong(path, 0)) return 0;  // the current song could not be put aside: it stays
  bool loaded = LoadSongFile(path, 0, 0, 0);
  if (TestFolder[0]) {
    char line[SongPathCopyDataLimit + 32];
    std::snprintf(line, sizeof line, "handed over %s: %s", loaded ? "and opened" : "not opened", path);
    RecordTestEvent(line);
  }
  if (!loaded) {
    // AddOpenSong has already made room for the song, so a failed load has to be followed by a
    // close.
    CloseSong(0);
    return 0;
  }
  BringBackMainWindow(window);
  return 1;
}

// ---- Other messages -------------------------------------------------------------------------

void PaintMessage(HWND window) {
  // IsTimerStalled reads this flag, so that a long paint does not count as a stalled timer.
  MainWindowPainting = 1;
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(window, &ps);
  // BeginPaint and EndPaint run even when nothing is drawn: they validate the update region,
  // without which Windows would keep sending WM_PAINT.
  if (!DisplayChangeActive) {
    // WM_ERASEBKGND is answered with 0, which leaves fErase set, so the background is filled here.
    if (ps.fErase)
      PaintWindowBackground(ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right, ps.rcPaint.bottom,
                            window, dc, -3);
    PaintMainWindow(&ps.rcPaint, dc);
    // The menu strip along the top holds the owner-drawn menu bar.
    if (ps.rcPaint.top <= ToolbarHeight + 1) PaintMenuBar(dc, -1);
  }
  EndPaint(window, &ps);
  MainWindowPainting = 0;
}

// Acts only on a real change, since AppActive filters out repeated messages. Power suspend and
// resume also come through here, by way of WM_ACTIVATEAPP.
void ActivateAppMessage(HWND window, bool active) {
  if (active && !AppActive) {
    ApplyProcessPriority(1);
    // Set before WM_NCACTIVATE is sent, because that message's handler reads it.
    AppActive = 1;
    YieldToAudioEngine();
    SendMessageA(window, WM_NCACTIVATE, 1, 0);
    YieldToAudioEngine();
    OpenMidiInput();
    YieldToAudioEngine();
    if (PlayThroughStopped) {
      InvalidateRect(window, nullptr, FALSE);
      UpdateInputTarget(0);
    }
  } else if (!active && AppActive) {
    ApplyProcessPriority(0);
    // Cleared first, or the WM_NCACTIVATE handler would turn the 0 sent below back into 1 and the
    // caption would stay drawn as active.
    AppActive = 0;
    YieldToAudioEngine();
    SendMessageA(window, WM_NCACTIVATE, 0, 0);
    YieldToAudioEngine();
    ClosePreviewToolbox();
    ClosePopupMenu();
    StopNoteRecordingMode();
    YieldToAudioEngine();
    if (MidiPlayThroughActive) {
      StopAllPreviews();
      // Remembered for the next activation, which then repaints the window and updates the input
      // target.
      PlayThroughStopped = 1;
    }
    CloseMidiInput();
  }
}

// Holds the window to a client area of about 640 by 372 by moving the dragged edge and keeping the
// opposite one. With 8-pixel frames the least width is 656, so dragging the left edge of a window
// whose right side is at 1000 stops at 344.
void SizingMessage(WPARAM edge, RECT* r) {
  int minWidth = 640 + 2 * GetSystemMetrics(SM_CXFRAME);
  int minHeight = 372 + 2 * GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
  if (r->right - r->left < minWidth) {
    if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT)
      r->left = r->right - minWidth;
    else
      r->right = r->left + minWidth;
  }
  if (r->bottom - r->top < minHeight) {
    if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT)
      r->top = r->bottom - minHeight;
    else
      r->bottom = r->top + minHeight;
  }
}

bool AnyOpenSongModified() {
  for (int i = 0; OpenSongTable && i < OpenSongCount; ++i)
    if (OpenSongTable[i].modified) return true;
  return false;
}

LRESULT PowerMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (wParam) {
    case PBT_APMSUSPEND:
      RenderMode = 1;
      StopPlay(0);
      RenderMode = 0;
      CloseRecordingWindow();
      CloseAllSampleStreams();
      // Suspend and resume are treated as losing and regaining activation, which closes the MIDI
      // input and opens it again.
      SendMessageA(window, WM_ACTIVATEAPP, 0, 0);
      break;
    case PBT_APMRESUMESUSPEND:
      SendMessageA(window, WM_ACTIVATEAPP, 1, 0);
      break;
    case PBT_APMQUERYSUSPEND:
      // Bit 0 of lParam says that the user may be asked. Then the songs are closed with their
      // questions, and a cancel refuses the suspend; without it, one modified song is enough to
      // refuse.
      if (lParam & 1) {
        // Raised just around the closing, so that code called from there can tell a suspend query
        // from an ordinary close.
        AnsweringPowerQuery = 1;
        bool closed = CloseAllSongs(0);
        AnsweringPowerQuery = 0;
        if (!closed) return kBroadcastQueryDeny;
      } else if (AnyOpenSongModified()) {
        return kBroadcastQueryDeny;
      }
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

void UserMessage(HWND window, UINT message, WPARAM wParam) {
  switch (message) {
    case SongEndMessage:
      SetCursorAfterEnd();
      // A running playlist is set to -1 during the stop, so that tests for 1 do not take it as
      // playing. It goes back to 1 afterwards unless the stop has cleared it to 0.
      if (PlaylistPlayAll) PlaylistPlayAll = -1;
      StopWithDisplay();
      if (PlaylistPlayAll) PlaylistPlayAll = 1;
      EndSongFileAudition();
      AdvancePlaylist();
      UnlockMixerForTrack(-1);
      break;
    case RestartAtBarMessage:
    case RestartInPlaceMessage:
      // Stops and starts again as one step: both flags and the preview lock stay in force across
      // the gap and are undone only after StartPlay.
      RenderMode = 1;
      RestartingPlayback = 1;
      LockPreviewThreads(0);
      StopPlay(0);
      ClearPositionOverflow();
      // Only the restart at a bar sets the position again; the restart in place leaves it as the
      // stop left it.
      if (message == RestartAtBarMessage) SetCurrentBar(CurrentBar);
      StartPlay(0);
      RestartingPlayback = 0;
      RenderMode = 0;
      UnlockPreviewThreads(0);
      UnlockMixerForTrack(-1);
      break;
    case StartupBrowserMessage:
      BrowserDocked = 1;
      RestoreBrowserPaneSetting();
      if (AppRunning) DrawOptionBar(nullptr, 9);
      // Sent, not posted, so the output device is tested before the startup browser opens.
      SendMessageA(window, StartupCompleteMessage, 0, 0);
      OpenStartupBrowser();
      DrawOptionBar(nullptr, 9);
      break;
    case PlaylistAdvanceMessage:
      // The playlist may have been stopped while this message waited in the queue.
      if (PlaylistPlayAll != 1) break;
      {
        BOOL saver = FALSE;
        SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saver, 0);
        // The screen saver is switched off only when it was on, and SavedScreenSaver makes the
        // start message switch it on again.
        if (saver) {
          SavedScreenSaver = 1;
          SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, FALSE, nullptr, 0);
        }
      }
      SaveSongViewState(CurrentSongIndex, 0);
      // The next index wraps to the first song: with three songs, 2 is followed by 3 % 3 = 0. The
      // inner test avoids a division by zero when no song is open.
      SaveSongViewState((CurrentSongIndex + 1) % (OpenSongCount ? OpenSongCount : 1), 0);
      SwitchSong((CurrentSongIndex + 1) % (OpenSongCount ? OpenSongCount : 1));
      PumpWhileSetupRuns();
      // The start is a message of its own, which checks again that the playlist is still running.
      PostMessageA(window, PlaylistStartMessage, 0, 0);
      break;
    case PlaylistStartMessage:
      if (PlaylistPlayAll != 1) break;
      PumpWhileSetupRuns();
      // RDW_UPDATENOW paints at once, so the new song is on screen before playback starts.
      RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
      RepaintPlaylistWindow();
      PumpWhileSetupRuns();
      StartPlay(1);
      if (SavedScreenSaver) SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);
      SavedScreenSaver = 0;
      break;
    case StartupCompleteMessage:
      TestFirstOutputDevice();
      break;
    case ErrorReportMessage:
      ShowExceptionReport();
      break;
    case AutoCueStepMessage:
      // The automatic cue step runs under the same preview lock as a restart of playback.
      LockPreviewThreads(0);
      AutoCueStep();
      UnlockPreviewThreads(0);
      break;
    case AsioResetMessage:
      ResetAsioOutput();
      break;
    case DelayedPreviewMessage:
      RunDelayedPreview();
      break;
    case DeferredMessageBoxMessage:
      ShowDeferredMessage();
      break;
    case TrackSoundRefreshMessage:
      RefreshTrackSound();
      break;
    case DeviceListChangedMessage:
      ReinitialiseAudioDevices(static_cast<int>(wParam));
      break;
    default:
      break;
  }
}

// The no-frills parts: messages that close pop-ups before the default handling.
void CloseTransientState() {
  CloseToolTip();
  CloseTrackPopups(-1);
  EndValueEdit();
  StopPreview();
}

// Handles one message. A case that returns has dealt with it fully, while one that breaks goes on
// to DefWindowProcA at the end, with wParam as the case may have changed it.
LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (MainWindowHandlerHook) MainWindowHandlerHook(message, wParam, lParam);
  switch (message) {
    case WM_DESTROY:
      RunDestroySequence();
      break;
    case WM_MOVE:
      // Only the normal position is remembered; a minimised or maximised window reports
      // coordinates that would be wrong to restore.
      if (!Closing() && !IsIconic(window) && !IsZoomed(window)) {
        RECT r;
        GetWindowRect(window, &r);
        MainWindowX = static_cast<int16_t>(r.left);
        MainWindowY = static_cast<int16_t>(r.top);
      }
      break;
    case WM_SIZE:
      if (Closing()) break;
      // The ShowWindow calls under WM_DISPLAYCHANGE cause this message too, and that handler does
      // its own layout.
      if (DisplayChangeActive) return 0;
      CloseKeyboardWindow(0);
      CloseTrackWindows(-1);
      CloseSongOverview();
      CloseWaveEditor();
      if (BrowserDocked)
        CloseBrowserPanes();
      else
        HideFileBrowser(0);
      LayoutMainWindow(0);
      break;
    case WM_SETFOCUS:
      if (Closing()) break;
      CheckInputTargetWindow(window);
      SetBreadcrumb(BreadcrumbUiThread, 3116);
      break;
    case WM_KILLFOCUS:
      // Another window (a dialog, a plug-in's editor) takes the keys and the pointer.
      ClearHoverHighlight(0);
      ClearSongWindowPressMode();
      if (AppRunning && !Closing()) {
        char cls[16] = "";
        if (wParam) GetClassNameA(reinterpret_cast<HWND>(wParam), cls, sizeof cls);
        // The popup stays while the focus goes to it, or while the bar's loop runs a popup
        // that the mouse opened.
        bool loopOwnsPopup = MenuLoopActive && !PopupFromKeyboard;
        if (lstrcmpiA(cls, "QXMENU") != 0 && !loopOwnsPopup) ClosePopupMenu();
        // An open keypad belongs to the value edit, so losing the focus must not end the edit
        // then.
        if (!KeypadOpen()) {
          if (ToolTipOwner() == window) CloseToolTip();
          EndValueEdit();
        }
      }
      break;
    case WM_PAINT:
      if (IsIconic(window)) return 0;
      if (!GetUpdateRect(window, nullptr, FALSE)) break;
      PaintMessage(window);
      return 0;
    case WM_QUERYENDSESSION:
      // A cancelled close answers 0, which refuses the end of the Windows session.
      if (!CloseAllSongs(1)) return 0;
      StopAndResetPlayback(0);
      return 1;
    case WM_ERASEBKGND:
      return 0;
    case WM_SYSCOLORCHANGE:
      ReloadAppearance();
      RedrawSchemeElement(15);
      break;
    case WM_ACTIVATEAPP:
      if (!Ready()) break;
      ActivateAppMessage(window, wParam != 0);
      break;
    case WM_SETCURSOR:
      if (IsWindowEnabled(window)) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(window, &p);
        int code = ControlAtPoint(p.x, p.y);
        if (code == 45) {
          // The band's cursor shows what a click does: show (226) or hide (227) the details.
          int resource = TrackDetailsHidden ? 226 : 227;
          HCURSOR cursor = LoadCursorA(static_cast<HINSTANCE>(AppInstance), MAKEINTRESOURCEA(resource));
          SetCursor(cursor ? cursor : LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW)));
          return 0;
        }
        if (code == 47 || PaneSplitDrag) {
          SetCursor(LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_SIZENS)));
          return 0;
        }
      }
      break;
    case WM_DRAWITEM:
      if (DrawOwnerDrawnControl(window, reinterpret_cast<const void*>(lParam), 0, DialogColourElement, 1))
        return 1;
      break;
    case WM_COPYDATA:
      return CopyDataMessage(window, lParam);
    case WM_DISPLAYCHANGE:
      if (IsIconic(window)) break;
      DisplayChangeActive = 1;
      CloseTrackWindows(-1);
      CloseAllMixerWindows();
      // A maximised window keeps its old size until it is shown anew, so it is minimised and
      // maximised again before the layout. The flag set above keeps WM_SIZE and painting quiet
      // meanwhile.
      if (IsZoomed(window)) {
        ShowWindow(window, SW_MINIMIZE);
        ShowWindow(window, SW_MAXIMIZE);
        LayoutMainWindow(1);
      } else {
        LayoutMainWindow(1);
        ShowWindow(window, SW_SHOWNA);
      }
      DisplayChangeActive = 0;
      break;
    case WM_NCACTIVATE:
      // Keeps the caption drawn as active when the focus moves to another of the program's windows
      // or the plug-in setup is open.
      if (!IsIconic(window) && (AppActive || PluginSetupDialog)) wParam = 1;
      break;
    case WM_NCMOUSEMOVE:
      if (wParam == HTCAPTION || wParam == HTSYSMENU || wParam == HTMENU) {
        ClearMenuBarHotItem(window);
        CloseToolTip();
        ClearToolbarHighlight(0);
        return 0;
      }
      break;
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      CloseTransientState();
      ClosePopupMenu();
      // The right press is swallowed here; its release below steps the title's position display.
      if (message == WM_NCRBUTTONDOWN) return 0;
      break;
    case WM_NCRBUTTONUP:
      EndValueEdit();
      // Steps through 0, 1, 2, 3 and back to 0. The choice is saved at once, then the menu and the
      // title follow it.
      TitlePositionMode = static_cast<int16_t>(TitlePositionMode >= 3 ? 0 : TitlePositionMode + 1);
      WriteIniInt("Defaults", "TitlePlayPos", TitlePositionMode, SettingsFilePath);
      UpdateMainMenu();
      UpdateMainTitle(-1);
      return 0;
    case WM_KEYDOWN:
    case WM_KEYUP: {
      int down = message == WM_KEYDOWN;
      int key = static_cast<int>(wParam);
      ClearHoverHighlight(0);
      // The order decides who gets a key: the menu bar, then the beat tapper, then the common
      // keys. The first to accept it ends the handling, and key releases pass through here as
      // well.
      if (MenuBarKey(MainMenuHandle, window, key, down) || HandleBeatTap(key, down, lParam) ||
          HandleCommonKeyDown(window, key, down, lParam))
        return 0;
      if (!down) break;
      CloseToolTip();
      // A key that the open value edit uses must not also work as a shortcut.
      if (ValueEditKey(key)) break;
      if (HandleShortcutKey(key, 0, window, 0, lParam, 0)) EndValueEdit();
      break;
    }
    case WM_COMMAND:
      CommandMessage(window, wParam, lParam);
      return 0;
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of wParam itself, so they are masked off before the
      // comparison.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          // Closing goes through the exit command. Passing SC_CLOSE on would let the default
          // handling send WM_CLOSE and destroy the window without the exit sequence.
          PostMessageA(window, WM_COMMAND, 40006, 0);
          return 0;
        case SC_MINIMIZE:
          CloseBrowserPanes();
          ClosePluginEditors(0x8000);
          // Floating windows lose their owner before the window is minimised and get it back on
          // restore or maximise.
          SetFloatingWindowsOwner(nullptr);
          break;
        case SC_MAXIMIZE:
        case SC_RESTORE:
          SetFloatingWindowsOwner(window);
          break;
        default:
          break;
      }
      break;
    case WM_HSCROLL:
      CloseToolTip();
      EndValueEdit();
      CloseTrackPopups(-1);
      switch (LOWORD(wParam)) {
        case SB_LINELEFT: ScrollBarsLeft(); break;
        case SB_LINERIGHT: ScrollBarsRight(); break;
        case SB_PAGELEFT: ScrollBarsPageLeft(); break;
        case SB_PAGERIGHT: ScrollBarsPageRight(); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
          // Dragging the thumb sends many messages for one bar, and repeats are dropped.
          if (HIWORD(wParam) == FirstVisibleBar) return 0;
          ScrollToBar(HIWORD(wParam));
          break;
        default:
          return 0;
      }
      ShowBarInSequencerWindows(SelectionFirstBar, 0);
      return 0;
    case WM_VSCROLL:
      switch (LOWORD(wParam)) {
        case SB_LINEUP: ScrollTracksUp(); break;
        case SB_LINEDOWN: ScrollTracksDown(); break;
        case SB_PAGEUP: ScrollTracksPageUp(); break;
        case SB_PAGEDOWN: ScrollTracksPageDown(); break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
          CloseToolTip();
          EndValueEdit();
          CloseTrackPopups(-1);
          // The scroll position counts shown rows, so it is turned into a track before it is
          // compared with the first visible one.
          if (TrackAtShownRow(HIWORD(wParam), 0) != FirstVisibleTrack) ScrollToShownRow(HIWORD(wParam));
          break;
        default:
          break;
      }
      return 0;
    case WM_CTLCOLORLISTBOX: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, GetTextColour(14));
      SetBkColor(dc, GetEditColour(14));
      return reinterpret_cast<LRESULT>(ListBoxBrush());
    }
    case WM_MOUSEMOVE:
      // A browser drag in progress takes the movement before the menu bar and the song view can
      // react.
      if (BrowserDragMove(LowX(lParam), HighY(lParam))) {
        CloseToolTip();
        return 0;
      }
      // Passing the present value leaves the follow state alone and only renews LastScrollTime.
      SetFollowState(FollowPlay);
      ClearNoteWindowHover();
      if (MenuBarMouse(MainMenuHandle, LowX(lParam), HighY(lParam), 0, window, 0)) {
        CloseToolTip();
        ClearHoverHighlight(0);
        ClearToolbarHighlight(0);
        return 0;
      }
      HoverSongWindow(LowX(lParam), HighY(lParam), (wParam & MK_LBUTTON) != 0, (wParam & MK_RBUTTON) != 0);
      ArmToolTip(window, 0, LowX(lParam), HighY(lParam));
      return 0;
    case WM_LBUTTONDOWN:
      SetFollowState(FollowPlay);
      ClosePreviewToolbox();
      if (MenuBarMouse(MainMenuHandle, LowX(lParam), HighY(lParam), 1, window, 0)) {
        CloseTransientState();
        return 0;
      }
      // A click that closes a popup does nothing else in the song view.
      if (ClosePopupMenu()) break;
      // With the capture held, the release arrives here even when the pointer has left the window.
      SetCapture(window);
      SongWindowLeftDown(LowX(lParam), HighY(lParam));
      return 0;
    case WM_LBUTTONUP:
      EndBrowserDrag(LowX(lParam), HighY(lParam));
      SetFollowState(FollowPlay);
      // ReleaseCapture sends WM_CAPTURECHANGED before it returns, so the flag must be up around
      // the call, or a normal release would be handled as a lost gesture.
      ReleasingOwnCapture = true;
      ReleaseCapture();
      ReleasingOwnCapture = false;
      SongWindowControlAction();
      return 0;
    case WM_CAPTURECHANGED:
      if (!ReleasingOwnCapture && reinterpret_cast<HWND>(lParam) != window) EndLostPointerGesture();
      return 0;
    case WM_RBUTTONDOWN:
      CloseToolTip();
      break;
    case WM_RBUTTONUP:
      if (ClosePopupMenu()) break;
      SongWindowRightClick(LowX(lParam), HighY(lParam));
      return 0;
    case WM_MOUSEWHEEL:
      if (!IsWindowEnabled(window)) break;
      // The wheel's movement is the signed high word: 120 scrolls up and -120 down, one step a
      // message whatever its size.
      if (static_cast<short>(HIWORD(wParam)) > 0)
        ScrollTracksUp();
      else
        ScrollTracksDown();
      return 1;
    case WM_SIZING:
      SizingMessage(wParam, reinterpret_cast<RECT*>(lParam));
      return 1;
    case WM_POWERBROADCAST:
      return PowerMessage(window, message, wParam, lParam);
    case WM_DEVICECHANGE:
      if (Ready()) CheckAudioDeviceChanges();
      break;
    case WM_DROPFILES:
      DropFileOnGrid(reinterpret_cast<void*>(wParam), -1);
      // The drop handle must be freed, but only after the grid has read the file from it.
      DragFinish(reinterpret_cast<HDROP>(wParam));
      return 0;
    case kMidiInData:
      if (!Ready()) return 0;
      MidiInputInProgress = 1;
      HandleMidiInputMessage(static_cast<uint32_t>(lParam));
      MidiInputInProgress = 0;
      SetBreadcrumb(BreadcrumbPreviewThread, 0);
      return 0;
    case kMidiInLongData:
      if (Ready()) OnMidiInLongData(0);
      return 0;
    default:
      // Covers the program's own messages from 1026 to 1040; numbers without a case are taken and
      // ignored.
      if (message >= SongEndMessage && message <= DeviceListChangedMessage) {
        UserMessage(window, message, wParam);
        return 0;
      }
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The guarded call passes a single pointer, so this record carries the arguments in and the result
// out.
struct HandlerCall {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result;
};

}  // namespace

LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  HandlerCall call{window, message, wParam, lParam, 0};
  // A zero code means that the handler finished without an exception, and only then is the result
  // used.
  uint32_t code = CallGuarded(
      [](void* p) {
        HandlerCall* c = static_cast<HandlerCall*>(p);
        c->result = HandleMessage(c->window, c->message, c->wParam, c->lParam);
      },
      &call);
  if (code == 0) return call.result;
  // The report names what the program was doing when the exception came: its exit or its work.
  if (Closing()) {
    // An exception during exit is reported, and then the window and the message loop are ended
    // here, as the exit sequence may not have got that far. During normal work the program goes on
    // after the report.
    ReportException("during application exit", 0, 'D', code);
    DestroyWindow(window);
    PostQuitMessage(0);
  } else {
    ReportException("during main message handler", 0, 'D', code);
  }
  return 0;
}

LRESULT CALLBACK MainWindowClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  intptr_t result = 0;
  // The first filter can end a message by returning false and giving its own result. Otherwise the
  // second filter sees the handler's result and decides what Windows gets.
  if (!PreFilterWindowMessage(window, message, wParam, lParam, &result)) return result;
  LRESULT handled = MainWindowProc(window, message, wParam, lParam);
  return PostFilterWindowMessage(window, message, wParam, lParam, handled);
}
