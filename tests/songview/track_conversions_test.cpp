// The track menu's conversions: the menu text of each of the eight choices for a table of
// tracks, and what the choices that need no mixer insert do.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/message_dialog.h"
#include "midi/midi_instruments.h"
#include "samples/effect_curves.h"
#include "song/song_model.h"
#include "songview/track_conversions.h"
#include "tests/songview/song_window_fixture.h"

namespace {

// Checks the eight conversions of the track menu by building small songs and reading back captions
// or changed records. Menu collects the captions of one track, and its index in that list is the
// same choice number that ChangeTrackKind takes, so the caption table also shows what the later
// tests trigger. Choice 1 turns a link into an audio effect and choice 2 makes a new MIDI sound.
// Songs are built from the top row down, because a caption names the track above by its one-based
// number.
class TrackConversions : public corvina_test::SongWindowFixture {
 protected:
  // The message hook and the MIDI instrument table outlive a test. A default instrument left in
  // slot 0 would let a later test convert without the message it expects.
  void TearDown() override {
    SetMessageAnswerHook(nullptr);
    for (int i = 0; i < MidiInstrumentSlots; ++i) ClearMidiInstrument(i);
    SongWindowFixture::TearDown();
  }
  // The texts the menu shows for a track, "-" for a choice it leaves out.
  static std::vector<std::string> Menu(int t) {
    std::vector<std::string> out;
    for (int choice = 0; choice < TrackMenuConversionCount; ++choice) {
      char text[TrackMenuTextSize];
      // The buffer starts uninitialised and is read only when the returned value is above zero.
      out.emplace_back(TrackMenuCaption(t, text, choice) > 0 ? text : "-");
    }
    return out;
  }
  // With pluginNotes set, the kind 2 track holds notes for an instrument instead of being one
  // itself.
  static TrackRecord& Instrument(int t, const char* name, bool pluginNotes) {
    TrackRecord& r = MakeTrack(t, 2, "synth.dll");
    std::snprintf(r.Name, sizeof r.Name, "%s", name);
    r.PluginNoteTrack = pluginNotes ? 1 : 0;
    return r;
  }
  static TrackRecord& Effect(int t, int code, const char* name = "") {
    TrackRecord& r = MakeTrack(t, 3);
    r.SubKind = static_cast<uint8_t>(code);
    std::snprintf(r.Name, sizeof r.Name, "%s", name);
    return r;
  }
};

using MenuTexts = std::vector<std::string>;

TEST_F(TrackConversions, MenuTextsForATableOfTracks) {
  struct Case {
    const char* what;
    std::function<void()> song;
    int track;
    MenuTexts menu;
  };
  const Case cases[] = {
      {"an effect under an instrument", [] { Instrument(0, "Synth", false), Effect(1, 2, "Filter"); }, 1,
       {"-", "-", "-", "Track 1 VST Parameter", "Track 1 Midi Controller", "-", "-", "Track 1 Mix Level"}},
      {"a volume effect under a filter", [] { MakeTrack(0, 0, "loop.wav"), Effect(1, 2, "Filter"), Effect(2, 7); }, 2,
       {"-", "-", "-", "-", "-", "-", "Track 2 Filter Mix Level", "-"}},
      {"a mix link under a sound", [] {
         MakeTrack(0, 0, "loop.wav");
         Effect(1, 98).AutomationTarget = 4;
       }, 1, {"-", "Track 1 Audio Effect", "-", "-", "-", "-", "-", "-"}},
      {"a plug-in note track", [] { Instrument(0, "Synth", false), Instrument(1, "Synth", true); }, 1,
       {"-", "-", "New Midi Sound", "-", "-", "-", "-", "-"}},
      {"a second instrument under one", [] { Instrument(0, "Synth", false), Instrument(1, "Pad", false); }, 1,
       {"Track 1 VSTi Sequence", "-", "-", "-", "-", "-", "-", "-"}},
      {"a free row", [] { MakeTrack(0, 0, "loop.wav"); }, 1, {"-", "-", "-", "-", "-", "-", "-", "-"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Rows 0 to 3 are emptied before each song, or a track from the previous case could act as an
    // owner in this one.
    for (int t = 0; t < 4; ++t) {
      GrowTrackTable(t, false);
      ResetTrackRecord(static_cast<int16_t>(t));
    }
    c.song();
    // Row 1 of the free row case thus lies inside the used range and still offers nothing.
    SongHead.HighestUsedTrack = 3;
    EXPECT_EQ(Menu(c.track), c.menu);
  }
}

TEST_F(TrackConversions, ALinkUnderAnAudioChainBecomesACompressor) {
  MakeTrack(0, 0, "loop.wav");
  TrackRecord& link = Effect(1, 98);
  link.AutomationTarget = 4;
  ChangeTrackKind(1, 1);
  EXPECT_EQ(link.SubKind, EffectKindTable[0].code);
  EXPECT_STREQ(link.Name, "Compressor");
}

TEST_F(TrackConversions, ANewMidiSoundNeedsADefaultInstrument) {
  Instrument(0, "Synth", false);
  TrackRecord& notes = Instrument(1, "Synth", true);
  // Being static, the string can be filled by a lambda without captures; it also keeps its text
  // between runs, hence the clear.
  static std::string shown;
  shown.clear();
  SetMessageAnswerHook([](const char* text, const char* title, unsigned) {
    shown = std::string(title) + ": " + text;
    return 1;
  });
  ChangeTrackKind(1, 2);
  EXPECT_EQ(shown, "Midi Instruments: You should select a default midi instrument before using this option.");
  EXPECT_EQ(notes.Kind, 2);
  EXPECT_NE(notes.PluginNoteTrack, 0) << "the track is left as it was";

  std::snprintf(MidiInstruments[0].name, sizeof MidiInstruments[0].name, "General");
  MidiInstruments[0].defaultFlag = 1;
  ASSERT_GE(FindDefaultMidiInstrument(), 0);
  // Emptied again so that the second attempt is judged only by its own messages.
  shown.clear();
  ChangeTrackKind(1, 2);
  EXPECT_EQ(shown, "");
  EXPECT_EQ(notes.Kind, 1);
  EXPECT_EQ(notes.PluginNoteTrack, 0);
}

}  // namespace
