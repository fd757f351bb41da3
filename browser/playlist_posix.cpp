// Natively the playlist has no window: the refreshes do nothing, and a file's time comes from
// the file system. No media player is registered.
#include <sys/stat.h>

#include <climits>

#include "browser/playlist.h"

void* PlaylistWindowHandle = nullptr;

bool IsPlaylistWindowOpen() { return PlaylistWindowHandle != nullptr; }
void OpenPlaylistWindow() {}
void ClosePlaylistWindow() { PlaylistPlayAll = 0; }
void RefillPlaylist(int) {}
void RepaintPlaylistWindow() {}

int32_t GetFileModTime(const char* path) {
  struct stat info;
  if (!path || stat(path, &info) != 0) return -1;
  if (info.st_mtime < 0) return 0;
  return info.st_mtime > INT32_MAX ? INT32_MAX : static_cast<int32_t>(info.st_mtime);
}

namespace playlist_platform {
bool FindMediaPlayer(char* path, size_t, char* friendlyName, size_t) {
  path[0] = 0;
  friendlyName[0] = 0;
  return false;
}
void SelectListEntry(int) {}
void PostCommand(int) {}
}  // namespace playlist_platform
