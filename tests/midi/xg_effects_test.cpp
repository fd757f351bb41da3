// XG effects: the blocks effect tracks address, the bytes of each effect-block and part-send
// message with their counts and checksums, the caches that keep unchanged values off the wire,
// and the timed SysEx ring with its positions, spacing and release.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/device_config.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "midi/xg_effects.h"
#include "midi/xg_types.h"
#include "samples/effect_curves.h"
#include "songview/track_grouping.h"
#include "song/song_model.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::LongMidiEvent;
using corvina_test::MidiFixture;
using corvina_test::RecordingMidiPort;
using Bytes = std::vector<uint8_t>;

// Ignores the requested time and returns at once. Installed through SetSysExPause, it lets a test
// send several dumps in a row without really waiting between them.
void NoPause(uint32_t) {}

class XgEffectsTest : public MidiFixture {
 protected:
  // The order matters: the instrument's XG flag must be set before UpdateXgInstrument picks it up,
  // and the output is opened only then. Resetting the XG state and clearing the recorder come
  // last, so a test starts with empty caches and does not count messages sent while opening.
  void SetUp() override {
    MidiFixture::SetUp();
    SetSysExPause(NoPause);
    MidiInstrument& xg = MakeInstrument(0, "XG Module", 0);
    xg.xgEffects = 2;
    UpdateXgInstrument();
    ASSERT_TRUE(XgEffectsInUse());
    ASSERT_EQ(OpenMidiOutputs(0, 0), 1);
    ResetXgState();
    RecordingMidiPort::Clear();
  }
  void TearDown() override {
    // The pause hook is a global, so it is taken out again before the base fixture is torn down.
    SetSysExPause(nullptr);
    MidiFixture::TearDown();
  }
  // Copies only the bytes of the recorded long messages, in sending order, and leaves out their
  // times. The result is a snapshot, so a test has to call it again after each further write.
  static std::vector<Bytes> Sent() {
    std::vector<Bytes> out;
    for (const LongMidiEvent& e : RecordingMidiPort::LongMessages()) out.push_back(e.bytes);
    return out;
  }
  // A top-level XG row: an effect track with no owner and the code of its block.
  static TrackRecord& XgRow(int t, int code, int type) {
    TrackRecord& r = MakeTrack(t, TrackKindEffect);
    r.SubKind = static_cast<uint8_t>(code);
    r.XgEffectType = static_cast<int16_t>(type);
    return r;
  }
  // Returns the 16 default values of a type, with -1 where the type does not use a parameter. The
  // type must be in the table, because XgEffectDefaults returns null beyond it and the result is
  // read unchecked.
  static std::vector<int16_t> Defaults(int type) {
    std::vector<int16_t> v(16);
    const XgParamRange* d = XgEffectDefaults(type);
    for (int k = 0; k < 16; ++k) v[k] = d[k].value;
    return v;
  }
};

// A bulk dump's count and checksum agree with its bytes.
void ExpectValidBulkDump(const Bytes& m, int count) {
  ASSERT_GE(m.size(), 11u);
  EXPECT_EQ(m[0], 0xF0);
  EXPECT_EQ(m[1], 0x43);
  EXPECT_EQ(m[2], 0x00);
  EXPECT_EQ(m[3], 0x4C);
  // The count is split into two 7-bit halves, high half first: 0x21 arrives as 0 and 33.
  EXPECT_EQ(m[4] * 128 + m[5], count);
  EXPECT_EQ(m.size(), static_cast<size_t>(count) + 11);
  unsigned sum = 0;
  // The sum runs from the count through the checksum and leaves out the closing F7. The checksum
  // fills the sum up to a multiple of 128: if count, address and data add up to 149, the low seven
  // bits are 21, the checksum is 107, and 256 & 0x7F is 0.
  for (size_t i = 4; i + 1 < m.size(); ++i) sum += m[i];
  EXPECT_EQ(sum & 0x7F, 0u) << "checksum";
  EXPECT_EQ(m.back(), 0xF7);
}

TEST_F(XgEffectsTest, EffectTracksAddressTheirBlocks) {
  // The block numbers do not follow the order of the codes: 91 is reverb, block 1; 93 is chorus,
  // block 0; 94 is variation, block 2. A code such as 20 belongs to no block and gives -1.
  XgRow(0, 91, 1);
  XgRow(1, 93, 0);
  XgRow(2, 94, 0);
  XgRow(3, 20, 0);
  EXPECT_EQ(GetXgEffectBlock(0), 1);
  EXPECT_EQ(GetXgEffectBlock(1), 0);
  EXPECT_EQ(GetXgEffectBlock(2), 2);
  EXPECT_EQ(GetXgEffectBlock(3), -1);
  // Below a MIDI track of the XG instrument, the codes 64 to 68.
  WriteSound("XG Module/Piano.mdf", "0,-1,-1,-1\r\n");
  MakeMidiTrack(5, "XG Module/Piano.mdf");
  const int codes[] = {64, 65, 66, 67, 68};
  const int blocks[] = {1, 0, 2, 3, 4};
  // Track 6 is made anew on each pass and always sits right below MIDI track 5, which thereby owns
  // it. Codes 67 and 68 lead to the insertion blocks 3 and 4.
  for (int i = 0; i < 5; ++i) {
    MakeTrack(6, TrackKindEffect).SubKind = static_cast<uint8_t>(codes[i]);
    EXPECT_EQ(GetXgEffectBlock(6), blocks[i]) << codes[i];
  }
  MidiInstruments[0].xgEffects = 0;
  UpdateXgInstrument();
  EXPECT_EQ(GetXgEffectBlock(0), -1) << "without XG no block";
}

TEST_F(XgEffectsTest, UnchangedWritesAreNotSentAgainAndOneChangeIsOneMessage) {
  XgRow(0, 91, 1);
  std::vector<int16_t> v = Defaults(1);
  // The arguments are block, type, song position, track and the 16 values. Position -1 sends at
  // once, so the messages can be read back without running the ring.
  WriteXgEffectBlock(1, 1, -1, 0, v.data());
  // The same values again must be held back by the cache; without it four dumps would be recorded
  // instead of two.
  WriteXgEffectBlock(1, 1, -1, 0, v.data());
  std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 2u) << "reverb low and high dumps, once";
  ExpectValidBulkDump(sent[0], 0x0E);
  EXPECT_EQ(sent[0].size(), 25u);
  EXPECT_EQ(sent[0][6], 0x02);
  EXPECT_EQ(sent[0][8], 0x00);
  EXPECT_EQ(sent[0][9], 0x01) << "Hall 1 is type 01 00";
  EXPECT_EQ(sent[0][10], 0x00);
  EXPECT_EQ(sent[0][11], 18) << "reverb time default";
  ExpectValidBulkDump(sent[1], 0x06);
  EXPECT_EQ(sent[1].size(), 17u);
  // The reverb block goes out in two pieces, the second starting at low address 0x10. Its 6 data
  // bytes plus 11 frame bytes make the 17 checked above.
  EXPECT_EQ(sent[1][8], 0x10);

  RecordingMidiPort::Clear();
  v[2] = 33;
  WriteXgEffectBlock(1, 1, -1, 0, v.data());
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  // A single change carries neither count nor checksum, hence 9 bytes. The type fills addresses
  // 0x00 and 0x01, so value index k lies at 0x02 + k, and index 2 is written at 0x04.
  EXPECT_EQ(sent[0], (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x02, 0x01, 0x04, 33, 0xF7}));
}

TEST_F(XgEffectsTest, VariationParametersTakeTwoDataBytes) {
  XgRow(0, 94, 2);
  std::vector<int16_t> v = Defaults(2);
  WriteXgEffectBlock(2, 2, -1, 0, v.data());
  std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  ExpectValidBulkDump(sent[0], 0x21);
  EXPECT_EQ(sent[0].size(), 44u);
  EXPECT_EQ(sent[0][11], 0) << "value 1 high byte";
  EXPECT_EQ(sent[0][12], v[0]) << "value 1 low byte";
  RecordingMidiPort::Clear();
  v[1] = 7;
  WriteXgEffectBlock(2, 2, -1, 0, v.data());
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  // Each variation value takes two addresses, so index 1 lies two above index 0, at 0x44. With two
  // data bytes the message is 10 bytes long instead of 9.
  EXPECT_EQ(sent[0], (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x02, 0x01, 0x44, 0x00, 7, 0xF7}));
  // A delay time above 127 goes out as two 7-bit bytes.
  RecordingMidiPort::Clear();
  v[1] = 300;
  WriteXgEffectBlock(2, 2, -1, 0, v.data());
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  // 300 splits into 2 and 44, since 2 x 128 + 44 = 300. Both halves stay below 0x80, as SysEx data
  // bytes must.
  EXPECT_EQ(sent[0], (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x02, 0x01, 0x44, 300 >> 7, 300 & 0x7F, 0xF7}));
}

TEST_F(XgEffectsTest, ChorusAndInsertionDumpsHaveTheirCounts) {
  XgRow(0, 93, 24);
  // The temporary vector lives until the end of this statement, so the pointer is valid for the
  // duration of the call only.
  WriteXgEffectBlock(0, 24, -1, 0, Defaults(24).data());
  std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  ExpectValidBulkDump(sent[0], 0x0F);
  EXPECT_EQ(sent[0].size(), 26u);
  EXPECT_EQ(sent[0][9], 0x41);
  ExpectValidBulkDump(sent[1], 0x06);
  EXPECT_EQ(sent[1][8], 0x30);

  WriteSound("XG Module/Piano.mdf", "0,-1,-1,-1\r\n");
  TrackRecord& piano = MakeMidiTrack(2, "XG Module/Piano.mdf");
  TrackRecord& insertion = MakeTrack(3, TrackKindEffect);
  // Code 68 gives block 4, the second insertion. Its messages use high address 0x03 and count
  // insertions from 0 in the middle byte, so 0x01 is expected there.
  insertion.SubKind = 68;
  insertion.XgEffectType = 44;
  ASSERT_EQ(GetXgEffectBlock(3), 4);
  RecordingMidiPort::Clear();
  WriteXgEffectBlock(4, 44, -1, 3, Defaults(44).data());
  sent = Sent();
  ASSERT_EQ(sent.size(), 3u);
  ExpectValidBulkDump(sent[0], 0x12);
  EXPECT_EQ(sent[0].size(), 29u);
  EXPECT_EQ(sent[0][6], 0x03);
  EXPECT_EQ(sent[0][7], 0x01) << "insertion 2";
  // Data starts at index 9, so index 21 is data byte 12, or 0x0C. That is the address the release
  // message at the end of this test sets to 0x7F.
  EXPECT_EQ(sent[0][21], piano.MidiChannel) << "the part of the owning track";
  EXPECT_EQ(sent[0][25], 0x00);
  EXPECT_EQ(sent[0][26], 0x7F);
  ExpectValidBulkDump(sent[1], 0x14);
  EXPECT_EQ(sent[1].size(), 31u);
  EXPECT_EQ(sent[1][8], 0x30);
  ExpectValidBulkDump(sent[2], 0x06);
  EXPECT_EQ(sent[2][8], 0x20);

  // Its channel's release turns the insertion off once; another channel's does nothing.
  RecordingMidiPort::Clear();
  // The first argument counts insertions from 0, so 1 means block 4. The channel has to match the
  // part the dump assigned. After the first release the part is already off, so the repeated call
  // sends nothing.
  ResetXgInsertionPart(1, piano.MidiChannel + 1, 0, -1);
  EXPECT_TRUE(Sent().empty());
  ResetXgInsertionPart(1, piano.MidiChannel, 0, -1);
  ResetXgInsertionPart(1, piano.MidiChannel, 0, -1);
  sent = Sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x03, 0x01, 0x0C, 0x7F, 0xF7}));
}

TEST_F(XgEffectsTest, WritesThatMustNotGoOut) {
  // An insertion effect whose owner is no MIDI track, and the "<Default>" type.
  TrackRecord& owner = MakeTrack(0, 0);
  // The owner gets the XG instrument's number although it is no MIDI track, so the number alone
  // must not be enough to let the write through.
  owner.MidiInstrument = 0;
  MakeTrack(1, TrackKindEffect).SubKind = 67;
  WriteXgEffectBlock(3, 44, -1, 1, Defaults(44).data());
  XgRow(2, 91, 0);
  // Type 0 is passed with the usable values of type 1, so the type itself has to be what stops the
  // write.
  WriteXgEffectBlock(1, 0, -1, 2, Defaults(1).data());
  EXPECT_TRUE(Sent().empty());
}

TEST_F(XgEffectsTest, PartSendsGoInPairsOnceForEachLevel) {
  // OutputSlotsInUse is a global that this test changes, so its value is kept and put back at the
  // end.
  const int16_t savedSlots = OutputSlotsInUse;
  OutputSlotsInUse = 1;
  // Block 1 writes the send at address 0x13 and block 0 at 0x12. The last argument picks the pair
  // of parts: 0 gives parts 2 and 3, 1 gives parts 0 and 5. The repeated call adds nothing, so
  // three calls make four messages.
  SendXgPartEffectSend(1, 40, -1, 0);
  SendXgPartEffectSend(1, 40, -1, 0);
  SendXgPartEffectSend(0, 40, -1, 1);
  const std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[0], (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x10, 0x02, 0x13, 40, 0xF7}));
  EXPECT_EQ(sent[1], (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x10, 0x03, 0x13, 40, 0xF7}));
  EXPECT_EQ(sent[2], (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x10, 0x00, 0x12, 40, 0xF7})) << "the last part";
  EXPECT_EQ(sent[3], (Bytes{0xF0, 0x43, 0x10, 0x4C, 0x10, 0x05, 0x12, 40, 0xF7}));
  OutputSlotsInUse = savedSlots;
}

TEST_F(XgEffectsTest, QueuedPositionsMoveForSharedTicksAndEarlyWrites) {
  const uint8_t m[] = {0xF0, 0x43, 0x10, 0x4C, 0x02, 0x01, 0x04, 1, 0xF7};
  ASSERT_EQ(QueueSysEx(500, m, sizeof m, 0), 0);
  // Tick 500 is already taken by the slot before, so this one moves to 501 and the two keep their
  // order.
  ASSERT_EQ(QueueSysEx(500, m, sizeof m, 0), 0);
  EXPECT_EQ(SysExRing[0].songPosition, 500);
  EXPECT_EQ(SysExRing[1].songPosition, 501);
  // Bar 100 and beyond (past 32,767 ticks) keeps its position.
  ASSERT_EQ(QueueSysEx(100 * 384 + 7, m, sizeof m, 0), 0);
  // The position is 38,407; squeezed into 16 signed bits it would turn into -27,129.
  EXPECT_EQ(SysExRing[2].songPosition, 100 * 384 + 7);

  XgRow(0, 91, 1);
  // 100 - 8 gives 92 for the first dump. The second would share that tick and moves on to 93.
  WriteXgEffectBlock(1, 1, 100, 0, Defaults(1).data());
  EXPECT_EQ(SysExRing[3].songPosition, 92) << "queued writes go 8 ticks early";
  EXPECT_EQ(SysExRing[4].songPosition, 93);
  // Without this reset the caches would recognise the same values and the next write would queue
  // nothing.
  ResetXgEffectCaches();
  WriteXgEffectBlock(1, 1, 5, 0, Defaults(1).data());
  // Eight ticks before 5 would be negative, so the position stays as it was given.
  EXPECT_EQ(SysExRing[5].songPosition, 5);
}

TEST_F(XgEffectsTest, AFullRingDropsTheMessage) {
  const uint8_t m[] = {0xF0, 0x43, 0x10, 0x4C, 0x02, 0x01, 0x04, 1, 0xF7};
  // Steps of two ticks keep the positions apart, so none is moved, and the loop fills every slot
  // of the ring.
  for (int i = 0; i < SysExSlotCount; ++i) ASSERT_EQ(QueueSysEx(10 + 2 * i, m, sizeof m, 0), 0);
  EXPECT_EQ(QueueSysEx(9999, m, sizeof m, 0), 1);
  // The index has wrapped round to slot 0, which is still occupied. The refused message returns 1
  // and must not move the index.
  EXPECT_EQ(SysExWriteIndex.load(), 0);
  EXPECT_EQ(SysExRing[0].songPosition, 10) << "the oldest slot is kept";
}

TEST_F(XgEffectsTest, TheTickSendsDueSlotsAtLeast20MsApartAndTheBufferReleasesThem) {
  // The three messages differ only in byte 7, which shows which of them was sent.
  const uint8_t a[] = {0xF0, 0x43, 0x10, 0x4C, 0x02, 0x01, 0x04, 1, 0xF7};
  const uint8_t b[] = {0xF0, 0x43, 0x10, 0x4C, 0x02, 0x01, 0x04, 2, 0xF7};
  const uint8_t c[] = {0xF0, 0x43, 0x10, 0x4C, 0x02, 0x01, 0x04, 3, 0xF7};
  QueueSysEx(0, a, sizeof a, 0);
  QueueSysEx(0, b, sizeof b, 0);
  QueueSysEx(2000, c, sizeof c, 0);
  SendDueSysEx();
  std::vector<Bytes> sent = Sent();
  ASSERT_EQ(sent.size(), 2u) << "the slots at position 0 go out at playback start";
  // Value 2 in second place shows that the slots leave in the order they were queued.
  EXPECT_EQ(sent[1][7], 2);
  EXPECT_EQ(SysExReadIndex.load(), 2);
  // Messages sent this way free their slot at once, while the third stays queued for its time.
  EXPECT_EQ(SysExRing[0].state.load(), 0);

  RecordingMidiPort::Clear();
  const int32_t due = SysExRing[2].dueTime;
  ASSERT_GT(due, 0);
  // One millisecond before the due time nothing may go out; at the due time itself the slot is
  // sent.
  SendNextXgSysEx(0, static_cast<uint32_t>(due - 1));
  EXPECT_TRUE(Sent().empty());
  SendNextXgSysEx(1, static_cast<uint32_t>(due));
  EXPECT_TRUE(Sent().empty()) << "another port";
  SendNextXgSysEx(0, static_cast<uint32_t>(due));
  ASSERT_EQ(Sent().size(), 1u);
  // State 2 marks a slot that has been sent but not yet released. ReleaseSentSysExHeaders brings
  // it back to 0, and only then is it free for another message.
  EXPECT_EQ(SysExRing[2].state.load(), 2);
  ReleaseSentSysExHeaders();
  EXPECT_EQ(SysExRing[2].state.load(), 0);

  // The next slot waits out the spacing.
  QueueSysEx(0, a, sizeof a, 0);
  RecordingMidiPort::Clear();
  // The time passed in lies far beyond the slot's due time, so only the spacing can hold it back.
  // The spacing follows the test clock, which is why moving that clock alone lets the same call
  // send.
  SendNextXgSysEx(0, 100000);
  EXPECT_TRUE(Sent().empty());
  corvina_test::SetMidiTestClock(corvina_test::MidiTestClock() + SysExSpacingMs);
  SendNextXgSysEx(0, 100000);
  EXPECT_EQ(Sent().size(), 1u);
}

}  // namespace

namespace {

// A playing song: an XG reverb row that starts at the second bar goes out from the output tick,
// its type and parameters 8 ticks before the bar and the part sends at the bar, 20 ms apart.
class XgPlaybackTest : public corvina_test::MidiFixture {
 protected:
  // The instrument is marked as XG and registered before the sound is written and the song is set
  // up. The curve cache allocated last is freed in TearDown.
  void SetUp() override {
    MidiFixture::SetUp();
    SetSysExPause(NoPause);
    MidiInstrument& xg = MakeInstrument(0, "XG Module", 0);
    xg.xgEffects = 2;
    UpdateXgInstrument();
    WriteSound("XG Module/Piano.mdf", "0,-1,-1,-1\r\n");
    UseVariableTempo(8);  // 120 BPM: bars of 2,000 ms
    AllocateEffectCurveCache();
  }
  void TearDown() override {
    FreeEffectCurveCache();
    SetSysExPause(nullptr);
    MidiFixture::TearDown();
  }
};

TEST_F(XgPlaybackTest, AReverbRowGoesOutFromTheTickAtItsTimes) {
  TrackRecord& reverb = MakeTrack(0, TrackKindEffect);
  reverb.SubKind = 91;
  reverb.Steps = 33;
  reverb.PatternResolution = 384;
  reverb.XgEffectType = 3;  // "Room 1"
  // The row carries its own copy of the parameters, including -1 for those that Room 1 does not
  // use.
  for (int k = 0; k < 16; ++k) reverb.XgEffectValues[k] = XgEffectDefaults(3)[k].value;
  // The cell in the second bar holds the row's level, 100, on top of EffectCellValueBase. The same
  // 100 is looked for in the part sends below.
  SetCell(1, 0, static_cast<int16_t>(EffectCellValueBase + 100));
  MakeMidiTrack(1, "XG Module/Piano.mdf");
  SetNotes(1, {{0, 12}});
  // The MIDI track plays in both bars, so the song is already running when the reverb row begins.
  SetCell(0, 1, 1);
  SetCell(1, 1, 1);
  UpdateLastUsedTrack();
  ASSERT_TRUE(Play());
  constexpr uint32_t kStart = 40000;
  RecordingMidiPort::Clear();
  // The start time of the port and the test clock are set to the same value after Play, so every
  // recorded time minus kStart is a time in the song. The run of 3,000 ms reaches well past the
  // bar at 2,000 ms.
  MidiPortStartTimes[0] = kStart;
  corvina_test::SetMidiTestClock(kStart);
  corvina_test::TickMidiUntil(kStart + 3000);
  std::vector<std::pair<uint32_t, Bytes>> sent;
  // Keeps only messages from the start time on and stores their times relative to it.
  for (const LongMidiEvent& e : RecordingMidiPort::LongMessages())
    if (e.time >= kStart) sent.push_back({e.time - kStart, e.bytes});
  ASSERT_GE(sent.size(), 4u);
  // Bar 2 starts at 2,000 ms; 8 ticks earlier is 2000 - 8 x 2000 / 384 = 1958 ms.
  EXPECT_EQ(sent[0].first, 1958u);
  EXPECT_EQ(sent[0].second[8], 0x00) << "the reverb block";
  EXPECT_EQ(sent[0].second[9], 0x02) << "Room 1";
  EXPECT_GE(sent[1].first, sent[0].first + SysExSpacingMs);
  bool send = false;
  for (size_t i = 1; i < sent.size(); ++i) {
    EXPECT_GE(sent[i].first, sent[i - 1].first + SysExSpacingMs) << i;
    // In a single-parameter message byte 4 is the high address, 0x10 for parts, and byte 7 the
    // value. In a bulk dump byte 4 is the high half of the count, which is 0 for the short dumps
    // here, so a dump is not mistaken for a send.
    if (sent[i].second[4] == 0x10 && sent[i].second[7] == 100) {
      send = true;
      // The sends belong to the bar itself and, unlike the type and parameters, must not go out 8
      // ticks early.
      EXPECT_GE(sent[i].first, 2000u);
    }
  }
  EXPECT_TRUE(send) << "the row's level as a part send";
}

}  // namespace
