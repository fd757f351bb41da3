#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/message_dialog.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "tests/song/song_file_fixture.h"
#include "tests/support/test_support.h"

namespace {

using song_file_test::FileSong;
using song_file_test::FileTrack;
using song_file_test::Messages;
using song_file_test::ModelState;
using song_file_test::NoteBytes;
using song_file_test::SongImage;

class SongLoad : public song_file_test::SongFileTest {
 protected:
  // The rich song's file image; the model then holds a different song (two plain tracks), so
  // that a failed load shows whether the model was kept.
  std::string RichImageOverOtherSong() {
    BuildRichSong();
    std::string image = SongImage();
    ResetSongToDefaults(1);
    MakeTrack(0, 1, "");
    SetNotes(0, {{3, 40}});
    MakeTrack(1, 0, "C:\\other.wav");
    GridRow(1)[1] = 1;
    return image;
  }

  // Loads bytes that must fail: one message with the text and title, the model as it was.
  void ExpectRefused(const std::string& bytes, const std::string& text, const char* title,
                     const std::string& what) {
    std::string before = ModelState();
    Messages.clear();
    EXPECT_FALSE(LoadSongBytes(bytes)) << what;
    ASSERT_EQ(Messages.size(), 1u) << what;
    EXPECT_EQ(Messages[0].text.substr(0, text.size()), text) << what;
    EXPECT_EQ(Messages[0].title, title) << what;
    EXPECT_EQ(song_file_test::FirstDifference(ModelState(), before), std::string::npos)
        << what << ": the song in memory changed";
  }
};

std::string Damaged(const char* section) {
  return std::string("Can't load Song.trk as it's not recognised as a valid song (invalid ") +
         section + " data).\n\nPlease send a copy of this file to ";
}

size_t Find(const std::string& image, const char* marker) {
  return image.find(std::string(marker, std::strlen(marker) + 1));
}

// The sections in file order: the marker and the word of its message.
struct Section {
  const char* marker;
  const char* word;
};
const Section kSections[] = {{"[Tracks]", "track"},
                             {"[Notes]", "note"},
                             {"[Controls]", "control"},
                             {"[Bars]", "bar"},
                             {"[Plugins]", "plugin"}};

TEST_F(SongLoad, VersionTable) {
  struct Case {
    int version;
    const char* refusal;  // null: loads
  } cases[] = {
      {203, nullptr},
      {223, nullptr},
      {300, nullptr},
      {310, nullptr},
      {321, nullptr},
      {202,
       "Can't load Song.trk as it's not recognised as a valid song (incorrect version). An "
       "earlier version of Corvina is required to open this song.\n[Error code 321/202]"},
      {0,
       "Can't load Song.trk as it's not recognised as a valid song (incorrect version). An "
       "earlier version of Corvina is required to open this song.\n[Error code 321/0]"},
      {224, "Sorry, songs saved with test versions are no longer supported"},
      {299, "Sorry, songs saved with test versions are no longer supported"},
      {322,
       "Can't load Song.trk as it's not recognised as a valid song (incorrect version). A more "
       "recent version of Corvina is required to open this song.\n[Error code 321/322]"},
      {65535,
       "Can't load Song.trk as it's not recognised as a valid song (incorrect version). A more "
       "recent version of Corvina is required to open this song.\n[Error code 321/65535]"},
  };
  for (const Case& c : cases) {
    FileSong file;
    file.version = c.version;
    file.Add(0, 0, "C:\\a.wav").column = {1, 2};
    std::string what = "version " + std::to_string(c.version);
    if (c.refusal) {
      ExpectRefused(file.Bytes(), c.refusal, "Open Song File", what);
      EXPECT_EQ(Messages[0].type & 0xF0u, MessageIconExclamation);
      continue;
    }
    Messages.clear();
    EXPECT_TRUE(LoadSongBytes(file.Bytes())) << what;
    EXPECT_TRUE(Messages.empty()) << what;
    EXPECT_STREQ(Track(0).FileName, "C:\\a.wav") << what;
    EXPECT_EQ(GridRow(1)[0], 2) << what;
    EXPECT_EQ(SongHead.version, 321) << what;
  }
}

// Every version from 0 to 400 (and the largest) either loads or is refused with the message of
// its range; the accepted ones are exactly 203 to 223 and 300 to 321.
TEST_F(SongLoad, EveryVersionLoadsOrIsRefused) {
  std::vector<int> versions;
  for (int v = 0; v <= 400; ++v) versions.push_back(v);
  versions.push_back(65535);
  for (int v : versions) {
    FileSong file;
    file.version = v;
    file.Add(0, 0, "C:\\a.wav").column = {1, 2};
    const bool accepted = (v >= 203 && v <= 223) || (v >= 300 && v <= 321);
    std::string what = "version " + std::to_string(v);
    if (accepted) {
      Messages.clear();
      EXPECT_TRUE(LoadSongBytes(file.Bytes())) << what;
      EXPECT_TRUE(Messages.empty()) << what;
      EXPECT_STREQ(Track(0).FileName, "C:\\a.wav") << what;
      EXPECT_EQ(GridRow(1)[0], 2) << what;
      continue;
    }
    std::string refusal;
    if (v >= 224 && v <= 299) {
      refusal = "Sorry, songs saved with test versions are no longer supported";
    } else {
      refusal = std::string("Can't load Song.trk as it's not recognised as a valid song "
                            "(incorrect version). ") +
                (v > 321 ? "A more recent" : "An earlier") +
                " version of Corvina is required to open this song.\n[Error code 321/" +
                std::to_string(v) + "]";
    }
    ExpectRefused(file.Bytes(), refusal, "Open Song File", what);
    EXPECT_EQ(Messages[0].text, refusal) << what;
  }
}

TEST_F(SongLoad, HeaderChecks) {
  FileSong other;
  other.magic = "TNW-TRX";
  ExpectRefused(other.Bytes(),
                "Can't load Song.trk as it's not recognised as a valid song.", "Open Song File",
                "magic");
  FileSong many;
  many.trackCount = 1000;
  ExpectRefused(many.Bytes(),
                "This song contains 1000 tracks and a maximum of 999 tracks are available with "
                "this version of the software.",
                "Open Song File", "track count");
  ExpectRefused(FileSong().Bytes().substr(0, 30),
                "Can't load Song.trk as it's not recognised as a valid song.", "Open Song File",
                "a cut header");
  ExpectRefused(FileSong().Bytes().substr(0, 200),
                "Can't load Song.trk as it's not recognised as a valid song.", "Open Song File",
                "a cut settings block");

  FileSong older;
  older.magic = "KRV-TRK";
  Messages.clear();
  EXPECT_TRUE(LoadSongBytes(older.Bytes()));
  EXPECT_TRUE(Messages.empty());
}

TEST_F(SongLoad, EmptyFileIsANewSong) {
  MakeTrack(0, 1, "");
  SongSettings.SongTempo = 9000;
  EXPECT_TRUE(LoadSongBytes(""));
  EXPECT_FALSE(IsTrackUsed(0));
  EXPECT_EQ(SongHead.TrackCount, 3);
  EXPECT_EQ(SongSettings.SongTempo, 12000);
  EXPECT_TRUE(Messages.empty());
}

// A file cut at any section boundary names that section, and the song that was in memory stays.
TEST_F(SongLoad, TruncatedAtEverySectionBoundary) {
  std::string image = RichImageOverOtherSong();
  for (const Section& s : kSections) {
    size_t at = Find(image, s.marker);
    ASSERT_NE(at, std::string::npos) << s.marker;
    size_t after = at + std::strlen(s.marker) + 1;
    for (size_t cut : {at, at + 3, after}) {
      ExpectRefused(image.substr(0, cut), Damaged(s.word), "Open Song File",
                    std::string(s.marker) + " cut at " + std::to_string(cut));
      EXPECT_EQ(Messages[0].type & 0xF0u, MessageIconStop);
    }
  }
  ExpectRefused(image.substr(0, image.size() - 1), Damaged("plugin"), "Open Song File",
                "the last block cut");
}

// A file cut at any byte after the settings block names the section the cut falls in (the
// section whose marker is the last one before the cut) and keeps the song in memory; a cut
// before it is not a song at all.
TEST_F(SongLoad, CutAtAnyByteNamesItsSection) {
  std::string image = RichImageOverOtherSong();
  size_t at[5];
  for (int i = 0; i < 5; ++i) {
    at[i] = Find(image, kSections[i].marker);
    ASSERT_NE(at[i], std::string::npos) << kSections[i].marker;
  }
  for (size_t cut = 1; cut < image.size(); ++cut) {
    std::string text = "Can't load Song.trk as it's not recognised as a valid song.";
    const char* title = "Open Song File";
    for (int i = 0; i < 5; ++i)
      if (cut >= at[i]) text = Damaged(kSections[i].word);
    std::string before = ModelState();
    Messages.clear();
    ASSERT_FALSE(LoadSongBytes(image.substr(0, cut))) << "cut at " << cut;
    ASSERT_EQ(Messages.size(), 1u) << "cut at " << cut;
    ASSERT_EQ(Messages[0].text.substr(0, text.size()), text) << "cut at " << cut;
    ASSERT_EQ(Messages[0].title, title) << "cut at " << cut;
    ASSERT_EQ(song_file_test::FirstDifference(ModelState(), before), std::string::npos)
        << "cut at " << cut << ": the song in memory changed";
  }
}

// Counts and lengths in records are checked against their limits and the bytes left.
TEST_F(SongLoad, HostileCounts) {
  std::string image = RichImageOverOtherSong();
  uint16_t tracks;
  std::memcpy(&tracks, image.data() + 42, 2);
  size_t records = Find(image, "[Tracks]") + 9 + tracks;
  auto patched = [&](int used, size_t offset, int32_t value, int width) {
    std::string s = image;
    std::memcpy(&s[records + static_cast<size_t>(used) * 1726 + offset], &value,
                static_cast<size_t>(width));
    return s;
  };
  // Used tracks in order: 0 section, 1 sample, 2 MIDI, 3 instrument, 4 effect.
  struct Case {
    const char* name;
    int used;
    size_t offset;
    int32_t value;
    int width;
    const char* word;
  } cases[] = {
      {"negative note count", 1, 637, -1, 2, "note"},
      {"note count over the limit", 1, 637, 32000, 2, "note"},
      {"more notes than bytes", 2, 637, 31000, 2, "note"},
      {"negative control count", 4, 1326, -6, 4, "control"},
      {"huge control count", 4, 1326, 0x7FFFFFFF, 4, "control"},
      {"old control count", 4, 1243, 30000, 2, "control"},
      {"negative block length", 3, 651, -17, 4, "plugin"},
      {"block longer than the file", 3, 651, 0x40000000, 4, "plugin"},
      {"second block longer than the file", 3, 1334, 1 << 30, 4, "plugin"},
  };
  for (const Case& c : cases)
    ExpectRefused(patched(c.used, c.offset, c.value, c.width), Damaged(c.word), "Open Song File",
                  c.name);
}

TEST_F(SongLoad, NamesAreTerminated) {
  FileSong file;
  TrackRecord& r = file.Add(0, 0, "").record;
  std::memset(r.Name, 'N', sizeof r.Name);
  std::memset(r.FileName, 'F', sizeof r.FileName);
  ASSERT_TRUE(LoadSongBytes(file.Bytes()));
  EXPECT_EQ(std::strlen(Track(0).Name), sizeof r.Name - 1);
  EXPECT_EQ(std::strlen(Track(0).FileName), sizeof r.FileName - 1);
}

// With "-noloaderror" a damaged section is reported once and loading goes on.
TEST_F(SongLoad, NoLoadErrorGoesOn) {
  std::string image = RichImageOverOtherSong();
  image[Find(image, "[Bars]") + 1] = 'X';
  StopOnLoadError = 0;
  EXPECT_TRUE(LoadSongBytes(image));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].text.substr(0, Damaged("bar").size()), Damaged("bar"));
  EXPECT_STREQ(Track(1).FileName, "C:\\samples\\Kick.wav");
  EXPECT_EQ(Track(1).NoteCount, 4);

  // Without it the same file is refused and the song stays.
  StopOnLoadError = 1;
  std::string loaded = ModelState();
  Messages.clear();
  EXPECT_FALSE(LoadSongBytes(image));
  EXPECT_EQ(song_file_test::FirstDifference(ModelState(), loaded), std::string::npos);
}

// With "-noloaderror" a damaged marker of any section is reported with that section's message
// and reading goes on after it, so the rest of the song arrives whole.
TEST_F(SongLoad, NoLoadErrorReadsPastEachDamagedMarker) {
  std::string image = RichImageOverOtherSong();
  ASSERT_TRUE(LoadSongBytes(image));
  const std::string whole = SongImage();  // what the undamaged file gives
  StopOnLoadError = 0;
  for (const Section& c : kSections) {
    std::string damaged = image;
    size_t at = Find(damaged, c.marker);
    ASSERT_NE(at, std::string::npos) << c.marker;
    damaged[at + 2] = '?';
    Messages.clear();
    ASSERT_TRUE(LoadSongBytes(damaged)) << c.marker;
    ASSERT_EQ(Messages.size(), 1u) << c.marker;
    EXPECT_EQ(Messages[0].text.substr(0, Damaged(c.word).size()), Damaged(c.word)) << c.marker;
    EXPECT_EQ(song_file_test::FirstDifference(SongImage(), whole), std::string::npos)
        << c.marker << ": the song after the marker was not read whole";
  }
}

TEST_F(SongLoad, TrackTableKeepsTwoEmptyTracks) {
  FileSong file;
  file.trackCount = 40;
  file.Add(3, 1, "");
  file.Add(9, 0, "C:\\a.wav");
  ASSERT_TRUE(LoadSongBytes(file.Bytes()));
  EXPECT_EQ(SongHead.TrackCount, 12);
  EXPECT_EQ(SongHead.HighestUsedTrack, 9);
  EXPECT_EQ(SongHead.BarCount, 3) << "one empty bar after the file's bars";
}

// What a load settles once the tracks are read is settled as a load of the saved song settles it,
// so that saving a loaded song and loading it again changes nothing. Files that misstate it: the
// header's last used track (which rows the view folds), and an instrument track without a file,
// which becomes a note track when its preset's name is given to it.
TEST_F(SongLoad, ALoadedSongLoadsAgainFromItsSavedFileUnchanged) {
  struct Case {
    const char* name;
    std::function<void(FileSong&)> build;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"an effect under a folded track, the header's last used track 0",
       [](FileSong& f) {
         f.Add(0, 0, "C:\\a.wav").record.Collapsed = 1;
         FileTrack& effect = f.Add(1, 3, "");
         effect.record.SubKind = 1;
         effect.record.Collapsed = 1;
       },
       [] {
         EXPECT_EQ(SongHead.HighestUsedTrack, 1);
         EXPECT_EQ(Track(1).Collapsed, 0) << "a folded group's effect track does not fold";
       }},
      {"an instrument track without a file, its notes off the keys",
       [](FileSong& f) {
         FileTrack& t = f.Add(0, 2, "");
         std::strcpy(t.record.Name, "Strings");
         NoteEvent high = {}, low = {};
         high.time = 0;
         high.key = 90;
         low.time = 4;
         low.key = -3;
         t.record.NoteCount = 2;
         t.notes = NoteBytes({high, low});
       },
       [] {
         ASSERT_NE(Track(0).FileName[0], 0) << "the preset's name";
         ASSERT_EQ(Track(0).NoteCount, 2);
         EXPECT_EQ(BlocksOfTrack(0).Notes[0].key, KeyRows - 1);
         EXPECT_EQ(BlocksOfTrack(0).Notes[1].key, 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileSong file;
    c.build(file);
    ASSERT_TRUE(LoadSongBytes(file.Bytes()));
    c.check();
    const std::string saved = SongImage();
    ASSERT_TRUE(LoadSongBytes(saved));
    EXPECT_EQ(song_file_test::FirstDifference(SongImage(), saved), std::string::npos);
  }
}

TEST_F(SongLoad, MixFileIsProtectedAndSelectsItsRange) {
  FileSong file;
  file.bars = 10;
  file.settings.MixFirstBar = 3;
  file.settings.MixLastBar = 6;
  file.settings.MixSelectedOnly = 1;
  file.Add(0, 0, "C:\\a.wav").column = {1, 2, 3, 4, 5};
  ASSERT_TRUE(LoadSongBytes(file.Bytes(), "C:\\songs\\Mix.wav.tkl"));
  EXPECT_EQ(SongSettings.WriteProtect, 1);
  EXPECT_EQ(SoloSelectedMode, 1);
  EXPECT_EQ(SelectionFirstBar, 2);
  EXPECT_EQ(SelectionLastBar, 5);
  EXPECT_EQ(SongSettings.MixFirstBar, 0) << "the mix fields stay the program's";

  ASSERT_TRUE(LoadSongBytes(file.Bytes(), "C:\\songs\\Song.trk"));
  EXPECT_EQ(SongSettings.WriteProtect, 0);

  // A damaged mix leaves the modes and the track selection of the song that stays.
  TrackSelectFlags[0] = 1;
  std::string damaged = file.Bytes();
  damaged.resize(damaged.size() - 12);
  EXPECT_FALSE(LoadSongBytes(damaged, "C:\\songs\\Mix.wav.tkl"));
  EXPECT_EQ(SoloSelectedMode, 0);
  EXPECT_EQ(TrackSelectFlags[0], 1);
  EXPECT_EQ(SongSettings.WriteProtect, 0);
}

TEST_F(SongLoad, SecondPluginBlocksFrom321) {
  for (int version : {320, 321}) {
    FileSong file;
    file.version = version;
    FileTrack& t = file.Add(0, 2, "C:\\plugins\\Synth\\x.qxs");
    t.record.PluginStateLength = 4;
    t.plugin = "abcd";
    if (version == 321) {
      t.record.PluginExtraLength = 3;
      t.extra = "xyz";
    }
    ASSERT_TRUE(LoadSongBytes(file.Bytes())) << version;
    EXPECT_EQ(Track(0).PluginStateLength, 4) << version;
    ASSERT_NE(BlocksOfTrack(0).PluginState, nullptr);
    EXPECT_EQ(std::memcmp(BlocksOfTrack(0).PluginState, "abcd", 4), 0);
    EXPECT_EQ(Track(0).PluginExtraLength, version == 321 ? 3 : 0) << version;
    EXPECT_EQ(BlocksOfTrack(0).PluginExtra != nullptr, version == 321) << version;
  }
}

// Settings come from the file only where they are in range, as a new song's do.
TEST_F(SongLoad, SettingsAreClamped) {
  FileSong file;
  file.settings.SongTempo = 2999;
  file.settings.KeyType = 7;
  file.settings.MasterVolume = 400;
  file.settings.AudioOutputCount = 9;
  file.settings.RecordLoopBars = 40;
  file.settings.BarWidth = 99;
  SongSettings.SongTempo = 14000;
  SongSettings.AudioOutputCount = 2;
  ASSERT_TRUE(LoadSongBytes(file.Bytes()));
  EXPECT_EQ(SongSettings.SongTempo, 14000);
  EXPECT_EQ(SongSettings.KeyType, 0);
  EXPECT_EQ(SongSettings.MasterVolume, 255);
  EXPECT_EQ(SongSettings.AudioOutputCount, 2);
  EXPECT_EQ(SongSettings.RecordLoopBars, 0);
  EXPECT_EQ(SongSettings.BarWidth, 17) << "the grid sizes stay the program's";
}

TEST_F(SongLoad, FromDisk) {
  corvina_test::TempFolder folder;
  BuildRichSong();
  std::string path = folder.File("Song.trk");
  ASSERT_TRUE(SaveSongFile(path.c_str(), SaveModePlain));
  std::string saved = SongImage();
  ResetSongToDefaults(1);
  EXPECT_TRUE(LoadSongFile(path.c_str(), 0, 0, 0));
  EXPECT_EQ(Track(1).NoteCount, 4);

  // A song that begins some bytes into a file is read from there.
  std::string inside = folder.File("inside.dat");
  ASSERT_TRUE(corvina_test::WriteWholeFile(inside, std::string(100, '\x7F') + saved));
  ResetSongToDefaults(1);
  EXPECT_TRUE(LoadSongFile(inside.c_str(), 100, 0, 0));
  EXPECT_EQ(Track(1).NoteCount, 4);
  EXPECT_EQ(song_file_test::FirstDifference(SongImage(), saved), std::string::npos);

  std::string missing = folder.File("missing.trk");
  Messages.clear();
  EXPECT_FALSE(LoadSongFile(missing.c_str(), 0, 0, 0));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].text, missing);
  EXPECT_EQ(Messages[0].title, "Error Opening Song File");
}

}  // namespace

namespace {

// The example song a new user opens first loads with its sections, samples and MIDI notes, and
// saves back to the same bytes.
TEST_F(SongLoad, ExampleSong) {
  std::string path = corvina_test::SourcePath("examples/Example Song.trk");
  std::string bytes = corvina_test::ReadWholeFile(path);
  ASSERT_FALSE(bytes.empty());
  ASSERT_TRUE(LoadSongBytes(bytes, "C:\\Corvina\\examples\\Example Song.trk"));
  EXPECT_TRUE(Messages.empty());
  EXPECT_TRUE(IsSectionTrack(0));
  EXPECT_TRUE(IsSampleTrack(1));
  EXPECT_STREQ(Track(1).FileName, "Kick.wav");
  EXPECT_TRUE(IsSampleTrack(2));
  EXPECT_TRUE(IsSectionTrack(3));
  EXPECT_TRUE(IsMidiTrack(4));
  EXPECT_EQ(Track(4).NoteCount, 8);
  EXPECT_EQ(GridRow(5)[4], 2);
  EXPECT_EQ(SongSettings.SongTempo, 12000);
  EXPECT_EQ(song_file_test::FirstDifference(SongImage(), bytes), std::string::npos);
}

}  // namespace
