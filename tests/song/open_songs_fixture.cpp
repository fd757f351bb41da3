/*
 * Prepares and restores the global state that open-song tests depend on, and supplies songs and
 * images to compare. SetUp puts settings in memory, points the program folder at the test's own
 * folder and answers messages from a queue; TearDown puts this back. EditSong builds content from
 * a seed, and Image and Differs then show whether it survived a switch, save or load.
 */
#include "tests/song/open_songs_fixture.h"

#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "app/main_window.h"
#include "base/message_dialog.h"
#include "song/playlist_file.h"
#include "base/settings_store.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "samples/effect_files.h"
#include "sequencer/note_lists.h"
#include "songview/track_grouping.h"
#include "tests/song/song_file_state.h"

namespace open_songs_test {

// Static because the message hook is a lambda without captures and has no fixture object to reach
// them through.
std::deque<int> OpenSongsFixture::Answers;
std::vector<Shown> OpenSongsFixture::ShownMessages;

void OpenSongsFixture::SetUp() {
  SongFixture::SetUp();
  ClearMemorySettingsRegistry();
  SetMemorySettingsRegistryAvailable(true);
  SetSettingsRegistry(MemorySettingsRegistry());
  ResetSettingsRegistryKey();
  std::memcpy(savedProgramFolder_, ProgramFolder, sizeof ProgramFolder);
  std::string marker = folder_.File("x");
  // Cutting the one-letter file name off the path leaves the folder with its trailing separator.
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", marker.substr(0, marker.size() - 1).c_str());
  savedSongWindows_ = SongWindowsMode;
  SongWindowsMode = 1;
  FreeOpenSongTable();
  SwapFileCounter = 0;
  UntitledSongCounter = 0;
  WindowMenuFirst = 0;
  PlaylistName[0] = 0;
  Answers.clear();
  ShownMessages.clear();
  SetMessageAnswerHook([](const char* text, const char* title, unsigned type) {
    ShownMessages.push_back({text ? text : "", title ? title : ""});
    if (!Answers.empty()) {
      int a = Answers.front();
      Answers.pop_front();
      return a;
    }
    // The low four bits of type select the buttons. A message with just OK gets OK; others get No
    // once the queue is empty.
    return (type & 0xF) == MessageOk ? static_cast<int>(AnswerOk) : static_cast<int>(AnswerNo);
  });
}

void OpenSongsFixture::TearDown() {
  SetMessageAnswerHook(nullptr);
  FreeOpenSongTable();
  SwapFileCounter = 0;
  UntitledSongCounter = 0;
  WindowMenuFirst = 0;
  PlaylistName[0] = 0;
  SongWindowsMode = savedSongWindows_;
  std::memcpy(ProgramFolder, savedProgramFolder_, sizeof ProgramFolder);
  SetSettingsRegistry(nullptr);
  ClearMemorySettingsRegistry();
  SongFixture::TearDown();
}

// Different seeds give different images. Seed 3, for example, gives 11 bars, a first key of 27,
// the note cell on bar 3 and a song tempo of 10750.
void OpenSongsFixture::EditSong(int seed) {
  ResizeBarGrid(8 + seed, false);
  TrackRecord& midi = MakeTrack(0, 1, "");
  midi.MidiChannel = static_cast<int8_t>(seed % 16);
  std::snprintf(midi.Name, sizeof midi.Name, "Bass %d", seed);
  SetNotes(0, {{0, 24 + seed}, {8, 28}, {16 + seed, 31}});
  TrackRecord& effect = MakeTrack(1, 3, "");
  effect.SubKind = 7;
  std::strcpy(effect.Name, "Volume");
  GetEffectPresetPath(1);  // as every new effect track gets it
  // Room for both control events must be reserved before the block is written.
  ASSERT_TRUE(ReserveTrackStepEntries(1, 2));
  ControlEvent* c = BlocksOfTrack(1).Controls;
  c[0].position = 0;
  c[0].value = static_cast<int16_t>(10 + seed);
  c[1].position = 384 * 2 + seed;
  c[1].value = 100;
  effect.ControlCount = 2;
  for (int b = 0; b < 4; ++b) GridRow(b)[0] = static_cast<int16_t>(b == seed % 4 ? 1 : 0);
  GridRow(1)[1] = static_cast<int16_t>(129 + 40 + seed);
  GridRow(2)[GridTempoCell] = static_cast<int16_t>(12000 + seed * 100);
  SongSettings.SongTempo = static_cast<uint16_t>(10000 + seed * 250);
  GridRow(0)[GridTempoCell] = static_cast<int16_t>(SongSettings.SongTempo);  // as a load sets it
  UpdateLastUsedTrack();
  MarkSongModified();
}

std::string OpenSongsFixture::Image() {
  // This resizes the song's track table, so taking an image is not a pure read. Without it, unused
  // tracks could make equal songs differ.
  GrowTrackTable(SongHead.HighestUsedTrack + 1, true);  // as a load leaves the table
  UpdateSongLength();
  return song_file_test::SongImage();
}

size_t OpenSongsFixture::Differs(const std::string& a, const std::string& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  // When one image is a prefix of the other, the shorter length is the first difference: "ab" and
  // "abc" give 2.
  return a.size() == b.size() ? std::string::npos : n;
}

std::string OpenSongsFixture::Name(int i) {
  if (!OpenSongTable || i < 0 || i >= OpenSongCount) return "<none>";
  return std::string(OpenSongTable[i].songPath, strnlen(OpenSongTable[i].songPath, 256));
}

void OpenSongsFixture::AddSongs(const std::vector<std::string>& paths) {
  for (const std::string& p : paths) ASSERT_TRUE(AddOpenSong(p.c_str(), 0)) << p;
}

}  // namespace open_songs_test
