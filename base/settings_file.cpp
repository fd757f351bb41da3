/*
 * Turns settings into text and back on top of the profile store. Integers are parsed by hand from
 * the stored text, flags look at its first character only, and settings keyed by a path pass
 * through one key encoding for both reading and writing, so that the two find the same entry.
 */
#include "base/settings_file.h"

#include <cstdio>
#include <cstring>

#include "base/app_state.h"
#include "base/profile_store.h"

int ReadIniInt(const char* section, const char* key, int def, const char* file) {
  char text[40];
  // The empty default makes a missing key and an empty value look alike, and both then give def.
  ReadProfileText(file, section, key, "", text, sizeof text);
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (!*p) return def;
  bool negative = false;
  if (*p == '-' || *p == '+') negative = *p++ == '-';
  long long value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + (*p++ - '0');
    if (value > 0x7FFFFFFFLL) value = 0x80000000LL;  // a run of digits saturates, as 32 bits do
  }
  if (negative) value = -value;
  // The digit loop saturates one above the positive limit so that "-9999999999" can reach
  // -2147483648; without a minus sign the same digits are brought down to 2147483647 here.
  if (value > 0x7FFFFFFFLL) value = 0x7FFFFFFFLL;
  return static_cast<int>(value);
}

void WriteMidiSetting(const char* key, int value) { WriteIniInt("MIDI", key, value, SettingsFilePath); }
void WriteAudioSetting(const char* key, int value) { WriteIniInt("Audio", key, value, SettingsFilePath); }
void WriteDefaultsSetting(const char* key, int value) {
  WriteIniInt("Defaults", key, value, SettingsFilePath);
}

void EncodeSettingsKey(const char* text, char* out, int size) {
  if (!out || size <= 0) return;
  out[0] = 0;
  if (!text) return;
  // "%" is escaped only when an "=" is present: "a%b" stays as it is, while "a%=b" becomes
  // "a%25%3Db".
  const bool encode = std::strchr(text, '=') != nullptr;
  int n = 0;
  for (const char* p = text; *p; ++p) {
    const char* piece = nullptr;
    if (encode && *p == '%') piece = "%25";
    if (encode && *p == '=') piece = "%3D";
    int need = piece ? 3 : 1;
    // Stops before a piece that does not fit whole, so an escape is not cut in half.
    if (n + need > size - 1) break;
    if (piece) {
      std::memcpy(out + n, piece, 3);
    } else {
      out[n] = *p;
    }
    n += need;
  }
  out[n] = 0;
}

int ReadPathKeyedSetting(const char* section, const char* path, const char* def, char* out,
                         int size, const char* file) {
  char key[800];
  EncodeSettingsKey(path, key, sizeof key);
  return ReadProfileText(file, section, key, def, out, size);
}

bool WritePathKeyedSetting(const char* section, const char* path, const char* value,
                           const char* file) {
  char key[800];
  EncodeSettingsKey(path, key, sizeof key);
  return WriteProfileText(file, section, key, value) != 0;
}

void WriteIniInt(const char* section, const char* key, int value, const char* file) {
  // The longest value, "-2147483648", takes 11 characters and a terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  WriteProfileText(file, section, key, text);
}

bool ReadMidiFlag(const char* key) {
  char text[10];
  ReadProfileText(SettingsFilePath, "MIDI", key, "", text, sizeof text);
  return text[0] == '1';
}

int ReadAudioFlag(const char* key, int def) {
  char text[10];
  ReadProfileText(SettingsFilePath, "Audio", key, "", text, sizeof text);
  // Only the first character counts, so "15" reads as 1; an empty text falls through to def.
  if (text[0] >= '0' && text[0] <= '2') return text[0] - '0';
  return def;
}
