// The "Midi Instruments" dialog as a real dialog under Wine, driven with the messages its controls
// send: the list with its "<New Instrument>" line, a new instrument created from a typed name with
// its folder and default effects, its channel boxes and effect fields, the table written to
// "midi.cfg" when the dialog closes, and an instrument deleted with its folder.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "base/message_dialog.h"
#include "midi/midi_instruments.h"
#include "midi/midi_instruments_dialog.h"
#include "tests/midi/midi_fixture.h"
#include "tests/support/dialog_colours_win.h"
#include "ui/appearance.h"
#include "ui/colours.h"

namespace {

namespace fs = std::filesystem;

class MidiInstrumentsDialogTest : public corvina_test::MidiFixture {
 protected:
  void SetUp() override {
    MidiFixture::SetUp();
    before_ = GetMessageAnswerHook();
    SetMessageAnswerHook([](const char*, const char*, unsigned) { return static_cast<int>(AnswerOk); });
    MakeInstrument(0, "Module", -1);
    WriteMidiConfig();
  }
  void TearDown() override {
    if (dialog_ && IsWindow(dialog_)) DestroyWindow(dialog_);
    SetMessageAnswerHook(before_);
    MidiFixture::TearDown();
  }
  void Open() {
    dialog_ = static_cast<HWND>(CreateMidiInstrumentsDialogForTest(nullptr));
    ASSERT_TRUE(dialog_);
  }
  HWND Item(int id) const { return GetDlgItem(dialog_, id); }
  void Command(int id, int code) {
    SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(Item(id)));
  }
  void ChooseLine(int list, int line) {
    SendMessageA(Item(list), LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    Command(list, LBN_SELCHANGE);
  }
  std::string Text(int id) const {
    char text[128] = "";
    GetWindowTextA(Item(id), text, sizeof text);
    return text;
  }
  // The control stands shown on its page (the test's dialog itself is never shown).
  bool Shown(int id) const { return (GetWindowLongA(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }
  int Lines(int list) const { return static_cast<int>(SendMessageA(Item(list), LB_GETCOUNT, 0, 0)); }
  // What "midi.cfg" in the data folder holds now.
  std::vector<MidiInstrument> SavedTable() const {
    std::ifstream in(Data() + "midi.cfg", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<MidiInstrument> table(MidiInstrumentSlots);
    EXPECT_EQ(ParseMidiConfig(bytes.data(), bytes.size(), table.data()), MidiConfigStatus::Ok);
    return table;
  }
  HWND dialog_ = nullptr;
  MessageAnswerHook before_ = nullptr;
};

TEST_F(MidiInstrumentsDialogTest, ANewInstrumentIsCreatedEditedAndSavedWhenTheDialogCloses) {
  Open();
  ASSERT_EQ(Lines(1069), 2) << "the instrument and \"<New Instrument>\"";
  EXPECT_TRUE(Shown(1080)) << "a used instrument shows the tabs";
  ChooseLine(1069, 1);
  EXPECT_TRUE(Shown(1083)) << "the new-instrument line shows Create";
  EXPECT_FALSE(Shown(1080));
  SetWindowTextA(Item(1071), "Synth");
  Command(1083, BN_CLICKED);
  ASSERT_STREQ(MidiInstruments[1].name, "Synth");
  EXPECT_EQ(Lines(1069), 3);
  EXPECT_TRUE(fs::is_directory(DataPath("Synth")));
  EXPECT_STREQ(MidiInstruments[1].effects[0].name, "Volume");
  // The effect fields of "Volume": controller 7, level 127; "Variable+On/Off" relabels the level.
  EXPECT_EQ(Text(1007), "Volume");
  EXPECT_EQ(Text(1011), "7");
  EXPECT_EQ(Text(1012), "127");
  SendMessageA(Item(1013), CB_SETCURSEL, 1, 0);
  Command(1013, CBN_CLOSEUP);
  EXPECT_EQ(Text(1085), "On/Off Ctrl No.");
  EXPECT_EQ(Text(1011), "7") << "the controller is kept";
  // Note channel 1 off; closing writes the table.
  SendMessageA(Item(1040), BM_SETCHECK, BST_UNCHECKED, 0);
  SendMessageA(dialog_, WM_CLOSE, 0, 0);
  dialog_ = nullptr;
  const std::vector<MidiInstrument> saved = SavedTable();
  EXPECT_STREQ(saved[1].name, "Synth");
  EXPECT_EQ(saved[1].noteChannels[0], 0);
  EXPECT_STREQ(saved[0].name, "Module");
}

TEST_F(MidiInstrumentsDialogTest, AnInstrumentIsDeletedWithItsFolder) {
  WriteSound("Module/Piano.mdf", "0,-1,-1,-1\r\n");
  Open();
  Command(1082, BN_CLICKED);
  EXPECT_EQ(MidiInstruments[0].name[0], 0);
  EXPECT_FALSE(fs::exists(DataPath("Module")));
  EXPECT_EQ(Lines(1069), 1) << "only \"<New Instrument>\" is left";
  // Create without a name only moves the focus to the name field.
  SetWindowTextA(Item(1071), "");
  Command(1083, BN_CLICKED);
  EXPECT_EQ(MidiInstruments[0].name[0], 0);
}

// The dialog and its tab control paint their background in colour element 6; its edit and list
// boxes take the element's text and edit colours and its static texts are transparent in its
// text colour.
TEST_F(MidiInstrumentsDialogTest, TheDialogAndItsTabsArePaintedInTheirColourElement) {
  using corvina_test::DialogElementColours;
  {
    DialogElementColours colours;
    Open();
    corvina_test::MemoryCanvas canvas(40, 40);
    for (HWND window : {dialog_, Item(1080)}) {
      SCOPED_TRACE(window == dialog_ ? "dialog" : "tabs");
      canvas.Blacken();
      EXPECT_NE(SendMessageA(window, WM_ERASEBKGND, reinterpret_cast<WPARAM>(canvas.dc()), 0), 0);
      EXPECT_EQ(canvas.Pixel(5, 5), DialogElementColours::kBackground);
      EXPECT_EQ(canvas.Pixel(35, 35), DialogElementColours::kBackground);
    }
    EXPECT_EQ(corvina_test::EditBrushColour(dialog_, Item(1071), canvas.dc()), DialogElementColours::kEdit);
    EXPECT_EQ(GetTextColor(canvas.dc()) & 0xFFFFFF, DialogElementColours::kText);
    COLORREF text = 0;
    EXPECT_TRUE(corvina_test::LabelIsTransparent(dialog_, Item(1092), canvas.dc(), &text));
    EXPECT_EQ(text, DialogElementColours::kText);
    DestroyWindow(dialog_);
    dialog_ = nullptr;
  }
}

}  // namespace
