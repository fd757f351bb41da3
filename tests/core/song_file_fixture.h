// Helpers shared by the song file tests.
#pragma once

#include <string>

namespace song_file_test {

// Writes bytes to path through the safe replace; true when the file now holds them.
bool SaveBytesSafely(const std::string& path, const std::string& bytes, bool commit = true);

}  // namespace song_file_test
