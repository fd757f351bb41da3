// The shell services on Windows: HTML Help bound at first use, the registered web browser and mail
// program, program starts by exact path, the shell's folders and the file-type registration.
#include <windows.h>

#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/file_io.h"
#include "base/message_dialog.h"
#include "base/shell_services.h"

namespace {

// HTML Help commands.
constexpr UINT kHelpDisplayTopic = 0x0000;
constexpr UINT kHelpContext = 0x000F;
constexpr UINT kHelpInitialise = 0x001C;
constexpr UINT kHelpUninitialise = 0x001D;

using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);

int g_helpInitialised = 0;
// Filled by the help system when it is initialised and handed back to it by ShutdownHelp.
DWORD_PTR g_helpCookie = 0;
HMODULE g_helpLibrary = nullptr;
HtmlHelpFn g_htmlHelp = nullptr;
// The registered mail command and the offset of its "%1". IsMailAvailable fills both and SendMail
// reads them afterwards.
char g_mailTemplate[256] = "";
int g_mailArgumentPos = 0;
MailCommandSource g_mailSource = nullptr;

// Only a success is remembered: while the library or its function is missing, each call tries
// again.
HtmlHelpFn BindHtmlHelp() {
  if (!g_htmlHelp) {
    if (!g_helpLibrary) g_helpLibrary = LoadLibraryA("hhctrl.ocx");
    if (g_helpLibrary)
      g_htmlHelp = reinterpret_cast<HtmlHelpFn>(
          reinterpret_cast<void*>(GetProcAddress(g_helpLibrary, "HtmlHelpA")));
  }
  return g_htmlHelp;
}

// The one place that calls the help system; 0 when neither the file nor the system opened.
intptr_t CallHtmlHelp(HWND owner, const char* path, UINT command, DWORD_PTR data) {
  HtmlHelpFn help = BindHtmlHelp();
  // The help system has to be initialised before its first display command. ShutdownHelp clears
  // the flag, so a topic opened after it initialises the system again.
  if (help && !g_helpInitialised) {
    help(nullptr, nullptr, kHelpInitialise, reinterpret_cast<DWORD_PTR>(&g_helpCookie));
    g_helpInitialised = 1;
  }
  // A library that could not be bound ends in the same message as a help file that would not open.
  HWND shown = help ? help(owner, path, command, data) : nullptr;
  if (!shown)
    return ShowAppMessage(owner, "Error loading Help file.", ProductName,
                          MessageOk | MessageIconExclamation);
  return reinterpret_cast<intptr_t>(shown);
}

LONG ReadDefaultValue(HKEY root, const char* subKey, char* out, LONG size) {
  // Emptied first so that a failed query leaves no undefined text, while the last byte is forced
  // to zero below in case the stored value fills the buffer.
  out[0] = '\0';
  LONG n = size;
  LONG result = RegQueryValueA(root, subKey, out, &n);
  out[size - 1] = '\0';
  return result;
}

// The program path of a class's open command ("<class>\shell\open\command").
bool ReadOpenCommand(const char* className, char* command, LONG size) {
  std::string key = std::string(className) + "\\shell\\open\\command";
  return ReadDefaultValue(HKEY_CLASSES_ROOT, key.c_str(), command, size) == ERROR_SUCCESS &&
         command[0];
}

// The lookup takes two steps: the default value of ".htm" names a class, say "htmlfile", and the
// open command of that class names the browser. On an early failure program has not been written
// at all.
bool FindWebBrowser(char* program, LONG size) {
  char pageClass[256];
  if (ReadDefaultValue(HKEY_CLASSES_ROOT, ".htm", pageClass, sizeof pageClass) != ERROR_SUCCESS ||
      !pageClass[0])
    return false;
  if (!ReadOpenCommand(pageClass, program, size)) return false;
  ExtractProgramPath(program);
  return program[0] != '\0';
}

HWND OwnerWindow() { return static_cast<HWND>(MainWindow); }

// Creates a process from the exact program path; the command line repeats the quoted path first,
// as programs expect their own name there.
bool CreateProgramProcess(const char* program, const char* arguments, WORD show,
                          PROCESS_INFORMATION* process) {
  std::string commandLine = BuildCommandLine(program, arguments);
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  // Without this flag Windows ignores wShowWindow.
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = show;
  // Naming the program separately keeps Windows from searching for it. The command line is passed
  // as a writable buffer, hence the local string. On success the caller owns both handles in
  // process and must close them.
  return CreateProcessA(program, &commandLine[0], nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS,
                        nullptr, nullptr, &startup, process) != 0;
}

// Tries the merged class root first and then the user's own Software\Classes, which an account
// without administrator rights can normally write. On success the caller must close the key.
LONG ClassKey(const char* name, HKEY* key, bool create) {
  LONG result = create ? RegCreateKeyExA(HKEY_CLASSES_ROOT, name, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_ALL_ACCESS, nullptr, key, nullptr)
                       : RegOpenKeyExA(HKEY_CLASSES_ROOT, name, 0, KEY_ALL_ACCESS, key);
  if (result == ERROR_SUCCESS) return result;
  std::string user = std::string("Software\\Classes\\") + name;
  return create ? RegCreateKeyExA(HKEY_CURRENT_USER, user.c_str(), 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, key, nullptr)
                : RegOpenKeyExA(HKEY_CURRENT_USER, user.c_str(), 0, KEY_ALL_ACCESS, key);
}

// Writes a string value (the default value for a null name) into a class key when it can be made.
void WriteClassValue(const char* keyName, const char* valueName, const char* value) {
  HKEY key;
  if (ClassKey(keyName, &key, true) != ERROR_SUCCESS) return;
  // The byte count includes the terminating zero, as REG_SZ data should. value must not be null,
  // since its length is taken here.
  RegSetValueExA(key, valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                 static_cast<DWORD>(std::strlen(value) + 1));
  RegCloseKey(key);
}

bool ReadClassDefault(const char* keyName, char* out, DWORD size) {
  HKEY key;
  if (ClassKey(keyName, &key, false) != ERROR_SUCCESS) return false;
  // One byte is held back for the terminator: with size 300 at most 299 bytes are read, so out[n]
  // below stays inside the buffer even if the stored text has no zero of its own.
  DWORD type = 0, n = size - 1;
  LONG result = RegQueryValueExA(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(out), &n);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return false;
  out[n < size ? n : size - 1] = '\0';
  return true;
}

void ProgramPath(char* out, DWORD size) {
  // On a path that is too long the call returns the size it was given, here size - 1, which is
  // still a valid index for the terminator.
  DWORD n = GetModuleFileNameA(nullptr, out, size - 1);
  out[n < size ? n : size - 1] = '\0';
}

}  // namespace

// ---- Help -----------------------------------------------------------------------------------

void ShowHelpTopic(uint16_t topic, int contextMode, bool noteRecording) {
  char module[256];
  ProgramPath(module, 129);
  // The program's folder, up to and including its last backslash.
  char* slash = LastPathSeparator(module);
  // Cutting just behind the separator turns "C:\Corvina\app.exe" into "C:\Corvina\". With no
  // separator, or one at the very start, the folder is left empty and the help file is named
  // without one.
  if (!slash || slash == module)
    module[0] = '\0';
  else
    slash[1] = '\0';
  char path[400];
  std::snprintf(path, sizeof path, "%s%s.chm", module, ProductName);
  HelpRequest request = ResolveHelpTopic(topic, contextMode, noteRecording);
  // A request of kind None passes both tests, so an unknown topic opens nothing and shows no
  // message.
  if (request.kind == HelpRequest::DefaultPage)
    CallHtmlHelp(OwnerWindow(), path, kHelpDisplayTopic, 0);
  else if (request.kind == HelpRequest::Context)
    CallHtmlHelp(OwnerWindow(), path, kHelpContext, request.context);
}

void ShutdownHelp() {
  // The library and its function stay bound; only the initialised state ends here. If no topic was
  // ever shown there is nothing to undo.
  if (g_helpInitialised && g_htmlHelp) g_htmlHelp(nullptr, nullptr, kHelpUninitialise, g_helpCookie);
  g_helpInitialised = 0;
}

// ---- Web pages and mail ------------------------------------------------------------------------

int IsWebBrowserAvailable(char* programPath) {
  char program[256];
  bool found = FindWebBrowser(program, sizeof program);
  // program is copied only when found, because FindWebBrowser can fail before writing to it. The
  // caller's buffer must hold 260 bytes.
  if (programPath) std::snprintf(programPath, 260, "%s", found ? program : "");
  return found ? 1 : 0;
}

int OpenWebPage(const char* address) {
  char program[256];
  if (!FindWebBrowser(program, sizeof program)) {
    // The second source is the Extensions section of win.ini. The empty default makes program a
    // valid string even without an entry, and a line such as "view.exe ^.htm" is cut to
    // "view.exe".
    GetProfileStringA("Extensions", "htm", "", program, sizeof program);
    ExtractProgramPath(program);
  }
  // In this case the caller receives the dialog's result, not that of a program start.
  if (!program[0])
    return ShowMessageDialog(OwnerWindow(), "Unable to connect to the Internet", ProductName,
                             MessageOk | MessageIconInformation);
  WORD show = HasExtension(address, "exe") ? SW_SHOWMINIMIZED : SW_SHOWMAXIMIZED;
  return StartProgram(program, QuoteArgument(address).c_str(), show);
}

int OpenHomePage() { return OpenWebPage(HomePageAddress); }

int IsMailAvailable(char* programPath) {
  // Only the yes or no answer is cached, not the program path, so a caller that passes a buffer
  // makes the lookup run again.
  if ((MailAvailable == 0 || MailAvailable == 1) && !programPath) return MailAvailable;
  char command[256];
  int result = 0;
  bool registered = g_mailSource ? g_mailSource(command, sizeof command)
                                 : ReadOpenCommand("mailto", command, sizeof command);
  if (registered) {
    // A command without "%1" has no place for the mail text and counts as no mail program.
    if (const char* mark = std::strstr(command, "%1")) {
      // The template and the offset must be saved before ExtractProgramPath, which shortens
      // command in place.
      std::snprintf(g_mailTemplate, sizeof g_mailTemplate, "%s", command);
      g_mailArgumentPos = static_cast<int>(mark - command);
      ExtractProgramPath(command);
      result = 1;
    }
  }
  if (programPath) std::snprintf(programPath, 260, "%s", result ? command : "");
  MailAvailable = static_cast<int16_t>(result);
  return result;
}

void SetMailCommandSource(MailCommandSource source) {
  g_mailSource = source;
  // Forgets the cached answer, which would otherwise still describe the previous source.
  MailAvailable = -1;
}

int SendMail(const char* address, const char* cc, const char* subject, const char* body) {
  char program[260];
  // Passing a buffer bypasses the cache, so the template and its offset are filled anew before
  // they are used below.
  if (!IsMailAvailable(program)) return 0;
  // The mailto text is percent-encoded whole, so it cannot split the command line or end the
  // template's quotes; the program is started by its exact path.
  std::string mailto = ComposeMailtoText(address, cc, subject, body);
  std::string command = ComposeMailCommand(g_mailTemplate, mailto);
  if (command.empty()) return 0;
  // The template's own program part is replaced by the quoted path: what follows it stays.
  std::string rest;
  if (g_mailTemplate[0] == '"') {
    const char* close = std::strchr(g_mailTemplate + 1, '"');
    // Template and command are identical up to "%1", so an offset found in one fits the other. For
    // "C:\M\m.exe" /m "%1" the closing quote is at 11, skip is 12 and the rest begins with the
    // blank before /m.
    size_t skip = close ? static_cast<size_t>(close - g_mailTemplate + 1) : std::strlen(g_mailTemplate);
    rest = command.substr(skip);
  } else {
    const char* blank = std::strchr(g_mailTemplate, ' ');
    // The blank must come before the "%1" to mark the end of the program. In m.exe /s %1 it is at
    // 5 and the mark at 9, so "/s" and the mail text are kept. In m.exe%1 there is none, and the
    // mail text becomes the only argument.
    if (blank && blank - g_mailTemplate < g_mailArgumentPos)
      rest = command.substr(static_cast<size_t>(blank - g_mailTemplate));
    else
      rest = " " + mailto;
  }
  while (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
  // BuildCommandLine sets its own blank after the quoted program, so rest arrives without leading
  // ones.
  return RunProgramAndWait(program, rest.c_str(), 1);
}

// ---- Outside programs ----------------------------------------------------------------------------

int RunProgramAndWait(const char* program, const char* arguments, int wait) {
  // Remembered before the start so that the loop below can tell a newly arrived front window from
  // the old one.
  HWND before = GetForegroundWindow();
  // Paints what is pending now, because the wait below handles no window messages.
  if (MainWindow) UpdateWindow(OwnerWindow());
  PROCESS_INFORMATION process{};
  if (!CreateProgramProcess(program, arguments, SW_SHOWNORMAL, &process)) return 0;
  if (wait) {
    ShowBusyCursor();
    // Waits up to 20 seconds for the program to become idle. The loop then looks 200 times with
    // 199 pauses of 100 ms, another 19.9 seconds at most. Running out of time is no failure: the
    // result is still 1.
    WaitForInputIdle(process.hProcess, 20000);
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (attempt > 0) Sleep(100);
      HWND front = GetForegroundWindow();
      // Either style bit is enough, so a window without border or frame, as many splash screens
      // are, is passed over and the search goes on.
      if (front && front != before &&
          (GetWindowLongA(front, GWL_STYLE) & (WS_BORDER | WS_DLGFRAME))) {
        // A maximised window is left as it is. For others the two flags make Windows ignore the
        // zero position and size, so only the stacking order changes.
        if (!IsZoomed(front))
          SetWindowPos(front, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        break;
      }
    }
    ShowArrowCursor();
  }
  // Closing the handles only releases them; the started program keeps running.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 1;
}

int StartProgram(const char* program, const char* arguments, int showCommand) {
  PROCESS_INFORMATION process{};
  if (!CreateProgramProcess(program, arguments, static_cast<WORD>(showCommand), &process)) return 0;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return 1;
}

// ---- Shell folders and file types ---------------------------------------------------------------

int ReadShellFolderPath(void* rootKey, char* out, const char* valueName) {
  out[0] = '\0';
  HKEY key;
  if (RegOpenKeyExA(static_cast<HKEY>(rootKey),
                    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                    KEY_READ, &key) != ERROR_SUCCESS)
    return 0;
  // Asks for 255 of the 256 bytes, which leaves room for the terminator when the stored text lacks
  // one.
  DWORD type = 0, n = 255;
  if (RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(out), &n) != ERROR_SUCCESS)
    out[0] = '\0';
  else
    out[n < 256 ? n : 255] = '\0';
  RegCloseKey(key);
  // A path that is stored but empty counts as not read.
  return out[0] != '\0';
}

// With "kit", 1 and "Midi Drum Kit" this writes "kitfile" under ".kit", the description under
// "kitfile", and the program path followed by ",1" under "kitfile\DefaultIcon".
void RegisterFileType(const char* extension, int iconIndex, const char* description) {
  char name[64], value[400];
  std::snprintf(name, sizeof name, ".%s", extension);
  std::snprintf(value, sizeof value, "%sfile", extension);
  WriteClassValue(name, nullptr, value);
  std::snprintf(name, sizeof name, "%sfile", extension);
  WriteClassValue(name, nullptr, description);
  char program[260];
  ProgramPath(program, sizeof program);
  std::snprintf(name, sizeof name, "%sfile\\DefaultIcon", extension);
  std::snprintf(value, sizeof value, "%s,%d", program, iconIndex);
  WriteClassValue(name, nullptr, value);
  std::snprintf(value, sizeof value,
                "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.%s", extension);
  HKEY choice;
  // The user's own choice of program in Explorer takes precedence over the class, so it is removed
  // for the registration to take effect. The key is opened, not created: without one there is
  // nothing to remove.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, value, 0, KEY_ALL_ACCESS, &choice) == ERROR_SUCCESS) {
    RegDeleteValueA(choice, "Application");
    RegCloseKey(choice);
  }
}

void RegisterShellFileTypes() {
  char program[260];
  ProgramPath(program, sizeof program);
  char expected[300], stored[300];
  std::snprintf(expected, sizeof expected, "%s,0", program);
  // The song icon entry holds the program's full path, so moving the program makes it differ and
  // all types are written again. Case is ignored, as in Windows paths. The || order ensures that
  // stored is compared only after a successful read.
  bool needed = !ReadClassDefault("trkfile\\DefaultIcon", stored, sizeof stored) ||
                lstrcmpiA(stored, expected) != 0 ||
                !ReadClassDefault("setfile\\DefaultIcon", stored, sizeof stored);
  if (!needed) return;
  char text[400];
  WriteClassValue(".trk", nullptr, "trkfile");
  // An empty NullFile value makes Explorer offer a new, empty song file in its New menu.
  WriteClassValue(".trk\\ShellNew", "NullFile", "");
  std::snprintf(text, sizeof text, "%s Song", ProductName);
  WriteClassValue("trkfile", nullptr, text);
  WriteClassValue("trkfile\\DefaultIcon", nullptr, expected);
  // The path is quoted, and so is the file the shell passes.
  std::snprintf(text, sizeof text, "\"%s\" \"%%1\"", program);
  // The doubled percent sign in the format prints as one, so the stored command ends in "%1",
  // which the shell replaces with the file's path.
  WriteClassValue("trkfile\\Shell\\open\\command", nullptr, text);
  // Starts at 1 because entry 0, the song type, was written above along with its open command.
  for (int i = 1; i < ShellFileTypeCount; ++i) {
    const ShellFileType& t = ShellFileTypes[i];
    char description[100];
    if (t.description)
      std::snprintf(description, sizeof description, "%s", t.description);
    else
      std::snprintf(description, sizeof description, "%s%s", ProductName, t.suffix);
    RegisterFileType(t.extension, t.iconIndex, description);
  }
}

void AddToRecentDocuments(const char* path) {
  // The test matters: SHAddToRecentDocs clears the whole recent list when it is given a null
  // pointer.
  if (path && path[0]) SHAddToRecentDocs(SHARD_PATHA, path);
}
