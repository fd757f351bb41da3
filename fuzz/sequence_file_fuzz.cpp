// The sequence file reader over arbitrary bytes: a file it takes loads into a track whose notes
// all lie on the grid's rows, in order, with the engine's fields at rest, never more than a track
// holds; a file it refuses leaves the track as it was.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/message_dialog.h"
#include "base/profile_store.h"
#include "sequencer/sequence_file.h"
#include "song/song_model.h"
#include "song/track_events.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fputs(what, stderr);
    std::fputc('\n', stderr);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetProfileStore(MemoryProfileStore());
  SetMessageAnswerHook([](const char*, const char*, unsigned) { return static_cast<int>(AnswerOk); });
  AllocateSongMemory();
  ResetSongToDefaults(1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ResetSongToDefaults(1);
  GrowTrackTable(2, false);
  Track(0).Kind = 1;
  Track(0).Enabled = 1;
  Track(0).Steps = 16;
  Track(0).OnePitch = static_cast<uint8_t>(size & 1);
  SequenceFileImage image;
  const SequenceFileStatus status = ParseSequenceFile(data, size, &image);
  if (status != SequenceFileStatus::Ok) {
    Check(image.notes == nullptr, "a refused file kept its notes");
    return 0;
  }
  Check(image.noteCount >= 0 && image.noteCount <= MaxTrackNotes, "more notes than a track holds");
  for (int fromGrid = 0; fromGrid < 2; ++fromGrid) {
    Check(ApplySequenceFileImage(image, 0, fromGrid), "a checked file did not load");
    const TrackRecord& r = Track(0);
    const NoteEvent* n = BlocksOfTrack(0).Notes;
    Check(r.NoteCount >= 0 && r.NoteCount <= image.noteCount, "the track holds notes the file did not");
    Check(r.Steps >= 1 && r.NoteLengthInSteps >= 1 && r.LengthInBars >= 1, "step settings out of range");
    for (int i = 0; n && i < r.NoteCount; ++i) {
      Check(n[i].key >= 0 && n[i].key < KeyRows, "a note off the grid's rows");
      Check(i == 0 || n[i - 1].time <= n[i].time, "notes out of order");
      Check(n[i].playMark == -1 && n[i].playMark2 == -1 && n[i].playFlag == 0, "engine fields not at rest");
    }
  }
  FreeSequenceFileImage(&image);
  return 0;
}
