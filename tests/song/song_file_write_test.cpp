#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "browser/file_dialog.h"
#include "base/app_state.h"
#include "base/exception_report.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "tests/song/song_file_fixture.h"
#include "tests/support/test_support.h"

namespace {

using corvina_test::ReadWholeFile;
using corvina_test::TempFolder;
using corvina_test::WriteWholeFile;
using song_file_test::Messages;
using song_file_test::ModelState;
using song_file_test::SongImage;

class SongFileWrite : public song_file_test::SongFileTest {};

const char kSaveError[] =
    "There was an error saving the song.\n\nMake sure there is sufficient space on the "
    "destination disk and try again.";

template <typename T>
T At(const std::string& bytes, size_t offset) {
  T value;
  std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// A song with every section saves, loads and saves again to the same bytes, and what was loaded
// is what was built.
TEST_F(SongFileWrite, RoundTripIsByteExact) {
  BuildRichSong();
  GrowTrackTable(SongHead.HighestUsedTrack + 1, true);  // a loaded song keeps two empty tracks
  UpdateSongLength();  // as every save does first
  std::string first = SongImage();
  SongSettings.reserved130[3] = 0;  // reserved bytes come back from the file
  ASSERT_TRUE(LoadSongBytes(first));
  EXPECT_TRUE(Messages.empty());
  EXPECT_EQ(song_file_test::FirstDifference(SongImage(), first), std::string::npos);

  EXPECT_EQ(SongSettings.SongTempo, 13250);
  EXPECT_EQ(SongSettings.reserved130[3], 0x5A);
  EXPECT_EQ(SongHead.reserved12[5], 0x33);
  EXPECT_EQ(Track(1).NoteCount, 4);
  EXPECT_EQ(Notes(1)[2].velocity, -12);
  EXPECT_EQ(Notes(1)[2].length, 240);
  EXPECT_EQ(Track(4).ControlCount, 3);
  EXPECT_EQ(static_cast<int>(BlocksOfTrack(4).Controls[1].position), 384 + 96);
  ASSERT_NE(BlocksOfTrack(3).PluginState, nullptr);
  EXPECT_EQ(std::memcmp(BlocksOfTrack(3).PluginState, "plug-in state \x01\x02\x03", 17), 0);
  ASSERT_NE(BlocksOfTrack(3).PluginExtra, nullptr);
  EXPECT_EQ(Track(3).PluginExtraLength, 40);
  EXPECT_EQ(GridRow(5)[GridTempoCell], static_cast<int16_t>(46000));
  EXPECT_EQ(GridRow(9)[GridBookmarkCell], 'C');
  EXPECT_STREQ(Track(3).FileName, "C:\\plugins\\Synth\\Lead.qxs");

  // The file on disk holds the same bytes.
  TempFolder folder;
  std::string path = folder.File("Song.trk");
  ASSERT_TRUE(SaveSongFile(path.c_str(), SaveModePlain));
  EXPECT_EQ(song_file_test::FirstDifference(ReadWholeFile(path), first), std::string::npos);
}

// A song as editing leaves it (a track table longer than its tracks, no tempo cell in bar 0)
// is written as loading it gives it back, so the very first save already round-trips.
TEST_F(SongFileWrite, EditedSongRoundTripsFromTheFirstSave) {
  ResizeBarGrid(12, false);
  MakeTrack(0, 0, "C:\\a.wav");
  SetNotes(0, {{0, 36}, {8, 36}});
  MakeTrack(3, 1, "");
  SetNotes(3, {{0, 20}, {4, 22}});
  GridRow(2)[0] = 1;
  GridRow(3)[3] = 1;
  GrowTrackTable(20, false);  // a table that grew further than the song uses
  ASSERT_EQ(GridRow(0)[GridTempoCell], 0);
  const int tableTracks = SongHead.TrackCount;
  UpdateSongLength();
  std::string first = SongImage();
  EXPECT_EQ(At<uint16_t>(first, 42), 6) << "the last track in use and two empty ones";
  EXPECT_EQ(SongHead.TrackCount, tableTracks) << "the model is only read";
  EXPECT_EQ(GridRow(0)[GridTempoCell], 0) << "the model is only read";
  ASSERT_TRUE(LoadSongBytes(first));
  EXPECT_EQ(song_file_test::FirstDifference(SongImage(), first), std::string::npos);
  EXPECT_EQ(SongHead.TrackCount, 6);
  EXPECT_EQ(GridRow(0)[GridTempoCell], static_cast<int16_t>(SongSettings.SongTempo));
}

// The file holds the bars up to one after the last used one; the song keeps its own count.
TEST_F(SongFileWrite, BarsAreTrimmedInTheFileOnly) {
  ResizeBarGrid(40, false);
  MakeTrack(0, 0, "C:\\a.wav");
  GridRow(11)[0] = 1;
  std::string image = SongImage();
  EXPECT_EQ(SongHead.BarCount, 40);
  EXPECT_EQ(At<uint16_t>(image, 44), 13);
  int tracks = SongHead.TrackCount;
  size_t expected = 48 + 128 + 144 + 9 + tracks + 1726 + 8 + 11 + 7 + (1 + 33) * 13 * 2 + 10;
  EXPECT_EQ(image.size(), expected);

  // A song without the empty bar after its last used one gets it in the file.
  ResizeBarGrid(12, false);
  image = SongImage();
  EXPECT_EQ(SongHead.BarCount, 12);
  EXPECT_EQ(At<uint16_t>(image, 44), 13);
  EXPECT_EQ(image.size(), expected);
}

// A song without a track in use: the used-track bytes, no records, notes, controls or track
// columns, the 33 song columns and nothing after "[Plugins]".
TEST_F(SongFileWrite, EmptySongLayout) {
  std::string image = SongImage();
  int tracks = SongHead.TrackCount;
  int bars = At<uint16_t>(image, 44);
  std::string expected = std::string("[Tracks]\0", 9) + std::string(tracks, '\0') +
                         std::string("[Notes]\0[Controls]\0[Bars]\0", 26);
  ASSERT_GE(image.size(), 320 + expected.size());
  EXPECT_EQ(image.substr(320, expected.size()), expected);
  EXPECT_EQ(image.size(), 320 + expected.size() + 33 * bars * 2 + 10);
  EXPECT_EQ(image.substr(image.size() - 10), std::string("[Plugins]\0", 10));
  EXPECT_EQ(At<uint16_t>(image, 46), 321);
  EXPECT_EQ(std::string(image.data() + 4, 8), std::string("TNW-TRK\0", 8));
  EXPECT_EQ(At<uint16_t>(image, 176 + 126), 542);
}

// The folder block holds the data folder cut to its 128 bytes, however long the program's
// folder is (it may be as long as a path).
TEST_F(SongFileWrite, LongProgramFolderIsCutToTheFolderBlock) {
  std::string folder = "C:\\" + std::string(240, 'f') + "\\";
  ASSERT_LT(folder.size(), sizeof ProgramFolder);
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", folder.c_str());
  std::string image = SongImage();
  ASSERT_GE(image.size(), 176u);
  EXPECT_EQ(image.substr(48, 128), folder.substr(0, 127) + std::string(1, '\0'));
  // The settings block after it is untouched.
  EXPECT_EQ(At<uint16_t>(image, 176 + 126), 542);
}

// A save whose image cannot be made whole (here: the bar column's buffer is refused) fails,
// is reported, and leaves the song's file exactly as it was.
int g_column_bytes = 0;
bool RefuseTheColumn(int index, size_t bytes) {
  return index == 0 && bytes == static_cast<size_t>(g_column_bytes);
}

TEST_F(SongFileWrite, SaveWithoutItsColumnBufferKeepsTheFile) {
  BuildRichSong();
  TempFolder folder;
  std::string path = folder.File("Song.trk");
  const std::string before = "the song as it was saved last time";
  ASSERT_TRUE(WriteWholeFile(path, before));
  g_column_bytes = WrittenBarCount() * 2;
  SetHeapFailureHook(RefuseTheColumn);
  ExpectFailedSaveKeepsFile(path, before);
  SetHeapFailureHook(nullptr);
  std::error_code error;
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path(), error)) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1) << "the temporary file was left behind";
  // With the buffer the same save goes through.
  EXPECT_TRUE(SaveSongFile(path.c_str(), SaveModePlain));
  EXPECT_EQ(ReadWholeFile(path), SongImage());
}

// Stored records carry no addresses and say exactly what the sections hold, even when the model
// holds a length without a block or a stale old count.
TEST_F(SongFileWrite, RecordsSayWhatTheSectionsHold) {
  TrackRecord& r = MakeTrack(0, 0, "C:\\a.wav");
  SetNotes(0, {{0, 1}, {2, 3}});
  r.PluginStateLength = 99;  // a sample track keeps no plug-in block
  r.OldControlCount = 7;
  r.PluginStateRef = 0x12345678;
  r.NoteArrayRef = 0x1000;
  std::string image = SongImage();
  size_t record = 329 + SongHead.TrackCount;
  TrackRecord stored;
  std::memcpy(&stored, image.data() + record, sizeof stored);
  EXPECT_EQ(stored.PluginStateRef, 0u);
  EXPECT_EQ(stored.NoteArrayRef, 0u);
  EXPECT_EQ(stored.ControlArrayRef, 0u);
  EXPECT_EQ(stored.PluginExtraRef, 0u);
  EXPECT_EQ(stored.NoteCapacity, 0);
  EXPECT_EQ(stored.NoteCount, 2);
  EXPECT_EQ(stored.PluginStateLength, 0);
  EXPECT_EQ(stored.OldControlCount, 0);
  EXPECT_EQ(Track(0).PluginStateLength, 99) << "the model is only read";
}

TEST_F(SongFileWrite, SaveClearsModifiedAndTheSwapFile) {
  TempFolder folder;
  std::string path = folder.File("Song.trk");
  std::string swap = folder.File("window0001.dat");
  ASSERT_TRUE(WriteWholeFile(swap, "swap"));
  SetSongPath(path.c_str());
  std::strcpy(open_[0].swapPath, swap.c_str());
  open_[0].modified = 1;
  ContinueReportShown.store(1);
  EXPECT_TRUE(SaveSongCommand(0));
  EXPECT_EQ(open_[0].modified, 0);
  EXPECT_FALSE(FileExists(swap.c_str()));
  EXPECT_EQ(ContinueReportShown.load(), 0);
  EXPECT_EQ(ReadWholeFile(path), SongImage());
  EXPECT_TRUE(Messages.empty());
}

// A save that cannot be made is reported, the song stays modified and nothing is written.
TEST_F(SongFileWrite, FailedSaveIsReported) {
  TempFolder folder;
  std::string path = folder.File("gone") + "/Song.trk";
  SetSongPath(path.c_str());
  open_[0].modified = 1;
  EXPECT_FALSE(SaveSongCommand(1));
  EXPECT_EQ(open_[0].modified, 1);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].text, kSaveError);
  EXPECT_EQ(Messages[0].title, "File Error");
  EXPECT_EQ(Messages[0].type & 0xF0u, MessageIconStop);

  Messages.clear();
  EXPECT_FALSE(SaveSongFile(path.c_str(), SaveModeSilent));
  EXPECT_TRUE(Messages.empty()) << "mix and swap files fail silently";
}

// The save prompt answered Yes: the caller (Exit, Close, Open) may go on only when the song was
// really saved. A failed save is reported, stops the caller and keeps the song modified.
int AnswerYesToTheQuestion(const char* text, const char* title, unsigned type) {
  Messages.push_back({text ? text : "", title ? title : "", type});
  return std::string(text ? text : "").find("has been modified") != std::string::npos ? AnswerYes
                                                                                       : AnswerOk;
}

TEST_F(SongFileWrite, SavePromptStopsTheCallerWhenTheSaveFails) {
  TempFolder folder;
  MakeTrack(0, 0, "C:\\a.wav");  // an empty song is never offered for saving
  SetMessageAnswerHook(AnswerYesToTheQuestion);
  struct Case {
    const char* name;
    std::string path;
    int result;  // what the prompt gives: 0 go on, 1 stop
  } cases[] = {
      {"folder gone", folder.File("gone") + "/Song.trk", 1},
      {"saved", folder.File("Song.trk"), 0},
  };
  for (const Case& c : cases) {
    SetSongPath(c.path.c_str());
    open_[0].modified = 1;
    Messages.clear();
    EXPECT_EQ(AskSaveModifiedSong(), c.result) << c.name;
    EXPECT_EQ(open_[0].modified, c.result) << c.name;
    ASSERT_EQ(Messages.size(), c.result ? 2u : 1u) << c.name;
    // (Native paths keep their folder in the name: only backslashes part it.)
    const std::string question =
        "Song has been modified but not saved, do you want to save the file now?";
    const std::string& asked = Messages[0].text;
    EXPECT_EQ(asked.substr(asked.size() - std::min(asked.size(), question.size())), question)
        << c.name;
    if (c.result) {
      EXPECT_EQ(Messages[1].text, kSaveError) << c.name;
    }
  }
  EXPECT_EQ(ReadWholeFile(folder.File("Song.trk")), SongImage());
}

// Which saves go to Save As; the dialog here is always cancelled, which keeps the song
// modified and its write protection as it was.
TEST_F(SongFileWrite, SaveGoesToSaveAsWhenItMust) {
  TempFolder folder;
  std::string path = folder.File("Song.trk");
  struct Case {
    const char* name;
    bool untitled;
    int16_t protect;
    int report;
    int ask;
    bool saved;
  } cases[] = {
      {"titled", false, 0, 0, 1, true},
      {"untitled", true, 0, 0, 0, false},
      {"protected, asked", false, 1, 0, 1, false},
      {"protected, not asked", false, 1, 0, 0, true},
      {"after a report, asked", false, 0, 1, 1, false},
      {"after a report, not asked", false, 0, 1, 0, true},
  };
  for (const Case& c : cases) {
    SetSongPath(c.untitled ? "Untitled Song (2)" : path.c_str());
    SongSettings.WriteProtect = c.protect;
    ContinueReportShown.store(c.report);
    open_[0].modified = 1;
    EXPECT_EQ(SaveSongCommand(c.ask), c.saved) << c.name;
    EXPECT_EQ(open_[0].modified, c.saved ? 0 : 1) << c.name;
    EXPECT_EQ(SongSettings.WriteProtect, c.protect) << c.name;
  }
  ContinueReportShown.store(0);
}

// Save keeps to the mode last chosen in the save dialog: with "Copy Samples to Song Folder" the
// samples are gathered first and every sample track is probed again after the write (which
// here shows as the set mark the probe gives a ".set" file).
TEST_F(SongFileWrite, SaveUsesTheModeChosenInTheDialog) {
  TempFolder folder;
  SetSongPath(folder.File("Song.trk").c_str());
  for (int copy : {0, 1}) {
    MakeTrack(0, 0, "C:\\drums.set").MultisampleSet = 0;
    CopySamplesToSongFolder = static_cast<int16_t>(copy);
    EXPECT_TRUE(SaveSongCommand(0)) << copy;
    EXPECT_EQ(Track(0).MultisampleSet, copy) << copy;
  }
  CopySamplesToSongFolder = 0;
}

TEST_F(SongFileWrite, ModifiedMark) {
  struct Case {
    const char* path;
    int marked;
  } cases[] = {
      {"C:\\songs\\Song.trk", 1},
      {"C:\\songs\\Mix.wav.tkl", 0},
      {"Untitled Song.tkl", 1},
  };
  for (const Case& c : cases) {
    SetSongPath(c.path);
    open_[0].modified = 0;
    MarkSongModified();
    EXPECT_EQ(open_[0].modified, c.marked) << c.path;
  }
  CurrentSongIndex = -1;
  MarkSongModified();
  EXPECT_TRUE(Messages.empty());
  NoActiveSongError();
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].text, "Error setting active window.");
  EXPECT_EQ(Messages[0].title, "Corvina");
}

// The tutorial is offered only when one is named and both of its files are there, and only for
// its own song (or on request, with no song); the answer No does nothing more.
TEST_F(SongFileWrite, TutorialIsOfferedForItsOwnSong) {
  TempFolder folder;
  std::filesystem::create_directories(folder.File("examples"));
  std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s", folder.File("").c_str());
  const std::string song = std::string(ProgramFolder) + "examples\\Tour.trk";
  const std::string page = std::string(ProgramFolder) + "examples\\Tour.htm";
  ASSERT_TRUE(WriteWholeFile(song, ""));
  SetMessageAnswerHook([](const char* text, const char* title, unsigned type) {
    Messages.push_back({text, title, type});
    return static_cast<int>(AnswerNo);
  });
  std::string upper = song;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  struct Case {
    const char* name;
    const char* tutorial;
    bool page;
    std::string path;
    bool asked;
  } cases[] = {
      {"no tutorial named", "", true, song, false},
      {"no page", "Tour", false, song, false},
      {"another song", "Tour", true, "C:\\songs\\Other.trk", false},
      {"its song, any case", "Tour", true, upper, true},
      {"on request", "Tour", true, "", true},
  };
  for (const Case& c : cases) {
    std::snprintf(TutorialName, sizeof TutorialName, "%s", c.tutorial);
    if (c.page) {
      ASSERT_TRUE(WriteWholeFile(page, "<html></html>"));
    } else {
      std::remove(page.c_str());
    }
    Messages.clear();
    OfferTutorial(c.path.c_str());
    ASSERT_EQ(Messages.size(), c.asked ? 1u : 0u) << c.name;
    if (c.asked) {
      EXPECT_EQ(Messages[0].text, "Would you like to view the tutorial?") << c.name;
      EXPECT_EQ(Messages[0].title, "Corvina") << c.name;
    }
  }
  TutorialName[0] = 0;
}

TEST(SongFilePaths, FileNameAndFolderParts) {
  struct Case {
    const char* path;
    int keep;
    const char* name;
  } names[] = {
      {"c:\\music\\song.qx5", 0, "song"}, {"a.wav", 0, "a"},
      {"song.abc", 0, "song.abc"},        {".wav", 0, ".wav"},
      {"c:\\x\\Take.TRK", 0, "Take"},      {"c:\\x\\Take.trk", 1, "Take.trk"},
      {"", 0, ""},                         {"c:\\folder\\", 0, ""},
      // A forward slash separates folders as a backslash does.
      {"examples/Example Song.trk", 0, "Example Song"}, {"c:\\a/b\\c/d.wav", 1, "d.wav"},
  };
  for (const Case& c : names) {
    char out[260];
    GetFileNamePart(out, c.path, c.keep);
    EXPECT_STREQ(out, c.name) << c.path;
  }
  struct Folder {
    const char* path;
    const char* folder;
  } folders[] = {
      {"c:\\music\\a.trk", "c:\\music\\"}, {"\\a.trk", ""}, {"a.trk", ""}, {"", ""},
      {"examples/Example Song.trk", "examples/"}, {"z:/work/a/b.trk", "z:/work/a/"},
      {"c:\\x/y\\z.trk", "c:\\x/y\\"},
  };
  for (const Folder& f : folders) {
    char out[260];
    GetFolderPart(out, f.path);
    EXPECT_STREQ(out, f.folder) << f.path;
  }
  char small[5];
  GetFileNamePart(small, "c:\\a\\longname.txt", 1, sizeof small);
  EXPECT_STREQ(small, "long");
}

TEST_F(SongFileWrite, SongLengthFromDisk) {
  TempFolder folder;
  SongSettings.SongLengthSeconds = 0;
  std::string image = SongImage();
  auto withLength = [&](uint16_t seconds) {
    std::string s = image;
    std::memcpy(&s[176 + 124], &seconds, 2);
    return s;
  };
  std::string old = image.substr(0, 48) + image.substr(176, 144);
  uint16_t v302 = 302, length = 77;
  std::memcpy(&old[46], &v302, 2);
  std::memcpy(&old[48 + 124], &length, 2);
  std::string many = image;
  uint16_t tracks = 1000;
  std::memcpy(&many[42], &tracks, 2);
  std::string magic = image;
  magic[4] = 'X';
  struct Case {
    const char* name;
    std::string bytes;
    uint16_t expected;
  } cases[] = {
      {"length", withLength(95), 95},      {"no length", withLength(0), 40},
      {"no folder block", old, 77},       {"too short", image.substr(0, 100), 0},
      {"other magic", magic, 0},           {"too many tracks", many, 0},
  };
  for (const Case& c : cases) {
    std::string path = folder.File("song.trk");
    ASSERT_TRUE(WriteWholeFile(path, c.bytes));
    EXPECT_EQ(ReadSongFileLength(path.c_str(), 40), c.expected) << c.name;
  }
  EXPECT_EQ(ReadSongFileLength(folder.File("missing.trk").c_str(), 40), 0);
}

}  // namespace
