// Drives a real common dialog from a second thread while the test's own thread runs it: waits
// for the dialog with a caption, runs a script against it and cancels it when the script leaves
// it open. A timer of the test's thread cancels every dialog still open after a minute, so a
// test whose driver missed its dialog fails instead of hanging.
#pragma once

#include <windows.h>

#include <commdlg.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace file_dialog_test {

constexpr int kFileNameEdit = 1152;

inline bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
  for (int waited = 0; waited < ms; waited += 10) {
    if (done()) return true;
    Sleep(10);
  }
  return done();
}

inline std::string ControlText(HWND dialog, int id) {
  char text[1024] = "";
  HWND control = GetDlgItem(dialog, id);
  if (control) SendMessageA(control, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text));
  return text;
}

// The hook's child dialog: the window inside the common dialog that holds the template.
inline HWND TemplateOf(HWND dialog, int controlId) {
  HWND child = nullptr;
  while ((child = FindWindowExA(dialog, child, "#32770", nullptr)) != nullptr)
    if (GetDlgItem(child, controlId)) return child;
  return nullptr;
}

inline void PressOk(HWND dialog) {
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
}

inline void SetName(HWND dialog, const std::string& name) {
  SendMessageA(dialog, CDM_SETCONTROLTEXT, kFileNameEdit, reinterpret_cast<LPARAM>(name.c_str()));
}

inline BOOL CALLBACK CancelDialogOfThread(HWND window, LPARAM) {
  char cls[16] = "";
  if (GetClassNameA(window, cls, sizeof cls) && std::string(cls) == "#32770")
    PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
  return TRUE;
}
inline void CALLBACK CancelStrayDialogs(HWND, UINT, UINT_PTR, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), CancelDialogOfThread, 0);
}

class DialogDriver {
 public:
  DialogDriver(const char* title, std::function<void(HWND)> script)
      : timer_(SetTimer(nullptr, 0, 90000, CancelStrayDialogs)),
        thread_([this, t = std::string(title), script] { Run(t, script); }) {}
  ~DialogDriver() {
    thread_.join();
    KillTimer(nullptr, timer_);
  }
  std::atomic<bool> found{false};

 private:
  void Run(const std::string& title, const std::function<void(HWND)>& script) {
    HWND dialog = nullptr;
    WaitFor([&] {
      dialog = FindWindowA("#32770", title.c_str());
      return dialog && IsWindowVisible(dialog);
    });
    if (!dialog) return;
    found = true;
    Sleep(100);  // the hook's CDN_INITDONE has run
    script(dialog);
    if (IsWindow(dialog) && !WaitFor([&] { return !IsWindow(dialog); }, 5000))
      PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
  }
  UINT_PTR timer_;
  std::thread thread_;
};

}  // namespace file_dialog_test
