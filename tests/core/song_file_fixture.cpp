/*
 * Runs a byte string through the safe write in order, begin, write, then commit or abandon, and
 * returns true for a successful commit alone.
 */
#include "tests/core/song_file_fixture.h"

#include "core/safe_replace.h"

namespace song_file_test {

bool SaveBytesSafely(const std::string& path, const std::string& bytes, bool commit) {
  SafeFileWrite w;
  if (!BeginSafeFileWrite(&w, path.c_str())) return false;
  SafeWriteBytes(&w, bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (!commit) {
    AbandonSafeFileWrite(&w);
    return false;
  }
  return CommitSafeFileWrite(&w);
}

}  // namespace song_file_test
