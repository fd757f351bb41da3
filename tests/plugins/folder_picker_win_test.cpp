// The shell's folder picker of the plug-in host opens on its start folder and gives it back when
// OK is pressed, also when the folders of its path changed after they were last listed (as a
// plug-in folder has when plug-ins were copied into it): under Wine their first listing then
// gives them a new access time, and the shell knows a folder by its times too.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "plugins/folder_picker.h"
#include "tests/support/folder_tree_win.h"

namespace folder_picker_win_test {

const char kTitle[] = "Test Folder Picker";

HWND FindPicker(int waitMs) {
  for (int waited = 0; waited < waitMs; waited += 50) {
    HWND w = FindWindowA(nullptr, kTitle);
    if (w && IsWindowVisible(w)) return w;
    Sleep(50);
  }
  return nullptr;
}

struct ChangedTree {
  const char* name;
  std::vector<const char*> folders;  // made one below the other; the last is the start folder
  bool lowered;                      // the start folder is given in lower case, with a backslash
};

class FolderPickerStartTest : public ::testing::TestWithParam<ChangedTree> {
 protected:
  void TearDown() override {
    for (auto at = made_.rbegin(); at != made_.rend(); ++at)
      RemoveDirectoryA(at->c_str());
  }
  // Makes the tree below a new folder of C:\ and gives the start folder as the disk spells it.
  // Each folder then has times of a day ago, written and read last then: a folder that changed
  // since it was last listed, whose next listing gives it a new access time.
  std::string MakeTree(const ChangedTree& tree) {
    static int serial = 0;
    std::string path = "C:\\corvina-picker-" + std::to_string(GetCurrentProcessId()) + "-" +
                       std::to_string(GetTickCount()) + "-" + std::to_string(++serial);
    Make(path);
    for (const char* folder : tree.folders) {
      path += "\\";
      path += folder;
      Make(path);
    }
    // The deepest first: opening a folder may list the one above it.
    for (auto at = made_.rbegin(); at != made_.rend(); ++at) Age(*at);
    return path;
  }

 private:
  void Make(const std::string& folder) {
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr)) << folder;
    made_.push_back(folder);
  }
  static void Age(const std::string& folder) {
    HANDLE h = CreateFileA(folder.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << folder;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER t{{now.dwLowDateTime, now.dwHighDateTime}};
    t.QuadPart -= 24ull * 3600 * 10000000;
    const FILETIME dayAgo{t.LowPart, t.HighPart};
    EXPECT_TRUE(SetFileTime(h, nullptr, &dayAgo, &dayAgo)) << folder;
    CloseHandle(h);
  }
  std::vector<std::string> made_;
};

TEST_P(FolderPickerStartTest, OpensOnTheStartFolderAndGivesItBack) {
  const ChangedTree& tree = GetParam();
  const std::string folder = MakeTree(tree);
  std::string start = folder;
  if (tree.lowered) {
    CharLowerA(&start[0]);
    start += "\\";
  }
  std::atomic<bool> found{false};
  std::string selected;
  std::thread driver([&] {
    HWND picker = FindPicker(15000);
    if (!picker) return;
    found = true;
    // What the tree shows once the picker has settled; a person presses OK on it.
    Sleep(300);
    selected = corvina_test::SelectedFolderName(picker);
    PostMessageA(picker, WM_COMMAND, IDOK, 0);
  });
  char chosen[MAX_PATH] = "";
  const int result = PickFolderWithShell(nullptr, kTitle, "Choose a folder", start.c_str(), chosen, sizeof chosen);
  driver.join();
  ASSERT_TRUE(found) << "the picker is titled as asked";
  EXPECT_EQ(selected, tree.folders.back()) << "the tree shows the start folder selected";
  EXPECT_EQ(result, 1);
  EXPECT_STRCASEEQ(chosen, folder.c_str());
}

INSTANTIATE_TEST_SUITE_P(
    ChangedFolders, FolderPickerStartTest,
    ::testing::Values(ChangedTree{"OneFolderDeep", {"Start"}, false},
                      ChangedTree{"ThreeFoldersDeepInLowerCase", {"install", "prog", "VstPlugins"}, true}),
    [](const ::testing::TestParamInfo<ChangedTree>& info) { return std::string(info.param.name); });

}  // namespace folder_picker_win_test
