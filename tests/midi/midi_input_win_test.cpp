// MIDI input under Wine through the input layer: a loopback device posts a written stream of
// messages to its callback window as a driver does, the main window's handler routes them: notes
// sound through the track's MIDI sound, the monitor lists every message in its text form,
// controllers reach their learned tracks, MIDI Start presses OK only in the cue prompt and MIDI
// Stop restarts the song.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/main_window_win.h"
#include "app/transport.h"
#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "engine/device_config.h"
#include "midi/midi_input.h"
#include "midi/midi_input_device.h"
#include "midi/midi_monitor.h"
#include "midi/midi_output.h"
#include "mixer/mixer_strips.h"
#include "samples/effect_curves.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "song/song_model.h"
#include "songview/grid_cells.h"
#include "songview/track_grouping.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiEvent;
using corvina_test::MidiFixture;
using corvina_test::RecordingMidiPort;

// The loopback input device: its open keeps the callback window, and Play posts what a keyboard
// would send, as MIM_DATA messages of the device.
HWND g_callback = nullptr;
int LoopCount() { return 1; }
bool LoopName(int, char* out, size_t size) {
  std::snprintf(out, size, "Loopback In");
  return true;
}
int LoopOpen(int, WindowHandle window, uintptr_t* handle, char*, size_t) {
  g_callback = static_cast<HWND>(window);
  *handle = 0x5151;
  return 0;
}
void LoopNothing(uintptr_t) {}
bool LoopAdd(uintptr_t, void*, uint8_t*, uint32_t) { return true; }
uint32_t LoopRecorded(const void*) { return 0; }
void LoopUnprepare(uintptr_t, void*) {}
const MidiInDeviceCalls kLoopIn = {LoopCount, LoopName, LoopOpen, LoopNothing, LoopNothing, LoopNothing,
                                   LoopNothing, LoopAdd, LoopRecorded, LoopUnprepare};

void PlayIn(std::initializer_list<uint32_t> stream) {
  for (uint32_t m : stream) PostMessageA(g_callback, MidiInDataMessage, 0x5151, static_cast<LPARAM>(m));
}
void Pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// The main window: MIDI input's messages go to the program's own handler.
LRESULT CALLBACK InputWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == MidiInDataMessage || message == MidiInLongDataMessage) return MainWindowProc(window, message, wParam, lParam);
  return DefWindowProcA(window, message, wParam, lParam);
}

// Closes a dialog of the thread by its title (the guard against a test that would wait for ever).
void CALLBACK CloseDialogsLater(HWND, UINT, UINT_PTR, DWORD) {
  for (const char* title : {"Cue on Song Start", "Another Question"}) {
    HWND d = FindWindowA("#32770", title);
    if (d) PostMessageA(d, WM_COMMAND, IDCANCEL, 0);
  }
}

uint32_t Msg(int status, int data1, int data2) {
  return static_cast<uint32_t>(status) | static_cast<uint32_t>(data1) << 8 | static_cast<uint32_t>(data2) << 16;
}

class MidiInputWin : public MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    WNDCLASSA wc{};
    wc.lpfnWndProc = InputWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "MIDIINPUTTEST";
    RegisterClassA(&wc);
    window_ = CreateWindowExA(0, "MIDIINPUTTEST", "Corvina", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200,
                              nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    MainWindow = window_;
    StartupInProgress = 0;
    SetMidiInDeviceCalls(&kLoopIn);
    MidiKeyboardOn = 1;
    MidiInputDevice = 0;
    KeyboardVelocity = 1;
    KeyboardOffsetSetting = 0;
    ControllerDriftSetting = 0;
    OpenMidiInput();
    ASSERT_EQ(MidiInputState.open, 1);
    ASSERT_EQ(g_callback, window_);
  }
  void TearDown() override {
    CloseMidiMonitor();
    StopMidiPlayThrough();
    CloseMidiInput();
    StopPlay(0);
    CueSongSetting = 0;
    KeyboardStart = 0;
    NoteWindowTrack = -1;
    InputTarget = InputTargetRecord{-1, -1, nullptr, "", -1, -1, 0, 0, 0};
    SetMidiInDeviceCalls(nullptr);
    MidiKeyboardOn = 0;
    DestroyWindow(window_);
    MainWindow = nullptr;
    Pump();
    MidiFixture::TearDown();
  }
  HWND window_ = nullptr;
};

TEST_F(MidiInputWin, NotesSoundThroughTheTracksMidiSoundAndTheMonitorListsThem) {
  MakeInstrument(0, "General Midi", 0);
  WriteSound("General Midi/Piano/Acoustic Piano.mdf", "0,-1,-1,-1\r\n");
  TrackRecord& piano = MakeMidiTrack(0, "General Midi/Piano/Acoustic Piano.mdf");
  UpdateLastUsedTrack();
  NoteWindowTrack = 0;
  NoteView.keysShown = 73;
  NoteView.lowestKey = 0;
  UpdateInputTarget(1);
  ASSERT_EQ(InputTarget.mode, 5);
  ASSERT_EQ(MidiPlayThroughActive, 1);
  OpenMidiMonitor();
  ASSERT_TRUE(IsMidiMonitorOpen());
  HWND list = GetDlgItem(static_cast<HWND>(MidiMonitorWindow), MidiMonitorListId);
  ASSERT_NE(list, nullptr);
  RecordingMidiPort::Clear();
  PlayIn({Msg(0x90, 64, 100), Msg(0x80, 64, 0), 0xFA, Msg(0xE0, 0, 0x40), 0xF8});
  Pump();
  const std::vector<MidiEvent> on = RecordingMidiPort::Events(0, 0x90, 0x9F);
  ASSERT_EQ(on.size(), 1u);
  EXPECT_EQ(on[0].status(), 0x90 + piano.MidiChannel);
  EXPECT_EQ(on[0].data2(), 100);
  const std::vector<MidiEvent> off = RecordingMidiPort::Events(0, 0x80, 0x8F);
  ASSERT_FALSE(off.empty());
  EXPECT_EQ(off[0].data1(), on[0].data1());

  const char* expected[] = {"<Note On> - Channel 1 - Note 64 - Velocity 100",
                            "<Note Off> - Channel 1 - Note 64 - Velocity 0", "Midi Clock Start",
                            "<Pitch Bend> - Channel 1 - MSB 64 - LSB 0"};
  ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 4);
  for (int i = 0; i < 4; ++i) {
    char line[128] = {};
    SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(line));
    EXPECT_STREQ(line, expected[i]);
  }
  EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 3) << "the newest line is selected";
  // The time from a note's arrival on the window to its play-through message leaving, for the
  // report (a figure, not a limit: speed goals are the benchmarks').
  LARGE_INTEGER frequency, before, after;
  QueryPerformanceFrequency(&frequency);
  double worst = 0, total = 0;
  for (int i = 0; i < 50; ++i) {
    RecordingMidiPort::Clear();
    QueryPerformanceCounter(&before);
    HandleMidiInputMessage(Msg(0x90, 40 + i % 20, 90));
    QueryPerformanceCounter(&after);
    const double us = static_cast<double>(after.QuadPart - before.QuadPart) * 1e6 / static_cast<double>(frequency.QuadPart);
    worst = us > worst ? us : worst;
    total += us;
    PlayIn({Msg(0x80, 40 + i % 20, 0)});
    Pump();
  }
  std::printf("[ figure ] MIDI input to play-through under Wine: mean %.1f us, worst %.1f us\n", total / 50, worst);

  // Esc in the list closes the monitor; opening it twice closes it too.
  SendMessageA(list, WM_KEYDOWN, VK_ESCAPE, 0);
  Pump();
  EXPECT_FALSE(IsMidiMonitorOpen());
  OpenMidiMonitor();
  OpenMidiMonitor();
  EXPECT_FALSE(IsMidiMonitorOpen());
}

std::vector<int> g_winRecorded;
void RecordWinNote(int row, int on, int velocity, int) {
  g_winRecorded.insert(g_winRecorded.end(), {row, on, velocity});
}

TEST_F(MidiInputWin, WhileNoteRecordingRunsNotesGoToTheRecorder) {
  g_winRecorded.clear();
  NoteRecordingActive = 1;
  NoteView.keysShown = 73;
  NoteView.lowestKey = 0;
  SetNoteRecordingSink(RecordWinNote);
  UpdateInputTarget(1);
  ASSERT_EQ(InputTarget.mode, 0);
  PlayIn({Msg(0x90, 60, 77), Msg(0x90, 60, 0)});
  Pump();
  SetNoteRecordingSink(nullptr);
  NoteRecordingActive = 0;
  EXPECT_EQ(g_winRecorded, (std::vector<int>{36, 1, 77, 36, 0, 0}));
}

TEST_F(MidiInputWin, ControllersReachTheirLearnedTracks) {
  AllocateEffectCurveCache();
  MakeTrack(2, TrackKindEffect).SubKind = 7;
  UpdateLastUsedTrack();
  for (int t = 0; t < 999; ++t) LearnChannel[t] = -1;
  LearnChannel[2] = 0;
  LearnedController[2] = 11;
  PlayIn({Msg(0xB0, 11, 55)});
  Pump();
  EXPECT_EQ(GetGridCell(0, 2), EffectCellValueBase + 55);
  LearnChannel[2] = -1;
  FreeEffectCurveCache();
}

TEST_F(MidiInputWin, MidiStartPressesOkInTheCuePromptOnly) {
  MakeSampleTrack(0, 33);
  for (int row = 0; row < 4; ++row) SetCell(row, 0, 1);
  UpdateLastUsedTrack();
  SetMessageAnswerHook(nullptr);
  const UINT_PTR guard = SetTimer(nullptr, 0, 1500, CloseDialogsLater);
  CueSongSetting = 1;
  KeyboardStart = 1;
  PlayIn({0xFA});
  StartPlay(0);
  EXPECT_EQ(IsPlaying.load(), 1) << "the Start pressed OK in the prompt";
  StopPlay(0);

  // While another dialog is active a Start presses nothing in it.
  CueWaiting = 1;
  PlayIn({0xFA});
  const int answer = ShowAppMessage(window_, "Something else?", "Another Question", MessageOkCancel);
  CueWaiting = 0;
  EXPECT_EQ(answer, AnswerCancel) << "only the guard closed it";
  KillTimer(nullptr, guard);
}

TEST_F(MidiInputWin, MidiStopRestartsThePlayingSongOnlyWithCueOnSongStart) {
  MakeSampleTrack(0, 33);
  for (int row = 0; row < 4; ++row) SetCell(row, 0, 1);
  UpdateLastUsedTrack();
  UseRecordingOutput();
  StartPlay(0);
  ASSERT_EQ(IsPlaying.load(), 1);
  const int closes = Output().closes;
  PlayIn({0xFC});
  Pump();
  EXPECT_EQ(Output().closes, closes) << "without the option nothing happens";
  CueSongSetting = 1;
  PlayIn({0xFC});
  Pump();
  EXPECT_EQ(IsPlaying.load(), 1);
  EXPECT_EQ(Output().closes, closes + 1) << "stopped and started again";
}

// While the song window (or a mixer) is in front, the selected instrument track takes the keys
// through its plug-in; another window in front, or the note window on that track, does not.
TEST_F(MidiInputWin, TheSelectedInstrumentTrackTakesTheKeysWhileTheSongWindowIsInFront) {
  MakeTrack(1, 2, "Synth.qxs");  // an instrument track: its plug-in named by its file
  MakeTrack(2, 1, "");
  UpdateLastUsedTrack();
  TrackSelectFlags[1] = 1;
  SetForegroundWindow(window_);
  SetActiveWindow(window_);
  Pump();
  ASSERT_EQ(GetActiveWindow(), window_);
  int16_t track = -1;
  EXPECT_EQ(FindActivePluginEditor(&track), window_);
  EXPECT_EQ(track, 1);
  UpdateInputTarget(0);
  EXPECT_EQ(InputTarget.mode, 3);
  EXPECT_EQ(InputTarget.track, 1);
  EXPECT_EQ(InputTarget.pluginCapture, 1);

  // A track that is not an instrument is not taken.
  TrackSelectFlags[1] = 0;
  TrackSelectFlags[2] = 1;
  EXPECT_EQ(FindActivePluginEditor(&track), nullptr);
  EXPECT_EQ(track, -1);
  TrackSelectFlags[2] = 0;
  TrackSelectFlags[1] = 1;

  // The note window on the track plays it itself.
  NoteWindowTrack = 1;
  EXPECT_EQ(FindActivePluginEditor(&track), nullptr);
  NoteWindowTrack = -1;

  // Another window in front.
  HWND other = CreateWindowExA(0, "MIDIINPUTTEST", "Other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 200, 100,
                               nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  SetForegroundWindow(other);
  SetActiveWindow(other);
  Pump();
  ASSERT_EQ(GetActiveWindow(), other);
  EXPECT_EQ(FindActivePluginEditor(&track), nullptr);
  DestroyWindow(other);
  TrackSelectFlags[1] = 0;
}

}  // namespace
