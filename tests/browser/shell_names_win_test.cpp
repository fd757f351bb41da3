// The favourites list of the browser bar under Wine: a favourite in the documents folder or the
// shared documents reads with the shell's name of that folder, one under the desktop stays
// relative to it, others keep their paths; the real combo box of the bar shows those texts.
#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "browser/folder_navigation.h"
#include "browser/folder_navigation_win.h"
#include "browser/shell_names_win.h"

namespace shell_names_test {
namespace {

struct ShellFolder {
  std::string path, name;
};

// Where the shell keeps a special folder and what it calls it (its display name by item id).
ShellFolder SpecialFolder(int csidl) {
  char path[MAX_PATH] = "";
  if (!SHGetSpecialFolderPathA(nullptr, path, csidl, FALSE)) return {};
  LPITEMIDLIST id = nullptr;
  if (FAILED(SHGetSpecialFolderLocation(nullptr, csidl, &id))) return {};
  SHFILEINFOA info{};
  SHGetFileInfoA(reinterpret_cast<LPCSTR>(id), 0, &info, sizeof info, SHGFI_PIDL | SHGFI_DISPLAYNAME);
  CoTaskMemFree(id);
  return {path, info.szDisplayName};
}

std::string Shown(const std::string& favourite, const std::string& desktop = "", const std::string& data = "") {
  char out[FolderPathSize] = "";
  FavouriteShellDisplayName(favourite.c_str(), desktop.c_str(), data.c_str(), out, sizeof out);
  return out;
}

TEST(ShellNamesWin, DocumentsFoldersReadWithTheShellsNames) {
  for (int csidl : {CSIDL_PERSONAL, CSIDL_COMMON_DOCUMENTS}) {
    const ShellFolder folder = SpecialFolder(csidl);
    SCOPED_TRACE(folder.path + " = " + folder.name);
    ASSERT_FALSE(folder.path.empty());
    ASSERT_FALSE(folder.name.empty());
    EXPECT_EQ(folder.name.find(':'), std::string::npos);
    EXPECT_EQ(Shown(folder.path + "\\Songs\\Live\\"), folder.name + "\\Songs\\Live");
    EXPECT_EQ(Shown(folder.path + "\\"), folder.name);
    char name[MAX_PATH];
    ASSERT_TRUE(GetFolderDisplayName(folder.path.c_str(), name, sizeof name));
  }
}

TEST(ShellNamesWin, DesktopAndDataFolderFormsComeFirst) {
  const ShellFolder documents = SpecialFolder(CSIDL_PERSONAL);
  ASSERT_FALSE(documents.path.empty());
  // With the documents folder as the desktop the favourite reads relative to it.
  EXPECT_EQ(Shown(documents.path + "\\Songs\\", documents.path), "Songs");
  EXPECT_EQ(Shown("C:\\Corvina\\Samples\\", "", "C:\\Corvina\\"), "Corvina\\Samples");
  EXPECT_EQ(Shown("C:\\Samples\\Drums\\"), "C:\\Samples\\Drums");
  EXPECT_EQ(Shown("D:\\"), "D:\\");
}

LRESULT CALLBACK PlainWindow(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

TEST(ShellNamesWin, FavouritesComboShowsTheShellsNames) {
  const ShellFolder documents = SpecialFolder(CSIDL_PERSONAL);
  ASSERT_FALSE(documents.path.empty());
  WNDCLASSA wc{};
  wc.lpfnWndProc = PlainWindow;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "ShellNamesBar";
  RegisterClassA(&wc);
  HWND bar = CreateWindowA("ShellNamesBar", "", WS_OVERLAPPEDWINDOW, 0, 0, 800, 200, nullptr, nullptr,
                           wc.hInstance, nullptr);
  ASSERT_TRUE(bar);
  HWND combo = CreateWindowA("COMBOBOX", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 700, 200, bar,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(BrowserFolderCombo)), wc.hInstance, nullptr);
  ASSERT_TRUE(combo);
  char favourites[2][FolderPathSize] = {};
  std::snprintf(favourites[0], FolderPathSize, "%s\\Songs\\", documents.path.c_str());
  std::snprintf(favourites[1], FolderPathSize, "C:\\Samples\\");
  char (*savedFavourites)[FolderPathSize] = FavouriteFolders;
  const int32_t savedCount = FavouriteCount;
  FavouriteFolders = favourites;
  FavouriteCount = 2;
  RefillFolderCombo(bar, true);
  FavouriteFolders = savedFavourites;
  FavouriteCount = savedCount;
  std::vector<std::string> shown;
  const int n = static_cast<int>(SendMessageA(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    char text[FolderPathSize] = "";
    SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
    shown.push_back(text);
  }
  DestroyWindow(bar);
  EXPECT_EQ(shown, (std::vector<std::string>{documents.name + "\\Songs", "C:\\Samples"}));
}

}  // namespace
}  // namespace shell_names_test
