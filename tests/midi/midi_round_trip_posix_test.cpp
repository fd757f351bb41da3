// MIDI files that other programs wrote come back whole from an import and an export: python3-mido,
// csvmidi and abc2midi each write a file with a tempo map, bank selects, programs, volume, pan and
// expression curves, pitch-bend ramps and a drum channel; it is imported into a new song and the
// song exported again, and midi_compare.py (python3-mido, strict) finds every note, program, bank,
// controller and bend of the file in the export at its time, and nothing the song does not hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "engine/bar_mapping.h"
#include "engine/transport_timing.h"
#include "midi/midi_file_import.h"
#include "midi/midi_file_writer.h"
#include "midi/midi_instruments.h"
#include "midi/midi_output.h"
#include "samples/effect_curves.h"
#include "song/song_model.h"
#include "tests/midi/midi_fixture.h"

namespace {

using corvina_test::MidiEvent;
using corvina_test::MidiFixture;
using corvina_test::RecordingMidiPort;
using corvina_test::SetMidiTestClock;
using corvina_test::TickMidiUntil;
using corvina_test::WriteWholeFile;

std::string Shell(const std::string& command) { return corvina_test::CommandOutput(command + " 2>&1"); }

// The csvmidi file: format 1, 120 ticks a quarter, the same kinds of events as text (csvmidi takes
// each track's lines in time order).
std::string CsvmidiText() {
  std::string s = "0, 0, Header, 1, 3, 120\n1, 0, Start_track\n1, 0, Tempo, 500000\n"
                  "1, 960, Tempo, 600000\n1, 1440, Tempo, 400000\n1, 1440, End_track\n";
  std::vector<std::tuple<int, int, size_t, std::string>> lines;
  auto line = [&lines](int track, int at, const std::string& rest) {
    lines.emplace_back(track, at, lines.size(), std::to_string(track) + ", " + std::to_string(at) + ", " + rest + "\n");
  };
  line(2, 0, "Start_track");
  line(2, 0, "Control_c, 3, 0, 4");
  line(2, 0, "Control_c, 3, 32, 7");
  line(2, 0, "Program_c, 3, 73");
  for (int i = 0; i < 12; ++i) {
    line(2, 480 + i * 40, "Control_c, 3, 7, " + std::to_string(30 + 7 * i));
    line(2, i * 80, "Control_c, 3, 10, " + std::to_string(100 - 6 * i));
    line(2, 960 + i * 40, "Control_c, 3, 11, " + std::to_string(60 + 5 * i));
    line(2, 960 + i * 20, "Pitch_bend_c, 3, " + std::to_string(8192 + i * 640));
  }
  for (int i = 0; i < 16; ++i) {
    line(2, i * 120, "Note_on_c, 3, " + std::to_string(60 + i % 7) + ", " + std::to_string(50 + i * 3));
    line(2, i * 120 + 100, "Note_off_c, 3, " + std::to_string(60 + i % 7) + ", 0");
  }
  line(2, 1920, "End_track");
  line(3, 0, "Start_track");
  line(3, 0, "Control_c, 9, 0, 0");
  line(3, 0, "Program_c, 9, 16");
  for (int i = 0; i < 4; ++i) line(3, i * 480, "Control_c, 9, 7, " + std::to_string(120 - 10 * i));
  for (int i = 0; i < 32; ++i) {
    line(3, i * 60, "Note_on_c, 9, " + std::string(i % 2 ? "42" : "36") + ", 96");
    line(3, i * 60 + 30, "Note_off_c, 9, " + std::string(i % 2 ? "42" : "36") + ", 0");
  }
  line(3, 1920, "End_track");
  std::sort(lines.begin(), lines.end());
  for (const auto& l : lines) s += std::get<3>(l);
  return s + "0, 0, End_of_file\n";
}

// The abc2midi tune: a kit voice on channel 10 (bank 1, kit 25) and a cello voice on channel 1
// (bank 2 / 5, program 48) whose volume, pan and expression change and whose pitch bends up, with
// a tempo change in the last bar.
const char kAbcTune[] = R"(X:1
T:Round
M:4/4
L:1/8
Q:1/4=120
K:C
V:1
%%MIDI channel 10
%%MIDI control 0 1
%%MIDI program 25
C,2 C,2 D,2 C,2|C,C, D,D, C,2 D,2|[Q:1/4=90]C,8|
V:2
%%MIDI channel 1
%%MIDI control 0 2
%%MIDI control 32 5
%%MIDI program 48
%%MIDI control 7 100
%%MIDI control 10 20
%%MIDI control 11 127
C2 D2 [I:MIDI= control 7 90] E2 [I:MIDI= control 7 80] F2|[I:MIDI= pitchbend 0 72] G2 [I:MIDI= pitchbend 0 80] A2 [I:MIDI= control 10 60] B2 [I:MIDI= control 11 90] c2|[I:MIDI= pitchbend 0 64] e8|
)";

constexpr int kPlaySteps = 200;

class MidiRoundTripTest : public MidiFixture, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    MakeInstrument(0, "General Midi", 0).defaultFlag = 1;
    // The instrument's folder holds a sound file for every program and drum sound.
    for (int p = 0; p < 128; ++p) {
      std::string name = std::string("General Midi/") + GmProgramNames[p] + ".mdf";
      for (char& c : name)
        if (c == '\\') c = '/';
      WriteSound(name, std::to_string(p) + ",-1,-1,-1\r\n");
    }
    for (int d = 0; d < GmDrumNameCount; ++d)
      WriteSound(std::string("General Midi/Standard Kit/") + GmDrumNames[d] + ".mdf",
                 "0,-1,-1," + std::to_string(GmDrumFirstKey + d) + "\r\n");
    UseVariableTempo(16);
    AllocateEffectCurveCache();
  }
  void TearDown() override {
    FreeEffectCurveCache();
    MidiFixture::TearDown();
  }
  // The file the outside tool writes.
  std::string Source(const std::string& tool) {
    const std::string mid = DataPath(tool + ".mid");
    if (tool == "mido") {
      Shell("/usr/bin/python3 '" + corvina_test::SourcePath("tests/midi/outside_midi_file.py") + "' '" + mid + "'");
    } else if (tool == "csvmidi") {
      const std::string csv = DataPath("source.csv");
      EXPECT_TRUE(WriteWholeFile(csv, CsvmidiText()));
      Shell("csvmidi '" + csv + "' '" + mid + "'");
    } else {
      const std::string abc = DataPath("source.abc");
      EXPECT_TRUE(WriteWholeFile(abc, kAbcTune));
      Shell("abc2midi '" + abc + "' -o '" + mid + "'");
    }
    return mid;
  }
  // The rest values of the default instrument's entries: what the song sends on a channel whose
  // entry no effect track drives; volume and pan at rest are the imported track's own (full
  // volume, pan in the middle), as the import sets them where the file has no value yet.
  static std::string RestValues() {
    std::string s = " 7=127 10=64";
    const MidiInstrument& m = MidiInstruments[0];
    for (const MidiEffectEntry& e : m.effects)
      if (e.name[0] && e.valueController >= 0 && e.valueController < 127 && e.valueController != 7 &&
          e.valueController != 10 && e.defaultLevel >= 0)
        s += " " + std::to_string(e.valueController) + "=" + std::to_string(e.defaultLevel);
    return s;
  }
  std::string Compare(const std::string& source, const std::string& exported) {
    return Shell("/usr/bin/python3 '" + corvina_test::SourcePath("tests/midi/midi_compare.py") + "' '" + source +
                 "' '" + exported + "' --rest" + RestValues());
  }
};

TEST_P(MidiRoundTripTest, AFileOfAnotherProgramComesBackWholeFromImportAndExport) {
  const std::string tool = GetParam();
  const std::string source = Source(tool);
  ASSERT_FALSE(corvina_test::ReadWholeFile(source).empty()) << tool << " wrote no file";
  ResetSongToDefaults(1);
  GrowTrackTable(60, false);
  ASSERT_GT(ImportMidiFile(source.c_str(), 0), 0);
  UpdateLastUsedTrack();
  const std::string exported = DataPath("export.mid");
  ASSERT_EQ(WriteMidiFileTo(exported.c_str(), -1, 0, -1, 0, 72), 1);
  const std::string out = Compare(source, exported);
  EXPECT_EQ(out, "ok\n") << tool << "\n" << out;
}

// Played through the recording port, the imported song sends the file's programs, banks,
// controller values and bends at the milliseconds the file's tempo map gives them.
TEST_P(MidiRoundTripTest, TheImportedSongPlaysTheFilesProgramsBanksControllersAndBendsOnTime) {
  const std::string tool = GetParam();
  const std::string source = Source(tool);
  ResetSongToDefaults(1);
  GrowTrackTable(60, false);
  ASSERT_GT(ImportMidiFile(source.c_str(), 0), 0);
  UpdateLastUsedTrack();
  // The engine queues the song's bars ahead; the song then starts again, so the steps are
  // bounded rather than run to its end.
  ASSERT_TRUE(Play(kPlaySteps));
  constexpr uint32_t kStart = 30000;
  MidiPortStartTimes[0] = kStart;
  SetMidiTestClock(kStart);
  // The song's bars, each as long as its tempo makes it; then the song starts again.
  uint32_t songMs = 0;
  for (int bar = 0; bar < LastUsedBar(false); ++bar) songMs += 24000000u / GetTempoAtBar(bar);
  ASSERT_GT(songMs, 4000u);
  TickMidiUntil(kStart + songMs - 2);
  std::string lines;
  for (const MidiEvent& e : RecordingMidiPort::Events(0, 0xB0, 0xEF)) {
    if ((e.status() & 0xF0) == 0xD0) continue;
    const int ms = e.time >= kStart ? static_cast<int>(e.time - kStart) : -1;
    lines += std::to_string(ms) + " " + std::to_string(e.status()) + " " + std::to_string(e.data1()) + " " +
             std::to_string(e.data2()) + "\n";
  }
  const std::string played = DataPath("played.txt");
  ASSERT_TRUE(WriteWholeFile(played, lines));
  const std::string out = Shell("/usr/bin/python3 '" + corvina_test::SourcePath("tests/midi/midi_compare.py") +
                                "' --played '" + source + "' '" + played + "' --rest" + RestValues());
  EXPECT_EQ(out, "ok\n") << tool << "\n" << out;
}

INSTANTIATE_TEST_SUITE_P(OutsideTools, MidiRoundTripTest, ::testing::Values("mido", "csvmidi", "abc2midi"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
