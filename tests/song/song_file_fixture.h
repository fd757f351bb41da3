// Helpers shared by the song file tests: a song model with one open song and scripted message
// answers, the writer's bytes in memory, and a builder of hand-made song files of any version.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "song/open_songs.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "tests/song/song_file_state.h"
#include "tests/support/song_fixture.h"

namespace song_file_test {

// Writes bytes to path through the safe replace; true when the file now holds them.
bool SaveBytesSafely(const std::string& path, const std::string& bytes, bool commit = true);

// Where two byte strings first differ (std::string::npos when they are equal), so that a
// failed comparison shows an offset rather than both files.
size_t FirstDifference(const std::string& a, const std::string& b);


// One message the program showed.
struct ShownMessage {
  std::string text;
  std::string title;
  unsigned type;
};
extern std::vector<ShownMessage> Messages;

// A song model with one open song ("C:\songs\Song.trk"), messages answered with OK and kept.
class SongFileTest : public corvina_test::SongFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A song that uses every section: sample, MIDI, instrument (with both plug-in blocks),
  // effect (with control events) and section tracks, grid cells, tempo changes and bookmarks.
  static void BuildRichSong();
  static void SetSongPath(const char* path);
  // Saving onto a song file that cannot take the new one (read-only, a full disk) fails:
  // reported, the song stays modified and the file keeps its bytes.
  void ExpectFailedSaveKeepsFile(const std::string& path, const std::string& bytes);
  static bool LoadSongBytes(const std::string& bytes, const char* path = "C:\\songs\\Song.trk");

  OpenSong open_[1] = {};
  char savedProgramFolder_[260] = {};
};

// A hand-made song file for a version: the blocks, sections and record sizes that version has.
struct FileTrack {
  int index = 0;
  TrackRecord record{};
  std::string notes;     // the [Notes] bytes of the track, as stored
  std::string controls;  // the [Controls] bytes
  std::vector<int16_t> column;  // one cell per bar
  std::string plugin;
  std::string extra;
};

struct FileSong {
  int version = 321;
  int trackCount = 3;  // at least; more when a track of a higher index is added
  int bars = 2;
  const char* magic = "TNW-TRK";
  SongSettingsBlock settings{};
  std::vector<FileTrack> tracks;
  std::vector<int16_t> songColumns;  // 33 columns of bars cells (302 on), or one flag column
  FileSong();
  FileTrack& Add(int index, int kind, const char* file = "");
  std::string Bytes() const;
};

// Bytes of a value as stored.
template <typename T>
std::string Raw(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof value);
}
std::string NoteBytes(const std::vector<NoteEvent>& notes);
std::string ControlBytes(const std::vector<std::pair<int32_t, int16_t>>& events);

}  // namespace song_file_test
