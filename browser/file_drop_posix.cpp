// Without a shell there are no dropped files: drops come only as paths (DropPathOnGrid).
#include "browser/file_drop.h"

int ReadDroppedFile(void*, char* path, size_t size, int*, int*) {
  if (path && size) path[0] = '\0';
  return 0;
}
