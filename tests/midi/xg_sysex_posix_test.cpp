// The XG messages as another program reads them: every kind of message we send parses as
// System Exclusive in python3-mido, and a song's MIDI file holds its XG effect tracks' messages at
// their ticks (mido reading the file strictly).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "midi/midi_file_writer.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "midi/xg_effects.h"
#include "midi/xg_types.h"
#include "samples/effect_curves.h"
#include "song/song_model.h"
#include "songview/track_grouping.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::LongMidiEvent;
using corvina_test::MidiFixture;
using corvina_test::RecordingMidiPort;
using corvina_test::WriteWholeFile;

// Returns at once whatever time is asked for, so the messages follow each other without real
// waiting.
void Instant(uint32_t) {}

class XgSysExPeerTest : public MidiFixture {
 protected:
  // Leaves the outputs closed. The parse test opens them itself so that the messages sent on
  // opening are recorded and checked too; the export test writes a file and needs no open output.
  void SetUp() override {
    MidiFixture::SetUp();
    SetSysExPause(Instant);
    MakeInstrument(0, "XG Module", 0).xgEffects = 2;
    UpdateXgInstrument();
    WriteSound("XG Module/Piano.mdf", "0,-1,-1,-1\r\n");
    UseVariableTempo(8);
    AllocateEffectCurveCache();
  }
  void TearDown() override {
    FreeEffectCurveCache();
    SetSysExPause(nullptr);
    MidiFixture::TearDown();
  }
  // Writes the script into the test's data folder, runs it and returns what it printed. Error
  // output is merged into the result, so an exception in Python shows up as "Traceback" in the
  // text, which is what the tests look for.
  std::string Python(const std::string& name, const std::string& body) {
    const std::string py = DataPath(name);
    EXPECT_TRUE(WriteWholeFile(py, body));
    return corvina_test::CommandOutput("/usr/bin/python3 '" + py + "' 2>&1");
  }
};

// Yields the 16 defaults of a type, -1 for unused parameters. The type must exist in the table,
// since the returned pointer is read without a check.
std::vector<int16_t> DefaultValues(int type) {
  std::vector<int16_t> v(16);
  for (int k = 0; k < 16; ++k) v[k] = XgEffectDefaults(type)[k].value;
  return v;
}

TEST_F(XgSysExPeerTest, EveryMessageParsesAsSysExInMido) {
  ASSERT_EQ(OpenMidiOutputs(0, 1), 1);  // opening sends the part assignments
  TrackRecord& reverb = MakeTrack(0, TrackKindEffect);
  reverb.SubKind = 91;
  TrackRecord& chorus = MakeTrack(1, TrackKindEffect);
  chorus.SubKind = 93;
  TrackRecord& variation = MakeTrack(2, TrackKindEffect);
  variation.SubKind = 94;
  MakeMidiTrack(3, "XG Module/Piano.mdf");
  // Below the MIDI track, code 67 is the first insertion, block 3; it needs that owner, or its
  // write would send nothing.
  MakeTrack(4, TrackKindEffect).SubKind = 67;
  std::vector<int16_t> v = DefaultValues(1);
  WriteXgEffectBlock(1, 1, -1, 0, v.data());
  // With one value changed since the last write, this adds the short 9-byte parameter message to
  // the kinds being parsed.
  v[2] = 30;
  WriteXgEffectBlock(1, 1, -1, 0, v.data());
  WriteXgEffectBlock(0, 24, -1, 1, DefaultValues(24).data());
  v = DefaultValues(13);
  WriteXgEffectBlock(2, 13, -1, 2, v.data());
  // 9000 splits into 70 and 40, since 70 x 128 + 40 = 9000, and gives the 10-byte message with two
  // data bytes.
  v[1] = 9000;
  WriteXgEffectBlock(2, 13, -1, 2, v.data());
  WriteXgEffectBlock(3, 44, -1, 4, DefaultValues(44).data());
  ResetXgInsertionPart(0, -1, -1, -1);
  SendXgPartEffectSend(2, 77, -1, 0);
  const std::vector<LongMidiEvent> sent = RecordingMidiPort::LongMessages();
  // This is a lower bound, because opening the output adds messages of its own to those of the
  // writes above.
  ASSERT_GE(sent.size(), 14u);
  std::string list;
  // Each message becomes a Python list of numbers. Python accepts the trailing commas, so the last
  // element needs no special case.
  for (const LongMidiEvent& e : sent) {
    list += "[";
    for (uint8_t b : e.bytes) list += std::to_string(b) + ",";
    list += "],\n";
  }
  const std::string out = Python("parse.py", "import mido\n"
                                             "for b in [\n" + list + "]:\n"
                                             "  m = mido.Message.from_bytes(b)\n"
                                             "  assert m.type == 'sysex', m\n"
                                             "  print(len(b))\n");
  EXPECT_EQ(out.find("Traceback"), std::string::npos) << out;
  // The lengths stand for the kinds of message: 25 and 17 for the reverb dumps, 9 and 10 for
  // single changes with one and two data bytes, 26 for chorus, 44 for variation, 29 and 31 for
  // insertion.
  for (int length : {25, 17, 9, 26, 44, 10, 29, 31}) EXPECT_NE(out.find(std::to_string(length) + "\n"), std::string::npos) << length << "\n" << out;
}

TEST_F(XgSysExPeerTest, AnExportedSongHoldsTheXgMessagesAtTheirTicks) {
  // A reverb row above the song's tracks that starts at the second bar with "Hall 2".
  TrackRecord& reverb = MakeTrack(0, TrackKindEffect);
  reverb.SubKind = 91;
  reverb.Steps = 33;
  reverb.PatternResolution = 384;
  reverb.XgEffectType = 2;
  for (int k = 0; k < 16; ++k) reverb.XgEffectValues[k] = DefaultValues(2)[k];
  // The cell in the second bar starts the row with level 90. The first bar is left without a cell,
  // so nothing of the row may appear there.
  SetCell(1, 0, static_cast<int16_t>(EffectCellValueBase + 90));
  MakeMidiTrack(1, "XG Module/Piano.mdf");
  SetNotes(1, {{0, 12}});
  SetCell(0, 1, 1);
  SetCell(1, 1, 1);
  UpdateLastUsedTrack();
  // Checked first, because a row that addresses no block would give a file without effect
  // messages.
  ASSERT_EQ(GetXgEffectBlock(0), 1);
  const std::string path = DataPath("xg.mid");
  ASSERT_EQ(WriteMidiFileTo(path.c_str(), -1, 0, 1, 0, 72), 1);
  // Message times in the file are deltas, so the script adds them up to absolute ticks. With
  // clip=False mido raises an error on data bytes above 127 instead of limiting them. The data it
  // prints leaves out F0 and F7, so each line reads track, tick, then the bytes from 43 on.
  const std::string out = Python("read.py", "import mido\n"
                                            "f = mido.MidiFile('" + path + "', clip=False)\n"
                                            "for i, t in enumerate(f.tracks):\n"
                                            "  now = 0\n"
                                            "  for m in t:\n"
                                            "    now += m.time\n"
                                            "    if m.type == 'sysex': print(i, now, ' '.join('%02x' % b for b in m.data))\n");
  EXPECT_EQ(out.find("Traceback"), std::string::npos) << out;
  // The reverb type and its parameters 8 ticks before the bar (the high dump one tick later).
  EXPECT_NE(out.find("1 376 43 00 4c 00 0e 02 01 00 01 01"), std::string::npos) << out;
  // A bar has 384 ticks, so the first dump lies at 376 and the second, moved off the shared tick,
  // at 377. After the header come the count 00 06 and the address 02 01 10.
  EXPECT_NE(out.find("1 377 43 00 4c 00 06 02 01 10"), std::string::npos) << out;
  // The row's level as the send of the audio-input parts, at the bar.
  EXPECT_NE(out.find("1 384 43 10 4c 10"), std::string::npos) << out;
  EXPECT_EQ(out.find("1 0 43 00 4c"), std::string::npos) << "nothing before the row starts\n" << out;
}

}  // namespace
