// The presets folder picker of the program export, the shell's own: titled "Presets Folder", with
// the folder named in its prompt and selected, and the choice given back with its backslash; a
// cancel leaves the folder as it was.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "plugins/preset_files.h"
#include "tests/support/folder_tree_win.h"

namespace preset_folder_win_test {

HWND FindPresetsPicker(int waitMs) {
  for (int waited = 0; waited < waitMs; waited += 50) {
    HWND w = FindWindowA(nullptr, "Presets Folder");
    if (w && IsWindowVisible(w)) return w;
    Sleep(50);
  }
  return nullptr;
}

struct PromptSearch {
  std::string text;
};

BOOL CALLBACK TakePrompt(HWND child, LPARAM data) {
  char text[600] = {};
  GetWindowTextA(child, text, sizeof text);
  if (std::string(text).rfind("The currently selected folder", 0) != 0) return TRUE;
  reinterpret_cast<PromptSearch*>(data)->text = text;
  return FALSE;
}

// The text of the picker's prompt: the child whose text begins as the prompt does.
std::string PromptOf(HWND picker) {
  PromptSearch search;
  EnumChildWindows(picker, TakePrompt, reinterpret_cast<LPARAM>(&search));
  return search.text;
}

// The text of the picker tree's selected item, once it reads `wanted` or `waitMs` passed.
std::string WaitSelected(HWND picker, const char* wanted, int waitMs) {
  std::string text;
  for (int waited = 0; waited < waitMs; waited += 20) {
    const std::string now = corvina_test::SelectedFolderName(picker);
    if (!now.empty()) text = now;
    if (text == wanted) break;
    Sleep(20);
  }
  return text;
}

bool WaitEnabled(HWND button) {
  for (int waited = 0; waited < 10000 && !IsWindowEnabled(button); waited += 20) Sleep(20);
  return IsWindowEnabled(button) != FALSE;
}

class PresetFolderPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetPresetsFolderHook(nullptr);
    base_ = "C:\\corvina-presets-" + std::to_string(GetCurrentProcessId());
    // A folder left by an earlier run of the same process id (one that was stopped) is taken as
    // it is: the folders stay empty.
    for (const std::string& d : {base_, base_ + "\\Start", base_ + "\\Chosen"})
      ASSERT_TRUE(CreateDirectoryA(d.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) << d;
  }
  void TearDown() override {
    for (const char* d : {"\\Start", "\\Chosen", ""}) RemoveDirectoryA((base_ + d).c_str());
  }
  std::string base_;
};

TEST_F(PresetFolderPickerTest, TheChosenFolderComesBackWithItsBackslash) {
  const std::string chosen = base_ + "\\Chosen";
  std::atomic<bool> found{false};
  std::string prompt, selected;
  std::thread driver([&] {
    HWND picker = FindPresetsPicker(15000);
    if (!picker) return;
    found = true;
    Sleep(300);
    prompt = PromptOf(picker);
    // The selection is asked for again while the tree does not show it: on a busy machine the
    // picker may still be filling its tree, or selecting the starting folder, when the first
    // request comes; and a picker that keeps the starting folder then gets the click on the
    // chosen folder beside it that a person would give.
    for (int attempt = 0; attempt < 10 && selected != "Chosen"; ++attempt) {
      if (attempt % 2 == 0)
        SendMessageA(picker, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(chosen.c_str()));
      else
        corvina_test::SelectSiblingFolder(picker, "Chosen");
      selected = WaitSelected(picker, "Chosen", 1500);
    }
    HWND ok = GetDlgItem(picker, IDOK);
    PostMessageA(picker, WM_COMMAND, WaitEnabled(ok) ? IDOK : IDCANCEL, 0);
  });
  char folder[260];
  std::snprintf(folder, sizeof folder, "%s\\Start\\", base_.c_str());
  const int result = ChoosePresetsFolder(nullptr, folder);
  driver.join();
  ASSERT_TRUE(found) << "the picker's window is titled \"Presets Folder\"";
  std::string lowered = base_ + "\\start\\";
  CharLowerA(&lowered[0]);
  EXPECT_EQ(prompt, "The currently selected folder for your preset files is " + lowered);
  EXPECT_EQ(result, 1);
  ASSERT_EQ(selected, "Chosen");
  EXPECT_STRCASEEQ(folder, (chosen + "\\").c_str());
}

TEST_F(PresetFolderPickerTest, ACancelKeepsTheFolder) {
  std::atomic<bool> found{false};
  std::thread driver([&] {
    HWND picker = FindPresetsPicker(15000);
    if (!picker) return;
    found = true;
    Sleep(300);
    PostMessageA(picker, WM_COMMAND, IDCANCEL, 0);
  });
  char folder[260];
  std::snprintf(folder, sizeof folder, "%s\\Start\\", base_.c_str());
  const std::string before = folder;
  EXPECT_EQ(ChoosePresetsFolder(nullptr, folder), 0);
  driver.join();
  ASSERT_TRUE(found);
  EXPECT_EQ(before, folder);
}

}  // namespace preset_folder_win_test
