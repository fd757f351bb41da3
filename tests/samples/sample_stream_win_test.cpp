// The Windows side of sample streams under Wine: files through mmio, shell folders with network
// shortcuts, and the real folder picker of the locate question.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "samples/sample_stream.h"
#include "samples/sample_stream_win.h"
#include "tests/samples/stream_fixture.h"
#include "tests/support/folder_tree_win.h"

namespace stream_test {
namespace {

class ShellStreamTest : public StreamTest {
 protected:
  void SetUp() override {
    StreamTest::SetUp();
    com_ = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  }
  void TearDown() override {
    if (SUCCEEDED(com_)) CoUninitialize();
    StreamTest::TearDown();
  }
  // A shell link at `link` pointing to `target`.
  static bool MakeLink(const std::string& link, const char* target) {
    IShellLinkA* shell = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&shell))))
      return false;
    bool ok = false;
    IPersistFile* file = nullptr;
    if (SUCCEEDED(shell->SetPath(target)) &&
        SUCCEEDED(shell->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
      wchar_t wide[MAX_PATH];
      MultiByteToWideChar(CP_ACP, 0, link.c_str(), -1, wide, MAX_PATH);
      ok = SUCCEEDED(file->Save(wide, TRUE));
      file->Release();
    }
    shell->Release();
    return ok;
  }
  HRESULT com_ = E_FAIL;
};

TEST_F(ShellStreamTest, FoldersResolveToTheirPathOrTheirNetworkTarget) {
  Write("plain\\a.wav", "x");
  PIDLIST_ABSOLUTE plain = ILCreateFromPathA(Path("plain").c_str());
  ASSERT_NE(plain, nullptr);
  char path[MAX_PATH];
  ASSERT_EQ(ResolveShellLink(plain, path, sizeof path), 1);
  EXPECT_STRCASEEQ(path, Path("plain").c_str());
  EXPECT_EQ(ResolveShellLink(plain, path, 5), 0) << "a path that does not fit";
  ILFree(plain);

  // A network place: its folder holds "target.lnk" to a share.
  Write("place\\readme.txt", "x");
  ASSERT_TRUE(MakeLink(Path("place\\target.lnk"), "\\\\server\\share\\loops"));
  PIDLIST_ABSOLUTE place = ILCreateFromPathA(Path("place").c_str());
  ASSERT_NE(place, nullptr);
  ASSERT_EQ(ResolveShellLink(place, path, sizeof path), 1);
  EXPECT_STREQ(path, "\\\\server\\share\\loops");
  ILFree(place);

  // A shortcut to an ordinary folder does not redirect.
  ASSERT_TRUE(MakeLink(Path("plain\\target.lnk"), Path("place").c_str()));
  plain = ILCreateFromPathA(Path("plain").c_str());
  ASSERT_EQ(ResolveShellLink(plain, path, sizeof path), 1);
  EXPECT_STRCASEEQ(path, Path("plain").c_str());
  ILFree(plain);
  EXPECT_EQ(ResolveShellLink(nullptr, path, sizeof path), 0);
}

TEST_F(ShellStreamTest, NamesWithAPlusOpenAsPlainFiles) {
  WavShape w;
  w.data = Ramp16(20, 1);
  std::string file = Write("songs\\bass+drums.wav", MakeWav(w));
  TrackStream s;
  ASSERT_EQ(Open(file, &s), 1);
  EXPECT_EQ(s.DataSize, 40);
}

// Finds the picker's window and its OK button; drives it from another thread.
HWND FindPicker(int waitMs) {
  for (int waited = 0; waited < waitMs; waited += 50) {
    HWND w = FindWindowA(nullptr, "File Browser");
    if (w && IsWindowVisible(w)) return w;
    Sleep(50);
  }
  return nullptr;
}

// Selects `folder` in the picker and gives the OK button's state once it reached `expected` or
// 15 s passed. The selection is asked for again every 1.5 s meanwhile: a loaded machine is slow to
// deliver it, and the picker may still be filling its tree when the first request comes; every
// other time a picker that keeps its folder gets the click on the folder beside it that a person
// would give.
int SettledState(HWND picker, HWND button, const std::string& folder, bool expected) {
  const std::string name = folder.substr(folder.find_last_of('\\') + 1);
  for (int waited = 0; waited < 15000; waited += 20) {
    if (waited % 3000 == 0)
      SendMessageA(picker, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder.c_str()));
    else if (waited % 1500 == 0)
      corvina_test::SelectSiblingFolder(picker, name.c_str());
    if ((IsWindowEnabled(button) != FALSE) == expected) break;
    Sleep(20);
  }
  Sleep(100);
  return IsWindowEnabled(button) ? 1 : 0;
}

TEST_F(ShellStreamTest, ThePickerAcceptsOnlyAFolderWithTheFile) {
  SetFolderPickerHook(nullptr);
  // The folders lie in a quiet place of their own: the picker lists every parent of a folder it
  // selects, and a temporary folder whose entries other programs make and remove meanwhile can
  // end that list early.
  const std::string base = "C:\\corvina-picker-" + std::to_string(GetCurrentProcessId());
  const std::string kept = base + "\\kept", other = base + "\\other";
  // Folders and files left by an earlier run of the same process id (one that was stopped) are
  // taken as they are.
  for (const std::string& d : {base, kept, other})
    ASSERT_TRUE(CreateDirectoryA(d.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS) << d;
  for (const std::string& f : {kept + "\\loop.wav", other + "\\x.wav"}) {
    HANDLE h = CreateFileA(f.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << f;
    CloseHandle(h);
  }
  struct Removed {
    const std::string& base;
    ~Removed() {
      for (const char* f : {"\\kept\\loop.wav", "\\other\\x.wav"}) DeleteFileA((base + f).c_str());
      for (const char* d : {"\\kept", "\\other", ""}) RemoveDirectoryA((base + d).c_str());
    }
  } removed{base};
  std::atomic<int> okWithout{-1}, okWith{-1};
  std::atomic<bool> found{false};
  std::thread driver([&] {
    HWND picker = FindPicker(15000);
    if (!picker) return;
    found = true;
    HWND ok = GetDlgItem(picker, IDOK);
    Sleep(300);
    okWithout = SettledState(picker, ok, other, false);
    okWith = SettledState(picker, ok, kept, true);
    PostMessageA(picker, WM_COMMAND, okWith ? IDOK : IDCANCEL, 0);
  });
  char folder[MAX_PATH] = {};
  int chosen = PickSampleFolder("c:\\old\\loop.wav", "loop.wav", folder, sizeof folder);
  driver.join();
  ASSERT_TRUE(found) << "the picker's window is titled \"File Browser\"";
  EXPECT_EQ(okWithout.load(), 0);
  EXPECT_EQ(okWith.load(), 1);
  EXPECT_EQ(chosen, 1);
  EXPECT_STRCASEEQ(folder, kept.c_str());
}

}  // namespace
}  // namespace stream_test
