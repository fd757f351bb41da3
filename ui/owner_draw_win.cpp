// The window clamp, the owner-drawn check boxes and the WM_DRAWITEM painter of the dialogs.
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#include "browser/file_browser.h"
#include "base/app_state.h"
#include "songview/grid_cells.h"
#include "ui/appearance.h"
#include "ui/buttons.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/gdi_surface_win.h"
#include "ui/palette.h"
#include "ui/window_clamp.h"

void ClampWindowToScreen(int* x, int* y, int width, int height, int useSize) {
  RECT limit{};
  HWND main = static_cast<HWND>(MainWindow);
  // A maximized main window sets the limit by its own rectangle; otherwise the desktop window
  // does. Just the right and bottom edges are handed on.
  if (main && IsZoomed(main)) GetWindowRect(main, &limit);
  else GetWindowRect(GetDesktopWindow(), &limit);
  ClampToLimit(x, y, width, height, useSize, ScreenLimit{limit.right, limit.bottom});
}

namespace {

bool IsOwnerCheck(HWND control) {
  if (!control) return false;
  // A longer class name is cut to 15 characters, which still cannot equal "Button", so the small
  // buffer is enough.
  char cls[16] = "";
  GetClassNameA(control, cls, sizeof cls);
  LONG style = GetWindowLongA(control, GWL_STYLE);
  // The button type is a number in the low four bits, not a set of flags, so the whole field is
  // compared. OwnerCheckStyle then tells a check box from an ordinary owner-drawn button.
  return lstrcmpiA(cls, "Button") == 0 && (style & 0x0F) == BS_OWNERDRAW && (style & OwnerCheckStyle);
}

void RepaintNow(HWND control) {
  // No erase is asked for, since the painter fills the background itself. UpdateWindow makes the
  // new state appear before the caller goes on.
  InvalidateRect(control, nullptr, FALSE);
  UpdateWindow(control);
}

}  // namespace

void ToggleOwnerCheck(WindowHandle dialog, int controlId) {
  HWND control = GetDlgItem(static_cast<HWND>(dialog), controlId);
  if (!IsOwnerCheck(control)) return;
  // An owner-drawn button has no check state of its own, because owner drawing takes the place of
  // the check box type. The state is kept in the window's user data, where DrawButtonItem reads
  // it.
  SetWindowLongPtrA(control, GWLP_USERDATA, GetWindowLongPtrA(control, GWLP_USERDATA) ? 0 : 1);
  RepaintNow(control);
}

// Lets dialog code use the usual check messages on owner-drawn boxes: get and set are answered
// from the user data, and other messages go to the control. A missing dialog or control gives 0.
intptr_t SendCheckMessage(WindowHandle dialog, int controlId, unsigned message, uintptr_t wParam,
                          intptr_t lParam) {
  HWND control = dialog ? GetDlgItem(static_cast<HWND>(dialog), controlId) : nullptr;
  if (message == BM_GETCHECK) return control ? GetWindowLongPtrA(control, GWLP_USERDATA) : 0;
  if (!control) return 0;
  if (message == BM_SETCHECK) {
    SetWindowLongPtrA(control, GWLP_USERDATA, static_cast<LONG_PTR>(wParam));
    RepaintNow(control);
    return 0;
  }
  return SendMessageA(control, message, wParam, lParam);
}

namespace {

int DrawListItem(const DRAWITEMSTRUCT* item, int element, int listKind) {
  // An item number of -1 means an empty list that has the focus. There is no text to fetch, but
  // the message counts as handled.
  if (item->itemID == static_cast<UINT>(-1)) return 1;
  char text[80] = "";
  UINT get = item->CtlType == ODT_LISTBOX ? LB_GETTEXT : CB_GETLBTEXT;
  LRESULT len = SendMessageA(item->hwndItem, item->CtlType == ODT_LISTBOX ? LB_GETTEXTLEN : CB_GETLBTEXTLEN,
                             item->itemID, 0);
  // The text messages take no buffer size, so the length is checked first. 79 characters fit with
  // the closing zero; a longer text or an error (-1) leaves the row blank.
  if (len >= 0 && len < static_cast<LRESULT>(sizeof text))
    SendMessageA(item->hwndItem, get, item->itemID, reinterpret_cast<LPARAM>(text));
  GdiSurface s(item->hDC);
  RECT r = item->rcItem;
  r.right += 1;
  bool selected = (item->itemState & ODS_SELECTED) != 0;
  ColourValue textColour = selected ? GetHighlightTextColour(element) : GetTextColour(element);
  ColourValue fill = selected ? ElementBrushColour(element, ElementBrush::Highlight)
                              : ElementBrushColour(element, ElementBrush::Edit);
  // In this kind the highlight covers the text, not the whole row. The row is first filled with
  // the normal colour, which removes a wider highlight from before; a text 50 pixels wide then
  // gets a bar of 56, cut at the row's right edge.
  if (selected && listKind == 3) {
    ColourValue normal = ElementBrushColour(element, ElementBrush::Edit);
    s.FillRect(UiRect{r.left, r.top, r.right, r.bottom + 1}, normal);
    int w = s.TextWidth(text, UiFont::Normal) + 6;
    s.FillRect(UiRect{r.left, r.top, r.left + w < r.right ? r.left + w : r.right, r.bottom + 1}, fill);
  } else {
    s.FillRect(UiRect{r.left, r.top, r.right, r.bottom + 1}, fill);
  }
  UiRect t{r.left, r.top, r.right, r.bottom};
  if (LargeFontsFlag) t.top += 2;
  int mark = ListItemMark(listKind, static_cast<int>(item->itemID),
                          static_cast<intptr_t>(item->itemData));
  if (mark != ListMarkNone) {
    if (mark == ListMarkTick) DrawTickIcon(item->hDC, r.left + 1, r.top - 1, 2);
    else DrawCrossIcon(item->hDC, r.left + 1, r.top - 1, 2);
    // Makes room for the tick or cross, so marked texts start 14 pixels further right than
    // unmarked ones.
    t.left += 14;
  }
  if (r.bottom - r.top == 16) t.top += 1;
  t.left += (listKind == 1 || listKind == 2) ? 4 : 2;
  unsigned format = TextVCentre | TextSingleLine | TextNoPrefix;
  // Tabs are expanded except in kinds 1 and 2, which also have the wider left margin.
  if (listKind != 1 && listKind != 2) format |= TextExpandTabs;
  s.Text(text, t, format, UiFont::Normal, textColour);
  // DrawFocusRect inverts pixels, so it must come after the fills and the text. It uses the item's
  // own rectangle, not the widened copy.
  if (item->itemState & ODS_FOCUS) {
    RECT f = item->rcItem;
    f.right -= 1;
    DrawFocusRect(item->hDC, &f);
  }
  return 1;
}

// Paints a check box, a bitmap button or a text button, chosen by the style bit and the caption
// length. The tile origin and the dialog button style are globals set for this one item, so a new
// early return must reset them too.
int DrawButtonItem(HWND dialog, const DRAWITEMSTRUCT* item, int defaultStyle, int element) {
  AlignBackgroundTiles(item->hwndItem, dialog);
  char caption[80] = "";
  GetWindowTextA(item->hwndItem, caption, sizeof caption);
  RECT rc = item->rcItem;
  InflateRect(&rc, -1, -1);
  UiRect r{rc.left, rc.top, rc.right, rc.bottom};
  bool focused = (item->itemState & ODS_FOCUS) != 0;
  bool held = (item->itemState & ODS_SELECTED) != 0;
  const int id = GetDlgCtrlID(item->hwndItem);
  const bool browser = dialog && dialog == static_cast<HWND>(FileBrowserDialog);
  const bool cancelFocused = browser && GetFocus() == GetDlgItem(dialog, IDCANCEL);
  DialogButtonStyle = OwnerButtonDialogStyle(defaultStyle, focused, browser, id, cancelFocused);
  // Cancel is drawn when its focus changes: OK follows it.
  if (browser && id == IDCANCEL) {
    // This happens while Cancel is being drawn and not for OK, so the two buttons cannot keep
    // invalidating each other.
    if (HWND ok = GetDlgItem(dialog, IDOK)) InvalidateRect(ok, nullptr, FALSE);
  }
  GdiSurface s(item->hDC);
  LONG style = GetWindowLongA(item->hwndItem, GWL_STYLE);
  bool check = (style & OwnerCheckStyle) != 0;
  if (check) {
    int state = GetWindowLongPtrA(item->hwndItem, GWLP_USERDATA) ? 1 : 0;
    // While held, the box shows the state a click would give: a stored 1 is drawn unticked. The
    // stored value is not touched here; ToggleOwnerCheck changes that.
    if (held) state = !state;
    FillElementRect(s, r.left - 2, r.top - 3, r.right + 2, r.bottom + 2, element);
    DrawCheckBox(s, r.left, r.top - 1, state, element);
    s.Text(caption, UiRect{r.left + 20, r.top - 1, r.right, r.bottom - 1},
           TextVCentre | TextSingleLine | TextNoPrefix, UiFont::Normal, GetTextColour(element));
  } else if (caption[0] && !caption[1]) {
    // A caption of exactly one character is not written out; such a button gets this image
    // instead.
    DrawBitmapButton(s, r.left, r.top, r.right, r.bottom, held ? 1 : 0, ImageOf(238), element);
  } else {
    bool enabled = !(item->itemState & ODS_DISABLED);
    DrawTextButton(s, r, held ? 1 : 0, 4, caption, enabled ? 1 : 0, element);
  }
  // Back to the defaults, or the next control would be painted with this one's tile offset and
  // button style.
  TileOrigin = TileOffset{0, 0};
  DialogButtonStyle = 0;
  if (!check && focused) {
    RECT f = item->rcItem;
    if (held) {
      // Follows the pressed look by one pixel: for an item from 0 to 80 the frame runs from 3 to
      // 79 when held and from 2 to 78 otherwise.
      f.left += 3; f.top += 3; f.right -= 1; f.bottom -= 1;
    } else {
      InflateRect(&f, -2, -2);
    }
    DrawFocusRect(item->hDC, &f);
  }
  return 1;
}

int DrawTabItem(HWND dialog, const DRAWITEMSTRUCT* item, int element) {
  char text[80] = "";
  TCITEMA tab{};
  // The tab control fills in just the fields named in the mask, and writes the label into the
  // buffer given here.
  tab.mask = TCIF_TEXT;
  tab.pszText = text;
  tab.cchTextMax = sizeof text;
  SendMessageA(item->hwndItem, TCM_GETITEMA, item->itemID, reinterpret_cast<LPARAM>(&tab));
  RECT r = item->rcItem;
  // Keeps the fill inside the tab's own border. The fill below goes two pixels lower than the text
  // area, one pixel past the item's bottom edge.
  r.left += 1;
  r.top += 3;
  r.right -= 2;
  r.bottom -= 1;
  AlignBackgroundTiles(item->hwndItem, dialog);
  GdiSurface s(item->hDC);
  FillElementRect(s, r.left, r.top, r.right, r.bottom + 2, element);
  TileOrigin = TileOffset{0, 0};
  s.Text(text, UiRect{r.left, r.top, r.right, r.bottom}, TextCentre | TextSingleLine | TextNoPrefix,
         UiFont::Normal, GetTextColour(element));
  return 1;
}

}  // namespace

// Returns 1 when the item was painted and 0 for a null item or an unknown control type, so the
// caller can let the message pass on.
int DrawOwnerDrawnControl(WindowHandle dialog, const void* drawItem, int defaultStyle, int element,
                          int listKind) {
  const DRAWITEMSTRUCT* item = static_cast<const DRAWITEMSTRUCT*>(drawItem);
  if (!item) return 0;
  switch (item->CtlType) {
    case ODT_LISTBOX:
    // listKind applies to list boxes; combo boxes are drawn as kind 0, without the text-wide
    // highlight or the wider margin.
    case ODT_COMBOBOX: return DrawListItem(item, element, item->CtlType == ODT_LISTBOX ? listKind : 0);
    case ODT_BUTTON: return DrawButtonItem(static_cast<HWND>(dialog), item, defaultStyle, element);
    case ODT_TAB: return DrawTabItem(static_cast<HWND>(dialog), item, element);
    default: return 0;
  }
}

// ---- Settings dialogs ------------------------------------------------------------------------------

namespace {

// The tab control class's own procedure, to which the painted tab controls forward.
WNDPROC g_tabClassProc = nullptr;

LRESULT CALLBACK PaintedTabProc(HWND tabs, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) {
    // The background goes onto the DC that came with the message. Returning 1 tells Windows that
    // the erasing is done.
    PaintClipBackground(tabs, reinterpret_cast<HDC>(wParam), DialogColourElement);
    return 1;
  }
  return g_tabClassProc ? CallWindowProcA(g_tabClassProc, tabs, message, wParam, lParam)
                        : DefWindowProcA(tabs, message, wParam, lParam);
}

}  // namespace

void PaintTabsAsDialog(WindowHandle tabs) {
  HWND window = static_cast<HWND>(tabs);
  if (!window) return;
  const WNDPROC previous =
      reinterpret_cast<WNDPROC>(SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PaintedTabProc)));
  // On a second call for the same control the earlier procedure is PaintedTabProc itself. Storing
  // that would make it forward to itself without end. The one variable serves all painted tab
  // controls, so they must share the same class procedure.
  if (previous != PaintedTabProc) g_tabClassProc = previous;
  // A visual style would paint the page in its own colour over the erased background, leaving the
  // labels and check boxes on it in boxes of the dialog's colour: the page is the dialog's panel.
  SetWindowTheme(window, L" ", L" ");
}

void SetPaintedStaticText(WindowHandle control, const char* text) {
  HWND window = static_cast<HWND>(control);
  if (!window) return;
  if (IsWindowVisible(window)) {
    if (HDC dc = GetDC(window)) {
      RECT r{};
      GetClientRect(window, &r);
      // Clears the old text before the new one is set, so that a shorter text leaves no remains of
      // a longer one. A hidden control has nothing on the screen to clear.
      FillRect(dc, &r, static_cast<HBRUSH>(GetElementBrushObject(DialogColourElement, ElementBrush::Background)));
      ReleaseDC(window, dc);
    }
  }
  SetWindowTextA(window, text ? text : "");
}

// Call this before filling the combo box, because the last message removes all its items.
void PrepareComboItemHeights(WindowHandle dialog, int id) {
  HWND combo = GetDlgItem(static_cast<HWND>(dialog), id);
  if (!combo) return;
  const int height = LargeFontsFlag ? 18 : 14;
  // Item -1 is the closed selection field and item 0 stands for the rows of the list. The field is
  // two pixels taller: 16 against 14, or 20 against 18 with large fonts.
  SendMessageA(combo, CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), height + 2);
  SendMessageA(combo, CB_SETITEMHEIGHT, 0, height);
  SendMessageA(combo, CB_RESETCONTENT, 0, 0);
}
