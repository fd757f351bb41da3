// Sequence files made byte by byte in each version's layout load into a track with their notes
// and step settings; damaged and hostile files are refused with a message and leave the track as
// it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/message_dialog.h"
#include "browser/file_browser.h"
#include "sequencer/note_lists.h"
#include "sequencer/note_view.h"
#include "sequencer/sequence_file.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "song/undo_history.h"
#include "tests/sequencer/note_view_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Texts of the messages raised since the last clear, in order. It is a global because the hook is
// a plain function and cannot reach the fixture's members.
std::vector<std::string> g_seqMessages;

// Stands in for the message dialog, so nothing waits for a user: it keeps the text and answers as
// if OK had been pressed.
int RecordSeqMessage(const char* text, const char*, unsigned) {
  g_seqMessages.emplace_back(text);
  return AnswerOk;
}

// One note of a file: position, key and the seven settings in the file's own order.
struct SeqNote {
  int time, key;
  // From version 304 on the order is fine, length, velocity, stereo, attack, detune, slide.
  // Versions 301 to 303 hold velocity before length and slide before detune.
  int settings[7];
};

// The bytes of a sequence file of a version.
struct SeqBytes {
  std::string b;
  // Low byte first. A negative value is stored as its two's complement, so -1 becomes FF FF.
  void U16(int v) {
    b.push_back(static_cast<char>(v & 255));
    b.push_back(static_cast<char>((v >> 8) & 255));
  }
  // Keeps the low eight bits only: -3 is stored as FD, which the loader has to sign-extend to get
  // -3 back, while a key of 200 is stored as C8.
  void U8(int v) { b.push_back(static_cast<char>(v & 255)); }
};

// Builds the file front to back, each version adding its own header fields, so the order of the
// writes is the layout itself. Arguments a version has no field for are dropped: 301 stores
// neither kind nor playMode. A count of 0 or more replaces the real number of notes, which lets a
// test make a header that disagrees with its contents.
std::string MakeSeq(int version, const std::vector<SeqNote>& notes, int kind = 0, int playMode = 0, int steps = 16,
                    int triplet = 0, int divisor = 1, int count = -1) {
  SeqBytes f;
  f.U16(version);
  // 42 bytes counting up from 1, so entry [5][6] of the beat settings, byte 5 x 7 + 6 = 41, must
  // load as 42.
  if (version >= 304)
    for (int i = 0; i < 42; ++i) f.U8(i + 1);
  // The first byte is 200, above the signed byte range, so a loader that sign-extended this table
  // would be noticed.
  if (version >= 305)
    for (int i = 0; i < 511; ++i) f.U8(200 - i % 100);
  if (version >= 302) {
    f.U16(kind);
    f.U8(0x5A);
  }
  if (version >= 303) f.U16(playMode);
  f.U16(steps);
  f.U8(triplet);
  f.U8(divisor);
  f.U16(count >= 0 ? count : static_cast<int>(notes.size()));
  for (const SeqNote& n : notes) {
    // A note takes 26 bytes in version 306, all fields being 16 bits wide, and 12 bytes in the
    // older layout with its byte-sized key and settings.
    if (version == 306) {
      f.U16(n.time);
      f.U16(n.key);
      for (int k = 0; k < 7; ++k) f.U16(n.settings[k]);
      f.U16(480);                   // trigger length
      f.U16(5), f.U16(6), f.U16(7);  // engine fields as some other program left them
    } else {
      f.U16(n.time);
      f.U8(n.key);
      for (int k = 0; k < 7; ++k) f.U8(n.settings[k]);
      f.U16(0);
    }
  }
  return f.b;
}

class SequenceFileTest : public corvina_test::NoteViewFixture {
 protected:
  void SetUp() override {
    NoteViewFixture::SetUp();
    g_seqMessages.clear();
    SetMessageAnswerHook(RecordSeqMessage);
  }
  void TearDown() override {
    SetMessageAnswerHook(nullptr);
    NoteViewFixture::TearDown();
  }
  // Writes the bytes to a file and loads it into track 0. Each call overwrites the same file, so a
  // test can load several in a row.
  void Load(const std::string& bytes, int fromGrid = 0) {
    const std::string path = folder_.File("take.seq");
    ASSERT_TRUE(corvina_test::WriteWholeFile(path, bytes));
    LoadSequenceFile(path.c_str(), 0, fromGrid);
  }
  // The track's record and notes as bytes, to see that nothing changed.
  static std::string TrackImage() {
    // The record is compared as raw bytes, so a change to any field shows, not only to those a
    // test names. A track may have no note block, hence the null check.
    std::string image(reinterpret_cast<const char*>(&Track(0)), sizeof(TrackRecord));
    if (Notes(0)) image.append(reinterpret_cast<const char*>(Notes(0)), sizeof(NoteEvent) * Track(0).NoteCount);
    return image;
  }
  corvina_test::TempFolder folder_;
};

// Deliberately out of order, with two notes at position 8 to show that sorting is stable. The
// values 1 to 7 all differ, so a setting loaded into the wrong field is caught; the negative ones
// test sign extension.
const std::vector<SeqNote> kSeqNotes = {
    {8, 40, {1, 2, 3, 4, 5, 6, 7}},
    {0, 36, {-1, -2, -3, -4, -5, -6, -7}},
    {8, 38, {10, 20, 30, 40, 50, 60, 70}},
};

TEST_F(SequenceFileTest, EachVersionLoadsItsFieldsIntoTheTrack) {
  struct Case {
    int version;
    bool beats, pitches, swapped;
  };
  const Case cases[] = {{301, false, false, true},  {302, false, false, true}, {303, false, false, true},
                        {304, true, false, false},  {305, true, true, false},  {306, true, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    // Emptied for every version, otherwise tables loaded by an earlier pass could pass for ones
    // this version loaded, or show up where it has none.
    ClearTrackNotes(0);
    std::memset(Track(0).BeatSettings, 0, sizeof Track(0).BeatSettings);
    std::memset(Track(0).PitchSettings, 0, sizeof Track(0).PitchSettings);
    Track(0).OnePitch = 0;
    Load(MakeSeq(c.version, kSeqNotes, 0, 0, 8, 0, 3));
    EXPECT_TRUE(g_seqMessages.empty());
    ASSERT_EQ(Track(0).NoteCount, 3);
    // Sorted by position; the two notes of step 8 keep the order they were saved in.
    EXPECT_EQ(Notes(0)[0].time, 0);
    EXPECT_EQ(Notes(0)[0].key, 36);
    EXPECT_EQ(Notes(0)[1].key, 40);
    EXPECT_EQ(Notes(0)[2].key, 38);
    const NoteEvent& n = Notes(0)[1];
    EXPECT_EQ(n.fine, 1);
    EXPECT_EQ(n.length, c.swapped ? 3 : 2);
    EXPECT_EQ(n.velocity, c.swapped ? 2 : 3);
    EXPECT_EQ(n.stereo, 4);
    EXPECT_EQ(n.attack, 5);
    EXPECT_EQ(n.detune, c.swapped ? 7 : 6);
    EXPECT_EQ(n.slide, c.swapped ? 6 : 7);
    EXPECT_EQ(n.triggerLength, c.version == 306 ? 480 : 0);
    // The file held 5, 6 and 7 in version 306's engine fields; the loader must replace them with
    // fresh values instead of taking them over.
    EXPECT_EQ(n.playMark, -1);
    EXPECT_EQ(n.playMark2, -1);
    EXPECT_EQ(n.playFlag, 0);
    EXPECT_EQ(Notes(0)[0].velocity, c.swapped ? -2 : -3);  // sign-extended
    EXPECT_EQ(Track(0).BeatSettings[0][0], c.beats ? 1 : 0);
    EXPECT_EQ(Track(0).BeatSettings[5][6], c.beats ? 42 : 0);
    EXPECT_EQ(Track(0).PitchSettings[0][0], c.pitches ? 200 : 0);
    EXPECT_EQ(Track(0).Steps, 8);
    EXPECT_EQ(Track(0).NoteLengthInSteps, 3);
    EXPECT_EQ(Track(0).LengthInBars, 1);
  }
}

TEST_F(SequenceFileTest, StepSettingsFollowTheSequenceKindAndTheDrop) {
  // Kind 2 loads the notes but keeps the track's steps and play mode.
  Track(0).PatternPositionMode = 2;
  // Version 303 is the oldest layout with both kind and play mode, so this file offers steps 8 and
  // mode 4, and both must be ignored.
  Load(MakeSeq(303, {{3, 36, {}}}, 2, 4, 8));
  EXPECT_EQ(Track(0).NoteCount, 1);
  EXPECT_EQ(Track(0).Steps, 16);
  EXPECT_EQ(Track(0).PatternPositionMode, 2);
  // Kind 1 takes them.
  Load(MakeSeq(303, {{3, 36, {}}}, 1, 4, 8));
  EXPECT_EQ(Track(0).Steps, 8);
  EXPECT_EQ(Track(0).PatternPositionMode, 4);
  // A grid drop of one-row notes with stored steps 1 and a note at step 3: a 32-step pattern.
  Load(MakeSeq(306, {{0, 36, {}}, {3, 36, {}}}, 0, 0, 1, 0, 4), 1);
  EXPECT_EQ(Track(0).OnePitch, 1);
  EXPECT_EQ(Track(0).Steps, 32);
  EXPECT_EQ(Track(0).NoteLengthInSteps, 1);
  // Notes on two rows clear the one-pitch flag again; a triplet file starts from 12 steps.
  Load(MakeSeq(306, {{0, 36, {}}, {2, 40, {}}}, 0, 0, 1, 1, 1), 1);
  // With two rows the stored step count of 1 stands. The next file differs only in having one row,
  // and its steps are fitted: position 2 lies on the 12-step triplet grid, so 12 is enough.
  EXPECT_EQ(Track(0).OnePitch, 0);
  EXPECT_EQ(Track(0).Triplet, 1);
  EXPECT_EQ(Track(0).Steps, 1);
  Load(MakeSeq(306, {{0, 36, {}}, {2, 36, {}}}, 0, 0, 1, 1, 1), 1);
  EXPECT_EQ(Track(0).Steps, 12);
  // An empty sequence: no notes, length 1.
  Track(0).LengthInBars = 4;
  Load(MakeSeq(306, {}));
  EXPECT_EQ(Track(0).NoteCount, 0);
  EXPECT_EQ(Track(0).LengthInBars, 1);
  EXPECT_TRUE(g_seqMessages.empty());
}

TEST_F(SequenceFileTest, TheLengthFollowsTheLastNote) {
  // The file has no field for a length in bars, so it has to be worked out from the notes: 70 / 32
  // = 2, plus 1 gives 3.
  Load(MakeSeq(305, {{0, 36, {}}, {70, 36, {}}}, 0, 0, 16));
  EXPECT_EQ(Track(0).LengthInBars, 3);  // step 70 lies in bar 2 of 32 steps a bar
}

TEST_F(SequenceFileTest, DamagedAndHostileFilesChangeNothing) {
  // Gives the track notes to lose, so a loader that cleared it before finding the damage would
  // fail the comparison.
  SetNotes(0, {{0, 36}, {4, 38}});
  Track(0).Steps = 16;
  std::string wholeNote = MakeSeq(306, {{4, 36, {}}});
  struct Case {
    const char* what;
    std::string bytes;
    const char* message;
  };
  // The cases keep pointers into this string, so it must outlive them.
  const std::string bad = "The sequence file is damaged and was not loaded.";
  // A file too short to hold a version number counts as an invalid version, not as damage. The
  // count FFFF is -1 as a signed 16-bit number. Keys run from 0 to 72, so 73 is the first one
  // refused. The header cut at 300 bytes falls inside the 511-byte table, which begins at byte 44.
  std::vector<Case> cases = {
      {"version 300", MakeSeq(300, kSeqNotes), "Invalid file version."},
      {"version 307", MakeSeq(307, kSeqNotes), "Invalid file version."},
      {"one byte", std::string(1, '\x2d'), "Invalid file version."},
      {"empty", std::string(), "Invalid file version."},
      {"negative count", MakeSeq(304, kSeqNotes, 0, 0, 16, 0, 1, 0xFFFF), bad.c_str()},
      {"count past the limit", MakeSeq(306, std::vector<SeqNote>(32000, SeqNote{0, 36, {}})), bad.c_str()},
      {"count past the notes", MakeSeq(306, kSeqNotes, 0, 0, 16, 0, 1, 4), bad.c_str()},
      {"key 73", MakeSeq(302, {{0, 73, {}}}), bad.c_str()},
      {"key -1", MakeSeq(306, {{0, -1, {}}}), bad.c_str()},
      {"key 200 of an old note", MakeSeq(301, {{0, 200, {}}}), bad.c_str()},
      {"no steps", MakeSeq(305, kSeqNotes, 0, 0, 0), bad.c_str()},
      {"cut in the header", MakeSeq(305, kSeqNotes).substr(0, 300), bad.c_str()},
      {"cut in a note", wholeNote.substr(0, wholeNote.size() - 1), bad.c_str()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_seqMessages.clear();
    const std::string before = TrackImage();
    Load(c.bytes);
    ASSERT_EQ(g_seqMessages.size(), 1u);
    EXPECT_EQ(g_seqMessages[0], c.message);
    EXPECT_EQ(TrackImage(), before);
  }
}

TEST_F(SequenceFileTest, TheReaderRefusesMoreNotesThanATrackHolds) {
  // The file really contains all 32000 notes and the count is positive even as a signed 16-bit
  // number, so only the limit on notes can refuse it.
  const std::string bytes = MakeSeq(306, std::vector<SeqNote>(32000, SeqNote{0, 36, {}}));
  SequenceFileImage image;
  EXPECT_EQ(ParseSequenceFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image),
            SequenceFileStatus::Damaged);
  EXPECT_EQ(image.notes, nullptr);
}

TEST_F(SequenceFileTest, AGridDropLoadsOnlyIntoATrackThatTakesNotes) {
  const std::string path = folder_.File("drum.seq");
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, MakeSeq(306, {{0, 36, {}}, {3, 36, {}}}, 0, 0, 1)));
  TrackRecord& effect = MakeTrack(1, 3);
  effect.SubKind = 1;
  // The refused drop returns 0 and gives its message once; the same file on track 0 then returns 1
  // and gets the 32 steps of a grid drop.
  EXPECT_EQ(DropPathOnGrid(path.c_str(), 1, 0, 0), 0);
  ASSERT_EQ(g_seqMessages.size(), 1u);
  EXPECT_EQ(g_seqMessages[0], "Sequence files can only be dragged onto existing sound tracks.");
  EXPECT_EQ(Track(1).NoteCount, 0);
  EXPECT_EQ(DropPathOnGrid(path.c_str(), 0, 0, 0), 1);
  EXPECT_EQ(Track(0).NoteCount, 2);
  EXPECT_EQ(Track(0).OnePitch, 1);
  EXPECT_EQ(Track(0).Steps, 32);
}

TEST_F(SequenceFileTest, ExportingAPartWithoutNotesSaysSo) {
  SetNotes(0, {{0, 36}, {40, 38}});
  LayNoteView(0, 0, false);
  // Positions 8 to 20 lie between the two notes at 0 and 40, so the selection holds none.
  NoteView.selFirst = 8;
  NoteView.selLast = 20;
  ExportSequenceToMidiFile();
  ASSERT_EQ(g_seqMessages.size(), 1u);
  EXPECT_EQ(g_seqMessages[0], "You should add some notes to the selected part of the sequence before saving.");
  // Rows without notes in the whole sequence say so too.
  NoteView.selFirst = NoteView.selLast = -1;
  // Row 50 matches neither key 36 nor 38. The messages are not cleared in between, so the second
  // one brings the count to 2.
  NoteView.keyLow = NoteView.keyHigh = 50;
  ExportSequenceToMidiFile();
  EXPECT_EQ(g_seqMessages.size(), 2u);
  NoteView.keyLow = NoteView.keyHigh = -1;
}

TEST_F(SequenceFileTest, TheLargestFileLoadsWhole) {
  std::vector<SeqNote> many(MaxTrackNotes);
  // Positions rise by 2 and never repeat, so the last note's position shows that nothing was
  // dropped or reordered at the end; the keys cycle through the whole range 0 to 72.
  for (int i = 0; i < MaxTrackNotes; ++i) many[i] = {i * 2, i % 73, {}};
  Track(0).OnePitch = 0;  // notes of every row
  Load(MakeSeq(306, many));
  EXPECT_TRUE(g_seqMessages.empty());
  ASSERT_EQ(Track(0).NoteCount, MaxTrackNotes);
  EXPECT_EQ(Notes(0)[MaxTrackNotes - 1].time, (MaxTrackNotes - 1) * 2);
}

}  // namespace
