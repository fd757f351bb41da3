// Voices, the voice allocator and the engine's MIDI handling: polyphony, the stealing order,
// the pedal, all notes off, glide and velocity.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/instrument/spectrum_fixture.h"
#include "tests/instrument/synth_fixture.h"

namespace oriel_test {
namespace {

using SynthVoicesTest = SynthFixture;

// Counts only slots in the kPlaying state, so a voice that has been released but still rings is
// left out. The tests compare this with Sounding() to tell a held note from a fading one.
int HeldVoices(SynthPlugin& p) {
  int n = 0;
  for (int s = 0; s < kVoiceCount; ++s) n += p.Allocator().Slot(s).state == VoiceSlot::kPlaying;
  return n;
}

// Notes 36 to 59 land in slots 0 to 23 in the order they were played. The last check rests on that
// order: slot 0 holds the oldest note, so note 100 must appear there.
TEST_F(SynthVoicesTest, TwentyFourVoicesSoundAtOnce) {
  ASSERT_TRUE(Start());
  for (int k = 0; k < 24; ++k) NoteOn(36 + k);
  Stereo s = Render(4096);
  EXPECT_EQ(Sounding(), 24);
  EXPECT_EQ(HeldVoices(*plugin), 24);
  EXPECT_GT(s.Rms(1024), 0.01);
  for (int k = 0; k < 24; ++k) EXPECT_EQ(plugin->Allocator().Slot(k).note, 36 + k);
  // A 25th note takes the oldest voice: still 24.
  NoteOn(100);
  Render(512);
  EXPECT_EQ(Sounding(), 24);
  EXPECT_EQ(plugin->Allocator().Slot(0).note, 100);
}

struct StealCase {
  const char* what;
  std::vector<int> released;  // notes released, in this order, after 60, 62 and 64 started
  int next;                   // the note that needs a voice
  int expectedNote;           // the note of the voice it takes
};

// Three voices fill the limit of 3, then some are released and one more note has to steal. In the
// second case 62 was released before 60, so note 70 takes the voice of 62 although 60 started
// earlier: among released voices the order of release counts, not the order of starting.
TEST(VoiceAllocatorSteal, FollowsTheStealingOrder) {
  const StealCase cases[] = {
      {"released voice of the same note first", {62, 60}, 60, 60},
      {"then the earliest released voice", {62, 60}, 70, 62},
      {"then the playing voice of the same note", {}, 62, 62},
      {"then the earliest playing voice", {}, 70, 60},
      {"released before playing", {64}, 60, 64},
  };
  for (const StealCase& c : cases) {
    VoiceAllocator a;
    PolyEngine engine;
    bool stolen = false;
    for (int note : {60, 62, 64}) ASSERT_GE(a.AllocateVoice(0, &engine, 3, note, 100, &stolen), 0);
    EXPECT_FALSE(stolen);
    // A released voice still counts towards the limit while it sounds. That is why the next note
    // must steal instead of finding a spare voice.
    for (int note : c.released) ASSERT_GE(a.ReleaseVoice(0, note, 0), 0);
    int wanted = -1;
    // The slot has to be looked up before the next allocation, because that call overwrites the
    // note stored in the stolen slot.
    for (int s = 0; s < 3; ++s)
      if (a.Slot(s).note == c.expectedNote) wanted = s;
    const int slot = a.AllocateVoice(0, &engine, 3, c.next, 90, &stolen);
    EXPECT_EQ(slot, wanted) << c.what;
    EXPECT_TRUE(stolen) << c.what;
    EXPECT_EQ(engine.soundingCount, 3) << c.what;
    EXPECT_EQ(a.Slot(slot).note, c.next) << c.what;
  }
}

TEST(VoiceAllocatorSteal, ALoweredLimitFreesTheSurplusReleasedFirst) {
  VoiceAllocator a;
  PolyEngine engine;
  bool stolen = false;
  // Note 40 + k goes to slot k, so the two releases below concern slots 5 and 3, and slot 0 holds
  // the oldest playing note.
  for (int k = 0; k < 10; ++k) a.AllocateVoice(0, &engine, 24, 40 + k, 100, &stolen);
  a.ReleaseVoice(0, 45, 0);
  a.ReleaseVoice(0, 43, 0);
  ASSERT_EQ(engine.soundingCount, 10);
  // Limit 8: 10 - 8 = 2 go first (both released ones, oldest release first), then the note
  // steals the oldest playing voice.
  const int slot = a.AllocateVoice(0, &engine, 8, 80, 100, &stolen);
  EXPECT_EQ(a.Slot(5).state, VoiceSlot::kFree);
  EXPECT_EQ(a.Slot(3).state, VoiceSlot::kFree);
  EXPECT_EQ(slot, 0);
  EXPECT_TRUE(stolen);
  EXPECT_EQ(engine.soundingCount, 8);
  // Ten keys less two releases leaves 8 held. The steal then takes one held voice and the new note
  // adds one, so the count stays at 8.
  EXPECT_EQ(engine.heldCount, 8);
}

TEST_F(SynthVoicesTest, OneVoiceMakesTheInstrumentMonophonic) {
  ASSERT_TRUE(Start());
  plugin->SetVstParamValue(52, 1);
  // The engine's limit is checked once ParamChanged has run for kVoices. Value 1 gives one voice
  // and value 9 gives all 24, so the parameter is not a plain voice count.
  plugin->patch.ParamChanged(0, PatchModule::kVoices);
  EXPECT_EQ(plugin->engine.voiceLimit, 1);
  NoteOn(60);
  NoteOn(64);
  Render(1024);
  EXPECT_EQ(Sounding(), 1);
  EXPECT_EQ(plugin->Allocator().Slot(0).note, 64);
  plugin->SetVstParamValue(52, 9);
  plugin->patch.ParamChanged(0, PatchModule::kVoices);
  EXPECT_EQ(plugin->engine.voiceLimit, 24);
}

// Controller 64 is the MIDI sustain pedal. The note-off arrives while it is down, so after another
// 22050 samples the voice must still be in kPlaying and audible. Lifting the pedal delivers the
// postponed release, and half a second at 44.1 kHz is enough for the voice to end.
TEST_F(SynthVoicesTest, ThePedalHoldsNotesUntilItIsLifted) {
  ASSERT_TRUE(Start());
  Midi(0xB0, 64, 127);
  NoteOn(60);
  Render(2048);
  NoteOff(60);
  Stereo held = Render(22050);
  EXPECT_EQ(HeldVoices(*plugin), 1);
  EXPECT_GT(held.Rms(18000), 0.005);
  Midi(0xB0, 64, 0);
  Render(22050);
  EXPECT_EQ(Sounding(), 0);
  EXPECT_LT(Render(2048).Peak(), 1e-4f);
}

// Runs once for each of the two controllers that silence the notes. Keys 60 and 64 are simply
// down, while 67 is already up and sounds only through the pedal, so both kinds of playing voice
// are covered.
TEST_F(SynthVoicesTest, AllNotesOffReleasesEveryVoiceButKeepsThePedalNotes) {
  for (int controller : {123, 127}) {
    ASSERT_TRUE(Start());
    NoteOn(60);
    NoteOn(64);
    Midi(0xB0, 64, 127);
    NoteOn(67);
    NoteOff(67);  // remembered by the pedal
    Render(1024);
    EXPECT_EQ(HeldVoices(*plugin), 3);
    Midi(0xB0, controller, 0);
    Render(512);
    EXPECT_EQ(HeldVoices(*plugin), 0) << controller;
    // No pedal-up message was sent; the controller itself clears the sustain flag. The list of
    // remembered notes is kept apart from the flag and still holds 67.
    EXPECT_FALSE(plugin->engine.sustain);
    EXPECT_EQ(plugin->engine.sustainedCount, 1) << controller;
    Render(22050);
    EXPECT_EQ(Sounding(), 0) << controller;
    // The remembered note gets its note-off at the next pedal release: played again, it ends there.
    NoteOn(67);
    Midi(0xB0, 64, 127);
    Render(512);
    EXPECT_EQ(HeldVoices(*plugin), 1) << controller;
    Midi(0xB0, 64, 0);
    Render(512);
    EXPECT_EQ(plugin->engine.sustainedCount, 0) << controller;
    EXPECT_EQ(HeldVoices(*plugin), 0) << controller;
  }
}

// HeldVoices is checked and not Sounding, because the voice may still be ringing out 512 samples
// after its release.
TEST_F(SynthVoicesTest, AVelocityZeroNoteOnIsANoteOff) {
  ASSERT_TRUE(Start());
  NoteOn(60);
  Render(512);
  Midi(0x90, 60, 0);
  Render(512);
  EXPECT_EQ(HeldVoices(*plugin), 0);
}

TEST_F(SynthVoicesTest, HarderNotesAreLouder) {
  double rms[2];
  const int velocities[2] = {30, 127};
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(Start());
    NoteOn(60, velocities[i]);
    rms[i] = Render(8192).Rms(2048);
  }
  EXPECT_GT(rms[0], 0.0);
  // Velocity 30 has to come out at least 3 dB below velocity 127, since 20 x log10(0.7) is about
  // -3.1.
  EXPECT_LT(rms[0], rms[1] * 0.7);
}

// Note 57 is 220 Hz and note 69 is 440 Hz, so a one-second glide runs through the octave between
// them. The early window covers about 0.05 to 0.23 s, where the pitch is still on its way. The
// late one starts at 66150 / 44100 = 1.5 s, after the glide has ended.
TEST_F(SynthVoicesTest, GlideMovesThePitchFromTheLastNote) {
  ASSERT_TRUE(Start());
  plugin->setParameter(54, 0.0f);
  plugin->SetVstParamValue(46, GlideModule::kModeOn);
  plugin->SetVstParamValue(45, 1000);  // 1.000 s
  NoteOn(57);
  Render(4096);
  NoteOff(57);
  NoteOn(69);
  Stereo s = Render(44100 * 2);
  std::vector<float> early(s.left.begin() + 2048, s.left.begin() + 2048 + 8192);
  std::vector<float> late(s.left.begin() + 66150, s.left.begin() + 66150 + 16384);
  const double a = PeakFrequency(early, 44100.0, 180.0, 520.0);
  const double b = PeakFrequency(late, 44100.0, 180.0, 520.0);
  EXPECT_LT(a, 400.0);
  EXPECT_GT(a, 215.0);
  EXPECT_NEAR(b, 440.0, 3.0);
  // Without glide the second note starts at its own pitch.
  ASSERT_TRUE(Start());
  plugin->setParameter(54, 0.0f);
  NoteOn(57);
  Render(4096);
  NoteOff(57);
  NoteOn(69);
  Stereo t = Render(16384);
  std::vector<float> plain(t.left.begin() + 2048, t.left.begin() + 2048 + 8192);
  EXPECT_NEAR(PeakFrequency(plain, 44100.0, 180.0, 520.0), 440.0, 4.0);
}

TEST_F(SynthVoicesTest, APitchWheelMoveBendsTheNote) {
  ASSERT_TRUE(Start());
  plugin->setParameter(54, 0.0f);
  NoteOn(69);
  // The two data bytes are the low and high 7 bits of the wheel position, so 0x7F twice is the
  // maximum of 16383. The expected pitch is 440 x 2^(2/12), about 493.9 Hz.
  Midi(0xE0, 0x7F, 0x7F);  // full up: two semitones
  Stereo s = Render(32768);
  std::vector<float> tail(s.left.begin() + 8192, s.left.end());
  EXPECT_NEAR(PeakFrequency(tail, 44100.0, 380.0, 560.0), 440.0 * std::pow(2.0, 2.0 / 12.0), 4.0);
}

TEST_F(SynthVoicesTest, MutedChannelStartsNoVoice) {
  ASSERT_TRUE(Start());
  plugin->channelSettings.SetParamValue(0, ChannelModule::kMute, 1);
  NoteOn(60);
  Render(512);
  EXPECT_EQ(Sounding(), 0);
}

// The setting is compared with the low four bits of the status byte: 3 ignores 0x92 and accepts
// 0x93.
TEST_F(SynthVoicesTest, OnlyTheChosenMidiChannelPlays) {
  ASSERT_TRUE(Start());
  plugin->channelSettings.SetParamValue(0, ChannelModule::kMidiChannel, 3);
  Midi(0x92, 60, 100);
  Render(512);
  EXPECT_EQ(Sounding(), 0);
  Midi(0x93, 60, 100);
  Render(512);
  EXPECT_EQ(Sounding(), 1);
}

// No note-off is sent for the three keys, so the reset itself has to clear heldCount. Were it left
// at 3, the next key would count as the fourth and firstHeld would not mark it as the first.
TEST_F(SynthVoicesTest, ASystemResetWithKeysHeldLeavesTheCountsAtZero) {
  ASSERT_TRUE(Start());
  NoteOn(60);
  NoteOn(64);
  NoteOn(67);
  Render(1024);
  ASSERT_EQ(plugin->engine.heldCount, 3);
  Midi(0xFF, 0, 0);
  Render(512);
  EXPECT_EQ(plugin->engine.heldCount, 0);
  // The next key is the first one held again.
  NoteOn(72);
  Render(512);
  EXPECT_EQ(plugin->engine.heldCount, 1);
  EXPECT_EQ(plugin->engine.firstHeld, 1);
}

}  // namespace
}  // namespace oriel_test
