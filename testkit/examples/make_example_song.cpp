// Makes "Example Song.trk": eight bars with a drum section of two sample tracks (their samples
// come with the sample library), a bass section with a MIDI track, tempo and bookmarks.
//   make_example_song PATH           writes the song to PATH
//   make_example_song --check PATH   exits 0 when PATH holds exactly what the writer makes
#include <cstdio>
#include <cstring>
#include <string>

#include "core/open_songs.h"
#include "core/profile_store.h"
#include "core/song_file.h"
#include "core/song_model.h"
#include "core/track_events.h"
#include "sequencer/note_lists.h"
#include "songview/track_grouping.h"

namespace {

constexpr int kBars = 8;

TrackRecord& NewTrack(int t, int kind, const char* name, const char* file) {
  GrowTrackTable(t + 1, false);
  TrackRecord& r = Track(t);
  r.Kind = static_cast<uint8_t>(kind);
  r.Enabled = 1;
  std::snprintf(r.Name, sizeof r.Name, "%s", name);
  std::snprintf(r.FileName, sizeof r.FileName, "%s", file);
  r.Volume = 100;
  r.Velocity = 64;
  return r;
}

void AddNotes(int t, std::initializer_list<std::pair<int, int>> notes) {
  ReserveTrackNotes(t, static_cast<int>(notes.size()));
  NoteEvent* list = BlocksOfTrack(t).Notes;
  int i = 0;
  for (auto [time, key] : notes) {
    NoteEvent& n = list[i++];
    std::memset(&n, 0, sizeof n);
    n.time = static_cast<uint16_t>(time);
    n.key = static_cast<int16_t>(key);
    n.playMark = -1;
    n.playMark2 = -1;
  }
  Track(t).NoteCount = static_cast<int16_t>(i);
}

void Bookmark(int bar, const char* text) {
  for (int i = 0; text[i] && i < GridBookmarkLength; ++i)
    GridRow(bar)[GridBookmarkCell + i] = text[i];
}

void BuildSong() {
  ResizeBarGrid(kBars + 1, false);
  SongSettings.SongTempo = 12000;
  SongSettings.AudioOutputCount = 1;
  GridRow(0)[GridTempoCell] = 12000;

  TrackRecord& drums = NewTrack(0, 4, "Drums", "Drums");
  drums.Volume = 127;
  // Sixteen-step drum patterns of one pitch; each bar starts the pattern again.
  TrackRecord& kick = NewTrack(1, 0, "Kick", "Kick.wav");
  kick.Steps = 16;
  AddNotes(1, {{0, 36}, {4, 36}, {8, 36}, {12, 36}});
  TrackRecord& snare = NewTrack(2, 0, "Snare", "Snare.wav");
  snare.Steps = 16;
  AddNotes(2, {{4, 36}, {12, 36}});
  NewTrack(3, 4, "Bass", "Bass").Volume = 127;
  // A two-bar bass line on 32 steps per bar, keys counted from the lowest row.
  TrackRecord& bass = NewTrack(4, 1, "Bass Line", "");
  bass.Steps = 32;
  bass.OnePitch = 0;
  bass.LengthInBars = 2;
  bass.NoteLengthInSteps = 4;
  AddNotes(4, {{0, 24}, {8, 24}, {16, 31}, {24, 29}, {32, 27}, {40, 27}, {48, 26}, {56, 22}});
  for (int b = 0; b < kBars; ++b) {
    GridRow(b)[1] = 1;
    GridRow(b)[2] = b >= 2 ? 1 : 0;
    GridRow(b)[4] = b >= 4 ? static_cast<int16_t>(1 + (b % 2)) : 0;
  }
  Bookmark(0, "Intro");
  Bookmark(4, "Groove");
  UpdateLastUsedTrack();
  GrowTrackTable(SongHead.HighestUsedTrack + 1, true);
}

bool Append(void* context, const void* bytes, uint32_t count) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), count);
  return true;
}

std::string ReadFile(const char* path) {
  std::string bytes;
  FILE* f = std::fopen(path, "rb");
  if (!f) return bytes;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.append(buffer, n);
  std::fclose(f);
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
  if (argc != 2 && !check) {
    std::fprintf(stderr, "usage: make_example_song [--check] PATH\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  SetProfileStore(MemoryProfileStore());
  AllocateSongMemory();
  ResetSongToDefaults(1);
  OpenSong song = {};
  std::snprintf(song.songPath, sizeof song.songPath, "%s", path);
  OpenSongTable = &song;
  OpenSongCount = 1;
  CurrentSongIndex = 0;
  BuildSong();
  UpdateSongLength();
  if (check) {
    std::string made;
    SongSink sink = {Append, &made, false};
    WriteSongImage(&sink);
    if (made == ReadFile(path)) return 0;
    std::fprintf(stderr, "%s is not what the song writer makes now; run scripts/make-examples\n",
                 path);
    return 1;
  }
  if (!SaveSongFile(path, SaveModeSilent)) {
    std::fprintf(stderr, "could not write %s\n", path);
    return 1;
  }
  return 0;
}
