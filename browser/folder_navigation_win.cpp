// The browser bar's folder controls: the favourites list (chosen favourites move the dialog
// there), the favourites button, and "Left" and "Right", which step to the neighbouring folder of
// the same parent, or between drives at a drive root.
#include <windows.h>

#include <commdlg.h>
#include <shlobj.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "browser/file_browser.h"
#include "browser/file_dialog.h"
#include "browser/folder_navigation.h"
#include "browser/folder_navigation_win.h"
#include "browser/shell_names_win.h"
#include "base/app_state.h"
#include "app/note_preview.h"
#include "engine/preview_voices.h"
#include "plugins/plugin_state.h"
#include "ui/colours.h"
#include "ui/drawing.h"

namespace {

// Control id of the dialog's file-name box, which MoveBrowserTo fills and empties again.
constexpr int kNavFileNameEdit = 1152;

// Leaves out empty when the shell has no path to give. That is a valid result, as the functions
// taking a desktop folder accept an empty one. The final FALSE asks the shell not to create the
// folder.
void DesktopFolder(char* out, size_t size) {
  out[0] = '\0';
  char path[MAX_PATH] = "";
  if (SHGetSpecialFolderPathA(nullptr, path, CSIDL_DESKTOPDIRECTORY, FALSE)) std::snprintf(out, size, "%s", path);
}

void CurrentBrowserFolder(char* out, size_t size) { GetBrowserFolder(out, size); }

// Types a folder into the browser's file-name box and confirms it: the dialog moves there.
void MoveBrowserTo(const char* folder) {
  // The dialog handle is null while no browser is open, and an empty folder would confirm an empty
  // name, so both end here.
  HWND dialog = static_cast<HWND>(FileBrowserDialog);
  if (!dialog || !folder || !folder[0]) return;
  // The three messages depend on their order. SendMessage returns after the dialog has handled
  // each one, so the name is in place when OK is pressed and has been used before it is wiped.
  SendMessageA(dialog, CDM_SETCONTROLTEXT, kNavFileNameEdit, reinterpret_cast<LPARAM>(folder));
  // Imitates a click on OK. With a folder in the name box the common dialog moves there instead of
  // closing.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
  // Without this the folder path would stay in the box as if the user had typed it as a file name.
  SendMessageA(dialog, CDM_SETCONTROLTEXT, kNavFileNameEdit, reinterpret_cast<LPARAM>(""));
  if (HWND look = GetDlgItem(dialog, 1091)) InvalidateRect(look, nullptr, TRUE);
}

// Measuring callback for ShortenPathForWidth. The context is a device context that must already
// have the combo box's font selected, or the widths would belong to another font.
int ComboTextWidth(void* context, const char* text) {
  SIZE size{};
  GetTextExtentPoint32A(static_cast<HDC>(context), text, static_cast<int>(std::strlen(text)), &size);
  return size.cx;
}

// Asks for the drive type alone and does not open the drive, so a removable drive without a medium
// can still pass.
bool DriveUsable(int index) {
  char root[4] = {static_cast<char>('A' + index), ':', '\\', '\0'};
  const UINT type = GetDriveTypeA(root);
  return type != DRIVE_UNKNOWN && type != DRIVE_NO_ROOT_DIR;
}

}  // namespace

// Entry i of the list is favourite i, and the button and the drop-down handler use the selected
// entry as an index into FavouriteFolders. Without reset the entries are added to what the list
// already holds, so that form suits an empty list.
void RefillFolderCombo(WindowHandle bar, bool reset) {
  HWND combo = bar ? GetDlgItem(static_cast<HWND>(bar), BrowserFolderCombo) : nullptr;
  if (!combo) return;
  if (reset) SendMessageA(combo, CB_RESETCONTENT, 0, 0);
  char desktop[MAX_PATH], data[260], current[BrowserPathSize];
  DesktopFolder(desktop, sizeof desktop);
  GetDataFolder(data);
  CurrentBrowserFolder(current, sizeof current);
  RECT r{};
  GetClientRect(combo, &r);
  HDC dc = GetDC(combo);
  // The combo box paints with this font, so the texts are measured with it. The previous font goes
  // back in before the device context is released.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(combo, WM_GETFONT, 0, 0)));
  int selected = -1;
  for (int i = 0; i < FavouriteCount; ++i) {
    char shown[FolderPathSize];
    const char* favourite = FavouriteFolders[i];
    char fallback[FolderPathSize];
    // An empty favourite is shown as the folder of kind 0 if there is one. The pointer may then
    // refer to the local buffer, which is valid for this pass of the loop.
    if (!favourite[0] && GetFolderForKind(0, fallback, sizeof fallback)) favourite = fallback;
    FavouriteShellDisplayName(favourite, desktop, data, shown, sizeof shown);
    // A client rectangle starts at 0, so r.right is the width; a box 200 pixels wide leaves 176
    // for the text.
    ShortenPathForWidth(shown, sizeof shown, r.right - 24, ComboTextWidth, dc);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(shown));
    // Compares the full path, not the shortened text, since two favourites may look alike once
    // shortened. The first match wins.
    if (selected < 0 && lstrcmpiA(favourite, current) == 0) selected = i;
  }
  SelectObject(dc, old);
  ReleaseDC(combo, dc);
  // With no match, selected is still -1, which clears the selection after a reset. Without a reset
  // the existing selection stays as it is.
  if (selected >= 0 || reset) SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void ToggleFavouriteFolder(WindowHandle bar) {
  char current[BrowserPathSize];
  CurrentBrowserFolder(current, sizeof current);
  if (!current[0]) return;
  HWND combo = GetDlgItem(static_cast<HWND>(bar), BrowserFolderCombo);
  // The list's selection decides between adding and removing. CB_GETCURSEL gives -1 when nothing
  // is selected, which ToggleFavourite takes as a request to add.
  const int selected = combo ? static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0)) : -1;
  ToggleFavourite(current, selected);
  // A new favourite goes in at the front and a removal moves later ones up, so the indexes change
  // and the list has to be rebuilt from empty.
  RefillFolderCombo(bar, true);
  InvalidateRect(static_cast<HWND>(bar), nullptr, TRUE);
}

// The range is checked first because the index is turned straight into a drive letter.
int SetCurrentDrive(int index) {
  if (index < 0 || index >= 26 || !DriveUsable(index)) return -1;
  char root[4] = {static_cast<char>('A' + index), ':', '\\', '\0'};
  return SetCurrentDirectoryA(root) ? index : -1;
}

// With query set this is a dry run that leaves the browser where it is; the tooltips and the
// enabling of the buttons rely on that. True means that there is a target.
bool GoToNeighbourFolder(int next, int query, char* out, int size) {
  if (out && size > 0) out[0] = '\0';
  char current[BrowserPathSize];
  CurrentBrowserFolder(current, sizeof current);
  if (!current[0]) return false;
  if (IsDriveRoot(current)) {
    const DWORD drives = GetLogicalDrives();
    uint32_t usable = 0;
    // Starts at C, the first drive ChooseNeighbourDrive considers. With C and E usable the mask is
    // 0x14, and "Right" from E (4) wraps round to C (2).
    for (int i = 2; i < 26; ++i)
      if ((drives & (1u << i)) && DriveUsable(i)) usable |= 1u << i;
    const int letter = std::toupper(static_cast<unsigned char>(current[0])) - 'A';
    const int chosen = ChooseNeighbourDrive(usable, letter, next != 0);
    // With a single usable drive the wrap-around ends at the current one, which counts as having
    // no neighbour.
    if (chosen < 0 || chosen == letter) return false;
    char root[4] = {static_cast<char>('A' + chosen), ':', '\\', '\0'};
    if (query) {
      if (out && size > 0) std::snprintf(out, static_cast<size_t>(size), "Drive %c:", 'A' + chosen);
      return true;
    }
    MoveBrowserTo(root);
    return true;
  }
  char desktop[MAX_PATH];
  DesktopFolder(desktop, sizeof desktop);
  char target[BrowserPathSize];
  // A failed step clears the browser's selection, while a failed query must leave it untouched.
  if (!NeighbourFolderOf(current, next != 0, desktop, target, sizeof target)) {
    if (!query) ClearBrowserSelection();
    return false;
  }
  if (query) {
    if (out && size > 0) {
      char name[BrowserPathSize];
      // Works on a copy so that the final separator can be cut: "C:\Music\Loops\" becomes
      // "C:\Music\Loops", and the part after the last separator, "Loops", is returned.
      std::snprintf(name, sizeof name, "%s", target);
      size_t n = std::strlen(name);
      if (n && name[n - 1] == '\\') name[--n] = '\0';
      const char* last = LastPathSeparator(name);
      std::snprintf(out, static_cast<size_t>(size), "%s", last ? last + 1 : name);
    }
    return true;
  }
  LastPreviewedPath[0] = '\0';
  MoveBrowserTo(target);
  return true;
}

bool HasNeighbourFolder() {
  char current[BrowserPathSize];
  CurrentBrowserFolder(current, sizeof current);
  if (!current[0]) return false;
  // A path of up to four characters is turned away unless it is a drive root, so "C:\" goes on to
  // the drive search.
  if (std::strlen(current) <= 4 && !IsDriveRoot(current)) return false;
  char name[BrowserPathSize];
  // Asking in one direction answers for both buttons, because the choice wraps round: a folder or
  // drive with a next neighbour also has a previous one.
  return GoToNeighbourFolder(1, 1, name, sizeof name);
}

void EnableNeighbourButtons(WindowHandle bar) {
  if (!bar) return;
  const BOOL on = HasNeighbourFolder() ? TRUE : FALSE;
  EnableWindow(GetDlgItem(static_cast<HWND>(bar), BrowserButtonLeft), on);
  EnableWindow(GetDlgItem(static_cast<HWND>(bar), BrowserButtonRight), on);
}

void BrowserBarCommand(WindowHandle bar, int id, int code) {
  HWND window = static_cast<HWND>(bar);
  switch (id) {
    case BrowserButtonAutoCue:
      if (code == BN_CLICKED) OpenPreviewToolbox();
      break;
    case BrowserButtonFavourite:
      if (code == BN_CLICKED) ToggleFavouriteFolder(bar);
      break;
    case BrowserButtonLeft:
    case BrowserButtonRight:
      if (code == BN_CLICKED) GoToNeighbourFolder(id == BrowserButtonRight ? 1 : 0, 0, nullptr, 0);
      break;
    case BrowserFolderCombo:
      if (code == CBN_DROPDOWN) {
        StopAllPreviews();
      } else if (code == CBN_CLOSEUP) {
        HWND combo = GetDlgItem(window, BrowserFolderCombo);
        const int selected = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
        char current[BrowserPathSize];
        CurrentBrowserFolder(current, sizeof current);
        // CBN_CLOSEUP also arrives when the list is closed without a new choice. Comparing with
        // the current folder avoids moving to where the browser already is.
        if (selected >= 0 && selected < FavouriteCount && lstrcmpiA(FavouriteFolders[selected], current) != 0) {
          if (!SetCurrentDirectoryA(FavouriteFolders[selected])) SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
          MoveBrowserTo(FavouriteFolders[selected]);
        }
      }
      break;
    default:
      break;
  }
}

bool DrawBrowserBarButton(WindowHandle bar, const void* drawItem) {
  const auto* item = static_cast<const DRAWITEMSTRUCT*>(drawItem);
  if (!item || item->CtlType != ODT_BUTTON) return false;
  const int id = static_cast<int>(item->CtlID);
  // Relies on the four button ids being consecutive, 1024 to 1027. The combo box, 1138, falls
  // outside and is left to the caller.
  if (id < BrowserButtonAutoCue || id > BrowserButtonRight) return false;
  // The preview button stays sunken for as long as its toolbox is open, not just while it is
  // pressed.
  const bool held = (item->itemState & ODS_SELECTED) != 0 || (id == BrowserButtonAutoCue && PreviewToolboxOpen());
  const bool enabled = (item->itemState & ODS_DISABLED) == 0;
  HDC dc = item->hDC;
  RECT r = item->rcItem;
  HBRUSH face = CreateSolidBrush(static_cast<COLORREF>(held ? GetSelectionColour(14) : GetBackgroundColour(14)));
  FillRect(dc, &r, face);
  DeleteObject(face);
  DrawEdge(dc, &r, held ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  const char* text = "";
  char favourite[4] = "+";
  switch (id) {
    case BrowserButtonAutoCue: text = "Cue"; break;
    case BrowserButtonFavourite: {
      HWND combo = GetDlgItem(static_cast<HWND>(bar), BrowserFolderCombo);
      // Uses the same test as ToggleFavouriteFolder, so the sign tells what a click will do: "-"
      // removes the selected favourite, "+" adds the folder.
      if (combo && SendMessageA(combo, CB_GETCURSEL, 0, 0) >= 0) favourite[0] = '-';
      text = favourite;
      break;
    }
    case BrowserButtonLeft: text = "<"; break;
    case BrowserButtonRight: text = ">"; break;
    default: break;
  }
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, static_cast<COLORREF>(enabled ? GetTextColour(14) : GetShadowColour(14)));
  DrawTextA(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  return true;
}

namespace {

// The bar button's tooltip under the cursor, in the browser's own mode only.
int BrowserButtonTipAtCursor(char* text, int size) {
  if (FileDialogMode != FileDialogModeBrowser || !TemplateWindow) return 0;
  POINT p{};
  GetCursorPos(&p);
  HWND bar = static_cast<HWND>(TemplateWindow);
  for (int id = BrowserButtonAutoCue; id <= BrowserButtonRight; ++id) {
    HWND button = GetDlgItem(bar, id);
    RECT r{};
    // Both the button's rectangle and the cursor position are in screen coordinates, so they
    // compare without conversion.
    if (!button || !GetWindowRect(button, &r) || !PtInRect(&r, p)) continue;
    switch (id) {
      case BrowserButtonAutoCue:
        std::snprintf(text, static_cast<size_t>(size), "Preview Toolbox");
        return 1;
      case BrowserButtonFavourite: {
        HWND combo = GetDlgItem(bar, BrowserFolderCombo);
        const bool selected = combo && SendMessageA(combo, CB_GETCURSEL, 0, 0) >= 0;
        std::snprintf(text, static_cast<size_t>(size), "%s", selected ? "Remove from Favourites" : "Add to Favourites");
        return 1;
      }
      default:
        // The tip of an arrow button is the name of its target, found by a query. Without a
        // neighbour there is no tip.
        return GoToNeighbourFolder(id == BrowserButtonRight ? 1 : 0, 1, text, size) ? 1 : 0;
    }
  }
  return 0;
}

}  // namespace

int GetBrowserButtonTip(char* text, int size) {
  if (!text || size <= 0) return 0;
  text[0] = '\0';
  const int found = BrowserButtonTipAtCursor(text, size);
  if (found && TestFolder[0]) {
    char line[300];
    std::snprintf(line, sizeof line, "tip %s", text);
    AppendTestLog("browser.log", line);
  }
  return found;
}
