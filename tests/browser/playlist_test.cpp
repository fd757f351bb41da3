// The playlist's plain work: its entry texts, total and caption, the buttons' hit areas, the
// end of play-all, which songs the media playlist export takes and why the others stay out, and
// the ASX text and file it writes.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/settings_file.h"
#include "browser/file_dialog.h"
#include "browser/playlist.h"
#include "song/open_songs.h"
#include "tests/support/song_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Checks the playlist's texts, hit areas, play-all and ASX export against a song table filled by
// hand. The fixture points OpenSongTable at its own array and hooks both the message boxes and the
// file dialog. Those hooks note what was shown and answer from file-level variables, which a test
// must fill before it starts the export. The export tests add real files with chosen write times,
// since the age of song and sound file decides what is included.
struct ShownMessage {
  std::string text, title;
  unsigned type;
};
std::vector<ShownMessage> g_playlistMessages;
std::vector<int> g_playlistAnswers;  // answered in turn; OK once they run out

// Unlike a real user it says OK when no answer is queued, so an export runs through all its
// messages unless a test queues AnswerCancel.
int AnswerPlaylistMessage(const char* text, const char* title, unsigned type) {
  g_playlistMessages.push_back({text ? text : "", title ? title : "", type});
  if (g_playlistAnswers.empty()) return AnswerOk;
  const int answer = g_playlistAnswers.front();
  g_playlistAnswers.erase(g_playlistAnswers.begin());
  return answer;
}

std::string g_playlistChoice;  // what the export's file dialog chooses, "" cancels
// Stays -1 until a file dialog is asked for, which lets a test prove that none was.
int g_playlistDialogKind = -1;

// Notes the kind before anything else, so a cancelled dialog is recorded too. Returns 0, as for
// Cancel, when no choice is set or when it does not fit.
int AnswerPlaylistDialog(const FileDialogPlan& plan, char* buffer, size_t size) {
  g_playlistDialogKind = plan.setup.kind;
  if (g_playlistChoice.empty() || g_playlistChoice.size() + 2 > size) return 0;
  // Two zeros follow the path, the way a Windows list of file names ends; a path of 20 characters
  // therefore needs 22 bytes of buffer.
  std::memset(buffer, 0, g_playlistChoice.size() + 2);
  std::memcpy(buffer, g_playlistChoice.data(), g_playlistChoice.size());
  return 1;
}

class PlaylistSongs : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    // Zeroing the array gives every song empty fields and also supplies the closing zero for the
    // paths that AddSong copies in.
    std::memset(songs_, 0, sizeof songs_);
    OpenSongTable = songs_;
    OpenSongCount = 0;
    CurrentSongIndex = 0;
    PlaylistName[0] = 0;
    PlaylistPlayAll = 0;
    g_playlistMessages.clear();
    g_playlistAnswers.clear();
    g_playlistChoice.clear();
    g_playlistDialogKind = -1;
    SetMessageAnswerHook(AnswerPlaylistMessage);
    SetFileDialogAnswerHook(AnswerPlaylistDialog);
  }
  void TearDown() override {
    SetFileDialogAnswerHook(nullptr);
    SetMessageAnswerHook(nullptr);
    // The table is a member of this fixture and goes away with it, so the global pointer must be
    // cleared, and that before the base fixture tears down. The index -1 stands for no current
    // song.
    OpenSongTable = nullptr;
    OpenSongCount = 0;
    CurrentSongIndex = -1;
    PlaylistName[0] = 0;
    PlaylistPlayAll = 0;
    SongFixture::TearDown();
  }
  // Adds an open song; returns its index.
  int AddSong(const std::string& path, int32_t seconds, int modified = 0) {
    // Fills the next slot directly instead of opening a song, so a path need not exist on disk and
    // the length can be any number the test wants.
    OpenSong& song = songs_[OpenSongCount];
    std::strncpy(song.songPath, path.c_str(), sizeof song.songPath - 1);
    song.lengthSeconds = seconds;
    song.modified = modified;
    return OpenSongCount++;
  }
  std::string Entry(int index) {
    char text[400];
    PlaylistEntryText(index, text, sizeof text);
    return text;
  }
  // Room for 16 songs, the most a test may add; the longest list here has 12.
  OpenSong songs_[16];
};

// Each entry is "mm:ss - " and the song's name; two songs of one file name in different folders
// are both listed by their paths without the extension; "*" marks a modified song (not an
// untitled one) and " [mix]" a mix file.
TEST_F(PlaylistSongs, EntriesNameTheSongsWithTheirLengths) {
  // Minutes are not carried into hours: 3725 seconds is 62 * 60 + 5 and reads 62:05. The two songs
  // named Two lie in different folders, which is why both show their paths while One shows its
  // bare name.
  AddSong("C:\\Music\\One.trk", 65);
  AddSong("C:\\Music\\Live\\Two.trk", 3725, 1);
  AddSong("C:\\Music\\Studio\\Two.trk", 0);
  AddSong("Untitled Song (2)", 9, 1);
  AddSong("C:\\Music\\Mix.tkl", 600);
  EXPECT_EQ(Entry(0), "01:05 - One");
  EXPECT_EQ(Entry(1), "62:05 - *C:\\Music\\Live\\Two");
  EXPECT_EQ(Entry(2), "00:00 - C:\\Music\\Studio\\Two");
  EXPECT_EQ(Entry(3), "00:09 - Untitled Song (2)");
  EXPECT_EQ(Entry(4), "10:00 - Mix [mix]");
  EXPECT_EQ(Entry(5), "") << "past the last song";
  // The sum is 65 + 3725 + 0 + 9 + 600 = 4399 seconds, which is 73 * 60 + 19. Untitled and
  // modified songs count as well.
  char total[48];
  PlaylistTotalText(total, sizeof total);
  EXPECT_STREQ(total, "Total = 73:19");
}

TEST_F(PlaylistSongs, CaptionNamesThePlaylistFile) {
  char caption[200];
  PlaylistCaptionText(caption, sizeof caption);
  EXPECT_STREQ(caption, "Playlist");
  std::strcpy(PlaylistName, "Friday.qxp");
  PlaylistCaptionText(caption, sizeof caption);
  EXPECT_STREQ(caption, "Playlist - Friday.qxp");
}

// The hit areas are one pixel wider than the drawn buttons.
TEST(PlaylistButtons, HitAreasFindTheirButtons) {
  // The points lie on both sides of the edges: x 32 still hits New and 33 hits nothing, x 175
  // still hits Export and 176 does not. The top row begins at y 4 and the bottom row ends at y
  // 330, so 3 and 331 miss.
  struct Case {
    int x, y, button;
  } cases[] = {
      {4, 4, PlaylistButtonNew},        {32, 20, PlaylistButtonNew},    {33, 10, PlaylistButtonNone},
      {36, 10, PlaylistButtonLoad},     {96, 10, PlaylistButtonSave},   {131, 10, PlaylistButtonNone},
      {160, 4, PlaylistButtonPlayAll},  {161, 4, PlaylistButtonNone},   {4, 314, PlaylistButtonUp},
      {64, 330, PlaylistButtonDown},    {96, 320, PlaylistButtonClose}, {128, 320, PlaylistButtonExport},
      {175, 330, PlaylistButtonExport}, {176, 330, PlaylistButtonNone}, {50, 100, PlaylistButtonNone},
      {10, 3, PlaylistButtonNone},      {10, 331, PlaylistButtonNone},
  };
  for (const Case& c : cases) EXPECT_EQ(PlaylistButtonAt(c.x, c.y), c.button) << c.x << "," << c.y;
}

// The first song cannot move up and the last, index 2 of three, cannot move down.
TEST_F(PlaylistSongs, MoveButtonsFollowTheCurrentSong) {
  AddSong("C:\\a.trk", 1);
  AddSong("C:\\b.trk", 1);
  AddSong("C:\\c.trk", 1);
  CurrentSongIndex = 0;
  EXPECT_FALSE(PlaylistButtonEnabled(PlaylistButtonUp));
  EXPECT_TRUE(PlaylistButtonEnabled(PlaylistButtonDown));
  CurrentSongIndex = 2;
  EXPECT_TRUE(PlaylistButtonEnabled(PlaylistButtonUp));
  EXPECT_FALSE(PlaylistButtonEnabled(PlaylistButtonDown));
}

// The last song ending during play-all ends play-all instead of wrapping round; an earlier one
// keeps it on for the next song.
TEST_F(PlaylistSongs, TheLastSongEndsPlayAll) {
  AddSong("C:\\a.trk", 1);
  AddSong("C:\\b.trk", 1);
  PlaylistPlayAll = 1;
  CurrentSongIndex = 0;
  AdvancePlaylist();
  EXPECT_EQ(PlaylistPlayAll, 1);
  // Set by hand to the last index, so the check does not rest on AdvancePlaylist having moved to
  // it.
  CurrentSongIndex = 1;
  AdvancePlaylist();
  EXPECT_EQ(PlaylistPlayAll, 0);
  AdvancePlaylist();  // without play-all nothing happens
  EXPECT_EQ(PlaylistPlayAll, 0);
}

// ---- The media playlist --------------------------------------------------------------------

TEST(MediaPlaylistText, DurationsEscapesAndDefaultName) {
  // The first item holds the characters that XML reserves, and each must be escaped once. Its
  // length tests the split into hours: 3725 = 1 * 3600 + 2 * 60 + 5 gives 1:02:5.000, with two
  // digits for the minutes and no leading zero for the seconds.
  MediaPlaylistItem items[] = {
      {"c:\\out\\rock & roll <live>.wav", "Rock \"n\" Roll's", 3725},
      {"c:\\out\\b.mp3", "B", 59},
  };
  // The empty name is replaced by "Playlist" in the header.
  const std::string text = BuildMediaPlaylist("", items, 2);
  EXPECT_EQ(text,
            "<ASX Version=\"3.0\">\r\n"
            "<Param Name = \"Name\" Value = \"Playlist\" />\r\n"
            "<ENTRY>\r\n"
            "<REF HREF=\"c:\\out\\rock &amp; roll &lt;live&gt;.wav\"/>\r\n"
            "<TITLE>Rock &quot;n&quot; Roll&apos;s</TITLE>\r\n"
            "<Duration value = \"1:02:5.000\" />\r\n"
            "</ENTRY>\r\n"
            "<ENTRY>\r\n"
            "<REF HREF=\"c:\\out\\b.mp3\"/>\r\n"
            "<TITLE>B</TITLE>\r\n"
            "<Duration value = \"0:00:59.000\" />\r\n"
            "</ENTRY>\r\n"
            "</ASX>\r\n");
  // With a count of 0 no item is read, so just the header is tested here: a given name is escaped
  // like the other texts.
  EXPECT_NE(BuildMediaPlaylist("A&B.qxp", items, 0).find("Value = \"A&amp;B.qxp\""), std::string::npos);
}

class MediaPlaylistExportTest : public PlaylistSongs {
 protected:
  // A file with a last-write time some seconds from now.
  std::string MakeFile(const std::string& name, int secondsFromNow) {
    // Setting the time outright keeps the order of the files independent of how quickly the test
    // creates them or how finely the disk keeps times.
    const std::string path = folder_.File(name);
    corvina_test::WriteWholeFile(path, "x");
    std::error_code error;
    std::filesystem::last_write_time(
        path, std::filesystem::file_time_type::clock::now() + std::chrono::seconds(secondsFromNow), error);
    return path;
  }
  // Records a sound file as the song's last export, under the song's path; this is the entry from
  // which the export finds the sound.
  void Exported(const std::string& song, const std::string& sound) {
    WritePathKeyedSetting("LastCopyName", song.c_str(), sound.c_str(), SettingsFilePath);
  }
  std::string Reason(int index, std::string* sound = nullptr) {
    char path[1024];
    // If a song is refused without a reason being set, the "?" comes back and matches no expected
    // text.
    const char* reason = "?";
    const bool included = MediaPlaylistEntryFor(index, path, sizeof path, &reason);
    if (sound) *sound = path;
    return included ? "included" : reason;
  }
  corvina_test::TempFolder folder_;
};

// A sound counts when it is newer than its song: saved.wav at -50 seconds follows saved.trk at
// -100. For late.trk at -10 the export at -100 is out of date, and the wording depends on whether
// it was a midi or an audio file. A recorded sound that is gone from the disk gives the same
// reason as no record.
TEST_F(MediaPlaylistExportTest, EachSongIsIncludedOrGivesItsReason) {
  const std::string saved = MakeFile("saved.trk", -100);
  const std::string wav = MakeFile("saved.wav", -50);
  const std::string late = MakeFile("late.trk", -10);
  const std::string mid = MakeFile("late.mid", -100);
  const std::string lateAudio = MakeFile("late2.trk", -10);
  const std::string oldWav = MakeFile("late2.wav", -100);
  const std::string never = MakeFile("never.trk", -100);
  const std::string gone = MakeFile("gone.trk", -100);
  Exported(saved, wav);
  Exported(late, mid);
  Exported(lateAudio, oldWav);
  Exported(gone, folder_.File("deleted.wav"));
  AddSong(saved, 10);
  AddSong("Untitled Song", 10);
  // The same path as song 0, whose export is up to date, so the modified flag alone must keep this
  // one out.
  AddSong(saved, 10, 1);
  AddSong(late, 10);
  AddSong(lateAudio, 10);
  AddSong(never, 10);
  AddSong(gone, 10);
  std::string sound;
  EXPECT_EQ(Reason(0, &sound), "included");
  EXPECT_EQ(sound, wav);
  EXPECT_EQ(Reason(1), "unsaved song");
  EXPECT_EQ(Reason(2), "song modified");
  EXPECT_EQ(Reason(3), "song saved since midi file exported");
  EXPECT_EQ(Reason(4), "song saved since audio file exported");
  EXPECT_EQ(Reason(5), "audio / midi file not exported");
  EXPECT_EQ(Reason(6), "audio / midi file not exported");
}

TEST(PlaylistFileTimes, MissingFilesAreMinusOne) {
  corvina_test::TempFolder folder;
  EXPECT_EQ(GetFileModTime(folder.File("nothing.wav").c_str()), -1);
  const std::string path = folder.File("here.wav");
  corvina_test::WriteWholeFile(path, "x");
  // Any time of a present file is far above this bound, so a 0 or an error value fails.
  EXPECT_GT(GetFileModTime(path.c_str()), 1000000000);
}

// The whole export: the lines shown, the file chosen and written; the songs left out are named.
TEST_F(MediaPlaylistExportTest, WritesTheIncludedSongsToTheChosenFile) {
  const std::string song = MakeFile("Night Drive.trk", -100);
  const std::string wav = MakeFile("Night Drive.wav", -50);
  Exported(song, wav);
  AddSong(song, 3725);
  AddSong("Untitled Song", 10);
  std::strcpy(PlaylistName, "Set <1>.qxp");
  // Must be set before the export starts, because an empty choice makes the dialog hook cancel.
  g_playlistChoice = folder_.File("out.asx");
  MediaPlaylistExport();
  EXPECT_EQ(g_playlistDialogKind, FileDialogExportMediaPlaylist);
  ASSERT_GE(g_playlistMessages.size(), 1u);
  EXPECT_EQ(g_playlistMessages[0].title, "Export to Media Playlist");
  EXPECT_NE(g_playlistMessages[0].text.find("Night Drive.trk will be included as "), std::string::npos);
  EXPECT_NE(g_playlistMessages[0].text.find("Untitled Song will not be included (unsaved song)"), std::string::npos);
  const std::string written = corvina_test::ReadWholeFile(g_playlistChoice);
  EXPECT_NE(written.find("Value = \"Set &lt;1&gt;.qxp\""), std::string::npos) << written;
  // The path is compared as it stands, so the temporary folder's name must hold no character that
  // the playlist escapes.
  EXPECT_NE(written.find("<REF HREF=\"" + wav + "\"/>"), std::string::npos) << written;
  EXPECT_NE(written.find("<TITLE>Night Drive</TITLE>"), std::string::npos) << written;
  EXPECT_NE(written.find("<Duration value = \"1:02:5.000\" />"), std::string::npos) << written;
  EXPECT_EQ(written.find("Untitled"), std::string::npos);
  // Without a media player the last message says where the playlist went.
  EXPECT_NE(g_playlistMessages.back().text.find("No media player"), std::string::npos);
}

// The first message is the page of lines and the second the notice, whose text must begin with
// these words. The dialog kind still being -1 shows that no file was asked for.
TEST_F(MediaPlaylistExportTest, NothingToExportSaysSoAndAsksForNoFile) {
  AddSong("Untitled Song", 10);
  MediaPlaylistExport();
  ASSERT_EQ(g_playlistMessages.size(), 2u);
  EXPECT_EQ(g_playlistMessages[1].text.rfind("There are no files available for export", 0), 0u);
  EXPECT_EQ(g_playlistDialogKind, -1);
}

// The lines come ten songs at a time; Cancel on a page ends the export there.
TEST_F(MediaPlaylistExportTest, CancelOnAPageOfLinesEndsTheExport) {
  // Twelve songs need two pages, ten lines and then two. With Cancel on the first, neither the
  // second page nor any later message may come.
  for (int i = 0; i < 12; ++i) AddSong("Untitled Song", 10);
  g_playlistAnswers = {AnswerCancel};
  MediaPlaylistExport();
  ASSERT_EQ(g_playlistMessages.size(), 1u);
  size_t lines = 0;
  // Counts the matches; at is moved one past the start of each, or the search would find the same
  // one for ever.
  for (size_t at = 0; (at = g_playlistMessages[0].text.find("will not be included", at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_EQ(lines, 10u);
}

TEST_F(MediaPlaylistExportTest, AFileThatCannotBeCreatedIsReported) {
  const std::string song = MakeFile("a.trk", -100);
  const std::string wav = MakeFile("a.wav", -50);
  Exported(song, wav);
  AddSong(song, 10);
  // The folder in this path is not created, so opening the file for writing fails although the
  // song itself can be exported.
  g_playlistChoice = folder_.File("no such folder") + "/out.asx";
  MediaPlaylistExport();
  ASSERT_FALSE(g_playlistMessages.empty());
  EXPECT_EQ(g_playlistMessages.back().title, "Error Creating File");
}

}  // namespace
