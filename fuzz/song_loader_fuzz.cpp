// The song loader over arbitrary bytes. Besides what the sanitizers catch, two promises are
// checked: a load that fails leaves the song in memory exactly as it was, and a song that loaded
// saves to a file that loads and saves again to the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "tests/song/song_file_state.h"

namespace {

int AnswerEveryMessage(const char*, const char*, unsigned) { return AnswerOk; }

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "song loader promise broken: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetProfileStore(MemoryProfileStore());
  SetMessageAnswerHook(AnswerEveryMessage);
  AllocateSongMemory();
  ResetSongToDefaults(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The length picks the switch and the kind of file, so both paths are fuzzed.
  StopOnLoadError = static_cast<int>(size & 1) ^ 1;
  const char* path = (size & 2) ? "C:\\songs\\Fuzz.wav.tkl" : "C:\\songs\\Fuzz.trk";
  std::string before = song_file_test::ModelState();
  if (!LoadSongImage(data, size, path, 0, 0)) {
    Check(song_file_test::ModelState() == before, "a failed load changed the song in memory");
    return 0;
  }
  // A loaded song saves to a file that loads and saves again to the same bytes.
  StopOnLoadError = 1;
  std::string saved = song_file_test::SongImage();
  Check(LoadSongImage(reinterpret_cast<const uint8_t*>(saved.data()), saved.size(),
                      "C:\\songs\\Again.trk", 0, 0),
        "a saved song does not load");
  std::string again = song_file_test::SongImage();
  Check(again == saved, "a saved song loads to another file");
  return 0;
}
