// The paste of tracks over arbitrary bytes on the clipboard: another program can put anything
// there under the private format's name. Besides what the sanitizers catch, two promises are
// checked: data the reader refuses leaves the song exactly as it was, and data it takes pastes
// exactly the tracks it counted, which one undo takes away again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "song/clipboard.h"
#include "song/clipboard_format.h"
#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "song/song_model.h"
#include "song/track_clipboard.h"
#include "song/undo_history.h"
#include "songview/track_grouping.h"
#include "tests/song/song_file_state.h"

namespace {

int AnswerEveryMessage(const char*, const char*, unsigned) { return AnswerOk; }

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "paste promise broken: %s\n", what);
  std::abort();
}

// A small song with a track to paste at.
void MakeSong() {
  ResetSongToDefaults(1);
  ResizeBarGrid(8, false);
  GrowTrackTable(6, false);
  for (int t : {0, 1, 3}) {
    TrackRecord& r = Track(t);
    r.Kind = 1;
    std::strcpy(r.FileName, "piano.mdf");
    r.Enabled = 1;
    GridRow(t + 1)[t] = 1;
  }
  UpdateLastUsedTrack();
  std::memset(TrackSelectFlags, 0, sizeof TrackSelectFlags);
  TrackSelectFlags[1] = 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetProfileStore(MemoryProfileStore());
  SetMessageAnswerHook(AnswerEveryMessage);
  AllocateSongMemory();
  UndoMemoryBudget = 64u << 20;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  MakeSong();
  ClearUndoHistory();
  uint16_t bars = 0;
  int tracks = ParseTrackClipboard(data, size, &bars, nullptr);
  PutTrackClipboardData(data, static_cast<uint32_t>(size));
  std::string before = song_file_test::SongImage();
  std::string model = song_file_test::ModelState();
  PasteClipboard(0);
  if (tracks == 0) {
    Check(song_file_test::ModelState() == model, "refused data changed the song");
  } else if (UndoStepExists()) {
    // The pasted tracks stand from track 1 on, the old track 1 after them.
    Check(std::strcmp(Track(1 + tracks).FileName, "piano.mdf") == 0, "the tracks moved wrongly");
    ApplyUndoStep(0);
    Check(song_file_test::SongImage() == before, "the undo of a paste left the song changed");
  }
  ClearUndoHistory();
  EmptySystemClipboard();
  return 0;
}
