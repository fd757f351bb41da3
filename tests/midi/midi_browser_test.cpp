// The Midi Browser's equivalents: for a note sound the same program, for a drum sound the same
// key, for a kit every kit, over every browser-enabled instrument and the GM samples list; an
// instrument without the browser flag neither lists nor browses.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "midi/midi_browser.h"
#include "midi/midi_instruments.h"
#include "midi/sound_library.h"
#include "tests/midi/midi_fixture.h"

namespace {

class MidiBrowserTest : public corvina_test::MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    GmSamplesListPath[0] = 0;
    for (const char* name : {"Alpha", "Beta", "Hidden"}) {
      const int i = name[0] == 'A' ? 0 : name[0] == 'B' ? 1 : 2;
      MakeInstrument(i, name, -1).browserFlag = static_cast<int16_t>(i < 2 ? 1 : 0);
      const std::string n = name;
      WriteSound(n + "/Piano.mdf", "0,-1,-1,-1\r\n");
      WriteSound(n + "/Organ.mdf", "16,-1,-1,-1\r\n");
      WriteSound(n + "/Kit/Snare.mdf", "0,127,0,38\r\n");
      WriteSound(n + "/Kit/Kick.mdf", "0,127,0,36\r\n");
      BuildInstrumentSoundList(i, 3);
    }
    MidiBrowserTrack = -1;
  }
  void TearDown() override {
    GmSamplesListPath[0] = 0;
    MidiFixture::TearDown();
  }
  static std::vector<std::string> Texts() {
    std::vector<std::string> out;
    for (const MidiBrowserItem& i : MidiBrowserItems()) out.push_back(i.text);
    return out;
  }
};

TEST_F(MidiBrowserTest, EquivalentsAreTheSameProgramTheSameKeyOrEveryKit) {
  ASSERT_TRUE(TakeMidiBrowserSound(DataPath("Alpha/Organ.mdf").c_str()));
  EXPECT_TRUE(MidiBrowserCanBrowse);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Alpha \t Organ", "Beta \t Organ"}));
  TakeMidiBrowserSound(DataPath("Beta/Kit/Snare.mdf").c_str());
  EXPECT_EQ(MidiBrowserDrumKey, 38);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Alpha \t Snare", "Beta \t Snare"})) << "key 38, whatever program";
  TakeMidiBrowserSound(DataPath("Alpha/Kit.kit").c_str());
  EXPECT_TRUE(MidiBrowserCanBrowse);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Alpha \t Kit", "Beta \t Kit"}));
  // Every path names the instrument's own file.
  TakeMidiBrowserSound(DataPath("Alpha/Piano.mdf").c_str());
  const std::vector<MidiBrowserItem> items = MidiBrowserItems();
  ASSERT_EQ(items.size(), 2u);
  std::string beta = items[1].path;
  for (char& c : beta)
    if (c == '\\') c = '/';
  std::string expected = DataPath("Beta/Piano.mdf");
  for (char& c : expected)
    if (c == '\\') c = '/';
  EXPECT_EQ(beta, expected);
}

TEST_F(MidiBrowserTest, AnInstrumentWithoutTheBrowserFlagDoesNotBrowseAndAGmListAddsItsSamples) {
  TakeMidiBrowserSound(DataPath("Hidden/Piano.mdf").c_str());
  EXPECT_FALSE(MidiBrowserCanBrowse);
  TakeMidiBrowserSound(DataPath("song.wav").c_str());
  EXPECT_FALSE(MidiBrowserCanBrowse) << "a plain sample has no equivalents";
  // A GM samples list: a sample stands in for program 16 and for key 38, a set for the kits.
  const std::string list = Data() + "gm.gms";
  std::ofstream(list, std::ios::binary) << "16,-1,-1,-1,organ.wav\r\n0,-1,-1,38,snare.wav\r\n0,-1,-1,-1,drums.set\r\n";
  std::snprintf(GmSamplesListPath, GmSamplesPathSize, "%s", list.c_str());
  TakeMidiBrowserSound(DataPath("Alpha/Organ.mdf").c_str());
  EXPECT_EQ(Texts(), (std::vector<std::string>{"Alpha \t Organ", "Beta \t Organ", "gm \t organ"}));
  TakeMidiBrowserSound((Data() + "snare.wav").c_str());
  EXPECT_TRUE(MidiBrowserCanBrowse) << "a sample of the GM list browses as its key";
  EXPECT_EQ(MidiBrowserDrumKey, 38);
  TakeMidiBrowserSound(DataPath("Alpha/Kit.kit").c_str());
  EXPECT_EQ(Texts().back(), "gm \t drums");
  EXPECT_EQ(MidiBrowserTitle(), "Midi Browser");
  MidiBrowserTrack = 4;
  EXPECT_EQ(MidiBrowserTitle(), "Midi Browser - Track 5");
}

}  // namespace
