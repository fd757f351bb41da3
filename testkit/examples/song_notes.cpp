// Lists what a song file holds of its tracks' notes, read by the program's own song reader: a
// line per used track ("track T kind K steps S divisor D onepitch O triplet R pitch P notes N
// file NAME", NAME without its folder) and a line per note ("note T TIME KEY TRIGGER"). The
// end-to-end tests read back with it what was recorded and saved.
//   song_notes PATH
#include <cstdio>
#include <cstring>

#include "base/profile_store.h"
#include "samples/sample_stream.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "song/track_events.h"

namespace {

// Songs saved on Windows name their samples by Windows paths: they are taken as they are.
float KeepProbe(TrackRecord* record, int16_t, int, int* tempoOut) {
  if (tempoOut) *tempoOut = 0;
  return record->LengthFactor;
}
int FindEverySet(char*, int16_t) { return 1; }

const char* BareName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: song_notes PATH\n");
    return 2;
  }
  SetProfileStore(MemoryProfileStore());
  SetSampleProbeHook(KeepProbe);
  SetMultisampleLocateHook(FindEverySet);
  AllocateSongMemory();
  ResetSongToDefaults(1);
  if (!LoadSongFile(argv[1], 0, 0, 0)) {
    std::fprintf(stderr, "song_notes: %s was not read\n", argv[1]);
    return 1;
  }
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    if (!IsTrackUsed(t)) continue;
    const TrackRecord& r = Track(t);
    char file[sizeof r.FileName + 1];
    std::memcpy(file, r.FileName, sizeof r.FileName);
    file[sizeof r.FileName] = 0;
    std::printf("track %d kind %d steps %d divisor %d onepitch %d triplet %d pitch %d notes %d file %s\n", t, r.Kind,
                static_cast<int>(r.Steps), r.NoteLengthInSteps, r.OnePitch, r.Triplet, static_cast<int>(r.Pitch),
                static_cast<int>(r.NoteCount), BareName(file));
    const NoteEvent* notes = BlocksOfTrack(t).Notes;
    for (int i = 0; notes && i < r.NoteCount; ++i)
      std::printf("note %d %d %d %d\n", t, notes[i].time, notes[i].key, notes[i].triggerLength);
  }
  return 0;
}
