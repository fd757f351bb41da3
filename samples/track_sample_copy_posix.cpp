// The temporary file of the sample copy, natively in $TMPDIR (or /tmp).
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>

#include "samples/track_sample_copy.h"

bool MakeTemporaryFile(const char* prefix, char* out, size_t size) {
  const char* folder = getenv("TMPDIR");
  if (!folder || !folder[0]) folder = "/tmp";
  const int n = std::snprintf(out, size, "%s/%sXXXXXX", folder, prefix);
  if (n < 0 || static_cast<size_t>(n) >= size) return false;
  const int fd = mkstemp(out);
  if (fd < 0) return false;
  close(fd);
  return true;
}
