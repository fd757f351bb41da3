// Program entry on Windows: the command line's special modes, the hand-over to a running instance,
// the window classes, the start-up order of every subsystem, File > Exit and the main window's end.
#include <windows.h>

#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>
#include <ole2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "browser/autocue_win.h"
#include "browser/file_browser.h"
#include "base/file_io.h"
#include "browser/folder_list.h"
#include "browser/playlist.h"
#include "browser/playlist_win.h"
#include "base/breadcrumbs.h"
#include "base/exception_guard.h"
#include "base/heaps.h"
#include "app/main_timer.h"
#include "app/main_window.h"
#include "app/main_window_win.h"
#include "app/menu_bar.h"
#include "app/menu_state.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "app/preferences_file.h"
#include "base/preferences.h"
#include "base/profile_store.h"
#include "app/recent_files.h"
#include "base/settings_store.h"
#include "base/shell_services.h"
#include "app/shortcuts.h"
#include "song/song_file.h"
#include "samples/wave_editor_win.h"
#include "songview/song_overview_win.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "app/startup.h"
#include "app/transport.h"
#include "song/undo_history.h"
#include "engine/asio_host.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/preview_voices.h"
#include "engine/recording_window.h"
#include "engine/recording_window_win.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "midi/midi_instruments.h"
#include "midi/midi_monitor.h"
#include "mixer/mixer_windows.h"
#include "mixer/mixer_windows_win.h"
#include "mixer/note_settings_toolbox_win.h"
#include "sequencer/effects_toolbox_win.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_state.h"
#include "resources/resource_ids.h"
#include "samples/effect_curves.h"
#include "samples/mp3_emulator_win.h"
#include "samples/mp3_encoder.h"
#include "samples/sample_stream.h"
#include "samples/timestretch_window_win.h"
#include "samples/wave_editor.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/metronome.h"
#include "plugins/plugin_editor_win.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_window.h"
#include "sequencer/keyboard_window_win.h"
#include "sequencer/note_window_win.h"
#include "sequencer/pattern_editor_win.h"
#include "sequencer/track_windows.h"
#include "songview/song_view.h"
#include "ui/appearance.h"
#include "ui/toolkit_windows_win.h"

namespace {

// The window procedure of a window whose subsystem is not built yet.
LRESULT CALLBACK DeferringWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

// Ignores case, which is why the lower-case names compared in RegisterAppWindowClass match the
// upper-case ones in the class table.
bool SameText(const char* a, const char* b) { return lstrcmpiA(a, b) == 0; }

// The class gets no background brush, so the system does not erase these windows; each window
// procedure has to paint its own background.
bool RegisterAppWindowClass(WNDPROC procedure, const char* name) {
  WNDCLASSA wc{};
  wc.style = SameText(name, "qxmenu") ? CS_SAVEBITS : 0;
  wc.lpfnWndProc = procedure;
  wc.hInstance = static_cast<HINSTANCE>(AppInstance);
  int icon = SameText(name, "qxplaylist") ? IDI_PLAYLIST : IDI_PROGRAM;
  wc.hIcon = LoadIconA(wc.hInstance, MAKEINTRESOURCEA(icon));
  wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
  wc.lpszClassName = name;
  return RegisterClassA(&wc) != 0;
}

// The lookup NormaliseFolderCase calls for each longer prefix. Searching for the exact path
// returns one entry whose cFileName has the letter case stored on disk; a file of that name is
// refused, as is a name that would not fit with its terminator.
bool FolderNameFromSearch(const char* prefix, char* name, size_t size) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(prefix, &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  if (std::strlen(found.cFileName) >= size) return false;
  std::strcpy(name, found.cFileName);
  return true;
}

// The program's own path and its folder (with the trailing backslash).
void StoreProgramFolder(HINSTANCE instance) {
  char path[256];
  DWORD n = GetModuleFileNameA(instance, path, sizeof path - 1);
  // A failed call returns 0 and gives an empty path; a path that fills the buffer is cut and still
  // gets its terminator.
  path[n < sizeof path ? n : sizeof path - 1] = '\0';
  char* slash = LastPathSeparator(path);
  // The backslash stays: file names are appended to ProgramFolder directly, and
  // NormaliseFolderCase rewrites only a path that ends in one.
  if (slash) slash[1] = '\0';
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", path);
  NormaliseFolderCase(ProgramFolder, sizeof ProgramFolder, FolderNameFromSearch);
}

// True from Windows Vista (6.0) on, false for XP (5.1) and when the version cannot be read.
bool WindowsVersionAbove5() {
  // GetVersionEx reports 6.2 to programs without a manifest entry for later versions; the major
  // number is all that is needed here.
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  if (!GetVersionExA(&info)) return false;
#pragma GCC diagnostic pop
  return info.dwMajorVersion > 5;
}

// ---- Hand-over to a running instance ------------------------------------------------------

// How long a second start waits for the running instance's answer (a test run may shorten it).
DWORD HandOverWaitMs() {
  if (TestFolder[0])
    if (const char* wait = std::getenv("CORVINA_TEST_HANDOVER_MS")) return std::strtoul(wait, nullptr, 10);
  return 60000;
}

// A second start with a file and song windows on gives the file to the running instance; true
// when this start ends there: that instance took the file, or it did not answer in time. Whether
// a message that timed out still reaches the running instance later is the system's affair, so
// this start never opens the song too: it refuses with a message and ends. False (no instance, or
// one that refused the file): this start runs as an instance of its own.
bool HandOverToRunningInstance(const char* path) {
  // The main window's class is registered under ProductName, so this finds the main window of
  // another instance. This start has not created its own yet.
  HWND running = FindWindowA(ProductName, nullptr);
  if (!running) return false;
  COPYDATASTRUCT data{};
  data.dwData = SongPathCopyDataId;
  // The terminator is counted, so the receiver gets a complete text. The system copies these bytes
  // into the other process for the duration of the message.
  data.cbData = static_cast<DWORD>(std::strlen(path) + 1);
  data.lpData = const_cast<char*>(path);
  DWORD_PTR answer = 0;
  // Bounded: a running instance that hangs does not hang this one too.
  if (SendMessageTimeoutA(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                          SMTO_ABORTIFHUNG, HandOverWaitMs(), &answer))
    return answer != 0;
  char name[MAX_PATH];
  // The message names only the file, with its extension, not the whole path.
  GetFileNamePart(name, path, 1, sizeof name);
  char text[MAX_PATH + 300];
  std::snprintf(text, sizeof text,
                "%s is already running and did not answer in time, so %s was not opened "
                "here.\n\nIf the song does not appear in the running %s, open it again when %s "
                "is ready.",
                ProductName, name, ProductName, ProductName);
  MessageBoxA(nullptr, text, ProductName, MB_OK | MB_ICONEXCLAMATION | MB_SETFOREGROUND);
  return true;
}

// ---- Special modes --------------------------------------------------------------------------

// "setup.dat" of the program folder: its path, and its [Strings] AppName (empty when none).
void ReadSetupAppName(char* setupPath, size_t pathSize, char* appName, int nameSize) {
  // A full path matters here: the profile functions look for a bare file name in the Windows
  // folder instead.
  std::snprintf(setupPath, pathSize, "%ssetup.dat", ProgramFolder);
  GetPrivateProfileStringA("Strings", "AppName", "", appName, nameSize, setupPath);
}

// Returns 0 when the user declines and 1 after the removal; RunStartup passes this on as the exit
// code. The setup file is read after RemoveInstallation, which works because "setup.dat" is not
// among the files removed there.
int RunUninstall() {
  HWND active = GetActiveWindow();
  char question[300];
  std::snprintf(question, sizeof question,
                "Are you sure you want to remove %s and all its installed components?", ProductName);
  int answer = ShowMessageDialog(nullptr, question, "Add/Remove Programs",
                                 MessageYesNo | MessageIconQuestion);
  if (active) ShowWindow(active, SW_SHOW);
  if (answer != AnswerYes) return 0;
  char key[300];
  std::snprintf(key, sizeof key, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s",
                ProductName);
  // The result is not looked at: the removal goes on whether or not the entry in the system's list
  // of programs could be deleted.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, key);
  RemoveInstallation();
  char setupPath[300], appName[101];
  ReadSetupAppName(setupPath, sizeof setupPath, appName, sizeof appName);
  // The uninstall section runs only when the setup file exists and its AppName is this product's.
  // A missing AppName reads as empty and does not match.
  if (GetFileAttributesA(setupPath) != INVALID_FILE_ATTRIBUTES && SameText(appName, ProductName)) {
    // The system's own rundll32, named by its full path, with the setup file's path quoted.
    char system[MAX_PATH];
    UINT n = GetSystemDirectoryA(system, sizeof system);
    // A return value of the buffer's size or more means the path did not fit and the buffer cannot
    // be used; 0 means the call failed.
    if (n > 0 && n < sizeof system) {
      char program[MAX_PATH + 20];
      std::snprintf(program, sizeof program, "%s\\rundll32.exe", system);
      char arguments[600];
      std::snprintf(arguments, sizeof arguments,
                    "setupapi.dll,InstallHinfSection Uninstall 132 \"%s\"", setupPath);
      StartProgram(program, arguments, SW_HIDE);
    }
  }
  return 1;
}

// Starts the installed program, or else the installer, and ends with 0 in every case. When the
// program is already running, nothing is started.
int RunAutorun() {
  char key[300];
  std::snprintf(key, sizeof key, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\%s.exe",
                ProductName);
  char installed[256] = "";
  // One byte is held back so that the terminator set below never overwrites part of the path. A
  // longer registry value makes the query fail, and the program then counts as not installed.
  LONG size = sizeof installed - 1;
  bool found = RegQueryValueA(HKEY_LOCAL_MACHINE, key, installed, &size) == ERROR_SUCCESS;
  installed[sizeof installed - 1] = '\0';
  DWORD attributes = found ? GetFileAttributesA(installed) : INVALID_FILE_ATTRIBUTES;
  // A registry entry alone is not enough: the path must still lead to an existing file, not a
  // folder. A stale entry falls through to the installer.
  if (found && attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (FindWindowA(ProductName, nullptr)) return 0;
    StartProgram(installed, "", SW_SHOWNORMAL);
    return 0;
  }
  // Not installed: the installer at the root of the drive this program was started from, and
  // only when it is there.
  char setup[MAX_PATH];
  // The first three characters are the drive's root: "D:\Disc\" gives "D:\setup.exe".
  std::snprintf(setup, sizeof setup, "%.3ssetup.exe", ProgramFolder);
  DWORD setupAttributes = GetFileAttributesA(setup);
  if (setupAttributes != INVALID_FILE_ATTRIBUTES && !(setupAttributes & FILE_ATTRIBUTE_DIRECTORY))
    StartProgram(setup, "", SW_SHOWNORMAL);
  return 0;
}

// Runs the plug-in scan with just the subsystems loaded here, without the program's window classes
// or main window, as RunStartup returns right after it. The result becomes the process's exit
// code, by which the starting instance learns how the scan went.
int RunPluginScanChild(const CommandLineSwitches& switches) {
  PluginScanChild = 1;
  OpenComLibrary();
  CreatePrivateHeaps();
  LoadPreferences();
  LoadAppearance();
  LoadPluginTable();
  // The parent window's handle arrived as a number on the command line. Window handles hold across
  // processes, so it can be used here as it is.
  HWND parent = reinterpret_cast<HWND>(static_cast<uintptr_t>(switches.pluginSetupParent));
  int result = RunPluginSetup(parent);
  // With PluginScanChild set this skips saving the folder list and the preferences and leaves the
  // clipboard alone, so the child does not write over the main instance's data.
  ShutdownApplication();
  DestroyPrivateHeaps();
  return result;
}

// ---- Start-up -------------------------------------------------------------------------------

// The current song is an untitled one (or there is none): nothing was opened.
bool NoSongOpened() {
  // The index is checked before the table is read, so a missing table or an index out of range
  // counts as nothing opened.
  if (!OpenSongTable || CurrentSongIndex < 0 || CurrentSongIndex >= OpenSongCount) return true;
  char path[sizeof OpenSongTable[0].songPath + 1];
  // The stored path may fill its field without a terminator, so it is copied whole into a buffer
  // one byte longer and ended there.
  std::memcpy(path, OpenSongTable[CurrentSongIndex].songPath, sizeof OpenSongTable[0].songPath);
  path[sizeof path - 1] = '\0';
  return !path[0] || IsUntitledSong(path);
}

// Carries values into and out of the guarded start-up, whose own return value only tells whether
// it failed. RunProgram presets result to 0 and enterLoop to false, so a start that ends early
// needs to set no more than result.
struct StartupRun {
  HINSTANCE instance;
  const char* commandLine;
  int showState;
  int result;
  bool enterLoop;
};

// Decides between a special mode, the hand-over to a running instance and a normal start. Only a
// normal start whose main window came up sets enterLoop; on the other paths the process ends with
// run->result.
void RunStartup(StartupRun* run) {
  // The mode is known before anything can fault: the scan child, which nobody watches, must log
  // a report of even its first stage and end with its failure code, never wait on a message box.
  CommandLineSwitches switches;
  ParseCommandLine(run->commandLine, &switches);
  MakeFileArgumentAbsolute(&switches);
  if (switches.mode == StartupMode::PluginSetup) PluginScanChild = 1;
  RecordStage(StageEntered);
  if (WindowsVersionAbove5()) NewShellDialog = 1;

  ApplySwitches(switches);
  if (switches.showTestModeMessage) {
    char text[64];
    std::snprintf(text, sizeof text, "Running test mode %d", switches.testMode);
    MessageBoxA(nullptr, text, ProductName, MB_OK | MB_ICONINFORMATION);
  }
  // The special modes leave here, before the song window setting is read, the window classes are
  // registered or the main window is created.
  switch (switches.mode) {
    case StartupMode::PluginSetup:
      run->result = RunPluginScanChild(switches);
      return;
    case StartupMode::Uninstall:
      run->result = RunUninstall();
      return;
    case StartupMode::Autorun:
      run->result = RunAutorun();
      return;
    case StartupMode::Normal:
      break;
  }
  RecordStage(StageSwitchesRead);
  RecordStage(StageSwitchesDone);

  char value[16];
  ReadProfileText(SettingsFilePath, "Audio", "SongWindows", "0", value, sizeof value);
  // Only the first character counts: "2" gives 2, "12" gives 1, and "0", an empty value or a
  // letter gives 0.
  SongWindowsMode = (value[0] >= '1' && value[0] <= '9') ? value[0] - '0' : 0;

  // Done before any window class or window exists, so a start that hands its file over ends
  // without having shown a main window. With song windows off, each start is an instance of its
  // own.
  if (switches.fileArgument[0] && SongWindowsMode && HandOverToRunningInstance(switches.fileArgument)) {
    run->result = 0;
    return;
  }

  InstallWindowsShortcutHost();
  // Has to come before CreateMainWindow, since the main window's own class is in this table.
  if (!RegisterWindowClasses()) {
    run->result = 0;
    return;
  }
  RecordStage(StageClassesRegistered);
  UiThreadId.store(GetCurrentThreadId());
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  if (!CreateMainWindow(run->instance, run->showState, switches.fileArgument)) {
    ShutdownApplication();
    DestroyPrivateHeaps();
    run->result = 0;
    return;
  }
  RecordStage(StageStartupDone);
  // Clears the start-up stage from the slot, so that a report from the message loop does not look
  // like a failure during loading.
  SetBreadcrumb(BreadcrumbUiThread, 0);
  run->enterLoop = true;
}

}  // namespace

// Stops at the first class that cannot be registered and returns 0, on which RunStartup ends the
// program. Names are unique within the process, so a second call would fail too.
int RegisterWindowClasses() {
  // In this order; each subsystem's window procedure takes its place as the subsystem is built.
  struct ClassEntry {
    WNDPROC procedure;
    const char* name;
  };
  // The first entry is the main window. Its class name, ProductName, is also what the hand-over
  // and the autorun mode search for, so the three must stay the same.
  const ClassEntry classes[] = {
      {MainWindowClassProc, ProductName},
      {StatusWndProc, "QXSTATUS"},
      {MenuPopupWindowProc, "QXMENU"},
      {MixerWindowProc, "QXMIXER"},
      {KeypadWndProc, "QXKEYPAD"},
      {EditorFrameProc, "QXPLUGIN"},
      {EditorChildProc, "QXPLUGINCHILD"},
      {DeferringWindowProc, "QXHSCROLL"},
      {DeferringWindowProc, "QXVSCROLL"},
      {SongOverviewWndProc, "QXZOOM"},
      {RecordingWndProc, "QXAR"},
      {NoteWindowProc, "QXNOTE"},
      {PatternEditorProc, "QXPEDIT"},
      {PatternToolboxProc, "QXPATTERNTOOLS"},
      {EffectsToolboxProc, "QXNOTETOOLS"},
      {KeyboardWindowProc, "QXKEYBOARD"},
      {ColourEditorWndProc, "QXCOLORS"},
      {PreviewToolboxProc, "QXCUE"},
      {TimestretchWndProc, "QXTS"},
      {NoteSettingsToolboxProc, "QXNSTOOLS"},
      {PlaylistClassProc, "QXPLAYLIST"},
      {Mp3EmulatorWndProc, "QXMP3EMULATOR"},
      {WaveEditorWndProc, "QXLEVEL"},
  };
  for (const ClassEntry& c : classes) {
    if (!SameText(c.name, "QXSTATUS")) {
      if (!RegisterAppWindowClass(c.procedure, c.name)) return 0;
      continue;
    }
    // The tooltip: no icon, the info background.
    WNDCLASSA wc{};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = c.procedure;
    wc.hInstance = static_cast<HINSTANCE>(AppInstance);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    // A system colour brush belongs to the system and must not be deleted.
    wc.hbrBackground = GetSysColorBrush(COLOR_INFOBK);
    wc.lpszClassName = c.name;
    if (!RegisterClassA(&wc)) return 0;
  }
  return 1;
}

// Brings the subsystems up in a fixed order, with a stage recorded after each group so that a
// report shows the last one completed. The show state passed in is not used; the stored
// preferences decide how the window appears. Returns 0 only when the window cannot be created, as
// the results of later steps do not stop the start.
int CreateMainWindow(InstanceHandle instance, int, const char* fileArgument) {
  // Comes first because the stored window position and size are needed for the rectangle below.
  LoadPreferences();

  RECT desktop;
  // The work area is the primary screen without the taskbar, so the fitted window does not lie
  // beneath it.
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &desktop, 0);
  StartRectangle r = FitMainWindowRectangle(MainWindowX, MainWindowY, MainWindowWidth,
                                            MainWindowHeight, desktop.right, desktop.bottom);
  HWND window = CreateWindowExA(0, ProductName, ProductName, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN,
                                r.x, r.y, r.width, r.height, nullptr, nullptr,
                                static_cast<HINSTANCE>(instance), nullptr);
  if (!window) return 0;
  // Messages sent while CreateWindowExA runs, such as WM_CREATE, arrive before this assignment.
  MainWindow = window;
  RecordStage(StageMainWindowCreated);

  DragAcceptFiles(window, TRUE);
  RecordStage(StageFilesAccepted);

  // The scan child opens COM, the heaps, the preferences, the appearance and the plug-in table as
  // well; a change to what these need affects RunPluginScanChild too.
  OpenComLibrary();
  CreatePrivateHeaps();
  LoadAppearance();
  RecordStage(StageAppearanceLoaded);

  LoadFolderList();
  CreateDefaultFiles(0);
  CleanTempFolders();
  MainMenuHandle = BuildMenuBar();
  LoadPluginTable();
  // A plug-in that brought a scan (or the first-run scan) down is named now and disabled.
  CheckPluginCrashMarker();
  RecordStage(StageMenuBarBuilt);

  CreateSongWindowControls();
  RecordStage(StageArrangementCreated);

  AllocateSongMemory();
  RecordStage(StageSongMemory);

  // Stays set until the file argument or the earlier songs have been loaded, and is cleared near
  // the end of this function.
  StartupSongLoad = 1;
  // An entry with an empty path gives the program a current song from the start. NoSongOpened
  // treats such an entry as nothing opened.
  AddOpenSong("", 0);
  ResetSongToDefaults(1);
  RecordStage(StageFirstSong);

  BuildRecentFilesMenu();
  // The stage numbers do not follow the order of the steps: 1013 is recorded here, before 1012 for
  // DirectSound. Read a stage log by position, not by size.
  RecordStage(StageRecentFiles);

  LoadDirectSound();
  CheckAsioCrashMarker();
  RecordStage(StageDirectSound);

  ConfigureAudioDevices(0);
  RecordStage(StageAudioDevices);

  ReadSoundsFolderSetting();
  ReadMidiConfig();
  CreateDefaultFiles(2);
  RecordStage(StageMidiInstruments);

  OpenMidiInput();
  RecordStage(StageMidiInput);

  StartWorkerThreads();
  // Asks for a timer resolution of 1 ms. RunDestroySequence gives it back with the same value, and
  // the two calls must stay paired.
  timeBeginPeriod(1);
  // The timer starts after the worker threads; RunDestroySequence stops it before them.
  SetTimer(window, MainTimerId, MainTimerPeriodMs, MainTimerProc);
  RecordStage(StageThreadsAndTimer);

  ApplyProcessPriority(1);
  UpdateMainMenu();
  // The system gives the same number to every program that registers this text. The shell uses the
  // message to ask the foreground window whether AutoPlay should be cancelled.
  QueryCancelAutoPlayMessage = RegisterWindowMessageA("QueryCancelAutoPlay");

  // With no stored size, or stored maximised, the window starts maximised; a stored place with a
  // negative corner was moved to 0 above and is kept.
  bool maximised = MainWindowWidth <= 0 || MainWindowMaximised;
  if (maximised) {
    ShowWindow(window, SW_SHOWMAXIMIZED);
  } else {
    LayoutMainWindow(0);
    ShowWindow(window, SW_SHOWNORMAL);
  }
  UpdateWindow(window);

  LoadMp3Encoder();

  bool browserPosted = false;
  // A file given on the command line replaces the restoring of the earlier songs. If it cannot be
  // loaded, its entry is closed again and the start goes on.
  if (fileArgument && fileArgument[0]) {
    AddOpenSong(fileArgument, 0);
    if (!LoadSongFile(fileArgument, 0, 0, 0)) CloseSong(0);
  } else {
    RestoreOpenSongs();
    if (NoSongOpened()) {
      // Posted, not sent, so this function goes on without waiting for the browser. Exactly one of
      // the two start-up messages is posted: this one, or StartupCompleteMessage below.
      PostMessageA(window, StartupBrowserMessage, 0, 0);
      browserPosted = true;
    }
  }

  StartupSongLoad = 0;
  UpdateMainTitle(-1);
  RegisterShellFileTypes();
  if (!browserPosted) PostMessageA(window, StartupCompleteMessage, 0, 0);
  return 1;
}

// The steps before the guarded call build on each other: the window classes need AppInstance, the
// settings path needs the test folder, and RunStartup needs both the settings path and the program
// folder.
int RunProgram(InstanceHandle instance, const char* commandLine, int showState) {
  StartupInProgress = 1;
  AppInstance = instance;
  ReadTestFolder();
  StoreProgramFolder(static_cast<HINSTANCE>(instance));
  SetAppNames();

  StartupRun run{static_cast<HINSTANCE>(instance), commandLine, showState, 0, false};
  auto body = [&run] { RunStartup(&run); };
  // Only the start-up runs inside this guard; the message loop below lies outside it.
  // StartupInProgress is cleared afterwards whether the start succeeded or failed.
  bool failed = RunGuardedCall("while loading program", 'C', body, 1);
  StartupInProgress = 0;
  // The scan child's owner learns of a failure only from the exit code.
  if (failed) return PluginScanChild ? PluginScanFailedCode : 0;
  // Reached without a loop after a special mode, a hand-over, or a failure to register the classes
  // or create the window.
  if (!run.enterLoop) return run.result;

  MSG message;
  for (;;) {
    // GetMessageA has three kinds of answer: 0 for WM_QUIT, -1 for an error, with no message to
    // dispatch, and any other value for a message.
    BOOL got = GetMessageA(&message, nullptr, 0, 0);
    if (got == 0) break;
    if (got == -1) continue;
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
  // WM_QUIT carries the value given to PostQuitMessage, which is 0 at the end of
  // RunDestroySequence.
  return static_cast<int>(message.wParam);
}

void ShutdownApplication() {
  // AppRunning makes the function safe to repeat: it is cleared at the end, so a further call
  // returns here and releases nothing twice.
  if (!AppRunning) return;
  UnloadMp3Encoder();
  FreeMetronomeSounds();
  FlushPreviewVoices();
  UnloadDirectSound();
  DeleteUiFonts();
  FreeSchemeObjects();
  if (!PluginScanChild) {
    SaveFolderList();
    SavePreferences();
    // Opening fails while another program has the clipboard open; its content then stays as it is.
    if (OpenClipboard(static_cast<HWND>(MainWindow))) {
      EmptyClipboard();
      CloseClipboard();
    }
  }
  CloseComLibrary();
  AppRunning = 0;
}

// Closes the program in two parts. Up to CloseAllSongs the user can still cancel, and the program
// carries on, though with playback stopped and some windows already closed. After that there is no
// way back, and the sequence ends by destroying the main window.
void RunExitSequence() {
  RecordStage(StageExitStopPlay);
  StopPlay(1);

  RecordStage(StageExitTrackWindows);
  CloseTrackPopups(-1);
  CloseTrackWindows(-1);

  // The exit stages are not in numeric order either: 1097 to 1099 come between 1082 and 1083.
  RecordStage(StageExitKeyboard);
  // A zero return ends the exit here, with the mixer windows and the songs untouched.
  if (!CloseKeyboardWindow(1)) return;
  CloseRecordingWindow();

  RecordStage(StageExitMixers);
  CloseAllMixerWindows();

  RecordStage(StageExitMidiMonitor);
  CloseMidiMonitor();

  RecordStage(StageExitSongs);
  // The last point at which the exit can be given up. Hiding the main window and setting
  // AppClosing must stay below it, or a cancelled exit would leave a hidden program marked as
  // closing.
  if (!CloseAllSongs(1)) return;

  RecordStage(StageExitHoldEngine);
  // The engine is held before the previews, sample streams and effect states below are taken down.
  HoldEngine();
  AppClosing.store(1);
  ShowWindow(static_cast<HWND>(MainWindow), SW_HIDE);
  HideFileBrowser(1);
  CloseSongOverview();
  CloseWaveEditor();

  RecordStage(StageExitPreviews);
  StopAllPreviews();
  CloseMidiInput();
  CloseAllSampleStreams();
  ResetAllTrackEffectStates();

  RecordStage(StageExitDestroy);
  ClearUndoHistory();
  // DestroyWindow sends WM_DESTROY directly, so RunDestroySequence has finished by the time this
  // call returns. It must be made on the thread that created the window.
  DestroyWindow(static_cast<HWND>(MainWindow));
}

// Takes down what CreateMainWindow brought up, first what runs by itself (timer and threads), then
// the shared resources, then the memory. Changing that order could leave running code using
// something already released.
void RunDestroySequence() {
  FreeAllTrackNotes();
  FreeAllStepEntries();
  FreeAllTrackPluginStates();
  SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);

  RecordStage(StageDestroyTimer);
  // The timer goes before the threads and the song memory, so that no further tick is dispatched
  // to MainTimerProc during the rest of the shut-down.
  KillTimer(static_cast<HWND>(MainWindow), MainTimerId);
  timeEndPeriod(1);

  RecordStage(StageDestroyThreads);
  // Must come before FreeSongMemory and DestroyPrivateHeaps, since a thread still running could
  // reach into memory already given back.
  StopWorkerThreads();
  CloseAsioDrivers();
  ShutdownHelp();

  RecordStage(StageDestroyNoteBuffer);
  ResizeNoteClipboard(0);

  RecordStage(StageDestroyShutdown);
  // Saves the preferences and the folder list as well, so it has to run while the heaps still
  // exist.
  ShutdownApplication();

  RecordStage(StageDestroyFileThreads);
  DisableSongThreads();
  UnloadAsioConverter();

  RecordStage(StageDestroySongMemory);
  FreeSongMemory();

  RecordStage(StageDestroyHeaps);
  // A menu that is not attached to a window is not destroyed along with it, so it is released
  // here. Clearing the handle keeps it from being used or destroyed again.
  if (MainMenuHandle) {
    DestroyMenu(static_cast<HMENU>(MainMenuHandle));
    MainMenuHandle = nullptr;
  }
  // The heaps go last, after the steps above that release what the subsystems hold.
  DestroyPrivateHeaps();
  // Makes GetMessageA in RunProgram return 0, which ends the loop with exit code 0.
  PostQuitMessage(0);
}

// For a top-level window, GWLP_HWNDPARENT sets the owner, not a parent. An owned window is hidden
// when its owner is minimised, so clearing the owner keeps these windows visible.
void SetFloatingWindowsOwner(WindowHandle owner) {
  HWND newOwner = static_cast<HWND>(owner);
  HWND playlist = static_cast<HWND>(PlaylistWindowHandle);
  // IsWindow guards against a handle whose window is already gone. A window that has the wanted
  // owner is skipped, so repeated calls change nothing.
  if (playlist && IsWindow(playlist) && GetWindow(playlist, GW_OWNER) != newOwner)
    SetWindowLongPtrA(playlist, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(newOwner));
  HWND recording = static_cast<HWND>(RecordingWindowHandle);
  // The stacking order is changed only together with the owner, so a call with the same owner
  // leaves it alone.
  if (recording && IsWindow(recording) && GetWindow(recording, GW_OWNER) != newOwner) {
    SetWindowLongPtrA(recording, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(newOwner));
    // Without an owner (the main window minimised) the recording window stays in view on top.
    SetWindowPos(recording, newOwner ? HWND_NOTOPMOST : HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

void RemoveInstallation() {
  char setupPath[300], appName[129];
  ReadSetupAppName(setupPath, sizeof setupPath, appName, sizeof appName);
  // Shortcuts carry the name from the setup file; without one, the product's own name is used.
  if (!appName[0]) std::snprintf(appName, sizeof appName, "%s", ProductName);
  ShowBusyCursor();
  const char* shortcutFolders[] = {"Programs", "Desktop"};
  for (const char* folderName : shortcutFolders) {
    char folder[260];
    // A folder whose path cannot be read is passed over and the other one is still handled.
    if (!ReadShellFolderPath(HKEY_CURRENT_USER, folder, folderName)) continue;
    char shortcut[400];
    std::snprintf(shortcut, sizeof shortcut, "%s\\%s.lnk", folder, appName);
    if (GetFileAttributesA(shortcut) != INVALID_FILE_ATTRIBUTES) DeleteFileA(shortcut);
  }
  char windowsFolder[MAX_PATH];
  // Without a test folder SettingsFilePath is a bare file name, and the file is looked for in the
  // Windows folder.
  UINT n = GetWindowsDirectoryA(windowsFolder, sizeof windowsFolder);
  if (n > 0 && n < sizeof windowsFolder) {
    char settings[MAX_PATH + 40];
    std::snprintf(settings, sizeof settings, "%s\\%s", windowsFolder, SettingsFilePath);
    DeleteFileA(settings);
  }
  const char* files[] = {"folders.dat", "folderlist.dat", PluginListFileName, "midi.cfg",
                         "restart.tmp", "general midi.def", "asio_log.txt"};
  for (const char* file : files) {
    char path[400];
    // ProgramFolder already ends in a backslash, so none is added here or for the folders below.
    std::snprintf(path, sizeof path, "%s%s", ProgramFolder, file);
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) DeleteFileA(path);
  }
  const char* folders[] = {"Track Tools", "General Midi", "Examples", "VST Instruments",
                           "VSTPlugins", "Demo Song", "Colour Schemes", "Audio Effects",
                           "Midi Files"};
  for (const char* folder : folders) {
    char path[400];
    std::snprintf(path, sizeof path, "%s%s", ProgramFolder, folder);
    DeleteFolderTree(path, 1);
  }
  ShowArrowCursor();
  char samples[400];
  std::snprintf(samples, sizeof samples, "%sSamples", ProgramFolder);
  DeleteFolderTree(samples, 2);
  // Comes last, after the files and folders, and removes the settings store.
  DeleteSettingsTree();
}
