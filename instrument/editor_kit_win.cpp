// The editor kit's Windows side: surfaces over device-independent sections (so that the system
// draws the strings into the same pixels), bitmaps from the library's resources, and the frame's
// child window on the host's window with its mouse, pop-up menu and text entry.
#include <windows.h>

#include <commdlg.h>

#include <cstdio>
#include <cstring>

#include "instrument/editor_controls.h"
#include "instrument/editor_kit.h"
#include "instrument/instrument_plugin.h"

namespace {

// The window class, the child windows and the bitmap resources all go through this one module
// handle.
HINSTANCE LibraryModule() { return static_cast<HINSTANCE>(InstrumentPluginBase::ModuleHandle()); }

// Owns a memory device context and the section selected into it. The base class gets the section's
// own bits as its pixel pointer, so direct pixel writes and the system's text land in the same
// memory.
class SectionSurface : public KitSurface {
 public:
  SectionSurface(int32_t width, int32_t height, HDC dc, HBITMAP section, void* bits)
      : KitSurface(width, height, static_cast<uint32_t*>(bits)), dc_(dc), section_(section) {
    old_ = SelectObject(dc_, section_);
  }
  ~SectionSurface() override {
    // A bitmap cannot be deleted while a device context holds it, so the old one is selected back
    // first. The font is no longer selected by now, because DrawString restores the previous one
    // after each string.
    SelectObject(dc_, old_);
    DeleteObject(section_);
    DeleteDC(dc_);
    if (fontHandle_) DeleteObject(fontHandle_);
  }
  HDC Dc() {
    GdiFlush();
    return dc_;
  }
  void DrawString(const char* text, const KitRect& r, Align align) override {
    if (!text || !text[0]) return;
    // Made at the first string and kept for the surface's life. The negative height asks for a
    // character height of 9 rather than a cell height.
    if (!fontHandle_)
      fontHandle_ = CreateFontA(-9, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                                 CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, "Arial");
    HGDIOBJ oldFont = SelectObject(dc_, fontHandle_);
    SetBkMode(dc_, TRANSPARENT);
    SetTextColor(dc_, RGB(fontColour_.red, fontColour_.green, fontColour_.blue));
    RECT rc{r.left, r.top, r.right, r.bottom};
    // DT_VCENTER works only together with DT_SINGLELINE, and DT_NOPREFIX shows an ampersand as
    // itself instead of underlining the next letter.
    const UINT how = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX |
                     (align == kCentre ? DT_CENTER : align == kRight ? DT_RIGHT : DT_LEFT);
    DrawTextA(dc_, text, -1, &rc, how);
    SelectObject(dc_, oldFont);
    // GDI may batch its calls; the text must be in the section before other code touches the
    // pixels directly.
    GdiFlush();
  }

 protected:
  void Flush() override { GdiFlush(); }

 private:
  HDC dc_;
  HBITMAP section_;
  HGDIOBJ old_;
  HFONT fontHandle_ = nullptr;
};

const char kFrameClass[] = "OrielEditorFrame";

// Keeps the last mouse state taken from the window's messages, which controls poll through Buttons
// and MousePosition. A press calls the frame's mouseDown from inside the window procedure; while a
// control tracks the drag, Idle dispatches further messages back into that procedure and so
// refreshes the state. The tracking flag keeps a nested press from starting a second mouseDown.
class Win32Window : public KitWindow {
 public:
  Win32Window(HWND parent, int32_t width, int32_t height, KitFrame* frame) : frame_(frame) {
    static bool registered = false;
    if (!registered) {
      WNDCLASSA wc{};
      wc.lpfnWndProc = Procedure;
      wc.hInstance = LibraryModule();
      wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
      wc.lpszClassName = kFrameClass;
      registered = RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }
    window_ = CreateWindowExA(0, kFrameClass, "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, width, height,
                              parent, nullptr, LibraryModule(), nullptr);
    // Messages sent during creation arrive before this pointer is stored; Procedure then finds
    // zero and leaves them to the default handling.
    if (window_) SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Win32Window() override {
    if (window_) {
      // Cleared first, so that the messages DestroyWindow sends no longer reach an object in
      // destruction.
      SetWindowLongPtrA(window_, GWLP_USERDATA, 0);
      DestroyWindow(window_);
    }
  }
  bool Made() const { return window_ != nullptr; }

  int32_t Buttons() override {
    int32_t b = buttons_;
    // Mouse messages carry Shift and Control but not Alt, so Alt comes from the keyboard state.
    if (GetKeyState(VK_MENU) < 0) b |= kKitAlt;
    return b;
  }
  KitPoint MousePosition() override { return position_; }
  void Idle() override {
    MSG msg;
    bool any = false;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      any = true;
      if (msg.message == WM_QUIT) {
        // The quit message is meant for the outer message loop, so it is posted again. With the
        // buttons cleared, a control waiting for the release can finish.
        PostQuitMessage(static_cast<int>(msg.wParam));
        buttons_ = 0;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      // While a control tracks the mouse it sees every position: one mouse message at a time.
      if (tracking_ && msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) break;
    }
    // A tracking loop that finds no message waits up to 10 ms for input instead of spinning.
    if (!any && tracking_) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  void Show(KitSurface& surface) override {
    shown_ = &surface;
    if (!window_) return;
    HDC dc = GetDC(window_);
    BitBlt(dc, 0, 0, surface.Width(), surface.Height(), static_cast<SectionSurface&>(surface).Dc(), 0, 0, SRCCOPY);
    ReleaseDC(window_, dc);
  }
  void Resize(int32_t width, int32_t height) override {
    // Forgetting the surface makes the next Paint draw the views afresh, even if a new surface
    // lies at the old address.
    shown_ = nullptr;
    if (window_) SetWindowPos(window_, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  int32_t PopupMenu(KitPoint where, const std::vector<std::vector<char>>& entries, int32_t selected) override {
    HMENU menu = CreatePopupMenu();
    if (!menu) return -1;
    // Command numbers start at 1 because TrackPopupMenu answers 0 when nothing is chosen: a
    // returned 3 means entry 2. Each entry must end in a zero byte.
    for (size_t i = 0; i < entries.size(); ++i)
      AppendMenuA(menu, MF_STRING | (static_cast<int32_t>(i) == selected ? MF_CHECKED : 0), i + 1, entries[i].data());
    POINT p{where.x, where.y};
    ClientToScreen(window_, &p);
    // The menu takes over the mouse, so the release of the opening button may never arrive here;
    // it is recorded as up beforehand.
    buttons_ = 0;
    const int chosen = TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN, p.x, p.y, 0, window_, nullptr);
    DestroyMenu(menu);
    return chosen > 0 ? chosen - 1 : -1;
  }
  // Runs its own message loop until the entry ends. Return, a left or right press elsewhere, or
  // loss of focus takes the text; Escape or a quit message abandons it. The buffer holds the
  // starting text and is overwritten only when the entry is taken.
  bool EditText(const KitRect& r, char* text, size_t size) override {
    HWND edit = CreateWindowExA(0, "EDIT", text, WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, r.left, r.top,
                                r.Width(), r.Height() + 2, window_, nullptr, LibraryModule(), nullptr);
    if (!edit) return false;
    SendMessageA(edit, EM_SETSEL, 0, -1);
    SetFocus(edit);
    buttons_ = 0;
    int outcome = 0;  // 1 taken, -1 abandoned
    while (outcome == 0) {
      MSG msg;
      if (!GetMessageA(&msg, nullptr, 0, 0)) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        outcome = -1;
        break;
      }
      if (msg.hwnd == edit && msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
        outcome = msg.wParam == VK_RETURN ? 1 : -1;
        break;
      }
      if ((msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN) && msg.hwnd != edit) {
        // This press only closes the entry: it is not dispatched, so whatever lies under it does
        // not react.
        outcome = 1;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
      if (GetFocus() != edit) outcome = 1;
    }
    if (outcome > 0) GetWindowTextA(edit, text, static_cast<int>(size));
    DestroyWindow(edit);
    return outcome > 0;
  }
  uint32_t NowMs() override { return GetTickCount(); }

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Win32Window*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (!self) return DefWindowProcA(hwnd, message, wParam, lParam);
    switch (message) {
      case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        self->Paint(dc);
        EndPaint(hwnd, &ps);
        return 0;
      }
      case WM_PRINTCLIENT:
        self->Paint(reinterpret_cast<HDC>(wParam));
        return 0;
      case WM_ERASEBKGND:
        // Reports the background as erased, since Paint copies the surface over it and clearing
        // first would flicker.
        return 1;
      case WM_LBUTTONDOWN:
      case WM_RBUTTONDOWN:
      case WM_MBUTTONDOWN:
        self->Record(wParam, lParam);
        if (!self->tracking_) {
          self->tracking_ = true;
          // Capture keeps moves and releases coming when the pointer leaves the window during a
          // drag. It may have passed elsewhere by the time mouseDown returns, hence the check
          // before releasing it.
          SetCapture(hwnd);
          self->frame_->mouseDown(self->position_);
          if (GetCapture() == hwnd) ReleaseCapture();
          self->tracking_ = false;
        }
        return 0;
      case WM_MOUSEMOVE:
      case WM_LBUTTONUP:
      case WM_RBUTTONUP:
      case WM_MBUTTONUP:
        self->Record(wParam, lParam);
        return 0;
      case WM_CAPTURECHANGED:
        // After capture is lost a release may go unreported, so all buttons count as up and
        // tracking can end.
        self->buttons_ = 0;
        return 0;
      default:
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
  }
  void Record(WPARAM wParam, LPARAM lParam) {
    // Coordinates are signed under capture: 5 pixels left of the window the low word is 65531,
    // which the cast turns into -5.
    position_ = KitPoint{static_cast<int16_t>(LOWORD(lParam)), static_cast<int16_t>(HIWORD(lParam))};
    // The message carries the whole state, so it replaces the old one: left with Shift gives 1 + 8
    // = 9.
    int32_t b = 0;
    if (wParam & MK_LBUTTON) b |= kKitLeft;
    if (wParam & MK_MBUTTON) b |= kKitMiddle;
    if (wParam & MK_RBUTTON) b |= kKitRight;
    if (wParam & MK_SHIFT) b |= kKitShift;
    if (wParam & MK_CONTROL) b |= kKitControl;
    buttons_ = b;
  }
  void Paint(HDC dc) {
    KitSurface& s = frame_->surface();
    if (shown_ != &s) frame_->draw(true);
    BitBlt(dc, 0, 0, s.Width(), s.Height(), static_cast<SectionSurface&>(s).Dc(), 0, 0, SRCCOPY);
  }

  KitFrame* frame_;
  HWND window_ = nullptr;
  int32_t buttons_ = 0;
  KitPoint position_;
  bool tracking_ = false;
  KitSurface* shown_ = nullptr;
};

}  // namespace

std::unique_ptr<KitSurface> CreateKitSurface(int32_t width, int32_t height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width > 0 ? width : 1;
  // A negative height makes the section top-down, so row 0 comes first as At() expects. Sizes
  // below 1 are raised to 1, since an empty section cannot be made.
  info.bmiHeader.biHeight = -(height > 0 ? height : 1);
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP section = dc ? CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0) : nullptr;
  if (!section || !bits) {
    if (dc) DeleteDC(dc);
    return std::make_unique<KitSurface>(width, height);
  }
  return std::make_unique<SectionSurface>(width, height, dc, section, bits);
}

std::unique_ptr<KitBitmap> LoadKitBitmap(int32_t resource) {
  HRSRC found = FindResourceA(LibraryModule(), MAKEINTRESOURCEA(resource), MAKEINTRESOURCEA(2));  // RT_BITMAP
  if (!found) return nullptr;
  HGLOBAL loaded = LoadResource(LibraryModule(), found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return nullptr;
  // A bitmap resource has no file header and begins with the info header FromDib reads. Locked
  // resource memory needs no release.
  return KitBitmap::FromDib(static_cast<const uint8_t*>(bytes), SizeofResource(LibraryModule(), found));
}

std::unique_ptr<KitWindow> CreateKitWindow(void* parent, int32_t width, int32_t height, KitFrame* frame) {
  if (!parent) return nullptr;
  auto window = std::make_unique<Win32Window>(static_cast<HWND>(parent), width, height, frame);
  if (!window->Made()) return nullptr;
  return window;
}

// Asks for a file to save when mode is 1, otherwise for one to open. folder goes in as the
// starting place and comes back as the chosen file's folder.
bool KitChooseFile(const char* title, const char* filterName, const char* pattern, int32_t mode, char* folder,
                   size_t folderSize, char* path, size_t pathSize) {
  if (!path || pathSize == 0 || !folder || folderSize == 0) return false;
  path[0] = '\0';
  char saved[MAX_PATH] = {};
  // The current folder belongs to the whole process and the dialog may change it, so it is put
  // back at the end whether or not a file was chosen.
  GetCurrentDirectoryA(sizeof saved, saved);
  if (folder[0]) SetCurrentDirectoryA(folder);
  char filter[160] = {};
  // The dialog expects name and pattern as two terminated strings followed by one more zero. For
  // the name "Kit" the pattern starts at index 4; the size limits leave the zeroed last byte
  // alone.
  const int n = std::snprintf(filter, sizeof filter - 2, "%s", filterName ? filterName : "");
  if (n >= 0 && static_cast<size_t>(n) + 1 < sizeof filter - 2)
    std::snprintf(filter + n + 1, sizeof filter - n - 2, "%s", pattern ? pattern : "*.*");
  char file[260] = {};
  OPENFILENAMEA ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = GetActiveWindow();
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrInitialDir = folder[0] ? folder : nullptr;
  ofn.lpstrTitle = title;
  ofn.lpstrDefExt = "DFD";
  ofn.Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY;
  bool chosen = mode == 1 ? GetSaveFileNameA(&ofn) != 0 : GetOpenFileNameA(&ofn) != 0;
  if (chosen && mode == 1 && GetFileAttributesA(file) != INVALID_FILE_ATTRIBUTES &&
      MessageBoxA(ofn.hwndOwner, title, "Overwrite existing file", MB_YESNO | MB_ICONQUESTION) != IDYES)
    chosen = false;
  if (chosen) {
    std::snprintf(path, pathSize, "%s", file);
    // The folder the dialog ended in is the chosen file's (Windows makes it current; Wine does
    // not always).
    const char* slash = std::strrchr(file, '\\');
    const size_t length = slash ? static_cast<size_t>(slash - file) : 0;
    // For "C:\Sounds\a.dfd" the last backslash is at 9, so folder becomes "C:\Sounds". A folder
    // too long for the buffer leaves the old one in place.
    if (length > 0 && length < folderSize) {
      std::memcpy(folder, file, length);
      folder[length] = '\0';
    }
  }
  SetCurrentDirectoryA(saved);
  return chosen && path[0];
}
