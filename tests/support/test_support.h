// Helpers every test program shares.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace corvina_test {

// Called once by the test main before any test runs.
void InstallTestEnvironment();

// A fresh, empty folder for one test, removed again by the destructor.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }
  // path() joined with a file name, with the platform's separator.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// Absolute path of a file below the source tree (forward slashes accepted).
std::string SourcePath(const std::string& relative);

// Whole file contents; empty when it cannot be read.
std::string ReadWholeFile(const std::string& path);
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// The bytes of a 16-bit stereo PCM WAV file holding the interleaved frames.
std::string StereoWav16(const std::vector<int16_t>& frames, int rate);
// Runs a shell command (native builds only) and gives its standard output.
std::string CommandOutput(const std::string& command);

}  // namespace corvina_test
