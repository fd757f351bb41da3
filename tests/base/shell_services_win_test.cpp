// The shell services against the real registry and process start of Wine: the file types point
// at the running program and are rewritten only when it moved; programs start by their exact
// path, so a program of a similar name earlier on a search never runs instead.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "base/app_state.h"
#include "base/shell_services.h"

namespace {

std::string ClassDefault(const std::string& key, const char* valueName = nullptr) {
  HKEY handle;
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
    return "<no key>";
  char value[600] = "";
  DWORD size = sizeof value - 1, type = 0;
  LONG result = RegQueryValueExA(handle, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS) return "<no value>";
  value[size < sizeof value ? size : sizeof value - 1] = '\0';
  return value;
}

void SetClassDefault(const std::string& key, const std::string& value) {
  HKEY handle;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &handle, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>(value.size() + 1));
  RegCloseKey(handle);
}

std::string ThisProgram() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, n);
}

TEST(ShellFileTypesRegistry, TypesPointAtTheProgramAndAreRewrittenWhenItMoved) {
  const std::string program = ThisProgram();
  // A registration from elsewhere: the program file has moved since.
  SetClassDefault("trkfile\\DefaultIcon", "C:\\Old Place\\Corvina.exe,0");
  RegisterShellFileTypes();
  EXPECT_EQ(ClassDefault(".trk"), "trkfile");
  EXPECT_EQ(ClassDefault(".trk\\ShellNew", "NullFile"), "");
  EXPECT_EQ(ClassDefault("trkfile"), std::string(ProductName) + " Song");
  EXPECT_EQ(ClassDefault("trkfile\\DefaultIcon"), program + ",0");
  EXPECT_EQ(ClassDefault("trkfile\\Shell\\open\\command"), "\"" + program + "\" \"%1\"");
  struct {
    const char* extension;
    std::string description;
    int icon;
  } types[] = {
      {"set", "MultiSample Set", 1},
      {"kit", "Midi Drum Kit", 1},
      {"mdf", "Midi Sound", 2},
      {"seq", "Note Sequence", 4},
      {"qxc", "Colour Scheme", 5},
      {"tkl", "Mix File", 0},
      {"qx8", std::string(ProductName) + " Track Tool", 9},
      {"qx4", std::string(ProductName) + " Midi Effect", 6},
      {"qxp", std::string(ProductName) + " Playlist", 10},
      {"qx6", "DirectX Preset", 6},
  };
  for (const auto& t : types) {
    SCOPED_TRACE(t.extension);
    std::string cls = std::string(t.extension) + "file";
    EXPECT_EQ(ClassDefault(std::string(".") + t.extension), cls);
    EXPECT_EQ(ClassDefault(cls), t.description);
    EXPECT_EQ(ClassDefault(cls + "\\DefaultIcon"), program + "," + std::to_string(t.icon));
    EXPECT_EQ(ClassDefault(cls + "\\Shell\\open\\command"), "<no key>") << "only songs open";
  }

  // A start from the same place writes nothing.
  SetClassDefault("qx6file", "changed by the user");
  RegisterShellFileTypes();
  EXPECT_EQ(ClassDefault("qx6file"), "changed by the user");
  // After a move every type is written again.
  SetClassDefault("trkfile\\DefaultIcon", "C:\\Old Place\\Corvina.exe,0");
  RegisterShellFileTypes();
  EXPECT_EQ(ClassDefault("qx6file"), "DirectX Preset");
}

// While it lives, the copies of this test program that a test starts run none of its tests:
// they only write the report their argument asks for.
class ChildrenRunNoTests {
 public:
  ChildrenRunNoTests() {
    char saved[256];
    had_ = GetEnvironmentVariableA("GTEST_FILTER", saved, sizeof saved) > 0;
    if (had_) saved_ = saved;
    SetEnvironmentVariableA("GTEST_FILTER", "-*");
  }
  ~ChildrenRunNoTests() { SetEnvironmentVariableA("GTEST_FILTER", had_ ? saved_.c_str() : nullptr); }

 private:
  bool had_ = false;
  std::string saved_;
};

// Waits up to 30 s for a file to appear.
bool Appears(const std::string& path) {
  for (int i = 0; i < 300; ++i) {
    if (GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

TEST(ShellProgramStarts, TheExactProgramStartsWithItsArgumentsWhole) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  std::string root = std::string(temp) + "corvina-start-" + std::to_string(GetCurrentProcessId());
  std::string spaced = root + "\\tool folder";
  std::string outputs = root + "\\out put";
  CreateDirectoryA(root.c_str(), nullptr);
  CreateDirectoryA(spaced.c_str(), nullptr);
  CreateDirectoryA(outputs.c_str(), nullptr);
  // The program lies in a folder with a blank. A file named after the part before the blank is
  // what a search of an unquoted command line would try first; it is no program, so such a
  // start would fail and no report would come.
  std::string program = spaced + "\\runner.exe";
  std::string decoy = root + "\\tool.exe";
  ASSERT_TRUE(CopyFileA(ThisProgram().c_str(), program.c_str(), FALSE));
  HANDLE file = CreateFileA(decoy.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "not a program", 13, &written, nullptr);
  CloseHandle(file);

  // The copy of this test program runs no test and writes its report where the argument says.
  ChildrenRunNoTests quiet;
  std::string report = outputs + "\\report one.xml";
  std::string arguments = QuoteArgument(("--gtest_output=xml:" + report).c_str());
  EXPECT_EQ(RunProgramAndWait(program.c_str(), arguments.c_str(), 0), 1);
  EXPECT_TRUE(Appears(report)) << "the program did not run with its argument whole";

  std::string second = outputs + "\\report two.xml";
  arguments = QuoteArgument(("--gtest_output=xml:" + second).c_str());
  EXPECT_EQ(StartProgram(program.c_str(), arguments.c_str(), SW_HIDE), 1);
  EXPECT_TRUE(Appears(second));

  // A program that is not there starts nothing, not even a namesake found by a search.
  std::string missing = root + "\\tool folder\\absent.exe";
  EXPECT_EQ(StartProgram(missing.c_str(), "", SW_HIDE), 0);
  EXPECT_EQ(RunProgramAndWait(missing.c_str(), "", 0), 0);

  // The starts have ended once their reports are there; give them a moment to let go of the files.
  for (int i = 0; i < 50 && !DeleteFileA(program.c_str()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  DeleteFileA(decoy.c_str());
  DeleteFileA(report.c_str());
  DeleteFileA(second.c_str());
  RemoveDirectoryA(outputs.c_str());
  RemoveDirectoryA(spaced.c_str());
  RemoveDirectoryA(root.c_str());
}

// The web page opens through the program registered for ".htm" pages, and through the Windows
// initialisation file's "htm" entry when the registry names none; the address arrives whole.
TEST(ShellWebPages, ThePageOpensThroughTheRegisteredProgramOrTheIniEntry) {
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  std::string root = std::string(temp) + "corvina-web-" + std::to_string(GetCurrentProcessId());
  CreateDirectoryA(root.c_str(), nullptr);
  std::string browser = root + "\\page viewer.exe";
  ASSERT_TRUE(CopyFileA(ThisProgram().c_str(), browser.c_str(), FALSE));
  const std::string savedPageClass = ClassDefault(".htm");
  char savedIni[300];
  GetProfileStringA("Extensions", "htm", "", savedIni, sizeof savedIni);

  // The "address" is an argument the copied test program understands: where to write its report.
  ChildrenRunNoTests quiet;
  auto open = [&](const std::string& report) {
    return OpenWebPage(("--gtest_output=xml:" + report).c_str());
  };
  SetClassDefault(".htm", "corvinatestpage");
  SetClassDefault("corvinatestpage\\shell\\open\\command", "\"" + browser + "\" -new \"%1\"");
  char found[300];
  EXPECT_EQ(IsWebBrowserAvailable(found), 1);
  EXPECT_EQ(std::string(found), browser);
  std::string first = root + "\\from registry.xml";
  EXPECT_NE(open(first), 0);
  EXPECT_TRUE(Appears(first));

  // No class for pages: the initialisation file's entry, cut at its first blank.
  SetClassDefault(".htm", "corvinanosuchclass");
  EXPECT_EQ(IsWebBrowserAvailable(found), 0);
  EXPECT_EQ(std::string(found), "");
  std::string shortPath(MAX_PATH, '\0');
  shortPath.resize(GetShortPathNameA(browser.c_str(), &shortPath[0], MAX_PATH));
  WriteProfileStringA("Extensions", "htm", (shortPath + " ^.htm").c_str());
  std::string second = root + "\\from ini.xml";
  EXPECT_NE(open(second), 0);
  EXPECT_TRUE(Appears(second));

  if (savedPageClass == "<no key>") {
    RegDeleteKeyA(HKEY_CLASSES_ROOT, ".htm");
  } else if (savedPageClass == "<no value>") {
    HKEY htm;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, ".htm", 0, KEY_ALL_ACCESS, &htm) == ERROR_SUCCESS) {
      RegDeleteValueA(htm, nullptr);
      RegCloseKey(htm);
    }
  } else {
    SetClassDefault(".htm", savedPageClass);
  }
  RegDeleteKeyA(HKEY_CLASSES_ROOT, "corvinatestpage\\shell\\open\\command");
  RegDeleteKeyA(HKEY_CLASSES_ROOT, "corvinatestpage\\shell\\open");
  RegDeleteKeyA(HKEY_CLASSES_ROOT, "corvinatestpage\\shell");
  RegDeleteKeyA(HKEY_CLASSES_ROOT, "corvinatestpage");
  WriteProfileStringA("Extensions", "htm", savedIni[0] ? savedIni : nullptr);
  for (int i = 0; i < 50 && !DeleteFileA(browser.c_str()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  DeleteFileA(first.c_str());
  DeleteFileA(second.c_str());
  RemoveDirectoryA(root.c_str());
}

}  // namespace
