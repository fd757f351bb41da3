// MIDI input through its device layer: opening with the retry of a busy device, controller
// thinning, the learning of the centre note, controllers reaching their learned tracks, notes
// reaching the target of the current mode with play-through on the MIDI outputs, and the lines of
// the input monitor.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_timer.h"
#include "app/note_preview.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "engine/device_config.h"
#include "midi/midi_input.h"
#include "midi/midi_input_device.h"
#include "midi/midi_instruments.h"
#include "midi/midi_monitor.h"
#include "midi/midi_output.h"
#include "mixer/mixer_strips.h"
#include "samples/beat_tapper.h"
#include "samples/effect_curves.h"
#include "samples/progress_dialog.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "songview/grid_cells.h"
#include "songview/pointer_input.h"
#include "songview/track_grouping.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiEvent;
using corvina_test::MidiFixture;
using corvina_test::RecordingMidiPort;

// The loopback input device: opens as the test says, and counts starts and closes.
struct Loopback {
  // What Open returns while refusals are left. SetUp does not reset it, which does no harm because
  // it is read only while refusals is above 0.
  static inline int refuseWith = 0;
  static inline int refusals = 0;  // how many opens fail before one succeeds
  // Statics outlive a test, so SetUp zeroes these. opens counts successful opens only; a refused
  // one lowers refusals instead.
  static inline int opens = 0, starts = 0, closes = 0;
  static int Count() { return 1; }
  static bool Name(int, char* out, size_t size) {
    std::snprintf(out, size, "Loopback In");
    return true;
  }
  // A refusal uses up one of refusals, fills in the error text and leaves the handle untouched.
  // With refusals = 2 the first two calls fail and the third succeeds.
  static int Open(int, WindowHandle, uintptr_t* handle, char* error, size_t size) {
    if (refusals > 0) {
      --refusals;
      std::snprintf(error, size, "The device is in use.");
      return refuseWith;
    }
    ++opens;
    *handle = 77;
    return 0;
  }
  static void Start(uintptr_t) { ++starts; }
  static void Nothing(uintptr_t) {}
  static void Close(uintptr_t) { ++closes; }
  // Buffers are accepted but nothing is ever recorded into them, so no system-exclusive data comes
  // from this device.
  static bool Add(uintptr_t, void*, uint8_t*, uint32_t) { return true; }
  static uint32_t Recorded(const void*) { return 0; }
  static void Unprepare(uintptr_t, void*) {}
};
// The entries are matched by position, so their order must follow the members of
// MidiInDeviceCalls. Nothing fills two neighbouring places.
const MidiInDeviceCalls kLoopbackIn = {Loopback::Count, Loopback::Name,    Loopback::Open,
                                       Loopback::Start, Loopback::Nothing, Loopback::Nothing,
                                       Loopback::Close, Loopback::Add,     Loopback::Recorded,
                                       Loopback::Unprepare};

std::vector<std::string> g_inputTold;
// Takes a message in place of a dialog and answers OK at once, so a test never waits for a user.
// Each entry reads "title: text".
int TellInput(const char* text, const char* title, unsigned) {
  g_inputTold.push_back(std::string(title) + ": " + text);
  return AnswerOk;
}

std::vector<std::vector<int>> g_inputRecorded;
void RecordInputNote(int row, int on, int velocity, int source) { g_inputRecorded.push_back({row, on, velocity, source}); }

// Packs a short message as the handler receives it: status in the low byte, then the two data
// bytes. InMsg(0x90, 48, 100) is 0x643090. Nothing is masked, so the arguments must already be in
// range.
uint32_t InMsg(int status, int data1, int data2) {
  return static_cast<uint32_t>(status) | static_cast<uint32_t>(data1) << 8 | static_cast<uint32_t>(data2) << 16;
}

class MidiInputTest : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    // Has to be in place before a test opens the input, so that the open reaches the loopback and
    // not a device of the machine.
    SetMidiInDeviceCalls(&kLoopbackIn);
    Loopback::refusals = 0;
    Loopback::opens = Loopback::starts = Loopback::closes = 0;
    SetMessageAnswerHook(TellInput);
    g_inputTold.clear();
    g_inputRecorded.clear();
    MidiKeyboardOn = 1;
    MidiInputDevice = 0;
    ControllerDriftSetting = 0;
    KeyboardOffsetSetting = 0;
    KeyboardVelocity = 1;
    InputTarget = InputTargetRecord{-1, -1, nullptr, "", -1, -1, 0, 0, 0};
    // Forgets the controller values of earlier tests; otherwise a test's first value would be
    // compared with an old reference instead of becoming one.
    std::memset(&MidiThinning, 0, sizeof MidiThinning);
  }
  void TearDown() override {
    StopMidiPlayThrough();
    // Closes while the loopback calls are still installed, so the handle goes back to the device
    // layer that gave it out. The calls are removed only after this.
    CloseMidiInput();
    SetNoteRecordingSink(nullptr);
    NoteRecordingActive = 0;
    NoteWindowTrack = -1;
    InputTarget = InputTargetRecord{-1, -1, nullptr, "", -1, -1, 0, 0, 0};
    SetMessageAnswerHook(nullptr);
    SetMidiInDeviceCalls(nullptr);
    MidiKeyboardOn = 0;
    MidiInputRetryTime = 0;
    MidiFixture::TearDown();
  }
  // Note recording takes the notes, in the note window's rows from lowestKey, keysShown of them.
  static void RecordFromRows(int keysShown, int lowestKey) {
    // Sets the recording target directly, without going through UpdateInputTarget. The sink then
    // receives the row, on or off, velocity and source of each note that falls on a row.
    NoteRecordingActive = 1;
    InputTarget.mode = 0;
    NoteView.keysShown = static_cast<int16_t>(keysShown);
    NoteView.lowestKey = static_cast<int16_t>(lowestKey);
    SetNoteRecordingSink(RecordInputNote);
  }
};

TEST_F(MidiInputTest, ABusyDeviceIsTriedOnceMoreThenInputIsSwitchedOff) {
  Loopback::refuseWith = MidiInDeviceAllocated;
  // One refusal for the first open and one for the retry; after both, the device is free.
  Loopback::refusals = 2;
  OpenMidiInput();
  EXPECT_TRUE(g_inputTold.empty()) << "no message for the first refusal";
  EXPECT_EQ(MidiInputState.open, 0);
  ASSERT_NE(MidiInputRetryTime, 0u);
  // The signed difference of two unsigned times stays right when the clock wraps: a retry time of
  // 500 and a clock of 4294966796 still give 1000.
  EXPECT_EQ(static_cast<int32_t>(MidiInputRetryTime - TimerNow()), 1000);
  // The second attempt is made by hand, without waiting out the second. It meets the last refusal,
  // so now the user is told, the keyboard is switched off and the pending retry is cleared.
  OpenMidiInput();
  ASSERT_EQ(g_inputTold.size(), 1u);
  EXPECT_EQ(g_inputTold[0], "Midi input device: The device is in use.");
  EXPECT_EQ(MidiKeyboardOn, 0);
  EXPECT_EQ(MidiInputRetryTime, 0u);

  // A free device opens and starts at once; closing closes it.
  MidiKeyboardOn = 1;
  // The refusals are used up, so this open succeeds. The keyboard had to be switched on again
  // first, because the failed retry switched it off.
  OpenMidiInput();
  EXPECT_EQ(MidiInputState.open, 1);
  EXPECT_EQ(Loopback::starts, 1);
  OpenMidiInput();
  EXPECT_EQ(Loopback::opens, 1) << "an open device is not opened again";
  CloseMidiInput();
  EXPECT_EQ(Loopback::closes, 1);
  EXPECT_EQ(MidiInputState.open, 0);
}

TEST_F(MidiInputTest, ThinningPassesOnlyMovesAboveTheThreshold) {
  // A move must be larger than 2 to pass. From the reference 10, the values 11 and 12 are held
  // back and 14 passes. Held-back values do not become the reference: measured from 12, 14 would
  // be a move of only 2.
  ControllerDriftSetting = 2;
  uint32_t now = 50000;
  std::vector<int> passed;
  for (int v : {10, 11, 12, 14})
    if (PassThinnedController(0, 7, v, now += 100)) passed.push_back(v);
  EXPECT_EQ(passed, std::vector<int>{14}) << "the first value is the reference";
  // 40 is 26 away from the last passed value, yet after 2,000 ms without a message it only becomes
  // the new reference. The 44 that follows is 4 above it and passes.
  EXPECT_FALSE(PassThinnedController(0, 7, 40, now += 2000)) << "after a rest only remembered";
  EXPECT_TRUE(PassThinnedController(0, 7, 44, now += 10));
  EXPECT_FALSE(PassThinnedController(0, 7, 44, now += 10)) << "the same value";
  EXPECT_FALSE(PassThinnedController(1, 7, 60, now)) << "another channel has its own reference";
  EXPECT_TRUE(PassThinnedController(1, 7, 64, now + 1));
  // With a drift setting of 0 nothing is thinned: the repeated 44 that was refused above now
  // passes.
  ControllerDriftSetting = 0;
  EXPECT_TRUE(PassThinnedController(0, 7, 44, now));
}

TEST_F(MidiInputTest, LearningTakesTheNextCAndMovesTheKeyboard) {
  MidiLearnMode = 1;
  // 50 is 4 x 12 + 2, a D. Only multiples of 12 are taken, and the learning goes on waiting after
  // any other note.
  HandleMidiInputMessage(InMsg(0x90, 50, 100));
  EXPECT_EQ(MidiLearnDone, 0) << "not a C";
  HandleMidiInputMessage(InMsg(0x90, 48, 100));
  EXPECT_EQ(MidiLearnDone, 1);
  // The offset is the distance from the played C to note 60: 60 - 48 = 12.
  EXPECT_EQ(KeyboardOffsetSetting, 12);
  MidiLearnMode = 2;
  MidiLearnDone = 0;
  // A note-on with velocity 0 is a release in MIDI, so it must not end the learning although 36 is
  // a C.
  HandleMidiInputMessage(InMsg(0x90, 36, 0));
  EXPECT_EQ(MidiLearnDone, 0) << "only note-ons count";
  HandleMidiInputMessage(InMsg(0x90, 36, 90));
  // Mode 2 stores the played note itself, not its distance from 60.
  EXPECT_EQ(MixerBaseNote, 36);
  // The handler only reports that it is done; the mode stays on until the caller clears it. Until
  // then notes would go to the learning and not to the recorder.
  MidiLearnMode = 0;

  // Note 48 now reaches the recorder as 48 + 12 - 0 - 12 = note 48, the note window's row 36.
  RecordFromRows(73, 0);
  HandleMidiInputMessage(InMsg(0x90, 48, 90));
  HandleMidiInputMessage(InMsg(0x80, 48, 0));
  ASSERT_EQ(g_inputRecorded.size(), 2u);
  EXPECT_EQ(g_inputRecorded[0], (std::vector<int>{36, 1, 90, 2}));
  EXPECT_EQ(g_inputRecorded[1], (std::vector<int>{36, 0, 0, 2}));
  // With keyboard velocity off the played 120 is replaced by -1. Note 49 lies one above 48 and so
  // lands one row higher, on 37.
  KeyboardVelocity = 0;
  HandleMidiInputMessage(InMsg(0x90, 49, 120));
  EXPECT_EQ(g_inputRecorded.back(), (std::vector<int>{37, 1, -1, 2})) << "without velocity the default";
}

// While the beat tapper runs, a note from the keyboard is a tap (its release is taken too) and
// reaches no target; once it has ended, notes go to the target again.
TEST_F(MidiInputTest, WhileTheBeatTapperRunsANoteIsATapAndNothingElse) {
  // The recorder is connected on purpose: a tap that leaked through to the target would show up in
  // g_inputRecorded.
  RecordFromRows(73, 0);
  BeatTapper.Active = 1;
  BeatTapper.CountIn = 4;
  HandleMidiInputMessage(InMsg(0x90, 48, 90));
  EXPECT_EQ(BeatTapper.CountIn, 3) << "the first count-in tap";
  HandleMidiInputMessage(InMsg(0x80, 48, 0));
  HandleMidiInputMessage(InMsg(0x90, 50, 0));  // a note-on of velocity 0 releases
  EXPECT_EQ(BeatTapper.CountIn, 3) << "releases are no taps";
  EXPECT_TRUE(g_inputRecorded.empty());
  BeatTapper.Active = 0;
  BeatTapper.CountIn = 0;
  HandleMidiInputMessage(InMsg(0x90, 48, 90));
  EXPECT_EQ(g_inputRecorded.size(), 1u);
}

// The keyboard plays while the learning's dialog waits: a D, then the C that is taken.
void PlayCWhileLearning() {
  HandleMidiInputMessage(InMsg(0x90, 62, 90));
  HandleMidiInputMessage(InMsg(0x90, 72, 90));
}

TEST_F(MidiInputTest, TheCentreNoteIsLearnedUnderTheProgressDialog) {
  // The hook must be set before LearnCentreNote, which returns only when the learning is over. The
  // notes therefore have to arrive from inside its wait.
  SetProgressPumpHook(PlayCWhileLearning);
  LearnCentreNote(1);
  SetProgressPumpHook(nullptr);
  // 72 is the C taken, since the D before it (62) is passed over. The offset of -12 brings key 72
  // down to 60.
  EXPECT_EQ(KeyboardOffsetSetting, 60 - 72);
  EXPECT_EQ(MidiLearnMode, 0);
  EXPECT_EQ(ProgressDialogState.Dialog, nullptr) << "the dialog is closed";
  EXPECT_STREQ(ProgressDialogState.MainText,
               "Please play the C note you want to use as\r\nthe centre note on your midi keyboard");
}

TEST_F(MidiInputTest, ARecordingRowOutsideTheShownKeysIsDropped) {
  RecordFromRows(25, 10);
  // Note 40 lies 4 above note 36, which falls on the lowest shown row, 10, so the row is 14. The
  // note that meets the lowest row depends on keysShown: in the 73-key tests it is note 12.
  DispatchNoteInput(40, 1, 80, 2);  // row 10 + 4
  DispatchNoteInput(30, 1, 80, 2);  // below the 25 keys' range: no row
  ASSERT_EQ(g_inputRecorded.size(), 1u);
  EXPECT_EQ(g_inputRecorded[0][0], 14);
}

TEST_F(MidiInputTest, ControllersReachTheirLearnedTracks) {
  AllocateEffectCurveCache();
  TrackRecord& fx = MakeTrack(3, TrackKindEffect);
  fx.SubKind = 7;
  UpdateLastUsedTrack();
  // -1 means no learned channel. Clearing every entry leaves track 3 as the only one that can take
  // a controller here.
  for (int t = 0; t < 999; ++t) LearnChannel[t] = -1;
  LearnChannel[3] = 2;
  LearnedController[3] = 74;
  // The low four bits of the status are the channel counted from 0: 0xB1 is 1, while the track has
  // learned 2.
  HandleMidiInputMessage(InMsg(0xB1, 74, 90));
  EXPECT_EQ(GetGridCell(0, 3), 0) << "another channel";
  HandleMidiInputMessage(InMsg(0xB2, 74, 90));
  EXPECT_EQ(GetGridCell(0, 3), EffectCellValueBase + 90);
  LearnedController[3] = 128;
  // The cell takes the bend's high data byte, 20; the low one is 0 here.
  HandleMidiInputMessage(InMsg(0xE2, 0, 20));
  EXPECT_EQ(GetGridCell(0, 3), EffectCellValueBase + 20) << "pitch bend is controller 128";
  LearnChannel[3] = -1;
  FreeEffectCurveCache();
}

TEST_F(MidiInputTest, PlayedNotesSoundThroughTheTracksMidiSound) {
  MakeInstrument(0, "General Midi", 0);
  // The first number of the sound line is the program: 33 comes back below in the program change
  // sent to the device.
  WriteSound("General Midi/Bass/Fingered Bass.mdf", "33,-1,-1,-1\r\n");
  TrackRecord& bass = MakeMidiTrack(0, "General Midi/Bass/Fingered Bass.mdf");
  UpdateLastUsedTrack();
  NoteWindowTrack = 0;
  NoteView.keysShown = 73;
  NoteView.lowestKey = 0;
  // With the note window on a track that has a MIDI sound, the target becomes mode 5 and
  // play-through starts, which sends the channel's set-up at once.
  UpdateInputTarget(1);
  ASSERT_EQ(InputTarget.mode, 5);
  ASSERT_EQ(MidiPlayThroughActive, 1);
  const int channel = bass.MidiChannel;
  std::vector<MidiEvent> programs = RecordingMidiPort::Events(0, 0xC0, 0xCF);
  ASSERT_FALSE(programs.empty());
  EXPECT_EQ(programs.back().message, static_cast<uint32_t>(0xC0 + channel) | 33u << 8);
  RecordingMidiPort::Clear();
  HandleMidiInputMessage(InMsg(0x90, 60, 100));
  std::vector<MidiEvent> on = RecordingMidiPort::Events(0, 0x90, 0x9F);
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].status(), 0x90 + channel);
  EXPECT_EQ(on[0].data2(), 100);
  // The key is read back from the port because the played note may be shifted on its way. The
  // release must name the key that sounded, and HeldPlayThroughNotes is indexed by it as well.
  const int key = on[0].data1();
  HandleMidiInputMessage(InMsg(0x80, 60, 0));
  std::vector<MidiEvent> off = RecordingMidiPort::Events(0, 0x80, 0x8F);
  ASSERT_GE(off.size(), 1u);
  EXPECT_EQ(off[0].data1(), key) << "the held note is released";
  EXPECT_EQ(HeldPlayThroughNotes[key], 0u);

  // An instrument whose note echo is "Off" sounds the keyboard's notes itself.
  MidiInstruments[0].noteEcho = 1;
  RecordingMidiPort::Clear();
  HandleMidiInputMessage(InMsg(0x90, 62, 100));
  EXPECT_TRUE(RecordingMidiPort::Events(0, 0x90, 0x9F).empty());
  // The release is sent while the echo is still off, so that this note is over before the setting
  // changes back.
  HandleMidiInputMessage(InMsg(0x80, 62, 0));
  MidiInstruments[0].noteEcho = 0;

  // A controller with the instrument's echo on is played through unchanged on its channel.
  MidiInstruments[0].controllerEcho = 1;
  RecordingMidiPort::Clear();
  // Arrives on channel index 5 and leaves on the track's channel; the controller number and value
  // are kept.
  HandleMidiInputMessage(InMsg(0xB5, 1, 33));
  std::vector<MidiEvent> cc = RecordingMidiPort::Events(0, 0xB0, 0xBF);
  ASSERT_EQ(cc.size(), 1u);
  EXPECT_EQ(cc[0].message, InMsg(0xB0 + channel, 1, 33));
}

// A sound played through with no track of its own sounds at the preview volume, as a new track
// would (the master level / 2 through the level law x the preview volume / 127); a track's sound
// at the track's own volume whatever the preview volume. Letting the preview-volume slider go
// plays the sound through again at the volume it was left at.
TEST_F(MidiInputTest, APlayThroughWithoutATrackSendsThePreviewVolume) {
  MakeInstrument(0, "General Midi", 0);
  WriteSound("General Midi/Bass/Fingered Bass.mdf", "33,-1,-1,-1\r\n");
  TrackRecord& bass = MakeMidiTrack(0, "General Midi/Bass/Fingered Bass.mdf");
  bass.Volume = 100;
  // At full master the preview volume is sent as it is. Master 128 gives 94 at preview 127, and at
  // 64 it gives 94 x 64 / 127 = 47, rounded down. The last case has a source track, so that
  // track's volume of 100 is sent and the preview volume of 64 plays no part.
  struct Case {
    int16_t previewVolume, master, source;
    int sent;
  } cases[] = {
      {127, 255, -1, 127}, {64, 255, -1, 64}, {0, 255, -1, 0},
      {127, 128, -1, 94},  {64, 128, -1, 47}, {64, 255, 0, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "preview volume " << c.previewVolume << ", master " << c.master
                                    << ", source " << c.source);
    MainVolume = c.previewVolume;
    SongSettings.MasterVolume = c.master;
    InputTarget.sourceTrack = c.source;
    InputTarget.soundKind = 1;
    std::snprintf(InputTarget.soundPath, sizeof InputTarget.soundPath, "%s",
                  DataPath("General Midi/Bass/Fingered Bass.mdf").c_str());
    RecordingMidiPort::Clear();
    ASSERT_EQ(StartMidiPlayThrough(), 1);
    // Controller 7 is the MIDI channel volume; the other controllers of the set-up are left out.
    std::vector<int> volumes;
    for (const MidiEvent& e : RecordingMidiPort::Events(0, 0xB0, 0xBF))
      if (e.data1() == 7) volumes.push_back(e.data2());
    // The channel's set-up may send its instrument's default first; the sound's volume comes last.
    ASSERT_FALSE(volumes.empty());
    EXPECT_EQ(volumes.back(), c.sent);
    // Stopped in every round, so that the next start sets the channel up again with the new
    // values.
    StopMidiPlayThrough();
  }

  // The slider let go at 64 while the sound plays through: it is set up again at 64.
  SongSettings.MasterVolume = 255;
  InputTarget.sourceTrack = -1;
  MainVolume = 127;
  ASSERT_EQ(StartMidiPlayThrough(), 1);
  MainVolume = 64;
  // Cleared after MainVolume has changed, so a volume found below can only come from the slider's
  // release.
  RecordingMidiPort::Clear();
  EXPECT_EQ(PointerControlRelease(62), 1);
  std::vector<int> volumes;
  for (const MidiEvent& e : RecordingMidiPort::Events(0, 0xB0, 0xBF))
    if (e.data1() == 7) volumes.push_back(e.data2());
  ASSERT_FALSE(volumes.empty());
  EXPECT_EQ(volumes.back(), 64);
  MainVolume = 127;
}

TEST_F(MidiInputTest, AnInstrumentWithoutChannelsIsToldOnce) {
  MidiInstrument& inst = MakeInstrument(0, "Module", 0);
  // Both maps must be emptied: neither a note channel nor a drum channel is left for the sound to
  // play on.
  for (int c = 0; c < 16; ++c) inst.noteChannels[c] = inst.drumChannels[c] = 0;
  WriteSound("Module/Lead.mdf", "80,-1,-1,-1\r\n");
  MakeTrack(0, 1, "");
  std::snprintf(InputTarget.soundPath, sizeof InputTarget.soundPath, "%s", DataPath("Module/Lead.mdf").c_str());
  InputTarget.soundKind = 1;
  EXPECT_EQ(StartMidiPlayThrough(), 0);
  ASSERT_EQ(g_inputTold.size(), 1u);
  EXPECT_NE(g_inputTold[0].find("There are no midi note channels defined for this instrument."), std::string::npos) << g_inputTold[0];
  // rfind with position 0 matches only at the very start, so this checks the prefix.
  EXPECT_EQ(g_inputTold[0].rfind("Module: ", 0), 0u) << "titled with the instrument's name";
  // The failed start also empties the target's sound, so there is nothing left for a further start
  // to complain about.
  EXPECT_EQ(InputTarget.soundKind, -1);
  EXPECT_STREQ(InputTarget.soundPath, "");
}

TEST(MidiMonitorLines, EachMessageInItsTextForm) {
  // The messages are packed with the status lowest: 0x00644090 is status 0x90, note 0x40 = 64,
  // velocity 0x64 = 100. Channels are shown from 1, so the low four bits 0 read as Channel 1. A
  // note-on with velocity 0 is still listed as Note On, although the input handler treats it as a
  // release.
  struct Case {
    uint32_t message;
    const char* line;
  };
  const Case cases[] = {
      {0x00644090u, "<Note On> - Channel 1 - Note 64 - Velocity 100"},
      {0x00003C9Fu, "<Note On> - Channel 16 - Note 60 - Velocity 0"},
      {0x00203C81u, "<Note Off> - Channel 2 - Note 60 - Velocity 32"},
      {0x007F07B3u, "<Controller> - Channel 4 - Controller 7 - Value 127"},
      {0x004000E0u, "<Pitch Bend> - Channel 1 - MSB 64 - LSB 0"},
      {0xFAu, "Midi Clock Start"},
      {0xFCu, "Midi Clock Stop"},
  };
  char line[96];
  for (const Case& c : cases) {
    ASSERT_TRUE(FormatMidiMonitorLine(c.message, line, sizeof line)) << c.line;
    EXPECT_STREQ(line, c.line);
  }
  EXPECT_FALSE(FormatMidiMonitorLine(0xF8u, line, sizeof line)) << "clock ticks add no line";
  // A program change (0xC0) has no text form either; false tells the caller that there is no line
  // to add.
  EXPECT_FALSE(FormatMidiMonitorLine(0x0005C0u, line, sizeof line));
}

TEST_F(MidiInputTest, TheMonitorNeedsAnInputDevice) {
  // Without a selected device the monitor explains itself in a message and stays closed.
  MidiInputDevice = NoDeviceIndex;
  OpenMidiMonitor();
  ASSERT_EQ(g_inputTold.size(), 1u);
  EXPECT_EQ(g_inputTold[0], "Midi Input Monitor: You should select a midi input device from the midi menu before using this option");
  EXPECT_FALSE(IsMidiMonitorOpen());
}

}  // namespace
