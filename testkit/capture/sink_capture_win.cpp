// Under Wine: the recorder script is a Unix program, which Wine runs when it is handed to
// CreateProcess; paths cross over through Wine's own path conversions.
#include <windows.h>

#include "testkit/capture/sink_capture_platform.h"

namespace corvina_testkit {
namespace capture_platform {

namespace {

using UnixNameFunction = char*(CDECL*)(LPCWSTR);
using DosNameFunction = WCHAR*(CDECL*)(const char*);

// Null when kernel32 has no such export, as on Windows itself; both callers test for that before
// they use the function.
template <typename F>
F WineFunction(const char* name) {
  FARPROC p = GetProcAddress(GetModuleHandleW(L"kernel32.dll"), name);
  return reinterpret_cast<F>(reinterpret_cast<void (*)()>(p));
}

std::wstring Widen(const std::string& s) {
  if (s.empty()) return std::wstring();
  // The first call only counts the wide characters. The length is passed explicitly, so no
  // terminator is counted or written.
  const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}

const char kNeedsWine[] = "recording the sound sink needs Wine (its Unix path and process services)";

}  // namespace

bool UnixPath(const std::string& path, std::string* unix_path, std::string* error) {
  const UnixNameFunction to_unix = WineFunction<UnixNameFunction>("wine_get_unix_file_name");
  if (!to_unix) {
    *error = kNeedsWine;
    return false;
  }
  char* name = to_unix(Widen(path).c_str());
  if (!name) {
    *error = "no Unix path for " + path;
    return false;
  }
  *unix_path = name;
  // The name was allocated on the process heap for the caller, so it is freed here, after the
  // copy.
  HeapFree(GetProcessHeap(), 0, name);
  return true;
}

// *child stays 0 on success too, so ReapScript has nothing to wait for here and the script has to
// end by itself.
bool LaunchScript(const std::vector<std::string>& args, long* child, std::string* error) {
  *child = 0;
  const DosNameFunction to_dos = WineFunction<DosNameFunction>("wine_get_dos_file_name");
  if (!to_dos) {
    *error = kNeedsWine;
    return false;
  }
  WCHAR* script = to_dos(CORVINA_CAPTURE_SCRIPT);
  if (!script) {
    *error = std::string("no Windows path for ") + CORVINA_CAPTURE_SCRIPT;
    return false;
  }
  const std::wstring app = script;
  HeapFree(GetProcessHeap(), 0, script);
  // Program and arguments are quoted one by one so that spaces survive: the arguments a b and c
  // become "a b" "c" after the quoted program.
  std::wstring command = L"\"" + app + L"\"";
  for (const std::string& a : args) {
    // A quote inside an argument would end its quoting early and split it, so it is refused before
    // anything is started.
    if (a.find('"') != std::string::npos) {
      *error = "a recorder argument holds a quote: " + a;
      return false;
    }
    command += L" \"" + Widen(a) + L"\"";
  }
  STARTUPINFOW si = {};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi = {};
  // Wine starts the Unix program and returns no handle for it.
  if (!CreateProcessW(app.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    *error = "cannot start the recorder script (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  // Either handle may be null here, so each is tested before it is closed.
  if (pi.hThread) CloseHandle(pi.hThread);
  if (pi.hProcess) CloseHandle(pi.hProcess);
  return true;
}

void ReapScript(long, int) {}

}  // namespace capture_platform
}  // namespace corvina_testkit
