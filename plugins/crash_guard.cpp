// The crash guard files "plugerr.dat" and "asioerr.dat" and the questions about failed plug-ins.
#include "plugins/crash_guard.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/file_io.h"
#include "base/message_dialog.h"
#include "song/song_model.h"
#include "base/settings_file.h"
#include "plugins/host_platform.h"
#include "plugins/plugin_state.h"
#include "plugins/plugin_table.h"
#include "plugins/vst_loader.h"
#include "samples/progress_dialog.h"

namespace {

// Set when a retry question is closed without Yes, No or Cancel. From then on AskRetryFailedPlugin
// keeps each failed plug-in out without asking, until ResetRetryQuestions clears it.
bool g_spareQuestions = false;

void MarkerPath(const char* name, char* out, size_t size) {
  char folder[260];
  // The name is joined on without a separator, so the data folder has to end in one.
  GetDataFolder(folder);
  std::snprintf(out, size, "%s%s", folder, name);
}

void WriteMarker(const char* name, const char* key, const char* displayName) {
  char path[320];
  MarkerPath(name, path, sizeof path);
  FileHandle file = OpenFileHandle(path, FileModeCreate, 0);
  if (file == InvalidFileHandle) return;  // the guard is simply absent
  // Zeroed and written at full size whatever the lengths of the texts, because ParseCrashMarker
  // refuses a file shorter than both fields.
  char fields[CrashMarkerSize] = {};
  CopyText(fields, CrashMarkerFieldSize, key);
  CopyText(fields + CrashMarkerFieldSize, CrashMarkerFieldSize, displayName);
  WriteFileBytes(file, fields, sizeof fields);
  CloseFileHandle(file);
}

void RemoveMarker(const char* name) {
  char path[320];
  MarkerPath(name, path, sizeof path);
  DeleteFileAt(path);
}

// Reads and deletes a marker; false when there was none that could be read.
bool TakeMarker(const char* name, char* key, char* displayName) {
  char path[320];
  MarkerPath(name, path, sizeof path);
  FileHandle file = OpenFileHandle(path, FileModeRead, 0);
  if (file == InvalidFileHandle) return false;
  uint8_t bytes[CrashMarkerSize] = {};
  uint32_t n = ReadFileBytes(file, bytes, sizeof bytes);
  CloseFileHandle(file);
  // Deleted before its contents are judged, so a damaged marker does not come back at the next
  // start. The handle is closed first, since Windows refuses to delete a file that is open without
  // delete sharing.
  DeleteFileAt(path);
  return ParseCrashMarker(bytes, n, key, displayName);
}

}  // namespace

bool ParseCrashMarker(const uint8_t* bytes, size_t size, char* key, char* displayName) {
  // Both outputs are emptied first, so a false result still leaves valid texts. Each must have
  // room for CrashMarkerFieldSize bytes.
  key[0] = displayName[0] = '\0';
  if (!bytes || size < CrashMarkerSize) return false;
  std::memcpy(key, bytes, CrashMarkerFieldSize);
  std::memcpy(displayName, bytes + CrashMarkerFieldSize, CrashMarkerFieldSize);
  // The last byte of each field is overwritten, so a field filled to the end without a terminator
  // keeps 255 characters and cannot be read past its buffer.
  key[CrashMarkerFieldSize - 1] = '\0';
  displayName[CrashMarkerFieldSize - 1] = '\0';
  return true;
}

void WritePluginCrashMarker(const char* key, const char* displayName) { WriteMarker("plugerr.dat", key, displayName); }
void RemovePluginCrashMarker() { RemoveMarker("plugerr.dat"); }
void WriteAsioCrashMarker(const char* key, const char* displayName) { WriteMarker("asioerr.dat", key, displayName); }
void RemoveAsioCrashMarker() { RemoveMarker("asioerr.dat"); }

bool PluginCrashMarkerExists() {
  char path[320];
  MarkerPath("plugerr.dat", path, sizeof path);
  // Only looks; the marker stays in place for CheckPluginCrashMarker to take.
  return FileExists(path) != 0;
}

bool CheckPluginCrashMarker() {
  char key[CrashMarkerFieldSize];
  char name[CrashMarkerFieldSize];
  if (!TakeMarker("plugerr.dat", key, name) || !key[0] || !name[0]) return false;
  const char* title = CompareNoCase(key, name) == 0 ? "VST Plugins" : "DX Plugins";
  char text[CrashMarkerFieldSize + 200];
  std::snprintf(text, sizeof text,
                "%s has caused an unexpected memory error.\r\n\r\nYou should rerun the plugin settings "
                "option to configure any remaining plugins.",
                name);
  ShowAppMessage(MainWindow, text, title, MessageOk | MessageIconStop);
  // The stored 1 is what AskRetryFailedPlugin looks for when it decides whether to ask about this
  // plug-in.
  WritePluginException(key, 1);
  return true;
}

void CheckAsioCrashMarker() {
  char key[CrashMarkerFieldSize];
  char name[CrashMarkerFieldSize];
  if (!TakeMarker("asioerr.dat", key, name) || !key[0]) return;
  // Leaves room for each byte of the key to become three characters, plus the terminator.
  char encoded[CrashMarkerFieldSize * 3 + 1];
  EncodeSettingsKey(key, encoded, sizeof encoded);
  // A driver without an entry was never enabled by the driver search: nothing to do.
  if (ReadIniInt("ASIO Disabled", encoded, 1, SettingsFilePath) != 0) return;
  // Reached only when the stored entry is 0: the default of 1 makes a missing entry look like a
  // disabled one, and both return above. The driver is disabled even if the marker has no display
  // name; only the message needs that.
  WriteIniInt("ASIO Disabled", encoded, 1, SettingsFilePath);
  if (!name[0]) return;
  char file[CrashMarkerFieldSize];
  // Finds the part after the last separator of either kind: "C:\drv\asio.dll" gives "asio.dll",
  // and a key without separators is shown whole.
  const char* base = key;
  for (const char* p = key; *p; ++p)
    if (*p == '\\' || *p == '/') base = p + 1;
  CopyText(file, sizeof file, base);
  char text[CrashMarkerFieldSize * 2 + 400];
  std::snprintf(text, sizeof text,
                "There was previously a memory error while loading the following ASIO driver:\r\n\r\n%s "
                "(%s)\r\n\r\nYou may need to reinstall the software for this device, or uninstall it if "
                "the device is no longer available on your system.\r\n\r\nThis ASIO device has been "
                "disabled, and can be re-enabled from the Audio Settings window.",
                name, file);
  ShowAppMessage(MainWindow, text, "ASIO Devices", MessageOk | MessageIconStop);
}

void ResetRetryQuestions() { g_spareQuestions = false; }

int AskRetryFailedPlugin(const char* key, const char* displayName, int vst) {
  if (!key || !displayName || !key[0] || !displayName[0]) return 0;
  if (ReadPluginException(key, 0) != 1) return 0;
  if (g_spareQuestions) return 1;
  char shown[CrashMarkerFieldSize];
  CopyText(shown, sizeof shown, displayName);
  // The cast to unsigned char is needed because toupper is undefined for negative values, which
  // characters above 127 have where char is signed.
  if (vst)
    for (char* p = shown; *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  char text[CrashMarkerFieldSize + 128];
  std::snprintf(text, sizeof text,
                "There was previously an error loading %s\r\n\r\nWould you like to try reloading this plugin?",
                shown);
  // While the progress dialog is open it owns the question, otherwise the main window does.
  WindowHandle owner = ProgressDialogState.Dialog ? ProgressDialogState.Dialog : MainWindow;
  const int answer = ShowAppMessage(owner, text, vst ? "VST Plugins" : "DX Plugins",
                                    MessageYesNoCancel | MessageIconQuestion);
  switch (answer) {
    case AnswerYes:
      // Clears the failure, so this plug-in loads now and is not asked about again unless it is
      // marked anew. No leaves the 1 in place, and the question returns in a later scan.
      WritePluginException(key, 0);
      return 0;
    case AnswerNo:
      return 1;
    case AnswerCancel:
      // Cancel keeps this plug-in out and also raises the progress dialog's cancel flag.
      ProgressDialogState.Cancel.store(1);
      return 1;
    default:
      g_spareQuestions = true;
      return 1;
  }
}

bool IsLoadablePluginName(const char* path) {
  if (!path) return false;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  char stem[PluginPathSize];
  CopyText(stem, sizeof stem, name);
  // Only the last extension is cut: "NLAME.dll" becomes "NLAME" and is refused whatever its case,
  // while "nlame.old.dll" becomes "nlame.old" and passes.
  if (char* dot = std::strrchr(stem, '.')) *dot = '\0';
  return CompareNoCase(stem, "nlame") != 0 && CompareNoCase(stem, "libmad") != 0;
}
