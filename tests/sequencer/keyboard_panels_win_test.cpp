// The keyboard window's tool panels as a person uses them, through the real "QXKEYBOARD" window
// and its procedure: in the MultiSample Editor's mode a click on a key selects it (the panel's
// name box shows its label), the level slider follows the mouse, a file dropped on a key becomes
// its sample, the panel's buttons and the sample transpose combo reach the editor; in the Notes
// Toolbox's mode beside the real note window a chord chosen in the combos and "Update Notes" (or
// Enter) fill the note window's selection.
#include <windows.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/preferences.h"
#include "midi/midi_input.h"
#include "sequencer/keyboard_window.h"
#include "sequencer/keyboard_window_win.h"
#include "sequencer/multisample_editor.h"
#include "sequencer/note_view.h"
#include "sequencer/note_window.h"
#include "sequencer/note_window_panel.h"
#include "sequencer/notes_toolbox.h"
#include "song/song_model.h"
#include "tests/sequencer/tool_window_win_fixture.h"
#include "tests/sequencer/keyboard_window_fixture.h"
#include "tests/support/test_support.h"
#include "ui/palette.h"
#include "ui/tooltip.h"

namespace {

class KeyboardPanelTest : public corvina_test::ToolWindowFixture {
 protected:
  void SetUp() override {
    ToolWindowFixture::SetUp();
    RegisterClassOf("QXKEYBOARD", KeyboardWindowProc);
    KeyboardSize = 0;
    KeyboardWindowPos = WindowPosition{-1, -1};
    MultiSampleGmDrumNames = 0;
    MultiSampleSelectedKey = -1;
  }
  void TearDown() override {
    LockInputTarget(0);
    DestroyKeyboardWindow();
    SetMultiSampleEditorOpen(false);
    NewMultiSampleSet();
    MultiSampleSelectedKey = -1;
    MultiSampleGmDrumNames = 0;
    LeaveNotesToolbox();
    InputTarget.mode = -1;
    ToolWindowFixture::TearDown();
  }
  static HWND Window() { return static_cast<HWND>(KeyboardWindowState.window); }
  // The MultiSample Editor's mode: the editor open, the input routed to it, the window opened.
  void OpenEditor() {
    SetMultiSampleEditorOpen(true);
    NewMultiSampleSet();
    UpdateInputTarget(0);
    ASSERT_EQ(InputTarget.mode, 1);
    OpenKeyboardWindow(1);
    ASSERT_TRUE(Window());
    UpdateWindow(Window());
  }
  static POINT KeyPoint(int key) {
    POINT p{0, 0};
    int x = 0, y = 0;
    corvina_test::KeyboardKeyClickPoint(key, &x, &y);
    p.x = x;
    p.y = y;
    return p;
  }
  static void Press(int x, int y) { SendMessageA(Window(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y)); }
  static void Drag(int x, int y) { SendMessageA(Window(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(x, y)); }
  static void Release(int x, int y) { SendMessageA(Window(), WM_LBUTTONUP, 0, MAKELPARAM(x, y)); }
  static void ClickAt(int x, int y) {
    Press(x, y);
    Release(x, y);
  }
  static void ClickKey(int key) {
    const POINT p = KeyPoint(key);
    ClickAt(p.x, p.y);
  }
  static ColourValue Pixel(int x, int y) {
    InvalidateRect(Window(), nullptr, FALSE);
    UpdateWindow(Window());
    HDC dc = GetDC(Window());
    const ColourValue c = GetPixel(dc, x, y) & 0xFFFFFF;
    ReleaseDC(Window(), dc);
    return c;
  }
  // A file dropped on a client point, as the shell hands it over.
  static void DropFile(const std::string& path, POINT at) {
    const size_t bytes = sizeof(DROPFILES) + path.size() + 2;
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    drop->pFiles = sizeof(DROPFILES);
    drop->pt = at;
    drop->fNC = FALSE;
    drop->fWide = FALSE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path.c_str(), path.size());
    GlobalUnlock(memory);
    SendMessageA(Window(), WM_DROPFILES, reinterpret_cast<WPARAM>(memory), 0);
  }
  static void ChooseCombo(HWND combo, int item) {
    ASSERT_TRUE(combo);
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(item), 0);
    SendMessageA(Window(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_CLOSEUP), reinterpret_cast<LPARAM>(combo));
  }
  corvina_test::TempFolder folder_;
};

TEST_F(KeyboardPanelTest, AClickedKeyIsSelectedAndTheNameBoxShowsItsLabel) {
  OpenEditor();
  char caption[300];
  GetWindowTextA(Window(), caption, sizeof caption);
  EXPECT_STREQ(caption, "MultiSample Editor - Untitled Set");
  EXPECT_EQ(KeyboardWindowState.keyNamesShown, 1) << "the editor shows its name area";
  const ColourValue background = ElementBrushColour(3, ElementBrush::Background);
  const ColourValue grid = ElementBrushColour(3, ElementBrush::Grid);
  EXPECT_EQ(Pixel(330, 12), background) << "no name box while no key is selected";
  ClickKey(38);
  EXPECT_EQ(MultiSampleSelectedKey, 38);
  EXPECT_EQ(Pixel(330, 12), grid) << "the name box of the selected key";
  // The selected key's mark in the highlight colour.
  const int w = KeyboardWindowState.keyWidth, top = KeyboardKeyAreaTop(1);
  int l, t, r, b;
  KeyboardKeyRect(38, &l, &t, &r, &b, nullptr);
  EXPECT_EQ(Pixel(l + w / 2, top + 3 * w - w / 3 - 1), ElementBrushColour(3, ElementBrush::Highlight));
  // A key pressed and released elsewhere plays no note: only the release selects.
  EXPECT_EQ(MidiInputKeys[38].down, 0);
  ClickKey(38);
  EXPECT_EQ(MultiSampleSelectedKey, -1) << "a second click deselects";
  EXPECT_EQ(Pixel(330, 12), background);
}

TEST_F(KeyboardPanelTest, TheLevelSliderFollowsTheMouseWhilePressed) {
  OpenEditor();
  const std::string wav = folder_.File("Kick C3.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(wav, "RIFF"));
  SetMultiSampleKey(wav.c_str(), 20, 1);
  ClickKey(20);
  ASSERT_EQ(MultiSampleSelectedKey, 20);
  MultiSampleModified = 0;
  Press(494, 12);
  EXPECT_EQ(MultiSampleEditorKeys[20].Level, 60);
  Drag(600, 12);
  EXPECT_EQ(MultiSampleEditorKeys[20].Level, 127) << "beyond the slider's end";
  Drag(400, 12);
  EXPECT_EQ(MultiSampleEditorKeys[20].Level, 0) << "below its start";
  Drag(484, 12);
  Release(484, 12);
  EXPECT_EQ(MultiSampleEditorKeys[20].Level, 40);
  EXPECT_EQ(MultiSampleModified, 1);
  Drag(520, 12);
  EXPECT_EQ(MultiSampleEditorKeys[20].Level, 40) << "released, the slider stays";
  // The lit part of the slider ends at the level.
  const ColourValue lit = ElementBrushColour(3, ElementBrush::Highlight);
  EXPECT_EQ(Pixel(470, 12), lit);
  EXPECT_NE(Pixel(500, 12), lit);
}

TEST_F(KeyboardPanelTest, AFileDroppedOnAKeyBecomesItsSampleAndNamesTheKeys) {
  OpenEditor();
  const std::string wav = folder_.File("Snare.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(wav, "RIFF"));
  DropFile(wav, KeyPoint(41));
  EXPECT_STREQ(MultiSampleEditorKeys[41].SampleFile, wav.c_str());
  EXPECT_EQ(MultiSampleEditorKeys[41].PitchSpread, -1);
  for (int k = 0; k < KeyboardKeyCount; ++k)
    if (k != 41) EXPECT_EQ(MultiSampleEditorKeys[k].SampleFile[0], 0) << k;
  // Dropped on a name cell, the file goes to that cell's key.
  int l, t, r, b;
  ASSERT_TRUE(KeyboardNameCellRect(7, &l, &t, &r, &b));
  const int namesTop = KeyboardNameAreaTop(1);
  DropFile(wav, POINT{(l + r) / 2, namesTop + (t + b) / 2});
  EXPECT_STREQ(MultiSampleEditorKeys[7].SampleFile, wav.c_str());
  char name[64];
  UpdateWindow(Window());
  KeyboardCellName(41, name, sizeof name);
  EXPECT_STREQ(name, "Snare");
  // A drop outside the keys changes nothing.
  DropFile(folder_.File("Other.wav"), POINT{300, 12});
  EXPECT_FALSE(AnyMultiSampleKeyUsed() && std::strstr(MultiSampleEditorKeys[0].SampleFile, "Other"));
}

TEST_F(KeyboardPanelTest, ThePanelButtonsAndTheTransposeComboReachTheEditor) {
  OpenEditor();
  char tip[64];
  KeyboardWindowToolTipText(20, 12, tip, sizeof tip);
  EXPECT_STREQ(tip, "New File");
  KeyboardWindowToolTipText(566, 12, tip, sizeof tip);
  EXPECT_STREQ(tip, "Add Folder Note Names") << "only while no key holds a sample";
  // The "GM Drum Names" box names the empty drum keys.
  ClickAt(164, 12);
  EXPECT_EQ(MultiSampleGmDrumNames, 1);
  char name[64];
  KeyboardCellName(11, name, sizeof name);
  EXPECT_STREQ(name, "[GM Acoustic BD]");
  KeyboardCellName(41, name, sizeof name);
  EXPECT_STREQ(name, "");
  // A press released off the button does nothing.
  Press(164, 12);
  Release(250, 40);
  EXPECT_EQ(MultiSampleGmDrumNames, 1);

  const std::string wav = folder_.File("Tom.wav");
  ASSERT_TRUE(corvina_test::WriteWholeFile(wav, "RIFF"));
  SetMultiSampleKey(wav.c_str(), 30, 0);
  ClickKey(30);
  HWND combo = KeyboardWindowCombo(KeyboardComboSampleTranspose);
  ASSERT_TRUE(combo);
  EXPECT_TRUE(IsWindowVisible(combo));
  EXPECT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 7);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 6) << "\"Off\"";
  ChooseCombo(combo, 2);  // "0"
  EXPECT_EQ(MultiSampleEditorKeys[30].PitchSpread, 0);
  UpdateWindow(Window());
  KeyboardCellName(31, name, sizeof name);
  EXPECT_STREQ(name, "+ 1") << "the key above is served now";
  KeyboardWindowToolTipText(570, 12, tip, sizeof tip);
  EXPECT_STREQ(tip, "Remove Sample");
  ClickAt(570, 12);
  EXPECT_EQ(MultiSampleEditorKeys[30].SampleFile[0], 0);
  EXPECT_EQ(MultiSampleEditorKeys[30].PitchSpread, -1);
  EXPECT_EQ(MultiSampleEditorKeys[30].Level, 127);
}

// The Notes Toolbox's mode beside the real note window on a MIDI track.
class NotesToolboxPanelTest : public KeyboardPanelTest {
 protected:
  void SetUp() override {
    KeyboardPanelTest::SetUp();
    TrackRecord& tr = MakeTrack(0, 1);
    tr.Steps = 16;
    tr.NoteLengthInSteps = 1;
    tr.LengthInBars = 1;
    ResizeBarGrid(70, false);
    SongHead.HighestUsedTrack = 0;
    NoteTypeSetting = 0;   // "All On"
    NoteLengthSetting = 3;  // "1/4"
    NoteType2Setting = 4;   // "Full Chords"
  }
  void OpenToolbox() {
    OpenNoteWindow(0, 1);
    ASSERT_TRUE(Note());
    SelectColumns(0, 15);
    NotesToolbox.active = 1;
    // The input routing's choice for the toolbox.
    InputTarget.mode = 2;
    InputTarget.track = 0;
    LockInputTarget(1);
    OpenKeyboardWindow(1);
    ASSERT_TRUE(Window());
    UpdateWindow(Window());
  }
  static std::vector<int> NoteKeysAt(int time) {
    std::vector<int> keys;
    for (int i = 0; i < Track(0).NoteCount; ++i)
      if (BlocksOfTrack(0).Notes[i].time == time) keys.push_back(BlocksOfTrack(0).Notes[i].key);
    return keys;
  }
};

TEST_F(NotesToolboxPanelTest, AChordChosenAndUpdateFillTheSelection) {
  OpenToolbox();
  char caption[300];
  GetWindowTextA(Window(), caption, sizeof caption);
  EXPECT_EQ(std::string(caption).rfind("Notes Toolbox - Track 1", 0), 0u) << caption;
  EXPECT_EQ(GetWindow(Window(), GW_OWNER), Note()) << "the toolbox stands beside the note window";
  HWND type = FindWindowExA(Window(), nullptr, "COMBOBOX", nullptr);
  std::vector<HWND> combos;
  for (HWND c = type; c; c = FindWindowExA(Window(), c, "COMBOBOX", nullptr))
    if (SendMessageA(c, CB_GETCOUNT, 0, 0) == ChordTypeCount) combos.push_back(c);
  ASSERT_EQ(combos.size(), 1u) << "one chord list";
  EXPECT_TRUE(IsWindowVisible(combos[0]));
  EXPECT_EQ(NoteKeysAt(0).size(), 0u);
  ChooseCombo(combos[0], ChordMaj3rd);  // root C, as no root was chosen
  EXPECT_EQ(NotesToolbox.root, 0);
  int marked = 0;
  for (int r = 0; r < NotesToolboxRows; ++r) {
    if (!MarkedKeys[r]) continue;
    ++marked;
    EXPECT_TRUE(r % 12 == 0 || r % 12 == 4 || r % 12 == 7) << r;
  }
  ASSERT_GT(marked, 2);
  // A marked key shows its highlight mark.
  int l, t, r, b;
  int first = 0;
  while (!MarkedKeys[first]) ++first;
  KeyboardKeyRect(first, &l, &t, &r, &b, nullptr);
  const int w = KeyboardWindowState.keyWidth, top = KeyboardKeyAreaTop(2);
  EXPECT_EQ(Pixel(l + w / 2, top + 3 * w - w / 3 - 1), ElementBrushColour(3, ElementBrush::Highlight));
  // "Update Notes".
  char tip[64];
  KeyboardWindowToolTipText(520, 12, tip, sizeof tip);
  EXPECT_STREQ(tip, "Update Notes");
  ClickAt(520, 12);
  const std::vector<int> chord = NoteKeysAt(0);
  EXPECT_EQ(static_cast<int>(chord.size()), marked) << "full chords of the marked keys";
  for (int key : chord) EXPECT_TRUE(MarkedKeys[key]) << key;
  // Quarter notes, all on, over the half bar selected (32 columns a bar).
  ASSERT_EQ(NoteView.columns, 32);
  EXPECT_EQ(NoteKeysAt(8), chord);
  EXPECT_EQ(Track(0).NoteCount, 2 * marked);
}

TEST_F(NotesToolboxPanelTest, EnterIsUpdateAndClosingLeavesTheToolbox) {
  OpenToolbox();
  std::memset(MarkedKeys, 0, sizeof MarkedKeys);
  int low = 0, high = 0;
  GetNoteKeyRange(&low, &high, true);
  const int key = low + 2;
  MarkedKeys[key] = 1;
  SendMessageA(Window(), WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(NoteKeysAt(0).size(), 0u) << "the key-up runs it";
  SendMessageA(Window(), WM_KEYUP, VK_RETURN, 0);
  EXPECT_EQ(NoteKeysAt(0), (std::vector<int>{key}));
  SendMessageA(Window(), WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_FALSE(KeyboardWindowExists());
  EXPECT_EQ(NotesToolbox.active, 0);
  EXPECT_EQ(MarkedKeys[key], 0);
}

// Beside the note window on its track (input mode 5) the keys of the notes at the note window's
// one-column step cursor carry the highlight mark.
TEST_F(NotesToolboxPanelTest, TheNotesAtTheStepCursorAreMarked) {
  OpenNoteWindow(0, 1);
  ASSERT_TRUE(Note());
  const int key = NoteView.lowestKey + 4;
  SetNotes(0, {{0, key}, {2, key + 2}});
  SelectColumns(0, 0);
  ASSERT_EQ(NoteView.selFirst, NoteView.selLast);
  InputTarget.mode = 5;
  InputTarget.track = 0;
  LockInputTarget(1);
  OpenKeyboardWindow(1);
  ASSERT_TRUE(Window());
  const int w = KeyboardWindowState.keyWidth, top = KeyboardKeyAreaTop(5);
  auto markPixel = [&](int k) {
    int l, t, r, b;
    bool black = false;
    KeyboardKeyRect(k, &l, &t, &r, &b, &black);
    return black ? Pixel((l + r) / 2, top + 2 * w - w / 2 - 1) : Pixel(l + w / 2, top + 3 * w - w / 3 - 1);
  };
  const ColourValue highlight = ElementBrushColour(3, ElementBrush::Highlight);
  EXPECT_EQ(markPixel(key), highlight);
  EXPECT_NE(markPixel(key + 2), highlight) << "that note starts two steps later";
}

}  // namespace
