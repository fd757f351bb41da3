// Where the main window starts, and the letter case of the program's folder.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "app/startup.h"

namespace {

TEST(MainWindowStart, RectangleFitsTheDesktop) {
  struct {
    int x, y, w, h;
    StartRectangle want;
  } cases[] = {
      {-1, -1, -1, -1, {0, 0, 100, 100}},        // nothing stored
      {50, 60, 0, 300, {0, 0, 100, 100}},        // a width of 0 is none stored
      {-20, -5, 800, 600, {0, 0, 800, 600}},     // negative corner becomes 0
      {100, 100, 800, 600, {100, 100, 800, 600}},
      {700, 10, 800, 600, {480, 10, 800, 600}},  // overhangs the right: moved left
      {30, 20, 2000, 600, {0, 20, 1280, 600}},   // wider than the desktop
      {0, 700, 800, 600, {0, 424, 800, 600}},    // overhangs the bottom: moved up
      {0, 5, 800, 1500, {0, 0, 800, 1024}},      // taller than the desktop
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w));
    StartRectangle r = FitMainWindowRectangle(c.x, c.y, c.w, c.h, 1280, 1024);
    EXPECT_EQ(r.x, c.want.x);
    EXPECT_EQ(r.y, c.want.y);
    EXPECT_EQ(r.width, c.want.width);
    EXPECT_EQ(r.height, c.want.height);
  }
}

// A file system whose folders are stored with these names.
const std::map<std::string, std::string> kFolders = {
    {"c:\\program files", "Program Files"},
    {"c:\\program files\\corvina", "Corvina"},
    {"c:\\program files\\corvina\\bin", "Bin"},
};

bool Lookup(const char* prefix, char* name, size_t size) {
  std::string key = prefix;
  for (char& ch : key) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  auto it = kFolders.find(key);
  if (it == kFolders.end() || it->second.size() >= size) return false;
  std::strcpy(name, it->second.c_str());
  return true;
}

TEST(MainWindowStart, FolderCaseComesFromTheFileSystem) {
  struct {
    const char* given;
    const char* want;
  } cases[] = {
      {"C:\\PROGRAM FILES\\corvina\\", "C:\\Program Files\\Corvina\\"},
      {"c:\\program files\\corvina\\bin\\", "c:\\Program Files\\Corvina\\Bin\\"},
      // A piece the search does not find puts the path back as given up to it.
      {"C:\\program files\\missing\\corvina\\", "C:\\program files\\missing\\corvina\\"},
      {"C:\\program files\\corvina\\missing\\", "C:\\program files\\corvina\\missing\\"},
      {"C:\\", "C:\\"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    char path[260];
    std::strcpy(path, c.given);
    NormaliseFolderCase(path, sizeof path, Lookup);
    EXPECT_STREQ(path, c.want);
  }
}

TEST(MainWindowStart, RebuiltPathThatDoesNotFitLeavesThePath) {
  char path[20] = "C:\\program files\\";
  NormaliseFolderCase(path, 18, Lookup);  // "C:\Program Files\" needs 18 bytes with its end
  EXPECT_STREQ(path, "C:\\Program Files\\");
  char small[20] = "C:\\program files\\";
  NormaliseFolderCase(small, 17, Lookup);
  EXPECT_STREQ(small, "C:\\program files\\");
}

}  // namespace
