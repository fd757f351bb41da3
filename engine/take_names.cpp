// The names of recorded takes. A new name never lands on a file that exists: a take file is
// created empty, so a name that pointed at an older recording would wipe it.
#include "engine/take_names.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "base/preferences.h"
#include "browser/file_dialog.h"
#include "engine/recording_window.h"

// Indexed by device, then by side. With stereo inputs a device records into side 0 alone; side 1
// is used when MonoInputs gives each channel its own take.
TakeSlot TakeSlots[DeviceSlotCount];
// What an entry means depends on MonoInputs: either an on switch for each side, or one stereo or
// mono mode in the first element with the second ignored.
int16_t InputModeTable[DeviceSlotCount][2];

namespace {

// Folder kinds of the remembered folders: the record folder and the last take.
constexpr int kRecordFolderKind = 2;
constexpr int kLastTakeFolderKind = 3;
// How far a name counts on past files that exist before it gives up.
constexpr int kMaxNameSkips = 100000;

// A text shorter than the prefix fails at its terminating zero, so nothing is read beyond it. The
// casts matter because tolower is undefined for negative char values, such as accented letters.
bool StartsWithIgnoringCase(const char* text, const char* prefix) {
  for (; *prefix; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*prefix)))
      return false;
  return true;
}

struct HighestNumber {
  const char* prefix;  // "Track " or "device2 "
  long highest;
};

// "prefix" + three or more digits + ".wav": the numbered default names. Names past 999 count too,
// so that the numbering goes on beyond them instead of starting over.
void NoteNumberedName(const char* name, void* context) {
  auto* h = static_cast<HighestNumber*>(context);
  const size_t prefixLength = std::strlen(h->prefix);
  if (!StartsWithIgnoringCase(name, h->prefix)) return;
  const char* digits = name + prefixLength;
  size_t count = 0;
  long value = 0;
  // Nine digits at most keep the value inside a 32-bit long. A longer number then fails the ".wav"
  // test below. "Track 012.wav" counts as 12, while "Track 12.wav" is ignored for having too few
  // digits.
  while (std::isdigit(static_cast<unsigned char>(digits[count])) && count < 9) {
    value = value * 10 + (digits[count] - '0');
    ++count;
  }
  if (count < 3 || !SameTakeName(digits + count, ".wav")) return;
  if (value > h->highest) h->highest = value;
}

// The record folder with its separator: the remembered one, else the temporary folder.
void RecordFolder(char* folder, size_t size) {
  if (!GetFolderForKind(kRecordFolderKind, folder, size) || !folder[0] || !take_platform::FolderExists(folder)) {
    take_platform::TemporaryFolder(folder, size < 129 ? size : 129);
    // The fallback is remembered, so later names go to the same folder.
    RememberFolderForKind(kRecordFolderKind, folder);
  }
}

}  // namespace

bool SameTakeName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
  return *a == *b;
}

int RecordDeviceCount() {
  return InputSlotsInUse < 0 ? 0 : InputSlotsInUse > DeviceSlotCount ? DeviceSlotCount : InputSlotsInUse;
}

int TakeSidesOfDevice() { return MonoInputs ? 2 : 1; }

// Tells which input channels are recorded, not how many files result: a stereo mode uses both
// channels but writes only side 0, as DeviceWritesSide shows.
void InputChannelsUsed(int device, bool* left, bool* right) {
  const int16_t* mode = InputModeTable[device];
  if (MonoInputs) {
    *left = mode[0] == InputChannelOn;
    *right = mode[1] == InputChannelOn;
    return;
  }
  *left = mode[0] == InputModeStereo || mode[0] == InputModeMonoLR || mode[0] == InputModeMonoL;
  *right = mode[0] == InputModeStereo || mode[0] == InputModeMonoLR || mode[0] == InputModeMonoR;
}

bool DeviceWritesSide(int device, int side) {
  if (MonoInputs) return InputModeTable[device][side] == InputChannelOn;
  return side == 0 && InputModeTable[device][0] != InputModeOff;
}

void DefaultTakeName(int device, int side) {
  char folder[TakeNameSize];
  RecordFolder(folder, sizeof folder);
  char prefix[32];
  if (RecordDeviceCount() <= 1) std::snprintf(prefix, sizeof prefix, "Track ");
  else std::snprintf(prefix, sizeof prefix, "device%d ", device + 1);
  HighestNumber h{prefix, 0};
  take_platform::ForEachFileIn(folder, NoteNumberedName, &h);
  // The right side starts one number higher, leaving the first free number to the left: after a
  // highest 007, left gets 008 and right 009.
  long number = h.highest + (side ? 2 : 1);
  char* name = TakeSlots[device].name[side];
  for (int tries = 0; tries < kMaxNameSkips; ++tries, ++number) {
    std::snprintf(name, TakeNameSize, "%s%s%03ld.wav", folder, prefix, number);
    // The left name of the same device may not have been written yet: keep the two apart.
    const bool other = side == 1 && SameTakeName(name, TakeSlots[device].name[0]);
    if (!other && !FileExists(name)) break;
  }
  RememberFolderForKind(kLastTakeFolderKind, name);
  // Marks the name as newly made, so AdvanceTakeName does not count past it.
  TakeSlots[device].fresh[side] = 1;
}

// Continues whatever numbering the name already has and keeps its digit width: "take07.wav"
// becomes "take08.wav", "take(09).wav" becomes "take(10).wav", and "take.wav" becomes
// "take(001).wav". The result always ends in ".wav", whatever the old extension was.
bool NextTakeName(const char* name, char* out, size_t size) {
  const char* separator = LastPathSeparator(name);
  const size_t folderLength = separator ? static_cast<size_t>(separator - name) + 1 : 0;
  char base[TakeNameSize];
  std::snprintf(base, sizeof base, "%s", name + folderLength);
  if (char* dot = std::strrchr(base, '.')) *dot = 0;
  size_t length = std::strlen(base);

  long number = 0;
  int width = 3;
  bool parenthesised = true;
  if (length >= 3 && base[length - 1] == ')') {
    size_t digits = 0;
    while (digits + 2 < length && std::isdigit(static_cast<unsigned char>(base[length - 2 - digits]))) ++digits;
    // Only digits enclosed by both brackets are a counter; with anything else before ")" the whole
    // base is kept and a new bracketed number is added.
    if (digits > 0 && base[length - 2 - digits] == '(') {
      number = std::strtol(base + length - 1 - digits, nullptr, 10);
      width = digits > 3 ? 3 : static_cast<int>(digits);
      base[length - 2 - digits] = 0;
    }
  } else {
    size_t digits = 0;
    // At most three trailing digits are read, and the rest stay in the base: "song12345" splits
    // into "song12" and 345 and becomes "song12346".
    while (digits < 3 && digits < length && std::isdigit(static_cast<unsigned char>(base[length - 1 - digits])))
      ++digits;
    if (digits > 0) {
      number = std::strtol(base + length - digits, nullptr, 10);
      width = static_cast<int>(digits);
      parenthesised = false;
      base[length - digits] = 0;
    }
  }

  for (int tries = 0; tries < kMaxNameSkips; ++tries) {
    ++number;
    const int n = parenthesised
                      ? std::snprintf(out, size, "%.*s%s(%0*ld).wav", static_cast<int>(folderLength), name, base, width, number)
                      : std::snprintf(out, size, "%.*s%s%0*ld.wav", static_cast<int>(folderLength), name, base, width, number);
    // A name that does not fit would be cut short and could match another file, so the output is
    // emptied and the call fails.
    if (n < 0 || static_cast<size_t>(n) >= size) {
      if (size) out[0] = 0;
      return false;
    }
    if (!FileExists(out)) return true;
  }
  return true;
}

// Moves on the names that are neither fresh nor empty. Empty ones are left for RefreshTakeNames at
// the end, which gives them default names. If no next name fits, the old one stays.
void AdvanceTakeName(int device) {
  TakeSlot& slot = TakeSlots[device];
  for (int side = 0; side < TakeSidesOfDevice(); ++side) {
    if (slot.fresh[side] || !slot.name[side][0]) continue;
    char next[TakeNameSize];
    if (!NextTakeName(slot.name[side], next, sizeof next)) continue;
    // The left file may not exist on disk yet, so the file check cannot see this clash. Counting
    // on once more from the shared name separates them: left take008, right take009.
    if (side == 1 && SameTakeName(next, slot.name[0])) {
      char again[TakeNameSize];
      if (NextTakeName(next, again, sizeof again)) std::snprintf(next, sizeof next, "%s", again);
    }
    std::snprintf(slot.name[side], TakeNameSize, "%s", next);
  }
  RefreshTakeNames(device);
}

// Takes a single device index, or the AllTakeDevices bit for every device in use.
void RefreshTakeNames(int device) {
  const bool all = (device & AllTakeDevices) != 0;
  const int first = all ? 0 : device, last = all ? RecordDeviceCount() - 1 : device;
  for (int d = first; d <= last && d < DeviceSlotCount; ++d) {
    for (int side = 0; side < TakeSidesOfDevice(); ++side) {
      // Empty names are filled first, so the exists flag describes the name that will be shown.
      if (!TakeSlots[d].name[side][0]) DefaultTakeName(d, side);
      TakeSlots[d].exists[side] = static_cast<uint8_t>(FileExists(TakeSlots[d].name[side]));
    }
  }
  RepaintRecordingTakes();
}

// File handles and start rows need their own "none" values on top of the defaults. No file is
// closed here, so open takes must be finished before the call.
void ResetTakeSlots() {
  for (TakeSlot& slot : TakeSlots) {
    slot = TakeSlot{};
    slot.file[0] = slot.file[1] = InvalidFileHandle;
    slot.startRow[0] = slot.startRow[1] = -1;
  }
}
