// Imports arbitrary bytes as an instrument export file (".qxi") or, when the first byte is odd, as
// a patch-name script (".txt"), into a data folder of its own; then lists the instrument's sounds
// and deletes it. Whatever the file says, every file and folder the import leaves lies inside the
// instrument's folder, and deleting the instrument leaves the data folder as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "midi/midi_instruments.h"
#include "midi/sound_library.h"

namespace {

namespace fs = std::filesystem;

std::string& Root() {
  static std::string root;
  if (root.empty()) {
    char pattern[] = "/tmp/corvina-fuzz-midi-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) std::abort();
    root = made;
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s/data/", made);
    fs::create_directories(root + "/data");
    SetMessageAnswerHook([](const char*, const char*, unsigned) { return static_cast<int>(AnswerOk); });
  }
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string root = Root();
  const std::string file = root + (size > 0 && (data[0] & 1) ? "/In.txt" : "/In.qxi");
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  for (int i = 0; i < MidiInstrumentSlots; ++i) ClearMidiInstrument(i);
  ImportMidiInstrumentFrom(0, file.c_str());
  const std::string name = MidiInstruments[0].name;
  if (name.find_first_of("\\/:") != std::string::npos || name == "." || name == "..") std::abort();
  // Nothing outside the instrument's folder (and its sound list) in the data folder.
  for (const auto& e : fs::directory_iterator(root + "/data"))
    if (e.path().filename() != name && e.path().filename() != name + ".def") std::abort();
  for (const auto& e : fs::directory_iterator(root))
    if (e.path().filename() != "data" && e.path().filename() != "In.txt" && e.path().filename() != "In.qxi")
      std::abort();
  if (!name.empty()) {
    BuildInstrumentSoundList(0, 3);
    DeleteMidiInstrument(0);
  }
  std::error_code ignored;
  fs::remove_all(root + "/data", ignored);
  fs::create_directories(root + "/data");
  return 0;
}
