/*
 * Gives the song file tests a program state with one open song, and builds songs in two ways.
 * BuildRichSong fills the program's own song in memory, while FileSong collects tracks and
 * settings and lays them out in Bytes as a file of a chosen version, which LoadSongBytes can load
 * without a disk. SetUp points the global song table at the fixture's own array and sends message
 * boxes to KeepMessage, so that Messages holds what the user would have seen; TearDown undoes
 * both.
 */
#include "tests/song/song_file_fixture.h"

#include <cstring>

#include "base/app_state.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "base/safe_replace.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "tests/support/test_support.h"
#include "plugins/plugin_state.h"
#include "samples/effect_files.h"
#include "songview/track_grouping.h"

namespace song_file_test {

// Shared by all tests in the program: SetUp empties it, and a check that counts messages must
// empty it again just before the step it watches.
std::vector<ShownMessage> Messages;

// False means either a failure or a write given up on request, so a caller passing commit as false
// looks at the file, not at the result.
bool SaveBytesSafely(const std::string& path, const std::string& bytes, bool commit) {
  SafeFileWrite w;
  if (!BeginSafeFileWrite(&w, path.c_str())) return false;
  SafeWriteBytes(&w, bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (!commit) {
    AbandonSafeFileWrite(&w);
    return false;
  }
  return CommitSafeFileWrite(&w);
}

namespace {

// Answers at once, so no dialog holds up a test run. Null texts are kept as empty strings, since a
// std::string cannot be made from a null pointer.
int KeepMessage(const char* text, const char* title, unsigned type) {
  Messages.push_back({text ? text : "", title ? title : "", type});
  return AnswerOk;
}

}  // namespace

// When one string is the start of the other, the result is the shorter length: "abc" and "abcd"
// differ at 3.
size_t FirstDifference(const std::string& a, const std::string& b) {
  // The images are large and nearly always equal: compared whole first (memcmp), then by byte.
  if (a == b) return std::string::npos;
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return i;
  return a.size() == b.size() ? std::string::npos : n;
}

void SongFileTest::SetUp() {
  SongFixture::SetUp();
  // The folder block holds the program folder; the tests want the same one every time.
  std::memcpy(savedProgramFolder_, ProgramFolder, sizeof ProgramFolder);
  ProgramFolder[0] = 0;
  Messages.clear();
  SetMessageAnswerHook(KeepMessage);
  StopOnLoadError = 1;
  // The table is a member of the fixture, not a heap block, which is why TearDown only drops the
  // pointer. It must be set before SetSongPath, which writes through it.
  OpenSongTable = open_;
  OpenSongCount = 1;
  CurrentSongIndex = 0;
  SetSongPath("C:\\songs\\Song.trk");
}

void SongFileTest::TearDown() {
  OpenSongTable = nullptr;
  OpenSongCount = 0;
  CurrentSongIndex = -1;
  StopOnLoadError = 1;
  SetMessageAnswerHook(nullptr);
  std::memcpy(ProgramFolder, savedProgramFolder_, sizeof ProgramFolder);
  SongFixture::TearDown();
}

// Clearing first and copying one byte less than the field keeps the last byte zero, so a path that
// is too long is cut but still terminated.
void SongFileTest::SetSongPath(const char* path) {
  std::memset(OpenSongTable[0].songPath, 0, sizeof OpenSongTable[0].songPath);
  std::strncpy(OpenSongTable[0].songPath, path, sizeof OpenSongTable[0].songPath - 1);
}

// The caller has already made the save impossible and passes the bytes the file holds. A failed
// save must leave those bytes and the modified mark alone and show exactly one message.
void SongFileTest::ExpectFailedSaveKeepsFile(const std::string& path, const std::string& bytes) {
  SetSongPath(path.c_str());
  open_[0].modified = 1;
  Messages.clear();
  EXPECT_FALSE(SaveSongCommand(1));
  EXPECT_EQ(open_[0].modified, 1);
  EXPECT_EQ(corvina_test::ReadWholeFile(path), bytes);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].title, "File Error");
}

bool SongFileTest::LoadSongBytes(const std::string& bytes, const char* path) {
  return LoadSongImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), path, 0, 0);
}

namespace {

// The old pointer is overwritten without being released, so the block must be empty beforehand.
void SetBlock(void*& block, LeInt32& length, const std::string& bytes) {
  block = HeapAllocZero(GeneralHeap, bytes.size());
  std::memcpy(block, bytes.data(), bytes.size());
  length = static_cast<int32_t>(bytes.size());
}

}  // namespace

// Five tracks of different kinds with notes, plug-in blocks, step entries and grid cells, so that
// a save and load has something to lose in each part. The grid is sized first because the rows
// filled at the end must exist.
void SongFileTest::BuildRichSong() {
  ResizeBarGrid(24, false);
  SongSettings.SongTempo = 13250;
  SongSettings.KeyType = 2;
  SongSettings.BaseNoteCode = 7;
  SongSettings.AudioOutputCount = 2;
  SongSettings.RecordLoopBars = 4;
  SongSettings.reserved130[3] = 0x5A;  // reserved bytes travel unchanged
  SongHead.FixedTempoFlag = 0;
  SongHead.reserved12[5] = 0x33;

  TrackRecord& section = MakeTrack(0, 4, "");
  section.Volume = 127;
  std::strcpy(section.Name, "Drums");
  TrackRecord& sample = MakeTrack(1, 0, "C:\\samples\\Kick.wav");
  sample.Steps = 16;
  sample.Volume = 100;
  SetNotes(1, {{0, 36}, {4, 36}, {8, 38}, {12, 36}});
  Notes(1)[2].velocity = -12;
  Notes(1)[2].length = 240;
  TrackRecord& midi = MakeTrack(2, 1, "");
  midi.MidiChannel = 3;
  SetNotes(2, {{0, 24}, {8, 28}, {16, 31}});
  TrackRecord& instrument = MakeTrack(3, 2, "C:\\plugins\\Synth\\Lead.qxs");
  instrument.PluginIndex = -1;
  SetBlock(BlocksOfTrack(3).PluginState, instrument.PluginStateLength,
           std::string("plug-in state \x01\x02\x03", 17));
  SetBlock(BlocksOfTrack(3).PluginExtra, instrument.PluginExtraLength,
           std::string(40, 'p'));
  // A built-in effect with step entries. (Below an instrument track, an effect named after a MIDI
  // controller target, "Volume" say, becomes that target's automation track when loaded.)
  TrackRecord& effect = MakeTrack(4, 3, "");
  effect.SubKind = 21;
  std::strcpy(effect.Name, "Echo");
  GetEffectPresetPath(4);  // as every new effect track gets it
  ASSERT_TRUE(ReserveTrackStepEntries(4, 3));
  // Fetched only after the reservation, which provides room for the three entries; ControlCount
  // then says how many are filled.
  ControlEvent* c = BlocksOfTrack(4).Controls;
  c[0].position = 0;
  c[0].value = 64;
  c[1].position = 384 + 96;
  c[1].value = 100;
  c[2].position = 5 * 384;
  c[2].value = 12;
  effect.ControlCount = 3;

  for (int b = 0; b < 8; ++b) GridRow(b)[1] = static_cast<int16_t>(b % 4 == 0 ? 1 : 0);
  GridRow(2)[2] = 1;
  GridRow(3)[2] = 2;
  GridRow(6)[2] = -2;
  GridRow(0)[4] = 129 + 90;
  GridRow(4)[4] = 127;
  GridRow(0)[GridTempoCell] = 13250;
  // Too large for a signed 16-bit cell: it is held as 46000 - 65536 = -19536 and has to be read as
  // unsigned to give 46000 again.
  GridRow(5)[GridTempoCell] = static_cast<int16_t>(46000);
  const char* mark = "Chorus";
  for (int i = 0; mark[i]; ++i) GridRow(9)[GridBookmarkCell + i] = mark[i];
  UpdateLastUsedTrack();
}

FileSong::FileSong() {
  // Add returns a reference into this vector. The reserved room keeps earlier references valid
  // until a 65th track is added.
  tracks.reserve(64);
  settings.size = 144;
  settings.SongTempo = 12000;
  settings.MasterVolume = 255;
  settings.AudioOutputCount = 1;
}

// The version must be set before the first Add: it decides whether the file goes into Name or
// FileName and whether the zeroed step blocks are made.
FileTrack& FileSong::Add(int index, int kind, const char* file) {
  FileTrack t;
  t.index = index;
  SetTrackRecordDefaults(t.record);
  t.record.Kind = static_cast<uint8_t>(kind);
  t.record.Enabled = 1;
  std::strncpy(version < 300 ? t.record.Name : t.record.FileName, file, 127);
  // The oldest songs store step masks for every track and a step block below 308.
  if (version < 300) t.notes.assign(1600, '\0');
  if (version < 300) t.controls.assign(512, '\0');
  tracks.push_back(t);
  return tracks.back();
}

std::string FileSong::Bytes() const {
  int trackCount = this->trackCount;
  // A track beyond the given count raises it: index 5 with a count of 2 gives 6.
  for (const FileTrack& t : tracks)
    if (t.index >= trackCount) trackCount = t.index + 1;
  SongHeader head = {};
  head.size = 48;
  std::memcpy(head.magic, magic, std::strlen(magic) < 8 ? std::strlen(magic) : 8);
  head.TrackCount = static_cast<uint16_t>(trackCount);
  head.BarCount = static_cast<uint16_t>(bars);
  head.version = static_cast<uint16_t>(version);
  head.FixedTempoFlag = 0;
  std::string s = Raw(head);
  if (version >= 303) s += std::string(128, '\0');
  s += Raw(settings);
  auto marker = [&](const char* m) {
    if (version >= 310) s += std::string(m, std::strlen(m) + 1);
  };
  marker("[Tracks]");
  std::string used(static_cast<size_t>(trackCount), '\0');
  for (const FileTrack& t : tracks) used[static_cast<size_t>(t.index)] = 1;
  s += used;
  int recordBytes = StoredTrackRecordBytes(version);
  // Tracks are stored by index, whatever the order of the Add calls. Of two with the same index,
  // only the first is written.
  auto byIndex = [&](int i) -> const FileTrack* {
    for (const FileTrack& t : tracks)
      if (t.index == i) return &t;
    return nullptr;
  };
  for (int i = 0; i < trackCount; ++i)
    if (const FileTrack* t = byIndex(i)) {
      uint8_t image[TrackRecordSize];
      WriteTrackRecordImage(t->record, image);
      // The full record image is cut to the length this version stores, so older files lack its
      // tail.
      s.append(reinterpret_cast<const char*>(image), static_cast<size_t>(recordBytes));
    }
  marker("[Notes]");
  for (int i = 0; i < trackCount; ++i)
    if (const FileTrack* t = byIndex(i)) s += t->notes;
  marker("[Controls]");
  for (int i = 0; i < trackCount; ++i)
    if (const FileTrack* t = byIndex(i)) s += t->controls;
  marker("[Bars]");
  for (int i = 0; i < trackCount; ++i)
    if (const FileTrack* t = byIndex(i))
      for (int b = 0; b < bars; ++b)
        s += Raw(static_cast<int16_t>(b < static_cast<int>(t->column.size()) ? t->column[b] : 0));
  // From 302 on there are 33 song cells per bar (24 bars give 792), from 212 on one, and before
  // that none. Cells missing from songColumns are written as 0.
  int songCells = version >= 302 ? 33 * bars : version >= 212 ? bars : 0;
  for (int c = 0; c < songCells; ++c)
    s += Raw(static_cast<int16_t>(c < static_cast<int>(songColumns.size()) ? songColumns[c] : 0));
  marker("[Plugins]");
  for (int i = 0; i < trackCount; ++i)
    if (const FileTrack* t = byIndex(i)) s += t->plugin;
  for (int i = 0; i < trackCount; ++i)
    if (const FileTrack* t = byIndex(i)) s += t->extra;
  return s;
}

// Copies just the stored front part of each note, not the whole struct in memory.
std::string NoteBytes(const std::vector<NoteEvent>& notes) {
  std::string s;
  for (const NoteEvent& n : notes) s.append(reinterpret_cast<const char*>(&n), NoteStoredBytes);
  return s;
}

// Six bytes per event, joined field by field so that no struct padding gets in.
std::string ControlBytes(const std::vector<std::pair<int32_t, int16_t>>& events) {
  std::string s;
  for (auto [position, value] : events) s += Raw(position) + Raw(value);
  return s;
}

}  // namespace song_file_test
