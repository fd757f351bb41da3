/*
 * Builds small song files of stated old versions in memory, loads them, and checks what the load
 * turned their fields into. Most cases sit in one table whose entries pair a function that fills
 * the file with one that inspects the loaded song; a single test walks the table. The song model
 * and the message list are shared by every case, so that test resets both before each load. The
 * remaining tests need more than a file image: a refusal that must leave the model alone, a direct
 * call of the track upgrade, and a sample on disk whose length decides a loop.
 */
#include <gtest/gtest.h>

#include "base/app_state.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "song/song_load.h"
#include "engine/transport_timing.h"
#include "midi/midi_instruments.h"
#include "mixer/note_settings.h"
#include "samples/sample_convert.h"
#include "tests/song/song_file_fixture.h"
#include "tests/support/test_support.h"
#ifndef _WIN32
#include "samples/sample_stream_posix.h"
#endif

namespace {

using song_file_test::ControlBytes;
using song_file_test::FileSong;
using song_file_test::FileTrack;
using song_file_test::Messages;
using song_file_test::NoteBytes;
using song_file_test::Raw;

class SongLoadUpgrade : public song_file_test::SongFileTest {};

// One upgrade rule: a hand-made file of an old version and what the loaded song must hold.
struct Rule {
  // Goes into the failure trace, which is the way to tell which entry of the table failed.
  const char* name;
  // Written into the file before build runs. Several rules come in pairs that differ only here,
  // one on each side of the version where the behaviour changes.
  int version;
  // Receives a file that already has its version and a tempo of 9000, so a rule that sets the
  // tempo itself overrides that value.
  std::function<void(FileSong&)> build;
  // Runs after a successful load and reads the result from the global song model, since nothing of
  // the file is passed to it.
  std::function<void()> check;
};

// The bar comes first. The cell is a track's index, or one of the special cells of the row such as
// GridTempoCell.
int16_t Cell(int bar, int cell) { return GridRow(bar)[cell]; }

// Step masks of songs older than 300: 16 bars of rows 0 to 24, one 32-bit word per row.
std::string StepMasks(std::initializer_list<std::pair<int, std::pair<int, uint32_t>>> words) {
  // 16 bars of 25 rows at 4 bytes each give 1600 bytes, all zero, so rows that are not listed hold
  // no steps.
  std::string s(1600, '\0');
  // Bar 1, row 0 goes to byte 100 and bar 0, row 3 to byte 12. The range is not checked: a row
  // above 24 lands in the next bar's words, as row 25 of bar 0 has the same offset as row 0 of bar
  // 1.
  for (auto [bar, row] : words) std::memcpy(&s[bar * 100 + row.first * 4], &row.second, 4);
  return s;
}

// An old sample track of sliced steps: a step of 8, 4 slices a bar, over the sound length.
FileTrack& AddSlicedLoop(FileSong& f, int32_t soundLength) {
  FileTrack& t = f.Add(0, 0, "C:\\loop.wav");
  t.record.SliceLevel = 3;
  t.record.Steps = 1;
  t.record.OnePitch = 0;
  t.record.SoundLength = soundLength;
  return t;
}

// A 12-byte note of versions 300 to 311: time, key and seven setting bytes.
std::string OldNote(uint16_t time, int8_t key, std::initializer_list<int8_t> values) {
  // The settings fill the bytes from 3 on. Seven of them reach byte 9, and bytes 10 and 11 stay
  // zero.
  std::string s(12, '\0');
  std::memcpy(&s[0], &time, 2);
  s[2] = static_cast<char>(key);
  int i = 3;
  for (int8_t v : values) s[i++] = static_cast<char>(v);
  return s;
}

NoteEvent Note(uint16_t time, int16_t key) {
  // Zeroing the whole event first means a rule sets just the field it tests, and the rest cannot
  // hold stray values.
  NoteEvent n = {};
  n.time = time;
  n.key = key;
  return n;
}

const std::vector<Rule>& Rules() {
  // Built on the first call and kept for the whole run. The lambdas capture nothing, so they stay
  // valid for as long as the table does, and no entry depends on one before it.
  static const std::vector<Rule> rules = {
      {"tempo in tenths below 227", 223, [](FileSong& f) { f.settings.SongTempo = 1200; },
       [] { EXPECT_EQ(SongSettings.SongTempo, 12000); }},
      {"tempo out of range keeps the song's", 300, [](FileSong& f) { f.settings.SongTempo = 1200; },
       [] { EXPECT_EQ(SongSettings.SongTempo, 9000); }},
      {"base note turned below 300", 223, [](FileSong& f) { f.settings.BaseNoteCode = 5; },
       [] { EXPECT_EQ(SongSettings.BaseNoteCode, 7); }},
      {"base note kept from 300", 300, [](FileSong& f) { f.settings.BaseNoteCode = 5; },
       [] { EXPECT_EQ(SongSettings.BaseNoteCode, 5); }},
      {"base note above 12 is 0", 310, [](FileSong& f) { f.settings.BaseNoteCode = 13; },
       [] { EXPECT_EQ(SongSettings.BaseNoteCode, 0); }},
      {"no folder block and a fixed tempo below 303", 302,
       [](FileSong& f) { f.Add(0, 0, "C:\\a.wav").column = {1}; },
       [] {
         EXPECT_EQ(SongHead.FixedTempoFlag, 1);
         // This also shows that reading stayed in step: a reader that expected a folder block
         // would look for the tracks at the wrong place and lose the name.
         EXPECT_STREQ(Track(0).FileName, "C:\\a.wav");
       }},
      {"step masks below 300", 223,
       [](FileSong& f) {
         // The highest bit is the first step. 0x88000000 has bits 31 and 27 set, which gives steps
         // 0 and 4 in row 3 of bar 0; the other word gives step 0 in row 0 of bar 1.
         f.Add(0, 0, "C:\\a.wav").notes =
             StepMasks({{0, {3, 0x88000000u}}, {1, {0, 0x80000000u}}});
       },
       [] {
         ASSERT_EQ(Track(0).NoteCount, 3);
         NoteEvent* n = BlocksOfTrack(0).Notes;
         EXPECT_EQ(n[0].time, 0);
         EXPECT_EQ(n[0].key, 3);
         EXPECT_EQ(n[1].time, 4);
         // Each bar spans 32 steps, so the first step of bar 1 is at time 32.
         EXPECT_EQ(n[2].time, 32);
         EXPECT_EQ(n[2].key, 0);
       }},
      {"old pattern tracks invert row 36 from 223", 223,
       [](FileSong& f) {
         // No steps are set in the file, so the 32 notes expected come from the inversion alone:
         // one bar of 32 empty steps becomes 32 set ones. The next rule loads the same track as
         // version 222 and expects none.
         FileTrack& t = f.Add(0, 6, "");
         t.record.SubKind = 7;
         t.record.OldLengthInBars = 1;
       },
       [] { EXPECT_EQ(Track(0).NoteCount, 32); }},
      {"old pattern tracks keep row 36 before 223", 222,
       [](FileSong& f) {
         FileTrack& t = f.Add(0, 6, "");
         t.record.SubKind = 7;
         t.record.OldLengthInBars = 1;
       },
       [] { EXPECT_EQ(Track(0).NoteCount, 0); }},
      {"12-byte notes from 300", 305,
       [](FileSong& f) {
         FileTrack& t = f.Add(0, 1, "");
         t.record.NoteCount = 1;
         // The nonzero settings all differ, so a field taken from the wrong byte shows. At 305
         // byte 4 is the velocity (0), byte 5 the length (12), byte 8 the slide (7) and byte 9 the
         // detune (9). The time has two different bytes for the same reason.
         t.notes = OldNote(0x0102, 7, {-3, 0, 12, 5, 6, 7, 9});
       },
       [] {
         ASSERT_EQ(Track(0).NoteCount, 1);
         const NoteEvent& n = BlocksOfTrack(0).Notes[0];
         EXPECT_EQ(n.time, 0x0102);
         EXPECT_EQ(n.key, 7);
         EXPECT_EQ(n.fine, -3);
         EXPECT_EQ(n.stereo, 5);
         EXPECT_EQ(n.attack, 6);
         // Below 307 length and velocity, detune and slide change places.
         EXPECT_EQ(n.length, 12);
         EXPECT_EQ(n.velocity, 0);
         EXPECT_EQ(n.detune, 9);
         EXPECT_EQ(n.slide, 7);
       }},
      {"note lengths are fifteen sixteenths below 315", 314,
       [](FileSong& f) {
         FileTrack& t = f.Add(0, 1, "");
         NoteEvent n = Note(4, 10);
         // 160 x 15 / 16 is exactly 150, so the result does not depend on rounding.
         n.length = 160;
         t.record.NoteCount = 1;
         t.notes = NoteBytes({n});
       },
       [] { EXPECT_EQ(BlocksOfTrack(0).Notes[0].length, 150); }},
      {"step lengths divided by the steps below 311", 310,
       [](FileSong& f) {
         FileTrack& t = f.Add(0, 0, "C:\\kick.wav");
         t.record.Steps = 16;
         t.record.OnePitch = 1;
         t.record.StepCut = 0;
         t.record.NoteCount = 1;
         // The 127 sits in byte 4, which at 310 is already the length. It is a slider value, so it
         // is first converted to a note length and then divided by the 16 steps.
         t.notes = OldNote(0, 36, {0, 127, 0, 0, 0, 0, 0});
       },
       [] {
         // Length and velocity changed places below 307 only; here the length stays.
         EXPECT_EQ(BlocksOfTrack(0).Notes[0].length, SliderToNoteLength(0, 1, 127) / 16);
       }},
      {"length in bars below 302", 301,
       [](FileSong& f) { f.Add(0, 1, "").record.OldLengthInBars = 5; },
       [] { EXPECT_EQ(Track(0).LengthInBars, 5); }},
      {"plug-in block length below 304", 303,
       [](FileSong& f) {
         FileTrack& t = f.Add(0, 2, "C:\\plugins\\Synth\\a.qxs");
         // Only the old length field is filled. The four bytes can be found in the file only if
         // the load takes their count from here and moves it to PluginStateLength.
         t.record.OldPluginBlockLength = 4;
         t.record.MidiChannel = 5;
         t.plugin = "abcd";
       },
       [] {
         EXPECT_EQ(Track(0).PluginStateLength, 4);
         // This has to stop the check on failure, as the comparison below reads through the
         // pointer.
         ASSERT_NE(BlocksOfTrack(0).PluginState, nullptr);
         EXPECT_EQ(std::memcmp(BlocksOfTrack(0).PluginState, "abcd", 4), 0);
         EXPECT_EQ(Track(0).MidiChannel, 0);
       }},
      {"tone control becomes a filter below 308", 307,
       [](FileSong& f) {
         // The sample track above is part of the rule: the effect's code is converted because of
         // it. A later rule puts the same code 11 under a MIDI track, where it stays 11.
         f.Add(0, 0, "C:\\a.wav");
         f.Add(1, 3, "Tone").record.SubKind = 11;
       },
       [] {
         EXPECT_EQ(Track(1).SubKind, 2);
         EXPECT_EQ(Track(1).TrackParameter, 1);
         EXPECT_STREQ(Track(1).Name, "Filter");
         // The old file name is cleared; the load then gives the effect its preset path.
         EXPECT_EQ(std::string(Track(1).FileName), std::string(ProgramFolder) + "Audio Effects\\Filter.qx3");
       }},
      {"modulator and pitch ranges below 308", 307,
       [](FileSong& f) {
         // Version 307 lies below both 308 and 320, so these effects pass through two upgrades:
         // the pitch values come from the first, the parameter and delay of code 127 from the
         // second.
         f.Add(0, 0, "C:\\a.wav");
         f.Add(1, 3, "").record.SubKind = 8;
         f.Add(2, 3, "").record.SubKind = 127;
       },
       [] {
         EXPECT_EQ(Track(1).Pitch, 24);
         EXPECT_EQ(Track(2).Pitch, 12);
         // Pitch Shift under a sample track below 320.
         EXPECT_EQ(Track(2).TrackParameter, 1);
         EXPECT_EQ(Track(2).Delay, 128);
       }},
      {"filter code keeps its kind with filter mode 0 below 308", 307,
       [](FileSong& f) {
         f.Add(0, 0, "C:\\a.wav");
         TrackRecord& r = f.Add(1, 3, "Low Pass").record;
         r.SubKind = 2;
         // Versions below 311 otherwise take TrackParameter from this field, so a 3 would come
         // through. The 0 expected shows that code 2 discards the old mode.
         r.OldFilterMode = 3;
       },
       [] {
         EXPECT_EQ(Track(1).SubKind, 2);
         EXPECT_EQ(Track(1).TrackParameter, 0);
         EXPECT_STREQ(Track(1).Name, "Filter");
       }},
      {"effects of MIDI tracks keep their codes below 308", 307,
       [](FileSong& f) {
         // With a MIDI track as the owner, codes 11 and 8 must come through unconverted, without
         // the name or the pitch of 24 they get under a sample track.
         f.Add(0, 1, "");
         f.Add(1, 3, "").record.SubKind = 11;
         f.Add(2, 3, "").record.SubKind = 8;
       },
       [] {
         EXPECT_EQ(Track(1).SubKind, 11);
         EXPECT_STREQ(Track(1).Name, "");
         EXPECT_EQ(Track(2).Pitch, 0);
       }},
      {"program from the sub kind below 309", 308,
       [](FileSong& f) { f.Add(0, 2, "C:\\plugins\\Synth\\a.qxs").record.SubKind = 200; },
       [] { EXPECT_EQ(Track(0).PluginProgram, -56); }},
      {"effect name from the file name below 309", 308,
       [](FileSong& f) {
         FileTrack& t = f.Add(0, 3, "My Echo");
         t.record.SubKind = 21;
         t.record.RampSteps = 5;
       },
       [] {
         // The text was given as the file name. It moves to the track's name, and the file name is
         // then free for the preset path that belongs to code 21.
         EXPECT_STREQ(Track(0).Name, "My Echo");
         EXPECT_EQ(std::string(Track(0).FileName), std::string(ProgramFolder) + "Audio Effects\\Echo.qx3");
         EXPECT_EQ(Track(0).RampSteps, 96);
       }},
      {"preset names and sub kind below 305", 304,
       [](FileSong& f) { f.Add(0, 2, "C:\\plugins\\Strings\\Pad.qxp").record.SubKind = 255; },
       [] {
         EXPECT_STREQ(Track(0).FileName, "C:\\plugins\\Strings\\Pad.qxs");
         EXPECT_EQ(Track(0).SubKind, 0);
         // Below 311 the name is the preset's folder.
         EXPECT_STREQ(Track(0).Name, "Strings");
       }},
      {"instrument velocity below 308", 307,
       [](FileSong& f) { f.Add(0, 2, "C:\\p\\S\\a.qxs").record.Volume = 90; },
       [] { EXPECT_EQ(Track(0).Velocity, 90); }},
      {"version 203 instrument tracks become effect tracks", 203,
       [](FileSong& f) {
         f.bars = 8;
         FileTrack& t = f.Add(0, 2, "C:\\x.qxs");
         t.record.OldLengthInBars = 2;
         t.column = {1, 0, 0, 0, 1, 1, 0, 127};
       },
       [] {
         EXPECT_EQ(Track(0).Kind, 3);
         // Each 1 starts a run of two bars: bar 0 gives 256 and the end mark 127 at bar 2. The run
         // from bar 4 would end at bar 6, but bar 5 starts anew, so bar 6 stays 0 and the end
         // falls on bar 7, which already holds 127.
         const int16_t expected[8] = {256, 0, 127, 0, 256, 256, 0, 127};
         for (int b = 0; b < 8; ++b) EXPECT_EQ(Cell(b, 0), expected[b]) << "bar " << b;
       }},
      {"sample volume halved below 206", 205,
       [](FileSong& f) { f.Add(0, 0, "C:\\a.wav").record.Volume = 100; },
       [] { EXPECT_EQ(Track(0).Volume, static_cast<int>(LevelToGain(50.0f))); }},
      {"sample volume kept from 206", 206,
       [](FileSong& f) { f.Add(0, 0, "C:\\a.wav").record.Volume = 100; },
       [] { EXPECT_EQ(Track(0).Volume, static_cast<int>(LevelToGain(100.0f))); }},
      {"sections enabled below 316", 315,
       [](FileSong& f) { f.Add(0, 4, "Verse").record.Enabled = 0; },
       [] { EXPECT_EQ(Track(0).Enabled, 1); }},
      {"sections keep their flag from 316", 316,
       [](FileSong& f) { f.Add(0, 4, "Verse").record.Enabled = 0; },
       [] { EXPECT_EQ(Track(0).Enabled, 0); }},
      {"unnamed sections at full volume, centred", 321,
       [](FileSong& f) {
         // Version 321 is the one a loaded song carries, so this is not tied to old files: the
         // empty name alone makes the load replace the volume and pan.
         FileTrack& t = f.Add(0, 4, "");
         t.record.Volume = 10;
         t.record.Pan = 5;
       },
       [] {
         EXPECT_EQ(Track(0).Volume, 127);
         EXPECT_EQ(Track(0).Pan, 0);
       }},
      {"delay triplet flag below 211", 210,
       [](FileSong& f) {
         FileTrack& t = f.Add(0, 3, "");
         t.record.SubKind = 125;
         t.record.Triplet = 1;
       },
       [] { EXPECT_EQ(Track(0).TripletDelay, 1); }},
      {"delay setting below 214, then the old delay upgrade", 213,
       [](FileSong& f) {
         FileTrack& t = f.Add(0, 3, "");
         t.record.SubKind = 125;
         t.record.StepCut = 2;
         t.record.TimingOffset = 8;
         // Old values are both input and output here, so they must be read before they are
         // overwritten: Steps 36 supplies the repeat count and then becomes 33, and TimingOffset 8
         // supplies the delay and then becomes 250.
         t.record.Steps = 36;
       },
       [] {
         const TrackRecord& r = Track(0);
         EXPECT_EQ(r.EffectSetting, 4) << "repeat count from the old steps";
         EXPECT_EQ(r.Steps, 33);
         EXPECT_EQ(r.TimingOffset, 250);
         EXPECT_EQ(r.Delay, 16) << "32 / 8 as the delay, then x 4 below 306";
         EXPECT_STREQ(r.Name, "Delay");
       }},
      {"start offset in frames below 220", 219,
       [](FileSong& f) { f.Add(0, 0, "C:\\a.wav").record.OldStartOffset = 4; },
       [] {
         // The old offset counts sixteenths of a bar, so 4 is a quarter of a bar, turned into
         // frames at the song tempo of 9000 that the test sets up. The old field is cleared once
         // it has been converted.
         EXPECT_EQ(Track(0).WindowStart,
                   static_cast<int32_t>(4 * SamplesPerBarAtTempo(9000) / 16));
         EXPECT_EQ(Track(0).OldStartOffset, 0);
       }},
      {"volume effects get filter mode 1 below 220", 219,
       [](FileSong& f) { f.Add(0, 3, "").record.SubKind = 7; },
       [] {
         EXPECT_EQ(Track(0).TrackParameter, 1);
         EXPECT_STREQ(Track(0).Name, "Volume");
       }},
      {"old sample tracks: tempo, pan and loop", 223,
       [](FileSong& f) {
         TrackRecord& r = f.Add(0, 0, "C:\\a.wav").record;
         r.SampleTempo = 1200;
         r.Pan = 64;
         r.Volume = 90;
         r.WindowEnd = 5000;
         r.LoopFrame = 1000;
       },
       [] {
         EXPECT_EQ(Track(0).SampleTempo, 12000);
         // The old field holds the frame where the loop starts, the new one its length: 5000 -
         // 1000 = 4000.
         EXPECT_EQ(Track(0).LoopLength, 4000);
         // With a pan of 64 the level 90 comes out as 60, and only then goes through the gain
         // curve.
         EXPECT_EQ(Track(0).Volume, static_cast<int>(LevelToGain(60.0f)));
       }},
      {"old sample tracks: a loop over the whole frame range", 223,
       [](FileSong& f) {
         TrackRecord& r = f.Add(0, 0, "C:\\a.wav").record;
         r.WindowEnd = INT32_MAX;
         // INT32_MAX - (-2) is two more than 32 bits can hold, so the length expected is the
         // largest value rather than a wrapped negative one.
         r.LoopFrame = -2;
       },
       [] { EXPECT_EQ(Track(0).LoopLength, INT32_MAX); }},
      {"old sample tracks: a loop frame past the window end loops nothing", 223,
       [](FileSong& f) {
         TrackRecord& r = f.Add(0, 0, "C:\\a.wav").record;
         // The difference is -4294967294, which would wrap to 2 in 32 bits and look like a tiny
         // valid loop. The 0 expected tells a wide subtraction from a wrapped one.
         r.WindowEnd = INT32_MIN + 1;
         r.LoopFrame = INT32_MAX;
       },
       [] { EXPECT_EQ(Track(0).LoopLength, 0); }},
      {"old effect codes become note settings", 223,
       [](FileSong& f) {
         f.Add(0, 0, "C:\\a.wav");
         f.Add(1, 3, "").record.SubKind = 3;
         f.Add(2, 3, "").record.SubKind = 18;
       },
       [] {
         // One old code splits into a kind and a parameter, so both are checked: 3 becomes kind
         // 121 with parameter 6, and 18 becomes kind 20 with parameter 1.
         EXPECT_STREQ(Track(1).Name, "Note Settings");
         EXPECT_EQ(Track(1).SubKind, 121);
         EXPECT_EQ(Track(1).TrackParameter, 6);
         EXPECT_EQ(Track(2).SubKind, 20);
         EXPECT_EQ(Track(2).TrackParameter, 1);
         EXPECT_STREQ(Track(2).Name, "Reverb");
       }},
      {"old pattern tracks become effect tracks with runs", 223,
       [](FileSong& f) {
         f.bars = 9;
         FileTrack& t = f.Add(0, 6, "");
         t.record.SubKind = 5;
         // A 1 inside a run that is open goes on with it: only the 1 that opens a run starts.
         t.column = {1, 2, 0, 1, 1, 0, 0, 1, 1};
       },
       [] {
         EXPECT_EQ(Track(0).Kind, 3);
         EXPECT_EQ(Track(0).PatternSource, 1);
         // A run opens with 192, holds 0 while it goes on, and the first empty bar after it gets
         // 127: bars 0 to 2, then 3 to 5. Bar 6 has no run to close and stays 0. The last run
         // reaches the end of the song, so no bar is left for its end mark.
         const int16_t expected[9] = {192, 0, 127, 192, 0, 127, 0, 192, 0};
         for (int b = 0; b < 9; ++b) EXPECT_EQ(Cell(b, 0), expected[b]) << "bar " << b;
       }},
      {"old level effect scales its values and becomes an echo", 223,
       [](FileSong& f) {
         f.bars = 4;
         f.Add(0, 0, "C:\\a.wav");
         FileTrack& t = f.Add(1, 3, "");
         t.record.SubKind = 16;
         t.record.OldFilterMode = 1;
         t.column = {129 + 100, 5, 127, 128};
       },
       [] {
         EXPECT_EQ(Track(1).SubKind, 21);
         EXPECT_EQ(Track(1).TrackParameter, 1);
         EXPECT_STREQ(Track(1).Name, "Echo");
         // Only the value above 128 is scaled, counted from 129: 100 becomes 62. The plain 5 and
         // the values 127 and 128 must pass unchanged.
         const int16_t expected[4] = {129 + 62, 5, 127, 128};
         for (int b = 0; b < 4; ++b) EXPECT_EQ(Cell(b, 1), expected[b]) << "bar " << b;
       }},
      {"old stereo effect loses its parameter", 223,
       [](FileSong& f) {
         f.Add(0, 0, "C:\\a.wav");
         TrackRecord& r = f.Add(1, 3, "").record;
         r.SubKind = 10;
         // A 3 that would reach TrackParameter if it were carried over, as it is for effects that
         // keep their old mode.
         r.OldFilterMode = 3;
       },
       [] {
         EXPECT_EQ(Track(1).TrackParameter, 0);
         EXPECT_STREQ(Track(1).Name, "Stereo");
       }},
      {"pitch shift takes its owner's stretch up to 213", 213,
       [](FileSong& f) {
         // The stretch is set on the owner and not on the effect, so 77 on track 1 can only have
         // been copied down. The next rule repeats this at 214 and expects the effect's own 0.
         f.Add(0, 0, "C:\\a.wav").record.TimeStretch = 77;
         f.Add(1, 3, "").record.SubKind = 127;
       },
       [] { EXPECT_EQ(Track(1).TimeStretch, 77); }},
      {"pitch shift keeps its own stretch from 214", 214,
       [](FileSong& f) {
         f.Add(0, 0, "C:\\a.wav").record.TimeStretch = 77;
         f.Add(1, 3, "").record.SubKind = 127;
       },
       [] { EXPECT_EQ(Track(1).TimeStretch, 0); }},
      {"old effect tracks with content take step patterns", 223,
       [](FileSong& f) {
         f.Add(0, 0, "C:\\a.wav");
         TrackRecord& r = f.Add(1, 3, "").record;
         r.SubKind = 7;
         r.OldLengthInBars = 2;
         r.Steps = 16;
         // The same effect without a length in bars, as a counterpart: having no content, it must
         // not be given a pattern source.
         f.Add(2, 3, "").record.SubKind = 7;
       },
       [] {
         EXPECT_EQ(Track(1).PatternSource, 2);
         EXPECT_EQ(Track(1).Steps, 33);
         EXPECT_EQ(Track(2).PatternSource, 0);
       }},
      {"old sliced samples move their keys", 223,
       [](FileSong& f) {
         FileTrack& t = AddSlicedLoop(f, 250);  // three bars of slices
         t.notes = StepMasks({{0, {5, 0x80000000u}}, {0, {13, 0x80000000u}}, {0, {24, 0x80000000u}}});
       },
       [] {
         const TrackRecord& r = Track(0);
         EXPECT_EQ(r.Steps, 4);
         EXPECT_EQ(r.KeyLayout, 2);
         // The loop below reads three notes, so a smaller count must end the check here.
         ASSERT_EQ(r.NoteCount, 3);
         std::vector<int> keys;
         for (int i = 0; i < 3; ++i) keys.push_back(BlocksOfTrack(0).Notes[i].key);
         // All three notes start at time 0, and the rule is about their keys and not their order
         // in the block.
         std::sort(keys.begin(), keys.end());
         EXPECT_EQ(keys, (std::vector<int>{0, 1, 5}));
       }},
      {"old sliced samples of the longest sound length", 223,
       [](FileSong& f) {
         FileTrack& t = AddSlicedLoop(f, INT32_MAX);  // more slices than any key can name
         t.notes = StepMasks({{0, {27, 0x80000000u}}});
       },
       [] {
         const TrackRecord& r = Track(0);
         EXPECT_EQ(r.Steps, 4);
         ASSERT_EQ(r.NoteCount, 1);
         EXPECT_EQ(BlocksOfTrack(0).Notes[0].key, 2);  // two octaves down, no slice span off
       }},
      {"old multisample tracks lose the step cut", 223,
       [](FileSong& f) {
         TrackRecord& r = f.Add(0, 0, "C:\\drums.set").record;
         r.MultisampleSet = 1;
         r.StepCut = 1;
       },
       [] { EXPECT_EQ(Track(0).StepCut, 0); }},
      {"delay x 4 below 306", 305, [](FileSong& f) { f.Add(0, 0, "C:\\a.wav").record.Delay = 3; },
       [] { EXPECT_EQ(Track(0).Delay, 12); }},
      {"slice key layout below 310", 309,
       [](FileSong& f) {
         TrackRecord& r = f.Add(0, 0, "C:\\kit.wav").record;
         r.SliceLevel = 1;
         r.OnePitch = 0;
       },
       [] { EXPECT_EQ(Track(0).KeyLayout, 2); }},
      {"dynamics settings and colours below 301", 300,
       [](FileSong& f) {
         TrackRecord& s = f.Add(0, 0, "C:\\a.wav").record;
         s.OwnColour = 1;
         s.Colour = 0xFF;
         f.Add(1, 3, "").record.SubKind = 14;
         // The same colour fields as on the sample track. The sample track loses them and the
         // section keeps them, so the reset depends on the kind of track.
         TrackRecord& section = f.Add(2, 4, "Verse").record;
         section.OwnColour = 1;
         section.Colour = 0xFF;
       },
       [] {
         EXPECT_EQ(Track(0).OwnColour, 0);
         EXPECT_EQ(Track(0).Colour, 0);
         EXPECT_EQ(Track(1).TimingOffset, 10);
         EXPECT_EQ(Track(2).OwnColour, 1);
       }},
      {"track parameter from the filter mode below 311", 310,
       [](FileSong& f) { f.Add(0, 3, "").record.OldFilterMode = 3; },
       [] { EXPECT_EQ(Track(0).TrackParameter, 3); }},
      {"step velocities on a log curve below 314", 313,
       [](FileSong& f) {
         FileTrack& t = f.Add(0, 0, "C:\\a.wav");
         t.record.Steps = 16;
         NoteEvent n = Note(0, 36);
         // The expected value comes from the same curve function, so this checks that the curve is
         // applied exactly once, not the shape of the curve.
         n.velocity = 20;
         t.record.NoteCount = 1;
         // From 312 on the notes are written in the current event layout, so NoteBytes is used
         // here in place of OldNote.
         t.notes = NoteBytes({n});
       },
       [] { EXPECT_EQ(BlocksOfTrack(0).Notes[0].velocity, ScaleControllerLog(20)); }},
      {"track velocities below 313", 312,
       [](FileSong& f) {
         f.Add(0, 0, "C:\\a.wav").record.Velocity = 10;
         f.Add(1, 2, "C:\\p\\S\\a.qxs").record.Volume = 80;
         f.Add(2, 1, "").record.Volume = 70;
       },
       [] {
         // The kind of track decides: a sample track gets 64 whatever the file held, while
         // instrument and MIDI tracks take over their old volume as velocity. The MIDI track's own
         // volume then starts again at 100.
         EXPECT_EQ(Track(0).Velocity, 64);
         EXPECT_EQ(Track(1).Velocity, 80);
         EXPECT_EQ(Track(2).Velocity, 70);
         EXPECT_EQ(Track(2).Volume, 100);
       }},
      {"sample velocities halved at 313", 313,
       [](FileSong& f) { f.Add(0, 0, "C:\\a.wav").record.Velocity = 100; },
       [] { EXPECT_EQ(Track(0).Velocity, 50); }},
      {"pattern play mode below 318", 317,
       [](FileSong& f) {
         TrackRecord& r = f.Add(0, 3, "").record;
         r.PatternSource = 1;
         r.PatternPositionMode = 2;
       },
       [] { EXPECT_EQ(Track(0).PatternPositionMode, 3); }},
      {"reserved and controller fields below 319", 318,
       [](FileSong& f) {
         TrackRecord& r = f.Add(0, 0, "C:\\a.wav").record;
         // Neither value given here is -1, so the -1 expected in both fields has to come from the
         // load.
         r.Reserved1308 = 0;
         r.MidiController = 5;
       },
       [] {
         EXPECT_EQ(Track(0).Reserved1308, -1);
         EXPECT_EQ(Track(0).MidiController, -1);
       }},
      {"effect gates and cutoff tracks below 320", 319,
       [](FileSong& f) {
         f.Add(0, 0, "C:\\a.wav");
         TrackRecord& gate = f.Add(1, 3, "").record;
         gate.PatternSource = 1;
         gate.OnePitch = 0;
         f.Add(2, 3, "").record.SubKind = 4;
         TrackRecord& cutoff = f.Add(3, 6, "").record;
         cutoff.Steps = 16;
         cutoff.OnePitch = 0;
         cutoff.Volume = 90;
       },
       [] {
         EXPECT_EQ(Track(1).OnePitch, 1);
         EXPECT_EQ(Track(2).TrackParameter, 1);
         EXPECT_EQ(Track(2).Delay, 128);
         EXPECT_EQ(Track(3).Volume, 0);
         EXPECT_EQ(Track(3).Steps, 32);
       }},
      {"fader law below 312", 311,
       [](FileSong& f) {
         f.Add(0, 0, "C:\\a.wav").record.Volume = 100;
         f.Add(1, 1, "").record.Volume = 100;
       },
       [] {
         // The same level of 100 is converted to a gain on the sample track and left alone on the
         // MIDI track.
         EXPECT_EQ(Track(0).Volume, static_cast<int>(LevelToGain(100.0f)));
         EXPECT_EQ(Track(1).Volume, 100);
       }},
      {"bar 0 gets the song tempo", 321, [](FileSong& f) { f.settings.SongTempo = 14400; },
       [] { EXPECT_EQ(Cell(0, GridTempoCell), 14400); }},
      {"old step blocks below 308", 307,
       [](FileSong& f) {
         FileTrack& t = f.Add(0, 3, "");
         t.record.PatternSource = 2;
         // 0xFF marks a step without a value. Of the 512 bytes three are changed, and exactly
         // three control events come out.
         std::string block(512, '\xFF');
         block[0] = 50;
         block[3] = 60;
         // Each bar takes 32 bytes even though only 24 steps are used, so byte 32 is the first
         // step of bar 1. A bar is 384 positions long, which puts this event at 384 and step 3 of
         // bar 0 at 3 x 16 = 48.
         block[32] = 70;
         t.controls = block;
       },
       [] {
         ASSERT_EQ(Track(0).ControlCount, 3);
         const ControlEvent* c = BlocksOfTrack(0).Controls;
         // 24 steps per bar: the pattern's resolution is not yet 32.
         EXPECT_EQ(static_cast<int>(c[0].position), 0);
         EXPECT_EQ(static_cast<int>(c[0].value), 50);
         EXPECT_EQ(static_cast<int>(c[1].position), 3 * 384 / 24);
         EXPECT_EQ(static_cast<int>(c[2].position), 384);
         EXPECT_EQ(Track(0).PatternResolution, 24);
       }},
      {"control counts from the old field from 308", 310,
       [](FileSong& f) {
         FileTrack& t = f.Add(0, 3, "");
         t.record.OldControlCount = 2;
         // Position 400 is 16 past the start of the second bar.
         t.controls = ControlBytes({{0, 5}, {400, 9}});
       },
       [] {
         EXPECT_EQ(Track(0).ControlCount, 2);
         EXPECT_EQ(Track(0).OldControlCount, 0);
         EXPECT_EQ(static_cast<int>(BlocksOfTrack(0).Controls[1].position), 400);
       }},
      {"bookmark flags from 212 to 301", 300,
       [](FileSong& f) {
         f.bars = 3;
         f.songColumns = {0, 1, 0};
       },
       [] {
         char name[33] = {};
         // The name is stored one character to a cell, so it is gathered from 32 cells; the 33rd
         // char stays zero and ends the string. The flag was on bar index 1, and the name counts
         // bars from 1, hence "Bar 2".
         for (int i = 0; i < 32; ++i) name[i] = static_cast<char>(Cell(1, GridBookmarkCell + i));
         EXPECT_STREQ(name, "<Bar 2 Bookmark>");
         EXPECT_EQ(Cell(0, GridBookmarkCell), 0);
       }},
  };
  return rules;
}

TEST_F(SongLoadUpgrade, EveryRuleOnItsOwnFile) {
  for (const Rule& rule : Rules()) {
    SCOPED_TRACE(rule.name);
    ResetSongToDefaults(1);
    // Different from a new song's 12000, so a load that keeps the tempo already in memory can be
    // told from one that falls back to the default.
    SongSettings.SongTempo = 9000;
    Messages.clear();
    FileSong file;
    file.version = rule.version;
    file.settings.SongTempo = 9000;
    rule.build(file);
    // A load that fails ends the whole test, since the check would otherwise judge the song left
    // from the reset.
    ASSERT_TRUE(LoadSongBytes(file.Bytes()));
    EXPECT_TRUE(Messages.empty());
    // A failed ASSERT inside a check returns from that lambda only, so the rules after it still
    // run.
    rule.check();
  }
}

// A song older than 300 with MIDI tracks needs a default MIDI instrument; without one it is
// refused and the song in memory stays.
TEST_F(SongLoadUpgrade, OldMidiSongsNeedADefaultInstrument) {
  // A negative index means that no default instrument exists, which is the condition this test
  // rests on.
  ASSERT_LT(FindDefaultMidiInstrument(), 0);
  FileSong file;
  file.version = 223;
  file.Add(0, 1, "");
  // Gives the model some content that is not in the file, so that a partial load would show in the
  // comparison.
  MakeTrack(0, 0, "C:\\kept.wav");
  std::string before = song_file_test::ModelState();
  EXPECT_FALSE(LoadSongBytes(file.Bytes()));
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_EQ(Messages[0].text,
            "You should create and select a default midi instrument before loading v2 songs "
            "containing midi tracks.");
  EXPECT_EQ(Messages[0].title, "Midi Instrument Setup");
  EXPECT_EQ(song_file_test::FirstDifference(song_file_test::ModelState(), before),
            std::string::npos);
}

}  // namespace

namespace {

// Old MIDI tracks and the controller tracks under them. A load reaches these only with a
// default MIDI instrument, so the upgrade is run here on a song built in memory.
TEST_F(SongLoadUpgrade, OldMidiTracksAndTheirControllers) {
  TrackRecord& midi = MakeTrack(0, 1, "");
  midi.Pitch = 5;
  midi.MidiChannel = 9;
  midi.Volume = 80;
  struct Case {
    int code;
    const char* name;
    // Codes 123 and 1 both become 121; what sets them apart afterwards is the parameter checked at
    // the end.
    int newCode;
  } cases[] = {
      {7, "Controller 7", 7},      {127, "Pitch Bend", 127},   {125, "Delay", 125},
      {122, "Delay Shift", 122},   {123, "Note Settings", 121}, {1, "Note Settings", 121},
  };
  int t = 1;
  // The controller tracks follow track 0 directly, so it is the owner of them all, and case number
  // i becomes track i + 1.
  for (const Case& c : cases) MakeTrack(t++, 3, "").SubKind = static_cast<uint8_t>(c.code);
  UpgradeV2TrackRecords(SongHead.TrackCount, SongHead.BarCount, 223);

  // The old pitch counts in steps ten times as large, so 5 becomes 50.
  EXPECT_EQ(Track(0).Pitch, 50);
  EXPECT_EQ(Track(0).MultisampleSet, 1) << "the tenth channel holds drums";
  EXPECT_EQ(Track(0).Velocity, 80);
  EXPECT_EQ(Track(0).Volume, 100);
  t = 1;
  for (const Case& c : cases) {
    EXPECT_STREQ(Track(t).Name, c.name) << c.code;
    EXPECT_EQ(Track(t).SubKind, c.newCode) << c.code;
    EXPECT_EQ(Track(t).Steps, 33) << c.code;
    ++t;
  }
  // Note settings parameters by the old code: 123 gives 0, 1 gives 4.
  EXPECT_EQ(Track(5).OldFilterMode, 0);
  // A full load moves this value on to TrackParameter. Here only the one upgrade function has run,
  // so it is still in the old field.
  EXPECT_EQ(Track(6).OldFilterMode, 4);
}

}  // namespace

namespace {

// The parameter type fixes the width of the header field, so a plain int argument still adds two
// bytes.
void Put16(std::string& s, uint16_t v) { s += Raw(v); }
void Put32(std::string& s, uint32_t v) { s += Raw(v); }

// A 16-bit stereo WAV file of `frames` silent frames.
std::string SilentWav(int frames) {
  // Two channels of 16 bits make 4 bytes a frame, so 1000 frames give 4000 bytes.
  std::string data(static_cast<size_t>(frames) * 4, '\0');
  std::string s = "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk and
  // 8 for the data header make 36, plus the samples.
  Put32(s, static_cast<uint32_t>(36 + data.size()));
  s += "WAVEfmt ";
  Put32(s, 16);
  // Format 1 is plain PCM, followed by the number of channels.
  Put16(s, 1);
  Put16(s, 2);
  Put32(s, 44100);
  Put32(s, 44100 * 4);
  Put16(s, 4);
  Put16(s, 16);
  s += "data";
  Put32(s, static_cast<uint32_t>(data.size()));
  return s + data;
}

// A sample track of an old song whose window runs to the end of the file takes its loop length
// from the file: its frames less the loop frame and the window start.
TEST_F(SongLoadUpgrade, OldSampleTrackOpenToTheEndLoopsToTheFilesEnd) {
  corvina_test::TempFolder folder;
#ifdef _WIN32
  const std::string root = folder.path();
#else
  // Song files hold paths with a drive letter and backslashes. Outside Windows the drive K: is
  // mapped to the temporary folder so that such a path finds the file.
  SetNativeDriveFolder('K', folder.path().c_str());
  const std::string root = "K:";
#endif
  const std::string path = root + "\\a.wav";
  ASSERT_TRUE(corvina_test::WriteWholeFile(folder.File("a.wav"), SilentWav(1000)));
  FileSong file;
  file.version = 223;
  TrackRecord& r = file.Add(0, 0, path.c_str()).record;
  r.WindowStart = 100;
  // An end of 0 means that the window is open to the end of the file, so the load has to open the
  // sample to learn its length.
  r.WindowEnd = 0;
  r.LoopFrame = 200;
  FileTrack& missing = file.Add(1, 0, (root + "\\gone.wav").c_str());
  missing.record.WindowEnd = 0;
  missing.record.LoopFrame = 200;
  ASSERT_TRUE(LoadSongBytes(file.Bytes()));
  EXPECT_EQ(Track(0).LoopLength, 1000 - 200 - 100);
  EXPECT_EQ(Track(1).LoopLength, 0) << "a file that is not there gives no loop";
  // The absent sample must not bring up a message either; the song still loads.
  EXPECT_TRUE(Messages.empty());
#ifndef _WIN32
  // The mapping is global, so it is removed before the folder goes away and later tests run.
  SetNativeDriveFolder('K', nullptr);
#endif
}

}  // namespace
