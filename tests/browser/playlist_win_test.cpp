// The playlist as a real window with its own procedure: opened and closed as the menu, Escape
// and a right click on the caption do, its list filled with the open songs and following a move
// of the current song made with the Down button, and play-all drawn as a pressed button.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/app_state.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "browser/playlist.h"
#include "browser/playlist_win.h"
#include "song/open_songs.h"
#include "tests/support/song_fixture.h"
#include "tests/support/test_support.h"
#include "tests/ui/ui_fixture.h"
#include "ui/appearance.h"
#include "ui/fonts.h"
#include "ui/scheme_bitmaps.h"

namespace {

// Each test begins with the window closed, three songs in the table and the middle one current.
// The tests call the open, close and refill functions directly or send messages to the window.
// SendMessage to a window of the calling thread runs its procedure at once, so no message loop is
// needed and results can be checked on the next line.
class PlaylistWindow : public corvina_test::SongFixture {
 protected:
  void SetUp() override {
    SongFixture::SetUp();
    corvina_test::ClearElements();
    CreateUiFonts();
    CreateSchemeObjects();
    LoadControlBitmaps();
    UiThreadId.store(CurrentThreadId());
    // The class has to be registered before a test opens the window. It is never unregistered, so
    // from the second test on RegisterClassA fails because the name is taken; the result is
    // ignored and the first registration goes on serving.
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlaylistClassProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    wc.lpszClassName = "QXPLAYLIST";
    RegisterClassA(&wc);
    std::memset(songs_, 0, sizeof songs_);
    const char* paths[] = {"C:\\Music\\Intro.trk", "C:\\Music\\Verse.trk", "C:\\Music\\Finale.trk"};
    // The lengths cover both sides of an hour: 61 seconds is listed as 01:01, 125 as 02:05, and
    // 3725 as 62:05, since minutes run on past 59.
    const int32_t lengths[] = {61, 125, 3725};
    for (int i = 0; i < 3; ++i) {
      std::strcpy(songs_[i].songPath, paths[i]);
      songs_[i].lengthSeconds = lengths[i];
    }
    // The global table borrows the fixture's own array, so TearDown has to take the pointer back
    // before the fixture object is destroyed.
    OpenSongTable = songs_;
    OpenSongCount = 3;
    CurrentSongIndex = 1;
    SongWindowsMode = 1;
    PlaylistName[0] = 0;
    PlaylistPlayAll = 0;
    // Closing the window stores its position here, so a place left behind by an earlier test must
    // not decide where this one opens.
    PlaylistWindowPos = {-1, -1};
  }
  void TearDown() override {
    // The window goes first, while the songs, bitmaps and scheme objects set up for it still
    // exist. Some tests end with it already closed, so this call also runs with no window open.
    ClosePlaylistWindow();
    OpenSongTable = nullptr;
    OpenSongCount = 0;
    CurrentSongIndex = -1;
    SongWindowsMode = 0;
    PlaylistPlayAll = 0;
    UiThreadId.store(0);
    FreeSchemeBitmaps();
    FreeSchemeObjects();
    SongFixture::TearDown();
  }
  // Asked for anew on each use, because closing destroys the window and the next opening creates
  // another one.
  static HWND Window() { return static_cast<HWND>(PlaylistWindowHandle); }
  static HWND List() { return static_cast<HWND>(PlaylistListHandle()); }
  static std::vector<std::string> Entries() {
    std::vector<std::string> out;
    const int n = static_cast<int>(SendMessageA(List(), LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // LB_GETTEXT is given no buffer size, so the array must be larger than the longest entry and
      // its ending zero.
      char text[400] = "";
      SendMessageA(List(), LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
      out.push_back(text);
    }
    return out;
  }
  // Coordinates are client pixels, packed with x in the low word and y in the high word. Press and
  // release are both handled before this returns, and the real mouse pointer plays no part.
  static void Click(HWND w, int x, int y) {
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
  }
  // The client pixels of a rectangle, painted by the window into a memory bitmap.
  static std::vector<COLORREF> Pixels(int left, int top, int right, int bottom) {
    RECT client;
    GetClientRect(Window(), &client);
    HDC screen = GetDC(Window());
    HDC memory = CreateCompatibleDC(screen);
    // The bitmap is made compatible with the window's DC, because a fresh memory DC holds a
    // one-pixel monochrome bitmap and would give a monochrome copy. It spans the whole client
    // area, so window coordinates can be used unchanged when reading pixels back.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    SendMessageA(Window(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(memory), PRF_CLIENT);
    std::vector<COLORREF> out;
    // Row by row, with right and bottom left out: 132, 4, 160, 21 gives 28 times 17, or 476
    // pixels.
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) out.push_back(GetPixel(memory, x, y) & 0xFFFFFF);
    // A bitmap cannot be deleted properly while it is selected into a DC, so the old one goes back
    // first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(Window(), screen);
    return out;
  }
  OpenSong songs_[4];
};

TEST_F(PlaylistWindow, TheMenuCommandOpensAndClosesIt) {
  OpenPlaylistWindow();
  ASSERT_TRUE(IsPlaylistWindowOpen());
  ASSERT_TRUE(IsWindow(Window()));
  char className[32] = "";
  GetClassNameA(Window(), className, sizeof className);
  EXPECT_STREQ(className, "QXPLAYLIST");
  EXPECT_TRUE(IsWindowVisible(Window()));
  RECT client;
  GetClientRect(Window(), &client);
  EXPECT_EQ(client.right, 284);
  EXPECT_EQ(client.bottom, 337);
  char caption[64] = "";
  GetWindowTextA(Window(), caption, sizeof caption);
  EXPECT_STREQ(caption, "Playlist");
  // The handle is kept to show that the second command destroys the window and does not merely
  // hide it.
  HWND first = Window();
  OpenPlaylistWindow();
  EXPECT_FALSE(IsPlaylistWindowOpen()) << "a second command closes it";
  EXPECT_FALSE(IsWindow(first));
}

// Moved and closed, it opens again where it was left.
TEST_F(PlaylistWindow, ItOpensAgainWhereItWasMoved) {
  OpenPlaylistWindow();
  // The flags make the call ignore the zero size and the null insert-after handle, so the position
  // alone changes.
  SetWindowPos(Window(), nullptr, 123, 87, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ClosePlaylistWindow();
  EXPECT_EQ(PlaylistWindowPos.x, 123);
  EXPECT_EQ(PlaylistWindowPos.y, 87);
  OpenPlaylistWindow();
  RECT r;
  GetWindowRect(Window(), &r);
  EXPECT_EQ(r.left, 123);
  EXPECT_EQ(r.top, 87);
}

TEST_F(PlaylistWindow, EscapeAndARightClickOnTheCaptionClose) {
  OpenPlaylistWindow();
  SendMessageA(Window(), WM_KEYDOWN, VK_ESCAPE, 0);
  EXPECT_FALSE(IsPlaylistWindowOpen());
  OpenPlaylistWindow();
  // For this message wParam carries the hit-test code, so the same click is tried first on a part
  // that must not close the window.
  SendMessageA(Window(), WM_NCRBUTTONUP, HTCLIENT, 0);
  EXPECT_TRUE(IsPlaylistWindowOpen()) << "only the title bar closes it";
  SendMessageA(Window(), WM_NCRBUTTONUP, HTCAPTION, 0);
  EXPECT_FALSE(IsPlaylistWindowOpen());
}

TEST_F(PlaylistWindow, TheListShowsTheSongsAndSelectsTheCurrentOne) {
  std::strcpy(PlaylistName, "Gig.qxp");
  OpenPlaylistWindow();
  // Opening measures the current song again (this one is the fixture's short song).
  char verse[40];
  std::snprintf(verse, sizeof verse, "%02d:%02d - Verse", OpenSongTable[1].lengthSeconds / 60,
                OpenSongTable[1].lengthSeconds % 60);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"01:01 - Intro", verse, "62:05 - Finale"}));
  EXPECT_EQ(SendMessageA(List(), LB_GETCURSEL, 0, 0), 1);
  char caption[64] = "";
  GetWindowTextA(Window(), caption, sizeof caption);
  EXPECT_STREQ(caption, "Playlist - Gig.qxp");
  // A song closed elsewhere: the list loses its last entry.
  OpenSongCount = 2;
  // Lowering the count does not touch the list box by itself; the refill brings its rows into line
  // with the table.
  RefillPlaylist(1);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"01:01 - Intro", verse}));
}

// The Down button moves the current song one place down; on the last song it does nothing.
TEST_F(PlaylistWindow, TheDownButtonMovesTheCurrentSong) {
  OpenPlaylistWindow();
  // Set after opening, since opening may have replaced the length with a measured one. The refill
  // then makes the row a known 02:05.
  OpenSongTable[1].lengthSeconds = 125;
  RefillPlaylist(0);
  // The buttons lie in a row at the bottom of the 337-pixel client area: x 40 hits Down, x 10 hits
  // Up. Verse goes from index 1 to 2, Finale takes index 1, and both the current index and the
  // list selection follow Verse.
  Click(Window(), 40, 320);
  EXPECT_EQ(CurrentSongIndex, 2);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"01:01 - Intro", "62:05 - Finale", "02:05 - Verse"}));
  EXPECT_EQ(SendMessageA(List(), LB_GETCURSEL, 0, 0), 2);
  Click(Window(), 40, 320);
  EXPECT_EQ(CurrentSongIndex, 2);
  Click(Window(), 10, 320);  // Up
  EXPECT_EQ(CurrentSongIndex, 1);
  // The path shows that the table entry itself moved back, not just the index.
  EXPECT_STREQ(OpenSongTable[1].songPath, "C:\\Music\\Verse.trk");
}

TEST_F(PlaylistWindow, PlayAllIsDrawnAsAPressedButton) {
  OpenPlaylistWindow();
  const std::vector<COLORREF> off = Pixels(132, 4, 160, 21);
  const std::vector<COLORREF> moveButton = Pixels(4, 4, 32, 21);
  // Only the flag changes, with no click or repaint request; Pixels has the window paint afresh,
  // so the new state shows in the next picture.
  PlaylistPlayAll = 1;
  const std::vector<COLORREF> on = Pixels(132, 4, 160, 21);
  EXPECT_NE(on, off);
  EXPECT_EQ(Pixels(4, 4, 32, 21), moveButton) << "the other buttons stay as they were";
}

}  // namespace

namespace {

// The media player is what the system registers under "App Paths": an existing program only,
// with the friendly name of its "Applications" entry.
class MediaPlayerLookup : public ::testing::Test {
 protected:
  static constexpr const char* kAppPath = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\wmplayer.exe";
  void TearDown() override {
    // RegDeleteKeyA refuses a key that still has subkeys, which is why "shell" is deleted before
    // its parent below.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAppPath);
    RegDeleteKeyA(HKEY_CLASSES_ROOT, "Applications\\player.exe\\shell");
    RegDeleteKeyA(HKEY_CLASSES_ROOT, "Applications\\player.exe");
  }
  // Writes the key's unnamed default value; the added 1 counts the ending zero. A failed ASSERT
  // leaves this helper only, and the calling test runs on.
  static void Register(const std::string& value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kAppPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
  }
  static bool Find(std::string* path, std::string* name) {
    // Both buffers are copied out whatever the result, so the lookup has to leave each a
    // terminated string even when it finds nothing.
    char p[1024], n[256];
    const bool found = playlist_platform::FindMediaPlayer(p, sizeof p, n, sizeof n);
    *path = p;
    *name = n;
    return found;
  }
};

TEST_F(MediaPlayerLookup, OnlyAnExistingProgramIsTaken) {
  corvina_test::TempFolder folder;
  const std::string player = folder.File("player.exe");
  corvina_test::WriteWholeFile(player, "MZ");
  std::string path, name;
  // An entry the machine already has would otherwise answer the first lookup.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, kAppPath);
  EXPECT_FALSE(Find(&path, &name)) << "nothing registered";
  Register(folder.File("missing.exe"));
  EXPECT_FALSE(Find(&path, &name)) << "a program that is not there";
  const std::string notProgram = folder.File("player.txt");
  corvina_test::WriteWholeFile(notProgram, "x");
  Register(notProgram);
  EXPECT_FALSE(Find(&path, &name)) << "a file that is no program";
  // The registered value may stand in quotes; the path handed back has none.
  Register("\"" + player + "\"");
  ASSERT_TRUE(Find(&path, &name));
  EXPECT_EQ(path, player);
  EXPECT_EQ(name, "");
  HKEY key = nullptr;
  // The entry is keyed by the bare file name, not the full path. Until it exists the player is
  // still found, only with an empty name.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Applications\\player.exe\\shell", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const char friendly[] = "Test Player";
  RegSetValueExA(key, "FriendlyCache", 0, REG_SZ, reinterpret_cast<const BYTE*>(friendly), sizeof friendly);
  RegCloseKey(key);
  ASSERT_TRUE(Find(&path, &name));
  EXPECT_EQ(name, "Test Player");
}

}  // namespace
