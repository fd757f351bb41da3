// Standard MIDI Files against programs we did not write: files made at test time by python3-mido,
// csvmidi and abc2midi are read and imported right, and what our writer makes is read back by
// python3-mido (strict) and listed by midicsv with the same notes, times, tempo map, meter and
// programs. Hostile files are refused whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "base/heaps.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "song/open_songs.h"
#include "base/settings_file.h"
#include "song/song_file.h"
#include "song/undo_history.h"
#include "samples/effect_curves.h"
#include "sequencer/note_lists.h"
#include "song/song_model.h"
#include "song/track_events.h"
#include "midi/midi_file.h"
#include "midi/midi_file_preview.h"
#include "midi/midi_file_import.h"
#include "midi/midi_file_writer.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "midi/sound_assignment.h"
#include "songview/track_grouping.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiFixture;
using corvina_test::ReadWholeFile;
using corvina_test::WriteWholeFile;

std::string RunCommand(const std::string& command) { return corvina_test::CommandOutput(command); }

class MidiFileTest : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    MakeInstrument(0, "General Midi", 0).defaultFlag = 1;
    WriteSound("General Midi/Bass/Fingered Bass.mdf", "33,-1,-1,-1\r\n");
    WriteSound("General Midi/Piano/Acoustic Piano.mdf", "0,-1,-1,-1\r\n");
    WriteSound("General Midi/Strings/Violin.mdf", "40,-1,-1,-1\r\n");
    WriteSound("General Midi/Standard Kit/Bass Drum 1.mdf", "0,-1,-1,36\r\n");
    WriteSound("General Midi/Standard Kit/Snare 1.mdf", "0,-1,-1,38\r\n");
    WriteSound("General Midi/Standard Kit/Closed HH.mdf", "0,-1,-1,42\r\n");
    UseVariableTempo(16);
  }
  void TearDown() override {
    FreeMidiFileData(&image_);
    MidiFixture::TearDown();
  }
  // Writes a python3-mido script's file; the script sees the path as `path`.
  std::string Mido(const std::string& name, const std::string& script) {
    const std::string path = DataPath(name);
    const std::string py = DataPath(name + ".py");
    EXPECT_TRUE(WriteWholeFile(py, "import mido\npath = '" + path + "'\n" + script));
    RunCommand("/usr/bin/python3 '" + py + "' 2>&1");
    return path;
  }
  MidiFileStatus Read(const std::string& path) {
    FreeMidiFileData(&image_);
    const std::string bytes = ReadWholeFile(path);
    return ParseMidiFileImage(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &image_);
  }
  MidiFileStatus ReadBytes(const std::vector<uint8_t>& bytes) {
    FreeMidiFileData(&image_);
    return ParseMidiFileImage(bytes.data(), bytes.size(), &image_);
  }
  // The note-ons (velocity > 0) of the image: (tick, channel, key).
  std::vector<std::vector<int>> NoteOns() const {
    std::vector<std::vector<int>> out;
    for (int t = 0; t < image_.trackCount; ++t)
      for (int i = 0; i < image_.tracks[t].count; ++i) {
        const uint32_t m = image_.tracks[t].events[i].message;
        if ((m & 0xF0) == 0x90 && ((m >> 16) & 0x7F))
          out.push_back({image_.tracks[t].events[i].tick, static_cast<int>(m & 15), static_cast<int>((m >> 8) & 0x7F)});
      }
    return out;
  }
  MidiFileImage image_{};
};

// ---- Files others wrote -------------------------------------------------------------------------------

TEST_F(MidiFileTest, AFileFromMidoIsReadWithItsTempoMapMeterProgramsAndNotes) {
  const std::string path = Mido("mido.mid", R"(
f = mido.MidiFile(type=1, ticks_per_beat=480)
t0 = mido.MidiTrack(); f.tracks.append(t0)
t0.append(mido.MetaMessage('time_signature', numerator=3, denominator=4, time=0))
t0.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t0.append(mido.MetaMessage('text', text='', time=0))
t0.append(mido.MetaMessage('text', text='x' * 200, time=0))
t0.append(mido.MetaMessage('set_tempo', tempo=666667, time=1920 * 2))
t0.append(mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0))
t0.append(mido.MetaMessage('set_tempo', tempo=400000, time=1920))
t1 = mido.MidiTrack(); f.tracks.append(t1)
t1.append(mido.Message('program_change', channel=1, program=33, time=0))
t1.append(mido.Message('sysex', data=[0x7e, 0x7f, 0x09, 0x01], time=0))
t1.append(mido.Message('pitchwheel', channel=1, pitch=1000, time=0))
t1.append(mido.Message('note_on', channel=1, note=40, velocity=100, time=0))
t1.append(mido.Message('note_on', channel=1, note=40, velocity=0, time=240))
t1.append(mido.Message('note_on', channel=1, note=43, velocity=90, time=240))
t1.append(mido.Message('note_off', channel=1, note=43, velocity=0, time=1))
t1.append(mido.Message('note_on', channel=1, note=47, velocity=80, time=1920 * 3 - 481))
t1.append(mido.Message('note_off', channel=1, note=47, velocity=0, time=480))
f.save(path)
)");
  ASSERT_EQ(Read(path), MidiFileStatus::Ok);
  EXPECT_EQ(image_.format, 1);
  EXPECT_EQ(image_.division, 480);
  EXPECT_EQ(image_.ticksPerBar, 1920);
  EXPECT_EQ(image_.trackCount, 2);
  EXPECT_EQ(image_.fileTempo, 12000);
  EXPECT_EQ(image_.tempoChanges, 1);
  EXPECT_EQ(image_.tempoMap[0], 12000);
  EXPECT_EQ(image_.tempoMap[2], 9000);   // 666,667 us: 89.99995 BPM
  EXPECT_EQ(image_.tempoMap[3], 15000);
  EXPECT_EQ(image_.meterNumerator, 3);
  EXPECT_EQ(image_.meterDenominator, 4);
  EXPECT_EQ(image_.firstProgram[1], 33);
  const auto on = NoteOns();
  ASSERT_EQ(on.size(), 3u);
  EXPECT_EQ(on[0], (std::vector<int>{0, 1, 40}));
  EXPECT_EQ(on[1], (std::vector<int>{480, 1, 43}));
  EXPECT_EQ(on[2], (std::vector<int>{480 + 1 + 1920 * 3 - 481, 1, 47}));

  // Imported: the notes at the bars, steps and lengths the file gives, in a track of their own
  // with its pitch bend below it, framed by a section named after the file.
  ASSERT_EQ(ImportMidiImage(image_, 0, "mido"), 2);
  EXPECT_EQ(Track(0).Kind, 4);
  EXPECT_STREQ(Track(0).FileName, "mido");
  EXPECT_EQ(Track(2).Kind, 3);
  EXPECT_EQ(Track(2).SubKind, MidiPitchBendEntry);
  EXPECT_STREQ(Track(2).Name, "Pitch Bend");
  EXPECT_EQ(Track(3).Kind, 4);
  EXPECT_STREQ(Track(3).FileName, "");
  const TrackRecord& r = Track(1);
  EXPECT_EQ(r.Kind, 1);
  EXPECT_EQ(r.MidiProgram, 33);
  EXPECT_EQ(r.MidiInstrument, 0);
  ASSERT_EQ(r.NoteCount, 3);
  const NoteEvent* n = BlocksOfTrack(1).Notes;
  EXPECT_EQ(n[0].time, 0);
  EXPECT_EQ(n[0].key, 16);       // note 40 - 24
  EXPECT_EQ(n[0].length, 241);   // (240 + 1) x 1920 / 1920
  EXPECT_EQ(n[1].time, 8);       // tick 480 of 1920: step 8 of 32
  EXPECT_EQ(n[1].length, 2);     // the 1-tick note
  EXPECT_EQ(n[2].time, 3 * 32);  // bar 3, step 0
  EXPECT_EQ(n[2].velocity, 80 - 64);
  // The tempo map: the song tempo and a cell where the tempo changes.
  EXPECT_EQ(SongSettings.SongTempo, 12000);
  EXPECT_EQ(GridRow(2)[GridTempoCell], 9000);
  EXPECT_EQ(GridRow(3)[GridTempoCell], 15000);
}

TEST_F(MidiFileTest, AFormatZeroFileFromCsvmidiWithRunningStatusIsRead) {
  const std::string csv = DataPath("t.csv");
  ASSERT_TRUE(WriteWholeFile(csv,
                             "0, 0, Header, 0, 3, 96\n"
                             "1, 0, Start_track\n"
                             "1, 0, Tempo, 500000\n"
                             "1, 0, Program_c, 0, 40\n"
                             "1, 0, Note_on_c, 0, 60, 64\n"
                             "1, 0, Note_on_c, 0, 64, 64\n"
                             "1, 100, Note_on_c, 0, 60, 0\n"
                             "1, 100, Note_on_c, 0, 64, 0\n"
                             "1, 100, Note_on_c, 9, 36, 100\n"
                             "1, 101, Note_off_c, 9, 36, 0\n"
                             "1, 384, Pitch_bend_c, 0, 9000\n"
                             "1, 400, End_track\n"
                             "0, 0, End_of_file\n"));
  const std::string mid = DataPath("t.mid");
  RunCommand("csvmidi '" + csv + "' '" + mid + "'");
  const std::string bytes = ReadWholeFile(mid);
  ASSERT_FALSE(bytes.empty());
  // csvmidi writes running status: "00 40 40" carries no status byte.
  EXPECT_NE(bytes.find(std::string("\x00\x40\x40", 3)), std::string::npos);
  ASSERT_EQ(Read(mid), MidiFileStatus::Ok);
  EXPECT_EQ(image_.format, 0);
  EXPECT_EQ(image_.trackCount, 1);  // a format 0 file has one track whatever the header says
  const auto on = NoteOns();
  ASSERT_EQ(on.size(), 3u);
  EXPECT_EQ(on[1], (std::vector<int>{0, 0, 64}));
  EXPECT_EQ(image_.drumNotes[36], 1);
  // Division 96, a note at tick 100: step 8 with a fine offset of 42.
  ImportedEvent e{};
  int index = -1;
  for (int i = 0; i < image_.tracks[0].count; ++i)
    if (image_.tracks[0].events[i].message == 0x642499u) index = i;
  ASSERT_GE(index, 0);
  ASSERT_TRUE(DecodeImportEvent(image_, 0, index, &e));
  EXPECT_EQ(e.bar, 0);
  EXPECT_EQ(e.step, 8);
  EXPECT_EQ(e.fine, 42);
  // Imported: the violin track with its pitch bend, and a drum track for the kick (its kit sound
  // on channel 10).
  ASSERT_EQ(ImportMidiImage(image_, 0, "t"), 3);
  EXPECT_EQ(Track(1).MidiProgram, 40);
  EXPECT_EQ(Track(1).NoteCount, 2);
  EXPECT_EQ(BlocksOfTrack(1).Notes[0].length, (100 + 1) * 1920 / 384);
  EXPECT_EQ(Track(2).SubKind, MidiPitchBendEntry);
  EXPECT_EQ(Track(3).MidiChannel, 9);
  EXPECT_EQ(Track(3).MidiSoundValue, 36);
  EXPECT_EQ(Track(3).OnePitch, 1);
  EXPECT_EQ(BlocksOfTrack(3).Notes[0].key, 36);
}

TEST_F(MidiFileTest, AFileFromAbc2midiInSixEightIsRead) {
  const std::string abc = DataPath("tune.abc");
  ASSERT_TRUE(WriteWholeFile(abc, "X:1\nT:Jig\nM:6/8\nL:1/8\nQ:3/8=80\nK:G\nGAB cde|(3fga g3|]\n"));
  const std::string mid = DataPath("tune.mid");
  RunCommand("abc2midi '" + abc + "' -o '" + mid + "' >/dev/null 2>&1");
  ASSERT_EQ(Read(mid), MidiFileStatus::Ok);
  EXPECT_EQ(image_.format, 0);  // one voice: abc2midi writes a single track
  EXPECT_EQ(image_.meterNumerator, 6);
  EXPECT_EQ(image_.meterDenominator, 8);
  EXPECT_NE(image_.division, 96);
  const auto on = NoteOns();
  ASSERT_GE(on.size(), 10u);
  // The first note is G (67) at tick 0, then A and B an eighth (half a beat) apart.
  EXPECT_EQ(on[0][2], 67);
  EXPECT_EQ(on[1][0] - on[0][0], image_.division / 2);
  EXPECT_EQ(on[1][2], 69);
  ASSERT_GE(ImportMidiImage(image_, 0, "tune"), 1);
  EXPECT_GE(Track(1).NoteCount, 10);
}

// ---- The import into tracks ---------------------------------------------------------------------------

class MidiImportTest : public MidiFileTest {
 protected:
  void SetUp() override {
    MidiFileTest::SetUp();
    ClearUndoHistory();
    UndoMemoryBudget = 64u << 20;
  }
  void TearDown() override {
    FreeOfferedMidiFile();
    ClearUndoHistory();
    SelectionFirstBar = SelectionLastBar = -1;
    MidiFileTest::TearDown();
  }
  // The step entries of a track: (position, value).
  static std::vector<std::pair<int, int>> Steps(int t) {
    std::vector<std::pair<int, int>> out;
    const ControlEvent* e = BlocksOfTrack(t).Controls;
    for (int i = 0; e && i < Track(t).ControlCount; ++i) out.push_back({e[i].position, e[i].value});
    return out;
  }
  // A violin on channel 1 with bank select 8 / 3 and program 40, a kick on channel 10
  // with the kit's program.
  std::string ViolinAndKickFile(const std::string& name, int kitProgram) {
    return Mido(name, R"(
f = mido.MidiFile(type=0, ticks_per_beat=96)
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.Message('control_change', channel=0, control=0, value=8, time=0))
t.append(mido.Message('control_change', channel=0, control=32, value=3, time=0))
t.append(mido.Message('program_change', channel=0, program=40, time=0))
t.append(mido.Message('program_change', channel=9, program=)" + std::to_string(kitProgram) + R"(, time=0))
t.append(mido.Message('note_on', channel=0, note=60, velocity=100, time=0))
t.append(mido.Message('note_on', channel=9, note=36, velocity=100, time=0))
t.append(mido.Message('note_off', channel=0, note=60, velocity=0, time=96))
t.append(mido.Message('note_off', channel=9, note=36, velocity=0, time=0))
f.save(path)
)");
  }
  static int UsedTracks() {
    int n = 0;
    for (int t = 0; t < SongHead.TrackCount; ++t) n += IsTrackUsed(t) ? 1 : 0;
    return n;
  }
};

// Controllers and pitch bend: one effect track per controller under the note track, played by the
// default instrument's effect entry; constant volume and pan go into the track; values equal to
// the entry's default, pitch bend at its centre and controllers the instrument cannot play leave
// no track; the step grid is the coarsest that holds every position.
TEST_F(MidiImportTest, ControllersAndPitchBendBecomeEffectTracks) {
  const std::string path = Mido("cc.mid", R"(
f = mido.MidiFile(type=0, ticks_per_beat=96)
t = mido.MidiTrack(); f.tracks.append(t)
cc = lambda n, v, dt=0: t.append(mido.Message('control_change', control=n, value=v, time=dt))
cc(7, 100); cc(10, 32); cc(74, 50); cc(1, 0); cc(11, 0); cc(93, 10); cc(91, 0)
t.append(mido.Message('pitchwheel', pitch=0, time=0))
t.append(mido.Message('note_on', note=60, velocity=100, time=0))
cc(93, 20, 4)
t.append(mido.Message('note_off', note=60, velocity=0, time=92))
cc(1, 40); cc(7, 100); cc(1, 80, 5); cc(91, 0)
t.append(mido.Message('pitchwheel', pitch=4096, time=91))
cc(11, 0, 192)
t.append(mido.Message('note_on', note=62, velocity=100, time=0))
t.append(mido.Message('note_off', note=62, velocity=0, time=96))
t.append(mido.Message('pitchwheel', pitch=0, time=0))
f.save(path)
)");
  ASSERT_EQ(Read(path), MidiFileStatus::Ok);
  EXPECT_EQ(FindFirstControllerValue(image_, 1, 0), 0);
  EXPECT_EQ(FindFirstControllerValue(image_, 11, 0), 1);   // never above 0
  EXPECT_EQ(FindFirstControllerValue(image_, 11, 1), 1);   // not on that channel
  EXPECT_EQ(FindFirstControllerValue(image_, 128, 0), 0);  // pitch bend always counts
  ASSERT_EQ(ImportMidiImage(image_, 0, "cc"), 5);
  const TrackRecord& notes = Track(1);
  EXPECT_EQ(notes.Kind, 1);
  EXPECT_EQ(notes.Volume, 100);
  EXPECT_EQ(notes.Pan, 2 * 32 - 128);
  struct Expected {
    int track;
    int code;
    const char* name;
    int resolution;
    std::vector<std::pair<int, int>> steps;
  } expected[] = {
      {2, 0, "Modulation", 384, {{0, 0}, {96, 40}, {101, 80}}},
      {3, 1, "Expression", 384, {}},  // never above 0: its values are grid cells
      {4, 5, "Chorus", 96, {{0, 10}, {4, 20}}},
      {5, MidiPitchBendEntry, "Pitch Bend", 32, {{0, 64}, {192, 96}, {480, 64}}},
  };
  for (const Expected& x : expected) {
    const TrackRecord& r = Track(x.track);
    EXPECT_EQ(r.Kind, 3) << x.name;
    EXPECT_EQ(r.SubKind, x.code) << x.name;
    EXPECT_STREQ(r.Name, x.name);
    EXPECT_EQ(r.PatternResolution, x.resolution) << x.name;
    EXPECT_EQ(Steps(x.track), x.steps) << x.name;
    EXPECT_EQ(FindOwnerTrack(static_cast<int16_t>(x.track)), 1) << x.name;
  }
  // Step tracks start with their pattern at full depth; the zero controller sets its bars' cells.
  EXPECT_EQ(GridRow(0)[2], EffectCellValueBase + 127);
  EXPECT_EQ(GridRow(0)[3], EffectCellValueBase);
  EXPECT_EQ(GridRow(1)[3], EffectCellValueBase);
  EXPECT_EQ(GridRow(0)[1], 1);
  EXPECT_EQ(GridRow(1)[1], 2);
  EXPECT_EQ(Track(6).Kind, 4);  // the section's closing track: nothing for 7, 10, 74 or 91
  EXPECT_EQ(UsedTracks(), 7);
}

// The file's bank selects and the drum channel's program stay with the imported tracks, though
// the General MIDI sound files they play name no bank and program 0 for the kit.
TEST_F(MidiImportTest, TheFilesBanksAndTheDrumChannelsProgramAreKept) {
  ASSERT_EQ(Read(ViolinAndKickFile("banks.mid", 25)), MidiFileStatus::Ok);
  ASSERT_GT(ImportMidiImage(image_, 0, "banks"), 0);
  int violins = 0, kits = 0;
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    const TrackRecord& r = Track(t);
    if (r.Kind != 1 || !IsTrackUsed(t)) continue;
    if (r.MidiChannel == 0) {
      ++violins;
      EXPECT_EQ(r.MidiProgram, 40);
      EXPECT_EQ(r.MidiBank, 8) << "the bank select's MSB was lost";
      EXPECT_EQ(r.SubKind, 3) << "the bank select's LSB was lost";
      EXPECT_EQ(r.Enabled, 1);
    } else if (r.MidiChannel == 9) {
      ++kits;
      EXPECT_EQ(r.MidiProgram, 25) << "the kit's program was lost";
      EXPECT_EQ(r.MidiSoundValue, 36);
    }
  }
  EXPECT_EQ(violins, 1);
  EXPECT_EQ(kits, 1);
}

// A default instrument whose folder is not laid out like "General Midi": the imported tracks
// take their sounds from its sound list, by program, banks and drum key, and stay switched on.
TEST_F(MidiImportTest, ADefaultInstrumentOfItsOwnLayoutGivesTheSoundsOfItsList) {
  MidiInstruments[0].defaultFlag = 0;
  MakeInstrument(1, "Module", 0).defaultFlag = 1;
  WriteSound("Module/Orchestra/Violin Patch.mdf", "40,8,3,-1\r\n");
  WriteSound("Module/Orchestra/Plain Violin.mdf", "40,-1,-1,-1\r\n");
  WriteSound("Module/Drums/Kick.mdf", "0,-1,-1,36\r\n");
  ASSERT_TRUE(WriteWholeFile(DataPath("Module.def"), "40,0,0,-1,Orchestra\\Plain Violin.mdf\r\n"
                                                     "40,8,3,-1,Orchestra\\Violin Patch.mdf\r\n"
                                                     "0,0,0,36,Drums\\Kick.mdf\r\n"));
  ASSERT_EQ(Read(ViolinAndKickFile("own.mid", 0)), MidiFileStatus::Ok);
  ASSERT_GT(ImportMidiImage(image_, 0, "own"), 0);
  int violins = 0, kicks = 0;
  for (int t = 0; t < SongHead.TrackCount; ++t) {
    const TrackRecord& r = Track(t);
    if (r.Kind != 1 || !IsTrackUsed(t)) continue;
    const std::string file = r.FileName;
    if (r.MidiChannel == 0) {
      ++violins;
      EXPECT_EQ(file, DataPath("Module/Orchestra/Violin Patch.mdf"));
      EXPECT_EQ(r.MidiBank, 8);
    } else if (r.MidiChannel == 9) {
      ++kicks;
      EXPECT_EQ(file, DataPath("Module/Drums/Kick.mdf"));
    }
    EXPECT_EQ(r.MidiInstrument, 1) << t;
    EXPECT_EQ(r.Enabled, 1) << t;
  }
  EXPECT_EQ(violins, 1);
  EXPECT_EQ(kicks, 1);
}

// The block lands on the first selected bar without the file's leading empty bars, after the
// track that was dropped on; the tempo map follows it; the user's tracks keep their place and
// cells, and one undo takes the whole import back.
TEST_F(MidiImportTest, TheImportIsASectionAtTheSelectionWithoutLeadingBarsAndOneUndoStep) {
  TrackRecord& mine = MakeMidiTrack(0, "General Midi/Piano/Acoustic Piano.mdf");
  SetNotes(0, {{0, 30}});
  SetCell(0, 0, 1);
  SetCell(1, 0, 1);
  const int16_t tempo = SongSettings.SongTempo;
  const std::string path = Mido("late.mid", R"(
f = mido.MidiFile(type=1, ticks_per_beat=96)
t0 = mido.MidiTrack(); f.tracks.append(t0)
t0.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t0.append(mido.MetaMessage('set_tempo', tempo=400000, time=384 * 3))
t1 = mido.MidiTrack(); f.tracks.append(t1)
t1.append(mido.Message('program_change', program=33, time=0))
t1.append(mido.Message('note_on', note=40, velocity=100, time=384 * 2 + 96))
t1.append(mido.Message('note_off', note=40, velocity=0, time=96))
t1.append(mido.Message('note_on', note=43, velocity=100, time=288))
t1.append(mido.Message('note_off', note=43, velocity=0, time=96))
f.save(path)
)");
  SelectionFirstBar = 4;
  SelectionLastBar = 5;
  ASSERT_EQ(ImportMidiFile(path.c_str(), 1), 1);
  EXPECT_EQ(mine.Kind, 1);
  EXPECT_EQ(Track(0).NoteCount, 1);
  EXPECT_EQ(GridRow(1)[0], 1);
  EXPECT_FALSE(IsTrackUsed(1));  // the block goes after the row dropped on
  EXPECT_EQ(Track(2).Kind, 4);
  EXPECT_STREQ(Track(2).FileName, "late");
  const TrackRecord& bass = Track(3);
  EXPECT_EQ(bass.MidiProgram, 33);
  EXPECT_EQ(bass.LengthInBars, 2);
  ASSERT_EQ(bass.NoteCount, 2);
  EXPECT_EQ(BlocksOfTrack(3).Notes[0].time, 8);       // file bar 2, step 8: its bar 0
  EXPECT_EQ(BlocksOfTrack(3).Notes[1].time, 32 + 8);  // file bar 3
  for (int b = 0; b < 4; ++b) EXPECT_EQ(GridRow(b)[3], 0) << b;
  EXPECT_EQ(GridRow(4)[3], 1);
  EXPECT_EQ(GridRow(5)[3], 2);
  EXPECT_EQ(Track(4).Kind, 4);
  // The tempo of the file's bar 2 at bar 4, its change at file bar 3 at bar 5; a song with tracks
  // keeps its own tempo.
  EXPECT_EQ(GridRow(4)[GridTempoCell], 12000);
  EXPECT_EQ(GridRow(5)[GridTempoCell], 15000);
  EXPECT_EQ(GridRow(3)[GridTempoCell], 0);
  EXPECT_EQ(SongSettings.SongTempo, tempo);

  char text[80] = "";
  DescribeUndoStep(text, 0);
  EXPECT_STREQ(text, "Midi File Import");
  ApplyUndoStep(0);
  EXPECT_EQ(UsedTracks(), 1);
  EXPECT_EQ(Track(0).NoteCount, 1);
  EXPECT_EQ(GridRow(5)[GridTempoCell], 0);
}

TEST_F(MidiImportTest, AnImportThatDoesNotFitOrHasNoNotesChangesNothing) {
  const std::string path = Mido("two.mid", R"(
f = mido.MidiFile(type=0, ticks_per_beat=96)
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.Message('note_on', note=60, velocity=100, time=0))
t.append(mido.Message('note_on', channel=1, note=60, velocity=100, time=0))
f.save(path)
)");
  const std::string empty = Mido("empty.mid", R"(
f = mido.MidiFile(type=0, ticks_per_beat=96)
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.Message('control_change', control=7, value=90, time=0))
f.save(path)
)");
  MakeMidiTrack(0, "General Midi/Piano/Acoustic Piano.mdf");
  corvina_test::RecordEngineMessages();
  EXPECT_EQ(ImportMidiFile(path.c_str(), 995), 0);  // four tracks from 996 on: past the table
  EXPECT_EQ(ImportMidiFile(empty.c_str(), 3), 0);
  EXPECT_EQ(ImportMidiFile(path.c_str(), 0), 0);    // onto a used track: nothing
  const auto m = Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], "Insufficient number of tracks.\r\n\r\nFile Import not completed.");
  EXPECT_EQ(m[1], "No midi data available for import");
  EXPECT_EQ(UsedTracks(), 1);
  EXPECT_FALSE(UndoStepExists());
}

// A MIDI file dropped on the song window: imported whole onto an empty row, offered channel by
// channel on a track that takes notes, refused with a message on any other track.
TEST_F(MidiImportTest, ADroppedMidiFileGoesByTheTrackItLandsOn) {
  const std::string path = Mido("drop.mid", R"(
f = mido.MidiFile(type=0, ticks_per_beat=96)
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.Message('note_on', note=60, velocity=100, time=0))
t.append(mido.Message('note_off', note=60, velocity=0, time=96))
f.save(path)
)");
  MakeMidiTrack(0, "General Midi/Piano/Acoustic Piano.mdf");
  Track(2).Kind = 4;  // a section's closing track
  corvina_test::RecordEngineMessages();
  EXPECT_EQ(DropPathOnGrid(path.c_str(), 2, 0, 0), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0],
            "Midi files should be dragged onto an empty track or plugin window to load the complete file, or "
            "dragged onto an existing sound track to select a single part or channel from the file.");
  EXPECT_EQ(UsedTracks(), 2);

  EXPECT_EQ(DropPathOnGrid(path.c_str(), 0, 0, 0), 1);
  EXPECT_EQ(OfferedMidiTrack(), 0);
  EXPECT_EQ(OfferedMidiEntryCount(), 1);
  EXPECT_EQ(Track(0).NoteCount, 0);  // nothing taken until an entry is chosen

  // Right after the section: the block starts on the row itself.
  EXPECT_EQ(DropPathOnGrid(path.c_str(), 3, 0, 0), 1);
  EXPECT_EQ(Track(3).Kind, 4);
  EXPECT_STREQ(Track(3).FileName, "drop");
  EXPECT_EQ(Track(4).NoteCount, 1);
  EXPECT_EQ(Track(5).Kind, 4);
  EXPECT_EQ(DropPathOnGrid(DataPath("drop.txt").c_str(), 9, 0, 0), 0);  // no kind a track takes
  EXPECT_EQ(UsedTracks(), 5);
  EXPECT_EQ(Messages().size(), 1u);
}

// ---- The pop-up route ---------------------------------------------------------------------------------

class MidiOfferTest : public MidiImportTest {
 protected:
  std::string Band() {
    return Mido("band.mid", R"(
f = mido.MidiFile(type=1, ticks_per_beat=96)
a = mido.MidiTrack(); f.tracks.append(a)
a.append(mido.Message('note_on', channel=0, note=72, velocity=90, time=0))
a.append(mido.Message('note_off', channel=0, note=72, velocity=0, time=48))
b = mido.MidiTrack(); f.tracks.append(b)
b.append(mido.Message('program_change', channel=1, program=33, time=0))
b.append(mido.Message('control_change', channel=1, control=1, value=70, time=0))
for i in range(4):
  b.append(mido.Message('note_on', channel=1, note=36 + i, velocity=100, time=0 if i == 0 else 72))
  b.append(mido.Message('note_off', channel=1, note=36 + i, velocity=0, time=24))
d = mido.MidiTrack(); f.tracks.append(d)
d.append(mido.Message('note_on', channel=9, note=36, velocity=100, time=0))
d.append(mido.Message('note_on', channel=9, note=38, velocity=100, time=108))
d.append(mido.Message('note_on', channel=9, note=36, velocity=100, time=80))
f.save(path)
)");
  }
  std::vector<std::string> Entries() {
    std::vector<std::string> out;
    char text[128];
    for (int i = 0; FormatImportEntry(i, text, sizeof text, 1); ++i) out.push_back(text);
    return out;
  }
};

TEST_F(MidiOfferTest, TheListOffersChannelsKitAndDrumSoundsByTheDropTarget) {
  const std::string path = Band();
  MakeMidiTrack(0, "General Midi/Piano/Acoustic Piano.mdf");
  struct Case {
    int kind;
    std::vector<std::string> entries;
  } cases[] = {
      {1, {"Ch 1 : <No Program>", "Ch 2 : Fingered Bass", "Ch 10 : Standard Kit"}},
      {2, {"Ch 1 : <No Program>", "Ch 2 : Fingered Bass", "Ch 10 : Standard Kit", "Ch 10 : Standard Kit - Bass Drum 1",
           "Ch 10 : Standard Kit - Snare 1"}},
      {3, {"Ch 10 : Standard Kit - Bass Drum 1", "Ch 10 : Standard Kit - Snare 1"}},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(OfferMidiFileChannels(path.c_str(), 0, c.kind, nullptr), 1) << c.kind;
    EXPECT_EQ(Entries(), c.entries) << c.kind;
    EXPECT_EQ(OfferedMidiTrack(), 0);
  }
  char text[64];
  ASSERT_EQ(OfferMidiFileChannels(path.c_str(), 0, 1, nullptr), 1);
  ASSERT_TRUE(FormatImportEntry(1, text, sizeof text, 0));
  EXPECT_STREQ(text, "Fingered Bass");
  FreeOfferedMidiFile();
  EXPECT_FALSE(FormatImportEntry(0, text, sizeof text, 1));

  // Nothing to offer: a clear message, and no list.
  const std::string melody = Mido("melody.mid", R"(
f = mido.MidiFile(type=0, ticks_per_beat=96)
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.Message('note_on', note=60, velocity=100, time=0))
f.save(path)
)");
  corvina_test::RecordEngineMessages();
  EXPECT_EQ(OfferMidiFileChannels(melody.c_str(), 0, 3, nullptr), 0);
  EXPECT_EQ(OfferMidiFileChannels(DataPath("cc-less.mid").c_str(), 0, 1, nullptr), 0);  // no such file
  const auto m = Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], "No midi drums available for import");
  EXPECT_EQ(m[1], "Error opening file");
  EXPECT_EQ(OfferedMidiEntryCount(), 0);
}

// A chosen channel replaces the track's notes (its sound and cells stay) as one undoable change;
// a chosen drum sound makes the track a drum track on row 36.
TEST_F(MidiOfferTest, AChosenChannelOrDrumGoesIntoTheTrackAndUndoesInOneStep) {
  const std::string path = Band();
  TrackRecord& r = MakeMidiTrack(0, "General Midi/Piano/Acoustic Piano.mdf");
  SetNotes(0, {{0, 30}, {4, 31}});
  SetCell(3, 0, 1);
  r.Pitch = 120;
  ASSERT_EQ(OfferMidiFileChannels(path.c_str(), 0, 1, nullptr), 1);
  ASSERT_EQ(ImportMidiChannelToTrack(1), 1);  // channel 2: the bass line
  EXPECT_EQ(r.MidiProgram, 0);                // the track keeps its own sound
  EXPECT_EQ(r.Pitch, 0);
  ASSERT_EQ(r.NoteCount, 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(BlocksOfTrack(0).Notes[i].time, 8 * i);
    EXPECT_EQ(BlocksOfTrack(0).Notes[i].key, 36 + i - 24);
  }
  EXPECT_EQ(GridRow(3)[0], 1);  // the arrangement stays
  for (int t = 1; t < SongHead.TrackCount; ++t) EXPECT_FALSE(IsTrackUsed(t)) << t;  // no controller tracks
  char text[80] = "";
  DescribeUndoStep(text, 0);
  EXPECT_STREQ(text, "Track 1 Midi Import");
  ApplyUndoStep(0);
  ASSERT_EQ(Track(0).NoteCount, 2);
  EXPECT_EQ(BlocksOfTrack(0).Notes[1].key, 31);
  EXPECT_EQ(Track(0).Pitch, 120);

  ASSERT_EQ(OfferMidiFileChannels(path.c_str(), 0, 3, nullptr), 1);
  ASSERT_EQ(ImportMidiChannelToTrack(0), 1);  // the kick: steps 0 and 16
  const TrackRecord& d = Track(0);
  EXPECT_EQ(d.OnePitch, 1);
  EXPECT_EQ(d.Steps, 8);
  ASSERT_EQ(d.NoteCount, 2);
  EXPECT_EQ(BlocksOfTrack(0).Notes[0].key, 36);
  EXPECT_EQ(BlocksOfTrack(0).Notes[1].time, 16);
  // The snare on step 9: a grid of 8 or 16 steps would not hold it.
  ASSERT_EQ(ImportMidiChannelToTrack(1), 1);
  EXPECT_EQ(d.Steps, 16);
  ASSERT_EQ(d.NoteCount, 1);
  EXPECT_EQ(BlocksOfTrack(0).Notes[0].time, 9);
  EXPECT_EQ(ImportMidiChannelToTrack(7), 0);  // no such entry
}

// ---- Our writer against the outside readers -----------------------------------------------------------

class MidiFileWriterTest : public MidiFileTest {
 protected:
  // What python3-mido reads (strictly) from a file: the header, then per event "track tick kind
  // ...", and the file's length in seconds; a Traceback when it refuses the file.
  std::string MidoListing(const std::string& path) {
    const std::string py = DataPath("listing.py");
    EXPECT_TRUE(WriteWholeFile(py, "import mido\n"
                                   "f = mido.MidiFile('" + path + "', clip=False)\n"
                                   "print('type', f.type, f.ticks_per_beat, len(f.tracks))\n"
                                   "for i, t in enumerate(f.tracks):\n"
                                   "  now = 0\n"
                                   "  for m in t:\n"
                                   "    now += m.time\n"
                                   "    if m.type == 'set_tempo': print(i, now, 'tempo', m.tempo)\n"
                                   "    if m.type == 'time_signature': print(i, now, 'meter', m.numerator, m.denominator)\n"
                                   "    if m.type == 'program_change': print(i, now, 'program', m.channel, m.program)\n"
                                   "    if m.type in ('note_on', 'note_off'): print(i, now, m.type, m.channel, m.note, m.velocity)\n"
                                   "    if m.type == 'control_change': print(i, now, 'control', m.channel, m.control, m.value)\n"
                                   "    if m.type == 'track_name': print(i, now, 'name', m.name)\n"
                                   "print('length', round(f.length, 3))\n"));
    return RunCommand("/usr/bin/python3 '" + py + "' 2>&1");
  }
  void Song() {
    TrackRecord& bass = MakeMidiTrack(0, "General Midi/Bass/Fingered Bass.mdf");
    SetNotes(0, {{0, 12}, {8, 15}, {16, 19}, {24, 12}});
    BlocksOfTrack(0).Notes[1].velocity = 20;
    TrackRecord& kick = MakeMidiTrack(1, "General Midi/Standard Kit/Bass Drum 1.mdf");
    kick.OnePitch = 1;
    kick.StepCut = 1;
    SetNotes(1, {{0, 36}, {16, 36}});
    for (int row = 0; row < 3; ++row) {
      SetCell(row, 0, 1);
      SetCell(row, 1, 1);
    }
    SetTempoCell(2, 9000);  // bar 3 at 90 BPM
    ASSERT_EQ(bass.MidiChannel, 0);
    ASSERT_EQ(kick.MidiChannel, 9);
  }
};

TEST_F(MidiFileWriterTest, MidoReadsOurFileStrictlyWithTheSongsNotesTempoMeterAndPrograms) {
  Song();
  const std::string path = DataPath("out.mid");
  ASSERT_EQ(WriteMidiFileTo(path.c_str(), -1, 0, 2, 0, 72), 1);
  const std::string out = MidoListing(path);
  EXPECT_NE(out.find("type 1 96 3"), std::string::npos) << out;
  EXPECT_NE(out.find("0 0 meter 4 4"), std::string::npos) << out;
  EXPECT_NE(out.find("0 0 tempo 500000"), std::string::npos) << out;
  EXPECT_NE(out.find("0 768 tempo 666666"), std::string::npos) << out;
  EXPECT_NE(out.find("1 0 program 0 33"), std::string::npos) << out;
  EXPECT_NE(out.find("2 0 program 9 0"), std::string::npos) << out;
  // The notes: bass on 96 ticks a quarter, every bar the same; each note-off 1/32 bar less 1.
  for (int bar = 0; bar < 3; ++bar) {
    const int b = bar * 384;
    for (auto [step, key, velocity] : {std::tuple{0, 36, 64}, {8, 39, 84}, {16, 43, 64}, {24, 36, 64}}) {
      const int tick = b + step * 12;
      EXPECT_NE(out.find("1 " + std::to_string(tick) + " note_on 0 " + std::to_string(key) + " " + std::to_string(velocity)),
                std::string::npos) << tick << "\n" << out;
      EXPECT_NE(out.find("1 " + std::to_string(tick + 11) + " note_off 0 " + std::to_string(key)), std::string::npos) << out;
    }
    EXPECT_NE(out.find("2 " + std::to_string(b) + " note_on 9 36"), std::string::npos) << out;
    EXPECT_NE(out.find("2 " + std::to_string(b + 192) + " note_on 9 36"), std::string::npos) << out;
  }
  EXPECT_EQ(out.find("Traceback"), std::string::npos) << out;

  // midicsv lists the same events.
  const std::string csv = RunCommand("midicsv '" + path + "'");
  EXPECT_NE(csv.find("0, 0, Header, 1, 3, 96"), std::string::npos) << csv;
  EXPECT_NE(csv.find("1, 768, Tempo, 666666"), std::string::npos) << csv;
  EXPECT_NE(csv.find("2, 96, Note_on_c, 0, 39, 84"), std::string::npos) << csv;
  EXPECT_NE(csv.find("3, 576, Note_on_c, 9, 36"), std::string::npos) << csv;
  EXPECT_NE(csv.find("2, 0, Program_c, 0, 33"), std::string::npos) << csv;
}

TEST_F(MidiFileWriterTest, TheTempoTrackAndMessagesHaveTheirExactBytes) {
  Song();
  const std::string path = DataPath("bytes.mid");
  ASSERT_EQ(WriteMidiFileTo(path.c_str(), -1, 0, 2, 0, 72), 1);
  const std::string b = ReadWholeFile(path);
  // Two bars at 120.00 BPM then one at 90.00: FF 51 03 07 A1 20 at delta 0, FF 51 03 0A 2C 2A at
  // delta 768 (86 00 as a variable-length number).
  EXPECT_NE(b.find(std::string("\x00\xFF\x51\x03\x07\xA1\x20", 7)), std::string::npos);
  EXPECT_NE(b.find(std::string("\x86\x00\xFF\x51\x03\x0A\x2C\x2A", 8)), std::string::npos);
  // A program change has two bytes after its delta (the channel's controller values follow it at
  // the same tick), a note-on three.
  EXPECT_NE(b.find(std::string("\x00\xC0\x21\x00\xB0", 5)), std::string::npos);
  EXPECT_NE(b.find(std::string("\x00\x90\x24\x40\x0B\x80\x24\x40", 8)), std::string::npos);
}

TEST_F(MidiFileWriterTest, ExportThenImportGivesTheSameNotes) {
  Song();
  const std::string path = DataPath("round.mid");
  ASSERT_EQ(WriteMidiFileTo(path.c_str(), -1, 0, 0, 0, 72), 1);
  std::vector<std::vector<int>> before;
  for (int t = 0; t < 2; ++t)
    for (int i = 0; i < Track(t).NoteCount; ++i) {
      const NoteEvent& n = BlocksOfTrack(t).Notes[i];
      before.push_back({t, n.time, n.key, n.velocity});
    }
  // Into an empty song.
  ResetSongToDefaults(1);
  GrowTrackTable(40, false);
  ASSERT_EQ(ImportMidiFile(path.c_str(), 0), 2);
  std::vector<std::vector<int>> after;
  for (int t = 1; t < 3; ++t)  // below the section's opening track
    for (int i = 0; i < Track(t).NoteCount; ++i) {
      const NoteEvent& n = BlocksOfTrack(t).Notes[i];
      after.push_back({t - 1, n.time, n.key, n.velocity});
    }
  EXPECT_EQ(after, before);
  EXPECT_EQ(Track(1).MidiProgram, 33);
  EXPECT_EQ(Track(2).MidiSoundValue, 36);
}

// Bars past the first 8,192 of a long song: the export's play order starts at the range's first bar.
TEST_F(MidiFileWriterTest, BarsPastTheFirst8192ExportFromWhereTheRangeStarts) {
  MakeMidiTrack(0, "General Midi/Bass/Fingered Bass.mdf");
  SetNotes(0, {{0, 12}, {16, 19}});
  const int first = 8600;  // the grid holds the view's 8,191 bars and a margin
  SetCell(first, 0, 1);
  SetCell(first + 1, 0, 1);
  const std::string path = DataPath("far.mid");
  ASSERT_EQ(WriteMidiFileTo(path.c_str(), -1, first, first + 1, 0, 72), 1);
  const std::string out = MidoListing(path);
  EXPECT_EQ(out.find("Traceback"), std::string::npos) << out;
  for (int tick : {0, 192, 384, 576})
    EXPECT_NE(out.find("1 " + std::to_string(tick) + " note_on 0 " + std::to_string(tick % 384 ? 43 : 36)),
              std::string::npos) << tick << "\n" << out;
}

// A range longer than the export's 8,191 bars is written as far as it reaches, and the user is
// told so; a range that fits says nothing.
TEST_F(MidiFileWriterTest, ARangeLongerThanTheExportHoldsIsCutAndSaidSo) {
  MakeMidiTrack(0, "General Midi/Bass/Fingered Bass.mdf");
  SetNotes(0, {{0, 12}});
  for (int bar : {0, 8190, 8191, 9000}) SetCell(bar, 0, 1);
  corvina_test::RecordEngineMessages();
  const std::string path = DataPath("long.mid");
  ASSERT_EQ(WriteMidiFileTo(path.c_str(), -1, 0, 9000, 0, 72), 1);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "Only the first 8191 bars are written to the midi file.");
  const std::string out = MidoListing(path);
  EXPECT_NE(out.find("1 " + std::to_string(8190 * 384) + " note_on 0 36"), std::string::npos) << out.substr(0, 400);
  EXPECT_EQ(out.find("1 " + std::to_string(8191 * 384) + " note_on"), std::string::npos);
  ASSERT_EQ(WriteMidiFileTo(path.c_str(), -1, 0, 8190, 0, 72), 1);
  EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(MidiFileWriterTest, ASongWithoutMidiTracksIsRefused) {
  corvina_test::RecordEngineMessages();
  EXPECT_EQ(WriteMidiFileTo(DataPath("none.mid").c_str(), -1, 0, 2, 0, 72), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], "No Midi data to save");
}

// A track name longer than 127 bytes gets a two-byte length: the file stays readable.
TEST_F(MidiFileWriterTest, ALongTrackNameIsWrittenWithAVariableLengthNumber) {
  Song();
  std::memset(Track(0).Name, 'n', 140);
  Track(0).Name[140] = 0;
  const std::string path = DataPath("name.mid");
  ASSERT_EQ(WriteMidiFileTo(path.c_str(), -1, 0, 2, 0, 72), 1);
  ASSERT_EQ(Read(path), MidiFileStatus::Ok);
  const std::string out = RunCommand("/usr/bin/python3 -c \"import mido; f = mido.MidiFile('" + path +
                              "'); print(sum(1 for m in f.tracks[1] if m.type == 'note_on'))\" 2>&1");
  EXPECT_NE(out.find("12"), std::string::npos) << out;  // the bass track's 12 note-ons
}

// File > Export with a ".mid" name: the song's MIDI tracks over the selected bars, read strictly by
// python3-mido, each time counted from the first selected bar; the name is remembered for the song.
std::string g_exportPath;
int AnswerMidiExport(const FileDialogPlan& plan, char* buffer, size_t size) {
  if (plan.setup.kind != FileDialogSoundFile) return 0;
  std::snprintf(buffer, size, "%s", g_exportPath.c_str());
  return 1;
}

TEST_F(MidiFileWriterTest, TheExportCommandWritesTheSelectedBarsAsAMidiFile) {
  Song();
  OpenSongTable = nullptr;
  OpenSongCount = 0;
  CurrentSongIndex = -1;
  const std::string song = DataPath("Tune.trk");
  ASSERT_TRUE(AddOpenSong(song.c_str(), 0));
  g_exportPath = DataPath("tune.mid");
  SetFileDialogAnswerHook(AnswerMidiExport);
  SelectionFirstBar = 1;
  SelectionLastBar = 2;
  const int result = CopyToWavCommand();
  SetFileDialogAnswerHook(nullptr);
  SelectionFirstBar = SelectionLastBar = -1;
  ASSERT_EQ(result, 1);
  const std::string out = MidoListing(g_exportPath);
  EXPECT_EQ(out.find("Traceback"), std::string::npos) << out;
  EXPECT_NE(out.find("type 1 96 3"), std::string::npos) << out;
  // Bar 2 at 120 BPM, bar 3 at 90 BPM: the change comes one bar in.
  EXPECT_NE(out.find("0 0 tempo 500000"), std::string::npos) << out;
  EXPECT_NE(out.find("0 384 tempo 666666"), std::string::npos) << out;
  // Two bars of notes, from tick 0: 4 bass and 2 kick notes a bar.
  int bass = 0, kick = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" note_on 0 ") != std::string::npos) ++bass;
    if (line.find(" note_on 9 36") != std::string::npos) ++kick;
  }
  EXPECT_EQ(bass, 8) << out;
  EXPECT_EQ(kick, 4) << out;
  EXPECT_NE(out.find("1 0 note_on 0 36"), std::string::npos) << out;
  EXPECT_NE(out.find("1 480 note_on 0 39"), std::string::npos) << out;  // bar 3, step 8
  // 2 s of 120 BPM, then the last note-off at 90 BPM.
  EXPECT_NE(out.find("length 4."), std::string::npos) << out;
  char remembered[260] = "";
  ReadPathKeyedSetting("LastCopyName", song.c_str(), "", remembered, sizeof remembered, SettingsFilePath);
  EXPECT_EQ(std::string(remembered), g_exportPath);
  HeapFreeNull(GeneralHeap, &OpenSongTable);
  OpenSongCount = 0;
  CurrentSongIndex = -1;
}

// The one-track export asks for its file with the MIDI export dialog, which starts from the
// track's channel and program; what the user picks there is what the file holds.
struct TrackExportAnswer {
  std::string path;
  int channel = 0, program = 0;  // the user's choice
  int kind = -1, value = -1, presetChannel = -1, presetProgram = -1, drumNames = -1;
  std::string title;
};
TrackExportAnswer g_trackExport;
// What the user will choose in the next dialog (an empty path cancels it).
void Choose(const std::string& path, int channel, int program) {
  g_trackExport = TrackExportAnswer{};
  g_trackExport.path = path;
  g_trackExport.channel = channel;
  g_trackExport.program = program;
}
int AnswerTrackExport(const FileDialogPlan& plan, char* buffer, size_t size) {
  TrackExportAnswer& a = g_trackExport;
  a.kind = plan.setup.kind;
  a.title = plan.title;
  a.presetChannel = MidiExportChannel;
  a.presetProgram = MidiExportProgram;
  a.drumNames = MidiExportDrumNames;
  if (a.path.empty()) return 0;
  MidiExportChannel = static_cast<int16_t>(a.channel);
  MidiExportProgram = static_cast<int16_t>(a.program);
  std::snprintf(buffer, size, "%s", a.path.c_str());
  return 1;
}

TEST_F(MidiFileWriterTest, OneTrackGoesOutThroughTheMidiExportDialog) {
  Song();
  SetFileDialogAnswerHook(AnswerTrackExport);
  // The bass, rows 13 and up only, on channel 4 as a violin.
  Choose(DataPath("bass.mid"), 3, 41);
  ASSERT_EQ(WriteMidiFile(0, 0, 0, 13, 72), 1);
  EXPECT_EQ(g_trackExport.kind, FileDialogTrackMidiExport);
  EXPECT_EQ(g_trackExport.title, "Track 1 Midi Export");
  EXPECT_EQ(g_trackExport.presetChannel, 0);
  EXPECT_EQ(g_trackExport.presetProgram, 33 + 1);
  EXPECT_EQ(g_trackExport.drumNames, 0);
  std::string out = MidoListing(g_trackExport.path);
  EXPECT_EQ(out.find("Traceback"), std::string::npos) << out;
  EXPECT_NE(out.find("type 1 96 2"), std::string::npos) << out;
  EXPECT_NE(out.find("1 0 program 3 40"), std::string::npos) << out;
  EXPECT_NE(out.find("1 96 note_on 3 39 84"), std::string::npos) << out;
  EXPECT_NE(out.find("1 192 note_on 3 43"), std::string::npos) << out;
  EXPECT_EQ(out.find("note_on 3 36"), std::string::npos) << out;  // row 12 is outside the rows
  EXPECT_EQ(out.find("note_on 0 "), std::string::npos) << out;

  // The kick offers the drum sounds of channel 10 from its own; picking the snare plays it.
  Choose(DataPath("kick.mid"), 9, 3);
  ASSERT_EQ(WriteMidiFile(1, 0, 0, 0, 72), 1);
  EXPECT_EQ(g_trackExport.presetChannel, 9);
  EXPECT_EQ(g_trackExport.presetProgram, 36 - 35);
  EXPECT_EQ(g_trackExport.drumNames, 1);
  out = MidoListing(g_trackExport.path);
  EXPECT_NE(out.find("1 0 note_on 9 38"), std::string::npos) << out;
  EXPECT_NE(out.find("1 192 note_on 9 38"), std::string::npos) << out;
  EXPECT_EQ(out.find("program"), std::string::npos) << out;

  // Cancelled: no file.
  Choose("", 0, 0);
  EXPECT_EQ(WriteMidiFile(0, 0, 0, 0, 72), 0);
  EXPECT_EQ(g_trackExport.kind, FileDialogTrackMidiExport);
  SetFileDialogAnswerHook(nullptr);
}

TEST(MidiExportProgramList, ChannelTenListsDrumsOrTheKitAndOtherChannelsThePrograms) {
  struct Case {
    int channel;
    bool drums;
    int count;
    int index;
    const char* text;
  } cases[] = {
      {0, false, 129, 0, "<No Program>"}, {0, true, 129, 34, "Fingered Bass"}, {15, false, 129, 128, "Gunshot"},
      {9, false, 2, 1, "Standard Kit"},   {9, true, 47, 1, "Bass Drum 1"},     {9, true, 47, 46, "Open Triangle"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MidiExportProgramCount(c.channel, c.drums), c.count) << c.channel;
    char text[64];
    ASSERT_TRUE(MidiExportProgramText(c.channel, c.drums, c.index, text, sizeof text)) << c.channel << " " << c.index;
    EXPECT_STREQ(text, c.text);
    EXPECT_FALSE(MidiExportProgramText(c.channel, c.drums, c.count, text, sizeof text));
  }
}

// ---- Hostile files --------------------------------------------------------------------------------------

std::vector<uint8_t> File(std::initializer_list<uint8_t> header, std::initializer_list<std::vector<uint8_t>> tracks) {
  std::vector<uint8_t> f(header);
  for (const auto& t : tracks) {
    const uint8_t head[8] = {'M', 'T', 'r', 'k', 0, 0, static_cast<uint8_t>(t.size() >> 8), static_cast<uint8_t>(t.size())};
    f.insert(f.end(), head, head + 8);
    f.insert(f.end(), t.begin(), t.end());
  }
  return f;
}

TEST_F(MidiFileTest, HostileFilesAreRefusedWholeWithAMessage) {
  const std::initializer_list<uint8_t> h1 = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96};
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    MidiFileStatus status;
  };
  std::vector<Case> cases = {
      {"no header", {'R', 'I', 'F', 'F', 0, 0, 0, 6}, MidiFileStatus::BadHeader},
      {"truncated header", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1}, MidiFileStatus::BadHeader},
      {"format 2", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 2, 0, 1, 0, 96}, MidiFileStatus::UnsupportedFormat},
      {"header length 0", {'M', 'T', 'h', 'd', 0, 0, 0, 0, 0, 1, 0, 1, 0, 96}, MidiFileStatus::UnsupportedFormat},
      {"SMPTE timing", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0xE7, 0x28}, MidiFileStatus::SmpteTiming},
      {"division 0", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 0}, MidiFileStatus::ZeroDivision},
      {"track runs past the end", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96, 'M', 'T', 'r', 'k', 0, 0, 1, 0, 0, 0x90},
       MidiFileStatus::TrackPastEnd},
      {"variable-length number past the chunk", File(h1, {{0x81, 0x80}}), MidiFileStatus::NumberPastEnd},
      {"five-byte number", File(h1, {{0x81, 0x81, 0x81, 0x81, 0x01, 0x90, 60, 64}}), MidiFileStatus::NumberPastEnd},
      {"meta length past the chunk", File(h1, {{0, 0xFF, 0x01, 0x20, 'a'}}), MidiFileStatus::NumberPastEnd},
      {"sysex length past the chunk", File(h1, {{0, 0xF0, 0x7F, 1}}), MidiFileStatus::NumberPastEnd},
      {"note cut short", File(h1, {{0, 0x90, 60}}), MidiFileStatus::NumberPastEnd},
      {"data byte before any status", File(h1, {{0, 60, 64, 0, 0xFF, 0x2F, 0}}), MidiFileStatus::DataBeforeStatus},
      {"tempo of 2 bytes", File(h1, {{0, 0xFF, 0x51, 2, 7, 0xA1}}), MidiFileStatus::BadMeta},
      {"tempo of 0", File(h1, {{0, 0xFF, 0x51, 3, 0, 0, 0}}), MidiFileStatus::BadMeta},
      {"key signature of 3 bytes", File(h1, {{0, 0xFF, 0x59, 3, 0, 0, 0}}), MidiFileStatus::BadMeta},
      {"tempo beyond the map", File(h1, {{0x97, 0xB8, 0x00, 0xFF, 0x51, 3, 7, 0xA1, 0x20}}), MidiFileStatus::TempoMapFull},
      {"system message in a track", File(h1, {{0, 0xF2, 1, 2}}), MidiFileStatus::UnrecognisedCommand},
      {"second track missing its name", [&] {
         auto f = File({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 2, 0, 96}, {{0, 0x90, 60, 64}});
         f.insert(f.end(), {'J', 'U', 'N', 'K', 0, 0, 0, 0});
         return f;
       }(), MidiFileStatus::BadHeader},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadBytes(c.bytes), c.status) << c.what;
    EXPECT_EQ(image_.trackCount, 0) << c.what;
    EXPECT_STRNE(MidiFileStatusText(c.status), "") << c.what;
  }
  // Through the import: a clear message, and no track made.
  const std::string path = DataPath("bad.mid");
  ASSERT_TRUE(WriteWholeFile(path, std::string(cases[7].bytes.begin(), cases[7].bytes.end())));
  corvina_test::RecordEngineMessages();
  EXPECT_EQ(ImportMidiFile(path.c_str(), 0), 0);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0], MidiFileStatusText(MidiFileStatus::NumberPastEnd));
  for (int t = 0; t < SongHead.TrackCount; ++t) EXPECT_FALSE(IsTrackUsed(t)) << t;
}

TEST_F(MidiFileTest, EventsFromTwoBytesEachAreAllKept) {
  // Running status program changes take two bytes each: more events than (length + 1) / 3.
  std::vector<uint8_t> track = {0, 0xC0, 1};
  for (int i = 0; i < 3000; ++i) {
    track.push_back(0);
    track.push_back(static_cast<uint8_t>(i & 0x7F));
  }
  ASSERT_EQ(ReadBytes(File({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 96}, {track})), MidiFileStatus::Ok);
  EXPECT_EQ(image_.tracks[0].count, 3001);
}

TEST_F(MidiFileTest, VariableLengthNumbersAndTheGridVote) {
  struct Case {
    uint32_t value;
    std::vector<uint8_t> bytes;
  } cases[] = {{0, {0x00}}, {0x7F, {0x7F}}, {0x80, {0x81, 0x00}}, {768, {0x86, 0x00}},
               {0x3FFF, {0xFF, 0x7F}}, {0x200000, {0x81, 0x80, 0x80, 0x00}}, {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}}};
  for (const Case& c : cases) {
    uint8_t out[4];
    const int n = WriteVarLen(out, c.value);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes) << c.value;
    uint32_t back = 0;
    int used = 0;
    ASSERT_TRUE(ReadVarLen(c.bytes.data(), c.bytes.data() + c.bytes.size(), &back, &used));
    EXPECT_EQ(back, c.value);
    EXPECT_EQ(used, n);
  }
  EXPECT_EQ(GridVote(128, 384), 1);   // a triplet eighth
  EXPECT_EQ(GridVote(12, 384), -1);   // a 32nd: off the 24-step grid
  EXPECT_EQ(GridVote(0, 384), 0);
}

// ---- The preview ------------------------------------------------------------------------------------------

class MidiFilePreviewTest : public MidiFileTest {
 protected:
  // Plays a file: the main timer every 50 ms, the output tick every ms, until it ends.
  std::vector<uint32_t> PlayNoteOns(const std::string& path, uint32_t ms) {
    corvina_test::RecordingMidiPort::Clear();
    const uint32_t start = corvina_test::MidiTestClock();
    EXPECT_EQ(PreviewMidiFile(path.c_str()), 1);
    for (uint32_t t = 0; t < ms && MidiFilePreviewRunning(); ++t) {
      if (t % 50 == 0) PreviewMidiStep();
      MidiOutputTick();
      corvina_test::SetMidiTestClock(corvina_test::MidiTestClock() + 1);
    }
    std::vector<uint32_t> times;
    for (const auto& e : corvina_test::RecordingMidiPort::Events(0, 0x90, 0x9F))
      if (e.data2()) times.push_back(e.time - start);
    return times;
  }
};

TEST_F(MidiFilePreviewTest, APreviewPlaysEveryNoteAtTheTimeOfItsBar) {
  const std::string path = Mido("p.mid", R"(
f = mido.MidiFile(type=0, ticks_per_beat=96)
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
for i in range(4):
  t.append(mido.Message('note_on', note=60 + i, velocity=100, time=0 if i == 0 else 374))
  t.append(mido.Message('note_off', note=60 + i, velocity=0, time=10))
f.save(path)
)");
  const auto times = PlayNoteOns(path, 9000);
  ASSERT_EQ(times.size(), 4u);
  const uint32_t expected[4] = {0, 2000, 4000, 6000};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(static_cast<double>(times[i]), expected[i], 1.0) << i;
  EXPECT_FALSE(MidiFilePreviewRunning());  // it ends by itself once everything was sent
}

TEST_F(MidiFilePreviewTest, APreviewFollowsTheFilesTempoMap) {
  const std::string path = Mido("q.mid", R"(
f = mido.MidiFile(type=0, ticks_per_beat=96)
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t.append(mido.Message('note_on', note=60, velocity=100, time=0))
t.append(mido.Message('note_off', note=60, velocity=0, time=10))
t.append(mido.MetaMessage('set_tempo', tempo=1000000, time=374))
t.append(mido.Message('note_on', note=61, velocity=100, time=0))
t.append(mido.Message('note_off', note=61, velocity=0, time=10))
t.append(mido.Message('note_on', note=62, velocity=100, time=374))
t.append(mido.Message('note_off', note=62, velocity=0, time=10))
f.save(path)
)");
  // Bar 1 at 120 BPM (2,000 ms), bar 2 at 60 BPM (4,000 ms).
  const auto times = PlayNoteOns(path, 9000);
  ASSERT_EQ(times.size(), 3u);
  EXPECT_NEAR(static_cast<double>(times[1]), 2000, 1.0);
  EXPECT_NEAR(static_cast<double>(times[2]), 6000, 1.0);
}

// The file of the Wine test, on the test clock: the main timer steps every 50 ms from `firstStep`
// (and once as the preview starts), but none in [heldFrom, heldUntil); the tick runs every ms.
// Per beat: the ms its note-on was first seen queued (or sent) after a step, and the ms it went out.
struct TempoChangeRun {
  std::vector<int> queued = std::vector<int>(16, -1);
  std::vector<int> sent;
};
TempoChangeRun PlayTempoChangeFile(const std::string& path, int firstStep, int heldFrom, int heldUntil) {
  TempoChangeRun run;
  corvina_test::RecordingMidiPort::Clear();
  const uint32_t start = corvina_test::MidiTestClock();
  EXPECT_EQ(PreviewMidiFile(path.c_str()), 1);
  auto seen = [&](int now) {
    std::vector<int> keys = corvina_test::QueuedNoteOnKeys(0);
    for (const auto& e : corvina_test::RecordingMidiPort::Events(0, 0x90, 0x9F))
      if (e.data2()) keys.push_back(e.data1());
    for (int key : keys)
      if (key >= 60 && key < 76 && run.queued[static_cast<size_t>(key - 60)] < 0) run.queued[static_cast<size_t>(key - 60)] = now;
  };
  seen(0);
  for (int t = 0; t < 14000 && MidiFilePreviewRunning(); ++t) {
    if (t >= firstStep && (t - firstStep) % 50 == 0 && (t < heldFrom || t >= heldUntil)) {
      PreviewMidiStep();
      seen(t);
    } else if (t == heldUntil) {
      PreviewMidiStep();
      seen(t);
    }
    MidiOutputTick();
    corvina_test::SetMidiTestClock(corvina_test::MidiTestClock() + 1);
  }
  EXPECT_FALSE(MidiFilePreviewRunning());
  for (const auto& e : corvina_test::RecordingMidiPort::Events(0, 0x90, 0x9F))
    if (e.data2()) run.sent.push_back(static_cast<int>(e.time - start));
  return run;
}

int TempoChangeBeatDue(int beat) { return beat < 8 ? beat * 500 : 4000 + (beat - 8) * 1000; }

// Through the tempo change every bar's notes are queued by the first main-timer step after the
// look-ahead reaches the bar before (a bar's first beat two bars before), whatever the main
// timer's phase against the bars, and every note goes out at the very ms its bar's tempo gives.
TEST_F(MidiFilePreviewTest, ThroughATempoChangeEachBarIsQueuedAheadAndEachNoteSentOnTime) {
  const std::string path = DataPath("tempo.mid");
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, corvina_test::TempoChangeMidiFile()));
  // Bars 0 and 1 and bar 2's first beat at the start; the rest of bar 2 and bar 3's first beat
  // once bar 1 is heard (2,000 ms); the rest once bar 2 is (4,000 ms).
  auto opens = [](int beat) { return beat <= 8 ? 0 : beat <= 12 ? 2000 : 4000; };
  for (int firstStep : {0, 1, 17, 49}) {
    const TempoChangeRun run = PlayTempoChangeFile(path, firstStep, -1, -1);
    ASSERT_EQ(run.sent.size(), 16u) << firstStep;
    for (int beat = 0; beat < 16; ++beat) {
      int step = opens(beat);  // the first step at or after it
      if (step) step = firstStep + (step - firstStep + 49) / 50 * 50;
      EXPECT_EQ(run.queued[static_cast<size_t>(beat)], step) << "first step " << firstStep << ", beat " << beat;
      EXPECT_EQ(run.sent[static_cast<size_t>(beat)], TempoChangeBeatDue(beat)) << "first step " << firstStep << ", beat " << beat;
    }
  }
}

// A main timer held up past the moment of a bar's round delays only the notes of that round whose
// time has come meanwhile: they go out, one slot a ms, with the step that comes back (beat 8's
// note-off of 4,500 ms first, then beat 9), the rest on time.
TEST_F(MidiFilePreviewTest, AMainTimerHeldUpPastARoundDelaysOnlyThatRoundsDueNotes) {
  const std::string path = DataPath("tempo.mid");
  ASSERT_TRUE(corvina_test::WriteWholeFile(path, corvina_test::TempoChangeMidiFile()));
  const TempoChangeRun run = PlayTempoChangeFile(path, 0, 2000, 5408);
  ASSERT_EQ(run.sent.size(), 16u);
  for (int beat = 0; beat < 16; ++beat)
    EXPECT_EQ(run.sent[static_cast<size_t>(beat)], beat == 9 ? 5409 : TempoChangeBeatDue(beat)) << "beat " << beat;
  EXPECT_EQ(run.queued[9], 5408);
}

// The last notes of a file, queued by a round that finds every earlier slot sent already (a
// silence longer than the look-ahead before them), still sound: the preview ends only after them.
TEST_F(MidiFilePreviewTest, NotesAfterASilenceLongerThanTheLookAheadStillSound) {
  const std::string path = Mido("gap.mid", R"(
f = mido.MidiFile(type=0, ticks_per_beat=96)
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.MetaMessage('set_tempo', tempo=500000, time=0))
t.append(mido.Message('note_on', note=60, velocity=100, time=0))
t.append(mido.Message('note_off', note=60, velocity=0, time=10))
t.append(mido.Message('note_on', note=61, velocity=100, time=384 * 3 + 192 - 10))
t.append(mido.Message('note_off', note=61, velocity=0, time=10))
f.save(path)
)");
  // Bar 0's note at 0 ms; the middle of bar 3 at 7,000, queued with its note-off at 4,000.
  const auto times = PlayNoteOns(path, 12000);
  ASSERT_EQ(times.size(), 2u);
  EXPECT_EQ(times[1], 7000u);
  EXPECT_FALSE(MidiFilePreviewRunning());
}

// A MIDI file is previewed at the preview volume: each channel starts at the volume a new track
// would send (the master level / 2 through the level law x the preview volume / 127), and the
// file's own volume values are scaled as a track's volume would scale them (value x the preview
// volume / 128, then the same law).
TEST_F(MidiFilePreviewTest, TheVolumesSentFollowThePreviewVolume) {
  const std::string path = Mido("v.mid", R"(
f = mido.MidiFile(type=0, ticks_per_beat=96)
t = mido.MidiTrack(); f.tracks.append(t)
t.append(mido.Message('control_change', channel=0, control=7, value=100, time=0))
t.append(mido.Message('note_on', note=60, velocity=100, time=10))
t.append(mido.Message('note_off', note=60, velocity=0, time=10))
f.save(path)
)");
  struct Case {
    int16_t previewVolume, master;
    int start, fileValue;  // the channel's first volume, the file's 100 as sent
  } cases[] = {{127, 255, 127, 99}, {64, 255, 64, 50}, {0, 255, 0, 0}, {127, 128, 94, 73}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "preview volume " << c.previewVolume << ", master " << c.master);
    MainVolume = c.previewVolume;
    SongSettings.MasterVolume = c.master;
    PlayNoteOns(path, 1000);
    std::vector<int> sent;
    for (const auto& e : corvina_test::RecordingMidiPort::Events(0, 0xB0, 0xB0))
      if (e.data1() == 7) sent.push_back(e.data2());
    EXPECT_EQ(sent, (std::vector<int>{c.start, c.fileValue}));
  }
  MainVolume = 127;
  SongSettings.MasterVolume = 255;
}

TEST_F(MidiFilePreviewTest, APreviewNeedsADefaultInstrumentWithADevice) {
  corvina_test::RecordEngineMessages();
  MidiInstruments[0].deviceIndex = -1;
  EXPECT_EQ(PreviewMidiFile(DataPath("p.mid").c_str()), 0);
  MidiInstruments[0].defaultFlag = 0;
  EXPECT_EQ(PreviewMidiFile(DataPath("p.mid").c_str()), 0);
  const auto m = Messages();
  ASSERT_EQ(m.size(), 2u);
  EXPECT_EQ(m[0], "You should select a default midi device before previewing midi files.");
  EXPECT_EQ(m[1], "You should select a default midi instrument before previewing midi files.");
}

}  // namespace
