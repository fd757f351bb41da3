// The shell's list inside the file dialogs as the sequencer shows it. The list belongs to the
// shell's folder view: its items carry the shell's item ids, their labels and images come from
// the shell, and the image lists are the shell's own (shared by every list of the process). Here
// the installation's own folders are deleted from it, the browser's labels lose their known
// extensions, the Track Tools show their programs' icons and the items are drawn in the scheme's
// list colours.
#include <windows.h>

#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "browser/browser_selection.h"
#include "browser/file_list_rules.h"
#include "browser/file_list_win.h"
#include "browser/track_tools.h"
#include "base/file_io.h"
#include "base/app_state.h"
#include "plugins/plugin_state.h"
#include "ui/colours.h"

namespace {

// Adapts the list view that the shell fills inside a file dialog: it deletes unwanted items,
// shortens labels, sets icons and colours rows. Most passes send an item's index to ItemName,
// which finds the real file name through the shell's item id or, failing that, the visible label;
// the rules in file_list_rules then judge that name. Each pass builds its own ShellFolderNames for
// the folder and drops it at the end, so nothing is cached here between calls. Passes that change
// items leave owner-data lists alone. UpdateBrowserListItems sets the order: deletion, icons,
// labels.
HWND AsList(WindowHandle list) { return static_cast<HWND>(list); }

// Such a list keeps no items of its own but asks its owner for them, so there is no item data to
// read and no stored item to change.
bool IsOwnerData(HWND list) { return (GetWindowLongPtrA(list, GWL_STYLE) & LVS_OWNERDATA) != 0; }

int ItemCount(HWND list) { return static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)); }

std::string JoinPath(const char* folder, const char* name) {
  std::string path = folder ? folder : "";
  if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
  return path + name;
}

DWORD AttributesOf(const char* folder, const char* name) {
  return GetFileAttributesA(JoinPath(folder, name).c_str());
}

// An empty name is refused first, because joining it would give the folder itself, which does
// exist.
bool Exists(const char* folder, const char* name) { return name[0] && AttributesOf(folder, name) != INVALID_FILE_ATTRIBUTES; }

bool IsFolderItem(const char* folder, const char* name) {
  const DWORD a = AttributesOf(folder, name);
  // INVALID_FILE_ATTRIBUTES has all its bits set, so without the first test a missing item would
  // pass as a directory.
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Copies all or nothing, since a cut name could refer to a different file.
bool CopyName(char* out, size_t size, const char* name) {
  const int n = std::snprintf(out, size, "%s", name);
  if (n <= 0 || static_cast<size_t>(n) >= size) {
    out[0] = '\0';
    return false;
  }
  return true;
}

// The shell's folder object of a listed folder, for the names of its item ids.
class ShellFolderNames {
 public:
  // A failure at any step leaves folder_ null. NameOf then answers false and ItemName goes on with
  // the label, so callers need no check of their own.
  explicit ShellFolderNames(const char* folder) {
    IShellFolder* desktop = nullptr;
    if (!folder || !folder[0] || FAILED(SHGetDesktopFolder(&desktop)) || !desktop) return;
    wchar_t wide[MAX_PATH];
    // ParseDisplayName takes wide text only. A folder path that does not fit into MAX_PATH
    // characters makes the conversion return 0.
    if (MultiByteToWideChar(CP_ACP, 0, folder, -1, wide, MAX_PATH) > 0) {
      LPITEMIDLIST id = nullptr;
      if (SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, wide, nullptr, &id, nullptr)) && id) {
        desktop->BindToObject(id, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder_));
        // The id list was allocated by the shell for the caller, who has to free it; the bound
        // folder object does not depend on it.
        CoTaskMemFree(id);
      }
    }
    desktop->Release();
  }
  ~ShellFolderNames() {
    if (folder_) folder_->Release();
  }
  // A copy would release the same folder object a second time.
  ShellFolderNames(const ShellFolderNames&) = delete;
  ShellFolderNames& operator=(const ShellFolderNames&) = delete;

  // The parsing name in the folder of an item id (the file's name with its extension).
  bool NameOf(LPARAM id, char* out, size_t size) const {
    out[0] = '\0';
    if (!folder_ || !id) return false;
    // The item's data is read as an item id relative to this folder, so the object must have been
    // built for the folder that the list shows. The id remains the shell's and is not freed here.
    auto* item = reinterpret_cast<LPCITEMIDLIST>(id);
    STRRET name{};
    if (FAILED(folder_->GetDisplayNameOf(item, SHGDN_INFOLDER | SHGDN_FORPARSING, &name))) return false;
    char text[MAX_PATH] = "";
    // Besides converting the three forms a STRRET can take, this frees the string the shell may
    // have allocated in it.
    if (FAILED(StrRetToBufA(&name, item, text, sizeof text))) return false;
    return text[0] && CopyName(out, size, text);
  }

 private:
  IShellFolder* folder_ = nullptr;
};

// size must be at least 1, as the last byte is written to guarantee an end to the text.
void ItemLabel(HWND list, int item, char* out, size_t size) {
  out[0] = '\0';
  LVITEMA it{};
  it.iSubItem = 0;
  it.pszText = out;
  it.cchTextMax = static_cast<int>(size);
  SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it));
  out[size - 1] = '\0';
}

// 0 stands for "no id", which NameOf refuses.
LPARAM ItemData(HWND list, int item) {
  if (IsOwnerData(list)) return 0;
  LVITEMA it{};
  it.mask = LVIF_PARAM;
  it.iItem = item;
  if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it))) return 0;
  return it.lParam;
}

// The only file of folder whose name is label with an extension.
bool OnlyFileWithLabel(const char* folder, const char* label, char* out, size_t size) {
  const std::string pattern = JoinPath(folder, label) + ".*";
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  int files = 0;
  char name[MAX_PATH] = "";
  do {
    // Folders are not counted, and only the first file's name is kept. The search stops at the
    // second file, which already settles the answer.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ++files == 1) CopyName(name, sizeof name, found.cFileName);
  } while (files < 2 && FindNextFileA(search, &found));
  FindClose(search);
  return files == 1 && CopyName(out, size, name);
}

// Tries the surest source first: the item id, then the label as a complete name, then the label as
// a name without its extension. The first two are checked against the disk before they are
// accepted. Callers must go by the return value, since out may hold a rejected name after false.
bool ItemName(HWND list, int item, const char* folder, const ShellFolderNames& names, char* out, size_t size) {
  out[0] = '\0';
  if (!list || item < 0 || !folder || !folder[0]) return false;
  if (names.NameOf(ItemData(list, item), out, size) && Exists(folder, out)) return true;
  char label[MAX_PATH];
  ItemLabel(list, item, label, sizeof label);
  if (!label[0]) return false;
  if (Exists(folder, label)) return CopyName(out, size, label);
  return OnlyFileWithLabel(folder, label, out, size);
}

void DataFolder(char* out) {
  // Emptied first, so that a call which writes nothing leaves an empty path and not stray bytes.
  out[0] = '\0';
  GetDataFolder(out);
}

// The shell's own image of a program's first icon, when the list shows the shell's image lists
// (the shell adds it to all its lists at once and keeps it for the next time); -1 otherwise, and
// for a program without icons.
int ProgramImage(HWND list, const char* program) {
  if (!program[0] || GetFileAttributesA(program) == INVALID_FILE_ATTRIBUTES) return -1;
  // With index -1 and no arrays the call only counts the icons. Without this test a program that
  // has none would get the shell's general picture.
  if (ExtractIconExA(program, -1, nullptr, nullptr, 0) == 0) return -1;
  SHFILEINFOA info{};
  // The call returns the system image list itself. It belongs to the shell and must not be
  // destroyed here.
  const auto smallList = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoA(program, 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
  const auto largeList = reinterpret_cast<HIMAGELIST>(
      SHGetFileInfoA(program, 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_LARGEICON));
  // An image number means something only in the list it was made for. If the view uses other image
  // lists in either size, the number would show an unrelated picture.
  const bool shellLists =
      smallList && largeList &&
      reinterpret_cast<HIMAGELIST>(SendMessageA(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0)) == smallList &&
      reinterpret_cast<HIMAGELIST>(SendMessageA(list, LVM_GETIMAGELIST, LVSIL_NORMAL, 0)) == largeList;
  if (!shellLists) return -1;
  // The shell's cache of icons by file and number: it adds the icon to every one of its image
  // lists in step, and answers the same image the next time. Exported by name (and as number 72)
  // with a wide path.
  using CachedImageFn = int(WINAPI*)(const wchar_t*, int, UINT);
  HMODULE shell = GetModuleHandleA("shell32.dll");
  FARPROC found = shell ? GetProcAddress(shell, "Shell_GetCachedImageIndexW") : nullptr;
  if (!found && shell) found = GetProcAddress(shell, "Shell_GetCachedImageIndex");
  if (!found && shell) found = GetProcAddress(shell, MAKEINTRESOURCEA(72));
  if (!found) return -1;
  CachedImageFn cachedImage;
  static_assert(sizeof cachedImage == sizeof found, "a function pointer");
  // Copying the bits avoids a cast between unrelated function pointer types.
  std::memcpy(&cachedImage, &found, sizeof cachedImage);
  wchar_t wide[MAX_PATH];
  if (MultiByteToWideChar(CP_ACP, 0, program, -1, wide, MAX_PATH) <= 0) return -1;
  // A failure gives -1, which the caller treats like a program without icons.
  return cachedImage(wide, 0, 0);
}

}  // namespace

// Binds the shell folder anew at each call. Loops over many items should build one
// ShellFolderNames and call ItemName, as the passes below do.
bool ListItemFileName(WindowHandle list, int item, const char* folder, char* out, size_t size) {
  if (!out || size == 0) return false;
  out[0] = '\0';
  const ShellFolderNames names(folder);
  return ItemName(AsList(list), item, folder, names, out, size);
}

int RemoveSpecialFolders(WindowHandle window, const char* folder, int mode) {
  HWND list = AsList(window);
  if (!list || !folder || !folder[0] || IsOwnerData(list)) return 0;
  char data[260];
  DataFolder(data);
  char schemes[300];
  // No separator is added, so this relies on GetDataFolder ending its path with one.
  std::snprintf(schemes, sizeof schemes, "%sColour Schemes", data);
  // IsHiddenSpecialFolder can say yes in these two folders only, so every other folder is spared a
  // lookup for each item.
  if (!SameFolderPath(folder, data) && !SameFolderPath(folder, schemes)) return 0;
  const ShellFolderNames names(folder);
  int removed = 0;
  // Runs from the end because a deletion moves the later items down by one; going forwards would
  // skip the item after each deleted one.
  for (int item = ItemCount(list) - 1; item >= 0; --item) {
    char name[MAX_PATH];
    if (!ItemName(list, item, folder, names, name, sizeof name)) continue;
    // The text rule comes before the disk query. A plain file that bears one of these names stays
    // in the list.
    if (!IsHiddenSpecialFolder(folder, name, data, mode) || !IsFolderItem(folder, name)) continue;
    if (SendMessageA(list, LVM_DELETEITEM, static_cast<WPARAM>(item), 0)) ++removed;
  }
  return removed;
}

// A filterKind of 0 means no filter. Returns how many items were deleted.
int RemoveFilteredFiles(WindowHandle window, const char* folder, int filterKind) {
  HWND list = AsList(window);
  if (!list || !folder || !folder[0] || filterKind == 0 || IsOwnerData(list)) return 0;
  const ShellFolderNames names(folder);
  int removed = 0;
  for (int item = ItemCount(list) - 1; item >= 0; --item) {
    char name[MAX_PATH];
    if (!ItemName(list, item, folder, names, name, sizeof name) || !TypeFilterHidesFile(name, filterKind)) continue;
    // Folders stay even if their names match the filter, so the user can still open them.
    if (IsFolderItem(folder, name)) continue;
    if (SendMessageA(list, LVM_DELETEITEM, static_cast<WPARAM>(item), 0)) ++removed;
  }
  return removed;
}

bool RewriteListLabels(WindowHandle window, const char* folder, bool showAudioExtensions) {
  HWND list = AsList(window);
  if (!list || !folder || !folder[0] || IsOwnerData(list)) return false;
  const ShellFolderNames names(folder);
  bool changed = false;
  const int count = ItemCount(list);
  for (int item = 0; item < count; ++item) {
    char name[MAX_PATH];
    // Folders keep their full names, as a dot in one starts no extension. Items whose file cannot
    // be found keep the label they have.
    if (!ItemName(list, item, folder, names, name, sizeof name) || IsFolderItem(folder, name)) continue;
    char label[MAX_PATH], shown[MAX_PATH];
    BrowserListLabel(name, showAudioExtensions, label, sizeof label);
    ItemLabel(list, item, shown, sizeof shown);
    // Labels that are already right are left alone, so a repeated call changes nothing and causes
    // no repaint.
    if (!label[0] || std::strcmp(label, shown) == 0) continue;
    LVITEMA it{};
    it.iSubItem = 0;
    it.pszText = label;
    if (SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&it))) changed = true;
  }
  if (changed) InvalidateRect(list, nullptr, TRUE);
  return changed;
}

// Returns how many items got a program's icon. A tool that cannot be read, or whose program is
// missing or has no icon, keeps the image the shell gave it.
int SetTrackToolIcons(WindowHandle window, const char* folder) {
  HWND list = AsList(window);
  char data[260];
  DataFolder(data);
  if (!list || !folder || !IsTrackToolsFolder(folder, data) || IsOwnerData(list)) return 0;
  const ShellFolderNames names(folder);
  int shown = 0;
  const int items = ItemCount(list);
  for (int item = 0; item < items; ++item) {
    char name[MAX_PATH], program[TrackToolProgramSize];
    if (!ItemName(list, item, folder, names, name, sizeof name) || !HasExtension(name, "qx8")) continue;
    if (!TrackToolProgramOf(JoinPath(folder, name).c_str(), program, sizeof program)) continue;
    const int image = ProgramImage(list, program);
    if (image < 0) continue;
    LVITEMA it{};
    it.mask = LVIF_IMAGE;
    it.iItem = item;
    it.iImage = image;
    if (SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it))) ++shown;
  }
  if (shown) InvalidateRect(list, nullptr, TRUE);
  return shown;
}

void UpdateBrowserListItems(WindowHandle list, const char* folder, int mode, bool showAudioExtensions) {
  if (!list || !folder || !folder[0]) return;
  // Deletion comes first so that the later passes do no work on items about to go. Icons come
  // before labels because ItemName may have to fall back on the label, which identifies a file
  // best while it still has its extension.
  RemoveSpecialFolders(list, folder, mode);
  const int tools = SetTrackToolIcons(list, folder);
  RewriteListLabels(list, folder, showAudioExtensions);
  if (!TestFolder[0]) return;
  // Test runs learn what the list shows: its labels in order and how many tools have icons.
  std::string line = "labels ";
  HWND l = AsList(list);
  const int count = ItemCount(l);
  for (int item = 0; item < count; ++item) {
    char label[MAX_PATH];
    ItemLabel(l, item, label, sizeof label);
    if (item) line += '|';
    line += label;
  }
  AppendTestLog("browser.log", line.c_str());
  char icons[32];
  std::snprintf(icons, sizeof icons, "tool icons %d", tools);
  AppendTestLog("browser.log", icons);
}

intptr_t BrowserListCustomDraw(void* record) {
  auto* draw = static_cast<NMLVCUSTOMDRAW*>(record);
  if (!draw) return CDRF_DODEFAULT;
  switch (draw->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      // Without this answer the list would not send the item stage, where the colours are set.
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      const int item = static_cast<int>(draw->nmcd.dwItemSpec);
      // The list itself is asked, because the selected flag in the draw record is not reliable for
      // lists that always show their selection.
      const bool selected =
          SendMessageA(draw->nmcd.hdr.hwndFrom, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_SELECTED) & LVIS_SELECTED;
      draw->clrText = static_cast<COLORREF>(GetTextColour(DialogColourElement));
      draw->clrTextBk = static_cast<COLORREF>(selected ? GetSelectionColour(DialogColourElement)
                                                       : GetBackgroundColour(DialogColourElement));
      // The list paints a selected item in the system's colours unless it is told otherwise.
      if (selected) draw->nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
      // Tells the list to take up the colours just written into the record.
      return CDRF_NEWFONT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}

namespace {

// TRUE continues the enumeration and FALSE ends it, so the first list view found is the one
// returned. EnumChildWindows also visits nested windows, which matters as the list sits inside the
// shell's own view window.
BOOL CALLBACK FindDialogListChild(HWND child, LPARAM context) {
  char cls[32] = "";
  GetClassNameA(child, cls, sizeof cls);
  if (lstrcmpiA(cls, "SysListView32") != 0) return TRUE;
  *reinterpret_cast<HWND*>(context) = child;
  return FALSE;
}

}  // namespace

WindowHandle FindDialogList(WindowHandle dialog) {
  HWND list = nullptr;
  if (dialog) EnumChildWindows(static_cast<HWND>(dialog), FindDialogListChild, reinterpret_cast<LPARAM>(&list));
  return list;
}

// Compares real file names, not labels: "Kick.wav" is found even where the list shows "Kick". The
// name therefore needs its extension; letter case does not matter. Answers -1 if no item fits.
int FindListItemByName(WindowHandle window, const char* folder, const char* name) {
  HWND list = AsList(window);
  if (!list || !folder || !folder[0] || !name || !name[0]) return -1;
  const ShellFolderNames names(folder);
  const int count = ItemCount(list);
  for (int item = 0; item < count; ++item) {
    char found[MAX_PATH];
    if (ItemName(list, item, folder, names, found, sizeof found) && lstrcmpiA(found, name) == 0) return item;
  }
  return -1;
}

// Draws the item's small icon and label onto a bitmap and turns that into an image list with one
// masked image. The caller owns the result and has to free it with ImageList_Destroy; null means
// that there is nothing to drag.
void* MakeListDragImage(WindowHandle window, int item) {
  HWND list = AsList(window);
  if (!list || item < 0 || item >= ItemCount(list)) return nullptr;
  char label[MAX_PATH];
  ItemLabel(list, item, label, sizeof label);
  LVITEMA it{};
  it.mask = LVIF_IMAGE;
  it.iItem = item;
  SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  const auto icons = reinterpret_cast<HIMAGELIST>(SendMessageA(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
  // Every pixel of this colour becomes transparent in the finished image.
  constexpr COLORREF kMask = RGB(128, 128, 128);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ oldFont = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(list, WM_GETFONT, 0, 0)));
  SIZE text{};
  GetTextExtentPoint32A(dc, label, static_cast<int>(std::strlen(label)), &text);
  // Leaves 20 pixels for the icon and its gap and 4 at the end: a text 60 wide gives an image 84
  // wide, with the text box running from 20 to 84.
  const int width = text.cx + 24, height = 16;
  // Made from the screen's context, because a new memory context holds a monochrome bitmap and
  // would give another monochrome one.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HBRUSH grey = CreateSolidBrush(kMask);
  RECT all{0, 0, width, height};
  FillRect(dc, &all, grey);
  DeleteObject(grey);
  if (icons && it.iImage >= 0) ImageList_Draw(icons, it.iImage, dc, 0, 0, ILD_TRANSPARENT);
  SetBkMode(dc, TRANSPARENT);
  COLORREF ink = static_cast<COLORREF>(GetTextColour(DialogColourElement));
  // Text in the mask colour would vanish with the background, so it is drawn in black instead.
  if (ink == kMask) ink = RGB(0, 0, 0);
  SetTextColor(dc, ink);
  RECT textBox{20, 0, width, height};
  DrawTextA(dc, label, -1, &textBox, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  // The bitmap must be out of the context before the image list can read it, and the list's font
  // before the context is deleted.
  SelectObject(dc, oldBitmap);
  SelectObject(dc, oldFont);
  DeleteDC(dc);
  HIMAGELIST image = ImageList_Create(width, height, ILC_COLOR24 | ILC_MASK, 1, 0);
  if (image && ImageList_AddMasked(image, bitmap, kMask) < 0) {
    ImageList_Destroy(image);
    image = nullptr;
  }
  // The image list holds a copy of the pixels, so the bitmap is deleted whether or not adding it
  // worked.
  DeleteObject(bitmap);
  return image;
}

// The mask limits the change to these three styles. Those that are off are cleared, while the
// other extended styles the shell has set stay as they are.
void ApplyBrowserListStyles(WindowHandle window, bool infoTips, bool hoverHighlight, bool singleClick) {
  HWND list = AsList(window);
  if (!list) return;
  const DWORD mask = LVS_EX_INFOTIP | LVS_EX_TRACKSELECT | LVS_EX_TWOCLICKACTIVATE;
  const DWORD styles = (infoTips ? LVS_EX_INFOTIP : 0) | (hoverHighlight ? LVS_EX_TRACKSELECT : 0) |
                       (singleClick ? LVS_EX_TWOCLICKACTIVATE : 0);
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, mask, styles);
}

// True only when this call hid the header; one that is absent or already hidden gives false, so
// repeated calls do no harm. The header stays if either the style bits or LVM_GETVIEW report the
// details view.
bool HideListHeaderUnlessShown(WindowHandle window) {
  HWND list = AsList(window);
  if (!list) return false;
  HWND header = reinterpret_cast<HWND>(SendMessageA(list, LVM_GETHEADER, 0, 0));
  if (!header || !IsWindowVisible(header)) return false;
  // Only the details view shows its column header; the other views leave it behind.
  if ((GetWindowLongPtrA(list, GWL_STYLE) & LVS_TYPEMASK) == LVS_REPORT ||
      SendMessageA(list, LVM_GETVIEW, 0, 0) == LV_VIEW_DETAILS)
    return false;
  ShowWindow(header, SW_HIDE);
  return true;
}
