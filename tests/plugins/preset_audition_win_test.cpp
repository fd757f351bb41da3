// The preset audition as a musician hears it, under Wine through the real worker threads and the
// first waveOut device into the session's sound sink: the keyboard window ("QXKEYBOARD", its own
// procedure) on a plug-in instrument track plays the track's instrument through the preview, and
// on a ".qxs" preset it plays the preset's plug-in; each clicked key is heard at its pitch while it
// is held, and ends when it is let go.
#include <windows.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/note_preview.h"
#include "app/transport.h"
#include "base/app_state.h"
#include "base/preferences.h"
#include "engine/device_config.h"
#include "engine/output_devices.h"
#include "engine/playback.h"
#include "engine/preview_voices.h"
#include "engine/transport_timing.h"
#include "engine/worker_threads.h"
#include "midi/midi_input.h"
#include "plugins/plugin_host.h"
#include "plugins/plugin_table.h"
#include "plugins/plugin_track_state.h"
#include "plugins/plugin_tracks.h"
#include "plugins/plugin_values.h"
#include "plugins/preset_audition.h"
#include "plugins/preset_files.h"
#include "sequencer/note_recording.h"
#include "sequencer/note_window.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/keyboard_window_win.h"
#include "song/song_file.h"
#include "song/song_load.h"
#include "song/song_model.h"
#include "song/track_clipboard.h"
#include "testkit/capture/heard_pitches.h"
#include "testkit/capture/sink_capture.h"
#include "tests/plugins/host_fixture.h"
#include "tests/support/song_fixture.h"
#include "tests/support/test_support.h"
#include "ui/appearance.h"
#include "ui/scheme_bitmaps.h"

namespace preset_audition_win_test {

constexpr int kRate = 44100;

// What the keyboard window plays: a track's sound, or a file selected in the browser.
std::string g_sound;
int16_t g_soundTrack = -1;
bool AuditionedSound(char* path, int size, int16_t* track) {
  *track = g_soundTrack;
  std::snprintf(path, static_cast<size_t>(size), "%s", g_sound.c_str());
  return !g_sound.empty();
}

void PutInt32(std::string& s, int32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}

class KeyboardAuditionWine : public host_test::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    CreateUiFonts();
    CreateSchemeObjects();
    AppInstance = GetModuleHandleA(nullptr);
    WNDCLASSA wc{};
    wc.lpfnWndProc = KeyboardWindowProc;
    wc.hInstance = static_cast<HINSTANCE>(AppInstance);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = "QXKEYBOARD";
    RegisterClassA(&wc);
    library_ = Library();
    UseTable({library_}, PluginKindVstInstrument);
    ASSERT_TRUE(GrowTrackTable(4, false));
    ASSERT_TRUE(ResizeBarGrid(4, false));
    UiThreadId.store(CurrentThreadId());
    ResetWorkerSteps();
    StartWorkerThreads();
    ASSERT_EQ(WorkerThreadsStarted.load(), 1);
    ConfigureAudioDevices(1);
    SetOutputPositionSource({nullptr, nullptr, ReadMmeOutputBytes});
    DeviceLatencyMs = 200;
    ASSERT_GE(AudioDevices.mmeOutputCount, 1);
    AudioDevices.DeviceOut[0] = 0;
    SetKeyboardSoundSource(AuditionedSound);
  }
  void TearDown() override {
    DestroyKeyboardWindow();
    SetKeyboardSoundSource(nullptr);
    g_sound.clear();
    g_soundTrack = -1;
    EndPresetAudition();
    StopAllPreviews();
    StopWorkerThreads();
    UiThreadId.store(0);
    if (TrackInstance(0)) ReleasePluginInstance(&PluginTable[0], static_cast<int16_t>(Track(0).InstanceIndex));
    PreviewInstance = {-1, -1, 0};
    // The output's position counts from 0 again for the next test.
    OutputRunning = 0;
    NextMixPosition = 0;
    PreparedEnd = 0;
    SetOutputPositionSource(OutputPositionSource{});
    ResetPositionBookkeeping();
    FreeSchemeObjects();
    HostFixture::TearDown();
  }
  // The instrument of the table's one plug-in.
  virtual std::string Library() { return host_test::TestPluginPath("synthplain"); }
  static HWND Window() { return static_cast<HWND>(KeyboardWindowState.window); }
  static POINT KeyPoint(int key) {
    int l, t, r, b;
    bool black = false;
    KeyboardKeyRect(key, &l, &t, &r, &b, &black);
    const int top = KeyboardKeyAreaTop(InputTarget.mode);
    return POINT{(l + r) / 2, top + (black ? b / 2 : b - 6)};
  }
  // Holds a key for held ms, lets it go, then waits quiet ms; the key's note-slot sounds while held.
  void HoldKey(int key, int held, int quiet) {
    const POINT p = KeyPoint(key);
    SendMessageA(Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    // Key k plays note k + 24 at the song's base note (transposition "Off").
    EXPECT_GT(PreviewNoteSlots[key + 24 - PreviewNoteFirstKey].State.load(), 0) << "key " << key << " held";
    Sleep(static_cast<DWORD>(held));
    SendMessageA(Window(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    EXPECT_EQ(PreviewNoteSlots[key + 24 - PreviewNoteFirstKey].State.load(), 0) << "key " << key << " let go";
    Sleep(static_cast<DWORD>(quiet));
  }
  // Keys 45 and 57 (A 440 and A 880), each held and let go: what the sink heard.
  std::vector<double> PlayTwoKeys() {
    const std::string pcm = folder_.File("heard.pcm");
    corvina_testkit::SinkCapture capture;
    if (!capture.Start(pcm)) {
      ADD_FAILURE() << capture.error();
      return {};
    }
    Sleep(300);
    HoldKey(45, 600, 600);
    HoldKey(57, 600, 600);
    if (!capture.Stop(0.3)) ADD_FAILURE() << capture.error();
    return corvina_testkit::PitchesAfterQuiet(corvina_testkit::ReadRecordedLeft(pcm), kRate, 30);
  }
  // A preset of the plain synth: 1 program of its parameters (the first at value), no chunk; its
  // path, or empty when it could not be written.
  std::string PlainPreset(const char* name, float value) {
    std::string s(252, '\0');
    std::memcpy(&s[0], library_.data(), library_.size());
    PutInt32(s, 1);
    PutInt32(s, 0);
    PutInt32(s, 2);
    PutInt32(s, 0);
    for (const float v : {value, -1.0f}) s.append(reinterpret_cast<const char*>(&v), sizeof v);
    s += std::string(40, '\0').replace(0, 5, "Plain");
    const std::string path = folder_.File(name);
    return corvina_test::WriteWholeFile(path, s) ? path : std::string();
  }
  std::string library_;
};

TEST_F(KeyboardAuditionWine, APluginTracksInstrumentIsHeardFromTheKeyboardWindow) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  FreshPluginTrack(0, 2);
  ASSERT_NE(TrackInstance(0), nullptr);
  TrackRecord& r = Track(0);
  std::snprintf(r.Name, sizeof r.Name, "Plain");
  std::snprintf(r.FileName, sizeof r.FileName, "%s", library_.c_str());
  r.Volume = 127;
  SongHead.HighestUsedTrack = 0;
  g_sound = library_;
  g_soundTrack = 0;

  OpenKeyboardWindow(1);
  ASSERT_TRUE(Window());
  EXPECT_EQ(InputTarget.mode, 6);
  EXPECT_EQ(InputTarget.soundKind, 2);
  ASSERT_EQ(PresetAuditionMode.load(), AuditionRunning) << "the track's instrument is auditioned";
  EXPECT_TRUE(PreviewInstance.Borrowed) << "on the track's own instance";
  EXPECT_EQ(PresetAuditionTrack.load(), 0);

  const std::vector<double> heard = PlayTwoKeys();
  ASSERT_EQ(heard.size(), 2u) << "two notes, each ending when its key is let go";
  EXPECT_NEAR(heard[0], 440.0, 440.0 * 0.03);
  EXPECT_NEAR(heard[1], 880.0, 880.0 * 0.03);

  // Closing the window ends the audition; the track keeps its instance.
  DestroyKeyboardWindow();
  EXPECT_EQ(PresetAuditionMode.load(), AuditionOff);
  EXPECT_NE(TrackInstance(0), nullptr);
}

TEST_F(KeyboardAuditionWine, ASelectedPresetIsHeardOnItsPluginFromTheKeyboardWindow) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  g_sound = PlainPreset("Plain.qxs", 0.5f);
  ASSERT_FALSE(g_sound.empty());
  g_soundTrack = -1;

  OpenKeyboardWindow(1);
  ASSERT_TRUE(Window());
  EXPECT_EQ(InputTarget.mode, 6);
  ASSERT_EQ(PresetAuditionMode.load(), AuditionRunning) << "the preset is auditioned";
  EXPECT_FALSE(PreviewInstance.Borrowed) << "on the preview's own instance";
  EXPECT_EQ(PreviewInstance.Plugin, 0);
  PluginInstance* in = nullptr;
  ASSERT_TRUE(FindTrackPluginInstance(-1, nullptr, &in, nullptr));
  const double before = in->SamplePosition;

  const std::vector<double> heard = PlayTwoKeys();
  EXPECT_GT(in->SamplePosition, before + kRate) << "the preview renders the preset's plug-in";
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_NEAR(heard[0], 440.0, 440.0 * 0.03);
  EXPECT_NEAR(heard[1], 880.0, 880.0 * 0.03);

  // Another sound for the keyboard ends the audition.
  g_sound = folder_.File("absent.wav");
  UpdateInputTarget(1);
  EXPECT_EQ(PresetAuditionMode.load(), AuditionOff);
}

// With a plug-in instrument track's editor open the keys of the note input (here a MIDI
// keyboard's note) play the track's own instrument through the preview; when the
// editor closes the keys leave it and the audition ends.
TEST_F(KeyboardAuditionWine, TheKeysPlayTheInstrumentWhoseEditorIsOpen) {
  FreshPluginTrack(0, 2);
  PluginInstance* own = TrackInstance(0);
  ASSERT_NE(own, nullptr);
  TrackRecord& r = Track(0);
  // The track's sound: a preset of its plug-in.
  const std::string preset = PlainPreset("Plain.qxs", 0.5f);
  ASSERT_FALSE(preset.empty());
  std::snprintf(r.FileName, sizeof r.FileName, "%s", preset.c_str());
  SongHead.HighestUsedTrack = 0;
  HWND frame = CreateWindowExA(0, "STATIC", "Plain", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                               static_cast<HINSTANCE>(AppInstance), nullptr);
  ASSERT_TRUE(frame);
  own->EditorOpen = 1;
  own->EditorFrame = frame;
  UpdateInputTarget(0);
  ASSERT_EQ(InputTarget.mode, 3);
  EXPECT_EQ(InputTarget.track, 0);
  ASSERT_EQ(PresetAuditionMode.load(), AuditionRunning) << "the track's instrument is auditioned";
  EXPECT_TRUE(PreviewInstance.Borrowed) << "on the track's own instance";
  EXPECT_EQ(PresetAuditionTrack.load(), 0);
  DispatchNoteInput(60, 1, 100, 2);
  int sounding = 0;
  for (PreviewNoteSlot& s : PreviewNoteSlots) sounding += s.State.load() > 0 ? 1 : 0;
  EXPECT_EQ(sounding, 1) << "the note sounds on the instrument";
  DispatchNoteInput(60, 0, 0, 2);
  // An audition that ended (as when the song played) starts again at the next choice.
  EndPresetAudition();
  UpdateInputTarget(0);
  EXPECT_EQ(PresetAuditionMode.load(), AuditionRunning);
  EXPECT_EQ(PresetAuditionTrack.load(), 0);

  // Another track of the same preset, its editor open in place of the first: its own instrument.
  FreshPluginTrack(1, 2);
  PluginInstance* other = TrackInstance(1);
  ASSERT_NE(other, nullptr);
  std::snprintf(Track(1).FileName, sizeof Track(1).FileName, "%s", preset.c_str());
  SongHead.HighestUsedTrack = 1;
  own->EditorOpen = 0;
  own->EditorFrame = nullptr;
  other->EditorOpen = 1;
  other->EditorFrame = frame;
  UpdateInputTarget(0);
  ASSERT_EQ(InputTarget.track, 1);
  EXPECT_EQ(PresetAuditionTrack.load(), 1) << "the audition moved to the other track";

  // The instance going (its track removed) ends the audition first: the preview never renders an
  // instance that is gone.
  ReleasePluginInstance(&PluginTable[0], static_cast<int16_t>(Track(1).InstanceIndex));
  EXPECT_EQ(PresetAuditionMode.load(), AuditionOff);
  EXPECT_EQ(other->EditorOpen, 0);
  DestroyWindow(frame);
  UpdateInputTarget(0);
  EXPECT_EQ(InputTarget.mode, -1);
  EXPECT_EQ(PresetAuditionMode.load(), AuditionOff);
  EXPECT_NE(TrackInstance(0), nullptr) << "the first track keeps its instance";
}

// The other ways a track's own instrument is heard through the preview play it as it stands
// too: the sound refresh after a value of the track changed (with the mouse preview on), and
// step entry starting in the track's note window. Neither puts the track's preset file over the
// value the instrument was turned to.
TEST_F(KeyboardAuditionWine, TheRefreshAndNoteRecordingPlayTheInstrumentAsItWasTurned) {
  struct Case {
    const char* what;
    void (*start)();
    void (*end)();
  };
  const Case cases[] = {
      {"the sound refresh",
       [] {
         PreviewType = 2;
         TrackSoundRefreshTrack = 0;
         RefreshTrackSound();
       },
       [] {
         StopPreview();
         EndPresetAudition();
         PreviewType = 0;
       }},
      {"step entry in the note window",
       [] {
         NoteWindowTrack = 0;
         StartNoteRecordingMode(2);
       },
       [] {
         StopNoteRecordingMode();
         NoteWindowTrack = -1;
       }},
  };
  FreshPluginTrack(0, 2);
  PluginInstance* in = TrackInstance(0);
  ASSERT_NE(in, nullptr);
  const std::string preset = PlainPreset("Plain.qxs", 0.5f);
  ASSERT_FALSE(preset.empty());
  std::snprintf(Track(0).FileName, sizeof Track(0).FileName, "%s", preset.c_str());
  SongHead.HighestUsedTrack = 0;
  for (const Case& c : cases) {
    SetPluginParameter(in, 0, 0.9f);
    c.start();
    EXPECT_EQ(PresetAuditionMode.load(), AuditionRunning) << c.what;
    EXPECT_TRUE(PreviewInstance.Borrowed) << c.what;
    EXPECT_NEAR(in->Effect->getParameter(in->Effect, 0), 0.9f, 1e-4f) << c.what << " put the preset over the turn";
    c.end();
  }
}

// The keyboard window plays the instrument of track 2; track 0, above it, is deleted as the Edit
// menu's Delete does. The keys stay on the instrument of the track they had (now track 1), heard
// with that track's settings.
TEST_F(KeyboardAuditionWine, ATrackRemovedAboveLeavesTheKeysOnTheirTrack) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  for (int t = 0; t < 3; ++t) {
    FreshPluginTrack(t, 2);
    ASSERT_NE(TrackInstance(t), nullptr);
    TrackRecord& r = Track(t);
    std::snprintf(r.Name, sizeof r.Name, "%s", t == 2 ? "Target" : "Other");
    std::snprintf(r.FileName, sizeof r.FileName, "%s", library_.c_str());
    r.Volume = 127;
  }
  SongHead.HighestUsedTrack = 2;
  PluginInstance* target = TrackInstance(2);
  SetKeyboardSoundSource(corvina_test::TargetTrackSound);
  OpenKeyboardWindow(1);
  ASSERT_TRUE(Window());
  ASSERT_EQ(InputTarget.mode, 6);
  ASSERT_EQ(InputTarget.track, 2);
  ASSERT_EQ(PresetAuditionTrack.load(), 2);

  TrackSelectFlags[0] = 1;
  CutOrDeleteSelection(0, 0);
  ASSERT_STREQ(Track(1).Name, "Target");
  ASSERT_EQ(TrackInstance(1), target);
  EXPECT_EQ(InputTarget.mode, 6);
  EXPECT_EQ(InputTarget.track, 1) << "the keys' track number was left behind";
  EXPECT_EQ(InputTarget.sourceTrack, 1);
  ASSERT_EQ(PresetAuditionMode.load(), AuditionRunning);
  EXPECT_EQ(PresetAuditionTrack.load(), 1) << "the audition plays with another track's settings";
  PluginInstance* in = nullptr;
  ASSERT_TRUE(FindTrackPluginInstance(-1, nullptr, &in, nullptr));
  EXPECT_EQ(in, target) << "the preview plays the track's own instrument";

  const std::vector<double> heard = PlayTwoKeys();
  ASSERT_EQ(heard.size(), 2u) << "two notes, each ending when its key is let go";
  EXPECT_NEAR(heard[0], 440.0, 440.0 * 0.03);
  EXPECT_NEAR(heard[1], 880.0, 880.0 * 0.03);
  DestroyKeyboardWindow();
  SetKeyboardSoundSource(AuditionedSound);
  for (int t = 0; t < 2; ++t)
    if (TrackInstance(t) && t > 0) ReleasePluginInstance(&PluginTable[0], static_cast<int16_t>(Track(t).InstanceIndex));
}

#ifdef ORIEL_PLUGIN_PATH

// orielsynth on a track whose sound is a preset of it.
class OrielKeyboardAuditionWine : public KeyboardAuditionWine {
 protected:
  static constexpr int kSustain = 19;  // "Amp-Env Sustain"
  std::string Library() override {
    std::string path = ORIEL_PLUGIN_PATH;
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
  static float Sustain(PluginInstance* in) { return in->Effect->getParameter(in->Effect, kSustain); }
  // A one-program preset of the instance's values as they are, its sustain at sustain.
  std::string OrielPreset(PluginInstance* in, const char* name, float sustain) {
    std::vector<float> values(static_cast<size_t>(in->Effect->numParams));
    for (size_t p = 0; p < values.size(); ++p)
      values[p] = in->Effect->getParameter(in->Effect, static_cast<int32_t>(p));
    values[kSustain] = sustain;
    const std::string path = folder_.File(name);
    const bool written = WritePluginPresetFile(path.c_str(), library_.c_str(), 1, 0, in->Effect->numParams, 0,
                                               values.data(), static_cast<uint32_t>(values.size() * sizeof(float)),
                                               nullptr, 0);
    return written ? path : std::string();
  }
};

// The musician chose a preset for the track, turned the sustain down on the instrument since (not
// saved into the song yet), and plays the keyboard window: the keys play the instrument as it was
// turned, the turn is still there afterwards, and the song saved then keeps it.
TEST_F(OrielKeyboardAuditionWine, ATurnedParameterSurvivesTheKeyboardWindowsAuditionAndTheSave) {
  std::string why;
  if (!corvina_testkit::SinkCapture::Available(&why)) GTEST_SKIP() << why;
  FreshPluginTrack(0, 2);
  PluginInstance* in = TrackInstance(0);
  ASSERT_NE(in, nullptr) << "orielsynth did not load";
  const std::string preset = OrielPreset(in, "Oriel.qxs", 0.9f);
  ASSERT_FALSE(preset.empty());
  TrackRecord& r = Track(0);
  std::snprintf(r.Name, sizeof r.Name, "Oriel");
  std::snprintf(r.FileName, sizeof r.FileName, "%s", preset.c_str());
  r.Volume = 127;
  SongHead.HighestUsedTrack = 0;
  SetPluginParameter(in, kSustain, 0.9f);
  SaveTrackPluginState(0, 1);
  // The turn, made on the instrument after the preset.
  SetPluginParameter(in, kSustain, 0.2f);
  ASSERT_NEAR(Sustain(in), 0.2f, 1e-4f);
  // The keyboard window plays the track's sound (the browser serves the track).
  g_sound = preset;
  g_soundTrack = 0;

  OpenKeyboardWindow(1);
  ASSERT_TRUE(Window());
  EXPECT_EQ(InputTarget.mode, 6);
  ASSERT_EQ(PresetAuditionMode.load(), AuditionRunning);
  EXPECT_TRUE(PreviewInstance.Borrowed) << "on the track's own instance";
  EXPECT_NEAR(Sustain(in), 0.2f, 1e-4f) << "the preset file was put over the turned instrument";
  const std::vector<double> heard = PlayTwoKeys();
    // The instrument is heard (the first key may fall before a busy machine's output has started).
  ASSERT_FALSE(heard.empty()) << "nothing was heard";
  EXPECT_NEAR(heard.back(), 880.0, 880.0 * 0.03);
  DestroyKeyboardWindow();
  EXPECT_EQ(PresetAuditionMode.load(), AuditionOff);
  ASSERT_EQ(TrackInstance(0), in);
  EXPECT_NEAR(Sustain(in), 0.2f, 1e-4f);

  // Saved (the track takes its instrument's state, as the host stores it), the instance thrown
  // away and the song opened again: the turned sustain comes back.
  SaveTrackPluginState(0, 1);
  const std::string song = folder_.File("turned.trk");
  ASSERT_TRUE(SaveSongFile(song.c_str(), SaveModeSilent));
  ReleasePluginInstance(&PluginTable[0], static_cast<int16_t>(Track(0).InstanceIndex));
  ASSERT_EQ(TrackInstance(0), nullptr);
  ASSERT_TRUE(LoadSongFile(song.c_str(), 0, 0, 0));
  PluginInstance* again = TrackInstance(0);
  ASSERT_NE(again, nullptr);
  EXPECT_NEAR(Sustain(again), 0.2f, 1e-4f);
}

#endif

}  // namespace preset_audition_win_test
