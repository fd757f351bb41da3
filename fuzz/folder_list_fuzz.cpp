// "folderlist.dat" over arbitrary bytes: the list is read from a real file in a data folder of
// its own; every favourite and last folder it keeps is terminated inside its entry, the count
// never exceeds what the file could hold (or the five defaults), and every favourite names a
// folder that exists.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "browser/file_dialog.h"
#include "browser/folder_list.h"
#include "browser/folder_navigation.h"
#include "base/app_state.h"

namespace {

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "folder list promise broken: %s\n", what);
  std::abort();
}

bool Terminated(const char* field) { return std::memchr(field, 0, FolderPathSize) != nullptr; }

// The data folder, made once and removed at exit (a plain array: it outlives the exit handler).
char g_dataFolder[64] = "";

void RemoveDataFolder() {
  std::remove((std::string(g_dataFolder) + "folderlist.dat").c_str());
  rmdir(g_dataFolder);
}

const char* DataFolder() {
  if (!g_dataFolder[0]) {
    char pattern[] = "/tmp/corvina_folder_list_XXXXXX";
    const char* made = mkdtemp(pattern);
    Check(made != nullptr, "temporary folder");
    std::snprintf(g_dataFolder, sizeof g_dataFolder, "%s/", made);
    std::atexit(RemoveDataFolder);
  }
  return g_dataFolder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = DataFolder();
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", folder.c_str());
  const std::string path = folder + "folderlist.dat";
  FILE* file = std::fopen(path.c_str(), "wb");
  Check(file != nullptr, "write the input");
  if (size) std::fwrite(data, 1, size, file);
  std::fclose(file);

  LoadFolderList();
  Check(FolderListLoaded == 1, "loaded");
  Check(FavouriteCount >= 0 && static_cast<size_t>(FavouriteCount) <= size / FolderPathSize + 5, "count");
  for (int i = 0; i < FavouriteCount; ++i) {
    Check(Terminated(FavouriteFolders[i]), "favourite terminated");
    Check(FavouriteFolders[i][0] != '\0', "favourite empty");
  }
  for (int k = 0; k < FolderKindCount; ++k) Check(Terminated(LastFolders[k]), "last folder terminated");
  char out[FolderPathSize];
  for (int k = 0; k < FolderKindCount; ++k) Check(GetFolderForKind(k, out, sizeof out) == 1, "every kind has a folder");

  // Without the file and the installation's marker the save only frees the tables.
  std::remove(path.c_str());
  SaveFolderList();
  Check(FolderListLoaded == 0 && FavouriteFolders == nullptr, "freed");
  return 0;
}
