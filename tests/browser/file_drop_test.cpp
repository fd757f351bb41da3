// Files dropped on the song window's rows and put onto tracks by kind: where each kind may go,
// what it makes of the track, and the refusals that leave the song as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "browser/file_drop.h"
#include "browser/file_drop_rules.h"
#include "midi/midi_instruments.h"
#include "samples/effect_curves.h"
#include "samples/effect_files.h"
#include "song/song_model.h"
#include "song/undo_history.h"
#include "app/transport.h"
#include "tests/browser/file_drop_fixture.h"

namespace {

using drop_test::DropFixture;
using drop_test::ShownMessages;

// Each song test writes a small file into the temporary folder, hands its path to DropPathOnGrid
// or LoadFileOntoTrack, and then reads the track records, the recorded messages and the undo
// history to see what the drop did. DropPathOnGrid answers 1 when it took the file and 0 when it
// refused; LoadFileOntoTrack answers the track's index plus one, so 0 stays free for a refusal.
// The fixture resets the drop options, the messages and the undo history before each test, so a
// test sets only the option it is about. The last two tests need no song: they check the default
// effect settings and the sorting of files by extension.
constexpr int kCompressor = 0;  // indices in the effect kind table
constexpr int kDelay = 1;
constexpr int kFlanger = 8;
constexpr int kModulator = 9;

// Bytes copies the whole record as raw memory, so comparing two copies covers every field at once,
// including those a test does not name.
class GridDrop : public DropFixture {
 protected:
  // The track's bytes, to show a refused drop changed nothing.
  static std::string Bytes(int t) { return std::string(reinterpret_cast<const char*>(&Track(t)), sizeof(TrackRecord)); }
};

// ---- Sounds ---------------------------------------------------------------------------------------

TEST_F(GridDrop, AWavOnAnEmptyRowMakesASampleTrackThatNamesIt) {
  // Four bytes are no complete wave, so this drop is accepted without a readable sound in the
  // file.
  const std::string wav = Write("kick.wav", "RIFF");
  ASSERT_EQ(DropPathOnGrid(wav.c_str(), 3, 0, 0), 1);
  EXPECT_EQ(Track(3).Kind, 0);
  EXPECT_EQ(Track(3).Enabled, 1);
  EXPECT_STREQ(Track(3).FileName, wav.c_str());
  EXPECT_EQ(UsedTracks(), 1);
  EXPECT_TRUE(Messages().empty());
  // The grid holds one cell per track for a bar; a non-zero cell in column 3 means the new track
  // sounds in the current bar.
  EXPECT_NE(GridRow(CurrentBar)[3], 0) << "the new track's sound is placed where the song stands";
}

TEST_F(GridDrop, AWavOnASoundTrackReplacesItsSoundInOneUndoStep) {
  // old.wav is never written to disk: the track only needs a name that differs from the dropped
  // one.
  MakeTrack(0, 0, "old.wav");
  const std::string wav = Write("new.wav", "RIFF");
  ASSERT_EQ(DropPathOnGrid(wav.c_str(), 0, 0, 0), 1);
  EXPECT_STREQ(Track(0).FileName, wav.c_str());
  // MakeTrack left the cell empty. A new track would get a cell here, so the zero shows that the
  // replacing path ran.
  EXPECT_EQ(GridRow(CurrentBar)[0], 0) << "a replaced sound keeps the track's cells";
  ASSERT_TRUE(UndoStepExists());
  // Setting up a track with MakeTrack records no undo step, so the one applied here comes from the
  // drop, and a single step has to bring the old name back.
  ApplyUndoStep(0);
  EXPECT_STREQ(Track(0).FileName, "old.wav");
}

TEST_F(GridDrop, ASoundDroppedFromElsewhereThanTheDockedBrowserKeepsTheTracksGrid) {
  FileDropMode = 1;  // applies to the docked browser's drops only
  TrackRecord& r = MakeTrack(0, 0, "old.wav");
  // These values are chosen to differ from what mode 1 would set: it would turn 16 steps into 8
  // and OnePitch from 0 into 1. If they survive, the mode was not applied.
  r.Steps = 16;
  r.OnePitch = 0;
  SetNotes(0, {{0, 36}, {6, 38}});
  const std::string wav = Write("new.wav", "RIFF");
  ASSERT_EQ(DropPathOnGrid(wav.c_str(), 0, 0, 0), 1);
  EXPECT_EQ(Track(0).Steps, 16);
  EXPECT_EQ(Track(0).OnePitch, 0);
  // The count and the pointer are asserted before Notes(0)[1] is read, as a drop that lost the
  // notes would otherwise make the test read past them.
  ASSERT_EQ(Track(0).NoteCount, 2);
  ASSERT_NE(Notes(0), nullptr);
  EXPECT_EQ(Notes(0)[1].time, 6);
}

TEST_F(GridDrop, AWavOnAnEffectTrackIsRefusedAndChangesNothing) {
  MakeTrack(0, 0, "a.wav");
  MakeTrack(1, 3).SubKind = EffectVolume;
  // The copy is taken after SubKind is set and before the drop, so any difference found later was
  // made by the drop.
  const std::string before = Bytes(1);
  const std::string wav = Write("b.wav", "RIFF");
  EXPECT_EQ(DropPathOnGrid(wav.c_str(), 1, 0, 0), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].text, "Sound files can only be dragged onto existing sound tracks or section tracks.");
  EXPECT_EQ(Messages()[0].title, "Drag Options");
  EXPECT_EQ(Bytes(1), before);
  // A refusal must not leave an undo step behind, or the user's next undo would appear to do
  // nothing.
  EXPECT_FALSE(UndoStepExists());
}

TEST_F(GridDrop, AWavOnASectionLandsOnANewTrackAfterTheSectionsEffects) {
  // Kind 4 is a section track and kind 3 an effect track. The new sound skips the effect directly
  // below the section and takes row 2, which pushes member.wav from row 2 to row 3 and raises the
  // used tracks from three to four.
  MakeTrack(0, 4);
  MakeTrack(1, 3).SubKind = EffectReverb;  // the section's own effect
  MakeTrack(2, 0, "member.wav");
  const std::string wav = Write("new.wav", "RIFF");
  ASSERT_EQ(DropPathOnGrid(wav.c_str(), 0, 0, 0), 1);
  EXPECT_EQ(Track(1).Kind, 3);
  EXPECT_STREQ(Track(2).FileName, wav.c_str());
  EXPECT_STREQ(Track(3).FileName, "member.wav");
  EXPECT_EQ(UsedTracks(), 4);
}

TEST_F(GridDrop, ASetOrKitBecomesAMultisampleTriggerTrackUnlessThePatternIsKept) {
  // The two bytes are a 16-bit number, low byte first: 0x2d and 0x01 give 0x012d, or 301.
  const std::string set = Write("piano.set", std::string("\x2d\x01", 2));
  // 33 steps is the free grid rather than a real step count. With the pattern not kept, the set
  // replaces it by one step that is 16 steps long.
  MakeTrack(0, 0, "a.wav").Steps = 33;
  ASSERT_EQ(DropPathOnGrid(set.c_str(), 0, 0, 0), 1);
  EXPECT_EQ(Track(0).MultisampleSet, 1);
  EXPECT_EQ(Track(0).OnePitch, 0);
  EXPECT_EQ(Track(0).Steps, 1);
  EXPECT_EQ(Track(0).NoteLengthInSteps, 16);

  // With the pattern kept, a track without a step grid gets 16 steps, as everywhere a set lands.
  DropKeepsPattern = 1;
  // 40 is no step grid either, so it cannot be kept even with the option on. It becomes 16 steps
  // of length 1, where the first half of the test got 1 step of length 16.
  MakeTrack(1, 0, "b.wav").Steps = 40;
  ASSERT_EQ(DropPathOnGrid(set.c_str(), 1, 0, 0), 1);
  EXPECT_EQ(Track(1).Steps, 16);
  EXPECT_EQ(Track(1).NoteLengthInSteps, 1);
}

// ---- Effects -------------------------------------------------------------------------------------

TEST_F(GridDrop, AnAudioEffectOnASampleTrackInsertsAnEffectTrackBelowItsEffects) {
  // Row 1 is an effect that belongs to the sound in row 0, and row 2 is the next sound. The
  // dropped flanger must therefore go in at row 2, after the existing effect, and move b.wav to
  // row 3.
  MakeTrack(0, 0, "a.wav");
  MakeTrack(1, 3).SubKind = EffectVolume;
  MakeTrack(2, 0, "b.wav");
  const std::string fx = EffectFile("My Flanger.qx3", kFlanger);
  ASSERT_EQ(DropPathOnGrid(fx.c_str(), 0, 0, 0), 1);
  EXPECT_EQ(Track(1).SubKind, EffectVolume);
  EXPECT_EQ(Track(2).Kind, 3);
  EXPECT_EQ(Track(2).SubKind, EffectFlanger);
  // The name comes from the effect kind, not from the file's title, which is "My Flanger". The
  // path is kept separately in FileName.
  EXPECT_STREQ(Track(2).Name, "Flanger");
  EXPECT_STREQ(Track(2).FileName, fx.c_str());
  EXPECT_STREQ(Track(3).FileName, "b.wav");
}

TEST_F(GridDrop, AnAudioEffectOnAnEffectTrackReplacesIt) {
  MakeTrack(0, 0, "a.wav");
  // Here the drop hits the effect row itself, so the record is overwritten in place and the count
  // stays at two. Dropped on the sound in row 0, the same file would add a third track.
  MakeTrack(1, 3).SubKind = EffectVolume;
  const std::string fx = EffectFile("Delay.qx3", kDelay);
  ASSERT_EQ(DropPathOnGrid(fx.c_str(), 1, 0, 0), 1);
  EXPECT_EQ(Track(1).SubKind, EffectDelay);
  EXPECT_EQ(UsedTracks(), 2);
}

TEST_F(GridDrop, AudioEffectsAreRefusedOnMidiTracksAndMidiSections) {
  // Kind 1 is a MIDI track. Row 1 stays empty so that the section in row 2 stands apart from the
  // first track; what makes it a MIDI section is its member in row 3.
  MakeTrack(0, 1, "piano.mdf");
  MakeTrack(2, 4);
  MakeTrack(3, 1, "bass.mdf");
  const std::string fx = EffectFile("Comp.qx3", kCompressor);
  EXPECT_EQ(DropPathOnGrid(fx.c_str(), 0, 0, 0), 0);
  EXPECT_EQ(DropPathOnGrid(fx.c_str(), 2, 0, 0), 0);
  // The message count is asserted before both entries are indexed. Each refusal has its own text,
  // which tells the two owners apart.
  ASSERT_EQ(Messages().size(), 2u);
  EXPECT_EQ(Messages()[0].text, "Audio effects cannot be added to an existing midi track.");
  EXPECT_EQ(Messages()[1].text, "Audio effects cannot be added to an existing midi section.");
  EXPECT_EQ(UsedTracks(), 3);
}

TEST_F(GridDrop, AMidiEffectNeedsAMidiOwner) {
  MakeTrack(0, 0, "a.wav");
  // 130 bytes is the length MidiEffectBytes builds too, 2 for the number and 128 for the name. The
  // message is about the track's kind, not about the file.
  const std::string fx = Write("Modulation.qx4", std::string(130, '\0'));
  EXPECT_EQ(DropPathOnGrid(fx.c_str(), 0, 0, 0), 0);
  EXPECT_EQ(LastText(), "Midi effects can only be added to an existing midi track or midi section.");
  EXPECT_EQ(UsedTracks(), 1);
}

// A MIDI effect file: a 16-bit 300 and the instrument's name.
std::string MidiEffectBytes(const char* instrument) {
  std::string bytes("\x2c\x01", 2);
  std::string name(instrument);
  // The name field has a fixed width: shorter names are filled with zeros to 128 bytes, so every
  // file built here is 130 bytes long.
  name.resize(128, '\0');
  return bytes + name;
}

// Adds one known instrument to the song tests. MidiInstruments is a global table that the base
// fixture does not reset, so this class clears it on both sides of each test.
class MidiEffectDrop : public GridDrop {
 protected:
  // The base must run first because it prepares the fresh song that MakeTrack then writes into.
  void SetUp() override {
    GridDrop::SetUp();
    std::memset(MidiInstruments, 0, sizeof MidiInstruments);
    std::snprintf(MidiInstruments[0].name, sizeof MidiInstruments[0].name, "General Midi");
    // The effect sits in entry 1 and not in entry 0, so a track whose SubKind was merely left at
    // zero cannot pass for a correct match.
    std::snprintf(MidiInstruments[0].effects[1].name, sizeof MidiInstruments[0].effects[1].name, "Modulation");
    MidiInstruments[0].effects[1].valueController = 1;
    MakeTrack(0, 1, "piano.mdf").MidiInstrument = 0;
  }
  // The table outlives the test, so it is emptied again; otherwise later tests in the same process
  // would find this instrument.
  void TearDown() override {
    std::memset(MidiInstruments, 0, sizeof MidiInstruments);
    GridDrop::TearDown();
  }
};

TEST_F(MidiEffectDrop, AMidiEffectOfTheTracksInstrumentAddsItsEffectTrack) {
  // Two things have to match: the instrument name stored in the file and the effect name, which is
  // taken from the file's title.
  const std::string fx = Write("Modulation.qx4", MidiEffectBytes("General Midi"));
  ASSERT_EQ(DropPathOnGrid(fx.c_str(), 0, 0, 0), 1);
  EXPECT_EQ(Track(1).Kind, 3);
  EXPECT_EQ(Track(1).SubKind, 1);  // the instrument's effect entry
  EXPECT_STREQ(Track(1).Name, "Modulation");
  // The effect track names its instrument's preset of the effect (rebuilt with the effects).
  EXPECT_NE(std::string(Track(1).FileName).find("Modulation.qx4"), std::string::npos) << Track(1).FileName;
  EXPECT_TRUE(Messages().empty());
}

TEST_F(MidiEffectDrop, AMidiEffectOfAnotherInstrumentOrAnUnknownEffectIsRefused) {
  // The effect exists in the track's instrument, but the file names another one. The message
  // repeats the instrument from the file's bytes, and its title joins that with the file's title.
  const std::string other = Write("Modulation.qx4", MidiEffectBytes("XG Synth"));
  EXPECT_EQ(DropPathOnGrid(other.c_str(), 0, 0, 0), 0);
  EXPECT_EQ(LastText(), "This midi effect can only be added to an existing XG Synth sequence.");
  EXPECT_EQ(Messages().back().title, "XG Synth Modulation");
  // Now the instrument fits but has no effect called Wobble. This refusal is reported as well,
  // which brings the count to two.
  const std::string unknown = Write("Wobble.qx4", MidiEffectBytes("General Midi"));
  EXPECT_EQ(DropPathOnGrid(unknown.c_str(), 0, 0, 0), 0);
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_EQ(UsedTracks(), 1);
}

TEST_F(GridDrop, ADamagedEffectFileIsReportedAndChangesNothing) {
  MakeTrack(0, 0, "a.wav");
  std::string bytes = EffectFileBytes(kFlanger);
  // The short copy is cut before byte 8 is changed, so it keeps the valid code and can only fail
  // by its length. The second file has full length and only a wrong code, which keeps the two
  // causes apart.
  const std::string shortFile = Write("short.qx3", bytes.substr(0, 200));
  bytes[8] = 77;  // no effect has code 77
  const std::string badType = Write("bad.qx3", bytes);
  // Row 1 is free and lies right below the sound, a place where a sound effect file could have
  // made a track. It must still be unused afterwards.
  for (const std::string& path : {shortFile, badType}) {
    // Clearing for each file makes the expected count of one apply to that file alone.
    ShownMessages().clear();
    EXPECT_EQ(DropPathOnGrid(path.c_str(), 1, 0, 0), 0) << path;
    EXPECT_EQ(Messages().size(), 1u) << path;
    EXPECT_FALSE(IsTrackUsed(1)) << path;
  }
}

// ---- Track tools, sections, sequences -----------------------------------------------------------------

TEST_F(GridDrop, TrackFilesGoWhereTheirKindAllows) {
  MakeTrack(0, 1, "piano.mdf");
  // What matters here is the extension and the kind of the target track: the tool wants a wave
  // track and row 0 is MIDI.
  const std::string tool = Write("Editor.qx8", std::string(264, '\0'));
  const std::string seq = Write("beat.seq", "x");
  MakeTrack(2, 3).SubKind = EffectVolume;

  EXPECT_EQ(DropPathOnGrid(tool.c_str(), 0, 0, 0), 0);
  EXPECT_EQ(LastText(),
            "This Track Tool can be dragged onto an existing wave audio track or double clicked to run standalone.");
  EXPECT_EQ(DropPathOnGrid(seq.c_str(), 2, 0, 0), 0);
  EXPECT_EQ(LastText(), "Sequence files can only be dragged onto existing sound tracks.");
  // An unknown extension is refused silently, so the count stays at the two messages of the drops
  // before.
  EXPECT_EQ(DropPathOnGrid(Write("notes.txt", "x").c_str(), 5, 0, 0), 0);
  EXPECT_EQ(Messages().size(), 2u);
  EXPECT_EQ(DropPathOnGrid(Write("lead.fxp", "CcnK").c_str(), 0, 0, 0), 0);
  EXPECT_EQ(LastText(), "VST program and bank files can only be dragged onto an existing plugin track.");
  EXPECT_EQ(UsedTracks(), 2);
}

TEST_F(GridDrop, ASectionToolMakesASectionTrackAndACutoffToolGoesBelowItsNoteTrack) {
  // The explicit length of 8 is needed because a plain C string would end at the first zero byte.
  // The files differ in their fifth byte, 1 for the section and 2 for the cutoff sequence.
  const std::string section = Write("Section Track.qx1", std::string("\1\0\0\0\1\0\0\0", 8));
  const std::string cutoff = Write("Cutoff Sequence.qx2", std::string("\1\0\0\0\2\0\0\0", 8));
  ASSERT_EQ(DropPathOnGrid(section.c_str(), 0, 0, 0), 1);
  EXPECT_EQ(Track(0).Kind, 4);
  EXPECT_EQ(DropPathOnGrid(section.c_str(), 0, 0, 0), 0);  // onto a section: nothing

  MakeTrack(1, 1, "piano.mdf");
  MakeTrack(2, 0, "after.wav");
  // The tool inserts a track of kind 6 at row 2 instead of changing the MIDI track, so after.wav
  // moves from row 2 to row 3.
  ASSERT_EQ(DropPathOnGrid(cutoff.c_str(), 1, 0, 0), 1);
  EXPECT_EQ(Track(2).Kind, 6);
  EXPECT_STREQ(Track(3).FileName, "after.wav");
}

TEST_F(GridDrop, ASectionPairFramesAGroupNamedAfterItsFile) {
  MakeTrack(1, 1, "piano.mdf");
  MakeTrack(4, 0, "after.wav");
  // The two section tracks take the free rows 0 and 2 around the MIDI track in row 1. Nothing is
  // inserted, so after.wav stays in row 4. The name is the file's title, without folder and
  // extension.
  MakeSectionTrackPair("c:\\tunes\\Outside Tune.mid", 0, 2);
  EXPECT_EQ(Track(0).Kind, 4);
  EXPECT_STREQ(Track(0).FileName, "Outside Tune");
  EXPECT_EQ(Track(2).Kind, 4);
  EXPECT_EQ(Track(1).Kind, 1);
  EXPECT_STREQ(Track(4).FileName, "after.wav");
}

// ---- LoadFileOntoTrack -------------------------------------------------------------------------------

class OntoTrack : public DropFixture {};

TEST_F(OntoTrack, ANewTrackGoesAfterTheLastUsedOneWithARowOfAirBelowASound) {
  const std::string wav = Write("a.wav", "RIFF");
  // A track of -1 asks for a new track at the end of the song. The result is 1 because track 0 is
  // returned plus one.
  EXPECT_EQ(LoadFileOntoTrack(wav.c_str(), -1, LoadFileChosen), 1);  // an empty song: track 0
  MakeTrack(3, 0, "x.wav");
  EXPECT_EQ(LoadFileOntoTrack(wav.c_str(), -1, LoadFileChosen), 6);  // 3 + 2, returned + 1
  const std::string fx = EffectFile("Delay.qx3", kDelay);
  // An effect gets no empty row above it: the last used track is now 5, so it lands on 6, directly
  // below the sound it belongs to.
  EXPECT_EQ(LoadFileOntoTrack(fx.c_str(), -1, LoadFileChosen), 7);   // 5 + 1
  EXPECT_EQ(Track(6).SubKind, EffectDelay);
}

TEST_F(OntoTrack, AFullSongRefusesANewTrackInsteadOfReplacingTheLastOne) {
  MakeTrack(0, 0, "first.wav");
  // With the last row in use, a sound would need row MaxTrackCount + 1 and an effect row
  // MaxTrackCount, both outside the song. The free rows between the two tracks are not searched,
  // so both loads fail.
  MakeTrack(MaxTrackCount - 1, 0, "last.wav");
  const std::string wav = Write("a.wav", "RIFF");
  EXPECT_EQ(LoadFileOntoTrack(wav.c_str(), -1, LoadFileChosen), 0);
  // Anything else would take the row after the last track, the last row itself.
  const std::string fx = EffectFile("Delay.qx3", kDelay);
  EXPECT_EQ(LoadFileOntoTrack(fx.c_str(), -1, LoadFileChosen), 0);
  // A load that clamped its row to the last valid one would overwrite this track, so its name and
  // kind are both checked.
  EXPECT_STREQ(Track(MaxTrackCount - 1).FileName, "last.wav");
  EXPECT_EQ(Track(MaxTrackCount - 1).Kind, 0);
  EXPECT_EQ(LastText(), "Not enough room to insert track");
}

TEST_F(OntoTrack, ASequenceNeedsATrackAndIsRefused) {
  const std::string seq = Write("a.seq", "x");
  // Row 0 is empty here, and the sequence does not create a track for itself. The wording of the
  // message differs from the one DropPathOnGrid shows.
  EXPECT_EQ(LoadFileOntoTrack(seq.c_str(), 0, LoadFileChosen), 0);
  EXPECT_EQ(LastText(), "Sequence files should be dragged onto an existing sound track.");
  EXPECT_EQ(UsedTracks(), 0);
}

TEST_F(OntoTrack, AnAudioEffectIsRefusedBelowAMidiTrack) {
  MakeTrack(0, 1, "piano.mdf");
  const std::string fx = EffectFile("Comp.qx3", kCompressor);
  // The target is the empty row below the MIDI track, not the track itself. The owner above
  // decides, so the effect is refused and row 1 stays unused.
  EXPECT_EQ(LoadFileOntoTrack(fx.c_str(), 1, LoadFileChosen), 0);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back().title, "Audio Effects");
  EXPECT_FALSE(IsTrackUsed(1));
}

// The first three fields are the input of a case: the option, the way of loading and the track's
// triplet flag. The last three are the layout expected after the load.
struct LayoutCase {
  int dropMode;
  int loadMode;
  int triplet;
  int steps;
  int onePitch;
  int noteLength;
};

class DropLayout : public DropFixture, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(DropLayout, APlainSoundIsLaidOutByTheDropMode) {
  const LayoutCase c = GetParam();
  FileDropMode = static_cast<int16_t>(c.dropMode);
  // The track starts with 16 steps, a count that none of the cases expects, so a load that left
  // the layout alone fails in every case.
  TrackRecord& r = MakeTrack(0, 0, "old.wav");
  r.Steps = 16;
  r.Triplet = static_cast<uint8_t>(c.triplet);
  r.OnePitch = 0;
  r.NoteLengthInSteps = 1;
  const std::string wav = Write("a.wav", "RIFF");
  ASSERT_EQ(LoadFileOntoTrack(wav.c_str(), 0, c.loadMode), 1);
  EXPECT_EQ(Track(0).Steps, c.steps);
  EXPECT_EQ(Track(0).OnePitch, c.onePitch);
  EXPECT_EQ(Track(0).NoteLengthInSteps, c.noteLength);
}

// Mode 0 gives the free grid of 33, mode 1 gives 8 steps, or 12 for a triplet track (8 * 3 / 2),
// and mode 2 gives one step of length 16 with OnePitch off. In the recording case mode 1 is set
// and would give 8, but the way of loading overrides it.
INSTANTIATE_TEST_SUITE_P(Modes, DropLayout,
                         ::testing::Values(LayoutCase{0, LoadFileChosen, 0, 33, 1, 1},
                                           LayoutCase{1, LoadFileChosen, 0, 8, 1, 1},
                                           LayoutCase{1, LoadFileChosen, 1, 12, 1, 1},
                                           LayoutCase{2, LoadFileChosen, 0, 1, 0, 16},
                                           // a take from the recording window always gets the free grid
                                           LayoutCase{1, LoadFileFromRecording, 0, 33, 1, 1}));

TEST_F(OntoTrack, AnEightStepGridDoublesWhileNotesLieOffIt) {
  FileDropMode = 1;
  // Mode 1 starts from 8 steps, where a step spans four 32nds. The note at time 1 lies off that
  // grid and off the 16-step grid of two 32nds as well, so the count doubles twice, 8 to 16 to 32.
  MakeTrack(0, 0, "old.wav").Steps = 32;
  SetNotes(0, {{0, 36}, {1, 36}});  // a note on every 32nd: off any coarser grid
  const std::string wav = Write("a.wav", "RIFF");
  ASSERT_EQ(LoadFileOntoTrack(wav.c_str(), 0, LoadFileChosen), 1);
  EXPECT_EQ(Track(0).Steps, 32);
}

// ---- The file layouts ----------------------------------------------------------------------------------

TEST(DefaultEffectFiles, SettingsFollowTheEffectKind) {
  struct Row {
    int kind;
    int32_t curve, second, level, step, fade;
  };
  // Each row starts with an index into EffectKindTable, not with the code stored in the file; the
  // loop looks the code and the name up through that index.
  const Row rows[] = {
      {kFlanger, 1, 1, 10, 0, 0},   {kDelay, 0, 0, 250, 0, 16},   {kModulator, 0, 0, 250, 24, 0},
      {kCompressor, 1, 0, 10, 0, 0}, {5 /*Expander*/, 1, 0, 50, 0, 0}, {7 /*Harmoniser*/, 0, 0, 250, 12, 0},
  };
  for (const Row& row : rows) {
    AudioEffectFile s;
    DefaultAudioEffectFile(row.kind, &s);
    EXPECT_EQ(s.EffectType, EffectKindTable[row.kind].code);
    EXPECT_STREQ(s.Name, EffectKindTable[row.kind].name);
    EXPECT_EQ(s.CurveMode, row.curve) << row.kind;
    EXPECT_EQ(s.SecondMode, row.second) << row.kind;
    EXPECT_EQ(s.Level, row.level) << row.kind;
    EXPECT_EQ(s.StepResolution, row.step) << row.kind;
    EXPECT_EQ(s.Fade, row.fade) << row.kind;
    EXPECT_EQ(s.Maximum, 127);
    EXPECT_EQ(s.Minimum, 0);
  }
}

TEST(DropKinds, ExtensionsNameTheirKindWhateverTheirCase) {
  EXPECT_EQ(ClassifyDropFile("c:\\a\\KICK.WAV"), DropKindSound);
  EXPECT_EQ(ClassifyDropFile("x.Kit"), DropKindSound);
  EXPECT_EQ(ClassifyDropFile("x.qx5"), DropKindAudioEffect);
  EXPECT_EQ(ClassifyDropFile("x.qx4"), DropKindMidiEffect);
  EXPECT_EQ(ClassifyDropFile("x.qxc"), DropKindColourScheme);
  // A name without a dot has no extension, even when the whole name spells a known one.
  EXPECT_EQ(ClassifyDropFile("wav"), DropKindOther);
  EXPECT_EQ(FileTitleOf("c:\\songs\\My Song.trk"), "My Song");
}

}  // namespace
