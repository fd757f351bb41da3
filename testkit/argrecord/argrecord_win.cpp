// Appends one line to the file named by CORVINA_ARGRECORD: the program's own path, a tab and the
// command line exactly as it was given.
#include <windows.h>

#include <cstdio>

int main() {
  char out[MAX_PATH];
  const DWORD n = GetEnvironmentVariableA("CORVINA_ARGRECORD", out, sizeof out);
  if (n == 0 || n >= sizeof out) return 2;
  char self[MAX_PATH];
  if (!GetModuleFileNameA(nullptr, self, sizeof self)) return 3;
  FILE* f = std::fopen(out, "ab");
  if (!f) return 4;
  std::fprintf(f, "%s\t%s\n", self, GetCommandLineA());
  std::fclose(f);
  return 0;
}
