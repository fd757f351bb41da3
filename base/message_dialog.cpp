/*
 * Puts messages before the user and works out how the message dialog is laid out. ShowAppMessage
 * lets one application message through at a time and passes it to ShowMessageDialog, which either
 * parks an OK-only text for the interface thread or gets an answer from the hook, the system box
 * or the program's dialog. A parked message travels through the Deferred globals: the pending flag
 * is claimed first, then the copies are filled and a window message posted, and
 * ShowDeferredMessage shows and frees them before it clears the flag. The layout and marker
 * functions work on their arguments and touch no window.
 */
#include "base/message_dialog.h"

#include <cstdio>
#include <cstring>

#include "base/heaps.h"
#include "resources/resource_ids.h"

namespace {

std::atomic<MessageAnswerHook> g_answer_hook{nullptr};
MessageHooks g_message_hooks{};
// Is 1 while ShowAppMessage is at work. It is taken by compare-exchange, so of two threads
// arriving together one changes 0 to 1 and the other returns MessageRefused.
std::atomic<int> AppMessageOpen{0};

// The message handed over by another thread: copies of its text and title, and its type.
char* DeferredMessageText = nullptr;
// Both copies belong to the holder of DeferredMessagePending and are released together by
// FreeDeferredCopies.
char* DeferredMessageTitle = nullptr;
unsigned DeferredMessageType = 0;

// The result is null when the allocation fails; text itself must not be null.
char* CopyText(const char* text) {
  size_t n = std::strlen(text);
  char* copy = static_cast<char*>(HeapAllocZero(GeneralHeap, n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

void FreeDeferredCopies() {
  HeapFreeNull(GeneralHeap, &DeferredMessageText);
  HeapFreeNull(GeneralHeap, &DeferredMessageTitle);
}

constexpr unsigned kButtonBits = 0xF;
constexpr unsigned kShowAppMessageBits = MessageTaskModal | MessageTopmost;

}  // namespace

char MessageIconSource[MessageIconSourceSize];
int16_t OkToAllMode = 0;
std::atomic<int> DeferredMessagePending{0};
int MessagePicture = -1;
int MessagePictureTop = 0;

void SetMessageAnswerHook(MessageAnswerHook hook) { g_answer_hook.store(hook); }
void SetMessageHooks(const MessageHooks& hooks) { g_message_hooks = hooks; }
const MessageHooks& CurrentMessageHooks() { return g_message_hooks; }
MessageAnswerHook GetMessageAnswerHook() { return g_answer_hook.load(); }

bool IsAppMessageOpen() { return AppMessageOpen.load() != 0; }

int ShowAppMessage(WindowHandle owner, const char* text, const char* title, unsigned type) {
  int idle = 0;
  if (!AppMessageOpen.compare_exchange_strong(idle, 1)) return MessageRefused;
  ShowArrowCursor();
  if (OnUiThread() && g_message_hooks.beforeAppMessage) g_message_hooks.beforeAppMessage();
  WindowHandle shownBy = owner;
  if (MainWindow) {
    // Only the interface thread paints: a worker thread would wait here for the interface
    // thread, which may itself be waiting to hold that worker.
    if (UiThreadId.load() == 0 || OnUiThread()) PaintMainWindowNow();
    shownBy = MainWindow;
  }
  RecordTestMessage(title, text);
  // For an OK-only message from a worker thread this returns 0 at once, so the gate below reopens
  // while that message is still waiting to be shown.
  int answer = ShowMessageDialog(shownBy, text, title, type | kShowAppMessageBits);
  AppMessageOpen.store(0);
  if (owner) FocusWindow(owner);
  return answer;
}

int ShowMessageDialog(WindowHandle owner, const char* text, const char* title, unsigned type) {
  if (!text) text = "";
  if (!title) title = "";
  if (!owner && PluginSetupDialog) owner = PluginSetupDialog;

  // An OK-only message from another thread goes to the user-interface thread; a message with a
  // choice is shown here, on the calling thread.
  if (UiThreadId.load() != 0 && !OnUiThread() && (type & kButtonBits) == MessageOk) {
    // The flag is claimed before the globals are written, so two workers cannot mix their texts.
    // While one message waits, a second is dropped and its caller gets 0 as well.
    int idle = 0;
    if (!DeferredMessagePending.compare_exchange_strong(idle, 1)) return 0;
    DeferredMessageType = type;
    DeferredMessageTitle = CopyText(title);
    DeferredMessageText = CopyText(text);
    // Without a main window nobody would ever show it: drop it and leave room for the next.
    if (!DeferredMessageTitle || !DeferredMessageText ||
        !PostToMainWindow(DeferredMessageBoxMessage)) {
      FreeDeferredCopies();
      DeferredMessagePending.store(0);
    }
    return 0;
  }

  if (g_message_hooks.beforeDialog) g_message_hooks.beforeDialog();
  int answer;
  // A hook takes precedence over both kinds of box. It sees the type without the two bits
  // ShowAppMessage adds: 0x42021 arrives as 0x21.
  if (MessageAnswerHook hook = g_answer_hook.load())
    answer = hook(text, title, type & ~kShowAppMessageBits);
  else if (!AppRunning)
    answer = ShowSystemMessageBox(owner, text, title, type);
  else
    answer = RunMessageDialog(owner, text, title, type);
  MessageIconSource[0] = '\0';  // a user icon names its file for one dialog only
  if (SongLoadRunning) ShowBusyCursor();
  return answer;
}

void ShowDeferredMessage() {
  if (!DeferredMessagePending.load()) return;
  if (DeferredMessageText && DeferredMessageTitle)
    ShowMessageDialog(MainWindow, DeferredMessageText, DeferredMessageTitle, DeferredMessageType);
  // The copies must go before the flag: once it is 0, another thread may store new pointers here,
  // and a later free would release its texts.
  FreeDeferredCopies();
  DeferredMessagePending.store(0);
}

// Example: a text of 200 by 13 with 23-high buttons, a 1920 by 1080 desktop, a caption of 19 and a
// frame of 6. The text height becomes 39, the dialog is 320 wide, the client area 95 high, the
// buttons sit at 59 and the window at 800, 483. The centre c is 157, so a lone OK button starts at
// 117.
MessageLayout ComputeMessageLayout(int measuredWidth, int measuredHeight, int buttonHeight,
                                   unsigned type, int desktopWidth, int desktopHeight,
                                   int captionHeight, int frameWidth, bool okToAll) {
  MessageLayout l{};
  l.textHeight = measuredHeight;
  if (l.textHeight > desktopHeight - 72) l.textHeight = desktopHeight - 72;
  l.textWidth = measuredWidth;
  if (l.textWidth > desktopWidth - 32) l.textWidth = desktopWidth - 32;
  // A text this low gets three times its height, because PaintMessageDialog moves it down by its
  // own height.
  if (l.textHeight < 24) l.textHeight *= 3;

  l.dialogWidth = l.textWidth + 80;
  if (l.dialogWidth < 320) l.dialogWidth = 320;
  l.clientHeight = l.textHeight + 10 + 2 * buttonHeight;
  l.buttonY = l.textHeight + 10 + buttonHeight - 13;
  l.x = (desktopWidth - l.dialogWidth) / 2;
  l.y = (desktopHeight - captionHeight - l.clientHeight) / 2;

  const int c = (l.dialogWidth - frameWidth) / 2;
  const bool noFirst = (type & MessageDefaultButton2) != 0;
  const char* cancelLabel = okToAll ? "OK to &All" : nullptr;
  auto add = [&l](int id, int x, int width, const char* label) {
    l.buttons[l.buttonCount++] = MessageButtonPlace{id, x, width, label};
  };
  // Stays -1 for a button type the switch does not know; such a layout has no buttons either.
  l.focusId = -1;
  switch (type & kButtonBits) {
    case MessageOk:
      add(IDC_MESSAGE_OK, c - 40, 80, nullptr);
      l.focusId = IDC_MESSAGE_OK;
      break;
    case MessageOkCancel:
      add(IDC_MESSAGE_OK, c - 80 - 16, 80, nullptr);
      add(AnswerCancel, c + 16, 80, cancelLabel);
      l.focusId = IDC_MESSAGE_OK;
      break;
    case MessageYesNoCancel:
      add(AnswerYes, c - 40 - 80 - 20, 80, "&Save");
      add(AnswerNo, c - 40, 80, "&Don't Save");
      add(AnswerCancel, c + 40 + 20, 80, cancelLabel);
      l.focusId = noFirst ? AnswerNo : AnswerYes;
      break;
    case MessageYesNo:
      add(AnswerYes, c - 80 - 16, 80, nullptr);
      add(AnswerNo, c + 16, 80, nullptr);
      l.focusId = noFirst ? AnswerNo : AnswerYes;
      break;
    case MessageYesNoAllCancel:
      // Four buttons of 65 with gaps of 8 reach from c - 142 to c + 142, which also fills the
      // buttons array.
      add(AnswerYes, c - 142, 65, nullptr);
      add(AnswerNo, c - 69, 65, nullptr);
      add(AnswerNoToAll, c + 4, 65, nullptr);
      add(AnswerCancel, c + 77, 65, cancelLabel);
      l.focusId = noFirst ? AnswerNo : AnswerYes;
      break;
    case MessageOkOkToAll:
      add(IDC_MESSAGE_OK, c - 80 - 16, 80, nullptr);
      add(AnswerOkToAll, c + 16, 80, nullptr);
      l.focusId = IDC_MESSAGE_OK;
      break;
    default:
      break;
  }
  return l;
}

namespace {
struct PictureName {
  const char* name;
  int id;
};
const PictureName kPictures[] = {{"sc_about", IDB_SC_ABOUT}, {"tc_about", IDB_TC_ABOUT}};

// Folds only the letters A to Z and reads n characters of both strings, so the caller compares the
// lengths first.
bool SameIgnoringCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}
}  // namespace

// An unknown name in braces is passed over, and the search resumes one character after its opening
// brace. In "{{tc_about}" the first brace gives no match and the second does, with start 1 and end
// 11. An opening brace with no closing one after it ends the search.
int FindPictureMarker(const char* text, size_t* start, size_t* end) {
  if (!text) return -1;
  for (const char* open = std::strchr(text, '{'); open; open = std::strchr(open + 1, '{')) {
    const char* close = std::strchr(open + 1, '}');
    if (!close) return -1;
    size_t n = static_cast<size_t>(close - open - 1);
    for (const PictureName& p : kPictures) {
      if (n == std::strlen(p.name) && SameIgnoringCase(open + 1, p.name, n)) {
        if (start) *start = static_cast<size_t>(open - text);
        if (end) *end = static_cast<size_t>(close - text) + 1;
        return p.id;
      }
    }
  }
  return -1;
}

// In "ab{tc_about}cd" the marker is [2, 12). With five line breaks in a block of 78, "cd" and its
// terminator move to offset 12, after ten characters of breaks. In a block of 16 the room is 11,
// so eight requested breaks shrink to five.
void ApplyPictureMarker(char* block, size_t blockSize, size_t start, size_t end, int lineBreaks) {
  if (!block || blockSize == 0) return;
  size_t length = std::strlen(block);
  if (start > end || end > length) return;
  size_t rest = length - end;
  // Room left for the line breaks once the text around the marker is kept.
  size_t room = blockSize - 1 - start - rest;
  // The unsigned subtraction above wraps when the kept text does not fit; this puts the room back
  // to 0.
  if (start + rest + 1 > blockSize) room = 0;
  size_t breaks = lineBreaks > 0 ? static_cast<size_t>(lineBreaks) : 0;
  if (breaks * 2 > room) breaks = room / 2;
  // Source and destination can overlap, hence memmove; the extra byte carries the terminator
  // along.
  std::memmove(block + start + breaks * 2, block + end, rest + 1);
  for (size_t i = 0; i < breaks; ++i) {
    block[start + i * 2] = '\r';
    block[start + i * 2 + 1] = '\n';
  }
}

void RecordTestMessage(const char* title, const char* text) {
  if (!TestFolder[0]) return;
  char line[600];
  size_t n = static_cast<size_t>(std::snprintf(line, sizeof line, "%s: ", title ? title : ""));
  // The margin of 4 leaves space for a three-character separator and the terminator. A longer
  // message is cut off.
  for (const char* c = text ? text : ""; *c && n + 4 < sizeof line; ++c) {
    if (*c == '\r') continue;
    if (*c == '\n') {
      std::memcpy(line + n, " | ", 3);
      n += 3;
    } else {
      line[n++] = *c;
    }
  }
  // snprintf returns the length it wanted, so a long title can push n past the buffer; the
  // terminator then goes into the last byte.
  line[n < sizeof line ? n : sizeof line - 1] = '\0';
  AppendTestLog("messages.log", line);
}
