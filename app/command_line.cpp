#include "app/command_line.h"

#include <cctype>
#include <climits>
#include <cstring>

namespace {

bool SameLetters(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
    if (a[i] == '\0') return true;
  }
  return true;
}

bool StartsWith(const char* text, const char* prefix) {
  size_t n = std::strlen(prefix);
  return std::strlen(text) >= n && SameLetters(text, prefix, n);
}

bool IsWhole(const char* text, const char* word) {
  size_t n = std::strlen(word);
  return std::strlen(text) == n && SameLetters(text, word, n);
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The decimal number at the start of text: blanks, an optional sign, digits; 0 when there is
// none. Values beyond the int range stop at its ends.
int LeadingNumber(const char* text) {
  while (IsBlank(*text)) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  long long value = 0;
  while (std::isdigit(static_cast<unsigned char>(*text))) {
    if (value < static_cast<long long>(INT_MAX) + 1) value = value * 10 + (*text - '0');
    ++text;
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%08x %d": up to eight hex digits, then the flags number.
void ReadPluginSetupValues(const char* text, CommandLineSwitches* out) {
  while (IsBlank(*text)) ++text;
  uint32_t handle = 0;
  for (int i = 0; i < 8 && HexDigit(*text) >= 0; ++i, ++text)
    handle = handle * 16 + static_cast<uint32_t>(HexDigit(*text));
  out->pluginSetupParent = handle;
  out->pluginSetupFlags = LeadingNumber(text);
}

void SetFileArgument(const char* text, CommandLineSwitches* out) {
  size_t n = std::strlen(text);
  // A path between double quotes (as a shell or a launcher may pass it) is taken without them.
  if (n >= 2 && text[0] == '"' && text[n - 1] == '"') {
    ++text;
    n -= 2;
  }
  // A path longer than any the file system takes is not cut down to another one: it is dropped.
  if (n > CommandFileArgumentSize - 1) return;
  std::memcpy(out->fileArgument, text, n);
  out->fileArgument[n] = '\0';
}

}  // namespace

void ParseCommandLine(const char* text, CommandLineSwitches* out) {
  *out = CommandLineSwitches{};
  if (!text || !*text) return;
  if (const char* launcher = std::strstr(text, ".exe ")) text = launcher + 5;
  if (!*text) return;

  if (StartsWith(text, "-test")) {
    out->testMode = LeadingNumber(text + 5);
    if (out->testMode >= 1 && out->testMode <= 6) {
      out->showTestModeMessage = true;
      return;
    }
  } else if (StartsWith(text, "-debug")) {
    out->debugLevel = LeadingNumber(text + 6);
    if (out->debugLevel >= 1 && out->debugLevel <= 2) return;
  } else if (StartsWith(text, "-pluginsetup")) {
    out->mode = StartupMode::PluginSetup;
    if (text[12] != '\0') ReadPluginSetupValues(text + 13, out);
    return;
  } else if (IsWhole(text, "-uninstall")) {
    out->mode = StartupMode::Uninstall;
    return;
  } else if (IsWhole(text, "/autorun")) {
    out->mode = StartupMode::Autorun;
    return;
  } else if (IsWhole(text, "-vista")) {
    out->vista = true;
    return;
  } else if (IsWhole(text, "-pluginid")) {
    out->pluginIds = true;
    return;
  } else if (IsWhole(text, "-asiotest")) {
    return;
  } else if (IsWhole(text, "-noloaderror")) {
    out->noLoadError = true;
    return;
  } else if (IsWhole(text, "-nobufferguard")) {
    out->noBufferGuard = true;
    return;
  }
  // A "-test" or "-debug" value out of its range keeps the text, which is then the file to open.
  SetFileArgument(text, out);
}
