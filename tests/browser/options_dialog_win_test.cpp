// The Options dialog from its template with its own procedure: its six tabs, each showing only
// its own controls; a list closed up on a new entry and a box ticked take effect at once; the
// values read at close are taken when the dialog closes, and kept in the settings file.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "base/profile_store.h"
#include "browser/options_dialog.h"
#include "tests/support/dialog_colours_win.h"
#include "tests/support/song_fixture.h"
#include "ui/buttons.h"

namespace {

class OptionsDialog : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    OptionsTab = OptionsTabSong;
    dialog_ = static_cast<HWND>(CreateOptionsDialogForTest(nullptr));
    ASSERT_TRUE(dialog_) << "dialog template 1236";
  }
  void TearDown() override {
    if (IsWindow(dialog_)) DestroyWindow(dialog_);
    OptionsDialogWindow = nullptr;
    ShowFunctionKeys = 0;
    SongFixture::TearDown();
  }
  HWND Item(int id) const { return GetDlgItem(dialog_, id); }
  bool Visible(int id) const { return Item(id) && (GetWindowLongA(Item(id), GWL_STYLE) & WS_VISIBLE) != 0; }
  // The user picks a tab.
  void PickTab(int tab) {
    SendMessageA(Item(IdOptionsTabs), TCM_SETCURSEL, static_cast<WPARAM>(tab), 0);
    NMHDR header{Item(IdOptionsTabs), static_cast<UINT_PTR>(IdOptionsTabs), static_cast<UINT>(TCN_SELCHANGE)};
    SendMessageA(dialog_, WM_NOTIFY, IdOptionsTabs, reinterpret_cast<LPARAM>(&header));
  }
  // The user opens a list, picks an entry and the list closes up.
  void Pick(int id, int row) {
    SendMessageA(Item(id), CB_SETCURSEL, static_cast<WPARAM>(row), 0);
    SendMessageA(dialog_, WM_COMMAND, MAKEWPARAM(id, CBN_CLOSEUP), reinterpret_cast<LPARAM>(Item(id)));
  }
  // The user clicks a check box.
  void Tick(int id) { SendMessageA(Item(id), BM_CLICK, 0, 0); }
  int Row(int id) const { return static_cast<int>(SendMessageA(Item(id), CB_GETCURSEL, 0, 0)); }
  static std::string Ini(const char* section, const char* key) {
    char text[64];
    ReadProfileText(SettingsFilePath, section, key, "<none>", text, sizeof text);
    return text;
  }
  HWND dialog_ = nullptr;
};

TEST_F(OptionsDialog, SixTabsEachShowingOnlyItsControls) {
  char caption[32] = "";
  GetWindowTextA(dialog_, caption, sizeof caption);
  EXPECT_STREQ(caption, "Options");
  HWND tabs = Item(IdOptionsTabs);
  ASSERT_EQ(SendMessageA(tabs, TCM_GETITEMCOUNT, 0, 0), 6);
  std::vector<std::string> names;
  for (int i = 0; i < 6; ++i) {
    char text[32] = "";
    TCITEMA item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    SendMessageA(tabs, TCM_GETITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    names.push_back(text);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"Song", "Display", "Edit", "Browser", "Metronome", "Inputs"}));
  EXPECT_EQ(OptionsDialogWindow, dialog_);
  for (int tab = 0; tab < OptionsTabCount; ++tab) {
    PickTab(tab);
    EXPECT_EQ(OptionsTab, tab);
    for (int i = 0; i < OptionControlCount; ++i) {
      const OptionControl& c = OptionControls[i];
      ASSERT_TRUE(Item(c.id)) << "control " << c.id << " is in the template";
      EXPECT_EQ(Visible(c.id), OptionShown(c)) << "tab " << tab << " control " << c.id;
      if (Item(c.id + OptionLabelOffset))
        EXPECT_EQ(Visible(c.id + OptionLabelOffset), OptionShown(c)) << "caption of " << c.id;
    }
  }
}

TEST_F(OptionsDialog, ListsAndBoxesShowTheSettings) {
  DestroyWindow(dialog_);
  PreviewType = 1;  // "File Change Only"
  NoteShadingSetting = 2;
  ShowFunctionKeys = 1;
  dialog_ = static_cast<HWND>(CreateOptionsDialogForTest(nullptr));
  EXPECT_EQ(Row(IdMousePreview), 1);
  EXPECT_EQ(Row(IdNoteShading), 2);
  EXPECT_EQ(IsDlgButtonChecked(dialog_, IdShowFunctionKeys), BST_CHECKED);
  EXPECT_EQ(SendMessageA(Item(IdVstKnobMode), CB_GETCOUNT, 0, 0), 4);
  char text[32] = "";
  SendMessageA(Item(IdMidiDevice), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
  EXPECT_STREQ(text, "<None>");
}

TEST_F(OptionsDialog, ChangesTakeEffectAtOnceOrAtClose) {
  PickTab(OptionsTabDisplay);
  NoteShapeSetting = 0;
  Pick(IdNoteBars, 1);
  EXPECT_EQ(NoteShapeSetting, 1) << "Note Bars takes effect when its list closes";
  ShowFunctionKeys = 0;
  Tick(IdShowFunctionKeys);
  EXPECT_EQ(ShowFunctionKeys, 1) << "a check box of the kind applied at once";
  ToolTipsSetting = 1;
  Tick(IdShowToolTips);
  EXPECT_EQ(ToolTipsSetting, 1) << "Show ToolTips waits for the close";
  PickTab(OptionsTabEdit);
  VstKnobModeSetting = 0;
  Pick(IdVstKnobMode, 3);
  PreviewType = 2;
  Pick(IdMousePreview, 2);
  EXPECT_EQ(VstKnobModeSetting, 0);
  PickTab(OptionsTabInputs);
  Pick(IdMixerInput, 2);
  EXPECT_EQ(MixerKeyMode, 2);
  EXPECT_TRUE(Visible(IdStartNote)) << "Start Note shows with the MIDI keyboard as the mixer's input";
  SendMessageA(dialog_, WM_CLOSE, 0, 0);
  EXPECT_EQ(OptionsDialogWindow, nullptr);
  EXPECT_EQ(ToolTipsSetting, 0);
  EXPECT_EQ(Ini("Audio", "ToolTips"), "0");
  EXPECT_EQ(VstKnobModeSetting, 3);
  EXPECT_EQ(PreviewType, 0);
  EXPECT_EQ(Ini("Audio", "MixerInput"), "2");
  MixerKeyMode = 0;
  ToolTipsSetting = 1;
  VstKnobModeSetting = 0;
  PreviewType = 2;
}

// Every check box and caption of the six tabs as the screen shows them: the page they stand on
// (and each box beside its mark) is the scheme's panel colour, with no pixel of a page of another
// colour (a visual style's white) or of the system's grey face, their texts in the panel's text
// colour; and the boxes stay standard check boxes, whose state the dialog reads.
TEST_F(OptionsDialog, TheCheckBoxesAndCaptionsStandOnTheSchemesPanelColour) {
  corvina_test::DialogElementColours colours;
  SetWindowPos(dialog_, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
  int boxes = 0, captions = 0;
  for (int tab = 0; tab < OptionsTabCount; ++tab) {
    PickTab(tab);
    RedrawWindow(dialog_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    for (int i = 0; i < OptionControlCount; ++i) {
      const OptionControl& c = OptionControls[i];
      if (c.tab != tab) continue;
      HWND control = c.kind == OptionCheck ? Item(c.id) : Item(c.id + OptionLabelOffset);
      if (!control) continue;
      SCOPED_TRACE(testing::Message() << "tab " << tab << ", " << (c.kind == OptionCheck ? "box " : "caption of ") << c.id);
      ASSERT_TRUE(IsWindowVisible(control));
      if (c.kind == OptionCheck) {
        EXPECT_EQ(GetWindowLongA(control, GWL_STYLE) & 0x0F, BS_AUTOCHECKBOX);
        ++boxes;
      } else {
        ++captions;
      }
      const corvina_test::ControlSurround seen = corvina_test::ReadControlSurround(control);
      EXPECT_EQ(seen.foreign, 0) << "of " << seen.total;
      EXPECT_GT(seen.background, seen.total * 3 / 4);
      if (seen.captioned) EXPECT_GT(seen.text, 10) << "the text in the panel's text colour";
    }
  }
  EXPECT_GE(boxes, 10);
  EXPECT_GE(captions, 10);
}

}  // namespace
