/*
 * Prepares the state the program starts from: the test run's environment settings, the settings
 * file's name, the modes set by switches, the letter case of a folder path and the main window's
 * rectangle. Results go into process-wide variables or the caller's buffers. ReadTestFolder has to
 * run before SetAppNames, which puts the settings file into TestFolder when one is set.
 * RecordStage marks how far start-up and shut-down have come and raises the test fault when its
 * stage is reached.
 */
#include "app/startup.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/breadcrumbs.h"
#include "base/heaps.h"

namespace {

bool EqualIgnoringCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  // Both texts must end together: "ab" against "abc" compares '\0' with 'c' and is unequal.
  return *a == *b;
}

// Appends text to a terminated buffer of size bytes; false when it does not fit.
bool Append(char* out, size_t size, const char* text, size_t n) {
  size_t used = std::strlen(out);
  // The 1 is the terminator: 5 characters used and 4 more need a size of 10. On false the buffer
  // is unchanged.
  if (used + n + 1 > size) return false;
  std::memcpy(out + used, text, n);
  out[used + n] = '\0';
  return true;
}

// A window that passes the desktop's edge is moved back inside, or, when it is longer than the
// desktop, starts at 0 with the desktop's length.
void FitAxis(int* start, int* length, int edge) {
  if (*start + *length <= edge) return;
  // With edge 1024, start 900 and length 300 become start 724; length 1200 becomes start 0 and
  // length 1024.
  if (*length < edge) {
    *start = edge - *length;
  } else {
    *start = 0;
    *length = edge;
  }
}

}  // namespace

int TestFaultCommand = 0;
uint32_t TestFaultStage = 0;

void RecordStage(uint32_t stage) {
  // Breadcrumb and log line come before the fault below, so both already name the stage that
  // faults.
  SetBreadcrumb(BreadcrumbUiThread, stage);
  char line[16];
  std::snprintf(line, sizeof line, "%u", static_cast<unsigned>(stage));
  AppendTestLog("stages.log", line);
  if (TestFaultStage != 0 && stage == TestFaultStage) {
    // A test run's fault on purpose: a write through a pointer the compiler cannot know is null.
    volatile int* volatile target = nullptr;
    *target = 1;
  }
}

void RecordTestEvent(const char* text) { AppendTestLog("events.log", text); }


void ReadTestFolder() {
  TestFolder[0] = '\0';
  TestFaultCommand = 0;
  TestFaultStage = 0;
  const char* folder = std::getenv("CORVINA_TEST_FOLDER");
  // Returning here leaves the fault settings at 0, so they count only together with a test folder.
  if (!folder || std::strlen(folder) >= sizeof TestFolder - 16) return;
  std::strcpy(TestFolder, folder);
  size_t n = std::strlen(TestFolder);
  while (n > 0 && (TestFolder[n - 1] == '\\' || TestFolder[n - 1] == '/')) TestFolder[--n] = '\0';
  const char* fault = std::getenv("CORVINA_TEST_FAULT_COMMAND");
  TestFaultCommand = fault ? std::atoi(fault) : 0;
  const char* stage = std::getenv("CORVINA_TEST_FAULT_STAGE");
  TestFaultStage = stage ? static_cast<uint32_t>(std::strtoul(stage, nullptr, 10)) : 0;
}

int SetAppNames() {
  // The 6 covers the backslash, ".ini" and the terminator.
  if (TestFolder[0] && std::strlen(TestFolder) + std::strlen(ProductName) + 6 < sizeof SettingsFilePath)
    std::snprintf(SettingsFilePath, sizeof SettingsFilePath, "%.200s\\%.40s.ini", TestFolder, ProductName);
  else
    std::snprintf(SettingsFilePath, sizeof SettingsFilePath, "%s.ini", ProductName);
  std::snprintf(PluginListFileName, sizeof PluginListFileName, "plugins.dat");
  return 1;
}

void ApplySwitches(const CommandLineSwitches& switches) {
  TestMode = switches.testMode;
  DebugLevel = switches.debugLevel;
  if (switches.vista) VistaMode = 1;
  if (switches.pluginIds) ShowPluginIds = 1;
  if (switches.noLoadError) StopOnLoadError = 0;
  if (switches.noBufferGuard) BufferGuardEnabled = 0;
}

// The path must end in a backslash to be changed: text after the last one is not rebuilt, so the
// final comparison fails and the path stays as it was.
void NormaliseFolderCase(char* path, size_t size, FolderNameLookup lookup) {
  if (!path || size == 0) return;
  char* rebuilt = static_cast<char*>(std::calloc(size, 1));
  char* prefix = static_cast<char*>(std::calloc(size, 1));
  char name[260];
  bool fits = rebuilt && prefix;
  for (const char* mark = fits ? std::strchr(path, '\\') : nullptr; mark && fits;
       mark = std::strchr(mark + 1, '\\')) {
    size_t length = static_cast<size_t>(mark - path);
    std::memcpy(prefix, path, length);
    prefix[length] = '\0';
    // "C:" and "C:\a" are too short for a lookup and are copied as given.
    if (length > 4 && lookup(prefix, name, sizeof name)) {
      fits = Append(rebuilt, size, name, std::strlen(name));
    } else {
      // The drive, or a piece the search does not find: the prefix as it stands.
      std::strcpy(rebuilt, prefix);
    }
    fits = fits && Append(rebuilt, size, "\\", 1);
  }
  if (fits && EqualIgnoringCase(rebuilt, path)) std::strcpy(path, rebuilt);
  std::free(prefix);
  std::free(rebuilt);
}

StartRectangle FitMainWindowRectangle(int storedX, int storedY, int storedWidth, int storedHeight,
                                      int desktopRight, int desktopBottom) {
  StartRectangle r{0, 0, 100, 100};
  // No stored size: a small stand-by rectangle, since CreateMainWindow then shows the window
  // maximised.
  if (storedWidth <= 0) return r;
  r.x = storedX < 0 ? 0 : storedX;
  r.y = storedY < 0 ? 0 : storedY;
  r.width = storedWidth;
  r.height = storedHeight;
  FitAxis(&r.x, &r.width, desktopRight);
  FitAxis(&r.y, &r.height, desktopBottom);
  return r;
}
