// Track sound assignment: a loaded song's MIDI tracks get their instrument, port and channel; the
// channel allocation with its edge cases; sound files checked at read; missing sounds.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>

#include "base/message_dialog.h"
#include "song/song_load.h"
#include "app/transport.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "midi/sound_assignment.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiFixture;

class SoundAssignmentTest : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    MakeInstrument(0, "General Midi", 0).defaultFlag = 1;
    WriteSound("General Midi/Bass/Fingered Bass.mdf", "33,-1,-1,-1\r\n");
    WriteSound("General Midi/Piano/Acoustic Piano.mdf", "0,-1,-1,-1\r\n");
    WriteSound("General Midi/Strings/Violin.mdf", "40,-1,-1,-1\r\n");
    WriteSound("General Midi/Standard Kit/Bass Drum 1.mdf", "0,-1,-1,36\r\n");
    WriteSound("General Midi/Standard Kit/Snare 1.mdf", "0,-1,-1,38\r\n");
    WriteSound("General Midi/Bank/Banked.mdf", "5,2,3,-1\r\n");
  }
};

TEST_F(SoundAssignmentTest, ALoadedSongsMidiTracksGetTheirPortAndChannel) {
  MakeInstrument(1, "Module", 1);
  WriteSound("Module/Lead.mdf", "81,-1,-1,-1\r\n");
  // As a song file leaves them: sound files named, no instrument, port or channel yet.
  auto stored = [&](int t, const char* file) {
    TrackRecord& r = MakeTrack(t, 1, DataPath(file).c_str());
    r.MidiInstrument = -1;
    r.MidiPort = -1;
    r.MidiChannel = -1;
    return &r;
  };
  TrackRecord* bass = stored(0, "General Midi/Bass/Fingered Bass.mdf");
  TrackRecord* kick = stored(1, "General Midi/Standard Kit/Bass Drum 1.mdf");
  TrackRecord* lead = stored(2, "Module/Lead.mdf");
  TrackRecord* banked = stored(3, "General Midi/Bank/Banked.mdf");
  SongLoadRunning = 1;
  RefreshTrackMidiSounds(-1);
  SongLoadRunning = 0;
  EXPECT_EQ(bass->MidiInstrument, 0);
  EXPECT_EQ(bass->MidiPort, 0);
  EXPECT_EQ(bass->MidiChannel, 0);
  EXPECT_EQ(bass->MidiProgram, 33);
  EXPECT_EQ(bass->MidiSoundValue, -1);
  EXPECT_EQ(kick->MidiPort, 0);
  EXPECT_EQ(kick->MidiChannel, 9);
  EXPECT_EQ(kick->MidiSoundValue, 36);
  EXPECT_EQ(lead->MidiInstrument, 1);
  EXPECT_EQ(lead->MidiPort, 1);
  EXPECT_EQ(lead->MidiChannel, 0);
  EXPECT_EQ(banked->MidiChannel, 1);
  EXPECT_EQ(banked->MidiBank, 2);
  EXPECT_EQ(static_cast<int8_t>(banked->SubKind), 3);
  for (int t = 0; t < 4; ++t) EXPECT_TRUE(Track(t).Enabled) << t;
  EXPECT_EQ(SoundLoadQuestionState, 0);
  // A second load keeps the channels it found.
  RefreshTrackMidiSounds(-1);
  EXPECT_EQ(banked->MidiChannel, 1);
  EXPECT_EQ(kick->MidiChannel, 9);
}

// The key flags of a sample set come from its file alone, so every load of a song leaves them
// alike: they are cleared also on a track that names no file (a MIDI track not given a sound yet,
// an effect track named only later by its preset), not only where a set is read again.
TEST_F(SoundAssignmentTest, ASampleSetsKeyFlagsAreClearedAlsoWithoutAFile) {
  for (int kind : {1, 3}) {
    TrackRecord& r = MakeTrack(0, kind, "");
    r.MultisampleSet = 1;
    std::memset(r.KeySampleFlags, 16, sizeof r.KeySampleFlags);
    RefreshTrackMidiSounds(-1);
    for (int key = 0; key < 73; ++key) ASSERT_EQ(r.KeySampleFlags[key], 0) << kind << " " << key;
  }
}

TEST_F(SoundAssignmentTest, ChannelsAreAllocatedByTheRules) {
  TrackRecord& piano = MakeMidiTrack(0, "General Midi/Piano/Acoustic Piano.mdf");
  TrackRecord& violin = MakeMidiTrack(1, "General Midi/Strings/Violin.mdf");
  TrackRecord& kick = MakeMidiTrack(2, "General Midi/Standard Kit/Bass Drum 1.mdf");
  TrackRecord& snare = MakeMidiTrack(3, "General Midi/Standard Kit/Snare 1.mdf");
  // Different programs: different channels.
  EXPECT_EQ(piano.MidiChannel, 0);
  EXPECT_EQ(violin.MidiChannel, 1);
  // Drums of one kit (same program and banks) share the drum channel.
  EXPECT_EQ(kick.MidiChannel, 9);
  EXPECT_EQ(snare.MidiChannel, 9);
  // The same note sound on two tracks while stopped: each its own channel.
  TrackRecord& piano2 = MakeMidiTrack(4, "General Midi/Piano/Acoustic Piano.mdf");
  EXPECT_EQ(piano2.MidiChannel, 2);
}

TEST_F(SoundAssignmentTest, ANoteSoundOnTheDefaultInstrumentNeverGetsChannelTen) {
  for (int c = 0; c < 16; ++c) MidiInstruments[0].noteChannels[c] = 1;
  for (int t = 0; t < 15; ++t) {
    TrackRecord& r = MakeMidiTrack(t, "General Midi/Piano/Acoustic Piano.mdf");
    EXPECT_NE(r.MidiChannel, 9) << t;
  }
  // Fifteen channels taken, the sixteenth is 10: none is left for a note sound.
  TrackRecord& last = MakeMidiTrack(15, "General Midi/Piano/Acoustic Piano.mdf");
  EXPECT_EQ(last.MidiChannel, -1);
  EXPECT_EQ(last.MidiInstrument, 0);  // it keeps its sound and instrument
  // Not the default instrument: channel 10 may play notes when its flag says so.
  MidiInstruments[0].defaultFlag = 0;
  TrackRecord& next = MakeMidiTrack(16, "General Midi/Piano/Acoustic Piano.mdf");
  EXPECT_EQ(next.MidiChannel, 9);
}

TEST_F(SoundAssignmentTest, AFullPortMovesOnToTheNextDeviceOfTheRange) {
  MidiInstruments[0].additionalDevices = 1;
  MidiInstruments[0].defaultFlag = 0;
  for (int c = 0; c < 16; ++c) MidiInstruments[0].noteChannels[c] = 1;
  for (int t = 0; t < 16; ++t) {
    TrackRecord& r = MakeMidiTrack(t, "General Midi/Piano/Acoustic Piano.mdf");
    EXPECT_EQ(r.MidiPort, 0);
    EXPECT_EQ(r.MidiChannel, t);
    EXPECT_EQ(TrackChannelOffset(t), 0);
  }
  TrackRecord& r = MakeMidiTrack(16, "General Midi/Piano/Acoustic Piano.mdf");
  EXPECT_EQ(r.MidiPort, 1);
  EXPECT_EQ(r.MidiChannel, 0);
  EXPECT_EQ(TrackChannelOffset(16), 16);
}

TEST_F(SoundAssignmentTest, SoundFileNumbersAreCheckedAtRead) {
  struct Case {
    const char* line;
    bool ok;
  } cases[] = {
      {"0,-1,-1,-1", true},     {"127,127,127,127", true}, {"5, 2 ,3,36\r\n", true},
      {"128,-1,-1,-1", false},  {"-1,-1,-1,-1", false},    {"0,-2,-1,-1", false},
      {"0,128,-1,-1", false},   {"0,-1,200,-1", false},    {"0,-1,-1,128", false},
      {"0,-1,-1,-5", false},    {"0,-1,-1", false},        {"", false},
      {"a,b,c,d", false},       {"99999999999,0,0,0", false},
  };
  for (const Case& c : cases) {
    MidiSoundValues v{};
    EXPECT_EQ(ParseMidiSoundLine(c.line, &v), c.ok) << c.line;
  }
  // A sound file out of range gives the track no sound at all.
  WriteSound("General Midi/Bad.mdf", "300,-1,-1,-1\r\n");
  TrackRecord& r = MakeMidiTrack(0, "General Midi/Bad.mdf");
  EXPECT_EQ(r.MidiInstrument, -1);
  EXPECT_EQ(r.MidiPort, -1);
}

TEST_F(SoundAssignmentTest, AMissingGeneralMidiSoundIsTakenFromTheDefaultListWhileLoading) {
  WriteSound("General Midi.def", "33,-1,-1,-1,Bass\\Fingered Bass.mdf\r\n0,-1,-1,-1,Piano\\Acoustic Piano.mdf\r\n");
  std::string old = "c:\\old\\midi\\General Midi\\Basses\\Old Bass.mdf";
  TrackRecord& r = MakeTrack(0, 1, old.c_str());
  r.MidiProgram = 33;
  r.MidiBank = -1;
  r.SubKind = 255;
  r.MidiSoundValue = -1;
  r.MidiInstrument = -1;
  corvina_test::RecordEngineMessages();
  SongLoadRunning = 1;
  RefreshTrackMidiSounds(-1);
  SongLoadRunning = 0;
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(r.MidiInstrument, 0);
  EXPECT_EQ(r.MidiProgram, 33);
  EXPECT_TRUE(r.Enabled);
  EXPECT_NE(std::string(r.FileName).find("Fingered Bass.mdf"), std::string::npos);
}

int g_questions = 0;
int AnswerEveryQuestionNo(const char* text, const char*, unsigned) {
  if (std::strstr(text, "Could not locate midi sound file")) ++g_questions;
  return AnswerNo;
}

TEST_F(SoundAssignmentTest, NoToTheMissingSoundQuestionDisablesEveryMissingTrackOnce) {
  for (int t = 0; t < 3; ++t) MakeTrack(t, 1, "c:\\old\\midi\\Studio\\Lead.mdf");
  g_questions = 0;
  SetMessageAnswerHook(AnswerEveryQuestionNo);
  SongLoadRunning = 1;
  RefreshTrackMidiSounds(-1);
  SongLoadRunning = 0;
  EXPECT_EQ(g_questions, 1);
  for (int t = 0; t < 3; ++t) EXPECT_FALSE(Track(t).Enabled) << t;
}

// The replacement for a missing sound from the default instrument's list: lines of another drum
// key or program, and kits, are passed over; the track's own bank wins at once, then a line of
// bank 0/0, then the lowest other bank (its LSB the lowest at that MSB); a kit takes ".kit" lines
// of its program or program 0, not the banks 1..126, and becomes a sample set.
TEST_F(SoundAssignmentTest, AMissingSoundTakesTheListsBestBank) {
  struct Case {
    const char* list;
    int kit;
    const char* expected;  // below the instrument folder; "" keeps the old path
  } cases[] = {
      {"40,8,3,-1,Strings\\Exact.mdf\r\n40,0,0,-1,Strings\\Plain.mdf\r\n", 0, "Strings/Exact.mdf"},
      {"40,0,0,-1,Strings\\Plain.mdf\r\n40,8,3,-1,Strings\\Exact.mdf\r\n40,0,0,-1,Strings\\Later.mdf\r\n", 0, "Strings/Exact.mdf"},
      {"40,16,0,-1,Strings\\Far.mdf\r\n40,0,0,-1,Strings\\Plain.mdf\r\n40,9,0,-1,Strings\\Near.mdf\r\n", 0, "Strings/Plain.mdf"},
      {"40,16,2,-1,Strings\\A.mdf\r\n40,8,5,-1,Strings\\B.mdf\r\n40,8,1,-1,Strings\\C.mdf\r\n40,8,4,-1,Strings\\D.mdf\r\n", 0,
       "Strings/C.mdf"},
      {"41,8,3,-1,Strings\\OtherProgram.mdf\r\n40,8,3,36,Kit\\Key.mdf\r\n40,8,3,-1,Kits\\Set.kit\r\n", 0, ""},
      {"40,8,3,-1,Strings\\Exact.mdf\r\n0,5,0,-1,Kits\\Banked.kit\r\n0,127,0,-1,Kits\\Top.kit\r\n", 1, "Kits/Top.kit"},
      {"41,0,0,-1,Kits\\Other.kit\r\n0,0,0,-1,Kits\\Any.kit\r\n", 1, "Kits/Any.kit"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(corvina_test::WriteWholeFile(DataPath("General Midi.def"), c.list));
    TrackRecord& r = MakeTrack(0, 1, "gone.mdf");
    r.MidiProgram = 40;
    r.MidiBank = 8;
    r.SubKind = 3;
    r.MidiSoundValue = -1;
    r.MultisampleSet = 0;
    LocateMissingMidiSound(&r, c.kit);
    if (!c.expected[0]) {
      EXPECT_STREQ(r.FileName, "gone.mdf") << c.list;
      continue;
    }
    EXPECT_EQ(std::string(r.FileName), DataPath(std::string("General Midi/") + c.expected)) << c.list;
    EXPECT_EQ(r.MidiInstrument, 0);
    EXPECT_EQ(r.MultisampleSet, c.kit) << c.list;
  }
}

// A sound file saved under another program folder is found again by the part after "\midi\": in
// the data folder, else below the default instrument's folder, else below any instrument's.
TEST_F(SoundAssignmentTest, AMovedSoundFileIsFoundInTheInstrumentFolders) {
  MidiInstruments[0].defaultFlag = 0;
  MakeInstrument(1, "Module", 1).defaultFlag = 1;
  WriteSound("General Midi/Leads/Pad.mdf", "88,-1,-1,-1\r\n");
  WriteSound("General Midi/Leads/Square.mdf", "80,-1,-1,-1\r\n");
  WriteSound("Module/Leads/Square.mdf", "80,-1,-1,-1\r\n");
  WriteSound("Old Module/Leads/Kept.mdf", "82,-1,-1,-1\r\n");
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\Old\\Midi\\Old Module\\Leads\\Kept.mdf", "Old Module/Leads/Kept.mdf"},  // the same place below the data folder
      {"C:\\Old\\Midi\\Gone\\Leads\\Square.mdf", "Module/Leads/Square.mdf"},        // the default instrument first
      {"C:\\Old\\Midi\\Gone\\Leads\\Pad.mdf", "General Midi/Leads/Pad.mdf"},        // then any instrument
  };
  for (auto [stored, found] : cases) {
    TrackRecord& r = MakeTrack(0, 1, stored);
    FindTrackMidiSoundFile(&r, 0);
    EXPECT_EQ(std::string(r.FileName), DataPath(found)) << stored;
  }
}

// A sound file chosen for a track must lie in an instrument's folder: outside the data folder, or
// in a folder of the data folder that names no instrument, the user is told where, or which
// instrument setting to update; shown only when asked.
TEST_F(SoundAssignmentTest, ASoundFileOutsideTheInstrumentFoldersIsRefusedWithItsReason) {
  corvina_test::RecordEngineMessages();
  std::string data = Data();
  for (char& c : data) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string outside = "/elsewhere/Bass.mdf";
  const std::string noInstrument = DataPath("Old Synth.v2/Bass.mdf");
  EXPECT_EQ(CheckMidiSoundFilePath(DataPath("General Midi/Bass/Fingered Bass.mdf").c_str(), 1), 1);
  EXPECT_EQ(CheckMidiSoundFilePath(outside.c_str(), 1), 0);
  EXPECT_EQ(CheckMidiSoundFilePath(noInstrument.c_str(), 1), 0);
  EXPECT_EQ(CheckMidiSoundFilePath(outside.c_str(), 0), 0);
  const auto m = Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], "This sound file is not in a valid instrument folder.\r\n\r\nAll midi sound files should be stored in " + data + "\r\n");
  EXPECT_EQ(m[1], "This sound file is not in a valid instrument folder.\r\n\r\nPlease update any current 'Old Synth' instrument settings.");
}

TEST_F(SoundAssignmentTest, TheOwnerOfAChannelIsFoundByPortAndChannel) {
  MakeMidiTrack(0, "General Midi/Piano/Acoustic Piano.mdf");
  int flag = 0;
  EXPECT_EQ(FindInstrumentForChannel(0, 0, &flag, 1), 0);
  EXPECT_EQ(FindInstrumentForChannel(1, 0, &flag, 0), -1);
  MakeInstrument(1, "Unused", 1);
  EXPECT_EQ(FindInstrumentForChannel(1, 0, &flag, 0), 1);
  EXPECT_EQ(FindInstrumentForChannel(1, 0, &flag, 1), -1);
  EXPECT_EQ(FindSoundFileInstrument(DataPath("general midi/piano/x.mdf").c_str()), 0);
  EXPECT_EQ(FindSoundFileInstrument(DataPath("General Midinight/x.mdf").c_str()), -1);
  EXPECT_EQ(CheckMidiSoundFilePath(DataPath("General Midi/Piano/Acoustic Piano.mdf").c_str(), 0), 1);
  EXPECT_EQ(CheckMidiSoundFilePath(DataPath("Nowhere/x.mdf").c_str(), 0), 0);
}

}  // namespace
