// Effect-track setup and the chain: grouping of effect tracks under their sound, the option table,
// the presence map, the rebuild of a loaded song's effect kinds, preset paths built from hostile
// names, and effect files read with their lengths checked.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/file_io.h"
#include "song/song_model.h"
#include "engine/device_config.h"
#include "samples/effect_chain.h"
#include "samples/effect_curves.h"
#include "samples/effect_files.h"
#include "samples/effect_state.h"
#include "tests/samples/effect_fixture.h"
#include "tests/samples/stream_fixture.h"
#include "tests/support/test_support.h"

namespace effect_test {
namespace {

class EffectChainTest : public EffectFixture {
 protected:
  // A buffer whose left channel is 1000 and right -200.
  static std::vector<float> LeftRight(int frames) {
    std::vector<float> b(static_cast<size_t>(frames) * 2);
    for (int i = 0; i < frames; ++i) {
      b[2 * i] = 1000;
      b[2 * i + 1] = -200;
    }
    return b;
  }
  static TrackRecord& Swap(int t) {
    TrackRecord& r = EffectTrack(t, "Stereo", EffectStereo);
    r.TrackParameter = 1;  // the blend kernel, not the pan
    SetValue(t, 0, 127);
    return r;
  }
};

TEST_F(EffectChainTest, RunsEndAtTheNextSoundAndStepOverPluginInstruments) {
  SoundTrack(0);
  Swap(1);
  TrackRecord& plugin = MakeTrack(2, 2, "C:\\synth.dll");
  plugin.PluginNoteTrack = 1;  // a plug-in instrument track inside the run
  Swap(3);
  Swap(4);
  SoundTrack(5);
  Swap(6);
  MixBuffersPerBar.store(1);
  const int frames = 3840;
  std::vector<float> b = LeftRight(frames);
  ASSERT_TRUE(ApplyTrackEffects(0, b.data(), 0, 0, frames, 1));
  // Three swaps (1, 3 and 4), not the one under track 5.
  EXPECT_FLOAT_EQ(b[100], -200);
  EXPECT_FLOAT_EQ(b[101], 1000);
  std::vector<float> c = LeftRight(frames);
  ASSERT_TRUE(ApplyTrackEffects(5, c.data(), 0, 0, frames, 1));
  EXPECT_FLOAT_EQ(c[100], -200);
  // Disabled, off and held tracks do not run.
  Track(4).Enabled = 0;
  std::vector<float> d = LeftRight(frames);
  ASSERT_TRUE(ApplyTrackEffects(0, d.data(), 0, 0, frames, 1));
  EXPECT_FLOAT_EQ(d[100], 1000);
  EXPECT_EQ(TrackEffectsActivity(0, 0), 1);
  EXPECT_EQ(TrackEffectsActivity(0, 5), 1);
}

TEST_F(EffectChainTest, OptionTableDecidesWhatTheChainRuns) {
  SoundTrack(0);
  TrackRecord& stereo = Swap(1);
  const int frames = 3840;
  MixBuffersPerBar.store(1);
  struct Case {
    int code, option;
    bool runs;
  } cases[] = {{EffectStereo, 0, false},  {EffectStereo, 1, true},       {EffectReverse, 1, false},
               {EffectPitchShift, 1, false}, {EffectVolume, 0, false}, {EffectDelay, 0, false}};
  for (const Case& c : cases) {
    stereo.SubKind = static_cast<uint8_t>(c.code);
    stereo.TrackParameter = static_cast<int16_t>(c.option);
    std::vector<float> b = LeftRight(frames);
    ASSERT_TRUE(ApplyTrackEffects(0, b.data(), 0, 0, frames, 1));
    bool changed = b[100] != 1000;
    EXPECT_EQ(changed, c.runs && c.code == EffectStereo) << "code " << c.code << " option " << c.option;
    EXPECT_EQ(TrackEffectsActivity(0, 0), c.runs ? 1 : 0) << "code " << c.code << " option " << c.option;
  }
  // An echo has a tail.
  stereo.SubKind = EffectEcho;
  stereo.TrackParameter = 1;
  stereo.TimingOffset = 100;
  EXPECT_EQ(TrackEffectsActivity(0, 0), 2);
}

// A song effect's device byte d: 1..devices runs it on device d only, 0 on every device, a
// byte past the devices on the first; a device not in use is never processed.
TEST_F(EffectChainTest, SongEffectsFollowTheirDeviceByte) {
  TrackRecord& top = Swap(0);  // above every sound: the song's own
  SoundTrack(1);
  MixBuffersPerBar.store(1);
  const int32_t keptDevice = AudioDevices.DeviceOut[1];
  AudioDevices.DeviceOut[1] = 1;
  OutputSlotsInUse = 2;
  OutputSlotUse[1] = 1;
  const int frames = 1000;
  struct Case {
    int device;
    bool first, second;
  } cases[] = {{0, true, true}, {1, true, false}, {2, false, true}, {3, true, false}};
  auto run = [&](int device) {
    top.OutputDevice = static_cast<int8_t>(device);
    std::vector<float> both = LeftRight(frames);
    std::vector<float> second = LeftRight(frames);
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_TRUE(ApplyTrackEffects(-1, both.data(), 0, 0, frames, 2));
    return std::make_pair(both[0] == -200, both[2 * frames] == -200);  // swapped: processed
  };
  for (const Case& c : cases) {
    auto [first, second] = run(c.device);
    EXPECT_EQ(first, c.first) << "device byte " << c.device;
    EXPECT_EQ(second, c.second) << "device byte " << c.device;
  }
  // The second device out of use: every byte leaves it alone.
  OutputSlotUse[1] = 0;
  for (int device : {0, 2}) EXPECT_FALSE(run(device).second) << "device byte " << device;
  OutputSlotsInUse = 1;
  AudioDevices.DeviceOut[1] = keptDevice;
}

// An automation track of the owner's mixer runs in the chain as a Tone Control: setting 2 the
// bass, 3 the treble; the level and pan settings (0 and 1) are not the chain's.
TEST_F(EffectChainTest, MixerAutomationOfBassAndTrebleRunsAsToneControl) {
  SoundTrack(0);
  TrackRecord& a = EffectTrack(1, "Bass", EffectAutomation);
  a.AutomationTarget = 4;
  SetValue(1, 0, 127);
  MixBuffersPerBar.store(1);
  const int frames = 8820;
  struct Case {
    int setting;
    double hz, from, to;  // the tone's gain lies between from and to
  } cases[] = {{2, 60, 1.8, 2.1},    {2, 10000, 0.9, 1.1}, {3, 10000, 1.6, 2.1},
               {3, 60, 0.9, 1.1},    {0, 60, 1.0, 1.0},    {1, 10000, 1.0, 1.0}};
  for (const Case& c : cases) {
    a.TrackParameter = static_cast<int16_t>(c.setting);
    ResetTrackEffectStates(-1);
    std::vector<float> tone = Tone(frames, c.hz), in = tone;
    ASSERT_TRUE(ApplyTrackEffects(0, tone.data(), 0, 0, frames, 1));
    const double gain = Rms(tone, 2000, frames) / Rms(in, 2000, frames);
    EXPECT_GE(gain, c.from) << "setting " << c.setting << " at " << c.hz << " Hz";
    EXPECT_LE(gain, c.to) << "setting " << c.setting << " at " << c.hz << " Hz";
    if (c.setting < 2) EXPECT_EQ(tone, in) << "setting " << c.setting;
  }
}

TEST_F(EffectChainTest, PresenceMapAndActivityAtABar) {
  SoundTrack(0);
  EffectTrack(1, "Volume", EffectVolume);
  SetValue(1, 2, 100);
  SetStop(1, 3);
  EffectTrack(2, "Echo", EffectEcho);
  EXPECT_TRUE(BuildEffectPresenceMap(0));
  EXPECT_EQ(EffectPresenceMap.Rows[0][EffectVolume], 1);
  EXPECT_EQ(EffectPresenceMap.Rows[0][EffectEcho], 1);
  EXPECT_EQ(EffectPresenceMap.Rows[0][EffectFilter], 0);
  EXPECT_FALSE(IsEffectActiveAtBar(0, 0, 1, EffectClassLevelPan));
  EXPECT_TRUE(IsEffectActiveAtBar(0, 0, 2, EffectClassLevelPan));
  EXPECT_TRUE(IsEffectActiveAtBar(0, 0, 3, EffectClassLevelPan));   // the stop's fade bar
  EXPECT_FALSE(IsEffectActiveAtBar(0, 0, 4, EffectClassLevelPan));
  EXPECT_TRUE(IsEffectActiveAtBar(0, 0x8000, 4, EffectClassLevelPan));  // the bar before counts
  EXPECT_FALSE(IsEffectActiveAtBar(0, 0, 2, EffectClassNotes));
  // The song row: top-level effects of the song's kinds only.
  TrackRecord& top = EffectTrack(3, "Echo", EffectEcho);
  (void)top;
  EXPECT_FALSE(BuildEffectPresenceMap(-1));
}

// The song's row counts the effects above every sound of the song's kinds (Reverse, Volume,
// Stereo, Reverb and Echo), and nothing else.
TEST_F(EffectChainTest, SongRowCountsTopLevelEffectsOfTheSongsKinds) {
  TrackRecord& top = EffectTrack(0, "Volume", EffectVolume);
  SoundTrack(1);
  EffectTrack(2, "Stereo", EffectStereo);  // under the sound: its own
  struct Case {
    int code;
    bool counted;
  } cases[] = {{EffectVolume, true},  {EffectStereo, true},     {EffectReverse, true},
               {EffectReverb, true},  {EffectEcho, true},       {EffectFilter, false},
               {EffectFlanger, false}, {EffectPitchShift, false}, {EffectCompressor, false}};
  for (const Case& c : cases) {
    top.SubKind = static_cast<uint8_t>(c.code);
    EXPECT_EQ(BuildEffectPresenceMap(-1), c.counted) << "code " << c.code;
    EXPECT_EQ(EffectPresenceMap.Rows[PresenceSongRow][c.code], c.counted ? 1 : 0) << "code " << c.code;
    EXPECT_EQ(EffectPresenceMap.SongAny, c.counted ? 1 : 0) << "code " << c.code;
    EXPECT_EQ(EffectPresenceMap.Rows[PresenceSongRow][EffectStereo], c.code == EffectStereo ? 1 : 0);
  }
  // Switched off, it is not there.
  top.SubKind = EffectVolume;
  top.Enabled = 0;
  EXPECT_FALSE(BuildEffectPresenceMap(-1));
}

TEST_F(EffectChainTest, RebuildDerivesKindsFromNamesAfterALoad) {
  SoundTrack(0);
  struct Case {
    const char* name;
    const char* preset;
    int code;
    const char* finalName;
  } cases[] = {
      {"Echo", "C:\\fx\\Echo.qx3", EffectEcho, "Echo"},
      {"Pan", "C:\\fx\\Stereo.qx3", EffectStereo, "Stereo"},
      {"Delay", "", EffectDelay, "Delay"},
      // Without a preset only "Delay" and "Note Settings" are looked up; a name nothing knows
      // (a plug-in or instrument not installed here) keeps the kind it was saved with.
      {"Echo", "", 77, "Echo"},
      {"XG Reverb", "C:\\fx\\XG Reverb.qx3", 77, "XG Reverb"},
      {"Wobbler", "C:\\fx\\Wobbler.qx3", 77, "Wobbler"},
  };
  int t = 1;
  for (const Case& c : cases) {
    TrackRecord& r = EffectTrack(t, c.name, 77);
    std::strncpy(r.FileName, c.preset, sizeof r.FileName - 1);
    SetValue(t, 0, 50);
    ++t;
  }
  RebuildTrackEffects(-1, 0);
  t = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Track(t).SubKind, c.code);
    EXPECT_STREQ(Track(t).Name, c.finalName);
    EXPECT_EQ(Track(t).Enabled, 1);
    ++t;
  }
  EXPECT_EQ(EffectPresenceMap.Rows[0][EffectEcho], 1);
  EXPECT_EQ(EffectPresenceMap.Rows[0][EffectStereo], 1);
  EXPECT_EQ(EffectPresenceMap.Any[0], 1);
  // The states were reset and the chain now runs on the loaded kinds.
  EXPECT_EQ(TrackEffectsActivity(0, 0), 2);
}

TEST_F(EffectChainTest, ResetFreesEveryState) {
  SoundTrack(0);
  TrackRecord& e = EffectTrack(1, "Echo", EffectEcho);
  e.TrackParameter = 1;
  e.TimingOffset = 50;
  SetValue(1, 0, 80);
  std::vector<float> b(2000, 100.0f);
  MixBuffersPerBar.store(1);
  ASSERT_TRUE(ApplyTrackEffects(0, b.data(), 0, 0, 1000, 1));
  EffectStateSlot* slot = GetEffectStateSlot(1, 0);
  ASSERT_NE(slot, nullptr);
  EXPECT_NE(slot->History, nullptr);
  EXPECT_EQ(slot->Index, 0);
  EXPECT_EQ(EffectStateFlags[1], 1);
  ResetTrackEffectStates(1);
  EXPECT_EQ(slot->History, nullptr);
  EXPECT_EQ(slot->Index, EffectStateNone);
  EXPECT_EQ(EffectStateFlags[1], 0);
}

// ---- Preset paths and effect files ----------------------------------------------------------

// The data folder is a real folder here: the preset code reaches files through the plain file
// calls, which take the paths as they stand.
class EffectFileTest : public stream_test::StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    std::memcpy(savedFolder_, ProgramFolder, sizeof savedFolder_);
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s%c", data_.path().c_str(), kSeparator);
  }
  void TearDown() override {
    std::memcpy(ProgramFolder, savedFolder_, sizeof savedFolder_);
    StreamTest::TearDown();
  }
#ifdef _WIN32
  static constexpr char kSeparator = '\\';
#else
  static constexpr char kSeparator = '/';
#endif
  // Writes a file below the data folder by the path the program builds ("Audio Effects\\x").
  std::string WriteData(const std::string& relative, const std::string& bytes) {
    std::string path = std::string(ProgramFolder) + relative;
#ifdef _WIN32
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
#endif
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static TrackRecord& Effect(int t, const char* name, int code) {
    TrackRecord& r = MakeTrack(t, 3);
    std::memset(r.Name, 0, sizeof r.Name);
    std::strncpy(r.Name, name, sizeof r.Name - 1);
    r.SubKind = static_cast<uint8_t>(code);
    return r;
  }
  static std::string Qx3(int code, const char* name) {
    AudioEffectFile f{};
    f.EffectType = code;
    std::strncpy(f.Name, name, sizeof f.Name - 1);
    f.Level = 250;
    f.Maximum = 127;
    uint8_t image[AudioEffectFileSize];
    WriteAudioEffectFileImage(f, image);
    return std::string(reinterpret_cast<char*>(image), sizeof image);
  }
  corvina_test::TempFolder data_;
  char savedFolder_[260] = {};
};

TEST_F(EffectFileTest, PresetPathsOfBuiltInKinds) {
  MakeTrack(0, 0, "C:\\a.wav");
  Effect(1, "Echo", EffectEcho);
  GetEffectPresetPath(1);
  EXPECT_EQ(std::string(Track(1).FileName), std::string(ProgramFolder) + "Audio Effects\\Echo.qx3");
  // Automation tracks get none.
  TrackRecord& a = Effect(2, "", EffectAutomation);
  std::strcpy(a.FileName, "keep");
  GetEffectPresetPath(2);
  EXPECT_STREQ(Track(2).FileName, "keep");
}

TEST_F(EffectFileTest, HostileTrackNamesStayInsideTheDataFolder) {
  MakeTrack(0, 0, "C:\\a.wav");
  const char* names[] = {"..\\..\\..\\Windows\\system32\\evil", "a/../../b", "C:\\Windows\\x", "<>|*?\"",
                         "..", "..."};
  const std::string base = std::string(ProgramFolder) + "Audio Effects\\";
  for (const char* name : names) {
    SCOPED_TRACE(name);
    Effect(1, name, 200);  // a code outside the table: the path takes the track's name
    GetEffectPresetPath(1);
    std::string path = Track(1).FileName;
    ASSERT_EQ(path.compare(0, base.size(), base), 0) << path;
    std::string rest = path.substr(base.size());
    EXPECT_EQ(rest.find(".."), std::string::npos) << path;
    EXPECT_EQ(rest.find_first_of("\\/:*?\"<>|"), std::string::npos) << path;
    EXPECT_TRUE(HasExtension(path.c_str(), "qx3"));
  }
  // A long name is cut so that the path fits the field.
  TrackRecord& r = Effect(1, "", 200);
  std::memset(r.Name, 'x', sizeof r.Name - 1);
  GetEffectPresetPath(1);
  EXPECT_LE(std::strlen(Track(1).FileName), 255u);
  EXPECT_TRUE(HasExtension(Track(1).FileName, "qx3"));
}

TEST_F(EffectFileTest, SafeComponentsNeverClimbOrSplit) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"Echo", "Echo"}, {"a:b", "a b"}, {"..", "_"}, {"x..y", "x. y"}, {"", "_"},
               {"  Pan  ", "Pan"}, {"a\\b/c", "a b c"}};
  for (const Case& c : cases) {
    char out[64];
    MakeSafePathComponent(c.in, out, sizeof out);
    EXPECT_STREQ(out, c.out) << c.in;
  }
}

TEST_F(EffectFileTest, EffectFilesAreReadWithEveryLengthChecked) {
  std::string good = Qx3(EffectEcho, "Echo");
  AudioEffectFile f;
  ASSERT_EQ(ParseAudioEffectFile(reinterpret_cast<const uint8_t*>(good.data()), good.size(), &f), EffectFileOk);
  EXPECT_EQ(f.EffectType, EffectEcho);
  EXPECT_STREQ(f.Name, "Echo");
  EXPECT_EQ(f.Level, 250);
  struct Case {
    std::string bytes;
    EffectFileStatus status;
  } cases[] = {
      {good.substr(0, 299), EffectFileTooShort},
      {std::string(300, '\0'), EffectFileBadHeader},
      {Qx3(77, "Echo"), EffectFileUnknownEffect},
      {[&] {
         std::string s = good;
         std::memset(&s[12], 'A', 256);  // a name without its end
         return s;
       }(),
       EffectFileBadName},
  };
  for (const Case& c : cases) {
    AudioEffectFile out{};
    out.EffectType = 1234;
    EXPECT_EQ(ParseAudioEffectFile(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &out), c.status);
    EXPECT_EQ(out.EffectType, 1234);  // nothing written on failure
  }
  std::string midi(130, '\0');
  midi[0] = 44;
  midi[1] = 1;
  std::memcpy(&midi[2], "XG Synth", 8);
  MidiEffectFile m;
  ASSERT_EQ(ParseMidiEffectFile(reinterpret_cast<const uint8_t*>(midi.data()), midi.size(), &m), EffectFileOk);
  EXPECT_STREQ(m.Instrument, "XG Synth");
  EXPECT_EQ(ParseMidiEffectFile(reinterpret_cast<const uint8_t*>(midi.data()), 100, &m), EffectFileTooShort);
  // From disk: a missing file cannot be read.
  EXPECT_EQ(ReadAudioEffectFile((std::string(ProgramFolder) + "nothing.qx3").c_str(), &f), EffectFileUnreadable);
  std::string path = WriteData("Audio Effects\\Echo.qx3", good);
  EXPECT_EQ(ReadAudioEffectFile(path.c_str(), &f), EffectFileOk);
}

TEST_F(EffectFileTest, DamagedPresetOfALoadedSongGetsAClearMessage) {
  MakeTrack(0, 0, "C:\\a.wav");
  TrackRecord& e = Effect(1, "Echo", EffectEcho);
  std::string path = WriteData("Audio Effects\\Echo.qx3", Qx3(EffectEcho, "Echo").substr(0, 40));
  std::strncpy(e.FileName, path.c_str(), sizeof e.FileName - 1);
  LoadTrackEffectPresets(0);
  EXPECT_TRUE(Messages.empty());
  LoadTrackEffectPresets(1);
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].text.find("Echo.qx3"), std::string::npos);
  EXPECT_NE(Messages[0].text.find("too short"), std::string::npos);
  EXPECT_STREQ(Track(1).FileName, path.c_str());  // the track keeps what it had
}

TEST_F(EffectFileTest, PresetOfAMovedDataFolderIsFoundAgain) {
  MakeTrack(0, 0, "C:\\a.wav");
  TrackRecord& e = Effect(1, "Echo", EffectEcho);
  std::string present = WriteData("Audio Effects\\Echo.qx3", Qx3(EffectEcho, "Echo"));
  std::strcpy(SongFolder.path, "D:\\Old Corvina\\");
  std::strcpy(e.FileName, "D:\\Old Corvina\\Audio Effects\\Echo.qx3");
  LoadTrackEffectPresets(1);
  EXPECT_STREQ(Track(1).FileName, present.c_str());
  // A path of another folder altogether is searched for by name in the kind's folder.
  std::strcpy(e.FileName, "E:\\Elsewhere\\Echo.qx3");
  LoadTrackEffectPresets(1);
  EXPECT_STREQ(Track(1).FileName, present.c_str());
  EXPECT_TRUE(Messages.empty());
  SongFolder.path[0] = 0;
}

}  // namespace
}  // namespace effect_test
