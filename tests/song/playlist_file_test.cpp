/*
 * Writes and reads playlist files and compares them with images put together byte by byte in the
 * tests. Saved leaves real song files on disk and in the open song table, WritePlaylistFile turns
 * that table into a file, and ReadPlaylistFile fills the table from one. Names, the song image and
 * ShownMessages then show what a read or write did to the program's state. U16 and Entry spell out
 * the layout apart from the writer, so an error there cannot hide itself: a header of six bytes,
 * then 258 bytes per song.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "song/open_songs.h"
#include "song/playlist_file.h"
#include "song/song_file.h"
#include "song/song_model.h"
#include "tests/song/open_songs_fixture.h"

namespace {

using corvina_test::ReadWholeFile;
using corvina_test::WriteWholeFile;
using open_songs_test::OpenSongsFixture;

class PlaylistFile : public OpenSongsFixture {
 protected:
  // Opens the path as a new song, which becomes the current one, fills it according to seed and
  // saves it, so that a later read finds a real file. The length is put into the table entry by
  // hand after the save and need not match the song's playing time.
  std::string Saved(const std::string& name, int seed, int length) {
    std::string path = File(name);
    EXPECT_TRUE(AddOpenSong(path.c_str(), 0));
    ResetSongToDefaults(0);
    EditSong(seed);
    EXPECT_TRUE(SaveSongFile(path.c_str(), 0));
    OpenSongTable[CurrentSongIndex].lengthSeconds = length;
    return path;
  }
  // Low byte first: 500 (0x01F4) becomes F4 01. Higher bits are dropped, so 70000 becomes 4464.
  static std::string U16(int v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
  }
  // The path is filled up with zeros to 256 bytes and the length follows in two; the fixed offsets
  // in the tests rest on this.
  static std::string Entry(const std::string& path, int length) {
    std::string field = path;
    field.resize(256, '\0');
    return field + U16(length);
  }
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int i = 0; i < OpenSongCount; ++i) names.push_back(Name(i));
    return names;
  }
};

TEST_F(PlaylistFile, OpenSongsRoundTripWithoutTheUntitledOnes) {
  std::string a = Saved("a.trk", 1, 65);
  const std::string aImage = Image();
  ASSERT_TRUE(AddOpenSong("", 0));
  ResetSongToDefaults(0);
  std::string b = Saved("b.trk", 2, 70000);  // only the low 16 bits are stored
  std::string list = File("set.qxp");
  OpenSongTable[0].lengthSeconds = 65;
  OpenSongTable[2].lengthSeconds = 70000;

  ASSERT_TRUE(WritePlaylistFile(list.c_str()));
  // Three songs, one untitled: two entries; the current song was the third of all.
  std::string expected = U16(500) + U16(2) + U16(2) + Entry(a, 65) + Entry(b, 70000 & 0xFFFF);
  std::string bytes = ReadWholeFile(list);
  // 6 + 2 * 258 = 522 bytes. The test stops here on a mismatch, because substr throws when it
  // starts past the end.
  ASSERT_EQ(bytes.size(), expected.size());
  EXPECT_EQ(bytes.substr(0, 6), expected.substr(0, 6));
  // c_str() ends at the first zero, so the filling after the path is not compared.
  EXPECT_EQ(bytes.substr(6, 256).c_str(), a);
  EXPECT_EQ(bytes.substr(262, 2), U16(65));
  // The second entry starts at 6 + 258 = 264.
  EXPECT_EQ(bytes.substr(264 + 256, 2), U16(70000 & 0xFFFF));

  ASSERT_TRUE(ReadPlaylistFile(list.c_str()));
  // The read replaces the table instead of adding to it. The stored index 2 still counted the
  // untitled song and would lie past these two entries.
  EXPECT_EQ(Names(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(CurrentSongIndex, 0);  // the first song is loaded
  EXPECT_EQ(Differs(Image(), aImage), std::string::npos);
  EXPECT_EQ(OpenSongTable[0].lengthSeconds, ReadSongFileLength(a.c_str(), 65));
  std::string name = PlaylistName;  // the file's name part, without the extension
  EXPECT_EQ(name.substr(name.size() - 3), "set");
  EXPECT_TRUE(ShownMessages.empty());
}

TEST_F(PlaylistFile, EntriesWhoseFilesAreGoneAreSkipped) {
  std::string a = Saved("a.trk", 1, 10);
  std::string list = File("l.qxp");
  std::string gone = File("gone.trk");
  // A missing file, a good one and an empty path: one song that loads is enough for success.
  ASSERT_TRUE(WriteWholeFile(list, U16(500) + U16(3) + U16(0) + Entry(gone, 5) + Entry(a, 10) +
                                       Entry("", 0)));
  ASSERT_TRUE(ReadPlaylistFile(list.c_str()));
  EXPECT_EQ(Names(), std::vector<std::string>{a});

  // Not one left: a new untitled song rather than none at all.
  ASSERT_TRUE(WriteWholeFile(list, U16(500) + U16(1) + U16(0) + Entry(gone, 5)));
  EXPECT_FALSE(ReadPlaylistFile(list.c_str()));
  EXPECT_EQ(Names(), std::vector<std::string>{"Untitled Song"});
  EXPECT_EQ(CurrentSongIndex, 0);
}

// A file the reader cannot trust leaves the open songs as they were.
TEST_F(PlaylistFile, DamagedOrForeignFilesChangeNothing) {
  std::string a = Saved("a.trk", 1, 10);
  EditSong(3);  // unsaved changes must survive too
  const std::string image = Image();
  std::string list = File("bad.qxp");
  // A sound file needs 6 + 258 * count bytes: a count of 3 asks for 780 where 522 are present, and
  // the cut entry leaves 206 of 264. Another version is refused too, but without a message.
  const struct {
    const char* what;
    std::string bytes;
    bool reported;
  } cases[] = {
      {"count beyond the file", U16(500) + U16(3) + U16(0) + Entry(a, 1) + Entry(a, 1), true},
      {"huge count", U16(500) + U16(65535) + U16(0) + Entry(a, 1), true},
      {"cut inside an entry", U16(500) + U16(1) + U16(0) + Entry(a, 1).substr(0, 200), true},
      {"cut inside the header", U16(500) + U16(1), true},
      {"another version", U16(400) + U16(1) + U16(0) + Entry(a, 1), false},
      {"empty", "", true},
  };
  for (const auto& c : cases) {
    ShownMessages.clear();
    ASSERT_TRUE(WriteWholeFile(list, c.bytes));
    EXPECT_FALSE(ReadPlaylistFile(list.c_str())) << c.what;
    EXPECT_EQ(ShownMessages.size(), c.reported ? 1u : 0u) << c.what;
    EXPECT_EQ(Names(), std::vector<std::string>{a}) << c.what;
    EXPECT_EQ(OpenSongTable[0].modified, 1) << c.what;
    EXPECT_EQ(Differs(Image(), image), std::string::npos) << c.what;
  }
}

TEST_F(PlaylistFile, APathThatFillsItsFieldIsCutAndTerminated) {
  std::string image = U16(500) + U16(1) + U16(0) + std::string(256, 'x') + U16(9);
  uint16_t count = 0;
  ASSERT_EQ(CheckPlaylistImage(reinterpret_cast<const uint8_t*>(image.data()), image.size(),
                               &count),
            PlaylistCheck::Valid);
  ASSERT_EQ(count, 1);
  char path[PlaylistPathBytes + 16];
  // The filling makes a missing terminator show: the string would run on into it instead of ending
  // at a chance zero.
  std::memset(path, 'y', sizeof path);
  uint16_t length = 0;
  PlaylistImageEntry(reinterpret_cast<const uint8_t*>(image.data()), 0, path, &length);
  EXPECT_EQ(std::strlen(path), PlaylistPathBytes - 1);
  EXPECT_EQ(length, 9);

  // Such an entry names no file and is skipped; the file itself is sound.
  std::string list = File("long.qxp");
  ASSERT_TRUE(WriteWholeFile(list, image));
  EXPECT_FALSE(ReadPlaylistFile(list.c_str()));
  EXPECT_EQ(Names(), std::vector<std::string>{"Untitled Song"});
}

TEST_F(PlaylistFile, AFailedWriteKeepsTheOldFile) {
  Saved("a.trk", 1, 10);
  std::string list = File("set.qxp");
  ASSERT_TRUE(WritePlaylistFile(list.c_str()));
  const std::string before = ReadWholeFile(list);
  // With a second named song, a write that went through would give two entries instead of one, and
  // the comparison with the old bytes would notice.
  ASSERT_TRUE(AddOpenSong("c:\\songs\\more.trk", 0));
  namespace fs = std::filesystem;
  const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
  fs::permissions(list, write, fs::perm_options::remove);
  EXPECT_FALSE(WritePlaylistFile(list.c_str()));
  // Restored before the ASSERT below, which leaves the test at once on failure and would otherwise
  // leave a write-protected file behind.
  fs::permissions(list, fs::perms::owner_write, fs::perm_options::add);
  ASSERT_EQ(ShownMessages.size(), 1u);
  EXPECT_EQ(ShownMessages[0].title, "File Error");
  EXPECT_EQ(ReadWholeFile(list), before);
  EXPECT_FALSE(WritePlaylistFile(File("gone/set.qxp").c_str()));
}

}  // namespace
