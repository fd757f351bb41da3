// A SysEx file that printf wrote, as a user's own tool might, is sent whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "midi/midi_instruments.h"
#include "midi/sysex_file.h"
#include "midi/xg_effects.h"
#include "samples/progress_dialog.h"
#include "tests/midi/midi_fixture.h"

namespace {

void NoPrintfPause(uint32_t) {}

// Both overrides keep an order: the base fixture is set up first and torn down last, so the
// instrument and the pause hook exist only inside its lifetime.
class SysExPrintfTest : public corvina_test::MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    MakeInstrument(0, "Module", 0);
    SetSysExPause(NoPrintfPause);
  }
  void TearDown() override {
    SetSysExPause(nullptr);
    MidiFixture::TearDown();
  }
};

TEST_F(SysExPrintfTest, AFilePrintfWroteIsSentMessageByMessage) {
  const std::string path = DataPath("theirs.syx");
  // The doubled backslashes reach the shell's printf as \r and \n, which it turns into a real CR
  // LF after each message.
  ASSERT_EQ(std::system(("printf 'f0,7e,7f,09,01,f7\\r\\nf0,41,10,42,12,40,00,7f,00,41,f7\\r\\n' > '" + path + "'").c_str()), 0);
  // 17 is 6 + 11, the bytes of the two messages; commas and line ends do not count.
  EXPECT_EQ(SendSysExPath(0, path.c_str()), 17);
  const auto sent = corvina_test::RecordingMidiPort::LongMessages();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].bytes, (std::vector<uint8_t>{0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7}));
  EXPECT_EQ(sent[1].bytes.size(), 11u);
  EXPECT_EQ(sent[1].bytes.back(), 0xF7);
  EXPECT_STREQ(ProgressDialogState.MainText, "Transmitted 17 bytes");
}

}  // namespace
