// The encoder library as the tests bind it: from the folder the build put it in, as the program
// binds it from its own folder.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "base/app_state.h"
#include "samples/mp3_encoder.h"

namespace corvina_test {

// The folder of the build's encoder library, with its trailing separator.
inline std::string EncoderLibraryFolder() {
  const std::string path = NLAME_PATH;
  return path.substr(0, path.find_last_of("/\\") + 1);
}

// Loads the build's encoder library; the program folder is put back after. True when loaded.
inline bool LoadBuildEncoder() {
  char saved[sizeof ProgramFolder];
  std::memcpy(saved, ProgramFolder, sizeof saved);
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", EncoderLibraryFolder().c_str());
  LoadMp3Encoder();
  std::memcpy(ProgramFolder, saved, sizeof saved);
  return Mp3EncoderLoaded();
}

}  // namespace corvina_test
