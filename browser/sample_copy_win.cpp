// The Windows side of copying samples: the shell's folder picker and its file operation, which
// copies or moves every file to its own target in one go, with the shell's progress and abort.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "browser/sample_copy.h"
#include "base/app_state.h"
#include "plugins/folder_picker.h"

namespace {

// A list of paths as the shell takes it: each terminated, the whole ended by a second zero.
std::string ShellPathList(const std::vector<std::string>& paths) {
  std::string list;
  for (const std::string& p : paths) {
    list += p;
    list.push_back('\0');
  }
  list.push_back('\0');
  return list;
}

}  // namespace

int PickSampleFolderOnScreen(int mode, const char* start, char* out, size_t size) {
  const bool move = mode == SampleMoveSelected;
  return PickFolderWithShell(MainWindow, move ? "Move Samples to Folder" : "Copy Samples to Folder",
                             move ? "Move the selected item(s) to the folder:" : "Copy the selected item(s) to the folder:",
                             start, out, size);
}

bool CopyFilesTogether(const std::vector<std::string>& sources, const std::vector<std::string>& targets, bool move) {
  if (sources.empty() || sources.size() != targets.size()) return sources.empty();
  const std::string from = ShellPathList(sources);
  const std::string to = ShellPathList(targets);
  SHFILEOPSTRUCTA op{};
  op.hwnd = static_cast<HWND>(MainWindow);
  op.wFunc = move ? FO_MOVE : FO_COPY;
  op.pFrom = from.c_str();
  op.pTo = to.c_str();
  op.fFlags = FOF_MULTIDESTFILES | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
  const int result = SHFileOperationA(&op);
  return result == 0 && !op.fAnyOperationsAborted;
}

void SetNormalFileAttributes(const char* path) {
  if (path && path[0]) SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
}

void MakeFolderIfMissing(const char* folder) {
  if (folder && folder[0]) CreateDirectoryA(folder, nullptr);
}
