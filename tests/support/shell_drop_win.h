// A drop handle holding files, as the shell makes it for WM_DROPFILES: ANSI names after a
// DROPFILES header, the drop point in the receiving window's client pixels. The receiver
// releases it with DragFinish.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <cstring>
#include <string>
#include <vector>

namespace corvina_test {

inline HDROP ShellDrop(const std::vector<std::string>& files, POINT point) {
  size_t bytes = sizeof(DROPFILES) + 1;
  for (const std::string& f : files) bytes += f.size() + 1;
  HGLOBAL memory = GlobalAlloc(GHND, bytes);
  auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
  drop->pFiles = sizeof(DROPFILES);
  drop->pt = point;
  drop->fNC = FALSE;
  drop->fWide = FALSE;
  char* names = reinterpret_cast<char*>(drop) + sizeof(DROPFILES);
  for (const std::string& f : files) {
    std::memcpy(names, f.c_str(), f.size() + 1);
    names += f.size() + 1;
  }
  GlobalUnlock(memory);
  return static_cast<HDROP>(memory);
}

}  // namespace corvina_test
