/*
 * Checks the in-memory song: the reset to defaults, the settings read from and written to the
 * settings file, the track table and bar grid, the tests of track kind, section groups, the save
 * question and the song length. The song lives in globals such as SongHead, SongSettings and the
 * track and grid tables, so a test sets them up, makes one call and reads them back. Tests on the
 * fixture build tracks with MakeTrack, whose second argument is the track's kind. Where a test
 * points a global at one of its own locals, as with OpenSongTable, it detaches it before it
 * returns.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "song/open_songs.h"
#include "base/profile_store.h"
#include "base/settings_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "midi/midi_instruments.h"
#include "samples/wave_editor.h"
#include "sequencer/note_lists.h"
#include "songview/song_view.h"
#include "tests/support/song_fixture.h"

namespace {

using corvina_test::SongFixture;

class SongModelTest : public SongFixture {};

// Puts a value into the section that ResetSongToDefaults reads, so it has to run before the reset
// that should see it.
void WriteDefault(const char* key, const char* value) {
  WriteProfileText(SettingsFilePath, "Defaults", key, value);
}

std::string ReadDefault(const char* key) {
  char text[64];
  ReadProfileText(SettingsFilePath, "Defaults", key, "<none>", text, sizeof text);
  return text;
}

TEST_F(SongModelTest, NewSongHasTheDefaultState) {
  // Leave traces of an old song that the reset must clear.
  TrackRecord& used = MakeTrack(7, 1);
  used.Volume = 99;
  ASSERT_TRUE(ResizeBarGrid(12, false));
  // Fills every bar from the tempo cell upwards, so that a reset which kept any of the old row
  // contents would show up as 77 in the check below.
  for (int b = 0; b < 12; ++b)
    for (int c = GridTempoCell; c < GridCellsPerBar; ++c) GridRow(b)[c] = 77;
  SongHead.FixedTempoFlag = 0;
  SongSettings.MasterVolume = 3;
  SongSettings.WriteProtect = 1;
  TrackSelectFlags[1] = 1;
  SoloSelectedMode = 1;
  TrackPopupCode[0] = 13;
  TrackPopupCode[998] = 2;
  std::strcpy(GmSamplesListPath, "C:\\old.gms");
  // The path is 214 characters long (10 + 200 + 4), so the comparison after the reset also shows
  // that a long path is read back uncut.
  const std::string list = "C:\\sounds\\" + std::string(200, 'g') + ".gms";
  ASSERT_TRUE(WriteProfileText(SettingsFilePath, "Defaults", "GMSamples", list.c_str()));

  ASSERT_EQ(ResetSongToDefaults(0), 1);

  EXPECT_EQ(SongHead.size, 48);
  EXPECT_STREQ(SongHead.magic, "TNW-TRK");
  EXPECT_EQ(SongHead.version, 321);
  EXPECT_EQ(SongHead.TrackCount, 3);
  EXPECT_EQ(SongHead.BarCount, 2);
  EXPECT_EQ(SongHead.FixedTempoFlag, 1);
  EXPECT_EQ(SongHead.HighestUsedTrack, 0);
  EXPECT_EQ(SongSettings.size, 144);
  // Tempos are held in hundredths of a BPM: 12000 is 120 BPM.
  EXPECT_EQ(SongSettings.SongTempo, 12000);
  EXPECT_EQ(SongSettings.MasterVolume, 255);
  EXPECT_EQ(SongSettings.WriteProtect, 0);
  EXPECT_EQ(SongSettings.KeyType, 0);
  EXPECT_EQ(SongSettings.BaseNoteCode, 0);
  EXPECT_EQ(SongFolder.path[0], 0);
  EXPECT_EQ(SoloSelectedMode, 0);
  EXPECT_EQ(TrackSelectFlags[1], 0);
  EXPECT_EQ(SelectionFirstBar, -1);
  // Popup codes exist for all 999 possible tracks, not just the three the new song has, so the
  // reset has to reach the last index, 998, set above.
  for (int t = 0; t < 999; ++t) ASSERT_EQ(TrackPopupCode[t], -1) << t;
  EXPECT_EQ(GmSamplesListPath, list);
  // Two rows are checked because the reset also shrinks the grid from 12 bars to the two of a new
  // song.
  for (int b = 0; b < 2; ++b)
    for (int c = GridTempoCell; c <= 1030; ++c) ASSERT_EQ(GridRow(b)[c], 0) << b << "," << c;
  for (int t = 0; t < 3; ++t) {
    const TrackRecord& r = Track(t);
    EXPECT_FALSE(IsTrackUsed(t));
    EXPECT_EQ(r.Steps, 33);
    EXPECT_EQ(r.SubKind, 255);
    EXPECT_EQ(r.LengthInBars, 1);
    EXPECT_EQ(r.MidiInstrument, -1);
  }
  // The column layout of program start stays.
  EXPECT_EQ(SongSettings.columnsA[0].code, 1);
  EXPECT_EQ(SongSettings.columnsA[0].x, 423);
  EXPECT_EQ(SongSettings.columnsB[3].code, 46);
  EXPECT_EQ(SongSettings.BarWidth, 17);
}

TEST_F(SongModelTest, TempoDefaultParses) {
  struct Case {
    const char* text;
    int tempo;
  };
  // The text is BPM, the result hundredths of it, held between 3000 and 48000: "480.5" would be
  // 48050 and is cut to 48000, "12" would be 1200 and is raised to 3000. Text without a number
  // ends at the lower limit too, while empty text gives 12000.
  const Case cases[] = {{"480.5", 48000}, {"12", 3000},    {"junk", 3000},
                        {"", 12000},      {"99.99", 9999}, {"140", 14000}};
  for (const Case& c : cases) {
    EXPECT_EQ(TempoFromDefaultText(c.text), c.tempo) << c.text;
    // The same text goes through the settings file as well, which shows that each reset reads the
    // value afresh.
    WriteDefault("BPM", c.text);
    ResetSongToDefaults(0);
    EXPECT_EQ(SongSettings.SongTempo, c.tempo) << c.text;
  }
}

TEST_F(SongModelTest, KeyDefaultsTakeOnlyValuesInRange) {
  struct Case {
    const char* keyType;
    const char* baseNote;
    int type;
    int code;
  };
  // The stored base note and the code run in opposite directions round the twelve notes: 5 gives
  // 12 - 5 = 7, 11 gives 1, 1 gives 11, and 0 stays 0. A value out of range, such as key type 3 or
  // base note 12, falls back to 0, and so does text that is no number.
  const Case cases[] = {{"2", "5", 2, 7}, {"3", "0", 0, 0}, {"1", "12", 1, 0},
                        {"x", "11", 0, 1}, {"", "1", 0, 11}};
  for (const Case& c : cases) {
    WriteDefault("KeyType", c.keyType);
    WriteDefault("BaseNote", c.baseNote);
    ResetSongToDefaults(0);
    EXPECT_EQ(SongSettings.KeyType, c.type) << c.keyType;
    EXPECT_EQ(SongSettings.BaseNoteCode, c.code) << c.baseNote;
  }
}

TEST_F(SongModelTest, SongDefaultsAreWritten) {
  SongSettings.BaseNoteCode = 0;
  // The argument picks which setting is written: 3 the base note, 0 the tempo, 2 the key type. The
  // base note is turned back into its stored form, so code 7 is written as 5, the reverse of what
  // the reset does.
  WriteSongDefaults(3);
  EXPECT_EQ(ReadDefault("BaseNote"), "0");
  SongSettings.BaseNoteCode = 7;
  WriteSongDefaults(3);
  EXPECT_EQ(ReadDefault("BaseNote"), "5");
  SongSettings.SongTempo = 12550;
  WriteSongDefaults(0);
  EXPECT_EQ(ReadDefault("BPM"), "125.50");
  SongSettings.KeyType = 2;
  WriteSongDefaults(2);
  EXPECT_EQ(ReadDefault("KeyType"), "2");
  WriteSongDefaults(1);
  EXPECT_EQ(ReadDefault("Other"), "<none>");
}

TEST_F(SongModelTest, SettingsFlags) {
  // The flag needs no exact "1"; text that starts with it counts as set.
  WriteProfileText(SettingsFilePath, "MIDI", "Clock", "1yes");
  WriteProfileText(SettingsFilePath, "MIDI", "Other", "0");
  EXPECT_TRUE(ReadMidiFlag("Clock"));
  EXPECT_FALSE(ReadMidiFlag("Other"));
  EXPECT_FALSE(ReadMidiFlag("Missing"));
  WriteProfileText(SettingsFilePath, "Audio", "Mode", "2");
  // An audio value outside the accepted range yields the caller's default, here 1, just as a
  // missing key does.
  WriteProfileText(SettingsFilePath, "Audio", "Bad", "7");
  EXPECT_EQ(ReadAudioFlag("Mode", 1), 2);
  EXPECT_EQ(ReadAudioFlag("Bad", 1), 1);
  EXPECT_EQ(ReadAudioFlag("Missing", 0), 0);
}

TEST_F(SongModelTest, TrackTableGrowsToAtMost999) {
  // The argument is a track index that must fit, not a count. Index 1 already fits in three
  // tracks, so nothing grows; index 998 needs the full 999.
  EXPECT_TRUE(GrowTrackTable(1, false));
  EXPECT_EQ(SongHead.TrackCount, 3);
  EXPECT_TRUE(GrowTrackTable(998, false));
  EXPECT_EQ(SongHead.TrackCount, 999);
  // New records are fresh tracks, and the spare record before track 0 reads zeros.
  EXPECT_EQ(Track(998).Steps, 33);
  EXPECT_EQ(Track(500).PluginIndex, -1);
  // Track(-1) is a real record in front of track 0, so code may look at "the track before" without
  // a bounds check. It is compared byte by byte to cover every field.
  const uint8_t* spare = reinterpret_cast<const uint8_t*>(&Track(-1));
  for (size_t i = 0; i < sizeof(TrackRecord); ++i) ASSERT_EQ(spare[i], 0) << i;
  // A forced grow also shrinks.
  EXPECT_TRUE(GrowTrackTable(1, true));
  EXPECT_EQ(SongHead.TrackCount, 3);
  // The wave editor's record is taken again from the moved table; a track the table lost has
  // none.
  TrackRecord stale{};
  // A stale pointer stands in for one left over from before the table moved. The index in
  // WaveEditorTrack is what counts: the record's address has to be looked up from it after each
  // resize, whether the table grows or shrinks.
  WaveEditorTrack = 2;
  WaveEditorRecord = &stale;
  EXPECT_TRUE(GrowTrackTable(600, false));
  EXPECT_EQ(WaveEditorRecord, &Track(2));
  WaveEditorRecord = &stale;
  EXPECT_TRUE(GrowTrackTable(1, true));
  EXPECT_EQ(WaveEditorRecord, &Track(2));
  // Index 500 lies outside the three-track table, so the pointer has to become null rather than
  // point past the end.
  WaveEditorTrack = 500;
  EXPECT_TRUE(GrowTrackTable(0, true));
  EXPECT_EQ(WaveEditorRecord, nullptr);
  WaveEditorTrack = -1;
  EXPECT_TRUE(GrowTrackTable(1, true));
  EXPECT_EQ(SongHead.TrackCount, 3);
  // Numbers of 999 or more cannot be made valid: refused, with the table as it was.
  for (int track : {999, 1000, 40000}) {
    EXPECT_FALSE(GrowTrackTable(track, false)) << track;
    EXPECT_FALSE(GrowTrackTable(track, true)) << track;
    EXPECT_EQ(SongHead.TrackCount, 3) << track;
  }
  EXPECT_TRUE(GrowTrackTable(998, true));
  EXPECT_EQ(SongHead.TrackCount, 999);
  EXPECT_FALSE(GrowTrackTable(999, false));
  EXPECT_EQ(SongHead.TrackCount, 999);
}

TEST_F(SongModelTest, TablesMoveUnderTheThreadHolds) {
  // Static, so that the lambdas can reach the log without a capture; a lambda that captures cannot
  // become a plain function pointer.
  static std::vector<std::string>* calls;
  std::vector<std::string> log;
  calls = &log;
  ModelLocks.lockMixer = [](int16_t t) { calls->push_back("M+" + std::to_string(t)); };
  ModelLocks.unlockMixer = [](int16_t t) { calls->push_back("M-" + std::to_string(t)); };
  ModelLocks.lockFile = [](int16_t t) { calls->push_back("F+" + std::to_string(t)); };
  ModelLocks.unlockFile = [](int16_t t) { calls->push_back("F-" + std::to_string(t)); };
  ModelLocks.lockPreviews = [](int w) { calls->push_back("P+" + std::to_string(w)); };
  ModelLocks.unlockPreviews = [](int w) { calls->push_back("P-" + std::to_string(w)); };
  // All three holds are taken before any is released, and they are released in the order they were
  // taken: mixer, file, previews. The mixer and file holds get -1 instead of a track number.
  // Growing the grid has to follow the same sequence as growing the track table.
  const std::vector<std::string> expected = {"M+-1", "F+-1", "P+0", "M--1", "F--1", "P-0"};
  ASSERT_TRUE(GrowTrackTable(20, false));
  EXPECT_EQ(log, expected);
  log.clear();
  ASSERT_TRUE(ResizeBarGrid(40, false));
  EXPECT_EQ(log, expected);
}

TEST_F(SongModelTest, PredicatesOnMinusOne) {
  // Index -1 counts as a section although it is not a used track, so a search upwards for the
  // section above a track can end there. The first index past the table, checked last, is no
  // section.
  EXPECT_TRUE(IsSectionTrack(-1));
  EXPECT_FALSE(IsTrackUsed(-1));
  EXPECT_FALSE(IsNoteTrack(-1));
  EXPECT_FALSE(IsEffectTrack(-1));
  EXPECT_FALSE(IsMidiTrack(-1));
  EXPECT_FALSE(IsSoundTrack(-1));
  EXPECT_FALSE(IsSampleTrack(-1));
  EXPECT_FALSE(IsMp3OrWavTrack(-1));
  EXPECT_FALSE(IsInstrumentTrack(-1));
  EXPECT_FALSE(IsUngroupedSection(-1));
  EXPECT_EQ(GetSectionGroup(-1), -1);
  EXPECT_EQ(GetTrackGroupNumber(-1), 0);
  EXPECT_FALSE(IsSectionTrack(SongHead.TrackCount));
}

TEST_F(SongModelTest, KindPredicates) {
  MakeTrack(0, 0, "C:\\s\\kick.wav");
  // The extension is matched without regard to case. The next track has a .wav name but its Mp3
  // flag set, and the flag alone is enough to make IsMp3OrWavTrack true.
  MakeTrack(1, 0, "C:\\s\\song.MP3");
  MakeTrack(2, 0, "C:\\s\\packed.wav").Mp3 = 1;
  MakeTrack(3, 1);
  MakeTrack(4, 2, "C:\\p\\synth.qxs");
  MakeTrack(5, 3);
  MakeTrack(6, 4, "Verse");
  struct Case {
    int track;
    bool used, note, sound, sample, mp3, midi, effect, section;
  };
  // A sample counts as both a sound and a note track; kind 2 is a sound but no sample; effects and
  // sections take no notes. Track 7 was not made, so every test is false for it.
  const Case cases[] = {
      {0, true, true, true, true, false, false, false, false},
      {1, true, true, true, true, true, false, false, false},
      {2, true, true, true, true, true, false, false, false},
      {3, true, true, false, false, false, true, false, false},
      {4, true, true, true, false, false, false, false, false},
      {5, true, false, false, false, false, false, true, false},
      {6, true, false, false, false, false, false, false, true},
      {7, false, false, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.track);
    EXPECT_EQ(IsTrackUsed(c.track), c.used);
    EXPECT_EQ(IsNoteTrack(c.track), c.note);
    EXPECT_EQ(IsSoundTrack(c.track), c.sound);
    EXPECT_EQ(IsSampleTrack(c.track), c.sample);
    EXPECT_EQ(IsMp3OrWavTrack(c.track), c.mp3);
    EXPECT_EQ(IsMidiTrack(c.track), c.midi);
    EXPECT_EQ(IsEffectTrack(c.track), c.effect);
    EXPECT_EQ(IsSectionTrack(c.track), c.section);
  }
}

TEST_F(SongModelTest, SectionGroupsFollowTheirMidiTracks) {
  // A section covers the tracks below it up to the next section. Its group is the MidiInstrument
  // its MIDI tracks share, plus one: "Drums" has 3 twice, hence 4, and the effect row between them
  // does not disturb that. "Mixed" has 3 and 5, "Audio" holds a sample and "Empty" has nothing, so
  // all three give 0.
  MakeTrack(0, 4, "Drums");
  MakeTrack(1, 1).MidiInstrument = 3;
  MakeTrack(2, 3);
  MakeTrack(3, 1).MidiInstrument = 3;
  MakeTrack(4, 4, "Mixed");
  MakeTrack(5, 1).MidiInstrument = 3;
  MakeTrack(6, 1).MidiInstrument = 5;
  MakeTrack(7, 4, "Audio");
  MakeTrack(8, 1).MidiInstrument = 2;
  MakeTrack(9, 0, "C:\\a.wav");
  MakeTrack(10, 4, "Empty");
  EXPECT_EQ(GetSectionGroup(0), 4);
  EXPECT_EQ(GetSectionGroup(4), 0);
  EXPECT_EQ(GetSectionGroup(7), 0);
  EXPECT_EQ(GetSectionGroup(10), 0);
  // A track that is no section gives -1, which keeps it apart from the 0 of an ungrouped section.
  EXPECT_EQ(GetSectionGroup(1), -1);
  EXPECT_FALSE(IsUngroupedSection(0));
  EXPECT_TRUE(IsUngroupedSection(4));
  // An effect row under the MIDI track plays through its instrument; under the section too.
  EXPECT_EQ(GetTrackGroupNumber(2), 4);
  MakeTrack(11, 3);
  EXPECT_EQ(GetTrackGroupNumber(11), 0);  // below the ungrouped section "Empty"
  Track(2).SubKind = 98;
  EXPECT_EQ(GetTrackGroupNumber(2), 0);   // automation rows belong to no group
}

TEST_F(SongModelTest, ResetAndMoveCarryArraysAndGridColumn) {
  MakeTrack(1, 1);
  SetNotes(1, {{0, 10}, {4, 11}});
  // The room for controls has to be reserved before Controls[0] is written; ControlCount is then
  // set by hand, as the reserve call gives space and not entries.
  ASSERT_TRUE(ReserveTrackStepEntries(1, 1));
  BlocksOfTrack(1).Controls[0].position = 384;
  BlocksOfTrack(1).Controls[0].value = 9;
  Track(1).ControlCount = 1;
  // Cell t of a grid row belongs to track t, so column 1 has to travel with track 1's record.
  GridRow(0)[1] = 1;
  GridRow(1)[1] = 2;
  // The target comes first, then the source. The source keeps its contents until it is reset
  // below.
  MoveTrackRecord(2, 1);
  ASSERT_TRUE(IsTrackUsed(2));
  // The target must own its own blocks: if both records shared one, resetting track 1 would take
  // the notes of track 2 with it.
  ASSERT_NE(BlocksOfTrack(2).Notes, BlocksOfTrack(1).Notes);
  EXPECT_EQ(Notes(2)[1].key, 11);
  EXPECT_EQ(Track(2).NoteCount, 2);
  EXPECT_EQ(BlocksOfTrack(2).Controls[0].value, 9);
  EXPECT_EQ(GridRow(1)[2], 2);
  EXPECT_EQ(SongHead.HighestUsedTrack, 2);

  ResetTrackRecord(1);
  EXPECT_FALSE(IsTrackUsed(1));
  EXPECT_EQ(BlocksOfTrack(1).Notes, nullptr);
  EXPECT_EQ(BlocksOfTrack(1).Controls, nullptr);
  EXPECT_EQ(GridRow(0)[1], 0);
  EXPECT_EQ(Notes(2)[0].key, 10);  // the copy stays
}

int g_questions = 0;
int g_answer = AnswerNo;
// Takes the place of the message box, so the test can choose the answer and count how often the
// user would have been asked.
int CountingAnswer(const char*, const char*, unsigned) {
  ++g_questions;
  return g_answer;
}

TEST_F(SongModelTest, OnlyModifiedSongsInUseAreOfferedForSaving) {
  OpenSong song = {};
  std::strcpy(song.songPath, "C:\\Songs\\Demo.trk");
  song.modified = 1;
  OpenSongTable = &song;
  OpenSongCount = 1;
  CurrentSongIndex = 0;
  SetMessageAnswerHook(CountingAnswer);
  g_questions = 0;

  EXPECT_EQ(AskSaveModifiedSong(), 0);  // no track in use
  EXPECT_EQ(g_questions, 0);
  MakeTrack(0, 1);
  g_answer = AnswerNo;
  EXPECT_EQ(AskSaveModifiedSong(), 0);
  g_answer = AnswerCancel;
  // Cancel gives 1, which tells the caller to stop; No gives 0, and the caller goes on without
  // saving.
  EXPECT_EQ(AskSaveModifiedSong(), 1);
  EXPECT_EQ(AskSaveModifiedSongPlain(), 1);
  // One question for No and two for Cancel; the call with no track in use asked nothing.
  EXPECT_EQ(g_questions, 3);
  song.modified = 0;
  EXPECT_EQ(AskSaveModifiedSong(), 0);
  EXPECT_EQ(g_questions, 3);

  // The table points at a local song, so it is detached before that goes out of scope.
  SetMessageAnswerHook(nullptr);
  OpenSongTable = nullptr;
  OpenSongCount = 0;
  CurrentSongIndex = -1;
}

TEST_F(SongModelTest, SongLengthSumsTheUsedBars) {
  OpenSong song = {};
  OpenSongTable = &song;
  OpenSongCount = 1;
  CurrentSongIndex = 0;
  MakeTrack(0, 1);
  ASSERT_TRUE(ResizeBarGrid(10, false));
  // Ten bars exist, but the length ends with the last bar that has a filled cell: index 4, so five
  // bars.
  GridRow(4)[0] = 1;  // 5 bars of 2 s at 120 BPM
  UpdateSongLength();
  EXPECT_EQ(SongSettings.SongLengthSeconds, 10);
  // The length goes to the song's settings and to its entry in the open-song table, and both have
  // to agree.
  EXPECT_EQ(song.lengthSeconds, 10);

  // The 16-bit field says 65535 s for a longer song: 9000 bars of 8 s at 30 BPM are 72000 s.
  ASSERT_TRUE(ResizeBarGrid(9001, false));
  SongSettings.SongTempo = 3000;
  // Each bar carries its own tempo cell, so the slow tempo is set in every bar as well as in the
  // settings.
  for (int b = 0; b < 9000; ++b) GridRow(b)[GridTempoCell] = 3000;
  GridRow(8999)[0] = 1;
  UpdateSongLength();
  // Cut to 16 bits without the limit, 72000 would read as 72000 - 65536 = 6464 seconds.
  EXPECT_EQ(SongSettings.SongLengthSeconds, 65535);
  EXPECT_EQ(song.lengthSeconds, 65535);
  OpenSongTable = nullptr;
  OpenSongCount = 0;
  CurrentSongIndex = -1;
}

// Runs without the fixture, so it saves the two selection globals and puts them back itself.
TEST(CountSelectedBars, CountsOnlyACompleteSelection) {
  int16_t saved_first = SelectionFirstBar;
  int16_t saved_last = SelectionLastBar;
  struct Case {
    int16_t first;
    int16_t last;
    int16_t count;
  } cases[] = {
      {-1, -1, 0}, {3, -1, 0}, {-1, 5, 0}, {3, 5, 3}, {0, 0, 1}, {0, 8190, 8191},
  };
  // Both ends are counted: bars 3 to 5 make 5 - 3 + 1 = 3. If either end is -1 there is no
  // complete selection and the count is 0.
  for (const Case& c : cases) {
    SelectionFirstBar = c.first;
    SelectionLastBar = c.last;
    EXPECT_EQ(CountSelectedBars(), c.count) << c.first << ".." << c.last;
  }
  SelectionFirstBar = saved_first;
  SelectionLastBar = saved_last;
}

}  // namespace
