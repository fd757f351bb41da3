/*
 * Serves tests with files and sample data. Temporary folders go when their object does, whole
 * files are read and written as binary, and WAV bytes are put together in memory. A file that
 * cannot be opened gives an empty string or false, while failing to make a temporary folder ends
 * the program.
 */
#include "tests/support/test_support.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

namespace corvina_test {

void InstallTestEnvironment() {}

TempFolder::TempFolder() {
  static std::atomic<unsigned> counter{0};
  std::random_device rd;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The counter keeps names apart within this process even if the random numbers repeat.
    std::filesystem::path p = base / ("corvina-test-" + std::to_string(rd()) + "-" +
                                      std::to_string(counter.fetch_add(1)));
    std::error_code ec;
    // create_directory gives false for a folder that is already there, so only a new one is taken.
    if (std::filesystem::create_directory(p, ec)) {
      path_ = p.string();
      return;
    }
  }
  std::fprintf(stderr, "cannot create a temporary folder in %s\n", base.string().c_str());
  std::abort();
}

TempFolder::~TempFolder() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempFolder::File(const std::string& name) const {
  return (std::filesystem::path(path_) / name).string();
}

std::string SourcePath(const std::string& relative) {
  return (std::filesystem::path(CORVINA_SOURCE_DIR) / relative).make_preferred().string();
}

std::string ReadWholeFile(const std::string& path) {
  std::string out;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // The close comes first so that the file is closed even after a short write, and a failed flush
  // counts too.
  return std::fclose(f) == 0 && ok;
}

namespace {
void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
}  // namespace

std::string StereoWav16(const std::vector<int16_t>& frames, int rate) {
  std::string data;
  for (int16_t v : frames) PutLe(data, static_cast<uint16_t>(v), 2);
  std::string out = "RIFF";
  // Counts what follows this field: 4 for WAVE, 24 for the format chunk, 8 for the data header.
  // Two stereo frames give 36 + 8 = 44.
  PutLe(out, static_cast<uint32_t>(36 + data.size()), 4);
  out += "WAVEfmt ";
  PutLe(out, 16, 4);
  PutLe(out, 1, 2);
  PutLe(out, 2, 2);
  PutLe(out, static_cast<uint32_t>(rate), 4);
  PutLe(out, static_cast<uint32_t>(rate) * 4, 4);
  PutLe(out, 4, 2);
  PutLe(out, 16, 2);
  out += "data";
  PutLe(out, static_cast<uint32_t>(data.size()), 4);
  return out + data;
}

}  // namespace corvina_test
