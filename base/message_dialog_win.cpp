// The Windows side of the message dialog: dialog 224 with its procedure, the disabled-window
// lists, cursors and the system message box.
#include <windows.h>
#include <shellapi.h>

#include <cstring>

#include "base/heaps.h"
#include "base/message_dialog.h"
#include "base/preferences.h"
#include "base/app_state.h"
#include "resources/resource_ids.h"
#include "ui/colours.h"
#include "ui/drawing.h"
#include "ui/fonts.h"

namespace {

// Until AppInstance is set, the module of the running executable supplies the resources.
HINSTANCE ResourceModule() {
  return AppInstance ? static_cast<HINSTANCE>(AppInstance) : GetModuleHandleA(nullptr);
}

// Registered on first use; the system gives the same number to each program that registers this
// name.
UINT QueryCancelAutoPlayMessage() {
  static UINT id = RegisterWindowMessageA("QueryCancelAutoPlay");
  return id;
}

// The text measured with the message font in a rectangle of the given width and height.
SIZE MeasureMessageText(const char* text, int length, int width, int height) {
  RECT r{0, 0, width, height};
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, static_cast<HFONT>(GetMessageFont()));
  // DT_CALCRECT draws nothing and only adjusts r. The other flags match those of
  // PaintMessageDialog, so the text wraps the same way when it is drawn.
  DrawTextA(dc, text, length, &r, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
  // The old font goes back before the DC is released, so the message font does not stay selected
  // in it.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

// One open message dialog.
struct MessageDialogState {
  // The pointers are borrowed: RunMessageDialog keeps the state and the text alive until the modal
  // dialog has returned.
  const char* text;
  const char* title;
  unsigned type;
  HICON icon;
  // True only for an icon extracted from a file, which must be destroyed; the loaded ones are
  // shared.
  bool iconOwned;
  HBITMAP picture;
  int pictureTop;
  // The window procedure that was in place before MessageDialogSubclass; it still handles the
  // other messages.
  WNDPROC previousProc;
};

// Picks the icon from bits 4 to 7 of the type; a type with none of the known values gets no icon.
// A user icon comes from MessageIconSource and falls back to the program's icon when the file
// yields nothing.
HICON ChooseIcon(unsigned type, bool* owned) {
  *owned = false;
  switch (type & 0xF0) {
    case MessageIconStop:
      return LoadIconA(nullptr, MAKEINTRESOURCEA(32513));  // IDI_HAND
    case MessageIconQuestion:
      return LoadIconA(nullptr, MAKEINTRESOURCEA(32514));  // IDI_QUESTION
    case MessageIconExclamation:
      return LoadIconA(nullptr, MAKEINTRESOURCEA(32515));  // IDI_EXCLAMATION
    case MessageIconInformation:
      return LoadIconA(nullptr, MAKEINTRESOURCEA(32516));  // IDI_ASTERISK
    case MessageIconUser: {
      if (lstrcmpiA(MessageIconSource, "playlist") == 0)
        return LoadIconA(ResourceModule(), MAKEINTRESOURCEA(IDI_PLAYLIST));
      if (MessageIconSource[0]) {
        HICON extracted = ExtractIconA(ResourceModule(), MessageIconSource, 0);
        // ExtractIconA returns null when the file holds no icon and 1 when it is not a file that
        // can hold one, so neither is a handle.
        if (extracted && extracted != reinterpret_cast<HICON>(1)) {
          *owned = true;
          return extracted;
        }
      }
      return LoadIconA(ResourceModule(), MAKEINTRESOURCEA(IDI_PROGRAM));
    }
    default:
      return nullptr;
  }
}

// Answers the AutoPlay query with 1, which cancels AutoPlay while the message is open. Everything
// else goes on to the previous procedure.
LRESULT CALLBACK MessageDialogSubclass(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<MessageDialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
  if (message == QueryCancelAutoPlayMessage()) return 1;
  WNDPROC previous = state ? state->previousProc : nullptr;
  return previous ? CallWindowProcA(previous, dialog, message, wParam, lParam)
                  : DefWindowProcA(dialog, message, wParam, lParam);
}

// Fits the dialog to its text: measure, compute the layout, place the buttons, then size the
// window. The state must already be stored under DWLP_USER, because the subclass installed at the
// end looks it up there.
void InitMessageDialog(HWND dialog, MessageDialogState* state) {
  ShowArrowCursor();
  SetWindowTextA(dialog, state->title);
  SetDlgItemTextA(dialog, IDC_MESSAGE_TEXT, state->text);

  SIZE measured = MeasureMessageText(state->text, -1, 400, 200);
  RECT desktop;
  GetWindowRect(GetDesktopWindow(), &desktop);
  RECT okRect;
  GetWindowRect(GetDlgItem(dialog, IDC_MESSAGE_OK), &okRect);
  RECT window, client;
  GetWindowRect(dialog, &window);
  GetClientRect(dialog, &client);
  // A client rectangle starts at 0, 0, so its right and bottom are its size and the difference is
  // the frame.
  int frameWidth = (window.right - window.left) - client.right;
  int frameHeight = (window.bottom - window.top) - client.bottom;
  int buttonHeight = okRect.bottom - okRect.top;
  MessageLayout layout = ComputeMessageLayout(
      measured.cx, measured.cy, buttonHeight, state->type, desktop.right - desktop.left,
      desktop.bottom - desktop.top, GetSystemMetrics(SM_CYCAPTION), frameWidth, OkToAllMode != 0);

  const MessageHooks& hooks = CurrentMessageHooks();
  // With a choice to make, the close box is greyed unless the hook keeps it; an OK-only message
  // can still be closed that way.
  if ((state->type & 0xF) != MessageOk && !(hooks.keepCloseBox && hooks.keepCloseBox()))
    EnableMenuItem(GetSystemMenu(dialog, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_GRAYED);

  for (int i = 0; i < layout.buttonCount; ++i) {
    const MessageButtonPlace& b = layout.buttons[i];
    HWND button = GetDlgItem(dialog, b.id);
    // A button the template lacks is skipped, and the others keep their computed places.
    if (!button) continue;
    if (b.label) SetWindowTextA(button, b.label);
    // SWP_SHOWWINDOW makes the buttons of this message type visible; controls outside the layout
    // are not touched here.
    SetWindowPos(button, nullptr, b.x, layout.buttonY, b.width, buttonHeight,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  }
  // The layout's width already includes the frame while its height covers the client area only, so
  // just the height gets the frame added.
  SetWindowPos(dialog, nullptr, layout.x, layout.y, layout.dialogWidth,
               layout.clientHeight + frameHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  if (layout.focusId >= 0) SetFocus(GetDlgItem(dialog, layout.focusId));

  state->previousProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
      dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MessageDialogSubclass)));
}

// Draws the icon, the text and the picture. The text is measured again at the width of 400 used
// for the layout, then moved 60 to the right beside an icon, or 10 without one.
void PaintMessageDialog(HWND dialog, MessageDialogState* state) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(dialog, &ps);
  if (state->icon) DrawIcon(dc, 10, 10, state->icon);
  HGDIOBJ oldFont = SelectObject(dc, static_cast<HFONT>(GetMessageFont()));
  SetTextColor(dc, GetTextColour(DialogColourElement));
  SetBkColor(dc, GetBackgroundColour(DialogColourElement));
  SetBkMode(dc, TRANSPARENT);
  const UINT format = DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS;
  RECT r{0, 0, 400, 0};
  DrawTextA(dc, state->text, -1, &r, format | DT_CALCRECT);
  OffsetRect(&r, state->icon ? 60 : 10, 0);
  int height = r.bottom - r.top;
  // A single line of height 13 moves down to 13 and, with the 10 added below, starts at 23. This
  // uses the tripled height from ComputeMessageLayout.
  if (height < 24) {
    OffsetRect(&r, 0, height);
    // r.right already includes the shift to the right, so beside an icon this nudges texts
    // narrower than 140.
    if (r.right < 200) OffsetRect(&r, 16, 0);
  }
  OffsetRect(&r, 0, 10);
  DrawTextA(dc, state->text, -1, &r, format);
  SelectObject(dc, oldFont);
  // The picture goes into the blank lines that ApplyPictureMarker left in the text.
  if (state->picture) DrawBitmapAt(dc, state->picture, 59, state->pictureTop, DialogColourElement);
  EndPaint(dialog, &ps);
}

// Enter presses the focused button when it is one that Enter may press.
void PressFocusedButton(HWND dialog) {
  HWND focus = GetFocus();
  // The focus may be nowhere or in another window; then no button is pressed.
  if (!focus || GetParent(focus) != dialog) return;
  static const int pressable[] = {IDC_MESSAGE_OK, IDC_MESSAGE_CANCEL, IDC_MESSAGE_YES,
                                  IDC_MESSAGE_NO, IDC_MESSAGE_NO_TO_ALL};
  for (int id : pressable) {
    if (GetDlgItem(dialog, id) == focus) {
      // The OK button's control id is not its answer, so it is translated; the other ids are
      // returned as they are.
      EndDialog(dialog, id == IDC_MESSAGE_OK ? AnswerOk : id);
      return;
    }
  }
}

// The state pointer is null until WM_INITDIALOG stores it, and messages such as WM_SETFONT can
// arrive earlier, so painting checks for it.
INT_PTR CALLBACK MessageDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* state = reinterpret_cast<MessageDialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      state = reinterpret_cast<MessageDialogState*>(lParam);
      // Stored before the set-up, since later messages and the subclass read the state from here.
      SetWindowLongPtrA(dialog, DWLP_USER, lParam);
      InitMessageDialog(dialog, state);
      return FALSE;  // the focus is set
    case WM_PAINT:
      if (!state) return FALSE;
      PaintMessageDialog(dialog, state);
      return TRUE;
    case WM_ERASEBKGND: {
      RECT r;
      GetClientRect(dialog, &r);
      FillElementRect(reinterpret_cast<HDC>(wParam), 0, 0, r.right, r.bottom + 1, DialogColourElement);
      // A dialog procedure returns only whether it handled the message; the real result goes
      // through DWLP_MSGRESULT. The 1 tells the system that the background is already erased.
      SetWindowLongPtrA(dialog, DWLP_MSGRESULT, 1);
      return TRUE;
    }
    case WM_DRAWITEM:
      return DrawOwnerDrawnControl(dialog, reinterpret_cast<const void*>(lParam), 0,
                                   DialogColourElement, 1)
                 ? TRUE
                 : FALSE;
    case WM_COMMAND: {
      int id = LOWORD(wParam);
      switch (id) {
        case IDC_MESSAGE_OK:
          EndDialog(dialog, AnswerOk);
          return TRUE;
        // The dialog manager sends IDOK for Enter when there is no default button, so the focused
        // button decides.
        case IDOK:
          PressFocusedButton(dialog);
          return TRUE;
        case IDC_MESSAGE_CANCEL:
        case IDC_MESSAGE_YES:
        case IDC_MESSAGE_NO:
        case IDC_MESSAGE_OK_TO_ALL:
        case IDC_MESSAGE_NO_TO_ALL:
          EndDialog(dialog, id);
          return TRUE;
        default:
          return FALSE;
      }
    }
    case WM_CLOSE:
      // Closing counts as Cancel, even for a message whose only button is OK.
      EndDialog(dialog, AnswerCancel);
      return TRUE;
    default:
      return FALSE;
  }
}

// The disabled-window lists: per slot a stack, one list per open modal dialog of that slot.
constexpr int kDisableSlots = 8;
// Levels beyond this are still counted but disable nothing.
constexpr int kDisableDepth = 16;
// Windows found after the list is full stay enabled, so nothing is disabled that could not be
// enabled again.
constexpr int kDisableCapacity = 1000;

struct DisabledWindowList {
  HWND focus;
  int count;
  HWND* windows;  // kDisableCapacity handles from heap 0
};

struct DisabledWindowStack {
  int depth;  // lists pushed, including those beyond kDisableDepth that hold nothing
  DisabledWindowList lists[kDisableDepth];
};

DisabledWindowStack g_disabled[kDisableSlots];

// Records only windows it disables itself. One that an outer dialog has already disabled is left
// out, so closing the inner dialog does not enable it too early. It returns TRUE throughout to
// keep the enumeration going.
BOOL CALLBACK DisableTopLevelWindow(HWND window, LPARAM param) {
  auto* list = reinterpret_cast<DisabledWindowList*>(param);
  if (list->count >= kDisableCapacity) return TRUE;
  LONG style = GetWindowLongA(window, GWL_STYLE);
  if (!IsWindowVisible(window) || !IsWindowEnabled(window) || (style & WS_CHILD)) return TRUE;
  EnableWindow(window, FALSE);
  list->windows[list->count++] = window;
  return TRUE;
}

}  // namespace

// Posting does not wait for the main window's thread, so a worker can call this without blocking
// on it.
bool PostToMainWindow(unsigned message) {
  HWND main = static_cast<HWND>(MainWindow);
  return main && IsWindow(main) && PostMessageA(main, message, 0, 0);
}

void EnableMainWindow() {
  HWND main = static_cast<HWND>(MainWindow);
  if (main && IsWindow(main)) EnableWindow(main, TRUE);
}

void PaintMainWindowNow() {
  HWND main = static_cast<HWND>(MainWindow);
  if (main && IsWindow(main)) UpdateWindow(main);
}

// SetFocus works only for windows attached to the calling thread's message queue.
void FocusWindow(WindowHandle window) {
  HWND w = static_cast<HWND>(window);
  if (w && IsWindow(w)) SetFocus(w);
}

int ShowSystemMessageBox(WindowHandle owner, const char* text, const char* title, unsigned type) {
  return MessageBoxA(static_cast<HWND>(owner), text ? text : "", title ? title : "", type);
}

void* GetMessageFont() { return MessageBold ? GetBoldFont() : GetNormalFont(); }

// The system's shared cursors, loaded once: every load, save and long command shows one and then
// the other.
void ShowBusyCursor() {
  static const HCURSOR busy = LoadCursorA(nullptr, MAKEINTRESOURCEA(32650));  // IDC_APPSTARTING
  SetCursor(busy);
}
void ShowArrowCursor() {
  static const HCURSOR arrow = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  SetCursor(arrow);
}

// Calls come in pairs: mode 0 pushes a list and mode 1 pops it, so the last dialog opened in a
// slot is the first undone.
void DisableOtherWindows(int mode, int slot) {
  if (slot < 0 || slot >= kDisableSlots) return;
  HWND setup = static_cast<HWND>(PluginSetupDialog);
  HWND main = static_cast<HWND>(MainWindow);
  // The anchor only tells which thread's windows to enumerate; the plug-in set-up dialog is
  // preferred while it exists.
  HWND anchor = setup && IsWindow(setup) ? setup : (main && IsWindow(main) ? main : nullptr);
  DisabledWindowStack& stack = g_disabled[slot];
  if (mode == 0) {
    if (!anchor) return;
    // The depth grows even when no list is left. The 17th nested call gets level 16 and stores
    // nothing, and its release brings the depth back to 16 without touching the list of level 15.
    int level = stack.depth++;
    if (level >= kDisableDepth) return;
    DisabledWindowList& list = stack.lists[level];
    list.focus = GetFocus();
    list.count = 0;
    list.windows =
        static_cast<HWND*>(HeapAllocZero(GeneralHeap, sizeof(HWND) * kDisableCapacity));
    // Without memory no window is disabled; the level stays pushed with a count of 0 for the
    // matching release.
    if (!list.windows) return;
    EnumThreadWindows(GetWindowThreadProcessId(anchor, nullptr), DisableTopLevelWindow,
                      reinterpret_cast<LPARAM>(&list));
    return;
  }
  if (stack.depth == 0) return;
  int level = --stack.depth;
  if (level >= kDisableDepth) return;
  DisabledWindowList& list = stack.lists[level];
  // A window may have been destroyed while the dialog was open, so each handle is checked first.
  for (int i = 0; i < list.count; ++i)
    if (IsWindow(list.windows[i])) EnableWindow(list.windows[i], TRUE);
  HeapFreeNull(GeneralHeap, &list.windows);
  list.count = 0;
  // The focus returns only after the windows are enabled, because a disabled window cannot take
  // it.
  if (list.focus && IsWindow(list.focus)) SetFocus(list.focus);
  list.focus = nullptr;
}

// Runs the modal dialog from preparation to clean-up. The text must not be null; ShowMessageDialog
// has replaced null by an empty string.
int RunMessageDialog(WindowHandle owner, const char* text, const char* title, unsigned type) {
  // Done before the dialog exists, so that the dialog is not disabled with the rest and the
  // present focus is the one remembered.
  DisableOtherWindows(0, 3);

  // The text with its picture marker turned into room for the picture.
  size_t length = std::strlen(text);
  // The spare 64 characters are for line breaks. A ten-character marker frees its own space as
  // well, so up to 36 breaks fit.
  size_t blockSize = length + 64;
  char* block = static_cast<char*>(HeapAllocZero(GeneralHeap, blockSize));
  MessageDialogState state{};
  state.text = text;
  state.title = title;
  state.type = type;
  MessagePicture = -1;
  if (block) {
    std::memcpy(block, text, length + 1);
    size_t start = 0, end = 0;
    int picture = FindPictureMarker(block, &start, &end);
    HBITMAP bitmap = picture >= 0 ? static_cast<HBITMAP>(GetControlBitmap(picture)) : nullptr;
    BITMAP info{};
    // If the bitmap cannot be had, the marker stays in the text as written.
    if (bitmap && GetObjectA(bitmap, sizeof info, &info)) {
      // Only the text before the marker is measured; its height is where the picture begins.
      SIZE before = MeasureMessageText(block, static_cast<int>(start), 400, 0);
      MessagePicture = picture;
      MessagePictureTop = before.cy;
      state.picture = bitmap;
      state.pictureTop = before.cy;
      // One line break is inserted per 14 pixels of picture height, rounded down: a bitmap 140
      // high gets ten.
      ApplyPictureMarker(block, blockSize, start, end, info.bmHeight / 14);
    }
    state.text = block;
  }
  // The icon is chosen before the dialog runs, while MessageIconSource still names its file;
  // ShowMessageDialog clears it afterwards.
  state.icon = ChooseIcon(type, &state.iconOwned);

  INT_PTR result = DialogBoxParamA(ResourceModule(), MAKEINTRESOURCEA(IDD_MESSAGE_DIALOG),
                                   static_cast<HWND>(owner), MessageDialogProc,
                                   reinterpret_cast<LPARAM>(&state));
  if (state.iconOwned) DestroyIcon(state.icon);
  MessagePicture = -1;
  DisableOtherWindows(1, 3);
  // The block is freed only now because state.text pointed into it while the dialog was painting.
  HeapFreeNull(GeneralHeap, &block);
  // DialogBoxParamA returns -1 when the dialog cannot be created, and the caller then sees Cancel.
  return result < 0 ? AnswerCancel : static_cast<int>(result);
}
