// Natively there is no menu and no shell: the recent files live only in their slots.
#include "app/recent_files.h"

namespace recent_platform {

bool MenuHasRecentItems() { return false; }
void AppendMenuItem(int, const char*) {}
void DeleteMenuItem(int) {}
void ReadFolders(char* commonDocuments, char* personal, char* nethood, int size) {
  if (size <= 0) return;
  commonDocuments[0] = personal[0] = nethood[0] = 0;
}

}  // namespace recent_platform
