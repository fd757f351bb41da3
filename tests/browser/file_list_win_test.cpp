// The shell's list of the real common dialog under Wine as the sequencer shows it: the
// installation's own folders left out of a song dialog, the browser's labels without their known
// extensions (two files of one name told apart by the shell's item data), Track Tools shown with
// their programs' icons (the same image slots used again, taken out when the list goes) and the
// selected item drawn in the scheme's selection colour. A driver thread navigates the dialog and
// reads the list while this thread runs it.
#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "browser/file_dialog.h"
#include "browser/file_list_win.h"
#include "browser/track_tools.h"
#include "tests/browser/file_dialog_driver_win.h"
#include "tests/browser/file_dialog_fixture.h"
#include "tests/support/test_support.h"
#include "ui/colours.h"

#ifndef CORVINA_ARGRECORD_EXE
#define CORVINA_ARGRECORD_EXE ""
#define CORVINA_ARGRECORD_PLAIN_EXE ""
#define CORVINA_NO_ARGRECORD 1
#endif

namespace file_list_test {
namespace {

using namespace file_dialog_test;

// What the test's own hook does at each folder change, on the dialog's thread: the browser's
// upkeep of the list and its custom draw.
std::atomic<int> g_folderChanges{0};
std::atomic<bool> g_showAudio{false};
HIMAGELIST g_smallList = nullptr;

LRESULT CALLBACK ViewSubclass(HWND view, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_NOTIFY && reinterpret_cast<const NMHDR*>(lParam)->code == NM_CUSTOMDRAW)
    return static_cast<LRESULT>(BrowserListCustomDraw(reinterpret_cast<void*>(lParam)));
  return DefSubclassProc(view, message, wParam, lParam);
}

int ImageOf(HWND list, int item) {
  LVITEMA it{};
  it.mask = LVIF_IMAGE;
  it.iItem = item;
  SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  return it.iImage;
}
UINT_PTR CALLBACK UpkeepHook(HWND hook, UINT message, WPARAM, LPARAM lParam) {
  if (message != WM_NOTIFY || reinterpret_cast<const OFNOTIFYA*>(lParam)->hdr.code != CDN_FOLDERCHANGE) return 0;
  HWND dialog = GetParent(hook);
  HWND list = static_cast<HWND>(FindDialogList(dialog));
  char folder[MAX_PATH] = "";
  SendMessageA(dialog, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
  if (list) {
    SetWindowSubclass(GetParent(list), ViewSubclass, 1, 0);
    g_smallList = reinterpret_cast<HIMAGELIST>(SendMessageA(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    UpdateBrowserListItems(list, folder, FileDialogModeBrowser, g_showAudio.load());
  }
  g_folderChanges.fetch_add(1);
  return 0;
}

// Runs the real open dialog on a folder with the test's hook; the driver's script runs meanwhile.
void RunUpkeepDialog(const std::string& folder, const std::function<void(HWND)>& script) {
  g_folderChanges = 0;
  DialogDriver driver("List Upkeep", script);
  char file[MAX_PATH] = "";
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = "All Files\0*.*\0";
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = folder.c_str();
  ofn.lpstrTitle = "List Upkeep";
  ofn.Flags = OFN_EXPLORER | OFN_ENABLEHOOK | OFN_HIDEREADONLY;
  ofn.lpfnHook = UpkeepHook;
  GetOpenFileNameA(&ofn);
}

// Moves the dialog to a folder and returns once it has shown it (the folder change handled).
void Navigate(HWND dialog, const std::string& folder) {
  // The dialog without a template of ours names its file in a combo box.
  const int nameControl = GetDlgItem(dialog, kFileNameEdit) ? kFileNameEdit : 1148;
  SendMessageA(dialog, CDM_SETCONTROLTEXT, static_cast<WPARAM>(nameControl), reinterpret_cast<LPARAM>(folder.c_str()));
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

HWND ListOf(HWND dialog) { return static_cast<HWND>(FindDialogList(dialog)); }

std::string Label(HWND list, int item) {
  char text[MAX_PATH] = "";
  LVITEMA it{};
  it.pszText = text;
  it.cchTextMax = sizeof text;
  SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
  return text;
}

std::vector<std::string> Labels(HWND list) {
  std::vector<std::string> labels;
  const int n = list ? static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
  for (int i = 0; i < n; ++i) labels.push_back(Label(list, i));
  std::sort(labels.begin(), labels.end());
  return labels;
}

int FindLabel(HWND list, const std::string& label) {
  const int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i)
    if (Label(list, i) == label) return i;
  return -1;
}


bool WaitForFolderChanges(int n) {
  return WaitFor([n] { return g_folderChanges.load() >= n; }, 20000);
}

class FileListWin : public TwoOpenSongs {
 protected:
  void SetUp() override {
    TwoOpenSongs::SetUp();
    std::memcpy(savedProgramFolder_, ProgramFolder, sizeof ProgramFolder);
    std::snprintf(ProgramFolder, sizeof ProgramFolder, "%s\\", folder_.path().c_str());
    g_showAudio = false;
  }
  void TearDown() override {
    std::memcpy(ProgramFolder, savedProgramFolder_, sizeof ProgramFolder);
    TwoOpenSongs::TearDown();
  }
  void MakeFolder(const std::string& name) { ASSERT_TRUE(CreateDirectoryA(folder_.File(name).c_str(), nullptr)); }
  void MakeFile(const std::string& name, const std::string& bytes = "x") {
    ASSERT_TRUE(corvina_test::WriteWholeFile(folder_.File(name), bytes));
  }
  void MakeTool(const std::string& name, const std::string& program) {
    TrackToolRecord tool{};
    tool.kind = 3;
    std::snprintf(tool.program, sizeof tool.program, "%s", program.c_str());
    uint8_t bytes[TrackToolFileSize];
    MakeTrackToolFile(tool, bytes);
    MakeFile(name, std::string(reinterpret_cast<const char*>(bytes), sizeof bytes));
  }
  corvina_test::TempFolder folder_;
  char savedProgramFolder_[sizeof ProgramFolder];
};

// A song dialog in the data folder never shows "VstPlugins", nor "Bitmaps" and "Controls" in its
// "Colour Schemes"; a folder of those names elsewhere stays.
TEST_F(FileListWin, SongDialogLeavesOutTheInstallationsOwnFolders) {
  for (const char* f : {"VstPlugins", "Examples", "Colour Schemes", "Colour Schemes\\Bitmaps",
                        "Colour Schemes\\Controls", "Colour Schemes\\Dark", "Examples\\VstPlugins"})
    MakeFolder(f);
  std::vector<std::string> data, schemes, examples;
  {
    DialogDriver driver("Open Song File", [&](HWND dialog) {
      Navigate(dialog, folder_.path() + "\\");
      data = Labels(ListOf(dialog));
      Navigate(dialog, folder_.File("Colour Schemes") + "\\");
      schemes = Labels(ListOf(dialog));
      Navigate(dialog, folder_.File("Examples") + "\\");
      examples = Labels(ListOf(dialog));
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    RunFileDialog(FileDialogSongOpen, 0, nullptr, 1);
    ASSERT_TRUE(driver.found.load());
  }
  EXPECT_EQ(data, (std::vector<std::string>{"Colour Schemes", "Examples"}));
  EXPECT_EQ(schemes, (std::vector<std::string>{"Dark"}));
  EXPECT_EQ(examples, (std::vector<std::string>{"VstPlugins"}));
}

// The browser's labels: known extensions hidden, the audio ones kept by the option; folders and
// unknown kinds keep their names. Two files of one name are still told apart by their items, and
// each file is found by its own name.
TEST_F(FileListWin, LabelsHideKnownExtensions) {
  for (const char* f : {"Kick.wav", "Kick.mp3", "Pad.mp3", "Beat.mid", "Song.trk", "readme.doc"}) MakeFile(f);
  MakeFolder("Loops.wav");
  std::vector<std::string> hidden, shown, names, found;
  RunUpkeepDialog(folder_.path(), [&](HWND dialog) {
    if (!WaitForFolderChanges(1)) return;
    HWND list = ListOf(dialog);
    hidden = Labels(list);
    const int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      char name[MAX_PATH];
      if (ListItemFileName(list, i, folder_.path().c_str(), name, sizeof name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    for (const char* file : {"Kick.mp3", "kick.WAV", "Nothing.wav"}) {
      const int item = FindListItemByName(list, folder_.path().c_str(), file);
      char name[MAX_PATH] = "";
      if (item >= 0) ListItemFileName(list, item, folder_.path().c_str(), name, sizeof name);
      found.push_back(name);
    }
    g_showAudio = true;
    Navigate(dialog, folder_.File("Loops.wav") + "\\");
    Navigate(dialog, folder_.path() + "\\");
    if (WaitForFolderChanges(3)) shown = Labels(ListOf(dialog));
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(hidden, (std::vector<std::string>{"Beat", "Kick", "Kick", "Loops.wav", "Pad", "Song", "readme.doc"}));
  EXPECT_EQ(names,
            (std::vector<std::string>{"Beat.mid", "Kick.mp3", "Kick.wav", "Loops.wav", "Pad.mp3", "Song.trk", "readme.doc"}));
  EXPECT_EQ(shown,
            (std::vector<std::string>{"Beat.mid", "Kick.mp3", "Kick.wav", "Loops.wav", "Pad.mp3", "Song", "readme.doc"}));
  EXPECT_EQ(found, (std::vector<std::string>{"Kick.mp3", "Kick.wav", ""}));
}

// The pixels of a small icon drawn over white.
std::vector<COLORREF> IconPixels(const std::function<void(HDC)>& draw) {
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 16, 16);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, 16, 16};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  draw(dc);
  std::vector<COLORREF> pixels;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) pixels.push_back(GetPixel(dc, x, y));
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return pixels;
}

// In "Track Tools" a tool whose program has an icon shows that icon; a program without one, a
// damaged tool file and the section tool keep the shell's images. Showing the folder again adds
// no image: the program's icon is the shell's own, kept in its image lists.
TEST_F(FileListWin, TrackToolsShowTheirProgramsIcons) {
#ifdef CORVINA_NO_ARGRECORD
  GTEST_SKIP() << "the test programs are built for 64-bit Windows only";
#endif
  MakeFolder("Track Tools");
  MakeFolder("Programs");
  const std::string withIcon = folder_.File("Programs\\Recorder.exe");
  const std::string plain = folder_.File("Programs\\Plain.exe");
  ASSERT_TRUE(CopyFileA(CORVINA_ARGRECORD_EXE, withIcon.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA(CORVINA_ARGRECORD_PLAIN_EXE, plain.c_str(), FALSE));
  MakeTool("Track Tools\\Recorder.qx8", withIcon);
  MakeTool("Track Tools\\Plain.qx8", plain);
  MakeFile("Track Tools\\Broken.qx8", std::string(40, 'x'));
  MakeFile("Track Tools\\Section Track.qx1", std::string("\1\0\0\0\1\0\0\0", 8));
  int recorder = -1, recorderAgain = -1, imagesShown = -1, imagesAgain = -1;
  std::vector<int> others;
  std::vector<COLORREF> shownIcon, plainIcon;
  const std::string tools = folder_.File("Track Tools");
  RunUpkeepDialog(tools, [&](HWND dialog) {
    if (!WaitForFolderChanges(1)) return;
    HWND list = ListOf(dialog);
    recorder = ImageOf(list, FindLabel(list, "Recorder"));
    for (const char* other : {"Plain", "Broken", "Section Track"}) others.push_back(ImageOf(list, FindLabel(list, other)));
    imagesShown = ImageList_GetImageCount(g_smallList);
    shownIcon = IconPixels([&](HDC dc) { ImageList_Draw(g_smallList, recorder, dc, 0, 0, ILD_NORMAL); });
    plainIcon = IconPixels([&](HDC dc) { ImageList_Draw(g_smallList, others[0], dc, 0, 0, ILD_NORMAL); });
    Navigate(dialog, folder_.File("Programs") + "\\");
    Navigate(dialog, tools + "\\");
    if (!WaitForFolderChanges(3)) return;
    list = ListOf(dialog);
    recorderAgain = ImageOf(list, FindLabel(list, "Recorder"));
    imagesAgain = ImageList_GetImageCount(g_smallList);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  ASSERT_GE(recorder, 0);
  ASSERT_EQ(others.size(), 3u);
  for (int image : others) EXPECT_NE(image, recorder);
  EXPECT_EQ(recorderAgain, recorder);
  EXPECT_EQ(imagesAgain, imagesShown);
  HICON small = nullptr;
  ASSERT_EQ(ExtractIconExA(withIcon.c_str(), 0, nullptr, &small, 1), 1u);
  const std::vector<COLORREF> programIcon =
      IconPixels([&](HDC dc) { DrawIconEx(dc, 0, 0, small, 16, 16, 0, nullptr, DI_NORMAL); });
  DestroyIcon(small);
  EXPECT_EQ(shownIcon, programIcon);
  EXPECT_NE(plainIcon, programIcon);
}

// How many pixels of a rectangle of the list, printed into a memory DC, have a colour.
int PixelsOf(HWND list, const RECT& r, COLORREF colour) {
  RECT client{};
  GetClientRect(list, &client);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  SendMessageA(list, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT | PRF_ERASEBKGND);
  int count = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) count += GetPixel(dc, x, y) == colour;
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return count;
}

// The selected item's label is drawn on the scheme's selection colour, never the system's
// highlight; the other items on the list's background.
TEST_F(FileListWin, SelectedItemInTheSchemesSelectionColour) {
  ColourElement saved = ColourElements[DialogColourElement];
  const COLORREF selection = RGB(200, 40, 160), background = RGB(250, 240, 200), text = RGB(10, 20, 90);
  SetElementField(ColourElements[DialogColourElement], offsetof(ColourElement, scolor), static_cast<int32_t>(selection));
  SetElementField(ColourElements[DialogColourElement], offsetof(ColourElement, wcolor), static_cast<int32_t>(background));
  SetElementField(ColourElements[DialogColourElement], offsetof(ColourElement, tcolor), static_cast<int32_t>(text));
  for (const char* f : {"Alpha.wav", "Beta.wav", "Gamma.wav"}) MakeFile(f);
  int selectedOnSelection = -1, selectedOnHighlight = -1, otherOnSelection = -1, otherOnBackground = -1, area = 0;
  RunUpkeepDialog(folder_.path(), [&](HWND dialog) {
    if (!WaitForFolderChanges(1)) return;
    HWND list = ListOf(dialog);
    SendMessageA(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(background));
    SendMessageA(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(background));
    const int beta = FindLabel(list, "Beta"), gamma = FindLabel(list, "Gamma");
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(beta), reinterpret_cast<LPARAM>(&state));
    RECT label{LVIR_LABEL, 0, 0, 0}, other{LVIR_LABEL, 0, 0, 0};
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(beta), reinterpret_cast<LPARAM>(&label));
    SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(gamma), reinterpret_cast<LPARAM>(&other));
    area = (label.right - label.left) * (label.bottom - label.top);
    selectedOnSelection = PixelsOf(list, label, selection);
    selectedOnHighlight = PixelsOf(list, label, GetSysColor(COLOR_HIGHLIGHT));
    otherOnSelection = PixelsOf(list, other, selection);
    otherOnBackground = PixelsOf(list, other, background);
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  ColourElements[DialogColourElement] = saved;
  ASSERT_GT(area, 0);
  EXPECT_GT(selectedOnSelection, area / 3);
  EXPECT_EQ(selectedOnHighlight, 0);
  EXPECT_EQ(otherOnSelection, 0);
  EXPECT_GT(otherOnBackground, area / 3);
}

}  // namespace
}  // namespace file_list_test

namespace file_list_test {
namespace {

struct DragImageLook {
  int width = 0, height = 0;
  int iconInk = 0, labelInk = 0, outside = 0;
};

// The drag image of an item drawn over white: its size, how many pixels of the icon's square and
// of the label are not white, and how many of the empty strip below the label are.
DragImageLook LookOf(HWND list, int item) {
  DragImageLook look;
  auto image = static_cast<HIMAGELIST>(MakeListDragImage(list, item));
  if (!image) return look;
  ImageList_GetIconSize(image, &look.width, &look.height);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, look.width, look.height);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  RECT all{0, 0, look.width, look.height};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  ImageList_Draw(image, 0, dc, 0, 0, ILD_TRANSPARENT);
  for (int y = 0; y < look.height; ++y)
    for (int x = 0; x < look.width; ++x) {
      const bool ink = GetPixel(dc, x, y) != RGB(255, 255, 255);
      if (x < 16) look.iconInk += ink;
      else if (x >= 20 && y >= 2 && y < 14) look.labelInk += ink;
      else if (x >= 20 && y >= 15) look.outside += ink;
    }
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  ImageList_Destroy(image);
  return look;
}

// A dragged item shows its icon and label, 16 pixels high and as wide as the label and 24, the
// grey around them transparent.
TEST_F(FileListWin, DragImageHoldsTheIconAndTheLabel) {
  for (const char* f : {"Alpha.wav", "A much longer sample name.wav"}) MakeFile(f);
  DragImageLook shortLook, longLook;
  RunUpkeepDialog(folder_.path(), [&](HWND dialog) {
    if (!WaitForFolderChanges(1)) return;
    HWND list = ListOf(dialog);
    shortLook = LookOf(list, FindLabel(list, "Alpha"));
    longLook = LookOf(list, FindLabel(list, "A much longer sample name"));
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_EQ(shortLook.height, 16);
  EXPECT_GT(shortLook.width, 24);
  EXPECT_GT(longLook.width, shortLook.width + 40);
  EXPECT_GT(shortLook.iconInk, 20);
  EXPECT_GT(shortLook.labelInk, 10);
  EXPECT_EQ(shortLook.outside, 0);
  EXPECT_EQ(MakeListDragImage(nullptr, 0), nullptr);
}

}  // namespace
}  // namespace file_list_test

namespace file_list_test {
namespace {

// Each browser option of the list sets its own extended style and leaves the shell's others.
TEST_F(FileListWin, BrowserOptionsSetTheListsStyles) {
  MakeFile("Alpha.wav");
  struct Case {
    bool tips, hover, click;
    DWORD styles;
  };
  const Case cases[] = {
      {false, false, false, 0},
      {true, false, false, LVS_EX_INFOTIP},
      {false, true, false, LVS_EX_TRACKSELECT},
      {false, false, true, LVS_EX_TWOCLICKACTIVATE},
      {true, true, true, LVS_EX_INFOTIP | LVS_EX_TRACKSELECT | LVS_EX_TWOCLICKACTIVATE},
  };
  const DWORD ours = LVS_EX_INFOTIP | LVS_EX_TRACKSELECT | LVS_EX_TWOCLICKACTIVATE;
  std::vector<DWORD> got;
  DWORD shellOwn = 0, shellAfter = 0;
  RunUpkeepDialog(folder_.path(), [&](HWND dialog) {
    if (!WaitForFolderChanges(1)) return;
    HWND list = ListOf(dialog);
    SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_GRIDLINES, LVS_EX_GRIDLINES);
    shellOwn = static_cast<DWORD>(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)) & ~ours;
    for (const Case& c : cases) {
      ApplyBrowserListStyles(list, c.tips, c.hover, c.click);
      got.push_back(static_cast<DWORD>(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)) & ours);
    }
    shellAfter = static_cast<DWORD>(SendMessageA(list, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)) & ~ours;
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  });
  ASSERT_EQ(got.size(), 5u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], cases[i].styles) << i;
  EXPECT_EQ(shellAfter, shellOwn);
  EXPECT_TRUE(shellAfter & LVS_EX_GRIDLINES);
}

}  // namespace
}  // namespace file_list_test
