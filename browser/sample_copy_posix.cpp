// Natively the samples are copied file by file (or renamed for a move); there is no picker.
#include <sys/stat.h>

#include <cstdio>
#include <cstdint>

#include "browser/sample_copy.h"

int PickSampleFolderOnScreen(int, const char*, char* out, size_t size) {
  if (out && size) out[0] = 0;
  return 0;
}

bool CopyFilesTogether(const std::vector<std::string>& sources, const std::vector<std::string>& targets, bool move) {
  if (sources.size() != targets.size()) return false;
  for (size_t i = 0; i < sources.size(); ++i) {
    if (move && std::rename(sources[i].c_str(), targets[i].c_str()) == 0) continue;
    if (!CopyFileBuffered(sources[i].c_str(), targets[i].c_str(), 0, UINT32_MAX)) return false;
    if (move) std::remove(sources[i].c_str());
  }
  return true;
}

void SetNormalFileAttributes(const char*) {}

void MakeFolderIfMissing(const char* folder) {
  if (folder && folder[0]) mkdir(folder, 0777);
}
