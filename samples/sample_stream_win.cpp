// Sample files through the multimedia file functions, the drives and files the search looks at,
// the folder picker of the missing-file question and shell link resolution.
#include <windows.h>
#include <mmsystem.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "samples/sample_stream.h"
#include "samples/sample_stream_win.h"

namespace {

FolderPickerHook PickerHook = nullptr;

HMMIO ToMmio(SampleFileHandle file) { return static_cast<HMMIO>(file); }

// Reads the target path of a shell link file; false when it cannot be loaded.
bool ReadLinkTarget(const char* linkPath, char* target, int size) {
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              reinterpret_cast<void**>(&link))))
    return false;
  bool ok = false;
  IPersistFile* persist = nullptr;
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
    wchar_t wide[MAX_PATH];
    if (MultiByteToWideChar(CP_ACP, 0, linkPath, -1, wide, MAX_PATH) > 0 &&
        SUCCEEDED(persist->Load(wide, STGM_READ))) {
      target[0] = 0;
      ok = SUCCEEDED(link->GetPath(target, size, nullptr, SLGP_RAWPATH)) && target[0];
    }
    persist->Release();
  }
  link->Release();
  return ok;
}

// The OK state for the current selection of the (modal, single) picker.
BOOL PickerOkEnabled = FALSE;
constexpr UINT_PTR kPickerOkTimer = 0x5A17;

// Applies the OK state chosen for the selection. It runs from a zero timer because some shells
// set the button themselves after telling the callback about a new selection.
void CALLBACK ApplyPickerOk(HWND window, UINT, UINT_PTR timer, DWORD) {
  KillTimer(window, timer);
  SendMessageA(window, BFFM_ENABLEOK, 0, PickerOkEnabled);
}

// Picker callback: names and centres the window, and enables OK only while the selected folder
// holds the wanted file.
int CALLBACK PickerCallback(HWND window, UINT message, LPARAM param, LPARAM data) {
  if (message == BFFM_INITIALIZED) {
    SetWindowTextA(window, "File Browser");
    RECT r, screen;
    GetWindowRect(window, &r);
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &screen, 0);
    const int w = r.right - r.left, h = r.bottom - r.top;
    SetWindowPos(window, nullptr, screen.left + (screen.right - screen.left - w) / 2,
                 screen.top + (screen.bottom - screen.top - h) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  } else if (message == BFFM_SELCHANGED) {
    char folder[MAX_PATH];
    const char* wanted = reinterpret_cast<const char*>(data);
    const BOOL enable = ResolveShellLink(reinterpret_cast<const void*>(param), folder, sizeof folder) &&
                        FolderHoldsFile(folder, wanted);
    SendMessageA(window, BFFM_ENABLEOK, 0, enable);
    PickerOkEnabled = enable;
    SetTimer(window, kPickerOkTimer, 0, ApplyPickerOk);
  }
  return 0;
}

}  // namespace

SampleFileHandle OpenSampleFileHandle(const char* path) {
  if (!path || !path[0]) return nullptr;
  char name[MAX_PATH];
  std::snprintf(name, sizeof name, "%s", path);
  // The plain file procedure is named, so that a "+" in a file name is not taken for a compound
  // file element.
  MMIOINFO info{};
  info.fccIOProc = FOURCC_DOS;
  return mmioOpenA(name, &info, MMIO_READ | MMIO_ALLOCBUF | MMIO_DENYNONE);
}

int32_t ReadSampleFileBytes(SampleFileHandle file, void* buffer, int32_t bytes) {
  if (!file || bytes < 0) return -1;
  LONG got = mmioRead(ToMmio(file), static_cast<HPSTR>(buffer), bytes);
  return got < 0 ? -1 : static_cast<int32_t>(got);
}

int32_t SeekSampleFile(SampleFileHandle file, int32_t offset, int origin) {
  if (!file) return -1;
  int from = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
  LONG at = mmioSeek(ToMmio(file), offset, from);
  return at < 0 ? -1 : static_cast<int32_t>(at);
}

void CloseSampleFileHandle(SampleFileHandle file) {
  if (file) mmioClose(ToMmio(file), 0);
}

int SampleFileExists(const char* path) {
  if (!path || !path[0]) return 0;
  DWORD attributes = GetFileAttributesA(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

uint32_t ExistingDriveMask() { return GetLogicalDrives(); }

int ResolveShellLink(const void* itemList, char* path, int size) {
  char folder[MAX_PATH];
  if (!itemList || !SHGetPathFromIDListA(static_cast<LPCITEMIDLIST>(itemList), folder) || !folder[0]) return 0;
  char link[MAX_PATH + 16];
  std::snprintf(link, sizeof link, "%s\\target.lnk", folder);
  char target[MAX_PATH];
  if (SampleFileExists(link) && ReadLinkTarget(link, target, sizeof target) && target[0] == '\\') {
    if (static_cast<int>(std::strlen(target)) >= size) return 0;
    std::strcpy(path, target);
    return 1;
  }
  if (static_cast<int>(std::strlen(folder)) >= size) return 0;
  std::strcpy(path, folder);
  return 1;
}

void SetFolderPickerHook(FolderPickerHook hook) { PickerHook = hook; }

int PickSampleFolder(const char* instruction, const char* wantedName, char* folder, int size) {
  if (PickerHook) return PickerHook(instruction, wantedName, folder, size);
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  BROWSEINFOA info{};
  info.hwndOwner = static_cast<HWND>(MainWindow);
  info.lpszTitle = instruction;
  info.ulFlags = BIF_NEWDIALOGSTYLE | BIF_NONEWFOLDERBUTTON | BIF_RETURNONLYFSDIRS;
  info.lpfn = PickerCallback;
  info.lParam = reinterpret_cast<LPARAM>(wantedName);
  LPITEMIDLIST chosen = SHBrowseForFolderA(&info);
  int result = 0;
  if (chosen) {
    result = ResolveShellLink(chosen, folder, size);
    CoTaskMemFree(chosen);
  }
  if (SUCCEEDED(com)) CoUninitialize();
  return result;
}
